// The function tables between the server and the game module, and the game module's entry.
// Both deliverables include this header; the records both sides read are in q_comref.h. It is the
// whole boundary: the server calls the game only through game_exports_t, the game calls the
// engine only through game_imports_t.
#pragma once

#include "gameshared/q_shared.h"
#include "gameshared/q_comref.h"
#include "gameshared/q_collision.h"
#include "qcommon/cvar.h"
#include "qcommon/cmd.h"
#include "qcommon/dynvar.h"
#include "qcommon/fs/files.h"
#include "qcommon/maplist.h"
#include "qcommon/modules.h"

// The two sides meet in one call: the server passes a filled game_imports_t to GetGameAPI and gets
// back a game_exports_t, and from then on each calls the other through plain function pointers.
// Since the sides are built separately, a slot is found by its position alone, so both must be
// compiled with the same order and the same signatures. Entities and clients cross as pointers to
// records of which the engine knows just the leading part. The assertions at the end stop the
// build when a table's length and its slot count disagree.
constexpr int GAME_API_VERSION = 46;

// The engine's view of the game's records: the prefixes it reads. The game module defines
// its own, longer records with the same names (and checks them with GS_CHECK_SHARED_RECORDS).
#ifndef GAME_MODULE
struct edict_s : edict_prefix_t {};
// Deriving without adding a member makes the engine's type exactly the prefix. A pointer to the
// game's longer record can then be read through it as long as that record begins with the same
// fields, but sizeof gives the prefix's size here, not the game's.
struct gclient_s : game_client_prefix_t {};
#endif
// In the game module this line is the first mention of edict_s in this header, so the type is
// still incomplete. That is enough, because the tables below use it through pointers.
typedef struct edict_s edict_t;
typedef struct gclient_s game_client_t;

// These types cross the boundary as pointers, so their names are enough and neither side needs the
// other's definitions.
struct cmodel_t;
struct stat_query_api_t;
struct stat_query_t;
struct rating_t;
typedef rating_t clientRating_t;

// What the engine hands the game module; the module copies it whole and calls nothing else.
// Slot order is fixed: the comments give the slot numbers.
struct game_imports_t {
	// Takes finished text with no format arguments; G_Printf does the formatting on the module's
	// side.
	void ( *Print )( const char *msg );                                   // 0
	// Callers count on not coming back: after its G_Error, G_MaxEntities would go on to clamp to a
	// range that has no valid value.
	void ( *Error )( const char *msg );                                   // 1, does not return
	void ( *GameCmd )( edict_t *ent, const char *cmd );                   // 2
	// The number is a base plus an index where a kind of string has many entries:
	// G_PrecacheWeapondef sends the text of weapon 3 to base + 3, with separate bases for weak and
	// strong fire.
	void ( *ConfigString )( int num, const char *string );                // 3
	const char *( *GetConfigString )( int num );                          // 4
	// G_PureSound takes the leading '*' off player sounds before it calls this, so "*pain" arrives
	// as "pain".
	void ( *PureSound )( const char *name );                              // 5
	void ( *PureModel )( const char *name );                              // 6
	int ( *ModelIndex )( const char *name );                              // 7
	int ( *SoundIndex )( const char *name );                              // 8
	int ( *ImageIndex )( const char *name );                              // 9
	int ( *SkinIndex )( const char *name );                               // 10
	unsigned int ( *Milliseconds )( void );                               // 11
	bool ( *inPVS )( const vec3_t p1, const vec3_t p2 );                 // 12

	int ( *CM_NumInlineModels )( void );                                  // 13
	cmodel_t *( *CM_InlineModel )( int num );                             // 14
	int ( *CM_TransformedPointContents )( const vec3_t p, cmodel_t *cmodel,
		const vec3_t origin, const vec3_t angles );                       // 15
	// The result comes back through tr, which the caller provides.
	void ( *CM_TransformedBoxTrace )( trace_t *tr, const vec3_t start, const vec3_t end,
		const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, int brushmask,
		const vec3_t origin, const vec3_t angles );                       // 16
	// Unlike in the trace above, mins and maxs are not const: they are rewritten in place, so a
	// caller that still needs the old bounds must keep a copy.
	void ( *CM_RoundUpToHullSize )( vec3_t mins, vec3_t maxs, cmodel_t *cmodel );  // 17
	void ( *CM_InlineModelBounds )( cmodel_t *cmodel, vec3_t mins, vec3_t maxs );  // 18
	cmodel_t *( *CM_ModelForBBox )( const vec3_t mins, const vec3_t maxs );          // 19
	cmodel_t *( *CM_OctagonModelForBBox )( const vec3_t mins, const vec3_t maxs );   // 20
	void ( *CM_SetAreaPortalState )( int area, int otherarea, bool open );           // 21
	bool ( *CM_AreasConnected )( int area1, int area2 );                             // 22
	// The caller provides list and says in listsize how many numbers fit. The leaf numbers are
	// what the next two slots take.
	int ( *CM_BoxLeafnums )( const vec3_t mins, const vec3_t maxs, int *list,
		int listsize, int *topnode );                                     // 23
	int ( *CM_LeafCluster )( int leafnum );                               // 24
	int ( *CM_LeafArea )( int leafnum );                                  // 25

