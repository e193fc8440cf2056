// A dedicated server updates its files from an update service on loopback: files that differ
// are fetched into the write folder, a file whose checksum does not match or whose transfer is
// cut never takes its place, and a hostile file list writes nothing outside the write folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "qcommon/md5.h"
#include "support/http_test_server.h"
#include "support/sv_test_client.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using testsupport::HttpTestServer;
using testsupport::SvTestServer;
using testsupport::SvTestServerOptions;
using testsupport::TempDir;

namespace {

// RunUpdate waits for this line to know that a run has ended, whether the command updates or just
// checks.
const char *const kFinished = "========== Auto Update Finished ===========";

// Digest of the bytes as they stand, in the decimal form of the list's first column. The tests use
// it for entries that are meant to fail; entries that must match take theirs from PackChecksum,
// which asks the program itself.
std::string Checksum( const std::string &bytes ) {
	return std::to_string( md5_digest32( bytes.data(), (int32_t)bytes.size() ) );
}

// Creates the parent folders first, so a name may hold subfolders. The stream is a temporary, so
// it is flushed and closed by the time the function returns and a server may read the file at
// once.
void WriteFile( const std::string &path, const std::string &bytes ) {
	fs::create_directories( fs::path( path ).parent_path() );
	std::ofstream( path, std::ios::binary ) << bytes;
}

// A missing file reads as an empty string, so comparing the result with a pack's bytes also proves
// that the file exists.
std::string ReadFile( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

std::string PackWith( const std::string &name, const std::string &data ) {
	testsupport::ZipArchive zip;
	zip.Add( name, data );
	return zip.Build();
}

// The checksum the program gives a pack, asked of a program that has it in its base folder.
std::string PackChecksum( const std::string &pack ) {
	TempDir dir( "ardvex-pakcs" );
	WriteFile( dir.Path() + "/install/basezvr/probe.pk3", pack );
	testsupport::ProcessRunner proc;
	// The words run as console commands in order: fs_checksum prints the pack's line, then quit
	// ends the process, so no input has to be sent to it.
	const std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "fs_basepath", dir.Path() + "/install",
		"+set", "sv_defaultmap", "", "+fs_checksum", "basezvr/probe.pk3", "+quit" };
	if( !proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( dir.Path() + "/home" ) ) )
		return "";
	proc.WaitOrKill( 20000 );
	const std::string &out = proc.Stdout();
	// The name is searched with the space before it, so the match begins right where the checksum
	// ends.
	const size_t at = out.find( " basezvr/probe.pk3" );
	if( at == std::string::npos )
		return "";
	// Steps back to the start of the line. In "...\n12345 basezvr/probe.pk3" the match is the
	// space after 5 and rfind gives the newline before 1, so the result is "12345". When no
	// newline comes before, the line is the first of the output and starts at 0.
	const size_t start = out.rfind( '\n', at );
	return out.substr( start == std::string::npos ? 0 : start + 1, at - ( start == std::string::npos ? 0 : start + 1 ) );
}

// The update service's folder as the test HTTP server serves it under /files/.
class UpdateService {
public:
	// A constructor cannot return a failure, so the result is kept and a test asserts Started()
	// before it uses the service.
	UpdateService() { started_ = http_.Start( dir_.Path() ); }
	bool Started() const { return started_; }
	// May be called again while a game server is using the service: a later Put of the same name
	// replaces the file, which is how a test swaps one filelist.txt for another.
	void Put( const std::string &name, const std::string &bytes ) { WriteFile( dir_.Path() + "/autoupdate/1.0/" + name, bytes ); }
	std::string BaseUrl() const { return http_.Url( "/files/autoupdate/1.0/" ); }

private:
	// Declared before http_, so it is built first and destroyed last: the folder is there for as
	// long as the HTTP server may read from it.
	TempDir dir_{ "ardvex-update" };
	HttpTestServer http_;
	bool started_ = false;
};

// A dedicated server without a map, pure, told where the update service is.
SvTestServerOptions UpdateServer( const std::string &baseUrl, const std::map<std::string, std::string> &files = {} ) {
	// The keys of files are paths such as "basezvr/same.pk3" and the values their bytes, which the
	// server has from its start.
	SvTestServerOptions options;
	options.startMap = false;
	options.args = { "+set", "sv_pure", "1", "+set", "sv_autoUpdateUrl", baseUrl };
	for( const auto &f : files )
		options.files[f.first] = std::vector<uint8_t>( f.second.begin(), f.second.end() );
	return options;
}

