// The client's records and the engine core around the client's module bridges, for their tests:
// a temporary install folder (the test modules are copied into it before the file system's
// first scan), the user command and snapshot rings of `cl`, and the bridges shut down at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "support/client_media_files.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"

namespace testsupport {

class ClientModuleTest : public ::testing::Test {
protected:
	// Copies a test module from the test module folder, or one of our layers from the staged tree
	// (a path starting with "stage:"), to a path under the install folder.
	void Install( const std::string &module, const std::string &to ) {
		std::string bytes;
		if( module.rfind( "stage:", 0 ) == 0 )
			bytes = ReadFileBytes( std::string( ARDVEX_STAGE_DIR ) + "/" + module.substr( 6 ) );
		else
			bytes = ModuleTestEnv::ModuleBytes( module );
		ASSERT_FALSE( bytes.empty() ) << module;
		ASSERT_TRUE( WriteFileBytes( env.Install() + "/" + to, bytes ) );
	}
	void PutFile( const std::string &path, const std::string &bytes ) {
		ASSERT_TRUE( WriteFileBytes( env.Install() + "/basezvr/" + path, bytes ) );
	}

	void Start() {
		InstallClientMediaFiles( env.Install(), false );
		env.Start();
		memset( &cls, 0, sizeof( cls ) );
		memset( (void *)&cl, 0, sizeof( cl ) );
		cmds_.assign( CL_CMD_BACKUP, usercmd_t() );
		snapshots_.assign( CL_SNAPSHOT_ALLOC, snapshot_t() );
		cl.cmds = cmds_.data();
		cl.snapshots = snapshots_.data();
		cls.state = CLSTATE_DISCONNECTED;
		started_ = true;
	}

	void TearDown() override {
		if( started_ ) {
			if( cls.media_initialized )
				CL_ShutdownMedia();
			CL_UIModule_Shutdown();
			CL_GameModule_Shutdown();
			CL_SoundModule_Shutdown( false );
		}
		memset( &cls, 0, sizeof( cls ) );
		memset( (void *)&cl, 0, sizeof( cl ) );
	}

	// What a call printed.
	static std::string Printed( const std::function<void()> &call ) {
		PrintCapture capture;
		call();
		return capture.Text();
	}
	// The text of the drop error a call raised, or "" when it raised none.
	static std::string DropOf( const std::function<void()> &call ) {
		try {
			call();
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}
	// How often a pool of that name stands in the memory listing.
	static int PoolsNamed( const std::string &name ) {
		const std::string listing = Printed( [] { Mem_PrintList( false, false ); } );
		int count = 0;
		for( size_t at = listing.find( name ); at != std::string::npos; at = listing.find( name, at + 1 ) )
			count++;
		return count;
	}

	// How many loaded copies of a module file stand in the run's temporary module folders.
	int TempCopies( const std::string &file ) const {
		int count = 0;
		std::error_code ignored;
		for( const auto &entry : std::filesystem::recursive_directory_iterator( env.WriteGameDir(), ignored ) )
			count += entry.path().filename() == file;
		return count;
	}

	ModuleTestEnv env;
	std::vector<usercmd_t> cmds_;
	std::vector<snapshot_t> snapshots_;
	bool started_ = false;
};

}  // namespace testsupport
