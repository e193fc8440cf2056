// Video modes: the 33-row mode table, the mode cvars, mode changes with their fallbacks, and the
// video restart that takes the media, modules, sound and renderer down and up again.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

// Holds the window size and video cvars and turns a wanted mode into a renderer start or a live
// mode change. VID_Restart and the console command only raise flags; VID_CheckChanges acts on them
// and on modified cvars, so it has to be called regularly once VID_Init has run. VID_ChangeMode
// serves both paths: its caller passes the function that applies the mode, and the fallbacks stay
// the same. The vid_ref_* flags carry the request and the renderer's state between these calls.
viddef_t viddef;

cvar_t *vid_fullscreen, *vid_multiscreen_head, *vid_parentwid;
static cvar_t *vid_mode, *vid_customwidth, *vid_customheight, *vid_xpos, *vid_ypos, *vid_displayfrequency;
static cvar_t *win_noalttab, *win_nowinkeys;

// vid_ref_modified is the pending restart request. vid_ref_active is true from a successful start
// in VID_RestartRenderer until the next R_Shutdown.
static bool vid_ref_modified, vid_ref_verbose, vid_ref_sound_restart, vid_ref_active, vid_initialized;
// The mode to return to when a new one is invalid; row 4 of the table is 800x600.
static int vid_ref_prevmode = 4;

struct vidmode_t {
	int width, height;
	bool wideScreen;
};

// The row index is the value of vid_mode, which is archived: inserting or reordering rows would
// change what a saved configuration selects.
static const vidmode_t vid_modes[VID_NUM_MODES] = {
	{ 320, 240, false }, { 400, 300, false }, { 512, 384, false }, { 640, 480, false },
	{ 800, 600, false }, { 960, 720, false }, { 1024, 768, false }, { 1152, 864, false },
	{ 1280, 960, false }, { 1280, 1024, false }, { 1600, 1200, false }, { 2048, 1536, false },
	{ 800, 480, true }, { 856, 480, true }, { 1024, 576, true }, { 1024, 600, true },
	{ 1280, 720, true }, { 1200, 800, true }, { 1280, 800, true }, { 1360, 768, true },
	{ 1366, 768, true }, { 1440, 900, true }, { 1600, 900, true }, { 1680, 1050, true },
	{ 1920, 1080, true }, { 1920, 1200, true }, { 2560, 1600, true },
	{ 2400, 600, false }, { 3072, 768, false }, { 3840, 720, false }, { 3840, 1024, false },
	{ 4800, 1200, false }, { 6144, 1536, false },
};

void VID_GetWindowCvars( void ) {
	vid_fullscreen = Cvar_Get( "vid_fullscreen", "1", CVAR_ARCHIVE );
	vid_multiscreen_head = Cvar_Get( "vid_multiscreen_head", "-1", CVAR_ARCHIVE );
	vid_parentwid = Cvar_Get( "vid_parentwid", "0", CVAR_NOSET );
}

// Only records the size. VID_ChangeMode calls it after the mode was set, so a failed change leaves
// the old size in viddef.
void VID_NewWindow( int width, int height ) {
	viddef.width = width;
	viddef.height = height;
}

bool VID_GetModeInfo( int *width, int *height, bool *wideScreen, int mode ) {
	// Mode -1 reads the custom size cvars, so VID_Init must have fetched them before this is
	// called.
	if( mode == -1 ) {
		*width = vid_customwidth->integer;
		*height = vid_customheight->integer;
		*wideScreen = false;
		return true;
	}
	// The outputs stay unwritten on failure. The "detect" value -2 is refused here as well, so it
	// has to be replaced by a real mode first.
	if( mode < 0 || mode >= VID_NUM_MODES )
		return false;
	*width = vid_modes[mode].width;
	*height = vid_modes[mode].height;
	*wideScreen = vid_modes[mode].wideScreen;
	return true;
}

// Picks the row with the smallest squared pixel distance. For 1900x1000, 1920x1080 scores 20*20 +
// 80*80 = 6800 and 1920x1200 scores 40400, so mode 24 wins.
int VID_GetModeNum( int width, int height ) {
	// The starting distance is also a cutoff: a size about 3162 pixels or more from each row gives
	// -1, which VID_DetectMode handles.
	int best = -1, bestDistance = 10000000;
	for( int i = 0; i < VID_NUM_MODES; i++ ) {
		const int dw = vid_modes[i].width - width, dh = vid_modes[i].height - height;
		const int distance = dw * dw + dh * dh;
		if( distance < bestDistance ) {
			best = i;
			bestDistance = distance;
		}
	}
	return best;
}

static int VID_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen ) {
	return R_SetMode( x, y, width, height, fullscreen, wideScreen );
}

// Starts the renderer through the vid_setmode_f signature, which has no place for the verbose
// flag; that is why it is read from the shared state.
static int VID_Sys_Init_( int x, int y, int width, int height, int fullscreen, int wideScreen ) {
	return VID_Sys_Init( x, y, width, height, fullscreen, wideScreen, vid_ref_verbose );
}

