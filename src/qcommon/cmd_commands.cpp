// The built-in commands of aliases, scripts and listings, and the archive of aliases.
#include "qcommon/cmd_local.h"

#include <strings.h>

// Implements the console commands that define, remove and list aliases, run scripts and variables
// as commands, and write the archived aliases to a file. The handlers read their arguments from
// the tokenized current line and find aliases in the shared trie. Script and variable text is not
// run on the spot but put at the front of the command buffer, so it runs before whatever was
// queued behind the current line. Written aliases pass Cmd_ArchiveLineIsSafe first, because the
// file is later read back as commands.
static constexpr size_t MAX_ALIAS_VALUE = MAX_STRING_CHARS - 1;

// Null means "no filter": the trie predicates let every entry pass for it. Otherwise the pattern
// is the raw rest of the line, blanks included.
static const char *Cmd_PatternArgument( void ) {
	return Cmd_Argc() > 1 ? Cmd_Args() : nullptr;
}

// ---- aliases ----

static void Cmd_Alias_f( void ) {
	// One handler serves both "alias" and "aliasa"; the word typed decides whether the alias is
	// archived. Case is ignored because the command dictionary ignores it too.
	bool archive = !strcasecmp( Cmd_Argv( 0 ), "aliasa" );
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "usage: alias <name> <command>\n" );
		return;
	}
	const char *name = Cmd_Argv( 1 );
	if( strlen( name ) >= (size_t)MAX_ALIAS_NAME ) {
		Com_Printf( "Alias name is too long\n" );
		return;
	}

	cmd_alias_t *alias = Cmd_FindAlias( name );
	// A name alone shows an existing alias, and "aliasa name" also marks it for the archive. An
	// unknown name alone goes on and is stored with an empty value.
	if( alias && Cmd_Argc() == 2 ) {
		if( archive )
			alias->archive = true;
		Com_Printf( "alias \"%s^7\" is \"%s\"\n", alias->name, alias->value );
		return;
	}

	// Joins the arguments with single blanks, without the quotes the tokenizer removed: alias hi
	// say "a  b" stores say a  b. Text past MAX_ALIAS_VALUE bytes is cut off.
	char value[MAX_ALIAS_VALUE + 1] = "";
	for( int i = 2; i < Cmd_Argc(); i++ ) {
		if( i > 2 )
			Q_strncatz( value, " ", sizeof( value ) );
		Q_strncatz( value, Cmd_Argv( i ), sizeof( value ) );
	}

	// Redefining keeps the record, and with it the spelling of the name and the archive mark; a
	// plain "alias" does not clear that mark.
	if( alias ) {
		Mem_Free( alias->value );
	} else {
		size_t len = strlen( name );
		// Record and name share one block, so freeing the record frees the name as well.
		alias = (cmd_alias_t *)Mem_ZoneMalloc( sizeof( cmd_alias_t ) + len + 1 );
		alias->name = (char *)( alias + 1 );
		memcpy( alias->name, name, len + 1 );
		Trie_Insert( cmd_alias_trie, alias->name, alias );
	}
	if( archive )
		alias->archive = true;
	alias->value = ZoneCopyString( value );
}

static void Cmd_Unalias_f( void ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "usage: unalias <name>\n" );
		return;
	}
	const char *name = Cmd_Argv( 1 );
	if( strlen( name ) >= (size_t)MAX_ALIAS_NAME ) {
		Com_Printf( "Alias name is too long\n" );
		return;
	}
	void *alias = nullptr;
	// The entry leaves the trie before its memory is freed. An alias may remove itself while it
	// runs, since its text was already copied into the command buffer.
	if( Trie_Remove( cmd_alias_trie, name, &alias ) != TRIE_OK ) {
		Com_Printf( "Cmd_Unalias_f: %s not added\n", name );
		return;
	}
	Cmd_FreeAlias( (cmd_alias_t *)alias );
}

static void Cmd_UnaliasAll_f( void ) {
	Cmd_FreeTrieValues( cmd_alias_trie, []( void *alias ) { Cmd_FreeAlias( (cmd_alias_t *)alias ); } );
}

