// The settings: mouse sensitivity and inversion, volume, the video mode and fullscreen (applied
// by a video restart), and the keys bound to the main actions.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "modules/ui/ui_local.h"

// ---- settings ----

constexpr int UI_MAX_MODES = 48;

static struct {
	int modes[UI_MAX_MODES];   // the mode numbers offered, -1 for the custom size
	char modeNames[UI_MAX_MODES][32];
	int numModes;
	uiitem_t *mode, *fullscreen;
} uiVideo;

static void UI_ReadModes( void ) {
	uiVideo.numModes = 0;
	int width, height;
	bool wide;
	// the custom size only where it is in use
	const int first = (int)uii.Cvar_Value( "vid_mode" ) == -1 ? -1 : 0;
	for( int mode = first; uiVideo.numModes < UI_MAX_MODES; mode++ ) {
		if( !uii.VID_GetModeInfo( &width, &height, &wide, mode ) ) {
			if( mode >= 0 )
				break;
			continue;
		}
		const int n = uiVideo.numModes++;
		uiVideo.modes[n] = mode;
		snprintf( uiVideo.modeNames[n], sizeof( uiVideo.modeNames[n] ), "%i x %i%s", width, height,
			mode == -1 ? " (custom)" : wide ? " (wide)" : "" );
	}
}

static const char *UI_ModeName( const uiitem_t *item, int index ) {
	return uiVideo.numModes ? uiVideo.modeNames[index] : "(none)";
}

static void UI_ApplySensitivity( uiitem_t *item ) {
	uii.Cvar_Set( "sensitivity", va( "%g", item->fvalue ) );
}

// Inversion is the sign of the pitch factor; its size stays the player's own.
static void UI_ApplyInvert( uiitem_t *item ) {
	const float pitch = fabsf( uii.Cvar_Value( "m_pitch" ) );
	uii.Cvar_Set( "m_pitch", va( "%g", item->value ? -pitch : pitch ) );
}

static void UI_ApplyVolume( uiitem_t *item ) {
	uii.Cvar_Set( "s_volume", va( "%g", item->fvalue ) );
}

// The restart reloads this module, which learns from this cvar that Settings asked for it.
static const char *const uiReopenCvar = "ui_reopensettings";

static void UI_ApplyVideo( uiitem_t * ) {
	if( !uiVideo.numModes )
		return;
	uii.Cvar_Set( "vid_mode", va( "%i", uiVideo.modes[uiVideo.mode->value] ) );
	uii.Cvar_Set( "vid_fullscreen", uiVideo.fullscreen->value ? "1" : "0" );
	uii.Cvar_Get( uiReopenCvar, "0", 0 );
	uii.Cvar_Set( uiReopenCvar, "1" );
	// the restart reloads this module: it runs after the frame
	UI_AppendCommand( "vid_restart" );
}

bool UI_SettingsRestartedVideo( void ) {
	cvar_t *reopen = uii.Cvar_Get( uiReopenCvar, "0", 0 );
	const bool asked = reopen && reopen->integer;
	if( asked )
		uii.Cvar_Set( uiReopenCvar, "0" );
	return asked;
}

void UI_ReopenSettings( bool inMatch ) {
	if( inMatch )
		UI_RestoreMatchArguments();
	UI_PushPage( inMatch ? &uiGamePage : &uiMainPage );
	UI_PushPage( &uiSettingsPage );
	for( int i = 0; i < uiSettingsPage.numItems; i++ ) {
		if( uiSettingsPage.items[i].apply == UI_ApplyVideo )
			uiSettingsPage.cursor = i;
	}
}

static void UI_OpenBindings( uiitem_t * ) {
	UI_PushPage( &uiBindingsPage );
}

static void UI_SettingsOpen( uipage_t *page ) {
	UI_ReadModes();
	int mode = 0;
	for( int i = 0; i < uiVideo.numModes; i++ ) {
		if( uiVideo.modes[i] == (int)uii.Cvar_Value( "vid_mode" ) )
			mode = i;
	}
	UI_AddSlider( page, "Mouse sensitivity", uii.Cvar_Value( "sensitivity" ), 0.5f, 20.0f, 0.5f, UI_ApplySensitivity );
	UI_AddChoice( page, "Invert mouse", 2, uii.Cvar_Value( "m_pitch" ) < 0 ? 1 : 0, UI_NoYes, UI_ApplyInvert );
	UI_AddSlider( page, "Volume", uii.Cvar_Value( "s_volume" ), 0.0f, 1.0f, 0.05f, UI_ApplyVolume );
	// the list runs from the custom size (when in use) to the largest multi-screen mode: a step
	// past either end would jump from one to the other
	uiVideo.mode = UI_AddChoice( page, "Video mode", uiVideo.numModes, mode, UI_ModeName, nullptr );
	uiVideo.mode->clamp = true;
	uiVideo.fullscreen = UI_AddChoice( page, "Fullscreen", 2, uii.Cvar_Value( "vid_fullscreen" ) ? 1 : 0, UI_NoYes,
		nullptr );
	UI_AddAction( page, "Apply video mode", UI_ApplyVideo );
	UI_AddAction( page, "Key bindings", UI_OpenBindings );
	UI_AddBack( page );
}

