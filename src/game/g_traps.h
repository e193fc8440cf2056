// Forwarders to the engine's import table, one per slot the module's files use; every call of
// the module into the engine goes through one of these.
#pragma once

#include "game/g_local.h"

inline void trap_Print( const char *msg ) { GAME_IMPORT.Print( msg ); }
[[noreturn]] inline void trap_Error( const char *msg ) {
	GAME_IMPORT.Error( msg );
	abort();   // the engine's error slot never returns
}
inline void trap_GameCmd( edict_t *ent, const char *cmd ) { GAME_IMPORT.GameCmd( ent, cmd ); }
inline void trap_ConfigString( int num, const char *string ) { GAME_IMPORT.ConfigString( num, string ); }
inline const char *trap_GetConfigString( int num ) { return GAME_IMPORT.GetConfigString( num ); }
inline void trap_PureSound( const char *name ) { GAME_IMPORT.PureSound( name ); }
inline unsigned int trap_Milliseconds( void ) { return GAME_IMPORT.Milliseconds(); }
inline bool trap_inPVS( const vec3_t p1, const vec3_t p2 ) { return GAME_IMPORT.inPVS( p1, p2 ); }
inline void trap_CM_RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	GAME_IMPORT.CM_RoundUpToHullSize( mins, maxs, cmodel );
}
inline void *trap_MemAlloc( size_t size, const char *filename, int fileline ) {
	return GAME_IMPORT.MemAlloc( size, filename, fileline );
}
inline void trap_MemFree( void *data, const char *filename, int fileline ) { GAME_IMPORT.MemFree( data, filename, fileline ); }
inline cvar_t *trap_Cvar_Get( const char *name, const char *value, cvar_flag_t flags ) {
	return GAME_IMPORT.Cvar_Get( name, value, flags );
}
inline cvar_t *trap_Cvar_Set( const char *name, const char *value ) { return GAME_IMPORT.Cvar_Set( name, value ); }
inline void trap_Cvar_SetValue( const char *name, float value ) { GAME_IMPORT.Cvar_SetValue( name, value ); }
inline cvar_t *trap_Cvar_ForceSet( const char *name, const char *value ) { return GAME_IMPORT.Cvar_ForceSet( name, value ); }
inline const char *trap_Cvar_String( const char *name ) { return GAME_IMPORT.Cvar_String( name ); }
inline int trap_Cmd_Argc( void ) { return GAME_IMPORT.Cmd_Argc(); }
inline const char *trap_Cmd_Argv( int arg ) { return GAME_IMPORT.Cmd_Argv( arg ); }
inline int trap_FS_GetFileList( const char *dir, const char *extension, char *buf, size_t bufsize, int start, int end ) {
	return GAME_IMPORT.FS_GetFileList( dir, extension, buf, bufsize, start, end );
}
inline void trap_Cmd_ExecuteText( int exec_when, const char *text ) { GAME_IMPORT.Cmd_ExecuteText( exec_when, text ); }
inline int trap_GetClientState( int numClient ) { return GAME_IMPORT.GetClientState( numClient ); }
inline void trap_ExecuteClientThinks( int clientNum ) { GAME_IMPORT.ExecuteClientThinks( clientNum ); }
inline void trap_LocateEntities( edict_t *edicts, int edict_size, int num_edicts, int max_edicts ) {
	GAME_IMPORT.LocateEntities( edicts, edict_size, num_edicts, max_edicts );
}
