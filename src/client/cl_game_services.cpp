// The client's services behind the client game's import table: configstrings, user commands,
// collision on the client's own map, the world model's visibility and the listener update.
#include "client/cl_local.h"
#include "client/cl_modules_local.h"
#include "ref_gl/r_public.h"

// Thin wrappers let the client game work on client state it never receives directly: cl holds the
// configstrings, the command ring and the collision model, cls the command counters and the demo
// flags. Queries copy values into the caller's buffers or forward to the collision code with
// cl.cms filled in. Input, world registration and sound go the other way, driving the client's or
// renderer's own routines. Nothing is cached here, so each answer reflects the state at the moment
// of the call.
void CL_GameModule_GetConfigString( int i, char *str, int size ) {
	// A rejected index returns before str is touched, so the caller's buffer keeps its old
	// contents.
	if( i < 0 || i >= MAX_CONFIGSTRINGS ) {
		Com_DPrintf( S_COLOR_RED "CL_GameModule_GetConfigString: i > MAX_CONFIGSTRINGS" );
		return;
	}
	if( !str || size <= 0 ) {
		Com_DPrintf( S_COLOR_RED "CL_GameModule_GetConfigString: NULL string" );
		return;
	}
	Q_strncpyz( str, cl.configstrings[i], (size_t)size );
}

// The mask wraps the number into the ring: frame CL_CMD_MASK + 1 reads slot 0 again, so a number
// that is too old yields the newer command stored there. Negative numbers read slot 0.
void CL_GameModule_NET_GetUserCmd( int frame, usercmd_t *cmd ) {
	if( !cmd )
		return;
	*cmd = cl.cmds[frame < 0 ? 0 : ( frame & CL_CMD_MASK )];
}

int CL_GameModule_NET_GetCurrentUserCmdNum( void ) {
	return cls.ucmd_head;
}

// Each pointer may be null on its own when the caller doesn't need that counter.
void CL_GameModule_NET_GetCurrentState( int *incomingAcknowledged, int *outgoingSequence, int *outgoingSent ) {
	if( incomingAcknowledged )
		*incomingAcknowledged = cls.ucmd_acknowledged;
	if( outgoingSequence )
		*outgoingSequence = cls.ucmd_head;
	if( outgoingSent )
		*outgoingSent = cls.ucmd_sent;
}

void CL_GameModule_RefreshMouseAngles( void ) {
	CL_UpdateCommandInput();
}

// cl.cms has to be set before this call, or the renderer gets a null visibility pointer.
void CL_GameModule_R_RegisterWorldModel( const char *name ) {
	// the renderer reads the two counts and the rows exactly as the collision model keeps them
	const dvis_t *vis = cl.cms ? reinterpret_cast<const dvis_t *>( CM_PVSData( cl.cms ) ) : nullptr;
	R_RegisterWorldModel( name, vis );
}

int CL_GameModule_CM_NumInlineModels( void ) {
	return CM_NumInlineModels( cl.cms );
}

// The model is looked up in cl.cms, the same collision model the trace and contents wrappers below
// pass along with it.
cmodel_t *CL_GameModule_CM_InlineModel( int num ) {
	return CM_InlineModel( cl.cms, num );
}

cmodel_t *CL_GameModule_CM_ModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return CM_ModelForBBox( cl.cms, mins, maxs );
}

cmodel_t *CL_GameModule_CM_OctagonModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return CM_OctagonModelForBBox( cl.cms, mins, maxs );
}

void CL_GameModule_CM_TransformedBoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
	CM_TransformedBoxTrace( cl.cms, tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
}

int CL_GameModule_CM_TransformedPointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin,
	const vec3_t angles ) {
	return CM_TransformedPointContents( cl.cms, p, cmodel, origin, angles );
}

void CL_GameModule_CM_RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	CM_RoundUpToHullSize( cl.cms, mins, maxs, cmodel );
}

void CL_GameModule_CM_InlineModelBounds( cmodel_t *cmodel, vec3_t mins, vec3_t maxs ) {
	CM_InlineModelBounds( cl.cms, cmodel, mins, maxs );
}

// Audio goes into an AVI dump only while a playing demo is being dumped with sound.
static bool CL_GameModule_AviAudio( void ) {
	// These are the conditions under which CL_DrawFrame advances avi_frame, plus avi_audio, so a
	// demo jump adds no sound.
	return cls.demo.avi && cls.state == CLSTATE_ACTIVE && cls.demo.playing && !cls.demo.play_jump &&
		cls.demo.avi_audio;
}

// CL_DrawFrame skips its own sound update in the active state and leaves it to this call.
void CL_GameModule_SoundUpdate( const vec3_t origin, const vec3_t velocity, const vec3_t forward,
	const vec3_t right, const vec3_t up, const char *identity ) {
	CL_SoundModule_Update( origin, velocity, forward, right, up, identity, CL_GameModule_AviAudio() );
}
