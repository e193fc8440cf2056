// The players' interface: connection and user information, client think, spawn points and
// respawn queues, respawn and death, the end-of-frame view, HUD values and the chase camera,
// and the services of the rules, combat, scripts and bots that these call. Weapons and damage are
// declared in g_combat.h beside it. Called by the module's entry and frame, the rules and the bots.
#pragma once

#include <algorithm>
#include <iterator>

//
// HUD layout bits (the stat indices are the shared code's)
//
enum {
	STAT_LAYOUT_TEAMCHASE_PLAYER = 0x01,
	STAT_LAYOUT_SCOREBOARD = 0x04,
	STAT_LAYOUT_TEAMTAB = 0x08,
	STAT_LAYOUT_CHALLENGER = 0x10,
	STAT_LAYOUT_READY = 0x20,
	STAT_LAYOUT_TEAMCHASE = 0x80,
};

// Key icons of the last command, shown to spectators.
enum {
	KEYICON_FORWARD = 0x01,
	KEYICON_BACKWARD = 0x02,
	KEYICON_LEFT = 0x04,
	KEYICON_RIGHT = 0x08,
	KEYICON_FIRE = 0x10,
	KEYICON_JUMP = 0x20,
	KEYICON_CROUCH = 0x40,
	KEYICON_SPECIAL = 0x80,
};
constexpr int BUTTON_BUSYICON = 0x20;

// Chase follow modes; the "chase" command's keywords.
enum chasecam_mode_t {
	CHASECAM_NONE = 0,
	CHASECAM_SCORE = 1,
	CHASECAM_POWERUPS = 2,
	CHASECAM_OBJECTIVES = 4,
	CHASECAM_CARRIERS = 6,
	CHASECAM_AUTO = 7,
	CHASECAM_FRAGGER = 8,
};

//
// g_client_connect.cpp: connection and user information
//
constexpr int MAX_NAME_CHARS = 32;          // bytes of a name with colour codes
constexpr int MAX_NAME_PRINTABLE = 15;
constexpr int MAX_NAME_PRINTABLE_TV = 25;
constexpr int MAX_CLAN_PRINTABLE = 6;
constexpr int SCOREBOARD_INTERVAL = 1000;   // ms
bool ClientMultiviewChanged( edict_t *ent, bool multiview );
void G_SetName( edict_t *ent, const char *original_name );
void G_SetClan( edict_t *ent, const char *original_clan );
int G_SanitizeUserString( char *string, size_t size );
// Gives back the work buffer of G_SanitizeUserString (at shutdown).
void G_FreeUserStringBuffer( void );
void strip_highchars( char *in );
void G_Client_AssignTeamSkin( edict_t *ent, char *userinfo );
void G_UpdatePlayerInfoString( int playerNum );
void G_Client_UpdateActivity( game_client_t *client );
void G_ClientClearStats( edict_t *ent );
void think_MoveTypeSwitcher( edict_t *self );
// ClientUserinfoChanged that says whether the client is still there: false when it was dropped
// (or, during its connection, refused), and nothing more may be done with it.
bool G_ClientUserinfoChanged( edict_t *ent, char *userinfo );

//
// g_client_think.cpp
//
void G_ClientThink( edict_t *ent );
void ClientMakePlrkeys( game_client_t *client, const usercmd_t *ucmd );
void G_Client_InactivityRemove( edict_t *ent );
void G_PredictedEvent( int entNum, int ev, int parm );
// The antilag delta of a command: its own delta blended with the ring of earlier ones.
int G_ClientTimeDelta( game_client_t *client, int timeDelta );

//
// g_spawnpoints.cpp: spawn points and respawn queues
//
constexpr int SPAWN_QUEUE_LENGTH = 256;
struct spawn_queue_t {
	int list[SPAWN_QUEUE_LENGTH];   // entity numbers, -1 an empty slot
	int head;                       // appended ever
	int start;                      // released ever
	int spawnsystem;
	int wave_time;                  // seconds
	int wave_maxcount;
	int deadcam;
	unsigned int nextWaveTime;      // level time
};
extern spawn_queue_t g_spawnQueues[GS_MAX_TEAMS];
constexpr int SPAWNPOINT_HANGING = 1;   // spawnflags: the point stays where it was placed
void SP_info_player_start( edict_t *ent );
void SP_info_player_deathmatch( edict_t *ent );
void SP_info_player_intermission( edict_t *ent );
void SelectSpawnPoint( edict_t *ent, edict_t **spawnpoint, vec3_t origin, vec3_t angles );
edict_t *SelectDeathmatchSpawnPoint( edict_t *ent );
edict_t *SelectRandomDeathmatchSpawnPoint( edict_t *ent );
float PlayersRangeFromSpot( edict_t *spot, int ignoreteam );
edict_t *G_SelectIntermissionSpawnPoint( void );
bool G_OffsetSpawnPoint( vec3_t origin, const vec3_t box_mins, const vec3_t box_maxs, float radius, bool checkground );
void G_SpawnQueue_Init( void );
void G_SpawnQueue_SetTeamSpawnsystem( int team, int spawnsystem, int wave_time, int wave_maxcount, bool spectate_team );
int G_SpawnQueue_GetSystem( int team );
int G_SpawnQueue_NextRespawnTime( int team );
// False when the client could not be queued (a hold queue whose ring is full); it is told.
bool G_SpawnQueue_AddClient( edict_t *ent );
void G_SpawnQueue_RemoveClient( edict_t *ent );
void G_SpawnQueue_ResetTeamQueue( int team );
void G_SpawnQueue_ReleaseTeamQueue( int team );
void G_SpawnQueue_Think( void );

