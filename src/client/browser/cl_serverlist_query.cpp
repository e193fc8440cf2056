// The server browser's traffic: "requestservers" to a master or the local network, "pingserver",
// "getinfo" and "getstatus", and the answers that reach the interface's server list.
#include "client/browser/cl_serverlist_local.h"

#include <cctype>
#include <strings.h>

// Console commands send out-of-band queries here, and the parse functions take what comes back. A
// master is marked as asked before its query leaves, and only a marked master's reply may fill
// masterList; the servers of that reply batch are then handed to the interface. A ping stamps the
// server's list entry, and the status answer turns the stamp into a ping time and clears it. The
// two filter flags are set anew by each "requestservers" and reused by every later ping, so a ping
// sent before any request carries neither word.
static bool filter_allow_full, filter_allow_empty;
// CL_Milliseconds of the last local-network query; 0 when none was made.
static unsigned int cl_lanQueryTime;

constexpr char CL_MASTER_REPLY[] = "getserversResponse";
constexpr char CL_MASTER_REPLY_EXT[] = "getserversExtResponse";
// A separator byte, the address and two port bytes: 7 for IPv4, 19 for IPv6. The reply loop asks
// for 7 bytes whichever kind follows; the longer rest of an IPv6 entry is checked where it is
// read.
constexpr size_t CL_IPV4_ENTRY_BYTES = 1 + 4 + 2;
constexpr size_t CL_IPV6_ENTRY_BYTES = 1 + 16 + 2;

// Only the first letter is raised: "foo" with full set gives "getservers Foo", the protocol number
// and "full". A filter that is off leaves its space behind. The test of gamename[0] keeps an empty
// name from being read past its end.
void CL_MasterQueryText( char *out, size_t size, bool extended, const char *gamename, bool full, bool empty ) {
	Q_snprintfz( out, size, "%s %c%s %i %s %s", extended ? "getserversExt" : "getservers", toupper( (unsigned char)gamename[0] ),
		gamename[0] ? gamename + 1 : "", APP_PROTOCOL_VERSION, full ? "full" : "", empty ? "empty" : "" );
}

void CL_InfoQueryText( char *out, size_t size, bool full, bool empty ) {
	Q_snprintfz( out, size, "info %i %s %s", APP_PROTOCOL_VERSION, full ? "full" : "", empty ? "empty" : "" );
}

static const socket_t *CL_BrowserSocket( const netadr_t *address ) {
	return address->type == NETADDR_IPV6 ? &cls.socket_udp6 : &cls.socket_udp;
}

//
// Queries
//

void CL_MarkLocalNetworkQuery( void ) {
	cl_lanQueryTime = CL_Milliseconds();
	// 0 stands for "no query made", so a clock that reads 0 is stored as 1.
	if( !cl_lanQueryTime )
		cl_lanQueryTime = 1;
}

static void CL_QueryLocalNetwork( void ) {
	char text[64];
	CL_InfoQueryText( text, sizeof( text ), filter_allow_full, filter_allow_empty );
	Com_Printf( "pinging broadcast...\n" );
	// The stamp comes before the sends because it is also the start time from which the ping of an
	// unlisted server is measured; all the broadcasts share it.
	CL_MarkLocalNetworkQuery();
	for( int i = 0; i < CL_LAN_PORTS; i++ ) {
		netadr_t address;
		NET_BroadcastAddress( &address, CL_SERVER_PORT + i );
		Netchan_OutOfBandPrint( &cls.socket_udp, &address, "%s", text );
	}
}

static void CL_QueryMaster( const char *host, const char *game ) {
	// No game, or the default base game in any letter case, is asked for under the application's
	// name; any other game under its own.
	const char *gamename = game[0] && strcasecmp( game, DEFAULT_BASEGAME ) ? game : APPLICATION;
	netadr_t address;
	if( !CL_ResolveMasterAddress( host, &address ) ) {
		Com_Printf( "Bad address: %s\n", host );
		return;
	}
	// A port of 0 means the host text named none. It is filled in before the address is marked, so
	// the address marked is the very one the query goes to.
	if( !NET_GetAddressPort( &address ) )
		NET_SetAddressPort( &address, CL_MASTER_PORT );

	char text[MAX_STRING_CHARS];
	CL_MasterQueryText( text, sizeof( text ), address.type == NETADDR_IPV6, gamename, filter_allow_full,
		filter_allow_empty );
	// Marked before the send, so that even the quickest reply finds its master known.
	CL_MarkMasterQueried( &address );
	Netchan_OutOfBandPrint( CL_BrowserSocket( &address ), &address, "%s", text );
	Com_DPrintf( "quering %s...%s: %s\n", host, NET_AddressToString( &address ), text );
}

