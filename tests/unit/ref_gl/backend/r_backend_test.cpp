// The back end over the recording GL: mesh pushing into the arrays, wave tables and noise,
// deforms and texture-matrix modifiers, colour and alpha generation, pass stacking on units.
#include <cmath>
#include <cstdlib>

#include "ref_gl/backend/r_backend.h"
#include "ref_gl/backend/r_program.h"
#include "support/print_capture.h"
#include "support/ref_backend_env.h"
#include "support/ref_fake_env.h"

// The light of an origin as the back end's tests give it; without a light set here every call goes
// to the real function.
namespace lightdouble {
bool active;
vec3_t dir;
vec3_t origin;
float radius;
int calls;
}  // namespace lightdouble

extern "C" void __real__Z16R_LightForOriginPKfPfS1_S1_f( const float *, float *, float *, float *, float );
extern "C" void __wrap__Z16R_LightForOriginPKfPfS1_S1_f( const float *origin, float *dir, float *ambient,
	float *diffuse, float radius ) {
	if( !lightdouble::active ) {
		__real__Z16R_LightForOriginPKfPfS1_S1_f( origin, dir, ambient, diffuse, radius );
		return;
	}
	lightdouble::calls++;
	VectorCopy( origin, lightdouble::origin );
	lightdouble::radius = radius;
	VectorCopy( lightdouble::dir, dir );
	Vector4Set( ambient, 1, 1, 1, 1 );
	Vector4Set( diffuse, 1, 1, 1, 1 );
}

namespace {

deformv_t g_deform;  // the deform of the shader UseDeformShader installs

class Backend : public RefFakeGL {
protected:
	static constexpr int kShaderSlot = 4000;

	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
		memset( &r_backView, 0, sizeof( r_backView ) );
		R_ClearArrays();
		for( auto &c : r_lightStyles )
			VectorSet( c.rgb, 1, 1, 1 );
	}
	void TearDown() override {
		memset( &r_shaders[kShaderSlot], 0, sizeof( shader_t ) );
		memset( &r_backView, 0, sizeof( r_backView ) );
		RefFakeGL::TearDown();
	}

	// A quad of four vertices at x offset dx, with normals along +z and colours (10, 20, 30, 40).
	struct Quad {
		vec4_t xyz[4], normals[4];
		vec2_t st[4];
		byte_vec4_t colors[4];
		elem_t elems[6] = { 0, 1, 2, 0, 2, 3 };
		mesh_t mesh{};
		explicit Quad( float dx = 0 ) {
			for( int i = 0; i < 4; i++ ) {
				Vector4Set( xyz[i], dx + ( i == 1 || i == 2 ), (float)( i >= 2 ), 0, 1 );
				Vector4Set( normals[i], 0, 0, 1, 0 );
				st[i][0] = xyz[i][0];
				st[i][1] = xyz[i][1];
				colors[i][0] = 10, colors[i][1] = 20, colors[i][2] = 30, colors[i][3] = 40;
			}
			mesh.numVerts = 4;
			mesh.xyzArray = xyz;
			mesh.normalsArray = normals;
			mesh.stArray = st;
			mesh.colorsArray[0] = colors;
			mesh.numElems = 6;
			mesh.elems = elems;
		}
	};

	// Installs a shader of the given passes in a free slot and gives the buffer that draws it.
	meshbuffer_t Buffer( std::vector<shaderpass_t> &passes, int sort = SHADER_SORT_OPAQUE, int flags = 0 ) {
		shader_t &s = r_shaders[kShaderSlot];
		memset( &s, 0, sizeof( s ) );
		static char name[] = "test";
		s.name = name;
		s.sort = sort;
		s.flags = flags;
		s.numpasses = (uint16_t)passes.size();
		s.passes = passes.data();
		meshbuffer_t mb{};
		mb.shaderkey = kShaderSlot;
		mb.infokey = 1;
		return mb;
	}

	static shaderpass_t Pass( unsigned int flags, int rgbgen = RGB_GEN_IDENTITY, int alphagen = ALPHA_GEN_IDENTITY ) {
		return testsupport::PlainPass( flags, r_whitetexture, TC_GEN_BASE, rgbgen, alphagen );
	}

	// The current shader is one without passes whose one deform is g_deform.
	void UseDeformShader() {
		std::vector<shaderpass_t> none;
		Buffer( none );
		r_shaders[kShaderSlot].numdeforms = 1;
		r_shaders[kShaderSlot].deforms = &g_deform;
		r_back.currentShader = &r_shaders[kShaderSlot];
	}

	// The view of a world with one white lightmap under super light style 0.
	static void UseOneLightmap() {
		static superlightstyle_t style{ 0, { 0, -1, -1, -1 }, { 0, 255, 255, 255 }, { 0, 255, 255, 255 }, {} };
		static image_t *lightmaps[1];
		lightmaps[0] = r_whitetexture;
		r_backView.superLightStyles = &style;
		r_backView.numSuperLightStyles = 1;
		r_backView.lightmapImages = lightmaps;
		r_backView.numLightmapImages = 1;
		r_backView.worldModel = true;
	}

	static size_t Draws() {
		return fakegl::Count( "glDrawRangeElementsEXT" ) + fakegl::Count( "glDrawElements" );
	}
};

