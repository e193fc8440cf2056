// Respawning as a player or a ghost, death, the ring of eight bodies and the respawn click.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

// The base SetUp has to run first, because the level is then started on top of it. Each test so
// begins in a level whose entity string holds nothing but the worldspawn.
class RespawnTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	}
	// Calls player_die directly with the world as inflictor and attacker, so no damage rule alters
	// the numbers. Health is written first because the death starts from the value given here.
	void Kill( edict_t *ent, float health, int damage ) {
		ent->health = health;
		player_die( ent, game.edicts, game.edicts, damage, vec3_origin );
	}
	// Entity 0 is the world and the clients follow it, so with 8 clients Body( 0 ) is entity 9.
	// The index is not checked: keep it below BODY_QUEUE_SIZE.
	static edict_t *Body( int i ) { return &game.edicts[gs.maxclients + 1 + i]; }
};

TEST_F( RespawnTest, GhostsAndPlayersGetTheirBodies ) {
	edict_t *spec = Join( 0, "Spec" );
	EXPECT_TRUE( spec->r.svflags & SVF_NOCLIENT ) << "a spectator is never sent";
	EXPECT_EQ( spec->moveType, MOVETYPE_NOCLIP );
	EXPECT_EQ( spec->r.client->ps.pmove.stats[PM_STAT_FEATURES], 0 );

	edict_t *coach = Join( 1, "Coach" );
	// Written straight into connState, past any joining rules. The respawn below has to carry the
	// team over to the entity's own s.team.
	coach->r.client->connState.team = TEAM_ALPHA;
	coach->r.client->connState.coach = true;
	G_ClientRespawn( coach, false );
	EXPECT_FALSE( coach->r.svflags & SVF_NOCLIENT ) << "a coach is a ghost that is sent";
	EXPECT_EQ( coach->r.solid, SOLID_NOT );
	EXPECT_EQ( coach->s.team, TEAM_ALPHA );

	edict_t *player = Play( 2, "Ann" );
	const game_client_t *c = player->r.client;
	EXPECT_STREQ( player->classname, "player" );
	EXPECT_EQ( player->r.solid, SOLID_YES );
	EXPECT_EQ( player->moveType, MOVETYPE_PLAYER );
	EXPECT_EQ( player->takeDamage, DAMAGE_AIM );
	EXPECT_EQ( player->health, 100 );
	// The stats are 16 bits wide, so the constant is cut to the same width. Otherwise a set top
	// bit would compare as negative against positive.
	EXPECT_EQ( c->ps.pmove.stats[PM_STAT_FEATURES], (int16_t)PMFEAT_DEFAULT );
	EXPECT_EQ( c->ps.pmove.stats[PM_STAT_NOUSERCONTROL], 300 );
	EXPECT_EQ( c->ps.pmove.pm_flags, PMF_TIME_TELEPORT );
	EXPECT_EQ( c->ps.stats[STAT_TIME_SELF], STAT_NOTSET );
	EXPECT_EQ( c->levelState.respawnCount, 1 );
	EXPECT_NE( player->s.modelindex, 0 ) << "the player's model";

	// The cvar takes effect through the respawn that follows. The count goes from 1 to 2, so it
	// outlives the respawn.
	fake.SetCvar( "g_allow_bunny", "0" );
	G_ClientRespawn( player, false );
	EXPECT_EQ( c->ps.pmove.stats[PM_STAT_FEATURES] & ( PMFEAT_FWDBUNNY | PMFEAT_AIRCONTROL ), 0 );
	EXPECT_EQ( c->levelState.respawnCount, 2 );
}

TEST_F( RespawnTest, DeathsLeaveCorpsesInTurnAndGibsLeaveHeads ) {
	edict_t *ann = Play( 0, "Ann" );
	Kill( ann, -20, 50 );
	edict_t *first = Body( 0 );
	EXPECT_STREQ( first->classname, "body" );
	EXPECT_EQ( first->s.type, ET_CORPSE );
	EXPECT_EQ( first->activator, ann );
	EXPECT_EQ( first->r.solid, SOLID_NOT ) << "shootable only after half a second";
	EXPECT_EQ( first->nextThink, level.time + 500 );
	EXPECT_EQ( first->r.maxs[2], first->r.mins[2] + 8 );
	// The first pose may be any of the three, so it is kept and the next one is worked out from
	// it.
	const int firstFrame = first->s.frame;
	EXPECT_TRUE( firstFrame == 130 || firstFrame == 260 || firstFrame == 390 );

	EXPECT_EQ( ann->r.solid, SOLID_NOT ) << "the player is a ghost";
	EXPECT_EQ( ann->s.modelindex, 0 );
	EXPECT_EQ( ann->deathTimeStamp, level.time );
	EXPECT_TRUE( G_IsDeadPlayer( ann ) );

	// Called by hand instead of letting 500 ms pass. level.time therefore stands still, and the
	// next think must fall 1500 to 2500 ms from now.
	body_ready( first );
	EXPECT_EQ( first->r.solid, SOLID_YES );
	EXPECT_EQ( first->takeDamage, DAMAGE_YES );
	EXPECT_NEAR( (double)first->nextThink, level.time + 2000, 500 );

	// dying again moves the corpse's owner off the old one, and the pose moves on
	G_ClientRespawn( ann, false );
	Kill( ann, -30, 50 );
	EXPECT_EQ( first->activator, nullptr );
	EXPECT_EQ( Body( 1 )->activator, ann );
	// The poses go round in steps of 130: 130 gives 260, 260 gives 390, and 390 % 390 + 130 gives
	// 130 again.
	EXPECT_EQ( Body( 1 )->s.frame, ( firstFrame % 390 ) + 130 );

	G_ClientRespawn( ann, false );
	// The deaths at -20 and -30 left corpses, this one at -41 leaves a head. It takes the next
	// slot of the same ring.
	Kill( ann, -41, 80 );
	EXPECT_EQ( Body( 2 )->deadflag, 2 ) << "gibbed: a flying head";
	EXPECT_NE( Body( 2 )->s.type, ET_CORPSE );

	// eight later the first slot is used again
	for( int i = 3; i <= BODY_QUEUE_SIZE; i++ ) {
		// Three slots are used by now. With a ring of eight this adds six deaths, nine in all, so
		// the last one lands in slot 0 and the index stops at 1. Ann must be respawned before each
		// death.
		G_ClientRespawn( ann, false );
		Kill( ann, -10, 30 );
	}
	EXPECT_EQ( Body( 0 )->activator, ann );
	EXPECT_EQ( level.bodyQueueIndex, 1 );
}

