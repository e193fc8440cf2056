// A game type's descriptor through the script host's load: the section list, the section paths
// it names, building what it found, and the generic fallback when it is malformed.
#include <cstdint>
#include <string>

#include "game/scripting/g_as_local.h"
#include "support/fake_game_imports.h"
#include "support/vornix_fixture.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::FakeGameImports *fake = [] {
		auto *f = new testsupport::FakeGameImports;
		f->angelExport = testsupport::VornixHost::Start();
		f->readableFiles["progs/gametypes/a.as"] = "void GT_InitGametype() {}\n";
		f->readableFiles["progs/gametypes/b.as"] = "void helper() {}\n";
		f->readableFiles["progs/common/b.as"] = "void common() {}\n";
		GetGameAPI( f->Table() )->Init( 1, 50, 15 );
		return f;
	}();

	fake->readableFiles["progs/gametypes/fuzz.gt"] = std::string( (const char *)data, size );
	try {
		G_asLoadGametypeScript( "fuzz" );
		G_asShutdownGametypeScript();
	} catch( const testsupport::FakeGameError & ) {
		// a game error would end the running game: a descriptor must never raise one
		__builtin_trap();
	}
	fake->printed.clear();
	testsupport::VornixHost::Printed().clear();
	return 0;
}
