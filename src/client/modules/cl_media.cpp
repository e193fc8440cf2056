// Client media (console media and the user interface), their restarts with sound and video, and
// thin wrappers over the platform's clipboard and browser.
#include "client/cl_local.h"
#include "mac/mac_shell.h"

#include <ctime>

void CL_InitMedia( void ) {
	if( cls.media_initialized || cls.state == CLSTATE_UNINITIALIZED || VID_RendererDown() )
		return;

	// A restart during the connection keeps the seed the modules already got.
	if( cls.state != CLSTATE_CONNECTED ) {
		srand( (unsigned int)time( nullptr ) );
		cls.media_random_seed = rand();
	}

	cls.media_initialized = true;
	SCR_RegisterConsoleMedia();
	CL_UIModule_Init();
	Mem_CheckSentinelsGlobal();
	CL_SoundModule_StopAllSounds();
}

void CL_ShutdownMedia( void ) {
	if( !cls.media_initialized )
		return;
	cls.media_initialized = false;
	CL_GameModule_Shutdown();
	CL_UIModule_Shutdown();
	SCR_ShutDownConsoleMedia();
	CL_SoundModule_StopAllSounds();
}

void CL_RestartMedia( void ) {
	CL_ShutdownMedia();
	CL_InitMedia();
}

// Reads the arguments of the running command: with one, the restart is verbose.
void CL_S_Restart( bool soundOnly ) {
	const bool verbose = Cmd_Argc() >= 2;
	if( soundOnly ) {
		CL_SoundModule_Shutdown( verbose );
		CL_SoundModule_Init( verbose );
		return;
	}
	VID_Restart( verbose, true );
	VID_CheckChanges();
}

void CL_S_Restart_f( void ) {
	CL_S_Restart( false );
}

char *CL_GetClipboardData( bool primary ) {
	return Sys_GetClipboardData( primary );
}

void CL_SetClipboardData( const char *data ) {
	Sys_SetClipboardData( data );
}

void CL_FreeClipboardData( char *data ) {
	Sys_FreeClipboardData( data );
}

void CL_OpenURLInBrowser( const char *url ) {
	Sys_OpenURLInBrowser( url );
}
