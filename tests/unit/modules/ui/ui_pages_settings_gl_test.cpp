// The settings pages: the volume applies at once, the video mode and fullscreen wait for their
// restart, after which Settings comes back; the mode list stops at its ends; the main actions
// without a key get their defaults at every start, and their bindings are taken from the next
// key pressed (a third key replaces the two), kept by Escape, cleared and reset.
#include "support/ui_layer_env.h"

namespace {

class SettingsGL : public UILayerGL {
protected:
	static std::string BindingOf( const char *key ) {
		const char *binding = Key_GetBindingBuf( Key_StringToKeynum( key ) );
		return binding ? binding : "";
	}
	static int KeysBoundTo( const std::string &command ) {
		int n = 0;
		for( int key = 0; key < 256; key++ ) {
			const char *binding = Key_GetBindingBuf( key );
			n += binding && command == binding;
		}
		return n;
	}
};

TEST_F( SettingsGL, TheVolumeAppliesAtOnceAndTheVideoModeOnItsRestart ) {
	Cvar_Get( "s_volume", "0.8", CVAR_ARCHIVE );
	Cvar_Get( "vid_mode", "3", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	Cvar_Get( "vid_fullscreen", "0", CVAR_ARCHIVE );
	StartLayer();
	Run( "menu_open settings" );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_LEFTARROW } );
	EXPECT_EQ( std::string( Cvar_String( "s_volume" ) ), "0.75" );

	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TextAt( frame, kColumnX + kColumnW - 8 - 9 * 7, RowCentre( 3 ) - 6, "640 x 480" ) ) << "mode 3";
	Keys( { K_DOWNARROW, K_RIGHTARROW, K_DOWNARROW, K_RIGHTARROW } );
	EXPECT_EQ( std::string( Cvar_String( "vid_mode" ) ), "3" ) << "a mode waits for Apply";
	EXPECT_EQ( std::string( Cvar_String( "vid_fullscreen" ) ), "0" );
	EXPECT_TRUE( Commands().empty() );
	// no frame in between: the client's video check would see the fullscreen change at once, and
	// without it the window layer asks for a restart of its own at the frame's end
	CL_UIModule_Keydown( K_DOWNARROW );
	CL_UIModule_Keydown( K_ENTER );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "vid_restart" } );
	EXPECT_EQ( std::string( Cvar_String( "vid_fullscreen" ) ), "1" );
	Cvar_GetLatchedVars( CVAR_LATCH_VIDEO );
	EXPECT_EQ( std::string( Cvar_String( "vid_mode" ) ), "4" ) << "800 x 600, latched for the restart";
}

TEST_F( SettingsGL, AFirstStartBindsTheMainActionsAndALaterOneKeepsThePlayers ) {
	StartLayer();
	EXPECT_EQ( BindingOf( "w" ), "+forward" );
	EXPECT_EQ( BindingOf( "MOUSE1" ), "+attack" );
	EXPECT_EQ( BindingOf( "SPACE" ), "+moveup" );
	EXPECT_EQ( BindingOf( "TAB" ), "+scores" );
	CL_UIModule_Shutdown();

	Run( "unbindall" );
	Run( "bind x +forward" );
	Run( "bind a \"say hi\"" );
	CL_UIModule_Init();
	EXPECT_EQ( BindingOf( "w" ), "" ) << "an action with a key of the player's own keeps it alone";
	EXPECT_EQ( KeysBoundTo( "+forward" ), 1 );
	// every other action without a key gets its defaults, on keys nobody else has
	EXPECT_EQ( BindingOf( "MOUSE1" ), "+attack" );
	EXPECT_EQ( BindingOf( "SPACE" ), "+moveup" );
	EXPECT_EQ( BindingOf( "s" ), "+back" );
	EXPECT_EQ( BindingOf( "a" ), "say hi" );
	EXPECT_EQ( BindingOf( "LEFTARROW" ), "+moveleft" );
}

// The arrows move as W A S D do; the wheel, E and Q step through the weapons and 1 to 9 pick one.
TEST_F( SettingsGL, TheArrowsMoveAndTheNumberKeysPickWeapons ) {
	StartLayer();
	const struct {
		const char *key, *command;
	} defaults[] = {
		{ "UPARROW", "+forward" }, { "DOWNARROW", "+back" }, { "LEFTARROW", "+moveleft" },
		{ "RIGHTARROW", "+moveright" }, { "MWHEELDOWN", "weapnext" }, { "e", "weapnext" },
		{ "MWHEELUP", "weapprev" }, { "q", "weapprev" },
	};
	for( const auto &d : defaults )
		EXPECT_EQ( BindingOf( d.key ), d.command ) << d.key;
	for( int n = 1; n <= 9; n++ )
		EXPECT_EQ( BindingOf( std::to_string( n ).c_str() ), "use " + std::to_string( n ) );

	// listed on the bindings page, the rocket launcher with its key
	Run( "menu_open bindings" );
	for( int i = 0; i < 14; i++ )
		Key( K_DOWNARROW );
	Keys( { K_ENTER, '0' } );
	EXPECT_EQ( BindingOf( "0" ), "use 5" ) << "the row of the rocket launcher";
}

