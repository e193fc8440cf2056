// Connectionless packets: the dispatch table, pings, server-browser queries and challenges.
#include "server/server.h"
#include "server/sv_ratelimit.h"

#include <strings.h>

// Answers packets that arrive outside any client connection. SV_ConnectionlessPacket tokenizes the
// packet's first line and looks its first word up in a table; the handler found there reads its
// arguments from that shared tokenizer state and replies to the sender through the socket it was
// given. The server-browser handlers all pass one common gate before they build a reply. Their
// info texts live in static buffers, so a returned string holds only until the next call that
// builds one.
void SVC_DirectConnect( const socket_t *socket, const netadr_t *address );
void SVC_RemoteCommand( const socket_t *socket, const netadr_t *address );

constexpr size_t MAX_STATUS_CHARS = 32752;
constexpr size_t MAX_SHORTINFO_CHARS = 180;
// Longest text one connectionless packet carries (Netchan_OutOfBandPrint's limit).
constexpr size_t MAX_OOB_TEXT = MAX_PACKETLEN - 4 - 1;
// Echoed challenges are cut so that an outside text can not push the reply past one packet.
constexpr size_t MAX_ECHOED_CHALLENGE = MAX_INFO_VALUE - 1;

// A ping is answered at a bounded rate, and its echo is never longer than what was sent
// ("ack " is one byte shorter than "ping "), so it can not amplify traffic.
static void SVC_Ping( const socket_t *socket, const netadr_t *address ) {
	if( !SV_RateAllow( SV_PingLimit(), address, Sys_Milliseconds() ) )
		return;
	// The four characters taken off are those of "ack ", so prefix and echo together still fit one
	// packet.
	char args[MAX_OOB_TEXT - 4];
	Q_strncpyz( args, Cmd_Args(), sizeof( args ) );
	Netchan_OutOfBandPrint( socket, address, "ack %s", args );
}

static void SVC_Ack( const socket_t *socket, const netadr_t *address ) {
	// One throttle serves all senders, so many addresses together can not flood the console
	// either.
	static sv_printthrottle_t throttle;
	SV_ThrottledPrint( &throttle, false, "Ping acknowledge from %s", NET_AddressToString( address ) );
}

// Browser queries are answered to the public or the LAN, by a multi-player server with a map,
// and at a bounded rate per host.
static bool SV_AnswersBrowserQuery( const netadr_t *address ) {
	if( !sv_public->integer && !NET_IsLANAddress( address ) )
		return false;
	if( sv_maxclients->integer == 1 )
		return false;
	if( sv.state != SERVERSTATE_LOADING && sv.state != SERVERSTATE_RUNNING )
		return false;

	// Asked last, so a query turned down by the tests above never reaches the limiter.
	return SV_RateAllow( SV_QueryLimit(), address, Sys_Milliseconds() );
}

// Bots and TV clients are part of the player count as well as of the bot count: five people and
// three bots give 8 and 3.
static void SV_CountPlayers( int *players, int *bots ) {
	*players = *bots = 0;
	for( int i = 0; svs.clients && i < sv_maxclients->integer; i++ ) {
		const client_t *cl = &svs.clients[i];
		if( cl->state != CS_CONNECTED && cl->state != CS_SPAWNED )
			continue;
		( *players )++;
		if( SV_IsFakeClient( cl ) || cl->tv )
			( *bots )++;
	}
}

// Keeps a number within the two digits of the short info fields, so 120 is shown as 99.
static int SV_Cap99( int n ) {
	return n > 99 ? 99 : n;
}

