// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
#include "game/g_traps.h"

static void G_NotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
}

// The least level start: level memory, the level record, the world entity and the locations.
// Spawning the map's entities, the game type, teams and bots are still to come.
void G_InitLevel( char *mapname, char *entities, int entstrlen, unsigned int levelTime, unsigned int serverTime,
	unsigned int realTime ) {
	const size_t mapnameLen = mapname ? strlen( mapname ) : 0;
	const size_t entLen = entities && entstrlen > 0 ? (size_t)entstrlen : 0;
	G_LevelInitPool( mapnameLen + 2 * entLen + 0x500003 );
	G_StringPoolInit();

	memset( &level, 0, sizeof( level ) );
	memset( &gs.gameState, 0, sizeof( gs.gameState ) );
	level.time = levelTime;
	game.serverTime = serverTime;
	game.realtime = realTime;
	level.spawnedTimeStamp = game.realtime;
	game.levelSpawnCount++;
	Q_strncpyz( level.mapname, mapname ? mapname : "", sizeof( level.mapname ) );
	Q_strncpyz( level.level_name, level.mapname, sizeof( level.level_name ) );

	level.mapString = static_cast<char *>( G_LevelMalloc( entLen + 1 ) );
	if( entLen )
		memcpy( level.mapString, entities, entLen );
	level.mapStrlen = entLen;

	for( int i = 0; i < gs.maxclients; i++ )
		memset( &game.clients[i].levelState, 0, sizeof( game.clients[i].levelState ) );

	memset( game.edicts, 0, (size_t)game.maxentities * sizeof( edict_t ) );
	for( int i = 0; i < game.maxentities; i++ )
		game.edicts[i].s.number = i;
	for( int i = 0; i < gs.maxclients; i++ )
		game.edicts[i + 1].r.client = &game.clients[i];
	edict_t *world = &game.edicts[0];
	world->r.inuse = 1;
	world->r.solid = SOLID_YES;
	world->classname = G_RegisterLevelString( "worldspawn" );
	game.numentities = gs.maxclients + 1;
	G_LocateEntities();

	G_MapLocations_Init();
	G_RegisterMapLocationName( "someplace" );

	G_NotBuilt( "G_InitLevel: spawning the map's entities" );
}

bool ClientConnect( edict_t *ent, char *userinfo, bool fakeClient, bool tvClient ) {
	// The engine sends these keys back to the refused client.
	Info_SetValueForKey( userinfo, "rejtype", "0" );
	Info_SetValueForKey( userinfo, "rejflag", "0" );
	Info_SetValueForKey( userinfo, "rejmsg", "This server cannot take players yet" );
	G_NotBuilt( "ClientConnect: player connection" );
	return false;
}

void ClientBegin( edict_t *ent ) {
	G_NotBuilt( "ClientBegin" );
}

void ClientUserinfoChanged( edict_t *ent, char *userinfo ) {
	G_NotBuilt( "ClientUserinfoChanged" );
}

bool ClientMultiviewChanged( edict_t *ent, bool multiview ) {
	G_NotBuilt( "ClientMultiviewChanged" );
	return false;
}

void ClientDisconnect( edict_t *ent, const char *reason ) {
	if( ent )
		ent->r.inuse = 0;
	G_NotBuilt( "ClientDisconnect" );
}

void ClientCommand( edict_t *ent ) {
	G_NotBuilt( "ClientCommand" );
}

void ClientThink( edict_t *ent, usercmd_t *cmd, int timeDelta ) {
	G_NotBuilt( "ClientThink" );
}

// The least frame: the clocks advance; no entity runs yet.
void G_RunFrame( unsigned int msec, unsigned int serverTime ) {
	game.frametime = msec;
	game.serverTime = serverTime;
	game.realtime = trap_Milliseconds();
	level.framenum++;
	level.time += msec;
	G_LevelGarbageCollect();
}

void G_SnapFrame( void ) {
	game.realtime = trap_Milliseconds();
}

void G_ClearSnap( void ) {
	gs.gameState.longstats[GAMESTATE_LONG_CLOCKOVERRIDE] = 0;
}

game_state_t *G_GetGameState( void ) {
	return &gs.gameState;
}

bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname ) {
	G_NotBuilt( "G_AllowDownload: downloads from the game" );
	return false;
}

void G_MM_Setup( const char *gametype, int scorelimit, float timelimit, bool falldamage ) {
	G_NotBuilt( "G_MM_Setup" );
}

void G_MM_Reset( void ) {
	G_NotBuilt( "G_MM_Reset" );
}

clientRating_t *G_AddDefaultRating( edict_t *ent, const char *gametype ) {
	G_NotBuilt( "G_AddDefaultRating" );
	return nullptr;
}

clientRating_t *G_AddRating( edict_t *ent, const char *gametype, float rating, float deviation ) {
	G_NotBuilt( "G_AddRating" );
	return nullptr;
}

void G_RemoveRating( edict_t *ent ) {
	G_NotBuilt( "G_RemoveRating" );
}

void G_PredictedEvent( int entNum, int ev, int parm ) {
	G_Error( "G_PredictedEvent is not built yet" );
}

void G_Trace4D( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	const edict_t *passedict, int contentmask, int timeDelta ) {
	G_Error( "G_Trace4D is not built yet" );
}

int G_PointContents4D( const vec3_t p, int timeDelta ) {
	G_Error( "G_PointContents4D is not built yet" );
}

entity_state_t *G_GetEntityStateForDeltaTime( int entNum, int deltaTime ) {
	G_Error( "G_GetEntityStateForDeltaTime is not built yet" );
}

void G_PMoveTouchTriggers( pmove_t *pm ) {
	G_Error( "G_PMoveTouchTriggers is not built yet" );
}

// Releasing what an entity holds (scripts, bots, links) comes with entity allocation.
void G_FreeEdict( edict_t *ed ) {
	ed->r.inuse = 0;
	ed->freetime = game.realtime;
}

void G_AddPlayerStateEvent( game_client_t *client, int event, int parm ) {
	G_NotBuilt( "G_AddPlayerStateEvent" );
}

// Without a map rotation the next map is the current one.
const char *G_SelectNextMapName( void ) {
	return level.mapname;
}

void SV_ReadIPList( void ) {
	G_NotBuilt( "SV_ReadIPList: IP filtering" );
}

void SV_WriteIPList( void ) {
	G_NotBuilt( "SV_WriteIPList: IP filtering" );
}

void G_AddServerCommands( void ) {
	G_NotBuilt( "G_AddServerCommands: the game's server commands" );
}

void G_RemoveCommands( void ) {
}

void G_FreeCallvotes( void ) {
}

void G_asCallShutdownScript( void ) {
}

void G_asShutdownGametypeScript( void ) {
}
