// Drawing the console: the dropped scroll-back with its input line, the notify lines over the
// game and the chat line.
#include "client/console/cl_console_local.h"
#include "ref_gl/r_public.h"

#include <algorithm>
#include <ctime>

// Pixels between the bottom edge and the input line.
constexpr int CON_INPUT_MARGIN = 14;

// Blinks from one bit of the millisecond clock, 256 ms off and 256 ms on: hidden at 600, shown at
// 300.
static bool Con_CursorShown( void ) {
	return ( cls.realtime & 256 ) != 0;
}

static void Con_DrawInput( int y, mufont_t *font ) {
	const char *line = key_lines[edit_line];
	const int w = (int)SCR_strWidth( line, font, (size_t)key_linepos );
	const int prompt = (int)SCR_strWidth( "]", font, 0 );
	const int cursor = (int)SCR_strWidth( "_", font, 0 );
	// input_prestep is how many pixels the line is shifted left. This limit keeps the cursor from
	// sliding left over the prompt's place.
	input_prestep = std::min( input_prestep, w - prompt );
	// Applied last, so the right edge wins: with a 640-pixel window, w = 700 and an 8-pixel cursor
	// the shift is at least 84, which puts the cursor at 624 and its end 8 pixels from the edge.
	input_prestep = std::max( input_prestep, w + cursor - viddef.width + 16 );
	SCR_DrawClampString( 8 - input_prestep, y, line, 8, 0, viddef.width - 8, viddef.height, font, colorWhite );
	if( Con_CursorShown() )
		SCR_DrawRawChar( 8 + w - input_prestep, y, '_', font, colorWhite );
}

static void Con_DrawVersion( int d, mufont_t *font ) {
	const time_t now = time( nullptr );
	struct tm local;
	// If the local time can't be had, the clock reads 00:00.
	if( !localtime_r( &now, &local ) )
		memset( &local, 0, sizeof( local ) );
	char version[256];
	Q_snprintfz( version, sizeof( version ), "%02d:%02d %s v%4.2f", local.tm_hour, local.tm_min, APPLICATION,
		APP_VERSION_MAJOR + APP_VERSION_MINOR / 10.0 );
	SCR_DrawString( viddef.width - 4, d - 20, ALIGN_RIGHT_TOP, version, font, colorRed );
}

void Con_DrawConsole( float frac ) {
	mufont_t *font = cls.fontSystemSmall;
	const int h = (int)SCR_strHeight( font );
	const int d = std::min( (int)( frac * viddef.height ), viddef.height );
	// Besides skipping a closed console, this keeps a font height of 0 out of the division below.
	if( d <= 0 || h <= 0 )
		return;

	R_DrawStretchPic( 0, 0, viddef.width, d, 0, 0, 1, 1, colorWhite, cls.consoleShader );
	SCR_DrawFillRect( 0, d - 2, viddef.width, 2, colorRed );
	Con_DrawVersion( d, font );

	// Counts the whole rows above the input line: d = 480 and h = 16 give 28, the lowest at y =
	// 434 and the highest at y = 2. A console too short for a row draws no text.
	int rows = ( d - h - CON_INPUT_MARGIN ) / h;
	int y = d - h - CON_INPUT_MARGIN - h;
	if( con.display ) {
		// the first row marks a scrolled-back view
		const int caret = (int)SCR_strWidth( "^^", font, 0 );
		for( int n = 0; n < con.linewidth; n += 4 )
			SCR_DrawRawChar( caret * ( n + 1 ), y, '^', font, colorRed );
		y -= h;
		rows--;
	}
	// Runs from the newest visible line upwards to older ones; a missing line still takes up its
	// row.
	for( int row = 0, l = con.display; row < rows && l < con.numlines; row++, l++, y -= h ) {
		if( con.text[l] )
			SCR_DrawString( 8, y, ALIGN_LEFT_TOP, con.text[l], font, colorWhite );
	}

	// A console that is still on screen without having the keys shows no input line.
	if( cls.key_dest == KEYDEST_CONSOLE )
		Con_DrawInput( d - h - CON_INPUT_MARGIN, font );
}

// With con_notifytime at 3, a line stamped 10000 shows until the clock passes 13000.
static bool Con_NotifyShown( int i ) {
	const int t = (int)con.times[i];
	if( !t )
		return false;
	return (float)( (int)cls.realtime - t ) <= con_notifytime->value * 1000.0f;
}

// v is the first free height below the notify lines. With con_chatCGame set, the con_chat cvars
// give place and width instead, and their font is used if it registers.
static void Con_DrawChat( int v, mufont_t *font ) {
	int x = 8, y = v, width = viddef.width;
	if( con_chatCGame->integer ) {
		x = con_chatX->integer;
		y = con_chatY->integer;
		width = con_chatWidth->integer;
		if( mufont_t *chatFont = SCR_RegisterFont( con_chatFont->string ) )
			font = chatFont;
	}
	const int h = (int)SCR_strHeight( font );
	const int usable = width - 48;
	const char *prompt = chat_team ? "say_team:" : "say:";
	// Measured with the trailing space that the drawn prompt lacks, which leaves the gap before
	// the text.
	const int prefix = (int)SCR_strWidth( chat_team ? "say_team: " : "say: ", font, 0 );
	SCR_DrawString( x, y, ALIGN_LEFT_TOP, prompt, font, colorWhite );

	// a width of length 0 would be the whole text's: at the line's start the cursor has none
	const int w = chat_linepos ? (int)SCR_strWidth( chat_buffer, font, (size_t)chat_linepos ) : 0;
	const int underscore = (int)SCR_strWidth( "_", font, 0 );
	chat_prestep = std::min( chat_prestep, w );
	// The same scrolling as in Con_DrawInput, with the prompt's width added because w covers only
	// the typed text.
	chat_prestep = std::max( chat_prestep, w + prefix + underscore - usable );
	// Clipped on the left at the prompt's end, so shifted text does not run over it.
	SCR_DrawClampString( x + prefix - chat_prestep, y, chat_buffer, x + prefix, y, x + usable, y + h, font, colorWhite );
	if( Con_CursorShown() )
		SCR_DrawRawChar( x + prefix + w - chat_prestep, y, '_', font, colorWhite );
}

void Con_DrawNotify( void ) {
	mufont_t *font = cls.fontSystemSmall;
	const int h = (int)SCR_strHeight( font );
	int v = 0;
	if( con_drawNotify->integer ) {
		// Walks from older to newer lines, so the newest ends up lowest. The limit keeps i inside
		// con.times; skipped lines leave no gap, as v moves only after a draw.
		for( int i = std::min( con.numlines, CON_NOTIFY_TIMES ) - 1; i >= 0; i-- ) {
			if( !Con_NotifyShown( i ) || !con.text[i] )
				continue;
			SCR_DrawString( 8, v, ALIGN_LEFT_TOP, con.text[i], font, colorWhite );
			v += h;
		}
	}
	if( cls.key_dest == KEYDEST_MESSAGE )
		Con_DrawChat( v, font );
}
