// The connect request with every reason for refusing it, and connecting bots for the game.
#include "server/server.h"
#include "server/sv_ratelimit.h"

// Decides whether a connect request gets a client slot, and puts bots into slots.
// SVC_DirectConnect tests the request in order (rate, protocol, userinfo, challenge, connections
// from the host), then picks a slot and hands it to SV_ClientConnect, whose refusal it reads back
// from the userinfo. A sender over the rate limit or reconnecting too soon gets no answer; other
// refusals are sent to it. SVC_FakeConnect works on the same client table, but has no peer to
// answer and returns its result.
static void SV_Reject( const socket_t *socket, const netadr_t *address, int flags, const char *reason ) {
	Netchan_OutOfBandPrint( socket, address, "reject\n%i\n%i\n%s\n", DROP_TYPE_GENERAL, flags, reason );
}

// Sets the server's own userinfo keys; false names the key that did not fit.
static bool SV_SetConnectionKeys( char *userinfo, const char *socketType, const char *ip, const char **failed ) {
	// Both keys go in after the client's userinfo was copied, so they record what the server saw
	// and not what the client claims.
	if( !Info_SetValueForKey( userinfo, "socket", socketType ) ) {
		*failed = "socket";
		return false;
	}
	if( !Info_SetValueForKey( userinfo, "ip", ip ) ) {
		*failed = "ip";
		return false;
	}
	return true;
}

// The refusal reason when the challenge is not one this server gave the sender lately.
static const char *SV_CheckChallenge( const netadr_t *address, const char *text ) {
	const int challenge = atoi( text );
	// Text that holds no number gives 0 from atoi and ends here, without a look-up.
	if( challenge <= 0 )
		return "No challenge for address";
	if( !SV_ChallengeValid( address, challenge, Sys_Milliseconds() ) )
		return "Bad challenge";
	return NULL;
}

// Only senders the operator lists in sv_tvrelays may connect as TV relays. The list is read
// again only when it changes, so a flood of relay claims costs no name lookups.
static bool SV_IsTVRelay( const netadr_t *address ) {
	static char parsed[MAX_STRING_CHARS] = "";
	static netadr_t relays[32];
	static int numRelays;
	if( strcmp( parsed, sv_tvrelays->string ) ) {
		Q_strncpyz( parsed, sv_tvrelays->string, sizeof( parsed ) );
		numRelays = 0;
		char list[MAX_STRING_CHARS];
		// strtok_r writes terminators into its input, so it works on a second copy; parsed must
		// stay whole to compare equal with the cvar next time.
		Q_strncpyz( list, parsed, sizeof( list ) );
		char *save = NULL;
		for( char *tok = strtok_r( list, " ,\t", &save ); tok; tok = strtok_r( NULL, " ,\t", &save ) ) {
			if( numRelays == (int)( sizeof( relays ) / sizeof( relays[0] ) ) ) {
				Com_Printf( "sv_tvrelays: more than %i addresses, %s and later ignored\n", numRelays, tok );
				break;
			}
			// A bad address does not advance numRelays, so the next token is written to the same
			// place.
			if( NET_StringToAddress( tok, &relays[numRelays] ) )
				numRelays++;
			else
				Com_Printf( "sv_tvrelays: bad address %s\n", tok );
		}
	}
	for( int i = 0; i < numRelays; i++ ) {
		if( NET_CompareBaseAddress( address, &relays[i] ) )
			return true;
	}
	return false;
}

// Counts in halves of a connection: a zombie weighs 1, another used slot 2, against twice the
// limit. With sv_iplimit 3 the mark is 6: two live clients and one zombie make 5 and pass, two of
// each make 6 and are refused. A limit of 0 turns the test off.
static bool SV_TooManyFromHost( const netadr_t *address ) {
	if( !sv_iplimit->integer )
		return false;
	int count = 0;
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		const client_t *cl = &svs.clients[i];
		if( cl->state == CS_FREE || !NET_CompareBaseAddress( address, &cl->netchan.remoteAddress ) )
			continue;
		count += cl->state == CS_ZOMBIE ? 1 : 2;
	}
	return count >= 2 * sv_iplimit->integer;
}

