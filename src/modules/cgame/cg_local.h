// Private state of our client game layer: the engine's table, the media the configstrings name,
// the entities of the last two snapshots, the predicted player, the effects and the messages of
// the heads-up display. Every file of the layer includes this header; nothing else does.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "modules/cgame/cg_public.h"
#include "gameshared/gamedefs/gs_public.h"
#include "gameshared/gamedefs/gs_weapons.h"

extern cgame_imports_t cgi;

void CG_Printf( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
[[noreturn]] void CG_Error( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );

//
// Media (cg_media.cpp, cg_pmodels.cpp)
//

// A player model: three parts joined at their tags and the frames of its animation numbers.
struct cg_pmodel_t {
	char name[MAX_QPATH];
	model_t *parts[PMODEL_PARTS];     // lower, upper, head
	pmodel_animset_t animSet;
	skinfile_t *colorSkin;            // "color": wears the entity's colour; null when the folder has none
};
constexpr int CG_MAX_PMODELS = 8;

// The sounds the events play, by meaning rather than by configstring.
enum cg_sound_e {
	SND_JUMP, SND_DASH, SND_WALLJUMP, SND_FALL, SND_FALLDEATH, SND_JUMPPAD,
	SND_PAIN25, SND_PAIN50, SND_PAIN75, SND_PAIN100, SND_DEATH, SND_GASP, SND_GIB,
	SND_FOOTSTEP1, SND_FOOTSTEP2, SND_FOOTSTEP3, SND_FOOTSTEP4,
	SND_WEAPON_ACTIVATE, SND_WEAPON_DROP, SND_NOAMMO,
	SND_GUNBLADE_SLASH, SND_GUNBLADE_BLAST, SND_MACHINEGUN, SND_RIOTGUN, SND_GRENADELAUNCHER,
	SND_ROCKETLAUNCHER, SND_PLASMAGUN, SND_ELECTROBOLT, SND_INSTAGUN,
	SND_BLADE_HIT, SND_BULLET_HIT, SND_BLAST_HIT, SND_GRENADE_BOUNCE, SND_GRENADE_EXPLOSION,
	SND_ROCKET_EXPLOSION, SND_PLASMA_HIT, SND_BOLT_HIT, SND_INSTA_HIT,
	SND_TELEPORT, SND_RESPAWN, SND_ITEM_RESPAWN, SND_HIT, SND_TALK, SND_QUAD_FIRE,
	SND_TOTAL
};

struct cg_media_t {
	shader_t *white;
	shader_t *explosion, *smoke, *flare, *spark, *blood, *ring, *flash, *shadow;
	shader_t *beamElectro, *beamLaser, *beamInsta;
	shader_t *crosshair;
	shader_t *weaponIcons[WEAP_TOTAL];
	shader_t *ammoIcons[WEAP_TOTAL];
	shader_t *healthIcon, *armorIcon;
	shader_t *itemIcons[GS_MAX_ITEM_TAGS];
	model_t *weaponModels[WEAP_TOTAL];      // in a player's hand
	model_t *viewModels[WEAP_TOTAL];        // in front of the eye
	model_t *gib;
	sfx_s *sounds[SND_TOTAL];
	mufont_t *fontSmall, *fontBig;
};

// What the configstrings name, registered as they arrive.
struct cg_configmedia_t {
	model_t *models[MAX_MODELS];
	int pmodels[MAX_MODELS];                // player model of a "$" name, -1 for other models
	sfx_s *sounds[MAX_SOUNDS];
	shader_t *images[MAX_IMAGES];
	skinfile_t *skins[MAX_SKINFILES];
	cg_pmodel_t pmodelList[CG_MAX_PMODELS];
	int numPmodels;
	char lightStyles[MAX_LIGHTSTYLES][MAX_CONFIGSTRING_CHARS];
};

extern cg_media_t cgm;
extern cg_configmedia_t cgc;

void CG_RegisterMedia( void );
void CG_RegisterConfigString( int index );
// The model of a configstring index, or null; a player model index yields its lower part.
model_t *CG_ModelForIndex( int index );
sfx_s *CG_SoundForIndex( int index );
// A player model by name; a name that does not load falls back to the shipped one. -1 when
// neither loads.
int CG_RegisterPlayerModel( const char *name );
// Reads an animation configuration: rows of first frame, last frame, looping frames and frames
// per second for the animation numbers from 1 on; false with the reason printed on a bad row.
bool CG_ParseAnimationConfig( const char *text, pmodel_animset_t *set, const char *filename );

//
// Entities of the snapshots (cg_snapshot.cpp, cg_entities.cpp)
//

struct cg_entity_t {
	entity_state_t current;
	entity_state_t prev;            // the state in the snapshot before, or current again
	unsigned int serverFrame;       // the newest snapshot that holds it
	bool interpolate;               // prev and current belong to consecutive views of it
	vec3_t origin, angles;          // where it is drawn this frame
	vec3_t velocity;
	pmodel_animstate_t anim;        // players and corpses
	unsigned int flashUntil;        // muzzle flash of a player, real time
	unsigned int nextFootstep;      // server time
	unsigned int trailTime;         // last trail puff of a projectile, server time
	vec3_t trailOrigin;
	vec3_t muzzle;                  // the weapon's muzzle where it was last drawn
	unsigned int muzzleTime;        // real time it was drawn there
};
extern cg_entity_t cg_entities[MAX_EDICTS];

// Brings the entity records up to the new snapshot; true for an entity seen for the first time.
void CG_UpdateEntities( const snapshot_t *frame, const snapshot_t *oldFrame );
// Origins and angles of every entity of the newest snapshot at the frame's fraction.
void CG_InterpolateEntities( void );
// Adds the entities of the newest snapshot to the scene.
void CG_AddEntities( void );
// A model entity where the entity is drawn this frame, turned by its angles.
entity_t CG_ModelEntity( const cg_entity_t *cent, model_t *model );
// The view of a player entity: its position, for sounds and for the player's own view.
bool CG_EntityOrigin( int entNum, vec3_t origin );
// Finds an entity of the newest snapshot; null when it holds none of that number.
const entity_state_t *CG_SnapshotEntity( int entNum );
// How many of a frame's entity states the layer reads: the frame comes from the network or a
// demo, so its count is held to the array whatever it says.
inline int CG_FrameEntityCount( const snapshot_t *frame ) {
	if( !frame || frame->numEntities < 0 )
		return 0;
	return frame->numEntities < MAX_PARSE_ENTITIES ? frame->numEntities : MAX_PARSE_ENTITIES;
}

// Player models (cg_pmodels.cpp)
void CG_ResetPlayerAnimation( cg_entity_t *cent );
void CG_AddPlayerEntity( cg_entity_t *cent );
// An event animation on a player: lower, upper and head numbers, 0 for a part left alone.
void CG_PlayerEventAnimation( int entNum, int lower, int upper );
// The muzzle of a player's weapon in the world, for beams and flashes; false when not drawn.
bool CG_PlayerMuzzle( int entNum, vec3_t muzzle );

//
// Shared game code host (cg_gs_hooks.cpp)
//
void CG_InitGameShared( void );
void CG_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	int ignore, int contentmask );

