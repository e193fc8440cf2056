// Playing demo files back through the live message parser: "demo", the reading paced by the
// client clock, the info record, the end of playback, "demopause" and "demojump".
#include "client/cl_local.h"
#include "qcommon/net/demo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

// A frame reads at most this much of a demo, so that a stream that never gets ahead of the
// clock (an "http://" demo that stalls, a file of nothing but commands) cannot freeze the frame.
constexpr int CL_DEMO_RECORDS_PER_FRAME = 256;
constexpr unsigned int CL_DEMO_READ_MSEC_PER_FRAME = 50;

static int demofilehandle;
static int demofilelen, demofilelentotal;

static msg_t *CL_DemoMessage( void ) {
	static uint8_t data[MAX_MSGLEN];
	static msg_t msg;
	static bool initialized;
	if( !initialized ) {
		MSG_Init( &msg, data, sizeof( data ) );
		initialized = true;
	}
	return &msg;
}

// Opens the demo as a URL, below demos/ of the game folders, or as an absolute path; the
// length, or -1 with nothing open.
static int CL_OpenDemoFile( const char *copy, const char *path, int *file, char **opened ) {
	*file = 0;
	int length = -1;
	if( FS_IsUrl( copy ) ) {
		length = FS_FOpenFile( copy, file, FS_READ );
		*opened = ZoneCopyString( copy );
	} else if( COM_ValidateRelativeFilename( path ) ) {
		length = FS_FOpenFile( path, file, FS_READ );
		*opened = ZoneCopyString( path );
	}
	if( *file && length > 0 )
		return length;

	if( *file )
		FS_FCloseFile( *file );
	if( *opened )
		Mem_Free( *opened );
	*opened = nullptr;
	const size_t size = strlen( copy ) + sizeof( DEMO_EXTENSION );
	char *absolute = (char *)Mem_TempMalloc( size );
	Q_strncpyz( absolute, copy, size );
	if( !COM_FileExtension( absolute ) )
		Q_strncatz( absolute, DEMO_EXTENSION, size );
	length = FS_FOpenAbsoluteFile( absolute, file, FS_READ );
	if( *file && length > 0 ) {
		*opened = ZoneCopyString( absolute );
	} else {
		if( *file )
			FS_FCloseFile( *file );
		*file = 0;
		length = -1;
	}
	Mem_Free( absolute );
	return length;
}

// The demo's base name without its extension, as the "server" the screens show.
static void CL_SetDemoServerName( const char *copy ) {
	char *base = TempCopyString( COM_FileBase( copy ) );
	COM_StripExtension( base );
	if( cls.servername )
		Mem_Free( cls.servername );
	cls.servername = ZoneCopyString( base );
	Mem_Free( base );
}

static void CL_ClearDemoState( void ) {
	if( cls.demo.filename )
		Mem_Free( cls.demo.filename );
	if( cls.demo.name )
		Mem_Free( cls.demo.name );
	memset( &cls.demo, 0, sizeof( cls.demo ) );
}

void CL_StartDemo( const char *demoname ) {
	char *copy = TempCopyString( demoname );
	Q_chrreplace( copy, '\\', '/' );
	char *path = CL_DemoPath( copy );

	int file = 0;
	char *opened = nullptr;
	const int length = CL_OpenDemoFile( copy, path, &file, &opened );
	Mem_Free( path );
	if( length <= 0 ) {
		Com_Printf( "No valid demo file found\n" );
		Mem_Free( copy );
		return;
	}

	// a local game ends: the demo takes the place of the server
	Cbuf_ExecuteText( EXEC_NOW, "killserver\n" );
	CL_Disconnect( nullptr );
	CL_UIModule_ForceMenuOff();
	CL_ClearDemoState();

	demofilehandle = file;
	demofilelen = demofilelentotal = length;
	CL_SetDemoServerName( copy );

	// the demo's server data is taken only in the handshake
	CL_SetClientState( CLSTATE_HANDSHAKE );
	Com_SetDemoPlaying( true );
	cls.demo.playing = true;
	cls.demo.filename = opened;
	cls.demo.name = ZoneCopyString( copy );
	memset( &cl.timedemo, 0, sizeof( cl.timedemo ) );
	Mem_Free( copy );
}

void CL_PlayDemo_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "demo <demoname>\n" );
		return;
	}
	CL_StartDemo( Cmd_Argv( 1 ) );
}

