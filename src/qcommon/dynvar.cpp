// First failing bodies; replaced as the area is built.
#include "qcommon/dynvar.h"
#include "qcommon/common.h"

dynvar_get_status_t Dynvar_WriteOnly_f( void **value ) { Com_Printf( "Dynvar_WriteOnly_f: not built yet\n" ); return DYNVAR_GET_TRANSIENT; }
dynvar_set_status_t Dynvar_ReadOnly_f( void *value ) { Com_Printf( "Dynvar_ReadOnly_f: not built yet\n" ); return DYNVAR_SET_TRANSIENT; }
void Dynvar_PreInit( void ) { Com_Printf( "Dynvar_PreInit: not built yet\n" ); }
void Dynvar_Init( void ) { Com_Printf( "Dynvar_Init: not built yet\n" ); }
void Dynvar_Shutdown( void ) { Com_Printf( "Dynvar_Shutdown: not built yet\n" ); }
dynvar_t * Dynvar_Create( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter ) { Com_Printf( "Dynvar_Create: not built yet\n" ); return nullptr; }
void Dynvar_Destroy( dynvar_t *dynvar ) { Com_Printf( "Dynvar_Destroy: not built yet\n" ); }
dynvar_t * Dynvar_Lookup( const char *name ) { Com_Printf( "Dynvar_Lookup: not built yet\n" ); return nullptr; }
const char * Dynvar_GetName( const dynvar_t *dynvar ) { Com_Printf( "Dynvar_GetName: not built yet\n" ); return nullptr; }
dynvar_get_status_t Dynvar_GetValue( dynvar_t *dynvar, void **value ) { Com_Printf( "Dynvar_GetValue: not built yet\n" ); return DYNVAR_GET_TRANSIENT; }
dynvar_set_status_t Dynvar_SetValue( dynvar_t *dynvar, void *value ) { Com_Printf( "Dynvar_SetValue: not built yet\n" ); return DYNVAR_SET_TRANSIENT; }
void Dynvar_CallListeners( dynvar_t *dynvar, void *value ) { Com_Printf( "Dynvar_CallListeners: not built yet\n" ); }
void Dynvar_AddListener( dynvar_t *dynvar, dynvar_listener_f listener ) { Com_Printf( "Dynvar_AddListener: not built yet\n" ); }
void Dynvar_RemoveListener( dynvar_t *dynvar, dynvar_listener_f listener ) { Com_Printf( "Dynvar_RemoveListener: not built yet\n" ); }
bool Dynvar_Command( void ) { Com_Printf( "Dynvar_Command: not built yet\n" ); return false; }
int Dynvar_CompleteCountPossible( const char *partial ) { Com_Printf( "Dynvar_CompleteCountPossible: not built yet\n" ); return (int)0; }
char ** Dynvar_CompleteBuildList( const char *partial ) { Com_Printf( "Dynvar_CompleteBuildList: not built yet\n" ); return nullptr; }
const char * Dynvar_CompleteDynvar( const char *partial ) { Com_Printf( "Dynvar_CompleteDynvar: not built yet\n" ); return nullptr; }
int Dynvar_Console( void *dynvar, void *pattern ) { Com_Printf( "Dynvar_Console: not built yet\n" ); return (int)0; }
const dynvar_getter_f DYNVAR_WRITEONLY = Dynvar_WriteOnly_f;
const dynvar_setter_f DYNVAR_READONLY = Dynvar_ReadOnly_f;
