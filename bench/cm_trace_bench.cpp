// Traces per second on the shipped map: point traces, player-box traces, position tests and
// point contents over a fixed set of paths through both halls.
#include <vector>

#include <benchmark/benchmark.h>

#include "qcommon/collision/cm_local.h"
#include "support/map_writer.h"

namespace {

// Holds the loaded map and 1024 paths that every benchmark here shares, so their rates come from
// the same geometry and segments.
struct BenchMap {
	cmodel_state_t *cms;
	std::vector<uint8_t> bytes;
	std::vector<std::array<float, 6>> paths;  // start, end

	BenchMap() {
		Memory_Init();
		cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" );
		cms = CM_New( nullptr );
		bytes = mapwriter::WriteMap( mapwriter::PatchMap() );
		Q_strncpyz( cms->name, "maps/bench.bsp", sizeof( cms->name ) );
		unsigned checksum;
		CM_LoadMapBuffer( cms, bytes.data(), bytes.size(), &checksum );
		uint32_t seed = 1;
		// The seed wraps modulo 2^32, and its top 24 bits, which a float holds exactly, give a
		// fraction below 1. From seed 1 the first state is 1015568748, the fraction about 0.2365,
		// and next( -500, 500 ) about -263.5.
		auto next = [&seed]( float lo, float hi ) {
			seed = seed * 1664525u + 1013904223u;
			return lo + ( hi - lo ) * (float)( seed >> 8 ) / (float)( 1u << 24 );
		};
		for( int i = 0; i < 1024; i++ ) {
			// Braces evaluate left to right, so each path draws its six numbers in a fixed order
			// and repeats from run to run.
			paths.push_back( { next( -500, 500 ), next( -240, 240 ), next( 30, 220 ),
				next( -600, 600 ), next( -300, 300 ), next( -40, 300 ) } );
		}
	}
};

BenchMap &Map() {
	// Built on the first call, which each benchmark makes before its timed loop, so loading is not
	// measured.
	static BenchMap map;
	return map;
}

void RunTraces( benchmark::State &state, const vec3_t mins, const vec3_t maxs, bool position ) {
	BenchMap &m = Map();
	size_t i = 0;
	trace_t tr;
	for( auto _ : state ) {
		// The mask wraps the index only because the path count, 1024, is a power of two; change
		// both together.
		const auto &p = m.paths[i++ & 1023];
		const vec3_t start = { p[0], p[1], p[2] };
		const vec3_t end = { p[3], p[4], p[5] };
		// A position test passes the start as both ends, so the box doesn't move.
		CM_TransformedBoxTrace( m.cms, &tr, start, position ? start : end, mins, maxs, nullptr, MASK_PLAYERSOLID,
			nullptr, nullptr );
		benchmark::DoNotOptimize( tr.fraction );
	}
	state.SetItemsProcessed( state.iterations() );
}

void BM_PointTrace( benchmark::State &state ) {
	RunTraces( state, vec3_origin, vec3_origin, false );
}

void BM_BoxTrace( benchmark::State &state ) {
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	RunTraces( state, mins, maxs, false );
}

void BM_BoxPositionTest( benchmark::State &state ) {
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	RunTraces( state, mins, maxs, true );
}

void BM_PointContents( benchmark::State &state ) {
	BenchMap &m = Map();
	size_t i = 0;
	for( auto _ : state ) {
		const auto &p = m.paths[i++ & 1023];
		// Samples the path's end.
		const vec3_t point = { p[3], p[4], p[5] };
		benchmark::DoNotOptimize( CM_TransformedPointContents( m.cms, point, nullptr, nullptr, nullptr ) );
	}
	state.SetItemsProcessed( state.iterations() );
}

} // namespace

BENCHMARK( BM_PointTrace );
BENCHMARK( BM_BoxTrace );
BENCHMARK( BM_BoxPositionTest );
BENCHMARK( BM_PointContents );
BENCHMARK_MAIN();
