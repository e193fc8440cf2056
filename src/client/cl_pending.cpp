// Stand-ins for the client services that other work builds (console, keys, input, video, screen,
// cinematics, the module bridges, matchmaking, the browser, demos and downloads). Each says once
// that it is missing and returns a failure or nothing. What a dedicated server calls stays silent
// there: its client never starts.
#include "client/cl_local.h"

// Says once per service that it is missing, so a caller in a loop does not flood the console.
static void CL_NotBuilt( bool *said, const char *what ) {
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: not built yet\n", what );
}

// For the services a dedicated server calls too.
static void CL_NotBuiltOnClient( bool *said, const char *what ) {
	if( dedicated && !dedicated->integer )
		CL_NotBuilt( said, what );
}

#define CL_PENDING( name ) \
	do { \
		static bool said; \
		CL_NotBuilt( &said, name ); \
	} while( 0 )
#define CL_PENDING_ON_CLIENT( name ) \
	do { \
		static bool said; \
		CL_NotBuiltOnClient( &said, name ); \
	} while( 0 )

//
// Called by the engine core on every program
//

void Key_Init( void ) {
}

void Key_Shutdown( void ) {
}

void CL_InitDynvars( void ) {
}

void SCR_BeginLoadingPlaque( void ) {
	CL_PENDING_ON_CLIENT( "SCR_BeginLoadingPlaque" );
}

void SCR_EndLoadingPlaque( void ) {
	CL_PENDING_ON_CLIENT( "SCR_EndLoadingPlaque" );
}

// Silent: it is reached from every print.
void Con_Print( const char *txt ) {
}

void IN_Shutdown( void ) {
}

//
// IRC module services
//

keydest_t Key_DelegatePush( key_delegate_f key_del, key_char_delegate_f char_del ) {
	CL_PENDING( "Key_DelegatePush" );
	return KEYDEST_GAME;
}

void Key_DelegatePop( keydest_t next_dest ) {
	CL_PENDING( "Key_DelegatePop" );
}

mufont_t *SCR_RegisterFont( const char *name ) {
	CL_PENDING( "SCR_RegisterFont" );
	return nullptr;
}

void SCR_DrawString( int x, int y, int align, const char *str, mufont_t *font, const float *color ) {
	CL_PENDING( "SCR_DrawString" );
}

size_t SCR_DrawStringWidth( int x, int y, int align, const char *str, size_t maxwidth, mufont_t *font,
	const float *color ) {
	CL_PENDING( "SCR_DrawStringWidth" );
	return 0;
}

void SCR_DrawRawChar( int x, int y, wchar_t num, mufont_t *font, const float *color ) {
	CL_PENDING( "SCR_DrawRawChar" );
}

size_t SCR_strHeight( mufont_t *font ) {
	CL_PENDING( "SCR_strHeight" );
	return 0;
}

size_t SCR_strWidth( const char *str, mufont_t *font, size_t maxlen ) {
	CL_PENDING( "SCR_strWidth" );
	return 0;
}

size_t SCR_StrlenForWidth( const char *str, mufont_t *font, size_t maxwidth ) {
	CL_PENDING( "SCR_StrlenForWidth" );
	return 0;
}

//
// Console
//

void Con_Init( void ) {
	CL_PENDING( "Con_Init" );
}

void Con_Shutdown( void ) {
}

void Con_Close( void ) {
	CL_PENDING( "Con_Close" );
}

void Con_SetMessageModeCvar( void ) {
	CL_PENDING( "Con_SetMessageModeCvar" );
}

//
// Keys and bindings
//

void Key_ClearStates( void ) {
	CL_PENDING( "Key_ClearStates" );
}

void Key_WriteBindings( int file ) {
	CL_PENDING( "Key_WriteBindings" );
}

//
// User commands from input
//

void CL_InitInput( void ) {
	CL_PENDING( "CL_InitInput" );
}

void CL_ShutdownInput( void ) {
}