TEST_F( Backend, WaveTablesAndTheirLookups ) {
	EXPECT_FLOAT_EQ( R_FastSin( 0.25f ), 1.0f );
	EXPECT_FLOAT_EQ( R_FastSin( 1.25f ), 1.0f );
	EXPECT_FLOAT_EQ( R_FastSin( -0.75f ), 1.0f );
	EXPECT_FLOAT_EQ( R_TableForFunc( SHADER_FUNC_SQUARE )[FTABLE_SIZE / 2], -1.0f );
	EXPECT_EQ( R_TableForFunc( SHADER_FUNC_NOISE ), r_sintable );
	EXPECT_EQ( R_TableForFunc( SHADER_FUNC_RAMP ), r_sintable );
	EXPECT_FLOAT_EQ( R_TableForFunc( SHADER_FUNC_TRIANGLE )[FTABLE_SIZE / 4], 1.0f );
	EXPECT_FLOAT_EQ( R_TableForFunc( SHADER_FUNC_TRIANGLE )[FTABLE_SIZE * 3 / 4], -1.0f );
	EXPECT_FLOAT_EQ( R_TableForFunc( SHADER_FUNC_INVERSESAWTOOTH )[0], 1.0f );

	// The byte table has 255 steps a turn, so a quarter turn is not exact.
	const uint8_t latlong[2] = { 0, 0 };
	vec3_t n;
	R_LatLongToNorm( latlong, n );
	EXPECT_FLOAT_EQ( n[0], 0.0f );
	EXPECT_FLOAT_EQ( n[1], 0.0f );
	EXPECT_FLOAT_EQ( n[2], std::sin( 2.0f * (float)M_PI * 64 / 255 ) );
	EXPECT_LT( n[2], 1.0f );
	EXPECT_NEAR( r_sintableByte[255], 0.0f, 1e-6 );
}

TEST_F( Backend, NoiseIsOurOwnAndLeavesTheLibraryGeneratorAlone ) {
	srand( 77 );
	const int expected = rand();
	srand( 77 );
	float table[NOISE_SIZE];
	memcpy( table, r_noisetable, sizeof( table ) );
	R_BackendInitNoise();
	EXPECT_EQ( rand(), expected );
	EXPECT_EQ( 0, memcmp( table, r_noisetable, sizeof( table ) ) ) << "the same seed gives the same tables";
	for( int i = 0; i < NOISE_SIZE; i++ ) {
		EXPECT_GE( r_noisetable[i], -1.0f );
		EXPECT_LT( r_noisetable[i], 1.0f );
		EXPECT_GE( r_noiseperm[i], 0 );
		EXPECT_LE( r_noiseperm[i], 254 );
	}
	// On the lattice the noise is a table entry; between points it stays within the range.
	for( float t : { 0.0f, 0.3f, 1.7f, -2.2f } ) {
		const float v = R_BackendGetNoiseValue( 0.5f, 1.25f, -3.5f, t );
		EXPECT_GE( v, -1.0f );
		EXPECT_LE( v, 1.0f );
	}
}

TEST_F( Backend, FloatToByte ) {
	const struct { float in; int out; } cases[] = {
		{ 1.0f, 255 }, { 0.5f, 128 }, { 0.998f, 255 }, { 0.996f, 255 }, { 0.99f, 253 }, { 0.0f, 0 },
		{ -0.5f, 0 }, { -0.001f, 0 }, { 40000.0f, 255 }, { 3.0f, 255 },
	};
	for( const auto &c : cases )
		EXPECT_EQ( R_FloatToByte( c.in ), c.out ) << c.in;
}

TEST_F( Backend, ElementPatternsAndBatchOffsets ) {
	Quad a, b( 2 );
	// A fan of 3 vertices gives one triangle; quads of 8 vertices give 12 elements.
	mesh_t fan = a.mesh;
	fan.numVerts = 3;
	fan.numElems = 0;
	fan.elems = nullptr;
	ASSERT_TRUE( R_PushMesh( &fan, false, MF_TRIFAN ) );
	EXPECT_EQ( r_backacc.elemCount, 3u );
	R_ClearArrays();

	vec4_t eight[8] = {};
	mesh_t quads{};
	quads.numVerts = 8;
	quads.xyzArray = eight;
	ASSERT_TRUE( R_PushMesh( &quads, false, MF_QUAD ) );
	EXPECT_EQ( r_backacc.elemCount, 12u );
	const elem_t second[6] = { 4, 5, 6, 4, 6, 7 };
	EXPECT_EQ( 0, memcmp( inElemsArray + 6, second, sizeof( second ) ) );
	R_ClearArrays();

	// Two batched meshes: the second one's elements and vertices follow the first.
	ASSERT_TRUE( R_PushMesh( &a.mesh, false, MF_STCOORDS | MF_COLORS ) );
	ASSERT_TRUE( R_PushMesh( &b.mesh, false, MF_STCOORDS | MF_COLORS | MF_STATIC_MESH ) );
	EXPECT_FALSE( r_features & MF_STATIC_MESH ) << "batched meshes are never used in place";
	EXPECT_EQ( r_backacc.vertCount, 8u );
	EXPECT_EQ( r_backacc.elemCount, 12u );
	EXPECT_EQ( elemsArray, inElemsArray );
	EXPECT_EQ( inElemsArray[6], 4u );
	EXPECT_EQ( inElemsArray[11], 7u );
	EXPECT_FLOAT_EQ( inVertsArray[5][0], 3.0f );
	EXPECT_FLOAT_EQ( inCoordsArray[5][0], 3.0f );
	EXPECT_EQ( inColorsArray[0][7][3], 40 );

	// Nothing drawable: no positions, or no elements without a generated pattern.
	R_ClearArrays();
	mesh_t noPositions = a.mesh;
	noPositions.xyzArray = nullptr;
	mesh_t noElems = a.mesh;
	noElems.numElems = 0;
	EXPECT_FALSE( R_PushMesh( &noPositions, false, 0 ) );
	EXPECT_FALSE( R_PushMesh( &noElems, false, 0 ) );
	EXPECT_EQ( r_backacc.vertCount, 0u );
}

