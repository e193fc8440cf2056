// The remote console: a command with the rcon password, run with its output sent back to
// the sender in connectionless "print" packets.
#include "server/server.h"
#include "server/sv_ratelimit.h"

// Output is collected and sent in pieces that each fit one connectionless packet
// ("print\n" and the text).
constexpr size_t SV_OUTPUTBUF_LENGTH = MAX_PACKETLEN - 4 - 6 - 16;

struct sv_redirect_target_t {
	const socket_t *socket;
	netadr_t address;
};

enum { RD_NONE = 0, RD_PACKET = 1 };

// Equal strings compare in a time that depends only on the secret's length.
static bool SV_SecretEquals( const char *given, const char *secret ) {
	const size_t givenLen = strlen( given );
	const size_t secretLen = strlen( secret );
	unsigned diff = givenLen != secretLen;
	for( size_t i = 0; i < secretLen; i++ ) {
		const unsigned char g = i < givenLen ? (unsigned char)given[i] : 0;
		diff |= (unsigned)( g ^ (unsigned char)secret[i] );
	}
	return diff == 0;
}

bool Rcon_Validate( void ) {
	if( !rcon_password->string[0] )
		return false;
	return SV_SecretEquals( Cmd_Argv( 1 ), rcon_password->string );
}

void SV_FlushRedirect( int sv_redirected, const char *outputbuf, const void *extra ) {
	if( sv_redirected != RD_PACKET || !extra )
		return;
	const sv_redirect_target_t *target = (const sv_redirect_target_t *)extra;
	// A command that took the game down ("killserver") closed the socket the request came in on;
	// what it printed has nowhere to go.
	if( !target->socket->open )
		return;

	// A flush longer than one packet goes out in several.
	size_t remaining = strlen( outputbuf );
	const char *p = outputbuf;
	do {
		const size_t piece = remaining < SV_OUTPUTBUF_LENGTH ? remaining : SV_OUTPUTBUF_LENGTH;
		Netchan_OutOfBandPrint( target->socket, &target->address, "print\n%.*s", (int)piece, p );
		p += piece;
		remaining -= piece;
	} while( remaining );
}

// The words after the password, as the console shows them.
static void SV_RconCommandWords( char *out, size_t size ) {
	out[0] = 0;
	for( int i = 2; i < Cmd_Argc(); i++ ) {
		Q_strncatz( out, Cmd_Argv( i ), size );
		if( i + 1 < Cmd_Argc() )
			Q_strncatz( out, " ", size );
	}
}

void SVC_RemoteCommand( const socket_t *socket, const netadr_t *address ) {
	const unsigned now = Sys_Milliseconds();
	// A host that keeps guessing is not answered until its window has passed.
	if( SV_RateLimited( SV_RconFailLimit(), address, now ) )
		return;

	const bool valid = Rcon_Validate();

	char words[MAX_STRING_CHARS];
	SV_RconCommandWords( words, sizeof( words ) );
	if( !valid ) {
		SV_RateCount( SV_RconFailLimit(), address, now );
		Com_Printf( "Bad rcon from %s:\n%s\n", NET_AddressToString( address ), words );
	} else {
		Com_Printf( "Rcon from %s:\n%s\n", NET_AddressToString( address ), words );
	}

	static char sv_outputbuf[SV_OUTPUTBUF_LENGTH];
	static sv_redirect_target_t target;
	target = { socket, *address };
	// The redirect ends however the command ends, a drop error included.
	struct RedirectScope {
		RedirectScope() { Com_BeginRedirect( RD_PACKET, sv_outputbuf, (int)sizeof( sv_outputbuf ), SV_FlushRedirect, &target ); }
		~RedirectScope() { Com_EndRedirect(); }
	} redirect;

	if( sv_showRcon->integer )
		Com_Printf( "Rcon Packet %s\n", NET_AddressToString( address ) );

	if( !valid ) {
		Com_Printf( "Bad rcon_password.\n" );
	} else {
		char remaining[MAX_STRING_CHARS];
		remaining[0] = 0;
		for( int i = 2; i < Cmd_Argc(); i++ ) {
			Q_strncatz( remaining, "\"", sizeof( remaining ) );
			Q_strncatz( remaining, Cmd_Argv( i ), sizeof( remaining ) );
			Q_strncatz( remaining, "\" ", sizeof( remaining ) );
		}
		Cmd_ExecuteString( remaining );
	}
}