void CL_ParseDemoInfo( msg_t *msg ) {
	if( !cls.demo.playing )
		Com_Error( ERR_DROP, "CL_ParseServerMessage: demo info on a live connection" );

	// A demo is outside input: every size must lie inside the record and the format's limits.
	const int32_t blocklen = MSG_ReadLong( msg );
	const size_t blockstart = msg->readcount;
	const int32_t metaofs = MSG_ReadLong( msg );
	if( msg->readcount > msg->cursize || blocklen < 4 || (size_t)blocklen > msg->cursize - blockstart )
		Com_Error( ERR_DROP, "CL_ParseDemoInfo: bad demo info length %i", (int)blocklen );
	if( metaofs < 4 || metaofs > blocklen - 4 - 8 )
		Com_Error( ERR_DROP, "CL_ParseDemoInfo: bad metadata offset %i", (int)metaofs );

	cls.demo.basetime = MSG_ReadLong( msg );
	MSG_SkipData( msg, (size_t)metaofs - 4 );
	const int32_t used = MSG_ReadLong( msg );
	const int32_t capacity = MSG_ReadLong( msg );
	const size_t blockend = blockstart + (size_t)blocklen;
	if( capacity < 0 || (size_t)capacity > SNAP_MAX_DEMO_META_DATA_SIZE || (size_t)capacity > blockend - msg->readcount )
		Com_Error( ERR_DROP, "CL_ParseDemoInfo: bad metadata capacity %i", (int)capacity );
	if( used < 0 || used > capacity )
		Com_Error( ERR_DROP, "CL_ParseDemoInfo: bad metadata size %i", (int)used );

	static_assert( CL_DEMO_METADATA_SIZE >= SNAP_MAX_DEMO_META_DATA_SIZE, "the block fits the client's copy" );
	memset( cls.demo.meta_data, 0, sizeof( cls.demo.meta_data ) );
	MSG_ReadData( msg, cls.demo.meta_data, (size_t)used );
	cls.demo.meta_data[sizeof( cls.demo.meta_data ) - 1] = '\0';
	cls.demo.meta_data_realsize = (int)used;
	msg->readcount = blockend;
}

void CL_ReadDemoMessage( void ) {
	if( !demofilehandle || demofilelen <= 0 ) {
		CL_Disconnect( nullptr );
		return;
	}
	msg_t *msg = CL_DemoMessage();
	const int read = SNAP_ReadDemoMessage( demofilehandle, msg );
	if( read == -1 ) {
		CL_Disconnect( nullptr );
		return;
	}
	demofilelen -= read + 4;
	CL_ParseServerMessage( msg );
}

// True while the demo is behind the clock: no snapshot yet, or the newest one is older than
// the time being shown.
static bool CL_DemoBehindClock( void ) {
	if( cl.received_snap_num <= 0 )
		return true;
	const snapshot_t *snap = &cl.snapshots[cl.received_snap_num & SNAP_UPDATE_MASK];
	return !snap->valid || snap->serverTime < cl.server_time;
}

void CL_ReadDemoPackets( void ) {
	const unsigned int start = Sys_Milliseconds();
	bool caughtUp = true;
	for( int records = 0; cls.demo.playing && CL_DemoBehindClock(); records++ ) {
		if( records >= CL_DEMO_RECORDS_PER_FRAME || Sys_Milliseconds() - start >= CL_DEMO_READ_MSEC_PER_FRAME ) {
			caughtUp = false;   // the next frame goes on reading
			break;
		}
		CL_ReadDemoMessage();
	}
	if( !cls.demo.playing )
		return;
	cls.demo.time = (int)cls.gametime;
	if( caughtUp )
		cls.demo.play_jump = false;
}

void CL_DemoCompleted( void ) {
	CL_StopDemoAviDump();
	if( demofilehandle ) {
		FS_FCloseFile( demofilehandle );
		demofilehandle = 0;
	}
	demofilelen = demofilelentotal = 0;
	cls.demo.playing = false;
	cls.demo.time = cls.demo.duration = cls.demo.basetime = 0;
	Com_SetDemoPlaying( false );
	CL_PauseDemo( false );
	Com_Printf( "Demo completed\n" );
	CL_ClearDemoState();
}

//
// Pause and jump
//

void CL_PauseDemo( bool paused ) {
	cls.demo.paused = paused;
}

