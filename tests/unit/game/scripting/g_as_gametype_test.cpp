// Game-type scripts through the script-engine layer on the fake import table: loading from the
// descriptor and its sections (and every way that fails), the GT_ entry points, the callbacks of
// script-spawned entities, the API dump, garbage collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/ai/ai_local.h"
#include "game/scripting/g_as_api.h"
#include "support/commands_fixture.h"
#include "support/game_test_fixture.h"
#include "support/vornix_fixture.h"

using testsupport::VornixHost;

namespace {

// Apart from GT_SelectSpawnPoint and GT_UpdateBotStatus, which are judged by their results, these
// entry points print one line with the arguments they got, so a test can compare the printed text
// for both the order of the calls and the values. The results depend on the arguments: only
// "hello" is accepted as a command, only entity 1 counts as ready, and only the change to
// MATCH_STATE_POSTMATCH is refused.
const char *const kCallsScript =
	"void GT_InitGametype() { G_Print( \"init\\n\" ); gametype.isTeamBased = true; }\n"
	"void GT_SpawnGametype() { G_Print( \"spawn\\n\" ); }\n"
	"void GT_MatchStateStarted() { G_Print( \"started\\n\" ); }\n"
	"bool GT_MatchStateFinished( int incomingMatchState ) { G_Print( \"finished \" + incomingMatchState + \"\\n\" );\n"
	"  return incomingMatchState != MATCH_STATE_POSTMATCH; }\n"
	"void GT_ThinkRules() { G_Print( \"think\\n\" ); }\n"
	"void GT_playerRespawn( cEntity @ent, int old_team, int new_team ) {\n"
	"  G_Print( \"respawn \" + ent.entNum + \" \" + old_team + \" \" + new_team + \"\\n\" ); }\n"
	"void GT_scoreEvent( cClient @client, String &score_event, String &args ) {\n"
	"  G_Print( \"score \" + score_event + \" [\" + args + \"] \" + ( client is null ? -1 : client.playerNum ) + \"\\n\" ); }\n"
	"String @GT_ScoreboardMessage( uint maxlen ) { String s; for( uint i = 0; i < 2000; i++ ) s += \"x\";\n"
	"  G_Print( \"board \" + maxlen + \"\\n\" ); return s; }\n"
	"cEntity @GT_SelectSpawnPoint( cEntity @ent ) { return G_GetEntity( 0 ); }\n"
	"bool GT_Command( cClient @client, String &cmdString, String &argsString, int argc ) {\n"
	"  G_Print( \"cmd \" + cmdString + \" \" + argsString + \" \" + argc + \"\\n\" ); return cmdString == \"hello\"; }\n"
	"bool GT_UpdateBotStatus( cEntity @ent ) { return ent.entNum == 1; }\n"
	"void GT_Shutdown() { G_Print( \"shutdown\\n\" ); }\n";

// A spawn function is found by the class name of the entity, so target_score_zone, target_gone,
// target_bad and target_loop double as class names in the tests. The class "made" has no such
// function; GT_SpawnGametype gives that entity its think itself. The handlers print what they
// receive, which lets a test check how the native arguments are turned into script ones.
const char *const kEntityScript =
	"void GT_InitGametype() {}\n"
	"void zone_think( cEntity @self ) { G_Print( \"think \" + self.classname + \"\\n\" ); }\n"
	"void zone_touch( cEntity @self, cEntity @other, const Vec3 planeNormal, int surfFlags ) {\n"
	"  G_Print( \"touch \" + planeNormal.x + \" \" + planeNormal.y + \" \" + planeNormal.z + \" \" + surfFlags + \"\\n\" ); }\n"
	"void zone_use( cEntity @self, cEntity @other, cEntity @activator ) { G_Print( \"use \" + activator.entNum + \"\\n\" ); }\n"
	"void zone_pain( cEntity @self, cEntity @other, float kick, float damage ) { G_Print( \"pain \" + kick + \" \" + damage + \"\\n\" ); }\n"
	"void zone_die( cEntity @self, cEntity @inflicter, cEntity @attacker ) { G_Print( \"die\\n\" ); }\n"
	"void zone_stop( cEntity @self ) { G_Print( \"stop\\n\" ); }\n"
	"void target_score_zone( cEntity @ent ) { @ent.think = zone_think; @ent.touch = zone_touch; @ent.use = zone_use;\n"
	"  @ent.pain = zone_pain; @ent.die = zone_die; @ent.stop = zone_stop; }\n"
	"void target_gone( cEntity @ent ) { ent.freeEntity(); }\n"
	"void bad_think( cEntity @self ) { cEntity @n; n.count = 1; }\n"
	"void target_bad( cEntity @ent ) { @ent.think = bad_think; }\n"
	"void target_loop( cEntity @ent ) { @ent.think = __G_CallThink; }\n"
	"bool nativeThinkSeen() { return G_GetEntity( 0 ).think !is null; }\n"
	"cEntity @made;\n"
	"void GT_SpawnGametype() { @made = G_SpawnEntity( \"made\" ); @made.think = zone_think; }\n";

// Runs the game module with the script engine behind its import table. A test puts a descriptor
// and a script into the fake file system, loads them by name, calls into the script through the
// G_asCall functions or RunScript, and then reads what was printed. The script's G_Print and the
// game's own messages both end up in fake.printed, while the engine's messages are kept apart in
// VornixHost::Printed().
class GametypeScriptTest : public testsupport::GameModuleTest {
protected:
	// The engine's table is in place before the game starts, and a host that gives no table ends
	// the set-up there. The text of the start-up is dropped last, so that a test sees only what it
	// caused itself.
	void SetUp() override {
		VornixHost::Printed().clear();
		fake.angelExport = VornixHost::Start();
		ASSERT_NE( fake.angelExport, nullptr );
		StartGame();
		StartLevel();
		fake.printed.clear();
	}
	// Several tests end with a game type still loaded, so the game is stopped while the engine its
	// handles belong to is still running. Turning the two calls round would leave the game with
	// handles into an engine that is gone.
	void TearDown() override {
		StopGame();
		VornixHost::Stop();
	}
	// The script lands at progs/gametypes/<name>.as unless section gives another full path; an
	// empty script writes the descriptor alone. The descriptor has to end each section name with a
	// semicolon: AddGametype( "dm", "dm.as;", text ) makes dm.gt and dm.as, and loading "dm" then
	// reads both.
	void AddGametype( const std::string &name, const std::string &descriptor, const std::string &script,
		const std::string &section = "" ) {
		fake.readableFiles["progs/gametypes/" + name + ".gt"] = descriptor;
		if( !script.empty() )
			fake.readableFiles[section.empty() ? "progs/gametypes/" + name + ".as" : section] = script;
	}
	// Looks for the text anywhere in the output and leaves the output as it is, so it can be asked
	// many times. Take() empties it, and a Printed() after a Take() no longer finds the earlier
	// text.
	bool Printed( const std::string &text ) const { return fake.printed.find( text ) != std::string::npos; }
	// What the script printed since the last call.
	std::string Take() {
		std::string out = fake.printed;
		fake.printed.clear();
		return out;
	}
	// Runs a function of the loaded script that takes no arguments; its int result.
	int RunScript( const char *decl, std::initializer_list<int> args = {} ) {
		// The values in args are handed over in order as 32-bit words. A negative int keeps its
		// bits through the cast, so -2 arrives as -2, and a negative result comes back the same
		// way. The declaration must match the script's text in types and order, because it is the
		// key for the lookup.
		angel_exports_t *as = fake.angelExport;
		angel_funcid_t f = as->asGetFunctionByDecl( g_gametypeScript.asEngineHandle, "gametypes", decl );
		EXPECT_NE( f, nullptr ) << decl;
		const int ctx = as->asAdquireContext( g_gametypeScript.asEngineHandle );
		// Preparing the context sets up the argument slots of this function, so it has to come
		// before the arguments are set, and the result can be read only after the run has
		// finished.
		as->asPrepare( ctx, f );
		unsigned int arg = 0;
		for( int value : args )
			as->asSetArgDWord( ctx, arg++, (unsigned int)value );
		EXPECT_EQ( as->asExecute( ctx ), ANGEL_EXECUTION_FINISHED ) << decl << fake.printed;
		// For a void function this value means nothing, and the callers that run one ignore it.
		return as->asGetReturnDWord( ctx );
	}
	// Takes the steps of a map spawn by hand: a fresh entity, its class name, then the script
	// function of that name. The result goes into scriptSpawned, false if there is no such
	// function or the function freed the entity. The class name is stored as a pointer, so the
	// callers pass string literals.
	edict_t *SpawnByScript( const char *classname ) {
		edict_t *ent = G_Spawn();
		ent->classname = classname;
		ent->scriptSpawned = G_asCallMapEntitySpawnScript( classname, ent );
		return ent;
	}
};

// One table drives the good and the bad loads. A row names the game type, the text of its
// descriptor, whether the load succeeds, and a piece of text that must be printed on the way. A
// null descriptor writes no file, so the row runs with whatever the file table already holds.
TEST_F( GametypeScriptTest, LoadsOrFailsWithItsMessage ) {
	const char *const okScript = "void GT_InitGametype() { G_Print( \"ran init\\n\" ); }\n";
	fake.readableFiles["progs/gametypes/a.as"] = okScript;
	fake.readableFiles["progs/common/x.as"] = okScript;
	fake.readableFiles["progs/gametypes/sub/x.as"] = okScript;
	fake.readableFiles["progs/gametypes/broken.as"] = "void GT_InitGametype( {\n";
	fake.readableFiles["progs/gametypes/noinit.as"] = "void GT_Other() {}\n";
	fake.readableFiles["progs/gametypes/throws.as"] = "void GT_InitGametype() { cEntity @e; e.count = 2; }\n";
	fake.readableFiles["progs/gametypes/empty.gt"] = "";
	// A section counts only with its closing semicolon: "a.as;b.as" loads although there is no
	// b.as, and "a.as" alone has no section at all. Names are trimmed and put in lower case, so
	// "\n Sub/X.AS;" becomes progs/gametypes/sub/x.as. A leading slash starts from progs/ instead
	// of progs/gametypes/, as "/common/x.as;" shows, and a path that climbs out with ".." is
	// refused.
	struct Case {
		const char *gametype, *descriptor;
		bool loads;
		const char *message;
	} cases[] = {
		{ "nope", nullptr, false, "Failed to initialize: Couldn't find 'progs/gametypes/nope.gt'.\n" },
		{ "empty", nullptr, false, "Failed to initialize: Gametype 'progs/gametypes/empty.gt' is empty.\n" },
		{ "two", "a.as;b.as", true, "* Loaded script section 'progs/gametypes/a.as'\n" },
		{ "CASED", "a.as;", true, "ran init\n" },
		{ "missing", "gone.as;", false, "Couldn't find script section: 'progs/gametypes/gone.as'\n"
		                                "* Couldn't load all script sections. Can't continue.\n" },
		{ "absolute", "/common/x.as;", true, "* Loaded script section 'progs/common/x.as'\n" },
		{ "sub", "\n Sub/X.AS;", true, "* Loaded script section 'progs/gametypes/sub/x.as'\n" },
		{ "nosections", "a.as", false, "The gametype has no valid script sections included.\n" },
		{ "malformed", "a.as;;b.as;", false, "* Invalid gametype script: an empty section name in the list.\n" },
		{ "escape", "/../../etc/x.as;", false, "* Invalid script section name" },
		{ "broken", "broken.as;", false, "* Failed to build the script broken\n" },
		{ "noinit", "noinit.as;", false, "* The function 'void GT_InitGametype()' was not found. Can not continue.\n" },
		{ "throws", "throws.as;", false, "* The script ended with an exception.\n* func: void GT_InitGametype()\n"
		                                 "* modl: gametypes\n* sect: throws.as\n* line: 1\n* desc: Null pointer access\n" },
		{ "../up", nullptr, false, "Couldn't find" },
	};
	// The loop stores this row's descriptor under the name as written, CASED.gt. The lower-case
	// file is added here so that both spellings can be read.
	fake.readableFiles["progs/gametypes/cased.gt"] = "a.as;";
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.gametype );
		if( c.descriptor )
			fake.readableFiles[std::string( "progs/gametypes/" ) + c.gametype + ".gt"] = c.descriptor;
		fake.printed.clear();
		EXPECT_EQ( G_asLoadGametypeScript( c.gametype ), c.loads );
		EXPECT_TRUE( Printed( c.message ) ) << fake.printed;
		// The handle is kept in two places, g_gametypeScript and level.gametype, and both have to
		// agree after a load. A value of 0 or more means a script is loaded; a failed load has to
		// leave both negative, or later calls would go to an engine without a usable script.
		EXPECT_EQ( g_gametypeScript.asEngineHandle >= 0, c.loads );
		EXPECT_EQ( level.gametype.asEngineHandle >= 0, c.loads );
		if( !c.loads ) {
			EXPECT_EQ( g_gametypeScript.initFunc, nullptr );
			// These three rows fail over the descriptor itself, before any section is looked at,
			// and have messages of their own. The failures that come later all end with the common
			// line that names the game type.
			if( strcmp( c.gametype, "nope" ) && strcmp( c.gametype, "empty" ) && strcmp( c.gametype, "../up" ) ) {
				EXPECT_TRUE( Printed( "Failed to initialize gametype: 'progs/gametypes/" ) );
			}
		}
		// Runs after failed loads as well, so the shutdown has to cope with a script that never
		// came up. It also gives the next row a start with nothing loaded.
		G_asShutdownGametypeScript();
	}
}