//
// Prediction (cg_predict.cpp)
//
// Runs the player's commands the server has not acknowledged on the newest player state.
void CG_PredictMovement( void );
// Whether the player state is the player's own and the prediction runs it (then the snapshot's
// copies of the events the prediction plays are not played again).
bool CG_CanPredict( const player_state_t *ps );
// The shared code's event hook: an event of the command the prediction runs, played the first
// time the prediction meets it.
void CG_PredictedEvent( int entNum, int ev, int parm );
// A snapshot's event of the player's own commands up to the executed one: true when the
// prediction played it already (it is matched once), false when the prediction never met it
// (a command the server ran before the player could be predicted, after a respawn say).
bool CG_PredictedEventHeard( int ev, int executed );
// The snapshot's events are taken: the commands up to the executed one bring no more.
void CG_PredictedEventsHeardThrough( int executed );
// A new snapshot arrived: the next prediction compares itself with it.
void CG_PredictionNewSnapshot( void );
void CG_ResetPrediction( void );
// The part of a correction that is still shown, by real time.
void CG_PredictionErrorNow( vec3_t error );

//
// A spectator's mouse buttons (cg_spectator.cpp)
//
// The buttons of the commands finished since the last frame: for a spectator, a new press of
// attack chases a player or steps to the next one, a new press of special while chasing flies
// free again.
void CG_SpectatorInput( void );
void CG_ResetSpectatorInput( void );

