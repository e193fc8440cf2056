// The server data that opens a connection, entity baselines, snapshot frames and the client's
// own collision map.
#include "client/cl_local.h"
#include "qcommon/net/demo.h"

#include <ctime>

// A server that announces one of these numbers is accepted: 6093 passes just as
// APP_PROTOCOL_VERSION does, though the error text names only the latter.
constexpr int CL_PROTOCOLS[] = { APP_PROTOCOL_VERSION, 6093, 6094 };
constexpr int CL_MAX_SNAP_FRAME_MSEC = 1000;

static void CL_CheckProtocol( int protocol ) {
	for( int accepted : CL_PROTOCOLS ) {
		if( protocol == accepted )
			return;
	}
	Com_Error( ERR_DROP, "Server returned version %i, not %i", protocol, APP_PROTOCOL_VERSION );
}

// A folder name from the server: one valid relative name, no path.
static bool CL_ValidFolderName( const char *name ) {
	return COM_ValidateRelativeFilename( name ) && !strchr( name, '/' );
}

static void CL_ReadBaseGameDirectory( msg_t *msg ) {
	char dir[MAX_QPATH];
	// A name longer than MAX_QPATH - 1 characters is cut here, so the checks below judge the cut
	// name, not the one sent.
	Q_strncpyz( dir, MSG_ReadString( msg ), sizeof( dir ) );
	if( !dir[0] )
		Com_Error( ERR_DROP, "Server sent an empty base game directory" );
	if( !CL_ValidFolderName( dir ) )
		Com_Error( ERR_DROP, "Server sent an invalid base game directory: %s", dir );
	if( strcmp( dir, FS_BaseGameDirectory() ) )
		Com_Error( ERR_DROP, "Server has different base game directory (%s) than the client (%s)", dir,
			FS_BaseGameDirectory() );
}

static void CL_ReadGameDirectory( msg_t *msg ) {
	char dir[MAX_QPATH];
	Q_strncpyz( dir, MSG_ReadString( msg ), sizeof( dir ) );
	if( !dir[0] )
		Com_Error( ERR_DROP, "Server sent an empty game directory" );
	if( !CL_ValidFolderName( dir ) )
		Com_Error( ERR_DROP, "Server sent an invalid game directory: %s", dir );
	// With the directory unchanged the loaded client game stays up, and neither the switch nor
	// ML_Restart runs.
	if( !strcmp( dir, FS_GameDirectory() ) )
		return;
	CL_GameModule_Shutdown();
	// the folder's scripts are queued and run after this message
	if( !FS_SetGameDirectory( dir, true ) )
		Com_Error( ERR_DROP, "Failed to load game directory set by server: %s", dir );
	ML_Restart( true );
}

static void CL_ReadPureList( msg_t *msg ) {
	// Entries are added one by one below, so without this the files of an earlier server would
	// stay in the list.
	Com_FreePureList( &cls.purelist );
	const int count = MSG_ReadShort( msg );
	// A zero or negative count adds nothing. The second test ends the loop once a read has run
	// past the message, whatever count the server claimed.
	for( int i = 0; i < count && msg->readcount <= msg->cursize; i++ ) {
		char name[MAX_QPATH];
		Q_strncpyz( name, MSG_ReadString( msg ), sizeof( name ) );
		const uint32_t checksum = (uint32_t)MSG_ReadLong( msg );
		if( msg->readcount > msg->cursize )
			break;   // the message loop reports the short message
		if( !COM_ValidateRelativeFilename( name ) )
			Com_Error( ERR_DROP, "Server sent an invalid pure file name: %s", name );
		Com_AddPakToPureList( &cls.purelist, name, checksum, nullptr );
	}
}

void CL_ParseServerData( msg_t *msg ) {
	Com_DPrintf( "Serverdata packet received.\n" );
	// The server data answers every command sent before it, "new" included. The server counts
	// afresh from its answer, but a "new" we resent before the answer arrived may still reach it
	// and take number 1 there: our next commands go on from the old numbers, so that the first
	// of them is never mistaken for that repeat.
	const unsigned int answered = cls.reliable_sequence;
	CL_ClearState();
	// With all three equal the ring counts as empty and CL_ReliableRoom holds. If answered is 5,
	// the next command added becomes number 6.
	cls.reliable_sequence = cls.reliable_sent = cls.reliable_acknowledge = answered;
	CL_SetClientState( CLSTATE_CONNECTED );

	CL_CheckProtocol( MSG_ReadLong( msg ) );
	cl.servercount = MSG_ReadLong( msg );
	const int snapFrameTime = MSG_ReadShort( msg );
	if( snapFrameTime < 1 || snapFrameTime > CL_MAX_SNAP_FRAME_MSEC )
		Com_Error( ERR_DROP, "Server sent an invalid snapshot interval: %i", snapFrameTime );
	cl.snap_frame_time = (unsigned int)snapFrameTime;
	// Half the interval, rounded down: 50 ms gives 25, 33 ms gives 16. This never exceeds the
	// interval minus one, the limit in CL_CheckExtrapolationTime, so the modified flag can be
	// cleared.
	Cvar_ForceSet( cl_extrapolationTime->name, va( "%i", (int)( cl.snap_frame_time * 0.5 ) ) );
	cl_extrapolationTime->modified = false;

	CL_ReadBaseGameDirectory( msg );
	CL_ReadGameDirectory( msg );

	cl.playernum = MSG_ReadShort( msg );
	Q_strncpyz( cl.servermessage, MSG_ReadString( msg ), sizeof( cl.servermessage ) );
	const int flags = MSG_ReadByte( msg );
	// A demo takes the flag from its recording. A live connection has already settled
	// cls.reliable, and both ends must agree because CL_UpdateClientCommandsToServer writes
	// command numbers only when it is unset.
	if( cls.demo.playing ) {
		cls.reliable = flags & SV_BITFLAGS_RELIABLE;
	} else if( ( ( flags & SV_BITFLAGS_RELIABLE ) != 0 ) != ( cls.reliable != 0 ) ) {
		Com_Error( ERR_DROP, "Server and client disagree about connection reliability" );
	}

	CL_ReadPureList( msg );

	// the server answers with configstrings, baselines and "precache"
	CL_AddReliableCommand( va( "configstrings %i 0", cl.servercount ) );
	CL_RestartMedia();

	cls.pure = ( flags & SV_BITFLAGS_PURE ) != 0;
	cls.sv_tv = ( flags & SV_BITFLAGS_TVSERVER ) != 0;
	Com_Printf( "^7\n=====================================\n" );
	Com_Printf( "^7%s\n\n", cl.servermessage );
}

