// Map files through the file system: start-up cvars, loading and reloading by name, refusals,
// the worldspawn message read without loading, and the portal state written to a file.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <gmock/gmock.h>

#include "qcommon/collision/cm_local.h"
#include "support/console_fixture.h"
#include "support/map_writer.h"
#include "support/zip_writer.h"

using namespace mapwriter;
using ::testing::HasSubstr;

namespace {

class CmMapFiles : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		StartFileSystem();
		CM_Init();
		cms = CM_New( nullptr );
	}
	void TearDown() override {
		CM_Free( cms );
		CM_Shutdown();
		ConsoleFixture::TearDown();
	}
	void PutMap( const std::string &name, const std::vector<uint8_t> &bytes ) {
		PutGameFile( name, std::string( bytes.begin(), bytes.end() ) );
	}
	std::string LoadError( const char *name ) {
		unsigned checksum;
		try {
			CM_LoadMap( cms, name, false, &checksum );
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}
	cmodel_state_t *cms = nullptr;
};

TEST_F( CmMapFiles, StartUpCreatesTheCvars ) {
	EXPECT_EQ( Cvar_Get( "cm_noAreas", "", 0 )->flags & CVAR_CHEAT, CVAR_CHEAT );
	EXPECT_EQ( Cvar_Get( "cm_noCurves", "", 0 )->flags & CVAR_CHEAT, CVAR_CHEAT );
	EXPECT_EQ( Cvar_Get( "cm_mapHeader", "", 0 )->flags & CVAR_READONLY, CVAR_READONLY );
	EXPECT_STREQ( Cvar_Get( "cm_mapVersion", "", 0 )->string, "0" );
}

TEST_F( CmMapFiles, LoadsByNameAndReusesTheSameMap ) {
	const std::vector<uint8_t> bytes = WriteMap( ShippedMap() );
	PutMap( "maps/halls.bsp", bytes );
	unsigned checksum = 0;
	cmodel_t *world = CM_LoadMap( cms, "maps/halls.bsp", false, &checksum );
	EXPECT_EQ( world, CM_InlineModel( cms, 0 ) );
	EXPECT_EQ( checksum, Com_MD5Digest32( bytes.data(), bytes.size() ) );
	EXPECT_STREQ( Cvar_String( "cm_mapHeader" ), "IBSP" );
	EXPECT_STREQ( Cvar_String( "cm_mapVersion" ), "46" );
	EXPECT_STREQ( cms->name, "maps/halls.bsp" );

	// Without flushmap the same name reads no file.
	ASSERT_EQ( unlink( ( GameFolder() + "/maps/halls.bsp" ).c_str() ), 0 );
	checksum = 0;
	EXPECT_EQ( CM_LoadMap( cms, "maps/halls.bsp", false, &checksum ), world );
	EXPECT_EQ( checksum, cms->checksum );

	// With flushmap the file is read again, and now it is gone.
	Cvar_Get( "flushmap", "1", 0 );
	EXPECT_THAT( LoadError( "maps/halls.bsp" ), HasSubstr( "Couldn't load maps/halls.bsp" ) );
	EXPECT_EQ( cms->name[0], '\0' );

	CM_Free( cms );
	cms = CM_New( nullptr );
	EXPECT_STREQ( Cvar_String( "cm_mapHeader" ), "" );
	EXPECT_STREQ( Cvar_String( "cm_mapVersion" ), "0" );
}

TEST_F( CmMapFiles, RefusesFilesThatAreNoMap ) {
	PutGameFile( "maps/text.bsp", "this is not a map at all" );
	MapSpec older = RoomMap();
	older.version = 38;
	PutMap( "maps/older.bsp", WriteMap( older ) );
	std::vector<uint8_t> broken = WriteMap( RoomMap() );
	SetInt( broken, FieldOffset( broken, LUMP_NODES, 0, 4 ), 1 << 20 );
	PutMap( "maps/broken.bsp", broken );

	EXPECT_THAT( LoadError( "maps/missing.bsp" ), HasSubstr( "Couldn't load maps/missing.bsp" ) );
	EXPECT_THAT( LoadError( "maps/text.bsp" ), HasSubstr( "CM_LoadMap: unknown fileid for maps/text.bsp" ) );
	// The older family's loader reads the file by its own layout and refuses it.
	EXPECT_THAT( LoadError( "maps/older.bsp" ), HasSubstr( "(map maps/older.bsp, lump" ) );
	EXPECT_THAT( LoadError( "maps/broken.bsp" ), HasSubstr( "(map maps/broken.bsp, lump 3)" ) );
	// A failed name is not taken as loaded: asking again reads and refuses it again.
	EXPECT_THAT( LoadError( "maps/broken.bsp" ), HasSubstr( "bad child" ) );
	EXPECT_EQ( cms->numcmodels, 0 );
}

