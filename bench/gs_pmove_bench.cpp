// Player moves per second on the movement fixture world: 16 ms commands of players running,
// climbing a step, strafe-jumping in the air, swimming and flying as spectators.
#include <benchmark/benchmark.h>

#include "support/fake_movement_host.h"

using namespace testsupport;
using namespace testsupport::movement_world;

namespace {

FakeMovementHost &Host() {
	static FakeMovementHost *host = [] {
		FakeMovementHost *h = new FakeMovementHost;
		AddMovementWorld( *h );
		h->SetMatchFlags( MATCHFLAG_FALL_DAMAGE );
		return h;
	}();
	return *host;
}

struct Scenario {
	vec3_t start;
	int type;
	usercmd_t cmd;
	int commands;   // commands before the player is put back at the start
};

void RunScenario( benchmark::State &state, const Scenario &s ) {
	FakeMovementHost &host = Host();
	player_state_t ps = FakeStandingPlayer( s.start );
	ps.pmove.pm_type = s.type;
	int n = 0;
	for( auto _ : state ) {
		if( n++ == s.commands ) {
			n = 1;
			ps = FakeStandingPlayer( s.start );
			ps.pmove.pm_type = s.type;
		}
		// only the moves count: the recorded calls are cleared as they come
		host.touchCalls.clear();
		host.events.clear();
		pmove_t pm = host.Move( &ps, s.cmd );
		benchmark::DoNotOptimize( pm );
	}
	state.SetItemsProcessed( state.iterations() );
	state.counters["cmds/s"] = benchmark::Counter( (double)state.iterations(), benchmark::Counter::kIsRate );
}

void BM_PmoveRunOnTheFloor( benchmark::State &state ) {
	RunScenario( state, { { -1500, 0, kStandZ }, PM_NORMAL, FakeCommand( 16, 1, 0.3f ), 200 } );
}
BENCHMARK( BM_PmoveRunOnTheFloor );

void BM_PmoveRunUpAStep( benchmark::State &state ) {
	RunScenario( state, { { kStepX - 64, kStep16Y, kStandZ }, PM_NORMAL, FakeCommand( 16, 1 ), 20 } );
}
BENCHMARK( BM_PmoveRunUpAStep );

void BM_PmoveStrafeJumps( benchmark::State &state ) {
	RunScenario( state, { { 0, -200, kStandZ }, PM_NORMAL, FakeCommand( 16, 0, 1, 1, 0, 0, 45 ), 100 } );
}
BENCHMARK( BM_PmoveStrafeJumps );

void BM_PmoveWallJumpsInACorner( benchmark::State &state ) {
	RunScenario( state,
		{ { kEastWallX - 40, kNorthWallY - 40, kStandZ }, PM_NORMAL, FakeCommand( 16, 1, 1, 1, BUTTON_SPECIAL ), 60 } );
}
BENCHMARK( BM_PmoveWallJumpsInACorner );

void BM_PmoveSwim( benchmark::State &state ) {
	RunScenario( state, { { kPoolX, kDeepPoolY, 128 }, PM_NORMAL, FakeCommand( 16, 1, 0, 0.5f, 0, -10, 90 ), 100 } );
}
BENCHMARK( BM_PmoveSwim );

void BM_PmoveSpectatorFlight( benchmark::State &state ) {
	RunScenario( state, { { 0, 0, 300 }, PM_SPECTATOR, FakeCommand( 16, 1, 0.5f, 0.2f ), 200 } );
}
BENCHMARK( BM_PmoveSpectatorFlight );

}  // namespace

BENCHMARK_MAIN();
