// Downloads and the precache chain as the rest of the client sees them: the download record that
// cls holds, the server's download answers, the user's commands and the chain's steps.
#pragma once

#include "client/client.h"

struct msg_t;

// A name the precache chain already tried (each once per chain).
struct cl_download_list_t {
	char *filename;
	cl_download_list_t *next;
};

// Download state: the request, the transfer over the game channel or the web, its file.
struct cl_download_t {
	char *requestname;              // zone copy; a download is active while this is set
	bool requestnext;               // the precache chain goes on when this one is done
	bool requestpak;
	unsigned int timeout;           // ms clock by which the next answer must arrive; 0 = none
	unsigned int timestart;
	char *name;                     // as the server named it (game directory first)
	char *tempname;                 // name + ".tmp"
	int size;
	unsigned int checksum;
	double percent;                 // 0..1
	int success_count;
	cl_download_list_t *list;
	int filenum;                    // open temporary file; 0 = none
	int offset;
	int retries;
	int baseoffset;                 // bytes already there when a resumed transfer started
	bool web;
	bool pending_disconnect;
	bool pending_reconnect;
	bool cancelled;
};

// At the client's start: the unfinished downloads left longer than a day go.
void CL_InitDownloads( void );
bool CL_DownloadRequest( const char *filename, bool requestpak );
void CL_ParseDownload( msg_t *msg );
void CL_InitDownload_f( void );
void CL_DownloadStatus_f( void );
void CL_DownloadCancel_f( void );
void CL_CheckDownloadTimeout( void );
void CL_StopServerDownload( void );
void CL_DownloadDone( void );
void CL_FreeDownloadList( void );
void CL_RequestNextDownload( void );
// Starts the precache chain at the map stage with the pure index at 0, keeping the spawn count
// for the final "begin", and runs it (CL_RequestNextDownload).
void CL_BeginPrecache( int spawncount );
// True when nothing has to wait for the file: present, not to be downloaded, or refused.
bool CL_CheckOrDownloadFile( const char *filename );
// Ends a running web transfer at once (a drop error, a new connection, the shutdown): the
// temporary file goes and the chain does not go on.
void CL_AbortWebDownload( void );
// The user's disconnect during a web transfer: the transfer ends with its next data, or once the
// chunk time-out passes without any, and the disconnect follows.
void CL_DeferDisconnectForWebDownload( void );
