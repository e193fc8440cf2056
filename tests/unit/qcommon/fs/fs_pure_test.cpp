// Pure packs and checksums in a running file system: checksum look-up by whole pack names,
// explicit pure packs, pack names of files, manifests, pack validation, the commands, and the
// pure list records.
#include "fs_test_env.h"

namespace {

class FsPure : public FsTree {
protected:
	void SetUp() override {
		FsTree::SetUp();
		PutZip( install + "/basezvr/data0.pk3", { { "maps/a.bsp", "map a" } } );
		PutZip( install + "/basezvr/data10pure.pk3", { { "p.txt", "pure pack" } } );
		testsupport::PakArchive pak;
		pak.Add( "sound/s.wav", "wave" );
		ASSERT_TRUE( pak.WriteTo( install + "/basezvr/maps_pure.pak" ) );
		PutZip( install + "/basezvr/modules_game.pk3", { { "manifest.txt", "{ \"Name\" \"game\" } // note" }, { "game_x86_64.so", "elf" } } );
		Put( install + "/basezvr/loose.cfg", "loose" );
		Put( install + "/notapack.cfg", "base file" );
		Start();
	}
	static std::string Run( const char *line ) {
		PrintCapture capture;
		Cmd_ExecuteString( line );
		return capture.Text();
	}
};

TEST_F( FsPure, ChecksumLookUpMatchesWholeFileNames ) {
	const unsigned sum = FS_PakChecksum( "data0.pk3" );
	ASSERT_NE( sum, 0u );
	EXPECT_EQ( FS_PakChecksum( "basezvr/data0.pk3" ), sum );
	EXPECT_EQ( FS_PakChecksum( "a0.pk3" ), 0u ) << "a tail of a file name is not the pack";
	EXPECT_EQ( FS_PakChecksum( "zvr/data0.pk3" ), 0u );
	EXPECT_EQ( FS_PakChecksum( "" ), 0u );
	EXPECT_EQ( FS_ChecksumBaseFile( "basezvr/data0.pk3" ), sum );
	EXPECT_EQ( FS_ChecksumBaseFile( "../basezvr/data0.pk3" ), 0u );

	unsigned valid = 0;
	EXPECT_TRUE( FS_IsPakValid( "basezvr/data0.pk3", &valid ) );
	EXPECT_EQ( valid, sum );
	EXPECT_FALSE( FS_IsPakValid( "basezvr/missing.pk3", &valid ) );
	Put( install + "/basezvr/junk.pk3", "not a zip" );
	EXPECT_FALSE( FS_IsPakValid( "basezvr/junk.pk3", nullptr ) );
	Put( install + "/basezvr/dl.pk3.tmp", testsupport::ReadFileBytes( install + "/basezvr/data0.pk3" ) );
	EXPECT_TRUE( FS_IsPakValid( "basezvr/dl.pk3.tmp", &valid ) ) << "a download is judged by the extension before .tmp";
	EXPECT_EQ( valid, sum );

	const unsigned fileSum = FS_ChecksumBaseFile( "notapack.cfg" );
	EXPECT_EQ( fileSum, md5_digest32( "base file", 9 ) );
}

TEST_F( FsPure, PackNamesExplicitPurePacksAndManifests ) {
	EXPECT_STREQ( FS_PakNameForFile( "maps/a.bsp" ), "basezvr/data0.pk3" );
	EXPECT_EQ( FS_PakNameForFile( "loose.cfg" ), nullptr );
	EXPECT_EQ( FS_PakNameForFile( "missing" ), nullptr );

	char **names = nullptr;
	ASSERT_EQ( FS_GetExplicitPurePakList( &names ), 2 );
	EXPECT_STREQ( names[0], "basezvr/data10pure.pk3" ) << "pk3 packs first";
	EXPECT_STREQ( names[1], "basezvr/maps_pure.pak" );
	for( int i = 0; i < 2; i++ )
		Mem_Free( names[i] );
	Mem_Free( names );

	const char *manifest = FS_FileManifest( "game_x86_64.so" );
	ASSERT_NE( manifest, nullptr );
	EXPECT_NE( std::string( manifest ).find( "\"Name\"" ), std::string::npos );
	EXPECT_EQ( std::string( manifest ).find( "note" ), std::string::npos ) << "comments are removed";
	EXPECT_EQ( FS_FileManifest( "maps/a.bsp" ), nullptr );
}

// The pure list of a server the player runs names the installation's packs: what a download left
// behind is data, whatever its name.
TEST_F( FsPure, ADownloadedPackIsNoExplicitPurePack ) {
	PutZip( user + "/downloads/basezvr/zzzpure.pk3", { { "maps/z.bsp", "downloaded map" } } );
	ASSERT_EQ( FS_Rescan(), 1 );
	ASSERT_NE( FS_PakChecksum( "zzzpure.pk3" ), 0u ) << "the downloaded pack is loaded";
	char **names = nullptr;
	ASSERT_EQ( FS_GetExplicitPurePakList( &names ), 2 );
	EXPECT_STREQ( names[0], "basezvr/data10pure.pk3" );
	EXPECT_STREQ( names[1], "basezvr/maps_pure.pak" );
	for( int i = 0; i < 2; i++ )
		Mem_Free( names[i] );
	Mem_Free( names );
}

TEST_F( FsPure, PureMarksFirstPackWithTheChecksumOnly ) {
	PutZip( install + "/basezvr/zcopy.pk3", { { "maps/a.bsp", "map a" } } );
	ASSERT_EQ( FS_Rescan(), 1 );
	const unsigned sum = FS_PakChecksum( "data0.pk3" );
	ASSERT_EQ( FS_PakChecksum( "zcopy.pk3" ), sum ) << "same contents, same checksum";
	EXPECT_TRUE( FS_AddPurePak( sum ) );
	int pure = 0;
	for( searchpath_t *s = fs_searchpaths; s; s = s->next )
		pure += s->pack && s->pack->pure;
	EXPECT_EQ( pure, 1 );
	EXPECT_NE( Run( "fs_path" ).find( "(pure, 1 files)" ), std::string::npos );
}

TEST_F( FsPure, CommandsAnswerWithTheirLines ) {
	struct { const char *line, *expected; } cases[] = {
		{ "fs_checksum", "Usage: fs_checksum <path>" },
		{ "fs_checksum maps/foo", "No file extension provided" },
		{ "fs_checksum ../x.cfg", "Invalid filename" },
		{ "fs_checksum missing.cfg", "missing.cfg not found" },
		{ "fs_pakfile maps/a.bsp", "Pakfile: basezvr/data0.pk3" },
		{ "fs_pakfile loose.cfg", "Pakfile: File is not loaded from pak file." },
		{ "fs_pakfile", "Pakfile: File is not loaded from pak file." },
	};
	for( auto &c : cases )
		EXPECT_NE( Run( c.line ).find( c.expected ), std::string::npos ) << c.line << ": " << Run( c.line );
	const std::string sum = std::to_string( FS_PakChecksum( "data0.pk3" ) );
	EXPECT_NE( Run( "fs_checksum basezvr/data0.pk3" ).find( sum + " basezvr/data0.pk3" ), std::string::npos );
}

TEST( FsPureList, NewestFirstExactNamesAndFreed ) {
	if( !zoneMemPool )
		Memory_Init();
	purelist_t *list = nullptr;
	EXPECT_EQ( Com_CountPureListFiles( list ), 0u );
	Com_FreePureList( &list );
	EXPECT_EQ( list, nullptr );

	Com_AddPakToPureList( &list, "basezvr/a.pk3", 1, nullptr );
	mempool_t *pool = Mem_AllocPool( nullptr, "pure list test" );
	Com_AddPakToPureList( &list, "basezvr/b.pk3", 2, pool );
	EXPECT_STREQ( list->filename, "basezvr/b.pk3" );
	EXPECT_EQ( Com_CountPureListFiles( list ), 2u );
	ASSERT_NE( Com_FindPakInPureList( list, "basezvr/a.pk3" ), nullptr );
	EXPECT_EQ( Com_FindPakInPureList( list, "basezvr/a.pk3" )->checksum, 1u );
	EXPECT_EQ( Com_FindPakInPureList( list, "BASEZVR/A.PK3" ), nullptr );
	Com_FreePureList( &list );
	EXPECT_EQ( list, nullptr );
	EXPECT_EQ( Mem_PoolTotalSize( pool ), 0u );
	Mem_FreePool( &pool );
}

}  // namespace
