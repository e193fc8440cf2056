// The server test fixture and scripted client; see sv_test_client.h.
#include "support/sv_test_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "qcommon/qcommon.h"
#include "qcommon/net/network.h"
#include "support/engine_services.h"
#include "support/map_writer.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int MsSince( Clock::time_point t ) {
	return (int)std::chrono::duration_cast<std::chrono::milliseconds>( Clock::now() - t ).count();
}

void WriteBytes( const std::string &path, const void *data, size_t size ) {
	// An ofstream does not create missing folders, so the path's parents are made first.
	std::filesystem::create_directories( std::filesystem::path( path ).parent_path() );
	std::ofstream out( path, std::ios::binary );
	out.write( (const char *)data, (std::streamsize)size );
}

netadr_t ServerAddress( int port ) {
	netadr_t address;
	NET_StringToAddress( "127.0.0.1", &address );
	NET_SetAddressPort( &address, (unsigned short)port );
	return address;
}

// One datagram into msg, ready to read; false (after a short sleep) when none waits.
bool ReceivePacket( const socket_t *socket, msg_t *msg, uint8_t *data, size_t size ) {
	// The message borrows data, so its contents last only until the next receive into the same
	// buffer.
	MSG_Init( msg, data, size );
	netadr_t from;
	if( NET_GetPacket( socket, &from, msg ) != 1 ) {
		// The pause keeps the callers' polling loops from spinning while they wait.
		std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
		return false;
	}
	MSG_BeginReading( msg );
	return true;
}

}  // namespace

static SvTestServerOptions WithArgs( const std::vector<std::string> &args ) {
	SvTestServerOptions options;
	options.args = args;
	return options;
}

SvTestServer::SvTestServer( const std::vector<std::string> &extraArgs ) : SvTestServer( WithArgs( extraArgs ) ) {
}

// Lays out a private install and home folder, then starts the server on a port of its own. It does
// not wait for startup: call WaitRunning before talking to the server.
SvTestServer::SvTestServer( const SvTestServerOptions &options ) : dir_( "ardvex-sv" ) {
	install_ = dir_.Path() + "/install";
	const std::string home = dir_.Path() + "/home";
	std::filesystem::create_directories( home );

	const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::RoomMap() );
	WriteBytes( install_ + "/basezvr/maps/test.bsp", map.data(), map.size() );
	if( options.withModule )
		std::filesystem::copy_file( std::string( ARDVEX_TEST_MODULE_DIR ) + "/fakegame/game_x86_64.so",
			install_ + "/basezvr/game_x86_64.so" );
	for( const auto &file : options.files )
		WriteBytes( install_ + "/" + file.first, file.second.data(), file.second.size() );

	port_ = FreeUdpPort();
	const std::string port = std::to_string( port_ );
	std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "fs_basepath", install_,
		"+set", "sv_public", "0", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1",
		"+set", "sv_port", port, "+set", "sv_port6", port, "+set", "sv_defaultmap", "" };
	// The caller's settings follow the defaults and come before "+map", so they stand on the
	// command line ahead of the map start.
	args.insert( args.end(), options.args.begin(), options.args.end() );
	if( options.startMap ) {
		args.push_back( "+map" );
		args.push_back( "test" );
	}
	proc_.Start( std::string( ARDVEX_STAGE_DIR ) + "/ardvex", args, TestEnvironment( home ) );
}

SvTestServer::~SvTestServer() {
	Stop();
}

// Takes the line of dashes in the server's output as the sign that it is up; false if it does not
// come in time.
bool SvTestServer::WaitRunning( int timeoutMs ) {
	return proc_.WaitForOutput( "-------------------------------------", timeoutMs );
}