TEST_F( GametypeScriptTest, WithoutTheScriptModuleTheLoadFails ) {
	AddGametype( "dm", "dm.as;", "void GT_InitGametype() {}\n" );
	// Without the engine's table the load has to stop with a message and return false instead of
	// calling through a null pointer. The files are in place, so nothing else can be the reason
	// for the failure.
	fake.angelExport = nullptr;
	EXPECT_FALSE( G_asLoadGametypeScript( "dm" ) );
	EXPECT_TRUE( Printed( "G_asInitializeGametypeScript: Angelscript API unavailable\n" ) );
	// Gives the table back before TearDown, which stops the game first and the host after it.
	fake.angelExport = VornixHost::Start();
}

TEST_F( GametypeScriptTest, OptionalEntryPointsAreReportedOnlyToDevelopers ) {
	AddGametype( "bare", "bare.as;", "void GT_InitGametype() {}\n" );
	ASSERT_TRUE( G_asLoadGametypeScript( "bare" ) ) << fake.printed << VornixHost::Printed();
	EXPECT_FALSE( Printed( "was not present" ) );
	G_asShutdownGametypeScript();
	// The absent functions are reported while the script is being loaded, so the cvar alone would
	// show nothing; the script is shut down and loaded a second time with the cvar set.
	fake.SetCvar( "developer", "1" );
	ASSERT_TRUE( G_asLoadGametypeScript( "bare" ) ) << fake.printed << VornixHost::Printed();
	EXPECT_TRUE( Printed( "* The function 'void GT_Shutdown()' was not present in the script.\n" ) );
	// without the entry points each call does what the built-in rules expect
	EXPECT_TRUE( G_asCallMatchStateFinishedScript( MATCH_STATE_PLAYTIME ) );
	// A null board, like the null spawn point below, tells the caller that the script made no
	// choice. The command and the bot status give false, and the change of match state above gives
	// true, so a script that leaves these functions out never blocks a match.
	EXPECT_EQ( G_asCallScoreboardMessage( 1024 ), nullptr );
	EXPECT_FALSE( G_asCallGameCommandScript( nullptr, "hello", "", 1 ) );
	EXPECT_FALSE( G_asCallBotStatusScript( &game.edicts[1] ) );
	EXPECT_EQ( G_asCallSelectSpawnPointScript( &game.edicts[1] ), nullptr ) << "the built-in choice";
}

TEST_F( GametypeScriptTest, EntryPointsGetTheirArgumentsAndGiveTheirResults ) {
	AddGametype( "calls", "calls.as;", kCallsScript );
	ASSERT_TRUE( G_asLoadGametypeScript( "calls" ) ) << fake.printed << VornixHost::Printed();
	EXPECT_TRUE( Printed( "init\n" ) );
	EXPECT_TRUE( level.gametype.isTeamBased ) << "the script writes the level's game type";
	// Drops the output of the load, "init" among it, because the checks from here on compare the
	// whole text and not a part of it.
	Take();

	G_asCallLevelSpawnScript();
	EXPECT_EQ( Take(), "spawn\n" );
	G_asCallMatchStateStartedScript();
	EXPECT_EQ( Take(), "started\n" );
	EXPECT_TRUE( G_asCallMatchStateFinishedScript( MATCH_STATE_PLAYTIME ) );
	EXPECT_FALSE( G_asCallMatchStateFinishedScript( MATCH_STATE_POSTMATCH ) );
	// The numbers are the states as the script sees them, 3 for MATCH_STATE_PLAYTIME and 4 for
	// MATCH_STATE_POSTMATCH. Both calls ran, though only the first was agreed to.
	EXPECT_EQ( Take(), "finished 3\nfinished 4\n" );
	G_asCallThinkRulesScript();
	EXPECT_EQ( Take(), "think\n" );
	// The expected line reads entity 1, old team 0 (TEAM_SPECTATOR), new team 2 (TEAM_ALPHA). Two
	// different teams are used so that swapped arguments would show.
	G_asCallPlayerRespawnScript( &game.edicts[1], TEAM_SPECTATOR, TEAM_ALPHA );
	EXPECT_EQ( Take(), "respawn 1 0 2\n" );
	// Three calls, two lines. A null client reaches the script as a null handle and prints -1,
	// null arguments arrive as an empty string, and an event with an empty name is dropped before
	// the script runs.
	G_asCallScoreEventScript( &game.clients[0], "kill", "1 2" );
	G_asCallScoreEventScript( nullptr, "enterGame", nullptr );
	G_asCallScoreEventScript( nullptr, "", "ignored" );
	EXPECT_EQ( Take(), "score kill [1 2] 0\nscore enterGame [] -1\n" );

	// The script builds 2000 characters whatever it is told, so the cut to 1023 is made by the
	// game's side. The 900 is only passed on to the script as maxlen and does not shorten the
	// result.
	const char *board = G_asCallScoreboardMessage( 900 );
	ASSERT_NE( board, nullptr ) << fake.printed;
	EXPECT_EQ( strlen( board ), 1023u ) << "at most 1023 characters";
	EXPECT_EQ( Take(), "board 900\n" );

	EXPECT_EQ( G_asCallSelectSpawnPointScript( &game.edicts[1] ), &game.edicts[0] );
	EXPECT_TRUE( G_asCallGameCommandScript( &game.clients[0], "hello", "a b", 2 ) );
	EXPECT_FALSE( G_asCallGameCommandScript( &game.clients[0], "other", "", 0 ) );
	// An empty command name gives false without running the script, which is why the text below
	// has two lines for three calls.
	EXPECT_FALSE( G_asCallGameCommandScript( &game.clients[0], "", "", 0 ) );
	EXPECT_EQ( Take(), "cmd hello a b 2\ncmd other  0\n" );
	EXPECT_TRUE( G_asCallBotStatusScript( &game.edicts[1] ) );
	EXPECT_FALSE( G_asCallBotStatusScript( &game.edicts[0] ) );

	G_asCallShutdownScript();
	EXPECT_EQ( Take(), "shutdown\n" );
	// GT_SelectSpawnPoint returned a handle to entity 0, and the same entity was passed to
	// GT_UpdateBotStatus. Each handle adds a reference, and a count other than 0 would mean that a
	// call kept one or gave one back twice.
	EXPECT_EQ( game.edicts[0].asRefCount, 0 ) << "the script's handles to entities are given back";
}

