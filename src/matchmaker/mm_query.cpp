// Matchmaking queries: building form fields and a JSON document, sending them through the HTTP
// client, and handing the parsed answer to the query's callback. Offered as one table.
#include "matchmaker/mm_local.h"
#include "qcommon/net/base64.h"

#include <assert.h>
#include <zlib.h>

// Carries one matchmaking query from its creation to its callback and release.
// StatQuery_CreateQuery starts it as a GET address or a POST request, the setters add fields and
// JSON, and StatQuery_Send starts the transfer. StatQuery_CallbackGeneric then parses the answer,
// calls the user and destroys the query with all its sections and strings. Live queries form a
// doubly linked list headed by sq_queries; they and their cJSON nodes are allocated from
// sq_mempool. Users reach the functions through sq_export, which is filled by the first
// StatQuery_Init and emptied by the last StatQuery_Shutdown.
struct stat_query_t {
	// Null in a GET query until StatQuery_Prepare makes the request.
	zvrcurl_req_t *req;
	cJSON *json_out;
	// Stays null unless the answer had the JSON content type and could be parsed.
	cJSON *json_in;
	// Set once a section or array is attached; a POST query without one sends no "data" part.
	int has_json;
	char *iface;                 // the GET address with its fields; null for a POST query
	stat_query_callback_t callback;
	void *customp;
	// Copy of the body, made on first need. The tokens point into it, so both must live equally
	// long.
	char *response_raw;
	char **response_tokens;
	int response_num_tokens;
	stat_query_t *next, *prev;   // every live query, so the last user can cancel them
};

static stat_query_api_t sq_export;
static mempool_t *sq_mempool;
static int sq_refcount;
static stat_query_t *sq_queries;

static const char *const STATQUERY_JSON_TYPE = "application/json";

//
// Memory
//

static void *SQ_JSON_Alloc( size_t size ) {
	// Nodes and printed text of cJSON come from the pool as well, so they must be freed before the
	// pool is.
	return Mem_Alloc( sq_mempool, size );
}

static void SQ_JSON_Free( void *ptr ) {
	if( ptr )
		Mem_Free( ptr );
}

// A section is a cJSON node under another type name; the cast keeps null as null.
static cJSON *SQ_Node( stat_query_section_t *section ) {
	return (cJSON *)section;
}

static stat_query_section_t *SQ_Section( cJSON *node ) {
	return (stat_query_section_t *)node;
}

//
// Conversions
//

const char *StatQuery_JsonTypeToString( int type ) {
	// The type sits in the low byte; cJSON keeps flags such as cJSON_IsReference above it.
	switch( type & 0xff ) {
		case cJSON_False: return "cJSON_False";
		case cJSON_True: return "cJSON_True";
		case cJSON_NULL: return "cJSON_NULL";
		case cJSON_Number: return "cJSON_Number";
		case cJSON_String: return "cJSON_String";
		case cJSON_Array: return "cJSON_Array";
		case cJSON_Object: return "cJSON_Object";
		default: return "Unknown";
	}
}

static double StatQuery_JsonToNumber( const cJSON *obj ) {
	if( !obj ) {
		Com_Printf( "^3StatQuery_JsonToNumber: obj == null\n" );
		return 0;
	}
	switch( obj->type & 0xff ) {
		case cJSON_False: return 0;
		case cJSON_True: return 1;
		case cJSON_Number: return obj->valuedouble;
		// atof gives 0 for text that does not start with a number: "12" reads as 12, "abc" as 0,
		// without a message.
		case cJSON_String: return obj->valuestring ? atof( obj->valuestring ) : 0;
		default:
			Com_Printf( "StatQuery: Couldnt cast JSON type %s to number (object name %s)\n",
				StatQuery_JsonTypeToString( obj->type ), obj->string ? obj->string : "" );
			return 0;
	}
}

// Strings are returned as pointers into the document and end with it. Numbers go through one
// static buffer that the next number overwrites, and %f gives six decimals, so 5 becomes
// "5.000000".
static const char *StatQuery_JsonToString( const cJSON *obj ) {
	static char buffer[128];
	if( !obj ) {
		Com_Printf( "^3StatQuery_JsonToString: obj == null\n" );
		return "";
	}
	switch( obj->type & 0xff ) {
		case cJSON_False: return "0";
		case cJSON_True: return "1";
		case cJSON_Number:
			snprintf( buffer, sizeof( buffer ), "%f", obj->valuedouble );
			return buffer;
		case cJSON_String: return obj->valuestring ? obj->valuestring : "";
		default:
			Com_Printf( "StatQuery: Couldnt cast JSON type %s to string (object name %s)\n",
				StatQuery_JsonTypeToString( obj->type ), obj->string ? obj->string : "" );
			return "";
	}
}

