// Demo files: the metadata record and the opening records as a client reads them back, the
// metadata block's pairs, metadata written at the stop and read back, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qcommon/net/demo.h"
#include "qcommon/net/snap.h"
#include "unit/qcommon/fs/fs_test_env.h"

namespace {

// Runs f and returns the text of the drop error it raised, or an empty string if it finished
// normally. Exceptions of other types pass through and fail the test.
std::string DropErrorOf( const std::function<void()> &f ) {
	try {
		f();
	} catch( const ComDropError &e ) {
		return e.what();
	}
	return "";
}

// Encodes a length or field as the demo file stores it, lowest byte first on any host: 16405 is
// 0x4015 and gives 15 40 00 00. The unsigned cast keeps the shifts well defined for negative
// values.
std::string LongBytes( int32_t v ) {
	std::string s( 4, '\0' );
	for( int i = 0; i < 4; i++ )
		s[i] = (char)( (uint32_t)v >> ( 8 * i ) );
	return s;
}

// The inverse of LongBytes. Without the uint8_t cast a byte such as 0xff could be sign-extended
// and overwrite the higher bytes. The caller must make sure that four bytes exist at the given
// position.
int32_t LongAt( const std::string &bytes, size_t at ) {
	uint32_t v = 0;
	for( int i = 0; i < 4; i++ )
		v |= (uint32_t)(uint8_t)bytes[at + i] << ( 8 * i );
	return (int32_t)v;
}

// Holds the state a recording starts from, plus helpers that write, record and read back demo
// files. Tests fill configstrings, baselines and purelist before calling Record.
class SnapDemo : public FsTree {
protected:
	void SetUp() override {
		FsTree::SetUp();
		Start();
		// These arrays have no initialiser, so they are cleared before each test; a leftover entry
		// would be recorded into the opening.
		memset( configstrings, 0, sizeof( configstrings ) );
		memset( baselines, 0, sizeof( baselines ) );
		MSG_Init( &msg, data, sizeof( data ) );
	}
	void TearDown() override {
		// Most tests here add no pak, so this also runs with a null list.
		Com_FreePureList( &purelist );
		FsTree::TearDown();
	}

	// Records an opening and stops at once with the given metadata.
	void Record( const char *name, const char *meta, size_t metasize ) {
		int f = 0;
		// A failing ASSERT leaves just this helper, and the calling test carries on with a missing
		// file.
		ASSERT_NE( FS_FOpenFile( name, &f, FS_WRITE ), -1 );
		// The fixed values 77, 50, "fixture", 2 and 123456 are looked for again by the opening
		// test, so change them in both places.
		SNAP_BeginDemoRecording( f, 77, 50, "fixture", 2, purelist, configstrings, baselines, 123456 );
		// The metadata is handed over at the stop, after the first record is already in the file,
		// so its block has to be filled in there afterwards.
		SNAP_StopDemoRecording( f, meta, metasize );
		FS_FCloseFile( f );
	}
	static void Write( const char *name, const std::string &bytes ) {
		int f = 0;
		ASSERT_NE( FS_FOpenFile( name, &f, FS_WRITE ), -1 );
		FS_Write( bytes.data(), bytes.size(), f );
		FS_FCloseFile( f );
	}
	// Every record until the end; a drop error ends the list with its text in *error.
	std::vector<std::string> Records( const char *name, std::string *error = nullptr ) {
		// An empty record is kept as an empty string, since only -1 ends the loop. Each record is
		// copied out because msg is reused for the next one.
		std::vector<std::string> out;
		int f = 0;
		EXPECT_GE( FS_FOpenFile( name, &f, FS_READ ), 0 );
		// The error is caught around the loop, so the records read so far survive and the file is
		// still closed.
		const std::string dropped = DropErrorOf( [&] {
			int len;
			while( ( len = SNAP_ReadDemoMessage( f, &msg ) ) != -1 )
				out.emplace_back( (const char *)msg.data, (size_t)len );
		} );
		if( error )
			*error = dropped;
		FS_FCloseFile( f );
		return out;
	}
	// Returns the number of bytes copied into buffer, which can be less than the size stored in
	// the file.
	size_t MetaOf( const char *name, char *buffer, size_t size ) {
		int f = 0;
		EXPECT_GE( FS_FOpenFile( name, &f, FS_READ ), 0 );
		PrintCapture quiet;
		const size_t stored = SNAP_ReadDemoMetaData( f, buffer, size );
		FS_FCloseFile( f );
		return stored;
	}