// Covers the two ways a run can fail, an exception and a run that never ends. Either one unloads
// the script, after which the calls fall back to the built-in answers instead of failing again
// each frame.
TEST_F( GametypeScriptTest, AFailedRunEndsTheScriptForTheLevel ) {
	AddGametype( "fails", "fails.as;",
		"void GT_InitGametype() {}\n"
		"bool GT_MatchStateFinished( int s ) { cEntity @e; return e.count == 1; }\n"
		"void GT_ThinkRules() { while( true ) {} }\n" );
	ASSERT_TRUE( G_asLoadGametypeScript( "fails" ) ) << fake.printed << VornixHost::Printed();
	// The script reads a member of a null handle, which raises the exception. The call that failed
	// answers false; the same call a few lines on answers true, because by then no script is
	// loaded and the default applies.
	EXPECT_FALSE( G_asCallMatchStateFinishedScript( MATCH_STATE_PLAYTIME ) ) << "the change that failed is refused";
	EXPECT_TRUE( Printed( "* The script ended with an exception.\n" ) );
	EXPECT_EQ( level.gametype.asEngineHandle, -1 );
	EXPECT_TRUE( G_asCallMatchStateFinishedScript( MATCH_STATE_PLAYTIME ) ) << "the built-in rules decide the next";

	// The failed run has already unloaded everything, so the same game type can be loaded again
	// without a shutdown in between.
	ASSERT_TRUE( G_asLoadGametypeScript( "fails" ) ) << fake.printed << VornixHost::Printed();
	Take();
	// GT_ThinkRules loops for ever, so this call returns only because the engine's time limit
	// aborts the run. The abort has its own message and is not reported as an exception.
	G_asCallThinkRulesScript();
	EXPECT_EQ( Take(), "* The script was aborted before it could finish. Probably it timed out.\n" );
	EXPECT_EQ( g_gametypeScript.asEngineHandle, -1 );
}

TEST_F( GametypeScriptTest, ScriptSpawnedEntitiesRunTheirScriptCallbacks ) {
	AddGametype( "ents", "ents.as;", kEntityScript );
	ASSERT_TRUE( G_asLoadGametypeScript( "ents" ) ) << fake.printed << VornixHost::Printed();

	edict_t *zone = SpawnByScript( "target_score_zone" );
	ASSERT_TRUE( zone->scriptSpawned );
	EXPECT_NE( zone->asSpawnFuncID, nullptr );
	Take();
	G_CallThink( zone );
	// No plane is given, and the script still gets a normal it can read, 0 0 0, next to the
	// surface flags 4. The second touch has a plane with z at 1 and flags 0, which gives "touch 0
	// 0 1 0".
	G_CallTouch( zone, &game.edicts[0], nullptr, 4 );
	plane_t plane = {};
	plane.normal[2] = 1;
	G_CallTouch( zone, &game.edicts[0], &plane, 0 );
	// The other entity is 0 and the activator is 1. The script prints the activator, so "use 1"
	// shows that the two were not swapped.
	G_CallUse( zone, &game.edicts[0], &game.edicts[1] );
	// Both numbers can be held exactly in a float, so they print as 2.5 and 7.5 with no rounding
	// digits to spoil the comparison.
	G_CallPain( zone, &game.edicts[0], 2.5f, 7.5f );
	// The script's die callback takes only the entity, the inflicter and the attacker; the damage
	// and the point given here have no place in it.
	G_CallDie( zone, &game.edicts[0], &game.edicts[0], 10, vec3_origin );
	G_CallStop( zone );
	EXPECT_EQ( Take(), "think target_score_zone\ntouch 0 0 0 4\ntouch 0 0 1 0\nuse 1\npain 2.5 7.5\ndie\nstop\n" );

	edict_t *gone = SpawnByScript( "target_gone" );
	EXPECT_FALSE( gone->scriptSpawned ) << "a spawn function that frees its entity fails the spawn";
	EXPECT_FALSE( SpawnByScript( "no_such_class" )->scriptSpawned );

	// an entity the script did not make carries the native callbacks, which the script can read
	angel_funcid_t nativeCheck = fake.angelExport->asGetFunctionByDecl( g_gametypeScript.asEngineHandle, "gametypes",
		"bool nativeThinkSeen()" );
	ASSERT_NE( nativeCheck, nullptr );
	// A freshly set up entity has the native call function in its script slot as well, so a script
	// that reads ent.think finds a handle there and not null.
	G_InitEdict( &game.edicts[0] );
	EXPECT_EQ( game.edicts[0].scriptThink, asEntityCallThinkFuncPtr );

	// a native callback given as a script callback is never run as one: no endless recursion
	edict_t *loop = SpawnByScript( "target_loop" );
	ASSERT_TRUE( loop->scriptSpawned );
	EXPECT_EQ( loop->scriptThink, asEntityCallThinkFuncPtr );
	// The think of this entity is the native function that would itself call the script's think.
	// Getting past this line is the check: if the function were run as a script callback, it would
	// call itself without end.
	G_CallThink( loop );

	// an exception in a think ends the script; the next think finds no script callback
	edict_t *bad = SpawnByScript( "target_bad" );
	ASSERT_TRUE( bad->scriptSpawned );
	Take();
	// One failing callback ends the script for the whole level, not just for its entity. The
	// function handles point into the engine that is being shut down, so they have to be cleared
	// on the other entities too, as the check on zone shows.
	G_CallThink( bad );
	EXPECT_TRUE( Printed( "* The script ended with an exception.\n" ) );
	EXPECT_EQ( g_gametypeScript.asEngineHandle, -1 );
	EXPECT_EQ( bad->scriptThink, nullptr );
	EXPECT_EQ( zone->scriptThink, nullptr ) << "every entity gave back its callbacks";
	// Set only now, so that developer messages do not mix with the exact texts compared earlier in
	// the test.
	fake.SetCvar( "developer", "1" );
	Take();
	G_CallThink( bad );
	EXPECT_EQ( Take(), "NULL ent->think in target_bad\n" );
}

TEST_F( GametypeScriptTest, EntitiesSpawnOnlyOnceTheLevelAllowsIt ) {
	AddGametype( "ents", "ents.as;", kEntityScript );
	level.canSpawnEntities = false;
	// The script asks for an entity while it is being initialized. With spawning off it gets null
	// and a warning, and since it never uses the null handle, the load still succeeds.
	fake.readableFiles["progs/gametypes/early.as"] = "void GT_InitGametype() { cEntity @e = G_SpawnEntity( \"x\" ); }\n";
	fake.readableFiles["progs/gametypes/early.gt"] = "early.as;";
	ASSERT_TRUE( G_asLoadGametypeScript( "early" ) ) << fake.printed << VornixHost::Printed();
	EXPECT_TRUE( Printed( "* WARNING: Spawning entities is disallowed during initialization. Returning null object\n" ) );
	G_asShutdownGametypeScript();

	level.canSpawnEntities = true;
	ASSERT_TRUE( G_asLoadGametypeScript( "ents" ) ) << fake.printed << VornixHost::Printed();
	// The next entity takes the slot at the old count, so game.edicts[before] is the one the
	// script spawned, provided the count has grown by exactly one.
	const int before = game.numentities;
	G_asCallLevelSpawnScript();
	ASSERT_EQ( game.numentities, before + 1 );
	edict_t *made = &game.edicts[before];
	EXPECT_TRUE( made->scriptSpawned );
	EXPECT_STREQ( made->classname, "made" );
	Take();
	G_CallThink( made );
	EXPECT_EQ( Take(), "think made\n" );
}

