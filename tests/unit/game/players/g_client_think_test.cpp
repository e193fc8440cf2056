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
	// any one move or button is activity
	struct Active { const char *what; int16_t forward, side, up; uint8_t buttons; };
	const Active active[] = {
		{ "walking forward", 16, 0, 0, 0 },
		{ "strafing", 0, -16, 0, 0 },
		{ "jumping", 0, 0, 16, 0 },
		{ "firing", 0, 0, 0, BUTTON_ATTACK },
	};
	for( const Active &a : active ) {
		Client( 0 )->levelState.lastActivity = 0;
		usercmd_t cmd = {};
		cmd.angles[YAW] = 100;   // as before: no look
		cmd.forwardmove = a.forward;
		cmd.sidemove = a.side;
		cmd.upmove = a.up;
		cmd.buttons = a.buttons;
		Think( cmd );
		EXPECT_EQ( Client( 0 )->levelState.lastActivity, 1000 ) << a.what;
	}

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
	usercmd_t other = {};
	other.forwardmove = 1;
	other.sidemove = -1;
	other.upmove = 1;
	Think( other );
	EXPECT_EQ( Client( 0 )->spawnState.plrkeys, KEYICON_FORWARD | KEYICON_LEFT | KEYICON_JUMP );
	Think( {} );
	EXPECT_EQ( Client( 0 )->spawnState.plrkeys, 0 ) << "nothing held, no icon";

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
	game.frametime = 100;
	for( int i = 0; i < 10; i++ )
		G_ClientThink( ent );
	EXPECT_EQ( Client( 0 )->spawnState.instashieldCharge, 0 ) << "no charge outside instagib";
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_INSTAGIB;
	ent->s.team = TEAM_SPECTATOR;
	for( int i = 0; i < 10; i++ )
		G_ClientThink( ent );
	EXPECT_EQ( Client( 0 )->spawnState.instashieldCharge, 0 ) << "nor for a spectator";
	ent->s.team = TEAM_PLAYERS;
	for( int i = 0; i < 50; i++ )
		G_ClientThink( ent );
	EXPECT_FLOAT_EQ( Client( 0 )->spawnState.instashieldCharge, 100 ) << "5 s to build";

	usercmd_t crouch = {};
	crouch.upmove = -1;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	Think( crouch );
	EXPECT_EQ( Client( 0 )->ps.inventory[POWERUP_SHELL], 0 ) << "not raised by a frozen player";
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

// Holding the zoom narrows the view from the player's field of view to his zoom's over 60 ms.
TEST_F( ClientThinkTest, TheZoomNarrowsTheView ) {
	Client( 0 )->connState.fov = 100;
	Client( 0 )->connState.zoomFov = 30;
	Client( 0 )->ps.pmove.stats[PM_STAT_FEATURES] |= PMFEAT_ZOOM;
	Client( 0 )->ps.pmove.stats[PM_STAT_NOUSERCONTROL] = 0;   // past the respawn's
	usercmd_t zoom = {};
	zoom.buttons = BUTTON_ZOOM;
	Think( zoom );
	EXPECT_NEAR( Client( 0 )->ps.fov, 100 - 70 * 16 / 60.0f, 1e-3 );
	for( int i = 0; i < 4; i++ )
		Think( zoom );
	EXPECT_NEAR( Client( 0 )->ps.fov, 30, 1e-3 );
	for( int i = 0; i < 4; i++ )
		Think( {} );
	EXPECT_NEAR( Client( 0 )->ps.fov, 100, 1e-3 );
}

TEST_F( ClientThinkTest, AFallHurts ) {
	ent->health = 100;
	Client( 0 )->spawnState.armor = 0;
	G_PredictedEvent( ENTNUM( ent ), EV_FALL, 20 );
	EXPECT_NEAR( ent->health, 80, 0.01 );
	EXPECT_EQ( meansOfDeath, MOD_FALLING );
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

// The moves in the test room: a move starts where the game put the player, and leaves its
// results (place, box, ground) on the entity; what the player walks into is touched, unless he
// flies through walls.
class ClientMoveTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		LoadMap( mapwriter::RoomMap() );
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		ent = Play( 0, "Ann" );
		ent->r.client->ps.pmove.stats[PM_STAT_NOUSERCONTROL] = 0;   // past the respawn's
		StandAt( -300, 0 );
	}
	// Feet at the height given, a little over the floor as a move leaves them (a box that
	// touches the floor counts as in it).
	void StandAt( float x, float y, float z = 0.25f ) {
		VectorSet( ent->s.origin, x, y, z - playerbox_stand_mins[2] );
		VectorClear( ent->velocity );
		GClip_LinkEntity( ent );
	}
	// One command of 16 ms: full speed forward and the up fraction given.
	void Move( float forward = 0, float up = 0 ) {
		usercmd_t cmd = {};
		cmd.msec = 16;
		cmd.forwardfrac = forward;
		cmd.forwardmove = (int16_t)( 16 * forward );
		cmd.upfrac = up;
		cmd.upmove = (int16_t)( 16 * up );
		ge->ClientThink( ent, &cmd, 0 );
	}
	edict_t *ent = nullptr;
};

int touches;
void CountTouch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	touches++;
}

TEST_F( ClientMoveTest, AMoveStartsWhereThePlayerIsAndEndsOnTheEntity ) {
	Move();
	EXPECT_EQ( ent->groundEntity, game.edicts ) << "standing on the floor";
	EXPECT_NEAR( ent->s.origin[0], -300, 0.5 );

	StandAt( -150, 100 );   // put elsewhere by the game, as a teleporter does
	Move();
	EXPECT_NEAR( ent->s.origin[0], -150, 0.5 );
	EXPECT_NEAR( ent->s.origin[1], 100, 0.5 );

	Move( 0, -1 );
	EXPECT_LT( ent->r.maxs[2], playerbox_stand_maxs[2] ) << "crouching: a lower box to hit";
	for( int i = 0; i < 20; i++ )
		Move( 0, -1 );
	EXPECT_EQ( ent->r.maxs[2], playerbox_crouch_maxs[2] ) << "crouched";
	for( int i = 0; i < 40; i++ )
		Move();
	EXPECT_EQ( ent->r.maxs[2], playerbox_stand_maxs[2] ) << "standing again";

	StandAt( -150, 100, 100 );
	Move();
	EXPECT_EQ( ent->groundEntity, nullptr ) << "in the air";
	EXPECT_LT( ent->s.origin[2], 100 - playerbox_stand_mins[2] ) << "falling";
}

TEST_F( ClientMoveTest, WhatThePlayerWalksIntoIsTouchedOncePerMove ) {
	const vec3_t at = { -250, 0, 24 }, mins = { -8, -32, -24 }, maxs = { 8, 32, 24 };
	edict_t *box = SpawnBox( at, mins, maxs );
	box->touch = CountTouch;
	StandAt( -282, 0 );   // his front 24 units from the box
	touches = 0;
	int moves = 0;
	for( ; moves < 40 && !touches; moves++ )
		Move( 1 );
	ASSERT_EQ( touches, 1 ) << "after " << moves << " moves";
	Move( 1 );
	EXPECT_EQ( touches, 2 ) << "pressing on: once more";

	ent->moveType = MOVETYPE_NOCLIP;
	touches = 0;
	for( int i = 0; i < 10; i++ )
		Move( 1 );
	EXPECT_EQ( touches, 0 ) << "a spectator flying through touches nothing";
}