// The home folder lies beside the install folder: for an install folder /x/install the result is
// /x/home/.local/share/Ardvex-1.0. Install() must not end in a slash, or parent_path() would only
// strip the slash.
std::string WriteDir( SvTestServer &server ) {
	return fs::path( server.Install() ).parent_path().string() + "/home/.local/share/Ardvex-1.0";
}

// Runs one console command and returns the output it produced up to the closing banner.
std::string RunUpdate( SvTestServer &server, const std::string &command ) {
	// Stdout() holds the output since the process started, so its size before the command marks
	// where this command's part begins. Without it a message of an earlier run could satisfy a
	// later check.
	const size_t before = server.Process().Stdout().size();
	server.Console( command );
	EXPECT_TRUE( server.Process().WaitForOutput( kFinished, 20000 ) ) << server.Process().Stdout();
	// This text is not expected to appear, so the call just lets 200 ms pass, in which lines
	// printed right after the banner are still collected. Its result is ignored for that reason.
	server.Process().WaitForOutput( "\x01never", 200 );
	return server.Process().Stdout().substr( before );
}

// Answers every request with a length it does not keep: the transfer is cut after a few bytes.
// The file list itself is whole.
class CutService {
public:
	// The port in addr stays 0, so the system picks a free one and getsockname reads it back into
	// addr. The thread starts last because Serve() reads fd_ without a lock.
	explicit CutService( const std::string &list ) : list_( list ) {
		fd_ = socket( AF_INET, SOCK_STREAM, 0 );
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
		socklen_t len = sizeof( addr );
		if( bind( fd_, (sockaddr *)&addr, len ) == 0 && listen( fd_, 4 ) == 0 && getsockname( fd_, (sockaddr *)&addr, &len ) == 0 )
			port_ = ntohs( addr.sin_port );
		thread_ = std::thread( [this] { Serve(); } );
	}
	// The order matters: stop_ lets the loop end, join waits for the current poll or request, and
	// only then is the socket closed, when the thread can no longer use it.
	~CutService() {
		stop_ = true;
		thread_.join();
		close( fd_ );
	}
	std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string( port_ ) + "/autoupdate/1.0/"; }

private:
	// Runs on thread_ and answers one connection at a time until stop_ is set.
	void Serve() {
		while( !stop_ ) {
			pollfd p = { fd_, POLLIN, 0 };
			// The 50 ms limit brings the loop back to stop_ while no client connects; a bare
			// accept would block and the destructor's join with it.
			if( poll( &p, 1, 50 ) <= 0 )
				continue;
			const int c = accept( fd_, nullptr, nullptr );
			if( c < 0 )
				continue;
			std::string request;
			char buf[1024];
			// A request may arrive in pieces, so reading goes on to the blank line that ends the
			// headers. If the client closes early or recv fails, whatever came so far is answered.
			while( request.find( "\r\n\r\n" ) == std::string::npos ) {
				const ssize_t n = recv( c, buf, sizeof( buf ), 0 );
				if( n <= 0 )
					break;
				request.append( buf, (size_t)n );
			}
			// The space after the name is the one before the protocol version in the request line,
			// so the path must end in filelist.txt.
			const bool isList = request.find( "/filelist.txt " ) != std::string::npos;
			const std::string body = isList ? list_ : std::string( 10, 'x' );
			// The list states its true size. Any other file claims 1000 bytes and sends 10, so the
			// close below leaves the client 990 bytes short.
			const size_t claimed = isList ? body.size() : 1000;
			const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string( claimed ) +
				"\r\nConnection: close\r\n\r\n" + body;
			// MSG_NOSIGNAL turns a send to a client that has already gone into an error instead of
			// a SIGPIPE, which would end the whole test program.
			ssize_t unused = send( c, answer.data(), answer.size(), MSG_NOSIGNAL );
			(void)unused;
			close( c );
		}
	}

	std::string list_;
	int fd_ = -1;
	int port_ = 0;
	// Atomic because the destructor sets it on the test's thread while Serve() reads it on its
	// own.
	std::atomic<bool> stop_{ false };
	std::thread thread_;
};

}  // namespace