// With g_asGC_stats set, a collection prints a line that holds "GC: t=", and counting those lines
// is how the test knows whether one ran. The server clock is set by hand to put the calls on
// either side of the interval.
TEST_F( GametypeScriptTest, GarbageIsCollectedWhenDue ) {
	fake.SetCvar( "g_asGC_stats", "1" );
	AddGametype( "bare", "bare.as;", "void GT_InitGametype() {}\n" );
	ASSERT_TRUE( G_asLoadGametypeScript( "bare" ) ) << fake.printed << VornixHost::Printed();
	auto collections = [this] {
		const std::string out = Take();
		size_t n = 0;
		// Moving on by one character past each find keeps the search from stopping at the same
		// place for ever.
		for( size_t at = 0; ( at = out.find( "GC: t=", at ) ) != std::string::npos; at++ )
			n++;
		return n;
	};
	// The forced collections at 50000 also start the interval anew. At 59999 only 9999 ms have
	// passed and nothing runs; at 60001 it is 10001 ms and one collection runs.
	game.serverTime = 50000;
	Take();
	G_asGarbageCollect( true );
	G_asGarbageCollect( true );
	EXPECT_EQ( collections(), 2u ) << "forced collections always run";
	game.serverTime = 59999;
	G_asGarbageCollect( false );
	EXPECT_EQ( collections(), 0u );
	game.serverTime = 60001;
	G_asGarbageCollect( false );
	EXPECT_EQ( collections(), 1u ) << "after the interval of ten seconds";
	// The clock now stands before the last collection at 60001. Waiting for 70001 would put off
	// the collection for a long time after a restart of the clock, so an earlier time counts as
	// due.
	game.serverTime = 100;
	G_asGarbageCollect( false );
	EXPECT_EQ( collections(), 1u ) << "a new server clock collects at once";
}

// Every declaration of the tables is registered without a refusal, and the dump lists them.
TEST_F( GametypeScriptTest, ApiDumpListsTheRegisteredDeclarations ) {
	AddGametype( "bare", "bare.as;", "void GT_InitGametype() {}\n" );
	// The engine reports a refused registration in its own output, so that output is emptied first
	// and then searched for "failed" after the load.
	VornixHost::Printed().clear();
	ASSERT_TRUE( G_asLoadGametypeScript( "bare" ) ) << fake.printed << VornixHost::Printed();
	EXPECT_EQ( VornixHost::Printed().find( "failed" ), std::string::npos ) << VornixHost::Printed();

	// The table ends at an entry with a null declaration. Looking every function up by the same
	// text it was registered with shows that the engine understood the declaration; a new entry is
	// covered without a change here.
	for( const as_global_function_t *f = asGlobFuncs; f->declaration; f++ )
		EXPECT_NE( fake.angelExport->asGetGlobalFunctionByDecl( g_gametypeScript.asEngineHandle, f->declaration ), nullptr )
			<< f->declaration;

	fake.SetCvar( "version", "1.0" );
	fake.printed.clear();
	G_asDumpAPI_f();
	// The folder takes only the whole number of the version, so "1.0" gives v1 and "2" further
	// down gives v2. The written files are read back from the same table that holds the readable
	// ones.
	const std::string folder = "AS_API/v1/";
	const std::string match = fake.readableFiles[folder + "cMatch.h"];
	const std::string matchHead = "/* funcdefs */\r\n\r\n/**\r\n * cMatch\r\n */\r\nclass cMatch\r\n{\r\npublic:\r\n"
		"\t/* object properties */\r\n\r\n\t/* object behaviors */\r\n\r\n\t/* object methods */\r\n\tvoid launchState(int state) const;\r\n";
	EXPECT_EQ( match.substr( 0, matchHead.size() ), matchHead );
	// The ending is 6 characters long: the brace, the semicolon and two line ends of two
	// characters each.
	EXPECT_EQ( match.substr( match.size() - 6 ), "};\r\n\r\n" );
	const std::string entity = fake.readableFiles[folder + "cEntity.h"];
	EXPECT_EQ( entity.find( "/* funcdefs */\r\nfuncdef void entThink(cEntity @ent);\r\n" ), 0u );
	EXPECT_NE( entity.find( "\tcEntity @ f(); /* factory */ \r\n" ), std::string::npos );
	EXPECT_EQ( entity.find( "\tvoid f();" ), std::string::npos ) << "add reference and release are not listed";
	// The list of classes ends with a null pointer, and the lists of methods and properties with a
	// null declaration. Each declaration has to appear as a line of its own, with a tab before it
	// and a semicolon after, in the header named after its class.
	for( const as_class_descriptor_t *const *c = asClassesDescriptors; *c; c++ ) {
		const std::string file = fake.readableFiles[folder + ( *c )->name + ".h"];
		for( const as_method_t *m = ( *c )->methods; m->declaration; m++ )
			EXPECT_NE( file.find( std::string( "\t" ) + m->declaration + ";\r\n" ), std::string::npos ) << m->declaration;
		for( const as_property_t *p = ( *c )->properties; p->declaration; p++ )
			EXPECT_NE( file.find( std::string( "\t" ) + p->declaration + ";\r\n" ), std::string::npos ) << p->declaration;
		EXPECT_TRUE( Printed( "Wrote " + folder + ( *c )->name + ".h\n" ) );
	}
	const std::string globals = fake.readableFiles[folder + "globals.h"];
	// This value and MASK_ALL do not fit a signed 32-bit int, so they are expected in unsigned
	// hexadecimal and not as negative numbers.
	EXPECT_NE( globals.find( "\tCONTENTS_NODROP = 0x80000000,\r\n" ), std::string::npos );
	EXPECT_NE( globals.find( "\tMASK_ALL = 0xffffffff,\r\n" ), std::string::npos );
	EXPECT_NE( globals.find( "typedef enum\r\n{\r\n} miscelanea_e;\r\n" ), std::string::npos );
	EXPECT_NE( globals.find( "const uint levelTime;\r\n" ), std::string::npos );
	EXPECT_NE( globals.find( "void G_RegisterCommand( const String &in );\r\n" ), std::string::npos );
	EXPECT_NE( globals.find( "void G_RegisterCallvote( const String &in, const String &in, const String &in );\r\n" ),
		std::string::npos );
	EXPECT_NE( entity.find( "\tint get_viewHeight() const;\r\n" ), std::string::npos );
	EXPECT_NE( entity.find( "\tvoid set_projectileSplashRadius( float );\r\n" ), std::string::npos );
	EXPECT_NE( fake.readableFiles[folder + "cClient.h"].find( "\tconst int muted;\r\n" ), std::string::npos );
	EXPECT_NE( fake.readableFiles[folder + "cClient.h"].find( "\tcClient @ f(); /* factory */ \r\n" ), std::string::npos );
	EXPECT_NE( entity.find( "\tvoid set_client( cClient @ );\r\n" ), std::string::npos );
	EXPECT_NE( globals.find( "void __G_CallDie( cEntity @ent, cEntity @inflicter, cEntity @attacker );\r\n" ), std::string::npos );

	fake.SetCvar( "version", "2" );
	// The first file that can't be written ends the dump. The output is the error line alone, with
	// no "Wrote" line beside it, and cItem.h is not created.
	fake.unwritable.push_back( "AS_API/v2/cTrace.h" );
	fake.printed.clear();
	G_asDumpAPI_f();
	EXPECT_EQ( fake.printed, "G_asDumpAPIToFile: Couldn't write AS_API/v2/cTrace.h.\n" );
	EXPECT_EQ( fake.readableFiles.count( "AS_API/v2/cItem.h" ), 0u );
}

}  // namespace

