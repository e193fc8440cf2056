// The match rules driven on the fake import table: players connected in chosen slots and put
// on teams, frames run with the server clock, and what the announcer told each player.
// Include only in tests/unit/game.
#pragma once

#include <string>
#include <vector>

#include "support/game_world_fixture.h"
#include "support/nav_file.h"

namespace testsupport {

class GameMatchTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		// no limits unless a test sets them
		fake.SetCvar( "g_warmup_timelimit", "0" );
		fake.SetCvar( "g_timelimit", "0" );
		fake.SetCvar( "g_scorelimit", "0" );
		fake.SetCvar( "g_countdown_time", "5" );
		fake.SetCvar( "g_postmatch_timelimit", "4" );
	}

	// Connects players in slots 0..count-1 (spawned, named "p<slot>") and starts the level.
	// A navigation file for the test level, so that the level can take bots.
	void WithNavigation() { fake.readableFiles["navigation/test.nav"] = NavFileBytes( { { 0, 0, 26 } } ); }

	void StartWithPlayers( int count ) {
		for( int i = 0; i < count; i++ )
			fake.clientStates[i] = CS_SPAWNED;
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		for( int i = 0; i < count; i++ )
			Q_snprintfz( game.clients[i].connState.name, MAX_NAME_BYTES, "p%d", i );
		G_Teams_UpdateMembersList();
	}

	edict_t *Player( int slot ) { return PLAYERENT( slot ); }

	void Join( int slot, int team ) {
		G_Teams_SetTeam( Player( slot ), team );
		G_Teams_UpdateMembersList();
	}

	void SetScore( int slot, int score ) {
		game.clients[slot].levelState.stats.score = score;
		G_Teams_UpdateMembersList();
	}

	// Frames of msec each; the server time moves by serverMsec, when given, as it does past a
	// game step of at most 16 ms in frames that run long (the rest is dropped from the step).
	void Frames( int count, unsigned int msec = 50, unsigned int serverMsec = 0 ) {
		for( int i = 0; i < count; i++ ) {
			serverTime += serverMsec ? serverMsec : msec;
			fake.milliseconds += serverMsec ? serverMsec : msec;
			ge->RunFrame( msec, serverTime );
		}
	}
	// Runs frames until the match state changes or the limit of game time passes.
	void RunUntilStateChanges( unsigned int limitMs ) {
		const int state = MatchState();
		for( unsigned int t = 0; t < limitMs && MatchState() == state; t += 50 )
			Frames( 1 );
	}

	static int MatchState() { return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE]; }
	static int Flags() { return gs.gameState.stats[GAMESTATE_STAT_FLAGS]; }
	static int64_t Duration() { return gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION]; }
	static int64_t MatchStart() { return gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART]; }

	// The announcer sounds queued for a player so far (the last 16).
	std::vector<std::string> Heard( int slot ) const {
		std::vector<std::string> out;
		const client_respawnreset_t &q = game.clients[slot].spawnState;
		const unsigned first = q.psEventsHead > MAX_PSEVENTS_QUEUE ? q.psEventsHead - MAX_PSEVENTS_QUEUE : 0;
		for( unsigned i = first; i < q.psEventsHead; i++ ) {
			const int entry = q.psEvents[i & ( MAX_PSEVENTS_QUEUE - 1 )];
			out.push_back( fake.configstrings[CS_SOUNDS + ( ( entry >> 8 ) & 255 )] );
		}
		return out;
	}
	bool HeardSound( int slot, const std::string &prefix ) const {
		for( const std::string &s : Heard( slot ) ) {
			if( s.compare( 0, prefix.size(), prefix ) == 0 )
				return true;
		}
		return false;
	}
	void ForgetHeard() {
		for( int i = 0; i < gs.maxclients; i++ )
			game.clients[i].spawnState.psEventsHead = game.clients[i].spawnState.psEventsRead = 0;
	}
	// Printed on the console or to everybody.
	bool Printed( const std::string &text ) const {
		return fake.printed.find( text ) != std::string::npos || SentTo( -1, text );
	}
	// Whether any game command to that entity number (-1: everybody) holds the text.
	bool SentTo( int num, const std::string &text ) const {
		for( const std::string &c : CommandsTo( num ) ) {
			if( c.find( text ) != std::string::npos )
				return true;
		}
		return false;
	}

	unsigned int serverTime = 0;
};

}  // namespace testsupport
