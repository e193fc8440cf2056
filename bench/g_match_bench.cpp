// The match rules' share of a game frame: members lists, state checks, announcements and team
// information, with a full server of players.
#include <benchmark/benchmark.h>

#include "game/g_traps.h"
#include "qcommon/qcommon.h"
#include "support/fake_game_imports.h"

static void BM_RunGametype( benchmark::State &state ) {
	// The benchmark library calls this function again for each argument pair and while settling
	// the iteration count, so the pools are set up only if an earlier call has not done it.
	if( !zoneMemPool )
		Memory_Init();
	const int players = (int)state.range( 0 );
	const bool teams = state.range( 1 ) != 0;
	testsupport::FakeGameImports fake;
	fake.configstrings[CS_MAXCLIENTS] = std::to_string( players );
	for( int i = 0; i < players; i++ )
		fake.clientStates[i] = CS_SPAWNED;
	game_exports_t *ge = GetGameAPI( fake.Table() );
	ge->Init( 1, 50, 15 );
	char mapname[] = "bench", entities[] = "{\n\"classname\" \"worldspawn\"\n}\n";
	ge->InitLevel( mapname, entities, (int)strlen( entities ), 0, 0, 0 );
	level.gametype.isTeamBased = teams;
	ge->RunFrame( 50, 50 );
	for( int i = 0; i < players; i++ ) {
		G_Teams_SetTeam( PLAYERENT( i ), teams ? TEAM_ALPHA + ( i & 1 ) : TEAM_PLAYERS );
		// 7919 leaves 19 when divided by 50, so scores run 0, 19, 38, 7 and repeat only from
		// player 50 on, which leaves the score order unrelated to the slot order.
		game.clients[i].levelState.stats.score = ( i * 7919 ) % 50;
		PLAYERENT( i )->health = 100;
	}
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	for( auto _ : state ) {
		G_RunGametype();
		// The fake keeps the commands it is sent, so without this the list could grow with the
		// iteration count.
		fake.gameCommands.clear();
	}
	state.SetLabel( teams ? "team game" : "free for all" );
	ge->Shutdown();
}
BENCHMARK( BM_RunGametype )->Args( { 16, 0 } )->Args( { 64, 1 } )->Args( { 256, 1 } );

BENCHMARK_MAIN();
