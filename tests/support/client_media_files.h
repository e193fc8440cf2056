// The files a started client's media need in a test's install folder: its interface module (the
// test double, which registers nothing) and the console font's description (the renderer is a
// recording stand-in in these tests, so the glyph sheet itself is not read).
#pragma once

#include <string>

#include "support/modules/module_test_env.h"

namespace testsupport {

inline void InstallClientMediaFiles( const std::string &install, bool interfaceModule ) {
	if( interfaceModule )
		WriteFileBytes( install + "/basezvr/ui_x86_64.so", ModuleTestEnv::ModuleBytes( "ui_double_x86_64.so" ) );
	WriteFileBytes( install + "/basezvr/fonts/bitstream_10.afd",
		ReadFileBytes( ARDVEX_SOURCE_DIR "/basezvr/fonts/bitstream_10.afd" ) );
}

}  // namespace testsupport
