// Connectionless packets: the server's answers to the handshake, rejects, remote prints, the
// listen server's commands and the answers the client gives to pings and echoes.
#include "client/cl_local.h"

#include <strings.h>

// Answers to "ping" and "echo" go back to any sender, so a forged sender could aim them at a
// third host: each host gets a few per second, and all hosts together a few more.
constexpr int CL_ANSWER_HOSTS = 32;
constexpr unsigned int CL_ANSWER_PERIOD_MSEC = 1000;
constexpr int CL_ANSWERS_PER_HOST = 5;
constexpr int CL_ANSWERS_TOTAL = 50;

struct cl_answer_host_t {
	netadr_t address;
	unsigned int periodStart;
	int count;
	bool used;
};

static bool CL_AnswerAllowed( const netadr_t *address ) {
	static cl_answer_host_t hosts[CL_ANSWER_HOSTS];
	static unsigned int totalStart;
	static int total;
	const unsigned int now = CL_Milliseconds();

	if( now - totalStart >= CL_ANSWER_PERIOD_MSEC ) {
		totalStart = now;
		total = 0;
	}
	cl_answer_host_t *host = nullptr, *oldest = &hosts[0];
	for( cl_answer_host_t &h : hosts ) {
		if( h.used && NET_CompareBaseAddress( &h.address, address ) ) {
			host = &h;
			break;
		}
		if( !h.used || ( oldest->used && h.periodStart < oldest->periodStart ) )
			oldest = &h;
	}
	if( !host ) {
		host = oldest;
		host->used = true;
		host->address = *address;
		host->periodStart = now;
		host->count = 0;
	}
	if( now - host->periodStart >= CL_ANSWER_PERIOD_MSEC ) {
		host->periodStart = now;
		host->count = 0;
	}
	if( host->count >= CL_ANSWERS_PER_HOST || total >= CL_ANSWERS_TOTAL )
		return false;
	host->count++;
	total++;
	return true;
}

// "Was <sender> should have been <server>", in two prints: the address text is one static buffer.
static void CL_PrintWrongSender( const netadr_t *address ) {
	Com_Printf( "Was %s", NET_AddressToString( address ) );
	Com_Printf( " should have been %s\n", NET_AddressToString( &cls.serveraddress ) );
}

static bool CL_FromServer( const netadr_t *address ) {
	return NET_CompareAddress( address, &cls.serveraddress );
}

static void CL_ClientConnectPacket( const socket_t *socket, const netadr_t *address ) {
	if( cls.state == CLSTATE_CONNECTED ) {
		Com_Printf( "Dup connect received.  Ignored.\n" );
		return;
	}
	if( cls.state != CLSTATE_CONNECTING ) {
		Com_Printf( "client_connect packet while not connecting.  Ignored.\n" );
		return;
	}
	if( !CL_FromServer( address ) ) {
		Com_Printf( "client_connect from a different address.  Ignored.\n" );
		CL_PrintWrongSender( address );
		return;
	}
	cls.rejected = false;
	Netchan_Setup( &cls.netchan, socket, address, Netchan_GamePort() );
	CL_ClearConfigstrings();
	CL_SetClientState( CLSTATE_HANDSHAKE );
	// the answer counts as the first packet of the channel: a server that goes silent in the
	// handshake times out
	CL_NotePacketReceived();
	CL_AddReliableCommand( "new" );
}

static void CL_Reject( msg_t *msg ) {
	cls.rejected = true;
	cls.rejecttype = atoi( MSG_ReadStringLine( msg ) );
	if( cls.rejecttype < 0 || cls.rejecttype >= DROP_TYPE_TOTAL )
		cls.rejecttype = DROP_TYPE_GENERAL;
	const int flags = atoi( MSG_ReadStringLine( msg ) );
	Q_strncpyz( cls.rejectmessage, MSG_ReadStringLine( msg ), sizeof( cls.rejectmessage ) );
	// a text that fills the field was cut: its end says so
	const size_t len = strlen( cls.rejectmessage );
	if( len == sizeof( cls.rejectmessage ) - 1 )
		memcpy( cls.rejectmessage + len - 3, "...", 3 );

	Com_Printf( "Connection refused: %s\n", cls.rejectmessage );
	if( flags & DROP_FLAG_AUTORECONNECT ) {
		// the challenge requests go on; the connect screen shows the text
		Com_Printf( "Automatic reconnecting allowed.\n" );
		return;
	}
	Com_Printf( "Automatic reconnecting not allowed.\n" );
	CL_Disconnect( nullptr );
	CL_ConnectFailedMenu( 0, cls.rejecttype, cls.rejectmessage );
}

