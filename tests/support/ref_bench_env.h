// The renderer started over the recording GL for benchmarks: the console core, a game folder in a
// temporary tree holding the given files, the file system, and start-up from the GL configuration
// on. And the view the scene benchmarks and tests draw: along +x from the origin, without a world.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ref_gl/r_local.h"
#include "ref_gl/scene/r_scene.h"
#include "support/console_core.h"
#include "support/fake_gl.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace testsupport {

// files: paths under the game folder and their bytes. Runs once per process.
inline void StartBenchRenderer( const char *treeName, const std::vector<std::pair<std::string, std::string>> &files ) {
	static std::unique_ptr<TempDir> tree;
	if( tree )
		return;
	StartConsoleCore();
	tree = std::make_unique<TempDir>( treeName );
	setenv( "HOME", ( tree->Path() + "/home" ).c_str(), 1 );
	setenv( "XDG_DATA_HOME", ( tree->Path() + "/xdg" ).c_str(), 1 );
	const std::string game = tree->Path() + "/install/basezvr";
	for( const auto &f : files )
		WriteFileBytes( game + "/" + f.first, f.second );
	Cvar_Get( "fs_basepath", ( tree->Path() + "/install" ).c_str(), CVAR_NOSET );
	FS_Init();
	R_Register();
	R_SetDefaultState();
	fakegl::Install( fakegl::FullProfile() );
	glState.width = 640;
	glState.height = 480;
	R_StartWithGL( false );
}

// A view of width x height along +x from the origin, fov 90 across, without a world.
inline refdef_t ForwardView( int width, int height, float fovY ) {
	refdef_t rd{};
	rd.width = width;
	rd.height = height;
	rd.fov_x = 90;
	rd.fov_y = fovY;
	VectorSet( rd.viewaxis[0], 1, 0, 0 );
	VectorSet( rd.viewaxis[1], 0, 1, 0 );
	VectorSet( rd.viewaxis[2], 0, 0, 1 );
	rd.rdflags = SCENEFLAG_NOWORLDMODEL;
	return rd;
}

// Entity i of a row ahead of that view, 600 units out, with the given frames.
inline entity_t RowEntity( model_s *mod, int i, int frame, float backlerp ) {
	entity_t e{};
	e.model = mod;
	e.scale = 1;
	e.frame = frame;
	e.backlerp = backlerp;
	VectorSet( e.origin, 600 + 20 * i, -200 + 12 * i, 0 );
	VectorSet( e.axis[0], 1, 0, 0 );
	VectorSet( e.axis[1], 0, 1, 0 );
	VectorSet( e.axis[2], 0, 0, 1 );
	return e;
}

}  // namespace testsupport
