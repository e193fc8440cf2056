// The server's reading of a client message into one spawned slot (sv_move_reader.h).
#include "support/sv_move_reader.h"

#include <memory>

#include "server/server.h"

namespace testsupport {

ServerMoveRead ReadClientMessageWithServer( const uint8_t *data, size_t size, unsigned first, unsigned last ) {
	std::unique_ptr<client_t> client( new client_t() );
	client->state = CS_SPAWNED;
	client->lastframe = -1;
	std::vector<uint8_t> copy( data, data + size );
	msg_t msg;
	MSG_Init( &msg, copy.data(), copy.size() );
	// MSG_Init leaves the message empty, so the size is set by hand to make the copied bytes
	// readable.
	msg.cursize = size;
	MSG_BeginReading( &msg );
	SV_ParseClientMessage( client.get(), &msg );

	ServerMoveRead read;
	read.lastframe = client->lastframe;
	read.received = client->UcmdReceived;
	// Numbers wrap into the ring through CMD_MASK, so a range wider than the ring repeats entries;
	// first above last gives none.
	for( unsigned n = first; n <= last; n++ )
		read.cmds.push_back( client->usercmds[n & CMD_MASK] );
	return read;
}

}  // namespace testsupport
