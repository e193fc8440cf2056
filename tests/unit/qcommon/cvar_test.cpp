// Console variables: declaring, setting under flags, latching, cheats, info strings, listings,
// secrets and the archive round trip.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "client/client.h"
#include "support/console_fixture.h"

namespace {

class CvarTest : public ConsoleFixture {
protected:
	static std::string Printed( void ( *action )( void ) ) {
		PrintCapture capture;
		action();
		return capture.Text();
	}
};

// Names match without regard to case, so "X" finds the same variable. A repeated get changes the
// default but keeps the value, and passing 0 does not remove flags.
TEST_F( CvarTest, GetKeepsTheCurrentValueAndTakesTheNewDefault ) {
	cvar_t *x = Cvar_Get( "x", "1", CVAR_ARCHIVE );
	ASSERT_NE( x, nullptr );
	EXPECT_TRUE( x->modified );
	Run( "set x 5\n" );
	EXPECT_EQ( Cvar_Get( "X", "2", 0 ), x );
	EXPECT_STREQ( x->string, "5" );
	EXPECT_STREQ( x->dvalue, "2" );
	EXPECT_EQ( x->flags, CVAR_ARCHIVE );
	EXPECT_EQ( Run( "x\n" ), "\"x\" is \"5\" default: \"2\"\n" );
	// Typing a name with arguments sets the variable to the first one and ignores the rest. When a
	// coloured value is printed, ^7 follows it so that the colour does not run into the text
	// behind.
	EXPECT_EQ( Run( "x ^1red extra\n" ), "" );
	EXPECT_EQ( Run( "x\n" ), "\"x\" is \"^1red^7\" default: \"2\"\n" );

	// An empty name or a null value creates nothing, while reading an unknown name gives an empty
	// string or zero instead of failing.
	EXPECT_EQ( Cvar_Get( "", "1", 0 ), nullptr );
	EXPECT_EQ( Cvar_Get( "novalue", nullptr, 0 ), nullptr );
	EXPECT_STREQ( Cvar_String( "missing" ), "" );
	EXPECT_EQ( Cvar_Integer( "missing" ), 0 );
	EXPECT_EQ( Cvar_Value( "missing" ), 0.0f );
}

// The value set before the declaration is thrown away, and the flags become exactly CVAR_READONLY.
TEST_F( CvarTest, ReadOnlyGetResetsTheValueAndTheFlags ) {
	Run( "set ro changed\n" );
	cvar_t *ro = Cvar_Get( "ro", "fixed", CVAR_READONLY );
	EXPECT_STREQ( ro->string, "fixed" );
	EXPECT_EQ( ro->flags, CVAR_READONLY );
	// The message repeats the name as it was typed, not as it was declared.
	EXPECT_EQ( Run( "set RO other\n" ), "RO is write protected.\n" );
	EXPECT_EQ( Run( "ro other\n" ), "ro is write protected.\n" );
	Cvar_Get( "ns", "1", CVAR_NOSET );
	EXPECT_EQ( Run( "set ns 2\n" ), "ns is write protected.\n" );
	// A forced set passes over the write protection.
	Cvar_ForceSet( "ns", "3" );
	EXPECT_STREQ( Cvar_String( "ns" ), "3" );
}

// Halves round away from zero, so 2.5 gives 3 and -1.5 gives -2. The text 2147483647 becomes
// 2147483648 as a float, one above INT_MAX, so even that one needs the clamp.
TEST_F( CvarTest, NumbersAreRoundedAndClamped ) {
	struct { const char *text; float value; int integer; } cases[] = {
		{ "2.5", 2.5f, 3 }, { "-1.5", -1.5f, -2 }, { "0.49", 0.49f, 0 }, { "abc", 0, 0 }, { "7", 7, 7 },
		{ "1e20", 1e20f, INT_MAX }, { "-1e20", -1e20f, INT_MIN }, { "2147483647", 2147483648.0f, INT_MAX },
	};
	cvar_t *n = Cvar_Get( "n", "0", 0 );
	for( const auto &c : cases ) {
		Cvar_Set( "n", c.text );
		EXPECT_FLOAT_EQ( n->value, c.value ) << c.text;
		EXPECT_EQ( n->integer, c.integer ) << c.text;
	}
	// Converting such values straight to int is undefined in C++. The loop accepts zero or either
	// limit, and only "nan" is then held to exactly 0.
	for( const char *text : { "nan", "inf", "-inf", "1e50" } ) {
		Cvar_Set( "n", text );
		EXPECT_TRUE( n->integer == 0 || n->integer == INT_MAX || n->integer == INT_MIN ) << text;
	}
	Cvar_Set( "n", "nan" );
	EXPECT_EQ( n->integer, 0 );

	// Whole numbers are written without a decimal point, others with six decimals.
	Cvar_SetValue( "n", 3.0f );
	EXPECT_STREQ( n->string, "3" );
	Cvar_SetValue( "n", 0.25f );
	EXPECT_STREQ( n->string, "0.250000" );
	Cvar_SetValue( "n", -2.0f );
	EXPECT_STREQ( n->string, "-2" );
}

// With sv_cheats at 0, cheats are allowed when disconnected with no server, or while a demo plays.
// A live connection or a running server needs sv_cheats at 1.
TEST_F( CvarTest, CheatVariablesFollowTheCheatRule ) {
	cvar_t *c = Cvar_Get( "cheaty", "0", CVAR_CHEAT );
	struct { int client, server; bool demo; const char *svCheats; bool allowed; } cases[] = {
		{ CLSTATE_DISCONNECTED, 0, false, "0", true },
		{ CLSTATE_ACTIVE, 0, false, "0", false },
		{ CLSTATE_CONNECTED, SERVERSTATE_RUNNING, false, "0", false },
		{ CLSTATE_ACTIVE, SERVERSTATE_RUNNING, false, "1", true },
		{ CLSTATE_ACTIVE, 0, true, "0", true },
	};
	Cvar_Get( "sv_cheats", "0", 0 );
	for( const auto &k : cases ) {
		Cvar_ForceSet( "sv_cheats", k.svCheats );
		// Forced, because the states left by the previous row may refuse an ordinary set.
		Cvar_ForceSet( "cheaty", "0" );
		Com_SetClientState( k.client );
		Com_SetServerState( k.server );
		Com_SetDemoPlaying( k.demo );
		EXPECT_EQ( Cvar_CheatsAllowed(), k.allowed ) << k.client << " " << k.server;
		std::string printed = Run( "set cheaty 1\n" );
		EXPECT_STREQ( c->string, k.allowed ? "1" : "0" ) << k.client << " " << k.server;
		if( !k.allowed ) {
			EXPECT_EQ( printed, "cheaty is cheat protected.\n" );
			EXPECT_EQ( Run( "set cheaty 0\n" ), "" ); // the default is always allowed
		}
	}

	Com_SetServerState( 0 );
	Com_SetDemoPlaying( false );
	// The order matters: 5 can be set only while disconnected. Going active then forbids it, since
	// the last row left sv_cheats at 0, and Cvar_FixCheatVars has something to put back.
	Com_SetClientState( CLSTATE_DISCONNECTED );
	Cvar_Set( "cheaty", "5" );
	c->modified = false;
	Com_SetClientState( CLSTATE_ACTIVE );
	Cvar_FixCheatVars();
	EXPECT_STREQ( c->string, "0" );
	EXPECT_FALSE( c->modified );
}

// While the server runs, a new value waits in latched_string and the current one stays in use.
// Asking for the same pending value again prints nothing.
TEST_F( CvarTest, LatchedValuesWaitForTheRestart ) {
	cvar_t *l = Cvar_Get( "sv_thing", "1", CVAR_LATCH );
	Com_SetServerState( SERVERSTATE_RUNNING );
	EXPECT_EQ( Run( "set sv_thing 2\n" ), "sv_thing will be changed upon restarting.\n" );
	EXPECT_STREQ( l->string, "1" );
	EXPECT_EQ( Run( "sv_thing\n" ), "\"sv_thing\" is \"1\" default: \"1\"\nlatched: \"2\"\n" );
	EXPECT_EQ( Run( "set sv_thing 2\n" ), "" );
	l->modified = false;
	// Only variables with the given latch flag are updated, so the video call leaves this one
	// alone.
	Cvar_GetLatchedVars( CVAR_LATCH_VIDEO );
	EXPECT_STREQ( l->string, "1" );
	Cvar_GetLatchedVars( CVAR_LATCH );
	EXPECT_STREQ( l->string, "2" );
	EXPECT_EQ( l->integer, 2 );
	EXPECT_EQ( l->latched_string, nullptr );
	// Taking over a latched value does not mark the variable as modified, unlike the direct set
	// below.
	EXPECT_FALSE( l->modified );

	// With no server running there is nothing to wait for, so the value changes at once.
	Com_SetServerState( 0 );
	EXPECT_EQ( Run( "set sv_thing 3\n" ), "" );
	EXPECT_STREQ( l->string, "3" );
	EXPECT_TRUE( l->modified );

	// Video and sound variables wait even without a server. Once one runs, the message for r_mode
	// becomes the general one.
	cvar_t *v = Cvar_Get( "r_mode", "1", CVAR_LATCH_VIDEO );
	EXPECT_EQ( Run( "set r_mode 4\n" ), "r_mode will be changed upon restarting video.\n" );
	Cvar_Get( "s_khz", "22", CVAR_LATCH_SOUND );
	EXPECT_EQ( Run( "set s_khz 44\n" ), "s_khz will be changed upon restarting sound.\n" );
	Com_SetServerState( SERVERSTATE_RUNNING );
	EXPECT_EQ( Run( "set r_mode 5\n" ), "r_mode will be changed upon restarting.\n" );
	// A forced set takes effect at once and discards the pending 5.
	Cvar_ForceSet( "r_mode", "6" );
	EXPECT_STREQ( v->string, "6" );
	EXPECT_EQ( v->latched_string, nullptr );
}

// The limits apply only to variables that go into an info string: the name with a caret is refused
// with CVAR_USERINFO but accepted with no flags.
TEST_F( CvarTest, InfoVariablesRefuseWhatAnInfoStringCanNotCarry ) {
	EXPECT_EQ( Cvar_Get( "na^me", "x", CVAR_USERINFO ), nullptr );
	EXPECT_NE( Cvar_Get( "na^me", "x", 0 ), nullptr );
	EXPECT_EQ( Cvar_Get( "bad", "a;b", CVAR_SERVERINFO ), nullptr );
	cvar_t *name = Cvar_Get( "name", "player", CVAR_USERINFO );
	ASSERT_NE( name, nullptr );
	EXPECT_EQ( Run( "set name \"a;b\"\n" ), "invalid info cvar value\n" );
	PrintCapture capture;
	// Even a forced set is refused here. A backslash separates the fields of an info string, so
	// this value would break it apart.
	Cvar_ForceSet( "name", "a\\b" );
	EXPECT_EQ( capture.Text(), "invalid info cvar value\n" );
	EXPECT_STREQ( name->string, "player" );
}

// Creating a user info variable or setting it to the value it already has raises no flag. A real
// change does, and so does an existing plain variable that gains CVAR_USERINFO.
TEST_F( CvarTest, UserinfoModifiedFollowsUserInfoChanges ) {
	userinfo_modified = false;
	Cvar_Get( "name", "p", CVAR_USERINFO );
	EXPECT_FALSE( userinfo_modified );
	Cvar_Set( "name", "p" );
	EXPECT_FALSE( userinfo_modified );
	Cvar_Set( "name", "q" );
	EXPECT_TRUE( userinfo_modified );
	userinfo_modified = false;
	Cvar_Get( "plain", "1", 0 );
	Cvar_Get( "plain", "1", CVAR_USERINFO );
	EXPECT_TRUE( userinfo_modified );
}

TEST_F( CvarTest, InfoStringsAreSortedBoundedAndSecretFree ) {
	// Declared out of order and in mixed case. Sorting by plain character codes would put "Mid"
	// first, so the expected order shows that case is ignored.
	Cvar_Get( "zeta", "z", CVAR_USERINFO );
	Cvar_Get( "alpha", "a", CVAR_USERINFO );
	Cvar_Get( "Mid", "m", CVAR_USERINFO | CVAR_ARCHIVE );
	Cvar_Get( "other", "o", 0 );
	EXPECT_STREQ( Cvar_Userinfo(), "\\alpha\\a\\Mid\\m\\zeta\\z" );

	// Taken together these would add 950 characters. The string has to stay under MAX_INFO_STRING
	// and still be valid.
	for( int i = 0; i < 20; i++ )
		Cvar_Get( ( "fill" + std::to_string( i ) ).c_str(), std::string( 40, 'f' ).c_str(), CVAR_USERINFO );
	EXPECT_LT( strlen( Cvar_Userinfo() ), (size_t)MAX_INFO_STRING );
	EXPECT_TRUE( Info_Validate( Cvar_Userinfo() ) );

	cvar_t *savedVersion = versioncvar;
	versioncvar = Cvar_Get( "version", "1.00", CVAR_READONLY | CVAR_SERVERINFO );
	Cvar_Get( "abc", "1", CVAR_SERVERINFO );
	Cvar_Get( "sv_secret", "hunter2", CVAR_SERVERINFO | CVAR_CREDENTIAL );
	// The version leads although "abc" sorts before it, and the credential is left out despite its
	// server info flag.
	EXPECT_STREQ( Cvar_Serverinfo(), "\\version\\1.00\\abc\\1" );
	versioncvar = savedVersion;
}

TEST_F( CvarTest, ConsoleCommands ) {
	Cvar_Get( "a", "0", 0 );
	Cvar_Get( "b", "1", 0 );
	// The command stops at the first unknown name: "a" has already changed to 1, but "b" keeps its
	// 1 and is not toggled.
	EXPECT_EQ( Run( "toggle a missing b\n" ), "No such variable: \"missing\"\n" );
	EXPECT_EQ( Cvar_Integer( "a" ), 1 );
	EXPECT_EQ( Cvar_Integer( "b" ), 1 );
	EXPECT_EQ( Run( "toggle\n" ), "Usage: toggle <list of variables>\n" );
	// Resetting an unknown variable is silent, unlike toggling one.
	EXPECT_EQ( Run( "reset missing\n" ), "" );
	EXPECT_EQ( Run( "reset a\n" ), "" );
	EXPECT_EQ( Cvar_Integer( "a" ), 0 );
	EXPECT_EQ( Run( "reset\n" ), "usage: reset <variable>\n" );
	EXPECT_EQ( Run( "set a\n" ), "usage: set <variable> <value>\n" );
	EXPECT_EQ( Run( "setau a\n" ), "usage: setau <variable> <value>\n" );

	Run( "set fresh 1;seta arch 2;setu u 3;sets s 4;setas as 5;setau au 6\n" );
	struct { const char *name; cvar_flag_t flags; } cases[] = {
		{ "fresh", 0 }, { "arch", CVAR_ARCHIVE }, { "u", CVAR_USERINFO }, { "s", CVAR_SERVERINFO },
		{ "as", CVAR_ARCHIVE | CVAR_SERVERINFO }, { "au", CVAR_ARCHIVE | CVAR_USERINFO },
	};
	for( const auto &c : cases ) {
		ASSERT_NE( Cvar_Find( c.name ), nullptr ) << c.name;
		EXPECT_EQ( Cvar_Find( c.name )->flags, c.flags ) << c.name;
	}

	// Flags gained stay even when the set is refused.
	Cvar_Get( "prot", "1", CVAR_NOSET );
	EXPECT_EQ( Run( "seta prot 2\n" ), "prot is write protected.\n" );
	EXPECT_EQ( Cvar_Find( "prot" )->flags, CVAR_NOSET | CVAR_ARCHIVE );
}

TEST_F( CvarTest, ListingShowsFlagsAndHidesDeveloperVariables ) {
	Cvar_Get( "lst_a", "1", CVAR_ARCHIVE | CVAR_USERINFO | CVAR_CHEAT );
	Cvar_Get( "lst_b", "^2x", CVAR_SERVERINFO | CVAR_LATCH );
	Cvar_Get( "lst_c", "0", CVAR_READONLY | CVAR_LATCH );
	Cvar_Get( "lst_dev", "0", CVAR_DEVELOPER );
	// The columns are archive, user info, server info, write protection or latch, and cheat. In
	// the fourth, "-" wins over "L", as lst_c has both flags.
	EXPECT_EQ( Run( "cvarlist lst_*\n" ),
		"\nConsole variables:\n"
		"*U  C lst_a \"1\", default: \"1\"\n"
		"  SL  lst_b \"^2x^7\", default: \"^2x^7\"\n"
		"   -  lst_c \"0\", default: \"0\"\n"
		"3 variables\n" ) << "the count is of the variables listed";
	// A developer variable stays out of the list even when asked for by its full name.
	EXPECT_EQ( Run( "cvarlist LST_DEV\n" ), "\nConsole variables:\n0 variables\n" );

	EXPECT_EQ( Cvar_CompleteCountPossible( "lst_" ), 3 );
	// Only lst_a has CVAR_USERINFO, so it is the only entry. The list ends with a null pointer,
	// and the caller frees it.
	char **list = Cvar_CompleteBuildListUser( "lst" );
	ASSERT_NE( list, nullptr );
	EXPECT_STREQ( list[0], "lst_a" );
	EXPECT_EQ( list[1], nullptr );
	Mem_Free( list );
}

TEST_F( CvarTest, SecretsAreNeverShown ) {
	Run( "set rcon_password hunter2\n" );    // before its owner declares it
	cvar_t *pw = Cvar_Get( "rcon_password", "", 0 );
	// Neither the set nor the get passed this flag, so it comes from the variable's name.
	EXPECT_TRUE( pw->flags & CVAR_CREDENTIAL );
	Cvar_Get( "my_key", "hunter3", CVAR_CREDENTIAL | CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_FullSet( "my_key", "hunter3", CVAR_ARCHIVE, true );   // overwriting flags keeps the secret
	// The server has to run so that hunter4 stays pending: a latched secret must be hidden as well
	// as a current one.
	Com_SetServerState( SERVERSTATE_RUNNING );
	Cvar_Get( "latched_key", "x", CVAR_CREDENTIAL | CVAR_LATCH );
	std::string printed = Run( "rcon_password;my_key;cvarlist;set latched_key hunter4;latched_key\n" );
	for( const char *secret : { "hunter2", "hunter3", "hunter4" } )
		EXPECT_EQ( printed.find( secret ), std::string::npos ) << secret << " in " << printed;
	EXPECT_NE( printed.find( "\"rcon_password\" is \"(hidden)\"" ), std::string::npos ) << printed;
	EXPECT_EQ( std::string( Cvar_Userinfo() ).find( "hunter" ), std::string::npos );
}

// The archive run back through "exec" gives back exactly the same variables and runs nothing else.
TEST_F( CvarTest, ArchiveRoundTrip ) {
	StartFileSystem();
	// Static because a lambda passed as a plain function pointer can not capture a local. It is
	// cleared since a static keeps its count between runs.
	static int quits;
	quits = 0;
	// Stands in for the real command, so a value or name that breaks out of its quotes on the way
	// back is counted.
	Cmd_AddCommand( "quit", [] { quits++; } );

	struct { const char *name; const char *value; cvar_flag_t flags; bool archived; } cases[] = {
		{ "plain", "1", CVAR_ARCHIVE, true },
		{ "spaces", "a b  c", CVAR_ARCHIVE, true },
		{ "semicolon", "x;quit", CVAR_ARCHIVE, true },
		{ "comment", "// not a comment /* */", CVAR_ARCHIVE, true },
		{ "backslash", "dir\\", CVAR_ARCHIVE, true },
		{ "colours", "^1red^^", CVAR_ARCHIVE | CVAR_USERINFO, true },
		{ "sinfo", "s", CVAR_ARCHIVE | CVAR_SERVERINFO, true },
		{ "empty", "", CVAR_ARCHIVE, true },
		{ "quote", "a\"quit\"", CVAR_ARCHIVE, false },
		{ "newline", "a\nquit", CVAR_ARCHIVE, false },
		{ "n;quit", "v", CVAR_ARCHIVE, false },
		{ "edge", nullptr, CVAR_ARCHIVE, true },   // its line just fits
		{ "long", nullptr, CVAR_ARCHIVE, false },  // one more byte and the line would be cut
		{ "rcon_password", "hunter2", CVAR_ARCHIVE, false },
		{ "notarchived", "1", 0, false },
	};
	// Both names have four letters, so the lines differ by one byte. The edge line is 1022
	// characters before its line end: 11 up to the opening quote, 1010 of value and the closing
	// quote.
	const std::string edgeValue( 1010, 'e' ), longValue( 1011, 'l' );
	for( auto &c : cases ) {
		if( !c.value )
			c.value = !strcmp( c.name, "edge" ) ? edgeValue.c_str() : longValue.c_str();
		// Declared without the archive flag and with another default. Cvar_FullSet then adds the
		// flag and the real value.
		cvar_t *var = Cvar_Get( c.name, "default", c.flags & ~CVAR_ARCHIVE );
		ASSERT_NE( var, nullptr ) << c.name;
		Cvar_FullSet( c.name, c.value, c.flags, false );
	}
	Cvar_Get( "pending", "old", CVAR_ARCHIVE | CVAR_LATCH );
	// The server runs only for this set, which keeps "new" pending. The archive must hold the
	// pending value and not "old".
	Com_SetServerState( SERVERSTATE_RUNNING );
	Run( "set pending new\n" );
	Com_SetServerState( 0 );

	std::string printed;
	const std::string written = WriteGameFileWith( "vars.cfg", Cvar_WriteVariables, &printed );
	EXPECT_NE( printed.find( "quote not archived" ), std::string::npos ) << printed;
	EXPECT_NE( written.find( "setau colours \"^1red^^\"\r\n" ), std::string::npos ) << written;
	EXPECT_NE( written.find( "setas sinfo \"s\"\r\n" ), std::string::npos ) << written;
	EXPECT_NE( written.find( "seta pending \"new\"\r\n" ), std::string::npos ) << written;
	EXPECT_EQ( written.find( "hunter2" ), std::string::npos ) << written;

	// Each value is spoiled first, so a correct one afterwards can only have come from the file.
	for( const auto &c : cases )
		Cvar_ForceSet( c.name, "changed" );
	Run( "exec vars\n" );
	EXPECT_EQ( quits, 0 );
	for( const auto &c : cases ) {
		// A variable left out of the file keeps the spoiled value, which shows that the exec did
		// not touch it.
		const char *expected = c.archived ? c.value : "changed";
		EXPECT_STREQ( Cvar_String( c.name ), expected ) << c.name;
	}
}

} // namespace
