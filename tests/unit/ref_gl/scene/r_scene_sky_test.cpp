// The sky box: dome geometry and far clip, projection of sky surfaces onto the box sides, the
// covered cells and what a sky draw hands the back end.
#include <gtest/gtest.h>

#include <vector>

#include "ref_gl/world/r_sky.h"
#include "support/ref_scene_env.h"

namespace {

// Runs the sky from surfaces to recorded draws. Triangles go through R_AddSkySurface and widen the
// range of each side they reach, or a test writes ri.skyMins and ri.skyMaxs itself;
// R_SkyCoveredCells turns the ranges into grid cells and elements, and R_DrawSky hands the covered
// sides to the back end. The ranges, r_skyfog, r_farclip_min and the dome slots are global, so a
// case that must start empty calls R_ClearSky first. A dome has to be put into its shader's slot
// before R_DrawSky can find it.
class RefSky : public RefScene {
protected:
	void SetUp() override {
		RefScene::SetUp();
		// A lower dome leaves this value alone, so one left by an earlier test would hide a
		// missing raise.
		r_farclip_min = 0;
		R_ClearSky();
	}

	// A sky surface of the given triangles (positions relative to a view at the origin).
	struct Surface {
		std::vector<vec4_t> xyz;
		std::vector<elem_t> elems;
		mesh_t mesh{};
		surface_t surf{};
		// Each point becomes a vertex with its own index, so every three points form a triangle.
		// The mesh keeps raw pointers into the two vectors, taken after the loop because push_back
		// can move the storage of elems. surf points at this object's mesh, so a copied Surface
		// would still refer to the original.
		explicit Surface( const std::vector<std::array<float, 3>> &points ) : xyz( points.size() ) {
			for( size_t i = 0; i < points.size(); i++ ) {
				Vector4Set( xyz[i], points[i][0], points[i][1], points[i][2], 1 );
				elems.push_back( (elem_t)i );
			}
			mesh.numVerts = (uint16_t)xyz.size();
			mesh.xyzArray = xyz.data();
			mesh.numElems = (uint16_t)elems.size();
			mesh.elems = elems.data();
			surf.mesh = &mesh;
		}
	};

