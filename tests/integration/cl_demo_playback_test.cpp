// The real client records a demo on the project's dedicated server on halls while bots run
// about, and plays it back: the snapshots handed to the client game in playback equal those of
// the live game frame by frame, "Demo completed", the timed report and the metadata come back,
// and "demoavi" writes one picture for each step of its frame rate and the sound of each beside
// them. In a demo recorded where nothing moves, a jump back to a known time lands near it and
// shows the picture a jump forward showed there. The timed playback's frame rate under software
// GL is the figure.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/wav_file.h"
#include "support/zip_writer.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

constexpr int kStartMs = 30000;
constexpr int kRunMs = 120000;   // scripts wait by frames, which a loaded machine draws slowly

// Waits of at least n engine frames (each frame is at least a millisecond, so w10000 lasts ten
// seconds and more).
const char kWaitAliases[] =
	"alias w10 \"wait;wait;wait;wait;wait;wait;wait;wait;wait;wait\"\n"
	"alias w100 \"w10;w10;w10;w10;w10;w10;w10;w10;w10;w10\"\n"
	"alias w1000 \"w100;w100;w100;w100;w100;w100;w100;w100;w100;w100\"\n"
	"alias w10000 \"w1000;w1000;w1000;w1000;w1000;w1000;w1000;w1000;w1000;w1000\"\n";

// "frame time entities hash" lines of a trace, keyed by frame.
std::map<unsigned, std::string> ReadTrace( const std::string &path ) {
	std::map<unsigned, std::string> frames;
	std::ifstream in( path );
	std::string line;
	while( std::getline( in, line ) ) {
		std::istringstream words( line );
		unsigned frame;
		if( words >> frame )
			frames[frame] = line;
	}
	return frames;
}

// The metadata pairs of a demo file's first record.
std::map<std::string, std::string> ReadMetadata( const std::string &bytes ) {
	std::map<std::string, std::string> pairs;
	if( bytes.size() < 25 + 16384 || bytes[4] != 13 )
		return pairs;
	int32_t size;
	memcpy( &size, bytes.data() + 17, 4 );
	for( size_t i = 25; i < 25 + (size_t)size && bytes[i]; ) {
		const std::string key( bytes.data() + i );
		i += key.size() + 1;
		const std::string value( bytes.data() + i );
		i += value.size() + 1;
		pairs[key] = value;
	}
	return pairs;
}

// Runs a client with a script (after the wait aliases) and waits for it to quit by itself. The
// script runs from the early command line: it waits first, so that the client has started, and
// holds every command that must follow another (the rest of the command line runs after it).
void RunClient( ProcessRunner &client, const std::string &home, const std::string &script,
	const std::vector<std::string> &extra ) {
	const std::string gameDir = home + "/.local/share/Ardvex-1.0/basezvr";
	ASSERT_TRUE( testsupport::WriteFileBytes( gameDir + "/demotest.cfg", kWaitAliases + ( "w100; " + script ) ) );
	const std::string listenPort = std::to_string( testsupport::FreeUdpPort() );
	std::vector<std::string> args = { "+set", "masterservers", "", "+set", "sv_public", "0", "+set",
		"sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", listenPort, "+set", "sv_port6", listenPort,
		"+set", "vid_mode", "-1", "+set", "vid_customwidth", "320", "+set", "vid_customheight", "240", "+set",
		"vid_fullscreen", "0", "+set", "s_module", "0" };
	args.insert( args.end(), extra.begin(), extra.end() );
	args.insert( args.end(), { "+exec", "demotest.cfg" } );
	ASSERT_TRUE( client.Start( ARDVEX_BIN, args, testsupport::ClientTestEnvironment( home ), ARDVEX_STAGE_DIR ) )
		<< client.Error();
	ASSERT_TRUE( client.WaitOrKill( kRunMs ) ) << "the client did not quit in time\n" << client.Stdout();
	ASSERT_TRUE( client.Exited() ) << "ended by signal " << client.TermSignal() << "\n" << client.Stderr();
	const std::string &err = client.Stderr();
	EXPECT_EQ( err.find( "runtime error:" ), std::string::npos ) << err;
	EXPECT_EQ( err.find( "ERROR: AddressSanitizer" ), std::string::npos ) << err;
	EXPECT_EQ( client.Stdout().find( "(Leak!)" ), std::string::npos ) << client.Stdout();
}

