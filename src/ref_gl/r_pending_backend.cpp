// Stand-ins for the back end until it lands: nothing is drawn, and the first use says so.
#include "ref_gl/r_scene.h"

backendacc_t r_backacc;
vec4_t inVertsArray[MAX_ARRAY_VERTS_DECL];
vec4_t inNormalsArray[MAX_ARRAY_VERTS_DECL];

void R_BackendInit( void ) {}
void R_BackendShutdown( void ) {}
void R_BackendCleanUpTextureUnits( void ) {}
void R_BackendResetPassMask( void ) {}
void R_BackendSetPassMask( int mask ) {}
void R_BackendResetCounters( void ) {}
void R_BackendStartFrame( void ) {}

void R_BackendEndFrame( void ) {
	r_speeds_msg[0] = 0;
}

bool R_PushMesh( const mesh_t *mesh, bool vbo, meshfeatures_t features ) {
	R_NotBuiltOnce( "R_PushMesh" );
	return false;
}

void R_RenderMeshBuffer( const meshbuffer_t *mb, const void *bones ) {
	R_NotBuiltOnce( "R_RenderMeshBuffer" );
}

void R_BackendBeginTriangleOutlines( void ) {}
void R_BackendEndTriangleOutlines( void ) {}
