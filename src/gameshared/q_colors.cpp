// Colour codes and UTF-8: the palette, readers of coloured text, strip and tidy operations,
// the packed player colour, and UTF-8 encoding and cursor alignment.
#include "gameshared/q_shared.h"

#include <cctype>

// Reads, cleans and writes text whose colours are set by a caret and a digit, and converts between
// UTF-8 and code points. The two colour readers take one unit at a time, advance the caller's
// pointer and report a character, a colour or the end; the strip, sanitize and terminator
// functions are loops over the byte reader. Functions that return text without taking a buffer use
// a static one, which their next call overwrites. The palette is indexed by the digit of a code,
// so its rows must keep the order of the COLOR_ constants.
const vec4_t color_table[MAX_S_COLORS] = {
	{ 0.0f, 0.0f, 0.0f, 1.0f },
	{ 1.0f, 0.0f, 0.0f, 1.0f },
	{ 0.0f, 1.0f, 0.0f, 1.0f },
	{ 1.0f, 1.0f, 0.0f, 1.0f },
	{ 0.0f, 0.0f, 1.0f, 1.0f },
	{ 0.0f, 1.0f, 1.0f, 1.0f },
	{ 1.0f, 0.0f, 1.0f, 1.0f },
	{ 1.0f, 1.0f, 1.0f, 1.0f },
	{ 1.0f, 0.5f, 0.0f, 1.0f },
	{ 0.5f, 0.5f, 0.5f, 1.0f },
};

const vec4_t colorBlack = { 0, 0, 0, 1 };
const vec4_t colorRed = { 1, 0, 0, 1 };
const vec4_t colorGreen = { 0, 1, 0, 1 };
const vec4_t colorBlue = { 0, 0, 1, 1 };
const vec4_t colorYellow = { 1, 1, 0, 1 };
const vec4_t colorOrange = { 1, 0.5f, 0, 1 };
const vec4_t colorMagenta = { 1, 0, 1, 1 };
const vec4_t colorCyan = { 0, 1, 1, 1 };
const vec4_t colorWhite = { 1, 1, 1, 1 };
const vec4_t colorLtGrey = { 0.75f, 0.75f, 0.75f, 1 };
const vec4_t colorMdGrey = { 0.5f, 0.5f, 0.5f, 1 };
const vec4_t colorDkGrey = { 0.25f, 0.25f, 0.25f, 1 };

static constexpr int COLOR_START = 7; // white is in force at the start of a text

static inline bool Q_IsDigit( char c ) {
	return c >= '0' && c <= '9';
}

static inline bool Q_IsUtf8Continuation( char c ) {
	return ( (unsigned char)c & 0xC0 ) == 0x80;
}

// A caret before a digit is a colour, a doubled caret is one literal caret, and a caret before
// anything else stands for itself. At the end the pointer stays put, so further calls report the
// end again. The colour index is written only for a colour.
int Q_GrabCharFromColorString( const char **pstr, char *c, int *colorindex ) {
	const char *p = *pstr;
	if( !*p ) {
		*c = 0;
		return GRABCHAR_END;
	}
	if( *p == Q_COLOR_ESCAPE ) {
		if( Q_IsDigit( p[1] ) ) {
			if( colorindex )
				*colorindex = ColorIndex( p[1] );
			*pstr = p + 2;
			return GRABCHAR_COLOR;
		}
		*c = Q_COLOR_ESCAPE;
		*pstr = p + ( p[1] == Q_COLOR_ESCAPE ? 2 : 1 );
		return GRABCHAR_CHAR;
	}
	*c = *p;
	*pstr = p + 1;
	return GRABCHAR_CHAR;
}

