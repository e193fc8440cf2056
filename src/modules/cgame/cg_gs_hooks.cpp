// Our layer as host of the shared game code: `gs` and the eleven hooks, with traces and
// contents against the client's own collision map and the solid entities of the newest snapshot,
// so that the shared movement predicts on the world the server moves the player in.
#include "modules/cgame/cg_local.h"

static void *CG_GS_Malloc( size_t size ) {
	return cgi.MemAlloc( size, __FILE__, __LINE__ );
}

static void CG_GS_Free( void *data ) {
	cgi.MemFree( data, __FILE__, __LINE__ );
}

// Entities the movement collides with: living players and the map's movers; triggers, items,
// projectiles, corpses and one-snapshot events are passed through.
static bool CG_SolidForTraces( const entity_state_t *state ) {
	if( !state->solid || state->type >= ET_EVENT )
		return false;
	if( state->solid == SOLID_BMODEL )
		return state->type != ET_PUSH_TRIGGER;
	return state->type == ET_PLAYER;
}

// The collision model of a snapshot entity: its inline model or a box of its packed size.
static cmodel_t *CG_EntityCollisionModel( const entity_state_t *state, int *contents ) {
	if( state->solid == SOLID_BMODEL ) {
		char name[MAX_CONFIGSTRING_CHARS];
		cgi.GetConfigString( CS_MODELS + state->modelindex, name, sizeof( name ) );
		*contents = -1;   // the brushes carry their own contents
		if( name[0] != '*' )
			return nullptr;
		const int num = atoi( name + 1 );
		return num > 0 && num < cgi.CM_NumInlineModels() ? cgi.CM_InlineModel( num ) : nullptr;
	}
	vec3_t mins, maxs;
	GS_BBoxForEntityState( state, mins, maxs );
	*contents = CONTENTS_BODY;
	return cgi.CM_ModelForBBox( mins, maxs );
}

void CG_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int ignore,
	int contentmask ) {
	cgi.CM_TransformedBoxTrace( tr, start, end, mins, maxs, nullptr, contentmask, nullptr, nullptr );
	tr->ent = tr->fraction < 1.0f ? 0 : -1;
	if( tr->allsolid || !cg.frame )
		return;

	for( int i = 0; i < CG_FrameEntityCount( cg.frame ); i++ ) {
		const entity_state_t *state = &cg.frame->parsedEntities[i];
		if( state->number == ignore || state->number <= 0 || state->number >= MAX_EDICTS || !CG_SolidForTraces( state ) )
			continue;
		int contents;
		cmodel_t *cmodel = CG_EntityCollisionModel( state, &contents );
		if( !cmodel || ( contents != -1 && !( contents & contentmask ) ) )
			continue;
		const cg_entity_t *cent = &cg_entities[state->number];
		const float *angles = state->solid == SOLID_BMODEL ? cent->current.angles : vec3_origin;
		trace_t trace;
		cgi.CM_TransformedBoxTrace( &trace, start, end, mins, maxs, cmodel, contentmask, state->origin, angles );
		if( trace.allsolid || trace.fraction < tr->fraction ) {
			trace.startsolid |= tr->startsolid;
			trace.ent = state->number;
			*tr = trace;
		} else if( trace.startsolid ) {
			tr->startsolid = 1;
		}
		if( tr->allsolid )
			return;
	}
}

static void CG_GS_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	int ignore, int contentmask, int timeDelta ) {
	CG_Trace( tr, start, mins, maxs, end, ignore, contentmask );
}

static int CG_GS_PointContents( const vec3_t point, int timeDelta ) {
	int contents = cgi.CM_TransformedPointContents( point, nullptr, nullptr, nullptr );
	if( !cg.frame )
		return contents;
	for( int i = 0; i < CG_FrameEntityCount( cg.frame ); i++ ) {
		const entity_state_t *state = &cg.frame->parsedEntities[i];
		if( state->solid != SOLID_BMODEL || !CG_SolidForTraces( state ) )
			continue;
		int unused;
		if( cmodel_t *cmodel = CG_EntityCollisionModel( state, &unused ) )
			contents |= cgi.CM_TransformedPointContents( point, cmodel, state->origin, state->angles );
	}
	return contents;
}

static entity_state_t *CG_GS_GetEntityState( int entNum, int deltaTime ) {
	if( entNum < 0 || entNum >= MAX_EDICTS || !cg.frame || cg_entities[entNum].serverFrame != cg.frame->serverFrame )
		return nullptr;
	return &cg_entities[entNum].current;
}

static void CG_GS_RoundUpToHullSize( vec3_t mins, vec3_t maxs ) {
	cgi.CM_RoundUpToHullSize( mins, maxs, nullptr );
}

// Jump pads are the one trigger the client sends for prediction: the player's box over a pad's
// brushes launches him as the server will.
static void CG_GS_PMoveTouchTriggers( pmove_t *pm ) {
	if( !cg.frame || pm->playerState->pmove.pm_type != PM_NORMAL )
		return;
	for( int i = 0; i < CG_FrameEntityCount( cg.frame ); i++ ) {
		const entity_state_t *state = &cg.frame->parsedEntities[i];
		if( state->type != ET_PUSH_TRIGGER || state->solid != SOLID_BMODEL )
			continue;
		int unused;
		cmodel_t *cmodel = CG_EntityCollisionModel( state, &unused );
		if( !cmodel )
			continue;
		trace_t trace;
		const float *origin = pm->playerState->pmove.origin;
		cgi.CM_TransformedBoxTrace( &trace, origin, origin, pm->mins, pm->maxs, cmodel, MASK_ALL, state->origin,
			state->angles );
		if( trace.startsolid || trace.allsolid )
			GS_TouchPushTrigger( pm->playerState, state );
	}
}

static const char *CG_GS_GetConfigString( int index ) {
	static char strings[4][MAX_CONFIGSTRING_CHARS];
	static int next;
	char *out = strings[next++ & 3];
	out[0] = 0;
	cgi.GetConfigString( index, out, MAX_CONFIGSTRING_CHARS );
	return out;
}

void CG_InitGameShared( void ) {
	memset( &gs, 0, sizeof( gs ) );
	gs.module = GS_MODULE_CGAME;
	gs.maxclients = 1;

	module_PredictedEvent = CG_PredictedEvent;
	module_Error = CG_Error;
	module_Printf = CG_Printf;
	module_Malloc = CG_GS_Malloc;
	module_Free = CG_GS_Free;
	module_Trace = CG_GS_Trace;
	module_PointContents = CG_GS_PointContents;
	module_GetEntityState = CG_GS_GetEntityState;
	module_RoundUpToHullSize = CG_GS_RoundUpToHullSize;
	module_PMoveTouchTriggers = CG_GS_PMoveTouchTriggers;
	module_GetConfigString = CG_GS_GetConfigString;
	GS_InitWeapons();
}
