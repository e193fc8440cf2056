// Awards: short texts shown to a player for notable play, counted per player for the match
// report. The combat code reports hits, misses, kills and pickups here.
#include "game/g_traps.h"

// Follows hits, kills, misses and pickups per player and turns notable runs of them into award
// texts. Streaks and marks sit in the player's spawnState.awardInfo, totals in levelState.stats.
// G_AwardPlayerHit remembers the class of the last hit on each victim as one of these bits and
// compares a later killing hit with it; the reset and miss functions wipe such marks. Shown awards
// end in G_PlayerAward, which sends the text, raises the totals and, during playtime, files it in
// the per-text list for the report.
enum {
	COMBO_GUNBLADE = 1,
	COMBO_MACHINEGUN = 2,
	COMBO_RIOTGUN = 4,
	COMBO_GRENADE = 8,
	COMBO_ROCKET = 16,
	COMBO_PLASMA = 32,
	COMBO_LASERGUN = 64,
	COMBO_ELECTROBOLT = 128,
	COMBO_INSTAGUN = 256,
};

// Direct and splash hits of both fire modes share one class; other damage gives -1, which equals
// no class.
static int G_ComboClass( int mod ) {
	switch( mod ) {
	case MOD_GUNBLADE_W: case MOD_GUNBLADE_S: return COMBO_GUNBLADE;
	case MOD_MACHINEGUN_W: case MOD_MACHINEGUN_S: return COMBO_MACHINEGUN;
	case MOD_RIOTGUN_W: case MOD_RIOTGUN_S: return COMBO_RIOTGUN;
	case MOD_GRENADE_W: case MOD_GRENADE_S: case MOD_GRENADE_SPLASH_W: case MOD_GRENADE_SPLASH_S: return COMBO_GRENADE;
	case MOD_ROCKET_W: case MOD_ROCKET_S: case MOD_ROCKET_SPLASH_W: case MOD_ROCKET_SPLASH_S: return COMBO_ROCKET;
	case MOD_PLASMA_W: case MOD_PLASMA_S: case MOD_PLASMA_SPLASH_W: case MOD_PLASMA_SPLASH_S: return COMBO_PLASMA;
	case MOD_LASERGUN_W: case MOD_LASERGUN_S: return COMBO_LASERGUN;
	case MOD_ELECTROBOLT_W: case MOD_ELECTROBOLT_S: return COMBO_ELECTROBOLT;
	case MOD_INSTAGUN_W: case MOD_INSTAGUN_S: return COMBO_INSTAGUN;
	default: return -1;
	}
}

static bool G_InPlaytime( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] == MATCH_STATE_PLAYTIME;
}

// LinearAllocator takes this and G_LevelRelease as its callbacks, which puts the award and frag
// lists in level memory.
static void *G_LevelAlloc( size_t size, const char *filename, int fileline ) {
	return _G_LevelMalloc( size, filename, fileline );
}

static void G_LevelRelease( void *data, const char *filename, int fileline ) {
	_G_LevelFree( data, filename, fileline );
}

// The list is made at the first award and searched by text, so each distinct text has one entry:
// Extermination awards for 5 and for 6 in a row are counted apart.
static void G_CountAward( score_stats_t &stats, const char *text ) {
	if( !stats.awardAllocator )
		stats.awardAllocator = LinearAllocator( sizeof( award_entry_t ), 0, G_LevelAlloc, G_LevelRelease );
	const size_t count = LA_Size( stats.awardAllocator );
	for( size_t i = 0; i < count; i++ ) {
		award_entry_t *entry = static_cast<award_entry_t *>( LA_Pointer( stats.awardAllocator, i ) );
		if( !strcmp( entry->name, text ) ) {
			entry->count++;
			return;
		}
	}
	award_entry_t *entry = static_cast<award_entry_t *>( LA_Alloc( stats.awardAllocator ) );
	// The text may live in a caller's stack buffer, as the Extermination text does, so the entry
	// needs a registered string.
	entry->name = G_RegisterLevelString( text );
	entry->count = 1;
}

