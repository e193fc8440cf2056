// The end-of-frame player view: damage and hit feedback, liquids and drowning, the camera of
// the dead and what every snapshot frame finishes.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

// Plays one snapshot's worth of feedback at a time on a single player, Ann: a test sets her
// damage, water or view state by hand, calls the end-of-frame function and reads the result.
// Damage and hit feedback arrive as player-state events, which Queued decodes, while gasps are
// entity events. The water tests move level.time themselves, so no frame runs between their steps.
// The death tests need a second player as killer and look at the body that player_die leaves.
class PlayerViewTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
		ent = Play( 0, "Ann" );
		client = ent->r.client;
		// Drops what joining queued, so that Queued returns just the events a test causes.
		G_ClearPlayerStateEvents( client );
	}
	// The queued player-state events as (event, parm).
	std::vector<std::pair<int, int>> Queued() const {
		std::vector<std::pair<int, int>> out;
		const client_respawnreset_t &q = client->spawnState;
		// Both counters run on without wrapping, and the mask turns them into a slot of the ring.
		// An event's number is in the low byte, its parameter in the next.
		for( unsigned i = q.psEventsRead; i < q.psEventsHead; i++ ) {
			const int e = q.psEvents[i & ( MAX_PSEVENTS_QUEUE - 1 )];
			out.emplace_back( e & 255, ( e >> 8 ) & 255 );
		}
		return out;
	}
	edict_t *ent = nullptr;
	game_client_t *client = nullptr;
};

TEST_F( PlayerViewTest, HitsOfASnapshotAddUpToOneDamageEvent ) {
	const vec3_t east = { 1, 0, 0 }, north = { 0, 2, 0 };
	// Directions are weighted by damage: 30 of 40 from the east gives 0.75, 10 of 40 from the
	// north 0.25. The north vector has length 2 on purpose; without normalising it would count as
	// 0.5.
	G_ClientAddDamageIndicatorImpact( client, 30, east );
	G_ClientAddDamageIndicatorImpact( client, 10, north );
	G_ClientAddDamageIndicatorImpact( client, 0, east );   // nothing
	EXPECT_EQ( client->indicatorDamage, 40 );
	EXPECT_FLOAT_EQ( client->indicatorDir[0], 0.75f );
	EXPECT_FLOAT_EQ( client->indicatorDir[1], 0.25f );
	const vec3_t blended = { 0.75f, 0.25f, 0 };
	G_ClientDamageFeedback( ent );
	EXPECT_EQ( Queued(), ( std::vector<std::pair<int, int>>{ { PSEV_DAMAGE_40, DirToByte( blended ) } } ) );
}

TEST_F( PlayerViewTest, HitFeedbackGradesTheDamageGiven ) {
	struct Case {
		const char *what;
		float given, teamGiven;
		bool kill, teamkill;
		int hit;   // -1: no event
	};
	// The cases isolate the rules and their order. A kill with 30 damage gives 4, not the 2 of its
	// damage. 60 to mates is over 50 but not twice 40, while 21 is under 50 but more than twice
	// 10. A team kill counts even with no damage.
	const Case cases[] = {
		{ "nothing given", 0, 0, false, false, -1 },
		{ "a kill", 30, 0, true, false, 4 },
		{ "team damage above 50", 40, 60, false, false, 5 },
		{ "more than twice as much to mates", 10, 21, false, false, 5 },
		{ "a team kill", 0, 0, false, true, 5 },
		{ "75 or more", 75, 0, false, false, 0 },
		{ "45 or more", 45, 0, false, false, 1 },
		{ "20 or more", 20, 0, false, false, 2 },
		{ "a scratch", 5, 0, false, false, 3 },
	};
	for( const Case &c : cases ) {
		G_ClearPlayerStateEvents( client );
		ent->snap = {};
		ent->snap.damageGiven = c.given;
		ent->snap.damageTeamGiven = c.teamGiven;
		ent->snap.kill = c.kill;
		ent->snap.teamkill = c.teamkill;
		G_ClientDamageFeedback( ent );
		if( c.hit < 0 )
			EXPECT_TRUE( Queued().empty() ) << c.what;
		else
			EXPECT_EQ( Queued(), ( std::vector<std::pair<int, int>>{ { PSEV_HIT, c.hit } } ) ) << c.what;
	}
}

TEST_F( PlayerViewTest, UnderWaterTheAirLastsTwelveSecondsThenDrowningGrows ) {
	G_PlayerWorldEffects( ent );   // a snapshot on dry land first
	ent->waterLevel = 3;
	ent->waterType = CONTENTS_WATER;
	std::vector<int> damages;
	const int64_t start = level.time;
	for( int64_t t = start; t <= start + 20000; t += 100 ) {
		level.time = t;
		const int before = ent->numEvents;
		G_PlayerWorldEffects( ent );
		if( ent->numEvents != before ) {
			damages.push_back( client->spawnState.drownDamage );
			// Entity events use two slots in turn, so the count before the call, masked with 1, is
			// the slot just written.
			EXPECT_EQ( ent->s.events[before & 1], EV_GASP );
			EXPECT_GE( t, start + 12000 ) << "nothing for twelve seconds";
		}
	}
	// Grows by 2 a gasp from 4; after 14 the next would be 16 but is held at 15.
	EXPECT_EQ( damages, ( std::vector<int>{ 4, 6, 8, 10, 12, 14, 15, 15 } ) );
	EXPECT_TRUE( ent->flags & FL_INWATER );

	ent->moveType = MOVETYPE_NOCLIP;   // a noclip player never drowns
	const int before = ent->numEvents;
	// Long enough for another gasp to be due, so the unchanged count comes from noclip. The air is
	// also full again.
	level.time += 5000;
	G_PlayerWorldEffects( ent );
	EXPECT_EQ( ent->numEvents, before );
	EXPECT_EQ( ent->airTimeout, level.time + 12000 );
}

