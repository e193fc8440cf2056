// What the client sends on its channel: acknowledgements, the ring of reliable commands and the
// user commands, at the handshake's interval or the packet rate.
#include "client/cl_local.h"

#include <cmath>

// Before the active state the client answers at most this often.
constexpr unsigned int CL_HANDSHAKE_SEND_MSEC = 100;
constexpr float CL_MULTIVIEW_PACKET_MSEC = 500.0f;
constexpr int CL_MIN_PPS = 20, CL_MAX_PPS = 62;
// the server's channel lets the client's sequence run ahead in a silence at this rate at most
static_assert( 1000 / CL_MAX_PPS >= (int)NETCHAN_CLIENT_MSEC_PER_SEQUENCE,
	"packets faster than the server's channel allows" );
// A reliable command on the wire: opcode, number, the text and its terminator.
constexpr size_t CL_RELIABLE_COMMAND_OVERHEAD = 1 + 4 + 1;
// Messages longer than this are worth compressing.
constexpr size_t CL_COMPRESS_MIN_BYTES = 60;

bool CL_ReliableRoom( void ) {
	return cls.reliable_sequence - cls.reliable_acknowledge < (unsigned int)CL_MAX_RELIABLE_COMMANDS;
}

void CL_AddReliableCommand( const char *cmd ) {
	if( !cmd || !cmd[0] )
		return;
	if( !CL_ReliableRoom() ) {
		cls.reliable_acknowledge = cls.reliable_sequence;
		Com_Error( ERR_DROP, "Client command overflow %i %i", (int)cls.reliable_acknowledge, (int)cls.reliable_sequence );
	}
	cls.reliable_sequence++;
	Q_strncpyz( cls.reliable_commands[cls.reliable_sequence & ( CL_MAX_RELIABLE_COMMANDS - 1 )], cmd,
		CL_MAX_RELIABLE_CHARS );
}

void CL_UpdateClientCommandsToServer( msg_t *msg ) {
	unsigned int last = cls.reliable_sequence;
	for( unsigned int i = cls.reliable_acknowledge + 1; i <= cls.reliable_sequence; i++ ) {
		const char *text = cls.reliable_commands[i & ( CL_MAX_RELIABLE_COMMANDS - 1 )];
		if( !text[0] )
			continue;
		// what does not fit waits for the next packet; the server acknowledges in order
		if( msg->cursize + strlen( text ) + CL_RELIABLE_COMMAND_OVERHEAD > msg->maxsize ) {
			last = i - 1;
			break;
		}
		MSG_WriteByte( msg, clc_clientcommand );
		if( !cls.reliable )
			MSG_WriteLong( msg, (int)i );
		MSG_WriteString( msg, text );
	}
	cls.reliable_sent = last;
	if( cls.reliable )
		cls.reliable_acknowledge = cls.reliable_sent;
}

void CL_ForwardToServer_f( void ) {
	if( cls.demo.playing )
		return;
	if( cls.state != CLSTATE_CONNECTED && cls.state != CLSTATE_ACTIVE ) {
		Com_Printf( "Can't \"%s\", not connected\n", Cmd_Argv( 0 ) );
		return;
	}
	if( Cmd_Argc() > 1 )
		CL_AddReliableCommand( Cmd_Args() );
}

float CL_PacketIntervalMsec( float pps, bool multiview, unsigned int snapFrameTime ) {
	if( multiview )
		return CL_MULTIVIEW_PACKET_MSEC;
	float interval = 1000.0f / pps;
	// never less often than the server sends snapshots, never faster than a server takes
	if( snapFrameTime && interval > (float)snapFrameTime )
		interval = (float)snapFrameTime;
	if( interval < 1000.0f / (float)CL_MAX_PPS )
		interval = 1000.0f / (float)CL_MAX_PPS;
	return interval;
}

bool CL_PacketIntervalReached( unsigned int realtime, float interval, unsigned int *lastPacketTime, float *rounding ) {
	if( *lastPacketTime > realtime )
		*lastPacketTime = realtime;
	unsigned int minMsec = (unsigned int)interval;
	*rounding += interval - (float)minMsec;
	if( *rounding >= 1.0f ) {
		const unsigned int carried = (unsigned int)*rounding;
		minMsec += carried;
		*rounding -= (float)carried;
	}
	if( realtime - *lastPacketTime < minMsec )
		return false;
	*lastPacketTime = realtime;
	return true;
}

bool CL_MaxPacketsReached( void ) {
	static unsigned int lastPacketTime;
	static float roundingMsec;

	if( cl_pps->value < CL_MIN_PPS || cl_pps->value > CL_MAX_PPS ) {
		Com_Printf( "'cl_pps' value is out of valid range, resetting to default\n" );
		Cvar_ForceSet( cl_pps->name, cl_pps->dvalue );
	}
	const bool snapshotsKnown = cls.state == CLSTATE_ACTIVE && !cls.demo.playing;
	const float interval = CL_PacketIntervalMsec( cl_pps->value, cls.mv, snapshotsKnown ? cl.snap_frame_time : 0 );
	return CL_PacketIntervalReached( cls.realtime, interval, &lastPacketTime, &roundingMsec );
}

void CL_Netchan_Transmit( msg_t *msg ) {
	Netchan_PushAllFragments( &cls.netchan );

	if( ( cl_compresspackets->integer >= 1 && msg->cursize > CL_COMPRESS_MIN_BYTES ) ||
		cl_compresspackets->integer >= 2 ) {
		const int zerror = Netchan_CompressMessage( msg );
		if( zerror < 0 )
			Com_DPrintf( "CL_Netchan_Transmit (ignoring compression): Compression error %i\n", zerror );
	}

	CL_TransmitOrDelay( msg );
	cls.last_packet_sent_time = cls.realtime;
}

static void CL_WriteServerCommandAck( msg_t *msg ) {
	if( cls.reliable )
		return;
	MSG_WriteByte( msg, clc_svack );
	MSG_WriteLong( msg, cls.last_executed_server_command );
}

void CL_SendMessagesToServer( bool sendNow ) {
	if( cls.state == CLSTATE_DISCONNECTED || cls.state == CLSTATE_GETTICKET || cls.state == CLSTATE_CONNECTING ||
		cls.state == CLSTATE_CINEMATIC || cls.state == CLSTATE_UNINITIALIZED || cls.demo.playing )
		return;

	uint8_t data[MAX_MSGLEN];
	msg_t message;
	MSG_Init( &message, data, sizeof( data ) );

	if( cls.state == CLSTATE_HANDSHAKE || cls.state == CLSTATE_CONNECTED || cls.state == CLSTATE_LOADING ) {
		if( !sendNow && cls.realtime <= cls.last_packet_sent_time + CL_HANDSHAKE_SEND_MSEC )
			return;
		CL_WriteServerCommandAck( &message );
		CL_UpdateClientCommandsToServer( &message );
	} else if( cls.state == CLSTATE_ACTIVE ) {
		if( !sendNow && !CL_MaxPacketsReached() )
			return;
		CL_WriteServerCommandAck( &message );
		// with a full ring the userinfo waits for the server's acknowledge instead of ending the
		// connection (a disconnect sends with a full ring too)
		if( userinfo_modified && CL_ReliableRoom() ) {
			userinfo_modified = false;
			CL_AddReliableCommand( va( "usri \"%s\"", Cvar_Userinfo() ) );
		}
		CL_UpdateClientCommandsToServer( &message );
		CL_WriteUcmdsToMessage( &message );
	}

	if( message.cursize > 0 )
		CL_Netchan_Transmit( &message );
}
