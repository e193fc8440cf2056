// Around each snapshot: the match state published in server-info cvars, what happened since the
// last snapshot turned into states and events, unfit entities hidden, and afterwards the
// one-snapshot events and event entities removed so that each reaches every client once.
#include "game/g_traps.h"

namespace gcvar {
// Registered by the game type's start-up; until then no game type is offered.
cvar_t *g_votable_gametypes, *g_gametypes_list;
}  // namespace gcvar

// Entity sounds while a pause silences them, by entity number.
static int entity_sound_backup[MAX_EDICTS];

// Besides bounding the loops over the entities, this keeps the slot number inside
// entity_sound_backup, which has MAX_EDICTS places.
static int G_EntitiesInUseBound( void ) {
	return game.numentities < MAX_EDICTS ? game.numentities : MAX_EDICTS;
}

// The match's server-info cvars change a few times a minute: the same text again is not set.
static void G_SetMatchInfo( const cvar_t *var, const char *name, const char *text ) {
	// With a null var there is no old text to compare, so the value is simply set.
	if( var && !strcmp( var->string, text ) )
		return;
	trap_Cvar_ForceSet( name, text );
}

static bool G_Paused( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED ) != 0;
}

static void G_UpdateMatchTime( void ) {
	const int state = gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
	const int flags = gs.gameState.stats[GAMESTATE_STAT_FLAGS];
	char text[MAX_CONFIGSTRING_CHARS * 2];

	// The states are compared by order: whatever comes up to the warmup reads as warmup, and
	// whatever comes after the playtime falls to the last branch.
	if( state <= MATCH_STATE_WARMUP ) {
		Q_strncpyz( text, "Warmup", sizeof( text ) );
	} else if( state == MATCH_STATE_COUNTDOWN ) {
		Q_strncpyz( text, "Countdown", sizeof( text ) );
	} else if( state == MATCH_STATE_PLAYTIME ) {
		const uint32_t duration = (uint32_t)gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION];
		// Whole minutes: 600000 ms gives 10. A duration under one minute gives 0 and is shown as a
		// match without a limit.
		const int limit = duration ? (int)( duration * 0.001 / 60 ) : 0;
		const int64_t start = (uint32_t)gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART];
		int elapsed = (int)( ( game.serverTime - start ) * 0.001 );
		// A match start that lies ahead of the server time would give a negative clock; it shows
		// 00:00 until then.
		if( elapsed < 0 )
			elapsed = 0;
		// 754 seconds become 12 and 34; with a limit of 20 and the extended flag the text is
		// "12:34 / 20:00 overtime".
		const int mins = elapsed / 60, secs = elapsed % 60;

		char extra[64] = "";
		if( flags & MATCHFLAG_EXTENDED )
			Q_strncatz( extra, limit ? " overtime" : " suddendeath", sizeof( extra ) );
		if( flags & MATCHFLAG_PAUSED )
			Q_strncatz( extra, " (in timeout)", sizeof( extra ) );

		if( limit )
			Q_snprintfz( text, sizeof( text ), "%02i:%02i / %02i:00%s", mins, secs, limit, extra );
		else
			Q_snprintfz( text, sizeof( text ), "%02i:%02i%s", mins, secs, extra );
	} else {
		Q_strncpyz( text, "Finished", sizeof( text ) );
	}
	G_SetMatchInfo( g_match_time, "g_match_time", text );
}

static void G_UpdateMatchScore( void ) {
	char score[512] = "";
	if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] >= MATCH_STATE_PLAYTIME &&
		( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) ) {
		for( int team = TEAM_ALPHA; team <= TEAM_BETA; team++ ) {
			const char *name = GS_TeamName( team );
			Q_strncatz( score, va( " %s: %i", name ? name : "", G_Teams_TeamScore( team ) ), sizeof( score ) );
		}
		// A text over 63 characters is dropped whole rather than cut, so a shortened score cannot
		// be mistaken for a real one.
		if( strlen( score ) > 63 )
			score[0] = 0;
	}
	G_SetMatchInfo( g_match_score, "g_match_score", score );
}

