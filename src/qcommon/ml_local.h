// The map list's records and state, shared by its files.
#pragma once

#include "qcommon/qcommon.h"
#include "qcommon/maplist.h"

constexpr size_t ML_MAX_NAME = 64;   // full names and "maps/<name>.bsp" stay below it

struct mapinfo_t {
	char *filename;     // extension removed, letter case as found
	char *fullname;     // without colour codes, lower case; ML_FULLNAME_UNREAD when not read yet
	mapinfo_t *next;
};

extern mapinfo_t *maplist;
extern trie_t *mlist_filenames_trie;
extern trie_t *mlist_fullnames_trie;
extern bool ml_initialized;
extern bool ml_flush;

// Adds a map read from the folders, the cache or a new pack; a null full name is read now.
void ML_AddMap( const char *filename, const char *fullname );
void ML_GetFullnameFromMap( const char *filename, char *out, size_t size );
// ML_AddMap with a null full name for each, in order, the names read from many maps at once.
void ML_AddMapsReadingNames( const char *const *filenames, int count );
bool ML_FilenameExistsExt( const char *filename, bool quick );
void ML_BuildCache( void );
// Walks the cache text in place: line pairs of file name and full name, each line ended by a line
// feed (a carriage return before it is dropped); a last line without a line feed is ignored.
typedef void ( *ml_cachepair_f )( char *filename, char *fullname, void *cookie );
void ML_ParseCache( char *text, ml_cachepair_f pair, void *cookie );
void ML_FreeMaps( void );
void ML_MapListCmd( void );
int ML_PatternMatchesMap( void *map, void *pattern );
