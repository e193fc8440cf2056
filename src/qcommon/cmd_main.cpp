// The tokenized command line, the dictionaries of commands and aliases, the dispatch of a line
// to a command, an alias, a dynamic variable or a cvar, and name completion.
#include "qcommon/cmd_local.h"

#include <strings.h>

// Splits a command line into arguments and dispatches it by its first word, and owns the
// dictionaries in which commands and aliases are kept. Cmd_ExecuteString fills one shared set of
// arguments, which handlers read through Cmd_Argc, Cmd_Argv and Cmd_Args until another line is
// tokenized. A command wins over an alias of the same name, and both win over dynamic variables
// and cvars. Cmd_PreInit must come first, as it creates the dictionaries; Cmd_Init then adds the
// built-in commands, and Cmd_Shutdown undoes both steps.
static constexpr int MAX_ALIAS_LOOP_COUNT = 16;

trie_t *cmd_function_trie;
trie_t *cmd_alias_trie;
// Aliases started in the current buffer pass; Cbuf_Execute sets it back to 0 when it begins.
int alias_count;
bool cmd_wait;

static bool cmd_preinitialized;
static bool cmd_initialized;

static int cmd_argc;
// The slots own their buffers and keep them from line to line. They fill from index 0 without
// gaps, which Cmd_Shutdown relies on when it stops at the first null.
static char *cmd_argv[MAX_STRING_TOKENS];
static size_t cmd_argv_sizes[MAX_STRING_TOKENS];
static char cmd_args[MAX_STRING_CHARS];
static char cmd_null_string[1];

// ---- arguments of the current line ----

static void Cmd_StoreArgument( const char *token ) {
	size_t len = strlen( token );
	// Grows the slot only when the token does not fit, with 64 bytes to spare: "map" allocates 68
	// bytes, so a later token of up to 67 characters reuses them. The cap requires tokens shorter
	// than MAX_STRING_CHARS.
	if( cmd_argv_sizes[cmd_argc] < len + 1 ) {
		size_t size = len + 65;
		if( size > (size_t)MAX_STRING_CHARS )
			size = MAX_STRING_CHARS;
		Mem_Free( cmd_argv[cmd_argc] );
		cmd_argv[cmd_argc] = (char *)Mem_ZoneMalloc( size );
		cmd_argv_sizes[cmd_argc] = size;
	}
	memcpy( cmd_argv[cmd_argc], token, len + 1 );
	cmd_argc++;
}

static void Cmd_CopyArgs( const char *text ) {
	// Keeps the text as typed, quotes included, and trims only blanks and control characters at
	// the end.
	Q_strncpyz( cmd_args, text, sizeof( cmd_args ) );
	size_t len = strlen( cmd_args );
	while( len > 0 && (unsigned char)cmd_args[len - 1] <= 32 )
		cmd_args[--len] = 0;
}

void Cmd_TokenizeString( const char *text ) {
	cmd_argc = 0;
	cmd_args[0] = 0;
	if( !text )
		return;

	for( ;; ) {
		while( *text && (unsigned char)*text <= 32 && *text != '\n' )
			text++;
		// A line feed ends the command; text behind it is not looked at.
		if( !*text || *text == '\n' )
			return;

		// With one argument stored, text stands at the start of the second, which is where
		// Cmd_Args begins. For say "a b" c the arguments are say, a b and c, while Cmd_Args gives
		// "a b" c with its quotes.
		if( cmd_argc == 1 )
			Cmd_CopyArgs( text );

		const char *token = COM_ParseExt2( &text, true, true );
		if( !text )
			return;
		// Tokens beyond the table are parsed but not stored; they remain visible in Cmd_Args.
		if( cmd_argc < MAX_STRING_TOKENS )
			Cmd_StoreArgument( token );
	}
}

int Cmd_Argc( void ) {
	return cmd_argc;
}

const char *Cmd_Argv( int arg ) {
	// An index out of range yields an empty string, so handlers can test Cmd_Argv( n )[0] without
	// checking the count.
	if( arg < 0 || arg >= cmd_argc )
		return cmd_null_string;
	return cmd_argv[arg];
}

const char *Cmd_Args( void ) {
	return cmd_args;
}

// ---- the dictionaries ----

