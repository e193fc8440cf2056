// What an in-process test reads of the server running beside its client (the server's and the
// client's headers cannot sit in one file): a player's entity origin.
#pragma once

namespace testsupport {

// False when the server has no such client with an entity.
bool ServerPlayerOrigin( int playerNum, float origin[3] );

}  // namespace testsupport
