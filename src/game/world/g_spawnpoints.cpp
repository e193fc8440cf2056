// Where a player enters the world (the map's spawn points, spread within the game type's
// radius) and when queued dead players come back (one respawn queue per team).
#include "game/g_traps.h"

// Each team owns a ring of client entity numbers. The start and head counters only grow until a
// reset, and every access takes them modulo SPAWN_QUEUE_LENGTH, so head - start is the number of
// slots still to be processed, including slots emptied to -1 by a removal.
spawn_queue_t g_spawnQueues[GS_MAX_TEAMS];

static cvar_t *g_spawnsystem, *g_spawnsystem_wave_time, *g_spawnsystem_wave_maxcount;

static constexpr int OFFSET_SPAWN_MASK = CONTENTS_SOLID | CONTENTS_LAVA | CONTENTS_SLIME | CONTENTS_PLAYERCLIP |
	CONTENTS_TELEPORTER | CONTENTS_JUMPPAD | CONTENTS_BODY | CONTENTS_NODROP;
// The literal has its top bit set and is therefore unsigned, hence the cast before comparing with
// the signed mask. A change to the combined bits stops the build here.
static_assert( OFFSET_SPAWN_MASK == (int)0x820D0019, "the occupancy mask of a spread spawn origin" );

void SP_info_player_start( edict_t *ent ) {
	G_DropSpawnpointToFloor( ent );
}

void SP_info_player_deathmatch( edict_t *ent ) {
	G_DropSpawnpointToFloor( ent );
}

void SP_info_player_intermission( edict_t *ent ) {
}

// Returns the distance to the nearest solid player who is not a spectator, or the huge starting
// value when nobody qualifies. An ignoreteam of 0 skips no team; any other value leaves out the
// players of that team.
float PlayersRangeFromSpot( edict_t *spot, int ignoreteam ) {
	float best = 9999999;
	for( int n = 1; n <= gs.maxclients; n++ ) {
		const edict_t *player = &game.edicts[n];
		if( !player->r.inuse || player->r.solid == SOLID_NOT )
			continue;
		if( ( ignoreteam && ignoreteam == player->s.team ) || player->s.team == TEAM_SPECTATOR )
			continue;
		vec3_t v;
		VectorSubtract( spot->s.origin, player->s.origin, v );
		const float d2 = DotProduct( v, v );
		// Multiplying the squared length by its reciprocal square root gives the plain length
		// without a division or a sqrt call.
		const float dist = d2 * Q_RSqrt( d2 );
		if( dist < best )
			best = dist;
	}
	return best;
}

// Picks at random among the deathmatch spots after ruling out the two that lie nearest to a
// player. The first pass finds those two and the count, the second walks the same list to the
// chosen one, so both must search for the same classname. Returns null when the map has no such
// spot.
edict_t *SelectRandomDeathmatchSpawnPoint( edict_t *ent ) {
	const int ignoreteam = ( ent && ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) ) ? ent->s.team : 0;
	float range1 = 99999, range2 = 99999;
	edict_t *spot1 = nullptr, *spot2 = nullptr, *spot = nullptr;
	int count = 0;
	while( ( spot = G_Find( spot, &edict_t::classname, "info_player_deathmatch" ) ) != nullptr ) {
		count++;
		const float range = PlayersRangeFromSpot( spot, ignoreteam );
		if( range < range1 ) {
			// The old nearest spot moves down to second place before it is replaced. With ranges
			// 100, 50 and 70 the pair goes from 100 to 50/100 and ends as 50/70.
			if( range1 < range2 ) {
				range2 = range1;
				spot2 = spot1;
			}
			range1 = range;
			spot1 = spot;
		} else if( range < range2 ) {
			range2 = range;
			spot2 = spot;
		}
	}
	if( !count )
		return nullptr;
	// With one or two spots nothing may be excluded, otherwise count could reach 0 and the modulo
	// below would divide by zero. Spots farther than 99999 from everyone, as in an empty game, are
	// never recorded as near, so then all of them stay eligible.
	if( count <= 2 ) {
		spot1 = spot2 = nullptr;
	} else {
		if( spot1 )
			count--;
		if( spot2 && spot2 != spot1 )
			count--;
	}

	int selection = rand() % count;
	spot = nullptr;
	do {
		spot = G_Find( spot, &edict_t::classname, "info_player_deathmatch" );
		// An excluded spot gives back the step it uses up. With five spots and two excluded,
		// selection is 0 to 2; if it is 0 and the first spot is excluded, it becomes 1 and the
		// walk goes on to the second spot.
		if( spot == spot1 || spot == spot2 )
			selection++;
	} while( selection-- );
	return spot;
}

