// The blocking download of one URL into one file, for the dedicated server's automatic update
// and pack downloads: the whole server waits while it runs, bounded by its time-outs.
#include "qcommon/net/http.h"
#include "qcommon/qcommon.h"

#include "qcommon/net/http_local.h"
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// Downloads one URL into one file through a libcurl easy handle, blocking until the transfer ends.
// Web_Get has Web_Init replace the old handle, adds the options of this request and runs
// easy_perform, which calls back into Write for each chunk and into Progress. Handle, callback,
// error text and size counters are file statics, so one transfer can run at a time and a callback
// must not start another. A size cap has to be set before the Web_Get it is meant for.
static CURL *curl;
static web_progress_cb progress;
static char curl_err[1024];
static char useragent[256];
static int64_t maxFileSize;        // of the next transfer; 0 none
static int64_t activeCap;          // of the running transfer
static int64_t fileSize;           // bytes in its file

// Holds for one download: Web_Get moves the value to activeCap and resets it, so a caller that
// wants a cap sets it before each call. Zero or less means no cap.
void Web_SetMaxFileSize( int64_t bytes ) {
	maxFileSize = bytes > 0 ? bytes : 0;
}

// Each chunk opens and closes the file, so what arrived stays on disk if the transfer breaks.
static size_t Write( char *ptr, size_t size, size_t nmemb, void *userdata ) {
	// A server that states no size (or a false one) is held to the cap here.
	if( activeCap && fileSize + (int64_t)( size * nmemb ) > activeCap )
		return 0;
	// Counts from the length the file had at the start. With a cap of 1000 and 900 bytes on disk,
	// a chunk of 200 is refused above before any of it is written.
	fileSize += (int64_t)( size * nmemb );
	FILE *f = fopen( (const char *)userdata, "ab" );
	if( !f )
		return 0;
	const size_t written = fwrite( ptr, size, nmemb, f );
	fclose( f );
	// fwrite counts items, libcurl expects bytes. A result that differs from size * nmemb, as on a
	// full disk, makes libcurl end the transfer with a write error.
	return written * size;
}

// A nonzero return makes libcurl abort, so the caller's callback cancels the download by returning
// true.
static int Progress( void *, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ) {
	if( progress && progress( (float)( (double)dlnow / (double)dltotal ) ) )
		return 1;
	return 0;
}

// True means failure, so option calls can be chained with || and stop at the first one refused,
// after printing its message.
static bool Web_Failed( CURLcode code, const char *message ) {
	if( code == CURLE_OK )
		return false;
	Com_Printf( "%s", message );
	return true;
}

// Can be called with no handle. Clearing the pointer keeps a second call from freeing the same
// handle twice.
void Web_Cleanup( void ) {
	if( curl ) {
		zvrcurl_lib->easy_cleanup( curl );
		curl = NULL;
	}
	progress = NULL;
}

