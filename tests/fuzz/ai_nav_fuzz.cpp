// Navigation files from outside (packs, downloads): the file is read at a level start on the
// shipped map, where every number of it is checked, the entities' nodes are linked into it,
// and paths are searched between its nodes.
// Input: the bytes of navigation/halls.nav.
#include <cstdint>
#include <string>
#include <vector>

#include "game/ai/ai_local.h"
#include "support/fake_game_imports.h"
#include "support/game_collision_env.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static std::vector<uint8_t> mapBytes;
	static testsupport::FakeGameImports *fake = [] {
		auto *f = new testsupport::FakeGameImports;
		f->cms = testsupport::NewShippedMapState( mapBytes );
		GetGameAPI( f->Table() )->Init( 1, 50, 15 );
		return f;
	}();
	static game_exports_t *ge = GetGameAPI( fake->Table() );
	static const std::string entities = mapwriter::ShippedMap().entities;
	if( size > ( 1 << 20 ) )
		return 0;

	fake->readableFiles["navigation/halls.nav"] = std::string( (const char *)data, size );
	std::vector<char> text( entities.begin(), entities.end() );
	text.push_back( 0 );
	char mapname[] = "halls";
	try {
		ge->InitLevel( mapname, text.data(), (int)entities.size(), 0, 0, fake->milliseconds );
		for( int i = 0; i < nav.num_nodes && i < 16; i++ )
			AI_FindCost( i, ( i * 7 + 3 ) % nav.num_nodes, i & 1 ? LINK_JUMP | LINK_MOVE : 0 );
	} catch( const testsupport::FakeGameError & ) {
		// a refused map is a game error, which the engine turns into a dropped level
	}
	fake->ForgetOutput();
	return 0;
}
