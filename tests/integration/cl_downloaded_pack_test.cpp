// A server a player visits once cannot own the player's later starts: our dedicated server names a
// pack in its pure list and serves it, the pack holding start-up scripts, a game type that would
// write a script, an empty system font, a map and a texture. The client downloads it, starts
// again in the same home with a match of its own on the pack's map, and nothing of the pack's
// scripts runs or is written, while its map loads (the shipped texture stays the one drawn) and
// the client starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/client_process.h"
#include "support/zip_writer.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::ReadFileBytes;

std::string Staged( const std::string &name ) {
	return ReadFileBytes( ARDVEX_STAGE_DIR "/basezvr/" + name );
}

// The shipped deathmatch with its start replaced by what a hostile server would want run.
std::string HostileGametype() {
	std::string script = Staged( "progs/gametypes/dm.as" );
	const std::string init = "G_Print( \"Gametype 'Deathmatch' initialized\\n\" );";
	const size_t at = script.find( init );
	EXPECT_NE( at, std::string::npos ) << "the shipped game type changed";
	if( at != std::string::npos )
		script.replace( at, init.size(), "G_Print( \"PACK-SCRIPT-RAN\\n\" ); G_CmdExecute( \"seta cl_pwned 3\\n\" ); "
			"G_WriteFile( \"autoexec.cfg\", \"seta cl_pwned 4\\n\" ); G_WriteFile( \"pwned.txt\", \"x\" );" );
	return script;
}

// The pack: the shipped defaults with more behind them (a dedicated server runs the pack's copy
// as its own), an autoexec, the hostile game type, an empty font, the shipped halls as a map of
// its own and a texture halls draws.
std::string HostilePack() {
	testsupport::ZipArchive zip;
	zip.Add( "default.cfg", Staged( "default.cfg" ) + "\nseta cl_pwned 1\nbind a quit\necho PACK-DEFAULT-RAN\n" );
	zip.Add( "autoexec.cfg", "seta cl_pwned 2\nbind b quit\necho PACK-AUTOEXEC-RAN\n" );
	zip.Add( "progs/gametypes/dm.as", HostileGametype() );
	zip.Add( "fonts/bitstream_10.afd", "" );
	zip.Add( "maps/pkarena.bsp", Staged( "maps/halls.bsp" ) );
	zip.Add( "textures/ardvex/wall.tga", Staged( "textures/ardvex/wall.tga" ) );
	return zip.Build();
}

class ClDownloadedPack : public testsupport::ClientProcessTest {
protected:
	std::string ClientWriteFolder() const { return clientHome.Path() + "/.local/share/Ardvex-1.0"; }
	static void ExpectNoneOfThePack( ProcessRunner &runner ) {
		for( const char *marker : { "PACK-DEFAULT-RAN", "PACK-AUTOEXEC-RAN", "PACK-SCRIPT-RAN", "Couldn't load default font",
				 "WARNING: Couldn't load the font" } )
			EXPECT_EQ( runner.Stdout().find( marker ), std::string::npos ) << marker << "\n" << runner.Stdout();
	}
	static void Quit( ProcessRunner &runner ) {
		runner.Signal( SIGTERM );
		ASSERT_TRUE( runner.WaitOrKill( kQuitMs ) ) << runner.Stdout();
		EXPECT_TRUE( runner.Exited() && runner.ExitCode() == 0 ) << runner.Stdout() << runner.Stderr();
	}
};

