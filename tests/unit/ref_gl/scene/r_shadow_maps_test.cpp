// Shadow-map groups: grouping casters by lighting origin, refusals, the projection distance,
// culling, the depth view of a group and the rendering of groups into their depth images.
#include <cmath>

#include "support/ref_shadow_env.h"

namespace {

// Puts casters into shadow groups and follows the groups to the image the main view uses.
// R_AddShadowCaster finds or opens a group by lighting origin, gives accepted entities its bit in
// r_entShadowBits and grows the group's box. R_CullShadowmapGroups then marks groups the view
// cannot see, and R_DrawShadowmaps draws depth views for the others and adds the bits of those
// with receivers to ri.shadowBits. MainView comes before culling, which reads the view it sets up.
// fakeshadow supplies the light and a hook in place of world drawing, where tests record ri and
// report receivers.
class ShadowGroups : public RefShadowScene {
protected:
	// A main view at eye looking along forward, 640x480 with fov 90.
	void MainView( const V3 &eyeV, const V3 &forwardV ) {
		const float *eye = eyeV.data(), *forward = forwardV.data();
		refdef_t *rd = &ri.refdef;
		rd->x = rd->y = 0;
		rd->width = 640;
		rd->height = 480;
		rd->fov_x = 90;
		rd->fov_y = CalcFov( 90, 640, 480 );
		VectorCopy( eye, rd->vieworg );
		mat3_t axis;
		NormalVectorToAxis( forward, axis );
		VectorCopy( &axis[0], rd->viewaxis[0] );
		VectorNegate( &axis[3], rd->viewaxis[1] );
		VectorCopy( &axis[6], rd->viewaxis[2] );
		VectorCopy( rd->vieworg, ri.viewOrigin );
		for( int i = 0; i < 3; i++ )
			VectorCopy( rd->viewaxis[i], ri.viewAxis[i] );
		ri.params = PASS_SKYDRAWN;
		ri.farClip = 4096;
		ri.clipFlags = 15;
		ri.meshlist = r_currentlist = &r_worldlist;
		// The frustum is computed from the position, axes and angles above, so this call comes
		// after them.
		R_SetupFrustum();
		r_lastRefdef.x = r_lastRefdef.y = 0;
		r_lastRefdef.width = 640;
		r_lastRefdef.height = 480;
	}

