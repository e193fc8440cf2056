// The match rules: match states, game types and the generic game type, teams and the
// challengers queue, team chat, awards, ratings and match reports, announcements and automatic
// demos. Included at the end of g_local.h; called by the frame, the players and the scripts.
// The game's commands and votes are declared in g_commands.h beside it.
#pragma once

#include "gameshared/gamedefs/gs_weapons.h"
#include "matchmaker/mm_rating.h"
#include "matchmaker/mm_query_public.h"

// The match identifier the server fetches from the matchmaking service when it is emptied.
constexpr int CS_MATCHUUID = 24;
constexpr int64_t WAITEXIT_DURATION = 25000;
// Real time after the level spawned during which the challengers queue only counts down.
constexpr int64_t G_CHALLENGERS_WAIT = 9000;

//
// g_match_states.cpp
//
void G_Match_LaunchState( int matchState );
void G_RunGametype( void );
void G_Match_CheckStateAbort( void );
void G_Match_CheckReadys( void );
void G_Match_Ready( edict_t *ent );
void G_Match_NotReady( edict_t *ent );
void G_Match_ToggleReady( edict_t *ent );
bool G_Match_ScorelimitHit( void );
bool G_Match_TimelimitHit( void );
bool G_Match_SuddenDeathFinished( void );
bool G_Match_Tied( void );
bool G_Match_CheckExtendPlayTime( void );
void G_EndMatch( void );
bool G_EachNewSecond( void );
bool G_EachNewMinute( void );
void G_CheckNumBots( void );
void G_TickOutPowerUps( void );
void G_CheckEvenTeam( void );
game_state_t *G_GetGameState( void );
int G_ClientScore( const edict_t *ent );

//
// g_gametype.cpp and g_gametype_generic.cpp
//
namespace gcvar {
extern cvar_t *g_gametype, *g_postmatch_timelimit, *g_countdown_time, *g_scorelimit, *g_allow_teamdamage;
extern cvar_t *g_allow_bunny, *g_teams_maxplayers, *g_teams_allow_uneven, *sv_mm_debug_reportbots;
}  // namespace gcvar
void G_Gametype_Init( void );
void G_Gametype_SetDefaults( void );
void G_Gametype_GENERIC_Init( void );
bool G_Gametype_Exists( const char *name );
void G_Gametype_GenerateGametypesList( void );
bool G_Gametype_IsVotable( const char *name );
void G_ChecksumGametypes_f( void );
int G_Gametype_CanPickUpItem( const itemdef_t *item );
bool G_Gametype_CanSpawnItem( const itemdef_t *item );
bool G_Gametype_CanRespawnItem( const itemdef_t *item );
int G_Gametype_CanDropItem( const itemdef_t *item, bool ignoreMatchState );
bool G_Gametype_CanTeamDamage( int damageFlags );
int G_Gametype_RespawnTimeForItem( const itemdef_t *item );
int G_Gametype_DroppedItemTimeout( const itemdef_t *item );
void G_Gametype_ScoreEvent( game_client_t *client, const char *scoreEvent, const char *scoreEventArgs );
bool G_Gametype_GENERIC_MatchStateFinished( int incomingMatchState );
void G_Gametype_GENERIC_MatchStateStarted( void );
void G_Gametype_GENERIC_SetUpWarmup( void );
void G_Gametype_GENERIC_SetUpCountdown( void );
void G_Gametype_GENERIC_SetUpMatch( void );
void G_Gametype_GENERIC_SetUpEndMatch( void );
void G_Gametype_GENERIC_ThinkRules( void );
char *G_Gametype_GENERIC_ScoreboardMessage( void );
void G_Gametype_GENERIC_ClientRespawn( edict_t *self, int old_team, int new_team );
void G_Gametype_GENERIC_ScoreEvent( game_client_t *client, const char *scoreEvent, const char *scoreEventArgs );
void G_Gametype_GENERIC_PlayerKilled( edict_t *targ, edict_t *attacker, edict_t *inflictor );
void G_Gametype_GENERIC_PlayerDamaged( edict_t *targ, edict_t *attacker, int damage );
void G_Match_RemoveAllProjectiles( void );
void G_Match_FreeBodyQueue( void );
// A game-type or section name read from a file or a cvar that may stand in a console command.
bool G_ValidGametypeName( const char *name );

//
// g_teams.cpp and g_teams_queue.cpp
//
struct teamlist_t {
	int playerIndices[MAX_CLIENTS + 1];   // entity numbers, highest score first, ended by -1
	int numplayers;
	score_stats_t stats;
	int ping;
	bool locked;
	int invited[MAX_CLIENTS + 1];         // entity numbers, ended by 0
	bool has_coach;
	int asRefCount;
	bool asFactored;
};
extern teamlist_t teamlist[GS_MAX_TEAMS];

enum {
	ER_TEAM_OK = 0,
	ER_TEAM_INVALID = 1,
	ER_TEAM_FULL = 2,
	ER_TEAM_LOCKED = 3,
	ER_TEAM_MATCHSTATE = 4,
	ER_TEAM_CHALLENGERS = 5,
	ER_TEAM_UNEVEN = 6,
};