// May be called by a test and again by the destructor: quit is sent only to a running process, and
// its error output is checked once.
void SvTestServer::Stop() {
	if( proc_.Running() ) {
		Console( "quit" );
		proc_.WaitOrKill( 10000 );
	}
	// Under the sanitizers, a fault of the server process fails the test that ran it.
	if( faultChecked_ )
		return;
	faultChecked_ = true;
	const std::string &err = proc_.Stderr();
	if( err.find( "ERROR: AddressSanitizer" ) != std::string::npos || err.find( "runtime error:" ) != std::string::npos )
		ADD_FAILURE() << "the server reported a fault:\n" << err;
}

// Three separate counters: commandSequence numbers the client's own commands, lastServerCommand is
// the highest server command taken, and outgoingSequence numbers the packets sent.
struct SvTestClient::Impl {
	socket_t socket = {};
	netchan_t netchan = {};
	bool connected = false;
	unsigned commandSequence = 0;
	unsigned lastServerCommand = 0;
	unsigned outgoingSequence = 0;
	uint16_t qport = 0;
	// The one receive buffer of Request, Pump and Poll; each new datagram overwrites the last.
	uint8_t data[MAX_MSGLEN];
};

SvTestClient::SvTestClient( const char *localAddress ) : impl_( new Impl ) {
	StartPeerEngineServices();
	netadr_t any;
	NET_StringToAddress( localAddress, &any );
	// Port 0 lets the system pick a free port, so several clients can run side by side.
	NET_SetAddressPort( &any, 0 );
	NET_OpenSocket( &impl_->socket, SOCKET_UDP, &any, false );
}

SvTestClient::~SvTestClient() {
	NET_CloseSocket( &impl_->socket );
}

bool SvTestClient::SendRaw( int port, const std::string &bytes ) {
	const netadr_t address = ServerAddress( port );
	return Netchan_OutOfBand( &impl_->socket, &address, bytes.size(), bytes.data() );
}

// Collects replies until timeoutMs has passed in total, or until quietMs has passed since the
// latest reply. With 1000 and 50, a single reply after 200 ms ends the wait at about 250 ms; no
// reply at all takes the full second and returns an empty list.
std::vector<std::string> SvTestClient::Request( int port, const std::string &line, int timeoutMs, int quietMs ) {
	std::vector<std::string> replies;
	const netadr_t address = ServerAddress( port );
	if( !Netchan_OutOfBandPrint( &impl_->socket, &address, "%s", line.c_str() ) )
		return replies;

	const Clock::time_point start = Clock::now();
	Clock::time_point last = start;
	msg_t msg;
	while( MsSince( start ) < timeoutMs && ( replies.empty() || MsSince( last ) < quietMs ) ) {
		if( !ReceivePacket( &impl_->socket, &msg, impl_->data, sizeof( impl_->data ) ) )
			continue;
		// A leading -1 marks a connectionless packet. Anything else belongs to the channel and is
		// handled here, so that game traffic arriving during a request is not lost.
		if( MSG_ReadLong( &msg ) != -1 ) {
			HandleSequenced( &msg );
			continue;
		}
		// The text starts after the 4 bytes of the -1 marker.
		replies.emplace_back( (const char *)msg.data + 4, msg.cursize - 4 );
		last = Clock::now();
	}
	return replies;
}

// A quiet time of 1 ms ends the wait almost at once after the first reply. A timeout gives an
// empty string.
std::string SvTestClient::RequestOne( int port, const std::string &line, int timeoutMs ) {
	const std::vector<std::string> replies = Request( port, line, timeoutMs, 1 );
	return replies.empty() ? "" : replies.front();
}