// The client game double in the client's write folder, found before the shipped one.
void UseTracingClientGame( const std::string &gameDir, bool on ) {
	if( on )
		ASSERT_TRUE( testsupport::WriteFileBytes( gameDir + "/cgame_x86_64.so",
			testsupport::ReadFileBytes( std::string( ARDVEX_TEST_MODULE_DIR ) + "/cgame_double_x86_64.so" ) ) );
	else
		std::remove( ( gameDir + "/cgame_x86_64.so" ).c_str() );
}

// How a suite's demo is made: the dedicated server's settings, what it prints once the game the
// client joins runs, and whether the client game double traces the live game.
struct DemoRecording {
	std::vector<std::string> server;
	const char *awaited;
	bool traced;
};

// Two bots run about; the live trace of the client game lies beside the demo as live.txt.
const DemoRecording kBotsRunAbout = { { "+set", "g_numbots", "2" }, "joined the PLAYERS team", true };
// The recorder alone: nothing moves, and the match waits in its warmup for players.
const DemoRecording kNothingMoves = { { "+set", "g_numbots", "0" }, "AI Navigation Initialized", false };

// One recording for the suite: demo1 of the client in home, made on the dedicated server.
template <const DemoRecording &recording>
class DemoSuite : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		home_ = new TempDir( "ardvex-cl-demo" );
		TempDir serverHome( "ardvex-cl-demo-sv" );
		ProcessRunner server, client;
		const int port = testsupport::FreeUdpPort();
		ASSERT_TRUE( server.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, recording.server ),
			testsupport::TestEnvironment( serverHome.Path() ), ARDVEX_STAGE_DIR ) ) << server.Error();
		ASSERT_TRUE( server.WaitForOutput( recording.awaited, kStartMs ) ) << server.Stdout();

		UseTracingClientGame( GameDir(), recording.traced );
		std::vector<std::string> extra = { "+set", "name", "Recorder" };
		if( recording.traced )
			extra.insert( extra.end(), { "+set", "cgdouble_trace", "live.txt" } );
		// the recording starts once the client is in the level; retries are refused while recording
		RunClient( client, home_->Path(),
			"connect 127.0.0.1:" + std::to_string( port ) +
				"; w1000; w1000; record demo1; w1000; record demo1; w1000; record demo1; w1000; record demo1\n"
				"w1000; w1000; w1000; w1000; w1000; stop; w100; quit\n",
			extra );
		recordOutput_ = client.Stdout();
		server.Write( "quit\n" );
		server.WaitOrKill( 15000 );
	}
	static void TearDownTestSuite() {
		delete home_;
		home_ = nullptr;
	}
	void SetUp() override {
		ASSERT_NE( recordOutput_.find( "Recording demo: demos/demo1.ad15\n" ), std::string::npos ) << recordOutput_;
		ASSERT_NE( recordOutput_.find( "Stopped demo: demos/demo1.ad15\n" ), std::string::npos ) << recordOutput_;
	}
	void TearDown() override {
		if( client.Running() ) {
			client.Signal( SIGTERM );
			client.WaitOrKill( 15000 );
		}
	}
	static std::string GameDir() { return home_->Path() + "/.local/share/Ardvex-1.0/basezvr"; }
	void Play( const std::string &script, const std::vector<std::string> &extra ) {
		RunClient( client, home_->Path(), script, extra );
	}

	static inline TempDir *home_;
	static inline std::string recordOutput_;
	ProcessRunner client;
};

using ClDemo = DemoSuite<kBotsRunAbout>;
using ClDemoStill = DemoSuite<kNothingMoves>;