TEST_F( Backend, NonBatchedMeshesAreUsedInPlaceOrCopiedForDeforms ) {
	Quad a;
	ASSERT_TRUE( R_PushMesh( &a.mesh, true, MF_NORMALS | MF_STCOORDS | MF_COLORS ) );
	EXPECT_EQ( r_features & ( MF_NONBATCHED | MF_STATIC_MESH ), MF_NONBATCHED | MF_STATIC_MESH );
	EXPECT_EQ( vertsArray, a.xyz );
	EXPECT_EQ( normalsArray, a.normals );
	EXPECT_EQ( coordsArray, a.st );
	EXPECT_EQ( colorArray, a.colors );
	EXPECT_EQ( elemsArray, a.elems );
	EXPECT_EQ( r_backacc.elemCount, 6u );
	R_ClearArrays();

	// Not in place but drawn alone with a deform: positions and normals are copied and the
	// wave moves the copies only.
	ASSERT_TRUE( R_PushMesh( &a.mesh, false, MF_NONBATCHED | MF_NORMALS | MF_DEFORMVS ) );
	EXPECT_EQ( vertsArray, inVertsArray );
	EXPECT_EQ( normalsArray, inNormalsArray );
	std::vector<shaderpass_t> passes;
	meshbuffer_t mb = Buffer( passes );
	deformv_t wave{};
	wave.type = DEFORMV_WAVE;
	wave.args[0] = 1;
	wave.func.type = SHADER_FUNC_SIN;
	wave.func.args[0] = 2; // base 2, amplitude 1, frequency 0: every vertex by the same amount
	wave.func.args[1] = 1;
	r_shaders[kShaderSlot].numdeforms = 1;
	r_shaders[kShaderSlot].deforms = &wave;
	r_back.currentShader = &r_shaders[kShaderSlot];
	R_DeformVertices();
	for( int i = 0; i < 4; i++ ) {
		EXPECT_FLOAT_EQ( inVertsArray[i][2], 2.0f );
		EXPECT_FLOAT_EQ( a.xyz[i][2], 0.0f );
	}
	(void)mb;
}

// A quad one wide along x and four tall along z, centred on (0, 0, 2), drawn alone with a deform
// of the given kind: its positions are copied into the arrays the deforms work on.
static void PushDeformedQuad( vec4_t xyz[4], int kind ) {
	static elem_t elems[6] = { 0, 1, 2, 0, 2, 3 };
	static vec4_t normals[4];
	mesh_t mesh{};
	mesh.numVerts = 4;
	mesh.xyzArray = xyz;
	mesh.normalsArray = normals;
	mesh.numElems = 6;
	mesh.elems = elems;
	R_ClearArrays();
	ASSERT_TRUE( R_PushMesh( &mesh, false, MF_NONBATCHED | MF_NORMALS | MF_DEFORMVS ) );
	g_deform = deformv_t{};
	g_deform.type = kind;
}

TEST_F( Backend, Autosprite2TurnsQuadsAboutTheirLongAxisToTheViewer ) {
	UseDeformShader();
	backend_entity_t world{}, turned{};
	world.world = true;
	world.axis[0] = world.axis[4] = world.axis[8] = 1;
	turned.scale = 1;
	VectorSet( &turned.axis[0], 0, 1, 0 );  // a quarter turn about z
	VectorSet( &turned.axis[3], -1, 0, 0 );
	VectorSet( &turned.axis[6], 0, 0, 1 );
	// the viewer along +x of the quad's own space: in the world, or through the turned entity
	const struct {
		const backend_entity_t *entity;
		vec3_t viewOrigin;
	} views[] = { { &world, { 10, 0, 2 } }, { &turned, { 0, 10, 2 } } };
	for( const auto &v : views ) {
		vec4_t xyz[4] = { { -0.5f, 0, 0, 1 }, { 0.5f, 0, 0, 1 }, { 0.5f, 0, 4, 1 }, { -0.5f, 0, 4, 1 } };
		PushDeformedQuad( xyz, DEFORMV_AUTOSPRITE2 );
		r_backView.currentEntity = v.entity;
		VectorCopy( v.viewOrigin, r_backView.viewOrigin );
		R_DeformVertices();
		const float expected[4][3] = { { 0, -0.5f, 0 }, { 0, 0.5f, 0 }, { 0, 0.5f, 4 }, { 0, -0.5f, 4 } };
		for( int i = 0; i < 4; i++ )
			for( int k = 0; k < 3; k++ )
				EXPECT_NEAR( inVertsArray[i][k], expected[i][k], 1e-5 ) << v.entity->world << " vertex " << i << " " << k;
	}

	// Without an entity, and for a quad with no length, nothing moves.
	const vec4_t still[2][4] = { { { -0.5f, 0, 0, 1 }, { 0.5f, 0, 0, 1 }, { 0.5f, 0, 4, 1 }, { -0.5f, 0, 4, 1 } },
		{ { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, 1, 1, 1 } } };
	for( int q = 0; q < 2; q++ ) {
		vec4_t xyz[4];
		memcpy( xyz, still[q], sizeof( xyz ) );
		PushDeformedQuad( xyz, DEFORMV_AUTOSPRITE2 );
		r_backView.currentEntity = q ? &world : nullptr;
		R_DeformVertices();
		for( int i = 0; i < 4; i++ )
			EXPECT_EQ( memcmp( inVertsArray[i], still[q][i], sizeof( vec3_t ) ), 0 ) << q << " " << i;
	}
	r_backView.currentEntity = nullptr;
}