//
// Events (cg_events.cpp)
//
void CG_FireEntityEvents( const snapshot_t *frame );
void CG_FirePlayerStateEvents( const player_state_t *ps );
void CG_EntityEvent( const entity_state_t *state, int ev, int parm, bool predicted );
// Events of the player's own entity that the prediction has played already.
bool CG_IsPredictedEvent( int ev );
// The instant shot of a predicted fire event of the player's own weapon (the bolt's and the
// instagun's beams), drawn from the predicted eye along the predicted view; the trail event the
// server sends for it, 0 for a weapon whose shot is not drawn here.
int CG_PredictedShot( const player_state_t *ps, int parm );
void CG_StartSound( sfx_s *sfx, int entNum, int channel, float volume, float attenuation );
void CG_AnnouncerFrame( void );
void CG_ClearAnnouncer( void );

//
// Effects (cg_effects.cpp)
//
enum cg_fx_kind_e { FX_SPRITE, FX_BEAM, FX_MODEL, FX_LIGHT };

void CG_ClearEffects( void );
void CG_Explosion( const vec3_t origin, const vec3_t normal, float radius, const float color[3] );
void CG_ImpactFlare( const vec3_t origin, shader_t *shader, float radius, const float color[4], unsigned int life );
void CG_Beam( const vec3_t from, const vec3_t to, shader_t *shader, float width, const float color[4],
	unsigned int life );
void CG_SmokePuff( const vec3_t origin, float radius, float alpha, unsigned int life );
void CG_Sparks( const vec3_t origin, const vec3_t dir, int count );
void CG_Gibs( const vec3_t origin, int count );
void CG_TimedLight( const vec3_t origin, float intensity, const float color[3], unsigned int life );
// Frame-local beam quads start again with every scene.
void CG_BeginSceneEffects( void );
void CG_AddEffects( void );
// A beam quad between two points, facing the viewer; for lasers held over several frames.
void CG_AddBeamPoly( const vec3_t from, const vec3_t to, float width, shader_t *shader, const uint8_t rgba[4] );

//
// View (cg_view.cpp, cg_vweapon.cpp)
//
void CG_RenderView( float frameTime, float realFrameTime, int realTime, unsigned int serverTime,
	float stereo_separation, unsigned int extrapolationTime );
void CG_AddViewWeapon( void );
void CG_ViewWeaponFired( void );

//
// Heads-up display, messages and scoreboard (cg_hud.cpp, cg_messages.cpp, cg_scoreboard.cpp)
//
void CG_DrawHud( void );
// Notes a drawn frame for the frame rate; the frames per second of the last ones, 0 before two.
void CG_CountFrame( unsigned int realTime );
int CG_FrameRate( void );
// The player entity under the crosshair (the line from the eye meets its box before a wall), 0
// for none.
int CG_PointedPlayer( void );

// Console commands (cg_commands.cpp): +scores, and the game's commands forwarded to the server.
void CG_InitCommands( void );
void CG_ShutdownCommands( void );
void CG_RegisterGameCommand( int index );

// What the heads-up display shows, from the player state and the match state.
struct cg_hudvalues_t {
	bool spectator;             // the player's own team is the spectators, chasing or flying free
	bool inPlay;                // the state is a player's in the match, his own or the chased one's
	int health, armor;
	int weapon;                 // in hand, WEAP_NONE for none
	int ammoStrong, ammoWeak;   // -1 when the weapon's mode takes no ammunition
	int held[WEAP_TOTAL];       // weapons in the inventory, by number
	int numHeld;
	bool showScore;
	int score, alphaScore, betaScore;
	char clock[16];
	const char *stateText;
};
void CG_HudValues( const player_state_t *ps, const game_state_t *state, unsigned int time, cg_hudvalues_t *out );
void CG_ExecuteGameCommands( const snapshot_t *frame );
void CG_GameCommand( const char *text );
void CG_CenterPrint( const char *text );
void CG_AddObituaryLine( const char *text );
void CG_AddChatLine( const char *text );
void CG_DamageIndicator( int dirByte, int amount );
// The obituaries begin at the given height or lower, below what the top right corner shows.
void CG_DrawMessages( int obituaryTop );
void CG_SetScoreboardText( const char *text );

