// Frames of the small room at 640 x 480 on Mesa's software GL: without a mirror, with a visible
// mirror on the east wall, and with the bloom asked for by the view with r_bloom off and on.
// Each frame is finished before the next. It needs a display (xvfb-run -a -s "-screen 0
// 800x600x24"); without one it says so and runs nothing.
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <cstdio>
#include <cstdlib>

#include "support/ref_room_env.h"

namespace {

constexpr int kFrameWidth = 640, kFrameHeight = 480;

// The renderer in a window with the room loaded, started once as the GL tests start it.
class BenchRoom : public RefRoomWindow {
public:
	void TestBody() override {}
	using RefRoomWindow::TearDown;
	bool Begin() {
		SetUp();
		return StartRoom( "textures/test/mirror", kFrameWidth, kFrameHeight );
	}
	static void Frame( bool mirror, int flags ) {
		DrawRoom( mirror, flags, kFrameWidth, kFrameHeight );
		qglFinish();
		R_EndFrame();
	}
};

BenchRoom *room;
bool roomFailed;

void RoomFrames( benchmark::State &state, bool mirror, int flags, const char *bloom ) {
	if( !room && !roomFailed ) {
		room = new BenchRoom;
		roomFailed = !room->Begin();
	}
	if( roomFailed ) {
		state.SkipWithError( "no window with the room" );
		return;
	}
	Cvar_ForceSet( "r_bloom", bloom );
	for( int i = 0; i < 3; i++ )  // the first frames build what later frames reuse
		BenchRoom::Frame( mirror, flags );
	for( auto _ : state )
		BenchRoom::Frame( mirror, flags );
	state.counters["width"] = glState.width;
	state.counters["height"] = glState.height;
	Cvar_ForceSet( "r_bloom", "0" );
}

void BM_RoomFrameNoMirror( benchmark::State &state ) { RoomFrames( state, false, 0, "0" ); }
void BM_RoomFrameVisibleMirror( benchmark::State &state ) { RoomFrames( state, true, 0, "0" ); }
void BM_RoomFrameBloomOff( benchmark::State &state ) { RoomFrames( state, false, SCENEFLAG_BLOOM, "0" ); }
void BM_RoomFrameBloomOn( benchmark::State &state ) { RoomFrames( state, false, SCENEFLAG_BLOOM, "1" ); }
BENCHMARK( BM_RoomFrameNoMirror )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_RoomFrameVisibleMirror )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_RoomFrameBloomOff )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_RoomFrameBloomOn )->Unit( benchmark::kMillisecond )->UseRealTime();

}  // namespace

// The window closes and the temporary tree goes.
static void R_BenchStop( void ) {
	if( room ) {
		room->TearDown();
		delete room;
	}
}

int main( int argc, char **argv ) {
	if( !getenv( "DISPLAY" ) ) {
		printf( "no display: run under xvfb-run -a -s \"-screen 0 800x600x24\"; nothing measured\n" );
		return 0;
	}
	return RunBenchmarksThen( argc, argv, R_BenchStop );
}