// Rebuilds the list only when one of its two cvars has been modified. Both flags are cleared at
// the end; otherwise the list would be built again for every snapshot.
static void G_UpdateGametypesAvailable( void ) {
	const bool votableChanged = g_votable_gametypes && g_votable_gametypes->modified;
	if( !votableChanged && !g_disable_vote_gametype->modified )
		return;

	const char *list = g_gametypes_list ? g_gametypes_list->string : "";
	if( !g_disable_vote_gametype->integer && g_votable_gametypes && g_votable_gametypes->string[0] && list[0] ) {
		// Each name is followed by one space, so the result is at most one character longer than
		// the list: "dm;ctf" has 6 characters, "dm ctf " has 7 and a final zero, and 14 bytes are
		// reserved.
		const size_t size = strlen( list ) * 2 + 2;
		char *votable = static_cast<char *>( trap_MemAlloc( size, __FILE__, __LINE__ ) );
		votable[0] = 0;
		const char *name;
		for( int i = 0; ( name = G_ListNameForPosition( list, i, ';' ) ) != nullptr; i++ ) {
			if( G_Gametype_IsVotable( name ) ) {
				Q_strncatz( votable, name, size );
				Q_strncatz( votable, " ", size );
			}
		}
		trap_Cvar_ForceSet( "g_gametypes_available", votable );
		trap_MemFree( votable, __FILE__, __LINE__ );
	} else {
		trap_Cvar_ForceSet( "g_gametypes_available", "" );
	}
	if( g_votable_gametypes )
		g_votable_gametypes->modified = false;
	g_disable_vote_gametype->modified = false;
}

// Refreshes the published match state. The password itself is not published, only whether there is
// one.
void G_UpdateServerInfo( void ) {
	G_UpdateMatchTime();
	G_UpdateMatchScore();
	if( password->modified ) {
		trap_Cvar_ForceSet( "g_needpass", password->string[0] ? "1" : "0" );
		password->modified = false;
	}
	G_UpdateGametypesAvailable();
}

void G_SnapClients( void ) {
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !ent->r.inuse || !ent->r.client )
			continue;
		G_Client_InactivityRemove( ent );
		G_ClientEndSnapFrame( ent );
	}
	// Comes after the loop, when the clients in use have finished their own frame.
	G_EndServerFrames_UpdateChaseCam();
}

// Particle entities have no fields of their own in the state sent out, so their settings travel in
// fields that mean something else for other types.
static void G_SnapParticles( edict_t *ent ) {
	ent->s.frame = ent->particlesSpeed;
	ent->s.modelindex = ent->particlesShaderIndex;
	ent->s.modelindex2 = ent->particlesSpread;
	ent->s.counterNum = ent->particlesTime;
	ent->s.weapon = ent->particlesFrequency;
	// The low 8 bits carry the size and the flags start above them, so a larger size is cut to 8
	// bits. Size 16 with bounce and gravity gives 0x610.
	ent->s.effects = (uint32_t)( ent->particlesSize & 0xff );
	if( ent->particlesSpherical )
		ent->s.effects |= 0x100;
	if( ent->particlesBounce )
		ent->s.effects |= 0x200;
	if( ent->particlesGravity )
		ent->s.effects |= 0x400;
	if( ent->particlesExpandEffect || ent->particlesShrinkEffect )
		ent->s.effects |= 0x800;
	GClip_LinkEntity( ent );
}

// Sorts the pain into bands by the health that is left: 20 gives 0, 35 gives 1, 60 gives 2 and
// more gives 3. An active shell overrides them all with 4.
static int G_PainParm( const edict_t *ent ) {
	if( ent->r.client && ent->r.client->ps.inventory[POWERUP_SHELL] > 0 )
		return 4;
	if( ent->health <= 20 )
		return 0;
	if( ent->health <= 35 )
		return 1;
	if( ent->health <= 60 )
		return 2;
	return 3;
}