// The queue's slots are its own: a freed one is not handed to anything else.
TEST_F( RespawnTest, BodySlotsAreNeverHandedOut ) {
	edict_t *ann = Play( 0, "Ann" );
	Kill( ann, -10, 20 );
	// The first death took slot 0, so slot 1 is next in turn and is freed just before the queue
	// needs it.
	G_FreeEdict( Body( 1 ) );
	for( int i = 0; i < 20; i++ ) {
		edict_t *e = G_Spawn();
		EXPECT_FALSE( G_BodyQueueReserved( ENTNUM( e ) ) ) << ENTNUM( e );
	}
	G_ClientRespawn( ann, false );
	Kill( ann, -10, 20 );
	EXPECT_STREQ( Body( 1 )->classname, "body" ) << "the freed slot serves the queue again";
}

TEST_F( RespawnTest, NoBodiesInRacesOrWhereDroppingIsForbidden ) {
	edict_t *ann = Play( 0, "Ann" );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_RACE;
	Kill( ann, -10, 20 );
	// "bodyque" is the name of a slot that no death has filled yet.
	EXPECT_STREQ( Body( 0 )->classname, "bodyque" );
	EXPECT_EQ( ann->r.solid, SOLID_NOT ) << "still ghosted";
}

TEST_F( RespawnTest, TheRespawnClickFollowsTheTeamsSpawnSystem ) {
	// A longest delay of 0 means there is none: the third case waits 100000 ms and still is not
	// queued.
	fake.SetCvar( "g_respawn_delay_min", "100" );
	fake.SetCvar( "g_respawn_delay_max", "0" );
	struct Case {
		const char *what;
		int system;
		bool clicked;
		int64_t sinceDeath;
		bool queued;
	};
	// The limits differ at the edge: the instant system needs more than the 100 ms, while waves
	// accept exactly 500 ms.
	const Case cases[] = {
		{ "instant: a click after the shortest delay", SPAWNSYSTEM_INSTANT, true, 101, true },
		{ "instant: a click too early", SPAWNSYSTEM_INSTANT, true, 100, false },
		{ "instant: no click and no longest delay", SPAWNSYSTEM_INSTANT, false, 100000, false },
		{ "waves: at least half a second", SPAWNSYSTEM_WAVES, false, 499, false },
		{ "waves: half a second, click or not", SPAWNSYSTEM_WAVES, false, 500, true },
		{ "hold: 1.3 seconds", SPAWNSYSTEM_HOLD, false, 1300, true },
	};
	for( const Case &c : cases ) {
		edict_t *ann = Play( 0, "Ann" );
		G_SpawnQueue_ResetTeamQueue( TEAM_PLAYERS );
		g_spawnQueues[TEAM_PLAYERS].spawnsystem = c.system;
		// Set before the death, whose time stamp is taken from level.time. Every case then counts
		// from 10000.
		level.time = 10000;
		Kill( ann, -10, 20 );
		// Set after the death, so that the click check reads just what the case asks for.
		ann->r.client->spawnState.latchedButtons = c.clicked ? BUTTON_ATTACK : 0;
		level.time += c.sinceDeath;
		G_CheckClientRespawnClick( ann );
		const spawn_queue_t &q = g_spawnQueues[TEAM_PLAYERS];
		EXPECT_EQ( q.head - q.start == 1, c.queued ) << c.what;
	}
	fake.SetCvar( "g_respawn_delay_max", "6000" );
	g_spawnQueues[TEAM_PLAYERS].spawnsystem = SPAWNSYSTEM_INSTANT;
	G_SpawnQueue_ResetTeamQueue( TEAM_PLAYERS );
	// Ann is still dead from the last case, at 10000 and without a click. So 6001 ms have passed,
	// one more than the longest delay.
	level.time = 10000 + 6001;
	G_CheckClientRespawnClick( PLAYERENT( 0 ) );
	EXPECT_EQ( g_spawnQueues[TEAM_PLAYERS].head, 1 ) << "the longest delay queues without a click";
	// Being queued does not bring her back by itself: running the queue does the respawn.
	G_SpawnQueue_Think();
	EXPECT_EQ( PLAYERENT( 0 )->health, 100 );
	EXPECT_EQ( PLAYERENT( 0 )->r.solid, SOLID_YES );
}

}  // namespace
