// From an address to a connection request: the "connect" command with its link forms, the
// challenge resends, the connect packet, the automatic connection to a server in this process,
// the three kinds of reconnect, the "next" command and the address prints.
#include "client/cl_local.h"
#include "qcommon/net/demo.h"

#include <strings.h>

// The command line that runs after the next disconnect.
static char cl_NextString[MAX_STRING_CHARS];

// A password that came with a link belongs to that server only.
static bool cl_linkPasswordSet;
static netadr_t cl_linkPasswordAddress;

constexpr size_t CL_LINK_PART_CHARS = 64;   // password and auto-watch name, terminator included

// Strips the link scheme, the longer one first.
static const char *CL_StripLinkScheme( const char *text ) {
	if( !strncasecmp( text, APP_URI_PROTO_SCHEME, strlen( APP_URI_PROTO_SCHEME ) ) )
		return text + strlen( APP_URI_PROTO_SCHEME );
	if( !strncasecmp( text, APP_URI_SCHEME, strlen( APP_URI_SCHEME ) ) )
		return text + strlen( APP_URI_SCHEME );
	return text;
}

static bool CL_IsDemoLink( const char *text ) {
	const char *ext = COM_FileExtension( text );
	return ext && !strcasecmp( ext, DEMO_EXTENSION );
}

void CL_Connect_Cmd_f( socket_type_t socketType ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "Usage: %s <server>\n", Cmd_Argv( 0 ) );
		return;
	}

	char *copy = TempCopyString( Cmd_Argv( 1 ) );
	char *server = (char *)CL_StripLinkScheme( copy );

	if( CL_IsDemoLink( server ) ) {
		if( !strncasecmp( server, "http://", 7 ) )
			server += 7;
		Cbuf_ExecuteText( EXEC_NOW, va( "demo %s%s", "http://", server ) );
		Mem_Free( copy );
		return;
	}

	char password[CL_LINK_PART_CHARS] = "";
	bool hasPassword = false;
	if( char *at = strrchr( server, '@' ) ) {
		*at = 0;
		Q_strncpyz( password, server, sizeof( password ) );
		hasPassword = true;
		server = at + 1;
	}
	char autowatch[CL_LINK_PART_CHARS] = "";
	if( char *hash = strrchr( server, '#' ) ) {
		*hash = 0;
		Q_strncpyz( autowatch, COM_RemoveColorTokens( hash + 1 ), sizeof( autowatch ) );
	}
	// the whole path of a link goes, however many parts it has
	if( char *slash = strchr( server, '/' ) )
		*slash = 0;

	if( hasPassword )
		Cvar_Set( "password", password );
	Cvar_ForceSet( "autowatch", autowatch );

	netadr_t address;
	if( !NET_StringToAddress( server, &address ) ) {
		Com_Printf( "Bad server address\n" );
		Mem_Free( copy );
		return;
	}
	if( hasPassword ) {
		cl_linkPasswordSet = true;
		cl_linkPasswordAddress = address;
		if( !NET_GetAddressPort( &cl_linkPasswordAddress ) )
			NET_SetAddressPort( &cl_linkPasswordAddress, CL_SERVER_PORT );
	}

	CL_MM_WaitForLogin();

	char *name = TempCopyString( server );
	Mem_Free( copy );
	CL_Connect( name, address.type == NETADDR_LOOPBACK ? SOCKET_LOOPBACK : socketType, &address );
	Mem_Free( name );
}

void CL_Connect_f( void ) {
	CL_Connect_Cmd_f( SOCKET_UDP );
}

static void CL_OpenLoopbackSocket( const char *failure ) {
	if( cls.socket_loopback.open )
		return;
	netadr_t address;
	NET_InitAddress( &address, NETADDR_LOOPBACK );
	if( !NET_OpenSocket( &cls.socket_loopback, SOCKET_LOOPBACK, &address, false ) )
		Com_Error( ERR_FATAL, failure, NET_ErrorString() );
}

static void CL_SetServerName( const char *name ) {
	char *copy = ZoneCopyString( name );   // name may be the old one
	if( cls.servername )
		Mem_Free( cls.servername );
	cls.servername = copy;
}

void CL_Connect( const char *servername, socket_type_t type, const netadr_t *address ) {
	netadr_t serveraddress = *address;   // the caller's may live in what the disconnect clears
	char *name = TempCopyString( servername );
	CL_Disconnect( nullptr );

	switch( type ) {
	case SOCKET_LOOPBACK:
		CL_OpenLoopbackSocket( "Couldn't open the loopback socket: %s\n" );
		cls.socket = &cls.socket_loopback;
		break;
	case SOCKET_UDP:
		cls.socket = serveraddress.type == NETADDR_IPV6 ? &cls.socket_udp6 : &cls.socket_udp;
		break;
	default:
		assert( !"CL_Connect: bad socket type" );
		break;
	}

	cls.reliable = false;
	cls.servertype = type;
	if( !NET_GetAddressPort( &serveraddress ) )
		NET_SetAddressPort( &serveraddress, CL_SERVER_PORT );
	cls.serveraddress = serveraddress;

	// a password from a link goes only to the server of that link
	if( cl_linkPasswordSet && !NET_CompareAddress( &cls.serveraddress, &cl_linkPasswordAddress ) ) {
		cl_linkPasswordSet = false;
		Cvar_Set( "password", "" );
	}

	CL_SetServerName( name );
	Mem_Free( name );
	CL_ClearConfigstrings();

	CL_SetClientState( CL_MM_Initialized() && CL_MM_Connect( &cls.serveraddress ) ? CLSTATE_GETTICKET
		: CLSTATE_CONNECTING );

	cls.connect_time = (unsigned int)-99999;   // the first request goes out at once
	cls.connect_count = 0;
	cls.rejected = false;
	cls.last_packet_received_time = cls.realtime;
	cls.mv = false;
}

