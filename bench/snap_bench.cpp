// Server CPU of one snapshot frame (building, writing, compressing and sending every client's
// frame) for 8, 32 and 64 clients that all see 256 moving entities, and the bytes each client
// is sent per second at the default 20 frames a second; with and without compression.
// With "--digest" it prints a digest of every message of 200 frames for 8 and 64 clients, with
// and without compression, for comparing two builds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "server/sv_snap.h"
#include "qcommon/collision/cm_local.h"
#include "support/map_writer.h"
#include "support/modules/module_test_env.h"

namespace {

constexpr int kMaxClients = 64;
constexpr int kMovers = 256;
constexpr int kEdicts = 1 + kMaxClients + kMovers;
constexpr int kAckLatency = 2;      // frames between sending a frame and its acknowledgement
constexpr int kFramesPerSecond = 20;

struct BenchEdict {
	entity_state_t s;
	entity_shared_t r;
	char gamefields[200];
};

struct BenchClient {
	player_state_t ps;
	int32_t ping, reserved, score;
};

// The server state of one benchmark: a room map, the entity and client arrays, and sockets.
class World {
public:
	World() {
		env_.Start();
		SV_Init();
		CM_Init();
		NET_Init();
		Netchan_Init();
		static game_exports_t exports;
		exports.GetGameState = []() { return &gameState_; };
		ge = &exports;

		map_ = mapwriter::WriteMap( mapwriter::RoomMap() );
		svs.cms = CM_New( nullptr );
		Q_strncpyz( svs.cms->name, "maps/bench.bsp", sizeof( svs.cms->name ) );
		unsigned checksum;
		CM_LoadMapBuffer( svs.cms, map_.data(), map_.size(), &checksum );

		netadr_t loopback;
		NET_InitAddress( &loopback, NETADDR_LOOPBACK );
		NET_OpenSocket( &socket_, SOCKET_LOOPBACK, &loopback, true );

		svs.clients = new client_t[kMaxClients]();
		ring_.reset( new entity_state_t[kMaxClients * MAX_SNAP_ENTITIES_PER_CLIENT]() );
		svs.client_entities.entities = ring_.get();
		svs.client_entities.num_entities = kMaxClients * MAX_SNAP_ENTITIES_PER_CLIENT;
		sv.state = SERVERSTATE_RUNNING;
		Cvar_ForceSet( "sv_maxclients", std::to_string( kMaxClients ).c_str() );
		SV_LocateEntities( reinterpret_cast<edict_t *>( edicts_ ), (int)sizeof( BenchEdict ), kEdicts, kEdicts );
		for( int n = 0; n < kEdicts; n++ )
			Place( n );
	}

	// Client slots 0..count-1 in the game, sending into a sink address.
	void UseClients( int count ) {
		Cvar_ForceSet( "sv_maxclients", std::to_string( count ).c_str() );
		sv.gi.max_clients = count;
		netadr_t sink;
		NET_InitAddress( &sink, NETADDR_NOTRANSMIT );
		for( int i = 0; i < kMaxClients; i++ ) {
			client_t *cl = &svs.clients[i];
			SNAP_FreeClientFrames( cl );
			memset( cl, 0, sizeof( *cl ) );
			cl->edict = reinterpret_cast<edict_t *>( &edicts_[i + 1] );
			cl->lastframe = -1;
			if( i >= count )
				continue;
			cl->state = CS_SPAWNED;
			Netchan_Setup( &cl->netchan, &socket_, &sink, (uint16_t)i );
		}
	}