//
// Building a query
//

static stat_query_t *StatQuery_CreateQuery( const char *name, bool get ) {
	assert( name );
	// Still needed where NDEBUG removes the assert.
	if( !name )
		return NULL;
	if( !sq_mempool ) {
		Com_Printf( "StatQuery: the query service is not started\n" );
		return NULL;
	}
	const char *base = MM_ServiceUrl();
	if( !base )
		return NULL;
	// The formats below put in their own slash, so "/stats" and "stats" lead to the same address.
	if( *name == '/' )
		name++;

	// Only some fields are set below. The null tests in StatQuery_DestroyQuery and the answer
	// caches count on the others starting as zero.
	stat_query_t *query = (stat_query_t *)Mem_Alloc( sq_mempool, sizeof( *query ) );
	query->json_out = cJSON_CreateObject();
	if( get ) {
		const char *iface = va( "%s/%s?", base, name );
		// va returns a slot that later calls reuse, so the address is copied into memory the query
		// owns.
		query->iface = (char *)Mem_Alloc( sq_mempool, strlen( iface ) + 1 );
		strcpy( query->iface, iface );
	} else if( !( query->req = zvrcurl_create( "%s/%s", base, name ) ) ) {
		// The query is not in the list yet. StatQuery_DestroyQuery would take its null prev for
		// the head's and set sq_queries to null, losing the other live queries.
		cJSON_Delete( query->json_out );
		Mem_Free( query );
		return NULL;
	}

	// New queries enter at the head, and a null prev marks the head when one is unlinked.
	query->next = sq_queries;
	if( sq_queries )
		sq_queries->prev = query;
	sq_queries = query;
	return query;
}

static void StatQuery_DestroyQuery( stat_query_t *query ) {
	if( !query )
		return;
	// The request was given a pointer to this query in StatQuery_Send, so it goes before the
	// query's memory does.
	if( query->req )
		zvrcurl_delete( query->req );
	if( query->json_out )
		cJSON_Delete( query->json_out );
	if( query->json_in )
		cJSON_Delete( query->json_in );
	if( query->iface )
		Mem_Free( query->iface );
	if( query->response_raw )
		Mem_Free( query->response_raw );
	// Frees the array alone, since its entries point into response_raw.
	if( query->response_tokens )
		Mem_Free( query->response_tokens );

	if( query->prev )
		query->prev->next = query->next;
	else
		sq_queries = query->next;
	if( query->next )
		query->next->prev = query->prev;
	Mem_Free( query );
}

static void StatQuery_SetCallback( stat_query_t *query, stat_query_callback_t callback, void *customp ) {
	query->callback = callback;
	query->customp = customp;
}

// GET fields are escaped here, so a value cannot add fields or change the address.
static void StatQuery_SetField( stat_query_t *query, const char *name, const char *value ) {
	if( !query || !name || !value )
		return;
	if( !query->iface ) {
		// Passing the value as an argument of "%s" keeps percent signs in it from being read as a
		// format.
		zvrcurl_formadd( query->req, name, "%s", value );
		return;
	}
	// Escaping makes at most three characters of one byte, as a space becomes %20: "a b" gets 3 *
	// 3 + 1 = 10 bytes.
	const size_t namesize = strlen( name ) * 3 + 1, valuesize = strlen( value ) * 3 + 1;
	char *ename = (char *)Mem_Alloc( sq_mempool, namesize );
	char *evalue = (char *)Mem_Alloc( sq_mempool, valuesize );
	zvrcurl_urlencode( name, ename, namesize );
	zvrcurl_urlencode( value, evalue, valuesize );
	// The 3 stands for '=', '&' and the terminator: a 20-character address with "id" and "7" takes
	// 26 bytes.
	const size_t size = strlen( query->iface ) + strlen( ename ) + strlen( evalue ) + 3;
	char *iface = (char *)Mem_Alloc( sq_mempool, size );
	// Reads the old address, which can therefore be freed only afterwards. The closing '&' lets
	// the next field follow directly.
	snprintf( iface, size, "%s%s=%s&", query->iface, ename, evalue );
	Mem_Free( query->iface );
	query->iface = iface;
	Mem_Free( ename );
	Mem_Free( evalue );
}

