// Model entities by model type: the view pipeline categorises, culls and adds them through here,
// and the draw list hands its model-kind buffers back the same way.
#include <algorithm>

#include "ref_gl/models/r_model_alias.h"
#include "ref_gl/models/r_model_entity.h"

// Value 2 of r_occlusion_queries counts only while r_shadows is 3; other non-zero values have no
// such condition.
bool R_ModelEntityOcclusionTested( const entity_t *e ) {
	return glConfig.ext.occlusion_query && r_occlusion_queries->integer && r_drawentities->integer &&
		!( ri.params & PASS_SECONDARY_MASK ) && r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) &&
		( r_occlusion_queries->integer != 2 || r_shadows->integer == 3 ) &&
		( e->renderfx & ( ENTFX_OCCLUSIONTEST | ENTFX_WEAPONMODEL ) ) == ENTFX_OCCLUSIONTEST;
}

// An alias or skeletal entity is offered as a shadow caster unless either shadow flag is set. A
// brush entity is only collected in r_bmodelentities.
void R_CategorizeModelEntity( entity_t *e ) {
	switch( e->model->type ) {
		case MODTYPE_ALIAS:
		case MODTYPE_SKELETAL:
			if( !( e->renderfx & ( ENTFX_NOSHADOW | ENTFX_PLANARSHADOW ) ) )
				R_AddShadowCaster( e );
			break;
		case MODTYPE_BRUSH:
			// The bound keeps the write inside the array; once it is full, further brush entities
			// are not recorded.
			if( r_numbmodelentities < MAX_CATEGORY_ENTITIES )
				r_bmodelentities[r_numbmodelentities++] = e;
			break;
		default:
			Com_Error( ERR_DROP, "%s: bad modeltype", e->model->name );
	}
}

bool R_CullModelEntity( entity_t *e ) {
	switch( e->model->type ) {
		case MODTYPE_BRUSH:
			return R_CullBrushModel( e );
		case MODTYPE_ALIAS:
			return R_CullAliasModel( e );
		case MODTYPE_SKELETAL:
			return R_CullSkeletalModel( e );
		default:
			// An unknown type counts as culled here, whereas categorising raises a drop error for
			// it.
			return true;
	}
}

void R_AddModelEntityToList( entity_t *e ) {
	switch( e->model->type ) {
		case MODTYPE_ALIAS:
			R_AddAliasModelToList( e );
			break;
		case MODTYPE_SKELETAL:
			R_AddSkeletalModelToList( e );
			break;
		// Brush entities end up here too: this dispatch adds nothing for them.
		default:
			break;
	}
}

// Returns the record to continue from. Alias and skeletal meshes use up one record each, while the
// brush code may take several in one go.
int R_DrawModelMeshBuffers( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count ) {
	const meshbuffer_t *b = &buffers[recs[i].index];
	const model_t *mod = r_entities[MB_EntityNum( b->sortkey )].model;
	// An entity without a model is mapped to MODTYPE_FREE, so it reaches the error below instead
	// of a null dereference.
	switch( mod ? mod->type : MODTYPE_FREE ) {
		case MODTYPE_ALIAS:
			R_DrawAliasModel( b );
			return i + 1;
		case MODTYPE_SKELETAL:
			R_DrawSkeletalModel( b );
			return i + 1;
		case MODTYPE_BRUSH:
			return R_DrawBrushMeshBuffers( recs, buffers, i, count );
		default:
			// categorising refuses every other type, so nothing else can be in the list
			Com_Error( ERR_DROP, "R_DrawModelMeshBuffers: %s: bad modeltype", mod ? mod->name : "no model" );
	}
	return i + 1;
}

void R_DrawModelMesh( const meshbuffer_t *mb, void ( *drawFrameLerp )( const meshbuffer_t *mb, float backlerp ) ) {
	entity_t *e = &r_entities[MB_EntityNum( mb->sortkey )];
	const shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];
	// A planar shadow asks for its own query (OQ_CUSTOM), so the shadow and the body of one entity
	// can be hidden independently.
	if( R_ModelEntityOcclusionTested( e ) &&
		!R_GetOcclusionQueryResultBool( shader->type == SHADERTYPE_PLANAR_SHADOW ? OQ_CUSTOM : OQ_ENTITY,
			(int)( e - r_entities ), true ) )
		return;

	// The state is saved before any change, because both the depth range and the front face are
	// put back from these values.
	const float depthmin = gldepthmin, depthmax = gldepthmax;
	const int frontFace = glState.frontFace;
	// The weapon gets the nearest 30% of the current range: 0 to 1 becomes 0 to 0.3.
	if( e->renderfx & ENTFX_WEAPONMODEL )
		GL_DepthRange( depthmin, depthmin + 0.3f * ( depthmax - depthmin ) );
	if( e->renderfx & ENTFX_FLIPFACES )
		GL_FrontFace( !frontFace );

	// The zero is written to the entity itself, so it also holds for whatever reads its backlerp
	// later.
	if( !r_lerpmodels->integer )
		e->backlerp = 0;
	drawFrameLerp( mb, e->backlerp );

	if( e->renderfx & ENTFX_WEAPONMODEL )
		GL_DepthRange( depthmin, depthmax );
	if( e->renderfx & ENTFX_FLIPFACES )
		GL_FrontFace( frontFace );
}

float R_ModelLerpBounds( const vec3_t fmins, const vec3_t fmaxs, float fradius, const vec3_t omins, const vec3_t omaxs,
	bool sameFrame, float scale, vec3_t mins, vec3_t maxs ) {
	for( int i = 0; i < 3; i++ ) {
		mins[i] = std::min( fmins[i], omins[i] );
		maxs[i] = std::max( fmaxs[i], omaxs[i] );
	}
	float radius = sameFrame ? fradius : RadiusFromBounds( fmins, fmaxs );
	// Box and radius are scaled together, after the union: minimums of -10 and -12 give -12, and a
	// scale of 2 makes that -24 and a radius of 20 into 40.
	if( scale != 1.0f ) {
		VectorScale( mins, scale, mins );
		VectorScale( maxs, scale, maxs );
		radius *= scale;
	}
	return radius;
}
