// The end of a level: the choice of the next map (forced, rotation, the map's own keys), the
// restart in place or the engine's map load, and the game's filter of client downloads.
#include "game/g_traps.h"

static char *map_rotation_s;
static char **map_rotation_p;
static int map_rotation_count;
static int map_rotation_current;

static bool G_IsMapSeparator( char c ) {
	return c == ' ' || c == ',' || c == '\n' || c == '\r';
}

void G_FreeMapRotation( void ) {
	if( map_rotation_s )
		G_Free( map_rotation_s );
	if( map_rotation_p )
		G_Free( map_rotation_p );
	map_rotation_s = nullptr;
	map_rotation_p = nullptr;
	map_rotation_count = map_rotation_current = 0;
}

void G_UpdateMapRotation( void ) {
	if( !g_maplist->modified && map_rotation_p )
		return;
	g_maplist->modified = false;
	G_FreeMapRotation();

	const size_t len = strlen( g_maplist->string );
	map_rotation_s = static_cast<char *>( G_Malloc( len + 1 ) );
	memcpy( map_rotation_s, g_maplist->string, len + 1 );

	int count = 0;
	for( size_t i = 0; i < len; i++ ) {
		if( !G_IsMapSeparator( map_rotation_s[i] ) && ( i == 0 || G_IsMapSeparator( map_rotation_s[i - 1] ) ) )
			count++;
	}
	map_rotation_p = static_cast<char **>( G_Malloc( sizeof( char * ) * ( count + 1 ) ) );
	int n = 0;
	for( size_t i = 0; i < len; i++ ) {
		if( G_IsMapSeparator( map_rotation_s[i] ) ) {
			map_rotation_s[i] = 0;
			continue;
		}
		if( i == 0 || !map_rotation_s[i - 1] )
			map_rotation_p[n++] = map_rotation_s + i;
	}
	map_rotation_p[n] = nullptr;
	map_rotation_count = n;
}

// A rotation that did not choose the map being played (a fresh list, a map the operator
// started) goes on after that map's first place in the list; without this a list started on
// one of its own maps would play that map twice first.
static void G_MapRotationFollowCurrentMap( void ) {
	const int last = map_rotation_current - 1;
	if( last >= 0 && last < map_rotation_count && !strcasecmp( map_rotation_p[last], level.mapname ) )
		return;
	for( int i = 0; i < map_rotation_count; i++ ) {
		if( !strcasecmp( map_rotation_p[i], level.mapname ) ) {
			map_rotation_current = i + 1;
			return;
		}
	}
}

const char *G_MapRotationNormal( void ) {
	G_UpdateMapRotation();
	if( !map_rotation_count )
		return nullptr;
	G_MapRotationFollowCurrentMap();
	if( map_rotation_current >= map_rotation_count || !map_rotation_p[map_rotation_current] )
		map_rotation_current = 0;
	return map_rotation_p[map_rotation_current++];
}

const char *G_MapRotationRandom( void ) {
	G_UpdateMapRotation();
	if( map_rotation_count < 2 )
		return nullptr;
	int seed = (int)game.realtime;
	int index;
	do {
		const int r = Q_rand( &seed ) & 0x7fff;
		index = (int)( map_rotation_count * ( r / 32767.0f ) );
	} while( index == map_rotation_current );
	map_rotation_current = index;
	return map_rotation_p[index];   // the terminating null at index == count keeps the current map
}

// Sets the level's next map to the name; the name lives on in level.nextmap.
static const char *G_SetNextMap( const char *map ) {
	Q_strncpyz( level.nextmap, map ? map : "", sizeof( level.nextmap ) );
	return level.nextmap;
}

edict_t *CreateTargetChangeLevel( const char *map ) {
	edict_t *ent = G_Spawn();
	ent->classname = "target_changelevel";
	ent->map = G_SetNextMap( map );
	return ent;
}

// The next map's name, and the map's own changelevel entity when that decided.
static const char *G_NextMapChoice( edict_t **mapEntity ) {
	*mapEntity = nullptr;
	if( level.forcemap[0] )
		return G_SetNextMap( level.forcemap );
	if( !g_maplist->string[0] || !g_maprotation->integer )
		return G_SetNextMap( level.mapname );

	if( g_maprotation->integer == 1 || g_maprotation->integer == 2 ) {
		const char *next = g_maprotation->integer == 1 ? G_MapRotationNormal() : G_MapRotationRandom();
		return G_SetNextMap( next ? next : level.mapname );
	}
	if( level.nextmap[0] )
		return level.nextmap;
	edict_t *ent = G_Find( nullptr, &edict_t::classname, "target_changelevel" );
	if( ent && ent->map ) {
		*mapEntity = ent;
		return ent->map;
	}
	return G_SetNextMap( level.mapname );
}

edict_t *G_ChooseNextMap( void ) {
	edict_t *mapEntity;
	const char *name = G_NextMapChoice( &mapEntity );
	return mapEntity ? mapEntity : CreateTargetChangeLevel( name );
}

// Asked at shutdown too, when the entity array may be full: the name needs no entity.
const char *G_SelectNextMapName( void ) {
	edict_t *mapEntity;
	return G_NextMapChoice( &mapEntity );
}

void G_RestartLevel( void ) {
	Q_strncpyz( level.forcemap, level.mapname, sizeof( level.forcemap ) );
	G_EndMatch();
}

void G_ExitLevel( void ) {
	level.exitNow = false;
	char nextmap[MAX_CONFIGSTRING_CHARS];
	Q_strncpyz( nextmap, G_SelectNextMapName(), sizeof( nextmap ) );
	// the name goes into a console command: anything but a plain map name stays on this map
	if( !G_ValidMapName( nextmap ) ) {
		G_Printf( "G_ExitLevel: ignoring invalid next map \"%s\"\n", nextmap );
		Q_strncpyz( nextmap, level.mapname, sizeof( nextmap ) );
	}

	// the game type's start-up registers the time limit
	const int minutes = g_timelimit ? g_timelimit->integer : 0;
	const int timelimit = minutes > 60 ? minutes : 60;
	bool loadMap = true;
	if( !level.forceMapLoad && !strcasecmp( nextmap, level.mapname ) &&
		level.time < 0x70000000 - (int64_t)timelimit * 60 * 1000 ) {
		loadMap = !G_RespawnLevel();
	}
	if( loadMap ) {
		BOT_RemoveBot( "all" );
		char command[256];
		Q_snprintfz( command, sizeof( command ), "gamemap \"%s\"\n", nextmap );
		trap_Cmd_ExecuteText( EXEC_APPEND, command );
	}

	G_SnapClients();

	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !ent->r.inuse || !ent->r.client )
			continue;
		ent->r.client->levelState.showscores = 0;
		if( ent->health > ent->maxHealth )
			ent->health = (float)ent->maxHealth;
		if( loadMap ) {
			ent->r.client->connState.connecting = true;
			ent->s.team = TEAM_SPECTATOR;
		}
	}
}

bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname ) {
	if( !g_uploads_demos->integer || !uploadname )
		return false;
	const char *ext = COM_FileExtension( uploadname );
	if( !ext || !*ext )
		return false;
	char demoExt[16];
	Q_snprintfz( demoExt, sizeof( demoExt ), ".ad%i", game.protocol );
	if( strcasecmp( ext, demoExt ) )
		return false;
	const char *slash = strchr( uploadname, '/' );
	return slash && !strncasecmp( slash + 1, "demos/server/", strlen( "demos/server/" ) );
}