// Fetches a challenge, then sends it back in the connect request. Returns the server's reply, or a
// text starting "no challenge: " if the first step failed; only "client_connect" sets up the
// channel and lets SendSequenced work.
std::string SvTestClient::Connect( int port, const std::string &userinfo, uint16_t qport ) {
	const std::string challenge = RequestOne( port, "getchallenge" );
	// compare gives nonzero when the prefix differs. The prefix is 10 characters long, hence the
	// substr( 10 ) below that leaves the bare challenge.
	if( challenge.compare( 0, 10, "challenge " ) )
		return "no challenge: " + challenge;
	const std::string reply = RequestOne( port, "connect 15 " + std::to_string( qport ) + " " + challenge.substr( 10 ) +
		" \"" + userinfo + "\" " + std::to_string( connectFlags_ ) );
	if( reply == "client_connect" ) {
		const netadr_t address = ServerAddress( port );
		Netchan_Setup( &impl_->netchan, &impl_->socket, &address, qport );
		impl_->qport = qport;
		impl_->connected = true;
	}
	return reply;
}

bool SvTestClient::SendSequenced( const std::string &body ) {
	if( !impl_->connected )
		return false;
	// The header is written here rather than by the channel, so that every client of one test
	// program can have its own qport.
	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	// Incremented before use, so the first packet has number 1. With the acknowledgement and the
	// qport the header takes 10 bytes before the body.
	MSG_WriteLong( &msg, (int)++impl_->outgoingSequence );
	// Tells the server the latest packet the channel has accepted from it.
	MSG_WriteLong( &msg, impl_->netchan.incomingSequence );
	MSG_WriteShort( &msg, impl_->qport );
	MSG_WriteData( &msg, body.data(), body.size() );
	return NET_SendPacket( &impl_->socket, msg.data, msg.cursize, &impl_->netchan.remoteAddress );
}

static std::string MessageBytes( msg_t *msg ) {
	return std::string( (const char *)msg->data, msg->cursize );
}

bool SvTestClient::SendCommand( const std::string &text ) {
	return SendCommands( { text } );
}

bool SvTestClient::SendCommands( const std::vector<std::string> &texts ) {
	// In this mode the commands are stored under their numbers and sent together with older
	// unconfirmed ones. Otherwise they go out once, and a lost packet loses them.
	if( repeatUnconfirmed_ ) {
		for( const std::string &text : texts )
			unconfirmed_[++impl_->commandSequence] = text;
		return SendUnconfirmedCommands();
	}
	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	MSG_WriteByte( &msg, 3 );   // clc_svack
	MSG_WriteLong( &msg, (int)impl_->lastServerCommand );
	for( const std::string &text : texts ) {
		MSG_WriteByte( &msg, 4 );   // clc_clientcommand
		MSG_WriteLong( &msg, (int)++impl_->commandSequence );
		MSG_WriteString( &msg, text.c_str() );
	}
	return SendSequenced( MessageBytes( &msg ) );
}

bool SvTestClient::SendUnconfirmedCommands() {
	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	MSG_WriteByte( &msg, 3 );   // clc_svack
	MSG_WriteLong( &msg, (int)impl_->lastServerCommand );
	// Entries stay in the map after sending; only the server's confirmation or a new handshake in
	// ParseMessage removes them.
	for( const auto &command : unconfirmed_ ) {
		MSG_WriteByte( &msg, 4 );   // clc_clientcommand
		MSG_WriteLong( &msg, (int)command.first );
		MSG_WriteString( &msg, command.second.c_str() );
	}
	// Restarts the 100 ms interval of RepeatCommandsWhenDue, also when new commands caused this
	// send.
	commandsSentAt_ = Clock::now();
	return SendSequenced( MessageBytes( &msg ) );
}

void SvTestClient::RepeatCommandsWhenDue() {
	if( repeatUnconfirmed_ && impl_->connected && !unconfirmed_.empty() && MsSince( commandsSentAt_ ) >= 100 )
		SendUnconfirmedCommands();
}

// Sends a packet with a chosen qport and sequence from this client's socket. It needs no
// connection and leaves outgoingSequence alone, so the real channel's numbering is undisturbed.
bool SvTestClient::SendForged( int port, uint16_t qport, int32_t sequence, const std::string &body ) {
	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	MSG_WriteLong( &msg, sequence );
	MSG_WriteLong( &msg, 0 );
	MSG_WriteShort( &msg, qport );
	MSG_WriteData( &msg, body.data(), body.size() );
	const netadr_t address = ServerAddress( port );
	return NET_SendPacket( &impl_->socket, msg.data, msg.cursize, &address );
}

