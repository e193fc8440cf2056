// One client frame on screen, chosen by the connection state; the console slide, the loading
// plaque and the console media.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

#include <algorithm>

// Draws the client's frame and moves the console slide. SCR_UpdateScreen first checks whether
// drawing is possible, then runs one pass, or two in stereo, in which SCR_DrawFrame picks the
// content by cls.state between R_BeginFrame and R_EndFrame. SCR_RunConsole moves the slide
// fraction that SCR_DrawConsole later reads. Both the slide and the drawing do nothing until
// SCR_InitScreen has run. A loading plaque is a flag that replaces the state's content once.
float scr_con_current, scr_conlines, scr_con_previous;

static bool scr_initialized;
static bool scr_draw_loading;

static cvar_t *scr_consize, *scr_conspeed, *scr_netgraph, *scr_timegraph, *scr_debuggraph, *scr_forceclear;

// A loading plaque that nothing ends gives the screen back after this long.
constexpr unsigned int SCR_PLAQUE_TIMEOUT = 120000;

void SCR_InitScreen( void ) {
	scr_consize = Cvar_Get( "scr_consize", "0.5", CVAR_ARCHIVE );
	scr_conspeed = Cvar_Get( "scr_conspeed", "3", CVAR_ARCHIVE );
	scr_netgraph = Cvar_Get( "netgraph", "0", 0 );
	scr_timegraph = Cvar_Get( "timegraph", "0", 0 );
	scr_debuggraph = Cvar_Get( "debuggraph", "0", 0 );
	scr_forceclear = Cvar_Get( "scr_forceclear", "0", CVAR_READONLY );
	SCR_InitGraphCvars();
	// the client's settings, read here
	cl_stereo = Cvar_Get( "cl_stereo", "0", CVAR_ARCHIVE );
	cl_stereo_separation = Cvar_Get( "cl_stereo_separation", "0.4", CVAR_ARCHIVE );
	cl_timedemo = Cvar_Get( "timedemo", "0", CVAR_CHEAT );
	scr_initialized = true;
}

void SCR_RunConsole( int msec ) {
	if( !scr_initialized )
		return;
	scr_conlines = cls.key_dest == KEYDEST_CONSOLE ? std::clamp( scr_consize->value, 0.1f, 1.0f ) : 0.0f;
	scr_con_previous = scr_con_current;
	// The step is a fraction of the screen: at the default speed of 3, a 16 ms frame moves 0.048,
	// so opening to 0.5 takes about 167 ms. The max and min below stop the slide exactly on its
	// target, so a closed console reaches 0, which SCR_DrawConsole tests for.
	const float step = msec * scr_conspeed->value * 0.001f;
	if( scr_conlines < scr_con_current )
		scr_con_current = std::max( scr_con_current - step, scr_conlines );
	else if( scr_conlines > scr_con_current )
		scr_con_current = std::min( scr_con_current + step, scr_conlines );
}

void SCR_DrawConsole( void ) {
	if( scr_con_current ) {
		Con_DrawConsole( scr_con_current );
		return;
	}
	if( cls.state == CLSTATE_ACTIVE && ( cls.key_dest == KEYDEST_GAME || cls.key_dest == KEYDEST_MESSAGE ) )
		Con_DrawNotify();
}

void SCR_RenderView( float stereo_separation ) {
	if( cls.demo.playing && cl_timedemo->integer ) {
		if( !cl.timedemo.start )
			cl.timedemo.start = Sys_Milliseconds();
		cl.timedemo.frames++;
	}
	if( cl.cms && CM_ClientLoad( cl.cms ) )
		CL_GameModule_RenderView( stereo_separation );
}

