// The IP filter: banned client addresses (IPv4 by bytes, IPv6 by prefix), permanent or timed,
// the console commands that edit it and the file "listip.cfg" that keeps it between runs.
#include <arpa/inet.h>

#include <cmath>

#include "game/g_traps.h"

static constexpr const char *IPLIST_FILE = "listip.cfg";

static ipfilter_t ipfilters[MAX_IPFILTERS];
static int numipfilters;

int G_NumIPFilters( void ) { return numipfilters; }
const ipfilter_t *G_IPFilter( int index ) {
	return index >= 0 && index < numipfilters ? &ipfilters[index] : nullptr;
}
void G_ClearIPFilters( void ) {
	memset( ipfilters, 0, sizeof( ipfilters ) );
	numipfilters = 0;
}

static bool G_FilterExpired( const ipfilter_t *f ) {
	return f->timeout && f->timeout <= game.serverTime;
}
static bool G_FilterActive( const ipfilter_t *f ) {
	return !f->free && !G_FilterExpired( f );
}

// An IPv6 text: bracketed, or holding more than one ':' (an IPv4 text holds at most the one
// before its port).
static bool G_LooksLikeIPv6( const char *s ) {
	if( s[0] == '[' )
		return true;
	const char *colon = strchr( s, ':' );
	return colon && strchr( colon + 1, ':' );
}

// Copies the IPv6 address out of "[addr]:port", "[addr]" or "addr" (a "/prefix" is kept).
static bool G_IPv6Text( const char *s, char *out, size_t size ) {
	const char *start = s, *end;
	if( s[0] == '[' ) {
		start = s + 1;
		end = strchr( start, ']' );
		if( !end )
			return false;
	} else {
		end = s + strlen( s );
	}
	if( (size_t)( end - start ) >= size )
		return false;
	memcpy( out, start, end - start );
	out[end - start] = 0;
	return true;
}

static void G_PrefixMask( int prefix, uint8_t mask[16] ) {
	for( int i = 0; i < 16; i++ ) {
		const int bits = prefix - i * 8;
		mask[i] = bits >= 8 ? 0xff : bits <= 0 ? 0 : (uint8_t)( 0xff << ( 8 - bits ) );
	}
}

static bool StringToFilter6( const char *s, ipfilter_t *f ) {
	char text[128];
	if( !G_IPv6Text( s, text, sizeof( text ) ) ) {
		G_Printf( "Bad filter address: %s\n", s );
		return false;
	}
	int prefix = 128;
	if( char *slash = strchr( text, '/' ) ) {
		*slash = 0;
		char *endp;
		const long value = strtol( slash + 1, &endp, 10 );
		if( !slash[1] || *endp || value < 0 || value > 128 ) {
			G_Printf( "Bad filter address: %s\n", s );
			return false;
		}
		prefix = (int)value;
	}
	uint8_t addr[16];
	if( inet_pton( AF_INET6, text, addr ) != 1 ) {
		G_Printf( "Bad filter address: %s\n", s );
		return false;
	}
	f->ipv6 = true;
	f->prefix = prefix;
	G_PrefixMask( prefix, f->mask );
	for( int i = 0; i < 16; i++ )
		f->compare[i] = addr[i] & f->mask[i];
	return true;
}

bool StringToFilter( const char *s, ipfilter_t *f ) {
	memset( f->mask, 0, sizeof( f->mask ) );
	memset( f->compare, 0, sizeof( f->compare ) );
	f->ipv6 = false;
	f->prefix = 0;
	if( G_LooksLikeIPv6( s ) )
		return StringToFilter6( s, f );

	const char *text = s;
	for( int i = 0; i < 4; i++ ) {
		if( *s < '0' || *s > '9' ) {
			G_Printf( "Bad filter address: %s\n", s );
			return false;
		}
		// a byte is at most 255: a larger number would wrap into another address
		int value = 0;
		while( *s >= '0' && *s <= '9' ) {
			value = value * 10 + ( *s - '0' );
			if( value > 255 ) {
				G_Printf( "Bad filter address: %s\n", text );
				return false;
			}
			s++;
		}
		f->compare[i] = (uint8_t)value;
		if( f->compare[i] )
			f->mask[i] = 255;
		if( !*s || *s == ':' )
			break;
		s++;
	}
	return true;
}

static bool G_FilterMatches( const ipfilter_t *f, bool ipv6, const uint8_t addr[16] ) {
	if( f->ipv6 != ipv6 )
		return false;
	const int bytes = ipv6 ? 16 : 4;
	for( int i = 0; i < bytes; i++ ) {
		if( ( addr[i] & f->mask[i] ) != f->compare[i] )
			return false;
	}
	return true;
}

