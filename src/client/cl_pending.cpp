// The client's services on a build without a client: what a dedicated server calls does nothing
// (its client is never started); what only a client would call refuses with "not built yet".
#include "client/cl_local.h"

unsigned int time_before_ref, time_after_ref;

// Says once per service that it is missing, so a caller in a loop does not flood the console.
static void CL_NotBuilt( bool *said, const char *what ) {
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: the client is not built yet\n", what );
}

void Key_Init( void ) {
}

void Key_Shutdown( void ) {
}

void CL_InitDynvars( void ) {
}

void CL_Init( void ) {
}

void CL_Frame( int realmsec, int gamemsec ) {
}

void CL_Shutdown( void ) {
}

void CL_Disconnect( const char *message ) {
}

void SCR_BeginLoadingPlaque( void ) {
}

void SCR_EndLoadingPlaque( void ) {
}

void Con_Print( const char *txt ) {
}

void IN_Shutdown( void ) {
}

keydest_t CL_GetKeyDest( void ) {
	return KEYDEST_GAME;
}

clstate_t CL_GetClientState( void ) {
	return CLSTATE_UNINITIALIZED;
}

keydest_t Key_DelegatePush( key_delegate_f key_del, key_char_delegate_f char_del ) {
	static bool said;
	CL_NotBuilt( &said, "Key_DelegatePush" );
	return KEYDEST_GAME;
}

void Key_DelegatePop( keydest_t next_dest ) {
}

mufont_t *SCR_RegisterFont( const char *name ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_RegisterFont" );
	return nullptr;
}

void SCR_DrawString( int x, int y, int align, const char *str, mufont_t *font, const float *color ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_DrawString" );
}

size_t SCR_DrawStringWidth( int x, int y, int align, const char *str, size_t maxwidth, mufont_t *font,
	const float *color ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_DrawStringWidth" );
	return 0;
}

void SCR_DrawRawChar( int x, int y, wchar_t num, mufont_t *font, const float *color ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_DrawRawChar" );
}

size_t SCR_strHeight( mufont_t *font ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_strHeight" );
	return 0;
}

size_t SCR_strWidth( const char *str, mufont_t *font, size_t maxlen ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_strWidth" );
	return 0;
}

size_t SCR_StrlenForWidth( const char *str, mufont_t *font, size_t maxwidth ) {
	static bool said;
	CL_NotBuilt( &said, "SCR_StrlenForWidth" );
	return 0;
}

// ---- state and lifecycle (the core's): the bare store, without the states' entry actions ----

void CL_SetClientState( clstate_t state ) {
	static bool said;
	CL_NotBuilt( &said, "CL_SetClientState" );
	cls.state = state;
	Com_SetClientState( state );
}

void CL_SetKeyDest( keydest_t key_dest ) {
	static bool said;
	CL_NotBuilt( &said, "CL_SetKeyDest" );
	cls.key_dest = key_dest;
}

void CL_ResetServerCount( void ) {
	static bool said;
	CL_NotBuilt( &said, "CL_ResetServerCount" );
}

// ---- connection ----

void CL_Quit( void ) {
	static bool said;
	CL_NotBuilt( &said, "CL_Quit" );
}

char *CL_GetClipboardData( bool primary ) {
	static bool said;
	CL_NotBuilt( &said, "CL_GetClipboardData" );
	return nullptr;
}

void CL_FreeClipboardData( char *data ) {
}

void CL_OpenURLInBrowser( const char *url ) {
	static bool said;
	CL_NotBuilt( &said, "CL_OpenURLInBrowser" );
}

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

// ---- the records, defined with the client's state and lifecycle ----

cl_persistent_t cls;
cl_session_t cl;
entity_state_t cl_baselines[MAX_EDICTS];
bool cl_initialized;
