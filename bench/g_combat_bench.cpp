// Server CPU of combat on the shipped map: one explosion among 8, 32 and 64 players (the search,
// the capsule fractions, the reach traces and the damage), and one frame of a moving platform
// while 64 to 1000 other entities stand in the level (the pusher's linear scan).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/g_local.h"
#include "qcommon/collision/cm_local.h"
#include "support/fake_game_imports.h"
#include "support/game_collision_env.h"
#include "support/map_writer.h"

namespace {

constexpr int kMaxClients = 64;

// The game module started on the shipped map, without players.
class Level {
public:
	Level() {
		cms_ = testsupport::NewShippedMapState( bytes_ );
		fake_.cms = cms_;
		fake_.configstrings[CS_MAXCLIENTS] = std::to_string( kMaxClients );
		fake_.SetCvar( "sv_maxentities", "1024" );
		ge_ = GetGameAPI( fake_.Table() );
		ge_->Init( 1, 50, 15 );
		std::string entities = mapwriter::ShippedMapEntities();
		char mapname[] = "halls";
		ge_->InitLevel( mapname, entities.data(), (int)entities.size(), 0, 0, 0 );
	}
	~Level() {
		ge_->Shutdown();
		CM_Free( cms_ );
	}

	// Player slot n as a standing, damageable box.
	edict_t *Player( int n, float x, float y ) {
		edict_t *p = PLAYERENT( n );
		p->r.inuse = 1;
		p->r.client = &game.clients[n];
		p->s.type = ET_PLAYER;
		p->s.team = TEAM_PLAYERS;
		p->r.solid = SOLID_YES;
		p->moveType = MOVETYPE_PLAYER;
		p->takeDamage = DAMAGE_AIM;
		p->mass = 200;
		VectorSet( p->s.origin, x, y, 24 );
		VectorCopy( playerbox_stand_mins, p->r.mins );
		VectorCopy( playerbox_stand_maxs, p->r.maxs );
		GClip_LinkEntity( p );
		return p;
	}

private:
	testsupport::FakeGameImports fake_;
	game_exports_t *ge_ = nullptr;
	cmodel_state_t *cms_ = nullptr;
	std::vector<uint8_t> bytes_;
};

void BM_RadiusDamage( benchmark::State &state ) {
	Level level_;
	const int players = (int)state.range( 0 );
	std::vector<edict_t *> targets;
	// crowded around the explosion in the west hall, in rows of 8 players 40 units apart
	const int rows = ( players + 7 ) / 8;
	for( int n = 0; n < players; n++ )
		targets.push_back(
			level_.Player( n, -300.0f + 40.0f * (float)( n % 8 - 4 ), 40.0f * (float)( n / 8 - rows / 2 ) ) );
	edict_t *rocket = G_Spawn();
	rocket->s.type = ET_ROCKET;
	VectorSet( rocket->s.origin, -300, 0, 40 );
	rocket->projectileMaxDamage = 75;
	rocket->projectileMinDamage = 8;
	rocket->projectileMaxKnockback = 100;
	rocket->projectileMinKnockback = 8;
	rocket->projectileStun = 1250;
	rocket->projectileSplashRadius = 125;
	for( auto _ : state ) {
		state.PauseTiming();
		for( edict_t *t : targets ) {
			t->health = 1000;
			t->deadflag = 0;
			VectorClear( t->velocity );
		}
		state.ResumeTiming();
		G_RadiusDamage( rocket, nullptr, nullptr, nullptr, MOD_ROCKET_SPLASH_S );
	}
	state.SetItemsProcessed( state.iterations() );
	state.counters["players"] = (double)players;
}

void BM_PusherFrame( benchmark::State &state ) {
	Level level_;
	const int others = (int)state.range( 0 );
	const vec3_t mins = { -8, -8, -8 }, maxs = { 8, 8, 8 };
	// small props spread over the east hall, away from the platform
	for( int n = 0; n < others; n++ ) {
		edict_t *e = G_Spawn();
		e->r.solid = SOLID_YES;
		e->moveType = MOVETYPE_TOSS;
		VectorSet( e->s.origin, 40.0f + 14.0f * (float)( n % 32 ), -240.0f + 15.0f * (float)( n / 32 % 32 ), 9 );
		VectorCopy( mins, e->r.mins );
		VectorCopy( maxs, e->r.maxs );
		GClip_LinkEntity( e );
	}
	edict_t *plat = G_Spawn();
	plat->r.solid = SOLID_YES;
	plat->moveType = MOVETYPE_PUSH;
	VectorSet( plat->s.origin, -300, 0, 24 );
	VectorSet( plat->r.mins, -64, -64, -8 );
	VectorSet( plat->r.maxs, 64, 64, 8 );
	GClip_LinkEntity( plat );
	float speed = 100;
	int frames = 0;
	for( auto _ : state ) {
		if( ++frames % 20 == 0 )
			speed = -speed;   // up and down within the hall
		VectorSet( plat->velocity, 0, 0, speed );
		SV_Physics_Pusher( plat );
	}
	state.SetItemsProcessed( state.iterations() );
	state.counters["entities"] = (double)game.numentities;
}

BENCHMARK( BM_RadiusDamage )->Arg( 8 )->Arg( 32 )->Arg( 64 )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_PusherFrame )->Arg( 64 )->Arg( 256 )->Arg( 900 )->Unit( benchmark::kMicrosecond );

}  // namespace

BENCHMARK_MAIN();
