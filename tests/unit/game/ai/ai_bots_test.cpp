// Bots joining as fake clients, their personalities, skill and names, leaving; what they want
// and how they reach nodes and turn; the node editing commands and their refusals.
#include <gtest/gtest.h>

#include <string>

#include "game/ai/ai_local.h"
#include "support/nav_file.h"
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

class BotsTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		// the engine's side of a bot joining: the first free slot connects and begins
		fake.onFakeConnect = [this]( const char *userinfo ) {
			for( int n = 0; n < gs.maxclients; n++ ) {
				if( fake.clientStates[n] != 0 )
					continue;
				// the engine adds the connection keys
				Q_strncpyz( buffer, ( std::string( userinfo ) + "\\ip\\127.0.0.1\\socket\\loopback" ).c_str(),
					sizeof( buffer ) );
				// The flag goes on before ClientConnect, so the connect code already sees a fake
				// client. A refused connect returns -1 and leaves the slot's state at 0, free for
				// the next try.
				PLAYERENT( n )->r.svflags |= SVF_FAKECLIENT;
				if( !ge->ClientConnect( PLAYERENT( n ), buffer, true, false ) )
					return -1;
				// Marking the slot spawned also makes the search above pass over it, so a second
				// bot lands in the next slot.
				fake.clientStates[n] = CS_SPAWNED;
				ge->ClientBegin( PLAYERENT( n ) );
				return n + 1;
			}
			return -1;
		};
		fake.readableFiles["navigation/test.nav"] = testsupport::NavFileBytes( { { 0, 0, 26 }, { 100, 0, 26 } } );
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		ASSERT_TRUE( nav.loaded );
	}
	int CountBots() const {
		int n = 0;
		// Player entities sit at 1 to maxclients; entity 0 is the world, hence the loop from 1
		// with an inclusive end.
		for( int i = 1; i <= gs.maxclients; i++ )
			n += game.edicts[i].r.inuse && game.edicts[i].ai.type == AI_TYPE_BOT;
		return n;
	}
};

TEST_F( BotsTest, PersonalityIndicesStayInTheTable ) {
	// The expected indices wrap modulo 13 in both directions: 14 gives 1, 13 gives 0, -1 gives 12,
	// and -14 comes down to -1 and so to 12 as well.
	const struct { int wanted, index; } cases[] = { { 14, 1 }, { 13, 0 }, { 12, 12 }, { -1, 12 }, { -14, 12 }, { -13, 0 } };
	for( const auto &c : cases )
		EXPECT_EQ( BOT_PersonalityIndex( c.wanted ), c.index ) << c.wanted;
	// Zero has no fixed answer here: it is asked for fifty times and only the range is checked, so
	// the index may differ from call to call.
	for( int i = 0; i < 50; i++ ) {
		const int r = BOT_PersonalityIndex( 0 );
		EXPECT_TRUE( r >= 0 && r < BOT_PERSONALITIES ) << r;
	}
}

