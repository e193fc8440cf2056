// The engine services handed to the game module through its 77-slot import table: printing
// and errors, game commands, configstrings, pure-list registration, visibility, collision,
// memory and client control.
#include "server/server.h"
#include "matchmaker/mm_public.h"

#include <strings.h>


// Wraps engine functions for the game module and gathers them in the table that SV_FillGameImports
// builds. The wrappers check the module's pointers, indices and entity numbers where needed, then
// act on the shared records svs and sv. Pure-list registration counts only while a map loads,
// whereas configstring changes are stored at any time and also sent out once loading is over.
// Collision calls are bound to svs.cms, and memory calls to the pool made in SV_InitGameProgs.
constexpr size_t MAX_GAME_PRINT = MAX_PRINTMSG - 1;

// Copies msg without control characters other than newline and returns the length written. With
// highchars, bytes from 128 up pass unchanged; without it they lose their top bit, so 225 becomes
// 97, 'a'. Text that does not fit is cut off. outsize must be at least 1, since the terminator is
// written even for an empty message.
size_t SV_FilterGamePrint( const char *msg, char *out, size_t outsize, bool highchars ) {
	size_t n = 0;
	for( const unsigned char *p = (const unsigned char *)msg; *p && n + 1 < outsize && n < MAX_GAME_PRINT; p++ ) {
		unsigned char c = *p;
		if( c == '\n' ) {
			out[n++] = (char)c;
		} else if( highchars ) {
			if( c >= 32 )
				out[n++] = (char)c;
		} else if( c == 128 ) {
			out[n++] = '?';
		} else if( c > 128 ) {
			out[n++] = (char)( c & 127 );
		} else if( c >= 32 && c <= 127 ) {
			out[n++] = (char)c;
		}
	}
	out[n] = 0;
	return n;
}

static void PF_dprint( const char *msg ) {
	if( !msg )
		return;
	char copy[MAX_PRINTMSG];
	SV_FilterGamePrint( msg, copy, sizeof( copy ), sv_highchars->integer != 0 );
	// Passed as an argument, so a percent sign in the game's text is not read as a format.
	Com_Printf( "%s", copy );
}

[[noreturn]] static void PF_error( const char *msg ) {
	if( !msg )
		Com_Error( ERR_DROP, "Game Error: unknown error" );
	char copy[MAX_PRINTMSG];
	size_t i;
	// The limit is one below the buffer size, which leaves room for the terminator.
	for( i = 0; msg[i] && i < MAX_GAME_PRINT; i++ )
		copy[i] = (char)( msg[i] & 127 );
	copy[i] = 0;
	Com_Error( ERR_DROP, "Game Error: %s", copy );
}

// A null ent addresses every spawned client. Otherwise the entity number picks the slot, entity 1
// owning slot 0; entity 0, numbers above sv_maxclients and clients not yet spawned are passed over
// silently.
static void PF_GameCmd( edict_t *ent, const char *cmd ) {
	if( !cmd || !cmd[0] || !svs.clients )
		return;

	if( !ent ) {
		for( int i = 0; i < sv_maxclients->integer; i++ ) {
			if( svs.clients[i].state == CS_SPAWNED )
				SV_AddGameCommand( &svs.clients[i], cmd );
		}
		return;
	}

	const int num = SV_NUM_FOR_EDICT( ent );
	if( num < 1 || num > sv_maxclients->integer )
		return;
	client_t *client = &svs.clients[num - 1];
	if( client->state == CS_SPAWNED )
		SV_AddGameCommand( client, cmd );
}

static void PF_ConfigString( int index, const char *val ) {
	if( !val )
		return;
	if( index < 0 || index >= MAX_CONFIGSTRINGS )
		Com_Error( ERR_DROP, "configstring: bad index %i", index );
	// The lowest indices belong to the server, so the module gets a warning and the old value
	// stays.
	if( index < SERVER_PROTECTED_CONFIGSTRINGS ) {
		Com_Printf( "WARNING: 'PF_Configstring', configstring %i is server protected\n", index );
		return;
	}

	const size_t len = strlen( val );
	// Too long a value is not refused: after this warning it goes on, and the stored copy is cut
	// to MAX_CONFIGSTRING_CHARS - 1 characters.
	if( len >= MAX_CONFIGSTRING_CHARS )
		Com_Printf( "WARNING: 'PF_Configstring', configstring %i overflowed (%i)\n", index, (int)len );
	if( !COM_ValidateConfigstring( val ) ) {
		Com_Printf( "WARNING: 'PF_Configstring' invalid configstring %i: %s\n", index, val );
		return;
	}

	char *stored = sv.configstrings[index];
	// Compares only as many characters as can be stored, so setting the same value again causes no
	// traffic.
	if( !strncmp( stored, val, MAX_CONFIGSTRING_CHARS - 1 ) )
		return;

	Q_strncpyz( stored, val, MAX_CONFIGSTRING_CHARS );
	// While the map loads, storing the value is enough; from then on a change must also go out as
	// a command.
	if( sv.state != SERVERSTATE_LOADING )
		SV_SendServerCommand( NULL, "cs %i \"%s\"", index, val );
}