// The scoreboard text: rows "&t team score ping", "&p" with one value per layout column, and
// "&s" / "&w" with pairs of player number and ping; the layout is pairs of "%<kind> <width>".
constexpr int CG_SCB_MAX_VALUES = 32;
constexpr int CG_SCB_MAX_ROWS = 96;
struct cg_scb_column_t {
	char kind;      // 'n' name, 'i' number, 'l' ping, 'p' picture, others a number
	int width;      // at 600 lines of height
};
struct cg_scb_row_t {
	char kind;      // 't', 'p', 's', 'w'
	int numValues;
	int values[CG_SCB_MAX_VALUES];
};
// 0 when the text is not a layout.
int CG_ParseScoreboardLayout( const char *layout, cg_scb_column_t *columns, int maxColumns );
int CG_ParseScoreboard( const char *text, const cg_scb_column_t *columns, int numColumns, cg_scb_row_t *rows,
	int maxRows );
// The intermission's line: who won (the player, another player or a team) and the player's place;
// empty when the rows say nothing of it.
void CG_ScoreboardResult( const cg_scb_row_t *rows, int numRows, const cg_scb_column_t *columns, int numColumns,
	int ownPlayerNum, char *out, size_t size );
void CG_DrawScoreboard( void );
void CG_ClearMessages( void );
// "%i:%02i" of a time in ms counted up or down.
void CG_FormatClock( char *out, size_t size, int64_t msec );
const char *CG_PlayerName( int playerNum );

// The screen's string alignments (0..8), horizontal position first.
enum {
	CG_ALIGN_LEFT_TOP = 0, CG_ALIGN_CENTER_TOP, CG_ALIGN_RIGHT_TOP,
	CG_ALIGN_LEFT_MIDDLE, CG_ALIGN_CENTER_MIDDLE, CG_ALIGN_RIGHT_MIDDLE,
	CG_ALIGN_LEFT_BOTTOM, CG_ALIGN_CENTER_BOTTOM, CG_ALIGN_RIGHT_BOTTOM,
};
constexpr int CG_MAX_PLAYERINFOS = 256;   // player info configstrings

//
// The layer's whole state
//

constexpr unsigned int CG_CORRECTION_MSEC = 100;   // a prediction correction is spread over this
constexpr int CG_CMD_BACKUP = 64;                  // the client's user command ring
constexpr unsigned int CG_INTERRUPTED_MSEC = 1000;  // without a snapshot this long the link is down

struct cg_state_t {
	unsigned int playerNum;
	int vidWidth, vidHeight;
	unsigned int snapFrameTime;
	bool demoPlaying;
	bool worldRegistered;

	const snapshot_t *frame;       // the newest snapshot, in the client's ring
	const snapshot_t *oldFrame;    // the one before it, or null

	unsigned int time;             // server time of the drawn frame, ms
	unsigned int realTime;         // ms
	float frameTime;               // s
	float lerpFrac;                // between oldFrame (0) and frame (1)

	player_state_t predictedPs;    // the player's state drawn this frame
	vec3_t viewOrigin, viewAngles;
	refdef_t view;
	bool scoresHeld;               // +scores

	int damageDir[8];              // damage indicator per screen sector, real time it fades
	unsigned int damageTime;       // real time of the last damage
	int damageAmount;
	unsigned int weaponKickTime;   // real time of the last shot of the view weapon

	// a link that brings no snapshot for CG_INTERRUPTED_MSEC is shown interrupted, and the drawn
	// time holds where it was until the next snapshot
	bool newSnapshot;              // one came since the last drawn frame
	unsigned int snapshotRealTime; // real time of the first frame that drew the newest snapshot
	bool interrupted;
	unsigned int heldTime;         // the server time drawn while interrupted
};
extern cg_state_t cg;

extern cvar_t *cg_predict, *cg_showMiss, *cg_showfps;
extern cvar_t *cg_showHelp;   // the match help text; the Player page of the menu sets it

bool CG_ViewingOwnPlayer( void );
int CG_MatchState( void );
