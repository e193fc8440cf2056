// The settings pages: the volume applies at once, the video mode and fullscreen wait for their
// restart; the bindings of the main actions are made on a first start, taken from the next key
// pressed (a third key replaces the two), kept by Escape, cleared and reset.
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
	CL_UIModule_Init();
	EXPECT_EQ( BindingOf( "w" ), "" ) << "one binding of the player's own is a configuration";
	EXPECT_EQ( KeysBoundTo( "+forward" ), 1 );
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
