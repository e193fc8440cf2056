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

// ---- state and lifecycle (the core's): the bare store, without the states' entry actions ----




// ---- connection ----





// ---- keys and bindings ----

const char *Key_GetBindingBuf( int binding ) {
	static bool said;
	CL_NotBuilt( &said, "Key_GetBindingBuf" );
	return nullptr;
}

const char *Key_KeynumToString( int keynum ) {
	static bool said;
	CL_NotBuilt( &said, "Key_KeynumToString" );
	return "<UNKNOWN KEYNUM>";
}

int Key_StringToKeynum( const char *str ) {
	static bool said;
	CL_NotBuilt( &said, "Key_StringToKeynum" );
	return -1;
}

void Key_SetBinding( int keynum, const char *binding ) {
	static bool said;
	CL_NotBuilt( &said, "Key_SetBinding" );
}

bool Key_IsDown( int keynum ) {
	static bool said;
	CL_NotBuilt( &said, "Key_IsDown" );
	return false;
}

void Key_ClearStates( void ) {
	static bool said;
	CL_NotBuilt( &said, "Key_ClearStates" );
}

// ---- screen, video, console, input ----

void SCR_UpdateScreen( void ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_UpdateScreen" );
}

void SCR_DrawClampString( int x, int y, const char *str, int xmin, int ymin, int xmax, int ymax, mufont_t *font,
	const float *color ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_DrawClampString" );
}

bool VID_GetModeInfo( int *width, int *height, bool *wideScreen, int mode ) {
	static bool said;
	CL_NotBuilt( &said, "VID_GetModeInfo" );
	return false;
}

void VID_FlashWindow( int count ) {
	static bool said;
	CL_NotBuilt( &said, "VID_FlashWindow" );
}

void *VID_GetWindowHandle( void ) {
	static bool said;
	CL_NotBuilt( &said, "VID_GetWindowHandle" );
	return nullptr;
}

void Con_PrintSilent( const char *txt ) {
	static bool said;
	CL_NotBuilt( &said, "Con_PrintSilent" );
}

void CL_UpdateCommandInput( void ) {
	static bool said;
	CL_NotBuilt( &said, "CL_UpdateCommandInput" );
}

// ---- downloads, demos, matchmaking ----

bool CL_DownloadRequest( const char *filename, bool requestpak ) {
	static bool said;
	CL_NotBuilt( &said, "CL_DownloadRequest" );
	return false;
}

size_t CL_ReadDemoMetaData( const char *demo, char *meta_data, size_t meta_data_size ) {
	static bool said;
	CL_NotBuilt( &said, "CL_ReadDemoMetaData" );
	return 0;
}

bool CL_MM_Login( const char *user, const char *password ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_Login" );
	return false;
}

bool CL_MM_Logout( bool force ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_Logout" );
	return false;
}

int CL_MM_GetLoginState( void ) {
	return 0;
}

int CL_MM_GetLastErrorMessage( char *buffer, size_t buffer_size ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_GetLastErrorMessage" );
	if( buffer && buffer_size )
		buffer[0] = '\0';
	return 0;
}

int CL_MM_GetProfileURL( char *buffer, size_t buffer_size, bool rml ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_GetProfileURL" );
	if( buffer && buffer_size )
		buffer[0] = '\0';
	return 0;
}

int CL_MM_GetBaseWebURL( char *buffer, size_t buffer_size ) {
	static bool said;
	CL_NotBuilt( &said, "CL_MM_GetBaseWebURL" );
	if( buffer && buffer_size )
		buffer[0] = '\0';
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





//
// Client game module
//






//
// User-interface module
//




//
// Sound module and Mumble
//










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
