// A fixture for the game module's unit tests: the game's code driven through GetGameAPI with
// the fake import table, started and shut down around each test. Include it only in tests that
// link the game's library (tests/unit/game).
#pragma once

#include <gtest/gtest.h>

#include "game/g_local.h"
#include "support/fake_game_imports.h"

namespace testsupport {

class GameModuleTest : public ::testing::Test {
protected:
	FakeGameImports fake;
	game_exports_t *ge = GetGameAPI( fake.Table() );

	void StartGame() {
		ge->Init( 1, 50, 15 );
		started_ = true;
	}
	void StartLevel( const char *map = "halls" ) {
		char mapname[64], entities[] = "{\n\"classname\" \"worldspawn\"\n}\n";
		snprintf( mapname, sizeof( mapname ), "%s", map );
		ge->InitLevel( mapname, entities, (int)strlen( entities ), 0, 0, 0 );
	}
	void StopGame() {
		if( started_ )
			ge->Shutdown();
		started_ = false;
	}
	void TearDown() override { StopGame(); }

	// Runs what and returns the game error it raised ("" when none).
	template <typename F>
	static std::string GameError( F what ) {
		try {
			what();
		} catch( const FakeGameError &e ) {
			return e.what();
		}
		return "";
	}

private:
	bool started_ = false;
};

}  // namespace testsupport