bool SvTestClient::SendMoves( int count ) {
	usercmd_t forward = {};
	forward.forwardfrac = 1.0f;
	return SendMoves( count, forward );
}

bool SvTestClient::SendMoves( int count, const usercmd_t &shape ) {
	// Estimates the server's present time: the last game time learnt plus the milliseconds since
	// then.
	const unsigned now = knownGameTime_ + (unsigned)MsSince( knownAt_ );
	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	MSG_WriteByte( &msg, 3 );
	MSG_WriteLong( &msg, (int)impl_->lastServerCommand );
	MSG_WriteByte( &msg, 2 );   // clc_move
	MSG_WriteLong( &msg, ackFrame_ );
	// This is the number after the last command: with ucmdHead_ at 10 and a count of 3 it is 13,
	// for commands 10 to 12.
	MSG_WriteLong( &msg, (int)( ucmdHead_ + (unsigned)count ) );
	MSG_WriteByte( &msg, count );
	// The first command is a delta from an all-zero one and each later command from its
	// predecessor, so the order of writing matters.
	usercmd_t from = {}, to = shape;
	for( int i = 0; i < count; i++ ) {
		// Well below the server's clock, always rising, never older than a second.
		unsigned stamp = now - 300 + (unsigned)i * 10;
		// With now at 5000 the stamps run 4700, 4710, 4720. If lastStamp_ is already 4715, they
		// become 4716, 4717, 4720.
		if( stamp <= lastStamp_ )
			stamp = lastStamp_ + 1;
		to.serverTimeStamp = stamp;
		MSG_WriteDeltaUsercmd( &msg, &from, &to );
		from = to;
		lastStamp_ = stamp;
	}
	ucmdHead_ += (unsigned)count;
	return SendSequenced( MessageBytes( &msg ) );
}

// Reads pairs of index and quoted value after the 3 characters of "cs ". For example, cs 5 "a" 6
// "b" stores a under 5 and b under 6. An incomplete pair ends the reading, but the pairs before it
// are kept.
static void ParseConfigstrings( const std::string &text, std::map<int, std::string> *out ) {
	size_t p = 3;
	while( p < text.size() ) {
		while( p < text.size() && text[p] == ' ' )
			p++;
		const size_t numEnd = text.find( ' ', p );
		if( numEnd == std::string::npos )
			return;
		const int index = atoi( text.substr( p, numEnd - p ).c_str() );
		const size_t open = text.find( '"', numEnd );
		const size_t close = open == std::string::npos ? open : text.find( '"', open + 1 );
		if( close == std::string::npos )
			return;
		( *out )[index] = text.substr( open + 1, close - open - 1 );
		p = close + 1;
	}
}

void SvTestClient::KnowGameTime( unsigned gameTime ) {
	// A repeated time must not restart the clock, or the estimate in SendMoves would jump back.
	if( gameTime != knownGameTime_ ) {
		knownGameTime_ = gameTime;
		knownAt_ = Clock::now();
	}
}

// Records the command and gives the answer that moves the handshake on: "cmd" texts are sent back,
// "precache" is answered with "begin", and "reconnect" starts over with "new".
void SvTestClient::HandleServerCommand( const std::string &text ) {
	serverCommands_.push_back( text );
	if( !text.compare( 0, 3, "cs " ) ) {
		ParseConfigstrings( text, &configstrings_ );
		const auto t = configstrings_.find( 1824 );
		if( t != configstrings_.end() && !t->second.compare( 0, 5, "time " ) ) {
			const unsigned announced = (unsigned)strtoul( t->second.c_str() + 5, nullptr, 10 );
			KnowGameTime( announced );
		}
	} else if( !text.compare( 0, 4, "cmd " ) ) {
		SendCommand( text.substr( 4 ) );
	} else if( !text.compare( 0, 9, "precache " ) ) {
		SendCommand( "begin " + text.substr( 9 ) );
		begun_ = true;
	} else if( !text.compare( 0, 9, "reconnect" ) ) {
		SendCommand( "new" );
	}
}

