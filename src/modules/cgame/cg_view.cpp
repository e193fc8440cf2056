// One frame of the player's view: the eye interpolated between the last two snapshots by server
// time, the angles of the newest user command, every modelled entity but the viewer, and one
// line of the heads-up display.
#include <algorithm>
#include <cstdio>

#include "modules/cgame/cg_local.h"

constexpr float CG_DEFAULT_FOV = 90.0f;

// A user command's angle plus the server's delta, in 16-bit angle units, as degrees.
static float CG_ShortToAngle( int command, int delta ) {
	return (float)(int16_t)( command + delta ) * ( 360.0f / 65536.0f );
}

// Where between the previous snapshot (0) and the newest (1) the server time lies.
static float CG_LerpFraction( unsigned int serverTime ) {
	if( !cg.oldFrame || cg.frame->serverTime <= cg.oldFrame->serverTime )
		return 1.0f;
	const float span = (float)( cg.frame->serverTime - cg.oldFrame->serverTime );
	const float into = (float)( (int)( serverTime - cg.oldFrame->serverTime ) );
	return std::clamp( into / span, 0.0f, 1.0f );
}

static const entity_state_t *CG_OldState( int number ) {
	if( !cg.oldFrame )
		return nullptr;
	const entity_state_t *first = cg.oldFrame->parsedEntities;
	const entity_state_t *last = first + cg.oldFrame->numEntities;
	const entity_state_t *found = std::lower_bound( first, last, number,
		[]( const entity_state_t &state, int n ) { return state.number < n; } );
	return found != last && found->number == number ? found : nullptr;
}

bool CG_EntityOrigin( int entNum, vec3_t origin ) {
	if( !cg.frame )
		return false;
	for( int i = 0; i < cg.frame->numEntities; i++ ) {
		if( cg.frame->parsedEntities[i].number == entNum ) {
			VectorCopy( cg.frame->parsedEntities[i].origin, origin );
			return true;
		}
	}
	return false;
}

static void CG_AddEntities( float frac ) {
	const unsigned int viewer = cg.frame->playerState.POVnum;
	for( int i = 0; i < cg.frame->numEntities; i++ ) {
		const entity_state_t &state = cg.frame->parsedEntities[i];
		if( (unsigned int)state.number == viewer || state.modelindex <= 0 || state.modelindex >= MAX_MODELS )
			continue;
		model_t *model = cg.models[state.modelindex];
		if( !model )
			continue;

		const entity_state_t *old = CG_OldState( state.number );
		if( old && old->teleported != state.teleported )
			old = nullptr;
		entity_t ent;
		memset( &ent, 0, sizeof( ent ) );
		ent.rtype = ENTKIND_MODEL;
		ent.model = model;
		vec3_t angles;
		for( int j = 0; j < 3; j++ ) {
			ent.origin[j] = old ? old->origin[j] + frac * ( state.origin[j] - old->origin[j] ) : state.origin[j];
			angles[j] = old ? LerpAngle( old->angles[j], state.angles[j], frac ) : state.angles[j];
		}
		AnglesToAxis( angles, (vec_t *)ent.axis );
		VectorCopy( ent.origin, ent.origin2 );
		VectorCopy( ent.origin, ent.lightingOrigin );
		ent.frame = state.frame;
		ent.oldframe = old ? old->frame : state.frame;
		ent.backlerp = 1.0f - frac;
		ent.scale = 1.0f;
		ent.shaderRGBA[0] = ent.shaderRGBA[1] = ent.shaderRGBA[2] = ent.shaderRGBA[3] = 255;
		cgi.R_AddEntityToScene( &ent );
	}
}

static void CG_DrawHud( const player_state_t *ps ) {
	static const float white[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
	char line[128];
	snprintf( line, sizeof( line ), "Health %i  Armor %i  Score %i", ps->stats[STAT_HEALTH], ps->stats[STAT_ARMOR],
		ps->stats[STAT_SCORE] );
	cgi.SCR_DrawString( 8, cg.vidHeight - 8, 6, line, cg.font, white );   // 6: left, bottom
}

void CG_RenderView( float frameTime, float realFrameTime, int realTime, unsigned int serverTime,
	float stereo_separation, unsigned int extrapolationTime ) {
	if( !cg.frame || !cg.worldRegistered )
		return;

	const float frac = CG_LerpFraction( serverTime );
	const player_state_t *ps = &cg.frame->playerState;
	const player_state_t *ops = cg.oldFrame ? &cg.oldFrame->playerState : ps;

	refdef_t rd;
	memset( &rd, 0, sizeof( rd ) );
	rd.width = cg.vidWidth;
	rd.height = cg.vidHeight;
	for( int i = 0; i < 3; i++ )
		rd.vieworg[i] = ops->pmove.origin[i] + frac * ( ps->pmove.origin[i] - ops->pmove.origin[i] );
	rd.vieworg[2] += ops->viewheight + frac * ( ps->viewheight - ops->viewheight );

	cgi.RefreshMouseAngles();
	usercmd_t cmd;
	cgi.NET_GetUserCmd( cgi.NET_GetCurrentUserCmdNum(), &cmd );
	vec3_t angles;
	for( int i = 0; i < 3; i++ )
		angles[i] = CG_ShortToAngle( cmd.angles[i], ps->pmove.delta_angles[i] );
	AnglesToAxis( angles, (vec_t *)rd.viewaxis );

	rd.fov_x = ps->fov > 0.0f ? std::clamp( ps->fov, FOV_MIN, FOV_MAX ) : CG_DEFAULT_FOV;
	rd.fov_y = CalcFov( rd.fov_x, (float)rd.width, (float)rd.height );
	rd.time = serverTime;
	rd.areabits = cg.frame->areabits;

	cgi.R_ClearScene();
	CG_AddEntities( frac );
	cgi.R_RenderScene( &rd );
	CG_DrawHud( ps );

	vec3_t forward, right, up;
	AngleVectors( angles, forward, right, up );
	cgi.S_Update( rd.vieworg, ps->pmove.velocity, forward, right, up, cgi.Cvar_String( "name" ) );
}
