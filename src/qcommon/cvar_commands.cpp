// The console side of cvars: typing a name, the set/reset/toggle/cvarlist commands, name
// completion and the archive written into the configuration file.
#include "qcommon/cvar_local.h"
#include "qcommon/cmd_local.h"

#include <string>
#include <vector>

// A value as shown between quotes: secrets hidden, ended in white so that the quote is white.
struct cvar_shown_t {
	// Not owned: this is either the variable's own string or a fixed text, so it must be used
	// before the variable is set again.
	const char *text;
	// Kept as a copy inside the struct, so that one print can carry the terminators of two values.
	char terminator[4];
};

// The terminator is worked out from the text that is shown, not from the raw value: a hidden
// secret is closed according to its replacement text.
static cvar_shown_t Cvar_ShownWhite( const cvar_t *var, const char *value ) {
	cvar_shown_t shown;
	shown.text = Cvar_Shown( var, value );
	Q_strncpyz( shown.terminator, Q_ColorStringTerminator( shown.text, ColorIndex( COLOR_WHITE ) ),
		sizeof( shown.terminator ) );
	return shown;
}

// A name alone prints the value; a name with a value goes through Cvar_Set and its protections.
// The result says only that the first word named a variable, so it is true even when the set was
// refused.
bool Cvar_Command( void ) {
	cvar_t *var = Cvar_Find( Cmd_Argv( 0 ) );
	if( !var )
		return false;

	if( Cmd_Argc() == 1 ) {
		cvar_shown_t string = Cvar_ShownWhite( var, var->string ), dvalue = Cvar_ShownWhite( var, var->dvalue );
		Com_Printf( "\"%s\" is \"%s%s\" default: \"%s%s\"\n", var->name, string.text, string.terminator,
			dvalue.text, dvalue.terminator );
		if( var->latched_string ) {
			cvar_shown_t latched = Cvar_ShownWhite( var, var->latched_string );
			Com_Printf( "latched: \"%s%s\"\n", latched.text, latched.terminator );
		}
		return true;
	}

	// Further words are ignored: "name a b" sets a.
	std::string value( Cmd_Argv( 1 ) );
	Cvar_Set( var->name, value.c_str() );
	return true;
}

// Handlers copy their arguments first: a set may change the game folder, which runs scripts
// and so replaces the current arguments.
static void Cvar_Set_f( void ) {
	// Exactly one value is accepted, so a value of several words has to arrive as a single
	// argument.
	if( Cmd_Argc() != 3 ) {
		Com_Printf( "usage: set <variable> <value>\n" );
		return;
	}
	std::string name( Cmd_Argv( 1 ) ), value( Cmd_Argv( 2 ) );
	Cvar_Set( name.c_str(), value.c_str() );
}

// Shared body of the flag-adding commands. The usage text takes its name from argument 0, so it
// shows the command that was typed.
static void Cvar_SetWithFlag_f( cvar_flag_t flag ) {
	if( Cmd_Argc() != 3 ) {
		Com_Printf( "usage: %s <variable> <value>\n", Cmd_Argv( 0 ) );
		return;
	}
	std::string name( Cmd_Argv( 1 ) ), value( Cmd_Argv( 2 ) );
	// Without overwriting, the flag is added to those present and the set is not forced: flags 4
	// with "seta" become 4 | 1 = 5. A write-protected variable therefore gains the flag but keeps
	// its value.
	Cvar_FullSet( name.c_str(), value.c_str(), flag, false );
}

static void Cvar_Seta_f( void ) {
	Cvar_SetWithFlag_f( CVAR_ARCHIVE );
}

static void Cvar_Setau_f( void ) {
	Cvar_SetWithFlag_f( CVAR_ARCHIVE | CVAR_USERINFO );
}

static void Cvar_Setas_f( void ) {
	Cvar_SetWithFlag_f( CVAR_ARCHIVE | CVAR_SERVERINFO );
}

static void Cvar_Setu_f( void ) {
	Cvar_SetWithFlag_f( CVAR_USERINFO );
}