static cmd_t *Cmd_FindCommand( const char *name ) {
	void *cmd = nullptr;
	// The null test lets lookups before Cmd_PreInit or after Cmd_Shutdown report "not found".
	if( !cmd_function_trie || Trie_Find( cmd_function_trie, name, TRIE_EXACT_MATCH, &cmd ) != TRIE_OK )
		return nullptr;
	return (cmd_t *)cmd;
}

cmd_alias_t *Cmd_FindAlias( const char *name ) {
	void *alias = nullptr;
	if( !cmd_alias_trie || Trie_Find( cmd_alias_trie, name, TRIE_EXACT_MATCH, &alias ) != TRIE_OK )
		return nullptr;
	return (cmd_alias_t *)alias;
}

void Cmd_FreeAlias( cmd_alias_t *alias ) {
	Mem_Free( alias->value );
	Mem_Free( alias );
}

void Cmd_AddCommand( const char *cmd_name, xcommand_t function ) {
	if( !cmd_name || !cmd_name[0] ) {
		Com_DPrintf( "Cmd_AddCommand: empty name pass as an argument\n" );
		return;
	}
	assert( cmd_function_trie );
	// Only a cvar with a non-empty value blocks the name; Cmd_NameInUse is stricter and counts one
	// with an empty value too.
	if( Cvar_String( cmd_name )[0] ) {
		Com_Printf( "Cmd_AddCommand: %s already defined as a var\n", cmd_name );
		return;
	}

	cmd_t *cmd = Cmd_FindCommand( cmd_name );
	// Adding a known name swaps the function in place and drops its completion function, so
	// Cmd_SetCompletionFunc has to be called again afterwards.
	if( cmd ) {
		cmd->function = function;
		cmd->completion_func = nullptr;
		Com_DPrintf( "Cmd_AddCommand: %s already defined\n", cmd_name );
		return;
	}

	size_t len = strlen( cmd_name );
	cmd = (cmd_t *)Mem_ZoneMalloc( sizeof( cmd_t ) + len + 1 );
	cmd->name = (char *)( cmd + 1 );
	memcpy( cmd->name, cmd_name, len + 1 );
	cmd->function = function;
	Trie_Insert( cmd_function_trie, cmd->name, cmd );
}

void Cmd_RemoveCommand( const char *cmd_name ) {
	assert( cmd_name );
	// After Cmd_Shutdown the dictionary is gone, so a late removal ends here instead of reaching a
	// null trie.
	if( !cmd_initialized )
		return;
	void *cmd = nullptr;
	if( Trie_Remove( cmd_function_trie, cmd_name, &cmd ) != TRIE_OK ) {
		Com_Printf( "Cmd_RemoveCommand: %s not added\n", cmd_name );
		return;
	}
	Mem_Free( cmd );
}

bool Cmd_Exists( const char *cmd_name ) {
	assert( cmd_name );
	return Cmd_FindCommand( cmd_name ) != nullptr;
}

void Cmd_SetCompletionFunc( const char *cmd_name, xcompletionf_t completion_func ) {
	if( !cmd_name || !cmd_name[0] ) {
		Com_DPrintf( "Cmd_SetCompletionFunc: empty name pass as an argument\n" );
		return;
	}
	// The command must already have been added; completion for an unknown name is not remembered.
	cmd_t *cmd = Cmd_FindCommand( cmd_name );
	if( !cmd ) {
		Com_DPrintf( "Cmd_SetCompletionFunc: %s already does not exist\n", cmd_name );
		return;
	}
	cmd->completion_func = completion_func;
}

// ---- dispatch ----

static void Cmd_RunAlias( const cmd_alias_t *alias ) {
	// Stops aliases that call each other without end: in one buffer pass 15 aliases run, and the
	// 16th is dropped and restarts the count. The count covers all aliases of the pass, not only
	// nested ones.
	if( ++alias_count == MAX_ALIAS_LOOP_COUNT ) {
		Com_Printf( "ALIAS_LOOP_COUNT\n" );
		alias_count = 0;
		return;
	}
	// The line feed goes in first and the value in front of it, so the alias text ends as a line
	// of its own ahead of the queued text. It runs when the buffer reaches it, not within this
	// call.
	Cbuf_InsertText( "\n" );
	Cbuf_InsertText( alias->value );
}