// The frame's content by connection state, after R_BeginFrame.
static void SCR_DrawFrame( float separation ) {
	// Clearing the flag here makes the plaque a one-time replacement; the next call goes by
	// cls.state again.
	if( scr_draw_loading ) {
		CL_UIModule_UpdateConnectScreen( true );
		scr_draw_loading = false;
		return;
	}
	switch( cls.state ) {
	case CLSTATE_CINEMATIC:
		SCR_DrawCinematic();
		SCR_DrawConsole();
		break;
	case CLSTATE_DISCONNECTED:
		CL_UIModule_Refresh( true, true );
		SCR_DrawConsole();
		break;
	case CLSTATE_GETTICKET:
	case CLSTATE_CONNECTING:
	case CLSTATE_HANDSHAKE:
	case CLSTATE_CONNECTED:
		CL_UIModule_UpdateConnectScreen( true );
		break;
	case CLSTATE_LOADING:
		SCR_RenderView( separation );
		CL_UIModule_UpdateConnectScreen( false );
		break;
	case CLSTATE_ACTIVE:
		SCR_RenderView( separation );
		CL_UIModule_Refresh( false, true );
		// Added before the graph is drawn, so the newest bar belongs to this frame. CL_AddNetgraph
		// adds nothing while timegraph is on, which keeps its samples out of the shared ring.
		if( scr_timegraph->integer )
			SCR_DebugGraph( cls.frametime * 300, 1, 1, 1 );
		if( scr_debuggraph->integer || scr_timegraph->integer || scr_netgraph->integer )
			SCR_DrawDebugGraph();
		SCR_DrawConsole();
		break;
	default:
		break;
	}
}

void SCR_UpdateScreen( void ) {
	dynvar_t *updatescreen = Dynvar_Lookup( "updatescreen" );
	if( !updatescreen )
		updatescreen = Dynvar_Create( "updatescreen", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );

	// A nonzero disable_screen is the time the block began. On timeout this call still draws
	// nothing; drawing can resume with the next one.
	if( cls.disable_screen ) {
		if( Sys_Milliseconds() - cls.disable_screen > SCR_PLAQUE_TIMEOUT ) {
			cls.disable_screen = 0;
			Com_Printf( "Loading plaque timed out.\n" );
		}
		return;
	}
	if( !scr_initialized || !Con_Initialized() || !cls.media_initialized )
		return;

	Con_CheckResize();
	if( cl_stereo_separation->value > 1.0f )
		Cvar_SetValue( cl_stereo_separation->name, 1.0f );
	else if( cl_stereo_separation->value < 0.0f )
		Cvar_SetValue( cl_stereo_separation->name, 0.0f );

	float separations[2] = { 0, 0 };
	int passes = 1;
	if( cl_stereo->integer ) {
		passes = 2;
		// Each eye gets half the separation: 0.4 gives -0.2 and 0.2.
		separations[0] = -cl_stereo_separation->value / 2;
		separations[1] = cl_stereo_separation->value / 2;
	}

	// Relies on the order of the connection states: those before CLSTATE_LOADING draw nothing
	// while cls.cgame_active is set.
	if( cls.cgame_active && cls.state < CLSTATE_LOADING )
		return;

	for( int i = 0; i < passes; i++ ) {
		const bool forceClear = cls.state == CLSTATE_CINEMATIC || scr_forceclear->integer;
		R_BeginFrame( separations[i], forceClear );
		SCR_DrawFrame( separations[i] );
		// Runs before R_EndFrame, once per pass, so whatever listeners draw lands in the same
		// frame.
		if( updatescreen )
			Dynvar_CallListeners( updatescreen, nullptr );
		R_EndFrame();
	}
}

void SCR_BeginLoadingPlaque( void ) {
	// a dedicated server loads maps too; its client never started
	if( cls.state == CLSTATE_UNINITIALIZED )
		return;
	CL_SoundModule_StopAllSounds();
	memset( cl.configstrings, 0, sizeof( cl.configstrings ) );
	scr_conlines = 0;
	scr_draw_loading = true;
	// Must come before CL_ShutdownMedia, since drawing needs the media. If the update returns
	// early, the flag stays set for the next frame drawn.
	SCR_UpdateScreen();
	CL_ShutdownMedia();
}

void SCR_EndLoadingPlaque( void ) {
	if( cls.state == CLSTATE_UNINITIALIZED )
		return;
	cls.disable_screen = 0;
	Con_ClearNotify();
	CL_InitMedia();
}

void SCR_RegisterConsoleMedia( void ) {
	cls.whiteShader = R_RegisterPic( "$whiteimage" );
	cls.consoleShader = R_RegisterPic( "gfx/ui/console" );
	SCR_InitFonts();
}

void SCR_ShutDownConsoleMedia( void ) {
	SCR_ShutdownFonts();
	cls.whiteShader = cls.consoleShader = nullptr;
}
