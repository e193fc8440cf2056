// Playing demos: where "demo" finds a file, the info record, the end of playback, the bounded
// reading of one frame, a table of damaged demo files (each a drop error that ends playback),
// "demopause", the "demojump" times and its rewind, and the "demoavi" usage line.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "qcommon/net/demo.h"
#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClDropError;
using testsupport::ClTestEnv;

// A demo file under construction: records of server messages, then the end marker.
struct DemoBytes {
	std::string bytes;

	static std::string Long( int32_t v ) {
		std::string s( 4, '\0' );
		for( int i = 0; i < 4; i++ )
			s[i] = (char)( (uint32_t)v >> ( 8 * i ) );
		return s;
	}
	DemoBytes &Record( const std::string &message ) {
		bytes += Long( (int32_t)message.size() ) + message;
		return *this;
	}
	static constexpr int kMetaSize = INT_MIN;   // the used size is the metadata's length
	// The info record with its fields as given (the metadata block zero-padded to capacity).
	static std::string Info( int basetime, const std::string &meta, int used = kMetaSize, int capacity = 16384,
		int blocklen = 16400, int metaofs = 4 ) {
		std::string m( 1, (char)svc_demoinfo );
		m += Long( blocklen ) + Long( metaofs ) + Long( basetime ) + Long( used == kMetaSize ? (int)meta.size() : used ) +
			Long( capacity );
		std::string block = meta;
		block.resize( 16384, '\0' );
		return m + block;
	}
	static std::string ServerData() {
		uint8_t data[256];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, svc_serverdata );
		MSG_WriteLong( &msg, 15 );
		MSG_WriteLong( &msg, 65537 );
		MSG_WriteShort( &msg, 50 );
		MSG_WriteString( &msg, "basezvr" );
		MSG_WriteString( &msg, "basezvr" );
		MSG_WriteShort( &msg, -1 );
		MSG_WriteString( &msg, "The Halls" );
		MSG_WriteByte( &msg, 0 );
		MSG_WriteShort( &msg, 0 );
		return std::string( (const char *)data, msg.cursize );
	}
	static std::string Configstring( int index, const std::string &text ) {
		return std::string( 1, (char)svc_servercs ) + "cs " + std::to_string( index ) + " \"" + text + "\"" +
			std::string( 1, '\0' );
	}
	DemoBytes &End() {
		bytes += Long( -1 );
		return *this;
	}
	// The recorder's acknowledge of its own commands, which a recorded stream holds.
	static std::string Acknowledge( int reliable, int ucmd ) {
		return std::string( 1, (char)svc_clcack ) + Long( reliable ) + Long( ucmd );
	}
	// A demo that opens like a recorded one but has no map: info, server data, a configstring
	// after the recorder's acknowledge.
	static DemoBytes Opening() {
		DemoBytes d;
		d.Record( Info( 1234, std::string( "mapname\0halls\0", 14 ) ) ).Record( ServerData() ).Record(
			Acknowledge( 6, 104 ) + Configstring( 0, "Host" ) );
		return d;
	}
};

class ClDemoPlay : public ::testing::Test {
protected:
	ClTestEnv env;
	// a local game would end here; the test has none
	void SetUp() override { ClTestEnv::CaptureCommand( "killserver" ); }
	void TearDown() override {
		if( cls.demo.playing )
			CL_Disconnect( nullptr );
	}
	void Put( const std::string &name, const DemoBytes &demo ) {
		ASSERT_TRUE( testsupport::WriteFileBytes( env.Core().WriteGameDir() + "/demos/" + name, demo.bytes ) );
		// kept as seeds of the playback fuzz target when the seeds are being made
		if( const char *dir = getenv( "ARDVEX_CL_DEMO_SEEDS" ) ) {
			static int seed;
			testsupport::WriteFileBytes( std::string( dir ) + "/demo" + std::to_string( seed++ ), demo.bytes );
		}
	}
	static std::string Run( const std::string &cmd ) {
		PrintCapture out;
		Cbuf_ExecuteText( EXEC_NOW, ( cmd + "\n" ).c_str() );
		return out.Text();
	}
	// Network frames of the demo until it ends or the count runs out; the drop error, if any.
	static std::string PlayFrames( int frames ) {
		return ClDropError( [frames] {
			for( int i = 0; i < frames && cls.demo.playing; i++ )
				CL_ReadDemoPackets();
		} );
	}
};

