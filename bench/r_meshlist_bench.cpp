// The draw list's sort over 10,000 mesh buffers, and the 2D picture batch's own cost per
// glyph-sized picture of one shader (the back end's work is not part of it).
#include <benchmark/benchmark.h>

#include <random>

#include "ref_gl/scene/r_scene.h"

// Times the draw list sort and the 2D picture path without starting the whole renderer. This
// function does the little set-up both need, once: memory first, then the mesh lists, then a
// stand-alone cvar for r_draworder. The sort benchmark writes its entries straight into the world
// list, while the picture benchmark goes through R_DrawStretchPic.
static void R_BenchStart() {
	static cvar_t drawOrder;
	static bool started;
	if( started )
		return;
	Memory_Init();
	R_InitMeshLists();
	drawOrder.string = const_cast<char *>( "0" );
	r_draworder = &drawOrder;
	started = true;
}

static void BM_SortMeshes10000( benchmark::State &state ) {
	R_BenchStart();
	meshlist_t *l = &r_worldlist;
	R_ClearMeshList( l );
	// The entries are written by index below, so the list must hold 10,000 beforehand.
	if( l->max_opaque_meshes < 10000 )
		l->max_opaque_meshes = R_ReAllocMeshList( &l->meshbuffer_opaque, 10000, l->max_opaque_meshes );
	std::mt19937 rng( 7 );
	for( int i = 0; i < 10000; i++ ) {
		meshbuffer_t &mb = l->meshbuffer_opaque[i];
		mb = meshbuffer_t{};
		// The fields do not overlap: the value below 300 fits in the low 12 bits, the next fills
		// bits 12 to 25, and the constant starts at bit 26.
		mb.shaderkey = ( 3u << 26 ) | ( rng() % 300 ) | ( ( rng() % 0x3FFF ) << 12 );
		mb.sortkey = ( ( rng() % 2048 ) << 20 ) | ( ( rng() % 64 ) << 10 );
		mb.dlightbits = rng() % 16;
	}
	l->num_opaque_meshes = 10000;
	// R_SortMeshes takes no argument and works on the current list.
	r_currentlist = l;
	for( auto _ : state ) {
		R_SortMeshes();
		benchmark::DoNotOptimize( l->sort_opaque[0] );
	}
	state.SetItemsProcessed( state.iterations() * 10000 );
}
BENCHMARK( BM_SortMeshes10000 );

static void BM_PicturesThroughTheBatch( benchmark::State &state ) {
	R_BenchStart();
	shader_t *s = &r_shaders[1];
	s->sort = SHADER_SORT_ADDITIVE;
	glState.scissor[2] = 1024;
	glState.scissor[3] = 768;
	const float white[4] = { 1, 1, 1, 1 };
	int i = 0;
	for( auto _ : state ) {
		// x steps by 8 and wraps after 128 pictures, when y moves down one: picture 129 is at x 8,
		// y 1.
		R_DrawStretchPic( ( i * 8 ) & 1023, ( i >> 7 ) & 767, 8, 12, 0, 0, 0.0625f, 0.0625f, white, s );
		i++;
	}
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( BM_PicturesThroughTheBatch );

BENCHMARK_MAIN();
