// Frames per second of the client watching a match: the staged dedicated server runs the arena
// with bots on loopback, the client runs in this process, joins it as a spectator, asks to follow
// a bot with "chase" (it reports how many frames did) and draws for the given seconds while it
// records a demo, then plays the demo back with timedemo. For both runs it reports
// the median and the 5th percentile of the frame rate and the client's time per frame split into
// the client game (its view and HUD, less the renderer's share), the renderer's front end, its
// back end (its lists, and the driver's drawing at the frame's end) and the rest of the frame.
//
//   cl_play_bench [seconds=60] [bots=8] [map=foundry] [width=1024] [height=768] [picture-folder]
//
// With a picture folder it saves the last frame there as a screenshot, to see what was drawn.
//
// Run it under a display (xvfb-run -s "-screen 0 1024x768x24"); set LP_NUM_THREADS as wanted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "support/process_runner.h"
#include "support/staged_server.h"

// The renderer's own counters of its last scene (with r_speeds).
extern uint64_t r_front_usec, r_back_usec;

// The client game's view, timed: the link option --wrap sends the screen's call of
// CL_GameModule_RenderView (by its C++ symbol) here.
static uint64_t cgViewUsec;
extern "C" void __real__Z24CL_GameModule_RenderViewf( float stereo_separation );
extern "C" void __wrap__Z24CL_GameModule_RenderViewf( float stereo_separation ) {
	const uint64_t start = Sys_Microseconds();
	__real__Z24CL_GameModule_RenderViewf( stereo_separation );
	cgViewUsec += Sys_Microseconds() - start;
}

// The frame's end, where the driver finishes drawing and swaps the buffers: a software driver
// fills most pixels here, so it is the back end's too.
static uint64_t endFrameUsec;
extern "C" void __real__Z10R_EndFramev( void );
extern "C" void __wrap__Z10R_EndFramev( void ) {
	const uint64_t start = Sys_Microseconds();
	__real__Z10R_EndFramev();
	endFrameUsec += Sys_Microseconds() - start;
}

namespace {

struct FrameCost {
	double ms, cgame, front, back, swap;
};

double Percentile( std::vector<double> values, double p ) {
	if( values.empty() )
		return 0;
	std::sort( values.begin(), values.end() );
	const size_t at = std::min( values.size() - 1, (size_t)( p * (double)( values.size() - 1 ) + 0.5 ) );
	return values[at];
}

}  // namespace