// Hangs a new node under parent, or under the request document when parent is null. An array takes
// the node without its name. The tree owns the node from then on, so callers must not free it
// separately.
static cJSON *StatQuery_Attach( stat_query_t *query, stat_query_section_t *parent, const char *name, cJSON *node ) {
	cJSON *p = parent ? SQ_Node( parent ) : query->json_out;
	query->has_json = 1;
	if( cJSON_IsArray( p ) )
		cJSON_AddItemToArray( p, node );
	else
		cJSON_AddItemToObject( p, name ? name : "", node );
	return node;
}

static stat_query_section_t *StatQuery_CreateSection( stat_query_t *query, stat_query_section_t *parent, const char *name ) {
	return SQ_Section( StatQuery_Attach( query, parent, name, cJSON_CreateObject() ) );
}

static stat_query_section_t *StatQuery_CreateArray( stat_query_t *query, stat_query_section_t *parent, const char *name ) {
	return SQ_Section( StatQuery_Attach( query, parent, name, cJSON_CreateArray() ) );
}

// cJSON appends without looking for the name, so setting the same name twice leaves two members. A
// null value is stored as an empty string.
static void StatQuery_SetString( stat_query_section_t *section, const char *name, const char *value ) {
	if( section && name )
		cJSON_AddStringToObject( SQ_Node( section ), name, value ? value : "" );
}

static void StatQuery_SetNumber( stat_query_section_t *section, const char *name, double value ) {
	if( section && name )
		cJSON_AddNumberToObject( SQ_Node( section ), name, value );
}

// The object at idx must already have been added to the array; an index out of range yields a null
// item, which StatQuery_SetString ignores.
static void StatQuery_SetArrayString( stat_query_section_t *array, int idx, const char *name, const char *value ) {
	StatQuery_SetString( SQ_Section( cJSON_GetArrayItem( SQ_Node( array ), idx ) ), name, value );
}

static void StatQuery_SetArrayNumber( stat_query_section_t *array, int idx, const char *name, double value ) {
	StatQuery_SetNumber( SQ_Section( cJSON_GetArrayItem( SQ_Node( array ), idx ) ), name, value );
}

static void StatQuery_AddArrayString( stat_query_section_t *array, const char *value ) {
	if( array )
		cJSON_AddItemToArray( SQ_Node( array ), cJSON_CreateString( value ? value : "" ) );
}

static void StatQuery_AddArrayNumber( stat_query_section_t *array, double value ) {
	if( array )
		cJSON_AddItemToArray( SQ_Node( array ), cJSON_CreateNumber( value ) );
}

//
// Reading the answer
//

static stat_query_section_t *StatQuery_GetRoot( stat_query_t *query ) {
	// Null for an answer that was not parsed as JSON; the getters accept that null as a parent.
	return query ? SQ_Section( query->json_in ) : NULL;
}

static stat_query_section_t *StatQuery_GetSection( stat_query_section_t *parent, const char *name ) {
	// cJSON_GetObjectItem ignores case and returns the first match.
	return SQ_Section( parent && name ? cJSON_GetObjectItem( SQ_Node( parent ), name ) : NULL );
}

// A missing member prints a message and reads as 0, so the result alone cannot tell it from a real
// zero.
static double StatQuery_GetNumber( stat_query_section_t *parent, const char *name ) {
	return StatQuery_JsonToNumber( SQ_Node( StatQuery_GetSection( parent, name ) ) );
}

static const char *StatQuery_GetString( stat_query_section_t *parent, const char *name ) {
	return StatQuery_JsonToString( SQ_Node( StatQuery_GetSection( parent, name ) ) );
}

static stat_query_section_t *StatQuery_GetArraySection( stat_query_section_t *array, int idx ) {
	return SQ_Section( array ? cJSON_GetArrayItem( SQ_Node( array ), idx ) : NULL );
}

static double StatQuery_GetArrayNumber( stat_query_section_t *array, int idx ) {
	return StatQuery_JsonToNumber( SQ_Node( StatQuery_GetArraySection( array, idx ) ) );
}

static const char *StatQuery_GetArrayString( stat_query_section_t *array, int idx ) {
	return StatQuery_JsonToString( SQ_Node( StatQuery_GetArraySection( array, idx ) ) );
}

static void StatQuery_CacheResponseRaw( stat_query_t *query ) {
	// The body is read once, and the JSON parser, the raw getter and the word splitter share that
	// copy.
	if( query->response_raw || !query->req )
		return;
	size_t received = 0;
	zvrcurl_getsize( query->req, &received );
	if( !received )
		return;
	query->response_raw = (char *)Mem_Alloc( sq_mempool, received + 1 );
	const size_t got = zvrcurl_read( query->req, query->response_raw, received );
	// Terminates at the number of bytes really read, which may be less than the size asked for.
	query->response_raw[got] = 0;
}

