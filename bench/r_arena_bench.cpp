// The benchmark arena drawn along its path of views at 1024 x 768, and the shipped arena
// (maps/foundry.bsp) from each of its spawn points looking round in eight directions, frame
// after frame as the client draws them (no forced clear, each frame finished and swapped), on
// Mesa's software GL:
//   xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=1
//     bench/r_arena_bench [foundry] [cvar=value]...
// Figures per sweep of the views: frames per second (median and 5th percentile of the frames, by
// the clock and by the process's CPU time, which a machine busy with other work disturbs less),
// draw calls, GL state changes, uniform uploads and vertices per frame from the renderer's own
// counters, the shares of the frame taken by the front end (set-up, leaf marking, world walk,
// entities, sorting), the back end (GL set-up, clear, drawing the lists), the wait for the
// driver to finish and the swap, and the overdraw: the fragments that passed the depth test per
// pixel of the view, counted by an occlusion query in a sweep of its own before the timed ones
// (the counting changes the driver's code for the pixels). Without a display it says so and
// measures nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ref_gl/backend/r_backend.h"
#include "support/map_writer.h"
#include "support/ref_arena_env.h"

namespace {

// Named apart from the test fixture's own window size, which its members would otherwise see.
constexpr int kViewWidth = 1024, kViewHeight = 768, kPathViews = 96;

class BenchArena : public RefArenaWindow {
public:
	bool Start( bool shipped ) {
		SetUp();
		if( IsSkipped() || HasFailure() )
			return false;
		if( shipped )
			StartShippedMap( mapwriter::FOUNDRY_MAP_PATH, kViewWidth, kViewHeight );
		else
			StartArena( kViewWidth, kViewHeight );
		return !HasFailure();
	}
	void Stop() { TearDown(); }
	void TestBody() override {}
	using RefArenaWindow::ArenaRefdef;
	using RefArenaWindow::DrawScene;
	using RefWorldWindow::ViewFrom;
};

struct Frame {
	double ms, cpuMs, frontMs, backMs, finishMs, swapMs;
	unsigned int draws, states, uniforms, verts, tris, surfaces;
};

// The CPU time of the whole process (the driver's rasteriser threads with it), in milliseconds:
// on a machine busy with other work it counts the frame's own work where the clock would count
// the waits for a core as well.
double ProcessCpuMs() {
	timespec t;
	clock_gettime( CLOCK_PROCESS_CPUTIME_ID, &t );
	return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

double Since( std::chrono::steady_clock::time_point t ) {
	return std::chrono::duration<double, std::milli>( std::chrono::steady_clock::now() - t ).count();
}

Frame DrawFrame( const refdef_t &rd ) {
	Frame f{};
	const auto start = std::chrono::steady_clock::now();
	const double cpuStart = ProcessCpuMs();
	BenchArena::DrawScene( rd, false );
	f.surfaces = (unsigned int)c_brush_polys;
	f.draws = r_backacc.frameDraws;
	f.verts = r_backacc.frameVerts;
	f.tris = r_backacc.frameTris;
	f.states = r_glcounters.stateChanges;
	f.uniforms = r_glcounters.uniforms;
	f.frontMs = r_front_usec / 1000.0;
	f.backMs = r_back_usec / 1000.0;
	const auto drawn = std::chrono::steady_clock::now();
	qglFinish();
	f.finishMs = Since( drawn );
	const auto finished = std::chrono::steady_clock::now();
	R_EndFrame();
	f.swapMs = Since( finished );
	f.ms = Since( start );
	f.cpuMs = ProcessCpuMs() - cpuStart;
	return f;
}

// The fragments of a frame that passed the depth test, per pixel of the view; 0 without queries.
double FragmentsPerPixel( const refdef_t &rd ) {
	if( !glConfig.ext.occlusion_query )
		return 0;
	GLuint query = 0;
	qglGenQueriesARB( 1, &query );
	qglBeginQueryARB( GL_SAMPLES_PASSED_ARB, query );
	BenchArena::DrawScene( rd, false );
	qglEndQueryARB( GL_SAMPLES_PASSED_ARB );
	GLuint samples = 0;
	qglGetQueryObjectuivARB( query, GL_QUERY_RESULT_ARB, &samples );
	qglDeleteQueriesARB( 1, &query );
	R_EndFrame();
	return (double)samples / ( (double)rd.width * rd.height );
}

// The value below which the given fraction of the sorted values lies.
double Percentile( std::vector<double> v, double fraction ) {
	std::sort( v.begin(), v.end() );
	const size_t i = std::min( v.size() - 1, (size_t)( fraction * (double)( v.size() - 1 ) + 0.5 ) );
	return v[i];
}

void RunViews( benchmark::State &state, const std::vector<refdef_t> &views ) {
	Cvar_ForceSet( "r_speeds", "1" );
	for( const refdef_t &rd : views )  // programs built, images resident, the warm-up view done
		DrawFrame( rd );
	std::vector<double> overdraw;
	for( const refdef_t &rd : views )
		overdraw.push_back( FragmentsPerPixel( rd ) );
	for( const refdef_t &rd : views )  // the driver's code for pixels without counting
		DrawFrame( rd );

	std::vector<Frame> frames;
	for( auto _ : state )
		for( const refdef_t &rd : views )
			frames.push_back( DrawFrame( rd ) );
	Cvar_ForceSet( "r_speeds", "0" );

	std::vector<double> fps, cpuFps;
	Frame sum{};
	for( const Frame &f : frames ) {
		fps.push_back( 1000.0 / f.ms );
		cpuFps.push_back( 1000.0 / std::max( f.cpuMs, 0.001 ) );
		sum.ms += f.ms;
		sum.frontMs += f.frontMs;
		sum.backMs += f.backMs;
		sum.finishMs += f.finishMs;
		sum.swapMs += f.swapMs;
		sum.draws += f.draws;
		sum.states += f.states;
		sum.uniforms += f.uniforms;
		sum.verts += f.verts;
		sum.tris += f.tris;
		sum.surfaces += f.surfaces;
	}
	const double n = (double)frames.size();
	state.counters["fps_median"] = Percentile( fps, 0.5 );
	state.counters["fps_p5"] = Percentile( fps, 0.05 );
	state.counters["cpu_fps_median"] = Percentile( cpuFps, 0.5 );
	state.counters["cpu_fps_p5"] = Percentile( cpuFps, 0.05 );
	state.counters["draws"] = sum.draws / n;
	state.counters["states"] = sum.states / n;
	state.counters["uniforms"] = sum.uniforms / n;
	state.counters["verts"] = sum.verts / n;
	state.counters["tris"] = sum.tris / n;
	state.counters["surfaces"] = sum.surfaces / n;
	state.counters["map_surfaces"] = R_WorldSurfaceCount();
	state.counters["front_pct"] = 100 * sum.frontMs / sum.ms;
	state.counters["back_pct"] = 100 * sum.backMs / sum.ms;
	state.counters["finish_pct"] = 100 * sum.finishMs / sum.ms;
	state.counters["swap_pct"] = 100 * sum.swapMs / sum.ms;
	state.counters["front_ms"] = sum.frontMs / n;
	state.counters["back_ms"] = sum.backMs / n;
	double overdrawSum = 0;
	for( double o : overdraw )
		overdrawSum += o;
	state.counters["overdraw_mean"] = overdrawSum / (double)overdraw.size();
	state.counters["overdraw_max"] = *std::max_element( overdraw.begin(), overdraw.end() );
}

void BM_ArenaPath1024x768( benchmark::State &state ) {
	const std::vector<testsupport::ArenaView> path = testsupport::ArenaPath( kPathViews );
	std::vector<refdef_t> views;
	for( int v = 0; v < kPathViews; v++ )
		views.push_back( BenchArena::ArenaRefdef( path[(size_t)v], v, kViewWidth, kViewHeight ) );
	RunViews( state, views );
}

// The shipped arena's spawn points at eye height, each looking round in steps of 45 degrees.
void BM_FoundrySpawns1024x768( benchmark::State &state ) {
	std::vector<refdef_t> views;
	int index = 0;
	for( const mapwriter::FoundrySpawn &spawn : mapwriter::FoundrySpawns() ) {
		const mapwriter::Vec3 &s = spawn.origin;
		for( int step = 0; step < 8; step++, index++ ) {
			const float yaw = (float)( step * M_PI / 4 );
			const vec3_t origin = { s[0], s[1], s[2] + 6 }, forward = { cosf( yaw ), sinf( yaw ), 0 },
						 left = { -sinf( yaw ), cosf( yaw ), 0 };
			refdef_t rd = BenchArena::ViewFrom( origin, forward, left, kViewWidth, kViewHeight );
			rd.time = 1000 + 120 * (unsigned)index;
			rd.rdflags |= SCENEFLAG_NOFOVADJUST;
			views.push_back( rd );
		}
	}
	RunViews( state, views );
}

}  // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	// one map per run: "foundry" as the first argument draws the shipped arena instead of the
	// benchmark's; arguments name=value set cvars for the run (r_lightmap=1 and the like)
	const bool shipped = argc > 1 && !strcmp( argv[1], "foundry" );
	if( !getenv( "DISPLAY" ) ) {
		printf( "r_arena_bench: no display: run under xvfb-run -a -s \"-screen 0 1024x768x24 -noreset\"; nothing measured\n" );
		return 0;
	}
	BenchArena bench;
	if( !bench.Start( shipped ) ) {
		fprintf( stderr, "r_arena_bench: no %ix%i window (the screen must be at least that size)\n", kViewWidth, kViewHeight );
		bench.Stop();
		return 0;
	}
	for( int i = 1; i < argc; i++ ) {
		const std::string arg = argv[i];
		const size_t eq = arg.find( '=' );
		if( eq != std::string::npos && eq > 0 )
			Cvar_ForceSet( arg.substr( 0, eq ).c_str(), arg.substr( eq + 1 ).c_str() );
	}
	benchmark::RegisterBenchmark( shipped ? "BM_FoundrySpawns1024x768" : "BM_ArenaPath1024x768",
		shipped ? BM_FoundrySpawns1024x768 : BM_ArenaPath1024x768 )
		->Unit( benchmark::kMillisecond )
		->UseRealTime()
		->Iterations( 2 );
	benchmark::RunSpecifiedBenchmarks();
	bench.Stop();
	return 0;
}
