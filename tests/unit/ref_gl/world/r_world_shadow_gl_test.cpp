// Shadows of a vertex-animated box in the shipped map, through the real world walk, model drawing,
// line trace and light grid: planar shadows and a shadow-map group darken the hall's floor below
// the box and brighten nothing.
#include <cstdlib>
#include <vector>

#include "support/model_writer.h"
#include "support/ref_world_window_env.h"

using namespace modelwriter;

namespace {

// A closed 32-unit box (eight corners, twelve triangles) standing on its origin.
Md3Model BoxModel() {
	Md3Mesh mesh;
	mesh.name = "box";
	mesh.skins = { "shadowtest/white" };
	std::vector<Md3Vertex> corners;
	for( int k = 0; k < 8; k++ ) {
		Md3Vertex v;
		v.x = (int16_t)( ( k & 1 ) ? 16 * 64 : -16 * 64 );
		v.y = (int16_t)( ( k & 2 ) ? 16 * 64 : -16 * 64 );
		v.z = (int16_t)( ( k & 4 ) ? 32 * 64 : 0 );
		corners.push_back( v );
		mesh.st.push_back( { 0, 0 } );
	}
	mesh.frames = { corners };
	mesh.triangles = { { 0, 2, 1 }, { 1, 2, 3 }, { 4, 5, 6 }, { 5, 7, 6 }, { 0, 1, 4 }, { 1, 5, 4 },
		{ 2, 6, 3 }, { 3, 6, 7 }, { 0, 4, 2 }, { 2, 4, 6 }, { 1, 3, 5 }, { 3, 7, 5 } };
	Md3Model m;
	m.frameOrigins = { { 0, 0, 0 } };
	m.tags = { {} };
	m.meshes = { mesh };
	return m;
}

class WorldShadowGL : public RefWorldWindow {
protected:
	void Start() {
		PutGameFile( "scripts/shadowtest.shader", "shadowtest/white\n{\ncull none\n{\nmap $whiteimage\n}\n}\n" );
		const std::vector<uint8_t> box = WriteMd3( BoxModel() );
		PutGameFile( "models/box.md3", std::string( box.begin(), box.end() ) );
		StartShippedWorld();
		model_ = R_RegisterModel( "models/box.md3" );
		ASSERT_NE( model_, nullptr );
	}

	// Looking down at the floor of the west hall with the box floating 24 units above it.
	std::vector<RefPixel> Render( const char *shadows ) {
		Cvar_Set( "cg_shadows", shadows );
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		entity_t e{};
		e.rtype = ENTKIND_MODEL;
		e.model = model_;
		e.scale = 1;
		e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
		VectorSet( e.origin, -300, 0, 24 );
		VectorCopy( e.origin, e.lightingOrigin );
		R_AddEntityToScene( &e );
		const vec3_t origin = { -300, -120, 120 }, forward = { 0, 0.6f, -0.8f }, left = { -1, 0, 0 };
		const refdef_t rd = ViewFrom( origin, forward, left );
		R_RenderScene( &rd );
		std::vector<RefPixel> all = ReadWindow();
		R_EndFrame();
		return all;
	}

	// Pixels darker by a quarter than without shadows, and pixels brighter at all.
	static void Compare( const std::vector<RefPixel> &plain, const std::vector<RefPixel> &shadowed, int *darker,
		int *brighter ) {
		*darker = *brighter = 0;
		for( size_t i = 0; i < plain.size(); i++ ) {
			const int a = plain[i].r + plain[i].g + plain[i].b, b = shadowed[i].r + shadowed[i].g + shadowed[i].b;
			*darker += b * 4 < a * 3;
			*brighter += b > a + 6;
		}
	}

	model_t *model_ = nullptr;
};

TEST_F( WorldShadowGL, PlanarShadowDarkensTheFloorUnderTheBox ) {
	Start();
	const std::vector<RefPixel> plain = Render( "0" );
	const std::vector<RefPixel> shadowed = Render( "2" );
	int darker, brighter;
	Compare( plain, shadowed, &darker, &brighter );
	EXPECT_GT( darker, 200 );
	EXPECT_EQ( brighter, 0 );
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

// On softpipe: llvmpipe breaks tiles of the main view after a depth-only frame buffer object
// (see r_shadow_gl_test.cpp).
TEST_F( WorldShadowGL, ShadowMapDarkensTheFloorUnderTheBox ) {
	setenv( "GALLIUM_DRIVER", "softpipe", 1 );
	Start();
	unsetenv( "GALLIUM_DRIVER" );
	const std::vector<RefPixel> plain = Render( "0" );
	const std::vector<RefPixel> shadowed = Render( "3" );
	EXPECT_EQ( r_numShadowGroups, 1 );
	int darker, brighter;
	Compare( plain, shadowed, &darker, &brighter );
	EXPECT_GT( darker, 200 );
	EXPECT_EQ( brighter, 0 );
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

} // namespace