static void G_SnapDamageFeedback( edict_t *ent ) {
	// Saved damage counts too, so a hit that was fully absorbed still shows. The sum is stored
	// back, so this must run once per snapshot; G_ClearSnap zeroes the record afterwards.
	ent->snap.damageTaken += ent->snap.damageSaved;
	if( !ent->snap.damageTaken || ( ent->flags & FL_GODMODE ) || G_RoundedHealth( ent->health ) <= 0 )
		return;

	const float damage = ent->snap.damageTaken > 120 ? 120 : ent->snap.damageTaken;
	vec3_t dir, origin;
	VectorCopy( ent->snap.damageDir, dir );
	VectorNormalize( dir );
	VectorAdd( ent->s.origin, ent->snap.damageAt, origin );

	if( ent->s.type == ET_PLAYER || ent->s.type == ET_CORPSE ) {
		edict_t *event = G_SpawnEvent( EV_BLOOD, DirToByte( dir ), origin );
		event->s.counterNum = G_RoundedHealth( damage );
		event->s.ownerNum = ent->s.number;

		// Blood is shown for each snapshot with damage, but pain is spaced out: after a pain event
		// at time 1000, a hit at 1300 gives blood only and one at 1400 gives pain again. A fall
		// sends no pain event and blocks it for 200 ms.
		if( ent->s.type == ET_PLAYER && level.time >= ent->painDebounceTime ) {
			if( ent->snap.damageFall ) {
				ent->painDebounceTime = level.time + 200;
			} else {
				G_AddEvent( ent, EV_PAIN, G_PainParm( ent ), true );
				ent->painDebounceTime = level.time + 400;
			}
		}
	} else if( ent->s.type == ET_GENERIC ) {
		edict_t *event = G_SpawnEvent( EV_SPARKS, DirToByte( dir ), origin );
		event->s.counterNum = G_RoundedHealth( damage );
	}
}

void G_SnapEntities( void ) {
	// Fixed before the loop, as the damage feedback spawns event entities on the way. G_SnapFrame
	// counts again, so its own pass covers them.
	const int count = G_EntitiesInUseBound();
	for( int i = 0; i < count; i++ ) {
		edict_t *ent = &game.edicts[i];
		if( !ent->r.inuse || ( ent->r.svflags & SVF_NOCLIENT ) )
			continue;

		if( ent->s.type == ET_PARTICLES ) {
			G_SnapParticles( ent );
			continue;
		}

		if( ent->s.type == ET_PLAYER || ent->s.type == ET_CORPSE ) {
			if( ent->s.modelindex || ent->r.solid ) {
				ent->r.svflags |= SVF_TRANSMITORIGIN2;
				VectorCopy( ent->velocity, ent->s.origin2 );   // clients extrapolate with it
			} else {
				ent->r.svflags &= ~SVF_TRANSMITORIGIN2;
			}
		}

		if( ent->s.type < ET_EVENT && ( ent->s.modelindex || ent->r.solid ) && ent->takeDamage &&
			( ent->s.type == ET_GENERIC || ent->s.type == ET_PLAYER || ent->s.type == ET_CORPSE ) )
			G_SnapDamageFeedback( ent );
	}
}

static bool G_EntityShowsNothing( const edict_t *ent ) {
	return !ent->s.modelindex && !ent->s.effects && !ent->s.sound && !ent->s.light && !ent->r.client &&
		ent->s.type < ET_EVENT;
}

