// Token parser shared by every text format (command lines, scripts, entity strings, manifests),
// and the in-place script compressor.
#pragma once

constexpr int MAX_TOKEN_CHARS = 1024;

// Returns the next token in a static buffer (never null; "" when there is none). The cursor is
// moved past what was read and set to null at the end of the text. With allowLineBreaks false,
// the parser stops at the end of the current line. With stripQuotes, quoted tokens lose their quotes.
char *COM_ParseExt2( const char **data_p, bool allowLineBreaks, bool stripQuotes );

inline char *COM_ParseExt( const char **data_p, bool allowLineBreaks ) {
	return COM_ParseExt2( data_p, allowLineBreaks, true );
}
inline char *COM_Parse( const char **data_p ) {
	return COM_ParseExt2( data_p, true, true );
}

// Removes comments and squeezes blank runs in place; returns the new length.
int COM_Compress( char *data_p );
