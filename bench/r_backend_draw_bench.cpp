// Mesh buffers drawn through R_RenderMeshBuffer on the recording GL: a lightmapped world quad
// (base and lightmap passes) copied into the arrays and drawn fixed-function (0), or used in place
// and drawn through the GLSL program of such shaders (1), with the GL calls each buffer makes.
// The recording GL's own bookkeeping is part of the time.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include "ref_gl/backend/r_backend.h"
#include "support/ref_backend_env.h"
#include "support/ref_fake_env.h"

namespace {

// The renderer over the recording GL, started once as the back end's tests start it.
class BenchRenderer : public RefFakeGL {
public:
	void TestBody() override {}
	using RefFakeGL::TearDown;
	void Begin() {
		SetUp();
		StartFull();
	}
};

BenchRenderer *renderer;

void R_BenchStart() {
	if( !renderer ) {
		renderer = new BenchRenderer;
		renderer->Begin();
	}
}

void BM_RenderMeshBuffer( benchmark::State &state ) {
	R_BenchStart();
	const bool hadGLSL = glConfig.ext.GLSL, inPlace = state.range( 0 ) != 0;
	glConfig.ext.GLSL = inPlace && hadGLSL;
	testsupport::ShareOneLightmap( r_whitetexture );

	shaderpass_t passes[2] = { testsupport::PlainPass( SHADERPASS_BLEND_REPLACE, r_whitetexture ),
		testsupport::PlainPass( SHADERPASS_LIGHTMAP | SHADERPASS_BLEND_MODULATE | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO,
			r_whitetexture, TC_GEN_LIGHTMAP ) };
	shader_t &s = r_shaders[4000];
	s = shader_t{};
	static char name[] = "bench";
	s.name = name;
	s.sort = SHADER_SORT_OPAQUE;
	s.numpasses = 2;
	s.passes = passes;
	meshbuffer_t mb{};
	mb.shaderkey = 4000;
	mb.infokey = 1;
	mb.sortkey = 1 << 10;  // super light style 0

	testsupport::CornerQuad quad( 64, 64 );
	mesh_t &mesh = quad.mesh;
	mesh.lmstArray[0] = quad.st;

	fakegl::ClearCalls();
	size_t calls = 0;
	for( auto _ : state ) {
		R_PushMesh( &mesh, inPlace, MF_STCOORDS | MF_LMCOORDS );
		R_RenderMeshBuffer( &mb, nullptr );
		calls += fakegl::Calls().size();
		fakegl::ClearCalls();
	}
	state.SetItemsProcessed( state.iterations() );
	state.counters["gl_calls_per_buffer"] = state.iterations() ? (double)calls / (double)state.iterations() : 0;
	state.counters["glsl"] = r_back.glslDrawn;
	glConfig.ext.GLSL = hadGLSL;
	s = shader_t{};
}
BENCHMARK( BM_RenderMeshBuffer )->Arg( 0 )->Arg( 1 );

}  // namespace

// The renderer stops and the temporary tree goes.
static void R_BenchStop( void ) {
	if( renderer ) {
		renderer->TearDown();
		delete renderer;
	}
}

int main( int argc, char **argv ) {
	return RunBenchmarksThen( argc, argv, R_BenchStop );
}