static void Cmd_AliasList_f( void ) {
	unsigned int size = 0;
	Trie_GetSize( cmd_alias_trie, &size );
	// Tests the whole dictionary, not the matches: a pattern that fits nothing still prints the
	// heading and "0 commands".
	if( !size ) {
		Com_Printf( "No alias commands\n" );
		return;
	}

	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cmd_alias_trie, "", TRIE_DUMP_VALUES, Cmd_PatternMatchesAlias,
		const_cast<char *>( Cmd_PatternArgument() ), &dump );
	Com_Printf( "\nAlias commands:\n" );
	for( unsigned int i = 0; i < dump->size; i++ ) {
		const cmd_alias_t *alias = (const cmd_alias_t *)dump->entries[i].value;
		Com_Printf( "%s : %s\n", alias->name, alias->value );
	}
	Com_Printf( "%i commands\n", (int)dump->size );
	Trie_FreeDump( dump );
}

static void Cmd_List_f( void ) {
	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cmd_function_trie, "", TRIE_DUMP_VALUES, Cmd_PatternMatchesFunction,
		const_cast<char *>( Cmd_PatternArgument() ), &dump );
	Com_Printf( "\nCommands:\n" );
	for( unsigned int i = 0; i < dump->size; i++ )
		Com_Printf( "%s\n", ( (const cmd_t *)dump->entries[i].value )->name );
	Com_Printf( "%i commands\n", (int)dump->size );
	Trie_FreeDump( dump );
}

// ---- scripts and other commands ----

static void Cmd_Exec_f( void ) {
	// "silent" as the second argument mutes everything but the usage text.
	bool silent = Cmd_Argc() >= 3 && !strcasecmp( Cmd_Argv( 2 ), "silent" );
	if( Cmd_Argc() < 2 || !Cmd_Argv( 1 )[0] ) {
		Com_Printf( "Usage: exec <filename>\n" );
		return;
	}

	// Five extra bytes hold ".cfg" and the terminator: "autoexec" needs 8 + 5 = 13.
	size_t nameSize = strlen( Cmd_Argv( 1 ) ) + 5;
	char *name = (char *)Mem_TempMalloc( nameSize );
	Q_strncpyz( name, Cmd_Argv( 1 ), nameSize );
	COM_SanitizeFilePath( name );
	if( !COM_ValidateRelativeFilename( name ) ) {
		if( !silent )
			Com_Printf( "Invalid filename\n" );
		Mem_Free( name );
		return;
	}
	COM_DefaultExtension( name, ".cfg", nameSize );

	// a script runs with the player's rights: never one that a server or a mirror handed out
	void *buffer = nullptr;
	int length = FS_LoadFileMode( name, FS_READ | FS_NODOWNLOADS, &buffer, nullptr, 0 );
	if( !buffer || length < 0 ) {
		if( !silent )
			Com_Printf( "Couldn't execute: %s\n", name );
		Mem_Free( name );
		return;
	}

	if( !silent )
		Com_Printf( "Executing: %s\n", name );
	const char *text = (const char *)buffer;
	// Skips a UTF-8 byte order mark, which would otherwise become part of the first command's
	// name.
	if( length >= 3 && !memcmp( text, "\xEF\xBB\xBF", 3 ) )
		text += 3;
	// The line feed ends the script's last line even when the file does not.
	Cbuf_InsertText( "\n" );
	// Inserting puts text in front of what is there, so the pieces go in backwards: the line feed
	// first, then the script before it. With "exec a; echo done" the script runs before the echo.
	// The buffer keeps a copy, so the file can be freed right after.
	Cbuf_InsertText( text );
	FS_FreeFile( buffer );
	Mem_Free( name );
}

static void Cmd_Echo_f( void ) {
	for( int i = 1; i < Cmd_Argc(); i++ )
		Com_Printf( "%s ", Cmd_Argv( i ) );
	Com_Printf( "\n" );
}

static void Cmd_Wait_f( void ) {
	// Cbuf_Execute sees the flag after this line, clears it and stops; the remaining text stays
	// queued for its next call.
	cmd_wait = true;
}