	// One snapshot frame: the game moves everything, then every client's frame is sent; each
	// message's bytes go through digest when given.
	size_t Frame( uint64_t *digest = nullptr ) {
		sv.framenum++;
		svs.gametime += 1000 / kFramesPerSecond;
		for( int n = 1; n < kEdicts; n++ )
			Move( n );
		gameState_.longstats[0] = (int32_t)sv.framenum;
		size_t bytes = 0;
		for( int i = 0; i < sv_maxclients->integer; i++ ) {
			client_t *cl = &svs.clients[i];
			if( sv.framenum > (unsigned)kAckLatency )
				cl->lastframe = (int)( sv.framenum - kAckLatency );
			SV_InitClientMessage( cl, &tmpMessage, nullptr, 0 );
			SV_AddReliableCommandsToMessage( cl, &tmpMessage );
			SV_BuildClientFrameSnap( cl );
			SV_WriteFrameSnapToClient( cl, &tmpMessage );
			SV_SendMessageToClient( cl, &tmpMessage );
			for( size_t b = 0; digest && b < tmpMessage.cursize; b++ )
				*digest = ( *digest ^ tmpMessage.data[b] ) * 1099511628211ull;
			while( cl->netchan.unsentFragments )
				Netchan_TransmitNextFragment( &cl->netchan );
			bytes += tmpMessage.cursize;
		}
		return bytes;
	}

private:
	void Place( int n ) {
		BenchEdict *e = &edicts_[n];
		e->s.number = n;
		e->r.inuse = n > 0;
		e->r.num_clusters = -1;
		e->r.areanum2 = -1;
		e->s.origin[0] = -480.0f + (float)( n % 16 ) * 28.0f;
		e->s.origin[1] = -240.0f + (float)( n / 16 ) * 22.0f;
		e->s.origin[2] = 40;
		e->s.modelindex = 1 + n % 50;
		e->s.solid = 0x101010;
		if( n >= 1 && n <= kMaxClients ) {
			e->r.client = reinterpret_cast<gclient_s *>( &clients_[n - 1] );
			clients_[n - 1].ps.POVnum = (uint32_t)n;
			clients_[n - 1].ps.viewheight = 20;
		}
	}

	// Every entity walks a little, turns and animates; players also change their view.
	void Move( int n ) {
		BenchEdict *e = &edicts_[n];
		const float phase = (float)( ( sv.framenum + (unsigned)n ) % 64 );
		e->s.origin[0] += phase < 32 ? 1.5f : -1.5f;
		e->s.origin[2] = 40 + phase * 0.5f;
		e->s.angles[1] = (float)( ( sv.framenum * 3 + (unsigned)n ) % 360 );
		e->s.frame = (int32_t)( sv.framenum % 40 );
		e->s.events[0] = sv.framenum % 25 == (unsigned)n % 25 ? 3 : 0;
		if( n >= 1 && n <= kMaxClients ) {
			player_state_t *ps = &clients_[n - 1].ps;
			VectorCopy( e->s.origin, ps->pmove.origin );
			ps->pmove.velocity[0] = phase < 32 ? 30.0f : -30.0f;
			ps->viewangles[1] = e->s.angles[1];
			ps->stats[3] = (int16_t)( sv.framenum % 100 );
		}
	}

	testsupport::ModuleTestEnv env_;
	std::vector<uint8_t> map_;
	socket_t socket_ = {};
	std::unique_ptr<entity_state_t[]> ring_;
	BenchEdict edicts_[kEdicts] = {};
	BenchClient clients_[kMaxClients] = {};
	static game_state_t gameState_;
};

game_state_t World::gameState_;

World &TheWorld() {
	static World *world = new World();
	return *world;
}

void BM_SnapshotFrame( benchmark::State &state ) {
	World &world = TheWorld();
	const int clients = (int)state.range( 0 );
	Cvar_ForceSet( "sv_compresspackets", state.range( 1 ) ? "1" : "0" );
	world.UseClients( clients );
	for( int i = 0; i < 40; i++ )   // past the first whole frames
		world.Frame();

	size_t bytes = 0, frames = 0;
	for( auto _ : state ) {
		bytes += world.Frame();
		frames++;
	}
	state.counters["bytes_per_client_per_s"] = benchmark::Counter(
		(double)bytes / (double)frames / clients * kFramesPerSecond );
	state.counters["time_per_client_frame"] = benchmark::Counter( (double)frames * clients,
		benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000 );
}

int PrintDigest() {
	World &world = TheWorld();
	for( int clients : { 8, 64 } ) {
		for( const char *compress : { "1", "0" } ) {
			Cvar_ForceSet( "sv_compresspackets", compress );
			world.UseClients( clients );
			uint64_t digest = 14695981039346656037ull;
			for( int i = 0; i < 200; i++ )
				world.Frame( &digest );
			printf( "%d clients, compression %s: %016llx\n", clients, compress, (unsigned long long)digest );
		}
	}
	return 0;
}

}  // namespace

// Arguments: clients, and whether messages are compressed (the server's default).
BENCHMARK( BM_SnapshotFrame )->ArgsProduct( { { 8, 32, 64 }, { 1, 0 } } )->Unit( benchmark::kMicrosecond );

int main( int argc, char **argv ) {
	if( argc >= 2 && !strcmp( argv[1], "--digest" ) )
		return PrintDigest();
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