edict_t *SelectDeathmatchSpawnPoint( edict_t *ent ) {
	return SelectRandomDeathmatchSpawnPoint( ent );
}

edict_t *G_SelectIntermissionSpawnPoint( void ) {
	edict_t *first = G_Find( nullptr, &edict_t::classname, "info_player_intermission" );
	if( !first ) {
		edict_t *start = G_Find( nullptr, &edict_t::classname, "info_player_start" );
		return start ? start : G_Find( nullptr, &edict_t::classname, "info_player_deathmatch" );
	}
	edict_t *spot = first;
	// Steps 0 to 3 spots onward and wraps to the first one at the end of the list, so maps with
	// fewer than four intermission spots still get a valid result.
	for( int n = rand() & 3; n > 0; n-- ) {
		spot = G_Find( spot, &edict_t::classname, "info_player_intermission" );
		if( !spot )
			spot = first;
	}
	return spot;
}

// One attempt at a spread cell: inside the map, reachable from the origin, free of entities
// and, when asked, with ground below.
static bool G_OffsetCellFits( const vec3_t origin, const vec3_t candidate, const vec3_t box_mins,
	const vec3_t box_maxs, bool checkground ) {
	vec3_t absmins, absmaxs;
	VectorAdd( candidate, box_mins, absmins );
	VectorAdd( candidate, box_maxs, absmaxs );
	// One unit of margin on each horizontal side makes the tested box exactly as wide as the grid
	// step used by G_OffsetSpawnPoint, which is the box width plus 2.
	absmins[0] -= 1;
	absmins[1] -= 1;
	absmaxs[0] += 1;
	absmaxs[1] += 1;

	int leafs[8], topnode;
	const int numLeafs = trap_CM_BoxLeafnums( absmins, absmaxs, leafs, 8, &topnode );
	int cluster = -1;
	// A single leaf with cluster -1 rejects the cell, since the box then reaches outside the
	// playable space. No leafs at all rejects it too, because cluster keeps its initial -1.
	for( int i = 0; i < numLeafs; i++ ) {
		cluster = trap_CM_LeafCluster( leafs[i] );
		if( cluster == -1 )
			break;
	}
	if( cluster == -1 )
		return false;

	trace_t tr;
	// The full player box is swept from the spawn origin to the cell. Anything short of fraction 1
	// means that something blocks the way, so a cell behind a wall is refused even when it is free
	// itself.
	trap_CM_TransformedBoxTrace( &tr, origin, candidate, box_mins, box_maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
	if( tr.fraction != 1.0f )
		return false;

	// The box is already in world coordinates, so it is traced from the zero vector to itself: an
	// occupancy test without movement.
	G_Trace( &tr, vec3_origin, absmins, absmaxs, vec3_origin, game.edicts, OFFSET_SPAWN_MASK );
	if( tr.allsolid || tr.startsolid || tr.ent != -1 )
		return false;

	if( checkground ) {
		vec3_t start, end;
		// The probe starts 1 unit above the bottom of the box and goes down 32, so ground up to 31
		// units below the feet is accepted. A fraction of 1 means a drop, and a start in solid is
		// refused as well.
		VectorSet( start, candidate[0], candidate[1], candidate[2] + box_mins[2] + 1 );
		VectorSet( end, start[0], start[1], start[2] - 32 );
		G_Trace( &tr, start, vec3_origin, vec3_origin, end, nullptr, MASK_PLAYERSOLID );
		if( tr.allsolid || tr.startsolid || tr.fraction == 1.0f )
			return false;
	}
	return true;
}

// Tries random grid cells around origin and moves origin to the first that fits. It returns true
// when it moved or when the box is as wide as the radius, and false when every attempt failed. On
// failure the horizontal position is unchanged, but the height may already have been lowered.
bool G_OffsetSpawnPoint( vec3_t origin, const vec3_t box_mins, const vec3_t box_maxs, float radius, bool checkground ) {
	int seedX = rand() & 0xff;
	int seedY = rand() & 0xff;
	if( box_maxs[0] - box_mins[0] >= radius )
		return true;

	if( checkground ) {
		trace_t tr;
		vec3_t below;
		VectorSet( below, origin[0], origin[1], origin[2] - 1024 );
		G_Trace( &tr, origin, box_mins, box_maxs, below, nullptr, MASK_PLAYERSOLID );
		// No floor within 1024 units means the spot hangs in the air. The ground test is then
		// dropped, as a spot over a deep drop would otherwise have its cells refused.
		if( tr.fraction == 1.0f ) {
			checkground = false;
		} else if( origin[2] > tr.endpos[2] + 8 ) {
			// A spot high above the floor is brought down to 8 units over it, within reach of the
			// short ground probe. An origin at height 100 whose box lands at 40 ends at 48.
			VectorCopy( tr.endpos, origin );
			origin[2] += 8;
		}
	}

	const float stepX = box_maxs[0] + 2 - box_mins[0];
	const float stepY = box_maxs[1] + 2 - box_mins[1];
	// With a 32 wide box and radius 128 the step is 34 and nx is 3, which gives 9 attempts on a
	// square grid. A radius below one step gives 0 attempts.
	const int nx = (int)( radius / stepX ), ny = (int)( radius / stepY );
	for( int attempt = nx * ny; attempt > 0; attempt-- ) {
		const float ux = ( Q_rand( &seedX ) & 0x7fff ) / 32767.0f;
		// Maps 0..1 onto -nx..nx. For nx 3 and ux 0.9 this is 2.4, cut to 2, which is 68 units
		// away at step 34. The cast cuts toward zero, so the middle column comes up more often
		// than the others.
		const int cx = (int)( 2 * nx * ux - nx );
		const float uy = ( Q_rand( &seedY ) & 0x7fff ) / 32767.0f;
		const int cy = (int)( 2 * ny * uy - ny );
		vec3_t candidate = { origin[0] + cx * stepX, origin[1] + cy * stepY, origin[2] };
		if( G_OffsetCellFits( origin, candidate, box_mins, box_maxs, checkground ) ) {
			VectorCopy( candidate, origin );
			return true;
		}
	}
	return false;
}

// Chooses the spot, copies its origin and angles to the caller and then spreads the origin. The
// order is intermission spots once the match is over, otherwise the game type script and then the
// random pick, followed by the fallback classes. The world entity comes last, so spawnpoint is
// never null.
void SelectSpawnPoint( edict_t *ent, edict_t **spawnpoint, vec3_t origin, vec3_t angles ) {
	edict_t *spot = nullptr;
	if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] >= MATCH_STATE_POSTMATCH ) {
		spot = G_SelectIntermissionSpawnPoint();
	} else {
		if( level.gametype.asEngineHandle >= 0 )
			spot = G_asCallSelectSpawnPointScript( ent );
		if( !spot )
			spot = SelectDeathmatchSpawnPoint( ent );
	}
	static const char *const fallbacks[] = { "info_player_start", "team_CTF_alphaspawn", "team_CTF_betaspawn" };
	for( size_t i = 0; !spot && i < std::size( fallbacks ); i++ )
		spot = G_Find( nullptr, &edict_t::classname, fallbacks[i] );
	if( !spot )
		spot = game.edicts;

	*spawnpoint = spot;
	VectorCopy( spot->s.origin, origin );
	VectorCopy( spot->s.angles, angles );

	// An intermission spot with a target looks at that target instead of using its own angles.
	if( spot->classname && !strcasecmp( spot->classname, "info_player_intermission" ) && spot->target ) {
		if( edict_t *target = G_PickTarget( spot->target ) ) {
			vec3_t dir;
			VectorSubtract( target->s.origin, origin, dir );
			VecToAngles( dir, angles );
		}
	}

	const float radius = (float)level.gametype.spawnpointRadius;
	// Only solid entities are spread, and only when the radius exceeds the player's width. The
	// result is ignored because a failed spread still leaves a usable origin at the spot.
	if( ent && ent->r.solid == SOLID_YES && radius > playerbox_stand_maxs[0] - playerbox_stand_mins[0] )
		G_OffsetSpawnPoint( origin, playerbox_stand_mins, playerbox_stand_maxs, radius,
			!( spot->spawnflags & SPAWNPOINT_HANGING ) );
}