static bool G_IsChasing( const edict_t *chaser, const edict_t *target ) {
	const game_client_t *client = chaser->r.client;
	return client && client->spawnState.chaseActive && client->spawnState.chaseTarget == ENTNUM( target );
}

// The message, the totals and the gametype event happen in any match state; only the per-text list
// waits for playtime.
void G_PlayerAward( edict_t *ent, const char *awardMsg ) {
	if( !awardMsg || !awardMsg[0] || !ent || !ent->r.client )
		return;
	const char *cmd = va( "aw \"%s\"", awardMsg );
	char command[MAX_STRING_CHARS];
	// The buffer that va returns is shared and later calls can overwrite it, while command is sent
	// again in the loops below.
	Q_strncpyz( command, cmd, sizeof( command ) );
	trap_GameCmd( ent, command );

	if( dedicated->integer ) {
		char plain[MAX_STRING_CHARS];
		Q_strncpyz( plain, COM_RemoveColorTokens( ent->r.client->connState.name ), sizeof( plain ) );
		G_Printf( "%s receives a '%s' award.\n", plain, COM_RemoveColorTokens( awardMsg ) );
	}

	ent->r.client->levelState.stats.awards++;
	if( ent->s.team >= 0 && ent->s.team < GS_MAX_TEAMS )
		teamlist[ent->s.team].stats.awards++;
	G_Gametype_ScoreEvent( ent->r.client, "award", awardMsg );

	if( G_InPlaytime() )
		G_CountAward( ent->r.client->levelState.stats, awardMsg );

	// chasers and their chasers see it too
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *chaser = PLAYERENT( i );
		if( !chaser->r.inuse || !G_IsChasing( chaser, ent ) )
			continue;
		trap_GameCmd( chaser, command );
		for( int j = 0; j < gs.maxclients; j++ ) {
			edict_t *second = PLAYERENT( j );
			if( second->r.inuse && G_IsChasing( second, chaser ) )
				trap_GameCmd( second, command );
		}
	}
}

// Enters the report only: nothing is sent to the player and the awards totals stay as they are.
void G_PlayerMetaAward( edict_t *ent, const char *awardMsg ) {
	if( !awardMsg || !awardMsg[0] || !ent || !ent->r.client )
		return;
	if( G_InPlaytime() )
		G_CountAward( ent->r.client->levelState.stats, awardMsg );
}

static bool G_TeamMates( const edict_t *a, const edict_t *b ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) && a->s.team == b->s.team &&
		a->s.team >= TEAM_ALPHA;
}

static bool G_CountsAsDead( const edict_t *ent ) {
	return ( !ent->r.client || ent->s.team != TEAM_SPECTATOR ) && G_RoundedHealth( ent->health ) < 1;
}