// A step past either end of the mode list would jump from its first entry (the custom size when
// in use, else the smallest mode) to the largest multi-screen mode.
TEST_F( SettingsGL, TheModeListStopsAtItsEnds ) {
	const struct {
		const char *mode;
		int key;
		const char *shown;
	} ends[] = {
		{ "0", K_LEFTARROW, "< 320 x 240 >" },
		{ "32", K_RIGHTARROW, "< 6144 x 1536 >" },
	};
	for( const auto &end : ends ) {
		SCOPED_TRACE( end.mode );
		Cvar_ForceSet( "vid_mode", end.mode );
		Cvar_Get( "vid_mode", end.mode, CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
		StartLayer();
		Run( "menu_open settings" );
		Keys( { K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, end.key } );
		const int width = (int)strlen( end.shown ) * 7;
		EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - width, RowCentre( 3 ) - 6, end.shown ) );
		Keys( { K_DOWNARROW, K_DOWNARROW, K_ENTER } );
		EXPECT_EQ( Commands(), std::vector<std::string>{ "vid_restart" } );
		Cvar_GetLatchedVars( CVAR_LATCH_VIDEO );
		EXPECT_EQ( std::string( Cvar_String( "vid_mode" ) ), end.mode ) << "a step past the end stays on it";
		CL_UIModule_Shutdown();
	}

	// the other choices still wrap around: left from "No" is "Yes"
	Cvar_Get( "m_pitch", "0.022", CVAR_ARCHIVE );
	StartLayer();
	Run( "menu_open settings" );
	Keys( { K_DOWNARROW, K_LEFTARROW } );
	EXPECT_LT( Cvar_Value( "m_pitch" ), 0.0f ) << "Invert mouse";
}

// Apply restarts the video, which reloads this layer: Settings comes back, over the main menu
// when disconnected and over the menu of the match in one, which offers what it did.
TEST_F( SettingsGL, ApplyingTheVideoModeComesBackToSettings ) {
	const struct {
		int state;
		const char *open;
		int downs;          // to Settings
		const char *row1;   // what the menu of the match offers below Resume
	} cases[] = {
		{ CLSTATE_DISCONNECTED, "menu_open settings", 0, nullptr },
		{ CLSTATE_ACTIVE, "menu_open game team 1", 2, "Spectate" },             // a player
		{ CLSTATE_ACTIVE, "menu_open game team 0 teams 1", 3, "Join ALPHA" },   // a spectator of a team game
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.open );
		StartLayer( c.state );
		Run( c.open );
		for( int i = 0; i < c.downs; i++ )
			Key( K_DOWNARROW );
		if( c.downs )
			Key( K_ENTER );
		ASSERT_TRUE( TitleIs( Frame(), "Settings" ) );
		Keys( { K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_ENTER } );
		ASSERT_EQ( Commands(), std::vector<std::string>{ "vid_restart" } );

		// the restart as the client makes it
		CL_UIModule_Shutdown();
		CL_UIModule_Init();
		if( c.state == CLSTATE_ACTIVE )
			CL_UIModule_ForceMenuOff();
		else
			Cmd_ExecuteString( "menu_force 1" );
		EXPECT_TRUE( TitleIs( Frame(), "Settings" ) );
		Key( K_ESCAPE );
		const std::vector<RefPixel> under = Frame();
		EXPECT_TRUE( TitleIs( under, c.state == CLSTATE_ACTIVE ? "Menu" : "Ardvex" ) );
		if( c.row1 ) {
			EXPECT_TRUE( CentredTextAt( under, RowCentre( 1 ), c.row1 ) ) << "still the menu it was";
		}

		// a later restart, not asked for by Settings, leaves the menus alone
		CL_UIModule_Shutdown();
		CL_UIModule_Init();
		Cmd_ExecuteString( "menu_force 1" );
		EXPECT_FALSE( TitleIs( Frame(), "Settings" ) );
		CL_UIModule_Shutdown();
	}
}

TEST_F( SettingsGL, TheNextKeyPressedIsBoundAndEscapeKeepsTheBinding ) {
	StartLayer();
	Run( "menu_open bindings" );
	ASSERT_EQ( KeysBoundTo( "+forward" ), 2 ) << "w and the up arrow";

	Keys( { K_ENTER, 'i' } );
	EXPECT_EQ( BindingOf( "i" ), "+forward" );
	EXPECT_EQ( KeysBoundTo( "+forward" ), 1 ) << "a third key replaces the two";
	Keys( { K_ENTER, 'k' } );
	EXPECT_EQ( KeysBoundTo( "+forward" ), 2 ) << "a second key joins the first";
	Keys( { K_ENTER, K_ESCAPE } );
	EXPECT_EQ( KeysBoundTo( "+forward" ), 2 ) << "Escape keeps them";
	EXPECT_TRUE( TitleIs( Frame(), "Key bindings" ) ) << "and stays on the page";
	Keys( { K_ENTER, '`' } );
	EXPECT_EQ( BindingOf( "`" ), "" ) << "the console key stays the console's";
	// more than two bound by the console all make way for the new one
	Run( "bind j +forward" );
	Keys( { K_ENTER, 'u' } );
	EXPECT_EQ( KeysBoundTo( "+forward" ), 1 );
	EXPECT_EQ( BindingOf( "u" ), "+forward" );

	// a key bound elsewhere moves: the mouse's second button leaves Dash for Jump
	Keys( { K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_DOWNARROW } );
	Key( K_ENTER );
	Key( K_MOUSE2 );
	EXPECT_EQ( BindingOf( "MOUSE2" ), "+moveup" );
	EXPECT_EQ( KeysBoundTo( "+special" ), 1 );
	EXPECT_TRUE( TitleIs( Frame(), "Key bindings" ) ) << "the right button was taken as a key, not as Back";

	Key( K_BACKSPACE );
	EXPECT_EQ( KeysBoundTo( "+moveup" ), 0 );

	Key( K_END );
	Keys( { K_UPARROW, K_ENTER } );
	EXPECT_EQ( BindingOf( "SPACE" ), "+moveup" ) << "Reset to defaults";
	EXPECT_EQ( BindingOf( "u" ), "" );
	EXPECT_EQ( KeysBoundTo( "+forward" ), 2 );
}

}  // namespace