	char configstrings[DEMO_CONFIGSTRINGS][DEMO_CONFIGSTRING_CHARS];
	entity_state_t baselines[DEMO_BASELINES];
	purelist_t *purelist = nullptr;
	// Backing memory of msg, so a record may be as long as MAX_MSGLEN.
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
};

TEST_F( SnapDemo, OpeningReadsBackAsAConnectingClientWouldReceiveIt ) {
	// Every configstring full, so the opening spans several records.
	for( int i = 0; i < DEMO_CONFIGSTRINGS; i++ )
		Q_snprintfz( configstrings[i], DEMO_CONFIGSTRING_CHARS, "%04i%s", i, std::string( 58, 'c' ).c_str() );
	// Entity 5 qualifies through its model and entity 9 through its sound; 11 has nothing but an
	// origin.
	baselines[5].number = 5;
	baselines[5].modelindex = 3;
	baselines[5].origin[0] = 64;
	baselines[9].number = 9;
	baselines[9].sound = 2;
	baselines[11].number = 11;          // nothing to show: not written
	baselines[11].origin[1] = 5;
	Com_AddPakToPureList( &purelist, "pak0.pk3", 0xdeadbeef, zoneMemPool );

	Record( "demos/opening.ad15", nullptr, 0 );
	const std::string file = Load( "demos/opening.ad15" );
	// The first record takes 4 bytes of length and 16405 of content; more must follow it.
	ASSERT_GT( file.size(), 16409u );
	// The sizes nest: 16405 is one opcode byte, a 4-byte length and 16400 bytes of content. Those
	// 16400 are four 4-byte fields, at 9, 13, 17 and 21, and the 16384-byte metadata block from 25
	// on.
	EXPECT_EQ( LongAt( file, 0 ), 16405 );
	EXPECT_EQ( (uint8_t)file[4], svc_demoinfo );
	EXPECT_EQ( LongAt( file, 5 ), 16400 );
	EXPECT_EQ( LongAt( file, 9 ), 4 );
	EXPECT_EQ( LongAt( file, 13 ), 123456 );
	EXPECT_EQ( LongAt( file, 17 ), 0 ) << "no metadata given";
	EXPECT_EQ( LongAt( file, 21 ), 16384 );
	// A length of -1 closes the file and is what makes the reader stop.
	EXPECT_EQ( LongAt( file, (int)file.size() - 4 ), -1 );

	std::string error;
	const std::vector<std::string> records = Records( "demos/opening.ad15", &error );
	EXPECT_EQ( error, "" );
	// At least the metadata record, two records of stream and the precache command, which proves
	// that the opening was split.
	ASSERT_GE( records.size(), 4u );
	EXPECT_EQ( records[0].size(), 16405u );
	// Ten bytes: the opcode, eight letters and the closing zero, which the explicit length keeps
	// in the string.
	EXPECT_EQ( records.back(), std::string( "\x0bprecache", 10 ) ) << "the precache command stands alone";

	// The records between form one stream of server data, configstrings and baselines.
	std::string stream;
	for( size_t i = 1; i + 1 < records.size(); i++ ) {
		EXPECT_LE( records[i].size(), MAX_MSGLEN );
		// Apart from the last one, a stream record must have passed 16384 bytes before it was
		// sent, so records are filled and not cut at each item.
		if( i + 2 < records.size() ) {
			EXPECT_GT( records[i].size(), 16384u ) << "record " << i << " went out early";
		}
		stream += records[i];
	}
	msg_t in;
	MSG_Init( &in, (uint8_t *)stream.data(), stream.size() );
	// Set by hand because the bytes are already in place and were not written through the message
	// functions; the final check compares readcount with it.
	in.cursize = stream.size();
	ASSERT_EQ( MSG_ReadByte( &in ), svc_serverdata );
	EXPECT_EQ( MSG_ReadLong( &in ), 15 );
	EXPECT_EQ( MSG_ReadLong( &in ), 77 );
	// The reads advance through the stream, so their order and widths must match the writer's; one
	// wrong width would shift all that follows.
	EXPECT_EQ( MSG_ReadShort( &in ), 50 );
	EXPECT_STREQ( MSG_ReadString( &in ), FS_BaseGameDirectory() );
	EXPECT_STREQ( MSG_ReadString( &in ), FS_GameDirectory() );
	EXPECT_EQ( MSG_ReadShort( &in ), -1 );
	EXPECT_STREQ( MSG_ReadString( &in ), "fixture" );
	EXPECT_EQ( MSG_ReadByte( &in ), 2 );
	// The pak count comes first, then a name and checksum for the one pak. The cast is needed
	// since 0xdeadbeef comes back as a negative number.
	EXPECT_EQ( MSG_ReadShort( &in ), 1 );
	EXPECT_STREQ( MSG_ReadString( &in ), "pak0.pk3" );
	EXPECT_EQ( (uint32_t)MSG_ReadLong( &in ), 0xdeadbeefu );
	for( int i = 0; i < DEMO_CONFIGSTRINGS; i++ ) {
		ASSERT_EQ( MSG_ReadByte( &in ), svc_servercs ) << i;
		ASSERT_EQ( std::string( MSG_ReadString( &in ) ), std::string( "cs " ) + std::to_string( i ) + " \"" + configstrings[i] + "\"" );
	}
	// SNAP_ParseBaseline stores by entity number, so the array is indexed by 5 and 9 and not by
	// the order of arrival.
	entity_state_t parsed[DEMO_BASELINES] = {};
	for( int n : { 5, 9 } ) {
		ASSERT_EQ( MSG_ReadByte( &in ), svc_spawnbaseline );
		SNAP_ParseBaseline( &in, parsed );
		EXPECT_EQ( parsed[n].number, n );
	}
	EXPECT_EQ( parsed[5].modelindex, 3 );
	EXPECT_EQ( parsed[5].origin[0], 64 );
	EXPECT_EQ( parsed[9].sound, 2 );
	// This also shows that entity 11 was left out, as its baseline would remain unread here.
	EXPECT_EQ( in.readcount, in.cursize ) << "nothing else in the opening";

	char meta[64];
	EXPECT_EQ( MetaOf( "demos/opening.ad15", meta, sizeof( meta ) ), 0u );
}

TEST_F( SnapDemo, MetadataPairsReplaceByKeyAndRefuseWhatDoesNotFit ) {
	char block[64];
	// The pairs contain zero bytes, so the text has to be built from the used length and not as a
	// C string.
	auto text = [&]( size_t used ) { return std::string( block, used ); };
	size_t used = SNAP_ClearDemoMeta( block, sizeof( block ) );
	EXPECT_EQ( used, 0u );

	used = SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "mapname", "arena" );
	used = SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "gametype", "dm" );
	// The old mapname pair is removed and the new one appended, so gametype now leads: 9 + 3 + 8 +
	// 6 = 26 bytes.
	used = SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "mapname", "tower" );
	EXPECT_EQ( text( used ), std::string( "gametype\0dm\0mapname\0tower\0", 26 ) ) << "one pair, moved to the end";
	EXPECT_EQ( SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "MapName", "TOWER" ), used )
		<< "same value in other letter case";
	EXPECT_EQ( text( used ), std::string( "gametype\0dm\0mapname\0tower\0", 26 ) );
	// An empty key or an empty value changes nothing and returns the length passed in.
	EXPECT_EQ( SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "", "x" ), used );
	EXPECT_EQ( SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "x", "" ), used );

	std::string printed;
	{
		PrintCapture capture;
		// After the old pair is removed 12 bytes are in use; the new one needs 8 + 51 more, 71 in
		// total against a block of 64. The removal is not undone, so the used length stays at 12.
		used = SNAP_SetDemoMetaKeyValue( block, sizeof( block ), used, "mapname", std::string( 50, 'v' ).c_str() );
		printed = capture.Text();
	}
	EXPECT_NE( printed.find( "SNAP_SetDemoMetaValue: omitting value '" + std::string( 50, 'v' ) + "' key 'mapname'\n" ),
		std::string::npos );
	EXPECT_EQ( text( used ), std::string( "gametype\0dm\0", 12 ) ) << "the replaced pair stays removed";
	EXPECT_EQ( std::string( block + used, sizeof( block ) - used ), std::string( sizeof( block ) - used, '\0' ) )
		<< "the block behind the pairs is cleared";

	// A used length that ends inside a key is a block to leave alone.
	EXPECT_EQ( SNAP_SetDemoMetaKeyValue( block, sizeof( block ), 5, "other", "1" ), 5u );
}