// Must run after the damage is taken off, since a kill is read from the target's health. The mark,
// lasthit and lasthit_time of the earlier hit are used first and then replaced by this one.
void G_AwardPlayerHit( edict_t *targ, edict_t *attacker, int mod ) {
	if( !attacker || !attacker->r.client || !targ || G_TeamMates( targ, attacker ) )
		return;
	client_awards_t &aw = attacker->r.client->spawnState.awardInfo;
	const int weapon = G_ComboClass( mod );

	if( weapon == COMBO_ELECTROBOLT || weapon == COMBO_INSTAGUN ) {
		aw.accuracy_streak++;
		// The count starts over at three, so six straight hits give two awards.
		if( aw.accuracy_streak == 3 ) {
			aw.accuracy_streak = 0;
			aw.accuracy_award++;
			G_PlayerAward( attacker, S_COLOR_BLUE "Accuracy!" );
		}
	}

	const int slot = PLAYERNUM( targ );
	const bool hasSlot = slot >= 0 && slot < MAX_CLIENTS;
	const int mark = hasSlot ? aw.combo[slot] : 0;
	if( G_CountsAsDead( targ ) && hasSlot ) {
		// A rocket hit leaves mark 16; if the same attacker's next hit on that player is a riotgun
		// kill, the text is "RL to RG!".
		if( mark == COMBO_ROCKET ) {
			if( weapon == COMBO_ELECTROBOLT )
				G_PlayerAward( attacker, S_COLOR_BLUE "RL to EB!" );
			else if( weapon == COMBO_LASERGUN )
				G_PlayerAward( attacker, S_COLOR_BLUE "RL to LG!" );
			else if( weapon == COMBO_RIOTGUN )
				G_PlayerAward( attacker, S_COLOR_BLUE "RL to RG!" );
			else if( weapon == COMBO_GRENADE )
				G_PlayerAward( attacker, S_COLOR_BLUE "RL to GL!" );
		} else if( mark == COMBO_GRENADE ) {
			if( weapon == COMBO_ELECTROBOLT )
				G_PlayerAward( attacker, S_COLOR_BLUE "GL to EB!" );
			else if( weapon == COMBO_LASERGUN )
				G_PlayerAward( attacker, S_COLOR_BLUE "GL to LG!" );
			else if( weapon == COMBO_RIOTGUN )
				G_PlayerAward( attacker, S_COLOR_BLUE "GL to RG!" );
			else if( weapon == COMBO_ROCKET )
				G_PlayerAward( attacker, S_COLOR_BLUE "GL to RL!" );
		} else if( mark == COMBO_LASERGUN ) {
			// This combo also needs the attacker's last hit to be on this same target and under
			// 200 ms ago; the gunblade case below allows 400.
			if( weapon == COMBO_ELECTROBOLT && aw.lasthit == targ && level.time - aw.lasthit_time < 200 )
				G_PlayerAward( attacker, S_COLOR_BLUE "LG to EB!" );
		} else if( mark == COMBO_GUNBLADE ) {
			if( weapon == COMBO_GUNBLADE && aw.lasthit == targ && level.time - aw.lasthit_time < 400 )
				G_PlayerAward( attacker, S_COLOR_BLUE "Gunblade Combo!" );
		}
	}

	// The mark is one byte, so COMBO_INSTAGUN, 256, is stored as 0 and starts no combo.
	if( hasSlot )
		aw.combo[slot] = (uint8_t)( weapon & 0xff );
	aw.lasthit = targ;
	aw.lasthit_time = level.time;
}

// Works on the marks that attackers hold against ent, not on those ent holds. Death wipes them;
// otherwise just the lasergun bit survives: 16 & 64 is 0, 64 & 64 stays 64.
void G_AwardResetPlayerComboStats( edict_t *ent ) {
	const int slot = PLAYERNUM( ent );
	if( slot < 0 || slot >= MAX_CLIENTS )
		return;
	const bool dead = G_CountsAsDead( ent );
	for( int i = 0; i < gs.maxclients; i++ ) {
		uint8_t &mark = game.clients[i].spawnState.awardInfo.combo[slot];
		if( dead )
			mark = 0;
		else
			mark &= COMBO_LASERGUN;
	}
}

// The range test relies on the electrobolt and instagun numbers standing next to each other in the
// MOD_ order.
void G_AwardPlayerMissedElectrobolt( edict_t *self, int mod ) {
	if( self->r.client && mod >= MOD_ELECTROBOLT_W && mod <= MOD_INSTAGUN_S )
		self->r.client->spawnState.awardInfo.accuracy_streak = 0;
}

// Clears the lasergun bit against every target, so one miss ends the chance of "LG to EB!" until
// the next lasergun hit.
void G_AwardPlayerMissedLasergun( edict_t *self, int mod ) {
	if( !self->r.client || ( mod != MOD_LASERGUN_W && mod != MOD_LASERGUN_S ) )
		return;
	for( uint8_t &mark : self->r.client->spawnState.awardInfo.combo )
		mark &= ~COMBO_LASERGUN;
}

