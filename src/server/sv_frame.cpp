// The per-frame step of the server: the fixed-step game clock and the snapshot clock,
// time-outs, ping averaging and the dedicated server's first map.
#include "server/server.h"

constexpr unsigned TIME_WRAP_LIMIT = 0x70000000;
// Snapshots are due by game time, but a client's channel takes over a silence at most one server
// sequence per NETCHAN_SERVER_MSEC_PER_SEQUENCE of real time (beyond its fixed allowance): a game
// clock faster than real time (timescale, fixedtime) may run the snapshots this far ahead of that
// rate, and no further. At real time they never come near it.
constexpr unsigned SV_SNAP_AHEAD_MSEC = 500;

// Why the last map failed: the map command's refusal, else the error that dropped its start.
// A copy, since Com_Error writes its message over com_errormsg while it formats it.
static const char *SV_MapFailureReason( bool dropped ) {
	static char reason[MAX_PRINTMSG];
	const char *why = !dropped && SV_MapFailure()[0] ? SV_MapFailure() : com_errormsg;
	Q_strncpyz( reason, why[0] ? why : "no reason given", sizeof( reason ) );
	return reason;
}

// A dedicated server without a game has no socket open, which looks like a running server
// that answers nothing: the first time it finds itself without a game, and whenever an error
// took the game down (a map that failed to start, a game that crashed), it starts the default
// map; when that fails too, or there is none, it ends instead. That first time is the start-up,
// unless the command line started a map (+map): then it is the first "killserver".
static void SV_CheckDefaultMap( void ) {
	if( svc.defaultmapqueued ) {
		// the queued command ran in this frame's command buffer, and no game came up
		Com_Error( ERR_FATAL, "Couldn't start the default map %s: %s", sv_defaultmap->string,
			SV_MapFailureReason( false ) );
	}
	const bool startup = !svc.autostarted;
	const bool dropped = svc.gamedropped;
	svc.autostarted = true;
	svc.gamedropped = false;
	if( !sv_dedicated->integer || Com_ServerState() != SERVERSTATE_OFF || sv.mapname[0] )
		return;
	// after that first time, a game the operator stopped (killserver) stays stopped
	if( !startup && !dropped )
		return;
	if( sv_defaultmap->string[0] ) {
		Cbuf_ExecuteText( EXEC_APPEND, va( "map %s\n", sv_defaultmap->string ) );
		SV_ClearMapFailure();
		com_errormsg[0] = '\0';
		svc.defaultmapqueued = true;
	} else if( dropped ) {
		Com_Error( ERR_FATAL, "The game went down (%s), and sv_defaultmap is empty", SV_MapFailureReason( true ) );
	} else if( SV_MapFailure()[0] && !svc.mapstarted ) {
		Com_Error( ERR_FATAL, "Couldn't start the map asked for (%s), and sv_defaultmap is empty",
			SV_MapFailureReason( false ) );
	} else if( startup && !svc.mapstarted ) {
		Com_Printf( "No map is running: type \"map <name>\" on the console, or set sv_defaultmap\n" );
	}
}

// Without a game a dedicated server opens no socket; once its console has no input either,
// nothing could ever start one.
static void SV_CheckNothingToDo( void ) {
	if( sv_dedicated->integer && !svc.mapstarted && !svc.defaultmapqueued && !Sys_ConsoleInputActive() )
		Com_Error( ERR_FATAL, "No map to start: give one with +map or set sv_defaultmap" );
}

static void SV_StoreMatchUUID( const char *uuid ) {
	Q_strncpyz( sv.configstrings[CS_MATCHUUID], uuid ? uuid : "", sizeof( sv.configstrings[0] ) );
}

static void SV_CheckMatchUUID( void ) {
	if( !sv.configstrings[CS_MATCHUUID][0] )
		SV_MM_GetMatchUUID( SV_StoreMatchUUID );
}

bool SV_IsFakeClient( const client_t *client ) {
	return client->edict && ( client->edict->r.svflags & SVF_FAKECLIENT );
}

void SV_CheckTimeouts( void ) {
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		// a free slot has nothing to time out (a connect sets the slot up afresh)
		if( cl->state == CS_FREE )
			continue;

		if( SV_IsFakeClient( cl ) )
			cl->lastPacketReceivedTime = svs.realtime;
		else if( cl->lastPacketReceivedTime > svs.realtime )
			cl->lastPacketReceivedTime = svs.realtime;

		const float now = (float)svs.realtime;
		const float last = (float)cl->lastPacketReceivedTime;
		if( cl->state == CS_ZOMBIE && now > last + 1000.0f * sv_zombietime->value ) {
			cl->state = CS_FREE;
		} else if( cl->state >= CS_CONNECTING && now > last + 1000.0f * sv_timeout->value ) {
			// a client that sent only illegible messages for that long is dropped for them
			SV_DropClient( cl, DROP_TYPE_GENERAL, "%s",
				cl->illegibleMessages ? cl->illegibleReason : "Error: Connection timed out" );
			cl->state = CS_FREE;
		}

		if( cl->state >= CS_CONNECTING && cl->download.name && cl->download.timeout < svs.realtime ) {
			Com_Printf( "Download of %s to %s%s timed out\n", cl->download.name, cl->name, S_COLOR_WHITE );
			SV_ClearDownload( cl );
		}
	}
}

void SV_CalcPings( void ) {
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state != CS_SPAWNED || SV_IsFakeClient( cl ) )
			continue;

		unsigned total = 0, count = 0;
		int best = 0;
		for( int j = 0; j < LATENCY_COUNTS; j++ ) {
			const int sample = cl->frame_latency[j];
			if( sample <= 0 )
				continue;
			if( !count || sample < best )
				best = sample;
			total += (unsigned)sample;
			count++;
		}
		cl->ping = count ? (int)( ( (float)best + (float)( total / count ) ) * 0.5f ) : 0;

		if( cl->edict && cl->edict->r.client )
			reinterpret_cast<game_client_prefix_t *>( cl->edict->r.client )->ping = cl->ping;
	}
}

