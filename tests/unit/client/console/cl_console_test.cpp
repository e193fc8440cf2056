// Opening and closing the console, clearing it and dumping it to a file.
#include "support/client_fixture.h"
#include "client/console/cl_console_local.h"

namespace {

// Drives the console through its commands and entry points, then checks the client state they
// change: key destination, edit line, scroll position and registered commands. The dump tests
// start the file system first and read the written file back to compare it. The shutdown test
// starts the console again at its end.
class Console : public ClientFixture {};

TEST_F( Console, ToggleOpensAndReturnsToTheDestinationBefore ) {
	cls.key_dest = KEYDEST_MENU;
	cls.disable_screen = 1;
	// Index 0 holds the prompt, so typed text begins at 1 and an emptied line reads "]".
	key_lines[edit_line][1] = 'x';
	key_lines[edit_line][2] = 0;
	con.times[0] = 5;
	Run( "toggleconsole\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_CONSOLE );
	EXPECT_EQ( cls.old_key_dest, KEYDEST_MENU );
	EXPECT_EQ( cls.disable_screen, 0u ) << "the console brings the screen back";
	EXPECT_STREQ( key_lines[edit_line], "]" );
	EXPECT_EQ( con.times[0], 0 );
	Run( "toggleconsole\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );

	// In these connecting states the toggle is refused, so the menu keeps the keys.
	for( clstate_t state : { CLSTATE_GETTICKET, CLSTATE_CONNECTING, CLSTATE_CONNECTED } ) {
		cls.state = state;
		Run( "toggleconsole\n" );
		EXPECT_EQ( cls.key_dest, KEYDEST_MENU ) << state;
	}
}

TEST_F( Console, CloseShutsTheViewAndTheLine ) {
	scr_con_current = 0.5f;
	key_lines[edit_line][1] = 'x';
	Con_Close();
	EXPECT_EQ( scr_con_current, 0 );
	EXPECT_STREQ( key_lines[edit_line], "]" );
}

TEST_F( Console, ClearEmptiesTheScrollBack ) {
	Con_Print( "a\nb\n" );
	// Scrolled back first, to show that clear resets the position along with the lines.
	con.display = 1;
	Run( "clear\n" );
	EXPECT_EQ( con.numlines, 0 );
	EXPECT_EQ( con.display, 0 );
}

TEST_F( Console, DumpWritesTheScrollBackOldestFirst ) {
	StartFileSystem();
	EXPECT_EQ( Run( "condump\n" ), "usage: condump <filename>\n" );
	EXPECT_EQ( Run( "condump ../outside\n" ), "Invalid filename.\n" );
	EXPECT_EQ( Run( "condump /abs\n" ), "Invalid filename.\n" );
	Run( "clear\n" );
	Con_Print( "first\n^1second\n" );
	// The backslash becomes a slash and the missing extension becomes .txt; colour codes are
	// written unchanged and lines end in CR LF.
	EXPECT_EQ( Run( "condump logs\\today\n" ), "Dumped console text: logs/today.txt\n" );
	EXPECT_EQ( Load( "logs/today.txt" ), "first\r\n^1second\r\n" );
	Run( "condump kept.log\n" );
	EXPECT_NE( Load( "kept.log" ), "<missing>" ) << "a text extension stays";
}

TEST_F( Console, DumpWritesOnlyATextFile ) {
	StartFileSystem();
	for( const char *name : { "autoexec.cfg", "zzz.pk3", "cgame_x86_64.so", "demos/x.ad15" } ) {
		EXPECT_EQ( Run( va( "condump %s\n", name ) ), va( "condump: %s is not a text file name (.txt or .log)\n", name ) );
		// A refused name must leave no file behind, not even an empty one.
		EXPECT_EQ( Load( name ), "<missing>" ) << name;
	}
}

TEST_F( Console, ShutdownRemovesTheCommands ) {
	Con_Print( "x\n" );
	Con_Shutdown();
	EXPECT_FALSE( Cmd_Exists( "condump" ) );
	EXPECT_FALSE( Cmd_Exists( "toggleconsole" ) );
	EXPECT_FALSE( Con_Initialized() );
	// Has to run between shutdown and init, while there is no console to take the key.
	Con_KeyDown( K_ENTER ); // does nothing before the console starts
	Con_Init();
	EXPECT_TRUE( Cmd_Exists( "messagemode2" ) );
}

}  // namespace