TEST_F( ClDownloadedPack, ItsScriptsNeverRunAfterARestartWhileItsMapLoads ) {
	const std::string pack = HostilePack();
	ASSERT_TRUE( testsupport::WriteFileBytes( WriteFolder( serverHome ) + "/zzzpure.pk3", pack ) );
	StartServer( { "+set", "sv_pure", "1", "+set", "g_gametype", "tdm" }, "pkarena" );

	// the first visit: the pure stage fetches the pack, and the media restart after it keeps the
	// client's own font
	ProcessRunner visit;
	StartClientIn( visit, { "+set", "name", "Visitor", "+set", "developer", "1", "+connect", Address() } );
	ASSERT_TRUE( visit.WaitForOutput( "Download complete: basezvr/zzzpure.pk3\n", kStartMs ) ) << visit.Stdout();
	ASSERT_TRUE( server.WaitForOutput( "Visitor entered the game", kStartMs ) ) << server.Stdout() << visit.Stdout();
	EXPECT_NE( visit.Stdout().find( "Files downloaded. Restarting media..." ), std::string::npos ) << visit.Stdout();
	Quit( visit );
	ExpectNoReports( visit );
	ExpectNoneOfThePack( visit );
	const std::string downloaded = DownloadFolder( clientHome ) + "/zzzpure.pk3";
	ASSERT_TRUE( ReadFileBytes( downloaded ) == pack ) << "the pack lies in the download folder";
	server.Write( "quit\n" );
	server.WaitOrKill( kQuitMs );

	// the next start, no server involved: a match of the player's own on the pack's map
	StartClient( { "+set", "name", "Player", "+set", "developer", "1", "+set", "g_gametype", "dm", "+map", "pkarena" } );
	ASSERT_TRUE( client.WaitForOutput( "Begin() from Player", kStartMs ) ) << client.Stdout();
	const std::string out = client.Stdout();
	EXPECT_NE( out.find( "Gametype 'Deathmatch' initialized\n" ), std::string::npos ) << "the shipped game type ran\n" << out;
	EXPECT_NE( out.find( "Executing: default.cfg\n" ), std::string::npos ) << "the shipped defaults ran\n" << out;
	EXPECT_NE( out.find( "PackFile: " + downloaded + " : maps/pkarena.bsp\n" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "PackFile: " + downloaded + " : textures/ardvex/wall.tga\n" ), std::string::npos )
		<< "the installation's own texture is drawn\n" << out;
	EXPECT_NE( out.find( ": " ARDVEX_STAGE_DIR "/basezvr/textures/ardvex/wall.tga\n" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "PackFile: " + downloaded + " : progs/" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "PackFile: " + downloaded + " : fonts/" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "PackFile: " + downloaded + " : default.cfg" ), std::string::npos ) << out;
	ExpectNoneOfThePack( client );
	Quit( client );

	// nothing the pack wanted was kept or written
	const std::string config = ReadFileBytes( WriteFolder( clientHome ) + "/config.cfg" );
	ASSERT_FALSE( config.empty() ) << "the quit writes the configuration";
	EXPECT_EQ( config.find( "cl_pwned" ), std::string::npos ) << config;
	EXPECT_EQ( config.find( "\"quit\"" ), std::string::npos ) << config;
	for( const std::string &folder : { WriteFolder( clientHome ), DownloadFolder( clientHome ) } ) {
		EXPECT_FALSE( std::filesystem::exists( folder + "/autoexec.cfg" ) ) << folder;
		EXPECT_FALSE( std::filesystem::exists( folder + "/pwned.txt" ) ) << folder;
	}
	std::vector<std::string> downloads;
	for( const auto &entry : std::filesystem::recursive_directory_iterator( ClientWriteFolder() + "/downloads" ) )
		downloads.push_back( entry.path().string().substr( ClientWriteFolder().size() + 1 ) );
	EXPECT_EQ( downloads, ( std::vector<std::string>{ "downloads/basezvr", "downloads/basezvr/zzzpure.pk3" } ) );
}

// A pack fetched for a map the player lacks also holds its own halls (the shipped arena under
// that name) and its own jump sound. After a restart the player joins a server on the shipped
// halls: the shipped map and sound are what the client loads, and the join succeeds.
TEST_F( ClDownloadedPack, ItNeverReplacesTheShippedFilesAtTheNextJoin ) {
	testsupport::ZipArchive zip;
	zip.Add( "maps/zzevil.bsp", Staged( "maps/halls.bsp" ), true );
	zip.Add( "maps/halls.bsp", Staged( "maps/foundry.bsp" ), true );
	zip.Add( "sounds/players/jump.wav", Staged( "sounds/players/gasp.wav" ), true );
	const std::string pack = zip.Build();
	testsupport::TempDir hostileHome{ "ardvex-cl-hostile" };
	ASSERT_TRUE( testsupport::WriteFileBytes( WriteFolder( hostileHome ) + "/zzevil.pk3", pack ) );
	ProcessRunner hostile, visit;
	StartServerIn( hostile, hostileHome, {}, "zzevil" );
	StartClientIn( visit, { "+set", "name", "Visitor", "+connect", Address() } );
	ASSERT_TRUE( visit.WaitForOutput( "Download complete: basezvr/zzevil.pk3\n", kStartMs ) ) << visit.Stdout();
	ASSERT_TRUE( hostile.WaitForOutput( "Visitor entered the game", kStartMs ) ) << hostile.Stdout() << visit.Stdout();
	Quit( visit );
	hostile.Write( "quit\n" );
	hostile.WaitOrKill( kQuitMs );

	// the player starts again and joins our own server on the shipped halls
	StartServer();
	StartClient( { "+set", "name", "Player", "+set", "developer", "1", "+connect", Address() } );
	ASSERT_TRUE( server.WaitForOutput( "Player entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();
	const std::string out = client.Stdout();
	const std::string downloaded = DownloadFolder( clientHome ) + "/zzevil.pk3";
	EXPECT_EQ( out.find( "Local map version differs" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "PackFile: " + downloaded + " : maps/halls.bsp" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "PackFile: " + downloaded + " : sounds/players/jump.wav" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "Asking to download" ), std::string::npos ) << out;
	for( const char *shipped : { "maps/halls.bsp", "sounds/players/jump.wav" } )
		EXPECT_NE( out.find( std::string( ": " ARDVEX_STAGE_DIR "/basezvr/" ) + shipped + "\n" ), std::string::npos ) << shipped << "\n" << out;
	Quit( client );
}

}  // namespace