static void Cvar_Sets_f( void ) {
	Cvar_SetWithFlag_f( CVAR_SERVERINFO );
}

// Goes through the ordinary set, so a latched variable may only get its default as a pending
// value. An unknown name is ignored silently.
static void Cvar_Reset_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "usage: reset <variable>\n" );
		return;
	}
	cvar_t *var = Cvar_Find( Cmd_Argv( 1 ) );
	if( !var )
		return;
	// Cvar_Get frees dvalue when a later declaration brings another default, so the set works on a
	// copy.
	std::string dvalue( var->dvalue );
	Cvar_Set( var->name, dvalue.c_str() );
}

static void Cvar_Toggle_f( void ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "Usage: toggle <list of variables>\n" );
		return;
	}
	std::vector<std::string> names;
	for( int i = 1; i < Cmd_Argc(); i++ )
		names.emplace_back( Cmd_Argv( i ) );
	for( const std::string &name : names ) {
		cvar_t *var = Cvar_Find( name.c_str() );
		if( !var ) {
			Com_Printf( "No such variable: \"%s\"\n", name.c_str() );
			// An unknown name ends the command, but names before it are already switched: with x
			// unknown, "toggle a x b" changes a and leaves b.
			return;
		}
		// The rounded integer decides: "0.4" counts as 0 and becomes "1", while "0.5" rounds to 1
		// and becomes "0".
		Cvar_Set( var->name, var->integer ? "0" : "1" );
	}
}

static void Cvar_List_f( void ) {
	const char *pattern = Cmd_Argc() > 1 ? Cmd_Args() : nullptr;
	trie_dump_t *dump = nullptr;
	// The cast only fits the filter's untyped cookie; the filter does not write to the pattern.
	// Without an argument the pattern is null and every name matches.
	Trie_DumpIf( cvar_trie, "", TRIE_DUMP_VALUES, Cvar_PatternMatches, const_cast<char *>( pattern ), &dump );

	Com_Printf( "\nConsole variables:\n" );
	int listed = 0;
	for( unsigned int i = 0; i < dump->size; i++ ) {
		const cvar_t *var = (const cvar_t *)dump->entries[i].value;
		if( var->flags & CVAR_DEVELOPER )
			continue;
		listed++;
		// Five marks and the closing zero. Flags 1 | 4 | 16 give "* SL ".
		char columns[6];
		columns[0] = ( var->flags & CVAR_ARCHIVE ) ? '*' : ' ';
		columns[1] = ( var->flags & CVAR_USERINFO ) ? 'U' : ' ';
		columns[2] = ( var->flags & CVAR_SERVERINFO ) ? 'S' : ' ';
		// Write protection is shown in preference to latching, the order in which Cvar_Set2 tests
		// them.
		columns[3] = ( var->flags & ( CVAR_NOSET | CVAR_READONLY ) ) ? '-' : ( var->flags & CVAR_LATCH_ALL ) ? 'L' : ' ';
		columns[4] = ( var->flags & CVAR_CHEAT ) ? 'C' : ' ';
		columns[5] = 0;
		cvar_shown_t string = Cvar_ShownWhite( var, var->string ), dvalue = Cvar_ShownWhite( var, var->dvalue );
		Com_Printf( "%s %s \"%s%s\", default: \"%s%s\"\n", columns, var->name, string.text, string.terminator,
			dvalue.text, dvalue.terminator );
	}
	// the count is of the lines above: hidden variables are not counted either
	Com_Printf( "%i variables\n", listed );
	Trie_FreeDump( dump );
}

// ---- archive ----