void CL_ParseBaseline( msg_t *msg ) {
	// The baselines are kept outside the snapshots: CL_ParseFrame passes them to the frame parser,
	// and a starting demo recording is given them too.
	SNAP_ParseBaseline( msg, cl_baselines );
}

static void CL_StartDemoRecordingAt( const snapshot_t *frame ) {
	cls.demo.waiting = false;
	// This frame's server time is the zero point of the recording: with a start at 12000, a frame
	// at 12500 gives a duration of 500.
	cls.demo.basetime = (int)frame->serverTime;
	cls.demo.localtime = (unsigned int)time( nullptr );
	cls.demo.meta_data_realsize = (int)SNAP_ClearDemoMeta( cls.demo.meta_data, sizeof( cls.demo.meta_data ) );
	SNAP_BeginDemoRecording( cls.demo.file, (unsigned int)cl.servercount + 65536, cl.snap_frame_time,
		cl.servermessage, cls.reliable ? SV_BITFLAGS_RELIABLE : 0, cls.purelist, cl.configstrings, cl_baselines,
		(unsigned int)cls.demo.basetime );
}

void CL_ParseFrame( msg_t *msg ) {
	snapshot_t *previous = cl.received_snap_num > 0 ? &cl.snapshots[cl.received_snap_num & SNAP_UPDATE_MASK] : nullptr;
	// The number is copied before parsing because previous points into the ring that the parser is
	// given, where a new frame may take over the same slot.
	const int previousNum = previous ? (int)previous->serverFrame : 0;

	const snapshot_t *frame = SNAP_ParseFrame( msg, previous, &cl.suppress_count, cl.snapshots, cl_baselines,
		cl_shownet->integer );
	// A frame that cannot be used leaves received_snap_num alone, so the next one is still parsed
	// against the last good snapshot.
	if( !frame || !frame->valid )
		return;
	cl.received_snap_num = (int)frame->serverFrame;
	if( !cls.demo.playing )
		CL_QueueGameCommands( frame );

	if( cls.demo.recording ) {
		// Recording waits for a frame that is no delta, since a delta builds on an earlier frame
		// that the file would not hold.
		if( cls.demo.waiting && !frame->delta )
			CL_StartDemoRecordingAt( frame );
		if( !cls.demo.waiting )
			cls.demo.duration = (int)frame->serverTime - cls.demo.basetime;
		cls.demo.time = cls.demo.duration;
	}

	if( cl_debug_timeDelta->integer && previous && previousNum + 1 != (int)frame->serverFrame )
		Com_Printf( "^1***** SnapShot lost\n" );

	CL_TimeDeltaSample( frame );
}

unsigned int CL_LoadMap( const char *name ) {
	assert( !cl.cms );
	if( !name || !name[0] || !COM_ValidateRelativeFilename( name ) )
		Com_Error( ERR_DROP, "CL_LoadMap: invalid map name from the server: %s", name ? name : "" );

	unsigned int checksum = 0;
	cl.cms = CM_New( nullptr );
	CM_LoadMap( cl.cms, name, true, &checksum );

	// One zone block serves the whole ring, a row per snapshot: with 8 area bytes, slot 3 starts
	// at byte 24. A map with no area bytes leaves the pointers null.
	const size_t areabytes = (size_t)CM_NumAreas( cl.cms ) * (size_t)CM_AreaRowSize( cl.cms );
	cl.frame_areabits = areabytes ? (uint8_t *)Mem_ZoneMalloc( SNAP_UPDATE_BACKUP * areabytes ) : nullptr;
	for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
		cl.snapshots[i].areabytes = areabytes;
		cl.snapshots[i].areabits = cl.frame_areabits ? cl.frame_areabits + i * areabytes : nullptr;
	}

	Mem_CheckSentinelsGlobal();
	return checksum;
}
