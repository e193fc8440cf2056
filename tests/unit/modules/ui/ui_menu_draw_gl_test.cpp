// The main menu as our interface layer draws it, against a reference picture made from the
// shipped fonts: the title band, the rows with the selected one highlighted, the hint line and
// the mouse cursor; the highlight follows the keys and the mouse.
#include "support/ui_layer_env.h"

namespace {

class MenuDrawGL : public UILayerGL {
protected:
	static constexpr const char *kItems[] = { "Play a local match", "Join a server", "Find servers", "Player",
		"Settings", "Quit" };

	// The main menu at 320 x 240 with the given row selected and the cursor at the point.
	static Picture MainMenu( int selected, int cursorX, int cursorY ) {
		Picture p;
		p.Fill( 0, 0, kW, kH, { 20, 26, 41 } );           // the background
		p.Fill( 0, 0, kW, kH / 6, { 31, 38, 61 } );       // the title band
		p.Fill( 0, kH / 6, kW, 2, { 255, 158, 38 } );     // its edge
		p.CentredText( kBig, kW / 2, kH / 12, "Ardvex", { 255, 255, 255 } );
		// rows of 20 pixels from y 52, in a column 294 wide from x 13
		for( int i = 0; i < 6; i++ ) {
			const int y = 52 + 20 * i;
			if( i == selected )
				p.Fill( 13, y, 294, 18, { 51, 77, 128 } );
			p.CentredText( kMedium, kW / 2, y + 10, kItems[i], i == selected ? Rgb{ 255, 255, 255 } : Rgb{ 179, 184, 194 } );
		}
		const std::string hint = "Arrows choose, Enter selects, Escape goes back";
		p.Text( kSmall, kW / 2 - (int)hint.size() * 6 / 2, kH - 6 - 10, hint, { 115, 120, 133 } );
		// the arrow: an outline around a white body
		static const char *const arrow[] = { "+", "++", "+#+", "+##+", "+###+", "+####+", "+#####+", "+######+",
			"+#######+", "+########+", "+#####+++++", "+##+##+", "+#+ +##+", "++  +##+", "+    +##+", "     ++++" };
		for( int y = 0; y < 16; y++ )
			for( int x = 0; arrow[y][x]; x++ )
				if( arrow[y][x] != ' ' )
					p.Fill( cursorX + x, cursorY + y, 1, 1, arrow[y][x] == '#' ? Rgb{ 255, 255, 255 } : Rgb{ 0, 0, 0 } );
		return p;
	}
};

TEST_F( MenuDrawGL, TheMainMenuMatchesItsReferenceAsTheSelectionMoves ) {
	StartLayer();
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME ) << "the client, not the layer, gives the menu the keys when disconnected";
	const std::vector<RefPixel> first = Frame();
	EXPECT_LT( Differing( first, MainMenu( 0, kW / 2, kH / 2 ) ), 0.005f ) << "the first row selected";
	EXPECT_LT( Differing( first, MainMenu( 0, kW / 2, kH / 2 ), kW / 2, kH / 2, 12, 16 ), 0.05f ) << "the cursor";
	EXPECT_LT( Differing( first, MainMenu( 0, kW / 2, kH / 2 ), 0, kH / 12 - 11, kW, 22 ), 0.02f ) << "the title";

	Key( K_DOWNARROW );
	Key( K_DOWNARROW );
	EXPECT_LT( Differing( Frame(), MainMenu( 2, kW / 2, kH / 2 ) ), 0.005f ) << "two rows down";
	EXPECT_GT( Differing( Frame(), MainMenu( 0, kW / 2, kH / 2 ) ), 0.005f ) << "the reference tells rows apart";

	// the mouse over the "Settings" row selects it; the cursor follows
	MoveTo( 40, 52 + 20 * 4 + 5 );
	EXPECT_LT( Differing( Frame(), MainMenu( 4, 40, 52 + 20 * 4 + 5 ) ), 0.005f ) << "the row under the cursor";
}

}  // namespace