	// Twice the radius of the group's box about its lighting origin, plus the margin. For a box 16
	// wide and 32 high lit from its middle that is 2 * sqrt( 8 * 8 + 8 * 8 + 16 * 16 ), about
	// 39.2, so a margin of 128 gives 167.2.
	static float ExpectedProjDist( const shadowgroup_t *g, float margin ) {
		vec3_t a, b;
		VectorSubtract( g->mins, g->origin, a );
		VectorSubtract( g->maxs, g->origin, b );
		return RadiusFromBounds( a, b ) * 2 + margin;
	}
};

TEST_F( ShadowGroups, CastersSharingALightingOriginShareOneGroup ) {
	// near differs from light by a thousandth in x, which is enough for a group of its own.
	const vec3_t light = { 100, 100, 50 }, near = { 100.001f, 100, 50 };
	const vec3_t originA = { 100, 100, 0 }, originB = { 140, 100, 0 };
	entity_t *a = Box( originA, light );
	entity_t *b = Box( originB, light );
	entity_t *c = Box( originA, near );
	EXPECT_TRUE( R_AddShadowCaster( a ) );
	EXPECT_TRUE( R_AddShadowCaster( b ) );
	EXPECT_TRUE( R_AddShadowCaster( c ) );
	ASSERT_EQ( r_numShadowGroups, 2 );
	EXPECT_EQ( r_entShadowBits[a - r_entities], 1u );
	EXPECT_EQ( r_entShadowBits[b - r_entities], 1u );
	EXPECT_EQ( r_entShadowBits[c - r_entities], 2u );

	const shadowgroup_t *g = &r_shadowGroups[0];
	EXPECT_EQ( g->bit, 1u );
	EXPECT_TRUE( VectorCompare( g->origin, light ) );
	EXPECT_NE( g->vis, nullptr );
	// The two boxes, 16 wide around x = 100 and x = 140, are joined: 100 - 8 = 92 and 140 + 8 =
	// 148.
	const vec3_t mins = { 92, 92, 0 }, maxs = { 148, 108, 32 };
	EXPECT_TRUE( VectorCompare( g->mins, mins ) );
	EXPECT_TRUE( VectorCompare( g->maxs, maxs ) );
	EXPECT_FLOAT_EQ( g->projDist, ExpectedProjDist( g, 128 ) );

	// a new scene starts without groups or bits
	R_ClearShadowmaps();
	EXPECT_EQ( r_numShadowGroups, 0 );
	EXPECT_EQ( r_entShadowBits[a - r_entities], 0u );
}

TEST_F( ShadowGroups, RefusedCasters ) {
	struct Case {
		const char *what;
		const char *shadows;
		bool zeroLightingOrigin, emptyModel, noWorld;
		int groupsAfter;
	};
	// The last row differs in what it leaves behind: the group is made before the model's box
	// proves empty, so it stays although the caster is refused.
	const Case cases[] = {
		{ "lighting origin at zero", "3", true, false, false, 0 },
		{ "planar shadows selected", "2", false, false, false, 0 },
		{ "scene without world", "3", false, false, true, 0 },
		{ "model with an empty box keeps its group", "3", false, true, false, 1 },
	};
	for( const Case &k : cases ) {
		SCOPED_TRACE( k.what );
		Cvar_Set( "cg_shadows", k.shadows );
		ri.refdef.rdflags = k.noWorld ? SCENEFLAG_NOWORLDMODEL : 0;
		R_ClearScene();
		R_ClearShadowmaps();
		entity_t *e = Box( V3{ 0, 0, 0 }, k.zeroLightingOrigin ? V3{ 0, 0, 0 } : V3{ 10, 20, 30 } );
		model_t empty = box_;
		if( k.emptyModel ) {
			VectorClear( empty.mins );
			VectorClear( empty.maxs );
			e->model = &empty;
		}
		EXPECT_FALSE( R_AddShadowCaster( e ) );
		EXPECT_EQ( r_numShadowGroups, k.groupsAfter );
		EXPECT_EQ( r_entShadowBits[e - r_entities], 0u );
	}
}

TEST_F( ShadowGroups, WeaponModelTakesTheBitWithoutGrowingTheGroup ) {
	entity_t *w = Box( V3{ 0, 0, 0 }, V3{ 5, 5, 5 }, ENTFX_WEAPONMODEL );
	EXPECT_TRUE( R_AddShadowCaster( w ) );
	EXPECT_EQ( r_entShadowBits[w - r_entities], 1u );
	// The box is still in its cleared state, with mins above maxs, since the weapon adds nothing
	// to it.
	EXPECT_GT( r_shadowGroups[0].mins[0], r_shadowGroups[0].maxs[0] );
	EXPECT_EQ( r_shadowGroups[0].projDist, 0.0f );
}

TEST_F( ShadowGroups, TheThirtyThirdLightingOriginIsRefused ) {
	// The origins run from x = 10 to x = 41, one group each, and use up all 32 bits of the
	// unsigned mask.
	for( int i = 0; i < MAX_SHADOWGROUPS; i++ )
		ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 10.0f + i, 0, 40 } ) ) ) << i;
	entity_t *last = Box( V3{ 0, 0, 0 }, V3{ 500, 0, 40 } );
	EXPECT_FALSE( R_AddShadowCaster( last ) );
	EXPECT_EQ( r_entShadowBits[last - r_entities], 0u );
	EXPECT_EQ( r_numShadowGroups, MAX_SHADOWGROUPS );
	EXPECT_EQ( r_shadowGroups[31].bit, 0x80000000u );
	// an origin already grouped still joins
	EXPECT_TRUE( R_AddShadowCaster( Box( V3{ 4, 0, 0 }, V3{ 12, 0, 40 } ) ) );
}

