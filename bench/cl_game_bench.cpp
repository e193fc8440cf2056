// Frames of the player's view through the client game bridge and our client game layer, on
// Mesa's software GL at 640x480 in the shipped map's west hall: with no other entity, and with 64
// small moving models in view (a new snapshot every frame, each model moved). Each frame is
// finished before the next; the median and 95th percentile of the frame times are counters. Run
// it under xvfb-run with a screen of at least 640x480.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "support/client_game_driver.h"
#include "support/model_writer.h"
#include "support/ref_world_window_env.h"
#include "support/zip_writer.h"

namespace {

constexpr int kBenchWidth = 640, kBenchHeight = 480;

// A cube of side 16 units, one frame, as a vertex-animated model file.
std::string CubeModel() {
	modelwriter::Md3Model m;
	m.frameOrigins = { { 0, 0, 0 } };
	m.tags = { {} };
	modelwriter::Md3Mesh mesh;
	mesh.skins = { "models/cube" };
	std::vector<modelwriter::Md3Vertex> verts;
	for( int i = 0; i < 8; i++ ) {
		modelwriter::Md3Vertex v;
		v.x = (int16_t)( ( i & 1 ? 8 : -8 ) * 64 );
		v.y = (int16_t)( ( i & 2 ? 8 : -8 ) * 64 );
		v.z = (int16_t)( ( i & 4 ? 8 : -8 ) * 64 );
		verts.push_back( v );
		mesh.st.push_back( { (float)( i & 1 ), (float)( ( i >> 1 ) & 1 ) } );
	}
	mesh.frames = { verts };
	mesh.triangles = { { 0, 2, 1 }, { 1, 2, 3 }, { 4, 5, 6 }, { 5, 7, 6 }, { 0, 1, 4 }, { 1, 5, 4 },
		{ 2, 6, 3 }, { 3, 6, 7 }, { 0, 4, 2 }, { 2, 4, 6 }, { 1, 3, 5 }, { 3, 7, 5 } };
	m.meshes = { mesh };
	const std::vector<uint8_t> bytes = modelwriter::WriteMd3( m );
	return std::string( bytes.begin(), bytes.end() );
}

class BenchClientGame : public RefWorldWindow {
public:
	bool Start() {
		SetUp();
		if( IsSkipped() || HasFailure() )
			return false;
		PutGameFile( "cgame_x86_64.so",
			testsupport::ReadFileBytes( std::string( ARDVEX_STAGE_DIR ) + "/basezvr/cgame_x86_64.so" ) );
		PutGameFile( "models/cube.md3", CubeModel() );
		StartShippedWorld( kBenchWidth, kBenchHeight );
		if( HasFailure() )
			return false;
		driver = std::make_unique<testsupport::ClientGameDriver>( cms_, kBenchWidth, kBenchHeight );
		driver->SetWorldModel( "maps/halls.bsp" );
		driver->SetModel( 1, "*1" );
		driver->SetModel( 2, "models/cube.md3" );
		R_BeginRegistration();
		const bool loaded = driver->LoadModule();
		R_EndRegistration();
		return loaded;
	}
	void Stop() {
		driver.reset();
		TearDown();
	}
	void TestBody() override {}
	std::unique_ptr<testsupport::ClientGameDriver> driver;
};

BenchClientGame *bench;

void BM_ClientGameFrame640x480( benchmark::State &state ) {
	const int models = (int)state.range( 0 );
	const testsupport::DriverPlayer player = { { -300, -200, 40 }, 24, 90, 1, { 0, 16384, 0 }, {}, {} };
	std::vector<double> frameMs;
	unsigned int serverTime = 1000;
	for( auto _ : state ) {
		std::vector<testsupport::DriverEntity> entities = { { 1, 2, { -300, -200, 40 } } };
		for( int i = 0; i < models; i++ ) {
			const float phase = (float)serverTime * 0.002f + (float)i;
			testsupport::DriverEntity e = { 10 + i, 2,
				{ -380.0f + 20.0f * (float)( i % 8 ) + 8.0f * std::sin( phase ), -60.0f + 20.0f * (float)( i / 8 ),
					48.0f + 8.0f * std::cos( phase ) } };
			entities.push_back( e );
		}
		const auto start = std::chrono::steady_clock::now();
		bench->driver->NewSnapshot( serverTime, player, entities );
		R_BeginFrame( 0, 1 );
		bench->driver->RenderView( serverTime );
		qglFinish();
		R_EndFrame();
		frameMs.push_back( std::chrono::duration<double, std::milli>( std::chrono::steady_clock::now() - start ).count() );
		serverTime += 16;
	}
	std::sort( frameMs.begin(), frameMs.end() );
	if( !frameMs.empty() ) {
		state.counters["median_ms"] = frameMs[frameMs.size() / 2];
		state.counters["p95_ms"] = frameMs[std::min( frameMs.size() - 1, frameMs.size() * 95 / 100 )];
	}
	state.counters["entities"] = r_numEntities;
}

}  // namespace

int main( int argc, char **argv ) {
	benchmark::Initialize( &argc, argv );
	bench = new BenchClientGame;
	if( !bench->Start() ) {
		fprintf( stderr, "cl_game_bench: needs a display (run it under xvfb-run with a 640x480 screen)\n" );
		return 0;
	}
	benchmark::RegisterBenchmark( "BM_ClientGameFrame640x480", BM_ClientGameFrame640x480 )
		->Arg( 0 )
		->Arg( 64 )
		->Unit( benchmark::kMillisecond )
		->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	bench->Stop();
	delete bench;
	return 0;
}
