// The client's services whose code is not built yet: what a dedicated server calls does nothing
// (its client is never started); what only a client would call says once that it is missing.
#include "client/cl_local.h"

unsigned int time_before_ref, time_after_ref;

// The client's records, until the client state code that owns them is built.
cl_persistent_t cls;
cl_session_t cl;
entity_state_t cl_baselines[MAX_EDICTS];
bool cl_initialized;

// Says once per service that it is missing, so a caller in a loop does not flood the console.
static void CL_NotBuilt( bool *said, const char *what ) {
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: not built yet\n", what );
}

#define CL_NOT_BUILT( name ) \
	static bool said; \
	CL_NotBuilt( &said, name )

void CL_Init( void ) {
}

void CL_Frame( int realmsec, int gamemsec ) {
}

void CL_Shutdown( void ) {
}

void CL_Disconnect( const char *message ) {
}

keydest_t CL_GetKeyDest( void ) {
	return KEYDEST_GAME;
}

clstate_t CL_GetClientState( void ) {
	return CLSTATE_UNINITIALIZED;
}

void CL_SetKeyDest( keydest_t key_dest ) {
	CL_NOT_BUILT( "CL_SetKeyDest" );
}

void CL_SetOldKeyDest( keydest_t key_dest ) {
	CL_NOT_BUILT( "CL_SetOldKeyDest" );
}

void CL_InitMedia( void ) {
	CL_NOT_BUILT( "CL_InitMedia" );
}

void CL_ShutdownMedia( void ) {
	CL_NOT_BUILT( "CL_ShutdownMedia" );
}

char *CL_GetClipboardData( bool primary ) {
	CL_NOT_BUILT( "CL_GetClipboardData" );
	return nullptr;
}

void CL_SetClipboardData( const char *data ) {
	CL_NOT_BUILT( "CL_SetClipboardData" );
}

void CL_FreeClipboardData( char *data ) {
	CL_NOT_BUILT( "CL_FreeClipboardData" );
}

void CL_GameModule_Init( void ) {
	CL_NOT_BUILT( "CL_GameModule_Init" );
}

void CL_GameModule_EscapeKey( void ) {
	CL_NOT_BUILT( "CL_GameModule_EscapeKey" );
}

void CL_GameModule_RenderView( float stereo_separation ) {
	CL_NOT_BUILT( "CL_GameModule_RenderView" );
}

float CL_GameModule_SetSensitivityScale( const float sensitivity ) {
	CL_NOT_BUILT( "CL_GameModule_SetSensitivityScale" );
	return 1.0f; // the scale without a module
}

void CL_UIModule_Keydown( int key ) {
	CL_NOT_BUILT( "CL_UIModule_Keydown" );
}

void CL_UIModule_Keyup( int key ) {
	CL_NOT_BUILT( "CL_UIModule_Keyup" );
}

void CL_UIModule_CharEvent( wchar_t key ) {
	CL_NOT_BUILT( "CL_UIModule_CharEvent" );
}

void CL_UIModule_MouseMove( int dx, int dy ) {
	CL_NOT_BUILT( "CL_UIModule_MouseMove" );
}

void CL_UIModule_Refresh( bool backGround, bool showCursor ) {
	CL_NOT_BUILT( "CL_UIModule_Refresh" );
}

void CL_UIModule_UpdateConnectScreen( bool backGround ) {
	CL_NOT_BUILT( "CL_UIModule_UpdateConnectScreen" );
}

void CL_UIModule_ForceMenuOff( void ) {
	CL_NOT_BUILT( "CL_UIModule_ForceMenuOff" );
}

void CL_SoundModule_Init( bool verbose ) {
	CL_NOT_BUILT( "CL_SoundModule_Init" );
}

void CL_SoundModule_Shutdown( bool verbose ) {
	CL_NOT_BUILT( "CL_SoundModule_Shutdown" );
}

void CL_SoundModule_StopAllSounds( void ) {
	CL_NOT_BUILT( "CL_SoundModule_StopAllSounds" );
}

bool SCR_DrawCinematic( void ) {
	CL_NOT_BUILT( "SCR_DrawCinematic" );
	return false;
}