//
// Respawn queues
//

static bool G_ValidQueueTeam( int team ) {
	return team >= TEAM_SPECTATOR && team < GS_MAX_TEAMS;
}

// Does nothing when the team already uses this system, even if the wave values differ.
void G_SpawnQueue_SetTeamSpawnsystem( int team, int spawnsystem, int wave_time, int wave_maxcount, bool spectate_team ) {
	if( !G_ValidQueueTeam( team ) )
		return;
	spawn_queue_t *queue = &g_spawnQueues[team];
	if( queue->spawnsystem == spawnsystem )
		return;
	if( wave_time && wave_time != queue->wave_time ) {
		const float r = ( rand() & 0x7fff ) / 32767.0f;
		// The first wave falls at a random point within one period, so teams set up together do
		// not all respawn in step. With wave_time 15 and r 0.4 it comes after 6000 ms.
		queue->nextWaveTime = (unsigned int)( (float)level.time + (float)wave_time * 1000.0f * r );
	}
	queue->spawnsystem = spawnsystem;
	queue->wave_time = wave_time;
	queue->wave_maxcount = wave_maxcount;
	if( spawnsystem != SPAWNSYSTEM_INSTANT )
		queue->deadcam = spectate_team;
}

void G_SpawnQueue_Init( void ) {
	g_spawnsystem = trap_Cvar_Get( "g_spawnsystem", "0", CVAR_DEVELOPER );
	g_spawnsystem_wave_time = trap_Cvar_Get( "g_spawnsystem_wave_time", "15", CVAR_ARCHIVE );
	g_spawnsystem_wave_maxcount = trap_Cvar_Get( "g_spawnsystem_wave_maxcount", "16", CVAR_ARCHIVE );

	memset( g_spawnQueues, 0, sizeof( g_spawnQueues ) );
	for( auto &queue : g_spawnQueues ) {
		for( int &entry : queue.list )
			entry = -1;
	}

	// The value is forced into the known range and written back, so the cvar shows the system
	// really in use.
	const int system = std::clamp( g_spawnsystem->integer, (int)SPAWNSYSTEM_INSTANT, (int)SPAWNSYSTEM_HOLD );
	if( system != g_spawnsystem->integer )
		trap_Cvar_ForceSet( "g_spawnsystem", va( "%i", system ) );

	G_SpawnQueue_SetTeamSpawnsystem( TEAM_SPECTATOR, SPAWNSYSTEM_INSTANT, 0, 0, false );
	for( int team = TEAM_PLAYERS; team < GS_MAX_TEAMS; team++ )
		G_SpawnQueue_SetTeamSpawnsystem( team, system, g_spawnsystem_wave_time->integer,
			g_spawnsystem_wave_maxcount->integer, true );
}