TEST_F( CmMapFiles, OlderFamiliesLoadByNameWithTheirHeaders ) {
	const struct {
		const char *name;
		std::vector<uint8_t> bytes;
		const char *header, *version;
	} cases[] = {
		{ "maps/halls38.bsp", WriteQ2Map( ShippedMap() ), "IBSP", "38" },
		{ "maps/halls29.bsp", WriteQ1Map( ShippedMap() ), "", "29" },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.name );
		PutMap( c.name, c.bytes );
		unsigned checksum = 0;
		cmodel_t *world = CM_LoadMap( cms, c.name, false, &checksum );
		EXPECT_EQ( world, CM_InlineModel( cms, 0 ) );
		EXPECT_EQ( CM_NumInlineModels( cms ), 5 );   // the world, the room's slab, the door, the jump pad, the teleporter
		EXPECT_STREQ( Cvar_String( "cm_mapHeader" ), c.header );
		EXPECT_STREQ( Cvar_String( "cm_mapVersion" ), c.version );
		EXPECT_STREQ( CM_EntityString( cms ), ShippedMapEntities().c_str() );
		char message[64];
		EXPECT_STREQ( CM_LoadMapMessage( c.name, message, sizeof( message ) ), "Twin Halls" );
	}
}

TEST_F( CmMapFiles, WorldspawnMessageWithoutLoading ) {
	PutMap( "maps/halls.bsp", WriteMap( ShippedMap() ) );
	MapSpec plain = RoomMap();
	plain.entities = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"message\" \"not the world's\"\n}\n";
	PutMap( "maps/plain.bsp", WriteMap( plain ) );
	PutGameFile( "maps/text.bsp", "no map here" );
	std::vector<uint8_t> cut = WriteMap( ShippedMap() );
	SetLump( cut, LUMP_ENTITIES, LumpOffset( cut, LUMP_ENTITIES ), 1 << 30 );
	PutMap( "maps/cut.bsp", cut );

	char message[64];
	EXPECT_STREQ( CM_LoadMapMessage( "maps/halls.bsp", message, sizeof( message ) ), "Twin Halls" );
	char small[5];
	EXPECT_STREQ( CM_LoadMapMessage( "maps/halls.bsp", small, sizeof( small ) ), "Twin" );
	EXPECT_STREQ( CM_LoadMapMessage( "maps/plain.bsp", message, sizeof( message ) ), "" ) << "the scan ends with the world";
	EXPECT_STREQ( CM_LoadMapMessage( "maps/cut.bsp", message, sizeof( message ) ), "" ) << "a lump past the file";
	{
		PrintCapture capture;
		EXPECT_STREQ( CM_LoadMapMessage( "maps/missing.bsp", message, sizeof( message ) ), "" );
		EXPECT_EQ( capture.Text(), "" );
	}
	PrintCapture capture;
	EXPECT_STREQ( CM_LoadMapMessage( "maps/text.bsp", message, sizeof( message ) ), "" );
	EXPECT_THAT( capture.Text(), HasSubstr( "CM_LoadMapMessage: maps/text.bsp: unknown bsp format" ) );
}

