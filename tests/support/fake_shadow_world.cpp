// The models', world's and lights' answers the shadow tests control (see fake_shadow_world.h).
#include "support/fake_shadow_world.h"

namespace fakeshadow {

// Answers renderer calls from one shared World that a test fills through Get and clears with
// Reset. The linker sends calls of the wrapped functions to the __wrap_ functions below, which
// read their answers from it and count traces and light queries. Model entities go from caster
// grouping to the mesh list and then to drawing, tied together by a signed mesh key.
static World world;
static surface_t floorSurface;

World &Get() {
	return world;
}

void Reset() {
	// This also drops the drawWorld callback and the mesh pointers; the meshes themselves are not
	// freed.
	world = World{};
}

static float ModelBounds( entity_t *e, vec3_t mins, vec3_t maxs ) {
	if( !e->model ) {
		ClearBounds( mins, maxs );
		return 0;
	}
	VectorCopy( e->model->mins, mins );
	VectorCopy( e->model->maxs, maxs );
	return e->model->radius;
}

} // namespace fakeshadow

using fakeshadow::world;

// The name holds the mangled C++ signature, so it must change whenever the wrapped function's
// parameters do.
extern "C" float __wrap__Z16R_AliasModelBBoxP8entity_tPfS1_( entity_t *e, vec3_t mins, vec3_t maxs ) {
	return fakeshadow::ModelBounds( e, mins, maxs );
}

extern "C" float __wrap__Z19R_SkeletalModelBBoxP8entity_tPfS1_( entity_t *e, vec3_t mins, vec3_t maxs ) {
	return fakeshadow::ModelBounds( e, mins, maxs );
}

extern "C" surface_t *__wrap__Z11R_TraceLineP7trace_tPKfS2_i( trace_t *tr, const vec3_t start, const vec3_t end, int mask ) {
	world.traces++;
	memset( tr, 0, sizeof( *tr ) );
	tr->fraction = 1;
	VectorCopy( end, tr->endpos );
	const float z0 = start[2] - world.groundZ, z1 = end[2] - world.groundZ;
	// Only a line from on or above the floor to on or below it hits. Equal heights are refused
	// first, as they would divide by zero below.
	if( !world.hasGround || z0 < 0 || z1 > 0 || z0 == z1 )
		return nullptr;
	// From 48 above the floor to 16 below it, this is 48 / 64 = 0.75.
	tr->fraction = z0 / ( z0 - z1 );
	for( int i = 0; i < 3; i++ )
		tr->endpos[i] = start[i] + tr->fraction * ( end[i] - start[i] );
	VectorSet( tr->plane.normal, 0, 0, 1 );
	tr->plane.dist = world.groundZ;
	tr->plane.type = PLANE_Z;
	return &fakeshadow::floorSurface;
}

extern "C" void __wrap__Z16R_LightForOriginPKfPfS1_S1_f( const vec3_t origin, vec3_t dir, vec4_t ambient, vec4_t diffuse,
	float radius ) {
	world.lightQueries++;
	if( dir )
		VectorCopy( world.lightDir, dir );
	if( ambient ) {
		VectorCopy( world.ambient, ambient );
		ambient[3] = 1;
	}
	if( diffuse )
		Vector4Set( diffuse, 1, 1, 1, 1 );
}

extern "C" void __wrap__Z11R_DrawWorldv( void ) {
	if( world.drawWorld )
		world.drawWorld();
}

extern "C" int __wrap__Z22R_DrawModelMeshBuffersPK13meshsortrec_tPK12meshbuffer_tii( const meshsortrec_t *recs,
	const meshbuffer_t *buffers, int i, int count ) {
	const meshbuffer_t *b = &buffers[recs[i].index];
	// The sign of the key is dropped and keys count from 1. Key 0 or one past the meshes draws
	// nothing, but the index still advances.
	const size_t k = (size_t)( b->infokey < 0 ? -b->infokey : b->infokey );
	if( k < 1 || k > world.meshes.size() )
		return i + 1;
	const shader_t *shader = &r_shaders[MB_ShaderNum( b->shaderkey )];
	R_RotateForEntity( ri.currententity );
	R_PushMesh( world.meshes[k - 1], false, shader->features | MF_NONBATCHED );
	R_ShareViewWithBackend();
	R_RenderMeshBuffer( b, nullptr );
	return i + 1;
}

extern "C" void __wrap__Z23R_CategorizeModelEntityP8entity_t( entity_t *e ) {
	if( e->model->type != MODTYPE_BRUSH && !( e->renderfx & ( ENTFX_NOSHADOW | ENTFX_PLANARSHADOW ) ) )
		R_AddShadowCaster( e );
}

extern "C" bool __wrap__Z17R_CullModelEntityP8entity_t( entity_t *e ) {
	return false;
}

extern "C" void __wrap__Z22R_AddModelEntityToListP8entity_t( entity_t *e ) {
	if( world.entityMesh < 0 || !world.entityShader )
		return;
	// Mesh 0 gets key -1, which the drawing above turns back into index 0.
	const int key = -( world.entityMesh + 1 );
	R_AddMeshToList( MB_MODEL, nullptr, world.entityShader, key, nullptr, 0, 0 );
	if( ri.params & PASS_SHADOWMAP )
		return;
	// Mode 2 gives every entity a planar shadow, mode 3 only those flagged for it.
	const bool planar = r_shadows->integer == 2 || ( r_shadows->integer == 3 && ( e->renderfx & ENTFX_PLANARSHADOW ) );
	if( planar && !R_CullPlanarShadow( e, e->model->mins, e->model->maxs, false ) )
		R_AddMeshToList( MB_MODEL, nullptr, R_PlanarShadowShader(), key, nullptr, 0, 0 );
}
