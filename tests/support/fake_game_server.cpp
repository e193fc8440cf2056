// The fake game server of the client's tests; see fake_game_server.h.
#include "support/fake_game_server.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "gameshared/gamedefs/gs_enums.h"
#include "qcommon/net/snap.h"
#include "support/engine_services.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace testsupport {

namespace {

// Used twice, so game time and wall clock keep step: Step() waits 50 ms between messages and moves
// serverTime_ on by the same 50 per snapshot. WriteServerData() announces the value to the client.
constexpr int kSnapMsec = 50;
constexpr int kChallenge = 4711;
constexpr int kSpawnCount = 77;

long long NowMs() {
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now().time_since_epoch() ).count();
}

// Splits on whitespace alone; quotes have no meaning, so `cs 1 "a b"` gives four words.
std::vector<std::string> Words( const std::string &text ) {
	std::vector<std::string> words;
	std::istringstream in( text );
	std::string word;
	while( in >> word )
		words.push_back( word );
	return words;
}

}  // namespace

// Keeps the engine's network types out of the header. Received packets land in `data` and messages
// are composed in `out`, so an answer being built never overwrites the packet being read.
struct FakeGameServer::Impl {
	socket_t socket = {};
	netchan_t netchan = {};
	netadr_t client = {};
	uint8_t data[MAX_MSGLEN];
	uint8_t out[MAX_MSGLEN];
};

FakeGameServer::FakeGameServer() : impl_( new Impl ) {
	StartPeerEngineServices();
	port_ = FreeUdpPort();
	netadr_t address;
	NET_StringToAddress( "127.0.0.1", &address );
	NET_SetAddressPort( &address, (unsigned short)port_ );
	NET_OpenSocket( &impl_->socket, SOCKET_UDP, &address, true );

	// the shipped map, as the real server would name it
	const std::string map = ReadFileBytes( ARDVEX_STAGE_DIR "/basezvr/maps/halls.bsp" );
	configstrings_[CS_WORLDMODEL] = "maps/halls.bsp";
	configstrings_[CS_MAPCHECKSUM] =
		std::to_string( Com_MD5Digest32( (const uint8_t *)map.data(), map.size() ) );
	configstrings_[CS_MAXCLIENTS] = "8";
	spawncount_ = kSpawnCount;
	// Raised before each snapshot is written, so the first one carries 1050.
	serverTime_ = 1000;
}

FakeGameServer::~FakeGameServer() {
	NET_CloseSocket( &impl_->socket );
}

void FakeGameServer::SendCommand( const std::string &text ) {
	// Numbers start at 1. The text stays in the map, and goes out again with later messages, until
	// HandleSequenced() reads a confirmation that covers its number.
	unconfirmed_[++commandNumber_] = text;
}

bool FakeGameServer::ClientSent( const std::string &prefix ) const {
	for( const std::string &command : clientCommands_ ) {
		// Zero only when the command starts with the prefix; a command shorter than the prefix
		// does not match, and an empty prefix matches the first command there is.
		if( !command.compare( 0, prefix.size(), prefix ) )
			return true;
	}
	return false;
}

bool FakeGameServer::PumpUntil( const std::function<bool()> &done, int timeoutMs ) {
	const long long end = NowMs() + timeoutMs;
	while( NowMs() < end ) {
		Step();
		if( done() )
			return true;
		std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
	}
	// Asked once more after the deadline, so a timeout of 0 takes no step but still reports the
	// condition.
	return done();
}

void FakeGameServer::PumpFor( int ms ) {
	PumpUntil( [] { return false; }, ms );
}

