// Our client game on the fake engine table, for the fuzz targets that drive the client's parser:
// a frame the parser left is handed to it as the client's bridge hands it over (a new snapshot,
// then a view), so that its entity walk reads what the parser let through. Kept apart from the
// client's records, whose headers clash with the client game's.
#pragma once

struct snapshot_t;

namespace testsupport {

// Forgets the frames of the previous input (the layer is started once).
void FuzzClientGameReset();
// Hands the frame over and draws a view of it; the client game's own errors are taken as the
// drop errors they are in the game.
void FuzzClientGameShow( snapshot_t *frame );

}  // namespace testsupport