void Cmd_ExecuteString( const char *text ) {
	Cmd_TokenizeString( text );
	if( !cmd_argc )
		return;

	cmd_t *cmd = Cmd_FindCommand( cmd_argv[0] );
	if( cmd ) {
		if( cmd->function ) {
			// The record is not touched after the call, so a handler may remove its own command.
			cmd->function();
			return;
		}
		// A "cmd" without a function would forward to itself for ever.
		if( strcasecmp( cmd->name, "cmd" ) ) {
			// A command without a function is resent as "cmd <line>", and the extra 8 bytes make
			// room for that prefix. The copy is complete before the nested call overwrites the
			// shared arguments.
			char forward[MAX_STRING_CHARS + 8];
			Q_snprintfz( forward, sizeof( forward ), "cmd %s", text );
			Cmd_ExecuteString( forward );
			return;
		}
	} else {
		const cmd_alias_t *alias = Cmd_FindAlias( cmd_argv[0] );
		if( alias ) {
			Cmd_RunAlias( alias );
			return;
		}
		if( Dynvar_Command() || Cvar_Command() )
			return;
	}
	Com_Printf( "Unknown command \"%s\"\n", Cmd_Argv( 0 ) );
}

bool Cmd_CheckForCommand( const char *text ) {
	char word[MAX_STRING_CHARS];
	size_t len = 0;
	// Takes the first word only, up to a blank or semicolon: "fov 90; quit" checks "fov". Leading
	// blanks are not skipped.
	while( text[len] && (unsigned char)text[len] > 32 && text[len] != ';' && len < sizeof( word ) - 1 ) {
		word[len] = text[len];
		len++;
	}
	word[len] = 0;

	return Cmd_NameInUse( word );
}

bool Cmd_NameInUse( const char *name ) {
	return Cmd_FindCommand( name ) || Cvar_Find( name ) || Cmd_FindAlias( name ) || Dynvar_Lookup( name );
}

// ---- completion ----

char **Cmd_DumpNames( trie_t *trie, const char *prefix, trie_predicate_t predicate, void *cookie,
	const char *( *nameOf )( void *value ) ) {
	trie_dump_t *dump = nullptr;
	Trie_DumpIf( trie, prefix, TRIE_DUMP_VALUES, predicate, cookie, &dump );
	// The extra element is the closing null. The strings are not copied but belong to the records,
	// so the caller frees only the array and must use it before a listed command or alias is
	// removed.
	char **names = (char **)Mem_TempMalloc( ( dump->size + 1 ) * sizeof( char * ) );
	for( unsigned int i = 0; i < dump->size; i++ )
		names[i] = const_cast<char *>( nameOf( dump->entries[i].value ) );
	names[dump->size] = nullptr;
	Trie_FreeDump( dump );
	return names;
}

static const char *Cmd_NameOf( void *cmd ) {
	return ( (cmd_t *)cmd )->name;
}

static const char *Cmd_AliasNameOf( void *alias ) {
	return ( (cmd_alias_t *)alias )->name;
}

static int Cmd_CountMatches( trie_t *trie, const char *partial ) {
	assert( partial );
	unsigned int matches = 0;
	// Empty input counts as no match, although the list builders would return every name for it.
	if( !partial[0] || !trie )
		return 0;
	Trie_NoOfMatches( trie, partial, &matches );
	return (int)matches;
}

int Cmd_CompleteCountPossible( const char *partial ) {
	return Cmd_CountMatches( cmd_function_trie, partial );
}

int Cmd_CompleteAliasCountPossible( const char *partial ) {
	return Cmd_CountMatches( cmd_alias_trie, partial );
}

char **Cmd_CompleteBuildList( const char *partial ) {
	assert( partial && cmd_function_trie );
	return Cmd_DumpNames( cmd_function_trie, partial, Trie_AlwaysTrue, nullptr, Cmd_NameOf );
}

char **Cmd_CompleteAliasBuildList( const char *partial ) {
	assert( partial && cmd_alias_trie );
	return Cmd_DumpNames( cmd_alias_trie, partial, Trie_AlwaysTrue, nullptr, Cmd_AliasNameOf );
}