static void Cmd_VStr_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "vstr <variable> : execute a variable command\n" );
		return;
	}
	// A secret's text would come back in the "Unknown command" message, which an rcon reply
	// or the console log would carry.
	const cvar_t *var = Cvar_Find( Cmd_Argv( 1 ) );
	if( var && ( var->flags & CVAR_CREDENTIAL ) ) {
		Com_Printf( "vstr: %s holds a secret and is not executed\n", var->name );
		return;
	}
	Cbuf_InsertText( "\n" );
	Cbuf_InsertText( Cvar_String( Cmd_Argv( 1 ) ) );
}

struct cmd_builtin_t {
	const char *name;
	xcommand_t function;
};

// Adding and removing both walk this table, so a command entered here is covered by both.
static const cmd_builtin_t cmd_builtins[] = {
	{ "cmdlist", Cmd_List_f },
	{ "exec", Cmd_Exec_f },
	{ "echo", Cmd_Echo_f },
	{ "aliaslist", Cmd_AliasList_f },
	{ "aliasa", Cmd_Alias_f },
	{ "unalias", Cmd_Unalias_f },
	{ "unaliasall", Cmd_UnaliasAll_f },
	{ "alias", Cmd_Alias_f },
	{ "wait", Cmd_Wait_f },
	{ "vstr", Cmd_VStr_f },
};

void Cmd_AddBuiltinCommands( void ) {
	for( const cmd_builtin_t &b : cmd_builtins )
		Cmd_AddCommand( b.name, b.function );
}

// Has to run while the command area still counts as initialized, because Cmd_RemoveCommand does
// nothing otherwise.
void Cmd_RemoveBuiltinCommands( void ) {
	for( const cmd_builtin_t &b : cmd_builtins )
		Cmd_RemoveCommand( b.name );
}

// ---- archive ----

// A word written without quotes must come back as one plain token: no blank, quote or
// semicolon, no comment opening, not empty.
static bool Cmd_ArchiveWordIsSafe( const char *word ) {
	if( !word[0] || !strncmp( word, "//", 2 ) || !strncmp( word, "/*", 2 ) )
		return false;
	for( const char *p = word; *p; p++ ) {
		// The cast keeps bytes above 127 from turning negative where char is signed, so they are
		// not mistaken for blanks.
		if( (unsigned char)*p <= 32 || *p == '"' || *p == ';' )
			return false;
	}
	return true;
}

// A semicolon is allowed in the value, which stands between quotes, but not in the unquoted
// command or name.
bool Cmd_ArchiveLineIsSafe( const char *command, const char *name, const char *value ) {
	if( !Cmd_ArchiveWordIsSafe( command ) || !Cmd_ArchiveWordIsSafe( name ) )
		return false;
	// A quoted value has no escapes, and a line feed always ends a line.
	if( strpbrk( value, "\"\r\n" ) )
		return false;
	// Lines are cut at MAX_STRING_CHARS - 1 bytes; the cut-off rest would run as a command.
	size_t lineLength = strlen( command ) + 1 + strlen( name ) + 2 + strlen( value ) + 1 + 1; // with '\r'
	// For aliasa hi "say yo" the sum is 6+1+2+2+6+1+1 = 19. The line feed is not counted, since
	// the cutter drops it.
	return lineLength <= (size_t)MAX_STRING_CHARS - 1;
}

void Cmd_WriteAliases( int file ) {
	// Comes first so that running the file replaces the current aliases instead of adding to them.
	FS_Printf( file, "unaliasall\r\n" );

	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cmd_alias_trie, "", TRIE_DUMP_VALUES, Cmd_Archive, nullptr, &dump );
	for( unsigned int i = 0; i < dump->size; i++ ) {
		const cmd_alias_t *alias = (const cmd_alias_t *)dump->entries[i].value;
		if( !Cmd_ArchiveLineIsSafe( "aliasa", alias->name, alias->value ) ) {
			Com_Printf( S_COLOR_YELLOW "WARNING: alias %s not archived: its name or value can not be written back safely\n",
				alias->name );
			continue;
		}
		// Written as "aliasa", so the alias is marked for the archive again when the file is run.
		FS_Printf( file, "aliasa %s \"%s\"\r\n", alias->name, alias->value );
	}
	Trie_FreeDump( dump );
}
