// The renderer as the client starts it, over the recording GL and the stand-in image registry,
// with a game folder whose files a fuzz target rewrites before each start.
#pragma once

#include <cstdlib>
#include <string>

#include "ref_gl/shaders/r_shader.h"
#include "support/console_core.h"
#include "support/fake_gl.h"
#include "support/fake_image_registry.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace testsupport {

struct RefFuzzEnv {
	TempDir tree{ "ardvex-ref-fuzz" };

	RefFuzzEnv() {
		setenv( "HOME", ( tree.Path() + "/home" ).c_str(), 1 );
		setenv( "XDG_DATA_HOME", ( tree.Path() + "/xdg" ).c_str(), 1 );
		StartConsoleCore();
		Put( "scripts/base.shader", "base/plain\n{\n{\nmap base/plain\n}\n}\n" );
		Cvar_Get( "fs_basepath", ( tree.Path() + "/install" ).c_str(), CVAR_NOSET );
		FS_Init();
		R_Register();
		R_SetDefaultState();
	}

	bool Put( const std::string &name, const std::string &bytes ) {
		return WriteFileBytes( tree.Path() + "/install/basezvr/" + name, bytes );
	}

	// Starts the renderer, runs the work in one registration and shuts it down; a drop error
	// unwinds to here as it would to the client's frame.
	template <typename Work> void Run( Work work ) {
		fakeimages::Reset();
		fakeimages::Add( "textures/a" );
		fakeimages::Add( "env/sky_rt" );
		fakeimages::AddVideo( "clip" );
		if( !fakegl::Install( fakegl::FullProfile() ) )
			abort();
		R_StartWithGL( false );
		try {
			R_BeginRegistration();
			work();
			R_EndRegistration();
		} catch( const ComDropError & ) {
			Com_FinishDropError();
		}
		R_Shutdown( false );
	}
};

}  // namespace testsupport
