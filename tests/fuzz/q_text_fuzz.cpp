// Text from outside through the shared text readers: info strings (user info from a peer),
// the tokenizer and compressor (scripts, entity strings) and the colour and UTF-8 readers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gameshared/q_shared.h"

static void Check( bool condition ) {
	if( !condition )
		abort();
}

static void FuzzInfo( const std::string &text ) {
	char info[MAX_INFO_STRING];
	Q_strncpyz( info, text.c_str(), sizeof( info ) );
	const bool valid = Info_Validate( info );

	// Keys and values taken from the input itself, valid or not.
	std::string key = text.substr( 0, text.size() % 70 ), value = text.substr( text.size() / 2, 40 );
	Info_ValueForKey( info, key.c_str() );
	Info_FindKey( info, key.c_str() );
	const bool set = Info_SetValueForKey( info, key.c_str(), value.c_str() );
	if( set ) {
		Check( valid && Info_Validate( info ) && strlen( info ) < (size_t)MAX_INFO_STRING );
		const char *back = Info_ValueForKey( info, key.c_str() );
		Check( back && value == back );
	}
	Info_RemoveKey( info, key.c_str() );
	if( valid )
		Check( Info_Validate( info ) );
}

static void FuzzParse( const std::string &text ) {
	for( bool lines : { true, false } ) {
		const char *cursor = text.c_str();
		for( int i = 0; i < 4096 && cursor; i++ ) {
			const char *before = cursor;
			const char *token = COM_ParseExt2( &cursor, lines, i & 1 );
			Check( strlen( token ) < (size_t)MAX_TOKEN_CHARS );
			if( cursor == before && !lines )
				break; // stopped at a line break
		}
	}
	std::string copy = text;
	const int len = COM_Compress( &copy[0] );
	Check( len >= 0 && (size_t)len <= text.size() && copy.c_str()[len] == 0 );
}

static void FuzzColours( const std::string &text ) {
	const char *p = text.c_str();
	char c;
	int color;
	while( Q_GrabCharFromColorString( &p, &c, &color ) != GRABCHAR_END )
		Check( p <= text.c_str() + text.size() );
	p = text.c_str();
	wchar_q wc = 0;
	int kind;
	// Only a character result fills the code point; a colour result leaves it as it was.
	while( ( kind = Q_GrabWCharFromColorString( &p, &wc, &color ) ) != GRABCHAR_END )
		Check( p <= text.c_str() + text.size() && ( kind != GRABCHAR_CHAR || wc <= 0xFFFF ) );

	char buf[64];
	COM_SanitizeColorString( text.c_str(), buf, sizeof( buf ), -1, 7 );
	Check( strlen( buf ) < sizeof( buf ) );
	Check( strlen( COM_RemoveColorTokensExt( text.c_str(), true ) ) < (size_t)MAX_STRING_CHARS );
	Q_ColorStringTerminator( text.c_str(), 3 );
	COM_RemoveJunkChars( text.c_str() );
	COM_ReadColorRGBString( text.c_str() );
	for( size_t pos = 0; pos < text.size(); pos += 7 ) {
		Check( Q_Utf8SyncPos( text.c_str(), pos, 0 ) <= pos );
		Check( Q_Utf8SyncPos( text.c_str(), pos, 1 ) <= text.size() );
	}
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	std::string text( (const char *)data, size > 4096 ? 4096 : size );
	text = text.c_str(); // the readers take NUL-terminated text
	FuzzInfo( text );
	FuzzParse( text );
	FuzzColours( text );
	return 0;
}
