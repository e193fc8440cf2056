// Bots on the shipped map with its shipped navigation file: the time of one long-range goal
// choice of one bot (the weights, a path cost per candidate goal), and the server CPU of one
// game frame with 8 and 32 bots thinking, moving and fighting.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/ai/ai_local.h"
#include "qcommon/collision/cm_local.h"
#include "support/fake_game_imports.h"
#include "support/game_collision_env.h"
#include "support/map_writer.h"

namespace {

constexpr int kMaxClients = 64;
constexpr unsigned kFrameMsec = 16;

class BotArena {
public:
	explicit BotArena( int bots ) {
		cms_ = testsupport::NewShippedMapState( bytes_ );
		fake_.cms = cms_;
		fake_.configstrings[CS_MAXCLIENTS] = std::to_string( kMaxClients );
		std::ifstream in( ARDVEX_SOURCE_DIR "/basezvr/navigation/halls.nav", std::ios::binary );
		fake_.readableFiles["navigation/halls.nav"] =
			std::string( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		fake_.onFakeConnect = [this]( const char *userinfo ) {
			for( int n = 0; n < kMaxClients; n++ ) {
				if( fake_.clientStates[n] )
					continue;
				char info[MAX_INFO_STRING];
				Q_snprintfz( info, sizeof( info ), "%s\\ip\\127.0.0.1\\socket\\loopback", userinfo );
				PLAYERENT( n )->r.svflags |= SVF_FAKECLIENT;
				if( !ge_->ClientConnect( PLAYERENT( n ), info, true, false ) )
					return -1;
				fake_.clientStates[n] = CS_SPAWNED;
				ge_->ClientBegin( PLAYERENT( n ) );
				return n + 1;
			}
			return -1;
		};
		ge_ = GetGameAPI( fake_.Table() );
		ge_->Init( 1, 50, 15 );
		std::string entities = mapwriter::ShippedMapEntities();
		char mapname[] = "halls";
		ge_->InitLevel( mapname, entities.data(), (int)entities.size(), 0, 0, 0 );
		for( int i = 0; i < bots; i++ ) {
			BOT_DoSpawnBot();
			edict_t *ent = PLAYERENT( i );
			ent->r.client->connState.team = TEAM_PLAYERS;
			G_ClientRespawn( ent, false );
			VectorSet( ent->s.origin, -448.0f + 128.0f * (float)( i % 8 ), -192.0f + 96.0f * (float)( ( i / 8 ) % 5 ), 26 );
			GClip_LinkEntity( ent );
		}
		fake_.milliseconds += 6000;   // past the bots' start-up wait
		GameFrame();
	}
	~BotArena() {
		ge_->Shutdown();
		CM_Free( cms_ );
	}
	void GameFrame() {
		serverTime_ += kFrameMsec;
		fake_.milliseconds += kFrameMsec;
		ge_->RunFrame( kFrameMsec, serverTime_ );
	}

private:
	testsupport::FakeGameImports fake_;
	game_exports_t *ge_ = nullptr;
	cmodel_state_t *cms_ = nullptr;
	std::vector<uint8_t> bytes_;
	unsigned serverTime_ = 0;
};

void BM_LongRangeGoalChoice( benchmark::State &state ) {
	BotArena arena( 8 );
	edict_t *bot = PLAYERENT( 0 );
	for( int i = 0; i < nav.num_goalEnts; i++ )
		bot->ai.goalWeights[i] = 0.3f;   // every other player a goal
	for( auto _ : state ) {
		bot->ai.longRangeGoalTimeout = 0;
		AI_PickLongRangeGoal( bot );
	}
	state.counters["goals"] = (double)nav.num_goalEnts;
}

void BM_GameFrameWithBots( benchmark::State &state ) {
	BotArena arena( (int)state.range( 0 ) );
	for( int i = 0; i < 50; i++ )
		arena.GameFrame();
	for( auto _ : state )
		arena.GameFrame();
	state.counters["bots"] = (double)state.range( 0 );
	int travelling = 0;
	for( int i = 0; i < state.range( 0 ); i++ )
		travelling += PLAYERENT( i )->ai.goal_node != -1;
	state.counters["with_goal"] = travelling;   // shows the bots are thinking, not idle
}

BENCHMARK( BM_LongRangeGoalChoice )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_GameFrameWithBots )->Arg( 8 )->Arg( 32 )->Unit( benchmark::kMicrosecond );

}  // namespace

BENCHMARK_MAIN();
