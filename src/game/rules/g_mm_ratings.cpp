// Skill ratings per game type: each client's own list and the server's list of the current game
// type's ratings of the players present, whose mean is published as sv_skillRating. Also the
// race runs waiting to be reported, and the switch to a matchmaking game and back.
#include <string>

#include "game/g_traps.h"

int G_ClientMMSession( const game_client_t *client ) {
	if( !client )
		return 0;
	const char *session = Info_ValueForKey( client->connState.userinfo, "cl_mm_session" );
	return session ? atoi( session ) : 0;
}

static void G_PublishServerRating( void ) {
	rating_t average;
	Rating_AverageRating( &average, game.ratings );
	trap_Cvar_ForceSet( "sv_skillRating", va( "%.0f", average.rating ) );
}

// Returns an entry that is in no list yet; the caller links it in and so becomes its owner. Null
// means the allocation failed.
static rating_t *G_NewRating( const char *gametype, float rating, float deviation, int id ) {
	rating_t *r = static_cast<rating_t *>( G_Malloc( sizeof( rating_t ) ) );
	if( !r )
		return nullptr;
	Q_strncpyz( r->gametype, gametype, sizeof( r->gametype ) );
	r->rating = rating;
	r->deviation = deviation;
	r->id = id;
	r->next = nullptr;
	return r;
}

// The client's rating for the game type, made with the given values when missing.
static rating_t *G_ClientRating( game_client_t *client, const char *gametype, float rating, float deviation,
	bool overwrite ) {
	rating_t *r = Rating_Find( client->ratings, gametype );
	if( !r ) {
		r = G_NewRating( gametype, rating, deviation, G_ClientMMSession( client ) );
		if( !r )
			return nullptr;
		r->next = client->ratings;
		client->ratings = r;
	} else if( overwrite ) {
		r->rating = rating;
		r->deviation = deviation;
	}
	return r;
}

// The server list holds its own copies, matched by id. Client and server entries can therefore be
// freed independently of each other.
static void G_ServerRatingFrom( const rating_t *clientRating ) {
	rating_t *entry = Rating_FindId( game.ratings, clientRating->id );
	if( !entry ) {
		entry = G_NewRating( clientRating->gametype, clientRating->rating, clientRating->deviation, clientRating->id );
		if( !entry )
			return;
		entry->next = game.ratings;
		game.ratings = entry;
	} else {
		entry->rating = clientRating->rating;
		entry->deviation = clientRating->deviation;
	}
	G_PublishServerRating();
}

static rating_t *G_AddClientRating( edict_t *ent, const char *gametype, float rating, float deviation,
	bool overwrite ) {
	if( !ent || !ent->r.inuse || !ent->r.client )
		return nullptr;
	if( !gametype )
		gametype = gs.gametypeName;
	rating_t *r = G_ClientRating( ent->r.client, gametype, rating, deviation, overwrite );
	// Ratings for other game types stay in the client's list; mixing them in would distort the
	// published average.
	if( r && !strcmp( gametype, gs.gametypeName ) )
		G_ServerRatingFrom( r );
	return r;
}

rating_t *G_AddDefaultRating( edict_t *ent, const char *gametype ) {
	// The default is rating 0 with deviation 1, used only if the client has none for that game
	// type.
	return G_AddClientRating( ent, gametype, 0.0f, 1.0f, false );
}

rating_t *G_AddRating( edict_t *ent, const char *gametype, float rating, float deviation ) {
	return G_AddClientRating( ent, gametype, rating, deviation, true );
}

void G_RemoveRating( edict_t *ent ) {
	if( !ent || !ent->r.client )
		return;
	game_client_t *client = ent->r.client;
	// The server entry is found by the client's current session id, then the client's whole list
	// is freed. The average is published last, when this player no longer counts.
	rating_t *entry = Rating_DetachId( &game.ratings, G_ClientMMSession( client ) );
	if( entry )
		G_Free( entry );
	while( client->ratings ) {
		// The link must be read before its entry is freed.
		rating_t *next = client->ratings->next;
		G_Free( client->ratings );
		client->ratings = next;
	}
	G_PublishServerRating();
}

// Rebuilds the server list from the clients present, for the game type now set. Clients without a
// rating for it get the default one.
void G_TransferRatings( void ) {
	while( game.ratings ) {
		rating_t *next = game.ratings->next;
		G_Free( game.ratings );
		game.ratings = next;
	}
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !ent->r.inuse || !ent->r.client )
			continue;
		// One entry per session id: two clients that both have id 0 add only one to the average.
		if( Rating_FindId( game.ratings, G_ClientMMSession( ent->r.client ) ) )
			continue;
		rating_t *r = G_ClientRating( ent->r.client, gs.gametypeName, 0.0f, 1.0f, false );
		if( !r )
			continue;
		rating_t *copy = G_NewRating( r->gametype, r->rating, r->deviation, r->id );
		if( copy ) {
			copy->next = game.ratings;
			game.ratings = copy;
		}
	}
	G_PublishServerRating();
}

