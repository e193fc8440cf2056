// tools/play's command line: the match the README promises (deathmatch on foundry with 3 bots,
// the player in it from the start) whatever an earlier start saved, the video mode only on a first start, and the player's own
// arguments last so that their values win; run by a real server to see what it starts.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/zip_writer.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

class ToolsPlay : public ::testing::Test {
protected:
	// The words of the program's command line tools/play prints for the home, with the extra
	// arguments.
	std::vector<std::string> Command( const std::vector<std::string> &extra ) {
		std::vector<std::string> args = { "--print-command" };
		args.insert( args.end(), extra.begin(), extra.end() );
		ProcessRunner play;
		EXPECT_TRUE( play.Start( std::string( ARDVEX_SOURCE_DIR ) + "/tools/play", args,
			testsupport::TestEnvironment( home.Path() ) ) ) << play.Error();
		EXPECT_TRUE( play.WaitOrKill( 20000 ) );
		EXPECT_EQ( play.ExitCode(), 0 ) << play.Stderr();
		std::istringstream in( play.Stdout() );
		std::vector<std::string> words;
		for( std::string word; in >> word; )
			words.push_back( word );
		return words;
	}
	static bool Holds( const std::vector<std::string> &words, const std::string &text ) {
		std::string joined;
		for( const std::string &w : words )
			joined += w + " ";
		return joined.find( text ) != std::string::npos;
	}
	std::string WriteFolder() const { return home.Path() + "/.local/share/Ardvex-1.0/basezvr"; }
	// A dedicated server of the staged tree given the command line's words after the program.
	bool StartServer( const std::vector<std::string> &words, ProcessRunner &server ) {
		std::vector<std::string> args =
			testsupport::StagedServerArgs( ARDVEX_BIN, testsupport::FreeUdpPort(), {}, "halls" );
		args.pop_back();   // tools/play names the map itself
		args.pop_back();
		args.insert( args.end(), words.begin() + 1, words.end() );
		return server.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR );
	}

	TempDir home{ "ardvex-play" };
};

TEST_F( ToolsPlay, AFirstStartSetsTheWindowAndEveryStartTheMatch ) {
	std::vector<std::string> first = Command( { "+set", "g_numbots", "0" } );
	ASSERT_FALSE( first.empty() );
	EXPECT_EQ( first[0], "./ardvex" );
	EXPECT_TRUE( Holds( first, "+set vid_mode -1 +set vid_customwidth 1024 +set vid_customheight 768 "
							   "+set vid_fullscreen 0" ) );
	EXPECT_TRUE( Holds( first, "+set g_gametype dm +set g_numbots 3 +map foundry +set g_numbots 0 " ) )
		<< "the player's arguments come last";

	// once the program has saved its configuration the video mode is the player's own
	ASSERT_TRUE( testsupport::WriteFileBytes( WriteFolder() + "/config.cfg", "seta vid_mode \"3\"\r\n" ) );
	std::vector<std::string> later = Command( {} );
	EXPECT_FALSE( Holds( later, "vid_" ) );
	EXPECT_TRUE( Holds( later, "+set g_gametype dm +set g_numbots 3 +map foundry " ) );
	EXPECT_TRUE( Holds( later, "+set cg_joinmatch 1 " ) ) << "the player is in the match from the start";
}

// The saved choices of an earlier match (team deathmatch, 3 bots) give way to the command line,
// and the player's "+set g_numbots 0" to the defaults before it.
TEST_F( ToolsPlay, TheCommandLineWinsOverWhatAnEarlierStartSaved ) {
	ASSERT_TRUE( testsupport::WriteFileBytes( WriteFolder() + "/dedicated_autoexec.cfg",
		"seta g_gametype \"tdm\"\nseta g_numbots \"3\"\n" ) );
	std::vector<std::string> words = Command( { "+set", "g_numbots", "0" } );
	ASSERT_GT( words.size(), 1u );
	ProcessRunner server;
	ASSERT_TRUE( StartServer( words, server ) ) << server.Error();
	ASSERT_TRUE( server.WaitForOutput( "AI Navigation Initialized", 60000 ) ) << server.Stdout();
	ASSERT_TRUE( server.Write( "g_gametype\ng_numbots\n" ) );
	EXPECT_TRUE( server.WaitForOutput( "\"g_numbots\" is \"0", 20000 ) ) << server.Stdout();
	EXPECT_NE( server.Stdout().find( "Initalizing 'dm' gametype" ), std::string::npos ) << server.Stdout();
	EXPECT_NE( server.Stdout().find( "SpawnServer: foundry" ), std::string::npos );
	testsupport::ExpectCleanQuit( server );
}

// The bots of a start are beginners: the server's own default level is harder.
TEST_F( ToolsPlay, TheBotsAreOfABeginnersLevel ) {
	std::vector<std::string> words = Command( {} );
	ASSERT_GT( words.size(), 1u );
	ProcessRunner server;
	ASSERT_TRUE( StartServer( words, server ) ) << server.Error();
	ASSERT_TRUE( server.WaitForOutput( " skill ", 60000 ) ) << server.Stdout();
	ASSERT_TRUE( server.Write( "sv_skilllevel\n" ) );
	EXPECT_TRUE( server.WaitForOutput( "\"sv_skilllevel\" is \"0", 20000 ) ) << server.Stdout();
	// each bot says its skill out of 100 as it joins; a beginner's is at most a third
	const std::string out = server.Stdout();
	const std::regex line( " skill ([0-9]+)\n" );
	int bots = 0;
	for( auto m = std::sregex_iterator( out.begin(), out.end(), line ); m != std::sregex_iterator(); ++m, bots++ )
		EXPECT_LE( std::stoi( ( *m )[1] ), 33 ) << m->str();
	EXPECT_GE( bots, 1 );
	testsupport::ExpectCleanQuit( server );
}

}  // namespace