static bool SV_SnapshotsAheadOfTheChannel( void ) {
	return sv.snapAheadMsec > SV_SNAP_AHEAD_MSEC;
}

// Sleeps a dedicated server until the next game step or snapshot is due or a packet arrives.
// It sleeps the whole way: waking a millisecond early would leave that millisecond to the
// main loop's one-millisecond naps, two or three more wake-ups for every game step.
static void SV_IdleUntilDue( void ) {
	svs.udpQuiet = false;
	// A game step that is already due runs at once.
	if( svc.accTime >= GAME_FRAME_MSEC )
		return;
	const unsigned untilStep = GAME_FRAME_MSEC - svc.accTime;
	unsigned untilSnap = sv.nextSnapTime - svs.gametime;
	if( SV_SnapshotsAheadOfTheChannel() ) {
		// due by game time, or not yet: the later of the two
		const unsigned untilRate = sv.snapAheadMsec - SV_SNAP_AHEAD_MSEC;
		if( svs.gametime >= sv.nextSnapTime || untilRate > untilSnap )
			untilSnap = untilRate;
	}
	const int sleeptime = (int)( untilStep < untilSnap ? untilStep : untilSnap );
	if( sleeptime <= 0 )
		return;

	socket_t *sockets[3] = { NULL, NULL, NULL };
	int n = 0;
	if( svs.socket_udp.open )
		sockets[n++] = &svs.socket_udp;
	if( svs.socket_udp6.open )
		sockets[n++] = &svs.socket_udp6;
	svs.udpQuiet = n && NET_Sleep( sleeptime, sockets ) == 0;
}

static bool SV_FragmentsPending( void ) {
	for( int i = 0; svs.clients && i < sv_maxclients->integer; i++ ) {
		const client_t *cl = &svs.clients[i];
		if( cl->state >= CS_CONNECTING && !SV_IsFakeClient( cl ) && cl->netchan.unsentFragments )
			return true;
	}
	return false;
}

bool SV_RunGameFrame( unsigned msec ) {
	svc.accTime += msec;
	bool runGame = false, snapshot = false;

	const bool sentFragments = SV_SendClientsFragments();
	if( svc.accTime >= GAME_FRAME_MSEC )
		runGame = true;
	// A frame in which fragments went out never produces a snapshot.
	if( !sentFragments && svs.gametime >= sv.nextSnapTime && !SV_SnapshotsAheadOfTheChannel() )
		snapshot = runGame = true;

	if( runGame ) {
		SV_CalcPings();

		unsigned step;
		if( svc.accTime >= GAME_FRAME_MSEC ) {
			step = GAME_FRAME_MSEC;
			svc.accTime -= GAME_FRAME_MSEC;
			if( svc.accTime >= GAME_FRAME_MSEC )
				svc.accTime = GAME_FRAME_MSEC - 1;
		} else {
			step = svc.accTime;
			svc.accTime = 0;
		}

		if( sv_host_speeds->integer )
			time_before_game = Sys_Milliseconds();
		ge->RunFrame( step, svs.gametime );
		if( sv_host_speeds->integer )
			time_after_game = Sys_Milliseconds();
	}

	// An idle dedicated server sleeps after the game step (when one ran), so that the step
	// just taken counts and the sleep lasts until the next one: one wake-up a step.
	if( sv_dedicated->integer && !sentFragments && !snapshot )
		SV_IdleUntilDue();

	if( !snapshot )
		return false;

	sv.framenum++;
	sv.snapAheadMsec += NETCHAN_SERVER_MSEC_PER_SEQUENCE;
	ge->SnapFrame();

	// Lateness carries over, but never more than half an interval.
	int extra = (int)( svs.gametime - sv.nextSnapTime );
	if( (double)extra > svc.snapFrameTime * 0.5 )
		extra = (int)( svc.snapFrameTime * 0.5 );
	sv.nextSnapTime = svs.gametime + svc.snapFrameTime - extra;
	return true;
}

void SV_Frame( unsigned realmsec, unsigned gamemsec ) {
	time_before_game = time_after_game = 0;

	if( !svs.initialized ) {
		SV_CheckDefaultMap();
		SV_CheckNothingToDo();
		return;
	}

	svs.realtime += realmsec;
	svs.gametime += gamemsec;
	sv.snapAheadMsec = sv.snapAheadMsec > realmsec ? sv.snapAheadMsec - realmsec : 0;

	if( svs.realtime > TIME_WRAP_LIMIT || svs.gametime > TIME_WRAP_LIMIT || sv.framenum >= TIME_WRAP_LIMIT ) {
		Cbuf_ExecuteText( EXEC_APPEND, "wait; vstr nextmap\n" );
		SV_ShutdownGame( "Restarting server due to time wrapping", true );
		svc.gamedropped = false;   // the next map is queued above
		return;
	}

	SV_CheckTimeouts();
	SV_ReadPackets();
	// A remote "killserver" takes the game down while packets are read.
	if( !svs.initialized )
		return;

	if( SV_RunGameFrame( gamemsec ) ) {
		SV_SendClientMessages();
		SV_Demo_WriteSnap();
		SV_CheckMatchUUID();
		SV_MM_Frame();
		SV_MasterHeartbeat();
		ge->ClearSnap();
		// Idle after the snapshot too, unless it left fragments to send at once.
		if( sv_dedicated->integer && !SV_FragmentsPending() )
			SV_IdleUntilDue();
	}

	SV_CheckAutoUpdate();
}