TEST( SvUpdate, FetchesWhatDiffersAndSkipsWhatMatches ) {
	UpdateService service;
	ASSERT_TRUE( service.Started() );
	// The service offers both packs, but the server is given just the first, so one entry of the
	// list matches and the other is absent.
	const std::string same = PackWith( "same.txt", "same text" ), fresh = PackWith( "fresh.txt", "seta fresh 1\n" );
	service.Put( "basezvr/same.pk3", same );
	service.Put( "basezvr/fresh.pk3", fresh );
	// The list is a version line, then a checksum and a name for each file. The second name has a
	// leading slash, yet the messages and the written path below are without it.
	service.Put( "filelist.txt", "1.0\n" + PackChecksum( same ) + " basezvr/same.pk3\n" + PackChecksum( fresh ) +
		" /basezvr/fresh.pk3\n" );

	SvTestServer server( UpdateServer( service.BaseUrl(), { { "basezvr/same.pk3", same } } ) );
	const std::string writeDir = WriteDir( server );

	// Checking only reports, and touches nothing.
	std::string out = RunUpdate( server, "autoupdatecheck" );
	EXPECT_NE( out.find( "File update available : basezvr/fresh.pk3" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "available : basezvr/same.pk3" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "up to date" ), std::string::npos ) << "no summary when only checking: " << out;
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/fresh.pk3" ) );

	out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "Updating basezvr/fresh.pk3" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "Ardvex was updated successfully" ), std::string::npos ) << out;
	EXPECT_EQ( ReadFile( writeDir + "/basezvr/fresh.pk3" ), fresh );
	EXPECT_FALSE( fs::exists( writeDir + "/filelist.txt" ) ) << "the list is not kept";
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/fresh.pk3.tmp" ) );

	// The write folder's copies now match, so a second run fetches nothing.
	out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "Ardvex is up to date" ), std::string::npos ) << out;
}

TEST( SvUpdate, NeverPlacesAFileThatDoesNotMatchOrArrivedCut ) {
	UpdateService service;
	ASSERT_TRUE( service.Started() );
	service.Put( "basezvr/wrong.pk3", PackWith( "wrong.txt", "not what the list promised" ) );
	// The checksum belongs to another text, so the pack arrives whole and fails in the comparison
	// alone. The version 2.5 is what brings the notice of a newer version checked below.
	service.Put( "filelist.txt", "2.5\n" + Checksum( "the promised text" ) + " basezvr/wrong.pk3\n" );
	SvTestServer server( UpdateServer( service.BaseUrl() ) );
	const std::string writeDir = WriteDir( server );

	std::string out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "Failed to update basezvr/wrong.pk3" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "This version of Ardvex was updated incompletely" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "****** Version 2.5 of Ardvex is available. ******" ), std::string::npos ) << out;
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/wrong.pk3" ) );
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/wrong.pk3.tmp" ) );

	// A mirror that claims more bytes than it sends: the part stays for a later resume, never in place.
	CutService cut( "1.0\n" + Checksum( "whatever" ) + " basezvr/cut.pk3\n" );
	// The address is changed on the running server, so the same process and write folder go
	// through the remaining cases.
	server.Console( "set sv_autoUpdateUrl " + cut.BaseUrl() );
	out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "Failed to update basezvr/cut.pk3" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "Ardvex was updated incompletely" ), std::string::npos ) << out;
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/cut.pk3" ) );

	// A list larger than any real one is cut off by the transfer's cap, never read.
	service.Put( "filelist.txt", "1.0\n" + std::string( 2 * 1024 * 1024, ' ' ) );
	server.Console( "set sv_autoUpdateUrl " + service.BaseUrl() );
	out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "WARNING: Couldn't download filelist.txt" ), std::string::npos ) << out;
	EXPECT_FALSE( fs::exists( writeDir + "/filelist.txt" ) );

	// No service at all is a failure, not an "up to date".
	server.Console( "set sv_autoUpdateUrl http://127.0.0.1:1/autoupdate/1.0/" );
	out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "At least one file failed to update" ), std::string::npos ) << out;
}

