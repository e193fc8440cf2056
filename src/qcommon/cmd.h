// Command buffer, tokenized command line, registered commands and aliases.
#pragma once

#include "gameshared/q_shared.h"

enum exec_when_t { EXEC_NOW = 0, EXEC_INSERT = 1, EXEC_APPEND = 2 };

typedef void ( *xcommand_t )( void );
// Returns a null-terminated array of candidates from the temporary pool; the caller frees it.
typedef char **( *xcompletionf_t )( const char *partial );

// Most bytes of outside text the buffer holds; beyond it, text is dropped with a warning.
constexpr size_t CBUF_MAX_SIZE = 4 * 1024 * 1024;

void Cbuf_Init( void );
void Cbuf_Shutdown( void );
void Cbuf_AddText( const char *text );
void Cbuf_InsertText( const char *text );
void Cbuf_ExecuteText( int exec_when, const char *text );
void Cbuf_Execute( void );
// Queues the "+set" groups (and, with clear, the "+exec" groups) of the command line.
void Cbuf_AddEarlyCommands( bool clear );
// Queues the remaining "+" groups of the command line; false when nothing was left.
bool Cbuf_AddLateCommands( void );

void Cmd_PreInit( void );
void Cmd_Init( void );
void Cmd_Shutdown( void );

void Cmd_TokenizeString( const char *text );
int Cmd_Argc( void );
const char *Cmd_Argv( int arg );
const char *Cmd_Args( void );

void Cmd_AddCommand( const char *cmd_name, xcommand_t function );
void Cmd_RemoveCommand( const char *cmd_name );
bool Cmd_Exists( const char *cmd_name );
void Cmd_SetCompletionFunc( const char *cmd_name, xcompletionf_t completion_func );
void Cmd_ExecuteString( const char *text );
bool Cmd_CheckForCommand( const char *text );
// True when a command, a console variable (whatever its value), an alias or a dynamic variable
// has the name: a command added under it would change what the player's line of that name does.
bool Cmd_NameInUse( const char *name );

int Cmd_CompleteCountPossible( const char *partial );
int Cmd_CompleteAliasCountPossible( const char *partial );
char **Cmd_CompleteBuildList( const char *partial );
char **Cmd_CompleteAliasBuildList( const char *partial );
char **Cmd_CompleteBuildArgList( const char *partial );
const char *Cmd_CompleteAlias( const char *partial );

// Writes "unaliasall" and the archived aliases to a file opened for writing.
void Cmd_WriteAliases( int file );

// True when the line «command name "value"» runs back as exactly that command with exactly that
// name and value, and nothing else; configuration writers skip (and report) what fails it.
bool Cmd_ArchiveLineIsSafe( const char *command, const char *name, const char *value );

// Trie filters.
int Cmd_Archive( void *alias, void *ignored );
int Cmd_PatternMatchesAlias( void *alias, void *pattern );
int Cmd_PatternMatchesFunction( void *cmd, void *pattern );