static const char *PF_GetConfigString( int index ) {
	if( index < 0 || index >= MAX_CONFIGSTRINGS )
		return NULL;
	return sv.configstrings[index];
}

// SV_SpawnServer enters the loading state just before it rebuilds the pure list and calls
// InitLevel, so names the module registers after the map is running are ignored.
static bool SV_PureNameAllowed( const char *name ) {
	return sv.state == SERVERSTATE_LOADING && name && name[0] && strlen( name ) < MAX_QPATH;
}

// A name without extension stands for the first file that exists with one of the extensions.
static void SV_AddPureFileWithExtension( const char *name, const char *const *extensions, int count ) {
	const char *filename = name;
	const char *present = COM_FileExtension( name );   // null without one
	// A name that already has an extension is added as it stands, with no look at whether the file
	// exists. Without one, a name that matches no file adds nothing.
	if( !present || !present[0] ) {
		const char *extension = FS_FirstExtension( name, const_cast<const char **>( extensions ), count );
		if( !extension )
			return;
		filename = va( "%s%s", name, extension );
	}
	SV_AddPureFile( filename );
}

static void SV_AddPureShader( const char *name ) {
	// The prefix is 16 characters long and compared without regard to case, so everything below
	// that folder stays off the list.
	if( !name || !name[0] || strlen( name ) >= MAX_QPATH || !strncasecmp( name, "textures/common/", 16 ) )
		return;

	SV_AddPureFileWithExtension( name, IMAGE_EXTENSIONS, NUM_IMAGE_EXTENSIONS );
}

static void SV_AddPureBSP( void ) {
	SV_AddPureFile( sv.configstrings[CS_WORLDMODEL] );
	// There is no count to ask for: the first null name marks the end of the map's shader
	// references.
	for( int i = 0;; i++ ) {
		const char *shader = CM_ShaderrefName( svs.cms, i );
		if( !shader )
			break;
		SV_AddPureShader( shader );
	}
}

static void PF_PureSound( const char *name ) {
	if( !SV_PureNameAllowed( name ) )
		return;
	SV_AddPureFileWithExtension( name, SOUND_EXTENSIONS, NUM_SOUND_EXTENSIONS );
}

static void PF_PureModel( const char *name ) {
	if( !SV_PureNameAllowed( name ) )
		return;
	// A leading star names an inline model, which is part of the map file. "*0", the world itself,
	// adds the map and its shaders; "*3" needs no entry of its own.
	if( name[0] == '*' ) {
		if( !strcmp( name, "*0" ) )
			SV_AddPureBSP();
		return;
	}
	SV_AddPureFile( name );
}

// A point outside every cluster has no bit in any row.
static bool PF_inPVS( const vec3_t p1, const vec3_t p2 ) {
	const int leafnum1 = CM_PointLeafnum( svs.cms, p1 );
	const int cluster1 = CM_LeafCluster( svs.cms, leafnum1 );
	const int area1 = CM_LeafArea( svs.cms, leafnum1 );
	const int leafnum2 = CM_PointLeafnum( svs.cms, p2 );
	const int cluster2 = CM_LeafCluster( svs.cms, leafnum2 );
	const int area2 = CM_LeafArea( svs.cms, leafnum2 );

	// cluster2 indexes the row directly below, so it must be in range first: -1 would read the
	// byte before the row.
	if( cluster2 < 0 || cluster2 >= CM_NumClusters( svs.cms ) )
		return false;
	const uint8_t *row = CM_ClusterPVS( svs.cms, cluster1 );
	// Each cluster takes one bit, eight to a byte: cluster 13 is bit 5 of byte 1.
	if( !row || !( row[cluster2 >> 3] & ( 1 << ( cluster2 & 7 ) ) ) )
		return false;
	// Potential visibility is fixed in the map, while area connections change with
	// PF_CM_SetAreaPortalState, so both must agree.
	return CM_AreasConnected( svs.cms, area1, area2 );
}

