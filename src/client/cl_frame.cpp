// One client frame: the clocks, snapshot and time synchronisation, input, the network frame, and
// a drawn frame only as often as the frame-rate cap allows; the per-frame statistics.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

#include <cmath>

unsigned int time_before_ref, time_after_ref;

// Real and game milliseconds gathered since the last drawn frame, and the real time carried over.
static int allRealMsec, allGameMsec, extraMsec;
static float roundingMsec;

constexpr int CL_MIN_MAXFPS = 24;
constexpr int CL_MAX_EXTRA_MSEC = 100;

unsigned int CL_FrameCapMsec( float maxfps, float *rounding ) {
	if( !( maxfps > 0.0f ) ) {
		*rounding = 0.0f;
		return 1;
	}
	float minMsec = 1000.0f / maxfps;
	if( minMsec < 1.0f )
		minMsec = 1.0f;
	unsigned int whole = (unsigned int)minMsec;
	*rounding += minMsec - (float)whole;
	if( *rounding >= 1.0f ) {
		const unsigned int carried = (unsigned int)*rounding;
		whole += carried;
		*rounding -= (float)carried;
	}
	return whole;
}

// An AVI dump writes video frames at the rate of cl_demoavi_fps, which must divide a second into
// whole milliseconds.
static void CL_AdjustDemoAviFps( void ) {
	if( !cl_demoavi_fps->modified )
		return;
	float fps = cl_demoavi_fps->value;
	// below 1 (or not a number) the division below has no sense; above 1000 it gives 0 ms
	if( !( fps >= 1.0f ) )
		fps = 1.0f;
	else if( fps > 1000.0f )
		fps = 1000.0f;
	const float adjusted = 1000.0f / truncf( 1000.0f / fps );
	// the default is snapped as silently as it was set: only a value someone gave is reported
	if( fabsf( adjusted - cl_demoavi_fps->value ) > 0.001f && strcmp( cl_demoavi_fps->string, cl_demoavi_fps->dvalue ) )
		Com_Printf( "cl_demoavi_fps value has been adjusted to %.4f\n", adjusted );
	Cvar_SetValue( cl_demoavi_fps->name, adjusted );
	cl_demoavi_fps->modified = false;
}

static bool CL_AviWritesVideo( void ) {
	return cls.demo.avi && cls.demo.avi_video && cls.state == CLSTATE_ACTIVE;
}

// The game milliseconds of this frame after demo pauses, loads and AVI dumps.
static int CL_FrameGameMsec( int gamemsec ) {
	if( cls.demo.playing && cls.demo.play_ignore_next_frametime ) {
		cls.demo.play_ignore_next_frametime = false;
		gamemsec = 0;
	}

	CL_AdjustDemoAviFps();
	if( ( cls.demo.avi || cls.demo.pending_avi ) && cls.state == CLSTATE_ACTIVE ) {
		if( cls.demo.pending_avi && !cls.demo.avi ) {
			cls.demo.pending_avi = false;
			CL_BeginDemoAviDump();
		}
		if( cls.demo.avi_video ) {
			gamemsec = (int)( ( 1000.0f / (float)cl_demoavi_fps->integer ) * cl_timescale->value );
			if( gamemsec < 1 )
				gamemsec = 1;
		}
	}

	if( cls.demo.playing && cls.demo.paused )
		gamemsec = 0;
	return gamemsec;
}

static unsigned int CL_MinFrameTime( void ) {
	if( cl_maxfps->value <= 0.0f || cl_timedemo->integer || CL_AviWritesVideo() ) {
		roundingMsec = 0.0f;
		return 1;
	}
	if( cl_maxfps->value < CL_MIN_MAXFPS )
		Cvar_ForceSet( cl_maxfps->name, "24" );
	return CL_FrameCapMsec( cl_maxfps->value, &roundingMsec );
}

static void CL_SleepBeforeFrame( unsigned int minMsec ) {
	if( !cl_sleep->integer && cls.state != CLSTATE_CINEMATIC && cls.state != CLSTATE_DISCONNECTED )
		return;
	if( (int)minMsec - extraMsec > 1 )
		Sys_Sleep( 1 );
}

static void CL_TakeFrameTimes( unsigned int minMsec ) {
	cls.frametime = (float)allGameMsec * 0.001f;
	cls.realframetime = (float)allRealMsec * 0.001f;
	if( allRealMsec < (int)minMsec )
		extraMsec -= (int)minMsec - allRealMsec;
	else
		extraMsec = allRealMsec - (int)minMsec;
	if( extraMsec < 0 )
		extraMsec = 0;
	else if( extraMsec > CL_MAX_EXTRA_MSEC )
		extraMsec = CL_MAX_EXTRA_MSEC;
}

