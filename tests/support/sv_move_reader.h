// The server's own reading of a client message, for client tests that cannot include the
// server's header beside the client's: one spawned client slot parses the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gameshared/q_comref.h"

namespace testsupport {

struct ServerMoveRead {
	int lastframe = 0;             // the snapshot the client acknowledged
	unsigned received = 0;         // the last command number the server took
	std::vector<usercmd_t> cmds;   // the server's ring entries of the numbers asked for
};

// Parses the message with SV_ParseClientMessage and returns the ring entries first..last.
ServerMoveRead ReadClientMessageWithServer( const uint8_t *data, size_t size, unsigned first, unsigned last );

}  // namespace testsupport