// This wrapper and those down to PF_CM_LeafArea read svs.cms at each call, so the table need not
// change when a new collision state is made. SV_InitGame creates that state only after the
// module's Init has returned; until then svs.cms is null.
static int PF_CM_NumInlineModels( void ) {
	return CM_NumInlineModels( svs.cms );
}

static cmodel_t *PF_CM_InlineModel( int num ) {
	return CM_InlineModel( svs.cms, num );
}

static int PF_CM_TransformedPointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin, const vec3_t angles ) {
	return CM_TransformedPointContents( svs.cms, p, cmodel, origin, angles );
}

static void PF_CM_TransformedBoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
	CM_TransformedBoxTrace( svs.cms, tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
}

static void PF_CM_RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	CM_RoundUpToHullSize( svs.cms, mins, maxs, cmodel );
}

static void PF_CM_InlineModelBounds( cmodel_t *cmodel, vec3_t mins, vec3_t maxs ) {
	CM_InlineModelBounds( svs.cms, cmodel, mins, maxs );
}

static cmodel_t *PF_CM_ModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return CM_ModelForBBox( svs.cms, mins, maxs );
}

static cmodel_t *PF_CM_OctagonModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return CM_OctagonModelForBBox( svs.cms, mins, maxs );
}

static void PF_CM_SetAreaPortalState( int area, int otherarea, bool open ) {
	CM_SetAreaPortalState( svs.cms, area, otherarea, open );
}

static bool PF_CM_AreasConnected( int area1, int area2 ) {
	return CM_AreasConnected( svs.cms, area1, area2 );
}

static int PF_CM_BoxLeafnums( const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *topnode ) {
	return CM_BoxLeafnums( svs.cms, mins, maxs, list, listsize, topnode );
}

static int PF_CM_LeafCluster( int leafnum ) {
	return CM_LeafCluster( svs.cms, leafnum );
}

static int PF_CM_LeafArea( int leafnum ) {
	return CM_LeafArea( svs.cms, leafnum );
}

// Memory comes from the game's own pool, so whatever the module has not freed goes when
// SV_ShutdownGameProgs frees the pool.
static void *PF_MemAlloc( size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( SV_GameProgsPool(), size, MEMPOOL_GAMEPROGS, 0, filename, fileline );
}

static void PF_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, MEMPOOL_GAMEPROGS, 0, filename, fileline );
}

// Maps the entity to a slot as PF_GameCmd does, but does not ask for a spawned client, so one that
// is still connecting can be dropped too.
static void PF_DropClient( edict_t *ent, int type, const char *message ) {
	if( !ent || !svs.clients )
		return;
	const int num = SV_NUM_FOR_EDICT( ent );
	if( num < 1 || num > sv_maxclients->integer )
		return;
	client_t *drop = &svs.clients[num - 1];
	// The message is an argument to "%s" and not the format itself; without a message the format
	// is null.
	if( message )
		SV_DropClient( drop, type, "%s", message );
	else
		SV_DropClient( drop, type, NULL );
}

// Takes a slot index counted from 0, not an entity number: the client of entity 5 is asked for as
// 4. A result of -1 means there is no such slot or no slots are allocated.
static int PF_GetClientState( int numClient ) {
	if( numClient < 0 || numClient >= sv_maxclients->integer || !svs.clients )
		return -1;
	return svs.clients[numClient].state;
}

static stat_query_api_t *PF_GetStatQueryAPI( void ) {
	return StatQuery_GetAPI();
}

