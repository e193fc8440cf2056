// The scene lists and their limits, gamma, the frame bracket, custom colours and a scene without
// a world over the recording GL and back end.
#include <cmath>

#include "support/print_capture.h"
#include "support/ref_scene_env.h"

using fakebackend::Renders;

// Fills the scene lists directly, then works up to whole views over a recording GL and back end.
// The first group of tests compares the global arrays of entities, lights, polys and light styles
// with their limits, and covers the gamma ramp and custom colours. The second looks along +x and
// calls SetUpView before it culls, draws occlusion queries or projects boxes, since these read the
// view state kept in ri. Others run R_RenderScene and check what was drawn and which state comes
// back, also after an error.
class RefSceneLists : public RefScene {};

TEST_F( RefSceneLists, EntityPolyAndLightLimits ) {
	entity_t e{};
	e.outlineHeight = 2;
	// Slot 0 belongs to the world, so of these 2048 calls 2047 find room, in slots 1 to 2047, and
	// the last is dropped.
	for( int i = 0; i < 2048; i++ )
		R_AddEntityToScene( &e );
	EXPECT_EQ( r_numEntities, MAX_ENTITIES ) << "2047 entities fit beside the world";
	EXPECT_EQ( r_entities[2047].outlineHeight, 2 );
	R_AddEntityToScene( nullptr );

	vec3_t org = { 1, 2, 3 };
	R_AddLightToScene( org, 0, 1, 1, 1, nullptr );
	R_AddLightToScene( org, 300, 0, 0, 0, nullptr );
	EXPECT_EQ( r_numDlights, 0 );
	R_AddLightToScene( org, 300, 1, 0.5f, 0, nullptr );
	// The stored intensity, 150 for the 300 passed in, also sets the bounds: x from 1 - 150 = -149
	// and z up to 3 + 150 = 153.
	EXPECT_EQ( r_dlights[0].intensity, 150 );
	EXPECT_EQ( r_dlights[0].mins[0], 1 - 150 );
	EXPECT_EQ( r_dlights[0].maxs[2], 3 + 150 );
	for( int i = 0; i < 40; i++ )
		R_AddLightToScene( org, 10, 1, 1, 1, nullptr );
	EXPECT_EQ( r_numDlights, MAX_DLIGHTS );

	shader_t *s = Shader( "t/poly" );
	poly_t p{};
	R_AddPolyToScene( &p );
	EXPECT_EQ( r_numPolys, 0 ) << "no shader";
	p.shader = s;
	// Too many vertices cut the poly to 3000 instead of refusing it; zero vertices, tested after
	// the table, refuse it.
	const struct {
		int in, stored;
	} counts[] = { { 5000, 3000 }, { 3000, 3000 }, { 3001, 3000 }, { 1, 1 } };
	for( const auto &c : counts ) {
		p.numverts = c.in;
		R_AddPolyToScene( &p );
		EXPECT_EQ( r_polys[r_numPolys - 1].numverts, c.stored ) << c.in;
	}
	p.numverts = 0;
	R_AddPolyToScene( &p );
	EXPECT_EQ( r_numPolys, 4 );

	R_ClearScene();
	EXPECT_EQ( r_numEntities, 1 );
	EXPECT_EQ( r_numDlights + r_numPolys, 0 );
}

