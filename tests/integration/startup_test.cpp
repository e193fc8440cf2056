// The real program as an operator runs it: a dedicated server starts, runs its scripts and the
// command line in order, reads console lines, logs, and leaves on "quit" and on signals.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/net_free_port.h"
#include "support/process_runner.h"
#include "support/sv_test_client.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

// Both limits are in milliseconds and are passed to the process runner's waits. A start gets 30 s,
// and so do answers a running server gives on its console; leaving gets 15 s.
constexpr int kStartMs = 30000;
constexpr int kQuitMs = 15000;
// The banner marks the end of start-up. Tests also use its position in the output to tell what was
// printed before it from what came after.
const char *const kInitialized = "====== Ardvex Initialized ======";

// A file that can't be opened gives an empty string, the same as an empty file, so callers that
// search for the absence of a text first assert that something was read. Reading to the end of the
// stream rather than by file size also suits the entries under /proc, which report a size of 0.
std::string ReadFile( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// gtest builds a new fixture for each test, so write folder, process and port are not shared
// between tests. The usual order is WriteScript, StartServer, ExpectStarted, console lines through
// proc.Write, then ExpectExit. Scripts must be written before the start, because the program runs
// them while starting. The helpers return void because gtest's ASSERT macros need that, and such
// an assertion leaves the helper, not the test that called it.
class Startup : public ::testing::Test {
protected:
	// The write folder's game folder, where scripts and the console log live.
	std::string GameWriteDir() const { return home.Path() + "/.local/share/Ardvex-1.0/basezvr"; }

	// Puts a file into the game's write folder, making the folders on the way, since the program
	// that would otherwise make them has not run yet.
	void WriteScript( const std::string &name, const std::string &text ) {
		std::string dir = GameWriteDir();
		// Makes the parent folders from the top down, starting behind the home folder, which
		// exists. With home "/tmp/h" the search starts at index 7, finds the slash at 13 and makes
		// "/tmp/h/.local", then ".local/share" and "Ardvex-1.0" below it. Results are ignored
		// because a second script in the same test finds the folders already there.
		for( size_t pos = home.Path().size() + 1; ( pos = dir.find( '/', pos ) ) != std::string::npos; pos++ )
			mkdir( dir.substr( 0, pos ).c_str(), 0755 );
		// The last folder has no slash behind it, so the loop above does not reach it.
		mkdir( dir.c_str(), 0755 );
		// The stream is a temporary: it is flushed and closed at the end of this statement, so the
		// script is complete on disk before a server starts.
		std::ofstream( dir + "/" + name ) << text;
	}

	// "ardvex +set dedicated 1" on loopback, announcing itself nowhere, plus the test's arguments.
	static std::vector<std::string> ServerArgs( int port, const std::vector<std::string> &extra ) {
		// IPv4 and IPv6 use the same port number, so a test needs to know just one. An empty value
		// is passed as an argument of its own, not left out.
		std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6",
			"::1", "+set", "sv_port", std::to_string( port ), "+set", "sv_port6", std::to_string( port ), "+set",
			"sv_public", "0", "+set", "masterservers", "" };
		// The test's arguments go last, so that a +map or +exec stands behind the network
		// settings.
		args.insert( args.end(), extra.begin(), extra.end() );
		return args;
	}

	void StartServer( const std::vector<std::string> &extra ) {
		// The port stays in the fixture so that a test can query the server on it or start a
		// second server that collides with it.
		port = testsupport::FreeUdpPort();
		ASSERT_GT( port, 0 );
		ASSERT_TRUE( proc.Start( ARDVEX_BIN, ServerArgs( port, extra ), testsupport::TestEnvironment( home.Path() ),
			ARDVEX_STAGE_DIR ) ) << proc.Error();
	}

	void ExpectStarted() {
		ASSERT_TRUE( proc.WaitForOutput( kInitialized, kStartMs ) )
			<< "stdout:\n" << proc.Stdout() << "\nstderr:\n" << proc.Stderr();
	}

	// Checks in the order in which the answers make sense: the process has ended, it ended by
	// itself and not by a signal, and its status is the expected one. Texts that shutdown may
	// print are searched for after this call.
	void ExpectExit( int code ) {
		ASSERT_TRUE( proc.WaitOrKill( kQuitMs ) ) << "did not leave in time\n" << proc.Stdout();
		ASSERT_TRUE( proc.Exited() ) << "ended by signal " << proc.TermSignal() << "\n" << proc.Stderr();
		EXPECT_EQ( proc.ExitCode(), code ) << "stdout:\n" << proc.Stdout() << "\nstderr:\n" << proc.Stderr();
	}

	// Members are destroyed in reverse order, so the process runner goes before the folder its
	// program writes into.
	TempDir home;
	ProcessRunner proc;
	int port = 0;
};

