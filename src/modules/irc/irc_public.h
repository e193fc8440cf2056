// The tables exchanged between the engine and the IRC module, shared by the engine's binding and
// the module layer so that both sides use one definition.
#pragma once

#include "qcommon/qcommon.h"
#include "client/client.h"
#include "ref_gl/r_public.h"

// The engine calls the entry function with its services and gets the module's table back.
// Connecting, disconnecting and reading the history go through that table, while the connection
// state travels the other way, through the "irc_connected" dynvar. Slots are bound by position, so
// a change to either struct has to reach both sides together.
constexpr int IRC_API_VERSION = 3;
#define IRC_MODULE_NAME "irc"
// Must match the name of the extern "C" function in irc_main.cpp, which the compiler does not
// check.
#define IRC_ENTRY_NAME "GetIrcAPI"

// The value behind the "irc_connected" dynvar: a 32-bit boolean, read and written by address.
typedef int32_t irc_bool_t;

// One line of the chat history (opaque to the engine).
struct irc_chat_history_node_s;
// The engine can hold only pointers to it, so the node's layout may change without touching this
// interface.
typedef struct irc_chat_history_node_s irc_chat_history_node_t;

// Engine services handed to the module; the table lives as long as the program.
struct irc_imports_t {
	// Takes one finished string and no further arguments, so text with values must be formatted
	// first.
	void ( *Printf )( const char *msg );
	keydest_t ( *CL_GetKeyDest )( void );
	clstate_t ( *CL_GetClientState )( void );
	keydest_t ( *Key_DelegatePush )( key_delegate_f key_del, key_char_delegate_f char_del );
	void ( *Key_DelegatePop )( keydest_t next_dest );
	mufont_t *( *SCR_RegisterFont )( const char *name );
	void ( *SCR_DrawString )( int x, int y, int align, const char *str, mufont_t *font, const float *color );
	size_t ( *SCR_DrawStringWidth )( int x, int y, int align, const char *str, size_t maxwidth,
		mufont_t *font, const float *color );
	void ( *SCR_DrawRawChar )( int x, int y, wchar_t num, mufont_t *font, const float *color );
	size_t ( *SCR_strHeight )( mufont_t *font );
	size_t ( *SCR_strWidth )( const char *str, mufont_t *font, size_t maxlen );
	size_t ( *SCR_StrlenForWidth )( const char *str, mufont_t *font, size_t maxwidth );
	shader_s *( *R_RegisterPic )( const char *name );
	void ( *R_DrawStretchPic )( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
		const float *color, const shader_s *shader );
	void ( *R_DrawStretchPoly )( const poly_s *poly, float x_offset, float y_offset );
	// A pointer to data among the functions; it still fills one slot.
	viddef_t *vid;
	unsigned int ( *Milliseconds )( void );
	uint64_t ( *Microseconds )( void );

	mempool_t *( *MemAllocPool )( const char *name, const char *filename, int fileline );
	// No pool is named here or in MemFreePool: the choice lies with the engine's side. The module
	// calls this through IRC_Alloc, which adds the file and line.
	void *( *MemAlloc )( size_t size, const char *filename, int fileline );
	void ( *MemFree )( void *data, const char *filename, int fileline );
	void ( *MemFreePool )( const char *filename, int fileline );
	void ( *MemEmptyPool )( const char *filename, int fileline );

	dynvar_t *( *Dynvar_Create )( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter );
	void ( *Dynvar_Destroy )( dynvar_t *dynvar );
	// The module's callers test the result for null before they use it.
	dynvar_t *( *Dynvar_Lookup )( const char *name );
	const char *( *Dynvar_GetName )( const dynvar_t *dynvar );
	dynvar_get_status_t ( *Dynvar_GetValue )( dynvar_t *dynvar, void **value );
	// The module passes the address of a local irc_bool_t, so the pointer is good only during the
	// call.
	dynvar_set_status_t ( *Dynvar_SetValue )( dynvar_t *dynvar, void *value );
	void ( *Dynvar_CallListeners )( dynvar_t *dynvar, void *value );
	// The module adds its frame function when a connection is made and removes the same function
	// when it ends.
	void ( *Dynvar_AddListener )( dynvar_t *dynvar, dynvar_listener_f listener );
	void ( *Dynvar_RemoveListener )( dynvar_t *dynvar, dynvar_listener_f listener );
	// These two are values of the getter and setter types, matching the last two parameters of
	// Dynvar_Create.
	dynvar_getter_f DYNVAR_WRITEONLY;
	dynvar_setter_f DYNVAR_READONLY;