TEST_F( BotsTest, ABotJoinsWithACharacterAPersonalityAndASkill ) {
	// Both settings are read while the bot joins, so they come before the spawn. 14 wraps to
	// personality 1, the entry the turn speed is compared with below.
	fake.SetCvar( "sv_botpersonality", "14" );
	fake.SetCvar( "sv_skilllevel", "3" );
	BOT_DoSpawnBot();
	ASSERT_EQ( CountBots(), 1 ) << fake.printed;
	edict_t *bot = PLAYERENT( 0 );
	EXPECT_FLOAT_EQ( bot->ai.pers.turnSpeed, bot_personalities[1].turnSpeed );
	EXPECT_FLOAT_EQ( bot->ai.skill, 1.0f );
	EXPECT_FLOAT_EQ( bot->ai.yawSpeed, 950 );
	EXPECT_EQ( bot->ai.classMoveTypes, 0xFF7 );
	EXPECT_EQ( bot->ai.RunFrame, BOT_DMclass_RunFrame );
	EXPECT_STREQ( bot->classname, "dmbot" );
	ASSERT_EQ( fake.fakeConnects.size(), 1u );
	const std::string info = fake.fakeConnects[0];
	// One index must match in all three parts: model, skin and name. The model is searched with
	// its closing backslash, so a longer model name that merely begins the same does not count;
	// the skin has none, since it may be the last key in the string.
	bool knownSkin = false;
	for( int i = 0; LocalBotSkins[i]; i++ ) {
		const std::string s = LocalBotSkins[i];
		const std::string model = s.substr( 0, s.find( '/' ) ), skin = s.substr( s.find( '/' ) + 1 );
		knownSkin |= info.find( "\\model\\" + model + "\\" ) != std::string::npos &&
			info.find( "\\skin\\" + skin ) != std::string::npos && info.find( LocalBotNames[i] ) != std::string::npos;
	}
	EXPECT_TRUE( knownSkin ) << info;
	EXPECT_NE( fake.printed.find( " skill 100\n" ), std::string::npos );

	// skill 0.5 takes 10 off the turn speed
	fake.SetCvar( "sv_skilllevel", "0" );
	// Level 0 gives a skill somewhere from 0.1 to a third, so the yaw speed is worked out from the
	// skill the bot really got: 0.1 would take 18 off 950 and leave 932.
	BOT_InitPersistant( bot );
	EXPECT_GE( bot->ai.skill, 0.1f );
	EXPECT_LE( bot->ai.skill, 1.0f / 3 + 1e-6f );
	EXPECT_NEAR( bot->ai.yawSpeed, 950 - ( 1 - bot->ai.skill ) * 20, 1e-3 );
}

TEST_F( BotsTest, ABotThatCannotConnectIsNotCountedAndRemovalByName ) {
	// Replacing the callback makes every connect fail. The bot count is zeroed first, so the check
	// after the spawn shows that a failed join adds nothing to it.
	fake.onFakeConnect = []( const char * ) { return -1; };
	game.numBots = 0;
	fake.printed.clear();
	BOT_DoSpawnBot();
	EXPECT_NE( fake.printed.find( "AI: Can't spawn the fake client\n" ), std::string::npos );
	EXPECT_EQ( game.numBots, 0 );

	fake.printed.clear();
	// Removing all bots when there are none is silent, while a single name that matches no bot is
	// reported.
	BOT_RemoveBot( "all" );
	EXPECT_EQ( fake.printed, "" );
	BOT_RemoveBot( "Nobody" );
	EXPECT_NE( fake.printed.find( "BOT: Nobody not found\n" ), std::string::npos );
}

TEST_F( BotsTest, BotsLeaveAndTheirCountDrops ) {
	BOT_DoSpawnBot();
	BOT_DoSpawnBot();
	ASSERT_EQ( CountBots(), 2 );
	// The name is copied, so the argument stays valid while the client it was read from is being
	// dropped.
	const std::string name = PLAYERENT( 1 )->r.client->connState.name;
	BOT_RemoveBot( name.c_str() );
	EXPECT_EQ( CountBots(), 1 );
	BOT_RemoveBot( "all" );
	EXPECT_EQ( CountBots(), 0 );
	EXPECT_EQ( game.numBots, 0 );
}

