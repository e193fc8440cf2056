// Search paths and game folders: base folder order, pack order within a group, same-named packs,
// loose files against packs, pure packs first, game-folder switches, rescans, extensions.
#include "fs_test_env.h"

namespace {

using Strings = std::vector<std::string>;

TEST_F( FsTree, SearchListRunsUserInstallExtraWithPacksDescending ) {
	PutZip( install + "/basezvr/data0.pk3", { { "a.txt", "install data0" } } );
	PutZip( install + "/basezvr/Data1.pk3", { { "a.txt", "install data1" } } );
	PutZip( extra + "/basezvr/extra.pk3", { { "e.txt", "extra" } } );
	PutZip( install + "/mymod/mod.pk3", { { "m.txt", "mod" } } );
	Put( user + "/mymod/.keep", "" );
	PrintCapture capture;
	Start( "mymod", true );

	const Strings expected = {
		"xdg/Ardvex-1.0/mymod",
		"xdg/Ardvex-1.0/downloads/mymod",
		"install/mymod", "install/mymod/mod.pk3",
		"extra/mymod",
		"xdg/Ardvex-1.0/basezvr",
		"xdg/Ardvex-1.0/downloads/basezvr",
		"install/basezvr", "install/basezvr/Data1.pk3", "install/basezvr/data0.pk3",
		"extra/basezvr", "extra/basezvr/extra.pk3",
	};
	EXPECT_EQ( SearchList(), expected );
	EXPECT_EQ( SearchList()[5], "xdg/Ardvex-1.0/basezvr" );
	EXPECT_EQ( fs_base_searchpaths->path, user + "/basezvr" );
	EXPECT_STREQ( FS_WriteDirectory(), user.c_str() );
	EXPECT_STREQ( FS_GameDirectory(), "mymod" );
	EXPECT_NE( capture.Text().find( "Using " + user + " for writing" ), std::string::npos );
	EXPECT_EQ( Load( "a.txt" ), "install data1" );
}

TEST_F( FsTree, WithoutUserFolderTheInstallFolderIsWritten ) {
	unsetenv( "HOME" );
	PrintCapture capture;
	Start();
	EXPECT_STREQ( FS_WriteDirectory(), install.c_str() );
	EXPECT_EQ( Cvar_Find( "fs_usehomedir" ), nullptr );
	EXPECT_NE( capture.Text().find( "Using " + install + " for writing" ), std::string::npos );
}

TEST_F( FsTree, UserFolderCanBeTurnedOff ) {
	StartWith( { { "fs_usehomedir", "0" } } );
	EXPECT_STREQ( FS_WriteDirectory(), install.c_str() );
}

TEST_F( FsTree, LooseFilesPacksAndPureMarksDecideWhichCopyIsRead ) {
	PutZip( install + "/basezvr/data0.pk3", { { "cfg/a.cfg", "from pack" }, { "cfg/b.cfg", "only in pack" }, { "cfg/d.cfg", "packed d" } } );
	Put( install + "/basezvr/cfg/d.cfg", "loose d" );
	PutZip( user + "/basezvr/data0.pk3", { { "cfg/b.cfg", "user copy of the pack" } } );
	Put( user + "/basezvr/cfg/a.cfg", "loose in user folder" );
	Put( install + "/basezvr/cfg/c.cfg", "loose in install folder" );
	Start();

	EXPECT_EQ( SearchList().size(), 4u ) << "the user's same-named pack is not loaded";
	EXPECT_EQ( Load( "cfg/a.cfg" ), "loose in user folder" );
	EXPECT_EQ( Load( "cfg/b.cfg" ), "only in pack" );
	EXPECT_EQ( Load( "cfg/c.cfg" ), "loose in install folder" );
	EXPECT_EQ( Load( "CFG/B.CFG" ), "only in pack" ) << "pack look-up ignores case";
	EXPECT_EQ( Load( "cfg/d.cfg" ), "loose d" ) << "a folder's loose files come before its packs";

	const unsigned checksum = FS_PakChecksum( "data0.pk3" );
	ASSERT_NE( checksum, 0u );
	EXPECT_TRUE( FS_AddPurePak( checksum ) );
	EXPECT_EQ( Load( "cfg/a.cfg" ), "from pack" ) << "a pure pack comes before everything";
	EXPECT_TRUE( FS_IsPureFile( "cfg/a.cfg" ) );
	EXPECT_FALSE( FS_IsPureFile( "cfg/c.cfg" ) );
	FS_RemovePurePaks();
	EXPECT_EQ( Load( "cfg/a.cfg" ), "loose in user folder" );
	EXPECT_FALSE( FS_AddPurePak( checksum + 1 ) );

	for( const char *bad : { "../x.cfg", "/etc/passwd", "cfg\\a.cfg", ".hidden", "cfg//a.cfg", "" } )
		EXPECT_EQ( Load( bad ), "<missing>" ) << bad;
}

TEST_F( FsTree, GameFolderPackNamedLikeABasePackIsLeftOut ) {
	PutZip( install + "/basezvr/data0.pk3", { { "x.txt", "base" } } );
	PutZip( install + "/mymod/data0.pk3", { { "x.txt", "mod" } } );
	Start( "mymod" );
	EXPECT_EQ( Load( "x.txt" ), "base" );
}

TEST_F( FsTree, GameFolderSwitchesAndRefusals ) {
	Put( install + "/mymod/m.txt", "mod file" );
	Start();
	const size_t baseCount = SearchList().size();

	const std::string tooLong( MAX_QPATH, 'm' );   // its terminator would not fit
	struct { const char *name, *message; } refused[] = {
		{ tooLong.c_str(), "Invalid name." },
		{ "../x", "Invalid name." },
		{ "a/b", "Game directory must be a single filename, not a path" },
		{ "Docs", "Forbidden game directory" },
		{ "Ardvex.app", "Forbidden game directory" },
		{ "Downloads", "Forbidden game directory" },
	};
	for( auto &r : refused ) {
		PrintCapture capture;
		EXPECT_FALSE( FS_SetGameDirectory( r.name, false ) ) << r.name;
		EXPECT_NE( capture.Text().find( r.message ), std::string::npos ) << r.name << ": " << capture.Text();
		EXPECT_STREQ( FS_GameDirectory(), "basezvr" );
		EXPECT_EQ( SearchList().size(), baseCount );
	}

	const std::string longest( MAX_QPATH - 1, 'm' );
	EXPECT_TRUE( FS_SetGameDirectory( longest.c_str(), false ) );
	EXPECT_EQ( FS_GameDirectory(), longest );

	EXPECT_TRUE( FS_SetGameDirectory( "mymod", false ) );
	EXPECT_STREQ( FS_GameDirectory(), "mymod" );
	EXPECT_EQ( Load( "m.txt" ), "mod file" );
	EXPECT_EQ( SearchList().size(), baseCount * 2 );
	EXPECT_STREQ( FS_BaseNameForFile( "m.txt" ), "mymod/m.txt" );

	EXPECT_TRUE( FS_SetGameDirectory( "basezvr", false ) );
	EXPECT_STREQ( FS_GameDirectory(), "basezvr" );
	EXPECT_EQ( SearchList().size(), baseCount );
	EXPECT_EQ( Load( "m.txt" ), "<missing>" );
}

TEST_F( FsTree, SettingTheGameCvarSwitchesTheFolder ) {
	Put( install + "/mymod/m.txt", "mod file" );
	Start();
	Run( "set fs_game mymod\n" );
	EXPECT_STREQ( FS_GameDirectory(), "mymod" );
	EXPECT_EQ( Load( "m.txt" ), "mod file" );
	Run( "set fs_game ../up\n" );
	EXPECT_STREQ( FS_GameDirectory(), "mymod" ) << "a refused name changes nothing";
}

TEST_F( FsTree, GameFolderSwitchRunsTheConfigScripts ) {
	Put( user + "/mymod/config.cfg", "set fs_test_config_ran 1\n" );
	Put( user + "/mymod/autoexec.cfg", "set fs_test_autoexec_ran 1\n" );
	Start();
	ASSERT_TRUE( FS_SetGameDirectory( "mymod", false ) );
	EXPECT_EQ( Cvar_Integer( "fs_test_config_ran" ), 1 );
	EXPECT_EQ( Cvar_Integer( "fs_test_autoexec_ran" ), 1 );
}

TEST_F( FsTree, EmptyBaseGameAndGameFallBack ) {
	StartWith( { { "fs_basegame", "" }, { "fs_game", "" } } );
	EXPECT_STREQ( FS_BaseGameDirectory(), "basezvr" );
	EXPECT_STREQ( FS_GameDirectory(), "basezvr" );
	EXPECT_STREQ( Cvar_String( "fs_game" ), "basezvr" );
}

TEST_F( FsTree, RescanPlacesNewPacksAndNotifiesOnce ) {
	PutZip( install + "/basezvr/data0.pk3", { { "a", "0" } } );
	PutZip( install + "/basezvr/data1.pk3", { { "a", "1" } } );
	Start();
	EXPECT_EQ( FS_GetNotifications(), 0 );
	PutZip( install + "/basezvr/data2.pk3", { { "a", "2" } } );
	EXPECT_EQ( FS_Rescan(), 1 );
	EXPECT_EQ( FS_GetNotifications() & FS_NOTIFY_NEWPAKS, FS_NOTIFY_NEWPAKS );
	const Strings expected = { "xdg/Ardvex-1.0/basezvr", "xdg/Ardvex-1.0/downloads/basezvr", "install/basezvr",
		"install/basezvr/data2.pk3", "install/basezvr/data1.pk3", "install/basezvr/data0.pk3" };
	EXPECT_EQ( SearchList(), expected );
	EXPECT_EQ( Load( "a" ), "2" );
	EXPECT_EQ( FS_RemoveNotifications( FS_NOTIFY_NEWPAKS ), 0 );
	EXPECT_EQ( FS_Rescan(), 0 );
	EXPECT_EQ( FS_GetNotifications(), 0 );
}

TEST_F( FsTree, PurePacksOfOtherReleasesAreNotLoaded ) {
	for( const char *name : { "data0pure.pk3", "data10pure.pk3", "modules_pure.pk3", "data_pure_extra.pk3" } )
		PutZip( install + "/basezvr/" + name, { { name, "x" } } );
	testsupport::PakArchive pak;
	pak.Add( "m.cfg", "x" );
	ASSERT_TRUE( pak.WriteTo( install + "/basezvr/maps_pure.pak" ) );
	Start();
	Strings loaded;
	for( const std::string &s : SearchList() )
		if( s.find( ".pk3" ) != std::string::npos || s.find( ".pak" ) != std::string::npos )
			loaded.push_back( s.substr( s.rfind( '/' ) + 1 ) );
	std::sort( loaded.begin(), loaded.end() );
	const Strings expected = { "data10pure.pk3", "data_pure_extra.pk3", "maps_pure.pak" };
	EXPECT_EQ( loaded, expected );
}

TEST_F( FsTree, FirstExtensionPrefersTheFrontSearchPath ) {
	Put( install + "/basezvr/textures/a.jpg", "j" );
	Put( install + "/basezvr/textures/b.jpg", "j" );
	Put( install + "/basezvr/textures/b.tga", "t" );
	Put( user + "/basezvr/textures/c.jpg", "j" );
	Put( install + "/basezvr/textures/c.tga", "t" );
	Start();
	const char *exts[] = { ".tga", ".jpg" };
	EXPECT_EQ( FS_FirstExtension( "textures/a", exts, 2 ), exts[1] );
	EXPECT_EQ( FS_FirstExtension( "textures/b", exts, 2 ), exts[0] );
	EXPECT_EQ( FS_FirstExtension( "textures/c", exts, 2 ), exts[1] ) << "the user folder is searched first";
	EXPECT_EQ( FS_FirstExtension( "textures/d", exts, 2 ), nullptr );
	EXPECT_EQ( FS_FirstExtension( "textures/a", exts, 0 ), nullptr );
	EXPECT_EQ( FS_FirstExtension( "../textures/a", exts, 2 ), nullptr );
}

TEST_F( FsTree, PathCommandShowsGroupsAndPacks ) {
	PutZip( install + "/basezvr/data0.pk3", { { "a", "0" }, { "b", "1" } } );
	Put( install + "/mymod/.keep", "" );
	Start( "mymod" );
	PrintCapture capture;
	Cmd_ExecuteString( "fs_path" );
	const std::string text = capture.Text();
	const size_t mod = text.find( "Mod files:" ), base = text.find( "Base files:" );
	ASSERT_NE( mod, std::string::npos ) << text;
	ASSERT_NE( base, std::string::npos ) << text;
	EXPECT_LT( mod, base );
	EXPECT_NE( text.find( "data0.pk3 (2 files)" ), std::string::npos ) << text;
}

}  // namespace
