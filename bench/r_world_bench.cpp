// The world of the shipped map under a display (run it under xvfb-run with a screen of at least
// 640x480): the leaf marking and world walk of one view into the draw list, and whole frames of
// halls.bsp at 640x480 through the real back end, each ended with glFinish.
#include <benchmark/benchmark.h>

#include "support/ref_world_window_env.h"

namespace {

constexpr int kBenchWidth = 640, kBenchHeight = 480;

// The test fixture's set-up and tear-down, driven by hand.
class BenchWorld : public RefWorldWindow {
public:
	bool Start() {
		SetUp();
		if( IsSkipped() || HasFailure() )
			return false;
		StartShippedWorld( kBenchWidth, kBenchHeight );
		return !HasFailure();
	}
	void Stop() { TearDown(); }
	void TestBody() override {}
	using RefWorldWindow::ViewFrom;
};

// Views along a fixed path: the west hall looking north and east, the east hall looking west.
refdef_t PathView( int step ) {
	static const float path[][6] = {
		{ -300, -200, 64, 0, 1, 0 },
		{ -400, 0, 64, 1, 0, 0 },
		{ -100, 150, 96, 0.7071f, -0.7071f, 0 },
		{ 400, 100, 64, -1, 0, 0 },
	};
	const float *p = path[step % 4];
	const vec3_t origin = { p[0], p[1], p[2] }, forward = { p[3], p[4], p[5] };
	vec3_t left = { -forward[1], forward[0], 0 };
	return BenchWorld::ViewFrom( origin, forward, left, kBenchWidth, kBenchHeight );
}


void BM_WorldWalkPerView( benchmark::State &state ) {
	int step = 0;
	for( auto _ : state ) {
		// the view as R_RenderScene leaves it, then the marking and the walk alone
		testsupport::SetUpWorldView( PathView( step++ ) );
		r_oldviewcluster = -1;
		R_MarkLeaves();
		R_DrawWorld();
		benchmark::DoNotOptimize( ri.meshlist->num_opaque_meshes );
	}
	state.counters["leafs"] = c_world_leafs;
	state.counters["surfaces"] = c_brush_polys;
}

void BM_FrameOfHalls640x480( benchmark::State &state ) {
	int step = 0;
	for( auto _ : state ) {
		const refdef_t rd = PathView( step++ );
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		R_RenderScene( &rd );
		qglFinish();
		R_EndFrame();
	}
	state.counters["fps"] = benchmark::Counter( (double)state.iterations(), benchmark::Counter::kIsRate );
}

} // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	BenchWorld bench;
	if( !bench.Start() ) {
		fprintf( stderr, "r_world_bench: needs a display (run it under xvfb-run with a 640x480 screen)\n" );
		return 0;
	}
	benchmark::RegisterBenchmark( "BM_WorldWalkPerView", BM_WorldWalkPerView );
	benchmark::RegisterBenchmark( "BM_FrameOfHalls640x480", BM_FrameOfHalls640x480 )->Unit( benchmark::kMillisecond )->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	bench.Stop();
	return 0;
}
