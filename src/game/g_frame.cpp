// One game frame: cvars and match flags kept in step, the level clock, clients, entities and
// the game type in order, the pause clock and its announcer, and the collision history.
#include <ctime>

#include "game/g_traps.h"

namespace gcvar {
// Registered by the game type's start-up; until then their steps are skipped.
cvar_t *g_warmup_timelimit, *g_timelimit, *g_match_extendedtime, *g_allow_falldamage, *g_allow_selfdamage;
}  // namespace gcvar

// While this is true G_RunFrame does not call G_StartFrameSnap again, so several game frames can
// share one snapshot.
bool g_snapStarted;

// The pause announcer: last print (pause time), last end time seen, countdown voice variant.
static int64_t timeoutLastPrint;
// The value -1, set when a pause runs out, matches no real end time, so the next timed pause
// counts as new and prints at once.
static int64_t timeoutLastEnd;
static int timeoutCountdownVariant = 1;

// Gives 1 or 2, which the %02i in the sound names turns into 01 or 02.
static int G_RandomVariant( void ) {
	return ( rand() & 1 ) + 1;
}

// The shared state holds milliseconds in 32 bits, which leaves room for about 35791 minutes.
static void G_SetMatchDuration( int64_t duration ) {
	gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] = (int32_t)duration;
}

static void G_SetFlag( int &flags, int flag, bool on ) {
	flags = on ? ( flags | flag ) : ( flags & ~flag );
}

// Null counts as off, which lets the game type's variables be asked about before they are
// registered.
static bool G_CvarOn( const cvar_t *var ) {
	return var && var->integer != 0;
}

void G_CheckCvars( void ) {
	if( g_antilag_maxtimedelta->modified ) {
		if( g_antilag_maxtimedelta->integer < 0 )
			trap_Cvar_SetValue( "g_antilag_maxtimedelta", (float)abs( g_antilag_maxtimedelta->integer ) );
		g_antilag_maxtimedelta->modified = false;
		// A new limit can leave the old nudge out of range, so the nudge is checked again below.
		// With the limit cut from 200 to 50, a nudge of 80 becomes 50.
		g_antilag_timenudge->modified = true;
	}
	if( g_antilag_timenudge->modified ) {
		const int max = g_antilag_maxtimedelta->integer;
		if( g_antilag_timenudge->integer > max )
			trap_Cvar_SetValue( "g_antilag_timenudge", (float)max );
		else if( g_antilag_timenudge->integer < -max )
			trap_Cvar_SetValue( "g_antilag_timenudge", (float)-max );
		// Lowered only after the corrections above, so a flag raised again by setting the value
		// does not linger.
		g_antilag_timenudge->modified = false;
	}

	// The flags are edited in a local copy and stored once further down, after all the bits are
	// settled.
	const int matchState = gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
	int flags = gs.gameState.stats[GAMESTATE_STAT_FLAGS];
	if( g_warmup_timelimit && g_warmup_timelimit->modified ) {
		// A limit of 5 gives 300000 ms. The widening comes before the product so that it cannot
		// overflow an int. Outside warmup the change is still consumed, but the running duration
		// stays as it is.
		if( matchState == MATCH_STATE_WARMUP )
			G_SetMatchDuration( llabs( (int64_t)g_warmup_timelimit->integer * 60000 ) );
		g_warmup_timelimit->modified = false;
	}
	if( g_timelimit && g_timelimit->modified ) {
		// Extended time has its own length, so a new time limit must not overwrite it. The float
		// value keeps fractions: 0.5 gives 30000 ms.
		if( matchState == MATCH_STATE_PLAYTIME && !( flags & MATCHFLAG_EXTENDED ) )
			G_SetMatchDuration( (int64_t)fabsf( g_timelimit->value * 60000.0f ) );
		g_timelimit->modified = false;
	}
	if( g_match_extendedtime && g_match_extendedtime->modified ) {
		if( ( flags & MATCHFLAG_EXTENDED ) && g_match_extendedtime->value != 0 )
			G_SetMatchDuration( (int64_t)fabsf( g_match_extendedtime->value * 60000.0f ) );
		g_match_extendedtime->modified = false;
	}
	if( g_allow_falldamage && g_allow_falldamage->modified )
		g_allow_falldamage->modified = false;

	// These bits are rebuilt every frame from the cvars and the game type, so setting one directly
	// lasts only until the next call. Bits not named here, such as MATCHFLAG_PAUSED, pass through
	// untouched.
	const gametype_descriptor_t &gt = level.gametype;
	const bool instagib = G_CvarOn( g_instagib );
	G_SetFlag( flags, MATCHFLAG_INSTAGIB, instagib );
	G_SetFlag( flags, MATCHFLAG_FALL_DAMAGE, G_CvarOn( g_allow_falldamage ) );
	G_SetFlag( flags, MATCHFLAG_SELF_DAMAGE, G_CvarOn( g_allow_selfdamage ) );
	G_SetFlag( flags, MATCHFLAG_CHALLENGERS_QUEUE, G_CvarOn( g_challengers_queue ) && gt.hasChallengersQueue );
	G_SetFlag( flags, MATCHFLAG_TEAM_BASED, gt.isTeamBased );
	G_SetFlag( flags, MATCHFLAG_RACE, gt.isRace );
	G_SetFlag( flags, MATCHFLAG_COUNTDOWN, gt.countdownEnabled );
	G_SetFlag( flags, MATCHFLAG_NO_SHOOTING, gt.shootingDisabled );
	G_SetFlag( flags, MATCHFLAG_INFINITE_AMMO, gt.infiniteAmmo || instagib );
	G_SetFlag( flags, MATCHFLAG_FORCE_MODELS, gt.canForceModels );
	G_SetFlag( flags, MATCHFLAG_MINIMAP, gt.canShowMinimap );
	G_SetFlag( flags, MATCHFLAG_TEAM_MINIMAP, gt.teamOnlyMinimap );
	G_SetFlag( flags, MATCHFLAG_MM_COMPATIBLE, gt.mmCompatible );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] = (int16_t)flags;

	// Zero means no limit, so a negative count also ends as no limit; 300 is cut to 255.
	int perTeam = (int16_t)gt.maxPlayersPerTeam;
	perTeam = perTeam < 0 ? 0 : ( perTeam > 255 ? 255 : perTeam );
	gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] = (int16_t)perTeam;
}