namespace {

// Reads a file of the source tree as raw bytes. A file that can't be opened gives an empty string,
// and the caller takes an empty string as a failure.
std::string ReadShipped( const std::string &path ) {
	std::string text;
	if( FILE *f = fopen( ( std::string( ARDVEX_SOURCE_DIR ) + "/basezvr/" + path ).c_str(), "rb" ) ) {
		char buf[4096];
		size_t n;
		while( ( n = fread( buf, 1, sizeof( buf ), f ) ) > 0 )
			text.append( buf, n );
		fclose( f );
	}
	return text;
}

// The game types we ship build and run every entry point on a level with two spawn points.
TEST_F( GametypeScriptTest, ShippedGametypesBuildAndRun ) {
	// The sections are read from the fake file system, so the shared scripts in progs/common have
	// to be copied in along with the two game types before anything is loaded.
	for( const char *path : { "progs/gametypes/dm.gt", "progs/gametypes/dm.as", "progs/gametypes/tdm.gt",
		     "progs/gametypes/tdm.as", "progs/common/scoreboard.as", "progs/common/announcer.as",
		     "progs/common/gunblade.as" } ) {
		fake.readableFiles[path] = ReadShipped( path );
		ASSERT_FALSE( fake.readableFiles[path].empty() ) << path;
	}
	for( int i = 0; i < 2; i++ ) {
		edict_t *spot = G_Spawn();
		spot->classname = "info_player_deathmatch";
	}
	level.canSpawnEntities = true;
	for( const char *gt : { "dm", "tdm" } ) {
		SCOPED_TRACE( gt );
		VornixHost::Printed().clear();
		ASSERT_TRUE( G_asLoadGametypeScript( gt ) ) << fake.printed << VornixHost::Printed();
		EXPECT_EQ( level.gametype.isTeamBased, !strcmp( gt, "tdm" ) );
		// Entities from this index on are the ones the game type spawned itself; the loop further
		// down runs their think, touch and die callbacks.
		const int before = game.numentities;
		G_asCallLevelSpawnScript();
		EXPECT_GT( game.numentities, before ) << "the game type spawns its own entities";
		G_asCallMatchStateStartedScript();
		EXPECT_TRUE( G_asCallMatchStateFinishedScript( MATCH_STATE_PLAYTIME ) );
		G_asCallThinkRulesScript();
		G_asCallPlayerRespawnScript( &game.edicts[1], TEAM_SPECTATOR, TEAM_PLAYERS );
		G_asCallScoreEventScript( &game.clients[0], "kill", "1 2" );
		G_asCallScoreboardMessage( 1024 );
		// Either of the two spots may be chosen, so only the class of the result is checked.
		edict_t *spot = G_asCallSelectSpawnPointScript( &game.edicts[1] );
		ASSERT_NE( spot, nullptr );
		EXPECT_STREQ( spot->classname, "info_player_deathmatch" );
		EXPECT_TRUE( G_asCallGameCommandScript( &game.clients[0], "gametype", "", 0 ) );
		EXPECT_FALSE( G_asCallBotStatusScript( &game.edicts[1] ) );
		for( int i = before; i < game.numentities; i++ ) {
			edict_t *made = &game.edicts[i];
			G_CallThink( made );
			G_CallTouch( made, &game.edicts[1], nullptr, 0 );
			G_CallDie( made, &game.edicts[0], &game.edicts[0], 0, vec3_origin );
		}
		// a countdown whose clock ran out moves on to play under the game type's rules
		gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_COUNTDOWN;
		// The countdown began at 8000 and lasts 1000, so it was over at 9000, and at 10000 the
		// next run of the rules has to start play.
		game.serverTime = 10000;
		gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = 8000;
		gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] = 1000;
		G_asCallThinkRulesScript();
		EXPECT_EQ( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE], MATCH_STATE_PLAYTIME );
		G_asCallShutdownScript();
		// A failed run would have unloaded the script and left the handle at -1. This one check
		// therefore covers all the calls above, including those whose results are not looked at.
		EXPECT_GE( g_gametypeScript.asEngineHandle, 0 ) << "no run failed: " << fake.printed;
		EXPECT_EQ( VornixHost::Printed().find( "ERROR" ), std::string::npos ) << VornixHost::Printed();
		G_asShutdownGametypeScript();
	}
}

}  // namespace

namespace {

// Each function packs several checks into one int, so that a wrong part can be told from the
// number. In runnable() each write has its own bit, from 1 for autoexec.cfg to 32 for
// notes.cfg.txt; elsewhere the parts are multiplied by powers of ten, or a negative number names
// the step that failed.
const char *const kApiScript =
	"void GT_InitGametype() {}\n"
	"int detached() { cEntity @e = cEntity(); e.freeEntity(); e.linkEntity(); return e.entNum; }\n"
	"int pastTheEnd() { return G_GetEntity( numEntities ) is null && G_GetEntity( -1 ) is null && G_GetClient( maxClients ) is null ? 1 : 0; }\n"
	"int files() { return G_FileLength( \"../secret.txt\" ) + G_FileLength( \"none.txt\" ) * 10 + G_LoadFile( \"data/empty.txt\" ).length() * 100; }\n"
	"int written() { return G_WriteFile( \"data/out.txt\", \"one\" ) && G_AppendToFile( \"data/out.txt\", \"two\" ) && !G_WriteFile( \"/etc/x\", \"no\" ) ? 1 : 0; }\n"
	"int runnable() { return ( G_WriteFile( \"autoexec.cfg\", \"bind a quit\" ) ? 1 : 0 ) + ( G_AppendToFile( \"config.CFG\", \"x\" ) ? 2 : 0 )\n"
	"  + ( G_WriteFile( \"zzz.pk3\", \"PK\" ) ? 4 : 0 ) + ( G_WriteFile( \"maps/x.pak\", \"PACK\" ) ? 8 : 0 )\n"
	"  + ( G_WriteFile( \"game_x86_64.so\", \"ELF\" ) ? 16 : 0 ) + ( G_WriteFile( \"notes.cfg.txt\", \"text\" ) ? 32 : 0 ); }\n"
	"int explode() { cEntity @e = G_SpawnEntity( \"boom\" ); e.explosionEffect( 4096 ); return e.entNum; }\n"
	"int item() { cItem @i = G_GetItemByClassname( \"item_armor_ga\" ); return i is null ? -1 : i.tag; }\n"
	"int configs() { G_ConfigString( CS_GAMETYPETITLE, \"Title\" ); G_ConfigString( 10, \"no\" ); G_ConfigString( 15, \"no\" );\n"
	"  G_ConfigString( CS_TEAM_ALPHA_NAME, \"beta\" ); G_ConfigString( CS_TEAM_ALPHA_NAME, \"\" ); G_ConfigString( CS_TEAM_BETA_NAME, \"BLUE\" ); return 0; }\n"
	"int randoms() { return brandom( 3, 3 ) == 3 && random() >= 0 && random() <= 1 ? 1 : 0; }\n"
	"int hud() { cClient @c = G_GetClient( 0 ); c.setHUDStat( STAT_PROGRESS_SELF, 77 ); c.setHUDStat( 5, 1 ); c.setHUDStat( 64, 1 );\n"
	"  c.inventorySetCount( AMMO_BULLETS, 30 ); c.getHUDStat( 64 );\n"
	"  return c.getHUDStat( STAT_PROGRESS_SELF ) * 100 + c.inventoryCount( AMMO_BULLETS ) + c.inventoryCount( 64 ); }\n"
	"int fire() { if( G_FireRocket( Vec3(), Vec3(), 900, 100, 50, 50, 0, null ) !is null ) return -1;\n"
	"  cEntity @owner = G_SpawnEntity( \"gun\" ); owner.splashDamage( owner, 0, 10, 10, 0, 0 );\n"
	"  cEntity @r = G_FireRocket( Vec3( 0, 0, 64 ), Vec3(), 900, 100, 50, 50, 0, owner );\n"
	"  return r is null ? -2 : ( r.owner is owner ? 1 : 0 ); }\n"
	"int viewsWrite() { cEntity @e = G_GetEntity( 1 ); e.viewHeight = 22; e.projectileMaxDamage = 80; e.projectileMinDamage = -3;\n"
	"  e.projectileMaxKnockback = 100; e.projectileMinKnockback = 1; e.projectileSplashRadius = 120.9; return 0; }\n"
	"int viewsRead() { cEntity @e = G_GetEntity( 1 ); return e.viewHeight; }\n"
	"int damageRead() { cEntity @e = G_GetEntity( 1 ); return e.projectileMaxDamage; }\n"
	"int radiusRead() { cEntity @e = G_GetEntity( 1 ); return int( e.projectileSplashRadius * 10 ); }\n"
	"int muted() { return G_GetClient( 0 ).muted; }\n"
	"int teams() { if( G_GetTeam( GS_MAX_TEAMS ) !is null ) return -1; int state = match.getState(); match.launchState( 6 );\n"
	"  match.launchState( -1 ); if( match.getState() != state ) return -2;\n"
	"  G_GetTeam( TEAM_BETA ).set_name( \"Blue^9x\" ); G_GetTeam( TEAM_SPECTATOR ).set_name( \"no\" );\n"
	"  cStats @s = G_GetTeam( TEAM_ALPHA ).stats; s.setScore( 4 ); s.addScore( 3 );\n"
	"  return s.score * 100 + G_GetTeam( TEAM_BETA ).team() * 10 + s.accuracyShots( AMMO_NONE ) + s.accuracyShots( AMMO_TOTAL ); }\n";

TEST_F( GametypeScriptTest, ApiBindingsRefuseWhatTheyMust ) {
	AddGametype( "api", "api.as;", kApiScript );
	fake.readableFiles["data/empty.txt"] = "";
	level.canSpawnEntities = true;
	ASSERT_TRUE( G_asLoadGametypeScript( "api" ) ) << fake.printed << VornixHost::Printed();
	auto run = [this]( const char *decl ) { return RunScript( decl ); };
	const int entities = game.numentities;
	// The script frees and links a record it made itself. Both must do nothing to the world, so
	// the number of entities is compared as well.
	EXPECT_EQ( run( "int detached()" ), -1 ) << "a record the script made is no entity of the world";
	EXPECT_EQ( game.numentities, entities );
	// The indexes tried are the first one past the end and -1. They give null handles, not entries
	// outside the arrays.
	EXPECT_EQ( run( "int pastTheEnd()" ), 1 );
	// Both lengths are -1, one for the refused path and one for the file that is not there, so the
	// sum is -1 - 10; the empty file loads as a string of length 0 and adds nothing.
	EXPECT_EQ( run( "int files()" ), -1 - 10 + 0 );
	EXPECT_TRUE( Printed( "* WARNING: the script used the invalid file name '../secret.txt'\n" ) );
	EXPECT_EQ( run( "int written()" ), 1 );
	EXPECT_EQ( fake.readableFiles["data/out.txt"], "onetwo" );
	fake.printed.clear();
	// Only the bit of notes.cfg.txt may be set: the last ending decides, not a ".cfg" in the
	// middle of the name. config.CFG shows that capitals do not get round the rule, and that it
	// holds for appending too.
	EXPECT_EQ( run( "int runnable()" ), 32 ) << "scripts, packs and modules are refused; a text file is written";
	for( const char *name : { "autoexec.cfg", "config.CFG", "zzz.pk3", "maps/x.pak", "game_x86_64.so" } ) {
		EXPECT_EQ( fake.readableFiles.count( name ), 0u ) << name;
		EXPECT_TRUE( Printed( std::string( "* WARNING: the script may not write '" ) + name +
			"': configuration scripts, packs and modules are never written by scripts\n" ) ) << name;
	}
	const int boom = run( "int explode()" );
	ASSERT_GT( boom, 0 );
	EXPECT_EQ( run( "int item()" ), GS_FindItemByClassname( "item_armor_ga" ) ? GS_FindItemByClassname( "item_armor_ga" )->tag : -1 );
	fake.printed.clear();
	run( "int configs()" );
	EXPECT_EQ( fake.configstrings[CS_GAMETYPETITLE], "Title" );
	EXPECT_EQ( fake.configstrings[CS_TEAM_BETA_NAME], "BLUE" );
	// The messages stand in the order of the calls. Two protected strings are refused by number,
	// then the name "beta" for team alpha because it belongs to the other team, then the empty
	// name. The title and "BLUE" go through without a message.
	EXPECT_EQ( fake.printed, "WARNING: ConfigString 10 is write protected\nWARNING: ConfigString 15 is write protected\n"
		"WARNING: " + std::string( GS_DefaultTeamName( TEAM_BETA ) ) + " team name is write protected\n"
		"WARNING: empty team names are not allowed\n" );
	EXPECT_EQ( run( "int randoms()" ), 1 );
	// The first rocket has no owner and must come back as null, or the script returns -1. The
	// second has an owner, and its owner handle must be that same entity.
	EXPECT_EQ( run( "int fire()" ), 1 ) << "no fire without an owner of the world; the rocket is the owner's";
	fake.printed.clear();
	// The stat gives 77 * 100 and the bullets add 30, while the inventory count at 64 adds 0.
	// Setting stat 5 or 64 and reading stat 64 change nothing, and each prints a warning of its
	// own.
	EXPECT_EQ( run( "int hud()" ), 7700 + 30 );
	EXPECT_EQ( fake.printed, "* WARNING: stat 5 is write protected\n* WARNING: 64 is not a valid stat\n"
		"* WARNING: stat 64 is out of range\n" );
	// TEAM_SPECTATOR is 0 and TEAM_ALPHA is 2, so the spectators' name is stored two strings
	// before alpha's. It is saved here because the script tries to change it in the next call.
	const std::string spectators = fake.configstrings[CS_TEAM_ALPHA_NAME - 2];
	// The score is 4 + 3 = 7, which gives 700; the number of the other team is added times ten,
	// and the two shot counts outside the real ammunition add 0. A result of -2 would mean that
	// match state 6 or -1 had been accepted.
	EXPECT_EQ( run( "int teams()" ), 700 + TEAM_BETA * 10 );
	EXPECT_EQ( teamlist[TEAM_ALPHA].stats.score, 7 );
	EXPECT_EQ( fake.configstrings[CS_TEAM_BETA_NAME].substr( 0, 4 ), "Blue" );
	EXPECT_EQ( fake.configstrings[CS_TEAM_ALPHA_NAME - 2], spectators ) << "the spectators' name is not the script's";
}

// The script's int and float views of fields the weapon code keeps with the other type.
TEST_F( GametypeScriptTest, TypeConvertingPropertiesReachTheirFields ) {
	AddGametype( "api", "api.as;", kApiScript );
	ASSERT_TRUE( G_asLoadGametypeScript( "api" ) ) << fake.printed << VornixHost::Printed();
	auto run = [this]( const char *decl ) { return RunScript( decl ); };
	edict_t *ent = &game.edicts[1];
	run( "int viewsWrite()" );
	EXPECT_EQ( ent->viewHeight, 22.0f );
	EXPECT_EQ( ent->projectileMaxDamage, 80.0f );
	EXPECT_EQ( ent->projectileMinDamage, -3.0f );
	EXPECT_EQ( ent->projectileMaxKnockback, 100.0f );
	EXPECT_EQ( ent->projectileMinKnockback, 1.0f );
	// The script assigns 120.9 and the field is an int, so the fraction is lost on the way in.
	// Reading it back times ten therefore gives 1200 and not 1209.
	EXPECT_EQ( ent->projectileSplashRadius, 120 ) << "truncated into the int field";
	EXPECT_EQ( run( "int radiusRead()" ), 1200 );

	// Reading cuts towards zero, so -7.5 gives -7. Not-a-number gives 0, and values beyond the int
	// range stop at its limits. In C++ a plain cast of such floats is undefined, so the reading
	// function has to test for them before it converts.
	const struct {
		float value;
		int seen;
	} reads[] = {
		{ 22.9f, 22 }, { -7.5f, -7 }, { 0.0f, 0 }, { NAN, 0 }, { 1e20f, INT_MAX }, { -1e20f, INT_MIN }, { INFINITY, INT_MAX },
	};
	for( const auto &r : reads ) {
		ent->viewHeight = r.value;
		ent->projectileMaxDamage = r.value;
		EXPECT_EQ( run( "int viewsRead()" ), r.seen ) << r.value;
		EXPECT_EQ( run( "int damageRead()" ), r.seen ) << r.value;
	}

	for( int bits : { 0, MUTE_CHAT, MUTE_VSAY, MUTE_CHAT | MUTE_VSAY } ) {
		game.clients[0].connState.muted = bits;
		EXPECT_EQ( run( "int muted()" ), bits );
	}
}

}  // namespace

