// The in-process test's view of the server (see the header).
#include "support/server_peek.h"

#include "server/server.h"

namespace testsupport {

bool ServerPlayerOrigin( int playerNum, float origin[3] ) {
	if( !svs.clients || playerNum < 0 || playerNum >= sv_maxclients->integer )
		return false;
	const client_t *client = &svs.clients[playerNum];
	if( client->state < CS_SPAWNED || !client->edict )
		return false;
	VectorCopy( client->edict->s.origin, origin );
	return true;
}

}  // namespace testsupport