TEST_F( ShadowGroups, ProjectionMarginIsCappedAt256 ) {
	const struct { const char *setting; float margin; } cases[] = { { "1000", 256 }, { "64", 64 }, { "128", 128 } };
	for( const auto &k : cases ) {
		SCOPED_TRACE( k.setting );
		Cvar_Set( "r_shadows_projection_distance", k.setting );
		// The margin is worked in when a caster joins, so the group has to be built again for each
		// setting.
		R_ClearShadowmaps();
		ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 0, 0, 16 } ) ) );
		EXPECT_FLOAT_EQ( r_shadowGroups[0].projDist, ExpectedProjDist( &r_shadowGroups[0], k.margin ) );
	}
}

TEST_F( ShadowGroups, HashKeyTruncatesTowardZero ) {
	// The weights are 7, 5 and 3 for x, y and z, and the low three bits of the truncated sum are
	// the key. Rounding down would turn -3.5 into -4 and the key into 4. Values an int cannot hold
	// must be caught before the conversion, which is undefined for them in C++.
	const struct { vec3_t origin; int key; } cases[] = {
		{ { 0.5f, 0, 0 }, 3 },        // 3.5 -> 3
		{ { -0.5f, 0, 0 }, 5 },       // -3.5 -> -3, & 7
		{ { 1, 1, 1 }, 7 },           // 15
		{ { 0, 0, 3 }, 1 },           // 9
		{ { 1e30f, 0, 0 }, 0 },       // beyond int: bucket 0
		{ { NAN, 0, 0 }, 0 },
	};
	for( const auto &k : cases )
		EXPECT_EQ( R_ShadowGroupHashKey( k.origin ), k.key ) << k.origin[0] << " " << k.origin[2];
}

TEST_F( ShadowGroups, CullingKeepsGroupsAroundTheEyeAndDropsThoseBehindIt ) {
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 0, 0, 16 } ) ) );       // around the eye
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ -2000, 0, 0 }, V3{ -2000, 0, 16 } ) ) ); // behind it
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 2000, 0, 0 }, V3{ 2000, 0, 16 } ) ) );  // ahead
	MainView( V3{ 50, 0, 40 }, V3{ 1, 0, 0 } );
	R_CullShadowmapGroups();
	// Set bits mark groups that are culled: bit 1 is the one at x = -2000. After the turn below,
	// bit 2, at x = 2000, takes its place.
	EXPECT_EQ( r_shadowCullBits, 2u );
	const shadowgroup_t *g = &r_shadowGroups[0];
	// The group's visible box reaches 0.875 of the projection distance from its origin: 167.2 *
	// 0.875 is about 146.3, so the eye at x = 50 is inside it.
	const float half = g->projDist * 0.875f;
	EXPECT_FLOAT_EQ( g->visMins[0], -half );
	EXPECT_FLOAT_EQ( g->visMaxs[2], 16 + half );

	// the group around the eye stays even when the eye looks away from it
	MainView( V3{ 50, 0, 40 }, V3{ -1, 0, 0 } );
	R_CullShadowmapGroups();
	EXPECT_EQ( r_shadowCullBits, 4u );
}

