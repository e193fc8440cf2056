// The client userinfo hook: the server's own keys, the game's say, the name and the rate.
#include "server/server.h"

// Checks a client's userinfo string and takes the client's name and rate from it.
// SV_UserinfoChanged writes the socket and ip keys, hands the string to the game, and reads name,
// session and rate only afterwards, so the game's edits count. A failure up to the name check
// drops the client and returns with the later fields untouched. SV_RateForUserinfo only computes
// the rate; its caller stores it.
constexpr int RATE_LAN = 99999;
constexpr int RATE_DEFAULT = 5000;
constexpr int RATE_MIN = 1000;
constexpr int RATE_MAX = 90000;

int SV_RateForUserinfo( const char *rate, bool lan, int maxrate ) {
	if( lan )
		return RATE_LAN;
	if( !rate || !rate[0] )
		return RATE_DEFAULT;

	// Text that is no number gives 0, which the floor below lifts to 1000. With maxrate 20000,
	// "25000" becomes 20000.
	int value = atoi( rate );
	if( maxrate && value > maxrate )
		value = maxrate;
	else if( value > RATE_MAX )
		value = RATE_MAX;
	// The floor comes last, so a maxrate of 500 still yields 1000.
	if( value < RATE_MIN )
		value = RATE_MIN;
	return value;
}

bool SV_UserinfoValid( const char *userinfo ) {
	// Read as unsigned, bytes from 128 up do not turn negative and fail the control character
	// test.
	for( const unsigned char *p = (const unsigned char *)userinfo; *p; p++ ) {
		if( *p < 32 )
			return false;
	}
	return Info_Validate( userinfo );
}

void SV_UserinfoChanged( client_t *client ) {
	assert( client );
	assert( Info_Validate( client->userinfo ) );

	if( !SV_IsFakeClient( client ) && client->netchan.socket ) {
		if( !Info_SetValueForKey( client->userinfo, "socket", NET_SocketTypeToString( client->netchan.socket->type ) ) ) {
			SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Couldn't set userinfo (socket)\n" );
			return;
		}
		if( !Info_SetValueForKey( client->userinfo, "ip", NET_AddressToString( &client->netchan.remoteAddress ) ) ) {
			SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Couldn't set userinfo (ip)\n" );
			return;
		}
	}

	// The game may rewrite the userinfo in place; it is checked again afterwards.
	if( ge && client->edict )
		ge->ClientUserinfoChanged( client->edict, client->userinfo );

	if( !Info_Validate( client->userinfo ) ) {
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Invalid userinfo (after game)" );
		return;
	}

	const char *name = Info_ValueForKey( client->userinfo, "name" );
	if( !name || !name[0] ) {
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: No name set" );
		return;
	}
	Q_strncpyz( client->name, name, sizeof( client->name ) );

	// The server's session number wins: a missing or different value is overwritten.
	const char *session = Info_ValueForKey( client->userinfo, "cl_mm_session" );
	if( !session || atoi( session ) != client->mm_session )
		Info_SetValueForKey( client->userinfo, "cl_mm_session", va( "%d", client->mm_session ) );

	// LAN clients and clients without a rate get theirs silently.
	const bool lan = !SV_IsFakeClient( client ) && NET_IsLANAddress( &client->netchan.remoteAddress );
	const char *rateText = Info_ValueForKey( client->userinfo, "rate" );
	const int rate = SV_RateForUserinfo( rateText, lan, sv_maxrate->integer );
	if( lan || !rateText || !rateText[0] ) {
		client->rate = rate;
	} else if( rate != client->rate ) {
		client->rate = rate;
		Com_Printf( "%s%s has rate %i\n", client->name, S_COLOR_WHITE, client->rate );
	}
}
