// The start-up check for a newer program version: the update service's file holds the newest
// version as a decimal number at its start.
#include "client/cl_local.h"

#include <cmath>

constexpr char CL_UPDATE_FILE[] = "ardvex_last_version.txt";
constexpr int CL_UPDATE_TIMEOUT_SECONDS = 15;
constexpr int CL_HTTP_OK = 200;
// Only the start of the answer matters; a larger one is not kept.
constexpr size_t CL_UPDATE_MAX_ANSWER = 1024;
// A version number this large is no version of ours.
constexpr float CL_UPDATE_MAX_VERSION = 1000.0f;

// The answer so far (zone pool), with its size = used length + 1; null when no check runs.
static char *updateRemoteData;
static size_t updateRemoteDataSize;
static bool updateRunning;

static void CL_FinishUpdateCheck( void ) {
	if( updateRemoteData )
		Mem_Free( updateRemoteData );
	updateRemoteData = nullptr;
	updateRemoteDataSize = 0;
	updateRunning = false;
}

size_t CL_CheckForUpdateReadCb( const void *buf, size_t numb, float percentage, const char *contentType,
	void *privatep ) {
	const size_t used = updateRemoteDataSize ? updateRemoteDataSize - 1 : 0;
	size_t take = numb;
	if( used + take > CL_UPDATE_MAX_ANSWER )
		take = used < CL_UPDATE_MAX_ANSWER ? CL_UPDATE_MAX_ANSWER - used : 0;
	if( take ) {
		char *grown = (char *)Mem_ZoneMalloc( used + take + 1 );
		if( updateRemoteData ) {
			memcpy( grown, updateRemoteData, used );
			Mem_Free( updateRemoteData );
		}
		memcpy( grown + used, buf, take );
		grown[used + take] = 0;
		updateRemoteData = grown;
		updateRemoteDataSize = used + take + 1;
	}
	return numb;   // the rest is accepted and dropped: the transfer goes on to its end
}

// "%4.3f" without trailing zeros: 1.050 becomes 1.05.
static void CL_FormatVersion( float version, char *out, size_t size ) {
	Q_snprintfz( out, size, "%4.3f", version );
	size_t len = strlen( out );
	while( len > 1 && out[len - 1] == '0' )
		out[--len] = 0;
	if( len > 1 && out[len - 1] == '.' )
		out[--len] = 0;
}

static void CL_JudgeUpdateAnswer( const char *answer ) {
	const float local = (float)atof( va( "%4.3f", atof( APP_VERSION_STR ) ) );
	const float remote = (float)atof( answer );
	if( !std::isfinite( remote ) || remote >= CL_UPDATE_MAX_VERSION ) {
		Com_DPrintf( "Update check: the answer holds no version of %s\n", APPLICATION );
		return;
	}
	if( remote > local ) {
		char version[16];
		CL_FormatVersion( remote, version, sizeof( version ) );
		Com_Printf( "%s version %s is available.\n", APPLICATION, version );
		Com_Printf( "See the %s web site for the download.\n", APPLICATION );
		Cbuf_AddText( va( "menu_msgbox \"Version %s of %s is available\" \"See the %s web site for the download\"\n",
			version, APPLICATION, APPLICATION ) );
	} else if( remote == local ) {
		Com_Printf( "Your %s version is up-to-date.\n", APPLICATION );
	}
}

void CL_CheckForUpdateDoneCb( int status, const char *contentType, void *privatep ) {
	if( status == CL_HTTP_OK && updateRemoteData )
		CL_JudgeUpdateAnswer( updateRemoteData );
	CL_FinishUpdateCheck();
}

void CL_CheckForUpdate( void ) {
	if( !cl_checkForUpdate->integer || updateRunning )
		return;
	const char *base = cl_updateUrl->string;
	if( !base[0] ) {
		static bool said;
		if( !said )
			Com_Printf( "Update check: no update service set (cl_updateUrl is empty)\n" );
		said = true;
		return;
	}
	if( strncmp( base, "http://", 7 ) && strncmp( base, "https://", 8 ) ) {
		Com_Printf( "Update check: cl_updateUrl must be an http or https address\n" );
		return;
	}

	Com_Printf( "Checking for %s update.\n", APPLICATION );
	char url[MAX_STRING_CHARS];
	Q_snprintfz( url, sizeof( url ), "%s%s", base, CL_UPDATE_FILE );
	CL_FinishUpdateCheck();
	updateRunning = true;
	if( CL_AsyncStreamRequest( url, nullptr, CL_UPDATE_TIMEOUT_SECONDS, 0, CL_CheckForUpdateReadCb,
		CL_CheckForUpdateDoneCb, nullptr, false ) != 0 )
		CL_FinishUpdateCheck();   // no callback will come
}