	// The file name and line are those of the calling code. Memory from here goes back through
	// MemFree, not through the module's own free.
	void *( *MemAlloc )( size_t size, const char *filename, int fileline );   // 26
	void ( *MemFree )( void *data, const char *filename, int fileline );      // 27

	// decltype takes the pointer type from the engine's declaration, so a changed signature
	// changes the slot with it. The leading :: is needed because the member has the function's own
	// name. Default arguments do not pass through a pointer, so calls made through these slots
	// must give every argument.
	decltype( &::Dynvar_Create ) Dynvar_Create;                             // 28
	decltype( &::Dynvar_Destroy ) Dynvar_Destroy;                           // 29
	decltype( &::Dynvar_Lookup ) Dynvar_Lookup;                             // 30
	decltype( &::Dynvar_GetName ) Dynvar_GetName;                           // 31
	decltype( &::Dynvar_GetValue ) Dynvar_GetValue;                         // 32
	decltype( &::Dynvar_SetValue ) Dynvar_SetValue;                         // 33
	decltype( &::Dynvar_AddListener ) Dynvar_AddListener;                   // 34
	decltype( &::Dynvar_RemoveListener ) Dynvar_RemoveListener;             // 35

	decltype( &::Cvar_Get ) Cvar_Get;                                       // 36
	decltype( &::Cvar_Set ) Cvar_Set;                                       // 37
	decltype( &::Cvar_SetValue ) Cvar_SetValue;                             // 38
	decltype( &::Cvar_ForceSet ) Cvar_ForceSet;                             // 39
	decltype( &::Cvar_Value ) Cvar_Value;                                   // 40
	decltype( &::Cvar_String ) Cvar_String;                                 // 41

	decltype( &::Cmd_Argc ) Cmd_Argc;                                       // 42
	decltype( &::Cmd_Argv ) Cmd_Argv;                                       // 43
	decltype( &::Cmd_Args ) Cmd_Args;                                       // 44
	decltype( &::Cmd_AddCommand ) Cmd_AddCommand;                           // 45
	// Commands registered by the module have their handlers in its code, so they must be removed
	// before it is unloaded; G_Shutdown does this through G_RemoveCommands.
	decltype( &::Cmd_RemoveCommand ) Cmd_RemoveCommand;                     // 46

	decltype( &::FS_FOpenFile ) FS_FOpenFile;                               // 47
	decltype( &::FS_Read ) FS_Read;                                         // 48
	decltype( &::FS_Write ) FS_Write;                                       // 49
	decltype( &::FS_Print ) FS_Print;                                       // 50
	decltype( &::FS_Tell ) FS_Tell;                                         // 51
	decltype( &::FS_Seek ) FS_Seek;                                         // 52
	decltype( &::FS_Eof ) FS_Eof;                                           // 53
	decltype( &::FS_Flush ) FS_Flush;                                       // 54
	decltype( &::FS_FCloseFile ) FS_FCloseFile;                             // 55
	decltype( &::FS_RemoveFile ) FS_RemoveFile;                             // 56
	// G_AllocCreateNamesList shows both uses: with a null buffer it returns the number of matches,
	// otherwise it packs zero-terminated names one after another from index start and returns how
	// many it wrote. A result of 0 before the end is taken as a name too long for the buffer.
	decltype( &::FS_GetFileList ) FS_GetFileList;                           // 57
	decltype( &::FS_FirstExtension ) FS_FirstExtension;                     // 58
	decltype( &::FS_MoveFile ) FS_MoveFile;                                 // 59
	decltype( &::FS_IsUrl ) FS_IsUrl;                                       // 60
	// The slot's name differs from the engine function's; this does no harm, as the position and
	// the type are what count.
	decltype( &::FS_BaseFileMTime ) FS_FileMTime;                           // 61
	decltype( &::FS_RemoveDirectory ) FS_RemoveDirectory;                   // 62

