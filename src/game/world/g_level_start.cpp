// Starting a map: what the previous level left is torn down, client slots and fixed
// configstrings are set up, the level's parts start in order, common media are registered and
// the map's entities are spawned from its entity string.
#include "game/g_traps.h"

// Rebuilds the game state for a map, with G_InitLevel driving the rest in a fixed order. A
// levelTime of zero means a fresh map and wipes the entity records; any other value is a restart
// in place, which G_RespawnLevel requests by passing the running level its own strings and clock.
// The map's entity text is copied into level.mapString, and G_SpawnMapEntities walks that copy
// block by block, handing each entity to G_KeepSpawnedEntity. Clients, configstrings and the game
// type come before this walk, because spawning and media registration ask the game type what
// applies.
static void G_InitClientEntities( void ) {
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		game_client_t *client = &game.clients[i];
		// Entity 0 is the world, so client slot 0 owns entity 1 and the last slot owns entity
		// gs.maxclients.
		ent->s.number = i + 1;
		ent->r.client = client;
		ent->r.inuse = trap_GetClientState( i ) >= CS_CONNECTED;
		// Only the per-level part is cleared; the rest of the client record outlives the map
		// change.
		memset( &client->levelState, 0, sizeof( client->levelState ) );
		client->levelState.enterTime = level.time;
	}
}

// Empty values clear what the previous level set. This runs before G_Gametype_Init, so strings the
// game type sets there are not blanked again.
static void G_FixedConfigStrings( void ) {
	trap_ConfigString( CS_MAPNAME, level.mapname );
	trap_ConfigString( CS_SKYBOX, "" );
	trap_ConfigString( CS_AUDIOTRACK, "" );
	trap_ConfigString( CS_STATNUMS, va( "%i %i %i", STAT_SCORE, STAT_HEALTH, STAT_LAST_KILLER ) );
	trap_ConfigString( CS_POWERUPEFFECTS, va( "%i %i %i %i", EF_QUAD, EF_SHELL, EF_CARRIER, EF_REGEN ) );
	trap_ConfigString( CS_SCB_PLAYERTAB_LAYOUT, "" );
	trap_ConfigString( CS_SCB_PLAYERTAB_TITLES, "" );
	trap_ConfigString( CS_MATCHNAME, "" );
	trap_ConfigString( CS_MATCHSCORE, "" );
}

// Frees an entity the filters or its spawn function refused; says whether it stays.
static bool G_KeepSpawnedEntity( edict_t *ent ) {
	// The order matters: the filter needs a classname, and the spawn function runs only for
	// entities the filter let through.
	if( !ent->classname || !G_CanSpawnEntity( ent ) || !G_CallSpawn( ent ) ) {
		G_FreeEdict( ent );
		return false;
	}
	// Checked after the spawn function has run, so a refused item is freed here; only a kept one
	// is renamed and precached.
	if( ent->item ) {
		if( !G_ItemIsPickable( ent->item ) || !G_Gametype_CanSpawnItem( ent->item ) ) {
			G_FreeEdict( ent );
			return false;
		}
		ent->classname = G_ItemClassname( ent->item );
		PrecacheItem( ent->item );
	}
	return true;
}

// A null cursor after COM_Parse marks the end of the text, so an empty string spawns nothing.
static void G_SpawnMapEntities( void ) {
	const char *entities = level.mapString;
	bool first = true;
	for( ;; ) {
		level.spawning_entity = nullptr;
		const char *token = COM_Parse( &entities );
		if( !entities )
			break;
		// Accepts exactly "{"; a longer token such as "{{" is an error too.
		if( token[0] != '{' || token[1] )
			G_Error( "G_SpawnMapEntities: found %s when expecting {", token );

		edict_t *ent;
		// The first block is the world and takes record 0 directly; G_Spawn supplies the record
		// for each later block.
		if( first ) {
			ent = game.edicts;
			G_InitEdict( ent );
			first = false;
		} else {
			ent = G_Spawn();
		}
		// Points into level.mapString just past the brace, so it is valid only as long as that
		// buffer.
		ent->spawnString = entities;
		entities = ED_ParseEdict( entities, ent );
		G_KeepSpawnedEntity( ent );
	}
	level.spawning_entity = nullptr;
}

