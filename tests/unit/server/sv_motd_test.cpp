// The message of the day: where it comes from, how it is cleaned and cut, and the game
// command a client gets for "svmotd".
#include <gtest/gtest.h>

#include <fstream>

#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

namespace {

class SvMotd : public ::testing::Test {
protected:
	SvUnitEnv env;

	void TearDown() override { SV_MOTD_SetMOTD( "" ); }

	// A file in the write folder's game folder, found by the game file system.
	void WriteGameFile( const std::string &name, const std::string &text ) {
		const std::string path = std::string( FS_WriteDirectory() ) + "/" + FS_GameDirectory() + "/" + name;
		FS_CreateAbsolutePath( path.c_str() );
		std::ofstream( path, std::ios::binary ) << text;
	}

	void Set( const char *on, const char *string, const char *file ) {
		Cvar_ForceSet( "sv_MOTD", on );
		Cvar_ForceSet( "sv_MOTDString", string );
		Cvar_ForceSet( "sv_MOTDFile", file );
		SV_MOTD_Update();
	}

	// What "svmotd" (with its arguments) queues for the client; "" when nothing.
	std::string Ask( const char *line ) {
		client_t *cl = env.Client( 0 );
		const int before = cl->gameCommandCount;
		SV_ExecuteUserCommand( cl, line );
		if( cl->gameCommandCount == before )
			return "";
		return cl->gameCommands[cl->gameCommandCount & ( MAX_GAMECOMMANDS - 1 )].command;
	}

	static std::string Motd() { return svs.motd ? svs.motd : "(none)"; }
};

}  // namespace

TEST_F( SvMotd, TakesTheStringOverTheFileAndCleansIt ) {
	WriteGameFile( "motd.txt", "from the file" );
	struct Case {
		const char *what;
		const char *string;
		const char *file;
		std::string motd;
	};
	const Case cases[] = {
		{ "the string wins over the file", "hello\r\nworld", "motd.txt", "hello\nworld" },
		{ "the file when the string is empty", "", "motd.txt", "from the file" },
		{ "neither clears it", "", "", "(none)" },
	};
	for( const Case &c : cases ) {
		Set( "1", c.string, c.file );
		EXPECT_EQ( Motd(), c.motd ) << c.what;
		EXPECT_STREQ( sv_MOTDFile->string, c.file ) << c.what << ": the file name must stay";
	}
}

TEST_F( SvMotd, RefusesFilesThatCannotBeSentAndForgetsTheirName ) {
	WriteGameFile( "quoted.txt", "say \"hi\"" );
	for( const char *file : { "quoted.txt", "missing.txt" } ) {
		Set( "1", "before", "" );
		Set( "1", "", file );
		EXPECT_EQ( Motd(), "(none)" ) << file;
		EXPECT_STREQ( sv_MOTDFile->string, "" ) << file;
	}
}

TEST_F( SvMotd, CutsLongMessagesAndKeepsTheCommandWhole ) {
	const std::string longText( 1500, 'm' );
	Set( "1", longText.c_str(), "" );
	EXPECT_EQ( Motd(), std::string( 1024, 'm' ) );

	// The command holds as much of the message as fits and still ends with its line end and quote.
	const std::string command = Ask( "svmotd" );
	ASSERT_EQ( command.compare( 0, 8, "motd 0 \"" ), 0 );
	EXPECT_EQ( command.substr( command.size() - 2 ), "\n\"" );
	EXPECT_LT( command.size(), (size_t)MAX_STRING_CHARS );
}

TEST_F( SvMotd, SendsTheFlagOfTheRequestOnlyWhileOn ) {
	Set( "1", "welcome", "" );
	EXPECT_EQ( Ask( "svmotd" ), "motd 0 \"welcome\n\"" );
	EXPECT_EQ( Ask( "svmotd 1" ), "motd 1 \"welcome\n\"" );
	EXPECT_EQ( Ask( "svmotd anything" ), "motd 1 \"welcome\n\"" );

	// Switched off, the last message stays but is not sent.
	Set( "0", "ignored", "" );
	EXPECT_EQ( Motd(), "welcome" );
	EXPECT_EQ( Ask( "svmotd" ), "" );
}
