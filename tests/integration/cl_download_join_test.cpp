// The real client joins the project's dedicated server on a map it lacks: it downloads the pack
// that holds the map over the game channel, or from the test HTTP server resuming a partial
// file (one left days ago goes at the start), installs it, loads the map and begins; a map in a
// module pack ends the connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "support/client_process.h"
#include "support/http_test_server.h"
#include "support/zip_writer.h"

namespace {

using testsupport::TempDir;

// A pack holding the shipped halls under another map name, which no client has.
std::string MapPack( const std::string &map ) {
	testsupport::ZipArchive zip;
	zip.Add( "maps/" + map + ".bsp", testsupport::ReadFileBytes( ARDVEX_STAGE_DIR "/basezvr/maps/halls.bsp" ) );
	return zip.Build();
}

class ClDownloadJoin : public testsupport::ClientProcessTest {
protected:
	// The server on the map, with the pack in its write folder.
	void StartServerWith( const std::string &map, const std::string &packName, const std::string &pack,
		const std::vector<std::string> &extra = {} ) {
		ASSERT_TRUE( testsupport::WriteFileBytes( WriteFolder( serverHome ) + "/" + packName, pack ) );
		StartServer( extra, map );
	}
	void StartClient() { ClientProcessTest::StartClient( { "+set", "name", "Fetcher", "+connect", Address() } ); }
	// The player is spawned: the server's status gives a ping where a loading client shows a state.
	void ExpectSpawned() {
		ASSERT_TRUE( server.WaitForOutput( "Fetcher entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();
		const std::regex spawned( R"(\n\s*0\s+-?\d+\s+\d+ Fetcher )" );
		for( int i = 0; i < 50; i++ ) {
			const size_t mark = server.Stdout().size();
			server.Write( "status\n" );
			ASSERT_TRUE( server.WaitForOutput( "Fetcher ", 5000 ) );
			std::this_thread::sleep_for( std::chrono::milliseconds( 100 ) );
			if( std::regex_search( server.Stdout().substr( mark ), spawned ) )
				return;
		}
		ADD_FAILURE() << "the status never showed the player spawned\n" << server.Stdout();
	}
	// Quits the client in order: the map list is written at its end.
	std::string QuitClientAndReadMapList() {
		client.Signal( SIGTERM );
		EXPECT_TRUE( client.WaitOrKill( kQuitMs ) ) << client.Stdout();
		return testsupport::ReadFileBytes( WriteFolder( clientHome ) + "/mapcache.txt" );
	}
};

TEST_F( ClDownloadJoin, AMissingMapComesOverTheChannelAndThePlayerSpawns ) {
	const std::string pack = MapPack( "dlarena" );
	StartServerWith( "dlarena", "dlarenapure.pk3", pack );
	StartClient();
	ASSERT_TRUE( client.WaitForOutput( "Download complete: basezvr/dlarenapure.pk3\n", kStartMs ) ) << client.Stdout();
	EXPECT_NE( client.Stdout().find( "Asking to download: maps/dlarena.bsp\n" ), std::string::npos );
	EXPECT_NE( client.Stdout().find( "Server download: downloads/basezvr/dlarenapure.pk3.tmp\n" ), std::string::npos );
	ASSERT_TRUE( client.WaitForOutput( "Files downloaded. Restarting media...", kStartMs ) ) << client.Stdout();
	ExpectSpawned();
	EXPECT_NE( server.Stdout().find( "Begin() from Fetcher" ), std::string::npos );
	EXPECT_NE( server.Stdout().find( "Upload of basezvr/dlarenapure.pk3 to Fetcher completed\n" ), std::string::npos )
		<< server.Stdout();
	EXPECT_EQ( client.Stdout().find( "Local map version differs" ), std::string::npos ) << client.Stdout();

	EXPECT_TRUE( testsupport::ReadFileBytes( DownloadFolder( clientHome ) + "/dlarenapure.pk3" ) == pack );
	EXPECT_FALSE( std::filesystem::exists( DownloadFolder( clientHome ) + "/dlarenapure.pk3.tmp" ) );
	EXPECT_FALSE( std::filesystem::exists( WriteFolder( clientHome ) + "/dlarenapure.pk3" ) ) << "downloads stay apart";
	EXPECT_NE( QuitClientAndReadMapList().find( "dlarena\r\n" ), std::string::npos ) << "the map list knows the map";
}

TEST_F( ClDownloadJoin, AMirrorResumesAPartialFileAndThePlayerSpawns ) {
	const std::string pack = MapPack( "webarena" );
	TempDir mirrorDir{ "ardvex-dl-mirror" };
	ASSERT_TRUE( testsupport::WriteFileBytes( mirrorDir.Path() + "/basezvr/webarenapure.pk3", pack ) );
	testsupport::HttpTestServer mirror;
	ASSERT_TRUE( mirror.Start( mirrorDir.Path() ) );
	// what an interrupted transfer left, and what one left two days ago, which the start removes
	ASSERT_TRUE( testsupport::WriteFileBytes( DownloadFolder( clientHome ) + "/webarenapure.pk3.tmp", pack.substr( 0, 40000 ) ) );
	const std::string abandoned = DownloadFolder( clientHome ) + "/maps/old.bsp.tmp";
	ASSERT_TRUE( testsupport::WriteFileBytes( abandoned, "part of an old map" ) );
	std::filesystem::last_write_time( abandoned, std::filesystem::file_time_type::clock::now() - std::chrono::hours( 48 ) );

	StartServerWith( "webarena", "webarenapure.pk3", pack, { "+set", "sv_uploads_baseurl", mirror.Url( "/files" ) } );
	StartClient();
	ASSERT_TRUE( client.WaitForOutput( "Web download successful: downloads/basezvr/webarenapure.pk3.tmp (206)\n", kStartMs ) )
		<< client.Stdout();
	EXPECT_NE( client.Stdout().find( "Web download: downloads/basezvr/webarenapure.pk3.tmp from " + mirror.Url( "/files" ) +
		"/basezvr/webarenapure.pk3\n" ), std::string::npos ) << client.Stdout();
	ExpectSpawned();
	EXPECT_TRUE( testsupport::ReadFileBytes( DownloadFolder( clientHome ) + "/webarenapure.pk3" ) == pack );
	EXPECT_FALSE( std::filesystem::exists( abandoned ) );
	EXPECT_NE( client.Stdout().find( "Removed the unfinished download " + abandoned + "\n" ), std::string::npos );
	EXPECT_EQ( server.Stdout().find( "Starting server upload" ), std::string::npos ) << "the mirror sent it";
	EXPECT_NE( QuitClientAndReadMapList().find( "webarena\r\n" ), std::string::npos );
}

TEST_F( ClDownloadJoin, AMapInAModulePackEndsTheConnectionWithNothingWritten ) {
	StartServerWith( "modarena", "modules10mappure.pk3", MapPack( "modarena" ) );
	StartClient();
	ASSERT_TRUE( client.WaitForOutput( "Downloading of modules disabled.", kStartMs ) ) << client.Stdout();
	EXPECT_EQ( client.Stdout().find( "Server download:" ), std::string::npos ) << client.Stdout();
	for( const std::string &folder : { WriteFolder( clientHome ), DownloadFolder( clientHome ) } ) {
		if( !std::filesystem::exists( folder ) )
			continue;
		for( const auto &entry : std::filesystem::directory_iterator( folder ) )
			EXPECT_EQ( entry.path().filename().string().find( "modules10mappure" ), std::string::npos ) << entry.path();
	}
	EXPECT_EQ( server.Stdout().find( "Starting server upload" ), std::string::npos );
}

}  // namespace