void CL_GetServers_f( void ) {
	filter_allow_full = filter_allow_empty = false;
	// The words are looked for from argument 2 on, which serves both forms: "local full empty",
	// and a master's host and game followed by the words.
	for( int i = 2; i < Cmd_Argc(); i++ ) {
		if( !strcasecmp( Cmd_Argv( i ), "full" ) )
			filter_allow_full = true;
		if( !strcasecmp( Cmd_Argv( i ), "empty" ) )
			filter_allow_empty = true;
	}

	if( !strcasecmp( Cmd_Argv( 1 ), "local" ) ) {
		CL_QueryLocalNetwork();
		return;
	}
	if( Cmd_Argc() < 3 )
		return;
	CL_QueryMaster( Cmd_Argv( 2 ), Cmd_Argc() > 3 ? Cmd_Argv( 3 ) : "" );
}

void CL_PingServer_f( void ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "Usage: pingserver [ip:port]\n" );
		return;
	}
	const char *adr = Cmd_Argv( 1 );
	netadr_t address;
	if( !NET_StringToAddress( adr, &address ) )
		return;
	// The master list is searched first, here and in CL_ParseStatusMessage. A server in both lists
	// thus has its stamp set and read on the same entry.
	serverlist_t *entry = CL_ServerFindInList( &masterList, adr );
	if( !entry )
		entry = CL_ServerFindInList( &favoritesList, adr );
	if( !entry )
		return;

	const unsigned int now = CL_Milliseconds();
	// With a ping out since 1000, a second at 1030 is dropped and one at 1050 goes out and moves
	// the stamp. The unsigned difference stays right when the clock wraps.
	if( entry->pingTimeStamp && now - entry->pingTimeStamp < CL_PING_INTERVAL_MSEC )
		return;
	entry->pingTimeStamp = now ? now : 1;

	char text[64];
	CL_InfoQueryText( text, sizeof( text ), filter_allow_full, filter_allow_empty );
	Netchan_OutOfBandPrint( CL_BrowserSocket( &address ), &address, "%s", text );
}

// Shared by "getinfo" and "getstatus": the command name is itself the message sent. No stamp is
// set and no list is consulted, so any address can be asked.
static void CL_QueryGetInfoMessage( const char *cmdname ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "%s: no address provided %s...\n", Cmd_Argv( 0 ), "" );
		return;
	}
	const char *server = Cmd_Argv( 1 );
	Com_DPrintf( "quering %s...\n", server );
	netadr_t address;
	if( !NET_StringToAddress( server, &address ) ) {
		Com_Printf( "Bad address: %s\n", server );
		return;
	}
	if( !NET_GetAddressPort( &address ) )
		NET_SetAddressPort( &address, CL_SERVER_PORT );
	Netchan_OutOfBandPrint( CL_BrowserSocket( &address ), &address, "%s", cmdname );
}

void CL_QueryGetInfoMessage_f( void ) {
	CL_QueryGetInfoMessage( "getinfo" );
}

void CL_QueryGetStatusMessage_f( void ) {
	CL_QueryGetInfoMessage( "getstatus" );
}

//
// Master replies
//