int G_SpawnQueue_GetSystem( int team ) {
	return G_ValidQueueTeam( team ) ? g_spawnQueues[team].spawnsystem : 0;
}

// Returns the milliseconds until the team's next wave, and 0 when the team has no waves or the
// wave is due. The comparison comes before the subtraction because an unsigned difference would
// wrap.
int G_SpawnQueue_NextRespawnTime( int team ) {
	if( !G_ValidQueueTeam( team ) || g_spawnQueues[team].spawnsystem != SPAWNSYSTEM_WAVES )
		return 0;
	const unsigned int next = g_spawnQueues[team].nextWaveTime, now = (unsigned int)level.time;
	if( next < now )
		return 0;
	const int left = (int)( next - now );
	return left > 0 ? left : 0;
}

// Blanks the client's entries in all queues instead of closing the gap, so the order of the others
// is kept. A blank slot still counts toward the ring's length and toward a release limit.
void G_SpawnQueue_RemoveClient( edict_t *ent ) {
	if( !ent || !ent->r.client )
		return;
	const int num = ENTNUM( ent );
	for( auto &queue : g_spawnQueues ) {
		for( int i = queue.start; i < queue.head; i++ ) {
			if( queue.list[i % SPAWN_QUEUE_LENGTH] == num )
				queue.list[i % SPAWN_QUEUE_LENGTH] = -1;
		}
	}
}