TEST_F( Backend, AutoparticleFacesTheViewPlaneAndGrowsWithDistance ) {
	UseDeformShader();
	// The view looks along +x from the origin: eye right is -y, eye up +z.
	VectorSet( &r_backView.viewAxis[0], 1, 0, 0 );
	VectorSet( &r_backView.viewAxis[3], 0, 1, 0 );
	VectorSet( &r_backView.viewAxis[6], 0, 0, 1 );
	mat4x4_t &wv = r_backView.worldviewMatrix;
	Matrix4_Identity( wv );
	wv[0] = 0, wv[4] = -1, wv[8] = 0;
	wv[1] = 0, wv[5] = 0, wv[9] = 1;
	wv[2] = -1, wv[6] = 0, wv[10] = 0;
	// A quad lying flat (facing up) at a distance x.
	for( float x : { 10.0f, 100.0f } ) {
		vec4_t xyz[4] = { { x - 1, -1, 0, 1 }, { x + 1, -1, 0, 1 }, { x + 1, 1, 0, 1 }, { x - 1, 1, 0, 1 } };
		PushDeformedQuad( xyz, DEFORMV_AUTOPARTICLE );
		R_DeformVertices();
		const float dist = x - 1, scale = dist < 20 ? 1.5f : dist * 0.006f + 1.5f;
		for( int i = 0; i < 4; i++ ) {
			vec3_t d;
			VectorSet( d, inVertsArray[i][0] - x, inVertsArray[i][1], inVertsArray[i][2] );
			EXPECT_NEAR( d[0], 0, 1e-4 ) << x << " vertex " << i << " lies in the view plane";
			// the frame of the three points is normalised the fast way: within 1%
			EXPECT_NEAR( VectorLength( d ), scale * std::sqrt( 2.0f ), 0.01f * scale ) << x << " vertex " << i;
		}
	}
	// Not whole quads: nothing moves.
	vec4_t xyz[4] = { { 9, -1, 0, 1 }, { 11, -1, 0, 1 }, { 11, 1, 0, 1 }, { 9, 1, 0, 1 } };
	PushDeformedQuad( xyz, DEFORMV_AUTOPARTICLE );
	r_backacc.elemCount = 3;
	R_DeformVertices();
	EXPECT_FLOAT_EQ( inVertsArray[0][0], 9.0f );
}

// The cell-shading ramp follows the light of the entity's origin, turned into the entity's space.
TEST_F( Backend, CellshadeMatrixLooksAlongTheLight ) {
	backend_entity_t e{};
	e.scale = 2;
	e.modelRadius = 12;
	VectorSet( e.lightingOrigin, 1, 2, 3 );
	VectorSet( &e.axis[0], 0, 1, 0 );
	VectorSet( &e.axis[3], -1, 0, 0 );
	VectorSet( &e.axis[6], 0, 0, 1 );
	lightdouble::active = true;
	VectorSet( lightdouble::dir, 2, 0, 0 );
	const struct {
		const backend_entity_t *entity;
		unsigned int params;
		bool lit;
	} rows[] = { { nullptr, 0, false }, { &e, PASS_SHADOWMAP, false }, { &e, 0, true } };
	for( const auto &r : rows ) {
		lightdouble::calls = 0;
		r_backView.currentEntity = r.entity;
		r_backView.params = r.params;
		mat4x4_t m, identity;
		R_VertexTCCellshadeMatrix( m );
		Matrix4_Identity( identity );
		EXPECT_EQ( lightdouble::calls, r.lit ? 1 : 0 );
		if( !r.lit ) {
			EXPECT_EQ( memcmp( m, identity, sizeof( m ) ), 0 );
			continue;
		}
		EXPECT_EQ( lightdouble::radius, 24.0f ) << "model radius times scale";
		EXPECT_TRUE( VectorCompare( lightdouble::origin, e.lightingOrigin ) );
		// s runs along the light (turned by the axis and normalised), t and r across it
		const vec3_t rowS = { m[0], m[4], m[8] }, rowT = { m[1], m[5], m[9] }, rowR = { m[2], m[6], m[10] };
		EXPECT_NEAR( rowS[0], 0, 1e-6 );
		EXPECT_NEAR( rowS[1], -1, 1e-6 );
		EXPECT_NEAR( rowS[2], 0, 1e-6 );
		EXPECT_NEAR( DotProduct( rowS, rowT ), 0, 1e-6 );
		EXPECT_NEAR( DotProduct( rowS, rowR ), 0, 1e-6 );
		EXPECT_NEAR( DotProduct( rowT, rowR ), 0, 1e-6 );
		EXPECT_NEAR( VectorLength( rowT ), 1, 1e-5 );
		EXPECT_FLOAT_EQ( m[15], 1 );
		EXPECT_FLOAT_EQ( m[12], 0 );
	}
	lightdouble::active = false;
	r_backView.currentEntity = nullptr;
	r_backView.params = 0;
}

TEST_F( Backend, PushesBeyondTheArraysAreRefused ) {
	static vec4_t many[MAX_ARRAY_VERTS + 1];
	static elem_t elems[MAX_ARRAY_ELEMENTS];
	mesh_t big{};
	big.xyzArray = many;
	big.elems = elems;
	big.numVerts = 4000;
	big.numElems = 6;
	PrintCapture capture;
	developer = Cvar_Get( "developer", "1", 0 );
	Cvar_ForceSet( "developer", "1" );
	ASSERT_TRUE( R_PushMesh( &big, false, 0 ) );
	big.numVerts = 97; // 4097 in all
	EXPECT_FALSE( R_PushMesh( &big, false, 0 ) );
	EXPECT_FALSE( R_PushMesh( &big, false, MF_NONBATCHED | MF_DEFORMVS ) );
	big.numVerts = 96;
	EXPECT_TRUE( R_PushMesh( &big, false, 0 ) ) << "exactly 4096 vertices fit";
	EXPECT_EQ( r_backacc.vertCount, 4096u );
	R_ClearArrays();

	big.numVerts = 4;
	big.numElems = 60000 % 65536; // more elements than the arrays hold
	EXPECT_FALSE( R_PushMesh( &big, false, 0 ) );
	mesh_t fan{};
	fan.xyzArray = many;
	fan.numVerts = 4096;
	ASSERT_TRUE( R_PushMesh( &fan, false, MF_TRIFAN ) );
	EXPECT_FALSE( R_PushMesh( &fan, false, MF_TRIFAN ) );
	EXPECT_NE( capture.Text().find( "do not fit" ), std::string::npos );
	EXPECT_EQ( r_backacc.vertCount, 4096u );
	Cvar_ForceSet( "developer", "0" );
	developer = nullptr;
}

