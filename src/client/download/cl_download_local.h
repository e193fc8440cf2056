// What the download files share: the steps of a transfer that more than one of them runs, the
// checks of names and sizes, and the web transfer's entry and callbacks.
#pragma once

#include "client/cl_local.h"

constexpr unsigned int CL_DOWNLOAD_REQUEST_MSEC = 5000;   // to answer a "download" request
constexpr unsigned int CL_DOWNLOAD_CHUNK_MSEC = 3000;     // to answer each "nextdl"
constexpr int CL_DOWNLOAD_MAX_RETRIES = 5;                // time-outs in a row before giving up
constexpr int CL_NEXTDL_COMPLETE = -1;
constexpr int CL_NEXTDL_GIVEUP = -2;

// Frees one of the download's zone strings and forgets it.
inline void CL_FreeDownloadString( char *&text ) {
	if( text )
		Mem_Free( text );
	text = nullptr;
}

// A name the client may ask for and write: a valid relative file name that can stand inside the
// quotes of a command line.
bool CL_ValidDownloadName( const char *name );
// The reason when the name is one the client never asks for nor writes (a configuration script,
// a module of this platform), else null.
const char *CL_ForbiddenDownload( const char *name );
// True unless the user allows module packs; otherwise the connection ends with a drop error.
bool CL_CanDownloadModules( void );
// True for a pack whose base name begins with "modules".
bool CL_IsModulePak( const char *name );
// True when the file exists: a pack under the base paths, any other file in the game file system.
bool CL_DownloadFileExists( const char *name );

// True when the offered file fits the total the download folder may hold (cl_download_maxtotal),
// counting what an interrupted transfer of it left; otherwise says why not.
bool CL_DownloadFitsTotal( const char *name, int size );
// Removes what an interrupted transfer of the offered name left, which nothing will finish.
void CL_RemoveUnfinishedDownload( const char *name );

// Queues "nextdl" for the running transfer with the offset (or -1, -2).
void CL_QueueNextDownload( int offset );
// Progress after offset changed: percent and the read-only cvar that shows it.
void CL_UpdateDownloadPercent( void );
void CL_RetryDownload( void );
// Checks the finished temporary file and puts it in place, or says why not.
void CL_DownloadComplete( void );

// Starts the web transfer of the running download from the base address; false when it did
// not start.
bool CL_StartWebDownload( const char *baseurl );
// True when a web base address from the server may be used: http or https, and no local host
// unless the game server is local too. Prints why not.
bool CL_WebDownloadAllowed( const char *baseurl );
size_t CL_WebDownloadReadCb( const void *buf, size_t numb, float percentage, const char *contentType,
	void *privatep );
void CL_WebDownloadDoneCb( int status, const char *contentType, void *privatep );
