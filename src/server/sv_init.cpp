// Setting a game up (client slots, sockets, game module, collision state), spawning a map
// with its configstrings and baselines, and taking the game down again.
#include "server/server.h"
#include "server/sv_snap.h"
#include "client/client.h"

void SV_CreateBaseline( void ) {
	const int count = sv.gi.num_edicts < MAX_EDICTS ? sv.gi.num_edicts : MAX_EDICTS;
	for( int num = 1; num < count; num++ ) {
		const edict_t *ent = SV_EDICT_NUM( num );
		if( !ent->r.inuse )
			continue;
		if( !ent->s.modelindex && !ent->s.sound && !ent->s.effects )
			continue;

		// The game's own entity stays as the game left it.
		entity_state_t base = ent->s;
		base.number = num;
		if( !( ent->r.svflags & SVF_TRANSMITORIGIN2 ) )
			VectorCopy( base.origin, base.origin2 );
		sv.baselines[num] = base;
	}
}

static void SV_OpenSockets( void ) {
	if( !sv_dedicated->integer ) {
		netadr_t address;
		NET_InitAddress( &address, NETADDR_LOOPBACK );
		if( !NET_OpenSocket( &svs.socket_loopback, SOCKET_LOOPBACK, &address, true ) )
			Com_Error( ERR_FATAL, "Couldn't open loopback socket: %s\n", NET_ErrorString() );
	}

	// A listen server with one slot plays alone and needs no UDP socket.
	if( !sv_dedicated->integer && sv_maxclients->integer <= 1 )
		return;

	netadr_t ipv4;
	NET_InitAddress( &ipv4, NETADDR_IPV4 );
	if( !sv_ip->string[0] || NET_StringToAddress( sv_ip->string, &ipv4 ) ) {
		if( ipv4.type != NETADDR_IPV4 )
			NET_InitAddress( &ipv4, NETADDR_IPV4 );
		NET_SetAddressPort( &ipv4, (unsigned short)sv_port->integer );
		if( !NET_OpenSocket( &svs.socket_udp, SOCKET_UDP, &ipv4, true ) )
			Com_Printf( "Error: Couldn't open UDP socket: %s\n", NET_ErrorString() );
	} else {
		Com_Printf( "Error: Couldn't open UDP socket: %s\n", NET_ErrorString() );
	}
	// a listen server plays on without it, and only its own player can be told
	if( !sv_dedicated->integer && !svs.socket_udp.open )
		Q_strncpyz( svs.unjoinable, NET_ErrorString(), sizeof( svs.unjoinable ) );

	netadr_t ipv6;
	if( NET_StringToAddress( sv_ip6->string, &ipv6 ) && ipv6.type == NETADDR_IPV6 ) {
		NET_SetAddressPort( &ipv6, (unsigned short)sv_port6->integer );
		if( !NET_OpenSocket( &svs.socket_udp6, SOCKET_UDP, &ipv6, true ) )
			Com_Printf( "Error: Couldn't open UDP6 socket: %s\n", NET_ErrorString() );
	} else {
		Com_Printf( "Error: invalid IPv6 address: %s\n", sv_ip6->string );
	}

	if( sv_dedicated->integer && !svs.socket_udp.open && !svs.socket_udp6.open )
		Com_Error( ERR_FATAL, "Couldn't open any socket\n" );
	svs.unjoinableOverIPv4 = svs.socket_udp6.open;
}

bool SV_TakeUnjoinableNotice( const char **headline, const char **reason ) {
	static char told[MAX_STRING_CHARS];
	if( !svs.unjoinable[0] )
		return false;
	Q_strncpyz( told, svs.unjoinable, sizeof( told ) );
	svs.unjoinable[0] = '\0';
	*headline = svs.unjoinableOverIPv4 ? "Others cannot join this game over IPv4" : "Others cannot join this game";
	*reason = told;
	return true;
}

