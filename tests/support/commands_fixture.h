// Players who type commands: a level with players joined through the game's entry points, their
// commands run through ClientCommand with the real-time clock set by the test, and what each
// player was told. Include only in tests/unit/game.
#pragma once

#include <string>
#include <vector>

#include "support/players_fixture.h"

namespace testsupport {

class CommandsTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	}

	// Player n types the words.
	void Type( int n, std::vector<std::string> words ) {
		fake.args = std::move( words );
		ge->ClientCommand( PLAYERENT( n ) );
	}
	// The real-time clock of the game's frame.
	void SetRealTime( int64_t ms ) {
		fake.milliseconds = (unsigned int)ms;
		game.realtime = ms;
	}
	// Runs frames of 50 ms on both clocks.
	void Frames( int count ) {
		for( int i = 0; i < count; i++ ) {
			serverTime += 50;
			fake.milliseconds += 50;
			ge->RunFrame( 50, serverTime );
		}
	}
	// Whether a print to player n (or to everybody) held the text since the last Forget.
	bool Told( int n, const std::string &text ) const {
		for( const auto &c : fake.gameCommands ) {
			if( ( c.first == n + 1 || c.first == -1 ) && c.second.find( text ) != std::string::npos )
				return true;
		}
		return false;
	}
	// Prints to everybody that held the text.
	int ToldAll( const std::string &text ) const {
		int count = 0;
		for( const auto &c : fake.gameCommands )
			count += c.first == -1 && c.second.find( text ) != std::string::npos;
		return count;
	}
	void Forget() {
		fake.gameCommands.clear();
		fake.printed.clear();
	}

	unsigned int serverTime = 0;
};

}  // namespace testsupport
