// What the scene code supplies to the back end: dynamic lights, light for an
// origin or an entity. Until it exists each says so once.
#include "ref_gl/r_backend.h"

static void R_SceneNotBuilt( bool *warned, const char *name ) {
	if( !*warned )
		Com_Printf( "%s: not built yet\n", name );
	*warned = true;
}

void R_AddDynamicLights( unsigned int dlightbits, glstatebits_t state ) {
	static bool warned;
	R_SceneNotBuilt( &warned, "R_AddDynamicLights" );
}

void R_LightForEntity( const backend_entity_t *e, uint8_t *bArray ) {
	static bool warned;
	R_SceneNotBuilt( &warned, "R_LightForEntity" );
}

void R_LightForOrigin( const vec3_t origin, vec3_t dir, vec4_t ambient, vec4_t diffuse, float radius ) {
	static bool warned;
	R_SceneNotBuilt( &warned, "R_LightForOrigin" );
	VectorSet( dir, 0, 0, 1 );
}

// Normals are not drawn (the outline mode asks for them, nothing draws them).
void R_DrawNormals( void ) {}