char *SV_ShortInfoString( void ) {
	static char string[MAX_SHORTINFO_CHARS];
	int players, bots;
	SV_CountPlayers( &players, &bots );

	char hostname[MAX_CONFIGSTRING_CHARS];
	Q_strncpyz( hostname, sv_hostname->string, sizeof( hostname ) );
	Q_snprintfz( string, sizeof( string ), "\\\\n\\\\%s\\\\m\\\\%8s\\\\u\\\\%2i/%2i\\\\", hostname, sv.mapname,
		SV_Cap99( players ), SV_Cap99( sv_maxclients->integer ) );

	char entry[20];
	auto append = [&]( void ) {
		const size_t len = strlen( string );
		// An entry goes in whole or not at all. The bound of 176 keeps room for "EOT" and the
		// terminating zero in the 180 bytes. With 169 characters used, an entry of six fits (6 <
		// 7) and one of seven does not. Testing len first keeps the unsigned subtraction from
		// wrapping.
		if( len < 176 && strlen( entry ) < 176 - len )
			Q_strncatz( string, entry, sizeof( string ) );
	};

	Q_snprintfz( entry, sizeof( entry ), "g\\\\%6s\\\\", Cvar_String( "g_gametype" ) );
	append();
	if( strcasecmp( FS_GameDirectory(), FS_BaseGameDirectory() ) ) {
		Q_snprintfz( entry, sizeof( entry ), "mo\\\\%8s\\\\", FS_GameDirectory() );
		append();
	}
	if( Cvar_Value( "g_instagib" ) ) {
		Q_strncpyz( entry, "ig\\\\1\\\\", sizeof( entry ) );
		append();
	}
	Q_snprintfz( entry, sizeof( entry ), "s\\\\%1d\\\\", sv_skilllevel->integer );
	append();
	if( Cvar_String( "password" )[0] ) {
		Q_strncpyz( entry, "p\\\\1\\\\", sizeof( entry ) );
		append();
	}
	if( bots ) {
		Q_snprintfz( entry, sizeof( entry ), "b\\\\%2i\\\\", SV_Cap99( bots ) );
		append();
	}
	if( SV_MM_Initialized() ) {
		Q_strncpyz( entry, "mm\\\\1\\\\", sizeof( entry ) );
		append();
	}

	Q_strncatz( string, "EOT", sizeof( string ) );
	return string;
}

// The long info text, kept below limit characters: player lines that would not fit are left out.
static char *SV_LongInfoStringFit( bool fullStatus, size_t limit ) {
	static char status[MAX_STATUS_CHARS];
	if( limit > sizeof( status ) )
		limit = sizeof( status );

	char info[MAX_INFO_STRING];
	Q_strncpyz( info, Cvar_Serverinfo(), sizeof( info ) );
	const char *gametype = Info_ValueForKey( info, "g_gametype" );
	if( gametype ) {
		// The value is copied out because the key it came from is removed before the value is
		// stored again under the shorter name.
		char value[MAX_INFO_VALUE];
		Q_strncpyz( value, gametype, sizeof( value ) );
		Info_RemoveKey( info, "g_gametype" );
		Info_SetValueForKey( info, "gametype", value );
	}
	Q_strncpyz( status, info, limit );

	int players, bots;
	SV_CountPlayers( &players, &bots );
	char tail[MAX_STRING_CHARS];
	tail[0] = 0;
	if( bots )
		Q_snprintfz( tail, sizeof( tail ), "\\bots\\%i", bots );
	// With six players, two of them bots, the tail reads \bots\2\clients\6. In a full status a
	// line end follows, which separates the info string from the player lines.
	Q_strncatz( tail, va( "\\clients\\%i%s", players, fullStatus ? "\n" : "" ), sizeof( tail ) );

	size_t length = strlen( status );
	// The tail is added complete or left out, and without it no player lines follow.
	if( length + strlen( tail ) >= limit )
		return status;
	Q_strncatz( status, tail, limit );
	length = strlen( status );

	for( int i = 0; fullStatus && i < sv_maxclients->integer; i++ ) {
		const client_t *cl = &svs.clients[i];
		if( cl->state != CS_CONNECTED && cl->state != CS_SPAWNED )
			continue;
		int score = 0, team = 0;
		if( cl->edict ) {
			team = cl->edict->s.team;
			// The score is read through a prefix type, so the game's client structure must begin
			// with exactly those fields.
			if( cl->edict->r.client )
				score = reinterpret_cast<const game_client_prefix_t *>( cl->edict->r.client )->score;
		}
		char line[MAX_STRING_CHARS];
		Q_snprintfz( line, sizeof( line ), "%i %i \"%s\" %i\n", score, cl->ping, cl->name, team );
		// Equality also stops the loop, which keeps a byte for the terminating zero: with limit
		// 100 and 80 characters used, a line of 19 fits and one of 20 does not. Lines follow slot
		// order, and the first that does not fit ends the list.
		if( length + strlen( line ) >= limit )
			break;
		Q_strncatz( status, line, limit );
		length += strlen( line );
	}
	return status;
}

char *SV_LongInfoString( bool fullStatus ) {
	return SV_LongInfoStringFit( fullStatus, MAX_STATUS_CHARS );
}