TEST_F( SnapDemo, MetadataWrittenAtTheStopReadsBack ) {
	char meta[SNAP_MAX_DEMO_META_DATA_SIZE];
	size_t used = SNAP_ClearDemoMeta( meta, sizeof( meta ) );
	used = SNAP_SetDemoMetaKeyValue( meta, sizeof( meta ), used, "hostname", "a test server" );   // 23 bytes
	used = SNAP_SetDemoMetaKeyValue( meta, sizeof( meta ), used, "map", "arena012" );             // 13 bytes
	used = SNAP_SetDemoMetaKeyValue( meta, sizeof( meta ), used, "x", "y" );                      // 4 bytes
	ASSERT_EQ( used, 40u );
	Record( "demos/meta.ad15", meta, used );

	char back[SNAP_MAX_DEMO_META_DATA_SIZE];
	EXPECT_EQ( MetaOf( "demos/meta.ad15", back, sizeof( back ) ), 40u );
	EXPECT_EQ( std::string( back, 40 ), std::string( meta, 40 ) );

	// Ten bytes hold "hostname" with its zero and one byte more. That last byte would be the 'a'
	// of the value, but the cut puts a zero there.
	char small[10];
	memset( small, 'z', sizeof( small ) );
	EXPECT_EQ( MetaOf( "demos/meta.ad15", small, sizeof( small ) ), 10u ) << "what was copied, not the stored 40";
	EXPECT_EQ( std::string( small, 10 ), std::string( "hostname\0\0", 10 ) ) << "cut, the zero at index 9";

	// The records are unchanged by the rewrite of the block.
	std::string error;
	EXPECT_EQ( Records( "demos/meta.ad15", &error ).back(), std::string( "\x0bprecache", 10 ) );
	EXPECT_EQ( error, "" );

	// Larger than the block: the stored size is limited to 16384, and the last byte reads back as
	// zero although the input had an 'h' there.
	std::vector<char> huge( 20000, 'h' );
	Record( "demos/huge.ad15", huge.data(), huge.size() );
	EXPECT_EQ( LongAt( Load( "demos/huge.ad15" ), 17 ), 16384 );
	EXPECT_EQ( MetaOf( "demos/huge.ad15", back, sizeof( back ) ), 16384u );
	EXPECT_EQ( back[16383], '\0' );
}