int VID_ChangeMode( vid_setmode_f setmode ) {
	vid_mode->modified = false;
	vid_fullscreen->modified = false;
	const int x = vid_xpos->integer, y = vid_ypos->integer;
	const int fullscreen = vid_fullscreen->integer ? 1 : 0;

	int width = 0, height = 0;
	bool wide = false;
	// Starting from this code sends an unknown mode number down the same fallback as a mode the
	// renderer refuses.
	int err = rserr_invalid_mode;
	if( VID_GetModeInfo( &width, &height, &wide, vid_mode->integer ) )
		err = setmode( x, y, width, height, fullscreen, wide );

	if( err == rserr_ok ) {
		// Only a mode that was set at the first attempt becomes the one to fall back to.
		vid_ref_prevmode = vid_mode->integer;
		VID_NewWindow( width, height );
		return rserr_ok;
	}
	// No fallback is tried here, as the caller decides: VID_CheckChanges puts vid_fullscreen back,
	// while VID_RestartRenderer treats it as fatal.
	if( err == rserr_restart_required )
		return err;
	if( err == rserr_invalid_fullscreen ) {
		Cvar_ForceSet( "vid_fullscreen", "0" );
		// Cleared again after the forced set, so that VID_CheckChanges does not take the fallback
		// for a new request.
		vid_fullscreen->modified = false;
		Com_Printf( "VID_ChangeMode() - fullscreen unavailable in this mode\n" );
		if( setmode( x, y, width, height, 0, wide ) == rserr_ok ) {
			VID_NewWindow( width, height );
			return rserr_ok;
		}
	} else if( err == rserr_invalid_mode ) {
		// With a last good mode of 4, an unusable vid_mode of 40 becomes 4 and the retry below
		// runs at 800x600.
		Cvar_ForceSet( "vid_mode", va( "%i", vid_ref_prevmode ) );
		vid_mode->modified = false;
		Com_Printf( "VID_ChangeMode() - invalid mode\n" );
		if( !VID_GetModeInfo( &width, &height, &wide, vid_mode->integer ) )
			return rserr_invalid_mode;
	}

	err = setmode( x, y, width, height, fullscreen, wide );
	if( err != rserr_ok ) {
		Com_Printf( "VID_ChangeMode() - could not revert to safe mode\n" );
		return err;
	}
	VID_NewWindow( width, height );
	return rserr_ok;
}

// Nothing is torn down here, so the caller can still use the renderer and modules until
// VID_CheckChanges runs. A later call before then replaces the flags of an earlier one.
void VID_Restart( bool verbose, bool soundRestart ) {
	vid_ref_modified = true;
	vid_ref_verbose = verbose;
	vid_ref_sound_restart = soundRestart;
}

static void VID_Restart_f( void ) {
	// Any argument makes the restart verbose, whatever its value.
	VID_Restart( Cmd_Argc() >= 2, false );
}

static void VID_ModeList_f( void ) {
	Com_Printf( "Mode -1: for custom width/height (use vid_customwidth and vid_customheight)\n" );
	for( int i = 0; i < VID_NUM_MODES; i++ )
		Com_Printf( "Mode %i: %ix%i%s\n", i, vid_modes[i].width, vid_modes[i].height,
			vid_modes[i].wideScreen ? " (wide)" : "" );
}

// Replaces "detect the screen" by the mode nearest the screen's size, or the last good mode.
static void VID_DetectMode( void ) {
	int width, height, mode = -1;
	if( VID_GetScreenSize( &width, &height ) )
		mode = VID_GetModeNum( width, height );
	Com_Printf( "Mode %i detected\n", mode );
	// Covers both an unknown screen size and a screen too far from each row of the table.
	if( mode < 0 )
		mode = vid_ref_prevmode;
	Cvar_ForceSet( "vid_mode", va( "%i", mode ) );
}