void SVC_DirectConnect( const socket_t *socket, const netadr_t *address ) {
	Com_DPrintf( "SVC_DirectConnect (%s)\n", Cmd_Args() );
	if( !SV_RateAllow( SV_ConnectLimit(), address, Sys_Milliseconds() ) )
		return;

	const int version = atoi( Cmd_Argv( 1 ) );
	if( version != SERVER_PROTOCOL ) {
		// Versions up to 6, and text that is no number (0 from atoi), get a print packet; other
		// mismatches get the reject form.
		if( version <= 6 )
			Netchan_OutOfBandPrint( socket, address, "print\nServer is version %4.2f. Protocol %3i\n", 1.0, SERVER_PROTOCOL );
		else
			Netchan_OutOfBandPrint( socket, address, "reject\n%i\n%i\nServer and client don't have the same version\n",
				DROP_TYPE_GENERAL, 0 );
		Com_DPrintf( "    rejected connect from protocol %i\n", version );
		return;
	}

	const uint16_t qport = (uint16_t)atoi( Cmd_Argv( 2 ) );
	const int challenge = atoi( Cmd_Argv( 3 ) );
	// The low bit of argument 5 is only a claim. A sender that is not a listed relay goes on as an
	// ordinary client instead of being refused.
	const bool tvClient = ( atoi( Cmd_Argv( 5 ) ) & 1 ) != 0 && SV_IsTVRelay( address );

	if( !SV_UserinfoValid( Cmd_Argv( 4 ) ) ) {
		SV_Reject( socket, address, 0, "Invalid userinfo string" );
		Com_DPrintf( "Connection from %s refused: invalid userinfo string\n", NET_AddressToString( address ) );
		return;
	}
	char userinfo[MAX_INFO_STRING];
	Q_strncpyz( userinfo, Cmd_Argv( 4 ), sizeof( userinfo ) );

	char ip[64];
	Q_strncpyz( ip, NET_AddressToString( address ), sizeof( ip ) );
	const char *failed;
	if( !SV_SetConnectionKeys( userinfo, NET_SocketTypeToString( socket->type ), ip, &failed ) ) {
		SV_Reject( socket, address, 0, va( "Error: Couldn't set userinfo (%s)", failed ) );
		Com_DPrintf( "Connection from %s refused: couldn't set userinfo (%s)\n", ip, failed );
		return;
	}

	unsigned int ticket = 0;
	int session = 0;
	// The count includes the command itself, so 7 means that argument 6 is there; otherwise ticket
	// and session stay 0.
	if( Cmd_Argc() >= 7 ) {
		ticket = (unsigned int)strtoul( Cmd_Argv( 6 ), NULL, 10 );
		const char *s = Info_ValueForKey( userinfo, "cl_mm_session" );
		session = s ? atoi( s ) : 0;
	}

	const char *challengeError = SV_CheckChallenge( address, Cmd_Argv( 3 ) );
	if( challengeError ) {
		// Refusals that a later try may escape (challenge, host limit, full server) carry the
		// autoreconnect flag; those for bad userinfo carry 0.
		SV_Reject( socket, address, DROP_FLAG_AUTORECONNECT, challengeError );
		return;
	}

	if( SV_TooManyFromHost( address ) ) {
		SV_Reject( socket, address, DROP_FLAG_AUTORECONNECT, "Too many connections from your host" );
		Com_DPrintf( "%s:connect rejected : too many connections\n", ip );
		return;
	}

	client_t *newcl = NULL;
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state == CS_FREE )
			continue;
		// A slot is the sender's when the whole address matches, or when host and qport match
		// though the port changed, as behind a NAT. Taking that slot again keeps one client from
		// holding two.
		if( NET_CompareAddress( address, &cl->netchan.remoteAddress ) ||
			( NET_CompareBaseAddress( address, &cl->netchan.remoteAddress ) && cl->netchan.qport == qport ) ) {
			// With sv_reconnectlimit 3, a request 2500 ms after lastconnect is dropped and one at
			// 3000 ms goes on. Local addresses need not wait.
			if( !NET_IsLocalAddress( address ) && svs.realtime - cl->lastconnect < (unsigned)sv_reconnectlimit->integer * 1000 ) {
				Com_DPrintf( "%s:reconnect rejected : too soon\n", ip );
				return;
			}
			Com_Printf( "%s:reconnect\n", ip );
			newcl = cl;
			break;
		}
	}

	if( !newcl ) {
		for( int i = 0; i < sv_maxclients->integer; i++ ) {
			if( svs.clients[i].state == CS_FREE ) {
				newcl = &svs.clients[i];
				break;
			}
		}
	}
	if( !newcl ) {
		// Reached only with no free slot. The bot in the highest slot gives way, and its slot is
		// used directly, without another search.
		for( int i = sv_maxclients->integer - 1; i >= 0; i-- ) {
			if( SV_IsFakeClient( &svs.clients[i] ) ) {
				newcl = &svs.clients[i];
				SV_DropClient( newcl, DROP_TYPE_GENERAL, "%s", "Need room for a real player" );
				break;
			}
		}
	}
	if( !newcl ) {
		SV_Reject( socket, address, DROP_FLAG_AUTORECONNECT, "Server is full" );
		Com_DPrintf( "Server is full. Rejected a connection.\n" );
		return;
	}

	if( !SV_ClientConnect( socket, address, newcl, userinfo, qport, challenge, false, tvClient, ticket, session ) ) {
		// The refusal comes back in userinfo keys, each with a default. Every value is copied
		// before the next look-up, which may reuse the storage of the last.
		const char *rejtype = Info_ValueForKey( userinfo, "rejtype" );
		char type[MAX_INFO_VALUE], flag[MAX_INFO_VALUE], msg[MAX_INFO_VALUE];
		Q_strncpyz( type, rejtype ? rejtype : "0", sizeof( type ) );
		const char *rejflag = Info_ValueForKey( userinfo, "rejflag" );
		Q_strncpyz( flag, rejflag ? rejflag : "0", sizeof( flag ) );
		const char *rejmsg = Info_ValueForKey( userinfo, "rejmsg" );
		Q_strncpyz( msg, rejmsg ? rejmsg : "Game module rejected connection", sizeof( msg ) );
		Netchan_OutOfBandPrint( socket, address, "reject\n%s\n%s\n%s\n", type, flag, msg );
		Com_DPrintf( "Game rejected a connection.\n" );
		return;
	}

	Netchan_OutOfBandPrint( socket, address, "client_connect" );
}