TEST_F( SnapDemo, DamagedRecordsEndPlaybackWithADropError ) {
	const std::string record = LongBytes( 3 ) + "abc";
	// records is the number of records delivered before the end or the error; an empty error text
	// means playback ended quietly.
	struct Case {
		const char *what;
		std::string bytes;
		size_t records;
		const char *error;
	};
	// The dividing line is where the file stops. An end at a record boundary or within a length is
	// a normal end, while a record shorter than its length is an error. Of the negative lengths,
	// -1 is the end marker and others are refused; 0 is a valid empty record and reading goes on
	// after it.
	const Case cases[] = {
		{ "end marker", record + LongBytes( -1 ) + "junk", 1, "" },
		{ "cut right after a record", record, 1, "" },
		{ "cut inside a length", record + "\x05\x00", 1, "" },
		{ "cut inside a record", record + LongBytes( 10 ) + "short", 1, "Error reading demo file: End of file" },
		{ "length above the limit", LongBytes( 40000 ), 0, "Error reading demo file: msglen > MAX_MSGLEN" },
		{ "negative length", record + LongBytes( -2 ), 1, "Error reading demo file: msglen < 0" },
		{ "most negative length", LongBytes( INT32_MIN ), 0, "Error reading demo file: msglen < 0" },
		{ "empty record", LongBytes( 0 ) + record, 2, "" },
	};
	for( const Case &c : cases ) {
		Write( "demos/damaged.ad15", c.bytes );
		std::string error;
		EXPECT_EQ( Records( "demos/damaged.ad15", &error ).size(), c.records ) << c.what;
		EXPECT_EQ( error, c.error ) << c.what;
	}

	// A record longer than the reader's buffer is refused before anything is read into it.
	Write( "demos/damaged.ad15", LongBytes( 20 ) + std::string( 20, 'x' ) );
	// The message may use 16 bytes, but the array has room for the whole 20-byte record, so a
	// reader that ignored the limit would show up as changed bytes and not as a stray write.
	uint8_t small[16 + 4];
	memset( small, 0x55, sizeof( small ) );
	msg_t tight;
	MSG_Init( &tight, small, 16 );
	int f = 0;
	ASSERT_GE( FS_FOpenFile( "demos/damaged.ad15", &f, FS_READ ), 0 );
	EXPECT_EQ( DropErrorOf( [&] { SNAP_ReadDemoMessage( f, &tight ); } ), "Error reading demo file: msglen > msg->maxsize" );
	FS_FCloseFile( f );
	// Still the fill value, so the length was checked before the content was read.
	EXPECT_EQ( small[0], 0x55 );
}