void CL_PauseDemo_f( void ) {
	if( !cls.demo.playing ) {
		Com_Printf( "Can only demopause when playing a demo.\n" );
		return;
	}
	if( Cmd_Argc() > 1 ) {
		if( !strcasecmp( Cmd_Argv( 1 ), "on" ) )
			CL_PauseDemo( true );
		else if( !strcasecmp( Cmd_Argv( 1 ), "off" ) )
			CL_PauseDemo( false );
		return;
	}
	CL_PauseDemo( !cls.demo.paused );
}

// Digits only, at least one; the value in 64 bits, stopped from growing past what a jump can use.
static bool CL_ReadJumpNumber( const char *s, size_t len, int64_t *value ) {
	if( !len )
		return false;
	*value = 0;
	for( size_t i = 0; i < len; i++ ) {
		if( s[i] < '0' || s[i] > '9' )
			return false;
		if( *value < INT_MAX )
			*value = *value * 10 + ( s[i] - '0' );
	}
	return true;
}

bool CL_ParseDemoJumpTime( const char *text, int *msec, bool *relative ) {
	*relative = text[0] == '+' || text[0] == '-';
	const bool negative = text[0] == '-';
	const char *s = *relative ? text + 1 : text;

	int64_t total;
	if( const char *colon = strchr( s, ':' ) ) {
		int64_t minutes, seconds;
		if( !CL_ReadJumpNumber( s, (size_t)( colon - s ), &minutes ) ||
			!CL_ReadJumpNumber( colon + 1, strlen( colon + 1 ), &seconds ) )
			return false;
		total = minutes * 60000 + seconds * 1000;
	} else {
		int64_t seconds;
		if( !CL_ReadJumpNumber( s, strlen( s ), &seconds ) )
			return false;
		total = seconds * 1000;
	}
	if( total > INT_MAX )
		total = INT_MAX;
	*msec = negative ? -(int)total : (int)total;
	return true;
}

static void CL_DemoJumpUsage( void ) {
	Com_Printf( "Usage: demojump <time>\n" );
	Com_Printf( "Time format is [minutes:]seconds\n" );
	Com_Printf( "Use '+' or '-' in front of the time to specify it in relation to current position\n" );
}

// The demo's length in ms from its "duration" (whole seconds, rounded up); INT_MAX when the
// metadata holds none.
static int64_t CL_DemoLengthMsec( void ) {
	const char *meta = cls.demo.meta_data;
	const size_t size = std::min( (size_t)std::max( cls.demo.meta_data_realsize, 0 ), sizeof( cls.demo.meta_data ) - 1 );
	for( size_t pos = 0; pos < size; ) {
		const char *key = meta + pos;
		const char *value = key + strlen( key ) + 1;
		if( (size_t)( value - meta ) >= size )
			break;
		if( !strcasecmp( key, "duration" ) ) {
			const int64_t seconds = strtoll( value, nullptr, 10 );
			if( seconds > 0 && seconds <= INT_MAX / 1000 )
				return seconds * 1000;
			break;
		}
		pos = (size_t)( value - meta ) + strlen( value ) + 1;
	}
	return INT_MAX;
}

// The game time a jump leads to, within the demo: before its start is its start, past its end
// is its end.
static unsigned int CL_DemoJumpTarget( int msec, bool relative ) {
	int64_t target = relative ? (int64_t)cls.gametime + msec : msec;
	const int64_t length = CL_DemoLengthMsec();
	if( target > length )
		target = length;
	if( target < 0 )
		target = 0;
	return (unsigned int)target;
}

static void CL_RewindDemo( void ) {
	FS_Seek( demofilehandle, 0, FS_SEEK_SET );
	demofilelen = demofilelentotal;
	cl.received_snap_num = 0;
	cl.current_snap_num = 0;
}

void CL_DemoJump_f( void ) {
	if( !cls.demo.playing ) {
		Com_Printf( "Can only demojump when playing a demo\n" );
		return;
	}
	int msec;
	bool relative;
	if( Cmd_Argc() != 2 || !CL_ParseDemoJumpTime( Cmd_Argv( 1 ), &msec, &relative ) ) {
		CL_DemoJumpUsage();
		return;
	}

	CL_SoundModule_StopAllSounds();
	cls.gametime = CL_DemoJumpTarget( msec, relative );

	const snapshot_t *newest = &cl.snapshots[cl.received_snap_num & SNAP_UPDATE_MASK];
	if( cl.server_time < newest->serverTime )
		cl.pending_snap_num = 0;
	CL_AdjustServerTime( 1 );
	if( cl.server_time < newest->serverTime )
		CL_RewindDemo();

	cls.demo.play_jump = true;
}
