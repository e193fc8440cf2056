// The generic game type: the built-in rules used for every game-type entry point that no script
// provides, and the whole game type when the script fails to load.
#include <strings.h>

#include "game/g_traps.h"

// Supplies the rules of a match when no script does: setup for each match state, the test for its
// end, the scoreboard, respawn equipment and scoring. When a state begins,
// G_Gametype_GENERIC_MatchStateStarted reads it and calls the matching SetUp function, which sets
// the flags and the pickup mask in level.gametype. Score events arrive as text, are parsed into
// edict numbers and end in the damaged or killed handler, which changes team scores and drops
// items. G_Gametype_GENERIC_ThinkRules moves the match to its next state once a limit is reached.
static int G_RandomVariant( void ) {
	return ( rand() & 1 ) + 1;
}

// The format needs one integer field, filled with 1 or 2: fight%02i becomes fight01 or fight02.
static void G_AnnounceAll( const char *format, bool queued ) {
	G_AnnouncerSound( nullptr, trap_SoundIndex( va( format, G_RandomVariant() ) ), GS_MAX_TEAMS, queued, nullptr );
}

static int G_CurrentMatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}

static bool G_InstagibOn( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_INSTAGIB ) != 0;
}

static bool G_TeamBased( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) != 0;
}

// Layout and titles describe the same five columns and must change together with the "&p" entries
// of G_Gametype_GENERIC_ScoreboardMessage, which give player, score, ping and two icons in this
// order.
static void G_Gametype_SetScoreboardLayout( void ) {
	trap_ConfigString( CS_SCB_PLAYERTAB_LAYOUT, "%n 164 %i 64 %l 48 %p 18 %p 18" );
	trap_ConfigString( CS_SCB_PLAYERTAB_TITLES, "Name Score Ping C R" );
}

// Allows what can spawn or be dropped, less the instagib set. Used for the match as well as
// warmup, where it restores the mask that the countdown set to 0.
static void G_Gametype_PickableAsInWarmup( void ) {
	gametype_descriptor_t &gt = level.gametype;
	gt.pickableItemsMask = gt.spawnableItemsMask | gt.dropableItemsMask;
	if( G_InstagibOn() )
		gt.pickableItemsMask &= ~(unsigned int)G_INSTAGIB_NEGATE_ITEMMASK;
}

void G_Gametype_GENERIC_Init( void ) {
	trap_ConfigString( CS_GAMETYPETITLE, "Gametype failed to load" );
	trap_ConfigString( CS_GAMETYPEVERSION, "0.0" );
	trap_ConfigString( CS_GAMETYPEAUTHOR, "Ardvex Development Team" );
	// The name "error" makes the next G_Gametype_Init fall back to dm, unless a type called so is
	// listed.
	g_gametype = trap_Cvar_ForceSet( "g_gametype", "error" );

	// the generic rules are the defaults with longer health respawns and a wider spawn spread
	G_Gametype_SetDefaults();
	gametype_descriptor_t &gt = level.gametype;
	// Has to follow G_Gametype_SetDefaults, whose masks it combines. The values below would
	// likewise be overwritten if they were set earlier.
	G_Gametype_PickableAsInWarmup();
	gt.healthRespawn = 25;
	gt.ultrahealthRespawn = 60;
	gt.spawnpointRadius = G_InstagibOn() ? 512 : 256;

	G_Gametype_SetScoreboardLayout();
}

// Recording starts on leaving warmup, or a state before it, for the countdown or straight for
// play. Going from countdown to play does not start it again, as the state being left is then past
// warmup.
bool G_Gametype_GENERIC_MatchStateFinished( int incomingMatchState ) {
	const int state = G_CurrentMatchState();
	if( state <= MATCH_STATE_WARMUP &&
		( incomingMatchState == MATCH_STATE_COUNTDOWN || incomingMatchState == MATCH_STATE_PLAYTIME ) )
		G_Match_Autorecord_Start();
	if( state == MATCH_STATE_POSTMATCH )
		G_Match_Autorecord_Stop();
	return true;
}

