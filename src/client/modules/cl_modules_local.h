// The client's services behind the outside modules' import tables, shared by the bridge files
// (and reached by the bridges' tests); the modules themselves see only their tables.
#pragma once

#include "client/cl_local.h"
#include "qcommon/net/asyncstream.h"

struct model_s;
struct shader_s;
struct skinfile_t;

// Client game
void CL_GameModule_Error( const char *msg );
void CL_GameModule_Print( const char *msg );
void CL_GameModule_PrintToLog( const char *msg );
void CL_GameModule_GetConfigString( int i, char *str, int size );
// The module's console commands: never one that takes a name the client already has, and at the
// module's unloading none left behind pointing into it.
void CL_GameModule_AddCommand( const char *name, xcommand_t function );
void CL_GameModule_RemoveCommand( const char *name );
void CL_GameModule_RemoveAllCommands( void );
void CL_GameModule_NET_GetUserCmd( int frame, usercmd_t *cmd );
int CL_GameModule_NET_GetCurrentUserCmdNum( void );
void CL_GameModule_NET_GetCurrentState( int *incomingAcknowledged, int *outgoingSequence, int *outgoingSent );
void CL_GameModule_RefreshMouseAngles( void );
void CL_GameModule_R_RegisterWorldModel( const char *name );
int CL_GameModule_CM_NumInlineModels( void );
cmodel_t *CL_GameModule_CM_InlineModel( int num );
cmodel_t *CL_GameModule_CM_ModelForBBox( const vec3_t mins, const vec3_t maxs );
cmodel_t *CL_GameModule_CM_OctagonModelForBBox( const vec3_t mins, const vec3_t maxs );
void CL_GameModule_CM_TransformedBoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles );
int CL_GameModule_CM_TransformedPointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin,
	const vec3_t angles );
void CL_GameModule_CM_RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel );
void CL_GameModule_CM_InlineModelBounds( cmodel_t *cmodel, vec3_t mins, vec3_t maxs );
void CL_GameModule_SoundUpdate( const vec3_t origin, const vec3_t velocity, const vec3_t forward,
	const vec3_t right, const vec3_t up, const char *identity );
void *CL_GameModule_MemAlloc( size_t size, const char *filename, int fileline );
void CL_GameModule_MemFree( void *data, const char *filename, int fileline );
// Media names a server gives (models, sounds, skins, images): true for a relative file name of the
// game folders; anything else is refused with a developer print naming what it was for.
bool CL_MediaNameAllowed( const char *name, const char *what );
model_s *CL_GameModule_R_RegisterModel( const char *name );
shader_s *CL_GameModule_R_RegisterPic( const char *name );
shader_s *CL_GameModule_R_RegisterLevelshot( const char *name, shader_s *defaultShader, bool *usedDefault );
shader_s *CL_GameModule_R_RegisterSkin( const char *name );
skinfile_t *CL_GameModule_R_RegisterSkinFile( const char *name );

// User interface
void CL_UIModule_Error( const char *msg );
void CL_UIModule_Print( const char *msg );
void CL_UIModule_R_RegisterWorldModel( const char *name );
void CL_UIModule_GetConfigString( int i, char *str, int size );
void *CL_UIModule_MemAlloc( size_t size, const char *filename, int fileline );
void CL_UIModule_MemFree( void *data, const char *filename, int fileline );
int CL_UIModule_AsyncStream_PerformRequest( const char *url, const char *method, const char *data, int timeout,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep );

// Sound
void CL_SoundModule_Error( const char *msg );
void CL_SoundModule_Print( const char *msg );
mempool_t *CL_SoundModule_MemAllocPool( const char *name, const char *filename, int fileline );
void *CL_SoundModule_MemAlloc( mempool_t *pool, size_t size, const char *filename, int fileline );
void CL_SoundModule_MemFree( void *data, const char *filename, int fileline );
void CL_SoundModule_MemFreePool( mempool_t **pool, const char *filename, int fileline );
void CL_SoundModule_MemEmptyPool( mempool_t *pool, const char *filename, int fileline );

// Cinematics
void CL_CinModule_Error( const char *msg );
void CL_CinModule_Print( const char *msg );
mempool_t *CL_CinModule_MemAllocPool( const char *name, const char *filename, int fileline );
void *CL_CinModule_MemAlloc( mempool_t *pool, size_t size, const char *filename, int fileline );
void CL_CinModule_MemFree( void *data, const char *filename, int fileline );
void CL_CinModule_MemFreePool( mempool_t **pool, const char *filename, int fileline );
void CL_CinModule_MemEmptyPool( mempool_t *pool, const char *filename, int fileline );