void SV_InitGame( void ) {
	CL_Disconnect( NULL );
	SCR_BeginLoadingPlaque();

	if( svs.initialized )
		SV_ShutdownGame( "Server restarted", true );
	else
		Cvar_GetLatchedVars( CVAR_LATCH );
	svs.initialized = true;

	if( sv_skilllevel->integer > 2 )
		Cvar_ForceSet( "sv_skilllevel", "2" );
	if( sv_skilllevel->integer < 0 )
		Cvar_ForceSet( "sv_skilllevel", "0" );
	SV_ClampMaxClients();

	svs.spawncount = rand();
	svs.clients = (client_t *)Mem_Alloc( sv_mempool, sizeof( client_t ) * (size_t)sv_maxclients->integer );
	svs.client_entities.num_entities = (unsigned)sv_maxclients->integer * MAX_SNAP_ENTITIES_PER_CLIENT;
	svs.client_entities.entities = (entity_state_t *)Mem_Alloc( sv_mempool,
		sizeof( entity_state_t ) * svs.client_entities.num_entities );
	SV_ResetQueryLimits();

	SV_OpenSockets();
	SV_InitGameProgs();

	if( !sv.gi.edicts || sv.gi.max_edicts <= sv_maxclients->integer )
		Com_Error( ERR_DROP, "SV_InitGame: the game module has no room for %i clients", sv_maxclients->integer );
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		edict_t *ent = SV_EDICT_NUM( i + 1 );
		ent->s.number = i + 1;
		svs.clients[i].edict = ent;
	}

	assert( !svs.cms );
	svs.cms = CM_New( NULL );
}

void SV_SpawnServer( const char *server, bool devmap ) {
	if( devmap )
		Cvar_ForceSet( "sv_cheats", "1" );
	Cvar_FixCheatVars();

	Com_Printf( "------- Server Initialization -------\n" );
	Com_Printf( "SpawnServer: %s\n", server );

	svs.spawncount++;
	Com_SetServerState( SERVERSTATE_OFF );

	// The multiview count was just rebuilt by the map command, and the game's entity array
	// stays where the game module put it.
	const int num_mv_clients = sv.num_mv_clients;
	const game_edicts_t gi = sv.gi;
	memset( &sv, 0, sizeof( sv ) );
	sv.num_mv_clients = num_mv_clients;
	sv.gi = gi;

	SV_ResetClientFrameCounters();
	svs.realtime = 0;
	svs.gametime = 0;
	SV_UpdateActivity();

	Q_strncpyz( sv.mapname, server, sizeof( sv.mapname ) );
	SV_SetServerConfigStrings();
	sv.nextSnapTime = 1000;

	Q_snprintfz( sv.configstrings[CS_WORLDMODEL], sizeof( sv.configstrings[0] ), "maps/%s.bsp", server );
	unsigned checksum = 0;
	CM_LoadMap( svs.cms, sv.configstrings[CS_WORLDMODEL], false, &checksum );
	SV_CheckSnapAreas( svs.cms, server );
	Q_snprintfz( sv.configstrings[CS_MAPCHECKSUM], sizeof( sv.configstrings[0] ), "%i", (int)checksum );

	// Inline model i is named by configstring CS_MODELS + i, so a map can not have more
	// inline models than there are model configstrings.
	const int numInline = CM_NumInlineModels( svs.cms );
	if( numInline > MAX_MODELS )
		Com_Error( ERR_DROP, "Map %s has too many inline models (%i, at most %i)", server, numInline, MAX_MODELS );
	for( int i = 1; i < numInline; i++ )
		Q_snprintfz( sv.configstrings[CS_MODELS + i], sizeof( sv.configstrings[0] ), "*%i", i );

	Cvar_FullSet( "mapname", sv.mapname, CVAR_SERVERINFO | CVAR_READONLY, true );

	sv.state = SERVERSTATE_LOADING;
	Com_SetServerState( sv.state );
	SV_ReloadPureList();

	ge->InitLevel( sv.mapname, CM_EntityString( svs.cms ), CM_EntityStringLen( svs.cms ), 0, svs.gametime,
		svs.realtime );
	// Two frames let the entities settle before anyone sees them.
	ge->RunFrame( svc.snapFrameTime, svs.gametime );
	ge->RunFrame( svc.snapFrameTime, svs.gametime );

	SV_CreateBaseline();
	svc.mapstarted = true;
	svc.defaultmapqueued = false;
	svc.gamedropped = false;
	sv.state = SERVERSTATE_RUNNING;
	Com_SetServerState( sv.state );
	Com_Printf( "-------------------------------------\n" );
}