TEST_F( RefSceneLists, GreyLightsStylesAndOutlines ) {
	Cvar_ForceSet( "r_lighting_grayscale", "1" );
	vec3_t org = { 0, 0, 0 };
	R_AddLightToScene( org, 10, 1, 0, 0, nullptr );
	// Pure red turns into its luminance, so green receives the red weight 0.299.
	EXPECT_NEAR( r_dlights[0].color[1], 0.299, 1e-6 );
	R_AddLightToScene( org, 10, 4, 4, 4, nullptr );
	EXPECT_EQ( r_dlights[1].color[0], 1 ) << "clamped";
	Cvar_ForceSet( "r_lighting_grayscale", "0" );

	R_AddLightStyleToScene( 7, -1, 0.5f, 2 );
	EXPECT_EQ( r_lightStyles[7].rgb[0], 0 );
	EXPECT_EQ( r_lightStyles[7].rgb[1], 0.5f );
	EXPECT_EQ( r_lightStyles[7].rgb[2], 2 );
	for( int bad : { 256, -1 } ) {
		try {
			R_AddLightStyleToScene( bad, 1, 1, 1 );
			ADD_FAILURE() << bad;
		} catch( const ComDropError &e ) {
			EXPECT_EQ( std::string( e.what() ), "R_AddLightStyleToScene: bad light style " + std::to_string( bad ) );
		}
	}

	Cvar_ForceSet( "r_outlines_scale", "5" );
	R_BeginFrame( 0, 0 );
	EXPECT_STREQ( r_outlines_scale->string, "3" );
	R_Set2DMode( false ); // the frame's end swaps a window, which the recording GL has not
	entity_t e{};
	e.outlineHeight = 1;
	// nan compares false with everything, so a plain "not above 0" check written as <= 0 would let
	// it through; the outline has to go to 0 for it as well.
	for( const char *v : { "0", "nan" } ) {
		Cvar_ForceSet( "r_outlines_scale", v );
		R_AddEntityToScene( &e );
		EXPECT_EQ( r_entities[r_numEntities - 1].outlineHeight, 0 ) << v;
	}
	Cvar_ForceSet( "r_outlines_scale", "1" );
}

TEST_F( RefSceneLists, GammaRampTable ) {
	uint16_t ramp[256];
	R_BuildGammaRamp( 1, 0, ramp );
	// Entry i is ( i + 0.5 ) / 255.5 scaled to 65535 and rounded. For 0 that is 128.25, giving
	// 128; entry 255 comes out at the full 65535.
	EXPECT_EQ( ramp[0], (uint16_t)std::trunc( 0.5 / 255.5 * 65535 + 0.5 ) );
	EXPECT_EQ( ramp[255], 65535 );
	R_BuildGammaRamp( 10, 0, ramp );
	uint16_t clamped[256];
	R_BuildGammaRamp( 3, 0, clamped );
	EXPECT_EQ( 0, memcmp( ramp, clamped, sizeof( ramp ) ) ) << "gamma clamps to 3";
	R_BuildGammaRamp( 1, 1, ramp );
	// With the factor 2, entry 128 gives 257 / 255.5, which is above 1 and is cut; entry 127 gives
	// 255 / 255.5 and ends at 65407, just below full.
	EXPECT_EQ( ramp[128], 65535 ) << "one overbright bit saturates the upper half";
	EXPECT_EQ( ramp[127], (uint16_t)std::trunc( 127.5 * 2 / 255.5 * 65535 + 0.5 ) );
	R_BuildGammaRamp( 1, -3, clamped );
	R_BuildGammaRamp( 1, 0, ramp );
	EXPECT_EQ( 0, memcmp( ramp, clamped, sizeof( ramp ) ) ) << "negative bits count as 0";
}

TEST_F( RefSceneLists, CustomColours ) {
	// -1 is what a bad index returns, and also what white with full alpha looks like, as all 32
	// bits are set.
	EXPECT_EQ( R_GetCustomColor( 16 ), -1 );
	EXPECT_EQ( R_GetCustomColor( 0 ), -1 ) << "white after start-up";
	R_SetCustomColor( 3, 300, 20, 10 );
	const int c = R_GetCustomColor( 3 );
	uint8_t bytes[4];
	memcpy( bytes, &c, 4 );
	// 300 does not fit a byte and wraps to 300 - 256 = 44 instead of being clamped.
	EXPECT_EQ( bytes[0], 44 );
	EXPECT_EQ( bytes[1], 20 );
	EXPECT_EQ( bytes[2], 10 );
	EXPECT_EQ( bytes[3], 255 );
	R_SetCustomColor( -1, 0, 0, 0 );
	R_SetCustomColor( 16, 0, 0, 0 );
	EXPECT_EQ( R_GetCustomColor( 15 ), -1 );
}

