// A scripted client asks a dedicated server for files: a pure pack arrives whole in chunks of
// at most 2608 bytes, and requests for anything else, or outside the game folders, are refused.
#include <gtest/gtest.h>

#include "support/sv_test_client.h"
#include "support/zip_writer.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;
using testsupport::SvTestServerOptions;

namespace {

const char *const kPack = "basezvr/texturespure.pk3";

std::vector<uint8_t> Bytes( const std::string &s ) {
	return std::vector<uint8_t>( s.begin(), s.end() );
}

// A pack big enough for several chunks: stored bytes that do not compress away.
std::string PackBytes() {
	testsupport::ZipArchive zip;
	zip.Add( "textures/x.jpg", testsupport::NoiseBytes( 7000, 12345 ) );
	return zip.Build();
}

SvTestServerOptions DownloadServer( const std::string &pack ) {
	SvTestServerOptions options;
	options.files[kPack] = Bytes( pack );
	options.files["other/outside.pk3"] = Bytes( pack );
	options.files["basezvr/notes.txt"] = Bytes( "operator notes" );
	return options;
}

// The last "initdownload" command the client got, after pumping a little.
std::string InitDownloadReply( SvTestClient &client, size_t before ) {
	for( int i = 0; i < 20; i++ ) {
		client.Pump( 50 );
		const auto &cmds = client.ServerCommands();
		for( size_t k = before; k < cmds.size(); k++ ) {
			if( !cmds[k].compare( 0, 13, "initdownload " ) )
				return cmds[k];
		}
	}
	return "";
}

std::string Ask( SvTestClient &client, const std::string &command ) {
	const size_t before = client.ServerCommands().size();
	client.SendCommand( command );
	return InitDownloadReply( client, before );
}

}  // namespace

TEST( SvDownload, SendsAPurePackInChunksBeforeBegin ) {
	const std::string pack = PackBytes();
	SvTestServer server( DownloadServer( pack ) );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Fetcher" ), "client_connect" );

	const std::string reply = Ask( client, std::string( "download 1 " ) + kPack );
	const std::string expectedHead = "initdownload \"" + std::string( kPack ) + "\" " + std::to_string( pack.size() ) + " ";
	ASSERT_EQ( reply.compare( 0, expectedHead.size(), expectedHead ), 0 ) << reply;
	EXPECT_NE( reply.find( " 1 \"\"" ), std::string::npos ) << "sent by the server, no web address: " << reply;
	EXPECT_TRUE( server.Process().WaitForOutput( std::string( "Offering " ) + kPack + " to Fetcher", 3000 ) );

	// The client paces the transfer: one chunk per request, asked for at the next offset.
	std::string received;
	size_t chunksSeen = 0;
	for( int guard = 0; guard < 20 && received.size() <= pack.size(); guard++ ) {
		client.SendCommand( std::string( "nextdl " ) + kPack + " " + std::to_string( received.size() ) );
		for( int i = 0; i < 40 && client.DownloadChunks().size() == chunksSeen; i++ )
			client.Pump( 25 );
		ASSERT_EQ( client.DownloadChunks().size(), chunksSeen + 1 ) << server.Process().Stdout();
		const auto &chunk = client.DownloadChunks().back();
		chunksSeen++;
		EXPECT_EQ( chunk.name, kPack );
		EXPECT_EQ( chunk.offset, (int)received.size() );
		EXPECT_LE( chunk.data.size(), 2608u );
		if( chunk.data.empty() )
			break;   // asked at the size: the empty chunk says the file is whole
		received += chunk.data;
	}
	EXPECT_EQ( received.size(), pack.size() );
	EXPECT_TRUE( received == pack ) << "the chunks do not add up to the pack";
	EXPECT_GE( chunksSeen, 4u );

	// Offsets past the end are ignored; -1 ends the upload.
	client.SendCommand( std::string( "nextdl " ) + kPack + " 99999999999" );
	EXPECT_TRUE( server.Process().WaitForOutput( "nextdl message with too big offset, from: Fetcher", 3000 ) );
	client.SendCommand( std::string( "nextdl " ) + kPack + " -1" );
	EXPECT_TRUE( server.Process().WaitForOutput( " completed", 3000 ) );
	EXPECT_NE( server.Process().Stdout().find( std::string( "Upload of " ) + kPack + " to Fetcher" ), std::string::npos );
	client.SendCommand( std::string( "nextdl " ) + kPack + " 0" );
	EXPECT_TRUE( server.Process().WaitForOutput( "nextdl message for client with no download active, from: Fetcher", 3000 ) );
}

