// The client's services on a build without a client: what a dedicated server calls does nothing
// (its client is never started); what only a client would call refuses with "not built yet".
#include "client/client.h"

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
