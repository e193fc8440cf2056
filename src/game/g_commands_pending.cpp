// Services of the match rules, scripts, bots, items and combat that the commands call, whose own
// code is not built yet. Each says it is missing and does nothing; none claims a success.
#include "game/g_traps.h"

static void G_CommandsNotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
}

// match rules
void G_EndMatch( void ) { G_CommandsNotBuilt( "G_EndMatch: match states" ); }
bool G_Teams_LockTeam( int team ) {
	G_CommandsNotBuilt( "G_Teams_LockTeam: teams" );
	return false;
}
bool G_Teams_UnLockTeam( int team ) {
	G_CommandsNotBuilt( "G_Teams_UnLockTeam: teams" );
	return false;
}
bool G_Gametype_Exists( const char *name ) {
	G_CommandsNotBuilt( "G_Gametype_Exists: game types" );
	return false;
}
void G_Match_Ready( edict_t *ent ) { G_CommandsNotBuilt( "G_Match_Ready: match states" ); }
void G_Match_NotReady( edict_t *ent ) { G_CommandsNotBuilt( "G_Match_NotReady: match states" ); }
void G_Match_ToggleReady( edict_t *ent ) { G_CommandsNotBuilt( "G_Match_ToggleReady: match states" ); }
void G_Teams_Join_Cmd( edict_t *ent ) { G_CommandsNotBuilt( "G_Teams_Join_Cmd: teams" ); }
void G_Teams_JoinChallengersQueue( edict_t *ent ) { G_CommandsNotBuilt( "G_Teams_JoinChallengersQueue: teams" ); }
void G_Teams_Coach( edict_t *ent ) { G_CommandsNotBuilt( "G_Teams_Coach: teams" ); }
void G_Teams_CoachLockTeam( edict_t *ent ) { G_CommandsNotBuilt( "G_Teams_CoachLockTeam: teams" ); }
void G_Teams_CoachUnLockTeam( edict_t *ent ) { G_CommandsNotBuilt( "G_Teams_CoachUnLockTeam: teams" ); }
void G_Teams_Invite_f( edict_t *ent ) { G_CommandsNotBuilt( "G_Teams_Invite_f: teams" ); }
void G_Say_Team( edict_t *who, const char *inmsg, bool checkflood ) { G_CommandsNotBuilt( "G_Say_Team: team chat" ); }
void G_ChecksumGametypes_f( void ) { G_CommandsNotBuilt( "checksumGametypes: game types" ); }
void G_ListRatings_f( void ) { G_CommandsNotBuilt( "listratings: ratings" ); }
void G_ListRaces_f( void ) { G_CommandsNotBuilt( "listraces: race records" ); }
void Cmd_Awards_f( edict_t *ent ) { G_CommandsNotBuilt( "awards: awards" ); }

// game-type scripts
void G_asDumpAPI_f( void ) { G_CommandsNotBuilt( "dumpASapi: the script API" ); }
bool G_asCallGameCommandScript( game_client_t *client, const char *cmd, const char *args, int argc ) {
	G_CommandsNotBuilt( "G_asCallGameCommandScript: game-type scripts" );
	return false;
}

// bots
void Cmd_ShowPLinks_f( edict_t *ent ) { G_CommandsNotBuilt( "showclosestnode: navigation tools" ); }
void Cmd_deleteClosestNode_f( edict_t *ent ) { G_CommandsNotBuilt( "deleteclosestnode: navigation tools" ); }
void AI_Cheat_NoTarget( edict_t *ent ) { G_CommandsNotBuilt( "botnotarget: bot tools" ); }
void AIDebug_ToogleBotDebug( void ) { G_CommandsNotBuilt( "botdebug: bot tools" ); }
void AITools_InitEditnodes( void ) { G_CommandsNotBuilt( "editnodes: navigation tools" ); }
void AITools_InitMakenodes( void ) { G_CommandsNotBuilt( "makenodes: navigation tools" ); }
void Cmd_SaveNodes_f( void ) { G_CommandsNotBuilt( "savenodes: navigation tools" ); }
void AITools_AddNode_Cmd( void ) { G_CommandsNotBuilt( "addnode: navigation tools" ); }
void AITools_AddBotRoamNode_Cmd( void ) { G_CommandsNotBuilt( "addbotroam: navigation tools" ); }

// items and combat
void G_Killed( edict_t *targ, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point, int mod ) {
	G_CommandsNotBuilt( "G_Killed: deaths" );
}
void G_UseItem( edict_t *ent, const itemdef_t *item ) { G_CommandsNotBuilt( "G_UseItem: items" ); }
bool Add_Ammo( game_client_t *client, const itemdef_t *item, int count, bool add_it ) {
	G_CommandsNotBuilt( "Add_Ammo: items" );
	return false;
}