//
// g_client_respawn.cpp: respawn, death and bodies
//
constexpr int BODY_QUEUE_SIZE = 8;
constexpr int GIB_HEALTH = -40;
void G_ClientRespawn( edict_t *self, bool ghost );
void G_GhostClient( edict_t *ent );
void player_die( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point );
void player_pain( edict_t *self, edict_t *other, float kick, int damage );
void player_think( edict_t *self );
void ClientObituary( edict_t *self, edict_t *inflictor, edict_t *attacker );
void G_InitBodyQueue( void );
edict_t *CopyToBodyQue( edict_t *ent, edict_t *attacker, int damage );
void G_Client_UnlinkBodies( edict_t *ent );
bool G_IsBodyQueueSlot( const edict_t *ent );
// The body queue's entity numbers are handed to nothing else once the queue is set up.
bool G_BodyQueueReserved( int entNum );
void body_die( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point );
void body_think( edict_t *self );
void body_ready( edict_t *self );
void G_CheckClientRespawnClick( edict_t *ent );
// Whether the rules' g_allow_bunny lets a respawned player keep forward bunny hops and air control.
bool G_AllowBunny( void );

//
// g_player_view.cpp: the end-of-frame player view
//
void G_ClientEndSnapFrame( edict_t *ent );
void G_ClientAddDamageIndicatorImpact( game_client_t *client, int damage, const vec3_t basedir );
void G_ClientDamageFeedback( edict_t *ent );
void G_Client_DeadView( edict_t *ent );
void G_PlayerWorldEffects( edict_t *ent );
void G_SetClientEffects( edict_t *ent );
void G_SetClientSound( edict_t *ent );
void G_SetClientFrame( edict_t *ent );
void G_ProjectThirdPersonView( vec3_t vieworg, vec3_t viewangles, edict_t *passent );

//
// g_hud.cpp: heads-up display values and the scoreboard
//
constexpr size_t MAX_SCOREBOARD_STRING = 1024;
extern char scoreboardString[MAX_SCOREBOARD_STRING];
void G_SetClientStats( edict_t *ent );
int G_FindPointedPlayer( edict_t *self );
void G_UpdateScoreBoardMessages( void );
void G_ScoreboardMessage_AddSpectators( void );
const char *G_PlayerStatsMessage( edict_t *ent );
// Replaces double quotes, so the text can stand inside one quoted command argument.
void G_QuoteSafe( char *text );

//
// g_chasecam.cpp: chase camera and spectators
//
void G_EndServerFrames_UpdateChaseCam( void );
void G_EndFrame_UpdateChaseCam( edict_t *ent );
int G_Chase_FindFollowPOV( edict_t *ent );
void G_ChasePlayer( edict_t *ent, const char *name, bool teamonly, int followmode );
void G_ChaseStep( edict_t *ent, int step );
void G_Chase_SetChaseActive( edict_t *ent, bool active );
bool G_Chase_IsValidTarget( edict_t *ent, edict_t *target, bool teamonly );
void G_SpectatorMode( edict_t *ent );
void Cmd_ChaseCam_f( edict_t *ent );
void Cmd_SwitchChaseCamMode_f( edict_t *ent );
void Cmd_Spec_f( edict_t *ent );
void Cmd_ChaseNext_f( edict_t *ent );
void Cmd_ChasePrev_f( edict_t *ent );

//
// Services of the rules, scripts, bots and combat that the players call (declared here for
// the players' files; built in rules/, scripting/, ai/ and players/)
//
// game rules
bool SV_FilterPacket( const char *from );
// game-type scripts
edict_t *G_asCallSelectSpawnPointScript( edict_t *ent );
char *G_asCallScoreboardMessage( unsigned int maxlen );
// bots
void AI_Think( edict_t *self );
void AI_EnemyAdded( edict_t *ent );
void AI_EnemyRemoved( edict_t *ent );
void BOT_Respawn( edict_t *self );
// combat and gibs
extern int meansOfDeath;
void G_FireWeapon( edict_t *ent, int parm );
void ThrowSmallPileOfGibs( edict_t *self, int damage );
void ThrowClientHead( edict_t *self, int damage );
