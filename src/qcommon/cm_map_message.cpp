// The worldspawn "message" of a map file, read without loading the map (the map list shows it).
#include "qcommon/cm_local.h"

constexpr int MAX_KEY_CHARS = 32;
constexpr int MAX_VALUE_CHARS = 1024;

// Scans the entities for the worldspawn's "message": entities before the world are skipped, and
// the scan ends with the world entity.
static void CM_FindWorldMessage( const char *data, char *message, int size ) {
	for( ;; ) {
		const char *token = COM_ParseExt2( &data, true, true );
		if( !data || strcmp( token, "{" ) )
			return;
		bool isworld = true;
		for( ;; ) {
			char key[MAX_KEY_CHARS], value[MAX_VALUE_CHARS];
			token = COM_ParseExt2( &data, true, true );
			if( !token[0] || !strcmp( token, "}" ) )
				break;
			Q_strncpyz( key, token, sizeof( key ) );
			for( size_t len = strlen( key ); len && key[len - 1] == ' '; len-- )
				key[len - 1] = '\0';
			token = COM_ParseExt2( &data, true, true );
			if( !token[0] )
				break;
			Q_strncpyz( value, token, sizeof( value ) );
			if( !strcmp( key, "classname" ) && strcmp( value, "worldspawn" ) )
				isworld = false;
			if( !strcmp( key, "message" ) ) {
				Q_strncpyz( message, value, (size_t)size );
				break;
			}
		}
		if( isworld )
			return;
	}
}

char *CM_LoadMapMessage( const char *name, char *message, int size ) {
	if( size <= 0 )
		return message;
	message[0] = '\0';

	int file = 0;
	const int length = FS_FOpenFile( name, &file, FS_READ );
	if( !file || length <= 0 ) {
		if( file )
			FS_FCloseFile( file );
		return message;
	}

	uint8_t header[8];
	const bspformat_t *bspFormat = nullptr;
	const modelformat_t *descr = nullptr;
	if( FS_Read( header, sizeof( header ), file ) == (int)sizeof( header ) )
		descr = Com_FindFormatDescriptor( cm_supportedformats, header, &bspFormat );
	if( !descr || !bspFormat ) {
		Com_Printf( "CM_LoadMapMessage: %s: unknown bsp format\n", name );
		FS_FCloseFile( file );
		return message;
	}

	int32_t lump[2] = { 0, 0 };
	FS_Seek( file, 4 + descr->magicLength + 8 * bspFormat->entityLump, FS_SEEK_SET );
	const bool haveLump = FS_Read( lump, sizeof( lump ), file ) == (int)sizeof( lump );
	// The lump must lie inside the file: its length decides an allocation.
	if( !haveLump || lump[1] <= 0 || lump[0] < 0 || lump[0] > length || lump[1] > length - lump[0] ) {
		FS_FCloseFile( file );
		return message;
	}

	char *data = static_cast<char *>( Mem_TempMalloc( (size_t)lump[1] + 1 ) );
	FS_Seek( file, lump[0], FS_SEEK_SET );
	const int got = FS_Read( data, (size_t)lump[1], file );
	FS_FCloseFile( file );
	data[got > 0 ? got : 0] = '\0';
	CM_FindWorldMessage( data, message, size );
	Mem_Free( data );
	return message;
}
