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
		// the renderer starts for every input, and nothing reads what the GL was asked
		fakegl::SetRecording( false );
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

	// Runs the work in one registration of a renderer started over the recording GL; a drop
	// error unwinds to here as it would to the client's frame. A start reads the game files into
	// the shader cache, and most of its time goes to what reads none (GL programs, built-in
	// textures): so the renderer starts whole for the first input and every kWholeStartEvery
	// inputs, and in between only what the files feed (buffers, the shader cache, skins, models,
	// the volatile assets) is taken down after an input and made again before the next, in the
	// order of a whole start and shutdown.
	template <typename Work> void Run( Work work ) {
		fakeimages::Reset();
		fakeimages::Add( "textures/a" );
		fakeimages::Add( "env/sky_rt" );
		fakeimages::AddVideo( "clip" );
		if( !started ) {
			if( !fakegl::Install( fakegl::FullProfile() ) )
				abort();
			R_StartWithGL( false );
			startConfig = glConfig;
			started = true;
			inputs = 0;
		} else {
			glConfig = startConfig;   // the work may have switched extensions off
			R_InitVBO();
			R_InitShaders( true );
			R_InitSkinFiles();
			R_InitModels();
			R_ClearScene();
			R_InitVolatileAssets();
		}
		try {
			R_BeginRegistration();
			work();
			R_EndRegistration();
		} catch( const ComDropError & ) {
			Com_FinishDropError();
		}
		// a registration that keeps nothing frees what the input made (images, buffers) within
		// the input, as a client leaving the level does
		try {
			R_BeginRegistration();
			R_EndRegistration();
		} catch( const ComDropError & ) {
			Com_FinishDropError();
		}
		if( ++inputs >= kWholeStartEvery ) {
			R_Shutdown( false );
			started = false;
		} else {
			R_DestroyVolatileAssets();
			R_ShutdownModels();
			R_ShutdownSkinFiles();
			R_ShutdownVBO();
			R_ShutdownShaders();
		}
		// what the stand-in registry kept of this input goes with it
		fakeimages::Reset();
	}

private:
	static constexpr int kWholeStartEvery = 64;
	bool started = false;
	int inputs = 0;
	glconfig_t startConfig{};
};

}  // namespace testsupport