// Many maps at once, loose and packed (stored, deflated, entities at the end, broken): the same
// messages and the same complaints, in the same order, as one map at a time.
TEST_F( CmMapFiles, MessagesOfManyMapsAtOnceAreThoseOfOneAtATime ) {
	auto bytes = []( const std::vector<uint8_t> &v ) { return std::string( v.begin(), v.end() ); };
	MapSpec last = ShippedMap();
	last.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Last Lump\"\n}\n";
	last.entitiesLast = true;
	std::vector<uint8_t> cut = WriteMap( last );
	SetLump( cut, LUMP_ENTITIES, LumpOffset( cut, LUMP_ENTITIES ), 1 << 30 );
	PutMap( "maps/halls.bsp", WriteMap( ShippedMap() ) );
	PutMap( "maps/halls38.bsp", WriteQ2Map( ShippedMap() ) );
	PutMap( "maps/halls29.bsp", WriteQ1Map( ShippedMap() ) );
	PutGameFile( "maps/text.bsp", "no map here" );
	PutGameFile( "maps/short.bsp", "IBSP" );
	testsupport::ZipArchive pack;
	pack.Add( "maps/stored.bsp", bytes( WriteMap( last ) ) );
	pack.Add( "maps/deflated.bsp", bytes( WriteMap( last ) ), true );
	pack.Add( "maps/cut.bsp", bytes( cut ), true );
	pack.Add( "maps/text2.bsp", "no map here either", true );
	pack.Add( "maps/broken.bsp", bytes( WriteMap( last ) ), true ).corruptData = true;
	ASSERT_TRUE( pack.WriteTo( GameFolder() + "/maps9.pk3" ) );
	FS_Rescan();

	std::vector<const char *> names = { "maps/halls.bsp", "maps/stored.bsp", "maps/text.bsp", "maps/deflated.bsp",
		"maps/missing.bsp", "maps/halls38.bsp", "maps/cut.bsp", "maps/halls29.bsp", "maps/text2.bsp",
		"maps/short.bsp", "maps/broken.bsp" };
	for( int i = 0; i < 70; i++ )   // more than one batch of open files
		names.push_back( i % 2 ? "maps/deflated.bsp" : "maps/halls.bsp" );

	for( int size : { 64, 5 } ) {
		SCOPED_TRACE( size );
		std::string oneByOne, atOnce;
		std::vector<std::string> expected;
		{
			PrintCapture capture;
			for( const char *name : names ) {
				std::vector<char> message( (size_t)size );
				expected.push_back( CM_LoadMapMessage( name, message.data(), size ) );
			}
			oneByOne = capture.Text();
		}
		std::vector<char> messages( names.size() * (size_t)size, 'x' );
		{
			PrintCapture capture;
			CM_LoadMapMessages( (int)names.size(), names.data(), messages.data(), size );
			atOnce = capture.Text();
		}
		EXPECT_EQ( atOnce, oneByOne );
		EXPECT_THAT( atOnce, HasSubstr( "maps/text2.bsp: unknown bsp format" ) );
		for( size_t i = 0; i < names.size(); i++ )
			EXPECT_EQ( std::string( messages.data() + i * (size_t)size ), expected[i] ) << names[i];
		if( size == 64 ) {
			EXPECT_EQ( expected[0], "Twin Halls" );
			EXPECT_EQ( expected[1], "Last Lump" );
			EXPECT_EQ( expected[3], "Last Lump" );
			EXPECT_EQ( expected[6], "" );
		}
	}
}

// Long entity texts are read only as far as the answer needs, in growing pieces: the message is
// the one of the whole text when the world comes far into it, when the message or an over-long
// token runs across the end of the first piece, and when the world ends just before it.
TEST_F( CmMapFiles, LongEntityTextsGiveTheMessageOfTheWholeText ) {
	auto entity = []( const std::string &keys ) { return "{\n" + keys + "}\n"; };
	auto key = []( const std::string &k, const std::string &v ) { return "\"" + k + "\" \"" + v + "\"\n"; };
	const std::string others = [&] {
		std::string e;
		while( e.size() < 100000 )
			e += entity( key( "classname", "info_player_deathmatch" ) + key( "origin", "0 0 " + std::to_string( e.size() ) ) );
		return e;
	}();
	// a world whose keys (values shorter than a token's limit) fill the text up to `at`, then the rest
	auto worldUpTo = [&]( size_t at, const std::string &rest ) {
		std::string keys = "{\n" + key( "classname", "worldspawn" );
		const size_t empty = key( "pad", "" ).size();
		while( keys.size() + empty + 500 < at )
			keys += key( "pad", std::string( 500, 'p' ) );
		keys += key( "pad", std::string( at - keys.size() - empty, 'p' ) );
		return keys + rest + "}\n";
	};
	struct Case {
		const char *what;
		std::string entities;
		const char *message;
	};
	const Case cases[] = {
		{ "the world first", entity( key( "classname", "worldspawn" ) + key( "message", "Front" ) ) + others, "Front" },
		{ "the world after 100 KB", others + entity( key( "message", "Far World" ) ), "Far World" },
		{ "a message across the piece", worldUpTo( 16380, key( "message", "Straddle" ) ) + others, "Straddle" },
		{ "an over-long value across the piece", worldUpTo( 15800, key( "long", std::string( 2000, 'v' ) ) +
			key( "message", "After Long" ) ) + others, "" },
		{ "a world ending at the piece", worldUpTo( 16384 - 1, "" ) + entity( key( "message", "Not Read" ) ), "" },
	};
	testsupport::ZipArchive pack;
	std::vector<std::string> names;
	for( size_t i = 0; i < std::size( cases ); i++ ) {
		MapSpec spec = RoomMap();
		spec.entities = cases[i].entities;
		spec.entitiesLast = i % 2 == 1;
		const std::vector<uint8_t> map = WriteMap( spec );
		const std::string loose = "maps/long" + std::to_string( i ) + ".bsp";
		const std::string packed = "maps/packedlong" + std::to_string( i ) + ".bsp";
		PutMap( loose, map );
		pack.Add( packed, std::string( map.begin(), map.end() ), true );
		names.push_back( loose );
		names.push_back( packed );
	}
	ASSERT_TRUE( pack.WriteTo( GameFolder() + "/long.pk3" ) );
	FS_Rescan();

	std::vector<const char *> list;
	for( const std::string &name : names )
		list.push_back( name.c_str() );
	std::vector<char> messages( list.size() * 64 );
	CM_LoadMapMessages( (int)list.size(), list.data(), messages.data(), 64 );
	for( size_t i = 0; i < list.size(); i++ ) {
		SCOPED_TRACE( std::string( cases[i / 2].what ) + " in " + list[i] );
		char message[64];
		EXPECT_STREQ( CM_LoadMapMessage( list[i], message, sizeof( message ) ), cases[i / 2].message );
		EXPECT_STREQ( messages.data() + i * 64, cases[i / 2].message );
	}
}