// Returns the bot's entity number, or -1 when there is no client table, a key does not fit, no
// slot is free or the game refuses. A bot takes only a free slot and displaces nobody.
int SVC_FakeConnect( const char *fakeUserinfo, const char *fakeSocketType, const char *fakeIP ) {
	Com_DPrintf( "SVC_FakeConnect ()\n" );
	if( !svs.clients )
		return -1;

	char userinfo[MAX_INFO_STRING];
	Q_strncpyz( userinfo, fakeUserinfo ? fakeUserinfo : "", sizeof( userinfo ) );
	const char *failed;
	if( !SV_SetConnectionKeys( userinfo, fakeSocketType ? fakeSocketType : "loopback", fakeIP ? fakeIP : "127.0.0.1",
		&failed ) )
		return -1;

	client_t *newcl = NULL;
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		if( svs.clients[i].state == CS_FREE ) {
			newcl = &svs.clients[i];
			break;
		}
	}
	if( !newcl ) {
		Com_DPrintf( "Rejected a connection.\n" );
		return -1;
	}

	netadr_t address;
	NET_InitAddress( &address, NETADDR_NOTRANSMIT );
	if( !SV_ClientConnect( NULL, &address, newcl, userinfo, -1, -1, true, false, 0, 0 ) ) {
		Com_DPrintf( "Game rejected a connection.\n" );
		return -1;
	}

	// No packets will come to carry a bot through the joining steps, so it is marked spawned here,
	// before the game is told to begin it.
	newcl->state = CS_SPAWNED;
	ge->ClientBegin( newcl->edict );
	return SV_NUM_FOR_EDICT( newcl->edict );
}