void Cvar_WriteVariables( int file ) {
	cvar_flag_t archive = CVAR_ARCHIVE;
	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cvar_trie, "", TRIE_DUMP_VALUES, Cvar_HasFlags, &archive, &dump );
	for( unsigned int i = 0; i < dump->size; i++ ) {
		const cvar_t *var = (const cvar_t *)dump->entries[i].value;
		if( var->flags & CVAR_CREDENTIAL )
			continue;
		// The command puts the flags back when the file is executed: archive with user info (1 |
		// 2) is written as "setau".
		const char *command = ( var->flags & CVAR_USERINFO ) ? "setau" : ( var->flags & CVAR_SERVERINFO ) ? "setas" : "seta";
		// A pending value is what the user last asked for, so it is archived in place of the one
		// still in force.
		const char *value = ( ( var->flags & CVAR_LATCH_ALL ) && var->latched_string ) ? var->latched_string : var->string;
		if( !Cmd_ArchiveLineIsSafe( command, var->name, value ) ) {
			Com_Printf( S_COLOR_YELLOW "WARNING: %s not archived: its name or value can not be written back safely\n",
				var->name );
			continue;
		}
		char line[MAX_PRINTMSG];
		Q_snprintfz( line, sizeof( line ), "%s %s \"%s\"\r\n", command, var->name, value );
		// The line is passed as an argument, not as the format, so a percent sign in a value is
		// written as it is.
		FS_Printf( file, "%s", line );
	}
	Trie_FreeDump( dump );
}

// ---- completion ----

static const char *Cvar_NameOf( void *cvar ) {
	return ( (const cvar_t *)cvar )->name;
}

// Uses the same filter as Cvar_CompleteBuildList, so the count and the list agree.
int Cvar_CompleteCountPossible( const char *partial ) {
	assert( partial );
	unsigned int matches = 0;
	Trie_NoOfMatchesIf( cvar_trie, partial, Cvar_NotDeveloper, nullptr, &matches );
	return (int)matches;
}

char **Cvar_CompleteBuildList( const char *partial ) {
	assert( partial );
	return Cmd_DumpNames( cvar_trie, partial, Cvar_NotDeveloper, nullptr, Cvar_NameOf );
}

// Selects by flag alone; unlike the general list, it does not filter out developer variables.
char **Cvar_CompleteBuildListWithFlag( const char *partial, cvar_flag_t flag ) {
	assert( partial );
	return Cmd_DumpNames( cvar_trie, partial, Cvar_HasFlags, &flag, Cvar_NameOf );
}

char **Cvar_CompleteBuildListUser( const char *partial ) {
	return Cvar_CompleteBuildListWithFlag( partial, CVAR_USERINFO );
}

char **Cvar_CompleteBuildListServer( const char *partial ) {
	return Cvar_CompleteBuildListWithFlag( partial, CVAR_SERVERINFO );
}

// ---- registration ----

struct cvar_command_t {
	const char *name;
	xcommand_t function;
	xcompletionf_t completion;
};

// Registration and removal both walk this table, so a new command needs only a row here. A null
// completion means that none is set.
static const cvar_command_t cvar_commands[] = {
	{ "set", Cvar_Set_f, Cvar_CompleteBuildList },
	{ "seta", Cvar_Seta_f, Cvar_CompleteBuildList },
	{ "setau", Cvar_Setau_f, Cvar_CompleteBuildListUser },
	{ "setas", Cvar_Setas_f, Cvar_CompleteBuildListServer },
	{ "setu", Cvar_Setu_f, Cvar_CompleteBuildListUser },
	{ "sets", Cvar_Sets_f, Cvar_CompleteBuildListServer },
	{ "reset", Cvar_Reset_f, Cvar_CompleteBuildList },
	{ "toggle", Cvar_Toggle_f, Cvar_CompleteBuildList },
	{ "cvarlist", Cvar_List_f, nullptr },
};

// A completion is attached by command name, so all commands are added before the second pass looks
// at completions.
void Cvar_AddCommands( void ) {
	for( const cvar_command_t &c : cvar_commands )
		Cmd_AddCommand( c.name, c.function );
	for( const cvar_command_t &c : cvar_commands ) {
		if( c.completion )
			Cmd_SetCompletionFunc( c.name, c.completion );
	}
}

// Cvar_Shutdown calls this before it frees the variables, so that no cvar command is left to reach
// them.
void Cvar_RemoveCommands( void ) {
	for( const cvar_command_t &c : cvar_commands )
		Cmd_RemoveCommand( c.name );
}
