// The menu over a match takes the keys from the game and gives them back (resume, Escape, ready in
// the warmup, join, spectate, disconnect), and the boxes that say why a connection failed or what
// a message is, with the reconnect and the password they offer.
#include "support/ui_layer_env.h"
#include "qcommon/net/snap.h"

namespace {

class GamePagesGL : public UILayerGL {
protected:
	// The layer in a match, the game having the keys, one frame drawn.
	void StartInMatch() {
		StartLayer();
		CL_UIModule_ForceMenuOff();   // as the client does when the match begins
		SetState( CLSTATE_ACTIVE );
		cls.key_dest = KEYDEST_GAME;
		Frame();
	}
	// A box's line, centred, from its first row (lines of 14 with half a line between them).
	static int BoxLine( int line ) { return kRowTop + line * 20 + 6; }
};

TEST_F( GamePagesGL, EscapeInAMatchOpensTheSmallMenuWhichGivesTheKeysBack ) {
	StartInMatch();
	EXPECT_EQ( SelectedRow( Frame() ), -1 ) << "over the match nothing is drawn";
	Run( "menu_open game" );   // what the client game's Escape runs
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Menu" ) );
	EXPECT_TRUE( CentredTextAt( frame, RowCentre( 0 ), "Resume" ) );
	Key( K_ESCAPE );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	EXPECT_EQ( SelectedRow( Frame() ), -1 );

	// resume by Enter; settings and back to this menu, not to the game
	Run( "menu_open game" );
	Key( K_ENTER );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	Run( "menu_open game" );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_ENTER } );
	EXPECT_TRUE( TitleIs( Frame(), "Settings" ) );
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Menu" ) );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );

	Keys( { K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "disconnect" } );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME ) << "the menu closed before the disconnect";
	Run( "menu_open game" );
	Keys( { K_UPARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "quit" } );

	// a player enters as a spectator: the game's commands join and leave the match
	Run( "menu_open game" );
	Keys( { K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "cmd join" } );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	Run( "menu_open game" );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "cmd spec" } );
}

// In the warmup the client game opens the menu with Ready for a player; otherwise it has none.
TEST_F( GamePagesGL, TheWarmupsMenuHasReady ) {
	StartInMatch();
	Run( "menu_open game ready 1" );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( CentredTextAt( frame, RowCentre( 1 ), "Ready" ) );
	EXPECT_TRUE( CentredTextAt( frame, RowCentre( 2 ), "Join the match" ) );
	Keys( { K_DOWNARROW, K_ENTER } );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "cmd ready" } );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME ) << "the menu closed";

	Run( "menu_open game" );
	EXPECT_TRUE( CentredTextAt( Frame(), RowCentre( 1 ), "Join the match" ) );
}

TEST_F( GamePagesGL, EscapeInTheMatchsFirstFrameTakesTheKeysToo ) {
	StartLayer();
	CL_UIModule_ForceMenuOff();
	SetState( CLSTATE_ACTIVE );   // and no frame drawn since
	cls.key_dest = KEYDEST_GAME;
	Run( "menu_open game" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	Key( K_ESCAPE );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
}

TEST_F( GamePagesGL, AMatchThatEndsUnderTheMenuLeavesTheMainMenu ) {
	StartInMatch();
	Run( "menu_open game" );
	SetState( CLSTATE_DISCONNECTED );
	cls.key_dest = KEYDEST_MENU;
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Ardvex" ) );
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "no match to resume";
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
}

TEST_F( GamePagesGL, TheErrorBoxSaysWhyAndOffersAReconnect ) {
	StartLayer();
	char server[] = "127.0.0.1:44400";
	cls.servername = server;
	CL_ConnectFailedMenu( 0, DROP_TYPE_GENERAL, "Server is full" );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Connection" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 0 ), "Could not connect to 127.0.0.1:44400" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 1 ), "Server is full" ) );
	Key( K_ENTER );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "reconnect" } );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// a server that wants no reconnect offers only OK
	CL_ConnectFailedMenu( 1, DROP_TYPE_NORECONNECT, "Kicked" );
	frame = Frame();
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 0 ), "Disconnected from 127.0.0.1:44400" ) );
	Key( K_ENTER );
	EXPECT_TRUE( Commands().empty() );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// a password is asked for, set and sent with the reconnect
	Cvar_Get( "password", "", CVAR_USERINFO );
	CL_ConnectFailedMenu( 0, DROP_TYPE_PASSWORD, "Incorrect password" );
	Type( "s3cret" );
	Key( K_ENTER );
	EXPECT_EQ( std::string( Cvar_String( "password" ) ), "s3cret" );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "reconnect" } );
	cls.servername = nullptr;
}

TEST_F( GamePagesGL, TheMessageBoxShowsItsLinesUntilOk ) {
	StartLayer();
	Run( "menu_msgbox \"Version 1.01 of Ardvex is available\" \"See the web site\"" );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TitleIs( frame, "Message" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 0 ), "Version 1.01 of Ardvex is available" ) );
	EXPECT_TRUE( CentredTextAt( frame, BoxLine( 1 ), "See the web site" ) );
	Key( K_ENTER );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// over a match the box closes into the game
	CL_UIModule_ForceMenuOff();
	SetState( CLSTATE_ACTIVE );
	cls.key_dest = KEYDEST_GAME;
	Frame();
	Run( "menu_msgbox \"A line\"" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	Key( K_ENTER );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
}

}  // namespace