void FakeGameServer::Step() {
	// At most 64 packets are taken per step, so a flood of them cannot keep the sending below from
	// its turn.
	for( int i = 0; i < 64; i++ ) {
		msg_t msg;
		MSG_Init( &msg, impl_->data, sizeof( impl_->data ) );
		netadr_t from;
		if( NET_GetPacket( &impl_->socket, &from, &msg ) != 1 )
			break;
		MSG_BeginReading( &msg );
		// A leading -1 marks a packet outside any channel, which is how the handshake begins.
		// Anything else is read only when it comes from the address that connected.
		if( msg.cursize >= 4 && *(const int32_t *)msg.data == -1 )
			HandleConnectionless( &msg, &from );
		else if( connected_ && NET_CompareAddress( &from, &impl_->client ) )
			HandleSequenced( &msg );
	}
	if( !connected_ || NowMs() < nextFrameAt_ )
		return;
	nextFrameAt_ = NowMs() + kSnapMsec;
	// Before "begin" the messages still carry acknowledgements and commands, but no snapshot, and
	// game time stands still. Counting up before the write makes the first snapshot number 1,
	// which InGame() relies on, since it takes 0 as nothing acknowledged.
	if( begun_ ) {
		serverTime_ += kSnapMsec;
		frameNumber_++;
	}
	SendMessage( begun_ );
}

void FakeGameServer::HandleConnectionless( msg_t *msg, const void *fromp ) {
	const netadr_t *from = (const netadr_t *)fromp;
	MSG_ReadLong( msg );
	const std::vector<std::string> words = Words( MSG_ReadStringLine( msg ) );
	if( words.empty() )
		return;
	if( words[0] == "getchallenge" ) {
		Netchan_OutOfBandPrint( &impl_->socket, from, "challenge %i", kChallenge );
	} else if( words[0] == "connect" && words.size() >= 4 ) {
		// A repeated connect request sets the channel up afresh and is answered again.
		Netchan_Setup( &impl_->netchan, &impl_->socket, from, (uint16_t)atoi( words[2].c_str() ) );
		impl_->client = *from;
		connected_ = true;
		Netchan_OutOfBandPrint( &impl_->socket, from, "client_connect" );
	}
}

void FakeGameServer::HandleSequenced( msg_t *msg ) {
	if( !Netchan_Process( &impl_->netchan, msg ) )
		return;
	// Processing has moved the read position, so reading restarts and steps over the 10 bytes of
	// channel header (two longs and a short). This comes before decompression, which works on what
	// follows the header.
	MSG_BeginReading( msg );
	MSG_ReadLong( msg );
	MSG_ReadLong( msg );
	MSG_ReadShort( msg );
	if( msg->compressed && Netchan_DecompressMessage( msg ) < 0 )
		return;
	while( msg->readcount < msg->cursize ) {
		const int op = MSG_ReadByte( msg );
		if( op == clc_svack ) {
			const int confirmed = MSG_ReadLong( msg );
			// A confirmation covers every number up to its own: with 1 to 5 waiting and 3
			// confirmed, 4 and 5 remain.
			unconfirmed_.erase( unconfirmed_.begin(), unconfirmed_.upper_bound( confirmed ) );
		} else if( op == clc_clientcommand ) {
			const int number = MSG_ReadLong( msg );
			const std::string text = MSG_ReadString( msg );
			// The client repeats a command until it sees it acknowledged. The text is read either
			// way to keep the parse aligned, but only a number above the last one is carried out.
			if( number > lastClientCommand_ ) {
				lastClientCommand_ = number;
				HandleClientCommand( text );
			}
		} else if( op == clc_move ) {
			const int frame = MSG_ReadLong( msg );
			if( frame > ackedFrame_ )
				ackedFrame_ = frame;
			return;   // the user commands follow, which this server leaves unread
		} else if( op != clc_nop ) {
			// The length of an unknown operation cannot be told, so the rest of the message is
			// dropped.
			return;
		}
	}
}

void FakeGameServer::HandleClientCommand( const std::string &text ) {
	clientCommands_.push_back( text );
	const std::vector<std::string> words = Words( text );
	if( words.empty() )
		return;
	// The client drives the handshake: "new" brings the server data, "configstrings" the strings,
	// "baselines" the precache command, and "begin" starts the snapshots. Each reply leads the
	// client to its next request.
	if( words[0] == "new" ) {
		serverDataDue_ = true;
	} else if( words[0] == "configstrings" ) {
		for( const auto &cs : configstrings_ )
			SendCommand( "cs " + std::to_string( cs.first ) + " \"" + cs.second + "\"" );
		// Queued last, so its number is above those of the strings and the client gets them all
		// first.
		SendCommand( "cmd baselines " + std::to_string( spawncount_ ) + " 0" );
	} else if( words[0] == "baselines" ) {
		SendCommand( "precache " + std::to_string( spawncount_ ) );
	} else if( words[0] == "begin" ) {
		begun_ = true;
	}
}

