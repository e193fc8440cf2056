// Vertex-animated models through a whole scene over the recording GL: 32 entities of a 512-vertex
// model between two frames (culled, added, sorted, interpolated, pushed and rendered by the back
// end), and the same resting at frame 0, drawn from their static buffers. The driver's own work is
// not part of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "ref_gl/r_model.h"
#include "ref_gl/r_scene.h"
#include "support/console_core.h"
#include "support/fake_gl.h"
#include "support/model_writer.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace {

model_t *benchModel;

void R_BenchStart() {
	static std::unique_ptr<testsupport::TempDir> tree;
	if( benchModel )
		return;
	testsupport::StartConsoleCore();
	tree = std::make_unique<testsupport::TempDir>( "ardvex-alias-bench" );
	setenv( "HOME", ( tree->Path() + "/home" ).c_str(), 1 );
	setenv( "XDG_DATA_HOME", ( tree->Path() + "/xdg" ).c_str(), 1 );
	const std::string game = tree->Path() + "/install/basezvr";
	testsupport::WriteFileBytes( game + "/scripts/base.shader",
		"base/plain\n{\n{\nmap base/plain\n}\n}\nmodels/bench\n{\n{\nmap $whiteimage\n}\n}\n" );
	modelwriter::Md3Model m;
	m.frameOrigins = { { 0, 0, 0 }, { 0, 0, 1 } };
	m.tags = { {}, {} };
	m.meshes = { modelwriter::LineMesh( 512, 1000, 2 ) };
	m.meshes[0].skins = { "models/bench" };
	const std::vector<uint8_t> bytes = modelwriter::WriteMd3( m );
	testsupport::WriteFileBytes( game + "/models/bench.md3", std::string( bytes.begin(), bytes.end() ) );
	Cvar_Get( "fs_basepath", ( tree->Path() + "/install" ).c_str(), CVAR_NOSET );
	FS_Init();
	R_Register();
	R_SetDefaultState();
	fakegl::Install( fakegl::FullProfile() );
	glState.width = 640;
	glState.height = 480;
	R_StartWithGL( false );
	benchModel = R_RegisterModel( "models/bench.md3" );
}

void BM_AnimatedEntitiesPerScene( benchmark::State &state ) {
	R_BenchStart();
	const bool animated = state.range( 0 ) != 0;
	refdef_t rd{};
	rd.width = 640;
	rd.height = 480;
	rd.fov_x = 90;
	rd.fov_y = 73.74f;
	VectorSet( rd.viewaxis[0], 1, 0, 0 );
	VectorSet( rd.viewaxis[1], 0, 1, 0 );
	VectorSet( rd.viewaxis[2], 0, 0, 1 );
	rd.rdflags = SCENEFLAG_NOWORLDMODEL;
	constexpr int kEntities = 32;
	int n = 0;
	for( auto _ : state ) {
		R_ClearScene();
		for( int i = 0; i < kEntities; i++ ) {
			entity_t e{};
			e.model = benchModel;
			e.scale = 1;
			e.frame = animated ? 1 : 0;
			e.backlerp = animated ? 0.25f + ( ( n + i ) & 3 ) * 0.125f : 0;
			VectorSet( e.origin, 600 + 20 * i, -200 + 12 * i, 0 );
			VectorSet( e.axis[0], 1, 0, 0 );
			VectorSet( e.axis[1], 0, 1, 0 );
			VectorSet( e.axis[2], 0, 0, 1 );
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