// Queues the client for the team in its connection state. True means it is waiting, including when
// it was already in this queue, where it keeps its place.
bool G_SpawnQueue_AddClient( edict_t *ent ) {
	if( !ent || !ent->r.client )
		return false;
	const int num = ENTNUM( ent );
	const int team = ent->r.client->connState.team;
	if( num < 1 || num > gs.maxclients || !G_ValidQueueTeam( team ) )
		return false;
	spawn_queue_t *queue = &g_spawnQueues[team];
	for( int i = queue->start; i < queue->head; i++ ) {
		if( queue->list[i % SPAWN_QUEUE_LENGTH] == num )
			return true;
	}
	// Leaving the other queues first keeps a client in one queue at a time after a team change.
	G_SpawnQueue_RemoveClient( ent );
	// a full ring would overwrite a waiting entry: only the hold system can fill it
	if( queue->head - queue->start >= SPAWN_QUEUE_LENGTH ) {
		G_PrintMsg( ent, "The respawn queue is full. Please wait.\n" );
		return false;
	}
	queue->list[queue->head % SPAWN_QUEUE_LENGTH] = num;
	queue->head++;
	if( queue->deadcam )
		G_ChasePlayer( ent, nullptr, true, 0 );
	return true;
}

// Drops all waiting entries without respawning anyone. With nextWaveTime at 0 a wave team is due
// again on the next think.
void G_SpawnQueue_ResetTeamQueue( int team ) {
	if( !G_ValidQueueTeam( team ) )
		return;
	spawn_queue_t *queue = &g_spawnQueues[team];
	for( int &entry : queue->list )
		entry = -1;
	queue->head = queue->start = 0;
	queue->nextWaveTime = 0;
}

// Takes up to limit slots from the front of the queue and respawns the clients still valid. The
// limit also ends the loop when respawned clients queue up again behind head.
static void G_SpawnQueue_Release( int team, int limit ) {
	spawn_queue_t *queue = &g_spawnQueues[team];
	for( int taken = 0; queue->start < queue->head && taken < limit; taken++ ) {
		// the entry is taken out before the respawn, which may queue the client anew
		int *slot = &queue->list[queue->start % SPAWN_QUEUE_LENGTH];
		const int num = *slot;
		*slot = -1;
		queue->start++;
		if( num < 1 || num > gs.maxclients )
			continue;
		edict_t *ent = &game.edicts[num];
		if( !ent->r.inuse || !ent->r.client )
			continue;
		G_ClientRespawn( ent, team == TEAM_SPECTATOR || ent->r.client->connState.coach );
		// The entity is tested again because the respawn has run in between.
		if( team == TEAM_SPECTATOR && ent->r.inuse && ent->r.client && !ent->r.client->spawnState.chaseActive )
			G_ChasePlayer( ent, nullptr, false, 0 );
	}
}

// Empties the queue at once whatever the team's system is, including hold, for which
// G_SpawnQueue_Think releases nobody.
void G_SpawnQueue_ReleaseTeamQueue( int team ) {
	if( G_ValidQueueTeam( team ) )
		G_SpawnQueue_Release( team, gs.maxclients );
}

void G_SpawnQueue_Think( void ) {
	for( int team = TEAM_SPECTATOR; team < GS_MAX_TEAMS; team++ ) {
		spawn_queue_t *queue = &g_spawnQueues[team];
		int limit = 0;
		switch( std::clamp( queue->spawnsystem, (int)SPAWNSYSTEM_INSTANT, (int)SPAWNSYSTEM_HOLD ) ) {
		case SPAWNSYSTEM_HOLD:
			limit = 0;
			break;
		case SPAWNSYSTEM_WAVES:
			if( (unsigned int)level.time >= queue->nextWaveTime ) {
				// A maximum below 1 means no cap on the wave.
				limit = queue->wave_maxcount < 1 ? gs.maxclients : queue->wave_maxcount;
				// The next wave is counted from now, even if the queue is empty: a wave at 30000
				// with wave_time 15 sets 45000. Someone who dies just after a wave therefore waits
				// for the next one.
				queue->nextWaveTime = (unsigned int)( level.time + queue->wave_time * 1000 );
			}
			break;
		default:
			limit = SPAWN_QUEUE_LENGTH;
			break;
		}
		if( limit <= 0 || queue->start >= queue->head )
			continue;
		G_SpawnQueue_Release( team, limit );
	}
}