// The bytes of a client address; false for an IPv6 text that does not parse.
static bool G_AddressBytes( const char *from, bool *ipv6, uint8_t addr[16] ) {
	memset( addr, 0, 16 );
	*ipv6 = G_LooksLikeIPv6( from );
	if( *ipv6 ) {
		char text[128];
		if( !G_IPv6Text( from, text, sizeof( text ) ) || strchr( text, '/' ) )
			return false;
		return inet_pton( AF_INET6, text, addr ) == 1;
	}
	const char *p = from;
	for( int i = 0; i < 4 && *p && *p != ':'; i++ ) {
		while( *p >= '0' && *p <= '9' ) {
			addr[i] = (uint8_t)( addr[i] * 10 + ( *p - '0' ) );
			p++;
		}
		if( !*p || *p == ':' )
			break;
		p++;
	}
	return true;
}

bool SV_FilterPacket( const char *from ) {
	if( !filterban || !filterban->integer || !from )
		return false;
	bool ipv6;
	uint8_t addr[16];
	if( !G_AddressBytes( from, &ipv6, addr ) )
		return false;
	for( int i = 0; i < numipfilters; i++ ) {
		const ipfilter_t *f = &ipfilters[i];
		if( G_FilterActive( f ) && G_FilterMatches( f, ipv6, addr ) )
			return true;
	}
	return false;
}

const char *G_PlainAddress( const char *recorded, char *out, size_t size ) {
	if( !recorded || !recorded[0] )
		return nullptr;
	uint8_t addr[16];
	char text[128];
	if( G_LooksLikeIPv6( recorded ) ) {
		if( !G_IPv6Text( recorded, text, sizeof( text ) ) || inet_pton( AF_INET6, text, addr ) != 1 )
			return nullptr;
	} else {
		const char *colon = strchr( recorded, ':' );
		const size_t len = colon ? (size_t)( colon - recorded ) : strlen( recorded );
		if( len >= sizeof( text ) )
			return nullptr;
		memcpy( text, recorded, len );
		text[len] = 0;
		if( inet_pton( AF_INET, text, addr ) != 1 )
			return nullptr;
	}
	if( strlen( text ) >= size )
		return nullptr;
	Q_strncpyz( out, text, size );
	return out;
}

// The time-out of a filter that lasts `minutes` from now, clamped to the clock's range before
// it becomes an integer.
static unsigned int G_FilterTimeout( const char *minutes ) {
	double length = atof( minutes ) * 60.0 * 1000.0;
	if( std::isnan( length ) )
		length = 0;   // as any other text that is no number
	const double ms = std::fmin( std::fmax( (double)game.serverTime + length, 0.0 ), (double)UINT32_MAX );
	return (unsigned int)ms;
}

// Adds a filter; minutes may be null for a permanent one. False when the mask or the time is
// refused (a negative time would have made the ban permanent).
static bool G_AddIPFilter( const char *mask, const char *minutes ) {
	if( minutes && atof( minutes ) < 0 ) {
		G_Printf( "Bad filter time: %s\n", minutes );
		return false;
	}
	int i;
	for( i = 0; i < numipfilters; i++ ) {
		if( ipfilters[i].free || G_FilterExpired( &ipfilters[i] ) )
			break;
	}
	if( i == numipfilters ) {
		if( numipfilters == MAX_IPFILTERS ) {
			G_Printf( "IP filter list is full\n" );
			return false;
		}
		numipfilters++;
	}
	ipfilter_t *f = &ipfilters[i];
	memset( f, 0, sizeof( *f ) );
	if( !StringToFilter( mask, f ) ) {
		f->free = true;
		return false;
	}
	if( minutes )
		f->timeout = G_FilterTimeout( minutes );
	return true;
}

void Cmd_AddIP_f( void ) {
	if( trap_Cmd_Argc() < 2 ) {
		G_Printf( "Usage: addip <ip-mask> [time-mins]\n" );
		return;
	}
	G_AddIPFilter( trap_Cmd_Argv( 1 ), trap_Cmd_Argc() > 2 ? trap_Cmd_Argv( 2 ) : nullptr );
}

void Cmd_RemoveIP_f( void ) {
	if( trap_Cmd_Argc() < 2 ) {
		G_Printf( "Usage: removeip <ip-mask>\n" );
		return;
	}
	ipfilter_t f = {};
	if( !StringToFilter( trap_Cmd_Argv( 1 ), &f ) )
		return;
	for( int i = 0; i < numipfilters; i++ ) {
		const ipfilter_t *g = &ipfilters[i];
		if( g->free || g->ipv6 != f.ipv6 || memcmp( g->mask, f.mask, 16 ) || memcmp( g->compare, f.compare, 16 ) )
			continue;
		memmove( &ipfilters[i], &ipfilters[i + 1], ( numipfilters - i - 1 ) * sizeof( ipfilter_t ) );
		numipfilters--;
		G_Printf( "Removed.\n" );
		return;
	}
	G_Printf( "Didn't find %s.\n", trap_Cmd_Argv( 1 ) );
}

static float G_FilterMinutesLeft( const ipfilter_t *f ) {
	return (float)( (double)( f->timeout - game.serverTime ) / 60000.0 );
}

