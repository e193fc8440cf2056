// The matchmaking query table shared by the server, the client and the game module. It needs
// no engine header: sections and arrays are opaque nodes of the answer or the request document.
#pragma once

// Both types stay incomplete here, so code that includes this can only pass their pointers back to
// the table; it cannot read, copy, size or delete what they point to.
struct stat_query_t;
struct stat_query_section_t;

// Called once when the answer is in; success is false only for a transport failure.
typedef void ( *stat_query_callback_t )( stat_query_t *query, bool success, void *customp );

// Callers reach a function by its position in this struct, and the numbers on the right are those
// positions. Server, client and game module must be built with the same order: putting a new entry
// in the middle shifts every later one, so a module with the older layout would call the wrong
// function.
struct stat_query_api_t {
	stat_query_t *( *CreateQuery )( const char *name, bool get );                                          // 0
	void ( *DestroyQuery )( stat_query_t *query );                                                        // 1
	void ( *SetCallback )( stat_query_t *query, stat_query_callback_t callback, void *customp );          // 2
	void ( *Send )( stat_query_t *query );                                                                // 3
	void ( *SetField )( stat_query_t *query, const char *name, const char *value );                      // 4
	stat_query_section_t *( *GetRoot )( stat_query_t *query );                                            // 5
	stat_query_section_t *( *GetSection )( stat_query_section_t *parent, const char *name );              // 6
	double ( *GetNumber )( stat_query_section_t *parent, const char *name );                              // 7
	const char *( *GetString )( stat_query_section_t *parent, const char *name );                         // 8
	stat_query_section_t *( *GetArraySection )( stat_query_section_t *array, int idx );                   // 9
	double ( *GetArrayNumber )( stat_query_section_t *array, int idx );                                   // 10
	const char *( *GetArrayString )( stat_query_section_t *array, int idx );                              // 11
	stat_query_section_t *( *CreateSection )( stat_query_t *query, stat_query_section_t *parent, const char *name ); // 12
	stat_query_section_t *( *CreateArray )( stat_query_t *query, stat_query_section_t *parent, const char *name );   // 13
	void ( *SetString )( stat_query_section_t *section, const char *name, const char *value );            // 14
	void ( *SetNumber )( stat_query_section_t *section, const char *name, double value );                 // 15
	void ( *SetArrayString )( stat_query_section_t *array, int idx, const char *name, const char *value ); // 16
	void ( *SetArrayNumber )( stat_query_section_t *array, int idx, const char *name, double value );     // 17
	void ( *AddArrayString )( stat_query_section_t *array, const char *value );                           // 18
	void ( *AddArrayNumber )( stat_query_section_t *array, double value );                                // 19
	const char *( *GetRawResponse )( stat_query_t *query );                                               // 20
	char **( *GetTokenizedResponse )( stat_query_t *query, int *argc );                                   // 21
	void ( *Poll )( void );                                                                               // 22
};

// Kept by hand: the slots run from 0 to 22, which makes 23. Raise it together with any added
// entry.
constexpr int STAT_QUERY_API_SLOTS = 23;
// Stops the build when an entry is added or removed without changing the count; with 8-byte
// pointers the table must take 184 bytes. Two swapped entries leave the size the same and pass, so
// their order needs checking by eye.
static_assert( sizeof( stat_query_api_t ) == STAT_QUERY_API_SLOTS * sizeof( void * ), "23 query slots" );
