// Drawing for the menus: the system fonts, filled and framed rectangles, text, wrapped text,
// the mouse cursor (a small picture made here) and the background.
#include <cstring>

#include "modules/ui/ui_local.h"

// Wraps the engine's picture and font calls in small helpers that take pixel positions and a
// colour. UI_RegisterMedia has to run first, after ui.height is set, since it fills the shaders
// and fonts that the others use. Rectangles, frames and the background all go through UI_FillRect,
// which tints one white picture, while text goes to the engine's string calls with null and empty
// strings dropped on the way.
const float uiWhite[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
const float uiGrey[4] = { 0.7f, 0.72f, 0.76f, 1.0f };
const float uiDim[4] = { 0.45f, 0.47f, 0.52f, 1.0f };
const float uiAccent[4] = { 1.0f, 0.62f, 0.15f, 1.0f };
const float uiBackground[4] = { 0.08f, 0.1f, 0.16f, 1.0f };
const float uiBand[4] = { 0.12f, 0.15f, 0.24f, 1.0f };
const float uiPanel[4] = { 0.05f, 0.06f, 0.1f, 0.85f };
const float uiHighlight[4] = { 0.2f, 0.3f, 0.5f, 1.0f };

static ui_fonts_t uiFonts;
static shader_t *uiWhiteShader, *uiCursorShader;

// The arrow, 16 x 16 (a power of two, which the texture keeps unscaled): '#' white, '+' black
// outline.
static const char *const uiCursorRows[] = {
	"+               ",
	"++              ",
	"+#+             ",
	"+##+            ",
	"+###+           ",
	"+####+          ",
	"+#####+         ",
	"+######+        ",
	"+#######+       ",
	"+########+      ",
	"+#####+++++     ",
	"+##+##+         ",
	"+#+ +##+        ",
	"++  +##+        ",
	"+    +##+       ",
	"     ++++       ",
};
constexpr int UI_CURSOR_W = 16, UI_CURSOR_H = 16;

// Turns the character rows into four bytes a pixel, colour then opacity. The pixel at x 2, y 3
// starts at byte (3 * 16 + 2) * 4 = 200; it is '#', so all four bytes are 255.
static shader_t *UI_RegisterCursor( void ) {
	uint8_t pixels[UI_CURSOR_W * UI_CURSOR_H * 4];
	for( int y = 0; y < UI_CURSOR_H; y++ ) {
		for( int x = 0; x < UI_CURSOR_W; x++ ) {
			const char c = uiCursorRows[y][x];
			uint8_t *p = &pixels[( y * UI_CURSOR_W + x ) * 4];
			const uint8_t v = c == '#' ? 255 : 0;
			p[0] = p[1] = p[2] = v;
			p[3] = c == ' ' ? 0 : 255;
		}
	}
	return uii.R_RegisterRawPic( "ui_cursor", UI_CURSOR_W, UI_CURSOR_H, pixels );
}

void UI_RegisterMedia( void ) {
	uiWhiteShader = uii.R_RegisterPic( "$whiteimage" );
	uiCursorShader = UI_RegisterCursor();
	uiFonts.small = uii.SCR_RegisterFont( uii.Cvar_String( "con_fontSystemSmall" ) );
	uiFonts.medium = uii.SCR_RegisterFont( uii.Cvar_String( "con_fontSystemMedium" ) );
	uiFonts.big = uii.SCR_RegisterFont( uii.Cvar_String( "con_fontSystemBig" ) );
	// Needs a big font that loaded as well as the height; otherwise the rows fall back to medium.
	uiFonts.item = ui.height >= 480 && uiFonts.big ? uiFonts.big : uiFonts.medium;
}

const ui_fonts_t &UI_Fonts( void ) {
	return uiFonts;
}

int UI_FontHeight( mufont_t *font ) {
	const int height = (int)uii.SCR_strHeight( font );
	// Callers advance their rows by this height, so a font that reports none counts as 12 pixels
	// and lines do not pile up.
	return height > 0 ? height : 12;
}

int UI_StringWidth( const char *text, mufont_t *font ) {
	return (int)uii.SCR_strWidth( text, font, 0 );
}

void UI_FillRect( int x, int y, int w, int h, const float *color ) {
	// Empty sizes are dropped here, so a progress bar at 0 percent draws no fill.
	if( w > 0 && h > 0 )
		uii.R_DrawStretchPic( x, y, w, h, 0, 0, 1, 1, color, uiWhiteShader );
}

void UI_DrawFrame( int x, int y, int w, int h, const float *color ) {
	UI_FillRect( x, y, w, 1, color );
	UI_FillRect( x, y + h - 1, w, 1, color );
	UI_FillRect( x, y, 1, h, color );
	UI_FillRect( x + w - 1, y, 1, h, color );
}

void UI_DrawText( int x, int y, int align, const char *text, mufont_t *font, const float *color ) {
	if( text && *text )
		uii.SCR_DrawString( x, y, align, text, font, color );
}

void UI_DrawTextClipped( int x, int y, int maxWidth, const char *text, mufont_t *font, const float *color ) {
	// A negative width would turn into a huge size_t in the call, so it is stopped here.
	if( text && *text && maxWidth > 0 )
		uii.SCR_DrawStringWidth( x, y, 0, text, (size_t)maxWidth, font, color );
}

int UI_DrawWrapped( int centreX, int y, int maxWidth, const char *text, mufont_t *font, const float *color ) {
	const int lineHeight = UI_FontHeight( font ) + 2;
	const char *s = text ? text : "";
	while( *s ) {
		while( *s == ' ' )
			s++;
		size_t len = uii.SCR_StrlenForWidth( s, font, (size_t)maxWidth );
		// On a zero length s would not advance and the loop would never end.
		if( !len )
			break;
		// break at the last space that fits, unless the word alone is wider than the line
		if( s[len] && s[len] != ' ' ) {
			// With "hello big world" and 11 characters fitting, the cut falls inside "world" and
			// moves back to 9, giving "hello big"; the next pass skips the space and draws
			// "world".
			size_t cut = len;
			while( cut > 0 && s[cut] != ' ' )
				cut--;
			if( cut > 0 )
				len = cut;
		}
		char line[256];
		const size_t n = len < sizeof( line ) - 1 ? len : sizeof( line ) - 1;
		memcpy( line, s, n );
		line[n] = '\0';
		UI_DrawText( centreX, y, 1, line, font, color );
		y += lineHeight;
		s += len;
	}
	return y;
}

void UI_DrawCursor( int x, int y ) {
	uii.R_DrawStretchPic( x, y, UI_CURSOR_W, UI_CURSOR_H, 0, 0, 1, 1, uiWhite, uiCursorShader );
}

void UI_DrawBackground( void ) {
	UI_FillRect( 0, 0, ui.width, ui.height, uiBackground );
	UI_FillRect( 0, 0, ui.width, ui.height / 6, uiBand );   // behind the title
	UI_FillRect( 0, ui.height / 6, ui.width, 2, uiAccent );
}