// The address part of a filter as "listip" and the file show it.
static const char *G_FilterText( const ipfilter_t *f, bool padded, char *out, size_t size ) {
	if( f->ipv6 ) {
		char text[INET6_ADDRSTRLEN];
		inet_ntop( AF_INET6, f->compare, text, sizeof( text ) );
		Q_snprintfz( out, size, "%s/%i", text, f->prefix );
	} else {
		Q_snprintfz( out, size, padded ? "%3i.%3i.%3i.%3i" : "%i.%i.%i.%i", f->compare[0], f->compare[1],
			f->compare[2], f->compare[3] );
	}
	return out;
}

void Cmd_ListIP_f( void ) {
	G_Printf( "Filter list:\n" );
	for( int i = 0; i < numipfilters; i++ ) {
		const ipfilter_t *f = &ipfilters[i];
		if( !G_FilterActive( f ) )
			continue;
		char text[80];
		G_FilterText( f, true, text, sizeof( text ) );
		if( f->timeout )
			G_Printf( "%s %.2f\n", text, G_FilterMinutesLeft( f ) );
		else
			G_Printf( "%s\n", text );
	}
}

void SV_WriteIPList( void ) {
	int file = 0;
	if( trap_FS_FOpenFile( IPLIST_FILE, &file, FS_WRITE ) < 0 || !file ) {
		G_Printf( "Couldn't open %s\n", IPLIST_FILE );
		return;
	}
	char line[128];
	Q_snprintfz( line, sizeof( line ), "set filterban %d\r\n", filterban ? filterban->integer : 1 );
	trap_FS_Write( line, strlen( line ), file );
	for( int i = 0; i < numipfilters; i++ ) {
		const ipfilter_t *f = &ipfilters[i];
		if( !G_FilterActive( f ) )
			continue;
		char text[80];
		G_FilterText( f, false, text, sizeof( text ) );
		if( f->timeout )
			Q_snprintfz( line, sizeof( line ), "addip %s %.2f\r\n", text, G_FilterMinutesLeft( f ) );
		else
			Q_snprintfz( line, sizeof( line ), "addip %s\r\n", text );
		trap_FS_Write( line, strlen( line ), file );
	}
	trap_FS_FCloseFile( file );
}

// A number the file may hold: digits with an optional sign and fraction, nothing else.
static bool G_PlainNumber( const char *s, bool fraction ) {
	if( *s == '-' || *s == '+' )
		s++;
	bool digits = false, point = false;
	for( ; *s; s++ ) {
		if( *s >= '0' && *s <= '9' )
			digits = true;
		else if( *s == '.' && fraction && !point )
			point = true;
		else
			return false;
	}
	return digits;
}

// One line of the saved list: "set filterban <n>" or "addip <mask> [minutes]"; anything else
// is reported and skipped, never run.
static void G_ReadIPListLine( char *line, int lineNum ) {
	char *words[4];
	int count = 0;
	for( char *tok = strtok( line, " \t\r" ); tok; tok = strtok( nullptr, " \t\r" ) ) {
		if( count == 4 ) {
			count++;
			break;
		}
		words[count++] = tok;
	}
	if( !count )
		return;
	if( count == 3 && !strcasecmp( words[0], "set" ) && !strcasecmp( words[1], "filterban" ) &&
		G_PlainNumber( words[2], false ) ) {
		trap_Cvar_Set( "filterban", va( "%i", atoi( words[2] ) ) );
		return;
	}
	if( ( count == 2 || count == 3 ) && !strcasecmp( words[0], "addip" ) &&
		( count == 2 || G_PlainNumber( words[2], true ) ) && G_AddIPFilter( words[1], count == 3 ? words[2] : nullptr ) )
		return;
	G_Printf( "%s: line %i ignored\n", IPLIST_FILE, lineNum );
}

void SV_ReadIPList( void ) {
	for( ipfilter_t &f : ipfilters )
		f.timeout = 0;

	int file = 0;
	const int length = trap_FS_FOpenFile( IPLIST_FILE, &file, FS_READ );
	if( length < 0 || !file )
		return;
	constexpr int MAX_IPLIST_BYTES = 1 << 20;
	if( length > MAX_IPLIST_BYTES ) {
		G_Printf( "%s: too large (%i bytes), not read\n", IPLIST_FILE, length );
		trap_FS_FCloseFile( file );
		return;
	}
	char *text = (char *)G_Malloc( (size_t)length + 1 );
	const int read = trap_FS_Read( text, (size_t)length, file );
	trap_FS_FCloseFile( file );
	text[read > 0 ? read : 0] = 0;

	// Lines by the bytes read: a NUL byte inside one refuses that line, not the rest of the file.
	const size_t size = read > 0 ? (size_t)read : 0;
	int lineNum = 1;
	for( size_t start = 0; start < size; lineNum++ ) {
		char *line = text + start;
		char *newline = (char *)memchr( line, '\n', size - start );
		const size_t end = newline ? (size_t)( newline - text ) : size;
		text[end] = 0;
		if( strlen( line ) != end - start )
			G_Printf( "%s: line %i ignored\n", IPLIST_FILE, lineNum );
		else
			G_ReadIPListLine( line, lineNum );
		start = end + 1;
	}
	G_Free( text );
}