// Prepares the entities for sending. Clients and entities are snapped first, because they set the
// models, effects and events that the pass below judges. When the level is being left, nothing is
// prepared.
void G_SnapFrame( void ) {
	game.realtime = trap_Milliseconds();
	G_UpdateServerInfo();

	if( level.exitNow ) {
		G_ExitLevel();
		return;
	}

	AITools_Frame();
	G_SnapClients();
	G_SnapEntities();

	const bool paused = G_Paused();
	const int count = G_EntitiesInUseBound();
	for( int i = 0; i < count; i++ ) {
		edict_t *ent = &game.edicts[i];
		// The state must carry its own slot number; a wrong one is put right before anything is
		// sent.
		if( ent->s.number != i ) {
			if( developer->integer )
				G_Printf( "fixing ent->s.number (etype:%i, classname:%s)\n", ent->s.type,
					ent->classname ? ent->classname : "noclassname" );
			ent->s.number = i;
		}
		if( !ent->r.inuse ) {
			ent->r.svflags |= SVF_NOCLIENT;
			continue;
		}
		if( ent->s.type < 0 || ent->s.type > ET_SOUNDEVENT ) {
			if( developer->integer )
				G_Printf( "'G_SnapFrame': Inhibiting invalid entity type %i\n", ent->s.type );
			ent->r.svflags |= SVF_NOCLIENT;
			continue;
		}
		if( !( ent->r.svflags & SVF_NOCLIENT ) && G_EntityShowsNothing( ent ) ) {
			if( developer->integer )
				G_Printf( "'G_SnapFrame': fixing missing SVF_NOCLIENT flag (no effect)\n" );
			ent->r.svflags |= SVF_NOCLIENT;
			continue;
		}

		// Worked out anew for each snapshot: the bit survives G_ClearSnap, so it has to be taken
		// off when the entity stops taking damage.
		if( ent->takeDamage )
			ent->s.effects |= EF_TAKEDAMAGE;
		else
			ent->s.effects &= ~EF_TAKEDAMAGE;

		// The sound is only put aside for the snapshot; G_ClearSnap puts it back while the pause
		// lasts.
		if( paused ) {
			entity_sound_backup[i] = ent->s.sound;
			ent->s.sound = 0;
		}
	}
}

// Effects that last beyond one snapshot.
constexpr uint32_t EF_LASTING_MASK = EF_ROTATE_AND_BOB | EF_STRONG_WEAPON | EF_CARRIER | EF_FLAG_TRAIL | EF_TAKEDAMAGE;
static_assert( EF_LASTING_MASK == 0xd5, "the lasting effects" );

// Undoes what belongs to one snapshot. It must run after the snapshot has been sent, or the
// clients would miss its events.
void G_ClearSnap( void ) {
	game.realtime = trap_Milliseconds();
	gs.gameState.longstats[GAMESTATE_LONG_CLOCKOVERRIDE] = 0;

	const int count = G_EntitiesInUseBound();
	for( int i = 0; i < count; i++ ) {
		edict_t *ent = &game.edicts[i];
		// An event entity exists for a single snapshot and is freed here; the states of the others
		// are only cleaned.
		if( ent->s.type >= ET_EVENT ) {
			G_FreeEdict( ent );
			continue;
		}
		memset( ent->s.events, 0, sizeof( ent->s.events ) );
		memset( ent->s.eventParms, 0, sizeof( ent->s.eventParms ) );
		ent->numEvents = 0;
		memset( ent->eventPriority, 0, sizeof( ent->eventPriority ) );
		ent->s.teleported = 0;
		ent->s.effects &= EF_LASTING_MASK;
	}

	const bool paused = G_Paused();
	for( int i = 0; i < count; i++ ) {
		edict_t *ent = &game.edicts[i];
		if( !paused ) {
			// origin2 remembers where the entity was in this snapshot. With SVF_TRANSMITORIGIN2
			// the field holds something else, such as a player's velocity, and must be left alone.
			if( !( ent->r.svflags & SVF_TRANSMITORIGIN2 ) )
				VectorCopy( ent->s.origin, ent->s.origin2 );
			if( ent->r.inuse && ent->r.client )
				G_CheckClientRespawnClick( ent );
		} else {
			ent->s.sound = entity_sound_backup[i];
		}
		// Damage is summed up from zero for the next snapshot.
		memset( &ent->snap, 0, sizeof( ent->snap ) );

		if( ent->r.client && trap_GetClientState( PLAYERNUM( ent ) ) >= CS_SPAWNED ) {
			int16_t *stats = ent->r.client->ps.stats;
			stats[STAT_TIME_SELF] = stats[STAT_TIME_BEST] = stats[STAT_TIME_RECORD] = STAT_NOTSET;
			stats[STAT_TIME_ALPHA] = stats[STAT_TIME_BETA] = STAT_NOTSET;
		}
	}

	g_snapStarted = false;
}