// Until input exists the frame still runs what the command buffer holds (the command line,
// "next", the listen server's commands), which the input frame does once it is built.
void CL_UserInputFrame( void ) {
	CL_PENDING( "CL_UserInputFrame" );
	Cbuf_Execute();
}

void CL_UpdateCommandInput( void ) {
	CL_PENDING( "CL_UpdateCommandInput" );
}

void CL_NewUserCommand( int realMsec ) {
	CL_PENDING( "CL_NewUserCommand" );
}

void CL_WriteUcmdsToMessage( msg_t *msg ) {
	CL_PENDING( "CL_WriteUcmdsToMessage" );
}

//
// Video modes
//

void VID_Init( void ) {
	CL_PENDING( "VID_Init" );
}

void VID_Shutdown( void ) {
}

void VID_Restart( bool verbose, bool soundRestart ) {
	CL_PENDING( "VID_Restart" );
}

void VID_CheckChanges( void ) {
	CL_PENDING( "VID_CheckChanges" );
}

//
// Screen
//

void SCR_InitScreen( void ) {
	CL_PENDING( "SCR_InitScreen" );
}

void SCR_UpdateScreen( void ) {
	CL_PENDING( "SCR_UpdateScreen" );
}

void SCR_RunConsole( int msec ) {
	CL_PENDING( "SCR_RunConsole" );
}

void SCR_RegisterConsoleMedia( void ) {
	CL_PENDING( "SCR_RegisterConsoleMedia" );
}

void SCR_ShutDownConsoleMedia( void ) {
}

void CL_AddNetgraph( void ) {
	CL_PENDING( "CL_AddNetgraph" );
}

//
// Cinematics
//

void CL_InitCinematics( void ) {
	CL_PENDING( "CL_InitCinematics" );
}

void CL_ShutdownCinematics( void ) {
}

void SCR_RunCinematic( void ) {
	CL_PENDING( "SCR_RunCinematic" );
}

void SCR_StopCinematic( void ) {
	CL_PENDING( "SCR_StopCinematic" );
}

//
// Client game module
//

void CL_GameModule_Init( void ) {
	CL_PENDING( "CL_GameModule_Init" );
}

void CL_GameModule_Shutdown( void ) {
}

void CL_GameModule_Reset( void ) {
	CL_PENDING( "CL_GameModule_Reset" );
}

void CL_GameModule_ConfigString( int number, const char *value ) {
	CL_PENDING( "CL_GameModule_ConfigString" );
}

bool CL_GameModule_NewSnapshot( int pendingSnapshot ) {
	CL_PENDING( "CL_GameModule_NewSnapshot" );
	return false;
}

//
// User-interface module
//

void CL_UIModule_Init( void ) {
	CL_PENDING( "CL_UIModule_Init" );
}

void CL_UIModule_Shutdown( void ) {
}

void CL_UIModule_ForceMenuOff( void ) {
	CL_PENDING( "CL_UIModule_ForceMenuOff" );
}

//
// Sound module and Mumble
//

void CL_SoundModule_Init( bool verbose ) {
	CL_PENDING( "CL_SoundModule_Init" );
}

void CL_SoundModule_Shutdown( bool verbose ) {
}

void CL_SoundModule_EndRegistration( void ) {
	CL_PENDING( "CL_SoundModule_EndRegistration" );
}

void CL_SoundModule_StopAllSounds( void ) {
	CL_PENDING( "CL_SoundModule_StopAllSounds" );
}

void CL_SoundModule_Clear( void ) {
	CL_PENDING( "CL_SoundModule_Clear" );
}

void CL_SoundModule_Update( const vec3_t origin, const vec3_t velocity, const vec3_t forward, const vec3_t right,
	const vec3_t up, const char *identity, bool avidump ) {
	CL_PENDING( "CL_SoundModule_Update" );
}

void CL_Mumble_Init( void ) {
	CL_PENDING( "CL_Mumble_Init" );
}

void CL_Mumble_Shutdown( void ) {
}

void CL_Mumble_Unlink( void ) {
	CL_PENDING( "CL_Mumble_Unlink" );
}

