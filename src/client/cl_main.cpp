// The client's records and its life: start-up, shutdown, the wiping of the per-connection state
// and the millisecond clock its timers read.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

cl_persistent_t cls;
cl_session_t cl;
entity_state_t cl_baselines[MAX_EDICTS];
bool cl_initialized;

static unsigned int ( *cl_millisecondsSource )( void );

unsigned int CL_Milliseconds( void ) {
	return cl_millisecondsSource ? cl_millisecondsSource() : Sys_Milliseconds();
}

void CL_SetMillisecondsSource( unsigned int ( *source )( void ) ) {
	cl_millisecondsSource = source;
}

template<typename T>
static void CL_FreeBlock( T *&block ) {
	if( block )
		Mem_Free( block );
	block = nullptr;
}

static void CL_FreeSessionBlocks( void ) {
	if( cl.cms ) {
		CM_Free( cl.cms );
		cl.cms = nullptr;
	}
	CL_FreeBlock( cl.frame_areabits );
	CL_FreeBlock( cl.cmds );
	CL_FreeBlock( cl.cmd_time );
	CL_FreeBlock( cl.snapshots );
}

void CL_ClearState( void ) {
	CL_FreeSessionBlocks();
	memset( &cl, 0, sizeof( cl ) );
	memset( cl_baselines, 0, sizeof( cl_baselines ) );

	cl.cmds = (usercmd_t *)Mem_ZoneMalloc( sizeof( usercmd_t ) * CL_CMD_BACKUP );
	cl.cmd_time = (int *)Mem_ZoneMalloc( sizeof( int ) * CL_CMD_BACKUP );
	cl.snapshots = (snapshot_t *)Mem_ZoneMalloc( sizeof( snapshot_t ) * CL_SNAPSHOT_ALLOC );

	cls.last_executed_server_command = 0;
	cls.reliable_acknowledge = 0;
	cls.reliable_sequence = 0;
	cls.reliable_sent = 0;
	memset( cls.reliable_commands, 0, sizeof( cls.reliable_commands ) );

	cls.ucmd_head = 0;
	cls.ucmd_sent = 0;
	cls.ucmd_acknowledged = 0;
	// Every timer on realtime (packet rate, the handshake's send interval, the time-out) restarts
	// with each connection.
	cls.realtime = 0;
	cls.gametime = 0;
	cls.last_packet_sent_time = 0;
	cls.last_packet_received_time = 0;
	cls.pure = false;
}

// Both UDP sockets bind to every address at their cvar's port; only IPv4 is required.
static void CL_OpenSockets( void ) {
	cvar_t *cl_port = Cvar_Get( "cl_port", "0", CVAR_NOSET );
	cvar_t *cl_port6 = Cvar_Get( "cl_port6", "0", CVAR_NOSET );

	netadr_t address;
	NET_InitAddress( &address, NETADDR_IPV4 );
	NET_SetAddressPort( &address, (unsigned short)cl_port->integer );
	if( !NET_OpenSocket( &cls.socket_udp, SOCKET_UDP, &address, false ) )
		Com_Error( ERR_FATAL, "Couldn't open UDP socket: %s", NET_ErrorString() );

	NET_InitAddress( &address, NETADDR_IPV6 );
	NET_SetAddressPort( &address, (unsigned short)cl_port6->integer );
	if( !NET_OpenSocket( &cls.socket_udp6, SOCKET_UDP, &address, false ) )
		Com_Printf( "Error: Couldn't open UDP6 socket: %s\n", NET_ErrorString() );
}

void CL_Init( void ) {
	if( dedicated->integer )
		return;
	assert( !cl_initialized );

	Con_Init();
	VID_Init();
	CL_ClearState();
	CL_OpenSockets();

	SCR_InitScreen();
	cls.disable_screen = 1;   // until the loading plaque first ends
	CL_InitCinematics();
	CL_InitLocal();
	CL_InitDownloads();
	CL_InitInput();
	CL_InitAsyncStream();
	// the first video restart, inside VID_Init, has started the sound module already: a second
	// start would only say everything again
	CL_InitMedia();
	Cbuf_ExecuteText( EXEC_NOW, "menu_force 1\n" );
	CL_CheckForUpdate();
	CL_InitServerList();
	CL_MM_Init();
	ML_Init();
	CL_Mumble_Init();

	cl_initialized = true;
}

void CL_Shutdown( void ) {
	if( !cl_initialized ) {
		// a start-up that failed part-way (no window, say) still gives back the console's lines
		Con_Shutdown();
		return;
	}

	// The HTTP requests end first: their callbacks still find the client whole.
	CL_AbortWebDownload();
	CL_ShutdownAsyncStream();
	CL_SoundModule_StopAllSounds();
	ML_Shutdown();
	CL_MM_Shutdown( true );
	CL_ShutDownServerList();
	// The configuration goes out before the disconnect, on every orderly quit and fatal error.
	CL_WriteConfiguration( "config.cfg", true );
	CL_Disconnect( nullptr );
	NET_CloseSocket( &cls.socket_udp );
	NET_CloseSocket( &cls.socket_udp6 );
	NET_CloseSocket( &cls.socket_loopback );
	CL_FreeBlock( cls.servername );
	CL_UIModule_Shutdown();
	CL_GameModule_Shutdown();
	CL_SoundModule_Shutdown( true );
	CL_ShutdownInput();
	CL_Mumble_Shutdown();
	VID_Shutdown();
	CL_ShutdownMedia();
	CL_ShutdownCinematics();
	CL_ShutdownLocal();
	Con_Shutdown();
	CL_FreeSessionBlocks();

	cls.state = CLSTATE_UNINITIALIZED;
	Com_SetClientState( CLSTATE_UNINITIALIZED );
	cl_initialized = false;
}