	static bool Covered( int side ) {
		return ri.skyMins[0][side] < ri.skyMaxs[0][side] && ri.skyMins[1][side] < ri.skyMaxs[1][side];
	}
};

TEST_F( RefSky, DomeGeometryAndFarClip ) {
	skydome_t *dome = R_CreateSkydome( 512, nullptr, nullptr );
	ASSERT_NE( dome, nullptr );
	EXPECT_FLOAT_EQ( r_farclip_min, 1024 );
	skydome_t *lower = R_CreateSkydome( 300, nullptr, nullptr );
	EXPECT_FLOAT_EQ( r_farclip_min, 1024 ) << "a lower dome leaves the far clip";
	R_FreeSkydome( lower );

	for( int side = 0; side < 6; side++ ) {
		const mesh_t &m = dome->meshes[side];
		// A side is a grid of 9 x 9 vertices, or 8 x 8 cells, stored row by row. Its corners are
		// therefore vertices 0, 8, 72 and 80.
		EXPECT_EQ( m.numVerts, 81 );
		// The mesh points at the shared element array of its side, the one R_SkyCoveredCells
		// fills, so covered cells reach the mesh without a copy.
		EXPECT_EQ( m.elems, r_skydome_elems[side] );
		EXPECT_EQ( dome->sphereStCoords[side < 5 ? side : 0] != nullptr, true );
		// the corners of every side are corners of the cube of half-size 512
		for( int v : { 0, 8, 72, 80 } )
			for( int j = 0; j < 3; j++ )
				EXPECT_FLOAT_EQ( std::fabs( m.xyzArray[v][j] ), 512 ) << side << " " << v;
		EXPECT_FLOAT_EQ( dome->linearStCoords[side][0][0], 0 );
		EXPECT_FLOAT_EQ( dome->linearStCoords[side][0][1], 1 );
		EXPECT_FLOAT_EQ( dome->linearStCoords[side][80][0], 1 );
		EXPECT_FLOAT_EQ( dome->linearStCoords[side][80][1], 0 );
	}
	EXPECT_EQ( dome->sphereStCoords[4] != nullptr, true );

	// side 0 starts at (s, t) = (-1, -1): x = distance, y = -s, z = t
	EXPECT_FLOAT_EQ( dome->meshes[0].xyzArray[0][0], 512 );
	EXPECT_FLOAT_EQ( dome->meshes[0].xyzArray[0][1], 512 );
	EXPECT_FLOAT_EQ( dome->meshes[0].xyzArray[0][2], -512 );
	// the middle of each side faces its axis; row step goes along t, so vertex 40 is the centre
	struct { int side; float x, y, z; } centres[] = {
		{ 0, 512, 0, 0 }, { 1, -512, 0, 0 }, { 2, 0, 512, 0 }, { 3, 0, -512, 0 }, { 4, 0, 0, 512 }, { 5, 0, 0, -512 }
	};
	for( const auto &c : centres ) {
		EXPECT_NEAR( dome->meshes[c.side].xyzArray[40][0], c.x, 1e-3 ) << c.side;
		EXPECT_NEAR( dome->meshes[c.side].xyzArray[40][1], c.y, 1e-3 ) << c.side;
		EXPECT_NEAR( dome->meshes[c.side].xyzArray[40][2], c.z, 1e-3 ) << c.side;
	}
	// clouds: straight up is the middle of the layer; straight ahead on +x lies sqrt(19) away
	EXPECT_FLOAT_EQ( dome->sphereStCoords[4][40][0], 0.5f );
	EXPECT_FLOAT_EQ( dome->sphereStCoords[4][40][1], 0.5f );
	// sqrt( 19 ) is about 4.359; times 0.125 that is 0.545, and ( 1 - 0.545 ) * 0.5 gives about
	// 0.228.
	EXPECT_NEAR( dome->sphereStCoords[0][40][0], ( 1 - std::sqrt( 19.0 ) * 0.125 ) * 0.5, 1e-5 );
	EXPECT_NEAR( dome->sphereStCoords[0][40][1], 0.5, 1e-5 );

	r_farclip_min = 0;
	R_TouchSkydome( dome );
	EXPECT_FLOAT_EQ( r_farclip_min, 1024 ) << "touching raises the far clip again";
	R_FreeSkydome( dome );
}

TEST_F( RefSky, SurfacesProjectOntoTheSidesTheyFace ) {
	// On side 0 the coordinates are s = -y / x and t = z / x. With x at 100 and y and z between
	// -10 and 10, both ranges run from -0.1 to 0.1.
	Surface ahead( { { 100, -10, -10 }, { 100, 10, -10 }, { 100, 0, 10 } } );
	EXPECT_TRUE( R_AddSkySurface( &ahead.surf ) );
	for( int side = 0; side < 6; side++ )
		EXPECT_EQ( Covered( side ), side == 0 ) << side;
	EXPECT_NEAR( ri.skyMins[0][0], -0.1f, 1e-5 );
	EXPECT_NEAR( ri.skyMaxs[0][0], 0.1f, 1e-5 );
	EXPECT_NEAR( ri.skyMins[1][0], -0.1f, 1e-5 );
	EXPECT_NEAR( ri.skyMaxs[1][0], 0.1f, 1e-5 );

	// across the edge between +x and +y: split, both covered
	R_ClearSky();
	// The first vertex has x > y, the second y > x, and the third lies on the plane x = y. There s
	// = -y / x is -1, which is where side 0's part ends.
	Surface edge( { { 100, 50, 0 }, { 50, 100, 0 }, { 75, 75, 20 } } );
	EXPECT_TRUE( R_AddSkySurface( &edge.surf ) );
	for( int side = 0; side < 6; side++ )
		EXPECT_EQ( Covered( side ), side == 0 || side == 2 ) << side;
	EXPECT_NEAR( ri.skyMins[0][0], -1, 1e-4 ) << "the cut lies on the side's edge";

	// one vertex within 0.1 of the x = y plane, the others on one side: not split
	R_ClearSky();
	// The first vertex is slightly past the plane, with s = -10.05 / 10 = -1.005. Left unsplit,
	// the range goes beyond -1, so R_SkyCoveredCells has to clamp what it reads.
	Surface near( { { 10, 10.05f, 0 }, { 10, 0, 1 }, { 10, 1, -1 } } );
	EXPECT_TRUE( R_AddSkySurface( &near.surf ) );
	EXPECT_TRUE( Covered( 0 ) );
	EXPECT_FALSE( Covered( 2 ) );
	EXPECT_NEAR( ri.skyMins[0][0], -1.005f, 1e-4 );

	// the eye moves with the view origin; a surface with no triangles reaches nothing
	R_ClearSky();
	VectorSet( ri.viewOrigin, 0, 0, 1000 );
	EXPECT_TRUE( R_AddSkySurface( &ahead.surf ) );
	EXPECT_TRUE( Covered( 5 ) ) << "far below the eye now";
	Surface empty( {} );
	EXPECT_FALSE( R_AddSkySurface( &empty.surf ) );
}

TEST_F( RefSky, SkyFogIsTheFirstProjectedSurfacesAndClearedWithTheSky ) {
	fog_t fog{};
	Surface ahead( { { 100, -10, -10 }, { 100, 10, -10 }, { 100, 0, 10 } } );
	ahead.surf.fog = &fog;
	R_AddSkySurface( &ahead.surf );
	EXPECT_EQ( r_skyfog, &fog );
	R_ClearSky();
	EXPECT_EQ( r_skyfog, nullptr );
}

TEST_F( RefSky, ClippingRefusesTooManyVertices ) {
	std::vector<vec3_t> many( 65 );
	EXPECT_THROW( ClipSkyPolygon( 65, many.data(), 0 ), ComDropError );
}

TEST_F( RefSky, CoveredCellsGiveTheirElements ) {
	int n[6];
	vec3_t mins, maxs;
	EXPECT_FALSE( R_SkyCoveredCells( nullptr, n, mins, maxs ) ) << "nothing covered";

	// A coordinate c maps to the grid as ( c + 1 ) * 4. For s that gives 3.6 to 4.4, touching
	// columns 3 and 4; for t it gives 5.2 to 5.6, inside row 5. Two cells of six elements make 12.
	ri.skyMins[0][3] = -0.1f;
	ri.skyMaxs[0][3] = 0.1f;
	ri.skyMins[1][3] = 0.3f;
	ri.skyMaxs[1][3] = 0.4f;
	ASSERT_TRUE( R_SkyCoveredCells( nullptr, n, mins, maxs ) );
	EXPECT_EQ( n[3], 12 ) << "columns 3 and 4 of row 5";
	// Row 5, column 3 starts at vertex 5 * 9 + 3 = 48, with 57 in the next row. A cell is two
	// triangles, 48 57 49 and 49 57 58, and the next cell starts at 49.
	const elem_t first[12] = { 48, 57, 49, 49, 57, 58, 49, 58, 50, 50, 58, 59 };
	for( int i = 0; i < 12; i++ )
		EXPECT_EQ( r_skydome_elems[3][i], first[i] ) << i;
	for( int side : { 0, 1, 2, 4, 5 } )
		EXPECT_EQ( n[side], 0 );

	// A full side is 8 * 8 * 6 = 384 elements. 0.99 maps to 7.96, so a range ending exactly at 1
	// gives cell 7 alone and must not open a ninth column.
	struct { float smin, smax, tmin, tmax; int elems; } table[] = {
		{ -1, 1, -1, 1, 384 },           // the whole side
		{ -5, 5, -5, 5, 384 },           // clamped to the side
		{ 0.99f, 1, 0.99f, 1, 6 },       // the last cell
		{ -1, -0.99f, -1, -0.99f, 6 },   // the first cell
	};
	for( const auto &c : table ) {
		R_ClearSky();
		ri.skyMins[0][1] = c.smin;
		ri.skyMaxs[0][1] = c.smax;
		ri.skyMins[1][1] = c.tmin;
		ri.skyMaxs[1][1] = c.tmax;
		R_SkyCoveredCells( nullptr, n, mins, maxs );
		EXPECT_EQ( n[1], c.elems ) << c.smin << " " << c.smax;
	}
}

TEST_F( RefSky, DrawGivesTheBoxImagesInTheirOrderThenCloudsThenTheNearBox ) {
	shader_t *far[6], *nearbox[6] = {};
	for( int i = 0; i < 6; i++ )
		far[i] = Shader( "farbox" + std::to_string( i ) );
	nearbox[0] = Shader( "nearbox" );
	// All near images are one shader, yet two near draws are expected below: box sides are not
	// merged, whereas the clouds are.
	for( int i = 1; i < 6; i++ )
		nearbox[i] = nearbox[0];
	shader_t *sky = Shader( "skyclouds", "{\nsort sky\n{\nmap $whiteimage\n}\n}" );
	const int index = (int)( sky - r_shaders );
	r_skydomes[index] = R_CreateSkydome( 512, far, nearbox );

	for( int side : { 1, 2 } ) {
		ri.skyMins[0][side] = ri.skyMins[1][side] = -1;
		ri.skyMaxs[0][side] = ri.skyMaxs[1][side] = 1;
	}
	ASSERT_TRUE( R_DrawSky( sky ) );
	// A reference into the recorder: it also shows the second draw after Reset, without being
	// fetched again.
	const auto &renders = fakebackend::Renders();
	ASSERT_EQ( renders.size(), 2u + 1u + 2u );
	EXPECT_EQ( MB_ShaderNum( renders[0].mb.shaderkey ), (int)( far[2] - r_shaders ) ) << "side 1 shows image 2";
	EXPECT_EQ( MB_ShaderNum( renders[1].mb.shaderkey ), (int)( far[1] - r_shaders ) ) << "side 2 shows image 1";
	EXPECT_EQ( MB_ShaderNum( renders[2].mb.shaderkey ), index );
	EXPECT_EQ( renders[2].pushes, 2 ) << "the clouds of both sides in one buffer";
	EXPECT_EQ( MB_ShaderNum( renders[3].mb.shaderkey ), (int)( nearbox[0] - r_shaders ) );
	EXPECT_EQ( renders[0].mb.sortkey, 0u ) << "entity 0, no fog";
	EXPECT_EQ( fakebackend::Pushes()[0].numElems, 384 );
	EXPECT_FLOAT_EQ( gldepthmin, 0 ) << "the depth range is given back";
	EXPECT_EQ( r_skyfog, nullptr );

	// no far box: the bottom closes with the occlusion shader, only when it is covered
	R_FreeSkydome( r_skydomes[index] );
	r_skydomes[index] = R_CreateSkydome( 512, nullptr, nullptr );
	fakebackend::Reset();
	ri.skyMins[0][5] = ri.skyMins[1][5] = -1;
	ri.skyMaxs[0][5] = ri.skyMaxs[1][5] = 1;
	ASSERT_TRUE( R_DrawSky( sky ) );
	ASSERT_EQ( renders.size(), 2u );
	EXPECT_EQ( MB_ShaderNum( renders[0].mb.shaderkey ), (int)( R_OcclusionShader() - r_shaders ) );
	EXPECT_TRUE( R_OcclusionShader()->flags & SHADER_DEPTHWRITE ) << "its depth write is given back";
	EXPECT_EQ( renders[1].pushes, 2 ) << "clouds of sides 1 and 2; the bottom has none";

	shader_t *plain = Shader( "nodome" );
	EXPECT_FALSE( R_DrawSky( plain ) ) << "no dome, no sky";
	R_FreeSkydome( r_skydomes[index] );
	r_skydomes[index] = nullptr;
}

TEST_F( RefSky, SkyPortalDrawsTheViewInsteadOfTheDome ) {
	shader_t *sky = Shader( "portalsky", "{\nsort sky\n{\nmap $whiteimage\n}\n}" );
	const int index = (int)( sky - r_shaders );
	r_skydomes[index] = R_CreateSkydome( 512, nullptr, nullptr );
	refdef_t rd = View( SCENEFLAG_NOWORLDMODEL | SCENEFLAG_SKYPORTAL );
	VectorSet( rd.skyportal.vieworg, 1000, 0, 0 );
	SetUpView( rd );
	// A recognisable value, set after SetUpView, to show that the portal's own view puts back what
	// it changes.
	ri.params = PASS_KEEPVIEWCLUSTER;
	ri.skyMins[0][0] = ri.skyMins[1][0] = -0.5f;
	ri.skyMaxs[0][0] = ri.skyMaxs[1][0] = 0.5f;
	meshlist_t *list = ri.meshlist;
	EXPECT_TRUE( R_DrawSky( sky ) ) << "the covered part is on screen";
	EXPECT_TRUE( fakebackend::Renders().empty() ) << "no dome, no clouds";
	EXPECT_EQ( ri.params, (unsigned)PASS_KEEPVIEWCLUSTER ) << "the enclosing view is back";
	EXPECT_EQ( ri.meshlist, list );
	EXPECT_EQ( r_currentlist, list );
	EXPECT_EQ( r_oldviewcluster, -1 ) << "the next leaf marking is forced";
	R_FreeSkydome( r_skydomes[index] );
	r_skydomes[index] = nullptr;
}

} // namespace