// The victim was in the air: not on ground, not in water, and nothing within 64 units below.
static bool G_KilledInAir( edict_t *victim ) {
	if( victim->groundEntity || victim->waterLevel )
		return false;
	vec3_t end;
	VectorCopy( victim->s.origin, end );
	end[2] -= 64;
	trace_t trace;
	// The victim's whole box is moved down, so even a ledge under its edge counts as ground.
	G_Trace( &trace, victim->s.origin, victim->r.mins, victim->r.maxs, end, victim, MASK_SOLID );
	return trace.fraction == 1.0f;
}

// The references point into the attacker's awardInfo, one set for rockets and one for grenades.
// Every third direct kill earns the direct text; the air text is judged on its own, so one kill
// can earn both.
static void G_DirectHitAwards( edict_t *victim, edict_t *attacker, int &streak, int &counter, int &airCounter,
	const char *direct, const char *air ) {
	streak++;
	if( streak == 3 ) {
		streak = 0;
		counter++;
		G_PlayerAward( attacker, direct );
	}
	if( G_KilledInAir( victim ) ) {
		airCounter++;
		G_PlayerAward( attacker, air );
	}
}

// Both players must have clients, as the caller has checked. The weapon is stored relative to
// AMMO_GUNBLADE and the time in whole seconds since the match start.
static void G_LogFrag( edict_t *self, edict_t *attacker, int mod ) {
	score_stats_t &stats = attacker->r.client->levelState.stats;
	if( !stats.fragAllocator )
		stats.fragAllocator = LinearAllocator( sizeof( frag_log_entry_t ), 0, G_LevelAlloc, G_LevelRelease );
	frag_log_entry_t *entry = static_cast<frag_log_entry_t *>( LA_Alloc( stats.fragAllocator ) );
	entry->attacker = G_ClientMMSession( attacker->r.client );
	entry->victim = G_ClientMMSession( self->r.client );
	entry->weapon = G_ModToAmmo( mod ) - AMMO_GUNBLADE;
	entry->time = (unsigned int)( ( game.serverTime - gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] ) / 1000 );
}

