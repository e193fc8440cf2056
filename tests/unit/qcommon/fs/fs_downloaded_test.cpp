// Downloaded files are data only: the download folder's packs and loose files serve maps,
// textures and sounds, never a script, a game script, a module, a font, the interface's media or
// stored settings; files the program wrote itself are read only from the write folder; and no
// module or pack is ever written by name.
#include "fs_test_env.h"

#include <filesystem>

namespace {

// Puts copies of the same names in the installation, the player's write folder and the download
// folder, then checks which copy, if any, the file functions give back. The larger tests run a
// table twice: first with no server naming the downloaded pack, then after FS_AddPurePak has named
// it, which lifts the pack above the other copies for plain data but not for the refused kinds.
// The order matters, since a pack stays named until FS_RemovePurePaks. Listings, extension
// searches and base file look-ups are held to the same rules as loads, and the last tests cover
// the player's own files and writing by name.
class FsDownloaded : public FsTree {
protected:
	std::string Downloads() const { return user + "/downloads/basezvr"; }
	// What a look-up of the name finds: the text of the file, or "<missing>".
	static std::string LoadMode( const char *name, int mode ) {
		void *buffer = nullptr;
		const int len = FS_LoadFileMode( name, mode, &buffer, nullptr, 0 );
		// A negative length and a null buffer both count as not found, so callers compare one
		// string and need no separate status.
		if( len < 0 || !buffer )
			return "<missing>";
		std::string text( (const char *)buffer, (size_t)len );
		FS_FreeFile( buffer );
		return text;
	}
	static std::vector<std::string> List( const char *dir, const char *extension ) {
		char buf[4096];
		const int n = FS_GetFileList( dir, extension, buf, sizeof( buf ), 0, 0 );
		std::vector<std::string> names;
		// The names lie back to back, each with its terminator, so "dm.as" moves the pointer on by
		// 6. The returned count ends the walk; with a count of 0 the uninitialised buffer is never
		// read.
		for( const char *p = buf; (int)names.size() < n; p += strlen( p ) + 1 )
			names.push_back( p );
		return names;
	}
};

TEST( FsDownloadedNames, ScriptsModulesFontsInterfaceMediaAndSettingsNeverComeFromADownload ) {
	// The first flag is for names inside a game folder, the second for base names, which begin
	// with the game folder itself. That is why basezvr/progs/gametypes/dm.as passes the first test
	// and is caught only by the second.
	struct Case { const char *name; bool never, baseNever; };
	const Case cases[] = {
		{ "autoexec.cfg", true, true },
		{ "configs/server/gametypes/dm.CFG", true, true },
		{ "progs/gametypes/dm.as", true, true },
		{ "PROGS/common/scoreboard.as", true, true },
		{ "fonts/bitstream_10.afd", true, true },
		{ "gfx/ui/console.tga", true, true },
		{ "cgame_x86_64.so", true, true },
		{ "libs/snd_zn_x86_64.so", true, true },
		{ "serverscache.txt", true, true },
		{ "dXNlcg==.profile", true, true },
		{ "basezvr/progs/gametypes/dm.as", false, true },
		{ "basezvr/fonts/bitstream_10.tga", false, true },
		{ "maps/arena.bsp", false, false },
		{ "textures/arena/wall.tga", false, false },
		{ "sounds/world/hum.wav", false, false },
		{ "models/players/fonts.md3", false, false },
		{ "gfx/hud/crosshair.tga", false, false },
		{ "basezvr/zzzpure.pk3", false, false },
		{ "myserverscache.txt", false, false },
	};
	for( const Case &c : cases ) {
		EXPECT_EQ( FS_NeverDownloaded( c.name ), c.never ) << c.name;
		EXPECT_EQ( FS_BaseFileNeverDownloaded( c.name ), c.baseNever ) << c.name;
	}
	// A null name is answered with false and not dereferenced.
	EXPECT_FALSE( FS_NeverDownloaded( nullptr ) );
	EXPECT_FALSE( FS_BaseFileNeverDownloaded( nullptr ) );
}

TEST_F( FsDownloaded, ADownloadedPackServesDataButNoScriptsEvenWhenPure ) {
	Put( install + "/basezvr/default.cfg", "shipped defaults" );
	Put( install + "/basezvr/progs/gametypes/dm.as", "shipped game type" );
	Put( install + "/basezvr/fonts/bitstream_10.afd", "shipped font" );
	Put( install + "/basezvr/textures/arena/wall.tga", "shipped wall" );
	// Some of these names are also shipped, such as default.cfg, and some are not, such as
	// autoexec.cfg. The first kind must fall back to the shipped copy, the second must not be
	// found at all.
	PutZip( Downloads() + "/zzzpure.pk3", {
		{ "autoexec.cfg", "bind a quit" }, { "default.cfg", "seta cl_pwned 1" },
		{ "progs/gametypes/dm.as", "void GT_InitGametype() {}" }, { "progs/gametypes/evil.gt", "evil.as;" },
		{ "fonts/bitstream_10.afd", "" }, { "fonts/bitstream_10.tga", "pack sheet" }, { "gfx/ui/console.tga", "pack console" },
		{ "serverscache.txt", "master 10.0.0.1:44400 1" },
		{ "maps/pk.bsp", "pack map" }, { "textures/arena/wall.tga", "pack wall" }, { "sounds/pk.wav", "pack sound" } } );
	PutZip( Downloads() + "/modules10pure.pk3", { { "cgame_x86_64.so", "native code" } } );
	Put( Downloads() + "/progs/gametypes/tdm.as", "a loose downloaded script" );
	Put( Downloads() + "/maps/loose.bsp", "a loose downloaded map" );
	Start();

	// what is read while no server names the pack, and while the pure list of the server the
	// player is on names it
	struct Case { const char *name, *expected, *expectedPure; };
	// Only wall.tga differs between the two columns: naming the pack lets its texture replace the
	// shipped one, while the refused names give the same answer in both rounds.
	const Case cases[] = {
		{ "autoexec.cfg", "<missing>", "<missing>" },
		{ "default.cfg", "shipped defaults", "shipped defaults" },
		{ "progs/gametypes/dm.as", "shipped game type", "shipped game type" },
		{ "progs/gametypes/evil.gt", "<missing>", "<missing>" },
		{ "progs/gametypes/tdm.as", "<missing>", "<missing>" },
		{ "fonts/bitstream_10.afd", "shipped font", "shipped font" },
		{ "gfx/ui/console.tga", "<missing>", "<missing>" },
		{ "cgame_x86_64.so", "<missing>", "<missing>" },
		{ "serverscache.txt", "<missing>", "<missing>" },
		{ "maps/pk.bsp", "pack map", "pack map" },
		{ "maps/loose.bsp", "a loose downloaded map", "a loose downloaded map" },
		{ "textures/arena/wall.tga", "shipped wall", "pack wall" },
		{ "sounds/pk.wav", "pack sound", "pack sound" },
	};
	// The round without the pure list has to come first, because the pack added in the second
	// round stays named for the rest of the test.
	for( const bool pure : { false, true } ) {
		if( pure ) {
			ASSERT_TRUE( FS_AddPurePak( FS_PakChecksum( "zzzpure.pk3" ) ) );
		}
		for( const Case &c : cases )
			EXPECT_EQ( Load( c.name ), pure ? c.expectedPure : c.expected ) << c.name << ( pure ? " (pure)" : "" );
		const char *sound[] = { ".ogg", ".wav" };
		EXPECT_STREQ( FS_FirstExtension( "sounds/pk", sound, 2 ), ".wav" );
		// The pack does hold bitstream_10.tga, and .tga is asked for first, so the answer .afd
		// shows that the extension search leaves refused names out as well.
		const char *font[] = { ".tga", ".afd" };
		EXPECT_STREQ( FS_FirstExtension( "fonts/bitstream_10", font, 2 ), ".afd" ) << "the pack's sheet is not seen";
		// The copy that is found is the shipped loose file, so it does not count as pure even
		// while the pack that also holds the name is on the list.
		EXPECT_FALSE( FS_IsPureFile( "default.cfg" ) );
	}
	// Listings must hide what loads refuse: evil.gt in the pack and the loose tdm.as are both left
	// out, and only the shipped dm.as remains.
	EXPECT_EQ( List( "progs/gametypes", "" ), std::vector<std::string>{ "dm.as" } );
	EXPECT_EQ( List( "progs", "/" ), std::vector<std::string>{ "gametypes/" } );
	EXPECT_EQ( List( "maps", ".bsp" ), ( std::vector<std::string>{ "loose.bsp", "pk.bsp" } ) );
	EXPECT_EQ( List( "", ".cfg" ), std::vector<std::string>{ "default.cfg" } );
}

TEST_F( FsDownloaded, APackFetchedForOneFileNeverReplacesTheInstallationsCopies ) {
	Put( install + "/basezvr/maps/halls.bsp", "shipped halls" );
	// The shipped copies come in different forms, with this one in a pack, halls.bsp loose and
	// mine.tga in the write folder, so the downloaded pack is tried against each.
	PutZip( install + "/basezvr/data0.pk3", { { "sounds/players/jump.wav", "shipped jump" } } );
	Put( install + "/basezvr/textures/x.jpg", "shipped x" );
	Put( install + "/basezvr/notes.txt", "shipped notes" );
	Put( user + "/basezvr/textures/mine.tga", "mine" );
	PutZip( Downloads() + "/zzevil.pk3", { { "maps/zzevil.bsp", "evil map" }, { "maps/halls.bsp", "evil halls" },
		{ "sounds/players/jump.wav", "evil jump" }, { "textures/x.tga", "evil x" }, { "textures/mine.tga", "evil mine" } } );
	// This file is loose and belongs to no pack, so the pure list cannot raise it and the shipped
	// notes win in both rounds.
	Put( Downloads() + "/notes.txt", "downloaded notes" );
	Start();

	struct Case { const char *name, *expected, *expectedPure; };
	const Case cases[] = {
		{ "maps/zzevil.bsp", "evil map", "evil map" },
		{ "maps/halls.bsp", "shipped halls", "evil halls" },
		{ "sounds/players/jump.wav", "shipped jump", "evil jump" },
		{ "textures/mine.tga", "mine", "evil mine" },
		{ "notes.txt", "shipped notes", "shipped notes" },
	};
	// The downloaded pack has x.tga and the installation x.jpg. Without the pure list .jpg is the
	// answer although .tga comes first in the array, so where a file lies counts before the order
	// of the extensions.
	const char *textures[] = { ".tga", ".jpg" };
	for( const bool pure : { false, true } ) {
		if( pure ) {
			ASSERT_TRUE( FS_AddPurePak( FS_PakChecksum( "zzevil.pk3" ) ) ) << "the server's pure list names the pack";
		}
		for( const Case &c : cases )
			EXPECT_EQ( Load( c.name ), pure ? c.expectedPure : c.expected ) << c.name << ( pure ? " (pure)" : "" );
		EXPECT_STREQ( FS_FirstExtension( "textures/x", textures, 2 ), pure ? ".tga" : ".jpg" );
		// While the shipped loose halls.bsp is the one found there is no pack to name and the
		// result is null; once the pack wins, its name is returned.
		EXPECT_EQ( FS_PakNameForFile( "maps/halls.bsp" ) != nullptr, pure ) << "what a server would name in its pure list";
	}
	// Dropping the list brings the shipped copy back without a rescan. The pack itself stays in
	// use, so zzevil.bsp is still listed, and halls.bsp appears once although two copies exist.
	FS_RemovePurePaks();
	EXPECT_EQ( Load( "maps/halls.bsp" ), "shipped halls" ) << "the next server does not name it";
	EXPECT_EQ( List( "maps", ".bsp" ), ( std::vector<std::string>{ "halls.bsp", "zzevil.bsp" } ) );
	EXPECT_STREQ( FS_AbsoluteNameForBaseFile( "basezvr/notes.txt" ), ( install + "/basezvr/notes.txt" ).c_str() );
}

TEST_F( FsDownloaded, PacksAndFilesThePlayerPutInTheWriteFolderStillCount ) {
	// These are the kinds of names a download may not supply. They load here because the rule goes
	// by the folder a file lies in, not by its name alone.
	PutZip( user + "/basezvr/mine.pk3", { { "autoexec.cfg", "echo mine" }, { "progs/gametypes/my.gt", "my.as;" } } );
	Put( user + "/basezvr/fonts/bitstream_10.afd", "my font" );
	PutZip( Downloads() + "/zzz.pk3", { { "maps/pk.bsp", "pack map" } } );
	Start();
	EXPECT_EQ( Load( "autoexec.cfg" ), "echo mine" );
	EXPECT_EQ( Load( "progs/gametypes/my.gt" ), "my.as;" );
	EXPECT_EQ( Load( "fonts/bitstream_10.afd" ), "my font" );
	EXPECT_EQ( Load( "maps/pk.bsp" ), "pack map" );
	EXPECT_NE( FS_FOpenBaseFile( "basezvr/zzz.pk3", nullptr, FS_READ ), -1 ) << "the client sees what it downloaded";
}

TEST_F( FsDownloaded, NoExecOfAnyNameReadsADownload ) {
	PutZip( Downloads() + "/zzz.pk3", { { "notes.txt", "set pwned 1" }, { "maps/pk.bsp", "pack map" } } );
	Start();
	EXPECT_EQ( Load( "notes.txt" ), "set pwned 1" ) << "a plain read of data finds it";
	// With FS_NODOWNLOADS even a map, which a download may normally supply, is not found.
	EXPECT_EQ( LoadMode( "notes.txt", FS_READ | FS_NODOWNLOADS ), "<missing>" );
	EXPECT_EQ( LoadMode( "maps/pk.bsp", FS_READ | FS_NODOWNLOADS ), "<missing>" );
	EXPECT_EQ( Run( "exec notes.txt\n" ), "Couldn't execute: notes.txt\n" );
	// The console output alone would not prove that no line of the file ran; the missing cvar
	// does.
	EXPECT_EQ( Cvar_Find( "pwned" ), nullptr );
	// The same name now lies in the write folder and exec accepts it, so it was the place and not
	// the .txt ending that stopped the first attempt.
	Put( user + "/basezvr/notes.txt", "set mine 1" );
	EXPECT_EQ( Run( "exec notes.txt\n" ), "Executing: notes.txt\n" );
	EXPECT_STREQ( Cvar_String( "mine" ), "1" );
}

TEST_F( FsDownloaded, BaseFilesOfScriptsAndModulesLeaveTheDownloadFolderOut ) {
	Put( user + "/downloads/basezvr/autoexec.cfg", "downloaded" );
	Put( user + "/downloads/libs/snd_zn_x86_64.so", "downloaded" );
	Put( user + "/downloads/basezvr/zzz.pk3", "a pack" );
	Put( install + "/libs/snd_zn_x86_64.so", "shipped" );
	Start();
	// Refused without FS_NODOWNLOADS being given, since the name alone marks it as a script.
	EXPECT_EQ( FS_FOpenBaseFile( "basezvr/autoexec.cfg", nullptr, FS_READ ), -1 );
	EXPECT_STREQ( FS_AbsoluteNameForBaseFile( "libs/snd_zn_x86_64.so" ), ( install + "/libs/snd_zn_x86_64.so" ).c_str() );
	// The result is the length of the text "a pack", 6 bytes. The flag in the next check hides the
	// same file.
	EXPECT_EQ( FS_FOpenBaseFile( "basezvr/zzz.pk3", nullptr, FS_READ ), 6 );
	EXPECT_EQ( FS_FOpenBaseFile( "basezvr/zzz.pk3", nullptr, FS_READ | FS_NODOWNLOADS ), -1 );
	void *bytes = nullptr;
	EXPECT_EQ( FS_LoadBaseFile( "basezvr/zzz.pk3", &bytes, nullptr, 0 ), 6 ) << "a base file is no game file";
	FS_FreeBaseFile( bytes );
	// Both names below step out of the base folder with "..", one directly and one behind
	// downloads/.
	Put( tree.Path() + "/xdg/outside.txt", "outside" );
	EXPECT_EQ( FS_FOpenBaseFile( "../outside.txt", nullptr, FS_READ ), -1 );
	EXPECT_EQ( FS_FOpenBaseFile( "downloads/../../outside.txt", nullptr, FS_READ | FS_NODOWNLOADS ), -1 );
}

TEST_F( FsDownloaded, OwnFilesAreReadOnlyFromTheWriteFolder ) {
	Put( install + "/basezvr/serverscache.txt", "install copy" );
	PutZip( install + "/basezvr/data0.pk3", { { "dXNlcg==.profile", "pack password" } } );
	Start();
	EXPECT_EQ( Load( "serverscache.txt" ), "install copy" ) << "an ordinary read searches";
	// The shipped copy exists and was just read, yet with FS_OWNFILE only the write folder counts,
	// and it has no such file so far.
	EXPECT_EQ( LoadMode( "serverscache.txt", FS_READ | FS_OWNFILE ), "<missing>" );
	EXPECT_EQ( FS_FOpenFile( "dXNlcg==.profile", nullptr, FS_READ | FS_OWNFILE ), -1 );
	Put( user + "/basezvr/serverscache.txt", "our own" );
	Put( user + "/basezvr/dXNlcg==.profile", "secret" );
	EXPECT_EQ( LoadMode( "serverscache.txt", FS_READ | FS_OWNFILE ), "our own" );
	int file = 0;
	ASSERT_EQ( FS_FOpenFile( "dXNlcg==.profile", &file, FS_READ | FS_OWNFILE ), 6 );
	FS_FCloseFile( file );
	for( const char *bad : { "../x.profile", "/etc/passwd", "a\\b" } )
		EXPECT_EQ( LoadMode( bad, FS_READ | FS_OWNFILE ), "<missing>" ) << bad;
	PrintCapture out;
	// Starts as a non-null pointer, so finding null afterwards proves that the refused load
	// cleared it.
	void *buffer = &file;
	EXPECT_EQ( FS_LoadFileMode( "serverscache.txt", FS_WRITE | FS_OWNFILE, &buffer, nullptr, 0 ), -1 );
	EXPECT_EQ( buffer, nullptr );
	EXPECT_NE( out.Text().find( "FS_LoadFile: bad mode 65 for serverscache.txt\n" ), std::string::npos ) << out.Text();
	// A fresh capture, because the comparison below is exact and must see only the messages of the
	// next three calls.
	PrintCapture modes;
	EXPECT_EQ( FS_FOpenFile( "x.txt", &file, FS_WRITE | FS_NODOWNLOADS ), -1 ) << "the read bits are no write mode";
	EXPECT_EQ( FS_FOpenFile( "x.txt", &file, 7 ), -1 );
	EXPECT_EQ( FS_FOpenFile( "x.txt", nullptr, FS_WRITE ), -1 ) << "no write without a handle";
	// The mode is printed as a number: FS_WRITE alone shows as 1, and joined with FS_NODOWNLOADS
	// as 33.
	EXPECT_EQ( modes.Text(), "FS_OpenFile: bad mode 33 for x.txt\nFS_OpenFile: bad mode 7 for x.txt\n"
		"FS_OpenFile: bad mode 1 for x.txt\n" );
	EXPECT_FALSE( std::filesystem::exists( user + "/basezvr/x.txt" ) );
}

TEST_F( FsDownloaded, NoModuleOrPackIsWrittenByName ) {
	Start();
	// ZZZ.PAK is in the list because the endings must be recognised in capitals too.
	for( const char *name : { "cgame_x86_64.so", "libs/x.so", "zzz.pk3", "ZZZ.PAK", "data.pk2" } ) {
		PrintCapture out;
		int file = 0;
		EXPECT_EQ( FS_FOpenFile( name, &file, FS_WRITE ), -1 ) << name;
		EXPECT_EQ( FS_FOpenFile( name, &file, FS_APPEND ), -1 ) << name;
		EXPECT_EQ( FS_FOpenBaseFile( ( std::string( "basezvr/" ) + name ).c_str(), &file, FS_WRITE ), -1 ) << name;
		EXPECT_EQ( file, 0 );
		EXPECT_NE( out.Text().find( std::string( "Refusing to write " ) + name + ": modules and packs are never written by name\n" ),
			std::string::npos ) << out.Text();
		EXPECT_FALSE( std::filesystem::exists( user + "/basezvr/" + name ) ) << name;
	}
	int file = 0;
	// The name ends in .tmp, so it may be written. The finished file gets its pack name only
	// through FS_MoveBaseFile, which allows what the FS_MoveFile calls further down refuse.
	ASSERT_EQ( FS_FOpenBaseFile( "downloads/basezvr/zzz.pk3.tmp", &file, FS_WRITE ), 0 ) << "a download's temporary file";
	FS_Write( "pack", 4, file );
	FS_FCloseFile( file );
	EXPECT_TRUE( FS_MoveBaseFile( "downloads/basezvr/zzz.pk3.tmp", "downloads/basezvr/zzz.pk3" ) ) << "an install";

	ASSERT_EQ( FS_FOpenFile( "plain.txt", &file, FS_WRITE ), 0 );
	FS_FCloseFile( file );
	PrintCapture out;
	EXPECT_FALSE( FS_MoveFile( "plain.txt", "plain.pk3" ) );
	EXPECT_FALSE( FS_MoveFile( "plain.txt", "plain_x86_64.so" ) );
	EXPECT_NE( out.Text().find( "Refusing to move plain.txt to plain.pk3" ), std::string::npos ) << out.Text();
	// A refused move leaves its source in place, and the copy on the next line depends on that.
	EXPECT_TRUE( std::filesystem::exists( user + "/basezvr/plain.txt" ) );
	EXPECT_TRUE( FS_CopyFile( "plain.txt", "tempmodules1/game_x86_64.so" ) ) << "the module loader's own copy";
}

}  // namespace