void SV_Map( const char *level, bool devmap ) {
	if( svs.demo.file )
		SV_Demo_Stop( false, true );
	if( level[0] == '*' )
		level++;

	// The name may live in a buffer the set-up below reuses.
	char mapname[MAX_CONFIGSTRING_CHARS];
	Q_strncpyz( mapname, level, sizeof( mapname ) );

	if( sv.state == SERVERSTATE_OFF )
		SV_InitGame();

	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state != CS_FREE && SV_IsFakeClient( cl ) )
			SV_DropClient( cl, DROP_TYPE_GENERAL, NULL );
	}

	sv.num_mv_clients = 0;
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state > CS_CONNECTING )
			cl->state = CS_CONNECTING;
		if( cl->mv ) {
			if( sv.num_mv_clients < sv_maxmvclients->integer )
				sv.num_mv_clients++;
			else
				cl->mv = false;
		}
		cl->lastframe = -1;
		cl->gameCommandCount = 0;
		// a free slot is cleared whole when someone connects to it: its pages stay untouched
		if( cl->state != CS_FREE )
			memset( cl->gameCommands, 0, sizeof( cl->gameCommands ) );
	}

	SV_MOTD_Update();
	SCR_BeginLoadingPlaque();
	SV_BroadcastCommand( "changing\n" );
	SV_SendClientMessages();

	SV_SpawnServer( mapname, devmap );
	SV_BroadcastCommand( "reconnect\n" );
}

void SV_FinalMessage( const char *message, bool reconnect ) {
	for( int pass = 0; pass < 2; pass++ ) {
		for( int i = 0; i < sv_maxclients->integer; i++ ) {
			client_t *cl = &svs.clients[i];
			if( cl->state < CS_CONNECTING || SV_IsFakeClient( cl ) )
				continue;
			if( pass == 0 ) {
				if( reconnect )
					SV_SendServerCommand( cl, "forcereconnect \"%s\"", message );
				else
					SV_SendServerCommand( cl, "disconnect %i \"%s\"", DROP_TYPE_GENERAL, message );
			}
			SV_InitClientMessage( cl, &tmpMessage, NULL, 0 );
			SV_AddReliableCommandsToMessage( cl, &tmpMessage );
			SV_SendMessageToClient( cl, &tmpMessage );
		}
	}
}

void SV_ShutdownGame( const char *finalmsg, bool reconnect ) {
	if( !svs.initialized )
		return;
	// cleared again by the stops the operator asks for and by the next map that starts
	svc.gamedropped = true;
	// Latched changes below must not change how many slots are freed.
	const int maxclients = sv_maxclients->integer;

	if( svs.demo.file )
		SV_Demo_Stop( false, true );

	if( svs.clients )
		SV_FinalMessage( finalmsg, reconnect );

	SV_ShutdownGameProgs();
	NET_CloseSocket( &svs.socket_loopback );
	NET_CloseSocket( &svs.socket_udp );
	NET_CloseSocket( &svs.socket_udp6 );
	Cvar_GetLatchedVars( CVAR_LATCH );

	if( svs.clients ) {
		for( int i = 0; i < maxclients; i++ ) {
			SNAP_FreeClientFrames( &svs.clients[i] );
			SV_ClearDownload( &svs.clients[i] );
		}
		Mem_Free( svs.clients );
	}
	if( svs.client_entities.entities )
		Mem_Free( svs.client_entities.entities );
	if( svs.cms )
		CM_Free( svs.cms );

	memset( &sv, 0, sizeof( sv ) );
	Com_SetServerState( sv.state );
	Com_FreePureList( &svs.purelist );
	SV_MOTD_Update();
	Mem_EmptyPool( sv_mempool );
	memset( &svs, 0, sizeof( svs ) );
}