void G_InitLevel( char *mapname, char *entities, int entstrlen, unsigned int levelTime, unsigned int serverTime,
	unsigned int realTime ) {
	// The old level's scripts shut down first, while level and its memory still hold the old
	// state.
	G_asGarbageCollect( true );
	G_asCallShutdownScript();
	G_asShutdownGametypeScript();
	G_FreeCallvotes();

	game.serverTime = serverTime;
	game.realtime = realTime;
	game.levelSpawnCount++;

	GClip_ClearWorld();
	// shots must never be judged against the previous map's entities
	GClip_ClearCollisionHistory();

	if( !entities )
		G_Error( "G_SpawnLevel: NULL entities string\n" );
	// A negative length counts as zero and gives a map without entities.
	const size_t entLen = entstrlen > 0 ? (size_t)entstrlen : 0;

	// both may point into the level memory replaced below
	char *entitiesCopy = static_cast<char *>( trap_MemAlloc( entLen + 1, __FILE__, __LINE__ ) );
	memcpy( entitiesCopy, entities, entLen );
	// The source need not end at entLen, so the terminator is written by hand.
	entitiesCopy[entLen] = 0;
	char name[MAX_CONFIGSTRING_CHARS];
	Q_strncpyz( name, mapname ? mapname : "", sizeof( name ) );

	// Twice entLen covers the two buffers taken below, mapString and map_parsed_ents.
	G_LevelInitPool( strlen( name ) + 2 * entLen + 0x500003 );
	G_StringPoolInit();

	// This also empties forcemap and nextmap, so a map forced for one exit does not bind the next.
	// Pointers into the level pool must be set after it.
	memset( &level, 0, sizeof( level ) );
	memset( &gs.gameState, 0, sizeof( gs.gameState ) );
	level.spawnedTimeStamp = game.realtime;
	level.time = levelTime;
	Q_strncpyz( level.mapname, name, sizeof( level.mapname ) );

	level.mapString = static_cast<char *>( G_LevelMalloc( entLen + 1 ) );
	memcpy( level.mapString, entitiesCopy, entLen + 1 );
	level.mapStrlen = entLen;
	trap_MemFree( entitiesCopy, __FILE__, __LINE__ );
	level.map_parsed_ents = static_cast<char *>( G_LevelMalloc( entLen + 1 ) );
	level.map_parsed_ents[0] = 0;
	level.map_parsed_len = 0;

	if( levelTime ) {
		// restart in place: the players keep their entities
		G_FreeEdict( game.edicts );
		// With 8 client slots this frees from entity 9 up. It relies on the old game.numentities,
		// so the count is reset only afterwards.
		for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
			if( game.edicts[i].r.inuse )
				G_FreeEdict( &game.edicts[i] );
		}
	} else {
		// records never handed out are still zero; G_Spawn numbers each one it hands out
		const int written = G_WrittenEntities();
		memset( game.edicts, 0, (size_t)written * sizeof( edict_t ) );
		for( int i = 0; i < written; i++ )
			game.edicts[i].s.number = i;
	}

	game.numentities = gs.maxclients + 1;
	G_InitClientEntities();
	G_FixedConfigStrings();

	G_InitGameCommands();
	G_MapLocations_Init();
	G_RegisterMapLocationName( "someplace" );   // tag 0
	G_CallVotes_Init();
	G_SpawnQueue_Init();
	G_Teams_Init();
	// Must precede G_PrecacheMedia, which reads level.gametype.isTeamBased, and the map's items,
	// which G_Gametype_CanSpawnItem judges.
	G_Gametype_Init();
	G_PrecacheItems();
	G_PrecacheMedia();
	G_PrecacheGameCommands();
	AI_InitLevel();

	// The memset of level left this false until now.
	level.canSpawnEntities = true;
	G_InitBodyQueue();

	G_SpawnMapEntities();
	G_FindTeams();
	assert( level.map_parsed_len <= entLen );

	G_LocateEntities();
	G_Items_FinishSpawningItems();
	if( level.gametype.asEngineHandle >= 0 )
		G_asCallLevelSpawnScript();
	AI_InitEntitiesData();
	G_Match_LaunchState( MATCH_STATE_WARMUP );
	G_asGarbageCollect( true );
}

// Always returns true, so G_ExitLevel skips the engine's map load. Level time runs on across
// restarts; with its 60 minute minimum, G_ExitLevel stops restarting in place at 1879048192 -
// 3600000 = 1875448192 ms.
bool G_RespawnLevel( void ) {
	G_InitLevel( level.mapname, level.mapString, (int)level.mapStrlen, (unsigned int)level.time,
		(unsigned int)game.serverTime, (unsigned int)game.realtime );
	return true;
}

// The six stock player models; the first is the default one.
static const char *const g_stockPlayerModels[] = {
	"zoruda", "kestrel", "marrow", "tarnwick", "vesper", "ollin",
};

// The format must take exactly one integer: "*burn%i" gives *burn1 and *burn2, while "%02i" gives
// 01 and 02.
static void G_SoundVariants( const char *format ) {
	for( int i = 1; i <= 2; i++ )
		trap_SoundIndex( va( format, i ) );
}

