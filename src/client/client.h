// The client's services that the engine core, the server, the renderer and the IRC binding call.
// On a dedicated server the client never starts and they do nothing.
#pragma once

#include "qcommon/qcommon.h"
#include "gameshared/q_keycodes.h"

// The client's connection state as the engine core reads it.
enum clstate_t {
	CLSTATE_UNINITIALIZED = 0,
	CLSTATE_DISCONNECTED,
	CLSTATE_GETTICKET,
	CLSTATE_CONNECTING,
	CLSTATE_HANDSHAKE,
	CLSTATE_CONNECTED, // server data received
	CLSTATE_LOADING,
	CLSTATE_ACTIVE,    // first snapshot received
	CLSTATE_CINEMATIC,
};

// Where key events go; KEYDEST_DELEGATE hands them to the pushed delegate.
enum keydest_t { KEYDEST_GAME = 0, KEYDEST_CONSOLE, KEYDEST_MESSAGE, KEYDEST_MENU, KEYDEST_DELEGATE };

typedef void ( *key_delegate_f )( int key, bool *key_down );
typedef void ( *key_char_delegate_f )( wchar_t key );

struct mufont_t; // a loaded font, by handle
struct usercmd_t;

struct viddef_t {
	int width, height; // window size in pixels
};
extern viddef_t viddef;

// The video cvars the renderer's window reads (and whose modified marks it clears).
extern cvar_t *vid_fullscreen, *vid_multiscreen_head, *vid_parentwid;

// Creates the window's video cvars with the client's defaults where they are missing.
void VID_GetWindowCvars( void );
// Stores the size of the new window in the video definition.
void VID_NewWindow( int width, int height );

// Mode results of the renderer's start and mode calls and of the client's mode change.
enum rserr_t {
	rserr_ok = 0,
	rserr_invalid_fullscreen = 1,
	rserr_invalid_mode = 2,
	rserr_restart_required = 4,
};

// Window services of the platform: the renderer's start, the desktop's size and the window
// calls that this platform does not need.
int VID_Sys_Init( int x, int y, int width, int height, int fullscreen, int wideScreen, bool verbose );
bool VID_GetScreenSize( int *width, int *height );
// Why the last VID_Sys_Init failed, in the window layer's words ("" when it did not fail).
const char *VID_Sys_StartFailure( void );
void *VID_GetWindowHandle( void );
void VID_FlashWindow( int count );
void VID_EnableAltTab( bool enable );
void VID_EnableWinKeys( bool enable );
void VID_UpdateWindowPosAndSize( int x, int y );
void VID_Front_f( void );

// Cinematics through the outside module; without one nothing opens and every call answers 0.
int CIN_Open( const char *name, unsigned int start_time, int flags );
bool CIN_NeedNextFrame( int handle, unsigned int curtime );
uint8_t *CIN_ReadNextFrame( int handle, int *width, int *height, int *aspect_numerator, int *aspect_denominator,
	bool *redraw );
void CIN_Close( int handle );
// Binds the module from libs/ (once, at client start-up) and lets it go again.
void CIN_LoadLibrary( bool verbose );
void CIN_UnloadLibrary( bool verbose );

// Millisecond stamps the client's frame takes around drawing (host_speeds).
extern unsigned int time_before_ref, time_after_ref;

void Key_Init( void );
void Key_Shutdown( void );
void CL_InitDynvars( void );
void CL_Init( void );
void CL_Frame( int realmsec, int gamemsec );
void CL_Shutdown( void );
void CL_Disconnect( const char *message );
void SCR_BeginLoadingPlaque( void );
void SCR_EndLoadingPlaque( void );
void Con_Print( const char *txt );
void CL_WriteConfiguration( const char *name, bool warn );

// Key, character and mouse-button events from the platform layer; times are Sys_Milliseconds.
void Key_Event( int key, bool down, unsigned time );
void Key_CharEvent( int key, wchar_t charkey );
void Key_MouseEvent( int key, bool down, unsigned time );
// Turns the view (or the menu cursor) by accumulated mouse counts.
void CL_MouseMove( usercmd_t *cmd, int mx, int my );

// Platform input: the event pump and mouse grab of the window layer.
void IN_Init( void );
void IN_Shutdown( void );
void IN_Restart( void );
void IN_Frame( void );
void IN_MouseMove( usercmd_t *cmd );
void IN_Commands( void );
void IN_JoyMove( usercmd_t *cmd );
void IN_Activate( bool active );
void IN_SetMouseScalingEnabled( bool isRestore );
unsigned int IN_GetIOHandle( void );

keydest_t CL_GetKeyDest( void );
clstate_t CL_GetClientState( void );
keydest_t Key_DelegatePush( key_delegate_f key_del, key_char_delegate_f char_del );
void Key_DelegatePop( keydest_t next_dest );

mufont_t *SCR_RegisterFont( const char *name );
void SCR_DrawString( int x, int y, int align, const char *str, mufont_t *font, const float *color );
size_t SCR_DrawStringWidth( int x, int y, int align, const char *str, size_t maxwidth, mufont_t *font,
	const float *color );
void SCR_DrawRawChar( int x, int y, wchar_t num, mufont_t *font, const float *color );
size_t SCR_strHeight( mufont_t *font );
size_t SCR_strWidth( const char *str, mufont_t *font, size_t maxlen );
size_t SCR_StrlenForWidth( const char *str, mufont_t *font, size_t maxwidth );
