// Small services shared by the rules, the commands, the scripts and the map entities: players
// by number or name, announcer sounds, sounds for the pure check and the fire-mode timings.
#include <strings.h>

#include "game/g_traps.h"

static bool G_PlayerEntityInUse( int playerNum ) {
	return playerNum >= 0 && playerNum < gs.maxclients && PLAYERENT( playerNum )->r.inuse;
}

edict_t *G_PlayerForText( const char *text ) {
	if( !text || !*text )
		return nullptr;

	// A client number only as "%i" prints it: "03" and "-1" are names.
	const int num = atoi( text );
	if( !strcasecmp( text, va( "%i", num ) ) && G_PlayerEntityInUse( num ) )
		return PLAYERENT( num );

	char wanted[MAX_NAME_BYTES];
	Q_strncpyz( wanted, COM_RemoveColorTokensExt( text, true ), sizeof( wanted ) );
	for( int i = 0; i < gs.maxclients; i++ ) {
		if( !G_PlayerEntityInUse( i ) )
			continue;
		if( !strcasecmp( wanted, COM_RemoveColorTokensExt( game.clients[i].connState.name, true ) ) )
			return PLAYERENT( i );
	}
	return nullptr;
}

// A spectator who chases someone hears the announcements of the chased player's team.
static int G_AnnouncerTeam( const edict_t *ent ) {
	const game_client_t *client = ent->r.client;
	if( ent->s.team == TEAM_SPECTATOR && client && client->spawnState.chaseActive &&
		client->spawnState.chaseTarget > 0 && client->spawnState.chaseTarget < game.numentities )
		return game.edicts[client->spawnState.chaseTarget].s.team;
	return ent->s.team;
}

static bool G_AnnouncerHears( const edict_t *ent, const edict_t *ignore ) {
	return ent->r.client && ent != ignore && trap_GetClientState( PLAYERNUM( ent ) ) >= CS_SPAWNED;
}

void G_AnnouncerSound( edict_t *targ, int soundindex, int team, bool queued, edict_t *ignore ) {
	const int psev = queued ? PSEV_ANNOUNCER_QUEUED : PSEV_ANNOUNCER;
	if( targ ) {
		if( G_AnnouncerHears( targ, ignore ) )
			G_AddPlayerStateEvent( targ->r.client, psev, soundindex );
		return;
	}

	const bool oneTeam = team >= TEAM_SPECTATOR && team < GS_MAX_TEAMS;
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !ent->r.inuse || !G_AnnouncerHears( ent, ignore ) )
			continue;
		if( oneTeam && G_AnnouncerTeam( ent ) != team )
			continue;
		G_AddPlayerStateEvent( ent->r.client, psev, soundindex );
	}
}

void G_PureSound( const char *sound ) {
	// Configstrings hold 63 characters: a longer name could never be matched by a client.
	if( !sound || !sound[0] || strlen( sound ) >= MAX_CONFIGSTRING_CHARS ) {
		G_Printf( "WARNING: G_PureSound: bad sound name \"%s\"\n", sound ? sound : "" );
		return;
	}
	if( sound[0] == '*' )
		sound++;   // player sounds
	if( sound[0] )
		trap_PureSound( sound );
}

void G_PrecacheWeapondef( int weapon, const firedef_t *firedef ) {
	if( !firedef )
		return;
	char text[MAX_CONFIGSTRING_CHARS];
	Q_snprintfz( text, sizeof( text ), "%i %i %u %u %u %u %u %i %i", firedef->ammoPerShot, firedef->projectileCount,
		(unsigned)firedef->activationTime, (unsigned)firedef->dropTime, (unsigned)firedef->refireTime,
		(unsigned)firedef->cooldownTime, (unsigned)firedef->timeout, firedef->speed, firedef->spread );
	const int base = firedef->fireMode == FIRE_MODE_WEAK ? CS_WEAPONDEFS_WEAK : CS_WEAPONDEFS_STRONG;
	trap_ConfigString( base + weapon, text );
}

void G_LoadFiredefsFromDisk( void ) {
}