TEST_F( Backend, TexCoordModifiers ) {
	shaderpass_t pass = Pass( 0 );
	tcmod_t mod{};
	pass.numtcmods = 1;
	pass.tcmods = &mod;
	r_back.shaderTime = 3.0f;

	mat4x4_t m;
	mod.type = TC_MOD_SCROLL;
	mod.args[0] = 0.5f;
	Matrix4_Identity( m );
	R_ApplyTCMods( &pass, m );
	EXPECT_FLOAT_EQ( m[12], 0.5f ) << "1.5 reduced to its fraction";
	pass.program_type = GLSL_PROGRAM_TYPE_DISTORTION;
	Matrix4_Identity( m );
	R_ApplyTCMods( &pass, m );
	EXPECT_FLOAT_EQ( m[12], 1.5f );
	pass.program_type = 0;

	// A stretch whose value is 0 keeps the scale at 1.
	mod = tcmod_t{};
	mod.type = TC_MOD_STRETCH;
	mod.args[0] = SHADER_FUNC_SIN;
	Matrix4_Identity( m );
	R_ApplyTCMods( &pass, m );
	EXPECT_FLOAT_EQ( m[0], 1.0f );
	EXPECT_FLOAT_EQ( m[12], 0.0f );

	// Rotation by a quarter turn about the texture centre maps (1, 0) to (1, 1).
	mod = tcmod_t{};
	mod.type = TC_MOD_ROTATE;
	mod.args[0] = 0.25f;
	r_back.shaderTime = 1.0f;
	Matrix4_Identity( m );
	R_ApplyTCMods( &pass, m );
	const float s = m[0] * 1 + m[4] * 0 + m[12], t = m[1] * 1 + m[5] * 0 + m[13];
	EXPECT_NEAR( s, 1.0f, 1e-5 );
	EXPECT_NEAR( t, 1.0f, 1e-5 );

	// Scale, then transform, in order.
	tcmod_t two[2] = {};
	two[0].type = TC_MOD_SCALE;
	two[0].args[0] = 2, two[0].args[1] = 3;
	two[1].type = TC_MOD_TRANSFORM;
	two[1].args[0] = 1, two[1].args[1] = 1, two[1].args[4] = 0.25f, two[1].args[5] = 0.5f;
	pass.numtcmods = 2;
	pass.tcmods = two;
	Matrix4_Identity( m );
	R_ApplyTCMods( &pass, m );
	EXPECT_FLOAT_EQ( m[0], 2.0f );
	EXPECT_FLOAT_EQ( m[5], 3.0f );
	EXPECT_FLOAT_EQ( m[12], 0.25f );
	EXPECT_FLOAT_EQ( m[13], 0.5f );
}

TEST_F( Backend, ColourGenerators ) {
	Quad q;
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_COLORS | MF_NORMALS ) );
	r_back.overbrightShift = 0;
	r_back.lightStyle = nullptr;
	r_back.vertexFog = nullptr;

	// Vertex colours without blending, fog or shift are used in place.
	shaderpass_t vertex = Pass( 0, RGB_GEN_VERTEX );
	R_ModifyColor( &vertex, false, false );
	EXPECT_EQ( colorArray, inColorsArray[0] );
	EXPECT_EQ( r_backacc.colorCount, 4u );
	r_back.overbrightShift = 1;
	R_ModifyColor( &vertex, false, false );
	EXPECT_EQ( colorArray, colorArrayCopy );
	EXPECT_EQ( colorArray[2][0], 5 );
	EXPECT_EQ( colorArray[2][3], 255 );
	r_back.overbrightShift = 0;

	// A wave colour: base 0.5, amplitude 0.5, sine at a quarter and three quarters.
	float white[3] = { 1, 1, 1 };
	shaderfunc_t sine{ SHADER_FUNC_SIN, { 0.5f, 0.5f, 0, 1 } };
	shaderpass_t wave = Pass( SHADERPASS_NOCOLORARRAY, RGB_GEN_WAVE );
	wave.rgbgen.args = white;
	wave.rgbgen.func = &sine;
	r_back.shaderTime = 0.25f;
	R_ModifyColor( &wave, false, false );
	EXPECT_EQ( r_backacc.colorCount, 1u );
	EXPECT_EQ( colorArray[0][0], 255 );
	r_back.shaderTime = 0.75f;
	R_ModifyColor( &wave, false, false );
	EXPECT_EQ( colorArray[0][0], 0 );

	// The world entity's colour bytes are 1.
	shaderpass_t entity = Pass( SHADERPASS_NOCOLORARRAY, RGB_GEN_ENTITY );
	memset( r_back.entityRGBA, 1, 4 );
	R_ModifyColor( &entity, false, false );
	EXPECT_EQ( colorArray[0][0], 1 );

	// A negative constant component is black.
	float constant[3] = { -0.5f, 0.5f, 2.0f };
	shaderpass_t konst = Pass( SHADERPASS_NOCOLORARRAY, RGB_GEN_CONST );
	konst.rgbgen.args = constant;
	R_ModifyColor( &konst, false, false );
	EXPECT_EQ( colorArray[0][0], 0 );
	EXPECT_EQ( colorArray[0][1], 128 );
	EXPECT_EQ( colorArray[0][2], 255 );

	// Alpha is only made for passes that blend with it.
	float dotRange[2] = { 0.2f, 0.8f };
	shaderpass_t dot = Pass( GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA, RGB_GEN_IDENTITY, ALPHA_GEN_DOT );
	dot.alphagen.args = dotRange;
	VectorSet( &r_backView.viewAxis[0], 1, 0, 0 ); // perpendicular to the +z normals
	R_ModifyColor( &dot, false, false );
	EXPECT_EQ( colorArray[0][3], R_FloatToByte( 0.2f ) );
	dotRange[0] = 1, dotRange[1] = 0;
	R_ModifyColor( &dot, false, false );
	EXPECT_EQ( colorArray[3][3], 255 );
	shaderpass_t dotOpaque = dot;
	dotOpaque.flags = 0;
	R_ModifyColor( &dotOpaque, false, false );
	EXPECT_EQ( colorArray[3][3], 255 ) << "identity colour keeps alpha 255";

	float half = 0.5f;
	shaderpass_t alphaConst = Pass( GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA, RGB_GEN_VERTEX, ALPHA_GEN_CONST );
	alphaConst.alphagen.args = &half;
	R_ModifyColor( &alphaConst, false, false );
	EXPECT_EQ( colorArray[1][0], 10 );
	EXPECT_EQ( colorArray[1][3], 128 );
}

