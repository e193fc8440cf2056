// The module's entry: the export table handed to the server, start-up and shutdown, and the
// module's print and error routines.
#include <strings.h>

#include "game/g_traps.h"

// Start-up takes two steps: GetGameAPI stores the engine's table and returns the module's own,
// then G_Init sets the timing values and builds the entity and client arrays, sized by
// sv_maxentities and gs.maxclients. Both arrays hang on game, which the rest of the module reads,
// and G_LocateEntities tells the engine where the entities lie. G_Shutdown saves what must outlive
// the module, releases the services, then the arrays, and zeroes game last.
game_locals_t game;
level_locals_t level;
spawn_temp_t st;
game_imports_t GAME_IMPORT;

static game_exports_t globals;

static int G_API( void ) {
	return GAME_MODULE_API_VERSION;
}

void G_Printf( const char *format, ... ) {
	// Text that does not fit in 1024 bytes with its closing zero is cut off.
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	trap_Print( msg );
}

void G_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	trap_Error( msg );
}

// The counts go by value, so the engine learns of a changed game.numentities only through another
// call.
void G_LocateEntities( void ) {
	trap_LocateEntities( game.edicts, (int)sizeof( edict_t ), game.numentities, game.maxentities );
}

// sv_maxentities is latched and read here only; the engine's arrays bound it.
static int G_MaxEntities( void ) {
	int maxentities = sv_maxentities->integer;
	const int least = gs.maxclients + 1;
	if( least > G_MAX_ENTITIES )
		G_Error( "%i clients need more than the %i entities the engine holds\n", gs.maxclients, G_MAX_ENTITIES );
	// With 8 clients least is 9: a cvar of 4 becomes 9, and one above G_MAX_ENTITIES becomes
	// G_MAX_ENTITIES.
	if( maxentities < least || maxentities > G_MAX_ENTITIES ) {
		const int clamped = maxentities < least ? least : G_MAX_ENTITIES;
		G_Printf( "WARNING: sv_maxentities %i is out of range, using %i\n", maxentities, clamped );
		maxentities = clamped;
	}
	return maxentities;
}

static void G_AllocateArrays( void ) {
	game.maxentities = G_MaxEntities();
	game.edicts = (edict_t *)G_Malloc( (size_t)game.maxentities * sizeof( edict_t ) );
	game.clients = (game_client_t *)G_Malloc( (size_t)gs.maxclients * sizeof( game_client_t ) );
	game.reportList = nullptr;
	game.numentities = gs.maxclients + 1;
	G_LocateEntities();
}

void G_Init( unsigned int seed, unsigned int framemsec, int protocol ) {
	G_Printf( "==== G_Init ====\n" );
	srand( seed );

	G_InitGameShared();
	SV_ReadIPList();

	game.snapFrameTime = framemsec;
	game.frametime = framemsec;
	game.protocol = protocol;
	game.levelSpawnCount = 0;

	// G_AllocateArrays reads sv_maxentities through its pointer, so the cvars are registered
	// first.
	G_RegisterGameCvars();
	G_AllocateArrays();

	G_AddServerCommands();
	G_LoadFiredefsFromDisk();
	GS_InitWeapons();
}

void G_Shutdown( void ) {
	G_Printf( "==== G_Shutdown ====\n" );

	G_asCallShutdownScript();
	G_asShutdownGametypeScript();
	SV_WriteIPList();

	trap_Cvar_ForceSet( "nextmap", va( "map \"%s\"", G_SelectNextMapName() ) );
	G_FreeMapRotation();

	BOT_RemoveBot( "all" );
	G_RemoveCommands();
	G_FreeCallvotes();
	G_FreeUserStringBuffer();
	GClip_FreeCollisionHistory();
	G_LevelFreePool();

	if( game.edicts ) {
		// Entities still in use are released one by one while the block that holds them is still
		// there.
		for( int i = 0; i < game.numentities; i++ ) {
			if( game.edicts[i].r.inuse )
				G_FreeEdict( &game.edicts[i] );
		}
		G_Free( game.edicts );
	}
	if( game.clients )
		G_Free( game.clients );
	// Clears the pointers too, so that nothing in game refers to the freed arrays.
	memset( &game, 0, sizeof( game ) );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) game_exports_t *GetGameAPI( game_imports_t *import ) {
	// Copied before anything else, because printing, allocation and errors all reach the engine
	// through this table.
	GAME_IMPORT = *import;

	globals.API = G_API;
	globals.Init = G_Init;
	globals.Shutdown = G_Shutdown;
	globals.InitLevel = G_InitLevel;
	globals.ClientConnect = ClientConnect;
	globals.ClientBegin = ClientBegin;
	globals.ClientUserinfoChanged = ClientUserinfoChanged;
	globals.ClientMultiviewChanged = ClientMultiviewChanged;
	globals.ClientDisconnect = ClientDisconnect;
	globals.ClientCommand = ClientCommand;
	globals.ClientThink = ClientThink;
	globals.RunFrame = G_RunFrame;
	globals.SnapFrame = G_SnapFrame;
	globals.ClearSnap = G_ClearSnap;
	globals.GetGameState = G_GetGameState;
	globals.AllowDownload = G_AllowDownload;
	globals.MM_Setup = G_MM_Setup;
	globals.MM_Reset = G_MM_Reset;
	globals.AddDefaultRating = G_AddDefaultRating;
	globals.AddRating = G_AddRating;
	globals.RemoveRating = G_RemoveRating;
	return &globals;
}
