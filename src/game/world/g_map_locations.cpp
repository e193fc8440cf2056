// Names of places of the map for team messages, kept in the location configstrings; a
// location's index is its tag, and tag 0 is "someplace".
#include <strings.h>

#include "game/g_traps.h"

// Keeps a table of place names in the location configstrings, with level.numLocations as the count
// of filled slots. Registration looks a name up and appends it when no positive tag comes back,
// while the lookup by origin yields the style of the nearest target_location in the PVS. The init
// must come first, since it empties the slots and resets the count that the name and tag lookups
// rely on.
static const char *G_LocationName( int tag ) {
	const char *name = trap_GetConfigString( CS_LOCATIONS + tag );
	return name ? name : "";
}

void G_MapLocations_Init( void ) {
	level.numLocations = 0;
	for( int i = 0; i < MAX_LOCATIONS; i++ )
		trap_ConfigString( CS_LOCATIONS + i, "" );
}

int G_MapLocationTAGForName( const char *name ) {
	if( !level.numLocations )
		return -1;
	for( int i = 0; i < level.numLocations; i++ ) {
		if( !strncasecmp( name, G_LocationName( i ), MAX_CONFIGSTRING_CHARS - 1 ) )
			return i;
	}
	return 0;
}

int G_RegisterMapLocationName( const char *name ) {
	if( !name )
		return 0;
	char temp[MAX_CONFIGSTRING_CHARS];
	// Cut to the stored length first, so that an overlong name is compared in the same form as its
	// entry.
	Q_strncpyz( temp, name, sizeof( temp ) );

	const int tag = G_MapLocationTAGForName( temp );
	if( tag > 0 )
		return tag;
	if( level.numLocations == MAX_LOCATIONS )
		return 0;

	trap_ConfigString( CS_LOCATIONS + level.numLocations, temp );
	return level.numLocations++;
}

int G_MapLocationTAGForOrigin( const vec3_t origin ) {
	const edict_t *best = nullptr;
	float bestDist = 3.0f * (float)( 1 << 26 );
	for( int i = 0; i < game.numentities; i++ ) {
		const edict_t *what = &game.edicts[i];
		if( !what->r.inuse || !what->classname || strcasecmp( what->classname, "target_location" ) )
			continue;
		vec3_t diff;
		VectorSubtract( what->s.origin, origin, diff );
		const float distSq = DotProduct( diff, diff );
		const float dist = distSq * Q_RSqrt( distSq );
		if( dist > bestDist || !trap_inPVS( what->s.origin, origin ) )
			continue;
		bestDist = dist;   // of equal distances the later location wins
		best = what;
	}
	if( !best || !best->message )
		return 0;
	return best->style;
}

void G_MapLocationNameForTAG( int tag, char *buf, size_t buflen ) {
	// A tag outside the filled slots falls back to slot 0.
	if( tag < 0 || tag >= level.numLocations )
		tag = 0;
	Q_strncpyz( buf, G_LocationName( tag ), buflen );
}