TEST_F( ClDemoPlay, ADemoPlaysToItsEndThroughTheLiveParser ) {
	Put( "mini.ad15", DemoBytes::Opening().End() );
	ASSERT_EQ( Run( "demo mini" ), "" );
	EXPECT_EQ( ClTestEnv::TakeCaptured(), ( std::vector<testsupport::ClCommand>{ { "killserver" } } ) );
	EXPECT_TRUE( cls.demo.playing );
	EXPECT_TRUE( Com_DemoPlaying() );
	EXPECT_EQ( cls.state, CLSTATE_HANDSHAKE );
	EXPECT_STREQ( cls.servername, "mini" );
	EXPECT_STREQ( cls.demo.name, "mini" );
	EXPECT_STREQ( cls.demo.filename, "demos/mini.ad15" );

	CL_ReadDemoMessage();
	EXPECT_EQ( cls.demo.basetime, 1234 );
	EXPECT_EQ( std::string( cls.demo.meta_data, 14 ), std::string( "mapname\0halls\0", 14 ) );
	EXPECT_EQ( cls.demo.meta_data_realsize, 14 );

	CL_ReadDemoMessage();
	CL_ReadDemoMessage();
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED ) << "the demo's server data";
	EXPECT_STREQ( cl.configstrings[0], "Host" );
	PrintCapture out;
	EXPECT_EQ( PlayFrames( 5 ), "" );
	EXPECT_NE( out.Text().find( "Demo completed\n" ), std::string::npos ) << out.Text();
	EXPECT_FALSE( cls.demo.playing || cls.demo.name || cls.demo.filename );
	EXPECT_FALSE( Com_DemoPlaying() );
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
}

// The metadata block at its limits: a block filled to its last byte is still a terminated
// string, and the offset of the size fields may reach the end of the record but not pass it.
TEST_F( ClDemoPlay, TheInfoRecordIsReadAtItsLimits ) {
	Put( "full.ad15", DemoBytes().Record( DemoBytes::Info( 7, std::string( 16384, 'k' ) ) ).End() );
	ASSERT_EQ( Run( "demo full" ), "" );
	EXPECT_EQ( ClDropError( [] { CL_ReadDemoMessage(); } ), "" );
	EXPECT_EQ( cls.demo.basetime, 7 );
	EXPECT_EQ( cls.demo.meta_data_realsize, 16384 );
	EXPECT_EQ( cls.demo.meta_data[16382], 'k' );
	EXPECT_EQ( cls.demo.meta_data[16383], '\0' ) << "the copy ends in a NUL";
	CL_Disconnect( nullptr );

	// blocklen 16400: the offset 16388 puts both size fields at the record's end
	auto at = []( int metaofs ) {
		std::string m( 1, (char)svc_demoinfo );
		m += DemoBytes::Long( 16400 ) + DemoBytes::Long( metaofs ) + DemoBytes::Long( 9 );
		m += std::string( (size_t)metaofs - 4, '\0' ) + DemoBytes::Long( 0 ) + DemoBytes::Long( 0 );
		m.resize( 1 + 4 + 16400, '\0' );
		return DemoBytes().Record( m ).Record( DemoBytes::ServerData() ).End();
	};
	Put( "edge.ad15", at( 16388 ) );
	ASSERT_EQ( Run( "demo edge" ), "" );
	EXPECT_EQ( ClDropError( [] { CL_ReadDemoMessage(); } ), "" );
	EXPECT_EQ( cls.demo.basetime, 9 );
	EXPECT_EQ( cls.demo.meta_data_realsize, 0 );
	CL_Disconnect( nullptr );

	Put( "past.ad15", at( 16389 ) );
	ASSERT_EQ( Run( "demo past" ), "" );
	EXPECT_EQ( PlayFrames( 1 ), "CL_ParseDemoInfo: bad metadata offset 16389" );
}

