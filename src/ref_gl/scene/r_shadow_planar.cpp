// Planar shadows: a model's own mesh flattened along the light direction onto the ground below it
// and drawn as a translucent black silhouette.
#include "ref_gl/scene/r_scene.h"

shader_s *r_planarShadowShader;

shader_s *R_InitPlanarShadows( void ) {
	r_planarShadowShader = R_LoadShader( "***r_planarShadow***", SHADERTYPE_PLANAR_SHADOW, true, 0, -1, nullptr );
	return r_planarShadowShader;
}

shader_s *R_PlanarShadowShader( void ) {
	return r_planarShadowShader;
}

static float R_EntityModelRadius( const entity_t *e ) {
	return e->model ? e->model->radius * e->scale : 0.0f;
}

bool R_CullPlanarShadow( const entity_t *e, const vec3_t mins, const vec3_t maxs, bool occlusionQuery ) {
	if( e->renderfx & ( ENTFX_WEAPONMODEL | ENTFX_NOSHADOW ) )
		return true;
	if( e->renderfx & ENTFX_VIEWERMODEL )
		return false;
	return R_CullSphere( e->origin, R_EntityModelRadius( e ) + PLANARSHADOW_TRACE_DISTANCE, ri.clipFlags );
}

surface_t *R_GetShadowImpactAndDir( const entity_t *e, trace_t *tr, vec3_t lightDir ) {
	vec3_t d = { 0, 0, 1 }, end;
	R_LightForOrigin( e->lightingOrigin, d, nullptr, nullptr, R_EntityModelRadius( e ) );
	VectorSet( lightDir, -d[0], -d[1], -1 );
	VectorNormalizeFast( lightDir );
	VectorMA( e->origin, PLANARSHADOW_TRACE_DISTANCE, lightDir, end );
	return R_TraceLine( tr, e->origin, end, SURF_NONSOLID );
}

bool R_DeformVPlanarShadowParams( vec3_t planeNormal, float *planeDist, vec3_t lightDir ) {
	const entity_t *e = ri.currententity;
	if( !e )
		return false;
	trace_t tr;
	vec3_t dir;
	memset( &tr, 0, sizeof( tr ) );
	tr.fraction = 1;
	R_GetShadowImpactAndDir( e, &tr, dir );
	if( tr.fraction == 1.0f )
		return false;

	// The ground plane and the direction in the entity's own frame, where the mesh lives.
	const mat3_t axis = { e->axis[0][0], e->axis[0][1], e->axis[0][2], e->axis[1][0], e->axis[1][1], e->axis[1][2],
		e->axis[2][0], e->axis[2][1], e->axis[2][2] };
	vec3_t l, n, rel;
	Matrix_TransformVector( axis, dir, l );
	Matrix_TransformVector( axis, tr.plane.normal, n );
	VectorScale( n, e->scale, planeNormal );
	VectorSubtract( tr.endpos, e->origin, rel );
	*planeDist = DotProduct( rel, tr.plane.normal ) + 1;
	// A direction along the plane would never reach it: no shadow rather than a division by zero.
	const float along = DotProduct( l, planeNormal );
	if( std::fabs( along ) < 1e-6f )
		return false;
	VectorScale( l, -1.0f / along, lightDir );
	return true;
}

void R_PlanarShadowPass( glstatebits_t state ) {
	GL_UseProgram( 0 );
	GL_SelectTexture( 0 );
	GL_DisableAllTexGens();
	GL_SetTexCoordArrayMode( 0 );
	GL_SetState( state );
	qglColor4f( 0, 0, 0, std::clamp( r_shadows_alpha->value, 0.0f, 1.0f ) );
	// one colour for the whole silhouette: the flush must not put a colour array in its place
	r_backacc.colorCount = 0;
	qglDisable( GL_TEXTURE_2D );
	R_FlushArrays();
	qglEnable( GL_TEXTURE_2D );
}
