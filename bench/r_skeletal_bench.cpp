// Processor skinning of skeletal meshes: vertices per second through one matrix each (positions
// alone, and with normals and s-vectors), and the blend matrices of a pose.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ref_gl/models/r_model_skeletal.h"

namespace {

// Times processor skinning on random but repeatable data. One shared fixture holds the bone
// matrices, the blends and the vertex arrays; its constructor makes the bones first, then computes
// the blend matrices from them, since half the vertices refer to those. The benchmarks then skin
// from the input arrays into separate output arrays, or recompute the blend matrices alone.
constexpr int kBones = 64;
constexpr int kBlends = 256;
constexpr int kVerts = 4096;

struct SkinFixture {
	// One array holds both kinds of matrix: bones at 0 to 63, blends at 64 to 319. A vertex
	// therefore needs just one index, whichever kind it uses.
	std::vector<mat4x4_t> matrices = std::vector<mat4x4_t>( kBones + kBlends );
	std::vector<skmblend_t> blends = std::vector<skmblend_t>( kBlends );
	std::vector<int> vertexBlends = std::vector<int>( kVerts );
	std::vector<vec4_t> in = std::vector<vec4_t>( kVerts ), normals = std::vector<vec4_t>( kVerts ),
		svecs = std::vector<vec4_t>( kVerts ), out = std::vector<vec4_t>( kVerts ),
		outNormals = std::vector<vec4_t>( kVerts ), outSVecs = std::vector<vec4_t>( kVerts );

	SkinFixture() {
		std::mt19937 rng( 11 );
		std::uniform_real_distribution<float> u( -1, 1 );
		for( int b = 0; b < kBones; b++ ) {
			dualquat_t dq;
			quat_t q = { u( rng ), u( rng ), u( rng ), u( rng ) };
			// A random quaternion is scaled to unit length, because only a unit quaternion stands
			// for a pure rotation.
			const float len = std::sqrt( q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] );
			for( float &c : q )
				c /= len;
			const vec3_t t = { u( rng ) * 10, u( rng ) * 10, u( rng ) * 10 };
			DualQuat_FromQuatAndVector( q, t, dq );
			Matrix_FromDualQuaternion( dq, matrices[b] );
		}
		for( skmblend_t &bl : blends ) {
			for( int k = 0; k < 4; k++ )
				bl.indices[k] = (uint8_t)( rng() % kBones );
			// The weights are bytes that add up to 255, the full weight: 128 + 64 + 63 + 0.
			bl.weights[0] = 128;
			bl.weights[1] = 64;
			bl.weights[2] = 63;
			bl.weights[3] = 0;
		}
		// half the vertices on one bone, half on a blend
		for( int i = 0; i < kVerts; i++ ) {
			// Odd vertices take a bone index from 0 to 63; even ones take 64 plus a blend number,
			// which selects a matrix in the second part of the array.
			vertexBlends[i] = i % 2 ? (int)( rng() % kBones ) : kBones + (int)( rng() % kBlends );
			for( int k = 0; k < 3; k++ ) {
				in[i][k] = u( rng ) * 32;
				normals[i][k] = u( rng );
				svecs[i][k] = u( rng );
			}
			// Positions carry 1 in the fourth component and normals 0, the usual homogeneous form
			// for points and directions.
			in[i][3] = 1;
			normals[i][3] = 0;
			svecs[i][3] = -1;
		}
		// This has to come after the bones and blends are filled and before any skinning, or the
		// even vertices would use matrices that were not yet computed.
		R_SkeletalBlendPoses( kBlends, blends.data(), kBones, matrices.data() );
	}
};

SkinFixture &Fixture() {
	// Built once on first use, outside the timed loops, and shared by all three benchmarks.
	static SkinFixture f;
	return f;
}

void BM_SkinPositions( benchmark::State &state ) {
	SkinFixture &f = Fixture();
	for( auto _ : state ) {
		// The output is a separate array, so every iteration transforms the same input and not its
		// own earlier result.
		R_SkeletalTransformVerts( kVerts, f.vertexBlends.data(), f.matrices.data(), f.in.data(), f.out.data() );
		benchmark::DoNotOptimize( f.out[kVerts - 1][0] );
	}
	state.SetItemsProcessed( state.iterations() * kVerts );
}
BENCHMARK( BM_SkinPositions );

void BM_SkinPositionsNormalsAndSVectors( benchmark::State &state ) {
	SkinFixture &f = Fixture();
	for( auto _ : state ) {
		R_SkeletalTransformVerts( kVerts, f.vertexBlends.data(), f.matrices.data(), f.in.data(), f.out.data() );
		R_SkeletalTransformNormalsAndSVecs( kVerts, f.vertexBlends.data(), f.matrices.data(), f.normals.data(),
			f.outNormals.data(), f.svecs.data(), f.outSVecs.data() );
		benchmark::DoNotOptimize( f.outSVecs[kVerts - 1][0] );
	}
	// A vertex counts once here, although its position, normal and s-vector are all transformed,
	// so the rate compares directly with BM_SkinPositions.
	state.SetItemsProcessed( state.iterations() * kVerts );
}
BENCHMARK( BM_SkinPositionsNormalsAndSVectors );

void BM_BlendMatricesOfAPose( benchmark::State &state ) {
	SkinFixture &f = Fixture();
	for( auto _ : state ) {
		R_SkeletalBlendPoses( kBlends, f.blends.data(), kBones, f.matrices.data() );
		benchmark::DoNotOptimize( f.matrices[kBones][0] );
	}
	// The items here are blend matrices, 256 per iteration, not vertices.
	state.SetItemsProcessed( state.iterations() * kBlends );
}
BENCHMARK( BM_BlendMatricesOfAPose );

}  // namespace

BENCHMARK_MAIN();