// "demo" of an empty file says so and gives its file handle back.
TEST_F( ClDemoPlay, AnEmptyDemoFileIsClosed ) {
	Put( "empty.ad15", DemoBytes() );
	int probe = 0;
	ASSERT_EQ( FS_FOpenFile( "demos/empty.ad15", &probe, FS_READ ), 0 );
	const int free = probe;
	FS_FCloseFile( probe );
	EXPECT_EQ( Run( "demo empty" ), "No valid demo file found\n" );
	EXPECT_FALSE( cls.demo.playing );
	ASSERT_EQ( FS_FOpenFile( "demos/empty.ad15", &probe, FS_READ ), 0 );
	EXPECT_EQ( probe, free ) << "the handle the playback opened is free again";
	FS_FCloseFile( probe );
}

TEST_F( ClDemoPlay, DemoFindsNamesWithBackslashesAndAbsolutePathsAndSaysWhenNoneIsThere ) {
	Put( "sub/mini.ad15", DemoBytes::Opening().End() );
	EXPECT_EQ( Run( "demo sub\\mini" ), "" );
	EXPECT_STREQ( cls.demo.filename, "demos/sub/mini.ad15" );
	EXPECT_STREQ( cls.servername, "mini" );
	CL_Disconnect( nullptr );

	const std::string absolute = env.Core().Home() + "/elsewhere";
	ASSERT_TRUE( testsupport::WriteFileBytes( absolute + ".ad15", DemoBytes::Opening().End().bytes ) );
	EXPECT_EQ( Run( "demo " + absolute ), "" );
	EXPECT_TRUE( cls.demo.playing );
	EXPECT_EQ( cls.demo.filename, absolute + ".ad15" );
	CL_Disconnect( nullptr );

	// an empty file is closed again: a player trying it over and over runs out of nothing
	Put( "empty.ad15", DemoBytes() );
	for( int i = 0; i < FS_MAX_FILEHANDLES; i++ )
		ASSERT_EQ( Run( "demo empty" ), "No valid demo file found\n" );
	EXPECT_EQ( Run( "demo sub/mini" ), "" );
	EXPECT_TRUE( cls.demo.playing );
	CL_Disconnect( nullptr );
	EXPECT_EQ( Run( "demo missing" ), "No valid demo file found\n" );
	EXPECT_EQ( Run( "demo" ), "demo <demoname>\n" );
	EXPECT_FALSE( cls.demo.playing );
}

TEST_F( ClDemoPlay, OneFrameReadsABoundedNumberOfRecords ) {
	DemoBytes demo = DemoBytes::Opening();
	for( int i = 0; i < 1000; i++ )
		demo.Record( DemoBytes::Configstring( 5, "level " + std::to_string( i ) ) );
	Put( "long.ad15", demo.End() );
	Run( "demo long" );
	CL_ReadDemoPackets();
	EXPECT_TRUE( cls.demo.playing ) << "a demo that never gets ahead of the clock does not hold the frame";
	const std::string level = cl.configstrings[5];
	EXPECT_EQ( level.rfind( "level ", 0 ), 0u ) << level;
	EXPECT_NE( level, "level 999" );
	EXPECT_EQ( PlayFrames( 100 ), "" );
	EXPECT_FALSE( cls.demo.playing );
}