TEST_F( ShadowGroups, DepthViewLooksAlongTheLightFromHalfTheProjectionDistance ) {
	// The direction is reversed and made steeper: light from ( 1, 0, 1 ) is treated as ( 1, 0, 1.5
	// ), whose length is sqrt( 3.25 ), giving 0.5547 and 0.8321.
	const struct { const char *what; vec3_t light; vec3_t dir; } cases[] = {
		{ "light overhead", { 0, 0, 1 }, { 0, 0, -1 } },
		{ "light from +x", { 1, 0, 1 }, { -0.5547f, 0, -0.8321f } },
	};
	for( const auto &k : cases ) {
		SCOPED_TRACE( k.what );
		R_ClearShadowmaps();
		VectorCopy( k.light, fakeshadow::Get().lightDir );
		VectorSet( fakeshadow::Get().ambient, 0.1f, 0.2f, 0.3f );
		ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 0, 0, 16 } ) ) );
		shadowgroup_t *g = &r_shadowGroups[0];
		refdef_t rd{};
		R_SetupShadowmapView( g, &rd );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_NEAR( g->lightDir[i], k.dir[i], 2e-3f ) << i;
			EXPECT_NEAR( rd.viewaxis[0][i], g->lightDir[i], 1e-6f ) << i;
			EXPECT_NEAR( rd.vieworg[i], g->origin[i] - g->lightDir[i] * g->projDist * 0.5f, 1e-3f ) << i;
		}
		EXPECT_NEAR( DotProduct( rd.viewaxis[0], rd.viewaxis[1] ), 0, 1e-5f );
		EXPECT_NEAR( DotProduct( rd.viewaxis[0], rd.viewaxis[2] ), 0, 1e-5f );
		EXPECT_FLOAT_EQ( g->lightAmbient[2], 0.3f );
		EXPECT_FLOAT_EQ( g->lightAmbient[3], 1 );
	}
}

TEST_F( ShadowGroups, FieldOfViewNarrowsToTheCastersInATextureSmallerThanTheWindow ) {
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 0, 0, 16 } ) ) );
	shadowgroup_t *g = &r_shadowGroups[0];
	// R_NarrowShadowmapFov takes no arguments and works on ri, so the pass, group, far clip and
	// refdef are filled in first.
	ri.params = PASS_SHADOWMAP;
	ri.shadowGroup = g;
	ri.farClip = g->projDist;
	refdef_t *rd = &ri.refdef;
	rd->x = rd->y = 0;
	rd->width = rd->height = 128;
	rd->fov_x = rd->fov_y = 90;
	R_SetupShadowmapView( g, rd );
	R_NarrowShadowmapFov();

	// the widest corner of the box as seen from the eye, in tangents of each axis
	float tx = 0, ty = 0;
	for( int k = 0; k < 8; k++ ) {
		const vec3_t c = { ( k & 1 ) ? g->mins[0] : g->maxs[0], ( k & 2 ) ? g->mins[1] : g->maxs[1],
			( k & 4 ) ? g->mins[2] : g->maxs[2] };
		vec3_t v;
		VectorSubtract( c, rd->vieworg, v );
		const float depth = DotProduct( v, rd->viewaxis[0] );
		tx = std::max( tx, std::fabs( DotProduct( v, rd->viewaxis[1] ) ) / depth );
		ty = std::max( ty, std::fabs( DotProduct( v, rd->viewaxis[2] ) ) / depth );
	}
	// Turns a half angle in radians into a full angle in degrees: 2 * 180 / pi.
	const float deg = (float)( 360.0 / M_PI );
	EXPECT_GE( rd->fov_x, std::atan( tx ) * deg );
	// At 90 degrees 128 pixels span 2 in tangents, so 4 / 128 is a slack of two pixels. The lower
	// bound makes sure no corner of the box is cut off.
	EXPECT_LE( rd->fov_x, std::atan( tx + 4.0f / 128 ) * deg );
	EXPECT_GE( rd->fov_y, std::atan( ty ) * deg );
	EXPECT_LE( rd->fov_y, std::atan( ty + 4.0f / 128 ) * deg );
	EXPECT_LT( rd->fov_x, 90 );
}

