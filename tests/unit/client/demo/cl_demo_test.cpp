// Recording demos: the refusals of "record", the wait for the first full snapshot, the records
// and the ten metadata keys "stop" writes, "stop cancel silent", the demo path rule, and the
// metadata the interface reads (only below demos/).
#include <gtest/gtest.h>

#include <filesystem>

#include "qcommon/net/demo.h"
#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClTestEnv;

// These tests drive the recorder through its console commands, "record" and "stop", and check
// three things: the printed text, the flags in the global cls.demo, and the bytes left below
// demos/. A "record" opens the file and then waits. OpenRecording plays the part of the first full
// snapshot, so it has to come after a successful "record" and before "stop". Because cls is shared
// by the tests, the ones that set its flags by hand depend on TearDown to clear what is left.
class ClDemoRecord : public ::testing::Test {
protected:
	ClTestEnv env;
	void SetUp() override { env.ConnectTo( CLSTATE_ACTIVE ); }
	// A recording that a failed test left running is stopped here, so that its open file and its
	// flag do not reach the next test through the global cls.
	void TearDown() override {
		cls.demo.playing = false;
		if( cls.demo.recording )
			Run( "stop silent" );
	}
	std::string DemoFile( const std::string &name ) { return env.Core().WriteGameDir() + "/demos/" + name; }
	// EXEC_NOW runs the command before the call returns, so its prints fall within the lifetime of
	// the capture and come back as the result.
	static std::string Run( const std::string &cmd ) {
		PrintCapture out;
		Cbuf_ExecuteText( EXEC_NOW, ( cmd + "\n" ).c_str() );
		return out.Text();
	}
	// What the first full snapshot does: the opening records, the metadata block emptied.
	static void OpenRecording( unsigned int basetime ) {
		cls.demo.waiting = false;
		cls.demo.basetime = (int)basetime;
		cls.demo.meta_data_realsize = (int)SNAP_ClearDemoMeta( cls.demo.meta_data, sizeof( cls.demo.meta_data ) );
		// The opening records go to the file that "record" opened, so cls.demo.file must already
		// be set.
		SNAP_BeginDemoRecording( cls.demo.file, 65537, 50, "The Halls", 0, nullptr, cl.configstrings, cl_baselines,
			basetime );
	}
	// The metadata pairs as "key=value" items in their order.
	static std::vector<std::string> Pairs( const char *meta, size_t size ) {
		std::vector<std::string> out;
		// The block is a run of NUL-ended strings, key then value. For "a\0b\0" the key is read at
		// 0, the value at 2, and i ends at 4. An empty key ends the walk early, while an empty
		// value would still give "key=".
		for( size_t i = 0; i < size && meta[i]; ) {
			const std::string key( meta + i );
			i += key.size() + 1;
			const std::string value( meta + i );
			i += value.size() + 1;
			out.push_back( key + "=" + value );
		}
		return out;
	}
};

TEST_F( ClDemoRecord, RecordRefusesWithItsTextsAndSilentHidesThoseItMay ) {
	struct Case {
		const char *what;
		clstate_t state;
		bool playing, recording;
		const char *cmd, *printed;
	};
	// "silent" empties the text of most refusals, but the first row shows that being outside a
	// level is reported even with it.
	const Case cases[] = {
		{ "not in a level", CLSTATE_CONNECTED, false, false, "record a silent", "You must be in a level to record.\n" },
		{ "no name", CLSTATE_ACTIVE, false, false, "record", "record <demoname>\n" },
		{ "a demo plays", CLSTATE_ACTIVE, true, false, "record a", "You can't record from another demo.\n" },
		{ "a demo plays, silent", CLSTATE_ACTIVE, true, false, "record a SILENT", "" },
		{ "already recording", CLSTATE_ACTIVE, false, true, "record a", "Already recording.\n" },
		{ "already recording, silent", CLSTATE_ACTIVE, false, true, "record a silent", "" },
		{ "outside demos/", CLSTATE_ACTIVE, false, false, "record ../escape", "Invalid filename.\n" },
		{ "outside through back-slashes", CLSTATE_ACTIVE, false, false, "record a\\..\\..\\b", "Invalid filename.\n" },
		{ "outside, silent", CLSTATE_ACTIVE, false, false, "record ../escape silent", "" },
		{ "a script's name", CLSTATE_ACTIVE, false, false, "record autoexec.cfg",
			"record: demos/autoexec.cfg is not a demo file name (.ad15)\n" },
		{ "a module's name", CLSTATE_ACTIVE, false, false, "record cgame_x86_64.so",
			"record: demos/cgame_x86_64.so is not a demo file name (.ad15)\n" },
		{ "a pack's name, silent", CLSTATE_ACTIVE, false, false, "record zzz.pk3 silent", "" },
	};
	for( const Case &c : cases ) {
		cls.state = c.state;
		cls.demo.playing = c.playing;
		// Only the flag is set, with no file behind it, which is why the file can be expected to
		// stay null even in the "already recording" rows.
		cls.demo.recording = c.recording;
		EXPECT_EQ( Run( c.cmd ), c.printed ) << c.what;
		EXPECT_FALSE( cls.demo.file ) << c.what;
	}
	// With the flag still set, TearDown would run "stop" on a recording that never opened a file.
	cls.demo.recording = false;
	EXPECT_FALSE( std::filesystem::exists( DemoFile( "../escape.ad15" ) ) );
	for( const char *refused : { "autoexec.cfg", "cgame_x86_64.so", "zzz.pk3" } )
		EXPECT_FALSE( std::filesystem::exists( DemoFile( refused ) ) ) << refused;

	// a folder where the file would go: the failure is said even when silent
	std::filesystem::create_directories( DemoFile( "blocked.ad15" ) );
	// The last row left the client in a level with nothing playing or recording, so this command
	// passes the earlier refusals and gets as far as opening the file.
	EXPECT_EQ( Run( "record blocked silent" ), "Error: Couldn't create the demo file.\n" );
	EXPECT_FALSE( cls.demo.recording );
}