// A view looking along +x from the origin, 90 degrees each way, in a 200 x 100 window.
class RefView : public RefScene {};

TEST_F( RefView, ProjectionAndModelviewTables ) {
	refdef_t rd = View();
	mat4x4_t m;
	R_SetupModelviewMatrix( &rd, m );
	vec4_t fwd = { 10, 0, 0, 1 }, left = { 0, 10, 0, 1 }, up = { 0, 0, 10, 1 }, out;
	Matrix4_Multiply_Vector( m, fwd, out );
	EXPECT_FLOAT_EQ( out[2], -10 ) << "forward is -z";
	Matrix4_Multiply_Vector( m, left, out );
	EXPECT_FLOAT_EQ( out[0], -10 ) << "left is -x";
	Matrix4_Multiply_Vector( m, up, out );
	EXPECT_FLOAT_EQ( out[1], 10 ) << "up is +y";

	R_SetupProjectionMatrix( &rd, m );
	EXPECT_EQ( ri.farClip, 2048 ) << "no world";
	EXPECT_NEAR( m[0], 1, 1e-6 );
	EXPECT_NEAR( m[5], 1, 1e-6 );
	// The near plane is at 4 and the far one at 2048: m[10] is -2052 / 2044, about -1.0039, and
	// m[14] is -16384 / 2044, about -8.016.
	EXPECT_NEAR( m[10], -( 2048.0 + 4 ) / ( 2048 - 4 ), 1e-6 );
	EXPECT_EQ( m[11], -1 );
	EXPECT_NEAR( m[14], -2.0 * 2048 * 4 / ( 2048 - 4 ), 1e-4 );
	glState.cameraSeparation = 2;
	R_SetupProjectionMatrix( &rd, m );
	// At 90 degrees the near rectangle runs from -4 to 4. Both sides move by -2 * 2 / 4 = -1, to
	// -5 and 3, so m[8] is ( 3 - 5 ) / 8 = -0.25. The width stays 8, which is why m[0] does not
	// change.
	EXPECT_NEAR( m[8], -0.25, 1e-6 ) << "stereo moves both sides by 2 separation / near";
	EXPECT_NEAR( m[0], 1, 1e-6 );
	glState.cameraSeparation = 0;
}

TEST_F( RefView, FrustumCullsAndSprites ) {
	SetUpView( View() );
	// The side planes stand at 45 degrees. ( 10, 20, 0 ) is 10 / sqrt( 2 ), about 7.1, outside, so
	// a radius of 15 still reaches in; ( 10, 200, 0 ) is 134 outside and radius 1 does not. The
	// flags value 15 sets one bit for each of four planes.
	struct {
		vec3_t c;
		float r;
		bool culled;
	} spheres[] = { { { 100, 0, 0 }, 1, false }, { { -100, 0, 0 }, 1, true }, { { 10, 200, 0 }, 1, true },
		{ { 10, 20, 0 }, 15, false }, { { 10, 0, -50 }, 1, true } };
	for( const auto &s : spheres )
		EXPECT_EQ( R_CullSphere( s.c, s.r, 15 ), s.culled ) << s.c[0] << " " << s.c[1] << " " << s.c[2];
	vec3_t mins = { 10, 30, -1 }, maxs = { 12, 40, 1 };
	EXPECT_TRUE( R_CullBox( mins, maxs, 15 ) );
	EXPECT_FALSE( R_CullBox( mins, maxs, 0 ) ) << "no planes asked for";
	Cvar_ForceSet( "r_nocull", "1" );
	EXPECT_FALSE( R_CullBox( mins, maxs, 15 ) );
	EXPECT_FALSE( R_CullSphere( spheres[2].c, 1, 15 ) );
	Cvar_ForceSet( "r_nocull", "0" );

	entity_t sprite{};
	sprite.radius = 0;
	sprite.scale = 1;
	sprite.customShader = Shader( "t/spr" );
	VectorSet( sprite.origin, 10, 500, 0 );
	EXPECT_TRUE( R_CullSprite( &sprite ) ) << "radius 0";
	sprite.radius = 1;
	EXPECT_FALSE( R_CullSprite( &sprite ) ) << "far outside the side planes but in front";
	sprite.origin[0] = -1;
	EXPECT_TRUE( R_CullSprite( &sprite ) ) << "behind the eye";
}

