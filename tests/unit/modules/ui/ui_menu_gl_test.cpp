// The menu machinery of our interface layer through the bridge's key and mouse calls: the
// selection by arrows, wheel and hovering, pages opened by Enter or a click and left by Escape or
// the right button, values stepped by keys and clicks, typed fields, and long pages that scroll.
#include "support/ui_layer_env.h"

namespace {

using MenuGL = UILayerGL;

TEST_F( MenuGL, KeysMoveTheSelectionOpenPagesAndGoBack ) {
	StartLayer();
	Keys( { K_DOWNARROW, K_DOWNARROW, K_DOWNARROW } );
	EXPECT_EQ( SelectedRow( Frame() ), 3 );
	Keys( { K_UPARROW, K_UPARROW, K_UPARROW, K_UPARROW } );
	EXPECT_EQ( SelectedRow( Frame() ), 5 ) << "up from the first row wraps to the last";
	Key( K_TAB );
	EXPECT_EQ( SelectedRow( Frame() ), 0 ) << "Tab steps down, wrapping";
	Keys( { K_END } );
	EXPECT_EQ( SelectedRow( Frame() ), 5 );
	Keys( { K_HOME, KP_DOWNARROW, K_MWHEELDOWN } );
	EXPECT_EQ( SelectedRow( Frame() ), 2 ) << "the keypad's arrow and the wheel step too";

	Keys( { K_HOME, K_ENTER } );
	EXPECT_TRUE( TitleIs( Frame(), "Local match" ) );
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );
	EXPECT_EQ( SelectedRow( Frame() ), 0 ) << "the page it came from keeps its selection";
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "without a match there is nothing under the main menu";

	Keys( { K_UPARROW, K_UPARROW, KP_ENTER } );
	EXPECT_TRUE( TitleIs( Frame(), "Settings" ) );
	Key( K_MOUSE2 );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "the right button goes back";
	EXPECT_TRUE( Commands().empty() ) << "moving about runs nothing";
}

TEST_F( MenuGL, TheMouseSelectsWhatItIsOverAndClicksActivate ) {
	StartLayer();
	MoveTo( 200, RowCentre( 3 ) );
	EXPECT_EQ( SelectedRow( Frame() ), 3 );
	MoveTo( 200, RowCentre( 3 ) + kRowHeight * 2 );
	EXPECT_EQ( SelectedRow( Frame() ), 5 );
	Click( 5, RowCentre( 1 ) );
	EXPECT_EQ( SelectedRow( Frame() ), 5 ) << "left of the column is no row: nothing changes";
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	// the cursor stops at the window's edges: from the bottom-right corner back to a row
	MoveBy( 1000, 1000, kW - 1, kH - 1 );
	MoveTo( 160, RowCentre( 2 ) );
	EXPECT_EQ( SelectedRow( Frame() ), 2 );
	MoveBy( -1000, -1000, 0, 0 );
	MoveTo( 160, RowCentre( 1 ) );
	EXPECT_EQ( SelectedRow( Frame() ), 1 );

	Click( 160, RowCentre( 4 ) );
	EXPECT_TRUE( TitleIs( Frame(), "Settings" ) );
	// every page ends with a row that goes back, for the mouse alone
	Click( 160, RowCentre( 7 ) );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	Click( 160, RowCentre( 5 ) );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "quit" } ) << "Quit is appended for after the frame";
}

TEST_F( MenuGL, ValuesStepByKeysAndClicksAndFieldsTakeTypedText ) {
	Cvar_Get( "sensitivity", "3", CVAR_ARCHIVE );
	Cvar_Get( "m_pitch", "0.022", CVAR_ARCHIVE );
	StartLayer();
	Run( "menu_open settings" );

	// the slider: steps of 0.5 within 0.5 to 20
	Key( K_RIGHTARROW );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "3.5" );
	Keys( { K_LEFTARROW, KP_LEFTARROW } );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "2.5" );
	for( int i = 0; i < 10; i++ )
		Key( K_LEFTARROW );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "0.5" ) << "held at the bottom";
	// its bar runs over the row's right half less the value's room: a click at its middle
	const int barX = kColumnX + kColumnW / 2, barW = kColumnW / 2 - 5 * 7 - 24;
	Click( barX + barW / 2, RowCentre( 0 ) );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "10.5" ) << "half way, on a step";
	Click( kColumnX + kColumnW - 4, RowCentre( 0 ) );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "11" ) << "right of the bar: one step up";

	// a choice: keys step it, a click on the left part of its value steps back
	Keys( { K_DOWNARROW, K_RIGHTARROW } );
	EXPECT_LT( Cvar_Value( "m_pitch" ), 0.0f );
	Click( kColumnX + kColumnW * 9 / 16, RowCentre( 1 ) );
	EXPECT_GT( Cvar_Value( "m_pitch" ), 0.0f );
	Click( kColumnX + kColumnW - 4, RowCentre( 1 ) );
	EXPECT_LT( Cvar_Value( "m_pitch" ), 0.0f );
	EXPECT_NEAR( Cvar_Value( "m_pitch" ), -0.022f, 1e-6f ) << "the size of the factor stays";
	Keys( { K_RIGHTARROW, K_RIGHTARROW } );
	EXPECT_LT( Cvar_Value( "m_pitch" ), 0.0f ) << "two steps of a yes-or-no come back to it";

	// a field: typed text and Backspace
	Run( "menu_open join" );
	Type( "10.0.0.99" );
	Keys( { K_BACKSPACE, K_BACKSPACE } );
	Type( "7:44400" );
	Key( K_ENTER );
	EXPECT_EQ( Commands(), std::vector<std::string>{ "connect 10.0.0.7:44400" } );
}

TEST_F( MenuGL, ALongPageScrollsToKeepTheSelectionInView ) {
	StartLayer();
	Run( "menu_open bindings" );
	std::vector<RefPixel> frame = Frame();
	EXPECT_TRUE( TextAt( frame, kColumnX + 8, RowCentre( 0 ) - 6, "Forward" ) );
	// 14 actions, a reset and Back: 8 rows fit above the hint line
	Key( K_END );
	frame = Frame();
	EXPECT_EQ( SelectedRow( frame ), 7 ) << "the last row in view is the selected one";
	EXPECT_TRUE( CentredTextAt( frame, RowCentre( 7 ), "Back" ) );
	EXPECT_FALSE( TextAt( frame, kColumnX + 8, RowCentre( 0 ) - 6, "Forward" ) ) << "the first rows scrolled away";
	Key( K_HOME );
	EXPECT_TRUE( TextAt( Frame(), kColumnX + 8, RowCentre( 0 ) - 6, "Forward" ) );
}

TEST_F( MenuGL, APageStandsOnceInTheStackAndUnknownNamesAreRefused ) {
	StartLayer();
	Run( "menu_open settings" );
	Run( "menu_open bindings" );
	Run( "menu_open settings" );
	Key( K_ESCAPE );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "opening settings again went back to it";
	EXPECT_EQ( Run( "menu_open" ), "Usage: menu_open <name>\n" );
	EXPECT_EQ( Run( "menu_open nosuch" ), "menu_open: no menu named \"nosuch\"\n" );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) );

	Run( "menu_force 0" );
	EXPECT_EQ( SelectedRow( Frame() ), -1 ) << "without the menu nothing is drawn";
	Key( K_ENTER );
	Run( "menu_force 1" );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "keys reach no page while the menu is off";
}

}  // namespace
