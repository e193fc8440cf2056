// The menu machinery of our interface layer through the bridge's key and mouse calls: the
// selection by arrows, wheel and hovering, pages opened by Enter or a click and left by Escape or
// the right button, values stepped by keys and clicks, typed fields, and long pages that scroll.
#include "support/ui_layer_env.h"

#include <filesystem>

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

// A row takes the cursor from its first pixel to its last, in both directions; the cursor stops
// on the window's last pixel, which lies in no row, so a movement from there lands where it
// should.
TEST_F( MenuGL, ARowTakesTheCursorFromItsFirstPixelToItsLast ) {
	StartLayer();
	struct Case {
		const char *what;
		int x, y, row;
	};
	const Case cases[] = {
		{ "the left edge", kColumnX, RowCentre( 2 ), 2 },
		{ "left of the column", kColumnX - 1, RowCentre( 3 ), 2 },
		{ "the last column", kColumnX + kColumnW - 1, RowCentre( 3 ), 3 },
		{ "right of the column", kColumnX + kColumnW, RowCentre( 4 ), 3 },
		{ "the top line of a row", 160, RowY( 4 ), 4 },
		{ "the bottom line of the row above", 160, RowY( 4 ) - 1, 3 },
	};
	for( const Case &c : cases ) {
		MoveBy( 1000, 1000, kW - 1, kH - 1 );
		MoveTo( c.x, c.y );
		EXPECT_EQ( SelectedRow( Frame() ), c.row ) << c.what;
	}
	MoveBy( -1000, -1000, 0, 0 );
	MoveTo( kColumnX, RowY( 1 ) );
	EXPECT_EQ( SelectedRow( Frame() ), 1 ) << "from the top-left corner";

	Click( kColumnX - 1, RowCentre( 4 ) );
	EXPECT_TRUE( TitleIs( Frame(), "Ardvex" ) ) << "a click beside the row";
	Click( kColumnX, RowCentre( 4 ) );
	EXPECT_TRUE( TitleIs( Frame(), "Settings" ) ) << "a click on its first pixel";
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
	Click( barX - 1, RowCentre( 0 ) );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "10.5" ) << "left of the bar: one step down";
	Click( kColumnX + 8, RowCentre( 0 ) );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "10" ) << "on the label: one step down";
	Click( barX, RowCentre( 0 ) );
	EXPECT_EQ( std::string( Cvar_String( "sensitivity" ) ), "0.5" ) << "the bar's first pixel is its bottom";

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

	// a space is typed like any other character
	Cvar_Set( "name", "x" );
	Run( "menu_open player" );
	Key( K_BACKSPACE );
	Type( "Big Zed" );
	Key( K_ESCAPE );
	EXPECT_EQ( std::string( Cvar_String( "name" ) ), "Big Zed" );
}

// A choice of nothing (no game type installed) still shows and steps its one default.
TEST_F( MenuGL, AChoiceWithNoEntriesStepsItsDefault ) {
	for( const char *gt : { "progs/gametypes/dm.gt", "progs/gametypes/tdm.gt" } )
		ASSERT_TRUE( std::filesystem::remove( GameFolder() + "/" + gt ) );
	StartLayer();
	Key( K_ENTER );
	ASSERT_TRUE( TitleIs( Frame(), "Local match" ) );
	Keys( { K_DOWNARROW, K_RIGHTARROW, K_RIGHTARROW, K_LEFTARROW } );
	EXPECT_TRUE( TextAt( Frame(), kColumnX + kColumnW - 8 - 6 * 7, RowCentre( 1 ) - 6, "< dm >" ) );
	Keys( { K_DOWNARROW, K_DOWNARROW, K_DOWNARROW, K_ENTER } );   // past the bots and their level to Start
	EXPECT_EQ( Commands(), std::vector<std::string>{ "map foundry" } );
	EXPECT_EQ( std::string( Cvar_String( "g_gametype" ) ), "dm" );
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

// A binding that waits for its key stops waiting when the menu closes under it: the next key
// in the menu moves about, it is bound to nothing.
TEST_F( MenuGL, ClosingTheMenuEndsTheWaitForABindingsKey ) {
	StartLayer();
	Run( "menu_open bindings" );
	Key( K_ENTER );   // "Forward" waits for its key
	Run( "menu_force 0" );
	Run( "menu_force 1" );
	ASSERT_TRUE( TitleIs( Frame(), "Ardvex" ) );
	Keys( { 'i', K_DOWNARROW } );
	const char *binding = Key_GetBindingBuf( 'i' );
	EXPECT_EQ( std::string( binding ? binding : "" ), "" );
	EXPECT_EQ( SelectedRow( Frame() ), 1 ) << "the arrow reached the page";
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