TEST_F( Startup, DedicatedServerStartsAndQuitsOnTheConsoleCommand ) {
	StartServer( {} );
	ExpectStarted();
	// ExpectStarted finds the banner anywhere in a line; the leading newline here shows that
	// nothing is printed in front of it.
	EXPECT_NE( proc.Stdout().find( "\n====== Ardvex Initialized ======" ), std::string::npos )
		<< "the banner stands on a line of its own";
	ASSERT_TRUE( proc.Write( "memstats\n" ) );
	EXPECT_TRUE( proc.WaitForOutput( "memory pools, totalling", kStartMs ) ) << proc.Stdout();
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
	// Searched after the exit, so that the output of the shutdown is covered too.
	EXPECT_EQ( proc.Stdout().find( "(Leak!)" ), std::string::npos ) << "the client's early parts leave nothing behind";
}

TEST_F( Startup, DedicatedServerLoadsNoGLLibrary ) {
	StartServer( {} );
	ExpectStarted();
	// On Linux this lists the files mapped into the process, loaded libraries among them. It has
	// to be read while the server runs, hence before "quit".
	const std::string maps = ReadFile( "/proc/" + std::to_string( proc.Pid() ) + "/maps" );
	// An empty read would let the search for an absent library succeed without proving anything.
	ASSERT_FALSE( maps.empty() );
	EXPECT_EQ( maps.find( "libGL" ), std::string::npos ) << "GL is only ever loaded at run time by the renderer";
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

// libcurl and the TLS libraries behind it are mapped by the first HTTP request, SDL and the
// sound and X libraries behind it by the first window: a server on its map that asked nothing
// of the web has none of them.
TEST_F( Startup, DedicatedServerMapsNoHttpNorWindowLibrary ) {
	StartServer( { "+map", "halls" } );
	ExpectStarted();
	// The list of libraries is read after the script engine is up and the status names the map, so
	// it shows a server at work and not one that is still loading.
	ASSERT_TRUE( proc.WaitForOutput( "Initialization of vornix successful", kStartMs ) ) << proc.Stdout();
	ASSERT_TRUE( proc.Write( "status\n" ) );
	ASSERT_TRUE( proc.WaitForOutput( "map              : halls", kStartMs ) ) << proc.Stdout();
	const std::string maps = ReadFile( "/proc/" + std::to_string( proc.Pid() ) + "/maps" );
	ASSERT_FALSE( maps.empty() );
	// The names are beginnings without version or suffix, so "libSDL" also matches a file called
	// libSDL2.
	for( const char *lib : { "libcurl", "libssl", "libcrypto", "libgnutls", "libSDL", "libX11", "libpulse", "libasound" } )
		EXPECT_EQ( maps.find( lib ), std::string::npos ) << lib;
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

// The script module and its engine come with the first script, the first map's game type.
TEST_F( Startup, ScriptEngineLoadsWithTheFirstMap ) {
	// The empty default map keeps the server without a map, so the state before the first script
	// can be looked at.
	StartServer( { "+set", "sv_defaultmap", "" } );
	ExpectStarted();
	const std::string maps = "/proc/" + std::to_string( proc.Pid() ) + "/maps";
	// The same process is looked at twice, before and after "map halls"; the difference shows that
	// the map brought the script engine in.
	std::string before = ReadFile( maps );
	ASSERT_FALSE( before.empty() );
	EXPECT_EQ( before.find( "vornix" ), std::string::npos );
	EXPECT_EQ( before.find( "libangelscript" ), std::string::npos );
	EXPECT_EQ( proc.Stdout().find( "angel script initialization" ), std::string::npos );
	ASSERT_TRUE( proc.Write( "map halls\n" ) );
	ASSERT_TRUE( proc.WaitForOutput( "Initialization of vornix successful", kStartMs ) ) << proc.Stdout();
	EXPECT_NE( ReadFile( maps ).find( "libangelscript" ), std::string::npos );
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

TEST_F( Startup, MemoryListingsAnswerOnTheConsole ) {
	StartServer( {} );
	ExpectStarted();
	// Pairs of a console line and a text its answer must contain.
	struct { const char *line, *answer; } cases[] = {
		{ "memlist", "memory pool list:" },
		{ "memlist all", " bytes allocated at " },
		{ "memlist temporary memory", " Temporary Memory" }, // words joined, any case
		{ "memlist nosuch", "MemList_f: unknown pool name 'nosuch'. Usage: [all|pool]" },
		{ "memstats", "memory pools, totalling " },
	};
	int n = 0;
	for( auto &c : cases ) {
		// The answer is searched for from here on, so that output from an earlier case or from
		// start-up can't satisfy this one.
		size_t before = proc.Stdout().size();
		// Console lines run in order, so once the echoed marker shows, the command's answer has
		// been printed. The number makes the marker new in each round, "probe-done-0" up to
		// "probe-done-4"; a fixed text would be found at once from the round before.
		std::string done = "probe-done-" + std::to_string( n++ );
		ASSERT_TRUE( proc.Write( std::string( c.line ) + "\necho " + done + "\n" ) );
		ASSERT_TRUE( proc.WaitForOutput( done, kStartMs ) ) << proc.Stdout();
		EXPECT_NE( proc.Stdout().find( c.answer, before ), std::string::npos ) << c.line << "\n" << proc.Stdout().substr( before );
	}
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

TEST_F( Startup, FrameDiagnosticsPrintWhenAsked ) {
	StartServer( {} );
	ExpectStarted();
	ASSERT_TRUE( proc.Write( "set host_speeds 1\n" ) );
	EXPECT_TRUE( proc.WaitForOutput( " sv:", kStartMs ) ) << proc.Stdout();
	// The first diagnostic is switched off before the second is switched on, both in one write.
	ASSERT_TRUE( proc.Write( "set host_speeds 0\nset com_showtrace 1\n" ) );
	EXPECT_TRUE( proc.WaitForOutput( " brush traces ", kStartMs ) ) << proc.Stdout();
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
	// These two are looked for in the whole output after the exit, where the lines printed while
	// host_speeds was 1 still stand.
	EXPECT_NE( proc.Stdout().find( " gm:" ), std::string::npos );
	EXPECT_NE( proc.Stdout().find( " rf:" ), std::string::npos );
}

// The parameter is the number of the signal to send; the suite below runs the test once for each
// value listed there.
class StartupSignal : public Startup, public ::testing::WithParamInterface<int> {};

TEST_P( StartupSignal, FirstSignalQuitsInOrder ) {
	int sig = GetParam();
	StartServer( {} );
	ExpectStarted();
	ASSERT_TRUE( proc.Signal( sig ) );
	// Status 0 also shows that the program caught the signal: with the default action it would
	// have ended by the signal, and ExpectExit would fail on that.
	ExpectExit( 0 );
	// The number comes from the parameter: for SIGINT the line reads "Received signal 2,
	// exiting...".
	EXPECT_NE( proc.Stdout().find( "Received signal " + std::to_string( sig ) + ", exiting..." ), std::string::npos )
		<< proc.Stdout();
}

INSTANTIATE_TEST_SUITE_P( InterruptAndTerminate, StartupSignal, ::testing::Values( SIGINT, SIGTERM ) );

TEST_F( Startup, HangupIsAFatalError ) {
	StartServer( {} );
	ExpectStarted();
	ASSERT_TRUE( proc.Signal( SIGHUP ) );
	// Unlike the two signals above, a hangup gives status 1 and its message goes to standard
	// error, yet the program still leaves by itself.
	ExpectExit( 1 );
	EXPECT_NE( proc.Stderr().find( "Error: Received signal " + std::to_string( SIGHUP ) ), std::string::npos )
		<< proc.Stderr();
}

TEST_F( Startup, NoStdoutSilencesTheConsoleThroughShutdown ) {
	StartServer( { "+set", "nostdout", "1" } );
	ExpectStarted();
	// The echo can't be waited for, since it must not show, so the exit is what tells that both
	// lines have been run.
	ASSERT_TRUE( proc.Write( "echo probe-hidden\nquit\n" ) );
	ExpectExit( 0 );
	const std::string &out = proc.Stdout();
	size_t banner = out.find( kInitialized );
	// The assertion guards the arithmetic below, where npos plus the banner's length would wrap
	// round to a small index.
	ASSERT_NE( banner, std::string::npos );
	// Comparing the whole rest with one newline covers the echo and the messages of the shutdown
	// alike.
	EXPECT_EQ( out.substr( banner + strlen( kInitialized ) ), "\n" ) << "nothing after the banner's line";
}

TEST_F( Startup, ScriptsAndCommandLineRunInOrder ) {
	// this default.cfg replaces the shipped one: no default map, so the server idles without one
	WriteScript( "default.cfg", "echo probe-default\nset sv_defaultmap \"\"\n" );
	WriteScript( "dedicated_autoexec.cfg", "echo probe-autoexec\n" );
	// Written to prove a negative: its text must not appear. "probe-autoexec" is not part of
	// "probe-client-autoexec", so the two searches can't be confused.
	WriteScript( "autoexec.cfg", "echo probe-client-autoexec\n" );
	WriteScript( "probe.cfg", "echo probe-cmdline-exec\n" );
	StartServer( { "+exec", "probe.cfg", "+echo", "probe-late" } );
	ExpectStarted();
	// The late command runs after the banner, so ExpectStarted alone may return before its text is
	// there.
	ASSERT_TRUE( proc.WaitForOutput( "probe-late", kStartMs ) ) << proc.Stdout();
	const std::string &out = proc.Stdout();
	size_t a = out.find( "probe-default" ), b = out.find( "probe-autoexec" ), c = out.find( "probe-cmdline-exec" ),
		   d = out.find( kInitialized ), e = out.find( "probe-late" );
	// The presence of these three must be asserted before the order is compared: npos is the
	// largest size_t, so a missing second text would pass as "later". The banner and the late text
	// have already been waited for.
	ASSERT_NE( a, std::string::npos ) << out;
	ASSERT_NE( b, std::string::npos ) << out;
	ASSERT_NE( c, std::string::npos ) << out;
	EXPECT_LT( a, b );
	EXPECT_LT( b, c );
	EXPECT_LT( c, d );
	EXPECT_LT( d, e ) << "late commands run after the banner";
	EXPECT_EQ( out.find( "probe-client-autoexec" ), std::string::npos ) << "a dedicated server runs no client script";
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

TEST_F( Startup, MissingAutoexecIsNotFatal ) {
	// Selects the TV server's autoexec in place of the dedicated one; the start must get past the
	// missing script and reach the banner.
	StartServer( { "+set", "tv_server", "1" } ); // no tvserver_autoexec.cfg is shipped
	ExpectStarted();
	EXPECT_NE( proc.Stdout().find( "Couldn't execute: tvserver_autoexec.cfg" ), std::string::npos ) << proc.Stdout();
	EXPECT_EQ( proc.Stdout().find( "Executing: dedicated_autoexec.cfg" ), std::string::npos ) << "only one autoexec";
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

TEST_F( Startup, ConsoleLogAppendsWithTimeStamps ) {
	StartServer( { "+set", "logconsole", "probe", "+set", "logconsole_timestamp", "1", "+set", "logconsole_flush", "1",
		"+set", "log_stats", "1" } );
	ExpectStarted();
	// The colour codes split the word in the command, so "probe-line" can match the printed text
	// but not the line as it was typed.
	ASSERT_TRUE( proc.Write( "echo ^1probe^7-line\n" ) );
	ASSERT_TRUE( proc.WaitForOutput( "probe-line", kStartMs ) );
	// Emptying the name in mid-run closes the log; the echo behind it reaches standard output but
	// must be missing from the file.
	ASSERT_TRUE( proc.Write( "set logconsole \"\"\necho probe-unlogged\n" ) );
	ASSERT_TRUE( proc.WaitForOutput( "probe-unlogged", kStartMs ) );
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );

	std::string log = ReadFile( GameWriteDir() + "/probe.log" );
	ASSERT_FALSE( log.empty() ) << "the name gets .log added";
	EXPECT_NE( log.find( kInitialized ), std::string::npos ) << log;
	size_t line = log.find( "probe-line" );
	ASSERT_NE( line, std::string::npos ) << log;
	// "YYYY-MM-DDTHH:MM:SSZ " stands in front of the message
	size_t stamp = log.rfind( 'Z', line );
	ASSERT_NE( stamp, std::string::npos );
	EXPECT_EQ( log[stamp + 1], ' ' );
	// In "YYYY-MM-DDTHH:MM:SSZ" the Z has index 19 and the T index 10, hence 9 back from the Z
	// nearest before the message.
	EXPECT_EQ( log[stamp - 9], 'T' ) << log.substr( stamp - 20, 40 );
	EXPECT_EQ( log.find( '\033' ), std::string::npos ) << "colours stay off the log";
	EXPECT_EQ( log.find( "^1" ), std::string::npos ) << "the log is plain text, as piped standard output is";
	EXPECT_EQ( log.find( "probe-unlogged" ), std::string::npos ) << "an empty name closes the log";

	// Compared as a whole: the file holds its heading and not one row of figures.
	EXPECT_EQ( ReadFile( GameWriteDir() + "/stats.log" ), "entities,dlights,parts,frame time\n" );
}

TEST_F( Startup, ConsoleLogAppendsOrStartsAfresh ) {
	// The runs depend on their order, since each finds the log the one before left. "kept" is an
	// older text that must still be there, "gone" one that must have vanished; a null pointer
	// means there is nothing to check.
	struct Run { const char *probe, *append, *kept, *gone; } runs[] = {
		{ "probe-first", "1", nullptr, nullptr },
		{ "probe-second", "1", "probe-first", nullptr }, // appended
		{ "probe-third", "0", nullptr, "probe-second" }, // started afresh
	};
	for( const Run &run : runs ) {
		// A process of its own per run, while the home folder, and the log in it, is the fixture's
		// and lasts through the loop.
		ProcessRunner p;
		// "+quit" ends the program without a console line, and the log is read after the exit,
		// when it is complete.
		std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "sv_ip", "127.0.0.1", "+set", "sv_port",
			std::to_string( testsupport::FreeUdpPort() ), "+set", "sv_ip6", "::1", "+set", "sv_public", "0",
			"+set", "logconsole", "append.log", "+set", "logconsole_append", run.append, "+echo", run.probe, "+quit" };
		ASSERT_TRUE( p.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) );
		ASSERT_TRUE( p.WaitOrKill( kQuitMs ) );
		ASSERT_EQ( p.ExitCode(), 0 ) << p.Stdout() << p.Stderr();
		std::string log = ReadFile( GameWriteDir() + "/append.log" );
		EXPECT_NE( log.find( run.probe ), std::string::npos ) << log;
		if( run.kept ) {
			EXPECT_NE( log.find( run.kept ), std::string::npos ) << log;
		}
		if( run.gone ) {
			EXPECT_EQ( log.find( run.gone ), std::string::npos ) << log;
		}
	}
}

TEST_F( Startup, UnopenableLogIsReportedOnceAndPrintingGoesOn ) {
	// A plain file takes the place of the folder, so "blocked/console.log" can't be opened.
	WriteScript( "blocked", "a file where the log's folder would be" );
	StartServer( { "+set", "logconsole", "blocked/console" } );
	ExpectStarted();
	ASSERT_TRUE( proc.Write( "echo probe-after\nquit\n" ) );
	ExpectExit( 0 );
	const std::string &out = proc.Stdout();
	size_t first = out.find( "Couldn't open: blocked/console.log" );
	EXPECT_NE( first, std::string::npos ) << out;
	// The search starts one past the first report, so a hit would be a second one.
	EXPECT_EQ( out.find( "Couldn't open", first + 1 ), std::string::npos ) << "once per change of the name";
	EXPECT_NE( out.find( "probe-after" ), std::string::npos ) << out;
}

// Every console line (a server's text, a player's chat) goes into the log: a name the program
// would run or load at its next start is refused, and nothing is written under it.
TEST_F( Startup, TheConsoleLogTakesOnlyTextFileNames ) {
	// "set" is the name given on the console, "file" the one looked for on disk and in the
	// refusal, and "taken" tells whether the log may be opened under it.
	struct Name { const char *set, *file; bool taken; };
	const Name names[] = {
		{ "autoexec.cfg", "autoexec.cfg", false },
		{ "dedicated_autoexec.cfg", "dedicated_autoexec.cfg", false },
		{ "zz.pk3", "zz.pk3", false },
		{ "notes.txt", "notes.txt", true },
		{ "SERVER.LOG", "SERVER.LOG", true },
	};
	StartServer( {} );
	ExpectStarted();
	for( const Name &n : names ) {
		// The file name is part of the probe, so each wait matches its own round, and a log that
		// was opened can be told by its own text.
		const std::string probe = std::string( "probe-" ) + n.file;
		ASSERT_TRUE( proc.Write( std::string( "set logconsole " ) + n.set + "\necho " + probe + "\n" ) );
		ASSERT_TRUE( proc.WaitForOutput( probe, kStartMs ) ) << proc.Stdout();
	}
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
	EXPECT_EQ( proc.Stdout().find( "(Leak!)" ), std::string::npos ) << proc.Stdout();
	for( const Name &n : names ) {
		SCOPED_TRACE( n.set );
		const std::string path = GameWriteDir() + "/" + n.file;
		struct stat st;
		// The file must exist exactly when the name is taken; a refused name must not even leave
		// an empty file.
		EXPECT_EQ( stat( path.c_str(), &st ) == 0, n.taken );
		const std::string refusal = std::string( "logconsole: " ) + n.file + " is not a text file name (.txt or .log)";
		// The reverse of the line above: a taken name has no refusal in the output, a refused one
		// must have it.
		EXPECT_EQ( proc.Stdout().find( refusal ) == std::string::npos, n.taken ) << proc.Stdout();
		if( n.taken ) {
			EXPECT_NE( ReadFile( path ).find( std::string( "probe-" ) + n.file ), std::string::npos );
		}
	}
}

// Nothing but the network settings: the shipped defaults name the shipped map, the server
// starts on it and answers on its port, and its piped output carries no escape sequences.
TEST_F( Startup, TheShippedDefaultsStartTheShippedMap ) {
	StartServer( {} );
	ASSERT_TRUE( proc.WaitForOutput( "SpawnServer: halls", kStartMs ) ) << proc.Stdout();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", kStartMs ) ) << proc.Stdout();
	testsupport::SvTestClient client;
	const std::string info = client.RequestOne( port, "getinfo probe" );
	// A search backwards from index 0 can match just at the start, so this tests the reply's
	// beginning.
	EXPECT_EQ( info.rfind( "infoResponse", 0 ), 0u ) << info;
	EXPECT_NE( info.find( "\\mapname\\halls" ), std::string::npos ) << info;
	ASSERT_TRUE( proc.Write( "echo ^1red^7 text\nquit\n" ) );
	ExpectExit( 0 );
	EXPECT_NE( proc.Stdout().find( "red text" ), std::string::npos ) << proc.Stdout();
	// '\033' is the escape character that opens a terminal colour sequence; the colour codes in
	// the echo above would be a cause for one.
	EXPECT_EQ( proc.Stdout().find( '\033' ), std::string::npos ) << proc.Stdout();
}

TEST_F( Startup, AnUnknownMapFallsBackToTheDefaultMap ) {
	// Two bad settings in one start: the client limit of 0 is raised to 1 with a warning, and the
	// missing map gives way to the default one.
	StartServer( { "+set", "sv_maxclients", "0", "+map", "nosuchmap" } );
	ASSERT_TRUE( proc.WaitForOutput( "SpawnServer: halls", kStartMs ) ) << proc.Stdout();
	EXPECT_NE( proc.Stdout().find( "Couldn't find map: nosuchmap" ), std::string::npos ) << proc.Stdout();
	EXPECT_NE( proc.Stdout().find( "WARNING: sv_maxclients \"0\" is out of range (1 to 256): it is now 1" ),
		std::string::npos ) << proc.Stdout();
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

// With no map that can start, a dedicated server says why and ends instead of idling deaf.
TEST_F( Startup, NoMapThatCanStartEndsWithTheReason ) {
	// "reason" is the text expected on standard error. When the default map fails too, the reason
	// names the default, not the map first asked for.
	struct Case { const char *what; std::vector<std::string> args; const char *reason; };
	const Case cases[] = {
		{ "unknown map, no default", { "+set", "sv_defaultmap", "", "+map", "nosuchmap" },
			"Error: Couldn't start the map asked for (Couldn't find map: nosuchmap), and sv_defaultmap is empty" },
		{ "unknown map and unknown default", { "+set", "sv_defaultmap", "nodefault", "+map", "nosuchmap" },
			"Error: Couldn't start the default map nodefault: Couldn't find map: nodefault" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// Each case runs its own server with its own port; the fixture's proc is not used here.
		ProcessRunner server;
		ASSERT_TRUE( server.Start( ARDVEX_BIN, ServerArgs( testsupport::FreeUdpPort(), c.args ),
			testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) ) << server.Error();
		ASSERT_TRUE( server.WaitOrKill( kQuitMs ) ) << server.Stdout();
		EXPECT_TRUE( server.Exited() && server.ExitCode() == 1 ) << server.Stdout() << server.Stderr();
		EXPECT_NE( server.Stderr().find( c.reason ), std::string::npos ) << server.Stderr();
		EXPECT_EQ( server.Stdout().find( "(Leak!)" ), std::string::npos ) << server.Stdout();
	}
}

// With no map asked for and no default, the operator is told how to start one and the console
// can; once the console has ended nothing could, so the server ends with the reason. Settings
// the command line gives twice are not reported as write protected, and the system still shows
// the command line the server was started with.
TEST_F( Startup, WithoutAMapTheConsoleIsToldAndAnEndedConsoleEndsTheServer ) {
	StartServer( { "+set", "sv_defaultmap", "" } );
	ASSERT_TRUE( proc.WaitForOutput( "No map is running: type \"map <name>\" on the console, or set sv_defaultmap",
		kStartMs ) ) << proc.Stdout();
	const std::string cmdline = ReadFile( "/proc/" + std::to_string( proc.Pid() ) + "/cmdline" );
	// The system separates the arguments with zero bytes. They are added as single characters
	// because a C string literal would be cut at the first of them.
	EXPECT_NE( cmdline.find( std::string( "+set" ) + '\0' + "dedicated" + '\0' + "1" + '\0' ), std::string::npos )
		<< cmdline;
	ASSERT_TRUE( proc.Write( "map halls\n" ) );
	ASSERT_TRUE( proc.WaitForOutput( "SpawnServer: halls", kStartMs ) ) << proc.Stdout();
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
	EXPECT_EQ( proc.Stdout().find( "write protected" ), std::string::npos ) << proc.Stdout();
	const std::string out = proc.Stdout();
	// First and last occurrence are the same place, so the message stands there once.
	EXPECT_EQ( out.find( "No map is running" ), out.rfind( "No map is running" ) ) << "said once, not every frame";

	ProcessRunner deaf;
	ASSERT_TRUE( deaf.Start( ARDVEX_BIN, ServerArgs( testsupport::FreeUdpPort(), { "+set", "sv_defaultmap", "" } ),
		testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) ) << deaf.Error();
	// Closing its input ends the server's console, and with it the way to ask for a map.
	deaf.CloseStdin();
	ASSERT_TRUE( deaf.WaitOrKill( kQuitMs ) ) << deaf.Stdout();
	EXPECT_TRUE( deaf.Exited() && deaf.ExitCode() == 1 ) << deaf.Stdout() << deaf.Stderr();
	EXPECT_NE( deaf.Stderr().find( "No map to start: give one with +map or set sv_defaultmap" ), std::string::npos )
		<< deaf.Stderr();
}

TEST_F( Startup, APortInUseIsReportedWithTheSystemsWords ) {
	StartServer( {} );
	// The first server must hold the port before the second one tries it, or the wrong one could
	// fail.
	ASSERT_TRUE( proc.WaitForOutput( "SpawnServer: halls", kStartMs ) ) << proc.Stdout();
	// A home of its own keeps the second server out of the first one's write folder, so the port
	// is what they share.
	TempDir otherHome;
	ProcessRunner second;
	ASSERT_TRUE( second.Start( ARDVEX_BIN, ServerArgs( port, {} ), testsupport::TestEnvironment( otherHome.Path() ),
		ARDVEX_STAGE_DIR ) ) << second.Error();
	ASSERT_TRUE( second.WaitOrKill( kQuitMs ) );
	EXPECT_TRUE( second.Exited() && second.ExitCode() == 1 ) << second.Stderr();
	// Both addresses use the same port and both are taken, so a report is expected for each; the
	// IPv6 loopback ::1 is printed in full.
	const std::string expected = "bind 127.0.0.1:" + std::to_string( port ) + ": Address already in use";
	EXPECT_NE( second.Stdout().find( expected ), std::string::npos ) << second.Stdout();
	EXPECT_NE( second.Stdout().find( "bind [0000:0000:0000:0000:0000:0000:0000:0001]:" + std::to_string( port ) +
		": Address already in use" ), std::string::npos ) << second.Stdout();
	EXPECT_EQ( second.Stdout().find( "Unknown error" ), std::string::npos ) << second.Stdout();
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ExpectExit( 0 );
}

TEST_F( Startup, WithoutADisplayTheClientRunsItsScriptsAndEndsWithStatusOne ) {
	WriteScript( "autoexec.cfg", "echo probe-client-autoexec\n" );
	auto env = testsupport::TestEnvironment( home.Path() );
	// With no "dedicated" setting the program starts as a client, and the empty DISPLAY leaves it
	// no X server to open a window on.
	env["DISPLAY"] = "";
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, { "+set", "masterservers", "", "+quit" }, env, ARDVEX_STAGE_DIR ) );
	ExpectExit( 1 );
	EXPECT_NE( proc.Stdout().find( "probe-client-autoexec" ), std::string::npos ) << proc.Stdout();
	// one message, with SDL's reason
	EXPECT_EQ( proc.Stderr(), "Error: VID_ChangeMode() failed with code 3: SDL_InitSubSystem(SDL_INIT_VIDEO) failed: "
		"No available video device\n" );
	EXPECT_EQ( proc.Stdout().find( "(Leak!)" ), std::string::npos ) << proc.Stdout();
}

// An X display that takes connections and never answers them: a window's start waits on it.
struct SilentDisplay {
	// -1 means that no socket is held; the constructor's loop goes on while it stays so.
	int fd = -1;
	// The value for DISPLAY, such as ":900". It stays empty when none of the numbers 900 to 999
	// could be had, which the test asserts against.
	std::string name;
	SilentDisplay() {
		for( int number = 900; number < 1000 && fd < 0; number++ ) {
			fd = socket( AF_UNIX, SOCK_STREAM, 0 );
			struct sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			// the abstract socket, which the X library tries first; nothing is left in /tmp
			const std::string path = "/tmp/.X11-unix/X" + std::to_string( number );
			// The path starts at the second byte. The first keeps the zero from the initialiser,
			// which on Linux marks an abstract name that has no file.
			memcpy( address.sun_path + 1, path.data(), path.size() );
			// In an abstract name the length decides which bytes belong to it, so the zero padding
			// must not be counted. For "/tmp/.X11-unix/X900" it is the offset of sun_path, plus 1
			// for the leading zero, plus 19.
			const socklen_t length = (socklen_t)( offsetof( struct sockaddr_un, sun_path ) + 1 + path.size() );
			// There is no accept: the system completes a connection into the queue of 8, so the
			// client gets connected and then waits for a reply.
			if( bind( fd, (struct sockaddr *)&address, length ) == 0 && listen( fd, 8 ) == 0 ) {
				name = ":" + std::to_string( number );
			} else {
				// A number in use by another display fails to bind; its socket is closed and the
				// next number tried.
				close( fd );
				fd = -1;
			}
		}
	}
	~SilentDisplay() {
		if( fd >= 0 )
			close( fd );
	}
};

TEST_F( Startup, CtrlCEndsAStartThatWaitsOnTheDisplay ) {
	SilentDisplay display;
	ASSERT_FALSE( display.name.empty() );
	auto env = testsupport::TestEnvironment( home.Path() );
	env["DISPLAY"] = display.name;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, { "+set", "masterservers", "" }, env, ARDVEX_STAGE_DIR ) );
	// The signal has to come after the early start-up and before the window, so the test waits for
	// this line first.
	ASSERT_TRUE( proc.WaitForOutput( "Console initialized.", kStartMs ) ) << proc.Stdout();
	// This wait is meant to run out: half a second without the banner shows that the start is held
	// up.
	EXPECT_FALSE( proc.WaitForOutput( kInitialized, 500 ) ) << "the start waits on the display";
	ASSERT_TRUE( proc.Signal( SIGINT ) );
	// An interrupted start gives status 1, where the same signal gives 0 once the server is up.
	ExpectExit( 1 );
	EXPECT_NE( proc.Stdout().find( "Received signal 2 while the window opens, exiting..." ), std::string::npos )
		<< proc.Stdout();
}

TEST_F( Startup, FatalStartupErrorExitsWithStatusOne ) {
	std::vector<std::string> many( 60, "x" ); // more arguments than the command line keeps
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, many, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) );
	// The refusal must be an orderly exit with a message, not an end by a signal.
	ExpectExit( 1 );
	EXPECT_NE( proc.Stderr().find( "Error: argc > MAX_NUM_ARGVS" ), std::string::npos ) << proc.Stderr();
}

} // namespace