TEST_F( ClDemoPlay, DamagedDemoFilesEndThePlaybackWithADropError ) {
	const std::string meta = "mapname";
	struct Case {
		const char *what;
		std::string bytes;
		const char *error;
	};
	const std::string opening = DemoBytes::Opening().bytes;
	const Case cases[] = {
		{ "a record of 40000 bytes", opening + DemoBytes::Long( 40000 ) + std::string( 40000, '\0' ),
			"Error reading demo file: msglen > MAX_MSGLEN" },
		{ "a negative length", opening + DemoBytes::Long( -5 ), "Error reading demo file: msglen < 0" },
		{ "a file cut inside a record", opening + DemoBytes::Long( 100 ) + "abc", "Error reading demo file: End of file" },
		{ "metadata larger than its capacity", DemoBytes().Record( DemoBytes::Info( 1, meta, 200, 100 ) ).bytes,
			"CL_ParseDemoInfo: bad metadata size 200" },
		{ "a negative metadata size", DemoBytes().Record( DemoBytes::Info( 1, meta, -1 - 0x7ffffff ) ).bytes,
			"CL_ParseDemoInfo: bad metadata size" },
		{ "a capacity past the format", DemoBytes().Record( DemoBytes::Info( 1, meta, 7, 20000 ) ).bytes,
			"CL_ParseDemoInfo: bad metadata capacity 20000" },
		{ "a block longer than its record", DemoBytes().Record( DemoBytes::Info( 1, meta, 7, 16384, 17000 ) ).bytes,
			"CL_ParseDemoInfo: bad demo info length 17000" },
		{ "a metadata offset past the block", DemoBytes().Record( DemoBytes::Info( 1, meta, 7, 16384, 16400, 16390 ) ).bytes,
			"CL_ParseDemoInfo: bad metadata offset 16390" },
		{ "an info record cut short", DemoBytes().Record( DemoBytes::Info( 1, meta ).substr( 0, 30 ) ).bytes,
			"CL_ParseDemoInfo: bad demo info length 16400" },
		{ "an unknown opcode", opening + DemoBytes().Record( std::string( 1, (char)120 ) ).bytes,
			"CL_ParseServerMessage: Illegible server message" },
		{ "a file cut right after a record", opening, "" },
	};
	for( const Case &c : cases ) {
		Put( "bad.ad15", DemoBytes{ c.bytes } );
		Run( "demo bad" );
		ASSERT_TRUE( cls.demo.playing ) << c.what;
		PrintCapture out;
		const std::string error = PlayFrames( 20 );
		EXPECT_EQ( error.substr( 0, strlen( c.error ) ), c.error ) << c.what;
		if( !c.error[0] ) {
			EXPECT_EQ( error, "" ) << c.what;
		}
		EXPECT_FALSE( cls.demo.playing ) << c.what;
		EXPECT_NE( out.Text().find( "Demo completed\n" ), std::string::npos ) << c.what;
	}
}

TEST_F( ClDemoPlay, ALiveServerCannotSendDemoInfo ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	const std::string info = DemoBytes::Info( 1, "" );
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteData( &msg, info.data(), info.size() );
	EXPECT_EQ( ClDropError( [&] { CL_ParseServerMessage( &msg ); } ),
		"CL_ParseServerMessage: demo info on a live connection" );
}

TEST_F( ClDemoPlay, DemopauseTogglesAndTakesOnAndOff ) {
	EXPECT_EQ( Run( "demopause" ), "Can only demopause when playing a demo.\n" );
	Put( "mini.ad15", DemoBytes::Opening().End() );
	Run( "demo mini" );
	Run( "demopause" );
	EXPECT_TRUE( cls.demo.paused );
	Run( "demopause" );
	EXPECT_FALSE( cls.demo.paused ) << "twice resumes";
	Run( "demopause ON" );
	Run( "demopause on" );
	EXPECT_TRUE( cls.demo.paused );
	Run( "demopause maybe" );
	EXPECT_TRUE( cls.demo.paused );
	Run( "demopause off" );
	EXPECT_FALSE( cls.demo.paused );
}

TEST_F( ClDemoPlay, DemojumpTimesAreMinutesAndSecondsAbsoluteOrRelative ) {
	struct Case {
		const char *text;
		bool ok;
		int msec;
		bool relative;
	};
	const Case cases[] = {
		{ "1:30", true, 90000, false },
		{ "-10", true, -10000, true },
		{ "+5", true, 5000, true },
		{ "90", true, 90000, false },
		{ "-1:30", true, -90000, true },
		{ "0:05", true, 5000, false },
		{ "99999999999:00", true, INT_MAX, false },
		{ "+99999999999", true, INT_MAX, true },
		{ "bad", false, 0, false },
		{ "1:", false, 0, false },
		{ ":5", false, 0, false },
		{ "+", false, 0, false },
		{ "1.5", false, 0, false },
		{ "1:2:3", false, 0, false },
		{ "", false, 0, false },
	};
	for( const Case &c : cases ) {
		int msec = 0;
		bool relative = false;
		ASSERT_EQ( CL_ParseDemoJumpTime( c.text, &msec, &relative ), c.ok ) << c.text;
		if( c.ok ) {
			EXPECT_EQ( msec, c.msec ) << c.text;
			EXPECT_EQ( relative, c.relative ) << c.text;
		}
	}
}

