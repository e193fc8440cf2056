// The benchmark arena registered for drawing in a window, with its collision map's visibility
// rows, its script and its images, for the renderer's benchmark and the test of its pictures.
#pragma once

#include <string>
#include <vector>

#include "support/bench_arena.h"
#include "support/map_writer.h"
#include "support/ref_world_window_env.h"

class RefArenaWindow : public RefWorldWindow {
protected:
	static constexpr const char *kArenaMap = "maps/bencharena.bsp";

	// Starts the renderer at the size given and registers the arena as the world.
	void StartArena( int width, int height ) {
		const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::BenchArenaMap() );
		PutGameFile( kArenaMap, std::string( map.begin(), map.end() ) );
		PutGameFile( "scripts/arena.shader", testsupport::ArenaShaderScript() );
		for( const auto &file : testsupport::ArenaTextureFiles() )
			PutGameFile( file.first, testsupport::AsString( file.second ) );
		StartWorld( kArenaMap, width, height );
	}

	// The scene of a view of the path at the size given; its shader time is fixed by its place
	// on the path, so that every run draws the same picture.
	static refdef_t ArenaRefdef( const testsupport::ArenaView &v, int index, int width, int height ) {
		const vec3_t origin = { v.origin[0], v.origin[1], v.origin[2] };
		const vec3_t forward = { v.forward[0], v.forward[1], v.forward[2] };
		const vec3_t left = { -v.forward[1], v.forward[0], 0 };
		refdef_t rd = ViewFrom( origin, forward, left, width, height );
		rd.time = 1000 + 120 * (unsigned)index;
		rd.rdflags |= SCENEFLAG_NOFOVADJUST;
		return rd;
	}

	// One frame of the scene as the client draws it; forceClear clears the colour buffer first.
	static void DrawScene( const refdef_t &rd, bool forceClear ) {
		R_BeginFrame( 0, forceClear ? 1 : 0 );
		R_ClearScene();
		R_RenderScene( &rd );
	}
};