// SV_InitGameProgs calls this before it loads the module. Clearing the table first leaves null in
// any slot that gets no assignment here.
void SV_FillGameImports( game_imports_t *gi ) {
	memset( gi, 0, sizeof( *gi ) );

	gi->Print = PF_dprint;
	gi->Error = PF_error;
	gi->GameCmd = PF_GameCmd;
	gi->ConfigString = PF_ConfigString;
	gi->GetConfigString = PF_GetConfigString;
	gi->PureSound = PF_PureSound;
	gi->PureModel = PF_PureModel;
	gi->ModelIndex = SV_ModelIndex;
	gi->SoundIndex = SV_SoundIndex;
	gi->ImageIndex = SV_ImageIndex;
	gi->SkinIndex = SV_SkinIndex;
	gi->Milliseconds = Sys_Milliseconds;
	gi->inPVS = PF_inPVS;

	gi->CM_NumInlineModels = PF_CM_NumInlineModels;
	gi->CM_InlineModel = PF_CM_InlineModel;
	gi->CM_TransformedPointContents = PF_CM_TransformedPointContents;
	gi->CM_TransformedBoxTrace = PF_CM_TransformedBoxTrace;
	gi->CM_RoundUpToHullSize = PF_CM_RoundUpToHullSize;
	gi->CM_InlineModelBounds = PF_CM_InlineModelBounds;
	gi->CM_ModelForBBox = PF_CM_ModelForBBox;
	gi->CM_OctagonModelForBBox = PF_CM_OctagonModelForBBox;
	gi->CM_SetAreaPortalState = PF_CM_SetAreaPortalState;
	gi->CM_AreasConnected = PF_CM_AreasConnected;
	gi->CM_BoxLeafnums = PF_CM_BoxLeafnums;
	gi->CM_LeafCluster = PF_CM_LeafCluster;
	gi->CM_LeafArea = PF_CM_LeafArea;

	gi->MemAlloc = PF_MemAlloc;
	gi->MemFree = PF_MemFree;

	// From here on most slots point straight at engine functions, so a change to one of their
	// signatures must be matched in game_imports_t.
	gi->Dynvar_Create = Dynvar_Create;
	gi->Dynvar_Destroy = Dynvar_Destroy;
	gi->Dynvar_Lookup = Dynvar_Lookup;
	gi->Dynvar_GetName = Dynvar_GetName;
	gi->Dynvar_GetValue = Dynvar_GetValue;
	gi->Dynvar_SetValue = Dynvar_SetValue;
	gi->Dynvar_AddListener = Dynvar_AddListener;
	gi->Dynvar_RemoveListener = Dynvar_RemoveListener;

	gi->Cvar_Get = Cvar_Get;
	gi->Cvar_Set = Cvar_Set;
	gi->Cvar_SetValue = Cvar_SetValue;
	gi->Cvar_ForceSet = Cvar_ForceSet;
	gi->Cvar_Value = Cvar_Value;
	gi->Cvar_String = Cvar_String;

	gi->Cmd_Argc = Cmd_Argc;
	gi->Cmd_Argv = Cmd_Argv;
	gi->Cmd_Args = Cmd_Args;
	gi->Cmd_AddCommand = Cmd_AddCommand;
	gi->Cmd_RemoveCommand = Cmd_RemoveCommand;

	gi->FS_FOpenFile = FS_FOpenFile;
	gi->FS_Read = FS_Read;
	gi->FS_Write = FS_Write;
	gi->FS_Print = FS_Print;
	gi->FS_Tell = FS_Tell;
	gi->FS_Seek = FS_Seek;
	gi->FS_Eof = FS_Eof;
	gi->FS_Flush = FS_Flush;
	gi->FS_FCloseFile = FS_FCloseFile;
	gi->FS_RemoveFile = FS_RemoveFile;
	gi->FS_GetFileList = FS_GetFileList;
	gi->FS_FirstExtension = FS_FirstExtension;
	gi->FS_MoveFile = FS_MoveFile;
	gi->FS_IsUrl = FS_IsUrl;
	// Slot and function differ in name here, as they do for Cmd_ExecuteText and FakeClientConnect
	// below.
	gi->FS_FileMTime = FS_BaseFileMTime;
	gi->FS_RemoveDirectory = FS_RemoveDirectory;

	gi->ML_Update = ML_Update;
	gi->ML_GetMapByNum = ML_GetMapByNum;
	gi->ML_FilenameExists = ML_FilenameExists;

	gi->Cmd_ExecuteText = Cbuf_ExecuteText;
	gi->Cbuf_Execute = Cbuf_Execute;

	gi->FakeClientConnect = SVC_FakeConnect;
	gi->DropClient = PF_DropClient;
	gi->GetClientState = PF_GetClientState;
	gi->ExecuteClientThinks = SV_ExecuteClientThinks;
	// The module has to call this before its Init returns: SV_InitGame then checks sv.gi and ties
	// each client slot to an entity. SV_SpawnServer carries the values over to every new map.
	gi->LocateEntities = SV_LocateEntities;

	gi->asGetAngelExport = Com_asGetAngelExport;
	gi->GetStatQueryAPI = PF_GetStatQueryAPI;
	gi->MM_SendQuery = SV_MM_SendQuery;
	gi->MM_GameState = SV_MM_GameState;
}
