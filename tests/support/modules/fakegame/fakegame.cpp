// A stand-in game module for the server's tests: records of its own size that begin with the
// engine's prefixes, a ClientConnect that accepts (unless the name is "reject"), a frame and
// think counter, and console commands "fakegame_report" and "kick".
#include "game/g_public.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Larger than the prefix, as the real game's records are: the server must step by the size
// reported, not by its own idea of the record.
struct fake_edict_t {
	entity_state_t s;
	entity_shared_t r;
	int thinks;
	char pad[200];
};

struct fake_client_t {
	player_state_t ps;
	int32_t ping;
	int32_t reserved;
	int32_t score;
	char pad[64];
};

constexpr int FAKE_MAX_EDICTS = 64;

game_imports_t gi;
game_exports_t ge;
fake_edict_t *edicts;
fake_client_t *clients;
int maxclients;
int numEdicts;
unsigned frames, snapFrames, lastServerTime;
game_state_t gameState;
char lastDisconnect[256] = "none";

void Printf( const char *format, ... ) {
	char text[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( text, sizeof( text ), format, argptr );
	va_end( argptr );
	gi.Print( text );
}

void Locate( void ) {
	gi.LocateEntities( reinterpret_cast<edict_t *>( edicts ), (int)sizeof( fake_edict_t ), numEdicts, FAKE_MAX_EDICTS );
}

int API( void ) {
	return gi.Cvar_Get( "fakegame_api", "46", 0 )->integer;
}

// Everything the tests read back, in one console line.
void Report_f( void ) {
	int thinks = 0;
	for( int i = 1; i <= maxclients; i++ )
		thinks += edicts[i].thinks;
	Printf( "fakegame: frames %u snaps %u thinks %d lastdisconnect \"%s\"\n", frames, snapFrames, thinks, lastDisconnect );
}

void Kick_f( void ) {
	if( gi.Cmd_Argc() != 2 ) {
		Printf( "Usage: kick <id or name>\n" );
		return;
	}
	const int num = atoi( gi.Cmd_Argv( 1 ) );
	if( num < 0 || num >= maxclients || gi.GetClientState( num ) < 2 ) {
		Printf( "No such player\n" );
		return;
	}
	gi.DropClient( reinterpret_cast<edict_t *>( &edicts[num + 1] ), 2, "Kicked" );
}

void Init( unsigned int seed, unsigned int framemsec, int protocol ) {
	maxclients = gi.Cvar_Get( "sv_maxclients", "8", 0 )->integer;
	edicts = (fake_edict_t *)gi.MemAlloc( sizeof( fake_edict_t ) * FAKE_MAX_EDICTS, __FILE__, __LINE__ );
	clients = (fake_client_t *)gi.MemAlloc( sizeof( fake_client_t ) * (size_t)maxclients, __FILE__, __LINE__ );
	numEdicts = maxclients + 1;
	Locate();
	gi.Cmd_AddCommand( "fakegame_report", Report_f );
	gi.Cmd_AddCommand( "kick", Kick_f );
	Printf( "fakegame: init protocol %d snap %u\n", protocol, framemsec );
}

void Shutdown( void ) {
	gi.Cmd_RemoveCommand( "fakegame_report" );
	gi.Cmd_RemoveCommand( "kick" );
	gi.MemFree( clients, __FILE__, __LINE__ );
	gi.MemFree( edicts, __FILE__, __LINE__ );
	gi.Cvar_ForceSet( "nextmap", "map \"test\"" );
}

void InitLevel( char *mapname, char *entities, int entstrlen, unsigned int levelTime, unsigned int serverTime,
	unsigned int realTime ) {
	fake_edict_t *world = &edicts[0];
	world->r.inuse = 1;
	world->s.number = 0;

	// One entity with a model, so a baseline is made for it.
	fake_edict_t *door = &edicts[maxclients + 1];
	memset( door, 0, sizeof( *door ) );
	door->r.inuse = 1;
	door->s.modelindex = gi.ModelIndex( "*1" );
	door->s.origin[0] = 32;
	door->s.origin2[0] = 99;   // left alone by the server's baseline
	numEdicts = maxclients + 2;
	Locate();

	gi.ConfigString( 5, mapname );
	Printf( "fakegame: level %s with %d entity bytes\n", mapname, entstrlen );
}

bool ClientConnect( edict_t *ent, char *userinfo, bool fakeClient, bool tvClient ) {
	fake_edict_t *e = reinterpret_cast<fake_edict_t *>( ent );
	const int num = (int)( e - edicts );
	const char *name = strstr( userinfo, "\\name\\reject" );
	if( name ) {
		// The server sends this reason back in its reject packet.
		strncat( userinfo, "\\rejtype\\1\\rejflag\\0\\rejmsg\\Go away", 511 - strlen( userinfo ) );
		return false;
	}
	memset( e, 0, sizeof( *e ) );
	e->s.number = num;
	e->r.inuse = 1;
	e->r.client = reinterpret_cast<gclient_s *>( &clients[num - 1] );
	if( fakeClient )
		e->r.svflags |= SVF_FAKECLIENT;
	memset( &clients[num - 1], 0, sizeof( clients[0] ) );
	return true;
}

void ClientBegin( edict_t *ent ) {
	Printf( "fakegame: begin %d\n", (int)( reinterpret_cast<fake_edict_t *>( ent ) - edicts ) );
}

void ClientUserinfoChanged( edict_t *ent, char *userinfo ) {
}

bool ClientMultiviewChanged( edict_t *ent, bool multiview ) {
	return true;
}

void ClientDisconnect( edict_t *ent, const char *reason ) {
	fake_edict_t *e = reinterpret_cast<fake_edict_t *>( ent );
	snprintf( lastDisconnect, sizeof( lastDisconnect ), "%s", reason ? reason : "(none)" );
	e->r.inuse = 0;
}

void ClientCommand( edict_t *ent ) {
	Printf( "fakegame: client command %s\n", gi.Cmd_Argv( 0 ) );
}

void ClientThink( edict_t *ent, usercmd_t *cmd, int timeDelta ) {
	fake_edict_t *e = reinterpret_cast<fake_edict_t *>( ent );
	e->thinks++;
	if( e->r.client )
		reinterpret_cast<fake_client_t *>( e->r.client )->score = e->thinks;
}

void RunFrame( unsigned int msec, unsigned int serverTime ) {
	frames++;
	lastServerTime = serverTime;
	for( int i = 0; i < maxclients; i++ )
		gi.ExecuteClientThinks( i );
}

void SnapFrame( void ) {
	snapFrames++;
	// The clients learn the game time from this configstring, once a second.
	static unsigned lastAnnounced;
	if( lastServerTime - lastAnnounced >= 1000 || !lastAnnounced ) {
		lastAnnounced = lastServerTime ? lastServerTime : 1;
		char text[64];
		snprintf( text, sizeof( text ), "time %u", lastServerTime );
		gi.ConfigString( 1824, text );
	}
}

void ClearSnap( void ) {
}

game_state_t *GetGameState( void ) {
	return &gameState;
}

bool AllowDownload( edict_t *ent, const char *requestname, const char *uploadname ) {
	return false;
}

clientRating_t *AddDefaultRating( edict_t *ent, const char *gametype ) {
	return NULL;
}

clientRating_t *AddRating( edict_t *ent, const char *gametype, float rating, float deviation ) {
	return NULL;
}

void RemoveRating( edict_t *ent ) {
}

}  // namespace

GS_CHECK_SHARED_RECORDS( fake_edict_t, fake_client_t );

extern "C" __attribute__( ( visibility( "default" ) ) ) game_exports_t *GetGameAPI( game_imports_t *import ) {
	gi = *import;
	ge.API = API;
	ge.Init = Init;
	ge.Shutdown = Shutdown;
	ge.InitLevel = InitLevel;
	ge.ClientConnect = ClientConnect;
	ge.ClientBegin = ClientBegin;
	ge.ClientUserinfoChanged = ClientUserinfoChanged;
	ge.ClientMultiviewChanged = ClientMultiviewChanged;
	ge.ClientDisconnect = ClientDisconnect;
	ge.ClientCommand = ClientCommand;
	ge.ClientThink = ClientThink;
	ge.RunFrame = RunFrame;
	ge.SnapFrame = SnapFrame;
	ge.ClearSnap = ClearSnap;
	ge.GetGameState = GetGameState;
	ge.AllowDownload = AllowDownload;
	ge.AddDefaultRating = AddDefaultRating;
	ge.AddRating = AddRating;
	ge.RemoveRating = RemoveRating;
	return &ge;
}