//
// Matchmaking login
//

void CL_MM_Init( void ) {
	CL_PENDING( "CL_MM_Init" );
}

void CL_MM_Shutdown( bool logout ) {
}

void CL_MM_Frame( void ) {
	CL_PENDING( "CL_MM_Frame" );
}

bool CL_MM_WaitForLogin( void ) {
	CL_PENDING( "CL_MM_WaitForLogin" );
	return false;
}

bool CL_MM_Initialized( void ) {
	CL_PENDING( "CL_MM_Initialized" );
	return false;
}

bool CL_MM_Connect( const netadr_t *address ) {
	CL_PENDING( "CL_MM_Connect" );
	return false;
}

//
// Server browser
//

void CL_InitServerList( void ) {
	CL_PENDING( "CL_InitServerList" );
}

void CL_ShutDownServerList( void ) {
}

void CL_ParseGetServersResponse( const socket_t *socket, const netadr_t *address, msg_t *msg, bool extended ) {
	CL_PENDING( "CL_ParseGetServersResponse" );
}

void CL_ParseStatusMessage( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	CL_PENDING( "CL_ParseStatusMessage" );
}

void CL_ParseGetInfoResponse( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	CL_PENDING( "CL_ParseGetInfoResponse" );
}

void CL_ParseGetStatusResponse( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	CL_PENDING( "CL_ParseGetStatusResponse" );
}

void CL_GetServers_f( void ) {
	CL_PENDING( "requestservers" );
}

void CL_QueryGetInfoMessage_f( void ) {
	CL_PENDING( "getinfo" );
}

void CL_QueryGetStatusMessage_f( void ) {
	CL_PENDING( "getstatus" );
}

void CL_PingServer_f( void ) {
	CL_PENDING( "pingserver" );
}

//
// Demos
//

void CL_Record_f( void ) {
	CL_PENDING( "record" );
}

void CL_Stop_f( void ) {
	CL_PENDING( "stop" );
}

void CL_PlayDemo_f( void ) {
	CL_PENDING( "demo" );
}

void CL_PlayDemoToAvi_f( void ) {
	CL_PENDING( "demoavi" );
}

void CL_PauseDemo_f( void ) {
	CL_PENDING( "demopause" );
}

void CL_DemoJump_f( void ) {
	CL_PENDING( "demojump" );
}

void CL_ReadDemoPackets( void ) {
	CL_PENDING( "CL_ReadDemoPackets" );
}

void CL_DemoCompleted( void ) {
	CL_PENDING( "CL_DemoCompleted" );
}

void CL_WriteDemoMessage( msg_t *msg ) {
	CL_PENDING( "CL_WriteDemoMessage" );
}

void CL_BeginDemoAviDump( void ) {
	CL_PENDING( "CL_BeginDemoAviDump" );
}

//
// Downloads and the precache chain
//

void CL_ParseDownload( msg_t *msg ) {
	// the chunk cannot be stepped over without its reader: the rest of the message is lost
	CL_PENDING( "CL_ParseDownload" );
	Com_Error( ERR_DROP, "CL_ParseDownload: downloads are not built yet" );
}

void CL_InitDownload_f( void ) {
	CL_PENDING( "CL_InitDownload_f" );
}

void CL_DownloadStatus_f( void ) {
	CL_PENDING( "downloadstatus" );
}

void CL_DownloadCancel_f( void ) {
	CL_PENDING( "downloadcancel" );
}

void CL_CheckDownloadTimeout( void ) {
}

void CL_StopServerDownload( void ) {
	CL_PENDING( "CL_StopServerDownload" );
}

void CL_DownloadDone( void ) {
	CL_PENDING( "CL_DownloadDone" );
}

void CL_FreeDownloadList( void ) {
}

void CL_RequestNextDownload( void ) {
	CL_PENDING( "CL_RequestNextDownload" );
}

void CL_BeginPrecache( int spawncount ) {
	CL_PENDING( "CL_BeginPrecache" );
}
