// Vertex-animated models through a whole scene over the recording GL: 32 entities of a 512-vertex
// model between two frames (culled, added, sorted, interpolated, pushed and rendered by the back
// end), and the same resting at frame 0, drawn from their static buffers. The driver's own work is
// not part of it.
#include <benchmark/benchmark.h>

#include "ref_gl/models/r_model.h"
#include "support/model_writer.h"
#include "support/ref_bench_env.h"

namespace {

model_t *benchModel;

void R_BenchStart() {
	if( benchModel )
		return;
	modelwriter::Md3Model m;
	m.frameOrigins = { { 0, 0, 0 }, { 0, 0, 1 } };
	m.tags = { {}, {} };
	m.meshes = { modelwriter::LineMesh( 512, 1000, 2 ) };
	m.meshes[0].skins = { "models/bench" };
	const std::vector<uint8_t> bytes = modelwriter::WriteMd3( m );
	testsupport::StartBenchRenderer( "ardvex-alias-bench",
		{ { "scripts/base.shader", "base/plain\n{\n{\nmap base/plain\n}\n}\nmodels/bench\n{\n{\nmap $whiteimage\n}\n}\n" },
			{ "models/bench.md3", std::string( bytes.begin(), bytes.end() ) } } );
	benchModel = R_RegisterModel( "models/bench.md3" );
}

void BM_AnimatedEntitiesPerScene( benchmark::State &state ) {
	R_BenchStart();
	const bool animated = state.range( 0 ) != 0;
	refdef_t rd = testsupport::ForwardView( 640, 480, 73.74f );
	constexpr int kEntities = 32;
	int n = 0;
	for( auto _ : state ) {
		R_ClearScene();
		for( int i = 0; i < kEntities; i++ ) {
			const entity_t e = testsupport::RowEntity( benchModel, i, animated ? 1 : 0,
				animated ? 0.25f + ( ( n + i ) & 3 ) * 0.125f : 0 );
			R_AddEntityToScene( &e );
		}
		R_RenderScene( &rd );
		fakegl::ClearCalls();
		n++;
	}
	R_ClearScene();
	for( int i = 0; i < kEntities; i++ ) {
		entity_t e{};
		e.model = benchModel;
		e.scale = 1;
		VectorSet( e.origin, 600 + 20 * i, -200 + 12 * i, 0 );
		R_AddEntityToScene( &e );
	}
	fakegl::ClearCalls();
	R_RenderScene( &rd );
	state.counters["draws"] = (double)fakegl::CallsOf( "glDrawRangeElementsEXT" ).size() +
		(double)fakegl::CallsOf( "glDrawElements" ).size();
	fakegl::ClearCalls();
	state.SetItemsProcessed( state.iterations() * kEntities );
	state.SetLabel( animated ? "between frames 0 and 1" : "frame 0, static buffers" );
}
BENCHMARK( BM_AnimatedEntitiesPerScene )->Arg( 1 )->Arg( 0 );

}  // namespace
BENCHMARK_MAIN();
