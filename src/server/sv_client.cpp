// Client slots: connecting a player or a bot into a slot and dropping it again.
#include "server/server.h"

// Puts all command and frame numbering back to the start together, since the parser checks
// acknowledgements against these counters. With clientCommandExecuted at 0, the client's command
// number 1 counts as new again.
void SV_ClientResetCommandBuffers( client_t *client ) {
	client->clientCommandExecuted = 0;
	client->reliableAcknowledge = 0;
	client->reliableSequence = 0;
	client->reliableSent = 0;
	memset( client->reliableCommands, 0, sizeof( client->reliableCommands ) );

	client->UcmdTime = 0;
	client->UcmdExecuted = 0;
	client->UcmdReceived = 0;
	memset( client->usercmds, 0, sizeof( client->usercmds ) );

	// No frame is acknowledged yet; while this is not above 0, SV_ExecuteClientThinks gives the
	// game a time delta of 0.
	client->lastframe = -1;
	client->lastSentFrameNum = 0;
}

bool SV_ClientConnect( const socket_t *socket, const netadr_t *address, client_t *client, char *userinfo,
	int qport, int challenge, bool fakeClient, bool tvClient, unsigned int ticket_id, int session_id ) {
	assert( client && userinfo );
	assert( fakeClient ? !socket : socket != NULL );

	// Edict numbers run one ahead of slots: slot 3 uses edict 4.
	edict_t *ent = SV_EDICT_NUM( (int)( client - svs.clients ) + 1 );

	// Zero refuses the client, and a negative session is written into the userinfo before the game
	// sees it. The slot stays untouched until both the session and the game accept.
	const int session = SV_MM_ClientConnect( address, userinfo, ticket_id, session_id );
	if( !session )
		return false;
	if( session < 0 )
		Info_SetValueForKey( userinfo, "cl_mm_session", va( "%d", session ) );

	// The game may leave its reason for a refusal in the userinfo.
	if( !ge->ClientConnect( ent, userinfo, fakeClient, tvClient ) )
		return false;

	// A reconnect reuses its slot: what the old connection held is released, not forgotten.
	SNAP_FreeClientFrames( client );
	SV_ClearDownload( client );
	// The count has to go down before the wipe below clears mv, or the old viewer would keep a
	// multiview place for good.
	if( client->mv ) {
		sv.num_mv_clients--;
		client->mv = false;
	}

	// Also clears pending, so a "new" answered for the old connection does not silence the first
	// one of this connection.
	memset( client, 0, sizeof( *client ) );
	client->edict = ent;
	client->tv = tvClient;
	client->mm_session = session;
	SV_ClientResetCommandBuffers( client );
	client->lastPacketReceivedTime = svs.realtime;
	client->lastconnect = svs.realtime;
	client->state = CS_CONNECTING;

	// A bot has no socket, so its channel gets an address type that is not transmitted to. Its
	// session goes into the userinfo whatever the sign.
	if( fakeClient ) {
		NET_InitAddress( &client->netchan.remoteAddress, NETADDR_NOTRANSMIT );
		Info_SetValueForKey( userinfo, "cl_mm_session", va( "%d", session ) );
	} else {
		Netchan_Setup( &client->netchan, socket, address, (uint16_t)qport );
	}

	ge->AddDefaultRating( ent, NULL );

	// Copied only now, so that the stored userinfo holds what the session code and the game wrote
	// into it.
	Q_strncpyz( client->userinfo, userinfo, sizeof( client->userinfo ) );
	SV_UserinfoChanged( client );
	return true;
}

// Says goodbye, tells the game, releases what the slot holds and leaves it as CS_ZOMBIE, the state
// at which the message parser stops reading. Without a format the game gets a null reason, while
// the texts say "User disconnected".
void SV_DropClient( client_t *drop, int type, const char *format, ... ) {
	char string[MAX_STRING_CHARS];
	const char *reason = NULL;
	if( format ) {
		va_list argptr;
		va_start( argptr, format );
		vsnprintf( string, sizeof( string ), format, argptr );
		va_end( argptr );
		reason = string;
	}
	const char *reasonText = reason ? reason : "User disconnected";

	if( drop->edict && ge )
		ge->RemoveRating( drop->edict );

	// The message is built and sent here, fragments included, rather than left to a later frame,
	// when the client is already a zombie.
	if( !SV_IsFakeClient( drop ) ) {
		SV_InitClientMessage( drop, &tmpMessage, NULL, 0 );
		SV_SendServerCommand( drop, "disconnect %i \"%s\"", type, reasonText );
		SV_AddReliableCommandsToMessage( drop, &tmpMessage );
		SV_SendMessageToClient( drop, &tmpMessage );
		Netchan_PushAllFragments( &drop->netchan );

		// A client still in CS_CONNECTING is not reported to the game; it only gets a console
		// line, and only if it has a name.
		if( drop->state >= CS_CONNECTED && ge && drop->edict )
			ge->ClientDisconnect( drop->edict, reason );
		else if( drop->name[0] )
			Com_Printf( "Connecting client %s%s disconnected (%s%s)\n", drop->name, S_COLOR_WHITE, reasonText, S_COLOR_WHITE );
	} else {
		if( ge && drop->edict )
			ge->ClientDisconnect( drop->edict, reason );
		SV_ClientResetCommandBuffers( drop );
	}

	SV_MM_ClientDisconnect( drop );
	SNAP_FreeClientFrames( drop );
	SV_ClearDownload( drop );

	// Clearing the flag along with the count keeps a later drop or reconnect of this slot from
	// counting it down twice.
	if( drop->mv ) {
		sv.num_mv_clients--;
		drop->mv = false;
	}
	drop->tv = false;
	drop->state = CS_ZOMBIE;
	drop->name[0] = 0;
}
