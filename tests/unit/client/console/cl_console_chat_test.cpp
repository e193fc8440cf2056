// The chat line: opening it, typing, sending to everybody or the team, paste with a line break,
// and the message-mode setting the client game reads.
#include "support/client_fixture.h"
#include "client/console/cl_console_local.h"
#include "client/input/cl_input_local.h"

namespace {

// Drives the chat line through its key and character events and checks the text, cursor and
// destination it leaves, and the command it sends. The fixture puts the client in the active state
// and registers say and say_team as empty commands. Command capture is on while a test types, so a
// sent line lands in fakeclient::commands, and off only while a messagemode command opens the
// line.
static void Noop( void ) {
}

class ConsoleChat : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		cls.state = CLSTATE_ACTIVE;
		Cmd_AddCommand( "say", Noop );
		Cmd_AddCommand( "say_team", Noop );
		fakeclient::captureCommands = true;
	}
	static void Type( const char *text ) {
		for( const char *p = text; *p; p++ )
			Con_MessageCharEvent( *p );
	}
	// Capture is off around Run so that the command takes effect instead of being recorded; it is
	// back on before the test types.
	static void Open( const char *command ) {
		fakeclient::captureCommands = false;
		Run( command );
		fakeclient::captureCommands = true;
	}
};

TEST_F( ConsoleChat, MessageModesOpenTheLineOnlyWhenActive ) {
	Open( "messagemode\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MESSAGE );
	EXPECT_FALSE( chat_team );
	EXPECT_STREQ( Cvar_String( "con_messageMode" ), "1" );
	Con_MessageKeyDown( K_ESCAPE );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	EXPECT_STREQ( Cvar_String( "con_messageMode" ), "0" );

	Open( "messagemode2\n" );
	EXPECT_TRUE( chat_team );
	EXPECT_STREQ( Cvar_String( "con_messageMode" ), "2" );
	Con_MessageKeyDown( K_ESCAPE );

	cls.state = CLSTATE_DISCONNECTED;
	Open( "messagemode\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	Cmd_RemoveCommand( "say_team" );
	Open( "messagemode2\n" );
	EXPECT_FALSE( chat_team ) << "no team chat without a say_team command";
}

TEST_F( ConsoleChat, EnterSendsAndEscapeDiscards ) {
	Open( "messagemode\n" );
	// The message travels inside double quotes, so quotes typed in it turn into single ones;
	// otherwise they would end the argument early.
	Type( "hello \"you\"" );
	Con_MessageKeyDown( K_ENTER );
	EXPECT_EQ( fakeclient::commands, "say \"hello 'you'\"\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	EXPECT_EQ( chat_bufferlen, 0 );

	fakeclient::commands.clear();
	Open( "messagemode\n" );
	Type( "to the team" );
	// The line was opened for everybody, so the team command can come only from the held key.
	keydown[K_CTRL] = true;
	Con_MessageKeyDown( KP_ENTER );
	keydown[K_CTRL] = false;
	EXPECT_EQ( fakeclient::commands, "say_team \"to the team\"\n" ) << "CTRL sends to the team";

	fakeclient::commands.clear();
	Open( "messagemode\n" );
	Type( "never sent" );
	Con_MessageKeyDown( K_ESCAPE );
	Con_MessageKeyDown( K_ENTER );
	EXPECT_EQ( fakeclient::commands, "" );
}

TEST_F( ConsoleChat, EditingMovesOverCharacters ) {
	Open( "messagemode\n" );
	Type( "abc" );
	// From "abc" with the cursor at 0, one step right and a delete take out b; backspace then
	// takes out a and leaves the cursor at 0 before c.
	Con_MessageKeyDown( K_HOME );
	EXPECT_EQ( chat_linepos, 0 );
	Con_MessageKeyDown( K_RIGHTARROW );
	Con_MessageKeyDown( K_DEL );
	EXPECT_STREQ( chat_buffer, "ac" );
	EXPECT_EQ( chat_bufferlen, 2 );
	Con_MessageKeyDown( K_BACKSPACE );
	EXPECT_STREQ( chat_buffer, "c" );
	EXPECT_EQ( chat_linepos, 0 );
	Con_MessageKeyDown( K_BACKSPACE );
	EXPECT_STREQ( chat_buffer, "c" ) << "nothing before the start";
	// Character 5 (Ctrl+E) goes to the end of the line and 12 (Ctrl+L) empties it.
	Con_MessageCharEvent( 5 );
	EXPECT_EQ( chat_linepos, 1 );
	Con_MessageCharEvent( 12 );
	EXPECT_EQ( chat_bufferlen, 0 );
	for( int i = 0; i < 300; i++ )
		Con_MessageCharEvent( 'x' );
	EXPECT_EQ( chat_bufferlen, 255 );
}

TEST_F( ConsoleChat, PastingALineBreakSendsTheFirstLineAtOnce ) {
	Open( "messagemode2\n" );
	fakeclient::clipboard = "first line\nsecond line";
	// The typed character shows that the paste joins the text already there, and that both are
	// sent together.
	Type( ">" );
	Con_MessageCharEvent( 22 );
	EXPECT_EQ( fakeclient::commands, "say_team \">first line\"\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	EXPECT_EQ( chat_bufferlen, 0 ) << "the rest is dropped";

	Open( "messagemode\n" );
	fakeclient::clipboard = "one line";
	Con_MessageCharEvent( 22 );
	EXPECT_STREQ( chat_buffer, "one line" );
	EXPECT_EQ( chat_linepos, 8 );
}

}  // namespace