namespace {

// A game type's own client commands and votes, typed by a player.
class ScriptCommandsTest : public testsupport::CommandsTest {
protected:
	void SetUp() override {
		VornixHost::Printed().clear();
		CommandsTest::SetUp();
		fake.angelExport = VornixHost::Start();
		ASSERT_NE( fake.angelExport, nullptr );
	}
	// The script is unloaded first, while both the game and the engine are still up; the host is
	// stopped last because the game may still use its table until then.
	void TearDown() override {
		G_asShutdownGametypeScript();
		CommandsTest::TearDown();
		VornixHost::Stop();
	}
	// Counts up to the first slot without a name, with the table's size as the limit. The count is
	// therefore also the index of the next command to be registered.
	static int CommandCount() {
		int n = 0;
		while( n < MAX_GAMECOMMANDS && G_GameCommand( n )->name[0] )
			n++;
		return n;
	}
};

// An empty name is tried for both the command and the vote, and neither may be registered.
// GT_Command refuses a vote only at the validation step, and only if the arguments lack the word
// "ok" in its quotes; locate() gives a position below the length when it finds the word.
const char *const kCommandsScript =
	"void GT_InitGametype() { G_RegisterCommand( \"gtcmd\" ); G_RegisterCommand( \"\" );\n"
	"  G_RegisterCallvote( \"gtvote\", \"<word>\", \"Says a word\" ); G_RegisterCallvote( \"\", \"x\", \"y\" ); }\n"
	"bool GT_Command( cClient @client, String &cmdString, String &argsString, int argc ) {\n"
	"  G_Print( \"cmd \" + client.playerNum + \" \" + cmdString + \" [\" + argsString + \"] \" + argc + \"\\n\" );\n"
	"  return cmdString != \"callvotevalidate\" || argsString.locate( \"\\\"ok\\\"\", 0 ) < argsString.length(); }\n";

TEST_F( ScriptCommandsTest, RegisteredCommandsAndVotesGoToTheScript ) {
	fake.readableFiles["progs/gametypes/cmds.gt"] = "cmds.as;";
	fake.readableFiles["progs/gametypes/cmds.as"] = kCommandsScript;
	const int before = CommandCount();
	ASSERT_TRUE( G_asLoadGametypeScript( "cmds" ) ) << fake.printed << VornixHost::Printed();
	ASSERT_EQ( CommandCount(), before + 1 ) << "an empty name registers nothing";
	EXPECT_STREQ( G_GameCommand( before )->name, "gtcmd" );
	// A command registered by the script has no native handler, and the null is what sends it to
	// GT_Command.
	EXPECT_EQ( G_GameCommand( before )->handler, nullptr );

	Join( 0, "Ann" );
	fake.printed.clear();
	// The arguments of a plain command arrive joined by spaces and without quotes, and argc does
	// not count the command itself. For a vote, below, each argument is quoted, with the name of
	// the vote as the first.
	Type( 0, { "gtcmd", "a", "b" } );
	EXPECT_NE( fake.printed.find( "cmd 0 gtcmd [a b] 2\n" ), std::string::npos ) << fake.printed;

	fake.printed.clear();
	Type( 0, { "callvote", "gtvote", "no" } );
	EXPECT_NE( fake.printed.find( "cmd 0 callvotevalidate [\"gtvote\" \"no\"] 2\n" ), std::string::npos ) << fake.printed;
	EXPECT_EQ( fake.printed.find( "callvotepassed" ), std::string::npos ) << "the script refused it";

	fake.printed.clear();
	Type( 0, { "callvote", "gtvote", "ok" } );
	// The vote passes in a later frame and not while the command is being handled, so the script's
	// "callvotepassed" is looked for after these frames.
	Frames( 2 );
	EXPECT_NE( fake.printed.find( "cmd 0 callvotepassed [\"gtvote\" \"ok\"] 2\n" ), std::string::npos ) << fake.printed;
}

}  // namespace