// Reads the state from the game state, so the new state must already be stored there when this is
// called.
void G_Gametype_GENERIC_MatchStateStarted( void ) {
	switch( G_CurrentMatchState() ) {
	case MATCH_STATE_WARMUP:
		G_Gametype_GENERIC_SetUpWarmup();
		break;
	case MATCH_STATE_COUNTDOWN:
		G_Gametype_GENERIC_SetUpCountdown();
		break;
	case MATCH_STATE_PLAYTIME:
		G_Gametype_GENERIC_SetUpMatch();
		break;
	case MATCH_STATE_POSTMATCH:
		G_Gametype_GENERIC_SetUpEndMatch();
		break;
	default:
		break;
	}
}


// The teams a game type plays in: ALPHA and BETA with teams, PLAYERS without.
static void G_PlayingTeams( int &first, int &last ) {
	if( G_TeamBased() ) {
		first = TEAM_ALPHA;
		last = TEAM_BETA;
	} else {
		first = last = TEAM_PLAYERS;
	}
}

void G_Gametype_GENERIC_SetUpWarmup( void ) {
	gametype_descriptor_t &gt = level.gametype;
	gt.readyAnnouncementEnabled = true;
	gt.scoreAnnouncementEnabled = false;
	gt.countdownEnabled = false;
	G_Gametype_PickableAsInWarmup();

	int first, last;
	G_PlayingTeams( first, last );
	bool any = false;
	// The call stands before "|| any" on purpose: the other way round, a first team that was
	// unlocked would short-circuit the test and leave the second locked.
	for( int team = first; team <= last; team++ )
		any = G_Teams_UnLockTeam( team ) || any;
	if( any )
		G_PrintMsg( nullptr, "Teams unlocked.\n" );
	G_Teams_RemoveInvites();
}

void G_Match_RemoveAllProjectiles( void ) {
	// Edict 0 is the world and 1 to maxclients are the players, so the search begins right behind
	// them.
	for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( e->r.inuse && !e->r.client && e->r.solid != SOLID_NOT && ( e->r.svflags & SVF_PROJECTILE ) )
			G_FreeEdict( e );
	}
}

void G_Gametype_GENERIC_SetUpCountdown( void ) {
	// Projectiles are cleared so that none fired in warmup flies on into the countdown.
	G_Match_RemoveAllProjectiles();
	G_Items_RespawnByType( 0, 0, 0 );

	gametype_descriptor_t &gt = level.gametype;
	gt.readyAnnouncementEnabled = false;
	gt.scoreAnnouncementEnabled = false;
	gt.countdownEnabled = true;
	// Nothing can be picked up until G_Gametype_GENERIC_SetUpMatch fills the mask again.
	gt.pickableItemsMask = 0;

	int first, last;
	G_PlayingTeams( first, last );
	bool any = false;
	// As with unlocking, the call goes first so that both teams are locked whatever the first one
	// returns.
	for( int team = first; team <= last; team++ )
		any = G_Teams_LockTeam( team ) || any;
	if( any )
		G_PrintMsg( nullptr, "Teams locked.\n" );

	G_AnnounceAll( "sounds/announcer/countdown/get_ready_to_fight%02i", true );
}

void G_Match_FreeBodyQueue( void ) {
	// Looks at the eight edicts behind the players, 17 to 24 with 16 clients, and stops short of
	// maxentities. The class name test skips edicts in that range that are not bodies.
	for( int i = gs.maxclients + 1; i <= gs.maxclients + 8 && i < game.maxentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || !e->classname || strcasecmp( e->classname, "body" ) )
			continue;
		// Unlinked before its solidity changes and linked again at the end, so the world's records
		// match the emptied state. The edict is kept for reuse and hidden from clients, not freed.
		GClip_UnlinkEntity( e );
		e->deadflag = 0;
		e->moveType = MOVETYPE_NONE;
		e->r.solid = SOLID_NOT;
		e->takeDamage = 0;
		e->s.type = 0;
		e->s.modelindex = e->s.modelindex2 = 0;
		e->s.frame = 0;
		e->s.skinNum = 0;
		e->s.effects = 0;
		e->s.sound = 0;
		e->r.svflags = SVF_NOCLIENT;
		e->flags |= FL_NO_KNOCKBACK;
		GClip_LinkEntity( e );
	}
	// The queue starts over at its first slot now that the bodies are gone.
	level.bodyQueueIndex = 0;
}