TEST_F( ClDemo, APlaybackHandsTheClientGameTheSnapshotsOfTheLiveGame ) {
	const auto live = ReadTrace( GameDir() + "/live.txt" );
	const std::string demo = testsupport::ReadFileBytes( GameDir() + "/demos/demo1.ad15" );
	const auto meta = ReadMetadata( demo );
	EXPECT_EQ( meta.at( "mapname" ), "halls" );
	EXPECT_EQ( meta.at( "multipov" ), "0" );
	EXPECT_NE( meta.at( "hostname" ), "" );
	EXPECT_GE( std::stoi( meta.at( "duration" ) ), 4 );
	EXPECT_GT( std::stoul( meta.at( "localtime" ) ), 1600000000ul );
	EXPECT_EQ( meta.count( "gametype" ), 1u );

	UseTracingClientGame( GameDir(), true );
	Play( "demo demo1; next quit\n", { "+set", "cgdouble_trace", "play.txt", "+set", "timedemo", "1" } );
	const std::string out = client.Stdout();
	EXPECT_NE( out.find( "Demo completed\n" ), std::string::npos ) << out;
	std::smatch report;
	EXPECT_TRUE( std::regex_search( out, report, std::regex( "([0-9]+) frames, [0-9.]+ seconds: [0-9.]+ fps" ) ) ) << out;

	// every snapshot the live game handed over after the recording began comes back the same
	const auto played = ReadTrace( GameDir() + "/play.txt" );
	ASSERT_GT( played.size(), 40u ) << "four seconds and more of snapshots\n" << out;
	const unsigned first = played.begin()->first, last = played.rbegin()->first;
	int compared = 0;
	for( const auto &f : live ) {
		if( f.first < first || f.first > last )
			continue;
		ASSERT_EQ( played.count( f.first ), 1u ) << "frame " << f.first << " is missing in playback";
		EXPECT_EQ( played.at( f.first ), f.second );
		compared++;
	}
	EXPECT_GT( compared, 40 );
	EXPECT_GE( (int)played.size(), compared ) << "playback takes up every recorded snapshot";
}

// The server time of the first snapshot a trace holds, 0 without one.
unsigned FirstTracedTime( const std::string &path ) {
	std::istringstream words( testsupport::ReadFileBytes( path ) );
	unsigned frame = 0, time = 0;
	words >> frame >> time;
	return time;
}

// Whether a colour byte of a 320 x 240 screenshot (bottom row first) lies in the match clock at
// the top centre of the HUD.
bool InTheClock( size_t byte ) {
	const size_t pixel = byte / 3, x = pixel % 320, fromTop = 239 - pixel / 320;
	return fromTop < 24 && x >= 120 && x < 200;
}

// In a demo in which nothing moves: a jump forward to 2 s and a jump back to it land within half
// a second of 2 s, and show the same picture. The demo stands paused from its start, so that the
// jump to 2 s is a jump forward and the jump back reads the demo again from its start, whatever
// the frames' timing; after the start and after each jump it runs for a moment and stands still
// again, as a paused client can hold a snapshot it read without taking it up (when its frame
// number is a multiple of 32, the ring slot a client with no current snapshot compares it with
// is its own). The two jumps land on snapshots a few intervals apart, as the client's time
// synchronisation restarts on the snapshots a jump reads at once, so the pictures leave out what
// may change in between and what the real clock decides: the entities (off; a model's animation
// also carries its phase over from the frames the client game saw before the jump), the clock's
// digits, the console's notify lines (off) and the HUD's messages (the waits of 10000 frames
// outlast their 10 s).
TEST_F( ClDemoStill, AJumpBackShowsWhatAJumpForwardShowedAtTheSameTime ) {
	UseTracingClientGame( GameDir(), true );
	ProcessRunner tracing;
	RunClient( tracing, home_->Path(),
		"set cgdouble_trace start.txt; demo demo1; demopause on; w1000; w1000; demopause off; w100; demopause on;"
		"set cgdouble_trace forward.txt; demojump 0:02; demopause off; w100; demopause on; demojump 4; w1000;"
		"set cgdouble_trace back.txt; demojump -2; demopause off; w100; demopause on; quit\n",
		{} );
	const unsigned start = FirstTracedTime( GameDir() + "/start.txt" );
	ASSERT_NE( start, 0u ) << tracing.Stdout();
	EXPECT_NEAR( (double)FirstTracedTime( GameDir() + "/forward.txt" ), start + 2000.0, 500.0 );
	EXPECT_NEAR( (double)FirstTracedTime( GameDir() + "/back.txt" ), start + 2000.0, 500.0 );

	UseTracingClientGame( GameDir(), false );
	Play( "demo demo1; demopause on; w1000; w1000; demopause off; w100; demopause on;"
		"demojump 0:02; demopause off; w100; demopause on; w10000;"
		"screenshot forward.tga; demojump 4; w1000; demojump -2; demopause off; w100; demopause on; w10000;"
		"screenshot back.tga; w100; quit\n",
		{ "+set", "r_screenshot_jpeg", "0", "+set", "con_drawNotify", "0", "+set", "cl_maxfps", "60", "+set",
			"r_drawentities", "0" } );
	const std::string out = client.Stdout();
	ASSERT_NE( out.find( "Wrote screenshots/forward.tga" ), std::string::npos ) << out;
	ASSERT_NE( out.find( "Wrote screenshots/back.tga" ), std::string::npos ) << out;
	const std::string a = testsupport::ReadFileBytes( GameDir() + "/screenshots/forward.tga" );
	const std::string b = testsupport::ReadFileBytes( GameDir() + "/screenshots/back.tga" );
	ASSERT_EQ( a.size(), b.size() );
	ASSERT_EQ( a.size(), 18u + 320u * 240u * 3u );
	size_t off = 0, lit = 0;
	for( size_t i = 18; i < a.size(); i++ ) {
		if( !InTheClock( i - 18 ) && abs( (int)(uint8_t)a[i] - (int)(uint8_t)b[i] ) > 8 )
			off++;
		if( (uint8_t)a[i] > 16 )
			lit++;
	}
	EXPECT_LT( off, ( a.size() - 18 ) / 100 ) << "at most 1% of the colour bytes differ by more than 8";
	EXPECT_GT( lit, ( a.size() - 18 ) / 10 ) << "the picture shows the level";
}