static void G_PrintRatings( const rating_t *list ) {
	for( ; list; list = list->next )
		G_Printf( "  %s %d %f %f\n", list->gametype, list->id, list->rating, list->deviation );
}

void G_ListRatings_f( void ) {
	G_Printf( "Listing ratings by gametype:\n" );
	G_PrintRatings( game.ratings );
	G_Printf( "Listing ratings by player\n" );
	for( int i = 0; i < gs.maxclients; i++ ) {
		const edict_t *ent = PLAYERENT( i );
		if( !ent->r.inuse || !ent->r.client )
			continue;
		G_Printf( "%s:\n", ent->r.client->connState.name );
		G_PrintRatings( ent->r.client->ratings );
	}
}

//
// Race runs
//
static void *G_RaceLevelAlloc( size_t size, const char *filename, int fileline ) {
	// LinearAllocator calls back through function pointers and passes file and line along, so
	// these wrappers give it level memory in that form.
	return _G_LevelMalloc( size, filename, fileline );
}

static void G_RaceLevelFree( void *data, const char *filename, int fileline ) {
	_G_LevelFree( data, filename, fileline );
}

// Starts a run in the client's stats, reusing the one record there. Times left from an unfinished
// or unreported run are freed first. Three sectors need four ints, the last for the final time.
race_run_t *G_NewRaceRun( edict_t *ent, int numSectors ) {
	if( !ent || !ent->r.inuse || !ent->r.client || numSectors < 0 )
		return nullptr;
	race_run_t &run = ent->r.client->levelState.stats.currentRace;
	if( run.times )
		G_LevelFree( run.times );
	run.times = static_cast<int *>( G_LevelMalloc( ( (size_t)numSectors + 1 ) * sizeof( int ) ) );
	run.numSectors = numSectors;
	run.owner = G_ClientMMSession( ent->r.client );
	run.timestamp = 0;
	return &run;
}

// Sector -1 closes the run with its final time, while 0 to numSectors - 1 store a sector time.
// With 3 sectors, -1 writes index 3 and a sector of 3 is refused.
void G_SetRaceTime( edict_t *ent, int sector, int time ) {
	if( !ent || !ent->r.inuse || !ent->r.client )
		return;
	race_run_t &run = ent->r.client->levelState.stats.currentRace;
	if( !run.times || sector < -1 || sector >= run.numSectors )
		return;
	if( sector >= 0 ) {
		run.times[sector] = time;
		return;
	}

	run.times[run.numSectors] = time;
	run.timestamp = trap_Milliseconds();
	// Runs of bots and of clients without a session id are not queued. Their times stay with the
	// client until the next G_NewRaceRun frees them.
	if( ent->r.svflags & SVF_FAKECLIENT ) {
		G_Printf( "G_SetRaceTime: not reporting fakeclients\n" );
		return;
	}
	if( G_ClientMMSession( ent->r.client ) < 1 ) {
		G_Printf( "G_SetRaceTime: not reporting non-registered clients\n" );
		return;
	}

	if( !game.raceruns )
		game.raceruns = LinearAllocator( sizeof( race_run_t ), 0, G_RaceLevelAlloc, G_RaceLevelFree );
	race_run_t *queued = static_cast<race_run_t *>( LA_Alloc( game.raceruns ) );
	*queued = run;
	// Without this, the next G_NewRaceRun would free the array the queued run still points to. It
	// also makes later calls for this run return early.
	run.times = nullptr;   // the list owns them now; the run is closed

	// Sends a report early, at 256 queued runs, so the queue stays bounded on a long level. The
	// pointer is tested again because the report may already have released the queue.
	if( LA_Size( game.raceruns ) >= 256 ) {
		G_Match_SendReport();
		if( game.raceruns ) {
			LinearAllocator_Free( game.raceruns );
			game.raceruns = nullptr;
		}
	}
}

// Copies numSectors + 1 ints, so the caller keeps its own array and must supply the final time as
// the last one. The old records are freed before the copy, so records must not point at them.
void G_AddRaceRecords( edict_t *ent, int numSectors, int *records ) {
	if( !ent || !ent->r.client || numSectors < 0 || !records )
		return;
	score_stats_t &stats = ent->r.client->levelState.stats;
	if( stats.raceRecords )
		G_LevelFree( stats.raceRecords );
	stats.raceRecords = static_cast<int *>( G_LevelMalloc( ( (size_t)numSectors + 1 ) * sizeof( int ) ) );
	memcpy( stats.raceRecords, records, ( (size_t)numSectors + 1 ) * sizeof( int ) );
	stats.raceRecordSectors = numSectors;
}

