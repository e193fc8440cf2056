// The game's published commands as console commands of the layer: each forwards to the server
// and follows its configstring; next and previous weapon ask the server for a weapon held.
#include <gtest/gtest.h>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

TEST( CgCommands, PublishedNamesForwardAndFollowTheirConfigstrings ) {
	FakeCgameImports fake;
	fake.configstrings[CS_GAMECOMMANDS + 0] = "join";
	fake.configstrings[CS_GAMECOMMANDS + 1] = "say";
	testsupport::FakeCgameInit( fake );
	cgame_exports_t *exports = GetCGameAPI( &cgi );
	ASSERT_TRUE( fake.commands.count( "join" ) );
	EXPECT_EQ( fake.commands["join"], nullptr ) << "a command without a function goes to the server";
	EXPECT_TRUE( fake.commands.count( "say" ) );
	// Tab's pair shows the scoreboard while it is held
	ASSERT_TRUE( fake.commands["+scores"] && fake.commands["-scores"] );
	fake.commands["+scores"]();
	EXPECT_TRUE( cg.scoresHeld );
	fake.commands["-scores"]();
	EXPECT_FALSE( cg.scoresHeld );

	// a slot that changes its name moves the command; one emptied drops it; a name two slots
	// publish stays while one of them has it
	const struct {
		int slot;
		const char *name;
		std::vector<const char *> present, absent;
	} steps[] = {
		{ 0, "spec", { "spec", "say" }, { "join" } },
		{ 2, "say", { "say" }, {} },
		{ 1, "", { "say", "spec" }, {} },
		{ 2, "", { "spec" }, { "say" } },
	};
	for( const auto &step : steps ) {
		SCOPED_TRACE( std::to_string( step.slot ) + " '" + step.name + "'" );
		fake.configstrings[CS_GAMECOMMANDS + step.slot] = step.name;
		exports->ConfigString( CS_GAMECOMMANDS + step.slot, step.name );
		for( const char *name : step.present )
			EXPECT_TRUE( fake.commands.count( name ) ) << name;
		for( const char *name : step.absent )
			EXPECT_FALSE( fake.commands.count( name ) ) << name;
	}

	exports->Shutdown();
	EXPECT_TRUE( fake.commands.empty() ) << "none is left behind";
}

// Gunblade in hand, a machinegun without ammunition, a rocket launcher and an electrobolt with
// it: the steps pass over the weapons not held or empty (the server would not take them in hand)
// and wrap around.
TEST( CgCommands, NextAndPreviousWeaponAskTheServerForAWeaponHeld ) {
	FakeCgameImports fake;
	testsupport::FakeCgameInit( fake );
	cgame_exports_t *exports = GetCGameAPI( &cgi );
	ASSERT_TRUE( fake.commands["weapnext"] && fake.commands["weapprev"] );

	FakeSnapshot frame( 1, 1000 );
	player_state_t &ps = frame.snap.playerState;
	ps.pmove.pm_type = PM_NORMAL;
	ps.pmove.stats[PM_STAT_FEATURES] = PMFEAT_DEFAULT;
	ps.stats[STAT_WEAPON] = ps.stats[STAT_PENDING_WEAPON] = WEAP_GUNBLADE;
	for( int weapon : { WEAP_GUNBLADE, WEAP_MACHINEGUN, WEAP_ROCKETLAUNCHER, WEAP_ELECTROBOLT } )
		ps.inventory[weapon] = 1;
	ps.inventory[AMMO_ROCKETS] = 5;
	ps.inventory[AMMO_BOLTS] = 5;
	exports->NewSnapshot( &frame.snap, nullptr );

	const struct {
		const char *command;
		int pending;   // what the server has made pending by then
		const char *asked;
	} steps[] = {
		{ "weapnext", WEAP_GUNBLADE, "use 5\n" },
		{ "weapnext", WEAP_GUNBLADE, "use 8\n" },   // before the server answered: on from the one asked
		{ "weapnext", WEAP_ELECTROBOLT, "use 1\n" },   // wraps past the last weapon
		{ "weapprev", WEAP_GUNBLADE, "use 8\n" },
		{ "weapprev", WEAP_ELECTROBOLT, "use 5\n" },
		// the server took the rocket launcher, then a number key asked for the gunblade: the
		// step starts from what is pending, not from the rocket launcher
		{ "weapnext", WEAP_GUNBLADE, "use 5\n" },
	};
	for( const auto &step : steps ) {
		SCOPED_TRACE( std::string( step.command ) + " " + step.asked );
		ps.stats[STAT_PENDING_WEAPON] = (int16_t)step.pending;
		fake.executed.clear();
		fake.commands[step.command]();
		EXPECT_EQ( fake.executed, std::vector<std::string>{ step.asked } );
	}

	// nothing to switch to in a demo, as a corpse, nor while watching someone else
	fake.executed.clear();
	cg.demoPlaying = true;
	fake.commands["weapnext"]();
	cg.demoPlaying = false;
	ps.pmove.pm_type = PM_GIB;
	fake.commands["weapnext"]();
	ps.pmove.pm_type = PM_NORMAL;
	ps.POVnum = 2;
	fake.commands["weapprev"]();
	EXPECT_TRUE( fake.executed.empty() );

	exports->Shutdown();
	EXPECT_FALSE( fake.commands.count( "weapnext" ) );
}

}  // namespace