namespace {

// A count of -2 is a sign between the test and this script: it picks the form of inventoryGiveItem
// with one argument. Any other count, -1 included, is passed on to the game.
const char *const kGiveScript =
	"void GT_InitGametype() {}\n"
	"int give( int tag, int count ) { cClient @c = G_GetClient( 0 ); if( count == -2 ) c.inventoryGiveItem( tag );\n"
	"  else c.inventoryGiveItem( tag, count ); return c.inventoryCount( tag ); }\n";

TEST_F( GametypeScriptTest, InventoryGiveItemGoesThroughThePickup ) {
	AddGametype( "give", "give.as;", kGiveScript );
	ASSERT_TRUE( G_asLoadGametypeScript( "give" ) ) << fake.printed << VornixHost::Printed();
	const itemdef_t *bullets = GS_FindItemByTag( AMMO_BULLETS );
	ASSERT_NE( bullets, nullptr );
	ASSERT_TRUE( bullets->flags & ITFLAG_PICKABLE );
	edict_t *player = &game.edicts[1];
	// The pickup asks for a live, solid player, so the entity is set up by hand. The last part of
	// the test takes the solidity away again to see the refusal.
	player->r.inuse = true;
	player->r.client = &game.clients[0];
	player->r.solid = SOLID_YES;
	game.clients[0].ps.inventory[AMMO_BULLETS] = 0;
	const int max = bullets->inventoryMax > 0 ? bullets->inventoryMax : 255;
	// The rows build on each other, because the bullets are not reset in between: 20 first, then
	// one quantity of the item more, then another for the count of -1, then the maximum. Changing
	// the order would change the expected numbers.
	const struct {
		int tag, count, expected;
	} cases[] = {
		{ AMMO_BULLETS, 20, std::min( 20, max ) },
		{ AMMO_BULLETS, -2, std::min( 20 + bullets->quantity, max ) },  // the one-argument form
		{ AMMO_BULLETS, -1, std::min( 20 + 2 * bullets->quantity, max ) },
		{ AMMO_BULLETS, 100000, max },                                     // the pickup's maximum holds
		{ -1, 5, 0 },
		{ MAX_ITEMS, 5, 0 },
	};
	for( const auto &c : cases ) {
		const int before = game.numentities;
		const int held = RunScript( "int give( int, int )", { c.tag, c.count } );
		// For a tag outside the item table only the run itself is checked: RunScript fails if the
		// call ends in an exception.
		if( c.tag >= 0 && c.tag < MAX_ITEMS ) {
			EXPECT_EQ( held, c.expected ) << c.tag << " " << c.count;
		}
		for( int i = before; i < game.numentities; i++ )
			EXPECT_FALSE( game.edicts[i].r.inuse ) << "the handed item is freed again";
	}
	// a player who cannot pick anything up (no model, not solid) gets nothing
	player->r.solid = SOLID_NOT;
	player->s.modelindex = 0;
	EXPECT_EQ( RunScript( "int give( int, int )", { AMMO_BULLETS, 5 } ), max );
	// The player is full at this point, so the unchanged count above could also come from the
	// maximum. With the bullets at 0, a result of 0 can only mean that the item was refused.
	game.clients[0].ps.inventory[AMMO_BULLETS] = 0;
	EXPECT_EQ( RunScript( "int give( int, int )", { AMMO_BULLETS, 5 } ), 0 );
	G_asShutdownGametypeScript();
}

}  // namespace

namespace {

// goals() returns a different negative number for each check that fails and 1 at the end. It also
// tries an entity made by the script, which must never become a goal, and adds the same entity
// twice, which must leave a single goal.
const char *const kBotScript =
	"void GT_InitGametype() {}\n"
	"int goals() { if( G_GetClient( 0 ).getBot() !is null ) return -1;\n"
	"  cBot @b = G_GetClient( 1 ).getBot(); if( b is null ) return -2;\n"
	"  cEntity @goal = G_GetEntity( 1 ); goal.addAIGoal(); if( b.getGoalEnt( 0 ) !is goal ) return -3;\n"
	"  goal.addAIGoal( true ); if( b.getGoalEnt( 1 ) !is null ) return -4;\n"
	"  if( b.getGoalEnt( -1 ) !is null || b.getGoalEnt( 1024 ) !is null ) return -5;\n"
	"  goal.reachedAIGoal(); if( b.currentNode != -1 || b.nextNode != -1 ) return -6;\n"
	"  goal.removeAIGoal(); if( b.getGoalEnt( 0 ) !is null ) return -7;\n"
	"  cEntity @made = cEntity(); made.addAIGoal( true ); made.addAIGoal(); made.removeAIGoal(); made.reachedAIGoal();\n"
	"  if( b.getGoalEnt( 0 ) !is null ) return -8;\n"
	"  G_GetEntity( 1 ).addAIGoal( true ); return b.getGoalEnt( 0 ) is goal ? 1 : -9; }\n"
	"int weights( int step ) { cBot @b = G_GetClient( 1 ).getBot();\n"
	"  if( step == 0 ) { b.setGoalWeight( 3, 2.5 ); b.setGoalWeight( 1023, 1 ); b.setGoalWeight( 1024, 9 ); b.setGoalWeight( -1, 9 ); }\n"
	"  if( step == 1 ) b.clearGoalWeights();\n"
	"  if( step == 2 ) b.resetGoalWeights();\n"
	"  return 0; }\n"
	"int itemWeight( int tag ) { return int( G_GetClient( 1 ).getBot().getItemWeight( G_GetItem( tag ) ) * 100 ); }\n"
	"int nullItemWeight() { return int( G_GetClient( 1 ).getBot().getItemWeight( null ) * 100 ); }\n"
	"int made() { cBot @b = cBot(); cBot @same = b; b.setGoalWeight( 2, 1 ); b.clearGoalWeights(); b.moveTypesMask = 5;\n"
	"  return b.getGoalEnt( 0 ) is G_GetEntity( 1 ) && b.skill == 0 && b.currentNode == 0 && same.moveTypesMask == 5 ? 1 : 0; }\n"
	"int properties() { cBot @b = G_GetClient( 1 ).getBot(); b.moveTypesMask = 0x13;\n"
	"  return int( b.skill * 10 ) * 10000 + b.currentNode * 1000 + b.nextNode * 100\n"
	"    + int( b.reactionTime + b.offensiveness + b.campiness + b.firerate ); }\n";

TEST_F( GametypeScriptTest, BotStateAndGoalsThroughTheScript ) {
	AddGametype( "bots", "bots.as;", kBotScript );
	ASSERT_TRUE( G_asLoadGametypeScript( "bots" ) ) << fake.printed << VornixHost::Printed();
	// Entity i + 1 belongs to client i, so the script's client 0 is the human player and client 1
	// the bot.
	edict_t *player = &game.edicts[1], *bot = &game.edicts[2];
	for( int i = 0; i < 2; i++ ) {
		edict_t *ent = &game.edicts[i + 1];
		ent->r.inuse = true;
		ent->r.client = &game.clients[i];
		ent->classname = "player";
	}
	player->ai.type = AI_TYPE_BOT;  // a bot type alone makes no bot: it must be a fake client
	bot->r.svflags |= SVF_FAKECLIENT;
	bot->ai.type = AI_TYPE_BOT;
	bot->ai.goal_node = -1;
	// The nodes start at 4 because the script expects -1 after reachedAIGoal(); starting at -1
	// would hide a call that did nothing.
	bot->ai.currentNode = bot->ai.next_node = 4;
	bot->ai.goalEnt = &nav.goalEnts[MAX_GOALENTS - 1];
	// The navigation data is global and outlives the test, so the two fields changed here are kept
	// and put back at the end.
	const bool navLoaded = nav.loaded;
	const int navGoals = nav.num_goalEnts;
	nav.loaded = true;
	// The script takes goal 0 to be the first one it adds, which holds only if the list starts
	// empty.
	nav.num_goalEnts = 0;

	EXPECT_EQ( RunScript( "int goals()" ), 1 );
	EXPECT_EQ( nav.num_goalEnts, 1 );
	EXPECT_EQ( bot->ai.goalEnt, nullptr ) << "the bot heading for the reached goal dropped it";

	// 1023 is the last index with a weight. The writes at 1024 and -1 have to be ignored, since
	// they would land outside the array.
	RunScript( "int weights( int )", { 0 } );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[3], 2.5f );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[1023], 1.f );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[0], 0.f );
	RunScript( "int weights( int )", { 1 } );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[3], 0.f );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[1023], 0.f );
	// Clearing and resetting are two different calls, so a weight is planted again before the
	// reset; otherwise the zeros left by clearGoalWeights() would make the next check pass by
	// themselves.
	bot->ai.goalWeights[7] = 3;
	RunScript( "int weights( int )", { 2 } );
	EXPECT_FLOAT_EQ( bot->ai.goalWeights[7], 0.f ) << "reset gives the goals the weights of their items";

	bot->ai.statusWeights[AMMO_BULLETS] = 0.75f;
	EXPECT_EQ( RunScript( "int itemWeight( int )", { AMMO_BULLETS } ), 75 );
	EXPECT_EQ( RunScript( "int nullItemWeight()" ), 0 );

	// The bot record made by the script starts with skill 0 and node 0, and a second handle to it
	// sees the same moveTypesMask. It still reads the world's list of goals, where goals() left
	// entity 1 as goal 0.
	EXPECT_EQ( RunScript( "int made()" ), 1 ) << "a zero-filled state of the script's own";
	bot->ai.skill = 0.5f;
	bot->ai.currentNode = 3;
	bot->ai.next_node = 2;
	bot->ai.pers.reactionTime = 100;
	bot->ai.pers.offensiveness = 20;
	bot->ai.pers.campiness = 3;
	bot->ai.pers.firerate = 4;
	// The skill 0.5 gives 5 and counts 10000 times, node 3 gives 3000, node 2 gives 200, and the
	// four traits add up to 100 + 20 + 3 + 4 = 127, so the result is 53327.
	EXPECT_EQ( RunScript( "int properties()" ), 5 * 10000 + 3000 + 200 + 127 );
	EXPECT_EQ( bot->ai.moveTypesMask, 0x13u );

	nav.num_goalEnts = navGoals;
	nav.loaded = navLoaded;
	G_asShutdownGametypeScript();
}

}  // namespace