TEST_F( ClDemo, ADumpWritesOnePictureForEachStepOfItsFrameRate ) {
	UseTracingClientGame( GameDir(), false );
	const int seconds = std::stoi( ReadMetadata( testsupport::ReadFileBytes( GameDir() + "/demos/demo1.ad15" ) ).at( "duration" ) );
	// 10 pictures a second: each frame of the dump covers 100 ms of the demo however long it took
	Play( "demoavi demo1; next quit\n", { "+set", "cl_demoavi_fps", "10", "+set", "r_screenshot_jpeg", "0", "+set",
		"s_module", "1", "+set", "cl_demoavi_audio", "1" } );
	const std::string out = client.Stdout();
	EXPECT_NE( out.find( "Demo completed\n" ), std::string::npos ) << out;
	int pictures = 0;
	for( const auto &entry : std::filesystem::directory_iterator( GameDir() + "/avi" ) )
		pictures += entry.path().extension() == ".tga";
	EXPECT_GE( pictures, seconds * 10 - 10 ) << out;
	EXPECT_LE( pictures, ( seconds + 1 ) * 10 + 10 ) << out;
	const std::string first = testsupport::ReadFileBytes( GameDir() + "/avi/avi000001.tga" );
	ASSERT_EQ( first.size(), 18u + 320u * 240u * 3u );
	EXPECT_EQ( (uint8_t)first[12] | (uint8_t)first[13] << 8, 320 );
	EXPECT_EQ( (uint8_t)first[14] | (uint8_t)first[15] << 8, 240 );

	// the sound beside the pictures: a tenth of a second of the mix for each, the game's sounds in it
	const std::string audio = testsupport::ReadFileBytes( GameDir() + "/avi/audio.wav" );
	testsupport::WavInfo wav;
	ASSERT_EQ( testsupport::ReadWav( std::vector<uint8_t>( audio.begin(), audio.end() ), wav ), "" ) << out;
	EXPECT_EQ( wav.channels, 2 );
	EXPECT_NEAR( (double)wav.frames, pictures * wav.rate / 10.0, 2.0 * wav.rate / 10.0 );
	size_t heard = 0;
	for( int16_t s : wav.samples )
		heard += s != 0;
	EXPECT_GT( heard, wav.frames / 100 ) << "the dump's sound holds the demo's sounds";
}

TEST_F( ClDemo, TheTimedPlaybackRateUnderSoftwareGL ) {
	UseTracingClientGame( GameDir(), false );
	Play( "demo demo1; next quit\n", { "+set", "timedemo", "1" } );
	const std::string out = client.Stdout();
	std::smatch report;
	ASSERT_TRUE( std::regex_search( out, report, std::regex( "[0-9]+ frames, [0-9.]+ seconds: ([0-9.]+) fps" ) ) ) << out;
	RecordProperty( "timedemo_fps", report[1].str() );
	std::printf( "timedemo of the recorded demo: %s\n", report[0].str().c_str() );
}

}  // namespace