TEST_F( Backend, VertexFogDimsByDistance ) {
	// The view inside a fog of distance 100, clear distance 0; a vertex 10 units ahead keeps 0.9.
	Quad q;
	for( auto &v : q.xyz )
		Vector4Set( v, 10, 0, 0, 1 );
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_COLORS ) );
	shader_t fogShader{};
	fogShader.fog_dist = 100;
	plane_t fogPlane{};
	VectorSet( fogPlane.normal, 0, 0, 1 );
	fogPlane.dist = 1000;
	fog_t fog{};
	fog.shader = &fogShader;
	fog.visibleplane = &fogPlane;
	r_backView.fogInView = &fog;
	VectorSet( &r_backView.viewAxis[0], 1, 0, 0 );
	r_back.currentShader = &fogShader;
	r_back.vertexFog = &fog;
	r_back.overbrightShift = 0;
	shaderpass_t vertex = Pass( 0, RGB_GEN_EXACT_VERTEX );
	R_ModifyColor( &vertex, false, false );
	EXPECT_EQ( colorArray[0][0], ( 10 * (int)( 0.9f * 65535 ) ) >> 16 );
	EXPECT_EQ( colorArray[0][1], ( 20 * (int)( 0.9f * 65535 ) ) >> 16 );
	shaderpass_t blended = Pass( GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA, RGB_GEN_EXACT_VERTEX,
		ALPHA_GEN_VERTEX );
	R_ModifyColor( &blended, false, false );
	EXPECT_EQ( colorArray[0][0], 10 ) << "a blending pass is fogged through its alpha";
	EXPECT_EQ( colorArray[0][3], ( 40 * (int)( 0.9f * 65535 ) ) >> 16 );
	r_back.vertexFog = nullptr;
}

TEST_F( Backend, StackingOnTextureUnits ) {
	const unsigned int lightmap = SHADERPASS_LIGHTMAP | SHADERPASS_BLEND_MODULATE | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO;
	UseOneLightmap();

	const struct {
		const char *what;
		std::vector<shaderpass_t> passes;
		int units;
		size_t draws;
	} cases[] = {
		{ "base and lightmap on two units", { Pass( SHADERPASS_BLEND_REPLACE ), Pass( lightmap ) }, 4, 1 },
		{ "a lightmap with depth-equal after a base without", { Pass( SHADERPASS_BLEND_REPLACE ),
			Pass( lightmap | GLSB_DEPTH_EQUAL ) }, 4, 2 },
		{ "one unit draws every pass alone", { Pass( SHADERPASS_BLEND_REPLACE ), Pass( lightmap ) }, 1, 2 },
		{ "alpha-tested top needs depth-equal", { Pass( SHADERPASS_BLEND_REPLACE | GLSB_ALPHA_GE128 ),
			Pass( lightmap ) }, 4, 2 },
		{ "add on add", { Pass( SHADERPASS_BLEND_ADD ), Pass( SHADERPASS_BLEND_ADD ), Pass( SHADERPASS_BLEND_ADD ) }, 4, 1 },
		{ "modulate then add", { Pass( SHADERPASS_BLEND_MODULATE ), Pass( SHADERPASS_BLEND_ADD ) }, 4, 2 },
		{ "a coloured pass does not join", { Pass( SHADERPASS_BLEND_REPLACE ),
			Pass( SHADERPASS_BLEND_MODULATE, RGB_GEN_VERTEX ) }, 4, 2 },
	};
	for( const auto &c : cases ) {
		glConfig.maxTextureUnits = c.units;
		std::vector<shaderpass_t> passes = c.passes;
		for( auto &p : passes )
			if( p.flags & SHADERPASS_LIGHTMAP )
				p.tcgen = TC_GEN_LIGHTMAP;
		meshbuffer_t mb = Buffer( passes );
		mb.sortkey = 1 << 10; // super light style 0
		Quad q;
		ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS | MF_LMCOORDS ) );
		fakegl::ClearCalls();
		R_RenderMeshBuffer( &mb, nullptr );
		EXPECT_EQ( Draws(), c.draws ) << c.what;
		EXPECT_EQ( r_backacc.vertCount, 0u ) << c.what;
	}
	glConfig.maxTextureUnits = 4;
}

