// The server's unit-test environment: the engine core and the server's cvars started, client
// slots and a game entity array of the test's own, and a game export table whose calls are
// recorded, so that server functions run without a module, sockets or a map.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/server.h"
#include "support/modules/module_test_env.h"

namespace testsupport {

// An entity record larger than the engine's prefix, as a real game's is.
struct SvTestEdict {
	entity_state_t s;
	entity_shared_t r;
	char gamefields[100];
};

struct SvTestGameClient {
	player_state_t ps;
	int32_t ping;
	int32_t reserved;
	int32_t score;
};

struct SvTestThink {
	int entity;
	unsigned serverTimeStamp;
	unsigned msec;
	int16_t forwardmove;
	int timeDelta;
	int16_t sidemove, upmove;
};

// What the fake exports were called with.
struct SvGameCalls {
	std::vector<SvTestThink> thinks;
	std::vector<unsigned> runFrames;
	int snapFrames = 0;
	int disconnects = 0;
	int userinfoChanges = 0;
};

inline SvGameCalls &SvCalls() {
	static SvGameCalls calls;
	return calls;
}

class SvUnitEnv {
public:
	static constexpr int kClients = 4;
	static constexpr int kEdicts = 16;

	// prepare, when given, writes files into the install folder before the file system starts.
	explicit SvUnitEnv( const std::function<void( const std::string &install )> &prepare = nullptr ) {
		if( prepare )
			prepare( env_.Install() );
		env_.Start();
		SV_Init();
		SvCalls() = SvGameCalls();

		static game_exports_t exports;
		memset( &exports, 0, sizeof( exports ) );
		exports.ClientThink = []( edict_t *ent, usercmd_t *cmd, int timeDelta ) {
			SvCalls().thinks.push_back( { SV_NUM_FOR_EDICT( ent ), cmd->serverTimeStamp, cmd->msec, cmd->forwardmove,
				timeDelta, cmd->sidemove, cmd->upmove } );
		};
		exports.RunFrame = []( unsigned msec, unsigned ) { SvCalls().runFrames.push_back( msec ); };
		exports.SnapFrame = []() { SvCalls().snapFrames++; };
		exports.ClientDisconnect = []( edict_t *, const char * ) { SvCalls().disconnects++; };
		exports.ClientUserinfoChanged = []( edict_t *, char * ) { SvCalls().userinfoChanges++; };
		exports.RemoveRating = []( edict_t * ) {};
		exports.ClientCommand = []( edict_t * ) {};
		exports.ClientConnect = []( edict_t *, char *userinfo, bool, bool ) {
			return strstr( userinfo, "\\name\\reject" ) == nullptr;
		};
		exports.ClientBegin = []( edict_t * ) {};
		exports.ClientMultiviewChanged = []( edict_t *, bool ) { return true; };
		exports.AddDefaultRating = []( edict_t *, const char * ) { return (clientRating_t *)nullptr; };
		ge = &exports;

		Cvar_ForceSet( "sv_maxclients", std::to_string( kClients ).c_str() );
		svs.clients = new client_t[kClients]();
		memset( edicts_, 0, sizeof( edicts_ ) );
		memset( gameClients_, 0, sizeof( gameClients_ ) );
		SV_LocateEntities( reinterpret_cast<edict_t *>( edicts_ ), (int)sizeof( SvTestEdict ), kEdicts, kEdicts );
		for( int i = 0; i < kClients; i++ ) {
			svs.clients[i].edict = SV_EDICT_NUM( i + 1 );
			edicts_[i + 1].r.client = reinterpret_cast<gclient_s *>( &gameClients_[i] );
			edicts_[i + 1].r.inuse = 1;
		}
		sv.state = SERVERSTATE_RUNNING;

		static bool netStarted;
		if( !netStarted ) {
			NET_Init();
			netStarted = true;
		}
		netadr_t loopback;
		NET_InitAddress( &loopback, NETADDR_LOOPBACK );
		NET_OpenSocket( &socket_, SOCKET_LOOPBACK, &loopback, true );
	}

	~SvUnitEnv() {
		NET_CloseSocket( &socket_ );
		delete[] svs.clients;
		memset( &svs, 0, sizeof( svs ) );
		memset( &sv, 0, sizeof( sv ) );
		ge = nullptr;
		SV_Shutdown( "test over" );
	}

	// A slot with a client in the given state; what it is sent goes into the loopback socket.
	client_t *Client( int i, sv_client_state_t state = CS_SPAWNED ) {
		client_t *cl = &svs.clients[i];
		cl->state = state;
		SV_ClientResetCommandBuffers( cl );
		netadr_t loopback;
		NET_InitAddress( &loopback, NETADDR_LOOPBACK );
		Netchan_Setup( &cl->netchan, &socket_, &loopback, (uint16_t)( 100 + i ) );
		Q_strncpyz( cl->name, ( "player" + std::to_string( i ) ).c_str(), sizeof( cl->name ) );
		return cl;
	}

	SvTestEdict *Edict( int n ) { return &edicts_[n]; }
	const socket_t *Socket() const { return &socket_; }

private:
	ModuleTestEnv env_;
	socket_t socket_ = {};
	SvTestEdict edicts_[kEdicts];
	SvTestGameClient gameClients_[kClients];
};

}  // namespace testsupport
