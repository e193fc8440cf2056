// The configstring store's index lookups and the server's own configstrings, and the
// game's entity array as the server reads it.
#include "server/server.h"

// Converts between entity numbers and addresses in the game's entity array, and turns names into
// indices within a range of configstrings. Entities are stepped over by the size the game reports,
// not by sizeof( edict_t ). The model, sound, image and skin lookups share one search, which
// registers a missing name and, unless a map is loading, announces it to the clients.
edict_t *SV_EDICT_NUM( int n ) {
	return reinterpret_cast<edict_t *>( reinterpret_cast<uint8_t *>( sv.gi.edicts ) + (size_t)n * (size_t)sv.gi.edict_size );
}

int SV_NUM_FOR_EDICT( const edict_t *ent ) {
	const ptrdiff_t offset = reinterpret_cast<const uint8_t *>( ent ) - reinterpret_cast<const uint8_t *>( sv.gi.edicts );
	// A zero edict_size cannot be divided by, so the result is then -1.
	return sv.gi.edict_size ? (int)( offset / sv.gi.edict_size ) : -1;
}

int SV_FindIndex( const char *name, int start, int max, bool create ) {
	if( !name || !name[0] )
		return 0;
	if( strlen( name ) >= MAX_CONFIGSTRING_CHARS )
		Com_Error( ERR_DROP, "Configstring too long: %s\n", name );

	int i;
	// Index 0 stays unused because 0 means "not found". The first empty slot ends the search, so a
	// range must be filled without gaps.
	for( i = 1; i < max && sv.configstrings[start + i][0]; i++ ) {
		if( !strncmp( sv.configstrings[start + i], name, MAX_CONFIGSTRING_CHARS ) )
			return i;
	}

	if( !create )
		return 0;
	if( i == max )
		Com_Error( ERR_DROP, "*Index: overflow" );

	Q_strncpyz( sv.configstrings[start + i], name, sizeof( sv.configstrings[0] ) );
	// While a map loads, clients fetch every configstring after "reconnect".
	if( sv.state != SERVERSTATE_LOADING )
		SV_SendServerCommand( NULL, "cs %i \"%s\"", start + i, sv.configstrings[start + i] );
	return i;
}

int SV_ModelIndex( const char *name ) {
	return SV_FindIndex( name, CS_MODELS, MAX_MODELS, true );
}

int SV_SoundIndex( const char *name ) {
	return SV_FindIndex( name, CS_SOUNDS, MAX_SOUNDS, true );
}

int SV_ImageIndex( const char *name ) {
	return SV_FindIndex( name, CS_IMAGES, MAX_IMAGES, true );
}

int SV_SkinIndex( const char *name ) {
	return SV_FindIndex( name, CS_SKINFILES, MAX_SKINFILES, true );
}

// Writes the slots directly, so no "cs" command reaches clients already connected.
void SV_SetServerConfigStrings( void ) {
	Q_snprintfz( sv.configstrings[CS_MAXCLIENTS], sizeof( sv.configstrings[0] ), "%i", sv_maxclients->integer );
	Q_strncpyz( sv.configstrings[CS_TVSERVER], "0", sizeof( sv.configstrings[0] ) );
	Q_strncpyz( sv.configstrings[CS_HOSTNAME], sv_hostname->string, sizeof( sv.configstrings[0] ) );
	Q_strncpyz( sv.configstrings[CS_MODMANIFEST], sv_modmanifest->string, sizeof( sv.configstrings[0] ) );
}
