// A UDP relay on loopback between one client and a server, for tests of links that fail: it
// forwards every datagram both ways on a thread of its own until it is told to cut the link,
// and then drops every datagram both ways until it is restored. Like a NAT that rebinds, it can
// go on speaking to the server from a new port; like a jittery link, it can hold the server's
// datagrams and hand them on in bunches.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class UdpProxy {
public:
	// Relays 127.0.0.1:Port() to 127.0.0.1:serverPort; the client is whoever sent last.
	explicit UdpProxy( int serverPort );
	~UdpProxy();
	UdpProxy( const UdpProxy & ) = delete;
	UdpProxy &operator=( const UdpProxy & ) = delete;

	// 0 when no socket could be opened.
	int Port() const { return port_; }
	void Cut( bool cut ) { cut_ = cut; }
	// Cuts the link once a sequenced datagram of the client's that holds bytes has gone on to
	// the server: what the server answers it with is lost. Call before the client sends.
	void CutAfterClientSends( const std::string &bytes ) {
		cutAfter_ = bytes;
		cutAfterArmed_ = true;
	}
	bool IsCut() const { return cut_; }
	// From the next datagram on, the server hears the client from another port.
	void NewPort() { newPort_ = true; }
	// While on, the server's datagrams are held and handed on together, in order, every 50, 100
	// or 150 ms in turn; off hands on what is held.
	void Bunch( bool bunch ) { bunch_ = bunch; }
	// Datagrams dropped while cut, both ways.
	unsigned Dropped() const { return dropped_; }
	// Bunches of more than one datagram handed on.
	unsigned Bunches() const { return bunches_; }

private:
	using Clock = std::chrono::steady_clock;
	void Run();
	// Hands the held datagrams on when their bunch is due or bunching is off; the poll's wait.
	int ReleaseHeld();
	void ToClient( const unsigned char *data, size_t size );

	int serverPort_;
	int port_ = 0;
	int clientSide_ = -1;   // the port clients send to
	int serverSide_ = -1;   // the socket the relay speaks to the server from
	std::string cutAfter_;
	std::atomic<bool> cut_{ false }, stop_{ false }, newPort_{ false }, cutAfterArmed_{ false }, bunch_{ false };
	std::atomic<unsigned> dropped_{ 0 }, bunches_{ 0 };
	// the relay's thread only
	sockaddr_in client_ = {};
	bool clientKnown_ = false;
	std::vector<std::vector<unsigned char>> held_;
	Clock::time_point release_;
	unsigned bunchTurn_ = 0;
	std::thread thread_;
};

}  // namespace testsupport