TEST_F( BotsTest, WithEveryCharacterTakenTheNextBotIsNumbered ) {
	// The client limit is taken up when the game starts, so the game is stopped, the configstring
	// changed and the game started again. With 32 slots the 25 characters run out before the slots
	// do.
	StopGame();
	fake.configstrings[2] = "32";
	StartGame();
	StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	ASSERT_EQ( gs.maxclients, 32 );
	// These bots are filled in by hand and never connect; only the fields that mark a slot as held
	// by a bot are set.
	for( int i = 0; i < 25; i++ ) {
		edict_t *e = PLAYERENT( i );
		e->r.inuse = true;
		e->r.client = &game.clients[i];
		e->r.svflags |= SVF_FAKECLIENT;
		e->ai.type = AI_TYPE_BOT;
		const std::string s = LocalBotSkins[i];
		// No name is written, so model and skin alone must be enough for BOT_CreateUserinfo to see
		// a character as taken.
		Q_snprintfz( e->r.client->connState.userinfo, MAX_INFO_STRING, "\\model\\%s\\skin\\%s",
			s.substr( 0, s.find( '/' ) ).c_str(), s.substr( s.find( '/' ) + 1 ).c_str() );
	}
	char info[512];
	BOT_CreateUserinfo( info, sizeof( info ), 0 );
	// With no character left the name is made from a number, here 25 bots plus one, and the skin
	// falls back to the default.
	EXPECT_STREQ( Info_ValueForKey( info, "name" ), "Bot26" );
	EXPECT_STREQ( Info_ValueForKey( info, "skin" ), "default" );
	// The half-filled bots are unmarked by hand, so the teardown does not meet them as bots that
	// had joined.
	for( int i = 0; i < 25; i++ ) {
		PLAYERENT( i )->r.inuse = false;
		PLAYERENT( i )->ai.type = AI_TYPE_NONE;
	}
}

TEST_F( BotsTest, WhatABotWants ) {
	BOT_DoSpawnBot();
	edict_t *bot = PLAYERENT( 0 );
	edict_t *mate = Play( 2, "Mate" );
	ASSERT_NE( AI_GetGoalentForEnt( mate ), nullptr );
	mate->s.effects = 0;
	EXPECT_FLOAT_EQ( BOT_DMclass_PlayerWeight( bot, mate ), 0.3f );
	mate->s.effects = EF_CARRIER;
	EXPECT_FLOAT_EQ( BOT_DMclass_PlayerWeight( bot, mate ), 2.0f );
	// The mate still carries the 2.0 effect, so the zero that follows can come only from the
	// shared team.
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	bot->s.team = mate->s.team;
	EXPECT_FLOAT_EQ( BOT_DMclass_PlayerWeight( bot, mate ), 0 );
	// The team rule is switched off again before notarget is tried; otherwise the next zero would
	// prove nothing about notarget.
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] &= ~MATCHFLAG_TEAM_BASED;
	mate->ai.notarget = 1;
	EXPECT_FLOAT_EQ( BOT_DMclass_PlayerWeight( bot, mate ), 0 );
	EXPECT_FLOAT_EQ( BOT_DMclass_PlayerWeight( bot, bot ), 0 );

	// health is worthless at full health, mega health keeps its weight
	const itemdef_t *small = GS_FindItemByTag( HEALTH_SMALL ), *mega = GS_FindItemByTag( HEALTH_MEGA );
	ASSERT_TRUE( small && mega );
	edict_t *items[2];
	const itemdef_t *defs[2] = { small, mega };
	// The items go straight into the goal table with node 0 attached, which skips the node search
	// AI_AddGoalEntity would make.
	for( int i = 0; i < 2; i++ ) {
		items[i] = G_Spawn();
		items[i]->classname = defs[i]->classname;
		items[i]->item = defs[i];
		items[i]->r.solid = SOLID_TRIGGER;
		nav.goalEnts[nav.num_goalEnts].ent = items[i];
		nav.goalEnts[nav.num_goalEnts].node = 0;
		nav.num_goalEnts++;
	}
	bot->health = 100;
	bot->maxHealth = 100;
	bot->r.solid = SOLID_YES;
	AI_UpdateStatus( bot );
	const ai_goalentity_t *smallGoal = AI_GetGoalentForEnt( items[0] ), *megaGoal = AI_GetGoalentForEnt( items[1] );
	// A bot's weights run parallel to nav.goalEnts, so the distance of the goal from the table's
	// start is the index of its weight.
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[smallGoal - nav.goalEnts], 0 );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[megaGoal - nav.goalEnts], 2.0f );
	bot->health = 50;
	AI_UpdateStatus( bot );
	// At 50 of 100 health the small item rises from 0 to 1.45, still below the 2.0 of mega health.
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[smallGoal - nav.goalEnts], 1.1f - 0.25f + 0.6f );
	EXPECT_EQ( bot->ai.moveTypesMask, 0xFF7u );
}