// Null when nothing was received. Call it before StatQuery_GetTokenizedResponse, which zeroes the
// separators in this same buffer, so that the text then ends after its first word.
static const char *StatQuery_GetRawResponse( stat_query_t *query ) {
	StatQuery_CacheResponseRaw( query );
	return query->response_raw;
}

static bool SQ_IsSeparator( char c ) {
	// Negative values count too, so bytes from 128 up separate words.
	return (signed char)c <= 32;
}

static void StatQuery_CacheTokenized( stat_query_t *query ) {
	StatQuery_CacheResponseRaw( query );
	char *text = query->response_raw;
	if( query->response_tokens || !text )
		return;

	char *start = text;
	while( *start && SQ_IsSeparator( *start ) )
		start++;
	if( !*start )
		return;
	// Shifts the text inside its block instead of moving the pointer, because response_raw must
	// remain the address to free.
	memmove( text, start, strlen( start ) + 1 );

	// Counts without changing the text, so the array can be sized exactly: "ok 1 2" has 3 words
	// and gets 4 entries, the last one null.
	int count = 0;
	for( char *p = text; *p; ) {
		count++;
		while( *p && !SQ_IsSeparator( *p ) )
			p++;
		while( *p && SQ_IsSeparator( *p ) )
			p++;
	}
	query->response_tokens = (char **)Mem_Alloc( sq_mempool, ( count + 1 ) * sizeof( char * ) );
	int n = 0;
	for( char *p = text; *p; ) {
		query->response_tokens[n++] = p;
		while( *p && !SQ_IsSeparator( *p ) )
			p++;
		while( *p && SQ_IsSeparator( *p ) )
			*p++ = 0;
	}
	query->response_tokens[n] = NULL;
	query->response_num_tokens = n;
}

// The array and its words belong to the query and must not be given to MM_FreeResponse. Without
// words the result is null and argc is 0.
static char **StatQuery_GetTokenizedResponse( stat_query_t *query, int *argc ) {
	StatQuery_CacheTokenized( query );
	if( argc )
		*argc = query->response_num_tokens;
	return query->response_tokens;
}

static void StatQuery_Poll( void ) {
	zvrcurl_perform();
}

//
// Sending
//

// Adds the request document as the form part "data": formatted JSON, zlib, Base64.
static void StatQuery_AddDocument( stat_query_t *query ) {
	char *json = cJSON_Print( query->json_out );
	if( !json )
		return;
	const size_t len = strlen( json );
	// Leaves room for data that does not shrink: 1000 bytes of JSON get 1112. compress then lowers
	// complen to the size really used, which base64_encode takes as its input length.
	uLongf complen = (uLongf)( 12 + 1.1 * (double)len );
	Bytef *compressed = (Bytef *)Mem_Alloc( sq_mempool, complen );
	char *b64 = NULL;
	size_t b64len = 0;
	// A step that fails prints its message and leaves the "data" part out; the query itself still
	// goes out.
	if( !compressed ) {
		Com_Printf( "StatQuery: Failed to allocate space for compressed JSON\n" );
	} else if( compress( compressed, &complen, (const Bytef *)json, (uLong)len ) != Z_OK ) {
		Com_Printf( "StatQuery: Failed to compress JSON\n" );
	} else if( !( b64 = base64_encode( compressed, complen, &b64len ) ) ) {
		Com_Printf( "StatQuery: Failed to base64_encode JSON\n" );
	} else {
		zvrcurl_formadd_raw( query->req, "data", b64, b64len );
	}
	if( b64 )
		Mem_Free( b64 );
	if( compressed )
		Mem_Free( compressed );
	// cJSON_Print allocated the text through cJSON's hooks, so it is returned the same way.
	cJSON_free( json );
}

// False when a GET query could not get its request.
static bool StatQuery_Prepare( stat_query_t *query ) {
	// The address of a GET query grows with each field, so its request can be made only when it is
	// sent.
	if( query->iface && !query->req ) {
		query->req = zvrcurl_create( "%s", query->iface );
		return query->req != NULL;
	}
	if( !query->has_json )
		return true;
	if( query->iface ) {
		Com_Printf( "StatQuery: Tried to add JSON field to GET request\n" );
		return true;
	}
	StatQuery_AddDocument( query );
	return true;
}

