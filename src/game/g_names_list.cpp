// Names lists: texts of names each followed by one separator character ("dm;tdm;ctf;"), read
// by position and built from the files of a folder.
#include "game/g_traps.h"

const char *G_ListNameForPosition( const char *namesList, int position, char separator ) {
	static char buf[MAX_STRING_CHARS];
	if( !namesList )
		return nullptr;
	buf[0] = 0;

	const char *start = namesList;
	for( int count = 0; *start; count++ ) {
		const char *end = strchr( start, separator );
		if( !end )
			break;   // a last name without its separator is not a name of the list
		if( count == position ) {
			size_t len = (size_t)( end - start );
			if( !len )
				G_Error( "G_NameInStringList: empty name in list\n" );
			if( len >= sizeof( buf ) ) {
				G_Printf( "WARNING: G_NameInStringList: name is too long\n" );
				len = sizeof( buf ) - 1;
			}
			memcpy( buf, start, len );
			buf[len] = 0;
			break;
		}
		start = end + 1;
	}
	return buf[0] ? buf : nullptr;
}

// Walks the folder's matching files in pieces of one buffer; visit gets each kept name with
// its extension stripped.
template <typename Visit>
static void G_ForEachListedFile( const char *path, const char *extension, int total, Visit visit ) {
	char buffer[MAX_STRING_CHARS];
	const size_t pathlen = strlen( path );
	for( int start = 0; start < total; ) {
		const int found = trap_FS_GetFileList( path, extension, buffer, sizeof( buffer ), start, total );
		if( found <= 0 ) {
			start++;   // a name too long for the buffer: skip it
			continue;
		}
		const char *s = buffer;
		for( int i = 0; i < found; i++ ) {
			const size_t len = strlen( s );
			if( pathlen + len + 1 >= MAX_QPATH ) {
				G_Printf( "Warning: G_AllocCreateNamesList :file name too long: %s\n", s );
			} else {
				char name[MAX_QPATH];
				Q_strncpyz( name, s, sizeof( name ) );
				COM_StripExtension( name );
				visit( name );
			}
			s += len + 1;
		}
		start += found;
	}
}

char *G_AllocCreateNamesList( const char *path, const char *extension, char separator ) {
	if( !path || !extension || extension[0] != '.' || strlen( extension ) < 2 )
		return nullptr;

	const int total = trap_FS_GetFileList( path, extension, nullptr, 0, 0, 0 );
	if( total <= 0 )
		return nullptr;

	size_t size = 0;
	G_ForEachListedFile( path, extension, total, [&]( const char *name ) { size += strlen( name ) + 1; } );
	if( !size )
		return nullptr;

	char *list = static_cast<char *>( G_Malloc( size + 1 ) );
	size_t used = 0;
	// The folder may have changed between the two walks: never write past what was counted.
	G_ForEachListedFile( path, extension, total, [&]( const char *name ) {
		const size_t len = strlen( name );
		if( used + len + 1 > size )
			return;
		memcpy( list + used, name, len );
		list[used + len] = separator;
		used += len + 1;
	} );
	list[used] = 0;
	return list;
}