// Takes things down in the order media, sound, renderer and brings them up in reverse, since media
// are loaded through the other two.
static void VID_RestartRenderer( void ) {
	const bool cgameActive = cls.cgame_active;
	cls.disable_screen = 1;

	CL_ShutdownMedia();
	CL_SoundModule_Shutdown( false );
	// The first run, from VID_Init, has no renderer to shut down.
	if( vid_ref_active ) {
		R_Shutdown( false );
		vid_ref_active = false;
	}

	// Latched values take effect here, while the renderer is down, so vid_mode must not be read
	// for the new mode any earlier.
	Cvar_GetLatchedVars( CVAR_LATCH_VIDEO );
	if( vid_mode->integer == -2 )
		VID_DetectMode();
	// Mode -1 passes as the custom size; values such as -3 or 33 are replaced by a windowed
	// 800x600.
	if( vid_mode->integer < -1 || vid_mode->integer >= VID_NUM_MODES ) {
		Com_Printf( "Bad mode %i or custom resolution\n", vid_mode->integer );
		Cvar_ForceSet( "vid_fullscreen", "0" );
		Cvar_ForceSet( "vid_mode", "4" );
	}

	const int err = VID_ChangeMode( VID_Sys_Init_ );
	// VID_ChangeMode has already tried its fallbacks, so no mode is left to start with.
	if( err != rserr_ok ) {
		const char *why = VID_Sys_StartFailure();
		Com_Error( ERR_FATAL, "VID_ChangeMode() failed with code %i%s%s", err, why[0] ? ": " : "", why );
	}
	vid_ref_active = true;

	CL_SoundModule_Init( vid_ref_verbose || vid_ref_sound_restart );
	CL_InitMedia();

	cls.disable_screen = 0;
	Con_Close();
	if( cgameActive ) {
		CL_GameModule_Init();
		Con_Close();
		CL_UIModule_ForceMenuOff();
		CL_SetKeyDest( KEYDEST_GAME );
	} else {
		// before the client has started (the restart inside VID_Init) no interface is loaded
		// to hear it
		if( cls.state != CLSTATE_UNINITIALIZED )
			Cbuf_ExecuteText( EXEC_NOW, "menu_force 1\n" );
		CL_SetKeyDest( KEYDEST_MENU );
	}

	// Cleared at the end, so a request raised while the restart runs is absorbed by it instead of
	// causing a second one.
	vid_ref_modified = false;
	vid_ref_verbose = true;
}

bool VID_RendererDown( void ) {
	return vid_initialized && !vid_ref_active;
}

void VID_CheckChanges( void ) {
	if( !vid_initialized )
		return;
	if( win_noalttab->modified ) {
		VID_EnableAltTab( !win_noalttab->integer );
		win_noalttab->modified = false;
	}
	if( win_nowinkeys->modified ) {
		VID_EnableWinKeys( !win_nowinkeys->integer );
		win_nowinkeys->modified = false;
	}
	if( vid_fullscreen->modified ) {
		// Without a running renderer there is nothing to change live, and the restart reads the
		// cvar itself.
		if( vid_ref_active && VID_ChangeMode( VID_SetMode ) == rserr_restart_required ) {
			Com_Printf( "Changing vid_fullscreen requires restarting video.\n" );
			// The display did not change, so the cvar goes back to the state still in effect: 1
			// becomes 0 and 0 becomes 1.
			Cvar_ForceSet( "vid_fullscreen", vid_fullscreen->integer ? "0" : "1" );
		}
		vid_fullscreen->modified = false;
	}
	if( vid_ref_modified )
		VID_RestartRenderer();
	// Done after a possible restart, so the position goes to the new window. In fullscreen the
	// flags are dropped without a move.
	if( vid_xpos->modified || vid_ypos->modified ) {
		if( !vid_fullscreen->integer )
			VID_UpdateWindowPosAndSize( vid_xpos->integer, vid_ypos->integer );
		vid_xpos->modified = false;
		vid_ypos->modified = false;
	}
}

// VID_Init and VID_Shutdown both walk this table, which keeps the added and removed commands in
// step.
static const struct {
	const char *name;
	xcommand_t function;
} vid_commands[] = {
	{ "vid_restart", VID_Restart_f },
	{ "vid_front", VID_Front_f },
	{ "vid_modelist", VID_ModeList_f },
};

void VID_Init( void ) {
	if( vid_initialized )
		return;
	vid_mode = Cvar_Get( "vid_mode", "-2", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	vid_customwidth = Cvar_Get( "vid_customwidth", "1024", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	vid_customheight = Cvar_Get( "vid_customheight", "768", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	vid_xpos = Cvar_Get( "vid_xpos", "0", CVAR_ARCHIVE );
	vid_ypos = Cvar_Get( "vid_ypos", "0", CVAR_ARCHIVE );
	VID_GetWindowCvars();
	vid_displayfrequency = Cvar_Get( "vid_displayfrequency", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	win_noalttab = Cvar_Get( "win_noalttab", "0", CVAR_ARCHIVE );
	win_nowinkeys = Cvar_Get( "win_nowinkeys", "0", CVAR_ARCHIVE );
	(void)vid_displayfrequency; // kept for the configuration only

	for( const auto &c : vid_commands )
		Cmd_AddCommand( c.name, c.function );

	// Makes the VID_CheckChanges call below carry out the first renderer start as a restart.
	vid_ref_modified = true;
	vid_ref_verbose = true;
	vid_ref_sound_restart = false;
	vid_ref_active = false;
	vid_ref_prevmode = 4;
	// only a change made later asks the window layer for a restart, not the cvars' creation
	vid_fullscreen->modified = false;
	vid_multiscreen_head->modified = false;
	// Must be set before the call below, which otherwise returns at once and starts no renderer.
	vid_initialized = true;
	VID_CheckChanges();
}

void VID_Shutdown( void ) {
	if( !vid_initialized )
		return;
	if( vid_ref_active ) {
		R_Shutdown( true );
		vid_ref_active = false;
	}
	for( const auto &c : vid_commands )
		Cmd_RemoveCommand( c.name );
	// Lets a later VID_Init run in full again.
	vid_initialized = false;
}