bool Web_Init( void ) {
	const cvar_t *proxy = Cvar_Get( "http_proxy", "", CVAR_ARCHIVE );
	const cvar_t *proxyuserpwd = Cvar_Get( "http_proxyuserpwd", "", CVAR_CREDENTIAL );

	// A new handle for every transfer: referer, resume offset and other options of the last one
	// must not carry over. This also frees a handle left by a Web_Get that returned during setup.
	Web_Cleanup();
	if( !zvrcurl_library() )
		return false;
	curl = zvrcurl_lib->easy_init();
	progress = NULL;
	if( !curl )
		return false;

	// libcurl calls Progress only while NOPROGRESS is 0. NOSIGNAL keeps its time-outs from using
	// signals, which would affect the whole process. A third redirect fails the transfer.
	if( Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_ERRORBUFFER, curl_err ), "Failed to set error buffer\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_NOPROGRESS, 0L ), "Failed to set NoProgress\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_NOSIGNAL, 1L ), "Failed to set libcurl nosignal mode\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_FOLLOWLOCATION, 1L ), "Failed to set FollowLocation\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_MAXREDIRS, 2L ), "Failed to set Max Redirection\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_WRITEFUNCTION, Write ), "Failed to set writer callback function\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_XFERINFOFUNCTION, Progress ), "Failed to set progress callback function\n" ) )
		return false;

	Q_strncpyz( useragent, APPLICATION, sizeof( useragent ) );
	const char *version = Cvar_String( "version" );
	const char *revision = Cvar_String( "revision" );
	if( version && version[0] )
		Q_strncatz( useragent, va( "  %s", version ), sizeof( useragent ) );
	if( revision && revision[0] )
		Q_strncatz( useragent, va( "  %s", revision ), sizeof( useragent ) );
	// Without FAILONERROR the page sent with a 404 would be stored as the file and reported as
	// success.
	if( Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_USERAGENT, useragent ), "Failed to set UserAgent\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_FAILONERROR, 1L ), "Failed to set fail on error\n" ) )
		return false;

	if( proxy->string[0] ) {
		if( Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_PROXYTYPE, (long)CURLPROXY_HTTP ), "Failed to set proxy type to http\n" ) ||
			Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_PROXY, proxy->string ), "Failed to set proxy\n" ) )
			return false;
		if( proxyuserpwd->string[0] &&
			Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_PROXYUSERPWD, proxyuserpwd->string ), "Failed to set proxy password\n" ) )
			return false;
	}
	return true;
}

bool Web_Get( const char *url, const char *referer, const char *filepath, int resume, int timeout,
	int connecttimeout, web_progress_cb progress_cb, bool forbidreuse ) {
	if( !zvrcurl_library() )
		return false;
	Web_Init();
	curl_err[0] = 0;
	// Taken and cleared before the options are set, so a call that fails in setup uses the cap up
	// too.
	activeCap = maxFileSize;
	maxFileSize = 0;

	// Redirects are limited to http and https as well, so a server cannot send the client on to
	// another scheme such as file.
	if( Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_URL, url ), "Failed to set url\n" ) ||
		( referer && Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_REFERER, referer ), "Failed to set Referer\n" ) ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_CONNECTTIMEOUT, (long)connecttimeout ), "Failed to set libcurl connection timeout\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_TIMEOUT, (long)timeout ), "Failed to set libcurl global timeout\n" ) ||
		( forbidreuse && Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_FORBID_REUSE, 1L ), "Failed to forbid reuse\n" ) ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_PROTOCOLS_STR, "http,https" ), "Failed to set protocols\n" ) ||
		Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https" ), "Failed to set redirect protocols\n" ) ||
		( activeCap && Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)activeCap ),
			"Failed to set maximum file size\n" ) ) )
		return false;

	fileSize = 0;
	// Any value but 1 starts over. When resuming, the bytes already there count towards the cap; a
	// missing file sets no offset and is fetched from its first byte.
	if( resume == 1 ) {
		struct stat st;
		if( stat( filepath, &st ) == 0 )
			fileSize = (int64_t)st.st_size;
		if( stat( filepath, &st ) == 0 &&
			Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)st.st_size ), "Failed to set file resume from length\n" ) )
			return false;
	} else {
		// Write appends, so an old file would end up in front of the new data.
		unlink( filepath );
	}

	// libcurl keeps only the pointer; the path has to stay valid until easy_perform returns.
	if( Web_Failed( zvrcurl_lib->easy_setopt( curl, CURLOPT_WRITEDATA, (void *)filepath ), "Failed to set writer data\n" ) )
		return false;

	Com_DPrintf( "Downloading %s from %s\n", filepath, url );
	// Set only now because Web_Init clears it.
	progress = progress_cb;
	const CURLcode code = zvrcurl_lib->easy_perform( curl );
	if( code != CURLE_OK ) {
		Com_Printf( "Failed to download %s from %s\n", filepath, url );
		Com_Printf( "Error: %s\n", curl_err[0] ? curl_err : zvrcurl_lib->easy_strerror( code ) );
		Web_Cleanup();
		return false;
	}
	Web_Cleanup();
	return true;
}
