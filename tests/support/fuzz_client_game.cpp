// The client game of the fuzz targets; see fuzz_client_game.h.
#include "support/fuzz_client_game.h"

#include <stdexcept>

#include "support/fake_cgame_imports.h"

namespace testsupport {

// Starts one client game on first use and keeps it for all later inputs. Each call clears the
// fake's records, so they don't pile up.
static cgame_exports_t *FuzzClientGame() {
	static FakeCgameImports *fake;
	if( !fake ) {
		fake = new FakeCgameImports();
		fake->configstrings[CS_WORLDMODEL] = "maps/f.bsp";   // an empty world
		FakeCgameInit( *fake );
	}
	fake->ClearRecords();
	return GetCGameAPI( &cgi );
}

void FuzzClientGameReset() {
	FuzzClientGame()->Reset();
}

void FuzzClientGameShow( snapshot_t *frame ) {
	cgame_exports_t *cge = FuzzClientGame();
	// An error ends this frame only; the same client game takes the next one.
	try {
		cge->NewSnapshot( frame, nullptr );
		cge->RenderView( 0.016f, 0.016f, 1000, frame->serverTime, 0.0f, 0 );
	} catch( const std::runtime_error & ) {
	}
}

}  // namespace testsupport
