// Around each snapshot: which entities are sent, damage feedback, silence while paused, the
// one-snapshot clean-up and the server-info cvars.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

class SnapshotTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
	// A visible entity of the type.
	edict_t *Shown( int type ) {
		edict_t *e = G_Spawn();
		e->s.type = type;
		// The flag is cleared so that finding it set after SnapFrame can only mean that SnapFrame
		// hid the entity.
		e->r.svflags &= ~SVF_NOCLIENT;
		return e;
	}
	// The damage is written straight into the per-snapshot totals that SnapFrame turns into
	// feedback, without going through a real hit. Each entity made here points at client record 1,
	// so two of them in one test share it.
	edict_t *HurtPlayer( float damage, float fall ) {
		edict_t *p = Shown( ET_PLAYER );
		p->s.modelindex = 1;
		p->takeDamage = DAMAGE_YES;
		p->health = 100;
		p->r.client = &game.clients[1];
		p->snap.damageTaken = damage;
		p->snap.damageFall = fall;
		VectorSet( p->snap.damageDir, 0, 0, 1 );
		return p;
	}
	// Finds the first separate event entity that carries the event, or null. An event put on an
	// entity itself, such as a player's pain, is not found here and is read from that entity's own
	// events.
	const edict_t *EventOf( int event ) const {
		for( int i = 0; i < game.numentities; i++ ) {
			const edict_t *e = &game.edicts[i];
			if( e->r.inuse && e->s.type == ET_EVENT && e->s.events[0] == event )
				return e;
		}
		return nullptr;
	}
};

TEST_F( SnapshotTest, OnlyEntitiesWithSomethingToShowAreSent ) {
	struct Case {
		const char *what;
		int type;
		int sound;
		bool sent;
	};
	// A sound makes a plain entity worth sending, but not one whose type lies just past the last
	// sendable one. Event entities are sent even without model or sound.
	const Case cases[] = {
		{ "only a sound", ET_GENERIC, 3, true },
		{ "nothing to show", ET_GENERIC, 0, false },
		{ "type 98", ET_SOUNDEVENT + 1, 3, false },
		{ "a sound event", ET_SOUNDEVENT, 3, true },
		{ "an event entity without a model", ET_EVENT, 0, true },
	};
	std::vector<edict_t *> ents;
	for( const Case &c : cases ) {
		ents.push_back( Shown( c.type ) );
		ents.back()->s.sound = c.sound;
	}
	ge->SnapFrame();
	for( size_t i = 0; i < ents.size(); i++ )
		EXPECT_EQ( !( ents[i]->r.svflags & SVF_NOCLIENT ), cases[i].sent ) << cases[i].what;
}

TEST_F( SnapshotTest, DamageBecomesBloodAndPainOncePerDebounce ) {
	level.time = 1000;
	edict_t *p = HurtPlayer( 150, 0 );
	ge->SnapFrame();
	const edict_t *blood = EventOf( EV_BLOOD );
	ASSERT_NE( blood, nullptr );
	// The 150 points of damage are capped at 120 for the effect.
	EXPECT_EQ( blood->s.counterNum, 120 );
	EXPECT_EQ( blood->s.ownerNum, p->s.number );
	EXPECT_EQ( p->s.events[0], EV_PAIN );
	EXPECT_EQ( p->s.eventParms[0], 3 );
	// The next pain has to wait 400 ms: 1000 + 400.
	EXPECT_EQ( p->painDebounceTime, 1400 );

	ge->ClearSnap();
	EXPECT_EQ( EventOf( EV_BLOOD ), nullptr );   // event entities live one snapshot
	EXPECT_EQ( p->s.events[0], 0 );
	EXPECT_EQ( p->snap.damageTaken, 0 );

	// All 10 points come from the fall. Such damage raises no pain event, but still sets a shorter
	// wait of 200 ms, up to 1200.
	edict_t *faller = HurtPlayer( 10, 10 );
	faller->health = 30;
	ge->SnapFrame();
	EXPECT_EQ( faller->s.events[0], 0 );
	EXPECT_EQ( faller->painDebounceTime, 1200 );
	ge->ClearSnap();
	faller->snap.damageTaken = 10;
	level.time = 1100;
	ge->SnapFrame();
	EXPECT_EQ( faller->s.events[0], 0 );   // still debounced

	edict_t *crate = Shown( ET_GENERIC );
	crate->s.modelindex = 1;
	crate->takeDamage = DAMAGE_YES;
	crate->health = 10;
	// An entity that is no player gives sparks instead of blood, and a fraction of a point still
	// counts as 1 so that the effect is not empty.
	crate->snap.damageTaken = 0.4f;
	ge->SnapFrame();
	const edict_t *sparks = EventOf( EV_SPARKS );
	ASSERT_NE( sparks, nullptr );
	EXPECT_EQ( sparks->s.counterNum, 1 );
	EXPECT_TRUE( crate->s.effects & EF_TAKEDAMAGE );
}

