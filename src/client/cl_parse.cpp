// Reading one sequenced server message (or demo record): the opcodes of protocol 15 and the
// server's text commands.
#include "client/cl_local.h"

// A forced reconnect from a demo would leave the playback for the recorded server.
static void CL_ServerForceReconnect( void ) {
	if( cls.demo.playing )
		return;
	CL_Reconnect_f();
}

struct svcmd_t {
	const char *name;
	void ( *func )( void );
};

static const svcmd_t svcmds[] = {
	{ "forcereconnect", CL_ServerForceReconnect },
	{ "reconnect", CL_ServerReconnect_f },
	{ "changing", CL_Changing_f },
	{ "precache", CL_Precache_f },
	{ "cmd", CL_ForwardToServer_f },
	{ "cs", CL_ParseConfigstringCommand },
	{ "disconnect", CL_ServerDisconnect_f },
	{ "initdownload", CL_InitDownload_f },
	{ "multiview", CL_Multiview_f },
	{ "cvarinfo", CL_CvarInfoRequest_f },
	{ nullptr, nullptr },
};

void CL_ParseServerCommand( msg_t *msg ) {
	char text[MAX_MSG_STRING_CHARS];
	Q_strncpyz( text, MSG_ReadString( msg ), sizeof( text ) );
	Cmd_TokenizeString( text );

	if( cl_debug_serverCmd->integer && ( cls.state < CLSTATE_ACTIVE || cls.demo.playing ) )
		Com_Printf( "CL_ParseServerCommand: \"%s\"\n", text );

	const char *name = Cmd_Argv( 0 );
	for( const svcmd_t *cmd = svcmds; cmd->name; cmd++ ) {
		if( !strcmp( name, cmd->name ) ) {
			cmd->func();
			return;
		}
	}
	Com_Printf( "Unknown server command: %s\n", name );
}

static void SHOWNET( msg_t *msg, const char *s ) {
	_SHOWNET( msg, s, cl_shownet->integer );
}

static void CL_ParseNumberedServerCommand( msg_t *msg ) {
	if( !cls.reliable ) {
		const int cmdNum = MSG_ReadLong( msg );
		if( cmdNum < 0 )
			Com_Error( ERR_DROP, "CL_ParseServerMessage: Invalid cmdNum value received: %i\n", cmdNum );
		if( cmdNum <= cls.last_executed_server_command ) {
			MSG_ReadString( msg );   // a repeat the server sent before our acknowledge arrived
			return;
		}
		cls.last_executed_server_command = cmdNum;
	}
	CL_ParseServerCommand( msg );
}

// Acknowledges are taken only between the last one and what was sent: an older one is a late
// packet, a newer one acknowledges what was never sent.
static void CL_ParseClientAcknowledge( msg_t *msg ) {
	if( cls.reliable )
		Com_Error( ERR_DROP, "CL_ParseServerMessage: clack message for reliable client\n" );
	const unsigned int reliableAck = (unsigned int)MSG_ReadLong( msg );
	const int ucmdAck = MSG_ReadLong( msg );
	if( msg->readcount > msg->cursize )
		return;   // reported by the loop
	if( cl_debug_serverCmd->integer & 4 )
		Com_Printf( "svc_clcack:reliable cmd ack:%i ucmdack:%i\n", (int)reliableAck, ucmdAck );
	// a demo holds the recorder's acknowledges: they answer nothing this client sent
	if( cls.demo.playing )
		return;
	if( reliableAck > cls.reliable_sent || ucmdAck > cls.ucmd_sent )
		Com_Error( ERR_DROP, "CL_ParseServerMessage: acknowledge of commands never sent (%u > %u or %i > %i)",
			reliableAck, cls.reliable_sent, ucmdAck, cls.ucmd_sent );
	if( reliableAck > cls.reliable_acknowledge )
		cls.reliable_acknowledge = reliableAck;
	if( ucmdAck > cls.ucmd_acknowledged )
		cls.ucmd_acknowledged = ucmdAck;
}

static void CL_SkipExtension( msg_t *msg ) {
	MSG_ReadByte( msg );
	MSG_ReadByte( msg );
	const size_t length = (size_t)(uint16_t)MSG_ReadShort( msg );
	if( msg->readcount > msg->cursize || !MSG_SkipData( msg, length ) )
		Com_Error( ERR_DROP, "CL_ParseServerMessage: Illegible server message" );
}

// False when the rest of the message is to be left unread.
static bool CL_ParseOpcode( msg_t *msg, int cmd ) {
	switch( cmd ) {
	case svc_nop:
		break;
	case svc_servercmd:
		CL_ParseNumberedServerCommand( msg );
		break;
	case svc_serverdata:
		if( cls.state != CLSTATE_HANDSHAKE )
			return false;
		Cbuf_Execute();
		if( cls.state != CLSTATE_HANDSHAKE )
			return false;   // the buffer ended or restarted the connection
		CL_ParseServerData( msg );
		break;
	case svc_spawnbaseline:
		CL_ParseBaseline( msg );
		break;
	case svc_download:
		CL_ParseDownload( msg );
		break;
	case svc_frame:
		CL_ParseFrame( msg );
		break;
	case svc_servercs:
		CL_ParseServerCommand( msg );
		break;
	case svc_clcack:
		CL_ParseClientAcknowledge( msg );
		break;
	case svc_demoinfo:
		CL_ParseDemoInfo( msg );
		break;
	case svc_extension:
		CL_SkipExtension( msg );
		break;
	case svc_playerinfo:
	case svc_packetentities:
	case svc_match:
		Com_Error( ERR_DROP, "Out of place frame data" );
	default:
		Com_Error( ERR_DROP, "CL_ParseServerMessage: Illegible server message" );
	}
	return true;
}

static void CL_TraceOpcode( msg_t *msg, int cmd ) {
	const bool named = cmd >= 0 && cmd < SVC_NUM_OPCODES;
	if( cl_debug_serverCmd->integer & 4 ) {
		Com_Printf( "%3i:CMD %i %s\n", (int)msg->readcount - 1, cmd,
			cmd == -1 ? "EOF" : named ? svc_strings[cmd] : "bad" );
	}
	if( cmd == -1 || cl_shownet->integer < 2 )
		return;
	if( named )
		SHOWNET( msg, svc_strings[cmd] );
	else
		Com_Printf( "%3i:BAD CMD %i\n", (int)msg->readcount - 1, cmd );
}

void CL_ParseServerMessage( msg_t *msg ) {
	if( cl_shownet->integer == 1 )
		Com_Printf( "%i ", (int)msg->cursize );
	else if( cl_shownet->integer >= 2 )
		Com_Printf( "------------------\n" );

	// A command may end the connection (or the client) while the message is read; what is left
	// belongs to a connection that no longer exists.
	while( 1 ) {
		if( msg->readcount > msg->cursize )
			Com_Error( ERR_DROP, "CL_ParseServerMessage: Bad server message" );
		const int cmd = MSG_ReadByte( msg );
		CL_TraceOpcode( msg, cmd );
		if( cmd == -1 ) {
			SHOWNET( msg, "END OF MESSAGE" );
			break;
		}
		if( !CL_ParseOpcode( msg, cmd ) )
			return;
		if( cls.state < CLSTATE_HANDSHAKE )
			return;
	}

	CL_AddNetgraph();
	if( cls.demo.recording && !cls.demo.waiting )
		CL_WriteDemoMessage( msg );
}
