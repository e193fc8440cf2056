// The one tokenizer of every text format, and the in-place script compressor.
#include "gameshared/q_shared.h"

static char com_token[MAX_TOKEN_CHARS];

static inline bool COM_IsBlank( char c ) {
	unsigned char u = (unsigned char)c;
	return u >= 1 && u <= 32;
}

// Skips blanks; returns null at the end of the text. Notes a skipped line feed.
static const char *COM_SkipBlanks( const char *data, bool *newLine ) {
	while( COM_IsBlank( *data ) ) {
		if( *data == '\n' )
			*newLine = true;
		data++;
	}
	return *data ? data : nullptr;
}

char *COM_ParseExt2( const char **data_p, bool allowLineBreaks, bool stripQuotes ) {
	com_token[0] = 0;
	const char *data = *data_p;
	if( !data )
		return com_token;

	bool newLine = false;
	for( ;; ) {
		data = COM_SkipBlanks( data, &newLine );
		if( !data ) {
			*data_p = nullptr;
			return com_token;
		}
		if( newLine && !allowLineBreaks ) {
			*data_p = data;
			return com_token;
		}
		if( data[0] == '/' && data[1] == '/' ) {
			while( *data && *data != '\n' )
				data++;
			continue;
		}
		if( data[0] == '/' && data[1] == '*' ) {
			const char *end = strstr( data + 2, "*/" );
			data = end ? end + 2 : data + strlen( data );
			continue;
		}
		break;
	}

	// The token is measured first so that an over-long one is skipped whole and comes back empty.
	size_t len = 0;
	if( *data == '"' ) {
		const char *start = data + 1;
		const char *end = start;
		while( *end && *end != '"' )
			end++;
		size_t inner = (size_t)( end - start );
		size_t stored = stripQuotes ? inner : inner + 2;
		if( stored < (size_t)MAX_TOKEN_CHARS ) {
			if( !stripQuotes )
				com_token[len++] = '"';
			memcpy( com_token + len, start, inner );
			len += inner;
			if( !stripQuotes )
				com_token[len++] = '"';
		}
		data = *end ? end + 1 : end;
	} else {
		const char *end = data;
		while( *end && !COM_IsBlank( *end ) )
			end++;
		size_t n = (size_t)( end - data );
		if( n < (size_t)MAX_TOKEN_CHARS ) {
			memcpy( com_token, data, n );
			len = n;
		}
		data = end;
	}
	com_token[len] = 0;
	*data_p = data;
	return com_token;
}

int COM_Compress( char *data_p ) {
	char *in = data_p, *out = data_p;
	bool newline = false, whitespace = false;

	while( *in ) {
		if( in[0] == '/' && in[1] == '/' ) {
			while( *in && *in != '\n' )
				in++;
		} else if( in[0] == '/' && in[1] == '*' ) {
			// The search starts at the comment's own '*', so "/*/" closes itself.
			char *end = strstr( in + 1, "*/" );
			in = end ? end + 2 : in + strlen( in );
		} else if( *in == '\n' || *in == '\r' ) {
			newline = true;
			in++;
		} else if( *in == ' ' || *in == '\t' ) {
			whitespace = true;
			in++;
		} else {
			if( newline ) {
				*out++ = '\n';
				newline = whitespace = false;
			} else if( whitespace ) {
				*out++ = ' ';
				whitespace = false;
			}
			if( *in == '"' ) {
				*out++ = *in++;
				while( *in && *in != '"' )
					*out++ = *in++;
				if( *in == '"' )
					*out++ = *in++;
			} else {
				*out++ = *in++;
			}
		}
	}
	*out = 0;
	return (int)( out - data_p );
}
