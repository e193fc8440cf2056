// Services of the rules, scripts, bots and combat that the players call, whose own code is not
// built yet. Each says once that it is missing and does the least that keeps a player
// connected; none claims a success it did not have.
#include "game/g_traps.h"

static void G_PlayersNotBuilt( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_Printf( "%s is not built yet\n", what );
}
#define G_PLAYERS_PENDING( what ) do { static bool said; G_PlayersNotBuilt( said, what ); } while( 0 )

// game rules
bool SV_FilterPacket( const char *from ) {
	G_PLAYERS_PENDING( "SV_FilterPacket: IP filtering" );
	return false;
}
bool CheckFlood( edict_t *ent, bool teamonly ) {
	G_PLAYERS_PENDING( "CheckFlood: flood protection" );
	return false;
}
void G_Gametype_ScoreEvent( game_client_t *client, const char *score_event, const char *args ) {
	G_PLAYERS_PENDING( "G_Gametype_ScoreEvent: score events" );
}
void G_Match_CheckReadys( void ) { G_PLAYERS_PENDING( "G_Match_CheckReadys: match states" ); }
void G_AddPlayerReport( edict_t *ent, bool final ) { G_PLAYERS_PENDING( "G_AddPlayerReport: match reports" ); }
void G_AwardResetPlayerComboStats( edict_t *ent ) { G_PLAYERS_PENDING( "G_AwardResetPlayerComboStats: awards" ); }
void G_Gametype_GENERIC_ClientRespawn( edict_t *self, int old_team, int new_team ) {
	G_PLAYERS_PENDING( "G_Gametype_GENERIC_ClientRespawn: respawn loadout" );
}
char *G_Gametype_GENERIC_ScoreboardMessage( void ) {
	G_PLAYERS_PENDING( "G_Gametype_GENERIC_ScoreboardMessage: scoreboard" );
	return nullptr;
}
void G_Teams_SetTeam( edict_t *ent, int team ) { G_PLAYERS_PENDING( "G_Teams_SetTeam: teams" ); }
bool G_Teams_JoinTeam( edict_t *ent, int team ) {
	G_PLAYERS_PENDING( "G_Teams_JoinTeam: teams" );
	return false;
}
void G_Teams_UpdateMembersList( void ) { G_PLAYERS_PENDING( "G_Teams_UpdateMembersList: team lists" ); }
void G_Teams_UnInvitePlayer( int team, edict_t *ent ) { G_PLAYERS_PENDING( "G_Teams_UnInvitePlayer: team invites" ); }
edict_t **G_Teams_ChallengersQueue( void ) {
	G_PLAYERS_PENDING( "G_Teams_ChallengersQueue: the challengers queue" );
	return nullptr;
}
void G_Teams_LeaveChallengersQueue( edict_t *ent ) {
	G_PLAYERS_PENDING( "G_Teams_LeaveChallengersQueue: the challengers queue" );
}
// Without the team lists, the members in slot order rather than by score.
const int *G_Teams_MemberList( int team ) {
	static int list[GS_MAX_CLIENTS + 1];
	G_PLAYERS_PENDING( "G_Teams_MemberList: team lists sorted by score" );
	int count = 0;
	for( int num = 1; num <= gs.maxclients; num++ ) {
		const edict_t *e = &game.edicts[num];
		if( e->r.inuse && e->r.client && e->s.team == team )
			list[count++] = num;
	}
	list[count] = -1;
	return list;
}

// game-type scripts: without a script the built-in choice stands
void G_asCallPlayerRespawnScript( edict_t *ent, int old_team, int new_team ) {
	G_PLAYERS_PENDING( "G_asCallPlayerRespawnScript: game-type scripts" );
}
edict_t *G_asCallSelectSpawnPointScript( edict_t *ent ) {
	G_PLAYERS_PENDING( "G_asCallSelectSpawnPointScript: game-type scripts" );
	return SelectDeathmatchSpawnPoint( ent );
}
char *G_asCallScoreboardMessage( unsigned int maxlen ) {
	G_PLAYERS_PENDING( "G_asCallScoreboardMessage: game-type scripts" );
	return nullptr;
}



// combat and gibs
int meansOfDeath;
void G_FireWeapon( edict_t *ent, int parm ) { G_PLAYERS_PENDING( "G_FireWeapon: weapon fire" ); }
void ThrowSmallPileOfGibs( edict_t *self, int damage ) { G_PLAYERS_PENDING( "ThrowSmallPileOfGibs: gibs" ); }
void ThrowClientHead( edict_t *self, int damage ) { G_PLAYERS_PENDING( "ThrowClientHead: gibs" ); }
