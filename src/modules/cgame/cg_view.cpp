// One frame of the player's view: the predicted (or interpolated) eye and angles, the scene of
// the snapshot's entities, the effects, the view weapon and the map's light styles, then the
// heads-up display over it and the listener of the sound bridge at the eye.
#include <algorithm>

#include "modules/cgame/cg_local.h"

constexpr float CG_DEFAULT_FOV = 90.0f;
constexpr unsigned int CG_DAMAGE_BLEND_MSEC = 300;
constexpr unsigned int CG_LIGHTSTYLE_MSEC = 100;     // one letter of a light style

// Where between the previous snapshot (0) and the newest (1) the drawn time lies.
static float CG_LerpFraction( unsigned int serverTime ) {
	if( !cg.oldFrame || cg.frame->serverTime <= cg.oldFrame->serverTime )
		return 1.0f;
	const float span = (float)( cg.frame->serverTime - cg.oldFrame->serverTime );
	const float into = (float)( (int)( serverTime - cg.oldFrame->serverTime ) );
	return std::clamp( into / span, 0.0f, 1.0f );
}

// A light style is a string of letters, 'a' dark to 'z' double bright, 'm' normal, one a tenth
// of a second.
static void CG_AddLightStyles( void ) {
	for( int i = 0; i < MAX_LIGHTSTYLES; i++ ) {
		const char *style = cgc.lightStyles[i];
		const size_t len = strlen( style );
		if( !len )
			continue;
		const char c = style[( cg.time / CG_LIGHTSTYLE_MSEC ) % len];
		const float value = c >= 'a' && c <= 'z' ? (float)( c - 'a' ) / (float)( 'm' - 'a' ) : 1.0f;
		cgi.R_AddLightStyleToScene( i, value, value, value );
	}
}

static void CG_SetupView( void ) {
	const player_state_t *ps = &cg.predictedPs;
	vec3_t error;
	CG_PredictionErrorNow( error );
	VectorAdd( ps->pmove.origin, error, cg.viewOrigin );
	cg.viewOrigin[2] += ps->viewheight;
	VectorCopy( ps->viewangles, cg.viewAngles );

	refdef_t *rd = &cg.view;
	memset( rd, 0, sizeof( *rd ) );
	rd->width = cg.vidWidth;
	rd->height = cg.vidHeight;
	VectorCopy( cg.viewOrigin, rd->vieworg );
	AnglesToAxis( cg.viewAngles, (vec_t *)rd->viewaxis );
	rd->fov_x = ps->fov > 0.0f ? std::clamp( ps->fov, FOV_MIN, FOV_MAX ) : CG_DEFAULT_FOV;
	rd->fov_y = CalcFov( rd->fov_x, (float)rd->width, (float)rd->height );
	rd->time = cg.time;
	rd->areabits = cg.frame->areabits;
	if( cgi.CM_TransformedPointContents( rd->vieworg, nullptr, nullptr, nullptr ) & MASK_WATER )
		rd->rdflags |= SCENEFLAG_UNDERWATER;

	const unsigned int since = cg.realTime - cg.damageTime;
	if( cg.damageTime && since < CG_DAMAGE_BLEND_MSEC ) {
		const float strength = std::min( 1.0f, (float)cg.damageAmount / 80.0f );
		Vector4Set( rd->blend, 1.0f, 0.0f, 0.0f, 0.35f * strength * ( 1.0f - (float)since / CG_DAMAGE_BLEND_MSEC ) );
	}
}

// Steps of the player's own feet while he runs on the ground.
static void CG_OwnFootsteps( void ) {
	const player_state_t *ps = &cg.predictedPs;
	const int own = (int)ps->POVnum;
	if( !CG_ViewingOwnPlayer() || own <= 0 || own >= MAX_EDICTS || ps->pmove.pm_type != PM_NORMAL ||
		!( ps->pmove.pm_flags & PMF_ON_GROUND ) )
		return;
	cg_entity_t *cent = &cg_entities[own];
	const float speed = sqrtf( ps->pmove.velocity[0] * ps->pmove.velocity[0] +
		ps->pmove.velocity[1] * ps->pmove.velocity[1] );
	if( speed < 200.0f || (int)( cg.time - cent->nextFootstep ) < 0 )
		return;
	cent->nextFootstep = cg.time + 330;
	cgi.S_StartGlobalSound( cgm.sounds[SND_FOOTSTEP1 + ( cg.time / 330 ) % 4], CHAN_BODY, 0.4f );
}

// The server time to draw: the client's, unless no snapshot came for a while. Then the link is
// shown interrupted and the view holds still instead of running on past what the server said,
// until a snapshot comes again. A demo that brings none is paused, not interrupted.
static unsigned int CG_DrawnTime( unsigned int serverTime ) {
	if( cg.newSnapshot || !cg.snapshotRealTime ) {
		cg.newSnapshot = false;
		cg.snapshotRealTime = cg.realTime ? cg.realTime : 1;
		cg.interrupted = false;
	} else if( !cg.interrupted && !cg.demoPlaying && cg.realTime - cg.snapshotRealTime >= CG_INTERRUPTED_MSEC ) {
		cg.interrupted = true;
		cg.heldTime = serverTime;
	}
	return cg.interrupted ? cg.heldTime : serverTime;
}

void CG_RenderView( float frameTime, float realFrameTime, int realTime, unsigned int serverTime,
	float stereo_separation, unsigned int extrapolationTime ) {
	if( !cg.frame || !cg.worldRegistered )
		return;

	cg.realTime = (unsigned int)realTime;
	cg.time = CG_DrawnTime( serverTime );
	cg.frameTime = frameTime;
	cg.lerpFrac = CG_LerpFraction( cg.time );
	CG_CountFrame( cg.realTime );

	cgi.RefreshMouseAngles();
	CG_SpectatorInput();
	CG_PredictMovement();
	CG_InterpolateEntities();
	CG_SetupView();

	cgi.R_ClearScene();
	CG_BeginSceneEffects();
	CG_AddEntities();
	CG_AddEffects();
	CG_AddViewWeapon();
	CG_AddLightStyles();
	cgi.R_RenderScene( &cg.view );

	CG_DrawHud();
	CG_AnnouncerFrame();
	CG_OwnFootsteps();

	vec3_t forward, right, up;
	AngleVectors( cg.viewAngles, forward, right, up );
	cgi.S_Update( cg.viewOrigin, cg.predictedPs.pmove.velocity, forward, right, up, cgi.Cvar_String( "name" ) );
}
