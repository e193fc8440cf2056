// A dedicated server on loopback for the server's process-level tests (the fake game module and
// a room map in a temporary install folder), and a scripted client that speaks to it with the
// engine's own message and channel code: queries, challenge, connect, handshake and moves.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gameshared/q_comref.h"
#include "support/process_runner.h"

namespace testsupport {

struct SvTestServerOptions {
	std::vector<std::string> args;      // after the server's own settings
	bool startMap = true;               // "+map test" at the end
	bool withModule = true;             // the fake game module as basezvr/game_x86_64.so
	std::map<std::string, std::vector<uint8_t>> files;   // more files under the install folder
};

// Starts "ardvex +set dedicated 1" with sv_public 0, loopback addresses and a free port, with
// the room map as maps/test.bsp.
class SvTestServer {
public:
	explicit SvTestServer( const std::vector<std::string> &extraArgs = {} );
	explicit SvTestServer( const SvTestServerOptions &options );
	~SvTestServer();

	int Port() const { return port_; }
	ProcessRunner &Process() { return proc_; }
	const std::string &Install() const { return install_; }
	// Waits until the map is running (the server printed its spawn's closing line).
	bool WaitRunning( int timeoutMs = 20000 );
	// Types a console line into the server.
	bool Console( const std::string &line ) { return proc_.Write( line + "\n" ); }
	// Ends it with "quit", killing it when it does not end in time.
	void Stop();

private:
	TempDir dir_;
	std::string install_;
	ProcessRunner proc_;
	int port_;
	bool faultChecked_ = false;
};

// What the client learnt from the server.
struct SvTestServerData {
	int protocol = 0;
	int spawncount = 0;
	int snapFrameTime = 0;
	std::string basegame, game, mapname;
	int playernum = -1;
	int flags = -1;
	int numpure = -1;
};

// One chunk of a file the server sent with svc_download.
struct SvTestDownloadChunk {
	std::string name;
	int offset = 0;
	std::string data;
};

class SvTestClient {
public:
	// The client's socket is bound to localAddress (any 127.0.0.0/8 address is loopback), so
	// that a test can speak as several hosts.
	explicit SvTestClient( const char *localAddress = "127.0.0.1" );
	~SvTestClient();
	SvTestClient( const SvTestClient & ) = delete;
	SvTestClient &operator=( const SvTestClient & ) = delete;

	// Sends one connectionless line to the server and returns the replies' texts (after the
	// -1) that arrive until quietMs pass without one, or timeoutMs in all.
	std::vector<std::string> Request( int port, const std::string &line, int timeoutMs = 2000, int quietMs = 300 );
	// The first reply only ("" when none came).
	std::string RequestOne( int port, const std::string &line, int timeoutMs = 2000 );
	// Sends raw bytes as a connectionless packet (the -1 is added).
	bool SendRaw( int port, const std::string &bytes );

	// getchallenge and connect; the server's reply text ("client_connect" on success).
	std::string Connect( int port, const std::string &userinfo, uint16_t qport = 4242 );
	// The flags word of later connects (bit 0: a TV relay).
	void SetConnectFlags( int flags ) { connectFlags_ = flags; }
	// Runs "new", "configstrings", "baselines" and "begin" to the end; true when begun.
	bool Handshake( int timeoutMs = 10000 );
	// Queues a reliable client string command and sends it.
	bool SendCommand( const std::string &text );
	// Sends several string commands in one datagram.
	bool SendCommands( const std::vector<std::string> &texts );
	// Sends a sequenced datagram with the given header, as if from any client of this host.
	bool SendForged( int port, uint16_t qport, int32_t sequence, const std::string &body );
	// Sends count user commands stamped just below the server's game time: forward moves, or
	// copies of shape (buttons, angles, moves) with the stamps filled in.
	bool SendMoves( int count );
	bool SendMoves( int count, const usercmd_t &shape );
	// Sends a sequenced message with raw bytes after the header.
	bool SendSequenced( const std::string &body );
	// Reads and answers sequenced messages for ms milliseconds.
	void Pump( int ms );
	// Reads and answers the datagrams already waiting, without waiting for more.
	void Poll();
	// From now on the client behaves as the game's own client does with its string commands:
	// it repeats every one the server has not confirmed (svc_clcack) in a packet every 100 ms,
	// and numbers them afresh from 1 at the server data.
	void RepeatUnconfirmedCommands() { repeatUnconfirmed_ = true; }

	// Reads the bodies of baselines (opcode 4) and frames (opcode 12) instead of this client; the
	// msg is a msg_t with the opcode read. False stops reading the message.
	using OpcodeHandler = std::function<bool( int opcode, void *msg )>;
	void SetOpcodeHandler( OpcodeHandler handler ) { opcodeHandler_ = std::move( handler ); }
	// The frame every later move acknowledges (0: none).
	void AcknowledgeFrame( int frame ) { ackFrame_ = frame; }
	// The server's game time as an opcode handler read it from a frame; later moves are stamped
	// just below it (a game that announces no time leaves this to the frames).
	void KnowGameTime( unsigned gameTime );
	// Every sequenced datagram Pump receives passes through the filter, which returns the
	// datagrams to read now: none drops or holds it, two let a held one follow it.
	using PacketFilter = std::function<std::vector<std::string>( const std::string &packet )>;
	void SetPacketFilter( PacketFilter filter ) { packetFilter_ = std::move( filter ); }

	const SvTestServerData &ServerData() const { return serverData_; }
	int ServerDataCount() const { return serverDataCount_; }
	const std::vector<std::string> &ServerCommands() const { return serverCommands_; }
	const std::map<int, std::string> &Configstrings() const { return configstrings_; }
	int Baselines() const { return baselines_; }
	const std::vector<SvTestDownloadChunk> &DownloadChunks() const { return downloadChunks_; }
	bool Begun() const { return begun_; }
	// True when a "disconnect" command arrived; its text.
	bool Disconnected( std::string *text = nullptr ) const;

private:
	struct Impl;
	std::unique_ptr<Impl> impl_;
	SvTestServerData serverData_;
	std::vector<std::string> serverCommands_;
	std::map<int, std::string> configstrings_;
	int baselines_ = 0;
	int serverDataCount_ = 0;
	int connectFlags_ = 0;
	std::vector<SvTestDownloadChunk> downloadChunks_;
	bool begun_ = false;
	unsigned knownGameTime_ = 0;
	std::chrono::steady_clock::time_point knownAt_;
	unsigned lastStamp_ = 0;
	unsigned ucmdHead_ = 0;
	int ackFrame_ = 0;
	OpcodeHandler opcodeHandler_;
	PacketFilter packetFilter_;
	bool repeatUnconfirmed_ = false;
	std::map<unsigned, std::string> unconfirmed_;   // by command number
	std::chrono::steady_clock::time_point commandsSentAt_;

	bool SendUnconfirmedCommands();
	void RepeatCommandsWhenDue();
	void HandleDatagram( void *msg );
	void ParseMessage( void *msg );
	void HandleSequenced( void *msg );
	void HandleServerCommand( const std::string &text );
};

}  // namespace testsupport
