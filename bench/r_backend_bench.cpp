// The back end's CPU work per 4096 vertices: vertex deforms, colour generation and texture-matrix
// modifiers, without GL.
#include <benchmark/benchmark.h>

#include "ref_gl/backend/r_backend.h"

// Each benchmark first calls R_BenchArrays, which fills the back end's global input arrays, counts
// and current shader, and then times one back-end function on that state. The functions get most
// of their input through these globals, not through arguments, so the set-up has to come before
// the loop. The shader and deform are static because r_back.currentShader still points at them
// after R_BenchArrays returns.
static shader_t benchShader;
static deformv_t benchDeform;

static void R_BenchArrays( int deformKind ) {
	// The benchmark library may call a benchmark function several times while it settles on an
	// iteration count, so the tables are built on the first call only.
	static bool tables;
	if( !tables ) {
		R_BackendInitTables();
		R_BackendInitNoise();
		tables = true;
	}
	R_ClearArrays();
	for( int i = 0; i < MAX_ARRAY_VERTS; i++ ) {
		// The vertices form a flat grid 64 wide: vertex 130 lands at x 2, y 2.
		Vector4Set( inVertsArray[i], (float)( i % 64 ), (float)( i / 64 ), 0, 1 );
		Vector4Set( inNormalsArray[i], 0, 0, 1, 0 );
		inCoordsArray[i][0] = inCoordsArray[i][1] = i / 4096.0f;
		for( int c = 0; c < 4; c++ )
			inColorsArray[0][i][c] = (uint8_t)( i + c );
	}
	r_backacc.vertCount = MAX_ARRAY_VERTS;
	// Six indices for every four vertices, as for separate quads: 4096 vertices give 6144.
	r_backacc.elemCount = MAX_ARRAY_VERTS * 6 / 4;
	r_features = MF_DEFORMVS | MF_NORMALS;
	benchDeform = deformv_t{};
	benchDeform.type = (uint16_t)deformKind;
	benchDeform.args[0] = 0.01f;
	benchDeform.args[1] = 1;
	benchDeform.func = { SHADER_FUNC_SIN, { 0, 1, 0, 2 } };
	benchShader = shader_t{};
	benchShader.numdeforms = 1;
	benchShader.deforms = &benchDeform;
	r_back.currentShader = &benchShader;
	// The time is fixed, so a wave is evaluated at the same moment in every iteration and run.
	r_back.shaderTime = 1.25f;
}

static void BM_Deform( benchmark::State &state ) {
	R_BenchArrays( (int)state.range( 0 ) );
	for( auto _ : state ) {
		R_DeformVertices();
		benchmark::DoNotOptimize( inVertsArray[17][2] );
	}
	state.SetItemsProcessed( state.iterations() * MAX_ARRAY_VERTS );
}
BENCHMARK( BM_Deform )->Arg( DEFORMV_WAVE )->Arg( DEFORMV_NORMAL )->Arg( DEFORMV_BULGE )->Arg( DEFORMV_MOVE );

static void BM_ModifyColor( benchmark::State &state ) {
	R_BenchArrays( DEFORMV_NONE );
	static shaderfunc_t func = { SHADER_FUNC_SIN, { 0.5f, 0.5f, 0, 1 } };
	static float args[4] = { 0.2f, 0.8f, 1, 1 };
	shaderpass_t pass{};
	pass.flags = GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA;
	pass.rgbgen = { (uint16_t)state.range( 0 ), args, &func };
	pass.alphagen = { (uint16_t)state.range( 1 ), args, &func };
	r_back.overbrightShift = 1;
	for( auto _ : state ) {
		R_ModifyColor( &pass, false, false );
		benchmark::DoNotOptimize( colorArray[5][0] );
	}
	state.SetItemsProcessed( state.iterations() * MAX_ARRAY_VERTS );
}
// The first value of each pair becomes the colour generator, state.range( 0 ), and the second the
// alpha generator, state.range( 1 ).
BENCHMARK( BM_ModifyColor )
	->Args( { RGB_GEN_VERTEX, ALPHA_GEN_VERTEX } )
	->Args( { RGB_GEN_WAVE, ALPHA_GEN_WAVE } )
	->Args( { RGB_GEN_CONST, ALPHA_GEN_DOT } );

static void BM_TCMods( benchmark::State &state ) {
	R_BenchArrays( DEFORMV_NONE );
	tcmod_t mods[3] = {};
	mods[0].type = TC_MOD_ROTATE;
	mods[0].args[0] = 0.1f;
	mods[1].type = TC_MOD_SCROLL;
	mods[1].args[0] = 0.5f;
	mods[2].type = TC_MOD_STRETCH;
	// The wave function's number travels as a float in the argument list; args[3] keeps its zero
	// from the initializer.
	mods[2].args[0] = SHADER_FUNC_SIN;
	mods[2].args[1] = 1;
	mods[2].args[2] = 0.2f;
	mods[2].args[4] = 1;
	shaderpass_t pass{};
	pass.numtcmods = 3;
	pass.tcmods = mods;
	for( auto _ : state ) {
		mat4x4_t m;
		// The matrix starts from identity in every iteration, so the modifiers do not pile up on
		// the previous result; this small cost is part of the time.
		Matrix4_Identity( m );
		R_ApplyTCMods( &pass, m );
		benchmark::DoNotOptimize( m[12] );
	}
}
BENCHMARK( BM_TCMods );
BENCHMARK_MAIN();
