// A stand-in game module for the server's tests: records of its own size that begin with the
// engine's prefixes, a ClientConnect that accepts (unless the name is "reject"), a frame and
// think counter, and console commands "fakegame_report" and "kick". With "fakegame_movers" set
// it moves that many entities every snapshot frame, by a rule the snapshot tests check, and
// sends every client the game command "fg <snapshot frame>". With "fakegame_levelerror" set its
// level start fails with a game error.
#include "game/g_public.h"
#include "fakegame_movers.h"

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

constexpr int FAKE_MAX_EDICTS = 320;

game_imports_t gi;
game_exports_t ge;
fake_edict_t *edicts;
fake_client_t *clients;
int maxclients;
int numEdicts;
int firstMover, numMovers;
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

static void IndexEach( const char *cvarName, int ( *index )( const char *name ) ) {
	char names[256];
	snprintf( names, sizeof( names ), "%s", gi.Cvar_Get( cvarName, "", 0 )->string );
	char *rest = names;
	while( char *name = strtok_r( rest, " ", &rest ) )
		index( name );
}

void InitLevel( char *mapname, char *entities, int entstrlen, unsigned int levelTime, unsigned int serverTime,
	unsigned int realTime ) {
	// An error raised inside the module while the engine waits on it unwinds through its frames.
	if( gi.Cvar_Get( "fakegame_levelerror", "0", 0 )->integer )
		gi.Error( "fakegame: the level refuses to start" );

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
	// The models and sounds the level uses, as a test names them (separated by spaces).
	IndexEach( "fakegame_models", gi.ModelIndex );
	IndexEach( "fakegame_sounds", gi.SoundIndex );

	numMovers = gi.Cvar_Get( "fakegame_movers", "0", 0 )->integer;
	if( numMovers < 0 || numEdicts + numMovers + 2 > FAKE_MAX_EDICTS )
		numMovers = 0;
	firstMover = numEdicts;
	for( int k = 0; numMovers && k < numMovers + 2; k++ ) {
		fake_edict_t *e = &edicts[firstMover + k];
		memset( e, 0, sizeof( *e ) );
		e->s.number = firstMover + k;
		e->r.inuse = 1;
		e->s.modelindex = 1;
		e->s.origin[0] = fakegame::MoverX( k );
		e->s.origin[1] = fakegame::MoverY( k );
		e->s.origin[2] = 40;
		e->r.num_clusters = -1;   // seen through the whole tree
		// Two more entities must never reach a client: a hidden one and one in the east room
		// behind the closed portal.
		e->r.areanum2 = -1;
		if( k == numMovers )
			e->r.svflags = SVF_NOCLIENT;
		if( k == numMovers + 1 ) {
			e->s.origin[0] = 256;
			e->r.areanum = 1;
		}
	}
	if( numMovers )
		numEdicts += numMovers + 2;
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

// The clients stand in the west room and report who they are; movers follow their rule.
void MoveForSnapshot( void ) {
	gameState.longstats[0] = (int32_t)snapFrames;
	if( numMovers ) {
		// One game command per snapshot frame, to every spawned client.
		char text[32];
		snprintf( text, sizeof( text ), "fg %u", snapFrames );
		gi.GameCmd( NULL, text );
	}
	for( int k = 0; k < numMovers; k++ ) {
		fake_edict_t *e = &edicts[firstMover + k];
		e->s.frame = fakegame::MoverFrame( snapFrames );
		e->s.origin[2] = fakegame::MoverZ( snapFrames );
		e->s.light = fakegame::MoverNoise( k, snapFrames, 1 );
		e->s.counterNum = fakegame::MoverNoise( k, snapFrames, 2 );
	}
	for( int i = 1; i <= maxclients; i++ ) {
		fake_edict_t *e = &edicts[i];
		if( !e->r.inuse || !e->r.client )
			continue;
		e->s.origin[0] = -256;
		e->s.origin[2] = 40;
		e->r.num_clusters = -1;
		e->r.areanum2 = -1;
		player_state_t *ps = &reinterpret_cast<fake_client_t *>( e->r.client )->ps;
		ps->POVnum = (uint32_t)i;
		ps->playerNum = (uint32_t)( i - 1 );
		ps->stats[0] = (int16_t)( snapFrames & 0x7fff );
		ps->pmove.origin[0] = e->s.origin[0];
		ps->pmove.origin[2] = e->s.origin[2];
	}
}

void SnapFrame( void ) {
	snapFrames++;
	MoveForSnapshot();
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
