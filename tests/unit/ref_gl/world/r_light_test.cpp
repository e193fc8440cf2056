// Light outside the lightmaps: light bits of surfaces, the light grid at a point, light on a
// model's vertices, coronas in the draw list and the dynamic-light uniforms of the GLSL programs.
#include <cmath>

#include "gameshared/q_collision.h"
#include "ref_gl/world/r_light.h"
#include "ref_gl/backend/r_program.h"
#include "support/ref_world_env.h"

namespace {

// Puts dynamic lights and light grid values into the renderer's global state, calls the lighting
// functions directly and compares the results with numbers worked out by hand. A test that needs
// the grid loads the room first and then darkens it, so that just the elements it sets itself give
// light. Lights, grid, console variables, view and vertex buffers are shared globals, so a test
// puts back what would disturb the next one, and the fixture drops the lights on teardown.
class RefLight : public RefWorld {
protected:
	void TearDown() override {
		r_numDlights = 0;
		RefWorld::TearDown();
	}

	// Fills slot i, which must lie inside r_dlights. The light count is raised to i + 1 but not
	// lowered, so putting a light into a used slot moves that light and leaves the others active.
	static dlight_t *PutLight( int i, float x, float y, float z, float intensity, float r = 1, float g = 1, float b = 1 ) {
		dlight_t *l = &r_dlights[i];
		*l = dlight_t{};
		VectorSet( l->origin, x, y, z );
		VectorSet( l->color, r, g, b );
		l->intensity = intensity;
		// The box follows from origin and intensity, so both are set through this helper: a light
		// moved by hand would keep its old box, and the tests that compare boxes would use stale
		// bounds.
		R_LightBounds( l->origin, intensity, l->mins, l->maxs );
		r_numDlights = std::max( r_numDlights, i + 1 );
		return l;
	}