TEST_F( ShadowGroups, GroupsRenderTheirDepthViewAndTheMainViewGathersTheirBits ) {
	entity_t *caster = Box( V3{ 0, 0, 0 }, V3{ 0, 0, 16 } );
	ASSERT_TRUE( R_AddShadowCaster( caster ) );
	// a group of a weapon model only has no casters to project
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 300, 0, 16 }, ENTFX_WEAPONMODEL ) ) );
	// this group finds no receivers
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 200, 0 }, V3{ 0, 200, 16 } ) ) );
	MainView( V3{ -200, 0, 100 }, V3{ 1, 0, 0 } );
	prevRI.params = PASS_MIRROR;
	prevRI.shadowBits = 0x100;
	const refdef_t mainRefdef = ri.refdef;
	R_CullShadowmapGroups();
	ASSERT_EQ( r_shadowCullBits, 0u );

	struct Seen {
		unsigned int params;
		float farClip;
		void *group;
		int viewport[4];
		int width;
		mat4x4_t wvp;
		int fbo;
		bool casterTaken;
	};
	std::vector<Seen> seen;
	// The depth view's state is in place while its world is drawn; R_DrawShadowmaps puts ri back
	// afterwards, so the values have to be copied here.
	fakeshadow::Get().drawWorld = [&] {
		if( !( ri.params & PASS_SHADOWMAP ) )
			return;
		Seen s{ ri.params, ri.farClip, ri.shadowGroup, {}, ri.refdef.width, {}, R_ActiveFBObject(),
			R_EntityInShadowGroup( (int)( caster - r_entities ) ) };
		memcpy( s.viewport, ri.viewport, sizeof( s.viewport ) );
		Matrix4_Copy( ri.worldviewProjectionMatrix, s.wvp );
		seen.push_back( s );
		if( ri.shadowGroup == &r_shadowGroups[0] ) {
			ri.params |= PASS_SHADOWWORLDVISIBLE;
			// Narrow in x and huge in y and z, so the group's box ends up cut to 10 in x and keeps
			// its own size in y.
			VectorSet( ri.visMins, -10, -1e6f, -1e6f );
			VectorSet( ri.visMaxs, 10, 1e6f, 1e6f );
		}
	};
	R_DrawShadowmaps();

	// Two of three groups: the weapon's has an empty box and gets no view. The third is drawn but
	// reports no receivers, so its bit is missing below.
	ASSERT_EQ( seen.size(), 2u );
	const shadowgroup_t *g = &r_shadowGroups[0];
	EXPECT_EQ( seen[0].group, g );
	// (the view adds the flags of r_faceplanecull and its kin itself)
	EXPECT_EQ( seen[0].params & ~(unsigned)PASS_FACEPLANECULL,
		(unsigned)( PASS_KEEPVIEWCLUSTER | PASS_SHADOWMAP | PASS_FLIPFRONTFACE ) );
	EXPECT_FLOAT_EQ( seen[0].farClip, g->projDist );
	EXPECT_EQ( seen[0].width, 128 );
	const int viewport[4] = { 0, 480 - 128, 128, 128 };
	EXPECT_TRUE( std::equal( viewport, viewport + 4, seen[0].viewport ) );
	EXPECT_NE( seen[0].fbo, 0 );
	EXPECT_TRUE( seen[0].casterTaken );
	EXPECT_FALSE( seen[1].casterTaken );
	EXPECT_EQ( seen[1].group, &r_shadowGroups[2] );

	// only the group with receivers reaches the main view, with its image, box and matrix
	EXPECT_EQ( ri.shadowBits, 1u );
	ASSERT_NE( g->depthTexture, nullptr );
	EXPECT_EQ( r_shadowGroups[1].depthTexture, nullptr );
	EXPECT_FLOAT_EQ( g->visMins[0], -10 );
	EXPECT_FLOAT_EQ( g->visMaxs[0], 10 );
	EXPECT_FLOAT_EQ( g->visMins[1], -g->projDist * 0.875f );
	EXPECT_FLOAT_EQ( g->visCorners[0][0], 10 );
	EXPECT_FLOAT_EQ( g->visCorners[1][0], -10 );
	for( int i = 0; i < 16; i++ )
		EXPECT_FLOAT_EQ( g->textureMatrix[i], seen[0].wvp[i] ) << i;

	// the main view, its enclosing record and the frame buffer come back
	EXPECT_EQ( ri.params, (unsigned)PASS_SKYDRAWN );
	EXPECT_EQ( ri.refdef.width, mainRefdef.width );
	EXPECT_EQ( ri.refdef.fov_x, mainRefdef.fov_x );
	EXPECT_EQ( ri.meshlist, &r_worldlist );
	EXPECT_EQ( ri.shadowGroup, nullptr );
	EXPECT_EQ( prevRI.params, (unsigned)PASS_MIRROR );
	EXPECT_EQ( prevRI.shadowBits, 0x101u );
	EXPECT_EQ( R_ActiveFBObject(), 0 );

	// a later view that sees the same groups adds no second copy of the bits
	seen.clear();
	R_DrawShadowmaps();
	EXPECT_EQ( ri.shadowBits, 1u );
}

