// Full-screen cinematics as the client's cinematic connection state: clocked by the sound
// module's raw-sample stream, pausable, drawn with the file's aspect kept, and ended by the
// escape key, a menu, the end of the file or a disconnect.
#include <algorithm>
#include <cmath>

#include "client/cl_local.h"
#include "ref_gl/r_public.h"

constexpr int CIN_FLAG_STRETCH = 1;     // draw over the whole window
constexpr int CIN_FLAG_NOCONSOLE = 2;   // opening the console ends the cinematic

bool SCR_AllowCinematicConsole( void ) {
	return cl.cin.allowConsole;
}

static void SCR_ReadNextCinematicFrame( void ) {
	cl_cinematic_t &cin = cl.cin;
	cin.pic = CIN_ReadNextFrame( cin.handle, &cin.width, &cin.height, &cin.aspectNumerator, &cin.aspectDenominator,
		&cin.redraw );
}

void SCR_PlayCinematic( const char *name, int flags ) {
	CL_SoundModule_Clear();

	const int handle = CIN_Open( name, 0, 0 );
	if( !handle ) {
		Com_Printf( "SCR_PlayCinematic: couldn't find %s\n", name );
		return;
	}

	CL_Disconnect( nullptr );

	cl_cinematic_t &cin = cl.cin;
	memset( &cin, 0, sizeof( cin ) );
	cin.handle = handle;
	cin.keepRatio = !( flags & CIN_FLAG_STRETCH );
	cin.allowConsole = !( flags & CIN_FLAG_NOCONSOLE );
	cin.startTime = cin.lastTime = cin.curTime = CL_SoundModule_GetRawSamplesTime();

	CL_SetClientState( CLSTATE_CINEMATIC );
	CL_SoundModule_StopAllSounds();
	SCR_EndLoadingPlaque();
	SCR_ReadNextCinematicFrame();
}

void SCR_StopCinematic( void ) {
	if( !cl.cin.handle )
		return;
	CIN_Close( cl.cin.handle );
	memset( &cl.cin, 0, sizeof( cl.cin ) );
}

void SCR_FinishCinematic( void ) {
	CL_Disconnect( nullptr );
}

void SCR_PauseCinematic( void ) {
	if( cls.state != CLSTATE_CINEMATIC )
		return;
	cl.cin.paused = !cl.cin.paused;
	if( cl.cin.paused )
		CL_SoundModule_Clear();
}

void SCR_RunCinematic( void ) {
	if( cls.state != CLSTATE_CINEMATIC )
		return;

	cl_cinematic_t &cin = cl.cin;
	if( ( cls.key_dest != KEYDEST_GAME && cls.key_dest != KEYDEST_CONSOLE ) ||
		( cls.key_dest == KEYDEST_CONSOLE && !cin.allowConsole ) ) {
		SCR_FinishCinematic();
		return;
	}

	// the clock runs on while paused, so paused time is never counted
	cin.lastTime = cin.curTime;
	cin.curTime = CL_SoundModule_GetRawSamplesTime();
	if( cin.paused )
		return;
	cin.playTime += cin.curTime - cin.lastTime;

	if( CIN_NeedNextFrame( cin.handle, cin.playTime ) ) {
		SCR_ReadNextCinematicFrame();
		if( !cin.pic )
			SCR_FinishCinematic();
	} else {
		cin.redraw = false;
	}
}

// A frame's size w x h rounded up to even and limited to the window.
static int SCR_CinematicSide( float side, int limit ) {
	const int n = ( (int)side + 1 ) & ~1;
	return limit <= 0 ? 0 : std::clamp( n, 0, limit );
}

void SCR_CinematicRect( int W, int H, int w, int h, int num, int den, bool keepRatio, int rect[4] ) {
	rect[0] = rect[1] = 0;
	rect[2] = W;
	rect[3] = H;
	// a frame of no height has no aspect to keep
	if( !keepRatio || !num || !den || h <= 0 || W * num == H * den )
		return;
	const float a = (float)( w * num ) / (float)( h * den );
	if( a > 1.0f ) {
		rect[3] = SCR_CinematicSide( (float)W / a, H );
		rect[1] = (int)std::lround( ( H - rect[3] ) * 0.5f );
	} else {
		rect[2] = SCR_CinematicSide( (float)H * a, W );
		rect[0] = (int)std::lround( ( W - rect[2] ) * 0.5f );
	}
}

bool SCR_DrawCinematic( void ) {
	if( cls.state != CLSTATE_CINEMATIC )
		return false;
	cl_cinematic_t &cin = cl.cin;
	if( !cin.pic )
		return true;
	int rect[4];
	SCR_CinematicRect( viddef.width, viddef.height, cin.width, cin.height, cin.aspectNumerator,
		cin.aspectDenominator, cin.keepRatio, rect );
	R_DrawStretchRaw( rect[0], rect[1], rect[2], rect[3], cin.width, cin.height, cin.pic );
	cin.redraw = false;
	return true;
}

static void SCR_PlayCinematic_f( void ) {
	if( Cmd_Argc() < 2 || !Cmd_Argv( 1 )[0] ) {
		Com_Printf( "Usage: %s <name> [flags]\n", Cmd_Argv( 0 ) );
		return;
	}
	const int flags = Cmd_Argc() > 2 ? atoi( Cmd_Argv( 2 ) ) : 0;
	SCR_PlayCinematic( Cmd_Argv( 1 ), flags );
}

static void SCR_PauseCinematic_f( void ) {
	if( cls.state != CLSTATE_CINEMATIC ) {
		Com_Printf( "Usage: %s\n", Cmd_Argv( 0 ) );
		return;
	}
	SCR_PauseCinematic();
}

void CL_InitCinematics( void ) {
	CIN_LoadLibrary( true );
	Cmd_AddCommand( "cinematic", SCR_PlayCinematic_f );
	Cmd_AddCommand( "cinepause", SCR_PauseCinematic_f );
}

void CL_ShutdownCinematics( void ) {
	Cmd_RemoveCommand( "cinematic" );
	Cmd_RemoveCommand( "cinepause" );
	CIN_UnloadLibrary( true );
}
