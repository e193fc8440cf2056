// Colour codes ("^0".."^9", "^^" for a caret), the palette, readers of coloured and UTF-8 text,
// and the packed player colour.
#pragma once

#include "gameshared/q_shared.h"

// Defines the notation of coloured text and how its readers talk to their callers. Each reader
// gets the address of the caller's text pointer and moves it past what it consumed, so callers
// loop until GRABCHAR_END. Text colours are palette indexes, while player colours are packed into
// one integer and have their own functions.
constexpr char Q_COLOR_ESCAPE = '^';
#define S_COLOR_ESCAPE "^"

constexpr char COLOR_BLACK = '0';
constexpr char COLOR_RED = '1';
constexpr char COLOR_GREEN = '2';
constexpr char COLOR_YELLOW = '3';
constexpr char COLOR_BLUE = '4';
constexpr char COLOR_CYAN = '5';
constexpr char COLOR_MAGENTA = '6';
constexpr char COLOR_WHITE = '7';
constexpr char COLOR_ORANGE = '8';
constexpr char COLOR_GREY = '9';
// The mask limits the result to 0..15, not to the palette's size, so only a digit is sure to give
// a valid row: ':' would give 10.
#define ColorIndex( c ) ( ( ( c ) - '0' ) & 15 )

// As string literals these join with neighbouring literals at compile time; their digits must
// match the constants above.
#define S_COLOR_BLACK "^0"
#define S_COLOR_RED "^1"
#define S_COLOR_GREEN "^2"
#define S_COLOR_YELLOW "^3"
#define S_COLOR_BLUE "^4"
#define S_COLOR_CYAN "^5"
#define S_COLOR_MAGENTA "^6"
#define S_COLOR_WHITE "^7"
#define S_COLOR_ORANGE "^8"
#define S_COLOR_GREY "^9"

constexpr int MAX_S_COLORS = 10;

extern const vec4_t color_table[MAX_S_COLORS];

extern const vec4_t colorBlack, colorRed, colorGreen, colorBlue, colorYellow, colorOrange,
	colorMagenta, colorCyan, colorWhite, colorLtGrey, colorMdGrey, colorDkGrey;

// The end is 0, so a result can be tested as a condition. With GRABCHAR_COLOR the character output
// is left unwritten.
enum grabchar_t { GRABCHAR_END = 0, GRABCHAR_CHAR = 1, GRABCHAR_COLOR = 2 };

// Packed colour: red | green << 8 | blue << 16.
#define COLOR_R( rgba ) ( ( rgba ) & 0xFF )
#define COLOR_G( rgba ) ( ( ( rgba ) >> 8 ) & 0xFF )
#define COLOR_B( rgba ) ( ( ( rgba ) >> 16 ) & 0xFF )
// Components are not masked here, so one above 255 would spill into the next.
#define COLOR_RGB( r, g, b ) ( ( ( r ) << 0 ) | ( ( g ) << 8 ) | ( ( b ) << 16 ) )

typedef uint32_t wchar_q; // a decoded code point (0..0xFFFF)

int Q_GrabCharFromColorString( const char **pstr, char *c, int *colorindex );
wchar_q Q_GrabWCharFromUtf8String( const char **pstr );
int Q_GrabWCharFromColorString( const char **pstr, wchar_q *wc, int *colorindex );

const char *COM_RemoveColorTokensExt( const char *str, bool keepEscapedCarets );
// The same into the caller's buffer of `size` bytes (at least 1), cut where it is full.
void COM_RemoveColorTokensTo( const char *str, char *out, size_t size, bool keepEscapedCarets );
// Escaped carets come out single: "^1a^^b" gives "a^b".
inline const char *COM_RemoveColorTokens( const char *str ) {
	return COM_RemoveColorTokensExt( str, false );
}
int COM_SanitizeColorString( const char *str, char *buf, int bufsize, int maxprintablechars, int startcolor );
const char *Q_ColorStringTerminator( const char *str, int finalcolor );
const char *COM_RemoveJunkChars( const char *in );
int COM_ReadColorRGBString( const char *in );
int COM_ValidatePlayerColor( int rgbcolor );

const char *Q_WCharToUtf8( wchar_q wc );
size_t Q_Utf8SyncPos( const char *str, size_t pos, int dir );