TEST_F( PlayerViewTest, SurfacingGaspsByTheTimeUnder ) {
	struct Case {
		const char *what;
		int under;   // ms
		int gasp;    // 0: none
	};
	const Case cases[] = {
		{ "half a second", 500, 0 },
		{ "five seconds", 5000, 2 },
		{ "twenty seconds", 20000, 1 },
	};
	for( const Case &c : cases ) {
		level.time = 100000;
		// A respawn at a fixed time, so that no case inherits air or water state from the one
		// before.
		G_ClientRespawn( ent, false );
		G_PlayerWorldEffects( ent );
		ent->waterLevel = 3;
		ent->waterType = CONTENTS_WATER;
		G_PlayerWorldEffects( ent );
		// The time passes in one jump with no snapshot under water, so the one gasp possible is
		// that of surfacing. Twenty seconds exceed the twelve of air and give parameter 1; five do
		// not and give 2.
		level.time += c.under;
		ent->waterLevel = 1;
		ent->numEvents = 0;
		ent->s.events[0] = EV_NONE;
		G_PlayerWorldEffects( ent );
		EXPECT_EQ( ent->s.events[0], c.gasp ? EV_GASP : EV_NONE ) << c.what;
		if( c.gasp ) {
			EXPECT_EQ( ent->s.eventParms[0], c.gasp ) << c.what;
		}
	}
}

TEST_F( PlayerViewTest, TheSnapshotFrameFinishesTheView ) {
	fake.clientStates[0] = CS_SPAWNED;
	client->connState.fov = 100;
	client->connState.zoomFov = 40;
	// Half a zoom: 70 is half way from 100 to 40.
	client->ps.pmove.stats[PM_STAT_ZOOMTIME] = 30;
	client->ps.viewangles[YAW] = 90;
	client->connState.ucmd.angles[YAW] = 1000;
	client->spawnState.plrkeys = KEYICON_JUMP;
	VectorSet( ent->velocity, 10, 20, 30 );
	G_ClientEndSnapFrame( ent );
	EXPECT_FLOAT_EQ( client->ps.fov, 70 );
	// 90 degrees is 16384 of the 65536 steps of a turn. Taking off the 1000 the command already
	// holds makes command plus delta come out at the view angle.
	EXPECT_EQ( client->ps.pmove.delta_angles[YAW], 16384 - 1000 );
	EXPECT_EQ( client->ps.plrkeys, KEYICON_JUMP );
	EXPECT_TRUE( ent->r.svflags & SVF_TRANSMITORIGIN2 );
	EXPECT_EQ( ent->s.origin2[2], 30 );
	EXPECT_EQ( ent->s.frame, 0 );
	EXPECT_EQ( client->ps.stats[STAT_HEALTH], 100 );

	// the dead look from behind their body, towards a killer in sight
	edict_t *killer = Play( 1, "Bob" );
	VectorSet( killer->s.origin, ent->s.origin[0], ent->s.origin[1] + 300, ent->s.origin[2] );
	GClip_LinkEntity( killer );
	ent->health = -10;
	player_die( ent, killer, killer, 30, vec3_origin );
	// The bodies lie right after the player entities.
	const edict_t *body = &game.edicts[gs.maxclients + 1];
	ASSERT_EQ( body->activator, ent );
	// Starts away from the killer, who stands north at yaw 90, so the turn is visible.
	client->ps.viewangles[YAW] = 0;
	G_ClientEndSnapFrame( ent );
	EXPECT_NEAR( client->ps.viewangles[YAW], 90, 0.5 );
	EXPECT_LT( client->ps.pmove.origin[1], body->s.origin[1] ) << "behind the body";
	EXPECT_FALSE( ent->r.svflags & SVF_TRANSMITORIGIN2 ) << "a ghost sends no velocity";
}

// In the test room, the divider wall at x 0 hides the east hall's north side from the west's.
TEST_F( PlayerViewTest, TheDeadTurnOnlyTowardsAKillerInSight ) {
	LoadMap( mapwriter::RoomMap() );
	StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	fake.clientStates[0] = CS_SPAWNED;
	// The level was started anew, so the pointers taken in SetUp are fetched again.
	ent = Play( 0, "Ann" );
	client = ent->r.client;
	// moved off the spawn spot first: Bob entering there would telefrag her
	VectorSet( ent->s.origin, -300, 150, 24 );
	GClip_LinkEntity( ent );
	edict_t *killer = Play( 1, "Bob" );
	VectorSet( killer->s.origin, 300, 150, 24 );
	GClip_LinkEntity( killer );
	ent->health = -10;
	player_die( ent, killer, killer, 30, vec3_origin );
	// Bob is due east at yaw 0, so a wrong turn towards him would change the 45.
	client->ps.viewangles[YAW] = 45;
	G_ClientEndSnapFrame( ent );
	EXPECT_FLOAT_EQ( client->ps.viewangles[YAW], 45 ) << "the killer is behind the wall";
	EXPECT_EQ( game.edicts[gs.maxclients + 1].enemy, nullptr ) << "and is forgotten";
}

}  // namespace
