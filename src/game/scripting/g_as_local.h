// Game-type scripting: the script host (loading a game type's scripts, the engine it runs in,
// shutdown and garbage collection), the calls into scripts, and the script API's tables.
// Included by the files of game/scripting/ only; the rules, the world, the players and the bots
// call the G_asCall* entry points through the declarations in their own headers and g_local.h.
#pragma once

#include "game/g_local.h"
#include "modules/vornix/angel_api.h"

// The script part of the game type: the engine it runs in and its entry points (null: absent).
struct gametype_script_t {
	int asEngineHandle = -1;    // -1 without a script
	int asEngineIsGeneric = 0;  // the engine can call natives only through the generic convention
	angel_funcid_t initFunc = nullptr, spawnFunc = nullptr, matchStateStartedFunc = nullptr,
		matchStateFinishedFunc = nullptr, thinkRulesFunc = nullptr, playerRespawnFunc = nullptr, scoreEventFunc = nullptr,
		scoreboardMessageFunc = nullptr, selectSpawnPointFunc = nullptr, clientCommandFunc = nullptr,
		botStatusFunc = nullptr, shutdownFunc = nullptr;
};
extern gametype_script_t g_gametypeScript;
extern angel_exports_t *angelExport;
extern angel_funcid_t asEntityCallThinkFuncPtr, asEntityCallTouchFuncPtr, asEntityCallUseFuncPtr,
	asEntityCallStopFuncPtr, asEntityCallPainFuncPtr, asEntityCallDieFuncPtr;

// loading and the host
bool G_asLoadGametypeScript( const char *gametypeName );
bool G_asInitializeGametypeScript( const char *sectionList, const char *gametypeName );
char *G_LoadScriptSection( const char *sectionList, int sectionNum );
void G_ResetGametypeScriptData( void );
void G_asShutdownGametypeScript( void );
void G_asGarbageCollect( bool force );
// Parses a descriptor's text: the section names in order; false (with a message) when malformed.
int G_asCountScriptSections( const char *sectionList );

// calls into the script
int G_asExecutionErrorReport( int engineHandle, int contextHandle, int error );
void G_asCallLevelSpawnScript( void );
void G_asCallMatchStateStartedScript( void );
bool G_asCallMatchStateFinishedScript( int incomingMatchState );
void G_asCallThinkRulesScript( void );
void G_asCallPlayerRespawnScript( edict_t *ent, int old_team, int new_team );
void G_asCallScoreEventScript( game_client_t *client, const char *score_event, const char *args );
char *G_asCallScoreboardMessage( unsigned int maxlen );
edict_t *G_asCallSelectSpawnPointScript( edict_t *ent );
bool G_asCallGameCommandScript( game_client_t *client, const char *cmd, const char *args, int argc );
bool G_asCallBotStatusScript( edict_t *ent );
void G_asCallShutdownScript( void );
bool G_asCallMapEntitySpawnScript( const char *classname, edict_t *ent );
void G_asClearEntityBehavoirs( edict_t *ent );
void G_asResetEntityBehavoirs( edict_t *ent );
void G_asReleaseEntityBehavoirs( edict_t *ent );

// the script API
void G_InitializeGameModuleSyntax( int engineHandle );
void G_asDumpAPI_f( void );
bool G_asDumpAPIToFile( const char *path );

// Handles the script passes in: a record of the game's arrays, or null (with a script exception).
edict_t *G_asCheckedEntity( edict_t *ent );
game_client_t *G_asCheckedClient( game_client_t *client );

// The game's own spawn point choice, which the script's may leave to.
edict_t *SelectDeathmatchSpawnPoint( edict_t *ent );
