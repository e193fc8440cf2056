// A UDP relay on loopback between one client and a server, for tests of links that fail: it
// forwards every datagram both ways on a thread of its own until it is told to cut the link,
// and then drops every datagram both ways until it is restored. Like a NAT that rebinds, it can
// go on speaking to the server from a new port.
#pragma once

#include <atomic>
#include <string>
#include <thread>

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
	// Datagrams dropped while cut, both ways.
	unsigned Dropped() const { return dropped_; }

private:
	void Run();

	int serverPort_;
	int port_ = 0;
	int clientSide_ = -1;   // the port clients send to
	int serverSide_ = -1;   // the socket the relay speaks to the server from
	std::string cutAfter_;
	std::atomic<bool> cut_{ false }, stop_{ false }, newPort_{ false }, cutAfterArmed_{ false };
	std::atomic<unsigned> dropped_{ 0 };
	std::thread thread_;
};

}  // namespace testsupport