TEST_F( RefView, ModelCullsByViewAndOutline ) {
	SetUpView( View() );
	entity_t e{};
	e.renderfx = ENTFX_WEAPONMODEL;
	VectorSet( e.origin, -100, 0, 0 );
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, 1 ), 0 ) << "a weapon is never culled in the main view";
	ri.params = PASS_MIRROR;
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, 1 ), 1 );
	e.renderfx = ENTFX_VIEWERMODEL;
	VectorSet( e.origin, 100, 0, 0 );
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, 1 ), 0 ) << "the viewer is seen in a mirror";
	ri.params = 0;
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, 1 ), 1 );

	// 3 units outside the left plane: culled with radius 1, kept with an outline of height 2
	e.renderfx = 0;
	const plane_t &left = ri.frustum[0];
	// along is perpendicular to the plane's normal and points forward, so moving 20 along it keeps
	// the distance of -3 while taking the entity in front of the eye and away from the other
	// planes.
	vec3_t along = { std::fabs( left.normal[1] ), left.normal[1] > 0 ? -left.normal[0] : left.normal[0], 0 };
	VectorScale( left.normal, -3, e.origin );
	VectorMA( e.origin, 20, along, e.origin );
	const float d = DotProduct( left.normal, e.origin ) - left.dist;
	ASSERT_LT( d, -1 );
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, 1 ), 1 );
	e.outlineHeight = 2;
	// The outline adds 2 * 1.73 = 3.46 to the radius. With d at -3 the radius passed is -0.4,
	// which grows to 3.06 and reaches the plane; -0.5 grows to 2.96 and does not.
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, -d - 3.4f ), 0 ) << "radius grows by 3.46";
	EXPECT_EQ( R_CullModel( &e, nullptr, nullptr, -d - 3.5f ), 1 );
}

TEST_F( RefView, OcclusionQueryNumbers ) {
	// The cvar works as bits: 1 turns on entities, 2 shadow groups, 3 both. Keys wrap inside their
	// range: 2050 becomes 2050 - 2048 = 2, and 35 becomes 4096 + 35 % 32 = 4099. Planar shadows
	// get a number even at 0, and the unknown type 4 gets -1.
	const struct {
		const char *cvar;
		int type, key, num;
	} cases[] = { { "1", OQ_ENTITY, 5, 5 }, { "1", OQ_SHADOWGROUP, 3, -1 }, { "2", OQ_SHADOWGROUP, 3, 4099 },
		{ "2", OQ_ENTITY, 5, -1 }, { "3", OQ_ENTITY, 2050, 2 }, { "3", OQ_CUSTOM, 1, 2049 },
		{ "3", OQ_SHADOWGROUP, 35, 4099 }, { "0", OQ_PLANARSHADOW, 500, 4148 }, { "3", 4, 0, -1 } };
	for( const auto &c : cases ) {
		Cvar_ForceSet( "r_occlusion_queries", c.cvar );
		EXPECT_EQ( R_GetOcclusionQueryNum( c.type, c.key ), c.num ) << c.cvar << " " << c.type << " " << c.key;
	}
	Cvar_ForceSet( "r_occlusion_queries", "0" );
	EXPECT_EQ( R_GetOcclusionQueryResult( -1, true ), 1u );
	EXPECT_EQ( R_GetOcclusionQueryResult( 7, true ), 1u ) << "not issued counts as visible";
	EXPECT_TRUE( R_GetOcclusionQueryResultBool( OQ_ENTITY, 1, true ) );
}