// Passes of a static vertex buffer go out one GLSL draw each, unless fixed-function multitexture
// can draw them from the buffer as one: constant colours, coordinates from the buffer. A base
// and the lightmap it multiplies are one GLSL draw of the lightmapped program, with a vertex
// colour or dynamic lights too.
TEST_F( Backend, StaticBufferPassesShareADrawWhereMultitextureCanDrawThem ) {
	const unsigned int lightmap = SHADERPASS_LIGHTMAP | SHADERPASS_BLEND_MODULATE | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO |
		SHADERPASS_NOCOLORARRAY;
	const unsigned int base = SHADERPASS_BLEND_REPLACE | GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY;
	UseOneLightmap();
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 4, 6, MF_STCOORDS | MF_LMCOORDS, 1 );
	ASSERT_NE( vbo, nullptr );
	ASSERT_TRUE( glConfig.ext.GLSL );

	const struct {
		const char *what;
		std::vector<shaderpass_t> passes;
		int deforms;
		bool buffer;
		size_t draws;
		uint32_t lights = 0;
		bool lightmapped = false;  // the first draw with the lightmapped program
		float intensity = 0;       // the map's lighting intensity
		int baseTcgen = TC_GEN_BASE;
	} cases[] = {
		{ "base and lightmap in one draw", { Pass( base ), Pass( lightmap ) }, 0, true, 1, 0, true },
		{ "a vertex-coloured base and its lightmap in one draw",
			{ Pass( base & ~SHADERPASS_NOCOLORARRAY, RGB_GEN_VERTEX ), Pass( lightmap ) }, 0, true, 1, 0, true },
		{ "dynamic lights on base and lightmap in one draw", { Pass( base ), Pass( lightmap ) }, 0, true, 1, 1, true },
		{ "dynamic lights on a vertex-coloured base: pass by pass",
			{ Pass( base & ~SHADERPASS_NOCOLORARRAY, RGB_GEN_VERTEX ), Pass( lightmap ) }, 0, true, 2, 1 },
		{ "an environment map draws alone", { Pass( base ), Pass( lightmap ), Pass( SHADERPASS_BLEND_ADD |
			SHADERPASS_NOCOLORARRAY ) }, 0, true, 2, 0, true },
		{ "deforms move the vertices in the program", { Pass( base ), Pass( lightmap ) }, 1, true, 2 },
		{ "client arrays in place draw pass by pass", { Pass( base ), Pass( lightmap ) }, 0, false, 2 },
		{ "a map's lighting intensity expands the lightmap into passes of its own", { Pass( base ), Pass( lightmap ) },
			0, true, 2, 0, false, 2 },
		{ "an environment-mapped base draws pass by pass", { Pass( base ), Pass( lightmap ) }, 0, true, 2, 0, false, 0,
			TC_GEN_ENVIRONMENT },
	};
	for( const auto &c : cases ) {
		std::vector<shaderpass_t> passes = c.passes;
		for( auto &p : passes )
			if( p.flags & SHADERPASS_LIGHTMAP )
				p.tcgen = TC_GEN_LIGHTMAP;
		if( passes.size() > 2 )
			passes[2].tcgen = TC_GEN_ENVIRONMENT;
		passes[0].tcgen = (uint16_t)c.baseTcgen;
		r_backView.lightingIntensity = c.intensity;
		meshbuffer_t mb = Buffer( passes );
		r_shaders[kShaderSlot].numdeforms = (uint16_t)c.deforms;
		r_shaders[kShaderSlot].deforms = &g_deform;
		mb.sortkey = 1 << 10;  // super light style 0
		mb.vboIndex = c.buffer ? vbo->index : 0;
		mb.numVerts = 4;
		mb.numElems = 6;
		mb.dlightbits = c.lights;
		Quad q;
		ASSERT_TRUE( R_PushMesh( &q.mesh, true, MF_STCOORDS | MF_LMCOORDS ) );
		fakegl::ClearCalls();
		R_RenderMeshBuffer( &mb, nullptr );
		EXPECT_EQ( Draws(), c.draws ) << c.what;
		const std::vector<fakegl::Call> used = fakegl::CallsOf( "glUseProgramObjectARB" );
		uint64_t features = 0;
		for( const glsl_program_t &p : r_glslprograms )
			if( !used.empty() && p.object && (double)p.object == used[0].args[0] )
				features = p.features;
		EXPECT_EQ( ( features & GLSL_Q3A_LIGHTMAPPED ) != 0, c.lightmapped ) << c.what;
		if( c.lightmapped ) {
			EXPECT_EQ( ( features & 0x38000 ) != 0, c.lights != 0 ) << c.what << ": the lights in the program";
		}
	}
	r_backView.lightingIntensity = 0;
	R_UnlockArrays();
	R_ReleaseMeshVBO( vbo );
}

// The program of a GLSL draw stays in use for the next one; fixed-function drawing puts it away.
TEST_F( Backend, AProgramStaysInUseUntilAFixedFunctionDraw ) {
	ASSERT_TRUE( glConfig.ext.GLSL );
	std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_REPLACE | SHADERPASS_NOCOLORARRAY ) };
	meshbuffer_t mb = Buffer( passes );
	Quad q;
	for( int i = 0; i < 3; i++ ) {
		if( i == 1 )
			fakegl::ClearCalls();  // the first draw built the program
		ASSERT_TRUE( R_PushMesh( &q.mesh, true, MF_STCOORDS ) );  // in place: drawn with GLSL
		R_RenderMeshBuffer( &mb, nullptr );
	}
	EXPECT_EQ( Draws(), 2u );
	EXPECT_EQ( fakegl::Count( "glUseProgramObjectARB" ), 0u );
	EXPECT_NE( glState.currentProgram, 0u );
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );  // copied: fixed function
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_EQ( fakegl::Count( "glUseProgramObjectARB" ), 1u );
	EXPECT_EQ( glState.currentProgram, 0u );
	R_UnlockArrays();
}

