// One user command of a player and the per-frame client step: lag compensation against the
// history of deltas, activity and idle removal, the respawn click buttons, key icons, the
// instagib shield and leaving the level.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

class ClientThinkTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		ent = Play( 0, "Ann" );
	}
	void Think( usercmd_t cmd, int timeDelta = 0 ) {
		if( !cmd.msec )
			cmd.msec = 16;
		ge->ClientThink( ent, &cmd, timeDelta );
	}
	edict_t *ent = nullptr;
};

TEST_F( ClientThinkTest, TimeDeltasBlendWithTheEarlierNegativeOnes ) {
	fake.SetCvar( "g_antilag_maxtimedelta", "200" );
	game.snapFrameTime = 50;
	struct Step {
		const char *what;
		int timeDelta;
		int expected;
	};
	// d = delta + 25: -350 gives -325, clamped to -200; each later delta averages with the ring
	const Step steps[] = {
		{ "the first command uses its clamped delta", -350, -200 },
		{ "the next averages with it", -125, -150 },
		{ "zero deltas are not averaged", -25, -75 },
		{ "a future delta is clamped to now", 500, -75 },
	};
	for( const Step &s : steps ) {
		Think( {}, s.timeDelta );
		EXPECT_EQ( Client( 0 )->connState.timeDelta, s.expected ) << s.what;
	}

	fake.SetCvar( "g_antilag_maxtimedelta", "0" );
	Think( {}, -300 );
	EXPECT_EQ( Client( 0 )->connState.timeDelta, 0 ) << "a limit of 0 turns lag compensation off";

	fake.SetCvar( "g_antilag_maxtimedelta", "200" );
	ent->r.svflags |= SVF_FAKECLIENT;
	Think( {}, -300 );
	EXPECT_EQ( Client( 0 )->connState.timeDelta, 0 ) << "a bot never looks back";
}

TEST_F( ClientThinkTest, ALocalClientKeepsNoDelay ) {
	game.snapFrameTime = 0;
	for( int i = 0; i < 10; i++ )
		Think( {}, 0 );
	EXPECT_EQ( Client( 0 )->connState.timeDelta, 0 );
}

TEST_F( ClientThinkTest, IdlePlayersAreMovedOutOnlyWhenInactive ) {
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	fake.SetCvar( "g_inactivity_maxtime", "5" );
	G_Client_InactivityRemove( ent );
	EXPECT_EQ( fake.Cvar( "g_inactivity_maxtime" )->string, std::string( "15.0" ) );

	level.time = 1000;
	usercmd_t busy = {};
	busy.buttons = BUTTON_BUSYICON;   // the chat icon alone is not activity
	Think( busy );
	EXPECT_EQ( Client( 0 )->levelState.lastActivity, 0 );
	usercmd_t look = {};
	look.angles[YAW] = 100;
	Think( look );
	EXPECT_EQ( Client( 0 )->levelState.lastActivity, 1000 );

	level.time = 1000 + 15000;
	G_Client_InactivityRemove( ent );
	EXPECT_EQ( fake.printed.find( "inactivity" ), std::string::npos );
	level.time = 1000 + 15001;
	G_Client_InactivityRemove( ent );
	EXPECT_EQ( Client( 0 )->connState.team, TEAM_SPECTATOR ) << "the move goes through the teams";
	EXPECT_EQ( ent->s.team, TEAM_SPECTATOR );
	EXPECT_EQ( CommandsTo( -1 ).back(), "pr \"Ann^3 has been moved to spectator after 15.0 seconds of inactivity\n\"" );

	fake.SetCvar( "g_inactivity_maxtime", "-1" );
	G_Client_InactivityRemove( ent );
	EXPECT_EQ( fake.Cvar( "g_inactivity_maxtime" )->string, std::string( "0.0" ) );
}

