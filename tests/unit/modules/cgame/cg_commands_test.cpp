// The game's published commands as console commands of the layer: each forwards to the server
// and follows its configstring.
#include <gtest/gtest.h>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;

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

}  // namespace