void G_Teams_Init( void );
int G_Teams_TeamScore( int team );
void G_Teams_UpdateMembersList( void );
// The members of a team in the order of the team list, ended by -1 (entity numbers).
const int *G_Teams_MemberList( int team );
bool G_Teams_TeamIsLocked( int team );
bool G_Teams_LockTeam( int team );
bool G_Teams_UnLockTeam( int team );
bool G_Teams_PlayerIsInvited( int team, const edict_t *ent );
void G_Teams_InvitePlayer( int team, edict_t *ent );
void G_Teams_UnInvitePlayer( int team, edict_t *ent );
void G_Teams_RemoveInvites( void );
void G_Teams_Invite_f( edict_t *ent );
void G_Teams_SetTeam( edict_t *ent, int team );
bool G_Teams_JoinTeam( edict_t *ent, int team );
int G_GameTypes_DenyJoinTeam( edict_t *ent, int team );
bool G_Teams_CanKeepEvenTeam( int team );
bool G_Teams_JoinAnyTeam( edict_t *ent, bool silent );
void G_Teams_Join_Cmd( edict_t *ent );
void G_Teams_JoinChallengersQueue( edict_t *ent );
void G_Teams_LeaveChallengersQueue( edict_t *ent );
edict_t **G_Teams_ChallengersQueue( void );
void G_Teams_ExecuteChallengersQueue( void );
// Notes the team a client plays on before a level start makes it a spectator; the frames of the
// new level put it back on that team (or, when the game type has no such team, on any team).
void G_Teams_NoteReturnTeam( game_client_t *client );
void G_Teams_ReturnPlayers( void );
void G_Teams_AdvanceChallengersQueue( void );
edict_t *G_Teams_BestScoreBelow( int maxscore );
void G_InitChallengersQueue( void );
void G_Teams_Coach( edict_t *ent );
void G_Teams_CoachLockTeam( edict_t *ent );
void G_Teams_CoachUnLockTeam( edict_t *ent );
void G_Teams_UpdateTeamInfoMessages( void );

//
// g_team_chat.cpp
//
void G_Say_Team( edict_t *who, const char *inmsg, bool checkflood );

//
// g_awards.cpp
//
void G_PlayerAward( edict_t *ent, const char *awardMsg );
void G_PlayerMetaAward( edict_t *ent, const char *awardMsg );
void G_AwardPlayerHit( edict_t *targ, edict_t *attacker, int mod );
void G_AwardResetPlayerComboStats( edict_t *ent );
void G_AwardPlayerMissedElectrobolt( edict_t *self, int mod );
void G_AwardPlayerMissedLasergun( edict_t *self, int mod );
void G_AwardPlayerKilled( edict_t *self, edict_t *inflictor, edict_t *attacker, int mod );
void G_AwardPlayerPickup( edict_t *self, edict_t *item );
void G_AwardRaceRecord( edict_t *self );

//
// g_mm_ratings.cpp and g_mm_report.cpp
//
struct player_report_t {
	char name[16];
	int team;
	int sessionId;
	score_stats_t stats;
	unsigned int timePlayed;
	bool final;
	player_report_t *next;
};
extern stat_query_api_t *sq_api;
// The matchmaking session id the server keeps for the client (it overwrites the userinfo key).
int G_ClientMMSession( const game_client_t *client );
rating_t *G_AddDefaultRating( edict_t *ent, const char *gametype );
rating_t *G_AddRating( edict_t *ent, const char *gametype, float rating, float deviation );
void G_RemoveRating( edict_t *ent );
void G_TransferRatings( void );
void G_ListRatings_f( void );
void G_ListRaces_f( void );
race_run_t *G_NewRaceRun( edict_t *ent, int numSectors );
void G_SetRaceTime( edict_t *ent, int sector, int time );
void G_AddRaceRecords( edict_t *ent, int numSectors, int *records );
int G_GetRaceRecord( edict_t *ent, int sector );
void G_AddPlayerReport( edict_t *ent, bool final );
void G_Match_SendReport( void );
stat_query_t *G_Match_GenerateReport( void );
void G_Match_RaceReport( void );
// Drops what the previous level gathered: its lists lived in that level's memory.
void G_Match_ForgetReports( void );
void G_MM_Setup( const char *gametype, int scorelimit, float timelimit, bool falldamage );
void G_MM_Reset( void );
// The report's accuracy in percent: whole hits never round up to 100.
int G_ReportAccuracy( int hits, int shots );

//
// g_match_announce.cpp
//
void G_Match_ScoreAnnouncement( void );
bool G_WasLeading( const edict_t *ent );
bool G_IsLeading( const edict_t *ent );
void G_Match_ReadyAnnouncement( void );
void G_Match_SetAutorecordState( const char *state );
void G_Match_Autorecord_Start( void );
void G_Match_Autorecord_AltStart( void );
void G_Match_Autorecord_Stop( void );
void G_Match_Autorecord_Cancel( void );
void G_Match_Autorecord_Stats( void );

//
// Services of items, weapons, bots, scripts and commands that the rules call (built in their
// own folders)
//
void G_Items_RespawnByType( unsigned int itemMask, int item_tag, float delay );
edict_t *Drop_Item( edict_t *ent, const itemdef_t *item );
int G_ModToAmmo( int mod );
void BOT_SpawnBot( const char *team_name );
const char *G_StatsMessage( edict_t *ent );
void Cmd_Say_f( edict_t *ent, bool arg0, bool checkflood );
bool CheckFlood( edict_t *ent, bool teamonly );
bool G_asLoadGametypeScript( const char *gametypeName );
bool G_asCallMatchStateFinishedScript( int incomingMatchState );
void G_asCallMatchStateStartedScript( void );
void G_asCallThinkRulesScript( void );
void G_asCallPlayerRespawnScript( edict_t *ent, int old_team, int new_team );
void G_asCallScoreEventScript( game_client_t *client, const char *score_event, const char *args );
