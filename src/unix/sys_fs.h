// Folder services of the platform that the file system stands on: one folder search at a time,
// the home folder, folder creation and removal, modification times and pack locks.
#pragma once

#include <ctime>

constexpr unsigned FS_ATTR_DIRECTORY = 8;

const char *Sys_FS_FindFirst( const char *path, unsigned musthave, unsigned canthave );
const char *Sys_FS_FindNext( unsigned musthave, unsigned canthave );
void Sys_FS_FindClose( void );

const char *Sys_FS_GetHomeDirectory( void );
// The write folder of this platform: $XDG_DATA_HOME/<app>-<major>.<minor>, else below
// $HOME/.local/share; null when neither variable is set.
const char *Sys_FS_GetWriteDirectory( void );
// The install (resource) folder: the folder that holds the running program.
const char *Sys_FS_GetResourceDirectory( void );

void *Sys_FS_LockFile( const char *path );
void Sys_FS_UnlockFile( void *handle );
bool Sys_FS_CreateDirectory( const char *path );
bool Sys_FS_RemoveDirectory( const char *path );
// Removes one file (a link itself, not what it names); like Sys_FS_RemoveDirectory, safe in a
// signal handler.
bool Sys_FS_RemoveFile( const char *path );
time_t Sys_FS_FileMTime( const char *filename );

// Full paths matching one search, null-terminated, zone blocks owned by the caller (every path
// and the list); null when nothing matches.
char **FS_ListFiles( const char *findname, int *numfiles, unsigned musthave, unsigned canthave );