TEST_F( BotsTest, ANodeCountsAsReachedOnlyFromCloseEnoughInHeight ) {
	BOT_DoSpawnBot();
	edict_t *bot = PLAYERENT( 0 );
	// A path is stored goal first and numNodes is the index of the next node, so 0 means that node
	// 1 is both the next and the last.
	bot->ai.next_node = 1;
	bot->ai.goal_node = 1;
	bot->ai.path.numNodes = 0;
	bot->ai.path.nodes[0] = 1;
	const struct { float dx, dz; bool reached; } cases[] = {
		{ 30, 0, true }, { 0, -20, true },   // the last node: a 3D distance below 36
		{ 30, -30, false }, { 40, 0, false },
	};
	// dx puts the bot short of the node and dz above it. The pair 30, -30 fails although each part
	// is below 36, because the distance is about 42.4.
	for( const auto &c : cases ) {
		VectorSet( bot->s.origin, nodes[1].origin[0] - c.dx, nodes[1].origin[1], nodes[1].origin[2] + c.dz );
		EXPECT_EQ( AI_NodeReached_Generic( bot ), c.reached ) << c.dx << " " << c.dz;
	}
	// with a node after it, the height window is 16 below to 36 above
	bot->ai.path.numNodes = 1;
	// Now node 1 is next, at index 1, and node 0 comes after it at index 0, so reaching node 1 no
	// longer ends the path.
	bot->ai.path.nodes[1] = 1;
	bot->ai.path.nodes[0] = 0;
	bot->ai.currentNode = 0;
	const struct { float dz; bool reached; } windows[] = { { -20, false }, { -10, true }, { 30, true }, { 40, false } };
	// The bot stays 30 to the side in each case, so only the height decides. 30 above passes here,
	// though the same 42.4 of distance fails at the last node.
	for( const auto &w : windows ) {
		VectorSet( bot->s.origin, nodes[1].origin[0] + 30, nodes[1].origin[1], nodes[1].origin[2] + w.dz );
		EXPECT_EQ( AI_NodeReached_Generic( bot ), w.reached ) << w.dz;
	}
}

TEST_F( BotsTest, TurningSlowsNearTheIdealAngle ) {
	BOT_DoSpawnBot();
	edict_t *bot = PLAYERENT( 0 );
	game.frametime = 100;
	// A frame of 100 ms is a tenth of a second, so a tenth of the personality's acceleration is
	// what one call may add.
	const float accel = 0.1f * bot->ai.pers.turnAccel;
	// within 10 degrees the speed is halved; within 3 only a quarter of the acceleration is added
	const struct { float yaw, speed, expected; } cases[] = {
		{ 2, -8, -4 - accel / 4 }, { 5, -8, -4 - accel }, { 20, -8, -8 - accel },
		{ 358, 8, 8 + accel / 4 },   // the halving compares the raw angles, across 0 it does not apply
	};
	for( const auto &c : cases ) {
		// From 2, 5 and 20 the short way to 0 is downwards, so the acceleration is negative; from
		// 358 it is upwards through 360, and the sign turns positive.
		bot->s.angles[YAW] = c.yaw;
		bot->s.angles[PITCH] = 0;
		VectorSet( bot->ai.move_vector, 1, 0, 0 );   // ideal yaw 0
		bot->ai.turnSpeed[0] = c.speed;
		AI_ChangeAngle( bot );
		EXPECT_NEAR( bot->ai.turnSpeed[0], c.expected, 1e-3 ) << c.yaw;
	}
}

TEST_F( BotsTest, LongRangePicksWidenTheStartSearchUntilANodeIsNear ) {
	BOT_DoSpawnBot();
	edict_t *bot = PLAYERENT( 0 );
	bot->r.solid = SOLID_YES;
	VectorSet( bot->s.origin, 0, 300, 26 );   // 300 from node 0, 316 from node 1
	const int expectedTries[] = { 1, 2, 0 };   // 128 and 256 find nothing, 384 finds node 0
	for( int expected : expectedTries ) {
		// The time-out is cleared before each call, so the bot picks again at once.
		// closestNodeTries is left alone, because it carries the wider radius from one call to the
		// next and falls back to 0 when a node is found.
		bot->ai.longRangeGoalTimeout = 0;
		AI_PickLongRangeGoal( bot );
		EXPECT_EQ( bot->ai.closestNodeTries, expected );
	}
	EXPECT_EQ( bot->ai.currentNode, 0 );
}

