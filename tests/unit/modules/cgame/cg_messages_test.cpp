// The game's commands to the player: obituaries (with "You fragged ..."), chat, centre prints,
// awards, the match help text, and commands meant for other players left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

class CgMessages : public ::testing::Test {
protected:
	void SetUp() override {
		fake.configstrings[CS_PLAYERINFOS + 0] = "\\name\\Me";
		fake.configstrings[CS_PLAYERINFOS + 2] = "\\name\\Bob";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
	}
	void TearDown() override { exports->Shutdown(); }

	// The commands go in one snapshot; the frame after it is drawn.
	void Receive( const std::vector<const char *> &commands, int target = -1 ) {
		snaps_.push_back( std::make_unique<FakeSnapshot>( (unsigned int)snaps_.size() + 1, 1000 ) );
		FakeSnapshot &s = *snaps_.back();
		for( const char *c : commands ) {
			s.AddGameCommand( c );
			if( target >= 0 ) {
				snap_gamecommand_t &gc = s.snap.gamecommands[s.snap.numgamecommands - 1];
				gc.all = false;
				gc.targets[target >> 3] = (uint8_t)( 1 << ( target & 7 ) );
			}
		}
		fake.ClearRecords();
		exports->NewSnapshot( &s.snap, nullptr );
		exports->RenderView( 0.016f, 0.016f, 1000, 1000, 0, 0 );
	}
	bool Shows( const std::string &text ) const {
		return std::any_of( fake.texts.begin(), fake.texts.end(),
			[&]( const testsupport::FakeCgameText &t ) { return t.text.find( text ) != std::string::npos; } );
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
};

TEST_F( CgMessages, ObituariesNameVictimAndKillerAndTellTheKillerWhoHeFragged ) {
	struct Case {
		const char *what, *command, *line;
		bool fragged;
	} cases[] = {
		{ "our rocket kills Bob", "obry 3 1 44", "Bob^7 ate Me^7's rocket", true },
		{ "Bob kills us", "obry 1 3 48", "Me^7 was bolted by Bob^7's electrobolt", false },
		{ "a suicide", "obry 1 1 66", "Me^7 suicides", false },
		{ "the world's lava", "obry 3 0 62", "Bob^7 sacrificed to the lava god", false },
	};
	for( const Case &c : cases ) {
		exports->Reset();
		Receive( { c.command } );
		EXPECT_TRUE( Shows( c.line ) ) << c.what;
		EXPECT_NE( fake.Printed().find( c.line ), std::string::npos ) << c.what << ": the console has it too";
		EXPECT_EQ( Shows( "You fragged Bob" ), c.fragged ) << c.what;
	}
}

TEST_F( CgMessages, ChatCentrePrintsAwardsAndHelpReachThePlayer ) {
	Receive( { "ch 3 \"hello there\"", "cp \"Round two\"", "mm 4" } );
	EXPECT_TRUE( Shows( "Bob^7: ^2hello there" ) );
	EXPECT_EQ( fake.SoundsNamed( "sounds/misc/talk" ), 1 );
	EXPECT_TRUE( Shows( "Round two" ) );
	EXPECT_TRUE( Shows( "Set yourself READY to start the match!" ) ) << "the match help text, line by line";

	Receive( { "aw \"^4Accuracy!\"" } );
	EXPECT_TRUE( Shows( "^4Accuracy!" ) );

	Receive( { "tch 3 \"rush B\"" } );
	EXPECT_TRUE( Shows( "[TEAM] Bob" ) );
	Receive( { "pr \"plain console text\n\"" } );
	EXPECT_EQ( fake.Printed(), "plain console text\n" );
}

TEST_F( CgMessages, CommandsForAnotherPlayerAreNotOurs ) {
	Receive( { "cp \"not for us\"" }, 5 );
	EXPECT_FALSE( Shows( "not for us" ) );
	Receive( { "cp \"for us\"" }, 0 );
	EXPECT_TRUE( Shows( "for us" ) );
	// a centre line goes after its time
	fake.ClearRecords();
	exports->RenderView( 0.016f, 0.016f, 5000, 1000, 0, 0 );
	EXPECT_FALSE( Shows( "for us" ) );
}

// The centre lines and the match help stand over the world: each line has a dark copy down and
// to the right, without the colour codes that would colour it. Help off in the Player page
// hides the help.
TEST_F( CgMessages, CentreLinesAndHelpCastAShadowAndHelpCanBeTurnedOff ) {
	Receive( { "cp \"^1Round^7 two\nFIGHT\"", "mm 3" } );
	for( const char *line : { "^1Round^7 two", "FIGHT", "'ESC' for in-game menu.",
			 "Mouse buttons for switching spectator modes." } ) {
		SCOPED_TRACE( line );
		const std::string plain = COM_RemoveColorTokens( line );
		// the line itself is drawn last, over its copy
		const auto text = std::find_if( fake.texts.rbegin(), fake.texts.rend(),
			[&]( const testsupport::FakeCgameText &t ) { return t.text == line; } );
		ASSERT_NE( text, fake.texts.rend() );
		ASSERT_NE( text + 1, fake.texts.rend() );
		const testsupport::FakeCgameText &shadow = *( text + 1 );
		EXPECT_EQ( shadow.text, plain );
		EXPECT_GT( shadow.x, text->x );
		EXPECT_GT( shadow.y, text->y );
		EXPECT_LT( shadow.color[0] + shadow.color[1] + shadow.color[2], 0.3f ) << "dark";
		EXPECT_GT( shadow.color[3], 0.5f );
	}

	cgi.Cvar_Set( "cg_showHelp", "0" );
	Receive( {} );
	EXPECT_FALSE( Shows( "Mouse buttons for switching spectator modes." ) );
	cgi.Cvar_Set( "cg_showHelp", "1" );
	Receive( {} );
	EXPECT_TRUE( Shows( "Mouse buttons for switching spectator modes." ) );
}

}  // namespace
