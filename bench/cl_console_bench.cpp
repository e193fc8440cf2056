// The dropped console over the whole of a 640 x 480 window on Mesa's software GL: the background,
// the rows of a full scroll-back in the shipped console font and the input line, one frame each,
// finished before the next; beside it the empty frame it costs on top of. It needs a display
// (xvfb-run -a -s "-screen 0 800x600x24"); without one it says so and runs nothing.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <cstdio>
#include <cstdlib>

#include "client/cl_local.h"
#include "support/ref_window_env.h"
#include "support/shipped_fonts.h"

// The renderer's frame bracket (ref_gl/r_scene.h, whose game definitions clash with the client's).
void R_BeginFrame( float cameraSeparation, int forceClear );
void R_EndFrame( void );

namespace {

constexpr int kWindowWidth = 640, kWindowHeight = 480;

class BenchWindow : public RefWindow {
public:
	void TestBody() override {}
	using RefWindow::TearDown;
	bool Begin() {
		SetUp();
		const std::string shipped = ARDVEX_SOURCE_DIR "/basezvr/";
		for( const char *name : { "fonts/bitstream_10.tga", "fonts/bitstream_10.afd", "fonts/bitstream_12.tga",
				 "fonts/bitstream_12.afd", "fonts/hemihead_22.tga", "fonts/hemihead_22.afd", "gfx/ui/console.tga" } )
			PutGameFile( name, testsupport::ReadFileBytes( shipped + name ) );
		if( StartVideo( kWindowWidth, kWindowHeight ) != 0 )
			return false;
		cls.state = CLSTATE_DISCONNECTED;
		cls.key_dest = KEYDEST_CONSOLE;
		Con_Init();
		SCR_RegisterConsoleMedia();
		for( int i = 0; i < 500; i++ )
			Con_Print( va( "^%d%03d the quick brown fox jumps over the lazy dog, ^7then rests a while\n", i % 10, i ) );
		for( const char *p = "bind mouse1 +attack"; *p; p++ )
			Con_CharEvent( *p );
		return cls.fontSystemSmall != nullptr;
	}
	void End() {
		SCR_ShutDownConsoleMedia();
		Con_Shutdown();
		TearDown();
	}
};

BenchWindow *window;

bool Ready( benchmark::State &state ) {
	if( !window ) {
		window = new BenchWindow;
		if( !window->Begin() ) {
			state.SkipWithError( "no window or no console font" );
			return false;
		}
	}
	return true;
}

void BM_EmptyFrame( benchmark::State &state ) {
	if( !Ready( state ) )
		return;
	for( auto _ : state ) {
		R_BeginFrame( 0, 1 );
		qglFinish();
		R_EndFrame();
	}
}
BENCHMARK( BM_EmptyFrame )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_FullConsoleFrame( benchmark::State &state ) {
	if( !Ready( state ) )
		return;
	for( auto _ : state ) {
		R_BeginFrame( 0, 1 );
		Con_DrawConsole( 1.0f );
		qglFinish();
		R_EndFrame();
	}
	const int h = (int)SCR_strHeight( cls.fontSystemSmall );
	state.counters["rows"] = ( kWindowHeight - h - 14 ) / h;
	state.counters["width"] = viddef.width;
	state.counters["height"] = viddef.height;
}
BENCHMARK( BM_FullConsoleFrame )->Unit( benchmark::kMillisecond )->UseRealTime();

}  // namespace

static void CL_BenchStop( void ) {
	if( window ) {
		window->End();
		delete window;
	}
}

int main( int argc, char **argv ) {
	if( !getenv( "DISPLAY" ) ) {
		printf( "no display: run under xvfb-run -a -s \"-screen 0 800x600x24\"; nothing measured\n" );
		return 0;
	}
	return RunBenchmarksThen( argc, argv, CL_BenchStop );
}
