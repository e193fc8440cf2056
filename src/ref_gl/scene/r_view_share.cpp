// The back end reads the view and the entity being drawn from one record; the scene fills it from
// `ri` and the current entity right before it hands a mesh buffer over, so the two never disagree.
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

static backend_entity_t r_sharedEntity;

static void R_ShareEntity( const entity_t *e ) {
	backend_entity_t *b = &r_sharedEntity;
	const model_t *mod = e->model;
	b->world = e == r_worldent;
	memcpy( b->color, e->shaderRGBA, sizeof( b->color ) );
	b->shaderTime = (int)e->shaderTime;
	VectorCopy( e->origin, b->origin );
	for( int i = 0; i < 3; i++ )
		VectorCopy( e->axis[i], &b->axis[i * 3] );
	VectorCopy( e->lightingOrigin, b->lightingOrigin );
	b->scale = e->scale;
	b->renderfx = e->renderfx;
	b->rtype = e->rtype;
	b->hasModel = mod != nullptr;
	b->brushModel = !mod || mod->type == MODTYPE_BRUSH;
	b->skeletalModel = mod && mod->type == MODTYPE_SKELETAL;
	b->modelRadius = mod ? mod->radius : 0.0f;
	b->outlineHeight = e->outlineHeight;
	memcpy( b->outlineColor, e->outlineColor, sizeof( b->outlineColor ) );
	b->customColor = 0;
}

void R_ShareViewWithBackend( void ) {
	backend_view_t *v = &r_backView;
	const bool world = r_worldmodel && r_worldbrushmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
	v->worldModel = world;
	v->params = ri.params;
	v->shadowBits = ri.shadowBits;
	v->time = ri.refdef.time;
	v->farClip = ri.farClip;
	VectorCopy( ri.viewOrigin, v->viewOrigin );
	for( int i = 0; i < 3; i++ )
		VectorCopy( ri.viewAxis[i], &v->viewAxis[i * 3] );
	Matrix4_Copy( ri.modelviewMatrix, v->modelviewMatrix );
	Matrix4_Copy( ri.worldviewProjectionMatrix, v->worldviewProjectionMatrix );
	Matrix4_Copy( ri.objectMatrix, v->objectMatrix );
	Matrix4_Copy( ri.worldviewMatrix, v->worldviewMatrix );
	if( ri.currententity ) {
		R_ShareEntity( ri.currententity );
		v->currentEntity = &r_sharedEntity;
	} else {
		v->currentEntity = nullptr;
	}
	const brushmodel_t *bm = world ? r_worldbrushmodel : nullptr;
	v->fogs = bm ? bm->fogs : nullptr;
	v->numfogs = bm ? bm->numfogs : 0;
	v->fogInView = ri.fog_eye;
	v->superLightStyles = bm ? bm->superstyles : nullptr;
	v->numSuperLightStyles = bm ? bm->numsuperstyles : 0;
	v->lightmapImages = bm ? bm->lightmapImages : nullptr;
	v->numLightmapImages = bm ? bm->numlightmapimages : 0;
	v->lightingIntensity = world ? mapConfig.lightingIntensity : 0.0f;
	// The map configuration has no environment colour yet: black, as the clear colour.
	memset( v->environmentColor, 0, sizeof( v->environmentColor ) );
	v->drawFlat = ( ri.params & PASS_DRAWFLAT ) != 0;
	v->lightmapOnly = ( ri.params & PASS_LIGHTMAPONLY ) != 0;
}