static void CL_RejectPacket( const netadr_t *address, msg_t *msg ) {
	if( cls.state != CLSTATE_CONNECTING ) {
		Com_Printf( "reject packet while not connecting, ignored\n" );
		return;
	}
	if( !CL_FromServer( address ) ) {
		Com_Printf( "reject from a different address, ignored\n" );
		CL_PrintWrongSender( address );
		return;
	}
	CL_Reject( msg );
}

static void CL_ChallengePacket( const netadr_t *address ) {
	if( cls.state != CLSTATE_CONNECTING ) {
		Com_Printf( "challenge packet while not connecting, ignored\n" );
		return;
	}
	if( !CL_FromServer( address ) ) {
		Com_Printf( "challenge from a different address, ignored\n" );
		CL_PrintWrongSender( address );
		return;
	}
	cls.challenge = atoi( Cmd_Argv( 1 ) );
	cls.connect_time = CL_Milliseconds();
	CL_SendConnectPacket();
}

// Only the listen server in this process may run commands here: any local user can send a UDP
// packet from 127.0.0.1.
static void CL_CommandPacket( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	if( socket->type != SOCKET_LOOPBACK || address->type != NETADDR_LOOPBACK ) {
		Com_Printf( "Command packet from remote host, ignored\n" );
		return;
	}
	Sys_AppActivate();
	Cbuf_AddText( MSG_ReadString( msg ) );
	Cbuf_AddText( "\n" );
}

static void CL_PrintPacket( const netadr_t *address, msg_t *msg ) {
	const bool fromServer = cls.state > CLSTATE_DISCONNECTED && CL_FromServer( address );
	const bool fromRcon = cl_rcon_address->string[0] && NET_CompareAddress( address, &cls.rconaddress );
	if( !fromServer && !fromRcon ) {
		Com_Printf( "Print packet from unknown host, ignored\n" );
		return;
	}
	Com_Printf( "%s", MSG_ReadString( msg ) );
}

static void CL_AnswerPacket( const socket_t *socket, const netadr_t *address, const char *text ) {
	if( !CL_AnswerAllowed( address ) ) {
		Com_DPrintf( "%s: too many requests, not answered\n", NET_AddressToString( address ) );
		return;
	}
	Netchan_OutOfBandPrint( socket, address, "%s", text );
}

static bool CL_BrowserReply( const socket_t *socket, const netadr_t *address, msg_t *msg, const char *c ) {
	if( !strcmp( c, "info" ) )
		CL_ParseStatusMessage( socket, address, msg );
	else if( !strcmp( c, "infoResponse" ) )
		CL_ParseGetInfoResponse( socket, address, msg );
	else if( !strcmp( c, "statusResponse" ) )
		CL_ParseGetStatusResponse( socket, address, msg );
	else
		return false;
	return true;
}

void CL_ConnectionlessPacket( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	MSG_BeginReading( msg );
	MSG_ReadLong( msg );   // -1

	char line[MAX_MSG_STRING_CHARS];
	Q_strncpyz( line, MSG_ReadStringLine( msg ), sizeof( line ) );

	if( !strncmp( line, "getserversResponse\\", 19 ) || !strncmp( line, "getserversExtResponse", 21 ) ) {
		const bool extended = line[10] == 'E';
		Com_DPrintf( "%s: %s\n", NET_AddressToString( address ), extended ? "getserversExtResponse" : "getserversResponse" );
		CL_ParseGetServersResponse( socket, address, msg, extended );
		return;
	}

	Cmd_TokenizeString( line );
	char c[MAX_TOKEN_CHARS];
	Q_strncpyz( c, Cmd_Argv( 0 ), sizeof( c ) );
	Com_DPrintf( "%s: %s\n", NET_AddressToString( address ), line );

	if( CL_BrowserReply( socket, address, msg, c ) )
		return;

	if( cls.demo.playing ) {
		Com_DPrintf( "Received connectionless cmd \"%s\" from %s while playing a demo\n", c, NET_AddressToString( address ) );
		return;
	}

	if( !strcmp( c, "client_connect" ) )
		CL_ClientConnectPacket( socket, address );
	else if( !strcmp( c, "reject" ) )
		CL_RejectPacket( address, msg );
	else if( !strcmp( c, "cmd" ) )
		CL_CommandPacket( socket, address, msg );
	else if( !strcmp( c, "print" ) )
		CL_PrintPacket( address, msg );
	else if( !strcmp( c, "ping" ) )
		CL_AnswerPacket( socket, address, va( "ack %s", Cmd_Args() ) );
	else if( !strcmp( c, "ack" ) )
		;
	else if( !strcmp( c, "challenge" ) )
		CL_ChallengePacket( address );
	else if( !strcmp( c, "echo" ) )
		CL_AnswerPacket( socket, address, Cmd_Argv( 1 ) );
	else
		Com_Printf( "Unknown connectionless packet from %s\n%s\n", NET_AddressToString( address ), c );
}