	// Irc_Init asks for its five settings here, with the defaults to use.
	cvar_t *( *Cvar_Get )( const char *name, const char *value, cvar_flag_t flags );
	cvar_t *( *Cvar_Set )( const char *name, const char *value );
	void ( *Cvar_SetValue )( const char *name, float value );
	cvar_t *( *Cvar_ForceSet )( const char *name, const char *value );
	int ( *Cvar_Integer )( const char *name );
	float ( *Cvar_Value )( const char *name );
	// The settings are read through this at each connect, so a change takes effect with the next
	// connection.
	const char *( *Cvar_String )( const char *name );

	int ( *Cmd_Argc )( void );
	const char *( *Cmd_Argv )( int arg );
	const char *( *Cmd_Args )( void );
	void ( *Cmd_AddCommand )( const char *name, xcommand_t cmd );
	void ( *Cmd_RemoveCommand )( const char *name );
	void ( *Cmd_ExecuteString )( const char *text );
	void ( *Cmd_SetCompletionFunc )( const char *name, xcompletionf_t completion );
	void ( *Com_BeginRedirect )( int target, char *buffer, int buffersize, com_redirect_flush_t flush,
		const void *extra );
	void ( *Com_EndRedirect )( void );
	void ( *Cbuf_AddText )( const char *text );

	// The trie calls return a status; a new trie, a count or a found value comes back through a
	// pointer parameter.
	trie_error_t ( *Trie_Create )( trie_casing_t casing, trie_t **trie );
	trie_error_t ( *Trie_Destroy )( trie_t *trie );
	trie_error_t ( *Trie_Clear )( trie_t *trie );
	trie_error_t ( *Trie_GetSize )( trie_t *trie, unsigned int *size );
	trie_error_t ( *Trie_Insert )( trie_t *trie, const char *key, void *value );
	trie_error_t ( *Trie_Remove )( trie_t *trie, const char *key, void **value );
	trie_error_t ( *Trie_Replace )( trie_t *trie, const char *key, void *newValue, void **oldValue );
	trie_error_t ( *Trie_Find )( const trie_t *trie, const char *key, trie_find_mode_t mode, void **value );
	trie_error_t ( *Trie_FindIf )( const trie_t *trie, const char *key, trie_find_mode_t mode,
		trie_predicate_t predicate, void *cookie, void **value );
	trie_error_t ( *Trie_NoOfMatches )( const trie_t *trie, const char *prefix, unsigned int *matches );
	trie_error_t ( *Trie_NoOfMatchesIf )( const trie_t *trie, const char *prefix, trie_predicate_t predicate,
		void *cookie, unsigned int *matches );
	trie_error_t ( *Trie_Dump )( const trie_t *trie, const char *prefix, trie_dump_what_t what, trie_dump_t **dump );
	trie_error_t ( *Trie_DumpIf )( const trie_t *trie, const char *prefix, trie_dump_what_t what,
		trie_predicate_t predicate, void *cookie, trie_dump_t **dump );
	trie_error_t ( *Trie_FreeDump )( trie_dump_t *dump );
};
// With 8-byte pointers this is 520 bytes. A slot added or lost stops the build, but two swapped
// ones do not.
static_assert( sizeof( irc_imports_t ) == 65 * sizeof( void * ), "the IRC import table has 65 slots" );

// The module's table.
struct irc_exports_t {
	int ( *API )( void );
	bool ( *Init )( void );
	void ( *Shutdown )( void );
	// Returns true at once if a connection is already open; on false, ERROR_MSG holds the reason.
	bool ( *Connect )( void );
	// Returns false when there was no connection to end.
	bool ( *Disconnect )( void );
	// They keep the later slots in place: without them HistorySize would move from the eighth slot
	// to the sixth. The module leaves both null.
	void *unused5, *unused6;   // the engine does not use these two slots
	size_t ( *HistorySize )( void );
	// Counts text bytes only, without the final zeros or the nodes themselves.
	size_t ( *HistoryTotalSize )( void );
	// Null when the history is empty. Starting here and following GetNextHistoryNode until null
	// visits the lines from newest to oldest.
	const irc_chat_history_node_t *( *GetHistoryHeadNode )( void );
	const irc_chat_history_node_t *( *GetNextHistoryNode )( const irc_chat_history_node_t *node );
	const irc_chat_history_node_t *( *GetPrevHistoryNode )( const irc_chat_history_node_t *node );
	// The text lies inside the node, so it goes when the line is dropped; copy it to keep it
	// longer.
	const char *( *GetHistoryNodeLine )( const irc_chat_history_node_t *node );
	// Points to one fixed buffer that is rewritten in place. Init and each new connection attempt
	// empty it.
	const char *ERROR_MSG;     // the module's text describing the last error
};
// With 8-byte pointers this is 112 bytes, the two unused slots included.
static_assert( sizeof( irc_exports_t ) == 14 * sizeof( void * ), "the IRC export table has 14 slots" );

// The returned table is static in the module, so the engine must not free it.
typedef irc_exports_t *( *irc_entry_t )( irc_imports_t *imports );
