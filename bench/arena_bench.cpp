// A large generated arena (about 1,200 brushes, half of them sloped, patches, 512 leaves,
// about 2 MB): map load with its checksum, the checksum alone, point and player-box traces on
// 128-unit segments from open points, position tests and point contents.
//
// With "--digest" it prints a digest of every trace's and point contents' results over the
// benchmark's paths, for comparing two builds. With "--write-packs <folder> [count] [lit]" it writes that many packs (default 50), each
// holding one deflated arena map of its own seed, for timing a first start against a warm start; "lit" gives each map 16 grainy
// lightmaps (about 3.4 MB a map, packing about 3 to 1 like real maps rather than 13 to 1), still with the entities last.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qcommon/collision/cm_local.h"
#include "qcommon/com_utils.h"
#include "support/map_writer.h"
#include "support/zip_writer.h"

namespace {

constexpr int kPaths = 4096;
constexpr float kSegment = 128;
const vec3_t kPlayerMins = { -16, -16, -24 }, kPlayerMaxs = { 16, 16, 40 };

struct Arena {
	cmodel_state_t *cms;
	std::vector<uint8_t> bytes;
	std::vector<std::array<float, 6>> paths;  // start (open for a player box), end 128 units away

	Arena() {
		Memory_Init();
		cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" );
		cms = CM_New( nullptr );
		bytes = mapwriter::WriteMap( mapwriter::ArenaMap() );
		Load();
		uint32_t seed = 7;
		auto next = [&seed]( float lo, float hi ) {
			seed = seed * 1664525u + 1013904223u;
			return lo + ( hi - lo ) * (float)( seed >> 8 ) / (float)( 1u << 24 );
		};
		while( paths.size() < kPaths ) {
			const vec3_t start = { next( -2000, 2000 ), next( -2000, 2000 ), next( 30, 990 ) };
			trace_t tr;
			CM_TransformedBoxTrace( cms, &tr, start, start, kPlayerMins, kPlayerMaxs, nullptr, MASK_PLAYERSOLID,
				nullptr, nullptr );
			if( tr.startsolid )
				continue;
			vec3_t dir = { next( -1, 1 ), next( -1, 1 ), next( -0.5f, 0.5f ) };
			VectorNormalize( dir );
			paths.push_back( { start[0], start[1], start[2], start[0] + dir[0] * kSegment,
				start[1] + dir[1] * kSegment, start[2] + dir[2] * kSegment } );
		}
	}