void FakeGameServer::WriteServerData( msg_t *msg ) {
	MSG_WriteByte( msg, svc_serverdata );
	MSG_WriteLong( msg, APP_PROTOCOL_VERSION );
	MSG_WriteLong( msg, spawncount_ );
	MSG_WriteShort( msg, kSnapMsec );
	MSG_WriteString( msg, "basezvr" );
	MSG_WriteString( msg, "basezvr" );
	MSG_WriteShort( msg, 0 );   // player slot
	MSG_WriteString( msg, "A server of the tests" );
	MSG_WriteByte( msg, 0 );    // neither pure nor reliable
	MSG_WriteShort( msg, 0 );   // no pure packs
}

void FakeGameServer::WriteFrame( msg_t *msg ) {
	MSG_WriteByte( msg, svc_frame );
	// The place of the length is remembered because the length is known only once the frame is
	// written.
	const size_t lengthAt = msg->cursize;
	MSG_WriteShort( msg, 0 );
	MSG_WriteLong( msg, (int)serverTime_ );
	MSG_WriteLong( msg, frameNumber_ );
	MSG_WriteLong( msg, 0 );   // no delta
	MSG_WriteLong( msg, 0 );   // user commands executed
	MSG_WriteByte( msg, 0 );   // flags
	MSG_WriteByte( msg, 0 );   // suppress count
	MSG_WriteByte( msg, svc_gamecommands );
	MSG_WriteShort( msg, -1 );
	MSG_WriteByte( msg, 0 );   // area bits

	game_state_t gameState = {};
	SNAP_WriteDeltaGameState( msg, nullptr, &gameState );
	player_state_t ps = {};
	ps.POVnum = 1;
	ps.playerNum = 0;
	ps.viewheight = 30;
	ps.fov = 90;
	SNAP_WritePlayerstate( msg, nullptr, &ps );
	MSG_WriteByte( msg, 0 );   // the last player state

	MSG_WriteByte( msg, svc_packetentities );
	if( frameWriter_ ) {
		// Taken out before the call, so it serves one frame, and a writer that itself calls
		// SendFrameWith() sets up the next one. The explicit null is needed because a moved-from
		// function has no defined content.
		EntityWriter writer = std::move( frameWriter_ );
		frameWriter_ = nullptr;
		writer( msg );
	} else {
		MSG_WriteByte( msg, 0 );   // no change bits,
		MSG_WriteByte( msg, 0 );   // entity 0: the end
	}
	// Counts what follows the two length bytes, stored low byte first: a field at 100 and an end
	// at 160 give 58, written as 3A 00.
	const size_t length = msg->cursize - lengthAt - 2;
	msg->data[lengthAt] = (uint8_t)( length & 0xFF );
	msg->data[lengthAt + 1] = (uint8_t)( ( length >> 8 ) & 0xFF );
}

void FakeGameServer::SendMessage( bool withFrame ) {
	msg_t msg;
	MSG_Init( &msg, impl_->out, sizeof( impl_->out ) );
	if( serverDataDue_ ) {
		serverDataDue_ = false;
		WriteServerData( &msg );
	}
	// the client's commands taken so far: its ring of them would fill up otherwise
	MSG_WriteByte( &msg, svc_clcack );
	MSG_WriteLong( &msg, lastClientCommand_ );
	MSG_WriteLong( &msg, 0 );
	for( const auto &command : unconfirmed_ ) {
		// Commands may fill half the buffer, leaving the rest to the frame; the 16 covers opcode,
		// number and terminator. Stopping at the first that does not fit, not skipping it, keeps
		// the numbers in order.
		if( msg.cursize + command.second.size() + 16 > sizeof( impl_->out ) / 2 )
			break;
		MSG_WriteByte( &msg, svc_servercmd );
		MSG_WriteLong( &msg, command.first );
		MSG_WriteString( &msg, command.second.c_str() );
	}
	if( withFrame )
		WriteFrame( &msg );
	if( msg.cursize > 1200 )
		Netchan_CompressMessage( &msg );
	Netchan_Transmit( &impl_->netchan, &msg );
}

}  // namespace testsupport