// The child of the test below: reads the claiming map's title with the address space in use now
// and half a gigabyte more (threads and their arenas fit, a gigabyte of entity text does not);
// exits 0 when every reader gave the title.
[[noreturn]] void ReadClaimsUnderALimit() {
	unsigned long pages = 0;
	FILE *statm = fopen( "/proc/self/statm", "r" );
	if( !statm || fscanf( statm, "%lu", &pages ) != 1 )
		_exit( 2 );
	fclose( statm );
	const rlim_t room = (rlim_t)pages * (rlim_t)sysconf( _SC_PAGESIZE ) + ( (rlim_t)512 << 20 );
	const struct rlimit limit = { room, room };
	if( setrlimit( RLIMIT_AS, &limit ) )
		_exit( 2 );
	const char *names[] = { "maps/claims.bsp", "maps/claims.bsp" };
	char messages[2 * 64], one[64];
	CM_LoadMapMessages( 2, names, messages, 64 );
	CM_LoadMapMessage( "maps/claims.bsp", one, sizeof( one ) );
	const bool right = !strcmp( messages, "Claims Much" ) && !strcmp( messages + 64, "Claims Much" ) &&
		!strcmp( one, "Claims Much" );
	_exit( right ? 0 : 3 );
}

// A packed map may claim a gigabyte of entity text (its pack claiming room for it): the title
// readers take memory as bytes arrive, not as the header claims, so a start survives such packs.
TEST_F( CmMapFiles, AnEntityLumpClaimingAGigabyteTakesOnlyWhatItHolds ) {
#if defined( __SANITIZE_ADDRESS__ )
	GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
	MapSpec spec = RoomMap();
	spec.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Claims Much\"\n}\n";
	std::vector<uint8_t> map = WriteMap( spec );
	SetLump( map, LUMP_ENTITIES, LumpOffset( map, LUMP_ENTITIES ), 1 << 30 );
	// two megabytes that do not pack, so that the pack's claim stays within what deflate can give
	uint32_t seed = 1;
	for( int i = 0; i < ( 2 << 20 ); i++ ) {
		seed = seed * 1664525u + 1013904223u;
		map.push_back( (uint8_t)( seed >> 24 ) );
	}
	testsupport::ZipArchive pack;
	pack.Add( "maps/claims.bsp", std::string( map.begin(), map.end() ), true ).uncompressedSizeOverride =
		(int64_t)3 << 29;
	ASSERT_TRUE( pack.WriteTo( GameFolder() + "/claims.pk3" ) );
	FS_Rescan();

	EXPECT_EXIT( ReadClaimsUnderALimit(), ::testing::ExitedWithCode( 0 ), "" );
}

TEST_F( CmMapFiles, PortalStateGoesThroughAFile ) {
	PutMap( "maps/halls.bsp", WriteMap( ShippedMap() ) );
	unsigned checksum;
	CM_LoadMap( cms, "maps/halls.bsp", false, &checksum );
	CM_SetAreaPortalState( cms, 0, 1, true );

	int file = 0;
	ASSERT_GE( FS_FOpenFile( "portals.dat", &file, FS_WRITE ), 0 );
	CM_WritePortalState( cms, file );
	FS_FCloseFile( file );
	CM_SetAreaPortalState( cms, 0, 1, false );
	ASSERT_FALSE( CM_AreasConnected( cms, 0, 1 ) );

	ASSERT_EQ( FS_FOpenFile( "portals.dat", &file, FS_READ ), 16 );
	CM_ReadPortalState( cms, file );
	FS_FCloseFile( file );
	EXPECT_TRUE( CM_AreasConnected( cms, 0, 1 ) );
}

} // namespace
