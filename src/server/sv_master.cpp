// The master servers a public server announces itself to, and the heartbeat schedule.
// The list is built once per process start from the latched "masterservers" cvar.
#include "server/server.h"

// Builds a table of addresses from one cvar and sends every filled slot a short out-of-band packet
// at a fixed interval. SV_InitMaster clears the table, hands the cvar's tokens one by one to
// SV_AddMaster_f and, on a public server, starts the countdown that SV_MasterHeartbeat then runs
// down. Adding and sending both recognise a free slot by its NETADDR_NOTRANSMIT type.
constexpr int HEARTBEAT_MSEC = 300000;
constexpr unsigned short PORT_MASTER = 27950;

static netadr_t master_adr[MAX_MASTERS];

void SV_AddMaster_f( const char *address ) {
	if( !address || !address[0] )
		return;
	if( !sv_public->integer ) {
		Com_Printf( "'SV_AddMaster_f' Only public servers use masters.\n" );
		return;
	}

	for( int i = 0; i < MAX_MASTERS; i++ ) {
		if( master_adr[i].type != NETADDR_NOTRANSMIT )
			continue;
		if( !NET_StringToAddress( address, &master_adr[i] ) ) {
			Com_Printf( "'SV_AddMaster_f' Bad Master server address: %s\n", address );
			// A failed parse may leave the slot partly written. Zeroing it makes it free again,
			// which relies on NETADDR_NOTRANSMIT being the zero value.
			memset( &master_adr[i], 0, sizeof( master_adr[i] ) );
			return;
		}
		if( NET_GetAddressPort( &master_adr[i] ) == 0 )
			NET_SetAddressPort( &master_adr[i], PORT_MASTER );
		Com_Printf( "Added new master server #%i at %s\n", i, NET_AddressToString( &master_adr[i] ) );
		return;
	}

	Com_Printf( "'SV_AddMaster_f' List of master servers is already full\n" );
}

void SV_InitMaster( void ) {
	memset( master_adr, 0, sizeof( master_adr ) );
	if( !sv_public->integer )
		return;

	// No public infrastructure exists for this system: without a list there is nothing to do.
	if( !sv_masterservers->string[0] )
		Com_Printf( "No master servers set (masterservers is empty): the server is not announced\n" );

	const char *text = sv_masterservers->string;
	while( text ) {
		char token[MAX_TOKEN_CHARS];
		Q_strncpyz( token, COM_ParseExt2( &text, true, true ), sizeof( token ) );
		if( !token[0] )
			break;
		SV_AddMaster_f( token );
	}

	svc.nextHeartbeat = HEARTBEAT_MSEC;
}

void SV_MasterHeartbeat( void ) {
	// The countdown is in milliseconds: at 50 per call, 300000 lasts 6000 calls, or five minutes.
	// It restarts on a server that is not public too, but nothing is sent.
	svc.nextHeartbeat -= (int)svc.snapFrameTime;
	if( svc.nextHeartbeat > 0 )
		return;
	svc.nextHeartbeat = HEARTBEAT_MSEC;

	if( !sv_public->integer )
		return;

	for( int i = 0; i < MAX_MASTERS; i++ ) {
		const netadr_t *adr = &master_adr[i];
		if( adr->type == NETADDR_NOTRANSMIT )
			continue;
		if( sv_dedicated->integer )
			Com_Printf( "Sending heartbeat to %s\n", NET_AddressToString( adr ) );
		const socket_t *socket = adr->type == NETADDR_IPV6 ? &svs.socket_udp6 : &svs.socket_udp;
		Netchan_OutOfBandPrint( socket, adr, "heartbeat DarkPlaces\n" );
	}
}
