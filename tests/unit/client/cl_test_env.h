// The client's unit-test environment: the engine core with a file system over a temporary home,
// the network, a started client (its missing pieces are the stand-ins), a clock the test sets,
// the commands the client executes for other modules captured, and a UDP socket on 127.0.0.1
// that plays the server.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/cl_local.h"
#include "support/client_media_files.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"

namespace testsupport {

// The words of one captured command.
using ClCommand = std::vector<std::string>;

inline std::vector<ClCommand> &ClCaptured() {
	static std::vector<ClCommand> captured;
	return captured;
}

inline unsigned int &ClClock() {
	static unsigned int now = 100000;
	return now;
}

class ClTestEnv {
public:
	// Commands of other modules the client runs; they land in ClCaptured().
	static constexpr const char *kCaptured[] = { "menu_open", "menu_force", "menu_msgbox", "probe" };

	// With a test module's name (of the test module folder), the client game to load is that one.
	explicit ClTestEnv( const char *clientGame = nullptr ) {
		InstallClientMediaFiles( env_.Install(), true );
		if( clientGame )
			WriteFileBytes( env_.Install() + "/basezvr/cgame_x86_64.so", ModuleTestEnv::ModuleBytes( clientGame ) );
		env_.Start();
		static bool netStarted;
		if( !netStarted ) {
			NET_Init();
			netStarted = true;
		}
		Netchan_Init();
		CM_Init();
		dedicated = Cvar_Get( "dedicated", "0", CVAR_NOSET );
		developer = Cvar_Get( "developer", "0", 0 );
		Com_SetServerState( 0 );
		for( const char *name : kCaptured )
			Cmd_AddCommand( name, Capture );
		ClCaptured().clear();
		// a fresh start of the clock per test, far from the last one
		ClClock() += 1000000;
		CL_SetMillisecondsSource( [] { return ClClock(); } );

		memset( &cls, 0, sizeof( cls ) );
		CL_Init();
		Cbuf_Execute();
		ClCaptured().clear();
		OpenServerSocket();
	}

	~ClTestEnv() {
		NET_CloseSocket( &server_ );
		CL_Shutdown();
		Cbuf_Execute();
		for( const char *name : kCaptured )
			Cmd_RemoveCommand( name );
		CL_SetMillisecondsSource( nullptr );
		CM_Shutdown();
		Netchan_Shutdown();
		dedicated = developer = nullptr;
	}

	ClTestEnv( const ClTestEnv & ) = delete;
	ClTestEnv &operator=( const ClTestEnv & ) = delete;

	ModuleTestEnv &Core() { return env_; }
	// Puts the capture in place of one of the client's own commands (until the client stops).
	static void CaptureCommand( const char *name ) {
		Cmd_RemoveCommand( name );
		Cmd_AddCommand( name, Capture );
	}
	static void Advance( unsigned int ms ) { ClClock() += ms; }

	// The address of the socket that plays the server.
	const netadr_t &ServerAddress() const { return serverAddress_; }
	socket_t &ServerSocket() { return server_; }

	// Puts the client in a state as if it had connected to the test's server over UDP.
	void ConnectTo( clstate_t state ) {
		if( cls.servername )
			Mem_Free( cls.servername );
		cls.servername = ZoneCopyString( "127.0.0.1" );
		cls.servertype = SOCKET_UDP;
		cls.serveraddress = serverAddress_;
		cls.socket = &cls.socket_udp;
		Netchan_Setup( &cls.netchan, &cls.socket_udp, &serverAddress_, Netchan_GamePort() );
		cls.state = state;
		Com_SetClientState( state );
	}

	// A connectionless packet as a sender would send it: -1 and the text.
	static void Connectionless( const socket_t *socket, const netadr_t &from, const std::string &text ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteLong( &msg, -1 );
		MSG_WriteData( &msg, text.data(), text.size() );
		CL_ConnectionlessPacket( socket, &from, &msg );
	}

	// What arrives at the server socket within timeoutMs (connectionless texts after the -1, or
	// whole sequenced packets).
	std::vector<std::string> Received( int timeoutMs = 300 ) {
		std::vector<std::string> packets;
		const auto start = std::chrono::steady_clock::now();
		static uint8_t data[MAX_MSGLEN];
		while( std::chrono::steady_clock::now() - start < std::chrono::milliseconds( timeoutMs ) ) {
			msg_t msg;
			MSG_Init( &msg, data, sizeof( data ) );
			netadr_t from;
			if( NET_GetPacket( &server_, &from, &msg ) != 1 ) {
				if( !packets.empty() )
					break;
				std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
				continue;
			}
			clientAddress_ = from;
			if( msg.cursize >= 4 && MSG_ReadLong( &msg ) == -1 )
				packets.emplace_back( (const char *)msg.data + 4, msg.cursize - 4 );
			else
				packets.emplace_back( (const char *)msg.data, msg.cursize );
		}
		return packets;
	}
	// The client's IPv4 socket as 127.0.0.1 and its port.
	static netadr_t ClientUdpAddress() {
		netadr_t address;
		NET_StringToAddress( "127.0.0.1", &address );
		struct sockaddr_in sa;
		socklen_t len = sizeof( sa );
		if( getsockname( cls.socket_udp.handle, (struct sockaddr *)&sa, &len ) == 0 )
			NET_SetAddressPort( &address, ntohs( sa.sin_port ) );
		return address;
	}
	// The client's address as the server socket saw it last.
	const netadr_t &ClientAddress() const { return clientAddress_; }

	// Runs the command buffer and returns the captured commands since the last call.
	static std::vector<ClCommand> TakeCaptured() {
		Cbuf_Execute();
		std::vector<ClCommand> out = ClCaptured();
		ClCaptured().clear();
		return out;
	}

	// The reliable command slots from the first unacknowledged one on.
	static std::vector<std::string> QueuedCommands() {
		std::vector<std::string> out;
		for( unsigned int i = cls.reliable_acknowledge + 1; i <= cls.reliable_sequence; i++ )
			out.emplace_back( cls.reliable_commands[i & ( CL_MAX_RELIABLE_COMMANDS - 1 )] );
		return out;
	}

private:
	static void Capture() {
		ClCommand words;
		for( int i = 0; i < Cmd_Argc(); i++ )
			words.emplace_back( Cmd_Argv( i ) );
		ClCaptured().push_back( words );
	}

	void OpenServerSocket() {
		NET_StringToAddress( "127.0.0.1", &serverAddress_ );
		NET_SetAddressPort( &serverAddress_, 0 );
		NET_OpenSocket( &server_, SOCKET_UDP, &serverAddress_, true );
		// the port the system chose
		serverAddress_ = server_.address;
		struct sockaddr_in sa;
		socklen_t len = sizeof( sa );
		if( getsockname( server_.handle, (struct sockaddr *)&sa, &len ) == 0 )
			NET_SetAddressPort( &serverAddress_, ntohs( sa.sin_port ) );
	}

	ModuleTestEnv env_;
	socket_t server_ = {};
	netadr_t serverAddress_ = {};
	netadr_t clientAddress_ = {};
};

// Runs f and returns the text of the drop error it raised ("" for none), finishing the drop as
// the frame does.
template<typename F>
std::string ClDropError( F f ) {
	try {
		f();
	} catch( const ComDropError &e ) {
		const std::string text = e.what();
		Com_FinishDropError();
		return text;
	}
	return "";
}

}  // namespace testsupport
