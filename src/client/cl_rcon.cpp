// The remote console: "rcon" sends a command with the server's password to the server of the
// connection or to rcon_address; the answer comes back as "print" packets.
#include "client/cl_local.h"

constexpr size_t CL_RCON_PACKET_CHARS = 1024;

// The address of rcon_address, parsed again when it changed; false when it does not parse.
static bool CL_RconAddress( void ) {
	if( !cl_rcon_address->modified )
		return cls.rconaddress.type != NETADDR_NOTRANSMIT;
	if( !NET_StringToAddress( cl_rcon_address->string, &cls.rconaddress ) ) {
		Com_Printf( "Bad rcon_address.\n" );
		return false;
	}
	if( !NET_GetAddressPort( &cls.rconaddress ) )
		NET_SetAddressPort( &cls.rconaddress, CL_SERVER_PORT );
	cl_rcon_address->modified = false;
	return true;
}

void CL_Rcon_f( void ) {
	if( cls.demo.playing )
		return;
	const char *password = cl_rcon_password->string;
	if( !password[0] ) {
		Com_Printf( "You must set 'rcon_password' before issuing an rcon command.\n" );
		return;
	}
	if( strlen( password ) + strlen( Cmd_Args() ) + 16 >= CL_RCON_PACKET_CHARS ) {
		Com_Printf( "Length of password + command exceeds maximum allowed length.\n" );
		return;
	}

	char message[CL_RCON_PACKET_CHARS];
	message[0] = message[1] = message[2] = message[3] = (char)0xFF;
	message[4] = 0;
	Q_strncatz( message, "rcon ", sizeof( message ) );
	Q_strncatz( message, password, sizeof( message ) );
	Q_strncatz( message, " ", sizeof( message ) );
	for( int i = 1; i < Cmd_Argc(); i++ ) {
		Q_strncatz( message, "\"", sizeof( message ) );
		Q_strncatz( message, Cmd_Argv( i ), sizeof( message ) );
		Q_strncatz( message, "\" ", sizeof( message ) );
	}

	// A set rcon_address wins even while connected: the password is for that server, and must
	// not go to whatever server the player happens to be on.
	const socket_t *socket;
	const netadr_t *address;
	if( cl_rcon_address->string[0] ) {
		if( !CL_RconAddress() )
			return;
		address = &cls.rconaddress;
		socket = address->type == NETADDR_IPV6 ? &cls.socket_udp6 : &cls.socket_udp;
	} else if( cls.state >= CLSTATE_CONNECTED && cls.netchan.socket ) {
		address = &cls.netchan.remoteAddress;
		socket = cls.netchan.socket;
	} else {
		Com_Printf( "You must be connected, or set the 'rcon_address' cvar to issue rcon commands\n" );
		return;
	}
	if( !socket->open || !NET_SendPacket( socket, message, strlen( message ) + 1, address ) )
		Com_Printf( "CL_Rcon_f: couldn't send to %s: %s\n", NET_AddressToString( address ), NET_ErrorString() );
}
