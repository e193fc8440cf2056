// Bots on the shipped map with its shipped navigation file: the time of one long-range goal
// choice of one bot (the weights, a path cost per candidate goal), and the server CPU of one
// game frame with 8 and 32 bots thinking, moving and fighting. The same frame with 8 bots on
// the benchmark arena of arena_bench.cpp (its first pack, "arena00"), whose navigation file is
// made here the way the node editor makes one: nodes dropped on a grid over its floor, linked
// and saved. With "--write-arena-nav <file>" it writes that file, for a server on the pack.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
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

// The arena of the first pack arena_bench writes, and its entities with the map's name.
constexpr uint32_t kArenaSeed = 1000;
const char *const kArenaName = "arena00";

std::string ReadShippedNav() {
	std::ifstream in( ARDVEX_SOURCE_DIR "/basezvr/navigation/halls.nav", std::ios::binary );
	return std::string( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
}

enum class Map { Halls, Arena };

class BotArena {
public:
	explicit BotArena( int bots, Map map = Map::Halls ) {
		const mapwriter::MapSpec spec = map == Map::Halls ? mapwriter::ShippedMap() : mapwriter::ArenaMap( kArenaSeed );
		const std::string name = map == Map::Halls ? "halls" : kArenaName;
		cms_ = testsupport::NewGameCollisionState();
		Q_strncpyz( cms_->name, ( "maps/" + name + ".bsp" ).c_str(), sizeof( cms_->name ) );
		bytes_ = mapwriter::WriteMap( spec );
		unsigned checksum;
		CM_LoadMapBuffer( cms_, bytes_.data(), bytes_.size(), &checksum );
		fake_.cms = cms_;
		fake_.configstrings[CS_MAXCLIENTS] = std::to_string( kMaxClients );
		const std::string navFile = "navigation/" + name + ".nav";
		fake_.readableFiles[navFile] = map == Map::Halls ? ReadShippedNav() : ArenaNav();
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
		entities_ = map == Map::Halls ? mapwriter::ShippedMapEntities() : spec.entities;
		StartLevel( name );
		for( int i = 0; i < bots; i++ ) {
			BOT_DoSpawnBot();
			edict_t *ent = PLAYERENT( i );
			ent->r.client->connState.team = TEAM_PLAYERS;
			G_ClientRespawn( ent, false );
			if( map == Map::Halls ) {
				VectorSet( ent->s.origin, -448.0f + 128.0f * (float)( i % 8 ), -192.0f + 96.0f * (float)( ( i / 8 ) % 5 ), 26 );
				GClip_LinkEntity( ent );
			}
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

	// The arena's navigation file, made once: a node every 128 units over the floor where a
	// player stands clear, dropped and linked as "savenodes" would.
	static const std::string &ArenaNav() {
		static std::string file;
		if( file.empty() )
			file = MakeArenaNav();
		return file;
	}

private:
	void StartLevel( const std::string &name ) {
		std::vector<char> mapname( name.begin(), name.end() );
		mapname.push_back( 0 );
		std::string entities = entities_;
		ge_->InitLevel( mapname.data(), entities.data(), (int)entities.size(), 0, 0, 0 );
	}

	static std::string MakeArenaNav() {
		testsupport::FakeGameImports fake;
		std::vector<uint8_t> bytes = mapwriter::WriteMap( mapwriter::ArenaMap( kArenaSeed ) );
		cmodel_state_t *cms = testsupport::NewGameCollisionState();
		Q_strncpyz( cms->name, ( std::string( "maps/" ) + kArenaName + ".bsp" ).c_str(), sizeof( cms->name ) );
		unsigned checksum;
		CM_LoadMapBuffer( cms, bytes.data(), bytes.size(), &checksum );
		fake.cms = cms;
		fake.configstrings[CS_MAXCLIENTS] = std::to_string( kMaxClients );
		game_exports_t *ge = GetGameAPI( fake.Table() );
		ge->Init( 1, 50, 15 );
		std::string entities = mapwriter::ArenaMap( kArenaSeed ).entities;
		std::vector<char> mapname( kArenaName, kArenaName + strlen( kArenaName ) + 1 );
		ge->InitLevel( mapname.data(), entities.data(), (int)entities.size(), 0, 0, 0 );

		memset( &nav, 0, sizeof( nav ) );
		memset( nodes, 0, sizeof( nodes ) );
		memset( pLinks, 0, sizeof( pLinks ) );
		const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
		for( float x = -1984; x <= 1984; x += 128 ) {
			for( float y = -1984; y <= 1984; y += 128 ) {
				const vec3_t spot = { x, y, 26 };
				trace_t tr;
				G_Trace( &tr, spot, mins, maxs, spot, nullptr, MASK_PLAYERSOLID );
				if( !tr.startsolid )
					AI_AddNode( spot, 0 );
			}
		}
		nav.editmode = 1;
		AI_LinkNavigationFile( true );
		std::string file;
		if( AI_SavePLKFile( kArenaName ) )
			file = fake.readableFiles[std::string( "navigation/" ) + kArenaName + ".nav"];
		ge->Shutdown();
		CM_Free( cms );
		if( file.empty() )
			fprintf( stderr, "the arena's navigation file was not made\n" );
		return file;
	}

	testsupport::FakeGameImports fake_;
	game_exports_t *ge_ = nullptr;
	cmodel_state_t *cms_ = nullptr;
	std::vector<uint8_t> bytes_;
	std::string entities_;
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

void RunGameFrames( benchmark::State &state, Map map ) {
	BotArena arena( (int)state.range( 0 ), map );
	for( int i = 0; i < 50; i++ )
		arena.GameFrame();
	for( auto _ : state )
		arena.GameFrame();
	state.counters["bots"] = (double)state.range( 0 );
	int travelling = 0;
	for( int i = 0; i < state.range( 0 ); i++ )
		travelling += PLAYERENT( i )->ai.goal_node != -1;
	state.counters["with_goal"] = travelling;   // shows the bots are thinking, not idle
	state.counters["nodes"] = nav.num_nodes;
}

void BM_GameFrameWithBots( benchmark::State &state ) {
	RunGameFrames( state, Map::Halls );
}

void BM_ArenaGameFrameWithBots( benchmark::State &state ) {
	RunGameFrames( state, Map::Arena );
}

BENCHMARK( BM_LongRangeGoalChoice )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_GameFrameWithBots )->Arg( 8 )->Arg( 32 )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_ArenaGameFrameWithBots )->Arg( 8 )->Unit( benchmark::kMicrosecond );

int WriteArenaNav( const char *path ) {
	const std::string &file = BotArena::ArenaNav();
	if( file.empty() )
		return 1;
	FILE *f = fopen( path, "wb" );
	if( !f || fwrite( file.data(), 1, file.size(), f ) != file.size() ) {
		fprintf( stderr, "can't write %s\n", path );
		if( f )
			fclose( f );
		return 1;
	}
	fclose( f );
	return 0;
}

}  // namespace

int main( int argc, char **argv ) {
	if( argc >= 3 && !strcmp( argv[1], "--write-arena-nav" ) )
		return WriteArenaNav( argv[2] );
	benchmark::Initialize( &argc, argv );
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
