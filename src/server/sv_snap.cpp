// The server's side of snapshots: building each spawned client's frame with the map, the
// game's entities and the sky portal's point of view, and writing it into the client's message.
#include "server/sv_snap.h"

// The sky portal's origin when configstring CS_SKYBOX names a portal that is not a
// "no view" one (sixth number 0); false otherwise.
static bool SV_SkyPortalOrigin( vec3_t origin ) {
	const char *text = sv.configstrings[CS_SKYBOX];
	if( !text[0] )
		return false;
	float values[5] = {};
	int noents = 0;
	const int count = sscanf( text, "%f %f %f %f %f %i", &values[0], &values[1], &values[2], &values[3], &values[4],
		&noents );
	if( count < 3 || noents )
		return false;
	VectorSet( origin, values[0], values[1], values[2] );
	return true;
}

void SV_BuildClientFrameSnap( client_t *client ) {
	vec3_t skyorg;
	svs.fatvis.skyorg = SV_SkyPortalOrigin( skyorg ) ? skyorg : nullptr;
	SNAP_BuildClientFrameSnap( svs.cms, &sv.gi, sv.framenum, svs.gametime, &svs.fatvis, client, ge->GetGameState(),
		&svs.client_entities, false, sv_mempool );
	svs.fatvis.skyorg = nullptr;
}

void SV_WriteFrameSnapToClient( client_t *client, msg_t *msg ) {
	SNAP_WriteFrameSnapToClient( &sv.gi, client, msg, sv.framenum, svs.gametime, sv.baselines, &svs.client_entities,
		0, nullptr, nullptr );
}