TEST_F( RefView, IssuingAQueryTwiceInOnePassDrawsOnce ) {
	SetUpView( View() );
	R_BeginOcclusionPass();
	vec3_t mins = { -1, -1, -1 }, maxs = { 1, 1, 1 };
	EXPECT_EQ( R_IssueOcclusionQuery( 9, r_worldent, mins, maxs ), 9 );
	EXPECT_EQ( R_IssueOcclusionQuery( 9, r_worldent, mins, maxs ), -1 );
	EXPECT_EQ( R_IssueOcclusionQuery( -1, r_worldent, mins, maxs ), -1 );
	EXPECT_EQ( Renders().size(), 1u );
	EXPECT_EQ( fakebackend::Pushes()[0].numElems, 36 );
	EXPECT_EQ( fakegl::Count( "glBeginQueryARB" ), 1u );
	EXPECT_TRUE( R_OcclusionQueryIssued( 9 ) );
	// the recording GL reports the result as unavailable: that counts as visible
	EXPECT_EQ( R_GetOcclusionQueryResult( 9, true ), 1u );
	R_EndOcclusionPass();
}

TEST_F( RefView, ScissorForBoundsAndScreenProjection ) {
	SetUpView( View() );
	vec3_t corners[8];
	vec3_t mins = { 99, -1, -1 }, maxs = { 101, 1, 1 };
	R_TransformEntityBBox( r_worldent, mins, maxs, corners, true );
	int x, y, w, h;
	ASSERT_TRUE( R_ScissorForBounds( corners, &x, &y, &w, &h ) );
	// the box covers about 1% of each side around the centre, plus a pixel of border
	EXPECT_NEAR( x, 98, 1 );
	EXPECT_NEAR( w, 4, 1 );
	EXPECT_NEAR( y, 48, 1 );
	EXPECT_NEAR( h, 3, 1 );

	vec3_t leftMins = { 10, 100, -1 }, leftMaxs = { 11, 101, 1 };
	R_TransformEntityBBox( r_worldent, leftMins, leftMaxs, corners, true );
	EXPECT_FALSE( R_ScissorForBounds( corners, &x, &y, &w, &h ) ) << "wholly to the left";

	// a box reaching behind the eye takes the view edges on its side
	vec3_t behindMins = { -50, -1, -1 }, behindMaxs = { 50, 1, 1 };
	R_TransformEntityBBox( r_worldent, behindMins, behindMaxs, corners, true );
	ASSERT_TRUE( R_ScissorForBounds( corners, &x, &y, &w, &h ) );
	EXPECT_EQ( x, 0 );
	EXPECT_EQ( w, 200 );

	// Screen y counts from the window's bottom: the centre of the view, 100 high, lies 20 + 50 =
	// 70 below the top, hence 480 - 70 = 410.
	refdef_t rd = View();
	rd.x = 10;
	rd.y = 20;
	glState.height = 480;
	vec3_t p = { 100, 0, 0 };
	vec2_t out;
	R_TransformVectorToScreen( &rd, p, out );
	EXPECT_NEAR( out[0], 10 + 100, 1e-3 );
	EXPECT_NEAR( out[1], 480 - ( 20 + 50 ), 1e-3 );
}

TEST_F( RefView, ViewScissorIsTheIntersection ) {
	// In the second case the scissor's x range lies inside the view, but its y range from 60 to
	// 160 stops at the view's end, 150, leaving 90. The third has no overlap and gives size 0 at
	// the view's corner instead of a negative size.
	const struct {
		int s[4];
		int v[4];
		int out[4];
	} cases[] = { { { 0, 0, 640, 480 }, { 100, 50, 200, 100 }, { 100, 50, 200, 100 } },
		{ { 150, 60, 100, 100 }, { 100, 50, 200, 100 }, { 150, 60, 100, 90 } },
		{ { 0, 0, 50, 50 }, { 100, 100, 10, 10 }, { 100, 100, 0, 0 } } };
	for( const auto &c : cases ) {
		refdef_t rd{};
		rd.x = c.v[0];
		rd.y = c.v[1];
		rd.width = c.v[2];
		rd.height = c.v[3];
		int out[4];
		R_IntersectScissor( c.s, &rd, out );
		EXPECT_EQ( std::vector<int>( out, out + 4 ), std::vector<int>( c.out, c.out + 4 ) );
	}
}