	void Load() {
		CM_Clear( cms );
		Q_strncpyz( cms->name, "maps/arena.bsp", sizeof( cms->name ) );
		unsigned checksum;
		CM_LoadMapBuffer( cms, bytes.data(), bytes.size(), &checksum );
	}
};

Arena &TheArena() {
	static Arena arena;
	return arena;
}

void BM_ArenaLoad( benchmark::State &state ) {
	Arena &a = TheArena();
	for( auto _ : state )
		a.Load();
	state.SetBytesProcessed( (int64_t)state.iterations() * (int64_t)a.bytes.size() );
	state.counters["brushes"] = a.cms->numbrushes;
	state.counters["leafs"] = a.cms->numleafs;
	state.counters["MB"] = (double)a.bytes.size() / 1e6;
}

void BM_ArenaChecksum( benchmark::State &state ) {
	Arena &a = TheArena();
	for( auto _ : state )
		benchmark::DoNotOptimize( Com_MD5Digest32( a.bytes.data(), a.bytes.size() ) );
	state.SetBytesProcessed( (int64_t)state.iterations() * (int64_t)a.bytes.size() );
}

// A position test (position) stays at the segment's end.
void RunTraces( benchmark::State &state, const vec3_t mins, const vec3_t maxs, bool position = false ) {
	Arena &a = TheArena();
	size_t i = 0;
	trace_t tr;
	for( auto _ : state ) {
		const auto &p = a.paths[i++ % kPaths];
		const vec3_t start = { p[0], p[1], p[2] };
		const vec3_t end = { p[3], p[4], p[5] };
		CM_TransformedBoxTrace( a.cms, &tr, position ? end : start, end, mins, maxs, nullptr, MASK_PLAYERSOLID,
			nullptr, nullptr );
		benchmark::DoNotOptimize( tr.fraction );
	}
	state.SetItemsProcessed( state.iterations() );
}

void BM_ArenaPointTrace( benchmark::State &state ) {
	RunTraces( state, vec3_origin, vec3_origin );
}

void BM_ArenaBoxTrace( benchmark::State &state ) {
	RunTraces( state, kPlayerMins, kPlayerMaxs );
}

void BM_ArenaBoxPositionTest( benchmark::State &state ) {
	RunTraces( state, kPlayerMins, kPlayerMaxs, true );
}

void BM_ArenaPointContents( benchmark::State &state ) {
	Arena &a = TheArena();
	size_t i = 0;
	for( auto _ : state ) {
		const auto &p = a.paths[i++ % kPaths];
		const vec3_t point = { p[3], p[4], p[5] };
		benchmark::DoNotOptimize( CM_TransformedPointContents( a.cms, point, nullptr, nullptr, nullptr ) );
	}
	state.SetItemsProcessed( state.iterations() );
}

uint64_t Mix( uint64_t h, const void *data, size_t size ) {
	const uint8_t *p = static_cast<const uint8_t *>( data );
	for( size_t i = 0; i < size; i++ )
		h = ( h ^ p[i] ) * 1099511628211ull;
	return h;
}

uint64_t MixTrace( uint64_t h, const trace_t &tr ) {
	h = Mix( h, &tr.fraction, sizeof( tr.fraction ) );
	h = Mix( h, tr.endpos, sizeof( vec3_t ) );
	h = Mix( h, tr.plane.normal, sizeof( vec3_t ) );
	h = Mix( h, &tr.plane.dist, sizeof( tr.plane.dist ) );
	const int fields[] = { tr.startsolid, tr.allsolid, tr.contents, tr.surfFlags };
	return Mix( h, fields, sizeof( fields ) );
}

int PrintDigest() {
	Arena &a = TheArena();
	uint64_t h = 14695981039346656037ull;
	for( const auto &p : a.paths ) {
		const vec3_t start = { p[0], p[1], p[2] };
		const vec3_t end = { p[3], p[4], p[5] };
		trace_t tr;
		CM_TransformedBoxTrace( a.cms, &tr, start, end, nullptr, nullptr, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		h = MixTrace( h, tr );
		CM_TransformedBoxTrace( a.cms, &tr, start, end, kPlayerMins, kPlayerMaxs, nullptr, MASK_PLAYERSOLID, nullptr,
			nullptr );
		h = MixTrace( h, tr );
		CM_TransformedBoxTrace( a.cms, &tr, end, end, kPlayerMins, kPlayerMaxs, nullptr, MASK_PLAYERSOLID, nullptr,
			nullptr );
		h = MixTrace( h, tr );
		// segments that run into things: four times as long
		const vec3_t far = { start[0] + ( end[0] - start[0] ) * 4, start[1] + ( end[1] - start[1] ) * 4,
			start[2] + ( end[2] - start[2] ) * 4 };
		CM_TransformedBoxTrace( a.cms, &tr, start, far, kPlayerMins, kPlayerMaxs, nullptr, MASK_PLAYERSOLID, nullptr,
			nullptr );
		h = MixTrace( h, tr );
		const int contents = CM_TransformedPointContents( a.cms, far, nullptr, nullptr, nullptr );
		h = Mix( h, &contents, sizeof( contents ) );
	}
	printf( "%016llx\n", (unsigned long long)h );
	return 0;
}

int WritePacks( const char *folder, int count, bool lit ) {
	for( int i = 0; i < count; i++ ) {
		mapwriter::MapSpec spec = mapwriter::ArenaMap( (uint32_t)( 1000 + i ) );
		if( lit ) {
			spec.drawable = true;
			spec.lightmaps = 16;
			spec.lightmapTints = { { 200, 180, 150 }, { 150, 170, 210 }, { 190, 190, 190 }, { 210, 160, 140 } };
			spec.lightmapGrain = 3;
		}
		const std::vector<uint8_t> map = mapwriter::WriteMap( spec );
		char name[64], pack[4096];
		snprintf( name, sizeof( name ), "maps/arena%02d.bsp", i );
		snprintf( pack, sizeof( pack ), "%s/map_arena%02d.pk3", folder, i );
		testsupport::ZipArchive zip;
		zip.Add( name, std::string( map.begin(), map.end() ), true );
		if( !zip.WriteTo( pack ) ) {
			fprintf( stderr, "can't write %s\n", pack );
			return 1;
		}
	}
	return 0;
}

} // namespace

BENCHMARK( BM_ArenaLoad )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_ArenaChecksum )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_ArenaPointTrace );
BENCHMARK( BM_ArenaBoxTrace );
BENCHMARK( BM_ArenaBoxPositionTest );
BENCHMARK( BM_ArenaPointContents );

int main( int argc, char **argv ) {
	if( argc >= 2 && !strcmp( argv[1], "--digest" ) )
		return PrintDigest();
	if( argc >= 3 && !strcmp( argv[1], "--write-packs" ) )
		return WritePacks( argv[2], argc >= 4 ? atoi( argv[3] ) : 50, argc >= 5 && !strcmp( argv[4], "lit" ) );
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
