// The map list: every maps/*.bsp of the game file system by file name and full name,
// kept in the cache file "mapcache.txt" of the write folder.
#pragma once

#include "gameshared/q_shared.h"

// The full name of a map whose title has not been read yet.
#define ML_FULLNAME_UNREAD "@#$"

void ML_Init( void );
void ML_Shutdown( void );
void ML_Restart( bool forcemaps );
// True when the file system found new packs (their maps are added), false when nothing changed.
bool ML_Update( void );

bool ML_ValidateFilename( const char *filename );
bool ML_ValidateFullname( const char *fullname );

bool ML_FilenameExists( const char *filename );
// The returned strings stay valid until the list is torn down; "" when not listed.
const char *ML_GetFilename( const char *fullname );
const char *ML_GetFullname( const char *filename );
// Writes the file name and the full name (each terminated) of map number num; returns the
// length both need, 0 past the end. A null buffer or a short size only returns the length.
size_t ML_GetMapByNum( int num, char *out, size_t size );
// File names of the maps that begin with partial, ended by a null; the caller frees the array
// (temporary pool). The strings are the list's own.
char **ML_CompleteBuildList( const char *partial );
