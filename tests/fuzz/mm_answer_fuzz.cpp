// Answers of the matchmaking service through the query table's readers, as the server reads a
// login, a ticket confirmation with ratings and a match identifier, and through a generic walk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <cjson/cJSON.h>

#include "matchmaker/mm_public.h"
#include "qcommon/qcommon.h"

static char discard[4096];

static void Discard( int, const char *, const void * ) {
}

// Visits depths 0 to 16 and at most 64 children of each node, which bounds the recursion. Each
// child is read as both number and string, whatever its real type.
static void Walk( stat_query_api_t *sq, stat_query_section_t *node, int depth ) {
	if( !node || depth > 16 )
		return;
	for( int i = 0; i < 64; i++ ) {
		stat_query_section_t *child = sq->GetArraySection( node, i );
		if( !child )
			break;
		sq->GetArrayNumber( node, i );
		sq->GetArrayString( node, i );
		// Sections are cJSON nodes behind an opaque type, so the cast back gives the key. Array
		// elements have none, and are read by index only.
		const char *name = ( (cJSON *)child )->string;
		if( name ) {
			sq->GetNumber( node, name );
			sq->GetString( node, name );
		}
		Walk( sq, child, depth + 1 );
	}
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static bool started = [] {
		Memory_Init();
		StatQuery_Init();
		return true;
	}();
	(void)started;

	// The copy adds the terminating NUL that cJSON_Parse needs; bytes after an embedded NUL are
	// not parsed.
	const std::string text( (const char *)data, size );
	stat_query_api_t *sq = StatQuery_GetAPI();
	Com_BeginRedirect( 1, discard, sizeof( discard ), Discard, nullptr );
	cJSON *json = cJSON_Parse( text.c_str() );
	// Malformed text gives a null root, which still goes through the readers below.
	stat_query_section_t *root = (stat_query_section_t *)json;

	sq->GetNumber( root, "id" );
	sq->GetString( root, "login" );
	sq->GetString( root, "uuid" );
	stat_query_section_t *ratings = sq->GetSection( root, "ratings" );
	for( int i = 0; i < 256; i++ ) {
		stat_query_section_t *element = sq->GetArraySection( ratings, i );
		if( !element )
			break;
		sq->GetString( element, "gametype" );
		sq->GetNumber( element, "rating" );
		sq->GetNumber( element, "deviation" );
	}
	Walk( sq, root, 0 );
	Com_EndRedirect();
	// Frees the whole tree, so no section may be used after this; null is accepted.
	cJSON_Delete( json );
	return 0;
}