TEST( SvUpdate, HostileListWritesNothingOutsideTheWriteFolder ) {
	UpdateService service;
	ASSERT_TRUE( service.Started() );
	const std::string payload = PackWith( "payload.txt", "payload" );
	// The hostile entries carry the payload's true checksum, so a refusal comes from the name and
	// not from a mismatch.
	const std::string cs = PackChecksum( payload );
	// The module really is on the service, so its absence from the write folder cannot be put down
	// to a failed download.
	service.Put( "basezvr/game_x86_64.so", payload );
	service.Put( "basezvr/ok.pk3", payload );
	// Valid names, but not packs directly in a game folder: a start-up script would run commands.
	const char *const notPacks[] = { "basezvr/autoexec.cfg", "basezvr/sub/deep.pk3", "other/away.pk3", "basezvr/notes.txt" };
	for( const char *name : notPacks )
		service.Put( name, payload );
	// 8 + 70 + 4 = 82 characters, with nothing but the length against it.
	const std::string longName = "basezvr/" + std::string( 70, 'a' ) + ".txt";
	std::string list = "1.0\n";
	for( const std::string &bad : { std::string( "../../escaped.txt" ), std::string( "basezvr/../../escaped.txt" ),
			 std::string( "/../escaped.txt" ), std::string( "basezvr\\..\\escaped.txt" ), std::string( "basezvr/game_x86_64.so" ),
			 longName, std::string( ".hidden.txt" ) } )
		list += cs + " " + bad + "\n";
	for( const char *name : notPacks )
		list += cs + " " + name + "\n";
	// Names the same pack as the valid entry after it: a bad checksum word must not end the list
	// or keep ok.pk3 from being fetched.
	list += "notanumber basezvr/ok.pk3\n";
	list += cs + " basezvr/ok.pk3\n";
	list += cs;   // a pair cut in half ends the list
	service.Put( "filelist.txt", list );

	SvTestServer server( UpdateServer( service.BaseUrl() ) );
	const std::string writeDir = WriteDir( server );
	const std::string out = RunUpdate( server, "autoupdate" );

	size_t warnings = 0;
	// Each search resumes one character past the last match, so a warning is counted once.
	for( size_t p = out.find( "WARNING: Invalid filename" ); p != std::string::npos; p = out.find( "WARNING: Invalid filename", p + 1 ) )
		warnings++;
	EXPECT_EQ( warnings, 8u ) << out;
	EXPECT_EQ( ReadFile( writeDir + "/basezvr/ok.pk3" ), payload ) << out;
	for( const char *name : notPacks ) {
		EXPECT_NE( out.find( std::string( "WARNING: " ) + name + " is not a pack in a game folder" ), std::string::npos ) << out;
		EXPECT_FALSE( fs::exists( writeDir + "/" + name ) ) << name;
	}
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/game_x86_64.so" ) ) << "module files never come from the web";
	const fs::path root = fs::path( server.Install() ).parent_path();
	for( const fs::path &p : { root / "escaped.txt", root / "home/escaped.txt", root / "install/escaped.txt" } )
		EXPECT_FALSE( fs::exists( p ) ) << p;
	// Refused entries do not count as failed updates; the run still ends in success because ok.pk3
	// was placed.
	EXPECT_NE( out.find( "Ardvex was updated successfully" ), std::string::npos ) << out;
}

TEST( SvUpdate, OperatorCommandsNeedAPureServerAndAService ) {
	// One refusal: what labels it in a failure message, args start the server, and said is the
	// message the command must print.
	struct Case {
		const char *what;
		std::vector<std::string> args;
		const char *said;
	};
	// Each case breaks a single condition: the server that is not pure does have an address, and
	// the other two are pure.
	const Case cases[] = {
		{ "not pure", { "+set", "sv_pure", "0", "+set", "sv_autoUpdateUrl", "http://127.0.0.1:1/" },
			"Autoupdate is only available for pure servers" },
		{ "no service", { "+set", "sv_pure", "1" }, "no update service set (sv_autoUpdateUrl is empty)" },
		{ "not a web address", { "+set", "sv_pure", "1", "+set", "sv_autoUpdateUrl", "file:///tmp/autoupdate/1.0/" },
			"sv_autoUpdateUrl must be an http or https address" },
	};
	for( const Case &c : cases ) {
		SvTestServerOptions options;
		options.startMap = false;
		options.args = c.args;
		SvTestServer server( options );
		// Sent directly and not through RunUpdate, which waits for the closing banner: a refused
		// command must not even print the opening one.
		server.Console( "autoupdate" );
		EXPECT_TRUE( server.Process().WaitForOutput( c.said, 10000 ) ) << c.what << server.Process().Stdout();
		EXPECT_EQ( server.Process().Stdout().find( "Starting Auto Update" ), std::string::npos ) << c.what;
		server.Stop();
	}
}