TEST_F( SnapDemo, DamagedMetadataBlocksYieldNoMetadata ) {
	// A header as the recorder writes it, with the fields of the case.
	auto header = []( int opcode, int32_t offset, int32_t size, int32_t capacity, const std::string &block ) {
		// The fields follow the layout checked in the opening test, 25 bytes before the block. The
		// block is not padded to the 16384 bytes the lengths announce, so the reader depends on
		// the bytes that are really there.
		return LongBytes( 16405 ) + std::string( 1, (char)opcode ) + LongBytes( 16400 ) + LongBytes( offset ) +
			LongBytes( 0 ) + LongBytes( size ) + LongBytes( capacity ) + block;
	};
	struct Case {
		const char *what;
		std::string bytes;
		size_t copied;
		const char *text;
	};
	// Each damaged header differs from the intact one in the field under test. In "size above the
	// block" the capacity is raised to 16385 as well, so the capacity comparison cannot be what
	// refuses it. The last case stores 100 but holds two bytes, and the result counts those two.
	const Case cases[] = {
		{ "intact", header( svc_demoinfo, 4, 4, 16384, std::string( "k\0v\0", 4 ) ), 4, "k" },
		{ "foreign first record", header( svc_serverdata, 4, 4, 16384, "k" ), 0, "" },
		{ "negative size", header( svc_demoinfo, 4, -4, 16384, "k" ), 0, "" },
		{ "size above the block", header( svc_demoinfo, 4, 16385, 16385, "k" ), 0, "" },
		{ "size above the capacity", header( svc_demoinfo, 4, 8, 4, "k" ), 0, "" },
		{ "negative offset", header( svc_demoinfo, -8, 4, 16384, "k" ), 0, "" },
		{ "offset past the record", header( svc_demoinfo, 1 << 30, 4, 16384, "k" ), 0, "" },
		{ "cut inside the header", LongBytes( 16405 ) + "\x0d\x10", 0, "" },
		{ "empty file", "", 0, "" },
		{ "cut inside the block", header( svc_demoinfo, 4, 100, 16384, "ab" ), 2, "ab" },   // not the stored 100
	};
	for( const Case &c : cases ) {
		Write( "demos/meta.ad15", c.bytes );
		char buffer[32];
		// Filled with 'z' so that a missing terminator shows: refused blocks must leave an empty
		// string, and "ab" must end right after its two bytes.
		memset( buffer, 'z', sizeof( buffer ) );
		EXPECT_EQ( MetaOf( "demos/meta.ad15", buffer, sizeof( buffer ) ), c.copied ) << c.what;
		EXPECT_STREQ( buffer, c.text ) << c.what;
	}
}

}  // namespace