namespace {

// The handles kept and heldStats are global in the script, so they hold their records between one
// call from the test and the next. made() calls nearly everything a client offers on a record with
// no player behind it and reads the values back through a second handle.
const char *const kClientScript =
	"void GT_InitGametype() {}\n"
	"cClient @kept;\n"
	"cStats @heldStats;\n"
	"int made() { cClient @c = cClient(); cClient @same = c;\n"
	"  c.setHUDStat( 40, 9 ); c.inventorySetCount( AMMO_BULLETS, 12 ); c.stats.addScore( 3 );\n"
	"  c.respawn( false ); c.printMessage( \"x\" ); c.execGameCommand( \"x\" ); c.addAward( \"a\" ); c.addMetaAward( \"m\" );\n"
	"  c.chaseCam( null, false ); c.setChaseActive( true ); c.newRaceRun( 2 ); c.setRaceTime( 0, 5 );\n"
	"  c.inventoryGiveItem( AMMO_BULLETS, 5 ); c.clearPlayerStateEvents();\n"
	"  if( c.playerNum != -1 || c.getEnt() !is null || c.isBot() || c.getBot() !is null || c.isReady() ) return -1;\n"
	"  if( c.state() != CS_FREE || c.team != 0 || c.name != \"^7\" || c.getUserInfoKey( \"name\" ) != \"\" ) return -2;\n"
	"  return same.getHUDStat( 40 ) * 1000 + same.inventoryCount( AMMO_BULLETS ) * 10 + same.stats.score; }\n"
	"void keep() { @kept = cClient(); }\n"
	"void drop() { @kept = null; }\n"
	"void holdStats() { cClient @c = cClient(); @heldStats = c.stats; heldStats.setScore( 5 ); }\n"
	"int heldScore() { return heldStats.score; }\n"
	"void holdTeamStats() { cTeam @t = cTeam(); @heldStats = t.stats; }\n"
	// 0 none, 1 the entity's own record, 2 another player's, 3 a record of the script's own
	"int setClient( int entNum, int which ) {\n"
	"  cEntity @e = entNum < 0 ? cEntity() : G_GetEntity( entNum );\n"
	"  cClient @c = which == 1 ? G_GetClient( entNum - 1 ) : which == 2 ? G_GetClient( entNum == 1 ? 1 : 0 ) : which == 3 ? cClient() : null;\n"
	"  @e.client = c; return e.client is null ? -1 : e.client.playerNum; }\n";

// A client record the script makes acts on itself alone; entities keep the clients the game gave
// them, whatever the script hands over.
TEST_F( GametypeScriptTest, ScriptMadeClientsAreNoPlayers ) {
	AddGametype( "clients", "clients.as;", kClientScript );
	// The refusals further down are printed to developers only, so the cvar has to be set before
	// the rows are checked.
	fake.SetCvar( "developer", "1" );
	level.canSpawnEntities = true;
	ASSERT_TRUE( G_asLoadGametypeScript( "clients" ) ) << fake.printed << VornixHost::Printed();
	for( int i = 0; i < 2; i++ ) {
		game.edicts[i + 1].r.inuse = true;
		game.edicts[i + 1].r.client = &game.clients[i];
	}
	// A copy of the whole record, compared byte by byte after the script has run, shows any write
	// that reached the real client instead of the script's own.
	const game_client_t before = game.clients[0];
	const int entities = game.numentities;
	// The records a script makes are allocated from the level's memory, so this count rises when
	// one is made and falls when its last handle goes. That is how the test sees leaks.
	const int pieces = levelzone->count;
	fake.printed.clear();
	// The stat gives 9 * 1000, the 12 bullets times ten give 120, and the score adds 3. The 5
	// bullets given through inventoryGiveItem are not in the sum, because a record without a
	// player picks nothing up.
	EXPECT_EQ( RunScript( "int made()" ), 9000 + 120 + 3 );
	EXPECT_EQ( fake.printed, "" ) << "nothing reached a player";
	EXPECT_EQ( memcmp( &before, &game.clients[0], sizeof( before ) ), 0 );
	EXPECT_EQ( game.numentities, entities ) << "no item was handed over";
	EXPECT_EQ( levelzone->count, pieces ) << "the record went with its last handle";

	RunScript( "void keep()" );
	EXPECT_EQ( levelzone->count, pieces + 1 );
	RunScript( "void drop()" );
	EXPECT_EQ( levelzone->count, pieces );
	// The client handle in the script ends with the function, and only the statistics inside the
	// record are still held. Reading the score in the next call needs that memory, so the held
	// part has to keep the whole record alive.
	RunScript( "void holdStats()" );
	EXPECT_EQ( levelzone->count, pieces + 1 ) << "the statistics still held keep their record";
	EXPECT_EQ( RunScript( "int heldScore()" ), 5 );
	RunScript( "void holdTeamStats()" );
	EXPECT_EQ( levelzone->count, pieces + 2 ) << "a team's statistics keep their team the same way";

	edict_t *thing = G_Spawn();
	const int thingNum = ENTNUM( thing );
	// A row gives the entity, the kind of record handed over, the client number read back
	// afterwards, and the warning. Entity 1 keeps client 0 in each case. An entity without a
	// client stays without one, and setting it to null is no refusal, so nothing is printed.
	// Entity -1 stands for one made by the script.
	const struct {
		int ent, which, client;
		const char *refusal;
	} rows[] = {
		{ 1, 1, 0, nullptr },
		{ 1, 0, 0, "* WARNING: the client of entity 1 can not be set to null\n" },
		{ 1, 2, 0, "* WARNING: the client of entity 1 can not be set to another player's record\n" },
		{ 1, 3, 0, "* WARNING: the client of entity 1 can not be set to a record made by the script\n" },
		{ thingNum, 2, -1, "another player's" },
		{ thingNum, 3, -1, "a record made by the script" },
		{ thingNum, 0, -1, nullptr },
		{ -1, 2, -1, "* WARNING: the client of entity -1 can not be set to another player's record\n" },
	};
	for( const auto &r : rows ) {
		fake.printed.clear();
		// heldStats still holds a record from the calls above, so the count is taken anew for each
		// row instead of being compared with the one from the start.
		const int made = levelzone->count;
		EXPECT_EQ( RunScript( "int setClient( int, int )", { r.ent, r.which } ), r.client ) << r.ent << " " << r.which;
		if( r.refusal )
			EXPECT_TRUE( Printed( r.refusal ) ) << r.ent << " " << r.which << fake.printed;
		else
			EXPECT_EQ( fake.printed, "" ) << r.ent << " " << r.which;
		EXPECT_EQ( levelzone->count, made ) << "refused records are released: " << r.ent << " " << r.which;
	}
	EXPECT_EQ( game.edicts[1].r.client, &game.clients[0] );
	EXPECT_EQ( thing->r.client, nullptr );

	fake.SetCvar( "developer", "0" );
	fake.printed.clear();
	RunScript( "int setClient( int, int )", { 1, 3 } );
	EXPECT_EQ( fake.printed, "" ) << "the refusal is told to developers only";
	G_asShutdownGametypeScript();
}

}  // namespace
