// The client's cvars and its 24 commands, from start-up to shutdown, and the player colour of a
// first start.
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClTestEnv;

const char *const kCommands[] = { "s_restart", "cmd", "requestservers", "getinfo", "getstatus", "userinfo",
	"disconnect", "record", "stop", "quit", "connect", "reconnect", "rcon", "writeconfig", "showip", "demo", "demoavi",
	"next", "pingserver", "demopause", "demojump", "showserverip", "downloadstatus", "downloadcancel" };

TEST( ClCommands, The24CommandsLiveFromStartUpToShutdown ) {
	// Ties the number in the test's name to the table, so a name added or removed here stops the
	// build until both agree.
	static_assert( sizeof( kCommands ) / sizeof( kCommands[0] ) == 24, "24 commands" );
	{
		ClTestEnv env;
		for( const char *name : kCommands )
			EXPECT_TRUE( Cmd_Exists( name ) ) << name;
		// The environment's constructor has already started the client, so its commands exist and
		// it is not connected.
		EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
		CL_ShutdownLocal();
		for( const char *name : kCommands )
			EXPECT_FALSE( Cmd_Exists( name ) ) << name;
		EXPECT_EQ( cls.state, CLSTATE_UNINITIALIZED );
		// the client goes down without its commands
		CL_InitLocal();
	}
}

TEST( ClCommands, CvarsHaveTheirDefaultsAndFlags ) {
	ClTestEnv env;
	struct Case {
		const char *name, *value;
		cvar_flag_t flags;
	};
	const Case cases[] = {
		{ "cl_maxfps", "125", CVAR_ARCHIVE },
		{ "cl_pps", "40", CVAR_ARCHIVE },
		{ "cl_timeout", "120", 0 },
		{ "cl_extrapolationTime", "0", CVAR_DEVELOPER },
		{ "timedemo", "0", CVAR_CHEAT },
		{ "cl_debug_serverCmd", "0", CVAR_CHEAT | CVAR_ARCHIVE },
		{ "masterservers", "", 0 },
		{ "cl_updateUrl", "", CVAR_ARCHIVE },
		{ "rcon_password", "", CVAR_CREDENTIAL },
		{ "password", "", CVAR_USERINFO },
		{ "name", "player", CVAR_ARCHIVE | CVAR_USERINFO },
		{ "model", "zoruda", CVAR_ARCHIVE | CVAR_USERINFO },
		{ "cl_download_name", "", CVAR_READONLY },
		{ "cl_download_allow_modules_10", "0", CVAR_ARCHIVE },   // no native code from a server
		{ "cl_download_maxsize", "536870912", CVAR_ARCHIVE },
		{ "cl_download_maxtotal", "2147483648", CVAR_ARCHIVE },   // 2 GiB in the download folder
		{ "cl_port", "0", CVAR_NOSET },
		{ "cl_port6", "0", CVAR_NOSET },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const cvar_t *var = Cvar_Find( c.name );
		ASSERT_NE( var, nullptr );
		// The default is compared and not the current value, which may have been changed since the
		// cvar was made.
		EXPECT_STREQ( var->dvalue, c.value );
		// The listed flags must be set and others may be as well; for a row with 0 this checks
		// nothing, so just the default counts there.
		EXPECT_EQ( var->flags & c.flags, c.flags );
	}
}

TEST( ClCommands, AFirstStartMakesUpAValidPlayerColour ) {
	ClTestEnv env;
	// COM_ReadColorRGBString gives -1 for a text it cannot read as a colour.
	const int rgb = COM_ReadColorRGBString( Cvar_String( "color" ) );
	ASSERT_NE( rgb, -1 ) << Cvar_String( "color" );
	// The validation hands back an acceptable colour unchanged, so equality shows that the made-up
	// one needed no correction.
	EXPECT_EQ( COM_ValidatePlayerColor( rgb ), rgb ) << "never too dark";

	// Nearly black, and so unlike what a first start makes up. Start-up keeps it all the same,
	// since a new colour is chosen just when the cvar does not hold three numbers.
	Cvar_Set( "color", "1 2 3" );
	CL_ShutdownLocal();
	CL_InitLocal();
	EXPECT_STREQ( Cvar_String( "color" ), "1 2 3" ) << "a colour of three numbers stays";
}

}  // namespace