static void G_AnnounceToAll( const char *sound ) {
	G_AnnouncerSound( nullptr, trap_SoundIndex( sound ), GS_MAX_TEAMS, true, nullptr );
}

void G_Timeout_Update( unsigned int msec ) {
	if( !( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED ) )
		return;
	timeout_t &timeout = level.timeout;

	// This must follow the caller's assignment of the frame length, or the paused frame would
	// still have a duration.
	game.frametime = 0;
	if( timeoutLastEnd != timeout.endtime ) {
		timeoutLastPrint = 0;
		timeoutLastEnd = timeout.endtime;
	}
	timeout.time += msec;

	// An end time of zero means an open-ended pause, which never expires here. On expiry the flag
	// drops before G_RunFrame reads it, so level time advances again in this same frame, though
	// game.frametime is still 0.
	if( timeout.endtime && timeout.time >= timeout.endtime ) {
		timeout.time = 0;
		timeout.caller = -1;
		gs.gameState.stats[GAMESTATE_STAT_FLAGS] &= ~MATCHFLAG_PAUSED;
		timeoutLastPrint = 0;
		timeoutLastEnd = -1;
		G_AnnounceToAll( va( "sounds/announcer/timeout/matchresumed%02i", G_RandomVariant() ) );
		G_CenterPrintMsg( nullptr, "Match resumed" );
		G_PrintMsg( nullptr, "Match resumed\n" );
		return;
	}

	// At most one announcement per second of pause time; a zero last print lets the first through
	// at once.
	if( timeoutLastPrint && timeout.time - timeoutLastPrint < 1000 )
		return;

	if( timeout.endtime ) {
		// Rounds to the nearest second: 9500 ms left reads as 10, 9499 as 9. Under 500 ms it gives
		// 0, which the text below still shows as 1 second.
		const int seconds_left = (int)( (float)( timeout.endtime - timeout.time ) / 1000.0f + 0.5f );
		if( seconds_left == 10 ) {
			G_AnnounceToAll( va( "sounds/announcer/countdown/ready%02i", G_RandomVariant() ) );
			// Picked once at ten seconds so that three, two and one are spoken by the same
			// variant.
			timeoutCountdownVariant = G_RandomVariant();
		} else if( seconds_left >= 1 && seconds_left <= 3 ) {
			G_AnnouncerSound( nullptr,
				trap_SoundIndex( va( "sounds/announcer/countdown/%i_%02i", seconds_left, timeoutCountdownVariant ) ),
				GS_MAX_TEAMS, false, nullptr );
		}
		if( seconds_left > 1 )
			G_CenterPrintMsg( nullptr, "Match will resume in %i seconds", seconds_left );
		else
			G_CenterPrintMsg( nullptr, "Match will resume in 1 second" );
	} else {
		G_CenterPrintMsg( nullptr, "Match paused" );
	}
	timeoutLastPrint = timeout.time;
}

