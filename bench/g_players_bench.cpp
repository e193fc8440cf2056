// Server CPU of the game module with 8, 32 and 64 players running about the shipped map: one
// game frame (every player's commands through the shared movement and weapon step, then the
// world) and one snapshot frame (view, HUD values and entity states of every player).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/g_local.h"
#include "qcommon/collision/cm_local.h"
#include "support/fake_game_imports.h"
#include "support/game_collision_env.h"
#include "support/map_writer.h"

namespace {

constexpr int kMaxClients = 64;
constexpr unsigned kFrameMsec = 16;
constexpr int kCommandsPerFrame = 2;   // a 125 Hz client against a 62 Hz server

// The game module started on the shipped map with its first `players` slots playing.
class Arena {
public:
	explicit Arena( int players ) : players_( players ) {
		cms_ = testsupport::NewShippedMapState( bytes_ );
		fake_.cms = cms_;
		fake_.configstrings[CS_MAXCLIENTS] = std::to_string( kMaxClients );
		fake_.onExecuteClientThinks = [this]( int n ) { RunCommands( n ); };

		ge_ = GetGameAPI( fake_.Table() );
		ge_->Init( 1, 50, 15 );
		std::string entities = mapwriter::ShippedMapEntities();
		char mapname[] = "halls";
		ge_->InitLevel( mapname, entities.data(), (int)entities.size(), 0, 0, 0 );

		for( int n = 0; n < players_; n++ ) {
			char userinfo[MAX_INFO_STRING];
			Q_snprintfz( userinfo, sizeof( userinfo ), "\\ip\\127.0.0.1:%d\\socket\\udp\\name\\bench%d", 27000 + n, n );
			edict_t *ent = PLAYERENT( n );
			ge_->ClientConnect( ent, userinfo, false, false );
			fake_.clientStates[n] = CS_SPAWNED;
			ge_->ClientBegin( ent );
			ent->r.client->connState.team = TEAM_PLAYERS;
			G_ClientRespawn( ent, false );
			// spread over both halls on an 8 x 8 grid, as a match spreads them
			VectorSet( ent->s.origin, -448.0f + 128.0f * (float)( n % 8 ), -224.0f + 64.0f * (float)( n / 8 ), 24 );
			GClip_LinkEntity( ent );
		}
	}
	~Arena() {
		ge_->Shutdown();
		CM_Free( cms_ );
	}

	void GameFrame() {
		serverTime_ += kFrameMsec;
		ge_->RunFrame( kFrameMsec, serverTime_ );
	}
	void SnapFrame() {
		ge_->SnapFrame();
		ge_->ClearSnap();
		fake_.gameCommands.clear();
	}

private:
	// Each player runs forward, strafes and turns on its own beat, jumping now and then.
	void RunCommands( int n ) {
		edict_t *ent = PLAYERENT( n );
		for( int i = 0; i < kCommandsPerFrame; i++ ) {
			usercmd_t cmd = {};
			const unsigned t = serverTime_ + (unsigned)i * ( kFrameMsec / kCommandsPerFrame );
			cmd.msec = kFrameMsec / kCommandsPerFrame;
			cmd.serverTime = t;
			cmd.forwardfrac = 1;
			cmd.sidefrac = ( ( t / 700 + n ) & 1 ) ? 0.5f : -0.5f;
			cmd.upfrac = ( ( t / 450 + n ) % 5 ) == 0 ? 1.0f : 0.0f;
			cmd.forwardmove = (int16_t)( cmd.msec * cmd.forwardfrac );
			cmd.sidemove = (int16_t)( cmd.msec * cmd.sidefrac );
			cmd.upmove = (int16_t)( cmd.msec * cmd.upfrac );
			cmd.angles[YAW] = (int16_t)( ( t * 7 + (unsigned)n * 4096 ) & 0xffff );
			ge_->ClientThink( ent, &cmd, -50 );
		}
	}

	testsupport::FakeGameImports fake_;
	game_exports_t *ge_ = nullptr;
	cmodel_state_t *cms_ = nullptr;
	std::vector<uint8_t> bytes_;
	const int players_;
	unsigned serverTime_ = 0;
};

void BM_GameFrame( benchmark::State &state ) {
	Arena arena( (int)state.range( 0 ) );
	for( int i = 0; i < 50; i++ )
		arena.GameFrame();   // spread the players out first
	for( auto _ : state )
		arena.GameFrame();
	state.SetItemsProcessed( state.iterations() );
	state.counters["players"] = (double)state.range( 0 );
}

void BM_SnapFrame( benchmark::State &state ) {
	Arena arena( (int)state.range( 0 ) );
	for( int i = 0; i < 50; i++ )
		arena.GameFrame();
	for( auto _ : state ) {
		state.PauseTiming();
		arena.GameFrame();
		state.ResumeTiming();
		arena.SnapFrame();
	}
	state.SetItemsProcessed( state.iterations() );
	state.counters["players"] = (double)state.range( 0 );
}

BENCHMARK( BM_GameFrame )->Arg( 8 )->Arg( 32 )->Arg( 64 )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_SnapFrame )->Arg( 8 )->Arg( 32 )->Arg( 64 )->Unit( benchmark::kMicrosecond );

}  // namespace

BENCHMARK_MAIN();
