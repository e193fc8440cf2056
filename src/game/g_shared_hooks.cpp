// The game module as host of the shared game code: fills `gs` and points the eleven hooks at
// the module's own services.
#include "game/g_traps.h"

static void *G_GS_Malloc( size_t size ) {
	return trap_MemAlloc( size, __FILE__, __LINE__ );
}

static void G_GS_Free( void *data ) {
	trap_MemFree( data, __FILE__, __LINE__ );
}

// The shared code names the entity to skip by number; one outside the array skips none.
static void G_GS_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	int ignore, int contentmask, int timeDelta ) {
	const edict_t *passent = nullptr;
	if( ignore >= 0 && ignore < MAX_EDICTS && ignore < game.maxentities )
		passent = &game.edicts[ignore];
	G_Trace4D( tr, start, mins, maxs, end, passent, contentmask, timeDelta );
}

static void G_GS_RoundUpToHullSize( vec3_t mins, vec3_t maxs ) {
	trap_CM_RoundUpToHullSize( mins, maxs, nullptr );
}

static const char *G_GS_GetConfigString( int index ) {
	return trap_GetConfigString( index );
}

void G_InitGameShared( void ) {
	memset( &gs, 0, sizeof( gs ) );
	gs.module = GS_MODULE_GAME;

	const char *text = trap_GetConfigString( CS_MAXCLIENTS );
	const int maxclients = text ? atoi( text ) : 0;
	if( maxclients < 1 || maxclients > GS_MAX_CLIENTS )
		G_Error( "Invalid maxclients value %i\n", maxclients );
	gs.maxclients = maxclients;

	module_PredictedEvent = G_PredictedEvent;
	module_Error = G_Error;
	module_Printf = G_Printf;
	module_Malloc = G_GS_Malloc;
	module_Free = G_GS_Free;
	module_Trace = G_GS_Trace;
	module_GetEntityState = G_GetEntityStateForDeltaTime;
	module_PointContents = G_PointContents4D;
	module_RoundUpToHullSize = G_GS_RoundUpToHullSize;
	module_PMoveTouchTriggers = G_PMoveTouchTriggers;
	module_GetConfigString = G_GS_GetConfigString;
}