uipage_t uiSettingsPage = UI_Page( "settings", "Settings", UI_SettingsOpen );

// ---- bindings ----

static const struct {
	const char *label, *command;
	const char *keys[2];   // bound when the action has no key
} uiActions[] = {
	{ "Forward", "+forward", { "w", "UPARROW" } },
	{ "Back", "+back", { "s", "DOWNARROW" } },
	{ "Step left", "+moveleft", { "a", "LEFTARROW" } },
	{ "Step right", "+moveright", { "d", "RIGHTARROW" } },
	{ "Jump", "+moveup", { "SPACE", nullptr } },
	{ "Crouch", "+movedown", { "CTRL", "c" } },
	{ "Attack", "+attack", { "MOUSE1", nullptr } },
	{ "Dash", "+special", { "SHIFT", "MOUSE2" } },
	{ "Next weapon", "weapnext", { "MWHEELDOWN", "e" } },
	{ "Previous weapon", "weapprev", { "MWHEELUP", "q" } },
	// the game's "use" takes a weapon by its number
	{ "Gunblade", "use 1", { "1", nullptr } },
	{ "Machinegun", "use 2", { "2", nullptr } },
	{ "Riotgun", "use 3", { "3", nullptr } },
	{ "Grenade launcher", "use 4", { "4", nullptr } },
	{ "Rocket launcher", "use 5", { "5", nullptr } },
	{ "Plasmagun", "use 6", { "6", nullptr } },
	{ "Lasergun", "use 7", { "7", nullptr } },
	{ "Electrobolt", "use 8", { "8", nullptr } },
	{ "Instagun", "use 9", { "9", nullptr } },
	{ "Scores", "+scores", { "TAB", nullptr } },
	{ "Chat", "messagemode", { "t", nullptr } },
	{ "Team chat", "messagemode2", { "y", nullptr } },
	{ "Screenshot", "screenshot", { "F12", nullptr } },
};
constexpr int UI_NUM_ACTIONS = (int)( sizeof( uiActions ) / sizeof( uiActions[0] ) );
constexpr int UI_MAX_KEYS_PER_ACTION = 2;

static int UI_KeysBoundTo( const char *command, int *keys, int max ) {
	int n = 0;
	for( int key = 0; key < 256; key++ ) {
		const char *binding = uii.Key_GetBindingBuf( key );
		if( binding && !strcasecmp( binding, command ) ) {
			if( n < max )
				keys[n] = key;
			n++;
		}
	}
	return n;
}

// Binds the default keys of one action; unless told to take them, a key the player gave to
// something else stays his.
static void UI_BindActionDefaults( int action, bool takeKeys ) {
	for( const char *name : uiActions[action].keys ) {
		const int key = name ? uii.Key_StringToKeynum( name ) : -1;
		if( key < 0 )
			continue;
		const char *binding = uii.Key_GetBindingBuf( key );
		if( takeKeys || !binding || !binding[0] )
			uii.Key_SetBinding( key, uiActions[action].command );
	}
}

// A config written by hand (or by an older build) may bind some keys and not others: every
// action without a key gets its defaults.
void UI_BindDefaultsIfUnbound( void ) {
	for( int i = 0; i < UI_NUM_ACTIONS; i++ ) {
		if( !UI_KeysBoundTo( uiActions[i].command, nullptr, 0 ) )
			UI_BindActionDefaults( i, false );
	}
}

void UI_ClearBinding( uiitem_t *item ) {
	int keys[256];
	const int n = UI_KeysBoundTo( item->command, keys, 256 );
	for( int i = 0; i < n; i++ )
		uii.Key_SetBinding( keys[i], nullptr );
}

// The key the player pressed for the waiting action: Escape keeps the binding as it was, a third
// key replaces the two already bound. The console key stays the console's.
void UI_CaptureKey( int key ) {
	uiitem_t *item = ui.capture;
	if( !item || key == K_MOUSE1DBLCLK )
		return;
	ui.capture = nullptr;
	if( key == K_ESCAPE || key < 0 || key > 255 || key == '`' || key == '~' )
		return;
	int keys[UI_MAX_KEYS_PER_ACTION];
	if( UI_KeysBoundTo( item->command, keys, UI_MAX_KEYS_PER_ACTION ) >= UI_MAX_KEYS_PER_ACTION )
		UI_ClearBinding( item );
	uii.Key_SetBinding( key, item->command );
}

static void UI_ResetBindings( uiitem_t * ) {
	for( int i = 0; i < UI_NUM_ACTIONS; i++ ) {
		uiitem_t item = {};
		item.command = uiActions[i].command;
		UI_ClearBinding( &item );
	}
	for( int i = 0; i < UI_NUM_ACTIONS; i++ )
		UI_BindActionDefaults( i, true );
}

static void UI_BindingsOpen( uipage_t *page ) {
	for( const auto &action : uiActions )
		UI_AddItem( page, UI_BINDING, action.label, nullptr )->command = action.command;
	UI_AddAction( page, "Reset to defaults", UI_ResetBindings );
	UI_AddBack( page );
}

uipage_t uiBindingsPage = UI_Page( "bindings", "Key bindings", UI_BindingsOpen );