void G_Gametype_GENERIC_SetUpMatch( void ) {
	gametype_descriptor_t &gt = level.gametype;
	gt.readyAnnouncementEnabled = false;
	gt.scoreAnnouncementEnabled = true;
	gt.countdownEnabled = true;
	G_Gametype_PickableAsInWarmup();

	// Starts at TEAM_PLAYERS, so spectators are neither cleared nor respawned.
	for( int team = TEAM_PLAYERS; team < GS_MAX_TEAMS; team++ ) {
		memset( &teamlist[team].stats, 0, sizeof( teamlist[team].stats ) );
		for( int i = 0; i < teamlist[team].numplayers; i++ ) {
			edict_t *e = game.edicts + teamlist[team].playerIndices[i];
			// Clearing comes before the respawn, so each player enters the match with empty
			// statistics, free of what happened in warmup.
			G_ClientClearStats( e );
			G_ClientRespawn( e, false );
		}
	}

	G_Items_RespawnByType( IT_ARMOR, ARMOR_RA, 15 );
	G_Items_RespawnByType( IT_HEALTH, HEALTH_MEGA, 15 );
	G_Items_RespawnByType( IT_HEALTH, HEALTH_ULTRA, 15 );
	// The random part lies between 0 and 20, so the value runs from 20 to 40: a draw of 0 gives
	// 20, 16384 about 30 and 32767 gives 40.
	G_Items_RespawnByType( IT_POWERUP, 0, (float)( rand() & 0x7fff ) / 32767.0f * 20.0f + 20.0f );
	G_Match_FreeBodyQueue();

	G_AnnounceAll( "sounds/announcer/countdown/fight%02i", false );
	G_CenterPrintMsg( nullptr, "FIGHT!\n" );
}

void G_Gametype_GENERIC_SetUpEndMatch( void ) {
	gametype_descriptor_t &gt = level.gametype;
	gt.readyAnnouncementEnabled = false;
	gt.scoreAnnouncementEnabled = false;
	gt.countdownEnabled = false;
	gt.pickableItemsMask = 0;

	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *e = PLAYERENT( i );
		// Slots still connecting are left out, as only a spawned client can be respawned.
		if( e->r.inuse && trap_GetClientState( i ) >= CS_SPAWNED )
			G_ClientRespawn( e, true );
	}
	G_AnnounceAll( "sounds/announcer/postmatch/game_over%02i", true );
}

void G_Gametype_GENERIC_ThinkRules( void ) {
	// The states are consecutive numbers, so adding 1 launches the one that follows. One of the
	// three conditions is enough.
	if( G_Match_ScorelimitHit() || G_Match_TimelimitHit() || G_Match_SuddenDeathFinished() )
		G_Match_LaunchState( G_CurrentMatchState() + 1 );
}

// Shows one icon, the first that applies: carrier, then quad, shell and regeneration, else 0. A
// carrier holds the other team's flag, so a BETA player gets the alpha icon.
static int G_ScoreboardIcon( const edict_t *e ) {
	if( e->s.effects & EF_CARRIER ) {
		return trap_ImageIndex( e->s.team == TEAM_BETA ? "gfx/hud/icons/flags/iconflag_alpha"
			: "gfx/hud/icons/flags/iconflag_beta" );
	}
	if( e->s.effects & EF_QUAD )
		return trap_ImageIndex( "gfx/hud/icons/powerup/quad" );
	if( e->s.effects & EF_SHELL )
		return trap_ImageIndex( "gfx/hud/icons/powerup/ardshell" );
	if( e->s.effects & EF_REGEN )
		return trap_ImageIndex( "gfx/hud/icons/powerup/regen" );
	return 0;
}

// Appends a piece only when it fits the room left in the scoreboard text.
static void G_ScoreboardAppend( const char *piece ) {
	const size_t used = strlen( scoreboardString );
	const size_t len = strlen( piece );
	// Because a piece must be shorter than the room left, the text stays below
	// MAX_SCOREBOARD_STRING - 8 and this unsigned subtraction cannot wrap. A piece that is too
	// long is left out whole, never cut in the middle.
	if( len < MAX_SCOREBOARD_STRING - 8 - used )
		Q_strncatz( scoreboardString, piece, sizeof( scoreboardString ) );
}