void G_PrecacheMedia( void ) {
	static const char *const viewWeapons[] = {
		"#gunblade/gunblade.md3", "#machinegun/machinegun.md3", "#riotgun/riotgun.md3", "#glauncher/glauncher.md3",
		"#rlauncher/rlauncher.md3", "#plasmagun/plasmagun.md3", "#lasergun/lasergun.md3",
		"#electrobolt/electrobolt.md3", "#instagun/instagun.md3",
	};
	for( const char *model : viewWeapons )
		trap_ModelIndex( model );

	for( const char *folder : g_stockPlayerModels ) {
		trap_ModelIndex( va( "$models/players/%s", folder ) );
		trap_SkinIndex( va( "models/players/%s/default", folder ) );
	}

	trap_ModelIndex( "models/objects/gibs/gib1/gib1.md3" );

	for( int i = 0; i < 2; i++ ) {
		trap_SoundIndex( "sounds/world/water_in" );
		trap_SoundIndex( "sounds/world/water_out" );
		trap_SoundIndex( "sounds/world/underwater" );
	}
	trap_SoundIndex( "sounds/world/lava_in" );
	trap_SoundIndex( "sounds/world/lava_out" );
	trap_SoundIndex( "sounds/world/underwater" );
	G_SoundVariants( "*burn%i" );
	trap_SoundIndex( "sounds/misc/hit_water" );
	trap_SoundIndex( "sounds/weapons/weapon_noammo" );
	trap_SoundIndex( "sounds/announcer/pleasereadyup" );
	trap_SoundIndex( "sounds/announcer/readyupalready" );

	G_SoundVariants( "sounds/announcer/countdown/get_ready_to_fight%02i" );
	G_SoundVariants( "sounds/announcer/countdown/ready%02i" );
	// Registers six sounds, from 1_01 to 3_02.
	for( int seconds = 1; seconds <= 3; seconds++ ) {
		for( int variant = 1; variant <= 2; variant++ )
			trap_SoundIndex( va( "sounds/announcer/countdown/%i_%02i", seconds, variant ) );
	}
	G_SoundVariants( "sounds/announcer/countdown/fight%02i" );
	G_SoundVariants( "sounds/announcer/postmatch/game_over%02i" );
	G_SoundVariants( "sounds/announcer/timeout/matchresumed%02i" );
	G_SoundVariants( "sounds/announcer/timeout/timeout%02i" );
	G_SoundVariants( "sounds/announcer/timeout/timein%02i" );
	G_SoundVariants( "sounds/announcer/callvote/vote_called%02i" );
	G_SoundVariants( "sounds/announcer/callvote/vote_failed%02i" );
	G_SoundVariants( "sounds/announcer/callvote/vote_passed%02i" );
	trap_SoundIndex( "sounds/announcer/callvote/vote_now" );
	trap_SoundIndex( "sounds/announcer/overtime/going_to_overtime" );
	trap_SoundIndex( "sounds/announcer/overtime/overtime" );
	G_SoundVariants( "sounds/announcer/overtime/suddendeath%02i" );
	G_SoundVariants( "sounds/announcer/score/taken_lead%02i" );
	G_SoundVariants( "sounds/announcer/score/lost_lead%02i" );
	G_SoundVariants( "sounds/announcer/score/tied_lead%02i" );

	// the flags are rebuilt from the game type only by the first frame
	if( level.gametype.isTeamBased || ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) ) {
		G_SoundVariants( "sounds/announcer/score/taken_lead%02i" );
		G_SoundVariants( "sounds/announcer/score/team_lost_lead%02i" );
		G_SoundVariants( "sounds/announcer/score/team_tied_lead%02i" );
	}

	// Each letter is a brightness step, from 'a' for dark through 'm' for normal to 'z' for
	// brightest.
	static const struct {
		// Offset from CS_LIGHTS, stored explicitly because the numbers jump from 11 to 63.
		int num;
		const char *style;
	} lightStyles[] = {
		{ 0, "m" },
		{ 1, "mmnmmommommnonmmonqnmmo" },
		{ 2, "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba" },
		{ 3, "mmmmmaaaaammmmmaaaaaabcdefgabcdefg" },
		{ 4, "mamamamamama" },
		{ 5, "jklmnopqrstuvwxyzyxwvutsrqponmlkj" },
		{ 6, "nmonqnmomnmomomno" },
		{ 7, "mmmaaaabcdefgmmmmaaaammmaamm" },
		{ 8, "mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa" },
		{ 9, "aaaaaaaazzzzzzzz" },
		{ 10, "mmamammmmammamamaaamammma" },
		{ 11, "abcdefghijklmnopqrrqponmlkjihgfedcba" },
		{ 63, "a" },
	};
	for( const auto &ls : lightStyles )
		trap_ConfigString( CS_LIGHTS + ls.num, ls.style );
}
