// Hot paths of the shared maths: box-against-plane classification and dual-quaternion blending.
#include <benchmark/benchmark.h>

#include <vector>

#include "gameshared/q_shared.h"

// A fixed spread of boxes and planes of every signbits value.
struct BoxPlaneSet {
	// Plane i belongs with the six floats starting at boxes[i * 6].
	std::vector<plane_t> planes;
	std::vector<float> boxes; // mins then maxs, six floats a box
	BoxPlaneSet() {
		int seed = 1;
		const auto rnd = [&]() { return ( Q_rand( &seed ) - 16384 ) / 64.0f; };
		// The count must stay a power of two and match the mask of 1023 in BM_BoxOnPlaneSide.
		for( int i = 0; i < 1024; i++ ) {
			plane_t p = {};
			VectorSet( p.normal, rnd(), rnd(), rnd() );
			VectorNormalize( p.normal );
			p.dist = rnd();
			// The sign bits are derived from the normal, so this has to follow the last change to
			// it.
			CategorizePlane( &p );
			planes.push_back( p );
			vec3_t mins, maxs, a = { rnd(), rnd(), rnd() }, b = { rnd(), rnd(), rnd() };
			// The two random corners come in no order. Growing empty bounds by both gives mins no
			// greater than maxs on each axis: x values of 5 and -3 become -3 and 5.
			ClearBounds( mins, maxs );
			AddPointToBounds( a, mins, maxs );
			AddPointToBounds( b, mins, maxs );
			boxes.insert( boxes.end(), { mins[0], mins[1], mins[2], maxs[0], maxs[1], maxs[2] } );
		}
	}
};

static void BM_BoxOnPlaneSide( benchmark::State &state ) {
	// Static, so that the set is built once, on the first call, and not again for each trial run.
	static const BoxPlaneSet set;
	size_t i = 0;
	for( auto _ : state ) {
		const float *box = &set.boxes[i * 6];
		benchmark::DoNotOptimize( BoxOnPlaneSide( box, box + 3, &set.planes[i] ) );
		// Steps through the set and wraps from 1023 to 0, so that successive calls meet different
		// signs and distances.
		i = ( i + 1 ) & 1023;
	}
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( BM_BoxOnPlaneSide );

// Two bone poses, as a skeletal model blends them between frames.
static void MakePoses( std::vector<float> &a, std::vector<float> &b, int bones ) {
	a.resize( (size_t)bones * 8 );
	b.resize( (size_t)bones * 8 );
	for( int i = 0; i < bones; i++ ) {
		// Bone 2, for example, turns from (6, 14, 22) to (26, -1, 27). Both poses share the
		// translation t, so only the rotation differs between them.
		const vec3_t angA = { i * 3.0f, i * 7.0f, i * 11.0f }, angB = { i * 3.0f + 20, i * 7.0f - 15, i * 11.0f + 5 };
		const vec3_t t = { (float)i, 2.0f * i, -1.0f * i };
		DualQuat_FromAnglesAndVector( angA, t, &a[(size_t)i * 8] );
		DualQuat_FromAnglesAndVector( angB, t, &b[(size_t)i * 8] );
	}
}

static void BM_DualQuatLerp( benchmark::State &state ) {
	const int bones = (int)state.range( 0 );
	std::vector<float> a, b, out( (size_t)bones * 8 );
	MakePoses( a, b, bones );
	float t = 0.3f;
	for( auto _ : state ) {
		for( int i = 0; i < bones; i++ )
			DualQuat_Lerp( &a[(size_t)i * 8], &b[(size_t)i * 8], t, &out[(size_t)i * 8] );
		benchmark::DoNotOptimize( out.data() );
		// Makes the compiler treat the results as read by others, so it cannot drop or merge
		// passes that repeat the same inputs.
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed( state.iterations() * bones );
}
BENCHMARK( BM_DualQuatLerp )->Arg( 64 );

// Blend, then concatenate with the parent bone and normalise: a skinning pose per frame.
static void BM_DualQuatBlendAndConcat( benchmark::State &state ) {
	const int bones = (int)state.range( 0 );
	std::vector<float> a, b, local( (size_t)bones * 8 ), world( (size_t)bones * 8 );
	MakePoses( a, b, bones );
	for( auto _ : state ) {
		for( int i = 0; i < bones; i++ ) {
			float *l = &local[(size_t)i * 8], *w = &world[(size_t)i * 8];
			DualQuat_Lerp( &a[(size_t)i * 8], &b[(size_t)i * 8], 0.6f, l );
			// A linear blend of unit quaternions is in general not of unit length. Normalising
			// before the product keeps that error from building up along the chain.
			DualQuat_Normalize( l );
			// The bones form one chain in which each bone's parent is the one before it. The loop
			// must therefore run upwards, so that world[i - 1] is finished when bone i needs it,
			// and bone 0 has no parent to multiply by.
			if( i == 0 )
				DualQuat_Copy( l, w );
			else
				DualQuat_Multiply( &world[(size_t)( i - 1 ) * 8], l, w );
		}
		benchmark::DoNotOptimize( world.data() );
		benchmark::ClobberMemory();
	}
	// An item is one bone, not one whole pose.
	state.SetItemsProcessed( state.iterations() * bones );
}
BENCHMARK( BM_DualQuatBlendAndConcat )->Arg( 64 );

BENCHMARK_MAIN();