// Builds the text in the shared scoreboardString and returns that buffer, so the next call
// replaces it.
char *G_Gametype_GENERIC_ScoreboardMessage( void ) {
	scoreboardString[0] = 0;
	G_ScoreboardAppend( va( "&t %i 0 0 ", TEAM_PLAYERS ) );
	const teamlist_t &players = teamlist[TEAM_PLAYERS];
	for( int i = 0; i < players.numplayers; i++ ) {
		const edict_t *e = game.edicts + players.playerIndices[i];
		// Capped at three digits: a ping of 1500 is shown as 999.
		const int ping = e->r.client->ping > 999 ? 999 : e->r.client->ping;
		// From playtime on everybody counts as ready, whatever level.ready holds.
		const bool ready = level.ready[PLAYERNUM( e )] || G_CurrentMatchState() >= MATCH_STATE_PLAYTIME;
		G_ScoreboardAppend( va( "&p %i %i %i %i %i ", PLAYERNUM( e ), G_ClientScore( e ), ping, G_ScoreboardIcon( e ),
			ready ? trap_ImageIndex( "gfx/hud/icons/vsay/yes" ) : 0 ) );
	}
	return scoreboardString;
}

static void G_GiveWeaponWithAmmo( game_client_t *client, int weapon ) {
	const weapondef_t *def = GS_GetWeaponDef( weapon );
	client->ps.inventory[weapon] = 1;
	// Without a definition the player keeps the weapon but gets no ammo for it.
	if( !def )
		return;
	// A tag of 0 means the fire mode has no ammo; without the test the amount would go into slot 0
	// of the inventory.
	if( def->firedef.ammoTag )
		client->ps.inventory[def->firedef.ammoTag] = def->firedef.ammoMax;
	if( def->firedefWeak.ammoTag )
		client->ps.inventory[def->firedefWeak.ammoTag] = def->firedefWeak.ammoMax;
}

void G_Gametype_GENERIC_ClientRespawn( edict_t *self, int old_team, int new_team ) {
	if( !self->s.modelindex && self->r.solid == SOLID_NOT )
		return;   // a ghost
	game_client_t *client = self->r.client;
	if( !client || self->s.team == TEAM_SPECTATOR )
		return;

	// Three outfits: the instagun alone in instagib, the weapons from gunblade to electrobolt with
	// full ammo and yellow armor up to warmup, and only the gunblade afterwards.
	if( G_InstagibOn() ) {
		client->ps.inventory[WEAP_INSTAGUN] = 1;
		client->ps.inventory[AMMO_INSTAS] = 1;
		client->ps.inventory[AMMO_WEAK_INSTAS] = 1;
	} else if( G_CurrentMatchState() <= MATCH_STATE_WARMUP ) {
		for( int weapon = WEAP_GUNBLADE; weapon <= WEAP_ELECTROBOLT; weapon++ )
			G_GiveWeaponWithAmmo( client, weapon );
		client->spawnState.armor = (float)GS_Armor_MaxCountForTag( ARMOR_YA );
	} else {
		const weapondef_t *def = GS_GetWeaponDef( WEAP_GUNBLADE );
		client->ps.inventory[WEAP_GUNBLADE] = 1;
		client->ps.inventory[AMMO_GUNBLADE] = def ? def->firedef.ammoMax : 0;
		client->ps.inventory[AMMO_WEAK_GUNBLADE] = 0;
	}

	// Must follow the filling of the inventory, since the choice depends on weapons and ammo held.
	// The rocket launcher is preferred when it can fire; otherwise the best weapon is picked, as
	// in a match that starts with the gunblade.
	if( GS_CheckAmmoInWeapon( &client->ps, WEAP_ROCKETLAUNCHER ) )
		client->ps.stats[STAT_PENDING_WEAPON] = WEAP_ROCKETLAUNCHER;
	else
		client->ps.stats[STAT_PENDING_WEAPON] = (int16_t)GS_SelectBestWeapon( &client->ps );

	if( self->r.solid != SOLID_NOT )
		G_RespawnEffect( self );
}

