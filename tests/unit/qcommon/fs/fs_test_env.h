// A temporary tree for file-system tests: an install folder, an extra data folder and a user
// folder (HOME and XDG_DATA_HOME point into the tree), over the started console services.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qcommon/fs/fs_local.h"
#include "qcommon/qcommon.h"
#include "support/console_fixture.h"
#include "support/print_capture.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

class FsTree : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		install = tree.Path() + "/install";
		extra = tree.Path() + "/extra";
		user = tree.Path() + "/xdg/Ardvex-1.0";
		setenv( "HOME", ( tree.Path() + "/home" ).c_str(), 1 );
		setenv( "XDG_DATA_HOME", ( tree.Path() + "/xdg" ).c_str(), 1 );
		ASSERT_TRUE( testsupport::WriteFileBytes( install + "/basezvr/.keep", "" ) );
	}
	void TearDown() override {
		Stop();
		ConsoleFixture::TearDown();
	}

	struct Preset {
		const char *name;
		std::string value;
	};
	// Sets the cvars as the command line would and starts the file system.
	void StartWith( std::initializer_list<Preset> presets ) {
		Cvar_Get( "fs_basepath", install.c_str(), CVAR_NOSET );
		for( const Preset &p : presets )
			Cvar_Get( p.name, p.value.c_str(), strcmp( p.name, "fs_game" ) ? CVAR_NOSET : CVAR_LATCH | CVAR_SERVERINFO );
		FS_Init();
		started = true;
	}
	void Start( const char *game = nullptr, bool withExtra = false ) {
		if( game && withExtra )
			StartWith( { { "fs_game", game }, { "fs_cdpath", extra } } );
		else if( game )
			StartWith( { { "fs_game", game } } );
		else if( withExtra )
			StartWith( { { "fs_cdpath", extra } } );
		else
			StartWith( {} );
	}
	void Stop() {
		if( !started )
			return;
		FS_Shutdown();
		started = false;
	}

	static void Put( const std::string &path, const std::string &bytes ) {
		ASSERT_TRUE( testsupport::WriteFileBytes( path, bytes ) ) << path;
	}
	static void PutZip( const std::string &path, std::initializer_list<std::pair<const char *, const char *>> entries ) {
		testsupport::ZipArchive zip;
		for( auto &e : entries )
			zip.Add( e.first, e.second, true );
		ASSERT_TRUE( zip.WriteTo( path ) ) << path;
	}

	// The search list as "folder" or "pack:<file name>" texts, paths shown below the tree.
	std::vector<std::string> SearchList() const {
		std::vector<std::string> out;
		for( searchpath_t *s = fs_searchpaths; s; s = s->next ) {
			std::string p = s->pack ? s->pack->filename : s->path;
			if( p.compare( 0, tree.Path().size(), tree.Path() ) == 0 )
				p = p.substr( tree.Path().size() + 1 );
			out.push_back( p );
		}
		return out;
	}

	testsupport::TempDir tree{ "ardvex-fs" };
	std::string install, extra, user;
	bool started = false;
};