TEST_F( ClDemoRecord, ARecordingWritesTheStreamAndStopWritesTheMetadata ) {
	EXPECT_EQ( Run( "record first" ), "Recording demo: demos/first.ad15\n" );
	EXPECT_TRUE( cls.demo.recording && cls.demo.waiting );
	// The file is open but nothing is recorded yet; the one command sent to the server is
	// "nodelta".
	EXPECT_EQ( ClTestEnv::QueuedCommands(), ( std::vector<std::string>{ "nodelta" } ) );

	Q_strncpyz( cl.configstrings[CS_HOSTNAME], "Host", MAX_CONFIGSTRING_CHARS );
	Q_strncpyz( cl.configstrings[CS_MAPNAME], "halls", MAX_CONFIGSTRING_CHARS );
	Q_strncpyz( cl.configstrings[CS_GAMETYPENAME], "dm", MAX_CONFIGSTRING_CHARS );
	Q_strncpyz( cl.configstrings[CS_MESSAGE], "The Halls", MAX_CONFIGSTRING_CHARS );
	Q_strncpyz( cl.configstrings[CS_MATCHSCORE], "1-2", MAX_CONFIGSTRING_CHARS );
	// Slot 24 is the one that comes back as "matchuuid" below.
	Q_strncpyz( cl.configstrings[24], "an-id", MAX_CONFIGSTRING_CHARS );
	OpenRecording( 5000 );
	cls.demo.localtime = 777;
	cls.demo.duration = 1001;

	// a parsed message goes in without the channel's 8-byte header
	uint8_t data[64];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	// The two longs take the place of the 8-byte header. The message is 10 bytes long, and the 2
	// after the header are what the demo should hold.
	MSG_WriteLong( &msg, 1 );
	MSG_WriteLong( &msg, 2 );
	MSG_WriteByte( &msg, svc_nop );
	MSG_WriteByte( &msg, svc_nop );
	CL_WriteDemoMessage( &msg );

	EXPECT_EQ( Run( "stop" ), "Stopped demo: demos/first.ad15\n" );
	EXPECT_FALSE( cls.demo.recording || cls.demo.file || cls.demo.filename || cls.demo.name );

	char meta[SNAP_MAX_DEMO_META_DATA_SIZE];
	const size_t size = CL_ReadDemoMetaData( "first", meta, sizeof( meta ) );
	// The comparison covers the order of the keys as well as their values. Nine of the ten appear,
	// since no match name was set.
	EXPECT_EQ( Pairs( meta, size ), ( std::vector<std::string>{ "hostname=Host", "localtime=777", "multipov=0",
		"duration=2", "mapname=halls", "gametype=dm", "levelname=The Halls", "matchscore=1-2", "matchuuid=an-id" } ) )
		<< "1001 ms round up to 2 s; the empty match name is left out";

	// the file ends in the message record and the end marker
	const std::string bytes = testsupport::ReadFileBytes( DemoFile( "first.ad15" ) );
	// This also keeps the subtraction in the substr below from wrapping round on a short file.
	ASSERT_GT( bytes.size(), 10u );
	// The length is given because the literal holds NUL bytes that would otherwise end it. The 10
	// bytes are the message length 2 as a little-endian long, two placeholders for the svc_nop
	// bytes, and a long of -1 as the end marker.
	std::string tail( "\x02\0\0\0..\xff\xff\xff\xff", 10 );
	tail[4] = tail[5] = (char)svc_nop;
	EXPECT_EQ( bytes.substr( bytes.size() - 10 ), tail );
}

