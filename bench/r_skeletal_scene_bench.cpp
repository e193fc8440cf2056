// Skeletal models through a whole scene over the recording GL: 32 entities of a 32-bone,
// 2048-vertex model between two frames (culled, added, posed, skinned, pushed and rendered by the
// back end), skinned on the processor, or posed only and skinned by the GLSL program from the
// static buffer. The driver's own work is not part of it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ref_gl/models/r_model.h"
#include "support/model_writer.h"
#include "support/ref_bench_env.h"

namespace {

constexpr int kBones = 32;
constexpr int kVerts = 2048;
constexpr int kEntities = 32;

model_t *cpuModel, *gpuModel;

// A chain of bones bending about up from frame 0 to frame 1; every vertex on two neighbours.
modelwriter::IqmModel BenchModel() {
	modelwriter::IqmModel m;
	for( int i = 0; i < kBones; i++ ) {
		modelwriter::IqmJoint j;
		j.name = "b" + std::to_string( i );
		j.parent = i - 1;
		j.translate = { i ? 4.0f : 0.0f, 0, 0 };
		m.joints.push_back( j );
		modelwriter::IqmPose p;
		p.mask = 0x20 | 0x40;  // rotate z, w
		p.offset = { j.translate[0], 0, 0, 0, 0, 0, -1, 1, 1, 1 };
		p.scale[5] = -0.05f;
		p.scale[6] = 1 - std::sqrt( 1 - 0.05f * 0.05f );
		m.poses.push_back( p );
	}
	m.frames = { std::vector<uint16_t>( 2 * kBones, 0 ), std::vector<uint16_t>( 2 * kBones, 1 ) };
	modelwriter::IqmBounds b;
	b.mins = { -8, -64, -8 };
	b.maxs = { 132, 64, 8 };
	b.radius = 150;
	m.bounds = { b, b };
	for( int i = 0; i < kVerts; i++ ) {
		modelwriter::IqmVertex v;
		const int bone = i % kBones;
		v.position = { 4.0f * bone + 2, (float)( i % 7 ) - 3, (float)( i % 5 ) - 2 };
		v.indices = { (uint8_t)bone, (uint8_t)( ( bone + 1 ) % kBones ), 0, 0 };
		v.weights = { 170, 85, 0, 0 };
		m.vertices.push_back( v );
	}
	for( uint32_t i = 0; i + 2 < kVerts; i += 3 )
		m.triangles.push_back( { i, i + 1, i + 2 } );
	modelwriter::IqmMesh mesh;
	mesh.material = "models/skelbench";
	mesh.numVertexes = kVerts;
	mesh.numTriangles = (uint32_t)m.triangles.size();
	m.meshes = { mesh };
	return m;
}

void R_BenchStart() {
	if( cpuModel )
		return;
	const std::vector<uint8_t> bytes = modelwriter::WriteIqm( BenchModel() );
	const std::string model( bytes.begin(), bytes.end() );
	testsupport::StartBenchRenderer( "ardvex-skeletal-bench",
		{ { "scripts/base.shader", "base/plain\n{\n{\nmap base/plain\n}\n}\nmodels/skelbench\n{\n{\nmap $whiteimage\n}\n}\n" },
			{ "models/cpu.iqm", model }, { "models/gpu.iqm", model } } );
	gpuModel = R_RegisterModel( "models/gpu.iqm" );
	// without GLSL bones the loader makes no static buffer, so every draw skins on the processor
	const int maxBones = glConfig.maxGLSLBones;
	glConfig.maxGLSLBones = 0;
	cpuModel = R_RegisterModel( "models/cpu.iqm" );
	glConfig.maxGLSLBones = maxBones;
}

void BM_PosedSkeletalEntitiesPerScene( benchmark::State &state ) {
	R_BenchStart();
	model_t *mod = state.range( 0 ) ? gpuModel : cpuModel;
	refdef_t rd = testsupport::ForwardView( 640, 480, 73.74f );
	int n = 0;
	for( auto _ : state ) {
		R_ClearScene();
		for( int i = 0; i < kEntities; i++ ) {
			const entity_t e = testsupport::RowEntity( mod, i, 1, 0.25f + ( ( n + i ) & 3 ) * 0.125f );
			R_AddEntityToScene( &e );
		}
		R_RenderScene( &rd );
		fakegl::ClearCalls();
		n++;
	}
	state.counters["meshes"] = r_worldlist.num_opaque_meshes;
	state.counters["static buffer"] = r_worldlist.num_opaque_meshes && r_worldlist.meshbuffer_opaque[0].vboIndex;
	state.SetItemsProcessed( state.iterations() * kEntities );
	state.counters["vertices/s"] =
		benchmark::Counter( (double)state.iterations() * kEntities * kVerts, benchmark::Counter::kIsRate );
	state.SetLabel( state.range( 0 ) ? "GLSL skinning (poses only)" : "processor skinning" );
}
BENCHMARK( BM_PosedSkeletalEntitiesPerScene )->Arg( 0 )->Arg( 1 );

}  // namespace
BENCHMARK_MAIN();
