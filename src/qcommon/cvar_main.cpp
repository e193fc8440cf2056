// First failing bodies; replaced as the area is built.
#include "qcommon/cvar.h"
#include "qcommon/common.h"

void Cvar_PreInit( void ) { Com_Printf( "Cvar_PreInit: not built yet\n" ); }
void Cvar_Init( void ) { Com_Printf( "Cvar_Init: not built yet\n" ); }
void Cvar_Shutdown( void ) { Com_Printf( "Cvar_Shutdown: not built yet\n" ); }
cvar_t * Cvar_Get( const char *var_name, const char *var_value, cvar_flag_t flags ) { Com_Printf( "Cvar_Get: not built yet\n" ); return nullptr; }
cvar_t * Cvar_Find( const char *var_name ) { Com_Printf( "Cvar_Find: not built yet\n" ); return nullptr; }
const char * Cvar_String( const char *var_name ) { Com_Printf( "Cvar_String: not built yet\n" ); return nullptr; }
float Cvar_Value( const char *var_name ) { Com_Printf( "Cvar_Value: not built yet\n" ); return (float)0; }
int Cvar_Integer( const char *var_name ) { Com_Printf( "Cvar_Integer: not built yet\n" ); return (int)0; }
cvar_t * Cvar_Set( const char *var_name, const char *value ) { Com_Printf( "Cvar_Set: not built yet\n" ); return nullptr; }
cvar_t * Cvar_ForceSet( const char *var_name, const char *value ) { Com_Printf( "Cvar_ForceSet: not built yet\n" ); return nullptr; }
cvar_t * Cvar_Set2( const char *var_name, const char *value, bool force ) { Com_Printf( "Cvar_Set2: not built yet\n" ); return nullptr; }
cvar_t * Cvar_FullSet( const char *var_name, const char *value, cvar_flag_t flags, bool overwrite_flags ) { Com_Printf( "Cvar_FullSet: not built yet\n" ); return nullptr; }
void Cvar_SetValue( const char *var_name, float value ) { Com_Printf( "Cvar_SetValue: not built yet\n" ); }
void Cvar_GetLatchedVars( cvar_flag_t flags ) { Com_Printf( "Cvar_GetLatchedVars: not built yet\n" ); }
void Cvar_FixCheatVars( void ) { Com_Printf( "Cvar_FixCheatVars: not built yet\n" ); }
bool Cvar_CheatsAllowed( void ) { Com_Printf( "Cvar_CheatsAllowed: not built yet\n" ); return false; }
char * Cvar_Userinfo( void ) { Com_Printf( "Cvar_Userinfo: not built yet\n" ); return nullptr; }
char * Cvar_Serverinfo( void ) { Com_Printf( "Cvar_Serverinfo: not built yet\n" ); return nullptr; }
bool Cvar_Command( void ) { Com_Printf( "Cvar_Command: not built yet\n" ); return false; }
void Cvar_WriteVariables( int file ) { Com_Printf( "Cvar_WriteVariables: not built yet\n" ); }
int Cvar_CompleteCountPossible( const char *partial ) { Com_Printf( "Cvar_CompleteCountPossible: not built yet\n" ); return (int)0; }
char ** Cvar_CompleteBuildList( const char *partial ) { Com_Printf( "Cvar_CompleteBuildList: not built yet\n" ); return nullptr; }
char ** Cvar_CompleteBuildListWithFlag( const char *partial, cvar_flag_t flag ) { Com_Printf( "Cvar_CompleteBuildListWithFlag: not built yet\n" ); return nullptr; }
char ** Cvar_CompleteBuildListUser( const char *partial ) { Com_Printf( "Cvar_CompleteBuildListUser: not built yet\n" ); return nullptr; }
char ** Cvar_CompleteBuildListServer( const char *partial ) { Com_Printf( "Cvar_CompleteBuildListServer: not built yet\n" ); return nullptr; }
int Cvar_HasFlags( void *cvar, void *flags ) { Com_Printf( "Cvar_HasFlags: not built yet\n" ); return (int)0; }
int Cvar_IsLatched( void *cvar, void *flags ) { Com_Printf( "Cvar_IsLatched: not built yet\n" ); return (int)0; }
int Cvar_NotDeveloper( void *cvar, void *ignored ) { Com_Printf( "Cvar_NotDeveloper: not built yet\n" ); return (int)0; }
int Cvar_PatternMatches( void *cvar, void *pattern ) { Com_Printf( "Cvar_PatternMatches: not built yet\n" ); return (int)0; }
bool userinfo_modified;
