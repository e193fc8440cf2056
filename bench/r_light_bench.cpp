// The light at a point: calls per second of R_LightForOrigin over a light grid of 32 x 32 x 8
// cells with two styles per element, alone and with eight dynamic lights near the points.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "ref_gl/scene/r_scene.h"

namespace {

// Times R_LightForOrigin against a synthetic world built without loading a map. The constructor
// fills a light grid and points the renderer's globals (world model, light styles, cvars) at its
// own members, so the object must stay alive and in place while lights are sampled. World()
// provides that single instance, Points() the sample positions, and each benchmark sets the
// dynamic light count before its loop.
struct BenchWorld {
	model_t model{};
	brushmodel_t brush{};
	std::vector<lightgridelem_t> grid;
	std::vector<lightgridelem_t *> array;
	cvar_t dynamic{}, grayscale{}, ambientScale{}, directedScale{};

	BenchWorld() {
		std::mt19937 rng( 11 );
		const int bx = 32, by = 32, bz = 8;
		grid.resize( (size_t)bx * by * bz );
		for( lightgridelem_t &e : grid ) {
			for( int s = 0; s < MAX_LIGHTMAPS; s++ )
				for( int c = 0; c < 3; c++ ) {
					e.ambient[s][c] = (uint8_t)( rng() % 128 );
					e.diffuse[s][c] = (uint8_t)( rng() % 256 );
				}
			// Styles 0 and 1 are in use; 255 marks the other two slots as empty.
			e.styles[0] = 0;
			e.styles[1] = 1;
			e.styles[2] = e.styles[3] = 255;
			e.direction[0] = (uint8_t)( rng() % 256 );
			e.direction[1] = (uint8_t)( rng() % 256 );
		}
		// The pointers are taken only after the grid has its final size, since a later resize
		// could move the elements and leave them dangling.
		for( lightgridelem_t &e : grid )
			array.push_back( &e );
		brush.lightgrid = grid.data();
		brush.numlightgridelems = (int)grid.size();
		brush.lightarray = array.data();
		brush.numlightarrayelems = (int)array.size();
		// With 32 x 32 x 8 cells of 64 x 64 x 128 units, the grid spans -1024 to 1024 in x and y
		// and 0 to 1024 in z.
		VectorSet( brush.gridSize, 64, 64, 128 );
		VectorSet( brush.gridMins, -1024, -1024, 0 );
		brush.gridBounds[0] = bx;
		brush.gridBounds[1] = by;
		brush.gridBounds[2] = bz;
		// The number of elements in one horizontal layer, here 1024.
		brush.gridBounds[3] = bx * by;
		model.type = MODTYPE_BRUSH;
		model.extradata = &brush;
		r_worldmodel = &model;
		r_worldbrushmodel = &brush;
		// White styles and unit scales leave the random grid colours unscaled.
		for( auto &s : r_lightStyles )
			VectorSet( s.rgb, 1, 1, 1 );
		mapConfig.mapLightColorScale = 1;
		dynamic.integer = 1;
		ambientScale.value = directedScale.value = 1;
		r_dynamiclight = &dynamic;
		r_lighting_grayscale = &grayscale;
		r_lighting_ambientscale = &ambientScale;
		r_lighting_directedscale = &directedScale;
	}
};

BenchWorld &World() {
	// Built on the first call and kept until exit, so the globals set by the constructor stay
	// valid for both benchmarks.
	static BenchWorld w;
	return w;
}

// Points spread over the grid, so that the samples do not stay in one cache line.
std::vector<std::array<float, 3>> Points() {
	// The fixed seed gives both benchmarks the same points, and the ranges keep them inside the
	// grid.
	std::mt19937 rng( 5 );
	std::uniform_real_distribution<float> xy( -1000, 1000 ), z( 0, 900 );
	std::vector<std::array<float, 3>> p( 1024 );
	for( auto &v : p )
		v = { xy( rng ), xy( rng ), z( rng ) };
	return p;
}

void BM_LightForOriginGrid( benchmark::State &state ) {
	World();
	r_numDlights = 0;
	const auto points = Points();
	size_t i = 0;
	vec3_t dir;
	vec4_t ambient, diffuse;
	for( auto _ : state ) {
		// The mask wraps the index and relies on Points() returning exactly 1024 entries: call
		// 1025 uses point 0 again.
		R_LightForOrigin( points[i++ & 1023].data(), dir, ambient, diffuse, 0 );
		benchmark::DoNotOptimize( ambient[0] );
	}
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( BM_LightForOriginGrid );

void BM_LightForOriginGridAndEightLights( benchmark::State &state ) {
	World();
	const auto points = Points();
	r_numDlights = 8;
	for( int l = 0; l < 8; l++ ) {
		dlight_t &d = r_dlights[l];
		// The lights stand in a row along x, from -900 to 850 in steps of 250.
		VectorSet( d.origin, -900.0f + 250 * l, 0, 200 );
		VectorSet( d.color, 1, 0.5f, 0.25f );
		d.intensity = 400;
		// The light records are written directly, so their bounds have to be filled in here too.
		R_LightBounds( d.origin, d.intensity, d.mins, d.maxs );
	}
	size_t i = 0;
	vec3_t dir;
	vec4_t ambient, diffuse;
	for( auto _ : state ) {
		R_LightForOrigin( points[i++ & 1023].data(), dir, ambient, diffuse, 32 );
		benchmark::DoNotOptimize( diffuse[0] );
	}
	// The count is global, so it is cleared for whatever runs next.
	r_numDlights = 0;
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( BM_LightForOriginGridAndEightLights );

} // namespace

BENCHMARK_MAIN();