// Messages carry no length per opcode, so each branch must read its data to the last byte for the
// next opcode to be found. An opcode that is not handled ends the reading.
void SvTestClient::ParseMessage( void *m ) {
	msg_t *msg = (msg_t *)m;
	while( msg->readcount < msg->cursize ) {
		const int c = MSG_ReadByte( msg );
		if( c == 10 ) {            // svc_clcack
			const unsigned confirmed = (unsigned)MSG_ReadLong( msg );
			MSG_ReadLong( msg );
			// Confirming a number confirms the lower ones too: with 4, 5 and 6 waiting, a
			// confirmation of 5 leaves only 6.
			unconfirmed_.erase( unconfirmed_.begin(), unconfirmed_.upper_bound( confirmed ) );
		} else if( c == 2 ) {      // svc_servercmd
			const unsigned num = (unsigned)MSG_ReadLong( msg );
			const std::string text = MSG_ReadString( msg );
			// A command that arrives again is skipped, but only after its text has been read, to
			// keep the read position right.
			if( num > impl_->lastServerCommand ) {
				impl_->lastServerCommand = num;
				HandleServerCommand( text );
			}
		} else if( c == 3 ) {      // svc_serverdata
			SvTestServerData d;
			d.protocol = MSG_ReadLong( msg );
			d.spawncount = MSG_ReadLong( msg );
			d.snapFrameTime = MSG_ReadShort( msg );
			d.basegame = MSG_ReadString( msg );
			d.game = MSG_ReadString( msg );
			d.playernum = MSG_ReadShort( msg );
			d.mapname = MSG_ReadString( msg );
			d.flags = MSG_ReadByte( msg );
			d.numpure = MSG_ReadShort( msg );
			// The pure list is not kept; it is read only to get past it.
			for( int i = 0; i < d.numpure; i++ ) {
				MSG_ReadString( msg );
				MSG_ReadLong( msg );
			}
			serverData_ = d;
			serverDataCount_++;
			// The server numbers its commands afresh for every handshake.
			impl_->lastServerCommand = 0;
			if( repeatUnconfirmed_ ) {
				// and so does the game's client: what it had not had confirmed is forgotten
				impl_->commandSequence = 0;
				unconfirmed_.clear();
			}
			SendCommand( "configstrings " + std::to_string( d.spawncount ) + " 0" );
		} else if( ( c == 4 || c == 12 ) && opcodeHandler_ ) {
			if( c == 4 )
				baselines_++;
			// The handler must consume the opcode's data; false abandons the rest of the message.
			if( !opcodeHandler_( c, msg ) )
				return;
		} else if( c == 4 ) {      // svc_spawnbaseline
			unsigned bits;
			// The baseline is decoded only to move past it and be counted.
			const int number = MSG_ReadEntityBits( msg, &bits );
			entity_state_t nullstate = {}, base;
			MSG_ReadDeltaEntity( msg, &nullstate, &base, number, bits );
			baselines_++;
		} else if( c == 5 ) {      // svc_download
			SvTestDownloadChunk chunk;
			chunk.name = MSG_ReadString( msg );
			chunk.offset = MSG_ReadLong( msg );
			const int length = MSG_ReadLong( msg );
			// The position is checked before the subtraction, which is unsigned and would wrap.
			// With 10 bytes left, a length of 11 is refused.
			if( length < 0 || msg->readcount > msg->cursize || (size_t)length > msg->cursize - msg->readcount )
				return;
			chunk.data.resize( (size_t)length );
			MSG_ReadData( msg, chunk.data.data(), (size_t)length );
			downloadChunks_.push_back( chunk );
		} else {
			return;   // frames and the rest are not this client's business
		}
	}
}