int main( int argc, char **argv ) {
	const int seconds = argc > 1 ? atoi( argv[1] ) : 60;
	const std::string bots = argc > 2 ? argv[2] : "8";
	const std::string map = argc > 3 ? argv[3] : "foundry";
	const std::string width = argc > 4 ? argv[4] : "1024", height = argc > 5 ? argv[5] : "768";
	const std::string pictureFolder = argc > 6 ? argv[6] : "";

	testsupport::TempDir serverHome( "ardvex-play-server" ), clientHome( "ardvex-play-client" );
	const int port = testsupport::FreeUdpPort();
	testsupport::ProcessRunner server;
	// room for the bots and the client
	const std::vector<std::string> serverArgs = { "+set", "sv_maxclients", "16", "+set", "g_numbots", bots };
	if( !server.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, serverArgs, map ),
			testsupport::TestEnvironment( serverHome.Path() ), ARDVEX_STAGE_DIR ) ||
		!server.WaitForOutput( "AI Navigation Initialized", 60000 ) ) {
		fprintf( stderr, "the server did not start: %s\n%s\n", server.Error().c_str(), server.Stdout().c_str() );
		return 1;
	}

	setenv( "HOME", clientHome.Path().c_str(), 1 );
	setenv( "XDG_DATA_HOME", ( clientHome.Path() + "/.local/share" ).c_str(), 1 );
	std::vector<std::string> args = { "ardvex", "+set", "fs_basepath", ARDVEX_STAGE_DIR, "+set", "vid_mode", "-1",
		"+set", "vid_customwidth", width, "+set", "vid_customheight", height, "+set", "vid_fullscreen", "0", "+set",
		"s_module", "0", "+set", "cl_maxfps", "1000", "+set", "r_speeds", "1", "+set", "masterservers", "", "+set", "sv_public", "0", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1",
		"+set", "sv_port", std::to_string( testsupport::FreeUdpPort() ), "+connect",
		"127.0.0.1:" + std::to_string( port ) };
	std::vector<char *> argv2;
	for( std::string &a : args )
		argv2.push_back( a.data() );
	argv2.push_back( nullptr );
	Qcommon_Init( (int)args.size(), argv2.data() );

	unsigned int last = Sys_Milliseconds();
	auto frame = [&last]() {
		unsigned int now = Sys_Milliseconds();
		while( now == last ) {
			Sys_Sleep( 0 );
			now = Sys_Milliseconds();
		}
		Qcommon_Frame( now - last );
		last = now;
	};
	const unsigned int joinStart = Sys_Milliseconds();
	while( cls.state != CLSTATE_ACTIVE ) {
		if( Sys_Milliseconds() - joinStart > 120000 ) {
			fprintf( stderr, "the client never became active\n" );
			return 1;
		}
		frame();
		server.Stdout();
	}
	Cbuf_AddText( "chase\n" );
	for( const unsigned int warm = Sys_Milliseconds(); Sys_Milliseconds() - warm < 5000; )
		frame();

	// The live match is recorded, then the recording is played back with timedemo: both are timed.
	int chasing = 0;
	auto measure = [&]( auto going ) {
		std::vector<FrameCost> frames;
		uint64_t before = Sys_Microseconds(), drained = before;
		while( going() ) {
			cgViewUsec = endFrameUsec = 0;
			r_front_usec = r_back_usec = 0;
			frame();
			const uint64_t after = Sys_Microseconds();
			// a frame that drew no view (the client waits for its next frame time) is not a frame
			if( cgViewUsec && cls.state == CLSTATE_ACTIVE ) {
				const double front = (double)r_front_usec / 1000.0, back = (double)r_back_usec / 1000.0;
				frames.push_back( { (double)( after - before ) / 1000.0, (double)cgViewUsec / 1000.0 - front - back,
					front, back, (double)endFrameUsec / 1000.0 } );
				const snapshot_t *snap = &cl.snapshots[cl.current_snap_num & SNAP_UPDATE_MASK];
				chasing += snap->playerState.POVnum != (unsigned int)cl.playernum + 1;
				before = after;
			} else if( cls.state != CLSTATE_ACTIVE ) {
				before = after;   // loading: the time until the first view is not a frame's
			}
			if( after - drained > 1000000 ) {
				server.Stdout();
				drained = after;
			}
		}
		return frames;
	};
	auto report = []( const char *what, const std::vector<FrameCost> &frames ) {
		std::vector<double> fps, ms, cgame, front, back, swap;
		for( const FrameCost &f : frames ) {
			fps.push_back( 1000.0 / f.ms );
			ms.push_back( f.ms );
			cgame.push_back( f.cgame );
			front.push_back( f.front );
			back.push_back( f.back );
			swap.push_back( f.swap );
		}
		printf( "%s: %zu frames; fps median %.1f, 5th percentile %.1f\n", what, frames.size(), Percentile( fps, 0.5 ),
			Percentile( fps, 0.05 ) );
		const double medianMs = Percentile( ms, 0.5 ), cg = Percentile( cgame, 0.5 ), fe = Percentile( front, 0.5 ),
					 be = Percentile( back, 0.5 ), sw = Percentile( swap, 0.5 );
		printf( "  median ms per frame: %.2f; client game %.2f, renderer front end %.2f, back end %.2f (the lists) + "
				"%.2f (the driver's drawing and the swap at the frame's end), the rest %.2f\n",
			medianMs, cg, fe, be, sw, medianMs - cg - fe - be - sw );
	};

	Cbuf_AddText( "record cl_play_bench\n" );
	const uint64_t liveStart = Sys_Microseconds();
	const std::vector<FrameCost> live = measure( [&] {
		return cls.state == CLSTATE_ACTIVE && Sys_Microseconds() - liveStart < (uint64_t)seconds * 1000000;
	} );
	if( cls.state != CLSTATE_ACTIVE ) {
		fprintf( stderr, "the client left the game\n" );
		return 1;
	}
	const int liveChasing = chasing;
	if( !pictureFolder.empty() ) {
		Cbuf_AddText( "screenshot\n" );
		for( int i = 0; i < 10; i++ )
			frame();
		namespace fs = std::filesystem;
		for( const auto &entry : fs::recursive_directory_iterator( clientHome.Path() ) ) {
			if( entry.path().parent_path().filename() == "screenshots" )
				fs::copy_file( entry.path(), fs::path( pictureFolder ) / entry.path().filename(),
					fs::copy_options::overwrite_existing );
		}
	}
	Cbuf_AddText( "stop\n" );
	frame();
	Cvar_ForceSet( "timedemo", "1" );
	Cbuf_AddText( "demo cl_play_bench\n" );
	for( const unsigned int wait = Sys_Milliseconds(); !cls.demo.playing && Sys_Milliseconds() - wait < 10000; )
		frame();
	const std::vector<FrameCost> played = measure( [] { return cls.demo.playing; } );

	printf( "%s, %s bots, %sx%s, %d s; %d live frames followed a bot\n", map.c_str(), bots.c_str(), width.c_str(),
		height.c_str(), seconds, liveChasing );
	report( "live", live );
	report( "timedemo of the recording", played );
	fflush( stdout );
	server.Write( "quit\n" );
	server.WaitOrKill( 20000 );
	// the engine is not shut down: the process ends here, with its folders removed first
	std::filesystem::remove_all( clientHome.Path() );
	std::filesystem::remove_all( serverHome.Path() );
	_exit( 0 );
}
