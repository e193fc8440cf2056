// The loopback UDP relay of udp_proxy.h.
#include "support/udp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace testsupport {

// A single background thread moves datagrams between two loopback sockets, one facing the client
// and one facing the server. Run polls both; client datagrams go to the server at once, while
// replies go straight back or wait in a queue. Each pass calls ReleaseHeld first, which flushes
// that queue when due and returns the next poll's timeout. Other threads steer the loop through
// atomic flags, which it reads as it handles each datagram.
static int OpenLoopbackSocket( int *port ) {
	const int fd = socket( AF_INET, SOCK_DGRAM, 0 );
	if( fd < 0 )
		return -1;
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
	socklen_t length = sizeof( address );
	// The port is left zero, so bind lets the system pick a free one and getsockname reads it
	// back.
	if( bind( fd, (sockaddr *)&address, sizeof( address ) ) != 0 || getsockname( fd, (sockaddr *)&address, &length ) != 0 ) {
		close( fd );
		return -1;
	}
	if( port )
		*port = ntohs( address.sin_port );
	return fd;
}

// Whether a datagram is a sequenced one (not connectionless) and holds the bytes.
static bool SequencedHolds( const unsigned char *data, size_t length, const std::string &bytes ) {
	static const unsigned char connectionless[4] = { 0xff, 0xff, 0xff, 0xff };
	if( length >= 4 && !memcmp( data, connectionless, 4 ) )
		return false;
	return std::search( data, data + length, bytes.begin(), bytes.end() ) != data + length;
}

UdpProxy::UdpProxy( int serverPort ) : serverPort_( serverPort ) {
	clientSide_ = OpenLoopbackSocket( &port_ );
	serverSide_ = OpenLoopbackSocket( nullptr );
	// No thread starts in this case; the destructor closes whichever socket did open.
	if( clientSide_ < 0 || serverSide_ < 0 ) {
		port_ = 0;
		return;
	}
	thread_ = std::thread( [this] { Run(); } );
}

UdpProxy::~UdpProxy() {
	stop_ = true;
	// Join before closing, because the thread still uses both descriptors. It sees the stop flag
	// within one poll timeout, at most 50 ms.
	if( thread_.joinable() )
		thread_.join();
	if( clientSide_ >= 0 )
		close( clientSide_ );
	if( serverSide_ >= 0 )
		close( serverSide_ );
}

void UdpProxy::ToClient( const unsigned char *data, size_t size ) {
	if( clientKnown_ )
		sendto( clientSide_, data, size, 0, (const sockaddr *)&client_, sizeof( client_ ) );
}

int UdpProxy::ReleaseHeld() {
	constexpr int kPollMs = 50;
	static const int kBunchMs[] = { 50, 100, 150 };
	if( held_.empty() )
		return kPollMs;
	const Clock::time_point now = Clock::now();
	if( bunch_ && now < release_ ) {
		// The cast rounds down, so 20.4 ms left gives 20 + 1 = 21 and poll does not wake just
		// before the bunch is due. The cap keeps flag changes noticed.
		const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>( release_ - now ).count() + 1;
		return wait < kPollMs ? (int)wait : kPollMs;
	}
	if( held_.size() > 1 )
		bunches_++;
	for( const auto &datagram : held_ )
		ToClient( datagram.data(), datagram.size() );
	held_.clear();
	// The gap runs from this release, not from the next datagram's arrival, so after a long quiet
	// spell a datagram goes on at the next pass.
	release_ = now + std::chrono::milliseconds( kBunchMs[bunchTurn_++ % 3] );
	return kPollMs;
}

void UdpProxy::Run() {
	sockaddr_in server = {};
	server.sin_family = AF_INET;
	server.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
	server.sin_port = htons( (uint16_t)serverPort_ );
	unsigned char buffer[65536];

	while( !stop_ ) {
		pollfd fds[2] = { { clientSide_, POLLIN, 0 }, { serverSide_, POLLIN, 0 } };
		if( poll( fds, 2, ReleaseHeld() ) <= 0 )
			continue;
		// After a swap, fds[1] still describes the old socket, and recv on the fresh, blocking one
		// could stall the thread.
		bool rebound = false;   // the server side polled is closed
		if( fds[0].revents & POLLIN ) {
			sockaddr_in from = {};
			socklen_t length = sizeof( from );
			const ssize_t n = recvfrom( clientSide_, buffer, sizeof( buffer ), 0, (sockaddr *)&from, &length );
			if( n >= 0 && cut_ ) {
				dropped_++;
			} else if( n >= 0 ) {
				client_ = from;
				clientKnown_ = true;
				// the port changes with the first datagram that goes on, not one the cut dropped
				if( newPort_.exchange( false ) ) {
					const int fresh = OpenLoopbackSocket( nullptr );
					if( fresh >= 0 ) {
						close( serverSide_ );
						serverSide_ = fresh;
						rebound = true;
					}
				}
				// cut before it goes on, so that whoever waits for the server to take it finds the
				// link cut
				if( cutAfterArmed_ && SequencedHolds( buffer, (size_t)n, cutAfter_ ) ) {
					cutAfterArmed_ = false;
					cut_ = true;
				}
				sendto( serverSide_, buffer, (size_t)n, 0, (const sockaddr *)&server, sizeof( server ) );
			}
		}
		if( !rebound && ( fds[1].revents & POLLIN ) ) {
			const ssize_t n = recv( serverSide_, buffer, sizeof( buffer ), 0 );
			if( n >= 0 && cut_ )
				dropped_++;
			else if( n >= 0 && bunch_ )
				held_.emplace_back( buffer, buffer + n );
			else if( n >= 0 )
				ToClient( buffer, (size_t)n );
		}
	}
}

}  // namespace testsupport
