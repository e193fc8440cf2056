// Frame time of a small scene at 640x480 with cg_shadows 0 (none), 2 (planar) and 3 (shadow
// maps): eight boxes over a floor, drawn on the display's GL (run under xvfb-run with Mesa).
#include <benchmark/benchmark.h>

#include "support/ref_shadow_window.h"

namespace {

// The test window of the shadow tests, started by hand outside the test runner.
class ShadowBenchWindow : public RefShadowWindow {
public:
	void TestBody() override {}
	bool Start() {
		SetUp();
		if( IsSkipped() || !getenv( "DISPLAY" ) )
			return false;
		StartScene( true, 640, 480 );
		return glState.width == 640 && r_worldmodel;
	}
	void Stop() { TearDown(); }
	void Frame( const std::vector<std::array<float, 3>> &boxes ) {
		RenderBoxes( boxes );
		qglFinish();
		EndFrame();
	}
};

void BM_ShadowFrame( benchmark::State &state ) {
	if( !getenv( "DISPLAY" ) ) {
		state.SkipWithError( "no display; run under xvfb-run" );
		return;
	}
	ShadowBenchWindow window;
	if( !window.Start() ) {
		state.SkipWithError( "the renderer did not start" );
		return;
	}
	Cvar_Set( "cg_shadows", std::to_string( state.range( 0 ) ).c_str() );
	std::vector<std::array<float, 3>> boxes;
	for( int i = 0; i < 8; i++ )
		boxes.push_back( { -90.0f + 40 * ( i % 4 ), -30.0f + 60 * ( i / 4 ), 0 } );
	window.Frame( boxes );  // programs and depth images are made on the first frame
	for( auto _ : state )
		window.Frame( boxes );
	state.counters["groups"] = r_numShadowGroups;
	window.Stop();
}
BENCHMARK( BM_ShadowFrame )->Arg( 0 )->Arg( 2 )->Arg( 3 )->UseRealTime()->Unit( benchmark::kMillisecond );

} // namespace

BENCHMARK_MAIN();