// Corpses, players without a client, self kills and team kills are turned away before any state is
// touched, so these neither extend nor break a run.
void G_AwardPlayerKilled( edict_t *self, edict_t *inflictor, edict_t *attacker, int mod ) {
	if( ( self->r.svflags & SVF_CORPSE ) || !self->r.client || !attacker || !attacker->r.client || self == attacker )
		return;
	if( self->s.team == attacker->s.team && attacker->s.team >= TEAM_ALPHA )
		return;
	client_awards_t &aw = attacker->r.client->spawnState.awardInfo;

	if( mod == MOD_ROCKET_W || mod == MOD_ROCKET_S )
		G_DirectHitAwards( self, attacker, aw.directrocket_streak, aw.directrocket_award, aw.rocket_air_award,
			S_COLOR_BLUE "Direct Rocket Hit!", S_COLOR_BLUE "Air Rocket!" );
	if( mod == MOD_GRENADE_W || mod == MOD_GRENADE_S )
		G_DirectHitAwards( self, attacker, aw.directgrenade_streak, aw.directgrenade_award, aw.grenade_air_award,
			S_COLOR_BLUE "Direct Grenade Hit!", S_COLOR_BLUE "Air Grenade!" );

	// The window runs from the previous frag, not from the first: kills at 0, 2.5 and 5 seconds
	// make a Triple Frag.
	if( game.serverTime - aw.lastfrag_time < 3000 )
		aw.multifrag_count++;
	else
		aw.multifrag_count = 1;
	aw.lastfrag_time = game.serverTime;
	if( aw.multifrag_count == 2 )
		G_PlayerAward( attacker, S_COLOR_GREEN "Double Frag!" );
	else if( aw.multifrag_count == 3 )
		G_PlayerAward( attacker, S_COLOR_GREEN "Triple Frag!" );
	else if( aw.multifrag_count == 4 )
		G_PlayerAward( attacker, S_COLOR_GREEN "Quadruple Frag!" );
	else if( aw.multifrag_count > 4 ) {
		char text[64];
		Q_snprintfz( text, sizeof( text ), S_COLOR_GREEN "Extermination! %i in a row!", aw.multifrag_count );
		G_PlayerAward( attacker, text );
	}

	aw.frag_spree++;
	if( !( aw.frag_spree % 5 ) ) {
		static const struct {
			const char *award, *message;
		} sprees[] = {
			{ S_COLOR_YELLOW "On Fire!", "%s" S_COLOR_YELLOW " is On Fire!\n" },
			{ S_COLOR_YELLOW "Raging!", "%s" S_COLOR_YELLOW " is Raging!\n" },
			{ S_COLOR_YELLOW "Fraglord!", "%s" S_COLOR_YELLOW " is the Fraglord!\n" },
			{ S_COLOR_YELLOW "Extermination!", "%s" S_COLOR_YELLOW " is Exterminating!\n" },
			{ S_COLOR_YELLOW "God Mode!", "%s" S_COLOR_YELLOW " is in God Mode!\n" },
		};
		// Frag 5 picks the first text, 10 the second, and from 25 on each fifth frag repeats the
		// last; the cap keeps the index inside the table.
		int level5 = aw.frag_spree / 5;
		if( level5 > 5 )
			level5 = 5;
		G_PlayerAward( attacker, sprees[level5 - 1].award );
		G_PrintMsg( nullptr, sprees[level5 - 1].message, attacker->r.client->connState.name );
	}

	const int ammo = G_ModToAmmo( mod );
	// The test keeps the index inside accuracyFrags when the means of death maps to no weapon
	// ammo.
	if( ammo >= AMMO_GUNBLADE && ammo < AMMO_TOTAL )
		attacker->r.client->levelState.stats.accuracyFrags[ammo - AMMO_GUNBLADE]++;

	if( G_InPlaytime() )
		G_LogFrag( self, attacker, mod );
}

// Only counter decides on the award, at 5, 10, 15 and so on; taken is the total kept in the
// player's level stats.
static void G_ControlAward( edict_t *self, int &taken, int &counter, const char *award ) {
	taken++;
	counter++;
	if( !( counter % 5 ) )
		G_PlayerAward( self, award );
}

void G_AwardPlayerPickup( edict_t *self, edict_t *item ) {
	if( !self || !self->r.client || !item || !item->item )
		return;
	score_stats_t &stats = self->r.client->levelState.stats;
	client_awards_t &aw = self->r.client->spawnState.awardInfo;
	switch( item->item->tag ) {
	case HEALTH_MEGA:
		G_ControlAward( self, stats.mh_taken, aw.mh_control_award, S_COLOR_CYAN "Mega-Health Control!" );
		break;
	case HEALTH_ULTRA:
		G_ControlAward( self, stats.uh_taken, aw.uh_control_award, S_COLOR_CYAN "Ultra-Health Control!" );
		break;
	case ARMOR_RA:
		G_ControlAward( self, stats.ra_taken, aw.ra_control_award, S_COLOR_CYAN "Red Armor Control!" );
		break;
	case ARMOR_GA: stats.ga_taken++; break;
	case ARMOR_YA: stats.ya_taken++; break;
	case POWERUP_QUAD: stats.quads_taken++; break;
	case POWERUP_REGEN: stats.regens_taken++; break;
	case POWERUP_SHELL: stats.shells_taken++; break;
	default: break;
	}
}

// A null self or one without a client is turned away by G_PlayerAward.
void G_AwardRaceRecord( edict_t *self ) {
	G_PlayerAward( self, S_COLOR_CYAN "New Record!" );
}