// Malformed input yields '?' and still advances by at least one byte, so a caller's loop always
// reaches the terminator.
wchar_q Q_GrabWCharFromUtf8String( const char **pstr ) {
	const unsigned char *p = (const unsigned char *)*pstr;
	unsigned char c = p[0];
	wchar_q wc = '?';
	int len = 1;

	if( !c )
		return 0;
	if( c < 0x80 ) {
		wc = c;
	} else if( ( c & 0xE0 ) == 0xC0 ) {
		if( Q_IsUtf8Continuation( p[1] ) ) {
			// The bytes C3 A9 give 3 << 6 | 0x29, which is 0xE9.
			wc = ( ( c & 0x1Fu ) << 6 ) | ( p[1] & 0x3Fu );
			len = 2;
			// Rejects a character coded in more bytes than it needs: C1 81 would decode to 0x41, a
			// plain 'A'.
			if( wc < 0x80 )
				wc = '?';
		}
	} else if( ( c & 0xF0 ) == 0xE0 ) {
		if( Q_IsUtf8Continuation( p[1] ) ) {
			len = 2;
			if( Q_IsUtf8Continuation( p[2] ) ) {
				wc = ( ( c & 0x0Fu ) << 12 ) | ( ( p[1] & 0x3Fu ) << 6 ) | ( p[2] & 0x3Fu );
				len = 3;
				if( wc < 0x800 )
					wc = '?';
			}
		}
	} else if( ( c & 0xF8 ) == 0xF0 ) {
		// Code points past 0xFFFF are not decoded; the continuation bytes are swallowed so that
		// the sequence yields a single '?'.
		while( len < 5 && Q_IsUtf8Continuation( p[len] ) )
			len++;
	}
	*pstr += len;
	return wc;
}

int Q_GrabWCharFromColorString( const char **pstr, wchar_q *wc, int *colorindex ) {
	wchar_q c = Q_GrabWCharFromUtf8String( pstr );
	if( !c ) {
		*wc = 0;
		return GRABCHAR_END;
	}
	if( c == (wchar_q)Q_COLOR_ESCAPE ) {
		const char *p = *pstr;
		if( Q_IsDigit( *p ) ) {
			if( colorindex )
				*colorindex = ColorIndex( *p );
			*pstr = p + 1;
			return GRABCHAR_COLOR;
		}
		if( *p == Q_COLOR_ESCAPE )
			*pstr = p + 1;
	}
	*wc = c;
	return GRABCHAR_CHAR;
}

const char *COM_RemoveColorTokensExt( const char *str, bool keepEscapedCarets ) {
	static char cleanString[MAX_STRING_CHARS];
	COM_RemoveColorTokensTo( str, cleanString, sizeof( cleanString ), keepEscapedCarets );
	return cleanString;
}

void COM_RemoveColorTokensTo( const char *str, char *buffer, size_t size, bool keepEscapedCarets ) {
	char *out = buffer, *end = buffer + size - 1;
	const char *in = str;
	char c;
	int kind;

	while( out < end && ( kind = Q_GrabCharFromColorString( &in, &c, nullptr ) ) != GRABCHAR_END ) {
		if( kind != GRABCHAR_CHAR )
			continue;
		if( c == Q_COLOR_ESCAPE && keepEscapedCarets ) {
			// An escaped caret is written as a whole pair or not at all, so the cut cannot leave
			// half of it.
			if( end - out < 2 )
				break;
			*out++ = Q_COLOR_ESCAPE;
		}
		*out++ = c;
	}
	*out = 0;
}

// Colour codes are held back until a visible character needs them, so repeated codes collapse and
// trailing ones vanish. From start colour 7, "^1^2ab" becomes "^2ab" and the result is 2, the
// count of printable characters.
int COM_SanitizeColorString( const char *str, char *buf, int bufsize, int maxprintablechars, int startcolor ) {
	int lastColor = startcolor, currentColor = startcolor;
	int written = 0, printable = 0;
	const char *in = str;
	char c;
	int colorindex;
	int kind;

	if( bufsize <= 0 )
		return 0;

	while( bufsize - written > 1 && ( maxprintablechars < 0 || printable < maxprintablechars ) ) {
		kind = Q_GrabCharFromColorString( &in, &c, &colorindex );
		if( kind == GRABCHAR_END )
			break;
		if( kind == GRABCHAR_COLOR ) {
			currentColor = colorindex;
			continue;
		}

		// A space shows no colour, so the code waits for the next visible character.
		bool needCode = currentColor != lastColor && c != ' ';
		// Code and character are measured together, up to 4 bytes, so that a full buffer never
		// splits them; the test below also keeps a byte for the terminator.
		int space = ( c == Q_COLOR_ESCAPE ? 2 : 1 ) + ( needCode ? 2 : 0 );
		if( written + space >= bufsize )
			break;
		if( needCode ) {
			buf[written++] = Q_COLOR_ESCAPE;
			buf[written++] = (char)( '0' + currentColor );
			lastColor = currentColor;
		}
		if( c == Q_COLOR_ESCAPE )
			buf[written++] = Q_COLOR_ESCAPE;
		buf[written++] = c;
		printable++;
	}
	buf[written] = 0;
	return printable;
}