TEST( SvDownload, RefusesWhatTheServerMayNotOffer ) {
	SvTestServer server( DownloadServer( PackBytes() ) );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Prober" ), "client_connect" );

	struct Case {
		const char *what;
		const char *command;
		const char *reason;
	};
	const Case cases[] = {
		{ "a parent folder", "download 1 ../../etc/passwd.pk3", "Invalid filename" },
		{ "an absolute path", "download 0 /etc/passwd", "Invalid filename" },
		{ "no name", "download 1", "Invalid filename" },
		{ "a pack outside the game folders", "download 1 other/outside.pk3", "File not found" },
		{ "a pack asked as a plain file", "download 0 basezvr/texturespure.pk3", "Pak file requested as a non pak file" },
		{ "a missing file", "download 0 maps/missing.bsp", "File not found" },
		{ "a file only inside a pack", "download 0 textures/x.jpg", "File only available in pack" },
		{ "a loose file in the game folder", "download 0 notes.txt", "Downloading of this file is not allowed" },
		{ "a loose file asked from a pack", "download 1 notes.txt", "File not available in pack" },
	};
	for( const Case &c : cases ) {
		const std::string reply = Ask( client, c.command );
		EXPECT_EQ( reply, std::string( "initdownload \"\" -1 0 0 \"" ) + c.reason + "\"" ) << c.what;
	}

	// A plain file asked for from its pack offers the pack that holds it.
	const std::string reply = Ask( client, "download 1 textures/x.jpg" );
	EXPECT_EQ( reply.compare( 0, 15 + strlen( kPack ), std::string( "initdownload \"" ) + kPack + "\"" ), 0 ) << reply;

	// With a mirror set, the offer of a pack names it; the client joins it with the file name.
	server.Console( "set sv_uploads_baseurl http://mirror.example/files" );
	const std::string mirrored = Ask( client, std::string( "download 1 " ) + kPack );
	EXPECT_NE( mirrored.find( std::string( "initdownload \"" ) + kPack + "\"" ), std::string::npos ) << mirrored;
	EXPECT_NE( mirrored.find( " 1 \"http://mirror.example/files\"" ), std::string::npos ) << mirrored;

	// Once in the game, even a pure pack needs the game module's consent, which this one refuses.
	ASSERT_TRUE( client.Handshake() );
	EXPECT_EQ( Ask( client, std::string( "download 1 " ) + kPack ),
		"initdownload \"\" -1 0 0 \"Downloading of this file is not allowed\"" );
	EXPECT_TRUE( server.Process().Running() );
}

// The models and sounds the level names come to a joining client in the pack that holds them,
// as its map does, though the pack is on no pure list; a file the level does not name, or one
// that lies loose, is not offered.
TEST( SvDownload, OffersAJoiningClientThePackOfAModelOrSoundTheLevelNames ) {
	testsupport::ZipArchive zip;
	zip.Add( "models/extra/thing.md3", "model" );
	zip.Add( "sounds/extra/hum.ogg", "sound" );
	zip.Add( "sounds/extra/beep.wav", "sound" );
	zip.Add( "models/extra/unnamed.md3", "model" );
	zip.Add( "sounds/extra/unnamed.wav", "sound" );
	const std::string pack = zip.Build();
	SvTestServerOptions options;
	options.files["basezvr/media.pk3"] = Bytes( pack );
	options.files["basezvr/models/extra/loose.md3"] = Bytes( "loose model" );
	options.args = { "+set", "fakegame_models", "models/extra/thing.md3 models/extra/loose.md3",
		"+set", "fakegame_sounds", "sounds/extra/hum sounds/extra/beep.wav" };
	SvTestServer server( options );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Joiner" ), "client_connect" );

	const std::string offer = "initdownload \"basezvr/media.pk3\" " + std::to_string( pack.size() ) + " ";
	for( const char *named : { "models/extra/thing.md3", "sounds/extra/hum.ogg", "sounds/extra/beep.wav" } ) {
		const std::string reply = Ask( client, std::string( "download 1 " ) + named );
		EXPECT_EQ( reply.compare( 0, offer.size(), offer ), 0 ) << named << ": " << reply;
	}
	struct Case { const char *command, *reason; };
	const Case cases[] = {
		{ "download 1 models/extra/unnamed.md3", "Downloading of this file is not allowed" },
		{ "download 1 sounds/extra/unnamed.wav", "Downloading of this file is not allowed" },
		{ "download 1 models/extra/loose.md3", "File not available in pack" },
		{ "download 0 models/extra/loose.md3", "Downloading of this file is not allowed" },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Ask( client, c.command ), std::string( "initdownload \"\" -1 0 0 \"" ) + c.reason + "\"" ) << c.command;

	// In the game, the game module decides, and this one refuses.
	ASSERT_TRUE( client.Handshake() );
	EXPECT_EQ( Ask( client, "download 1 models/extra/thing.md3" ),
		"initdownload \"\" -1 0 0 \"Downloading of this file is not allowed\"" );
}
