// Key names both ways, the binding commands, the toggle-console keys, the colour-escape
// dynamic variable and the binding block of the configuration file.
#include "support/client_fixture.h"

namespace {

// Drives the key code through console lines and direct calls, and checks the printed text, the
// stored bindings and the written file. Most tests pass a line to Run and then read the effect
// back through Key_GetBindingBuf, Key_IsToggleConsole or the text that Run returns. Commands and
// calls work on the same bindings, so the order of the lines within a test matters.
class Keys : public ClientFixture {};

TEST_F( Keys, NamesReadBothWays ) {
	struct Case {
		int key;
		const char *name;
	};
	// Not an exact mirror of the second table: 59 prints as ";" but is also read as SEMICOLON, and
	// 163 prints as NUMLOCK but is read as kp_numlock. -1 has a text of its own, apart from
	// numbers that have no name.
	static const Case toString[] = {
		{ 32, "SPACE" }, { 97, "a" }, { 59, ";" }, { 129, "SCROLLLOCK" }, { 163, "NUMLOCK" }, { 246, "<UNKNOWN KEYNUM>" },
		{ -1, "<KEY NOT FOUND>" }, { 200, "MOUSE1" }, { 243, "AUX32" }, { 130, "PAUSE" }, { 0, "<UNKNOWN KEYNUM>" },
	};
	for( const Case &c : toString )
		EXPECT_STREQ( Key_KeynumToString( c.key ), c.name ) << c.key;

	// Longer names match in any case, so mouse1 and MOUSE1 both give 200, while the single letter
	// "A" keeps its own code 65 and is not folded to 97.
	static const Case fromString[] = {
		{ 65, "A" }, { 200, "mouse1" }, { 200, "MOUSE1" }, { -1, "" }, { 129, "SCROLLOCK" }, { 163, "kp_numlock" },
		{ 59, "SEMICOLON" }, { 34, "DOUBLEQUOTE" }, { -1, "NOSUCHKEY" }, { 181, "KP_EQUAL" }, { 245, "MWHEELDOWN" },
	};
	for( const Case &c : fromString )
		EXPECT_EQ( Key_StringToKeynum( c.name ), c.key ) << c.name;
	EXPECT_EQ( Key_StringToKeynum( nullptr ), -1 );
}

TEST_F( Keys, BindPrintsAndJoinsItsArguments ) {
	EXPECT_EQ( Run( "bind\n" ), "bind <key> [command] : attach a command to a key\n" );
	EXPECT_EQ( Run( "bind nosuchkey x\n" ), "\"nosuchkey\" isn't a valid key\n" );
	EXPECT_EQ( Run( "bind F1\n" ), "\"F1\" is not bound\n" );
	// The three spaces come back as one, because the arguments are joined again with single
	// spaces.
	Run( "bind F1 say hello   there\n" );
	EXPECT_STREQ( Key_GetBindingBuf( K_F1 ), "say hello there" );
	// The reply repeats the name as typed, while bindlist prints the key's own spelling, F1.
	EXPECT_EQ( Run( "bind f1\n" ), "\"f1\" = \"say hello there\"\n" );
	EXPECT_EQ( Run( "bindlist\n" ), "F1 \"say hello there\"\n" );

	EXPECT_EQ( Run( "unbind\n" ), "unbind <key> : remove commands from a key\n" );
	EXPECT_EQ( Run( "unbind nosuchkey\n" ), "\"nosuchkey\" isn't a valid key\n" );
	Run( "unbind F1\n" );
	EXPECT_EQ( Key_GetBindingBuf( K_F1 ), nullptr );

	Run( "bind a +forward\nbind b +back\nunbindall\n" );
	EXPECT_EQ( Key_GetBindingBuf( 'a' ), nullptr );
	EXPECT_EQ( Key_GetBindingBuf( 'b' ), nullptr );
	// Numbers out of range answer null just as an unbound key does, so callers cannot tell the two
	// apart.
	EXPECT_EQ( Key_GetBindingBuf( 256 ), nullptr );
	EXPECT_EQ( Key_GetBindingBuf( -1 ), nullptr );
}

TEST_F( Keys, TheToggleConsoleKeysFollowTheirBindings ) {
	EXPECT_TRUE( Key_IsToggleConsole( '`' ) );
	EXPECT_TRUE( Key_IsToggleConsole( '~' ) );
	EXPECT_FALSE( Key_IsToggleConsole( K_F12 ) );
	EXPECT_FALSE( Key_IsToggleConsole( -1 ) );

	// The mixed case matters: the binding counts as the toggle command however it is spelled.
	Run( "bind F12 ToggleConsole\n" );
	EXPECT_TRUE( Key_IsToggleConsole( K_F12 ) );
	EXPECT_FALSE( Key_IsToggleConsole( '`' ) ) << "once a key is bound, the back-quote loses the role";
	EXPECT_TRUE( Key_IsNonPrintable( K_F12 ) );

	Run( "bind F12 screenshot\n" );
	EXPECT_TRUE( Key_IsToggleConsole( '`' ) ) << "rebinding the only toggle key gives the role back";
	// Two keys hold the role here. Unbinding one must not bring the back-quote back while F11
	// still has it.
	Run( "bind F12 toggleconsole\nbind F11 toggleconsole\nunbind F12\n" );
	EXPECT_TRUE( Key_IsToggleConsole( K_F11 ) );
	EXPECT_FALSE( Key_IsToggleConsole( '`' ) );
}

TEST_F( Keys, TheColourEscapeTakesOneCharacterThatIsNoLetterOrDigit ) {
	EXPECT_EQ( Run( "key_colorEscape\n" ), "\"key_colorEscape\" is \"$\"\n" );
	// A letter, a digit, two characters and nothing. The value is sent in quotes so that the empty
	// one still counts as an argument.
	for( const char *refused : { "a", "7", "##", "" } ) {
		Run( std::string( "key_colorEscape \"" ) + refused + "\"\n" );
		EXPECT_EQ( Run( "key_colorEscape\n" ), "\"key_colorEscape\" is \"$\"\n" ) << refused;
	}
	Run( "key_colorEscape #\n" );
	EXPECT_EQ( Run( "key_colorEscape\n" ), "\"key_colorEscape\" is \"#\"\n" );
}

static void WriteBindings( int file ) {
	Key_WriteBindings( file );
}

TEST_F( Keys, BindingsAreWrittenSoThatTheyReadBack ) {
	StartFileSystem();
	Key_SetBinding( 'a', "+forward" );
	Key_SetBinding( ';', "say hi" );
	Key_SetBinding( '"', "echo quote" );
	Key_SetBinding( K_MOUSE1, "+attack" );
	Key_SetBinding( K_F5, "" );                     // empty: not written
	Key_SetBinding( K_F6, "echo \"a\"" );           // would not read back
	Key_SetBinding( K_MOUSE1DBLCLK, "echo double" ); // a key without a name
	std::string printed;
	const std::string file = WriteGameFileWith( "keys.cfg", WriteBindings, &printed );
	// Lines come in rising key number (34, 59, 97, 200), not in the order of the calls above. The
	// quote and the semicolon are written by name, since the bare characters have a meaning to the
	// command parser.
	EXPECT_EQ( file,
		"unbindall\r\n"
		"bind DOUBLEQUOTE \"echo quote\"\r\n"
		"bind SEMICOLON \"say hi\"\r\n"
		"bind a \"+forward\"\r\n"
		"bind MOUSE1 \"+attack\"\r\n" );
	// 143 is F6, whose inner quotes would end the quoted command early; 246 is the double click,
	// which has no name to write.
	EXPECT_NE( printed.find( "binding of key 143 not archived" ), std::string::npos ) << printed;
	EXPECT_NE( printed.find( "binding of key 246 not archived" ), std::string::npos ) << printed;

	// The old bindings are still in memory, so only the unbindall at the top of the file makes
	// this a test of what was written.
	Run( "exec keys.cfg\n" );
	EXPECT_STREQ( Key_GetBindingBuf( ';' ), "say hi" );
	EXPECT_STREQ( Key_GetBindingBuf( '"' ), "echo quote" );
	EXPECT_STREQ( Key_GetBindingBuf( 'a' ), "+forward" );
	EXPECT_EQ( Key_GetBindingBuf( K_F6 ), nullptr ) << "unbindall ran first";
}

TEST_F( Keys, ShutdownUnbindsAndRemovesTheCommands ) {
	Run( "bind x echo\n" );
	Key_Shutdown();
	EXPECT_EQ( Key_GetBindingBuf( 'x' ), nullptr );
	EXPECT_FALSE( Cmd_Exists( "bind" ) );
	EXPECT_FALSE( Cmd_Exists( "bindlist" ) );
	Key_Shutdown(); // a second time does nothing
	// Starting again after two shutdowns must register the commands anew.
	Key_Init();
	EXPECT_TRUE( Cmd_Exists( "unbindall" ) );
}

}  // namespace