TEST_F( RefView, SceneWithoutAWorldDrawsSpritesAndNullModelsAndRestoresTheView ) {
	shader_t *s = Shader( "t/sprite", "{\nsort additive\n}" );
	entity_t spr{};
	spr.rtype = ENTKIND_SPRITE;
	spr.radius = 4;
	spr.scale = 1;
	spr.customShader = s;
	VectorSet( spr.origin, 100, 0, 0 );
	R_AddEntityToScene( &spr );
	entity_t null{};
	VectorSet( null.origin, 50, 0, 0 );
	VectorSet( null.axis[0], 1, 0, 0 );
	R_AddEntityToScene( &null );
	entity_t portal{};
	portal.rtype = ENTKIND_PORTALSURFACE;
	R_AddEntityToScene( &portal );

	R_BeginFrame( 0, 0 );
	// Cleared after R_BeginFrame, so that the counts below cover the scene alone.
	fakegl::ClearCalls();
	refdef_t rd = View();
	rd.blend[3] = 0.5f;
	ri.params = 0x1234;
	r_lastRefdef.width = 77;
	R_RenderScene( &rd );
	EXPECT_EQ( r_lastRefdef.width, 77 ) << "no world, no copy";
	ASSERT_EQ( Renders().size(), 1u ) << "the sprite";
	EXPECT_EQ( MB_EntityNum( Renders()[0].mb.sortkey ), 1 );
	// The field holds 0x4000 - ( 100 + 1 ) for a sprite 100 away, so a farther sprite gets a
	// smaller number.
	EXPECT_EQ( ( Renders()[0].mb.shaderkey >> 12 ) & 0x3FFF, 0x4000u - 101 );
	EXPECT_EQ( fakegl::Count( "glBegin" ), 2u ) << "the null model's lines and the poly blend";
	EXPECT_TRUE( glState.in2DMode );
	EXPECT_EQ( ri.params, (unsigned)PASS_SKYDRAWN ) << "the scene's view state comes back after its view";
	R_Set2DMode( false ); // the frame's end swaps a window, which the recording GL has not
}

TEST_F( RefView, SceneAskingForAMissingWorldIsADropError ) {
	refdef_t rd = View( 0 );
	ri.params = 0x1234;
	try {
		R_RenderScene( &rd );
		ADD_FAILURE() << "no error";
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "R_RenderView: NULL worldmodel" );
	}
	EXPECT_EQ( ri.params, (unsigned)PASS_SKYDRAWN ) << "restored on the way out";
}

TEST_F( RefView, ClipPlaneAndColourWritesReachGL ) {
	fakegl::ClearCalls();
	R_EnableClipPlane( true );
	R_EnableClipPlane( false );
	R_EnableColorWrites( false );
	R_EnableColorWrites( true );
	EXPECT_EQ( fakegl::Count( "glEnable" ), 1u );
	EXPECT_EQ( fakegl::Count( "glDisable" ), 1u );
	EXPECT_EQ( fakegl::Count( "glColorMask" ), 2u );
}

TEST_F( RefView, MirrorsShowTheViewerAndHideTheWeaponNullModels ) {
	entity_t viewer{}, weapon{};
	viewer.renderfx = ENTFX_VIEWERMODEL;
	weapon.renderfx = ENTFX_WEAPONMODEL;
	AddEntity( viewer );
	AddEntity( weapon );
	R_CategorizeEntities();
	ASSERT_EQ( r_numnullentities, 2 );
	for( unsigned int params : { 0u, (unsigned)PASS_MIRROR } ) {
		ri.params = params;
		fakegl::ClearCalls();
		R_DrawNullEntities();
		EXPECT_EQ( fakegl::Count( "glBegin" ), 1u ) << params << ": one of the two";
		// One glBegin does not tell which model was drawn; ri.currententity still names it after
		// the call.
		EXPECT_EQ( ri.currententity->renderfx, params ? ENTFX_VIEWERMODEL : ENTFX_WEAPONMODEL );
	}
}