// Addresses no game server has: nothing, everyone, a group; and this machine unless the master
// is on it too (a master elsewhere naming our loopback would make us ping ourselves).
static bool CL_ListableServer( const netadr_t *server, const netadr_t *master ) {
	if( NET_IsAnyAddress( server ) )
		return false;
	if( server->type == NETADDR_IPV4 ) {
		const uint8_t *ip = server->address.ipv4.ip;
		// The mask keeps the high four bits, so first bytes 224 to 239, the IPv4 multicast range,
		// are refused; 240 gives 0xF0 and passes this test.
		if( ( ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255 ) || ( ip[0] & 0xF0 ) == 0xE0 )
			return false;
	} else if( server->type == NETADDR_IPV6 && server->address.ipv6.ip[0] == 0xFF ) {
		return false;
	}
	return !NET_IsLocalAddress( server ) || NET_IsLocalAddress( master );
}

static void CL_ListMasterEntry( const char *adr, const netadr_t *master ) {
	Com_DPrintf( "%s\n", adr );
	netadr_t server;
	if( !NET_StringToAddress( adr, &server ) ) {
		Com_Printf( "Bad address: %s\n", adr );
		return;
	}
	if( !CL_ListableServer( &server, master ) ) {
		Com_DPrintf( "CL_ParseGetServersResponse: %s is no server address, skipped\n", adr );
		return;
	}
	CL_AddServerToList( &masterList, adr, 0 );
}

// Reads one entry; false at the end of the list or at a bad entry.
static bool CL_ReadMasterEntry( msg_t *msg, bool extended, const netadr_t *master ) {
	// A backslash introduces an IPv4 entry, a slash an IPv6 one, which only the extended reply may
	// hold.
	const int separator = MSG_ReadByte( msg );
	if( separator == '/' && !extended ) {
		Com_Printf( "Invalid master packet ( IPv6 prefix in a non-extended response )\n" );
		return false;
	}
	if( separator != '\\' && separator != '/' ) {
		Com_Printf( "Invalid master packet ( missing separator )\n" );
		return false;
	}

	// The longest text just fits: 32 hex digits, 7 colons, 2 brackets, a colon and 5 port digits
	// are 47 characters, and the terminator makes 48.
	char adr[CL_SERVER_ADDRESS_SIZE];
	if( separator == '\\' ) {
		uint8_t ip[4];
		MSG_ReadData( msg, ip, sizeof( ip ) );
		const unsigned int port = (unsigned int)MSG_ReadByte( msg ) << 8 | (unsigned int)MSG_ReadByte( msg );
		// A zero port ends the list, whatever the four address bytes hold.
		if( !port )
			return false;
		Q_snprintfz( adr, sizeof( adr ), "%u.%u.%u.%u:%u", ip[0], ip[1], ip[2], ip[3], port );
	} else {
		// the entry's 16 address bytes and port must all be there
		if( msg->cursize - msg->readcount < CL_IPV6_ENTRY_BYTES - 1 )
			return false;
		uint8_t ip[16];
		MSG_ReadData( msg, ip, sizeof( ip ) );
		const unsigned short port = (unsigned short)( MSG_ReadByte( msg ) << 8 | MSG_ReadByte( msg ) );
		if( !port )
			return false;
		Q_snprintfz( adr, sizeof( adr ),
			"[%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x]:%hu", ip[0], ip[1], ip[2], ip[3],
			ip[4], ip[5], ip[6], ip[7], ip[8], ip[9], ip[10], ip[11], ip[12], ip[13], ip[14], ip[15], port );
	}
	CL_ListMasterEntry( adr, master );
	return true;
}

static void CL_ParseGetServersResponseMessage( msg_t *msg, bool extended, const netadr_t *master ) {
	const char *name = extended ? CL_MASTER_REPLY_EXT : CL_MASTER_REPLY;
	const size_t namelen = strlen( name );
	MSG_BeginReading( msg );
	MSG_ReadLong( msg );
	// The length is tested first, so the comparison never reads past the received bytes.
	if( msg->cursize - msg->readcount < namelen || memcmp( msg->data + msg->readcount, name, namelen ) ) {
		Com_Printf( "Invalid master packet ( missing %s )\n", name );
		return;
	}
	msg->readcount += namelen;

	// The first test keeps a read position beyond the end from wrapping the subtraction to a huge
	// count. With 14 bytes left two IPv4 entries are read; a tail of 6 or fewer is left alone.
	while( msg->readcount <= msg->cursize && msg->cursize - msg->readcount >= CL_IPV4_ENTRY_BYTES ) {
		if( !CL_ReadMasterEntry( msg, extended, master ) )
			return;
	}
}