// A querier with another protocol number gets no reply at all. By default a full or an empty
// server stays silent too, unless the words "full" or "empty" follow the protocol number.
static void SVC_InfoResponse( const socket_t *socket, const netadr_t *address ) {
	if( sv_showInfoQueries->integer )
		Com_Printf( "Info Packet %s\n", NET_AddressToString( address ) );
	if( atoi( Cmd_Argv( 1 ) ) != SERVER_PROTOCOL )
		return;
	if( !SV_AnswersBrowserQuery( address ) )
		return;

	bool wantFull = false, wantEmpty = false;
	for( int i = 2; i < Cmd_Argc(); i++ ) {
		if( !strcasecmp( Cmd_Argv( i ), "full" ) )
			wantFull = true;
		if( !strcasecmp( Cmd_Argv( i ), "empty" ) )
			wantEmpty = true;
	}

	int players, bots;
	SV_CountPlayers( &players, &bots );
	if( players >= sv_maxclients->integer && !wantFull )
		return;
	// Bots count as players here, so a server with nothing but bots is not empty.
	if( players == 0 && !wantEmpty )
		return;

	Netchan_OutOfBandPrint( socket, address, "info\n%s", SV_ShortInfoString() );
}

static void SV_InfoOrStatusResponse( const socket_t *socket, const netadr_t *address, bool fullStatus ) {
	const char *responseName = fullStatus ? "statusResponse" : "infoResponse";
	if( sv_showInfoQueries->integer )
		Com_Printf( "%s Packet %s\n", fullStatus ? "GetStatus" : "GetInfo", NET_AddressToString( address ) );
	if( !SV_AnswersBrowserQuery( address ) )
		return;

	char challenge[MAX_ECHOED_CHALLENGE + 1];
	Q_strncpyz( challenge, Cmd_Argv( 1 ), sizeof( challenge ) );

	// Counts everything printed before the info text. For a status reply with a challenge of 10
	// characters that is 14 + 12 + 10 = 36, and the text gets what remains of the packet.
	const size_t header = strlen( responseName ) + strlen( "\n\\challenge\\" ) + strlen( challenge );
	const char *text = SV_LongInfoStringFit( fullStatus, MAX_OOB_TEXT - header );
	Netchan_OutOfBandPrint( socket, address, "%s\n\\challenge\\%s%s", responseName, challenge, text );
}

static void SVC_GetInfoResponse( const socket_t *socket, const netadr_t *address ) {
	SV_InfoOrStatusResponse( socket, address, false );
}

static void SVC_GetStatusResponse( const socket_t *socket, const netadr_t *address ) {
	SV_InfoOrStatusResponse( socket, address, true );
}

static void SVC_GetChallenge( const socket_t *socket, const netadr_t *address ) {
	if( sv_showChallenge->integer )
		Com_Printf( "Challenge Packet %s\n", NET_AddressToString( address ) );
	// The clock is read once, so the rate check and the challenge work from the same time.
	const unsigned now = Sys_Milliseconds();
	if( !SV_RateAllow( SV_ChallengeLimit(), address, now ) )
		return;
	Netchan_OutOfBandPrint( socket, address, "challenge %i", SV_MakeChallenge( address, now ) );
}

struct connectionless_cmd_t {
	const char *name;
	void ( *func )( const socket_t *socket, const netadr_t *address );
};

// Names are compared exactly, case included. The NULL entry ends the search, so new commands
// belong above it.
static const connectionless_cmd_t connectionless_cmds[] = {
	{ "ping", SVC_Ping },
	{ "ack", SVC_Ack },
	{ "info", SVC_InfoResponse },
	{ "getinfo", SVC_GetInfoResponse },
	{ "getstatus", SVC_GetStatusResponse },
	{ "getchallenge", SVC_GetChallenge },
	{ "connect", SVC_DirectConnect },
	{ "rcon", SVC_RemoteCommand },
	{ NULL, NULL },
};

void SV_ConnectionlessPacket( const socket_t *socket, const netadr_t *address, msg_t *msg ) {
	MSG_BeginReading( msg );
	MSG_ReadLong( msg );   // the -1 of a connectionless packet

	char line[MAX_MSG_STRING_CHARS];
	// Copied into a local buffer because the line is printed again at the end if no command
	// matches.
	Q_strncpyz( line, MSG_ReadStringLine( msg ), sizeof( line ) );
	// Has to come before the dispatch: handlers receive only the socket and the address, and take
	// their arguments from what is tokenized here.
	Cmd_TokenizeString( line );

	const char *c = Cmd_Argv( 0 );
	Com_DPrintf( "Packet %s : %s\n", NET_AddressToString( address ), c );

	for( const connectionless_cmd_t *cmd = connectionless_cmds; cmd->name; cmd++ ) {
		if( !strcmp( c, cmd->name ) ) {
			cmd->func( socket, address );
			return;
		}
	}

	Com_DPrintf( "Bad connectionless packet from %s:\n%s\n", NET_AddressToString( address ), line );
}