// Without frame buffer objects the depth view is drawn on the screen and copied into the image,
// never from outside the window.
class ShadowGroupsWithoutFBO : public ShadowGroups {
protected:
	fakegl::Profile DriverProfile() override {
		fakegl::Profile p = fakegl::FullProfile();
		const std::string fbo = "GL_EXT_framebuffer_object ";
		// The trailing space goes with the name, so the rest of the list stays well formed. If the
		// name were not found, erase would throw.
		p.extensions.erase( p.extensions.find( fbo ), fbo.size() );
		return p;
	}
};

TEST_F( ShadowGroupsWithoutFBO, CopyFromTheScreenIsClampedToTheWindow ) {
	ASSERT_FALSE( glConfig.ext.framebuffer_object );
	ASSERT_TRUE( R_AddShadowCaster( Box( V3{ 0, 0, 0 }, V3{ 0, 0, 16 } ) ) );
	MainView( V3{ -200, 0, 100 }, V3{ 1, 0, 0 } );
	// a view that runs past the window's right edge
	ri.refdef.x = 600;
	ri.refdef.y = 40;
	// The view covers columns 600 to 700 of a window 640 wide, so 40 columns of it exist on the
	// screen.
	ri.refdef.width = r_lastRefdef.width = 100;
	ri.refdef.height = r_lastRefdef.height = 100;
	R_CullShadowmapGroups();
	int viewportX = -1;
	fakeshadow::Get().drawWorld = [&] {
		if( !( ri.params & PASS_SHADOWMAP ) )
			return;
		viewportX = ri.viewport[0];
		ri.params |= PASS_SHADOWWORLDVISIBLE;
		VectorCopy( r_shadowGroups[0].visMins, ri.visMins );
		VectorCopy( r_shadowGroups[0].visMaxs, ri.visMaxs );
	};
	fakegl::ClearCalls();
	R_DrawShadowmaps();

	const image_t *image = r_shadowGroups[0].depthTexture;
	ASSERT_NE( image, nullptr );
	EXPECT_EQ( image->fbo, 0 );
	EXPECT_LE( image->upload_width, 100 );  // fitted to the view
	// An image no wider than 40 would fit without clamping and prove nothing.
	EXPECT_GT( image->upload_width, 40 );
	EXPECT_EQ( viewportX, 600 );
	const auto copies = fakegl::CallsOf( "glCopyTexSubImage2D" );
	ASSERT_EQ( copies.size(), 1u );
	// The width copied is 640 - 600 = 40, not the image's own width; the height is not cut.
	EXPECT_EQ( copies[0].args,
		( std::vector<double>{ GL_TEXTURE_2D, 0, 0, 0, 600, 40, 40, (double)image->upload_height } ) );
	EXPECT_EQ( ri.shadowBits, 1u );
}

} // namespace
