// Printing into the scroll-back: word wrap at the line width, colour carried onto wrapped
// lines, lines created lazily, the oldest of 500 dropped, and the notify stamps.
#include "client/console/cl_console_local.h"

#include <algorithm>

// Room beyond the line width: a wrapped line begins with its colour code even on the narrowest
// console, before its first character.
constexpr size_t CON_LINE_SLACK = 4;

// Starts a new newest line, dropping the oldest when the scroll-back is full.
static void Con_Linefeed( void ) {
	if( con.numlines == con.totallines && con.text[con.totallines - 1] ) {
		Mem_Free( con.text[con.totallines - 1] );
		con.text[con.totallines - 1] = nullptr;
	}
	memmove( con.text + 1, con.text, sizeof( con.text[0] ) * ( con.totallines - 1 ) );
	con.text[0] = (char *)Mem_ZoneMalloc( (size_t)con.linewidth + CON_LINE_SLACK );
	memmove( con.times + 1, con.times, sizeof( con.times[0] ) * ( CON_NOTIFY_TIMES - 1 ) );
	con.x = 0;
	if( con.display )
		con.display = std::min( con.display + 1, con.totallines - 1 );
	con.numlines = std::min( con.numlines + 1, con.totallines );
}

static void Con_Append( char c ) {
	char *line = con.text[0];
	line[con.x] = c;
	line[con.x + 1] = 0;
	con.x++;
}

// Bytes from txt up to the line width that belong to one word.
static int Con_WordLength( const char *txt ) {
	int l = 0;
	while( l < con.linewidth && (unsigned char)txt[l] > ' ' )
		l++;
	return l;
}

static void Con_PrintText( const char *txt, bool notify ) {
	if( !con_initialized || !con_printText || !con_printText->integer )
		return;

	int color = ColorIndex( COLOR_WHITE );
	bool afterCaret = false;
	for( ; *txt; txt++ ) {
		const int l = Con_WordLength( txt );
		if( l != con.linewidth && con.x + l > con.linewidth )
			con.x = 0;

		if( !con.x ) {
			Con_Linefeed();
			con.times[0] = notify ? (float)cls.realtime
				: (float)cls.realtime - ( con_notifytime->value * 1000.0f + 1.0f );
			if( color != ColorIndex( COLOR_WHITE ) ) {
				Con_Append( Q_COLOR_ESCAPE );
				Con_Append( (char)( '0' + color ) );
			}
		}

		const char c = *txt;
		if( c == '\r' )
			continue;
		if( c == '\n' ) {
			con.x = 0;
			color = ColorIndex( COLOR_WHITE );
			afterCaret = false;
			continue;
		}

		Con_Append( c );
		if( con.x >= con.linewidth )
			con.x = 0;

		if( afterCaret ) {
			afterCaret = false;
			if( c >= '0' && c <= '9' )
				color = ColorIndex( c );
			else if( c != Q_COLOR_ESCAPE )
				color = ColorIndex( COLOR_WHITE );
		} else if( c == Q_COLOR_ESCAPE ) {
			afterCaret = true;
		}
	}
}

void Con_Print( const char *txt ) {
	Con_PrintText( txt, true );
}

void Con_PrintSilent( const char *txt ) {
	Con_PrintText( txt, false );
}
