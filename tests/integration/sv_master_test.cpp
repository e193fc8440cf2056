// A fake master server (a UDP socket of the test) receives a public server's heartbeat; a
// server that is not public, or has no masters, announces nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/sv_test_client.h"

using testsupport::SvTestServer;

namespace {

class FakeMaster {
public:
	FakeMaster() {
		fd_ = socket( AF_INET, SOCK_DGRAM, 0 );
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
		socklen_t len = sizeof( addr );
		if( fd_ >= 0 && bind( fd_, (sockaddr *)&addr, len ) == 0 && getsockname( fd_, (sockaddr *)&addr, &len ) == 0 )
			port_ = ntohs( addr.sin_port );
	}
	~FakeMaster() {
		if( fd_ >= 0 )
			close( fd_ );
	}
	int Port() const { return port_; }
	// The next packet's bytes, or "" when none comes within timeoutMs.
	std::string Receive( int timeoutMs ) {
		pollfd p = { fd_, POLLIN, 0 };
		if( poll( &p, 1, timeoutMs ) <= 0 )
			return "";
		char buf[1500];
		const ssize_t n = recv( fd_, buf, sizeof( buf ), 0 );
		return n > 0 ? std::string( buf, (size_t)n ) : "";
	}

private:
	int fd_ = -1;
	int port_ = 0;
};

const std::string kHeartbeat = std::string( "\xff\xff\xff\xff" ) + "heartbeat DarkPlaces\n";

}  // namespace

TEST( SvMaster, PublicServerSendsHeartbeatToEveryMasterOnRequest ) {
	FakeMaster master;
	ASSERT_NE( master.Port(), 0 );
	const std::string mine = "127.0.0.1:" + std::to_string( master.Port() );
	// Nine entries: one without a port, ours, seven more; the ninth does not fit.
	std::string list = "127.0.0.1 " + mine;
	for( int i = 1; i <= 7; i++ )
		list += " 127.0.0.1:" + std::to_string( 20000 + i );
	SvTestServer server( { "+set", "sv_public", "1", "+set", "masterservers", list } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	const std::string &out = server.Process().Stdout();
	EXPECT_NE( out.find( "Added new master server #0 at 127.0.0.1:27950" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "Added new master server #1 at " + mine ), std::string::npos ) << out;
	EXPECT_NE( out.find( "Added new master server #7 at 127.0.0.1:20006" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "'SV_AddMaster_f' List of master servers is already full" ), std::string::npos ) << out;

	// The first heartbeat is five minutes away; the operator's "heartbeat" sends it at the next snapshot.
	EXPECT_EQ( master.Receive( 300 ), "" );
	server.Console( "heartbeat" );
	EXPECT_EQ( master.Receive( 3000 ), kHeartbeat );
	EXPECT_TRUE( server.Process().WaitForOutput( "Sending heartbeat to " + mine, 2000 ) );
	EXPECT_EQ( master.Receive( 300 ), "" ) << "one heartbeat per request";
}

TEST( SvMaster, ServerAnnouncesNothingWhenNotPublicOrWithoutMasters ) {
	FakeMaster master;
	const std::string mine = "127.0.0.1:" + std::to_string( master.Port() );
	struct Case {
		const char *what;
		std::vector<std::string> args;
		const char *said;
	};
	const Case cases[] = {
		{ "not public", { "+set", "masterservers", mine }, nullptr },
		{ "public without masters", { "+set", "sv_public", "1" }, "No master servers set" },
	};
	for( const Case &c : cases ) {
		SvTestServer server( c.args );
		ASSERT_TRUE( server.WaitRunning() ) << c.what << server.Process().Stdout();
		server.Console( "heartbeat" );
		EXPECT_EQ( master.Receive( 800 ), "" ) << c.what;
		const std::string &out = server.Process().Stdout();
		EXPECT_EQ( out.find( "Added new master server" ), std::string::npos ) << c.what;
		if( c.said ) {
			EXPECT_NE( out.find( c.said ), std::string::npos ) << c.what << out;
		}
		server.Stop();
	}
}