const char *Cmd_CompleteAlias( const char *partial ) {
	assert( partial );
	if( !partial[0] || !cmd_alias_trie )
		return nullptr;
	char **names = Cmd_CompleteAliasBuildList( partial );
	// Null when nothing matches, as the array then holds only its closing null. The name outlives
	// the freed array because it belongs to the alias.
	const char *first = names[0];
	Mem_Free( names );
	return first;
}

char **Cmd_CompleteBuildArgList( const char *partial ) {
	assert( partial );
	if( !strchr( partial, ' ' ) )
		return nullptr;
	// Replaces the arguments of the current line. For "map de" the completion function of "map"
	// receives "de"; for "map " it receives an empty string.
	Cmd_TokenizeString( partial );
	cmd_t *cmd = Cmd_FindCommand( Cmd_Argv( 0 ) );
	if( !cmd || !cmd->completion_func )
		return nullptr;
	return cmd->completion_func( Cmd_Args() );
}

// ---- trie filters ----

int Cmd_Archive( void *alias, void *ignored ) {
	return ( (cmd_alias_t *)alias )->archive;
}

int Cmd_PatternMatchesAlias( void *alias, void *pattern ) {
	return !pattern || Com_GlobMatch( (const char *)pattern, ( (cmd_alias_t *)alias )->name, false );
}

int Cmd_PatternMatchesFunction( void *cmd, void *pattern ) {
	return !pattern || Com_GlobMatch( (const char *)pattern, ( (cmd_t *)cmd )->name, false );
}

// ---- lifecycle ----

void Cmd_PreInit( void ) {
	assert( !cmd_preinitialized && !cmd_initialized );
	assert( !cmd_alias_trie && !cmd_function_trie );
	// Both dictionaries use the same casing, so command names ignore case just as alias names do.
	Trie_Create( (trie_casing_t)CMD_ALIAS_TRIE_CASING, &cmd_alias_trie );
	Trie_Create( (trie_casing_t)CMD_ALIAS_TRIE_CASING, &cmd_function_trie );
	cmd_preinitialized = true;
}

void Cmd_Init( void ) {
	assert( cmd_preinitialized && !cmd_initialized );
	Cmd_AddBuiltinCommands();
	// From here on Cmd_RemoveCommand takes effect.
	cmd_initialized = true;
}

void Cmd_FreeTrieValues( trie_t *trie, void ( *freeValue )( void *value ) ) {
	trie_dump_t *dump = nullptr;
	// The dump saves the value pointers before the trie is cleared, and the values are freed last,
	// so the trie holds no freed pointer. It stays usable, now empty.
	Trie_Dump( trie, "", TRIE_DUMP_VALUES, &dump );
	Trie_Clear( trie );
	for( unsigned int i = 0; i < dump->size; i++ )
		freeValue( dump->entries[i].value );
	Trie_FreeDump( dump );
}

static void Cmd_FreeAliasValue( void *alias ) {
	Cmd_FreeAlias( (cmd_alias_t *)alias );
}

static void Cmd_FreeCommandValue( void *cmd ) {
	Mem_Free( cmd );
}

void Cmd_Shutdown( void ) {
	if( cmd_initialized ) {
		// Must precede clearing cmd_initialized, or the removals would be skipped.
		Cmd_RemoveBuiltinCommands();
		for( int i = 0; i < MAX_STRING_TOKENS && cmd_argv[i]; i++ ) {
			Mem_Free( cmd_argv[i] );
			cmd_argv[i] = nullptr;
			cmd_argv_sizes[i] = 0;
		}
		// With a count of 0, Cmd_Argv returns the empty string instead of a freed slot.
		cmd_argc = 0;
		Cmd_FreeTrieValues( cmd_function_trie, Cmd_FreeCommandValue );
		cmd_initialized = false;
	}
	if( cmd_preinitialized ) {
		// Aliases are not registered by code, so they go with the dictionary.
		Cmd_FreeTrieValues( cmd_alias_trie, Cmd_FreeAliasValue );
		Trie_Destroy( cmd_alias_trie );
		Trie_Destroy( cmd_function_trie );
		// The null pointers make later lookups find nothing and let the asserts of a new
		// Cmd_PreInit pass.
		cmd_alias_trie = cmd_function_trie = nullptr;
		cmd_preinitialized = false;
	}
}
