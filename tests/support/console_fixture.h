// A test fixture with the console machinery started as the engine starts it (memory pools,
// command buffer, commands, cvars, dynamic variables) and stopped after each test; on request
// also the file system over a temporary tree, so that scripts can be executed and written.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "qcommon/qcommon.h"
#include "support/console_core.h"
#include "support/print_capture.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

class ConsoleFixture : public ::testing::Test {
protected:
	void SetUp() override {
		testsupport::StartConsoleCore();
	}
	void TearDown() override {
		if( fsStarted_ )
			FS_Shutdown();
		Com_SetServerState( 0 );
		Com_SetClientState( 0 );
		Com_SetDemoPlaying( false );
		testsupport::StopConsoleCore();
	}

	// Starts the file system with an empty base game folder in a temporary tree (once).
	void StartFileSystem() {
		if( fsStarted_ )
			return;
		tree_ = std::make_unique<testsupport::TempDir>( "ardvex-console" );
		setenv( "HOME", ( tree_->Path() + "/home" ).c_str(), 1 );
		setenv( "XDG_DATA_HOME", ( tree_->Path() + "/xdg" ).c_str(), 1 );
		ASSERT_TRUE( testsupport::WriteFileBytes( GameFolder() + "/.keep", "" ) );
		Cvar_Get( "fs_basepath", ( tree_->Path() + "/install" ).c_str(), CVAR_NOSET );
		FS_Init();
		fsStarted_ = true;
	}
	std::string GameFolder() const { return tree_->Path() + "/install/basezvr"; }
	void PutGameFile( const std::string &name, const std::string &bytes ) {
		ASSERT_TRUE( testsupport::WriteFileBytes( GameFolder() + "/" + name, bytes ) ) << name;
	}

	// Writes a game file with the writer (a file handle in, as the configuration writer hands
	// it over) and returns its bytes; what the writer printed goes to printed.
	static std::string WriteGameFileWith( const char *name, void ( *writer )( int file ), std::string *printed ) {
		int file = 0;
		if( FS_FOpenFile( name, &file, FS_WRITE ) == -1 )
			return "<not opened>";
		{
			PrintCapture capture;
			writer( file );
			*printed = capture.Text();
		}
		FS_FCloseFile( file );
		return Load( name );
	}

	// The game file's bytes, or "<missing>".
	static std::string Load( const char *name ) {
		void *buffer = nullptr;
		const int len = FS_LoadFile( name, &buffer, nullptr, 0 );
		if( len < 0 )
			return "<missing>";
		std::string bytes( (const char *)buffer, (size_t)len );
		FS_FreeFile( buffer );
		return bytes;
	}

	// Buffers the text, runs the buffer and returns what was printed.
	static std::string Run( const char *text ) {
		PrintCapture capture;
		Cbuf_AddText( text );
		Cbuf_Execute();
		return capture.Text();
	}
	static std::string Run( const std::string &text ) { return Run( text.c_str() ); }

private:
	std::unique_ptr<testsupport::TempDir> tree_;
	bool fsStarted_ = false;
};