TEST_F( BotsTest, ABotStuckForItsBlockedTimeGivesUp ) {
	BOT_DoSpawnBot();
	edict_t *bot = PLAYERENT( 0 );
	bot->r.client->connState.team = TEAM_PLAYERS;
	G_ClientRespawn( bot, false );
	ASSERT_TRUE( AI_IsAlive( bot ) );
	game.realtime = level.spawnedTimeStamp + 6000;   // past the start-up wait
	// A time-out already past and no movement together make the bot give up: it dies in this think
	// and the time-out is set 15 seconds ahead.
	bot->ai.blocked_timeout = level.time - 1;
	VectorClear( bot->velocity );
	AI_Think( bot );
	EXPECT_LE( bot->health, 0 );
	EXPECT_EQ( bot->ai.blocked_timeout, level.time + 15000 );

	// moving faster than 37 units a second keeps pushing the time-out on
	G_ClientRespawn( bot, false );
	// The think above killed the bot, hence the respawn. The time-out is expired again, so only
	// the speed of 40 keeps the bot alive.
	bot->ai.blocked_timeout = level.time - 1;
	VectorSet( bot->velocity, 40, 0, 0 );
	AI_Think( bot );
	EXPECT_GT( bot->health, 0 );
	EXPECT_GE( bot->ai.blocked_timeout, level.time + 10000 );
}

// A bot that hurt its team mates answers for it once for each 25 points of it, not at every frame,
// and again after its stats were cleared.
TEST_F( BotsTest, ABotApologisesOnceForEachTwentyFivePointsOfTeamDamage ) {
	BOT_DoSpawnBot();
	edict_t *bot = PLAYERENT( 0 );
	bot->r.client->connState.team = TEAM_ALPHA;
	G_ClientRespawn( bot, false );
	bot->s.team = TEAM_ALPHA;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] = 0;
	// Runs the message code for a number of frames and counts the commands holding either apology.
	// The list is cleared first, so each call counts only its own frames.
	auto apologies = [this]( int frames ) {
		fake.gameCommands.clear();
		for( int i = 0; i < frames; i++ )
			BOT_DMclass_VSAYmessages( PLAYERENT( 0 ) );
		int n = 0;
		for( const auto &c : fake.gameCommands )
			n += c.second.find( "(v) Sorry!" ) != std::string::npos || c.second.find( "(v) Oops!" ) != std::string::npos;
		return n;
	};
	bot->r.client->levelState.stats.totalTeamDamageGiven = 20;
	EXPECT_EQ( apologies( 200 ), 0 ) << "25 points or less";
	bot->r.client->levelState.stats.totalTeamDamageGiven = 30;
	// None is accepted as well as one; what the limit rules out is an apology at every frame.
	EXPECT_LE( apologies( 200 ), 1 );
	// The damage is measured from the 30 remembered by the last step: 50 is only 20 more, while 56
	// is 26 more and counts as new.
	bot->r.client->levelState.stats.totalTeamDamageGiven = 50;
	EXPECT_EQ( apologies( 200 ), 0 ) << "no new 25 points";
	bot->r.client->levelState.stats.totalTeamDamageGiven = 56;
	EXPECT_LE( apologies( 200 ), 1 );
	EXPECT_EQ( bot->ai.vsayTeamDamage, 56 );
	// the stats cleared (a team change, a new level): the count starts again from nothing
	bot->r.client->levelState.stats.totalTeamDamageGiven = 30;
	// 30 lies below the remembered 56. One frame must bring the remembered value down to 30, or
	// the bot would stay silent until the total passed 81.
	apologies( 1 );
	EXPECT_EQ( bot->ai.vsayTeamDamage, 30 );
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WARMUP;
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] &= ~MATCHFLAG_TEAM_BASED;
}

