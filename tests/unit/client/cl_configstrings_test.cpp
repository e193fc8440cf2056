// The server commands that carry state: configstrings, "multiview", "cvarinfo" and "precache".
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

// The renderer of these tests has no window: its registration sequence is not run.
extern "C" void __wrap__Z19R_BeginRegistrationv( void ) {}
// Replaced through the linker's wrap option, as the mangled name shows; the name has to follow the
// function's signature.
extern "C" void __wrap__Z17R_EndRegistrationv( void ) {}

namespace {

using testsupport::ClDropError;
using testsupport::ClTestEnv;

class ClConfigstrings : public ::testing::Test {
protected:
	ClTestEnv env;
	// The server commands are tested on a live connection, and a drop ends it, so tests that
	// provoke one call ConnectTo again before going on.
	void SetUp() override { env.ConnectTo( CLSTATE_CONNECTED ); }

	// Tokenizes the text first, because the handlers take their arguments from the command buffer
	// and not from parameters. A word without a branch here does nothing, so a new command needs
	// its own.
	static void ServerCommand( const std::string &text ) {
		Cmd_TokenizeString( text.c_str() );
		const std::string word = Cmd_Argv( 0 );
		if( word == "cs" )
			CL_ParseConfigstringCommand();
		else if( word == "cvarinfo" )
			CL_CvarInfoRequest_f();
		else if( word == "multiview" )
			CL_Multiview_f();
		else if( word == "precache" )
			CL_Precache_f();
	}
	// The newest command waiting to go to the server, or an empty string when none waits.
	static std::string LastQueued() {
		const std::vector<std::string> q = ClTestEnv::QueuedCommands();
		return q.empty() ? "" : q.back();
	}
};

TEST_F( ClConfigstrings, PairsUpdateTheirSlots ) {
	Q_strncpyz( cl.configstrings[7], "kept", sizeof( cl.configstrings[7] ) );
	// Read as index and text in turn: 5 and 6 are set, 7 has an empty text, and 8 ends the command
	// without one.
	ServerCommand( "cs 5 \"five\" 6 \"six\" 7 \"\" 8" );
	EXPECT_STREQ( cl.configstrings[5], "five" );
	EXPECT_STREQ( cl.configstrings[6], "six" );
	EXPECT_STREQ( cl.configstrings[7], "kept" ) << "an empty text leaves the old one";
	EXPECT_STREQ( cl.configstrings[8], "" ) << "an index without text does nothing";
	ServerCommand( "cs 9" );
	EXPECT_STREQ( cl.configstrings[9], "" );
}

TEST_F( ClConfigstrings, OverlongAndUnevenTextsAreReported ) {
	PrintCapture out;
	const std::string longText( 70, 'x' );
	CL_UpdateConfigString( 10, longText.c_str() );
	// 70 characters are cut to 63 plus the closing zero, while the warning below still shows the
	// whole text.
	EXPECT_EQ( std::string( cl.configstrings[10] ), std::string( 63, 'x' ) );
	EXPECT_NE( out.Text().find( "^3WARNING:^7 Configstring 10 overflowed\n^7" + longText + "\n" ), std::string::npos );

	PrintCapture uneven;
	// An odd number of quotes refuses the whole text and leaves the slot empty; the same text with
	// its closing quote is stored below.
	CL_UpdateConfigString( 11, "say \"hi" );
	EXPECT_STREQ( cl.configstrings[11], "" );
	EXPECT_NE( uneven.Text().find( "^3WARNING:^7 Invalid Configstring (11): say \"hi\n" ), std::string::npos );
	CL_UpdateConfigString( 11, "say \"hi\"" );
	EXPECT_STREQ( cl.configstrings[11], "say \"hi\"" );

	// The index just below the range and the first one above it end the connection with the same
	// message.
	for( int index : { -1, MAX_CONFIGSTRINGS } ) {
		SCOPED_TRACE( index );
		EXPECT_EQ( ClDropError( [index] { CL_UpdateConfigString( index, "x" ); } ), "configstring > MAX_CONFIGSTRINGS" );
		// The drop has disconnected the client, so the next round needs a new connection.
		env.ConnectTo( CLSTATE_CONNECTED );
	}
}

TEST_F( ClConfigstrings, MultiviewFollowsTheServer ) {
	PrintCapture out;
	// Any number but zero turns it on, and it is printed as 1.
	ServerCommand( "multiview 3" );
	EXPECT_TRUE( cls.mv );
	ServerCommand( "multiview 0" );
	EXPECT_FALSE( cls.mv );
	EXPECT_NE( out.Text().find( "multiview: 1\nmultiview: 0\n" ), std::string::npos );
}

TEST_F( ClConfigstrings, CvarInfoAnswersWithoutSecretsPathsOrLogins ) {
	Cvar_Get( "sensitivity", "3", 0 );
	// With its name, quotes and the command word this value would make an answer of 1029
	// characters, and it is reported as too long; the 990-character name in the table makes one of
	// 1013 and still fits.
	Cvar_Get( "cl_longone", std::string( 1005, 'v' ).c_str(), 0 );
	Cvar_Set( "rcon_password", "secret" );
	Cvar_Set( "irc_password", "secret" );
	// Its credential flag marks this cvar as secret; other rows are refused without such a flag
	// being given here.
	Cvar_Get( "http_proxyuserpwd", "user:secret", CVAR_CREDENTIAL );
	Cvar_Get( "password", "letmein", CVAR_USERINFO );
	Cvar_Get( "cl_mm_user", "player@example", CVAR_ARCHIVE );
	Cvar_Get( "fs_basepath", "/home/someone/ardvex", CVAR_NOSET );
	Cvar_Get( "fs_cdpath", "/media/someone", CVAR_NOSET );
	Cvar_Get( "fs_game", "basezvr", 0 );
	struct Case {
		const char *what;
		std::string name;
		std::string answer;
	};
	// A refused cvar gets the same answer as a missing one, so the server cannot learn that it
	// exists. Names are matched in any letter case but sent back as they were asked, as PASSWORD
	// and FS_CDPATH show.
	const Case cases[] = {
		{ "a cvar", "sensitivity", "cvarinfo \"sensitivity\" \"3\"" },
		{ "a missing cvar", "no_such_cvar", "cvarinfo \"no_such_cvar\" \"not found\"" },
		{ "the remote console password", "rcon_password", "cvarinfo \"rcon_password\" \"not found\"" },
		{ "the IRC password", "irc_password", "cvarinfo \"irc_password\" \"not found\"" },
		{ "the proxy credentials", "http_proxyuserpwd", "cvarinfo \"http_proxyuserpwd\" \"not found\"" },
		{ "the server password", "PASSWORD", "cvarinfo \"PASSWORD\" \"not found\"" },
		{ "the matchmaking login", "cl_mm_user", "cvarinfo \"cl_mm_user\" \"not found\"" },
		{ "the install folder", "fs_basepath", "cvarinfo \"fs_basepath\" \"not found\"" },
		{ "another folder", "FS_CDPATH", "cvarinfo \"FS_CDPATH\" \"not found\"" },
		{ "the game folder, which is no path", "fs_game", "cvarinfo \"fs_game\" \"basezvr\"" },
		{ "a value that does not fit", "cl_longone", "cvarinfo \"cl_longone\" \"too long\"" },
		{ "a long name that fits", std::string( 990, 'n' ), "cvarinfo \"" + std::string( 990, 'n' ) + "\" \"not found\"" },
		{ "a name of 1011 characters", std::string( 1011, 'n' ), "cvarinfo \"invalid\"" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Cmd_TokenizeString( ( "cvarinfo " + c.name ).c_str() );
		CL_CvarInfoRequest_f();
		EXPECT_EQ( LastQueued(), c.answer );
	}
}

TEST_F( ClConfigstrings, ASecondPrecacheIsIgnored ) {
	// The notice is looked for with developer messages turned on.
	Cvar_Set( "developer", "1" );
	const char *notice = "CL_Precache_f: ignored, the map is loaded or being precached\n";
	cl.cms = CM_New( nullptr );   // a map is loaded
	{
		PrintCapture out;
		// An empty error text means the command returned without dropping the connection.
		EXPECT_EQ( ClDropError( [] { ServerCommand( "precache 5" ); } ), "" );
		EXPECT_NE( out.Text().find( notice ), std::string::npos );
	}
	// The pointer is cleared as well, because it being set is what counts as a loaded map; the
	// next block has to be refused for the download alone.
	CM_Free( cl.cms );
	cl.cms = nullptr;
	// A zone copy, because the client owns the name and frees it when the download ends, as it
	// does in the drop below.
	cls.download.requestname = ZoneCopyString( "maps/x.bsp" );   // a chain waits for its download
	cls.download.requestnext = true;
	{
		PrintCapture out;
		EXPECT_EQ( ClDropError( [] { ServerCommand( "precache 5" ); } ), "" );
		EXPECT_NE( out.Text().find( notice ), std::string::npos );
	}
	// The name stays set and just this flag changes, which shows that the flag decides whether a
	// precache is refused.
	cls.download.requestnext = false;   // a download of the player's own, not of a chain
	{
		PrintCapture out;
		// the chain runs on to the map's load, which has no name here
		EXPECT_EQ( ClDropError( [] { ServerCommand( "precache 5" ); } ), "CL_LoadMap: invalid map name from the server: " );
		EXPECT_EQ( out.Text().find( notice ), std::string::npos );
	}
	EXPECT_EQ( cls.download.requestname, nullptr ) << "the disconnect ended the download";
	// With no map and no download left, this run shows the plain first precache.
	env.ConnectTo( CLSTATE_CONNECTED );
	PrintCapture out;
	EXPECT_EQ( ClDropError( [] { ServerCommand( "precache 5" ); } ), "CL_LoadMap: invalid map name from the server: " );
	EXPECT_EQ( out.Text().find( notice ), std::string::npos ) << "the first one starts the chain";
}

TEST_F( ClConfigstrings, ADemosPrecacheLoadsOnlyAValidMapName ) {
	cls.demo.playing = true;
	for( const char *name : { "", "../outside.bsp" } ) {
		SCOPED_TRACE( name );
		env.ConnectTo( CLSTATE_CONNECTED );
		// Set after the connection is made, in each round, since the round before ended in a drop.
		cls.demo.playing = true;
		// One name is empty and one leads out of the game folder; both have to be refused before a
		// file is opened.
		Q_strncpyz( cl.configstrings[CS_WORLDMODEL], name, sizeof( cl.configstrings[0] ) );
		const std::string error = ClDropError( [] { ServerCommand( "precache 5" ); } );
		EXPECT_EQ( error, std::string( "CL_LoadMap: invalid map name from the server: " ) + name );
	}
	// cls is global and outlives the fixture, so the flag is put back for the tests that follow.
	cls.demo.playing = false;
}

}  // namespace