	// The grid point of cell (x, y, z) and its element.
	static void GridPoint( int x, int y, int z, vec3_t out ) {
		const brushmodel_t *b = r_worldbrushmodel;
		const int c[3] = { x, y, z };
		for( int i = 0; i < 3; i++ )
			out[i] = b->gridMins[i] + c[i] * b->gridSize[i];
	}
	static lightgridelem_t *GridElem( int x, int y, int z ) {
		const brushmodel_t *b = r_worldbrushmodel;
		// x steps by 1, y by gridBounds[0] and z by gridBounds[3]. The array holds pointers, so
		// writing through the result changes the element that the sampler reads.
		return b->lightarray[x + y * b->gridBounds[0] + z * b->gridBounds[3]];
	}
	// Every element dark, white styles, and the map's colour scale 1, so values read as bytes / 255.
	static void DarkGrid() {
		brushmodel_t *b = r_worldbrushmodel;
		for( int i = 0; i < b->numlightgridelems; i++ ) {
			lightgridelem_t &e = b->lightgrid[i];
			memset( &e, 0, sizeof( e ) );
			// All style slots get 255 first, then slot 0 gets style 0. A test that wants a second
			// style sets styles[1] itself.
			memset( e.styles, 255, sizeof( e.styles ) );
			e.styles[0] = 0;
		}
		for( auto &s : r_lightStyles )
			VectorSet( s.rgb, 1, 1, 1 );
		mapConfig.mapLightColorScale = 1;
	}
};

TEST_F( RefLight, SurfaceLightBitsAndWhatALightCanReach ) {
	static mesh_t mesh;
	shader_t lit{}, sky{}, empty{};
	lit.numpasses = sky.numpasses = 1;
	sky.flags = SHADER_SKY;
	plane_t floor{ { 0, 0, 1 }, 0, 2, 0 };
	// The normal has length 1 (0.36 + 0.64), so a dot product with a point gives the true distance
	// from the plane.
	plane_t slope{ { 0.6f, 0.8f, 0 }, 0, 3, 0 };
	// The surface points to the locals of this test, and a shader left out means the one-pass lit
	// one. A flare has no mesh; the other kinds share one that is never filled.
	auto surf = [&]( int type, const plane_t *plane, int flags = 0, const shader_t *shader = nullptr ) {
		surface_t s{};
		s.facetype = type;
		s.flags = flags;
		s.shader = const_cast<shader_t *>( shader ? shader : &lit );
		s.mesh = type == FACETYPE_FLARE ? nullptr : &mesh;
		s.plane = const_cast<plane_t *>( plane );
		VectorSet( s.mins, -10, -10, -10 );
		VectorSet( s.maxs, 10, 10, 10 );
		return s;
	};
	PutLight( 0, 0, 0, 100, 100 );   // exactly the intensity above the floor
	PutLight( 1, 0, 0, 99, 100 );    // one unit closer
	PutLight( 2, 0, 0, -99, 100 );   // below it
	PutLight( 3, 60, 80, 0, 99.5f ); // 100 from the slope's plane
	PutLight( 4, 200, 0, 0, 50 );    // box away from the surfaces' box
	// Bit i stands for light i. For the floor, light 0 at distance 100 equals its intensity and
	// drops out, while light 4 lies in the plane and stays although its box is far away: 0x1e. For
	// the slope, light 3 is at 0.6 * 60 + 0.8 * 80 = 100, over 99.5, and light 4 at 120, over 50:
	// 0x7.
	const struct { surface_t s; unsigned int want; const char *what; } cases[] = {
		{ surf( FACETYPE_PLANAR, &floor ), 0x1e, "planar: distance within the intensity only" },
		{ surf( FACETYPE_PLANAR, &slope ), 0x7, "non-axial plane" },
		{ surf( FACETYPE_PATCH, nullptr ), 0xf, "patch: boxes that touch" },
		{ surf( FACETYPE_TRISURF, nullptr ), 0xf, "triangle soup: boxes that touch" },
		{ surf( FACETYPE_FLARE, nullptr ), 0x1f, "other kinds keep every bit" },
	};
	for( const auto &c : cases )
		EXPECT_EQ( R_AddSurfDlighbits( &c.s, 0x1f ), c.want ) << c.what;
	EXPECT_EQ( R_AddSurfDlighbits( &cases[0].s, 0x4 ), 0x4u ) << "bits not given stay clear";

	// 32 lights: the top bit is light 31's
	for( int i = 0; i < MAX_DLIGHTS; i++ )
		PutLight( i, 0, 0, 5, 50 );
	EXPECT_EQ( R_AddSurfDlighbits( &cases[0].s, 0xffffffffu ), 0xffffffffu );
	// 500 is beyond the intensity 50, so just bit 31 goes and 0x7fffffff is left. This catches a
	// shift or loop that treats the top bit as a sign.
	PutLight( 31, 0, 0, 500, 50 );
	EXPECT_EQ( R_AddSurfDlighbits( &cases[0].s, 0xffffffffu ), 0x7fffffffu );

	const struct { surface_t s; bool lit; } potential[] = {
		{ surf( FACETYPE_PLANAR, &floor ), true },
		{ surf( FACETYPE_PATCH, nullptr ), true },
		{ surf( FACETYPE_PLANAR, &floor, SURF_SKY ), false },
		{ surf( FACETYPE_PLANAR, &floor, SURF_NODRAW ), false },
		{ surf( FACETYPE_PLANAR, &floor, SURF_NODLIGHT ), false },
		{ surf( FACETYPE_PLANAR, &floor, 0, &sky ), false },
		{ surf( FACETYPE_PLANAR, &floor, 0, &empty ), false },
		{ surf( FACETYPE_FLARE, nullptr ), false },
	};
	for( size_t i = 0; i < std::size( potential ); i++ )
		EXPECT_EQ( R_SurfPotentiallyLit( &potential[i].s ), potential[i].lit ) << "case " << i;
	// Same as the first lit case except for the mesh, so the missing mesh alone decides the
	// answer.
	surface_t meshless = surf( FACETYPE_PLANAR, &floor );
	meshless.mesh = nullptr;
	EXPECT_FALSE( R_SurfPotentiallyLit( &meshless ) );
}

TEST_F( RefLight, GridSamplesInterpolateAndStayInsideTheArray ) {
	ASSERT_EQ( LoadRoom(), "" );
	const brushmodel_t *b = r_worldbrushmodel;
	// The samples around cell (1, 1, 0) read up to x = 2 and z = 1, which takes at least three
	// cells along x and two layers.
	ASSERT_GE( b->gridBounds[0], 3 );
	ASSERT_GE( b->gridBounds[2], 2 );
	DarkGrid();
	// Style 0 counts once and style 7 doubles red alone: red is 200 + 2 * 25 = 250, green stays
	// 200.
	lightgridelem_t *bright = GridElem( 1, 1, 0 );
	bright->ambient[0][0] = bright->ambient[0][1] = bright->ambient[0][2] = 200;
	bright->diffuse[0][1] = 100;
	bright->direction[0] = 64;  // about a quarter turn from straight up
	bright->direction[1] = 0;
	bright->styles[1] = 7;      // a second style adds red
	bright->ambient[1][0] = 25;
	VectorSet( r_lightStyles[7].rgb, 2, 0, 0 );
	// Blue marks the low corner for the outside points below. The four-node case also reads this
	// element, but the loop checks only red and green there.
	GridElem( 0, 0, 0 )->ambient[0][2] = 51;

	vec3_t node, p;
	GridPoint( 1, 1, 0, node );
	struct Case { vec3_t offset; float red, green, what_diffuse; const char *what; };
	const float gx = b->gridSize[0], gy = b->gridSize[1], gz = b->gridSize[2];
	// The neighbours are dark, so each result is the bright element times its weight. In the third
	// case that is 0.75 along y times 0.5 along z, 0.375, and red becomes 93.75.
	const Case cases[] = {
		{ { 0, 0, 0 }, 250, 200, 100, "on the node: that element alone" },
		{ { gx / 2, 0, 0 }, 125, 100, 50, "half way along x" },
		{ { 0, gy / 4, gz / 2 }, 250 * 0.75f * 0.5f, 200 * 0.75f * 0.5f, 100 * 0.375f, "a quarter along y, half along z" },
		{ { -gx / 2, -gy / 2, 0 }, 250 * 0.25f, 200 * 0.25f, 25, "between four nodes" },
	};
	for( const Case &c : cases ) {
		VectorAdd( node, c.offset, p );
		vec3_t dir;
		vec4_t ambient, diffuse;
		R_LightForOrigin( p, dir, ambient, diffuse, 0 );
		EXPECT_NEAR( ambient[0], c.red / 255, 1e-4f ) << c.what;
		EXPECT_NEAR( ambient[1], c.green / 255, 1e-4f ) << c.what;
		EXPECT_NEAR( diffuse[1], c.what_diffuse / 255, 1e-4f ) << c.what;
		EXPECT_FLOAT_EQ( ambient[3], 1 );
		EXPECT_NEAR( VectorLength( dir ), 1, 0.01f ) << c.what;
	}
	// On the node the direction is the element's own (style 7 weighs x by its red 2, y and z by 0).
	vec3_t dir, want;
	// The direction can be asked for alone: null is accepted for both colours.
	R_LightForOrigin( node, dir, nullptr, nullptr, 0 );
	R_LatLongToNorm( bright->direction, want );
	// The styles' weights add up per axis: x gets 1 + 2 = 3, y and z get 1 + 0. Normalizing
	// afterwards leaves a direction tilted further toward x.
	want[0] *= 3, want[1] *= 1, want[2] *= 1;
	VectorNormalize( want );
	EXPECT_NEAR( dir[0], want[0], 0.01f );
	EXPECT_NEAR( dir[2], want[2], 0.01f );

	// Far outside, below every corner, or not a number: the grid's edge, never outside the array.
	const float far = 1e30f, nan = std::nanf( "" );
	// Converting 1e30 or NaN to an int is undefined in C++, so the limits have to apply before the
	// cell index is made. All three points must give the blue 51 of cell (0, 0, 0).
	const vec3_t outside[] = { { -far, -far, -far }, { -5000, -5000, -5000 }, { nan, nan, nan } };
	for( const auto &o : outside ) {
		vec4_t ambient;
		R_LightForOrigin( o, dir, ambient, nullptr, 0 );
		EXPECT_NEAR( ambient[2], 51.0f / 255, 1e-4f ) << o[0];
	}
	const vec3_t high = { far, far, far };
	vec4_t ambient;
	R_LightForOrigin( high, dir, ambient, nullptr, 0 );
	EXPECT_FLOAT_EQ( ambient[0], 0 ) << "the far corner is dark";

	// Grayscale turns each sum into its luminance.
	Cvar_ForceSet( "r_lighting_grayscale", "1" );
	R_LightForOrigin( node, dir, ambient, nullptr, 0 );
	// 74.75 + 117.4 + 22.8 = 214.95, about 0.843 after the division, and the same value is
	// expected in red and blue.
	const float grey = ( 0.299f * 250 + 0.587f * 200 + 0.114f * 200 ) / 255;
	EXPECT_NEAR( ambient[0], grey, 1e-3f );
	EXPECT_NEAR( ambient[2], grey, 1e-3f );
	Cvar_ForceSet( "r_lighting_grayscale", "0" );
}

TEST_F( RefLight, WithoutAGridTheDirectionIsFixedAndDynamicLightsBendIt ) {
	vec3_t dir, want = { 0.1f, 0.2f, 0.7f };
	vec4_t ambient, diffuse;
	const vec3_t origin = { 0, 0, 0 };
	// No room is loaded here, so there is no grid to read: the colours are black and the direction
	// is the constant one.
	R_LightForOrigin( origin, dir, ambient, diffuse, 0 );
	VectorNormalize( want );
	EXPECT_NEAR( dir[0], want[0], 0.01f );
	EXPECT_NEAR( dir[2], want[2], 0.01f );
	EXPECT_FLOAT_EQ( ambient[0], 0 );
	EXPECT_FLOAT_EQ( diffuse[1], 0 );

	// A light 50 units along x of intensity 90, sampled with radius 10: a = 1 - 50 / 100.
	mapConfig.mapLightColorScale = 255;
	// The factor is 0.5, so colour (1, 0.5, 0) gives diffuse 0.5 and 0.25. Ambient takes a
	// twentieth of that, 0.025. Scale 255 cancels the division by 255, so a colour of 1 reads as
	// 1.
	PutLight( 0, 50, 0, 0, 90, 1, 0.5f, 0 );
	R_LightForOrigin( origin, dir, ambient, diffuse, 10 );
	EXPECT_NEAR( diffuse[0], 0.5f, 1e-4f );
	EXPECT_NEAR( diffuse[1], 0.25f, 1e-4f );
	EXPECT_NEAR( ambient[0], 0.025f, 1e-4f );
	EXPECT_GT( dir[0], want[0] ) << "the light pulls the direction toward it";
	R_LightForOrigin( origin, dir, ambient, diffuse, 0 );
	EXPECT_FLOAT_EQ( diffuse[0], 0 ) << "radius 0 takes no dynamic light";
	Cvar_ForceSet( "r_dynamiclight", "0" );
	R_LightForOrigin( origin, dir, ambient, diffuse, 10 );
	EXPECT_FLOAT_EQ( diffuse[0], 0 );
	Cvar_ForceSet( "r_dynamiclight", "1" );
	// The distance is about 141, more than 90 + 30 = 120, yet the box begins near x = 10, inside
	// the radius of 30. The box test alone would let this light through.
	PutLight( 0, 100, 100, 0, 90 );  // its box touches the sphere, the light is beyond intensity + radius
	R_LightForOrigin( origin, dir, ambient, diffuse, 30 );
	EXPECT_FLOAT_EQ( diffuse[0], 0 );
}

TEST_F( RefLight, EntityVertexColoursFromTheGridAndNearbyLights ) {
	ASSERT_EQ( LoadRoom(), "" );
	DarkGrid();
	backend_entity_t e{};
	e.hasModel = true;
	e.scale = 1;
	e.modelRadius = 16;
	Matrix_Copy( axis_identity, e.axis );
	// Origin and lighting origin sit exactly on a grid node, so one element supplies the light and
	// no neighbour blends in.
	GridPoint( 2, 2, 1, e.origin );
	VectorCopy( e.origin, e.lightingOrigin );
	lightgridelem_t *g = GridElem( 2, 2, 1 );
	g->ambient[0][0] = 51;
	g->diffuse[0][0] = 102;  // direction straight up (latitude 0)

	// Two vertices: one facing up, one facing down.
	r_backacc.vertCount = 2;
	// Positions are relative to the entity, so both vertices lie at its origin and differ in their
	// normals alone.
	Vector4Set( vertsArray[0], 0, 0, 0, 1 );
	Vector4Set( vertsArray[1], 0, 0, 0, 1 );
	Vector4Set( normalsArray[0], 0, 0, 1, 0 );
	Vector4Set( normalsArray[1], 0, 0, -1, 0 );
	uint8_t out[8];
	// Four bytes per vertex. The filler 7 shows afterwards which bytes were written.
	memset( out, 7, sizeof( out ) );
	R_LightForEntity( &e, out );
	// 51 / 255 = 0.2 ambient and 102 / 255 = 0.4 diffuse. The normal facing away has a negative
	// dot product, which must count as zero and not darken the ambient part.
	EXPECT_NEAR( out[0], R_FloatToByte( 0.2f + 0.4f ), 1 ) << "facing the light: ambient + diffuse";
	EXPECT_EQ( out[4], R_FloatToByte( 0.2f ) ) << "facing away: ambient only";
	EXPECT_EQ( out[1], 0 );
	EXPECT_EQ( out[3], 7 ) << "alpha is left alone";

	// In darkness the minimum-light flag gives 0.1 on every channel.
	g->ambient[0][0] = g->diffuse[0][0] = 0;
	e.renderfx = ENTFX_MINLIGHT;
	R_LightForEntity( &e, out );
	EXPECT_EQ( out[4], R_FloatToByte( 0.1f ) );
	EXPECT_EQ( out[5], R_FloatToByte( 0.1f ) );
	EXPECT_EQ( out[6], R_FloatToByte( 0.1f ) );

	// A light 10 units above the vertices reaches the upward one only.
	e.renderfx = 0;
	vec3_t above;
	VectorCopy( e.origin, above );
	above[2] += 10;
	// Pure green, so its effect shows in out[1] and out[5] apart from the grid's red.
	PutLight( 0, above[0], above[1], above[2], 20, 0, 1, 0 );
	R_LightForEntity( &e, out );
	EXPECT_EQ( out[1], 255 ) << "8 x 20 x 10 / 10^3 = 1.6, full";
	EXPECT_EQ( out[5], 0 );

	// Full bright, brush models and entities without a model are left alone.
	memset( out, 7, sizeof( out ) );
	// Each copy has one reason to be skipped. The grid is dark by now, so a copy that was lit by
	// mistake would get red 0 in place of the 7.
	for( int i = 0; i < 3; i++ ) {
		backend_entity_t skip = e;
		if( i == 0 )
			skip.renderfx = ENTFX_FULLBRIGHT;
		if( i == 1 )
			skip.brushModel = true;
		if( i == 2 )
			skip.hasModel = false;
		R_LightForEntity( &skip, out );
		EXPECT_EQ( out[0], 7 ) << i;
	}
	// The vertex count is global; left at 2, it would hand these vertices to whatever uses the
	// buffers next.
	r_backacc.vertCount = 0;
}

TEST_F( RefLight, CoronasInFrontOfTheViewAndTheirDistanceKey ) {
	// The key falls as distance grows: 100.7 loses its fraction and gives 0x4000 - 100. Results
	// stay within 1 to 0x3fff, so they fit the 14 bits of the sort key. Negative distances and
	// those from 0x4001 up get the near value 0x3fff.
	const struct { float d; uint32_t key; } keys[] = {
		{ 0, 0x3fff }, { 1, 0x3fff }, { 100.7f, 0x4000 - 100 }, { 0x3fff, 1 }, { 0x4000, 1 }, { 0x4000 + 0.5f, 1 },
		{ 0x4001, 0x3fff }, { -5, 0x3fff }, { 1e12f, 0x3fff },
	};
	for( const auto &k : keys )
		EXPECT_EQ( R_CoronaDistanceKey( k.d ), k.key ) << k.d;

	Cvar_ForceSet( "r_dynamiclight", "2" );
	VectorSet( ri.viewAxis[0], 1, 0, 0 );
	ri.refdef.rdflags = SCENEFLAG_NOWORLDMODEL;
	// Of the three lights only the second may pass: 23.9 is just too near, 24 is the first
	// accepted distance, and -100 is behind the view.
	PutLight( 0, 23.9f, 0, 0, 10 );
	PutLight( 1, 24, 0, 0, 10 );
	PutLight( 2, -100, 0, 0, 10 );
	R_DrawCoronas();
	const meshlist_t &l = r_worldlist;
	ASSERT_EQ( l.num_opaque_meshes + l.num_translucent_meshes, 1 );
	// The corona may be in either list, so the test takes it from the one that is not empty.
	const meshbuffer_t &mb = l.num_opaque_meshes ? l.meshbuffer_opaque[0] : l.meshbuffer_translucent[0];
	EXPECT_EQ( MB_Kind( mb.sortkey ), MB_CORONA );
	// The light is stored as minus its index plus one, so light 1 gives -2.
	EXPECT_EQ( mb.infokey, -2 );
	// The key corresponds to a distance of 14, which is 24 less the light's 10.
	EXPECT_EQ( ( mb.shaderkey >> MB_DISTANCE_SHIFT ) & 0x3fff, 0x4000u - 14 );

	Cvar_ForceSet( "r_dynamiclight", "1" );
	// R_DrawCoronas adds to the list, so the corona of the first call would still be counted
	// without this.
	R_ClearMeshList( &r_worldlist );
	R_DrawCoronas();
	EXPECT_EQ( r_worldlist.num_opaque_meshes + r_worldlist.num_translucent_meshes, 0 ) << "only with r_dynamiclight 2";
}

TEST_F( RefLight, CoronasBehindAWallAreNotAdded ) {
	ASSERT_EQ( LoadRoom(), "" );
	Cvar_ForceSet( "r_dynamiclight", "2" );
	// The view looks along -x and both lights are ahead of it, at 512 and 156 units, so only the
	// wall can rule out light 0.
	VectorSet( ri.viewOrigin, 256, 160, 64 );
	VectorSet( ri.viewAxis[0], -1, 0, 0 );
	PutLight( 0, -256, 160, 64, 10 );  // behind the divider between the halls
	PutLight( 1, 100, 160, 64, 10 );   // in the same hall
	R_DrawCoronas();
	const meshlist_t &l = r_worldlist;
	ASSERT_EQ( l.num_opaque_meshes + l.num_translucent_meshes, 1 );
	const meshbuffer_t &mb = l.num_opaque_meshes ? l.meshbuffer_opaque[0] : l.meshbuffer_translucent[0];
	EXPECT_EQ( mb.infokey, -2 );
	Cvar_ForceSet( "r_dynamiclight", "1" );
}

TEST_F( RefLight, ProgramLightSlotsTakeTheLitLightsAndTheRestGoDark ) {
	glConfig.ext.GLSL = true;
	const int program = R_RegisterGLSLProgram( GLSL_PROGRAM_TYPE_DYNAMIC_LIGHTS, nullptr, nullptr, nullptr, nullptr, 0, 0x10000 );
	ASSERT_NE( program, 0 );
	const glsl_program_t *p = R_GLSLProgramByNumber( program );
	ASSERT_NE( p, nullptr );
	// the fake driver answers a location for every name; the program keeps 8 slots
	for( int i = 8; i < MAX_GLSL_DLIGHTS; i++ )
		const_cast<glsl_program_t *>( p )->dynamicLightsRadius[i] = -1;
	mapConfig.mapLightColorScale = 2;
	for( int i = 0; i < 6; i++ )
		PutLight( i, 10.0f * i, 0, 0, 100 + i, 0.5f, 0, 0 );
	// Set after PutLight, so the light count stays 6 and the bit for light 1 is still in the mask.
	// The light must be passed over without using up a slot: light 2 goes to slot 1.
	r_dlights[1].intensity = 0;  // not lit
	// The rows are the axes of the turned frame. The offset (15, 0, 0) gives 0 with the first row
	// and -15 with the second.
	const mat3_t turned = { 0, 1, 0, -1, 0, 0, 0, 0, 1 };
	const vec3_t origin = { 5, 0, 0 };
	// Drops the calls made while the program was registered, so that the counts below belong to
	// the update alone.
	fakegl::ClearCalls();
	R_UpdateProgramLightsParams( program, origin, turned, 0x3f );
	std::vector<fakegl::Call> radius = fakegl::CallsOf( "glUniform1fARB" );
	ASSERT_EQ( radius.size(), 8u );
	// Slots 0 to 4 carry the intensities of lights 0, 2, 3, 4 and 5. The three unused slots get
	// radius 1, not 0, together with a black colour.
	const double want[8] = { 100, 102, 103, 104, 105, 1, 1, 1 };
	for( int i = 0; i < 8; i++ ) {
		EXPECT_EQ( radius[i].args[0], p->dynamicLightsRadius[i] ) << i;
		EXPECT_DOUBLE_EQ( radius[i].args[1], want[i] ) << i;
	}
	// light 2 at (20, 0, 0): relative (15, 0, 0), turned into the frame: (0, -15, 0)
	for( const fakegl::Call &c : fakegl::CallsOf( "glUniform3fARB" ) ) {
		if( c.args[0] == p->dynamicLightsPosition[1] ) {
			EXPECT_NEAR( c.args[1], 0, 1e-5 );
			EXPECT_NEAR( c.args[2], -15, 1e-5 );
		}
		if( c.args[0] == p->dynamicLightsDiffuse[1] ) {
			// 0.5 times the scale 2.
			EXPECT_NEAR( c.args[1], 1.0, 1e-5 ) << "colour times the map's colour scale";
		}
		if( c.args[0] == p->dynamicLightsDiffuse[6] ) {
			EXPECT_EQ( c.args[1], 0 ) << "the slots left over are dark";
		}
	}
}

} // namespace