void CL_CheckForResend( void ) {
	const unsigned int now = CL_Milliseconds();

	if( cls.state == CLSTATE_DISCONNECTED && Com_ServerState() ) {
		CL_SetClientState( CLSTATE_CONNECTING );
		CL_SetServerName( "localhost" );
		cls.servertype = SOCKET_LOOPBACK;
		NET_InitAddress( &cls.serveraddress, NETADDR_LOOPBACK );
		CL_OpenLoopbackSocket( "Couldn't open the loopback socket\n" );
		cls.socket = &cls.socket_loopback;
		cls.connect_time = (unsigned int)-99999;
		cls.connect_count = 0;
	}

	if( cls.state != CLSTATE_CONNECTING || now - cls.connect_time < CL_CHALLENGE_RESEND_MSEC )
		return;
	cls.connect_count++;
	cls.connect_time = now;
	Com_Printf( "Connecting to %s...\n", cls.servername );
	Netchan_OutOfBandPrint( cls.socket, &cls.serveraddress, "getchallenge\n" );
}

void CL_SendConnectPacket( void ) {
	userinfo_modified = false;   // the packet carries the whole userinfo
	const bool ticket = CL_MM_Initialized() && cls.mm_ticket;
	Com_DPrintf( "CL_MM_Initialized: %d, cls.mm_ticket: %u\n", CL_MM_Initialized() ? 1 : 0, cls.mm_ticket );
	if( ticket )
		Netchan_OutOfBandPrint( cls.socket, &cls.serveraddress, "connect %i %i %i \"%s\" %i %u\n", APP_PROTOCOL_VERSION,
			Netchan_GamePort(), cls.challenge, Cvar_Userinfo(), 0, cls.mm_ticket );
	else
		Netchan_OutOfBandPrint( cls.socket, &cls.serveraddress, "connect %i %i %i \"%s\" %i\n", APP_PROTOCOL_VERSION,
			Netchan_GamePort(), cls.challenge, Cvar_Userinfo(), 0 );
}

void CL_Reconnect_f( void ) {
	if( !cls.servername ) {
		Com_Printf( "Can't reconnect, never connected\n" );
		return;
	}
	char *name = TempCopyString( cls.servername );
	const socket_type_t type = cls.servertype;
	const netadr_t address = cls.serveraddress;
	CL_Disconnect( nullptr );
	CL_Connect( name, type, &address );
	Mem_Free( name );
}

void CL_ServerReconnect_f( void ) {
	if( cls.demo.playing )
		return;
	if( CL_DownloadActive() ) {
		cls.download.pending_reconnect = true;   // the download's end runs it
		return;
	}
	if( cls.state <= CLSTATE_HANDSHAKE ) {
		Com_Printf( "Error: CL_ServerReconnect_f while not connected\n" );
		return;
	}
	if( cls.demo.recording )
		CL_Stop_f();
	cls.connect_count = 0;
	cls.rejected = false;
	CL_SoundModule_StopAllSounds();
	Com_Printf( "Reconnecting...\n" );
	cls.connect_time = CL_Milliseconds() - 1500;
	CL_ClearConfigstrings();
	// the channel stays; the server sends the game state again
	CL_SetClientState( CLSTATE_HANDSHAKE );
	CL_AddReliableCommand( "new" );
}

void CL_Changing_f( void ) {
	if( CL_DownloadActive() )
		return;
	if( cls.demo.recording )
		CL_Stop_f();
	Com_Printf( "CL:Changing\n" );
	CL_ClearConfigstrings();
	CL_SetClientState( CLSTATE_CONNECTED );
}

void CL_SetNext_f( void ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "USAGE: next <commands>\n" );
		return;
	}
	Q_strncpyz( cl_NextString, Cmd_Args(), sizeof( cl_NextString ) );
	Com_Printf( "NEXT: %s\n", cl_NextString );
}

void CL_ExecuteNext( void ) {
	if( !cl_NextString[0] )
		return;
	Cbuf_AddText( cl_NextString );
	Cbuf_AddText( "\n" );
	cl_NextString[0] = 0;
}

void CL_ShowIP_f( void ) {
	NET_ShowIP();
}

void CL_ShowServerIP_f( void ) {
	if( cls.state != CLSTATE_CONNECTED && cls.state != CLSTATE_ACTIVE ) {
		Com_Printf( "Not connected to a server\n" );
		return;
	}
	Com_Printf( "Connected to server:\n" );
	Com_Printf( "Name: %s\n", cls.servername );
	Com_Printf( "Address: %s\n", NET_AddressToString( &cls.serveraddress ) );
}
