// A game server of our own for the client's process-level tests: it speaks the protocol to the
// real client on a loopback port, takes it through the handshake onto the shipped halls map and
// sends it snapshots, and lets a test add what a hostile server sends (configstrings, server
// commands, a frame of its own making). It runs in the test's process on the engine's own
// message and channel code, one step at a time from the test's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct msg_t;

namespace testsupport {

class FakeGameServer {
public:
	FakeGameServer();
	~FakeGameServer();
	FakeGameServer( const FakeGameServer & ) = delete;
	FakeGameServer &operator=( const FakeGameServer & ) = delete;

	int Port() const { return port_; }
	std::string Address() const { return "127.0.0.1:" + std::to_string( port_ ); }

	// A configstring the server publishes (beyond the map's own), before the client joins.
	void SetConfigString( int index, const std::string &text ) { configstrings_[index] = text; }
	// A server command that goes out with the next messages until the client confirms it.
	void SendCommand( const std::string &text );
	// The packet entities of the next snapshot, written by the test (the opcode is written
	// already; the writer ends the list itself, or does not); the snapshots after it are the
	// usual empty ones again.
	using EntityWriter = std::function<void( msg_t *msg )>;
	void SendFrameWith( EntityWriter writer ) { frameWriter_ = std::move( writer ); }

	// Reads and answers the client until done() is true or timeoutMs pass; done() is asked
	// between steps (it may read the client's output). True when it became true.
	bool PumpUntil( const std::function<bool()> &done, int timeoutMs );
	void PumpFor( int ms );

	// The client asked to connect (and was let in).
	bool Connected() const { return connected_; }
	// The client sent "begin" and acknowledged a snapshot: it is in the game.
	bool InGame() const { return ackedFrame_ > 0; }
	int AckedFrame() const { return ackedFrame_; }
	// The reliable commands the client sent, in order.
	const std::vector<std::string> &ClientCommands() const { return clientCommands_; }
	bool ClientSent( const std::string &prefix ) const;

private:
	struct Impl;
	std::unique_ptr<Impl> impl_;
	int port_ = 0;
	std::map<int, std::string> configstrings_;
	std::map<int, std::string> unconfirmed_;   // server commands by number
	int commandNumber_ = 0;
	int lastClientCommand_ = 0;
	int spawncount_ = 0;
	bool connected_ = false, begun_ = false, serverDataDue_ = false;
	int ackedFrame_ = 0;
	int frameNumber_ = 0;
	unsigned serverTime_ = 0;
	long long nextFrameAt_ = 0;
	EntityWriter frameWriter_;
	std::vector<std::string> clientCommands_;

	void Step();
	void HandleConnectionless( msg_t *msg, const void *from );
	void HandleSequenced( msg_t *msg );
	void HandleClientCommand( const std::string &text );
	void SendMessage( bool withFrame );
	void WriteServerData( msg_t *msg );
	void WriteFrame( msg_t *msg );
};

}  // namespace testsupport