TEST( SvUpdate, NewPacksRestartTheMapAndTheOperatorFetchesPacks ) {
	UpdateService service;
	ASSERT_TRUE( service.Started() );
	const std::string pack = PackWith( "textures/new.txt", "a new texture" );
	const std::string checksum = PackChecksum( pack );
	// With an empty checksum the list line would lose its first word, and the checks below would
	// fail for a reason that has nothing to do with the update.
	ASSERT_FALSE( checksum.empty() );
	service.Put( "basezvr/newstuff.pk3", pack );
	service.Put( "filelist.txt", "1.0\n" + checksum + " basezvr/newstuff.pk3\n" );
	const std::string extra = PackWith( "maps/readme.txt", "extra" );
	// These two files are on the service but not in its list, so the update passes them by and the
	// download commands further down are what ask for them.
	service.Put( "extra.pk3", extra );
	service.Put( "notes.txt", "not a pack" );

	// The game module lies in a pack, so the server stays pure with its map running.
	SvTestServerOptions options;
	options.withModule = false;
	const std::string module = ReadFile( std::string( ARDVEX_TEST_MODULE_DIR ) + "/fakegame/game_x86_64.so" );
	ASSERT_FALSE( module.empty() );
	const std::string modulePack = PackWith( "game_x86_64.so", module );
	options.files["basezvr/modules.pk3"] = std::vector<uint8_t>( modulePack.begin(), modulePack.end() );
	options.args = { "+set", "sv_pure", "1", "+set", "sv_autoUpdateUrl", service.BaseUrl() };
	SvTestServer server( options );
	// The update must come while the map runs, since the restart it causes is what is tested.
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	const std::string writeDir = WriteDir( server );

	std::string out = RunUpdate( server, "autoupdate" );
	EXPECT_NE( out.find( "Updating basezvr/newstuff.pk3" ), std::string::npos ) << out;
	EXPECT_EQ( ReadFile( writeDir + "/basezvr/newstuff.pk3" ), pack ) << out;
	EXPECT_TRUE( server.Process().WaitForOutput( "The server will now restart...", 3000 ) ) << out;

	// The operator's "download": a pack into the game folder, with or without a scheme; nothing else.
	const std::string base = service.BaseUrl();
	server.Console( "download " + base + "extra.pk3" );
	EXPECT_TRUE( server.Process().WaitForOutput( "Download successful", 10000 ) ) << server.Process().Stdout();
	EXPECT_EQ( ReadFile( writeDir + "/basezvr/extra.pk3" ), extra );
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/extra.pk3.tmp" ) );

	// The first copy has to go, or the comparison after the second download would pass without
	// anything being fetched.
	fs::remove( writeDir + "/basezvr/extra.pk3" );
	// Drops the 7 characters of the scheme; the server is expected to print the address with the
	// scheme put back.
	server.Console( "download " + base.substr( strlen( "http://" ) ) + "extra.pk3" );
	EXPECT_TRUE( server.Process().WaitForOutput( "download url: " + base + "extra.pk3", 10000 ) );
	// The address line says nothing about the end of the transfer, so this watches for the file
	// itself, in up to 100 waits of 50 ms, about 5 seconds.
	for( int i = 0; i < 100 && !fs::exists( writeDir + "/basezvr/extra.pk3" ); i++ )
		server.Process().WaitForOutput( "\x01never", 50 );
	EXPECT_EQ( ReadFile( writeDir + "/basezvr/extra.pk3" ), extra );

	// The file exists on the service, so it is the extension that gets it refused.
	server.Console( "download " + base + "notes.txt" );
	EXPECT_TRUE( server.Process().WaitForOutput(
		"Missing or invalid archive extension. Only download of pack files is supported", 5000 ) );
	EXPECT_FALSE( fs::exists( writeDir + "/basezvr/notes.txt" ) );
	EXPECT_TRUE( server.Process().Running() );
}
