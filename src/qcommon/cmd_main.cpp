// First failing bodies; replaced as the area is built.
#include "qcommon/cmd.h"
#include "qcommon/common.h"

void Cbuf_Init( void ) { Com_Printf( "Cbuf_Init: not built yet\n" ); }
void Cbuf_Shutdown( void ) { Com_Printf( "Cbuf_Shutdown: not built yet\n" ); }
void Cbuf_AddText( const char *text ) { Com_Printf( "Cbuf_AddText: not built yet\n" ); }
void Cbuf_InsertText( const char *text ) { Com_Printf( "Cbuf_InsertText: not built yet\n" ); }
void Cbuf_ExecuteText( int exec_when, const char *text ) { Com_Printf( "Cbuf_ExecuteText: not built yet\n" ); }
void Cbuf_Execute( void ) { Com_Printf( "Cbuf_Execute: not built yet\n" ); }
void Cbuf_AddEarlyCommands( bool clear ) { Com_Printf( "Cbuf_AddEarlyCommands: not built yet\n" ); }
bool Cbuf_AddLateCommands( void ) { Com_Printf( "Cbuf_AddLateCommands: not built yet\n" ); return false; }
void Cmd_PreInit( void ) { Com_Printf( "Cmd_PreInit: not built yet\n" ); }
void Cmd_Init( void ) { Com_Printf( "Cmd_Init: not built yet\n" ); }
void Cmd_Shutdown( void ) { Com_Printf( "Cmd_Shutdown: not built yet\n" ); }
void Cmd_TokenizeString( const char *text ) { Com_Printf( "Cmd_TokenizeString: not built yet\n" ); }
int Cmd_Argc( void ) { Com_Printf( "Cmd_Argc: not built yet\n" ); return (int)0; }
const char * Cmd_Argv( int arg ) { Com_Printf( "Cmd_Argv: not built yet\n" ); return nullptr; }
const char * Cmd_Args( void ) { Com_Printf( "Cmd_Args: not built yet\n" ); return nullptr; }
void Cmd_AddCommand( const char *cmd_name, xcommand_t function ) { Com_Printf( "Cmd_AddCommand: not built yet\n" ); }
void Cmd_RemoveCommand( const char *cmd_name ) { Com_Printf( "Cmd_RemoveCommand: not built yet\n" ); }
bool Cmd_Exists( const char *cmd_name ) { Com_Printf( "Cmd_Exists: not built yet\n" ); return false; }
void Cmd_SetCompletionFunc( const char *cmd_name, xcompletionf_t completion_func ) { Com_Printf( "Cmd_SetCompletionFunc: not built yet\n" ); }
void Cmd_ExecuteString( const char *text ) { Com_Printf( "Cmd_ExecuteString: not built yet\n" ); }
bool Cmd_CheckForCommand( const char *text ) { Com_Printf( "Cmd_CheckForCommand: not built yet\n" ); return false; }
int Cmd_CompleteCountPossible( const char *partial ) { Com_Printf( "Cmd_CompleteCountPossible: not built yet\n" ); return (int)0; }
int Cmd_CompleteAliasCountPossible( const char *partial ) { Com_Printf( "Cmd_CompleteAliasCountPossible: not built yet\n" ); return (int)0; }
char ** Cmd_CompleteBuildList( const char *partial ) { Com_Printf( "Cmd_CompleteBuildList: not built yet\n" ); return nullptr; }
char ** Cmd_CompleteAliasBuildList( const char *partial ) { Com_Printf( "Cmd_CompleteAliasBuildList: not built yet\n" ); return nullptr; }
char ** Cmd_CompleteBuildArgList( const char *partial ) { Com_Printf( "Cmd_CompleteBuildArgList: not built yet\n" ); return nullptr; }
const char * Cmd_CompleteAlias( const char *partial ) { Com_Printf( "Cmd_CompleteAlias: not built yet\n" ); return nullptr; }
void Cmd_WriteAliases( int file ) { Com_Printf( "Cmd_WriteAliases: not built yet\n" ); }
int Cmd_Archive( void *alias, void *ignored ) { Com_Printf( "Cmd_Archive: not built yet\n" ); return (int)0; }
int Cmd_PatternMatchesAlias( void *alias, void *pattern ) { Com_Printf( "Cmd_PatternMatchesAlias: not built yet\n" ); return (int)0; }
int Cmd_PatternMatchesFunction( void *cmd, void *pattern ) { Com_Printf( "Cmd_PatternMatchesFunction: not built yet\n" ); return (int)0; }
