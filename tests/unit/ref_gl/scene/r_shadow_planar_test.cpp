// Planar shadows: culling, the ground plane and direction handed to the deform, the deform that
// flattens a mesh onto the ground, the untextured pass and the shadow-map texture matrix.
#include <cmath>

#include "support/ref_shadow_env.h"

namespace {

// The tests work on global renderer state: the fake shadow settings, the view in ri and the back
// end's vertex array. SetUp gives each test the same ground at z 0 and the same view, so a test
// only changes the part it looks at.
class PlanarShadow : public RefShadowScene {
protected:
	void SetUp() override {
		RefShadowScene::SetUp();
		fakeshadow::Get().hasGround = true;
		fakeshadow::Get().groundZ = 0;
		// a main view at (-300, 0, 100) looking along +x
		VectorSet( ri.viewOrigin, -300, 0, 100 );
		VectorSet( ri.viewAxis[0], 1, 0, 0 );
		VectorSet( ri.viewAxis[1], 0, 1, 0 );
		VectorSet( ri.viewAxis[2], 0, 0, 1 );
		ri.refdef.fov_x = ri.refdef.fov_y = 90;
		ri.clipFlags = 15;
		ri.farClip = 4096;
		// Comes last, so that the frustum is built from the view fields set above.
		R_SetupFrustum();
	}

	// Puts the mesh's local vertices into the back end, runs its deforms with the planar-shadow
	// shader for entity e, and gives back the vertices in world space.
	std::vector<std::array<float, 3>> Deform( entity_t *e, const std::vector<std::array<float, 3>> &local ) {
		ri.currententity = e;
		r_back.currentShader = R_PlanarShadowShader();
		r_features = 0;
		r_backacc.vertCount = (unsigned)local.size();
		for( size_t i = 0; i < local.size(); i++ )
			Vector4Set( inVertsArray[i], local[i][0], local[i][1], local[i][2], 1 );
		// The deform writes its result over inVertsArray, so the loop below reads moved vertices
		// from the same array that was filled above.
		R_DeformVertices();
		std::vector<std::array<float, 3>> world;
		for( size_t i = 0; i < local.size(); i++ ) {
			const float *v = inVertsArray[i];
			std::array<float, 3> w;
			// Local to world: rotate by the axes, scale, then add the origin. For an upright
			// entity at z 40 with scale 1.5, a local z of -26 gives 40 + 1.5 * -26 = 1.
			for( int j = 0; j < 3; j++ )
				w[j] = e->origin[j] + e->scale * ( v[0] * e->axis[0][j] + v[1] * e->axis[1][j] + v[2] * e->axis[2][j] );
			world.push_back( w );
		}
		return world;
	}

