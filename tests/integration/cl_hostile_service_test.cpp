// The real client against a matchmaking service of our own that misbehaves (the test HTTP
// server's hostile modes): an answer of 9 MB ends at the answer cap and later requests still go
// out, a redirect loop ends after five redirects, and a connect ticket that comes a byte at a
// time is given up after 15 seconds, when the client connects without it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/client_process.h"
#include "support/fake_game_server.h"
#include "support/http_test_server.h"

namespace {

// The test server's request log, read with a plain HTTP/1.0 request.
std::string ServiceLog( int port ) {
	const int fd = socket( AF_INET, SOCK_STREAM, 0 );
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons( (uint16_t)port );
	address.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
	std::string answer;
	if( connect( fd, (const sockaddr *)&address, sizeof( address ) ) == 0 ) {
		const std::string request = "GET /log HTTP/1.0\r\n\r\n";
		if( write( fd, request.data(), request.size() ) == (ssize_t)request.size() ) {
			char buffer[4096];
			ssize_t n;
			while( ( n = read( fd, buffer, sizeof( buffer ) ) ) > 0 )
				answer.append( buffer, (size_t)n );
		}
	}
	close( fd );
	return answer;
}

int Count( const std::string &text, const std::string &needle ) {
	int n = 0;
	for( size_t at = text.find( needle ); at != std::string::npos; at = text.find( needle, at + 1 ) )
		n++;
	return n;
}

class ClHostileService : public testsupport::ClientProcessTest {
protected:
	void SetUp() override { ASSERT_TRUE( service.Start() ) << "the test HTTP server did not start"; }
	void StartClientAt( const std::string &mode, const std::vector<std::string> &extra ) {
		std::vector<std::string> args = { "+set", "developer", "1", "+set", "mm_url", service.Url( "/mm" + mode ) };
		args.insert( args.end(), extra.begin(), extra.end() );
		StartClient( args );
	}
	bool WaitForClient( const std::string &text, int ms = kStartMs ) { return client.WaitForOutput( text, ms ); }

	testsupport::HttpTestServer service;
};

// Each poll of the first login brings 9 MB: the first is cut at the cap and ends that login, and
// the next login (of a patient user, asked for again and again until one can start) gets through:
// no transfer is left holding a place.
TEST_F( ClHostileService, AHugeAnswerEndsAtTheCapAndLaterRequestsStillGoOut ) {
	StartClientAt( "-huge", { "+mm_login", "player", "secret", "+alias", "again", "mm_login patient secret;wait;again",
		"+again" } );
	ASSERT_TRUE( WaitForClient( "the answer is larger than 262144 bytes, ended" ) ) << client.Stdout();
	ASSERT_TRUE( WaitForClient( "MM Login: Success" ) ) << client.Stdout();
	EXPECT_GE( Count( ServiceLog( service.Port() ), "\"handle\": \"78\"" ), 2 ) << "the patient user's polls";
}

TEST_F( ClHostileService, ARedirectLoopEndsAfterFiveRedirects ) {
	StartClientAt( "-loop", { "+mm_login", "player", "secret" } );
	ASSERT_TRUE( WaitForClient( "MM Login: StatQuery error" ) ) << client.Stdout();
	EXPECT_EQ( Count( ServiceLog( service.Port() ), "\"path\": \"/mm-loop/clogin\"" ), 6 ) << "the first and five more";
	std::this_thread::sleep_for( std::chrono::milliseconds( 1000 ) );
	EXPECT_EQ( Count( ServiceLog( service.Port() ), "\"path\": \"/mm-loop/clogin\"" ), 6 ) << "and no more after its end";
}

TEST_F( ClHostileService, AConnectTicketThatDripsIsGivenUpAndTheClientConnectsWithoutIt ) {
	testsupport::FakeGameServer fake;
	StartClientAt( "-slowticket", { "+mm_login", "player", "secret", "+connect", fake.Address() } );
	ASSERT_TRUE( fake.PumpUntil( [&] { return client.Stdout().find( "MM Login: Success" ) != std::string::npos; },
		kStartMs ) ) << client.Stdout();
	ASSERT_TRUE( fake.PumpUntil( [&] { return fake.Connected() || !client.Running(); }, kStartMs ) )
		<< "the client still waits for its ticket\n" << client.Stdout();
	EXPECT_NE( client.Stdout().find( "MM Connect: ticket timeout" ), std::string::npos ) << client.Stdout();
	EXPECT_TRUE( fake.PumpUntil( [&] { return fake.InGame(); }, kStartMs ) ) << client.Stdout();
}

}  // namespace