static void StatQuery_CallbackGeneric( zvrcurl_req_t *req, int status, void *customp ) {
	stat_query_t *query = (stat_query_t *)customp;
	if( status < 0 ) {
		const char *url = zvrcurl_get_effective_url( req );
		Com_Printf( "StatQuery HTTP error: \"%s\", url \"%s\"\n", zvrcurl_errorstr( status ), url ? url : "" );
	} else {
		const char *ctype = zvrcurl_get_content_type( req );
		// An exact comparison: a content type with a charset after it is not parsed, and the
		// callback then finds no root but can still read the raw text.
		if( ctype && !strcmp( ctype, STATQUERY_JSON_TYPE ) ) {
			StatQuery_CacheResponseRaw( query );
			if( query->response_raw )
				query->json_in = cJSON_Parse( query->response_raw );
		}
	}
	if( query->callback )
		query->callback( query, status > 0, query->customp );
	// Runs right after the user's callback, which must therefore neither destroy the query itself
	// nor keep pointers to its sections, strings or tokens.
	StatQuery_DestroyQuery( query );
}

// A query that cannot go out still reaches its callback, as a failed one, and is destroyed.
static void StatQuery_Send( stat_query_t *query ) {
	if( !query )
		return;
	if( !StatQuery_Prepare( query ) ) {
		// Only a GET query can fail in StatQuery_Prepare, so iface is not null here.
		Com_Printf( "StatQuery: Failed to create the request for %s\n", query->iface );
		if( query->callback )
			query->callback( query, false, query->customp );
		StatQuery_DestroyQuery( query );
		return;
	}
	// From here on StatQuery_CallbackGeneric is responsible for destroying the query; the sender
	// must let go of it.
	zvrcurl_stream_callbacks( query->req, NULL, StatQuery_CallbackGeneric, query );
	zvrcurl_start( query->req );
}

//
// The module
//

void StatQuery_Init( void ) {
	if( !sq_mempool )
		sq_mempool = Mem_AllocPool( NULL, "StatQuery" );
	// Tests the count before raising it, so only the user that takes it from 0 to 1 fills the
	// table and sets the hooks.
	if( sq_refcount++ > 0 )
		return;

	sq_export.CreateQuery = StatQuery_CreateQuery;
	sq_export.DestroyQuery = StatQuery_DestroyQuery;
	sq_export.SetCallback = StatQuery_SetCallback;
	sq_export.Send = StatQuery_Send;
	sq_export.SetField = StatQuery_SetField;
	sq_export.GetRoot = StatQuery_GetRoot;
	sq_export.GetSection = StatQuery_GetSection;
	sq_export.GetNumber = StatQuery_GetNumber;
	sq_export.GetString = StatQuery_GetString;
	sq_export.GetArraySection = StatQuery_GetArraySection;
	sq_export.GetArrayNumber = StatQuery_GetArrayNumber;
	sq_export.GetArrayString = StatQuery_GetArrayString;
	sq_export.CreateSection = StatQuery_CreateSection;
	sq_export.CreateArray = StatQuery_CreateArray;
	sq_export.SetString = StatQuery_SetString;
	sq_export.SetNumber = StatQuery_SetNumber;
	sq_export.SetArrayString = StatQuery_SetArrayString;
	sq_export.SetArrayNumber = StatQuery_SetArrayNumber;
	sq_export.AddArrayString = StatQuery_AddArrayString;
	sq_export.AddArrayNumber = StatQuery_AddArrayNumber;
	sq_export.GetRawResponse = StatQuery_GetRawResponse;
	sq_export.GetTokenizedResponse = StatQuery_GetTokenizedResponse;
	sq_export.Poll = StatQuery_Poll;

	// cJSON copies the two function pointers, so a local struct is enough. The hooks apply to
	// every use of this cJSON, not just to queries.
	cJSON_Hooks hooks = { SQ_JSON_Alloc, SQ_JSON_Free };
	cJSON_InitHooks( &hooks );
}

// The last user out cancels every live query first: no transfer outlives the pool.
void StatQuery_Shutdown( void ) {
	if( sq_refcount > 1 ) {
		sq_refcount--;
		return;
	}
	// Set rather than decremented, so a surplus call cannot take the count below zero.
	sq_refcount = 0;
	// Each call moves sq_queries on to the next query, which ends the loop.
	while( sq_queries )
		StatQuery_DestroyQuery( sq_queries );
	memset( &sq_export, 0, sizeof( sq_export ) );
	// Comes after the queries are gone, because their nodes must be freed through the pool's
	// hooks. NULL puts cJSON back on malloc and free before the pool disappears.
	cJSON_InitHooks( NULL );
	if( sq_mempool )
		Mem_FreePool( &sq_mempool );
}

// The address stays the same, but the entries are null before the first StatQuery_Init and after
// the last StatQuery_Shutdown.
stat_query_api_t *StatQuery_GetAPI( void ) {
	return &sq_export;
}