void G_Timeout_Reset( void ) {
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] &= ~MATCHFLAG_PAUSED;
	level.timeout.time = 0;
	level.timeout.endtime = 0;
	level.timeout.caller = 0;
	memset( level.timeout.used, 0, sizeof( level.timeout.used ) );
}

void G_UpdateFrameTime( unsigned int msec ) {
	game.frametime = msec;
	G_Timeout_Update( msec );
	game.realtime = trap_Milliseconds();
}

void G_StartFrameSnap( void ) {
	g_snapStarted = true;
}

static void G_UpdateTakeDamageEffect( edict_t *ent ) {
	if( ent->takeDamage )
		ent->s.effects |= EF_TAKEDAMAGE;
	else
		ent->s.effects &= ~EF_TAKEDAMAGE;
}

static void G_RunClient( int i ) {
	edict_t *ent = PLAYERENT( i );
	if( !ent->r.inuse )
		return;
	G_ClientThink( ent );
	G_UpdateTakeDamageEffect( ent );
}

// Even frames run the clients upwards, odd frames downwards, so that no client always acts first.
int G_ClientRunOrder( int64_t framenum, int position ) {
	// With 4 clients, frame 7 gives 3, 2, 1, 0 and frame 8 gives 0, 1, 2, 3. The frame number
	// stands still in a pause, and so does the order.
	return ( framenum & 1 ) ? gs.maxclients - 1 - position : position;
}

void G_RunClients( void ) {
	for( int i = 0; i < gs.maxclients; i++ )
		G_RunClient( G_ClientRunOrder( level.framenum, i ) );
}

void G_RunEntities( void ) {
	// The client entities are visited here as well, after G_RunClients has let them think. The
	// bound is read afresh at each step, so an entity added at the end still runs this frame.
	for( int i = 0; i < game.numentities; i++ ) {
		edict_t *ent = &game.edicts[i];
		if( !ent->r.inuse || ent->s.type >= ET_EVENT )
			continue;

		level.current_entity = ent;
		ent->oldState = ent->s;

		// what it stands on moved: test the ground again
		if( !ent->r.client && ent->groundEntity && ent->groundEntity->r.linkcount != ent->groundEntityLinkCount )
			G_CheckGround( ent );

		G_RunEntity( ent );
		G_UpdateTakeDamageEffect( ent );
	}
}

void G_RunFrame( unsigned int msec, unsigned int serverTime ) {
	G_CheckCvars();

	game.localTime = (int64_t)time( nullptr );
	game.serverTime = serverTime;
	G_UpdateFrameTime( msec );

	if( !g_snapStarted )
		G_StartFrameSnap();

	G_CallVotes_Think();

	// Read after the pause clock and the votes have run, since either may come before a change of
	// these bits.
	const int flags = gs.gameState.stats[GAMESTATE_STAT_FLAGS];
	if( flags & ( MATCHFLAG_WAITING | MATCHFLAG_PAUSED ) )
		gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] += (int32_t)msec;

	if( flags & MATCHFLAG_PAUSED ) {
		// projectiles' flights stand still on the clients
		for( int i = gs.maxclients; i < game.numentities; i++ ) {
			if( game.edicts[i].s.linearProjectile )
				game.edicts[i].s.linearProjectileTimeStamp += (int32_t)msec;
		}
		// Clients and the game type keep running in a pause, but level time, entity physics and
		// the collision history do not advance.
		G_RunClients();
		G_RunGametype();
		G_LevelGarbageCollect();
		return;
	}

	level.framenum++;
	level.time += msec;

	G_SpawnQueue_Think();
	G_RunClients();
	G_RunEntities();
	G_RunGametype();
	// Recorded after everything has moved, so the history holds the positions this frame ended
	// with.
	GClip_BackUpCollisionFrame();
	G_LevelGarbageCollect();
}