void G_Gametype_GENERIC_ScoreEvent( game_client_t *client, const char *scoreEvent, const char *scoreEventArgs ) {
	if( !client || !scoreEventArgs )
		return;
	// The distance from the start of game.clients is the player's number, and PLAYERENT turns it
	// into his edict.
	const int clientNum = (int)( client - game.clients );
	edict_t *self = PLAYERENT( clientNum );
	const char *args = scoreEventArgs;

	if( !strcasecmp( scoreEvent, "dmg" ) ) {
		// Parsing moves args along, so the order of these two lines decides which number is which:
		// "12 50" means edict 12 and 50 damage.
		const int target = atoi( COM_ParseExt2( &args, true, true ) );
		const int damage = atoi( COM_ParseExt2( &args, true, true ) );
		if( target >= 0 && target < game.maxentities )
			G_Gametype_GENERIC_PlayerDamaged( &game.edicts[target], self, damage );
	} else if( !strcasecmp( scoreEvent, "kill" ) ) {
		const int target = atoi( COM_ParseExt2( &args, true, true ) );
		const int inflictor = atoi( COM_ParseExt2( &args, true, true ) );
		if( target < 0 || target >= game.maxentities )
			return;
		// A bad inflictor number only becomes null, while a bad target above drops the whole
		// event.
		edict_t *inflictorEnt = inflictor >= 0 && inflictor < game.maxentities ? &game.edicts[inflictor] : nullptr;
		G_Gametype_GENERIC_PlayerKilled( &game.edicts[target], self, inflictorEnt );
	}
}

static void G_DropWeaponOfKilled( edict_t *targ ) {
	game_client_t *client = targ->r.client;
	const int weapon = client->ps.stats[STAT_WEAPON];
	// The gunblade and an empty hand are not dropped.
	if( weapon > WEAP_GUNBLADE && weapon < WEAP_TOTAL ) {
		const itemdef_t *item = GS_FindItemByTag( weapon );
		edict_t *dropped = item ? Drop_Item( targ, item ) : nullptr;
		if( dropped && item->weakAmmoTag ) {
			// The dropped weapon takes over the victim's weak ammo, and his own count goes to 0 so
			// the same rounds do not exist twice. If nothing was dropped he keeps them.
			dropped->count = client->ps.inventory[item->weakAmmoTag];
			client->ps.inventory[item->weakAmmoTag] = 0;
		}
	}
	const itemdef_t *pack = GS_FindItemByTag( AMMO_PACK_WEAK );
	if( pack )
		Drop_Item( targ, pack );
}

// Counts kills only during play. A corpse that is hit again is ignored, so one death cannot score
// twice.
void G_Gametype_GENERIC_PlayerKilled( edict_t *targ, edict_t *attacker, edict_t *inflictor ) {
	if( !attacker || G_CurrentMatchState() != MATCH_STATE_PLAYTIME || ( targ->r.svflags & SVF_CORPSE ) )
		return;

	// A death by the world, by an entity that is no client or by the victim himself costs his own
	// team a point.
	if( !attacker->r.client || attacker == targ || attacker == game.edicts ) {
		if( targ->s.team >= 0 && targ->s.team < GS_MAX_TEAMS )
			teamlist[targ->s.team].stats.score--;
	} else if( attacker->s.team >= 0 && attacker->s.team < GS_MAX_TEAMS ) {
		score_stats_t &teamStats = teamlist[attacker->s.team].stats;
		// With one player to a team the team's score is first replaced by his own, so a player at
		// 5 who kills an enemy brings the team to 6, whatever it had before.
		if( gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] == 1 )
			teamStats.score = G_ClientScore( attacker );
		if( GS_IsTeamDamage( &targ->s, &attacker->s ) )
			teamStats.score--;
		else
			teamStats.score++;
	}

	// In areas marked CONTENTS_NODROP nothing is left behind, though the score above has already
	// changed.
	if( targ->r.client && !( G_PointContents( targ->s.origin ) & CONTENTS_NODROP ) )
		G_DropWeaponOfKilled( targ );
}

// Damage does not score in the generic rules, so a "dmg" event ends here without effect.
void G_Gametype_GENERIC_PlayerDamaged( edict_t *targ, edict_t *attacker, int damage ) {
}
