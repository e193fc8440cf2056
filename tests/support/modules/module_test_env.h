// Brings up what the module-loader, script, IRC and map-list tests need: memory, commands, cvars,
// dynvars (with the engine's "frametick", "quit" and "irc_connected") and a file system over a
// temporary install folder and a temporary home. One per test; it tears everything down again.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qcommon/qcommon.h"
#include "support/console_core.h"
#include "support/zip_writer.h"

namespace testsupport {

class ModuleTestEnv {
public:
	ModuleTestEnv() {
		char pattern[] = "/tmp/ardvex_modules_XXXXXX";
		root_ = mkdtemp( pattern );
		install_ = root_ + "/install";
		home_ = root_ + "/home";
		std::filesystem::create_directories( install_ + "/basezvr" );
		std::filesystem::create_directories( home_ );
		setenv( "HOME", home_.c_str(), 1 );
		setenv( "XDG_DATA_HOME", home_.c_str(), 1 );
	}

	// Starts the engine core; files put into the install folder before it are found by the
	// file system's first scan.
	void Start() {
		StartConsoleCore();
		Dynvar_Create( "frametick", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
		Dynvar_Create( "quit", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
		Dynvar_Create( "irc_connected", false, Irc_GetConnected_f, Irc_SetConnected_f );
		Cvar_Get( "fs_basepath", install_.c_str(), CVAR_NOSET );
		Cvar_Get( "irc_server", "", CVAR_ARCHIVE );
		Cvar_Get( "irc_port", "6667", CVAR_ARCHIVE );
		Cvar_Get( "irc_nick", "ArdvexPlayer", CVAR_ARCHIVE );
		Cvar_Get( "irc_user", "ArdvexUser", CVAR_ARCHIVE );
		Cvar_Get( "irc_password", "", CVAR_CREDENTIAL );
		FS_Init();
		started_ = true;
	}

	~ModuleTestEnv() {
		if( started_ ) {
			FS_Shutdown();
			StopConsoleCore();
		}
		std::error_code ignored;
		std::filesystem::remove_all( root_, ignored );
	}

	ModuleTestEnv( const ModuleTestEnv & ) = delete;
	ModuleTestEnv &operator=( const ModuleTestEnv & ) = delete;

	const std::string &Install() const { return install_; }
	const std::string &Home() const { return home_; }
	// The write folder's game folder, where the temporary module copies land (downloads go below
	// its downloads/ folder).
	std::string WriteGameDir() const { return std::string( FS_WriteDirectory() ) + "/basezvr"; }

	// Copies a built test module into place (creating folders) under a new name.
	static bool CopyModule( const std::string &module, const std::string &to ) {
		std::string bytes = ReadFileBytes( std::string( ARDVEX_TEST_MODULE_DIR ) + "/" + module );
		return !bytes.empty() && WriteFileBytes( to, bytes );
	}
	static std::string ModuleBytes( const std::string &module ) {
		return ReadFileBytes( std::string( ARDVEX_TEST_MODULE_DIR ) + "/" + module );
	}

private:
	std::string root_, install_, home_;
	bool started_ = false;
};

}  // namespace testsupport