TEST_F( ClDemoRecord, StopCancelSilentRemovesTheFileWithoutAPrint ) {
	// The second spelling shows that neither the order nor the case of the two words matters.
	for( const char *stop : { "stop cancel silent", "stop SILENT Cancel" } ) {
		Run( "record gone silent" );
		OpenRecording( 1 );
		// Without this check, a "record" that never made the file would pass the removal test
		// below.
		ASSERT_TRUE( std::filesystem::exists( DemoFile( "gone.ad15" ) ) );
		EXPECT_EQ( Run( stop ), "" ) << stop;
		EXPECT_FALSE( std::filesystem::exists( DemoFile( "gone.ad15" ) ) ) << stop;
		EXPECT_FALSE( cls.demo.recording );
	}
	// OpenRecording is not called here, so this cancel comes while the recording still waits for
	// its snapshot.
	Run( "record kept" );
	EXPECT_EQ( Run( "stop cancel" ), "Canceling demo: demos/kept.ad15\nStopped demo: demos/kept.ad15\n" );
	EXPECT_EQ( Run( "stop" ), "Not recording a demo.\n" );
	EXPECT_EQ( Run( "stop silent" ), "" );
}

TEST_F( ClDemoRecord, AStopBeforeTheFirstSnapshotLeavesOnlyTheEndMarker ) {
	Run( "record early" );
	Run( "stop" );
	// Four 0xff bytes are the end marker alone; no opening records were written, so there is no
	// metadata to read either.
	EXPECT_EQ( testsupport::ReadFileBytes( DemoFile( "early.ad15" ) ), std::string( 4, '\xff' ) );
	char meta[16];
	EXPECT_EQ( CL_ReadDemoMetaData( "early", meta, sizeof( meta ) ), 0u );
}

TEST_F( ClDemoRecord, DemoPathsGetTheFolderAndTheExtension ) {
	const std::string longName( 200, 'n' );
	struct Case {
		std::string name, path;
	};
	// An extension already in the name is kept, even a foreign one such as .dem. A dot in a folder
	// name does not count as one, so "dir.v2/a" still gets .ad15. The 200-letter name must come
	// through uncut.
	const Case cases[] = {
		{ "a", "demos/a.ad15" },
		{ "a\\b", "demos/a/b.ad15" },
		{ "a.ad15", "demos/a.ad15" },
		{ "x.dem", "demos/x.dem" },
		{ "dir.v2/a", "demos/dir.v2/a.ad15" },
		{ longName, "demos/" + longName + ".ad15" },
	};
	for( const Case &c : cases ) {
		char *path = CL_DemoPath( c.name.c_str() );
		EXPECT_EQ( path, c.path );
		// The path is allocated for the caller, who has to free it.
		Mem_Free( path );
	}
}

TEST_F( ClDemoRecord, TheInterfaceReadsMetadataOnlyBelowDemos ) {
	// A real file stands outside demos/, so a result of 0 for "../outside" comes from the path
	// rule and not from a missing file.
	testsupport::WriteFileBytes( env.Core().WriteGameDir() + "/outside.ad15", "x" );
	// The buffer starts non-empty to show that a refused read clears it instead of leaving old
	// text for the caller.
	char meta[64] = "untouched";
	for( const char *name : { "", "../outside", "/etc/passwd", "a\\..\\..\\outside", "missing" } ) {
		EXPECT_EQ( CL_ReadDemoMetaData( name, meta, sizeof( meta ) ), 0u ) << name;
		EXPECT_EQ( meta[0], '\0' ) << name;
	}
	EXPECT_EQ( CL_ReadDemoMetaData( nullptr, meta, sizeof( meta ) ), 0u );

	// every read closes its file: an interface listing demos over and over runs out of nothing
	Run( "record listed" );
	OpenRecording( 1 );
	// The map name is set only after the recording was opened, which is early enough because
	// "stop" is what writes the metadata.
	Q_strncpyz( cl.configstrings[CS_MAPNAME], "halls", MAX_CONFIGSTRING_CHARS );
	Run( "stop" );
	size_t size = 0;
	// The loop makes one read more than there are file handles, so a read that kept its handle
	// would make the last one fail.
	for( int i = 0; i <= FS_MAX_FILEHANDLES; i++ )
		size = CL_ReadDemoMetaData( "listed", meta, sizeof( meta ) );
	EXPECT_GT( size, 0u );
	// The comparison ends at the first NUL and so sees the first key alone. That is "localtime"
	// and not "hostname" because no host name was set here and empty values are left out.
	EXPECT_STREQ( meta, "localtime" ) << "the first key";
}

}  // namespace