TEST_F( BotsTest, NodeEditingCommandsAndTheirRefusals ) {
	fake.printed.clear();
	AI_SaveNavigation();
	EXPECT_NE( fake.printed.find( "Can't Save nodes when not being in editing mode." ), std::string::npos );
	EXPECT_FALSE( AI_DeleteNode( 0 ) );
	EXPECT_NE( fake.printed.find( "Can't delete nodes when not in editing mode." ), std::string::npos );

	AITools_InitEditnodes();
	EXPECT_EQ( nav.num_nodes, 2 );   // the file's nodes stay, without links
	EXPECT_TRUE( nav.editmode );
	fake.printed.clear();
	AITools_InitEditnodes();
	EXPECT_NE( fake.printed.find( "You are already in editing mode." ), std::string::npos );

	nodes[1].flags |= NODEFLAGS_SERVERLINK;
	fake.printed.clear();
	EXPECT_FALSE( AI_DeleteNode( 1 ) );
	EXPECT_NE( fake.printed.find( "Can't delete nodes generated by the server" ), std::string::npos );
	// The server flag is taken off, so the next refusal can come only from the goal entity that
	// now uses node 1.
	nodes[1].flags = 0;
	nav.goalEnts[0] = { PLAYERENT( 5 ), 1 };
	nav.num_goalEnts = 1;
	EXPECT_FALSE( AI_DeleteNode( 1 ) );
	EXPECT_NE( fake.printed.find( "Can't delete entity nodes" ), std::string::npos );
	nav.num_goalEnts = 0;
	// Deleting node 0 moves node 1 down into its place, which is why x is now 100. Indices kept
	// from before a deletion no longer name the same nodes.
	EXPECT_TRUE( AI_DeleteNode( 0 ) );
	EXPECT_EQ( nav.num_nodes, 1 );
	EXPECT_FLOAT_EQ( nodes[0].origin[0], 100 );

	const vec3_t at = { 300, 0, 26 };
	// AI_AddNode answers the new node's index, 1 with one node left. A water node is also given
	// the float flag.
	EXPECT_EQ( AI_AddNode( at, NODEFLAGS_WATER ), 1 );
	EXPECT_EQ( nodes[1].flags & ( NODEFLAGS_WATER | NODEFLAGS_FLOAT ), NODEFLAGS_WATER | NODEFLAGS_FLOAT );

	AITools_InitMakenodes();   // already editing: refused
	EXPECT_EQ( nav.num_nodes, 2 );
}

TEST_F( BotsTest, OnlyTheOperatorOrCheatsMayDeleteNodesOrDebug ) {
	edict_t *p = Play( 3, "Walker" );
	VectorSet( p->s.origin, 0, 0, 26 );
	// The edit state is set directly, so the only thing left to refuse the first deletion is the
	// player's missing operator right.
	nav.loaded = 0;
	nav.editmode = 1;
	fake.printed.clear();
	Cmd_deleteClosestNode_f( p );
	EXPECT_EQ( nav.num_nodes, 2 );
	p->r.client->connState.isOperator = true;
	Cmd_deleteClosestNode_f( p );
	EXPECT_EQ( nav.num_nodes, 1 );

	// The debug switch takes no player, so the operator flag set above does not help; without
	// cheats the mode stays 0.
	fake.SetCvar( "sv_cheats", "0" );
	AIDebug_ToogleBotDebug();
	EXPECT_EQ( nav.debugMode, 0 );
	EXPECT_NE( fake.printed.find( "BOT: Debug Mode can't be enabled without sv_cheats" ), std::string::npos );
	fake.SetCvar( "sv_cheats", "1" );
	AIDebug_ToogleBotDebug();
	EXPECT_EQ( nav.debugMode, 1 );
	// This sets the notarget mark, the same one that makes BOT_DMclass_PlayerWeight answer 0 for a
	// player.
	AI_Cheat_NoTarget( p );
	EXPECT_EQ( p->ai.notarget, 1 );
}

}  // namespace