void SvTestClient::HandleSequenced( void *m ) {
	msg_t *msg = (msg_t *)m;
	if( !impl_->connected || !Netchan_Process( &impl_->netchan, msg ) )
		return;
	MSG_BeginReading( msg );
	// Skips the sequence and acknowledgement numbers, which must be behind the read position
	// before the body is decompressed or parsed.
	MSG_ReadLong( msg );
	MSG_ReadLong( msg );
	if( msg->compressed && Netchan_DecompressMessage( msg ) < 0 )
		return;
	const unsigned before = impl_->lastServerCommand;
	ParseMessage( msg );
	// Compares for any change, not just growth: new server data resets the number to 0, and that
	// is acknowledged too.
	if( impl_->lastServerCommand != before ) {
		// Acknowledge the commands, as a real client does with its next packet.
		uint8_t buffer[16];
		msg_t ack;
		MSG_Init( &ack, buffer, sizeof( buffer ) );
		MSG_WriteByte( &ack, 3 );
		MSG_WriteLong( &ack, (int)impl_->lastServerCommand );
		SendSequenced( MessageBytes( &ack ) );
	}
}

void SvTestClient::HandleDatagram( void *m ) {
	msg_t &msg = *(msg_t *)m;
	if( MSG_ReadLong( &msg ) == -1 )
		return;
	if( !packetFilter_ ) {
		HandleSequenced( &msg );
		return;
	}
	// The filter sees the whole packet with its header and returns what shall arrive: nothing
	// drops it, several entries deliver several packets, in that order.
	for( const std::string &packet : packetFilter_( std::string( (const char *)msg.data, msg.cursize ) ) ) {
		msg_t passed;
		uint8_t copy[MAX_MSGLEN];
		memcpy( copy, packet.data(), packet.size() );
		MSG_Init( &passed, copy, sizeof( copy ) );
		passed.cursize = packet.size();
		HandleSequenced( &passed );
	}
}

void SvTestClient::Pump( int ms ) {
	const Clock::time_point start = Clock::now();
	msg_t msg;
	// Runs at least once, so even Pump( 0 ) looks for a datagram.
	do {
		RepeatCommandsWhenDue();
		if( ReceivePacket( &impl_->socket, &msg, impl_->data, sizeof( impl_->data ) ) )
			HandleDatagram( &msg );
	} while( MsSince( start ) < ms );
}

// Takes the datagrams already waiting and returns without sleeping, unlike Pump.
void SvTestClient::Poll() {
	RepeatCommandsWhenDue();
	for( ;; ) {
		msg_t msg;
		MSG_Init( &msg, impl_->data, sizeof( impl_->data ) );
		netadr_t from;
		if( NET_GetPacket( &impl_->socket, &from, &msg ) != 1 )
			return;
		MSG_BeginReading( &msg );
		HandleDatagram( &msg );
	}
}

// Needs a successful Connect first, or the send fails. The rest of the exchange runs inside Pump,
// through ParseMessage and HandleServerCommand, until "begin" has been sent.
bool SvTestClient::Handshake( int timeoutMs ) {
	if( !SendCommand( "new" ) )
		return false;
	const Clock::time_point start = Clock::now();
	while( !begun_ && MsSince( start ) < timeoutMs )
		Pump( 50 );
	// Gives the server's answers to "begin" time to arrive; it runs after a timeout as well.
	Pump( 200 );
	return begun_;
}

// Finds the first disconnect command received; text may be null and is left unchanged when there
// is none.
bool SvTestClient::Disconnected( std::string *text ) const {
	for( const std::string &c : serverCommands_ ) {
		if( !c.compare( 0, 11, "disconnect " ) ) {
			if( text )
				*text = c;
			return true;
		}
	}
	return false;
}

}  // namespace testsupport