	decltype( &::ML_Update ) ML_Update;                                     // 63
	decltype( &::ML_GetMapByNum ) ML_GetMapByNum;                           // 64
	decltype( &::ML_FilenameExists ) ML_FilenameExists;                     // 65

	decltype( &::Cbuf_ExecuteText ) Cmd_ExecuteText;                        // 66
	decltype( &::Cbuf_Execute ) Cbuf_Execute;                               // 67

	// Connects a bot: its entity number, or -1 when refused.
	int ( *FakeClientConnect )( const char *fakeUserinfo, const char *fakeSocketType,
		const char *fakeIP );                                             // 68
	void ( *DropClient )( edict_t *ent, int type, const char *message );  // 69
	// Takes a client number, not an entity number: G_AnnouncerHears converts with PLAYERNUM first,
	// then compares the result with CS_SPAWNED.
	int ( *GetClientState )( int numClient );                             // 70
	void ( *ExecuteClientThinks )( int clientNum );                       // 71
	// The engine must step by edict_size bytes, since its own edict_t is shorter: entity n starts
	// n * edict_size bytes after edicts.
	void ( *LocateEntities )( edict_t *edicts, int edict_size, int num_edicts, int max_edicts );  // 72

	decltype( &::Com_asGetAngelExport ) asGetAngelExport;                   // 73
	stat_query_api_t *( *GetStatQueryAPI )( void );                       // 74
	void ( *MM_SendQuery )( stat_query_t *query );                        // 75
	void ( *MM_GameState )( bool gameon );                                // 76
};

// What the game module hands back; slot order is fixed as numbered.
struct game_exports_t {
	// The module's function returns a constant and touches no state, so it can be called before
	// Init.
	int ( *API )( void );                                                 // 0
	// Must come before the level and client calls, because it allocates the entity and client
	// arrays. framemsec becomes the starting value of both frame times.
	void ( *Init )( unsigned int seed, unsigned int framemsec, int protocol );   // 1
	// Frees those arrays and zeroes the game's state, so Init has to run again before any other
	// use.
	void ( *Shutdown )( void );                                           // 2
	void ( *InitLevel )( char *mapname, char *entities, int entstrlen, unsigned int levelTime,
		unsigned int serverTime, unsigned int realTime );                 // 3
	bool ( *ClientConnect )( edict_t *ent, char *userinfo, bool fakeClient, bool tvClient );  // 4
	void ( *ClientBegin )( edict_t *ent );                                // 5
	void ( *ClientUserinfoChanged )( edict_t *ent, char *userinfo );      // 6
	bool ( *ClientMultiviewChanged )( edict_t *ent, bool multiview );     // 7
	void ( *ClientDisconnect )( edict_t *ent, const char *reason );       // 8
	void ( *ClientCommand )( edict_t *ent );                              // 9
	void ( *ClientThink )( edict_t *ent, usercmd_t *cmd, int timeDelta ); // 10
	void ( *RunFrame )( unsigned int msec, unsigned int serverTime );     // 11
	void ( *SnapFrame )( void );                                          // 12
	void ( *ClearSnap )( void );                                          // 13
	game_state_t *( *GetGameState )( void );                              // 14
	bool ( *AllowDownload )( edict_t *ent, const char *requestname, const char *uploadname );  // 15
	void ( *MM_Setup )( const char *gametype, int scorelimit, float timelimit, bool falldamage );  // 16
	void ( *MM_Reset )( void );                                           // 17
	clientRating_t *( *AddDefaultRating )( edict_t *ent, const char *gametype );   // 18
	clientRating_t *( *AddRating )( edict_t *ent, const char *gametype, float rating,
		float deviation );                                                // 19
	void ( *RemoveRating )( edict_t *ent );                               // 20
};

// One more than the last slot number, 76. A new slot goes at the end, with this count raised, so
// that the existing positions stay as they are.
constexpr int GAME_IMPORT_SLOTS = 77;
constexpr int GAME_EXPORT_SLOTS = 21;
// Holds as long as each member is one pointer: with 8-byte pointers the table is 77 * 8 = 616
// bytes. It catches an added or lost slot, but not two slots that changed places.
static_assert( sizeof( game_imports_t ) == GAME_IMPORT_SLOTS * sizeof( void * ), "77 import slots" );
// Likewise 21 * 8 = 168 bytes; a 22nd function without a new count would make 176 and stop the
// build.
static_assert( sizeof( game_exports_t ) == GAME_EXPORT_SLOTS * sizeof( void * ), "21 export slots" );

// The module's only entry symbol.
extern "C" game_exports_t *GetGameAPI( game_imports_t *import );
