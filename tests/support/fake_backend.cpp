/*
 * Records mesh pushes and buffer renders in two lists that a test reads back; nothing is drawn. A
 * push also adds its sizes to r_backacc, as a batch being filled would. A render stores the number
 * of pushes since the one before, then clears that number and the counters. Both lists last until
 * Reset, so a test that wants only its own records calls it first.
 */
#include "support/fake_backend.h"

namespace fakebackend {

static std::vector<Push> pushes;
static std::vector<Render> renders;
static int pushesSinceRender;

std::vector<Push> &Pushes() {
	return pushes;
}

std::vector<Render> &Renders() {
	return renders;
}

void Reset() {
	pushes.clear();
	renders.clear();
	pushesSinceRender = 0;
	r_backacc = backend_counters_t{};
}

static int CurrentEntity( void ) {
	return ri.currententity ? (int)( ri.currententity - r_entities ) : -1;
}

} // namespace fakebackend

using namespace fakebackend;

extern "C" bool __wrap__Z10R_PushMeshPK6mesh_tbj( const mesh_t *mesh, bool vbo, meshfeatures_t features ) {
	Push p{ mesh->numVerts, mesh->numElems, vbo, features, {}, {}, {}, CurrentEntity() };
	for( int i = 0; i < mesh->numVerts; i++ ) {
		if( mesh->xyzArray )
			p.xyz.insert( p.xyz.end(), mesh->xyzArray[i], mesh->xyzArray[i] + 3 );
		if( mesh->stArray )
			p.st.insert( p.st.end(), mesh->stArray[i], mesh->stArray[i] + 2 );
		if( mesh->colorsArray[0] )
			p.color.insert( p.color.end(), mesh->colorsArray[0][i], mesh->colorsArray[0][i] + 4 );
	}
	pushes.push_back( p );
	pushesSinceRender++;
	r_backacc.vertCount += mesh->numVerts;
	r_backacc.elemCount += mesh->numElems;
	return true;
}

extern "C" void __wrap__Z18R_RenderMeshBufferPK12meshbuffer_tPKv( const meshbuffer_t *mb, const void *bones ) {
	Render r{ *mb, pushesSinceRender, CurrentEntity(), {}, {} };
	if( bones )
		r.bones = *static_cast<const backend_bones_t *>( bones );
	Matrix4_Copy( ri.objectMatrix, r.objectMatrix );
	renders.push_back( r );
	pushesSinceRender = 0;
	// After pushes of 4 and 6 vertices vertCount is 10; the render starts the next batch from 0.
	r_backacc = backend_counters_t{};
}
