// The download tests' fixture: a started client connected (as far as its records go) to a UDP
// server socket on 127.0.0.1, the server's answers and chunks fed to it as the parser would, the
// reliable commands it queued, and the files of its write folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/download/cl_download_local.h"
#include "qcommon/md5.h"
#include "qcommon/net/http.h"
#include "support/http_test_server.h"
#include "support/process_runner.h"
#include "unit/client/cl_test_env.h"

namespace testsupport {

class ClDownloadTest : public ::testing::Test {
protected:
	ClTestEnv env;

	void SetUp() override {
		env.ConnectTo( CLSTATE_CONNECTED );
		Cvar_ForceSet( "cl_download_allow_modules_10", "0" );
	}

	// Runs the server command "initdownload" with the arguments.
	static void Answer( const std::string &args ) {
		Cmd_TokenizeString( ( "initdownload " + args ).c_str() );
		CL_InitDownload_f();
	}
	// The offer of the server for a file with these bytes, sent by the server itself.
	static std::string Offer( const std::string &name, const std::string &bytes, int fromServer = 1,
		const std::string &url = "" ) {
		return "\"" + name + "\" " + std::to_string( bytes.size() ) + " " + std::to_string( Checksum( bytes ) ) + " " +
			std::to_string( fromServer ) + " \"" + url + "\"";
	}
	static unsigned Checksum( const std::string &bytes ) {
		return md5_digest32( bytes.data(), (int32_t)bytes.size() );
	}

	// One svc_download chunk as the server writes it, claiming the bytes' own length or another
	// one; the drop error's text or "".
	static std::string Chunk( const std::string &name, int offset, const std::string &bytes ) {
		return ChunkClaiming( name, offset, (int)bytes.size(), bytes );
	}
	static std::string ChunkClaiming( const std::string &name, int offset, int length, const std::string &bytes ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteString( &msg, name.c_str() );
		MSG_WriteLong( &msg, offset );
		MSG_WriteLong( &msg, length );
		MSG_WriteData( &msg, bytes.data(), bytes.size() );
		MSG_BeginReading( &msg );
		const std::string error = ClDropError( [&] { CL_ParseDownload( &msg ); } );
		if( error.empty() ) {
			EXPECT_EQ( msg.readcount, msg.cursize ) << "the chunk's bytes are stepped over";
		}
		return error;
	}

	// Keeps a message as a seed of the client's message fuzz target when the seeds are being
	// made: its first byte the target's state bits, then the body.
	static void WriteSeed( const std::string &name, int state, const std::string &body ) {
		const char *dir = getenv( "ARDVEX_CL_SEEDS" );
		if( dir )
			WriteFileBytes( std::string( dir ) + "/" + name, std::string( 1, (char)state ) + body );
	}
	// The bytes of an svc_download message as the server writes them.
	static std::string ChunkMessage( const std::string &name, int offset, const std::string &bytes ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, svc_download );
		MSG_WriteString( &msg, name.c_str() );
		MSG_WriteLong( &msg, offset );
		MSG_WriteLong( &msg, (int)bytes.size() );
		MSG_WriteData( &msg, bytes.data(), bytes.size() );
		return std::string( (const char *)msg.data, msg.cursize );
	}

	static std::vector<std::string> Queued() { return ClTestEnv::QueuedCommands(); }
	static std::string LastQueued() {
		const std::vector<std::string> q = Queued();
		return q.empty() ? "" : q.back();
	}

	// A path in the write folder (below the game folder for "basezvr/..." names).
	static std::string WritePath( const std::string &name ) { return std::string( FS_WriteDirectory() ) + "/" + name; }
	static bool Exists( const std::string &name ) { return std::filesystem::exists( WritePath( name ) ); }
	static std::string ReadBack( const std::string &name ) { return ReadFileBytes( WritePath( name ) ); }
	static void Put( const std::string &name, const std::string &bytes ) { WriteFileBytes( WritePath( name ), bytes ); }
	// Where a download of that name lies: below the download folder, which marks it as data only.
	static std::string Dl( const std::string &name ) { return std::string( FS_DOWNLOAD_DIRECTORY ) + "/" + name; }

	// Bytes that differ at every position, so a misplaced chunk shows.
	static std::string Pattern( size_t n, int seed = 7 ) {
		std::string out( n, '\0' );
		for( size_t i = 0; i < n; i++ )
			out[i] = (char)( ( i * 31 + (size_t)seed ) % 251 );
		return out;
	}
};

// A web download's fixture: the HTTP client started for each test, and for the suite a test
// mirror that serves a temporary folder under /files/ (on 127.0.0.1, or ::1).
class ClWebDownloadTest : public ClDownloadTest {
protected:
	// The files are names below the folder and their bytes.
	static void StartMirror( const std::vector<std::pair<std::string, std::string>> &files, bool ipv6 = false ) {
		mirrorDir_ = new TempDir( "ardvex_mirror" );
		for( const auto &file : files )
			WriteFileBytes( mirrorDir_->Path() + "/" + file.first, file.second );
		mirror_ = new HttpTestServer;
		ASSERT_TRUE( mirror_->Start( mirrorDir_->Path(), ipv6 ) ) << "the test HTTP server did not start";
	}
	static void TearDownTestSuite() {
		delete mirror_;
		mirror_ = nullptr;
		delete mirrorDir_;
		mirrorDir_ = nullptr;
	}
	void SetUp() override {
		ClDownloadTest::SetUp();
		zvrcurl_init();
	}
	void TearDown() override {
		CL_AbortWebDownload();   // before the HTTP client's requests go
		zvrcurl_cleanup();
	}

	static inline HttpTestServer *mirror_;
	static inline TempDir *mirrorDir_;
};

}  // namespace testsupport
