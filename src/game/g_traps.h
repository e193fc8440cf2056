// Forwarders to the engine's import table, one per slot the module's files use; every call of
// the module into the engine goes through one of these.
#pragma once

#include "game/g_local.h"

// Passes calls from the module to the engine through the function pointers in GAME_IMPORT, handing
// arguments and results on unchanged. The wrappers hold no state of their own, so the table has to
// be filled before the first of them runs. Text goes over as a finished string, which means
// formatting happens in the caller. Being inline, the functions can be defined here and included
// by several source files without clashing at link time.
inline void trap_Print( const char *msg ) { GAME_IMPORT.Print( msg ); }
[[noreturn]] inline void trap_Error( const char *msg ) {
	// The compiler relies on [[noreturn]] and may drop the code after a call to this function. The
	// abort() below keeps that promise even if control came back from the slot.
	GAME_IMPORT.Error( msg );
	abort();   // the engine's error slot never returns
}
inline void trap_GameCmd( edict_t *ent, const char *cmd ) { GAME_IMPORT.GameCmd( ent, cmd ); }
inline void trap_ConfigString( int num, const char *string ) { GAME_IMPORT.ConfigString( num, string ); }
// Callers have to expect null: G_InitGameShared tests the result before it hands the text to atoi.
inline const char *trap_GetConfigString( int num ) { return GAME_IMPORT.GetConfigString( num ); }
inline void trap_PureSound( const char *name ) { GAME_IMPORT.PureSound( name ); }
// The count is unsigned, so the difference of two readings stays right across a wrap: 5 -
// 4294967290 gives 11.
inline unsigned int trap_Milliseconds( void ) { return GAME_IMPORT.Milliseconds(); }
inline bool trap_inPVS( const vec3_t p1, const vec3_t p2 ) { return GAME_IMPORT.inPVS( p1, p2 ); }
// The bounds are not const because they are adjusted in place; pass copies if the original box is
// still needed. The shared-code hook passes nullptr as cmodel.
inline void trap_CM_RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	GAME_IMPORT.CM_RoundUpToHullSize( mins, maxs, cmodel );
}
// The file name and line describe whoever calls this wrapper. G_GS_Malloc passes its own position,
// so allocations made through that hook all carry the same one.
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
// Takes a client number counted from 0, while player entities start at 1. Code that holds an
// entity number subtracts one first: entity 1 is client 0.
inline int trap_GetClientState( int numClient ) { return GAME_IMPORT.GetClientState( numClient ); }
inline void trap_DropClient( edict_t *ent, int type, const char *message ) { GAME_IMPORT.DropClient( ent, type, message ); }
inline void trap_ExecuteClientThinks( int clientNum ) { GAME_IMPORT.ExecuteClientThinks( clientNum ); }
// The element size travels with the base pointer, so the array can be stepped through by byte
// stride without knowing the layout of edict_t.
inline void trap_LocateEntities( edict_t *edicts, int edict_size, int num_edicts, int max_edicts ) {
	GAME_IMPORT.LocateEntities( edicts, edict_size, num_edicts, max_edicts );
}
inline void trap_PureModel( const char *name ) { GAME_IMPORT.PureModel( name ); }
inline int trap_ModelIndex( const char *name ) { return GAME_IMPORT.ModelIndex( name ); }
inline int trap_SoundIndex( const char *name ) { return GAME_IMPORT.SoundIndex( name ); }
inline int trap_ImageIndex( const char *name ) { return GAME_IMPORT.ImageIndex( name ); }
inline int trap_SkinIndex( const char *name ) { return GAME_IMPORT.SkinIndex( name ); }
inline int trap_CM_NumInlineModels( void ) { return GAME_IMPORT.CM_NumInlineModels(); }
inline cmodel_t *trap_CM_InlineModel( int num ) { return GAME_IMPORT.CM_InlineModel( num ); }
inline int trap_CM_TransformedPointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin,
	const vec3_t angles ) {
	return GAME_IMPORT.CM_TransformedPointContents( p, cmodel, origin, angles );
}
// The order here is start, end, mins, maxs, whereas G_GS_Trace takes start, mins, maxs, end. All
// four have the same type, so a mix-up compiles without an error.
inline void trap_CM_TransformedBoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
	GAME_IMPORT.CM_TransformedBoxTrace( tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
}
inline void trap_CM_InlineModelBounds( cmodel_t *cmodel, vec3_t mins, vec3_t maxs ) {
	GAME_IMPORT.CM_InlineModelBounds( cmodel, mins, maxs );
}
inline cmodel_t *trap_CM_ModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return GAME_IMPORT.CM_ModelForBBox( mins, maxs );
}
inline cmodel_t *trap_CM_OctagonModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return GAME_IMPORT.CM_OctagonModelForBBox( mins, maxs );
}
inline void trap_CM_SetAreaPortalState( int area, int otherarea, bool open ) {
	GAME_IMPORT.CM_SetAreaPortalState( area, otherarea, open );
}
// The caller owns list, and listsize gives its capacity in elements, not in bytes.
inline int trap_CM_BoxLeafnums( const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *topnode ) {
	return GAME_IMPORT.CM_BoxLeafnums( mins, maxs, list, listsize, topnode );
}
inline int trap_CM_LeafCluster( int leafnum ) { return GAME_IMPORT.CM_LeafCluster( leafnum ); }
inline int trap_CM_LeafArea( int leafnum ) { return GAME_IMPORT.CM_LeafArea( leafnum ); }
inline const char *trap_Cmd_Args( void ) { return GAME_IMPORT.Cmd_Args(); }
// The handler receives no parameters, so a command that needs its words has to fetch them itself,
// for example with trap_Cmd_Argc and trap_Cmd_Argv.
inline void trap_Cmd_AddCommand( const char *name, void ( *cmd )( void ) ) { GAME_IMPORT.Cmd_AddCommand( name, cmd ); }
inline void trap_Cmd_RemoveCommand( const char *name ) { GAME_IMPORT.Cmd_RemoveCommand( name ); }
inline void trap_Cbuf_Execute( void ) { GAME_IMPORT.Cbuf_Execute(); }
inline int trap_FS_FOpenFile( const char *filename, int *filenum, int mode ) {
	return GAME_IMPORT.FS_FOpenFile( filename, filenum, mode );
}
inline int trap_FS_Read( void *buffer, size_t len, int file ) { return GAME_IMPORT.FS_Read( buffer, len, file ); }
inline int trap_FS_Write( const void *buffer, size_t len, int file ) { return GAME_IMPORT.FS_Write( buffer, len, file ); }
inline void trap_FS_FCloseFile( int file ) { GAME_IMPORT.FS_FCloseFile( file ); }
inline bool trap_ML_Update( void ) { return GAME_IMPORT.ML_Update(); }
inline size_t trap_ML_GetMapByNum( int num, char *out, size_t size ) { return GAME_IMPORT.ML_GetMapByNum( num, out, size ); }
inline bool trap_ML_FilenameExists( const char *filename ) { return GAME_IMPORT.ML_FilenameExists( filename ); }
// This slot is optional, unlike the others, which are called without a test. When it is empty the
// result is nullptr, so callers must check before using the interface.
inline stat_query_api_t *trap_GetStatQueryAPI( void ) {
	return GAME_IMPORT.GetStatQueryAPI ? GAME_IMPORT.GetStatQueryAPI() : nullptr;
}
inline void trap_MM_SendQuery( stat_query_t *query ) { GAME_IMPORT.MM_SendQuery( query ); }
inline void trap_MM_GameState( bool gameon ) { GAME_IMPORT.MM_GameState( gameon ); }
inline int trap_FakeClientConnect( const char *userinfo, const char *socketType, const char *ip ) {
	return GAME_IMPORT.FakeClientConnect( userinfo, socketType, ip );
}
inline float trap_Cvar_Value( const char *name ) { return GAME_IMPORT.Cvar_Value( name ); }
