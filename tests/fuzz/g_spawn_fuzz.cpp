// A map's entity string through the game's level start: block parsing, key fields, the level's
// parsed strings, the game-type filters, spawning and team linking, over empty open space.
#include <cstdint>
#include <string>

#include "game/g_local.h"
#include "support/fake_game_imports.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::FakeGameImports *fake = [] {
		auto *f = new testsupport::FakeGameImports;
		GetGameAPI( f->Table() )->Init( 1, 50, 15 );
		return f;
	}();
	static game_exports_t *ge = GetGameAPI( fake->Table() );

	std::string text( (const char *)data, size );
	char mapname[] = "fuzz";
	try {
		ge->InitLevel( mapname, &text[0], (int)text.size(), 0, 0, fake->milliseconds );
	} catch( const testsupport::FakeGameError & ) {
		// a refused map is a game error, which the engine turns into a dropped level
	}
	fake->ForgetOutput();
	return 0;
}