TEST_F( Backend, LightStyleAboveOneExpandsIntoAdditivePasses ) {
	const unsigned int lightmap = SHADERPASS_LIGHTMAP | SHADERPASS_BLEND_MODULATE | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO;
	superlightstyle_t style{ 0, { 0, -1, -1, -1 }, { 3, 255, 255, 255 }, { 3, 255, 255, 255 }, {} };
	VectorSet( r_lightStyles[3].rgb, 2.5f, 2.5f, 2.5f );
	r_back.lightStyle = &style;
	r_backView.worldModel = true;
	r_back.passCount = 0;
	glConfig.maxTextureUnits = 1; // every pass on its own, so the stack shows each
	std::vector<shaderpass_t> passes = { Pass( lightmap ) };
	passes[0].tcgen = TC_GEN_LIGHTMAP;
	Buffer( passes );
	r_back.currentShader = &r_shaders[kShaderSlot];
	Quad q;
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_LMCOORDS ) );
	fakegl::ClearCalls();
	R_StackShaderPasses( false, false, nullptr );
	R_RenderAccumulatedPasses();
	EXPECT_EQ( Draws(), 3u );
	EXPECT_EQ( r_lightmapPasses[0].rgbgen.type, RGB_GEN_IDENTITY );
	EXPECT_EQ( r_lightmapPasses[0].flags & SHADERPASS_BLENDMODE, SHADERPASS_BLEND_MODULATE );
	EXPECT_EQ( r_lightmapPasses[1].rgbgen.type, RGB_GEN_IDENTITY );
	EXPECT_EQ( r_lightmapPasses[1].flags & SHADERPASS_BLENDMODE, SHADERPASS_BLEND_ADD );
	EXPECT_EQ( r_lightmapPasses[2].rgbgen.type, RGB_GEN_CONST );
	EXPECT_FLOAT_EQ( r_lightmapPassesArgs[2][0], 0.5f );
	glConfig.maxTextureUnits = 4;
	R_ClearArrays();
}

TEST_F( Backend, DynamicLightPassesDrawAtOnceAndShadowViewsKeepDepthWriters ) {
	std::vector<shaderpass_t> passes = { Pass( SHADERPASS_DLIGHT | SHADERPASS_BLEND_MODULATE ),
		Pass( SHADERPASS_BLEND_MODULATE ) };
	// no built-in light passes after the shader's: only its own light pass draws the lights
	meshbuffer_t mb = Buffer( passes, SHADER_SORT_OPAQUE, SHADER_NO_MODULATIVE_DLIGHTS );
	r_numDlights = 3;
	for( int i = 0; i < 3; i++ ) {
		r_dlights[i] = dlight_t{};
		VectorSet( r_dlights[i].origin, 0, 0, 10 );
		VectorSet( r_dlights[i].color, 1, 1, 1 );
		r_dlights[i].intensity = 100;
	}
	mb.dlightbits = 5;  // lights 0 and 2
	Quad q;
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );
	fakegl::ClearCalls();
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_EQ( Draws(), 3u ) << "one additive draw per light of the buffer, then the next pass alone";
	r_numDlights = 0;

	r_backView.params = PASS_SHADOWMAP;
	passes = { Pass( GLSB_DEPTH_WRITE | SHADERPASS_BLEND_REPLACE ), Pass( SHADERPASS_BLEND_ADD ) };
	mb = Buffer( passes );
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );
	fakegl::ClearCalls();
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_EQ( Draws(), 1u );
	r_backView.params = 0;
}

TEST_F( Backend, AnimatedPassFrames ) {
	shaderpass_t pass = Pass( 0 );
	image_t frames[4] = {};
	pass.anim_fps = 10;
	pass.anim_numframes = 4;
	for( int i = 0; i < 4; i++ )
		pass.images[i] = &frames[i];
	r_back.shaderTime = 1.25f;
	EXPECT_EQ( R_ShaderpassTex( &pass, 0 ), &frames[0] );
	r_back.shaderTime = 1.35f;
	EXPECT_EQ( R_ShaderpassTex( &pass, 0 ), &frames[1] );
}

TEST_F( Backend, EntityTimeAndSpeedsText ) {
	std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_MODULATE ) };
	meshbuffer_t mb = Buffer( passes );
	backend_entity_t ent{};
	ent.shaderTime = 5000;
	memset( ent.color, 200, 4 );
	r_backView.currentEntity = &ent;
	r_backView.time = 3000;
	Quad q;
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_FLOAT_EQ( r_back.shaderTime, 0.0f ) << "an entity time in the future gives 0";
	EXPECT_EQ( r_back.entityRGBA[0], 200 );
	ent.world = true;
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_FLOAT_EQ( r_back.shaderTime, 3.0f );
	EXPECT_EQ( r_back.entityRGBA[0], 1 );

	// With r_drawelements 0 a world view draws nothing; a view without a world still draws.
	Cvar_ForceSet( "r_drawelements", "0" );
	r_backView.worldModel = true;
	R_BackendStartFrame();
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_EQ( r_backacc.frameDraws, 0u );
	r_backView.worldModel = false;
	ASSERT_TRUE( R_PushMesh( &q.mesh, false, MF_STCOORDS ) );
	R_RenderMeshBuffer( &mb, nullptr );
	EXPECT_EQ( r_backacc.frameDraws, 1u );
	Cvar_ForceSet( "r_drawelements", "1" );

	r_backView.worldModel = true;
	Cvar_ForceSet( "r_speeds", "7" );
	R_BackendEndFrame();
	const std::string seven = r_speeds_msg;
	Cvar_ForceSet( "r_speeds", "1" );
	R_BackendEndFrame();
	EXPECT_EQ( seven, r_speeds_msg );
	EXPECT_NE( seven.find( "   4 verts    2 tris    0 vboverts(  0%)" ), std::string::npos ) << seven;
	R_BackendStartFrame();
	R_BackendEndFrame();
	EXPECT_NE( std::string( r_speeds_msg ).find( "vboverts(  0%)" ), std::string::npos );
	Cvar_ForceSet( "r_speeds", "0" );
}

}  // namespace