	// Turns about z only, so heights do not change. At 90 degrees axis[0] becomes (0, 1, 0) and
	// axis[1] becomes (-1, 0, 0).
	static void Yaw( entity_t *e, float degrees ) {
		const float a = DEG2RAD( degrees );
		VectorSet( e->axis[0], std::cos( a ), std::sin( a ), 0 );
		VectorSet( e->axis[1], -std::sin( a ), std::cos( a ), 0 );
		VectorSet( e->axis[2], 0, 0, 1 );
	}
};

TEST_F( PlanarShadow, ShaderComesWithStartUp ) {
	shader_t *s = R_PlanarShadowShader();
	ASSERT_NE( s, nullptr );
	EXPECT_EQ( s->type, SHADERTYPE_PLANAR_SHADOW );
	ASSERT_EQ( s->numdeforms, 1 );
	EXPECT_EQ( s->deforms[0].type, DEFORMV_PROJECTION_SHADOW );
}

TEST_F( PlanarShadow, CullingByEffectsAndView ) {
	// The eye is at x -300, so -400 lies 100 units behind it and -1000 lies 700 behind. The viewer
	// model stands at the same -1000 that is culled without its flag.
	const struct { const char *what; vec3_t origin; int renderfx; bool culled; } cases[] = {
		{ "in front", { 0, 0, 0 }, 0, false },
		{ "weapon model", { 0, 0, 0 }, ENTFX_WEAPONMODEL, true },
		{ "no shadow", { 0, 0, 0 }, ENTFX_NOSHADOW, true },
		{ "far behind the eye", { -1000, 0, 0 }, 0, true },
		{ "just behind, shadow reaches the view", { -400, 0, 0 }, 0, false },
		{ "viewer model behind the eye", { -1000, 0, 0 }, ENTFX_VIEWERMODEL, false },
	};
	for( const auto &k : cases ) {
		SCOPED_TRACE( k.what );
		entity_t *e = Box( k.origin, k.origin, k.renderfx );
		EXPECT_EQ( R_CullPlanarShadow( e, box_.mins, box_.maxs, false ), k.culled );
	}
}

TEST_F( PlanarShadow, DeformPutsTheMeshOneUnitAboveTheGround ) {
	const struct { const char *what; vec3_t light; float yaw, scale; } cases[] = {
		{ "light overhead", { 0, 0, 1 }, 0, 1 },
		{ "slanted light", { 0.5f, 0.3f, 1 }, 0, 1 },
		{ "turned and scaled entity", { 0.5f, -0.4f, 1 }, 60, 1.5f },
	};
	const std::vector<std::array<float, 3>> local = { { 8, 8, 32 }, { -8, 8, 32 }, { 8, -8, 0 }, { 0, 0, 16 } };
	for( const auto &k : cases ) {
		SCOPED_TRACE( k.what );
		VectorCopy( k.light, fakeshadow::Get().lightDir );
		entity_t *e = Box( V3{ 10, 20, 40 }, V3{ 10, 20, 40 } );
		Yaw( e, k.yaw );
		e->scale = k.scale;
		// the projection runs opposite to the light's horizontal direction and down
		vec3_t shadowDir = { -k.light[0], -k.light[1], -1 };
		// With unit length, the cross product below is as long as the movement times the sine of
		// the angle between the two, so the tolerance is a bound on that angle.
		VectorNormalize( shadowDir );

		const auto world = Deform( e, local );
		for( size_t i = 0; i < local.size(); i++ ) {
			// All the vertices start above the ground. With the slanted light, local (0, 0, 16)
			// starts at (10, 20, 56), drops 55 units and moves by -27.5 and -16.5 sideways, to end
			// at (-17.5, 3.5, 1).
			EXPECT_NEAR( world[i][2], 1.0f, 1e-3f ) << i;
			// moved along the shadow direction only
			vec3_t before, moved, cross;
			for( int j = 0; j < 3; j++ )
				before[j] = e->origin[j] + k.scale * ( local[i][0] * e->axis[0][j] + local[i][1] * e->axis[1][j] +
					local[i][2] * e->axis[2][j] );
			VectorSubtract( world[i].data(), before, moved );
			// Parallel vectors have a zero cross product whichever way they point; the height
			// check above settles that the movement is downwards.
			CrossProduct( moved, shadowDir, cross );
			EXPECT_LT( VectorLength( cross ), 1e-2f * std::max( 1.0f, VectorLength( moved ) ) ) << i;
		}
	}
}

TEST_F( PlanarShadow, VerticesUnderTheGroundStayAndNoGroundMeansNoDeform ) {
	entity_t *e = Box( V3{ 0, 0, 40 }, V3{ 0, 0, 40 } );
	vec3_t n, l;
	float d;
	ASSERT_TRUE( R_DeformVPlanarShadowParams( n, &d, l ) == false );  // no current entity yet
	ri.currententity = e;
	ASSERT_TRUE( R_DeformVPlanarShadowParams( n, &d, l ) );
	// The plane is given relative to the entity: one unit above the ground is world z 1, and 1 -
	// 40 = -39.
	EXPECT_FLOAT_EQ( d, -39 );
	EXPECT_FLOAT_EQ( n[2], 1 );
	EXPECT_FLOAT_EQ( l[2], -1 );
	const auto world = Deform( e, { { 0, 0, -45 } } );
	// 40 - 45 = -5 is already below the plane at z 1, and the vertex must not be lifted up to it.
	EXPECT_FLOAT_EQ( world[0][2], -5 );

	// 200 units above the floor the trace of 128 units finds nothing
	entity_t *high = Box( V3{ 0, 0, 200 }, V3{ 0, 0, 200 } );
	ri.currententity = high;
	EXPECT_FALSE( R_DeformVPlanarShadowParams( n, &d, l ) );
	const auto untouched = Deform( high, { { 0, 0, 10 } } );
	EXPECT_FLOAT_EQ( untouched[0][2], 210 );
}

TEST_F( PlanarShadow, PassDrawsBlackWithTheClampedAlpha ) {
	const struct { const char *alpha; float drawn; } cases[] = { { "1.5", 1 }, { "-0.2", 0 }, { "0.4", 0.4f } };
	static vec4_t xyz[3] = { { 0, 0, 0, 1 }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 } };
	static elem_t elems[3] = { 0, 1, 2 };
	mesh_t mesh{};
	mesh.numVerts = 3;
	mesh.xyzArray = xyz;
	mesh.numElems = 3;
	mesh.elems = elems;
	for( const auto &k : cases ) {
		SCOPED_TRACE( k.alpha );
		Cvar_Set( "r_shadows_alpha", k.alpha );
		// Empties the arrays, so that each case draws one triangle and not those of earlier cases
		// too.
		R_ClearArrays();
		ASSERT_TRUE( R_PushMesh( &mesh, true, 0 ) );
		// Cleared after the mesh is pushed, so that only calls made by the pass itself are
		// counted.
		fakegl::ClearCalls();
		R_PlanarShadowPass( GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA );
		const auto colours = fakegl::CallsOf( "glColor4f" );
		ASSERT_EQ( colours.size(), 1u );
		// The expected alpha is the float 0.4f widened to double, not the double 0.4, so the
		// comparison can be exact.
		EXPECT_EQ( colours[0].args, ( std::vector<double>{ 0, 0, 0, k.drawn } ) );
		EXPECT_EQ( fakegl::Count( "glColor4ubv" ), 0u );
	}
}

TEST_F( PlanarShadow, ShadowmapTexCoordsAreTheGroupMatrixTimesTheObjectMatrix ) {
	shadowgroup_t g{};
	// Sixteen different values make a transposed matrix or a swapped multiplication show up in the
	// result.
	for( int i = 0; i < 16; i++ )
		g.textureMatrix[i] = (float)( i + 1 );
	mat4x4_t object;
	Matrix4_Identity( object );
	Matrix4_Translate( object, 10, 20, 30 );
	Matrix4_Copy( object, r_backView.objectMatrix );
	r_back.shadowGroup = &g;
	shaderpass_t pass{};
	pass.tcgen = TC_GEN_SHADOWMAP;
	mat4x4_t m, expected;
	EXPECT_FALSE( R_VertexTCBase( &pass, 0, m, nullptr ) );
	Matrix4_Multiply( g.textureMatrix, object, expected );
	for( int i = 0; i < 16; i++ )
		EXPECT_FLOAT_EQ( m[i], expected[i] ) << i;
	// The group is a local of this test, so the global pointer must not outlive it.
	r_back.shadowGroup = nullptr;
}

} // namespace