// Sector -1 asks for the final time. With 3 sectors, -1 reads index 3, 2 reads index 2, and 3
// returns 0, the same answer as for no records.
int G_GetRaceRecord( edict_t *ent, int sector ) {
	if( !ent || !ent->r.client )
		return 0;
	const score_stats_t &stats = ent->r.client->levelState.stats;
	if( !stats.raceRecords || sector < -1 || sector >= stats.raceRecordSectors )
		return 0;
	return stats.raceRecords[sector < 0 ? stats.raceRecordSectors : sector];
}

void G_ListRaces_f( void ) {
	if( !game.raceruns || !LA_Size( game.raceruns ) ) {
		G_Printf( "No races to report\n" );
		return;
	}
	G_Printf( S_COLOR_RED "  session    " S_COLOR_YELLOW "times\n" );
	for( size_t i = 0; i < LA_Size( game.raceruns ); i++ ) {
		const race_run_t *run = static_cast<race_run_t *>( LA_Pointer( game.raceruns, i ) );
		// The line is gathered in a string because the number of sectors has no fixed limit.
		std::string line = va( S_COLOR_RED "  %d    " S_COLOR_YELLOW, run->owner );
		for( int j = 0; j < run->numSectors; j++ )
			line += va( "%d ", run->times[j] );
		line += va( S_COLOR_GREEN "%d\n", run->times[run->numSectors] );
		G_Printf( "%s", line.c_str() );
	}
}

//
// Matchmaking games
//
static struct {
	// An owned copy of the old game type name; it also marks that settings are saved, which
	// G_MM_Reset tests.
	char *gametype;
	int numbots, scorelimit, falldamage;
	float timelimit, warmup_timelimit;
} g_mm_old;

void G_MM_Setup( const char *gametype, int scorelimit, float timelimit, bool falldamage ) {
	// Checked before anything is saved or set, so a bad name leaves the server as it was.
	if( !gametype || !G_ValidGametypeName( gametype ) ) {
		G_Printf( "G_MM_Setup: invalid game type name\n" );
		return;
	}
	if( g_mm_old.gametype )
		G_Free( g_mm_old.gametype );
	// Copied, since the cvar's own string is replaced when g_gametype is set below.
	g_mm_old.gametype = G_CopyString( g_gametype ? g_gametype->string : "dm" );
	g_mm_old.numbots = g_numbots->integer;
	g_mm_old.scorelimit = g_scorelimit ? g_scorelimit->integer : 0;
	g_mm_old.timelimit = g_timelimit ? g_timelimit->value : 0;
	g_mm_old.warmup_timelimit = g_warmup_timelimit ? g_warmup_timelimit->value : 0;
	g_mm_old.falldamage = g_allow_falldamage ? g_allow_falldamage->integer : 1;

	trap_Cvar_Set( "g_gametype", gametype );
	trap_Cvar_Set( "g_numbots", "0" );
	trap_Cvar_Set( "g_scorelimit", va( "%d", scorelimit ) );
	trap_Cvar_Set( "g_timelimit", va( "%f", timelimit ) );
	// In minutes, as G_Match_LaunchState scales this cvar by 60000.
	trap_Cvar_Set( "g_warmup_timelimit", "5" );
	trap_Cvar_Set( "g_allow_falldamage", va( "%d", falldamage ? 1 : 0 ) );
	// Comes after all the cvars, so the level starts again with the complete new settings.
	G_RespawnLevel();
}

// Does nothing unless G_MM_Setup saved something. The record is cleared afterwards, so a second
// call cannot restore stale values or free the name twice.
void G_MM_Reset( void ) {
	if( !g_mm_old.gametype )
		return;
	trap_Cvar_Set( "g_gametype", g_mm_old.gametype );
	trap_Cvar_Set( "g_numbots", va( "%d", g_mm_old.numbots ) );
	trap_Cvar_Set( "g_scorelimit", va( "%d", g_mm_old.scorelimit ) );
	trap_Cvar_Set( "g_timelimit", va( "%f", g_mm_old.timelimit ) );
	trap_Cvar_Set( "g_warmup_timelimit", va( "%f", g_mm_old.warmup_timelimit ) );
	trap_Cvar_Set( "g_allow_falldamage", va( "%d", g_mm_old.falldamage ) );
	G_Free( g_mm_old.gametype );
	memset( &g_mm_old, 0, sizeof( g_mm_old ) );
	G_RespawnLevel();
}