TEST_F( ClientThinkTest, KeyIconsAndLatchedButtonsFollowTheCommand ) {
	usercmd_t cmd = {};
	cmd.forwardmove = -1;
	cmd.sidemove = 1;
	cmd.upmove = -1;
	cmd.buttons = BUTTON_ATTACK | BUTTON_SPECIAL;
	Client( 0 )->ps.pmove.stats[PM_STAT_NOUSERCONTROL] = 0;
	Think( cmd );
	EXPECT_EQ( Client( 0 )->spawnState.plrkeys, KEYICON_BACKWARD | KEYICON_RIGHT | KEYICON_CROUCH | KEYICON_FIRE | KEYICON_SPECIAL );
	EXPECT_EQ( Client( 0 )->spawnState.latchedButtons, BUTTON_ATTACK | BUTTON_SPECIAL );

	// a dead player's presses count only after the shortest respawn delay
	ent->health = 0;
	ent->deathTimeStamp = level.time;
	Client( 0 )->spawnState.latchedButtons = 0;
	Think( cmd );
	EXPECT_EQ( Client( 0 )->spawnState.latchedButtons, 0 );
	level.time += g_respawn_delay_min->integer;
	Think( cmd );
	EXPECT_EQ( Client( 0 )->spawnState.latchedButtons, BUTTON_ATTACK | BUTTON_SPECIAL );
}

// Health comes per millisecond of the commands, so more commands give no more of it.
TEST_F( ClientThinkTest, RegenerationCountsMillisecondsNotCommands ) {
	Client( 0 )->ps.inventory[POWERUP_REGEN] = 30;
	ent->health = 100;
	usercmd_t cmd = {};
	cmd.msec = 10;
	for( int i = 0; i < 100; i++ )
		Think( cmd );
	EXPECT_NEAR( ent->health, 110, 0.01 );
	ent->health = 198.95f;
	Think( cmd );
	EXPECT_EQ( Client( 0 )->ps.inventory[POWERUP_REGEN], 29 );
}

TEST_F( ClientThinkTest, AttackEndsTheLevelOnlyTwoSecondsIntoTheWaitForExit ) {
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WAITEXIT;
	gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = 10000;
	usercmd_t cmd = {};
	cmd.buttons = BUTTON_ATTACK;
	game.serverTime = 12000;
	Think( cmd );
	EXPECT_FALSE( level.exitNow );
	game.serverTime = 12001;
	Think( cmd );
	EXPECT_TRUE( level.exitNow );
	EXPECT_EQ( Client( 0 )->ps.pmove.pm_type, PM_FREEZE );
}

TEST_F( ClientThinkTest, TheInstagibShieldChargesRaisesAndDrains ) {
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_INSTAGIB;
	game.frametime = 100;
	for( int i = 0; i < 50; i++ )
		G_ClientThink( ent );
	EXPECT_FLOAT_EQ( Client( 0 )->spawnState.instashieldCharge, 100 ) << "5 s to build";

	usercmd_t crouch = {};
	crouch.upmove = -1;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	Think( crouch );
	EXPECT_EQ( Client( 0 )->ps.inventory[POWERUP_SHELL], 100 );

	int frames = 0;
	while( Client( 0 )->ps.inventory[POWERUP_SHELL] && frames < 100 ) {
		G_ClientThink( ent );
		frames++;
	}
	EXPECT_EQ( frames, 17 ) << "100/60 s of shell";
	EXPECT_FLOAT_EQ( Client( 0 )->spawnState.instashieldCharge, 0 );
}

TEST_F( ClientThinkTest, PredictedEventsReachTheEntity ) {
	const int before = ent->numEvents;
	G_PredictedEvent( ENTNUM( ent ), EV_WEAPONACTIVATE, WEAP_ROCKETLAUNCHER );
	EXPECT_EQ( ent->s.weapon, WEAP_ROCKETLAUNCHER );
	G_PredictedEvent( ENTNUM( ent ), EV_SMOOTHREFIREWEAPON, WEAP_PLASMAGUN );
	G_PredictedEvent( ENTNUM( ent ), EV_JUMP, 0 );
	EXPECT_EQ( ent->numEvents, before + 2 ) << "a smooth refire adds no event";
	EXPECT_EQ( ent->s.events[( before + 1 ) & 1], EV_JUMP );
}

}  // namespace