TEST_F( SnapshotTest, PausedSnapshotsAreSilentAndSoundsComeBack ) {
	edict_t *speaker = Shown( ET_GENERIC );
	speaker->s.sound = 7;
	speaker->s.effects = EF_QUAD | EF_CARRIER | 0x100;
	// While paused, SnapFrame takes the sound out of the state and ClearSnap puts it back. The two
	// must run as a pair, or the entity would stay silent after the pause.
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_PAUSED;
	ge->SnapFrame();
	EXPECT_EQ( speaker->s.sound, 0 );
	ge->ClearSnap();
	EXPECT_EQ( speaker->s.sound, 7 );
	EXPECT_EQ( speaker->s.effects, (uint32_t)EF_CARRIER );   // one-snapshot effects are cleared
}

TEST_F( SnapshotTest, ServerInfoPublishesTheMatchTime ) {
	struct Case {
		const char *what;
		int state, flags;
		int32_t duration, start;
		int64_t now;
		const char *text;
	};
	// The time shown is now minus start: 96000 - 1000 = 95 s, or 01:35. The limit follows only if
	// there is a duration. An extended match reads as overtime with a duration and as sudden death
	// without one, and a start still ahead of the clock is held at 00:00.
	const Case cases[] = {
		{ "warmup", MATCH_STATE_WARMUP, 0, 0, 0, 0, "Warmup" },
		{ "countdown", MATCH_STATE_COUNTDOWN, 0, 0, 0, 0, "Countdown" },
		{ "ten minutes, 95 s played", MATCH_STATE_PLAYTIME, 0, 600000, 1000, 96000, "01:35 / 10:00" },
		{ "no limit", MATCH_STATE_PLAYTIME, 0, 0, 1000, 62000, "01:01" },
		{ "overtime in a timeout", MATCH_STATE_PLAYTIME, MATCHFLAG_EXTENDED | MATCHFLAG_PAUSED, 60000, 0, 5000,
			"00:05 / 01:00 overtime (in timeout)" },
		{ "sudden death", MATCH_STATE_PLAYTIME, MATCHFLAG_EXTENDED, 0, 0, 5000, "00:05 suddendeath" },
		{ "the clock before the start", MATCH_STATE_PLAYTIME, 0, 0, 9000, 5000, "00:00" },
		{ "after the match", MATCH_STATE_POSTMATCH, 0, 0, 0, 0, "Finished" },
	};
	// Each row sets all five inputs, so nothing is carried over from the row before.
	for( const Case &c : cases ) {
		gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = c.state;
		gs.gameState.stats[GAMESTATE_STAT_FLAGS] = c.flags;
		gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] = c.duration;
		gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = c.start;
		game.serverTime = c.now;
		G_UpdateServerInfo();
		EXPECT_STREQ( fake.Cvar( "g_match_time" )->string, c.text ) << c.what;
	}
}

TEST_F( SnapshotTest, ServerInfoPublishesScoresAndPassword ) {
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] = MATCHFLAG_TEAM_BASED;
	fake.configstrings[CS_TEAM_ALPHA_NAME] = "Red";
	fake.configstrings[CS_TEAM_BETA_NAME] = "Blue";
	G_UpdateServerInfo();
	// Each team adds a space, its name and its score, hence the space at the front.
	EXPECT_STREQ( fake.Cvar( "g_match_score" )->string, " Red: 0 Blue: 0" );
	// Two names of 40 letters make a text of 88 characters. It is dropped whole, not cut, so a
	// half score is never published.
	fake.configstrings[CS_TEAM_ALPHA_NAME] = std::string( 40, 'r' );
	fake.configstrings[CS_TEAM_BETA_NAME] = std::string( 40, 'b' );
	G_UpdateServerInfo();
	EXPECT_STREQ( fake.Cvar( "g_match_score" )->string, "" );   // too long for the server info

	EXPECT_STREQ( fake.Cvar( "g_needpass" )->string, "0" );
	fake.SetCvar( "password", "secret" );
	G_UpdateServerInfo();
	// Only whether a password is needed goes into this cvar, as 0 or 1, and it changes when the
	// server info is next updated.
	EXPECT_STREQ( fake.Cvar( "g_needpass" )->string, "1" );
}

}  // namespace