TEST_F( ClDemoPlay, DemojumpMovesTheClockAndRewindsForAnEarlierTime ) {
	EXPECT_EQ( Run( "demojump 10" ), "Can only demojump when playing a demo\n" );
	Put( "mini.ad15", DemoBytes::Opening().End() );
	Run( "demo mini" );
	const std::string usage = "Usage: demojump <time>\nTime format is [minutes:]seconds\n"
		"Use '+' or '-' in front of the time to specify it in relation to current position\n";
	EXPECT_EQ( Run( "demojump" ), usage );
	EXPECT_EQ( Run( "demojump soon" ), usage );

	Run( "demojump 1:30" );
	EXPECT_EQ( cls.gametime, 90000u );
	EXPECT_TRUE( cls.demo.play_jump );
	Run( "demojump +5" );
	EXPECT_EQ( cls.gametime, 95000u );
	Run( "demojump -200" );
	EXPECT_EQ( cls.gametime, 0u ) << "before the start is the start";

	// a snapshot later than the new clock: the file starts again from its first record
	CL_ReadDemoMessage();
	cl.server_time_delta = 0;
	cl.received_snap_num = 7;
	snapshot_t *newest = &cl.snapshots[7 & SNAP_UPDATE_MASK];
	newest->valid = true;
	newest->serverTime = 60000;
	cls.gametime = 60000;
	cls.demo.basetime = 0;
	Run( "demojump -10" );
	EXPECT_EQ( cls.gametime, 50000u );
	EXPECT_EQ( cl.received_snap_num, 0 );
	EXPECT_EQ( cl.current_snap_num, 0 );
	CL_ReadDemoMessage();
	EXPECT_EQ( cls.demo.basetime, 1234 ) << "the info record is read again";
}

// A jump goes no further than the demo lasts, however large the time: the clock and the
// client's time arithmetic stay in range.
TEST_F( ClDemoPlay, DemojumpStaysWithinTheDemosLength ) {
	DemoBytes timed;
	timed.Record( DemoBytes::Info( 1234, std::string( "mapname\0halls\0duration\0" "90\0", 26 ) ) )
		.Record( DemoBytes::ServerData() ).End();
	Put( "timed.ad15", timed );
	Run( "demo timed" );
	CL_ReadDemoMessage();   // the info record
	for( const char *time : { "2147483647", "+2147483647", "99999:99", "1:31" } ) {
		Run( std::string( "demojump " ) + time );
		EXPECT_EQ( cls.gametime, 90000u ) << time;
	}
	Run( "demojump 1:29" );
	EXPECT_EQ( cls.gametime, 89000u );
	CL_Disconnect( nullptr );

	// without a length the jump stops at the largest time the arithmetic takes
	Put( "untimed.ad15", DemoBytes::Opening().End() );
	Run( "demo untimed" );
	CL_ReadDemoMessage();
	Run( "demojump 2147483647" );
	EXPECT_EQ( cls.gametime, (unsigned int)INT_MAX );
	cl.server_time_delta = 0;
	cl.received_snap_num = 7;
	snapshot_t *newest = &cl.snapshots[7 & SNAP_UPDATE_MASK];
	newest->valid = true;
	newest->serverTime = UINT_MAX;
	CL_TimeDeltaSample( newest );   // far from the clock: no overflow on the way
	Run( "demojump 0" );
	EXPECT_EQ( cls.gametime, 0u );
}

TEST_F( ClDemoPlay, DemoaviWithoutADemoPrintsItsUsage ) {
	EXPECT_EQ( Run( "demoavi" ), "Usage: ^3demoavi <demoname>^7 or ^3demoavi^7 while playing a demo\n" );
	EXPECT_EQ( Run( "demoavi missing" ), "No valid demo file found\n" );
	EXPECT_FALSE( cls.demo.pending_avi );

	Put( "mini.ad15", DemoBytes::Opening().End() );
	Run( "demoavi mini" );
	EXPECT_TRUE( cls.demo.playing && cls.demo.pending_avi );
	EXPECT_FALSE( cls.demo.avi ) << "the dump begins once the demo is active";
}

}  // namespace