void CL_ParseGetServersResponse( const socket_t *socket, const netadr_t *address, msg_t *msg, bool extended ) {
	// Only a master the client asked may fill its list: anyone can send this packet.
	if( !CL_MasterWasQueried( address ) ) {
		Com_DPrintf( "CL_ParseGetServersResponse: %s is no master we asked, ignored\n", NET_AddressToString( address ) );
		return;
	}
	// Raised before parsing, so that this reply's servers carry a number of their own. On wrapping
	// to 0 it becomes 1, since 0 means "listed by no batch".
	if( !++masterServerUpdateSeq )
		masterServerUpdateSeq = 1;

	CL_ParseGetServersResponseMessage( msg, extended, address );

	// The list also holds servers of earlier replies; matching the batch number announces just
	// those this reply named.
	for( serverlist_t *entry = masterList.head; entry; entry = entry->pnext ) {
		netadr_t server;
		if( entry->masterServerUpdateSeq == masterServerUpdateSeq && NET_StringToAddress( entry->address, &server ) )
			CL_UIModule_AddToServerList( entry->address, "\\\\EOT" );
	}
}

//
// Server answers
//

// A server no master listed is heard only from the local network, shortly after we asked it.
static bool CL_LocalNetworkAnswer( const netadr_t *address ) {
	// A query at 10000 admits answers up to and including 15000.
	return cl_lanQueryTime && CL_Milliseconds() - cl_lanQueryTime <= CL_LAN_ANSWER_MSEC && NET_IsLANAddress( address );
}

// The answer to a query sent at the time given, with the time it took in front of its info.
static void CL_AnnounceWithPing( const char *adr, unsigned int sentAt, const char *info ) {
	// The 32 spare characters hold the ping key with its backslashes (8), a number of at most 11
	// characters and the terminator, so a full-length info is not cut.
	char text[MAX_MSG_STRING_CHARS + 32];
	Q_snprintfz( text, sizeof( text ), "\\\\ping\\\\%i%s", (int)( CL_Milliseconds() - sentAt ), info );
	CL_UIModule_AddToServerList( adr, text );
}

void CL_ParseStatusMessage( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	char info[MAX_MSG_STRING_CHARS];
	Q_strncpyz( info, MSG_ReadString( msg ), sizeof( info ) );
	Com_DPrintf( "%s\n", info );

	char adr[CL_SERVER_ADDRESS_SIZE];
	Q_strncpyz( adr, NET_AddressToString( address ), sizeof( adr ) );
	serverlist_t *entry = CL_ServerFindInList( &masterList, adr );
	if( !entry )
		entry = CL_ServerFindInList( &favoritesList, adr );

	// A ping is out for this server: its answer is announced with the time taken. Clearing the
	// stamp afterwards means a repeated answer is not timed again but passed on below without a
	// ping.
	if( entry && entry->pingTimeStamp ) {
		CL_AnnounceWithPing( adr, entry->pingTimeStamp, info );
		entry->pingTimeStamp = 0;
		entry->lastValidPing = Com_DaysSince1900();
		return;
	}
	if( !entry && !CL_LocalNetworkAnswer( address ) ) {
		Com_DPrintf( "CL_ParseStatusMessage: info from %s, which we did not ask, ignored\n", adr );
		return;
	}
	// the local network's broadcast was the ping of the servers no list holds
	if( !entry ) {
		CL_AnnounceWithPing( adr, cl_lanQueryTime, info );
		return;
	}
	// A listed server with no ping out: its info is passed on, but there is no start time to
	// measure from.
	CL_UIModule_AddToServerList( adr, info );
}

// The answers to "getinfo" and "getstatus" end in the developer print; neither the lists nor the
// interface hear of them.
void CL_ParseGetInfoResponse( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	Com_DPrintf( "%s\n", MSG_ReadString( msg ) );
}

void CL_ParseGetStatusResponse( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	Com_DPrintf( "%s\n", MSG_ReadString( msg ) );
}
