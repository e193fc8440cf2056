// Model files from outside: the renderer is started once over the recording GL, and each input is
// loaded into a fresh model record; it either loads whole or is refused with a drop error, and
// everything it made is freed with its pool and buffers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ref_gl/models/r_model_record.h"
#include "support/console_core.h"
#include "support/fake_gl.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace testsupport {

struct RefModelFuzzEnv {
	TempDir tree{ "ardvex-model-fuzz" };

	RefModelFuzzEnv() {
		setenv( "HOME", ( tree.Path() + "/home" ).c_str(), 1 );
		setenv( "XDG_DATA_HOME", ( tree.Path() + "/xdg" ).c_str(), 1 );
		StartConsoleCore();
		WriteFileBytes( tree.Path() + "/install/basezvr/scripts/base.shader", "base/plain\n{\n{\nmap base/plain\n}\n}\n" );
		Cvar_Get( "fs_basepath", ( tree.Path() + "/install" ).c_str(), CVAR_NOSET );
		FS_Init();
		R_Register();
		R_SetDefaultState();
		if( !fakegl::Install( fakegl::FullProfile() ) )
			abort();
		R_StartWithGL( false );
		glConfig.maxGLSLBones = 256;
		fakegl::ClearCalls();
	}

	// Each input starts with an empty record of GL calls: the record of every model loaded so
	// far would otherwise grow without end (with the bytes of every buffer) over a fuzzing run.
	template <typename Loader> void Load( Loader loader, const char *name, const uint8_t *data, size_t size ) {
		if( !fakegl::Calls().empty() )
			abort();
		std::string copy( name );
		model_t mod{};
		mod.name = &copy[0];
		mod.mempool = Mem_AllocPool( nullptr, name );
		try {
			loader( &mod, data, size );
			if( mod.type == MODTYPE_FREE )
				abort();  // a loader that returns has filled the model
			mod.touch( &mod );
		} catch( const ComDropError & ) {
			Com_FinishDropError();
			if( mod.type != MODTYPE_FREE )
				abort();  // a refused model is never left drawable
		}
		Mem_FreePool( &mod.mempool );
		R_FreeVBOsByTag( VBO_TAG_MODEL );
		fakegl::ClearCalls();
	}
};

}  // namespace testsupport