// A listen server whose IPv4 socket did not open plays on; its own player is told on screen,
// once the match is drawn, that others cannot join and why (the console has it too). The
// reason is the system's text: a quote in it would end the box's line early.
static void CL_TellWhyOthersCannotJoin( void ) {
	const char *headline = nullptr, *reason = nullptr;
	if( cls.state != CLSTATE_ACTIVE || !SV_TakeUnjoinableNotice( &headline, &reason ) )
		return;
	char line[MAX_STRING_CHARS];
	Q_strncpyz( line, reason, sizeof( line ) );
	for( char *c = line; *c; c++ ) {
		if( *c == '"' )
			*c = '\'';
		else if( (unsigned char)*c < ' ' )
			*c = ' ';
	}
	Cbuf_AddText( va( "menu_msgbox \"%s\" \"%s\" \"Free the port, or choose another with sv_port\"\n", headline,
		line ) );
}

static void CL_DrawFrame( void ) {
	CL_TimedemoStats();
	VID_CheckChanges();
	cl.input_refreshed = false;
	// Input is folded before the command is completed in every state: a command completed first
	// would leave this frame's keys to one that has no time yet, and the predicted view would move
	// a frame after the key.
	CL_UpdateCommandInput();
	CL_NewUserCommand( allRealMsec );

	if( cl_host_speeds->integer )
		time_before_ref = Sys_Milliseconds();
	SCR_UpdateScreen();
	if( cl_host_speeds->integer )
		time_after_ref = Sys_Milliseconds();
	CL_TellWhyOthersCannotJoin();
	CL_UpdateCommandInput();

	if( cls.demo.avi && cls.state == CLSTATE_ACTIVE && cls.demo.playing && !cls.demo.play_jump ) {
		cls.demo.avi_frame++;
		if( cls.demo.avi_video )
			R_WriteAviFrame( cls.demo.avi_frame, cl_demoavi_scissor->integer != 0 );
	}

	// In the active state the client game updates the sound itself.
	if( cls.state != CLSTATE_ACTIVE ) {
		if( cls.disable_screen ) {
			CL_SoundModule_Clear();
		} else {
			static const vec3_t zero = { 0, 0, 0 };
			CL_SoundModule_Update( zero, zero, zero, zero, zero, nullptr, false );
		}
	}

	SCR_RunCinematic();
	SCR_RunConsole( allRealMsec );
}

void CL_Frame( int realmsec, int gamemsec ) {
	if( !dedicated || dedicated->integer || !cl_initialized )
		return;

	cls.realtime += (unsigned int)realmsec;
	gamemsec = CL_FrameGameMsec( gamemsec );
	cls.gametime += (unsigned int)gamemsec;
	allRealMsec += realmsec;
	allGameMsec += gamemsec;

	// These run every engine frame, drawn or not.
	CL_UpdateSnapshot();
	CL_AdjustServerTime( (unsigned int)gamemsec );
	CL_UserInputFrame();
	CL_NetFrame( realmsec, gamemsec );
	CL_MM_Frame();

	const unsigned int minMsec = CL_MinFrameTime();
	if( allRealMsec + extraMsec < (int)minMsec ) {
		CL_SleepBeforeFrame( minMsec );
		return;
	}

	CL_TakeFrameTimes( minMsec );
	CL_DrawFrame();

	allRealMsec = allGameMsec = 0;
	cls.framecount++;
	CL_LogStats();
}

void CL_TimedemoStats( void ) {
	static unsigned int lasttime;
	if( !cl_timedemo->integer )
		return;
	const unsigned int now = Sys_Milliseconds();
	if( lasttime ) {
		unsigned int slot = now - lasttime;
		if( slot >= (unsigned int)CL_TIMEDEMO_SLOTS )
			slot = CL_TIMEDEMO_SLOTS - 1;
		cl.timedemo.counts[slot]++;
	}
	lasttime = now;
}

void CL_LogStats( void ) {
	static unsigned int lasttimecalled;
	if( !cl_log_stats->integer || cls.state != CLSTATE_ACTIVE )
		return;
	const unsigned int now = Sys_Milliseconds();
	if( !lasttimecalled ) {
		lasttimecalled = now;
		if( log_stats_file )
			FS_Printf( log_stats_file, "0\n" );
		return;
	}
	if( log_stats_file )
		FS_Printf( log_stats_file, "%u\n", now - lasttimecalled );
	lasttimecalled = now;
}
