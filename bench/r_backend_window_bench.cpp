// One material pass (base, normal and gloss maps over a lightmap, through the material program)
// over the whole of a 640 x 480 window on Mesa's software GL; each frame is finished before the
// next. It needs a display (xvfb-run -a -s "-screen 0 800x600x24"); without one it says so and
// runs nothing.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <cstdio>
#include <cstdlib>

#include "ref_gl/backend/r_backend.h"
#include "support/ref_backend_env.h"
#include "support/ref_window_env.h"

namespace {

constexpr int kWindowWidth = 640, kWindowHeight = 480;

// The renderer in a window, started once as the GL tests start it.
class BenchWindow : public RefWindow {
public:
	void TestBody() override {}
	using RefWindow::BeginFrame;
	using RefWindow::EndFrame;
	using RefWindow::TearDown;
	bool Begin() {
		SetUp();
		return StartVideo( kWindowWidth, kWindowHeight ) == 0;
	}
};

image_t *R_BenchImage( const char *name, int size, uint8_t r, uint8_t g, uint8_t b ) {
	static uint8_t pixels[64 * 64 * 4];
	for( int i = 0; i < size * size; i++ ) {
		const bool odd = ( ( i % size ) / 8 + ( i / size ) / 8 ) & 1;
		pixels[i * 4 + 0] = odd ? r : (uint8_t)( r / 2 );
		pixels[i * 4 + 1] = g;
		pixels[i * 4 + 2] = b;
		pixels[i * 4 + 3] = 255;
	}
	uint8_t *data = pixels;
	return R_LoadPic( name, &data, size, size, IT_NOPICMIP, 4 );
}

BenchWindow *window;

void BM_FullWindowMaterialPass( benchmark::State &state ) {
	if( !window ) {
		window = new BenchWindow;
		if( !window->Begin() || !glConfig.ext.GLSL ) {
			state.SkipWithError( "no window with GLSL" );
			return;
		}
	}
	testsupport::ShareOneLightmap( R_BenchImage( "***bench_lightmap***", 16, 200, 180, 160 ) );

	shaderpass_t pass = testsupport::PlainPass( SHADERPASS_LIGHTMAP | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_REPLACE |
		GLSB_DEPTH_WRITE, R_BenchImage( "***bench_base***", 64, 220, 120, 60 ) );
	pass.program = DEFAULT_GLSL_MATERIAL_PROGRAM;
	pass.program_type = GLSL_PROGRAM_TYPE_MATERIAL;
	pass.images[1] = R_BenchImage( "***bench_normal***", 64, 128, 128, 255 );
	pass.images[2] = R_BenchImage( "***bench_gloss***", 64, 90, 90, 90 );
	shader_t &s = r_shaders[4000];
	s = shader_t{};
	static char name[] = "bench";
	s.name = name;
	s.sort = SHADER_SORT_OPAQUE;
	s.flags = SHADER_MATERIAL | SHADER_LIGHTMAP;
	s.numpasses = 1;
	s.passes = &pass;
	meshbuffer_t mb{};
	mb.shaderkey = 4000;
	mb.infokey = 1;
	mb.sortkey = 1 << 10;  // super light style 0

	const float w = (float)glState.width, h = (float)glState.height;
	vec4_t xyz[4] = { { 0, 0, 0, 1 }, { w, 0, 0, 1 }, { w, h, 0, 1 }, { 0, h, 0, 1 } };
	vec4_t normals[4], svectors[4];
	vec2_t st[4] = { { 0, 0 }, { 4, 0 }, { 4, 3 }, { 0, 3 } }, lmst[4] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	for( int i = 0; i < 4; i++ ) {
		Vector4Set( normals[i], 0, 0, 1, 0 );
		Vector4Set( svectors[i], 1, 0, 0, 1 );
	}
	mesh_t mesh{};
	mesh.numVerts = 4;
	mesh.xyzArray = xyz;
	mesh.normalsArray = normals;
	mesh.sVectorsArray = svectors;
	mesh.stArray = st;
	mesh.lmstArray[0] = lmst;
	const meshfeatures_t features = MF_TRIFAN | MF_NORMALS | MF_SVECTORS | MF_STCOORDS | MF_LMCOORDS;

	int glsl = 0;
	for( auto _ : state ) {
		window->BeginFrame();
		qglClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		testsupport::LoadWindowProjection();
		glState.in2DMode = true;
		R_PushMesh( &mesh, true, features );
		R_RenderMeshBuffer( &mb, nullptr );
		glsl = r_back.glslDrawn;
		glState.in2DMode = false;
		R_BackendCleanUpTextureUnits();
		qglFinish();
		window->EndFrame();
	}
	state.SetItemsProcessed( state.iterations() * glState.width * glState.height );
	state.counters["glsl"] = glsl;
	state.counters["width"] = glState.width;
	state.counters["height"] = glState.height;
	s = shader_t{};
}
BENCHMARK( BM_FullWindowMaterialPass )->Unit( benchmark::kMillisecond )->UseRealTime();

}  // namespace

// The window closes and the temporary tree goes.
static void R_BenchStop( void ) {
	if( window ) {
		window->TearDown();
		delete window;
	}
}

int main( int argc, char **argv ) {
	if( !getenv( "DISPLAY" ) ) {
		printf( "no display: run under xvfb-run -a -s \"-screen 0 800x600x24\"; nothing measured\n" );
		return 0;
	}
	return RunBenchmarksThen( argc, argv, R_BenchStop );
}