// Returns the suffix to append so that the text ends in finalcolor: for 7, "^1abc" needs "^7" and
// "abc" needs nothing.
const char *Q_ColorStringTerminator( const char *str, int finalcolor ) {
	static char buf[4];
	const char *in = str;
	char c;
	int color = COLOR_START, colorindex;
	int kind;

	while( ( kind = Q_GrabCharFromColorString( &in, &c, &colorindex ) ) != GRABCHAR_END ) {
		if( kind == GRABCHAR_COLOR )
			color = colorindex;
	}
	if( color == finalcolor ) {
		buf[0] = 0;
		return buf;
	}

	// An odd run of carets at the end would swallow the code's caret, so it gets a partner.
	size_t carets = 0;
	for( size_t len = strlen( str ); len > 0 && str[len - 1] == Q_COLOR_ESCAPE; len-- )
		carets++;
	char *out = buf;
	if( carets & 1 )
		*out++ = Q_COLOR_ESCAPE;
	*out++ = Q_COLOR_ESCAPE;
	*out++ = (char)( '0' + ( finalcolor & 15 ) );
	*out = 0;
	return buf;
}

// Letters and digits stay, brackets become round, and '.' and '/' become '_'; the rest is dropped.
// "[A.b] c!" gives "(A_b)c", and null gives an empty string.
const char *COM_RemoveJunkChars( const char *in ) {
	static char cleanString[MAX_STRING_CHARS];
	char *out = cleanString, *end = cleanString + sizeof( cleanString ) - 1;

	for( ; in && *in && out < end; in++ ) {
		char c = *in;
		if( ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || Q_IsDigit( c ) )
			*out++ = c;
		else if( c == '<' || c == '[' || c == '{' )
			*out++ = '(';
		else if( c == '>' || c == ']' || c == '}' )
			*out++ = ')';
		else if( c == '.' || c == '/' || c == '_' )
			*out++ = '_';
	}
	*out = 0;
	return cleanString;
}

int COM_ReadColorRGBString( const char *in ) {
	int r, g, b;
	// Each number takes at most three characters, and %i also reads octal and hex, so "010" is 8.
	if( !in || !*in || sscanf( in, "%3i %3i %3i", &r, &g, &b ) != 3 )
		return -1;
	// Components are not range-checked: an out-of-range one spills into its neighbours.
	return (int)( (unsigned)r | ( (unsigned)g << 8 ) | ( (unsigned)b << 16 ) );
}

int COM_ValidatePlayerColor( int rgbcolor ) {
	int r = COLOR_R( rgbcolor ), g = COLOR_G( rgbcolor ), b = COLOR_B( rgbcolor );
	// Dark means each component is under 200 and each pair sums to under 255: 100 100 100 is dark,
	// 150 120 0 is not.
	bool tooDark = r < 200 && g < 200 && b < 200 && r + g < 255 && g + b < 255 && r + b < 255;
	if( !tooDark )
		return rgbcolor;
	// The mask keeps each sum inside its byte: 100 becomes 228, while 190 wraps to 62.
	return COLOR_RGB( ( r + 128 ) & 0xFF, ( g + 128 ) & 0xFF, ( b + 128 ) & 0xFF );
}

// Code point 0xE9 becomes C3 A9. Three bytes and the terminator fill the buffer, and anything
// above 0xFFFF becomes '?'.
const char *Q_WCharToUtf8( wchar_q wc ) {
	static char buf[4];
	unsigned char *out = (unsigned char *)buf;

	if( wc <= 0x7F ) {
		*out++ = (unsigned char)wc;
	} else if( wc <= 0x7FF ) {
		*out++ = (unsigned char)( 0xC0 | ( wc >> 6 ) );
		*out++ = (unsigned char)( 0x80 | ( wc & 0x3F ) );
	} else if( wc <= 0xFFFF ) {
		*out++ = (unsigned char)( 0xE0 | ( wc >> 12 ) );
		*out++ = (unsigned char)( 0x80 | ( ( wc >> 6 ) & 0x3F ) );
		*out++ = (unsigned char)( 0x80 | ( wc & 0x3F ) );
	} else {
		*out++ = '?';
	}
	*out = 0;
	return buf;
}

// Moves a position inside a character to a boundary, forward when dir is non-zero and back
// otherwise: in C3 A9, position 1 becomes 2 or 0.
size_t Q_Utf8SyncPos( const char *str, size_t pos, int dir ) {
	if( dir ) {
		while( str[pos] && Q_IsUtf8Continuation( str[pos] ) )
			pos++;
	} else {
		while( pos > 0 && Q_IsUtf8Continuation( str[pos] ) )
			pos--;
	}
	return pos;
}
