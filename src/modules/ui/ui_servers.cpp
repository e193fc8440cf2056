// The server browser's page: asking the masters and the local network for servers, the list of
// what answered (name, map, players, game type, ping), the pings of servers the masters named,
// and joining the one picked.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "modules/ui/ui_local.h"

constexpr int UI_MAX_SERVERS = 256;
constexpr int UI_PINGS_PER_FRAME = 4;
constexpr int UI_PING_TRIES = 3;
constexpr unsigned int UI_PING_RETRY_MS = 1000;

struct uiserver_t {
	char address[48];
	char name[64];
	char map[32];
	char gametype[16];
	int players, maxPlayers, bots;
	int ping;             // -1 until an answer with a ping
	bool password;
	bool hasInfo;         // the server itself answered (not only a master's listing)
	int pingTries;
	unsigned int lastPing;
};

static uiserver_t uiServers[UI_MAX_SERVERS];
static int uiNumServers;

void UI_ClearServers( void ) {
	uiNumServers = 0;
}

static uiserver_t *UI_FindServer( const char *address ) {
	for( int i = 0; i < uiNumServers; i++ ) {
		if( !strcasecmp( uiServers[i].address, address ) )
			return &uiServers[i];
	}
	return nullptr;
}

// A value of the info text, spaces the server pads it with taken off.
static void UI_InfoValue( char *out, size_t size, const char *value, size_t len ) {
	while( len && *value == ' ' ) {
		value++;
		len--;
	}
	while( len && value[len - 1] == ' ' )
		len--;
	if( len >= size )
		len = size - 1;
	memcpy( out, value, len );
	out[len] = '\0';
}

// The info text is pairs separated by double backslashes ("\\n\\name\\m\\map\\u\\ 1/ 8\\...EOT"),
// ended by "EOT"; an answer to our ping starts with "\\ping\\<ms>".
static void UI_ParseServerInfo( uiserver_t *server, const char *info ) {
	static const char separator[] = "\\\\";
	char key[16] = "", value[64];
	bool haveKey = false;
	const char *s = info;
	if( !strncmp( s, separator, 2 ) )
		s += 2;
	while( *s ) {
		const char *end = strstr( s, separator );
		const size_t len = end ? (size_t)( end - s ) : strlen( s );
		if( !haveKey ) {
			if( len == 3 && !strncmp( s, "EOT", 3 ) )
				break;
			UI_InfoValue( key, sizeof( key ), s, len );
			haveKey = true;
		} else {
			UI_InfoValue( value, sizeof( value ), s, len );
			haveKey = false;
			if( !strcmp( key, "ping" ) ) {
				server->ping = atoi( value );
			} else if( !strcmp( key, "n" ) ) {
				Q_strncpyz( server->name, value, sizeof( server->name ) );
				server->hasInfo = true;
			} else if( !strcmp( key, "m" ) ) {
				Q_strncpyz( server->map, value, sizeof( server->map ) );
			} else if( !strcmp( key, "u" ) ) {
				sscanf( value, "%d / %d", &server->players, &server->maxPlayers );
			} else if( !strcmp( key, "g" ) ) {
				Q_strncpyz( server->gametype, value, sizeof( server->gametype ) );
			} else if( !strcmp( key, "b" ) ) {
				server->bots = atoi( value );
			} else if( !strcmp( key, "p" ) ) {
				server->password = atoi( value ) != 0;
			}
		}
		if( !end )
			break;
		s = end + 2;
	}
}

void UI_AddToServerList( const char *adr, const char *info ) {
	if( !adr || !UI_SafeArgument( adr ) || strlen( adr ) >= sizeof( uiServers[0].address ) )
		return;
	uiserver_t *server = UI_FindServer( adr );
	if( !server ) {
		if( uiNumServers >= UI_MAX_SERVERS )
			return;
		server = &uiServers[uiNumServers++];
		memset( server, 0, sizeof( *server ) );
		Q_strncpyz( server->address, adr, sizeof( server->address ) );
		server->ping = -1;
	}
	UI_ParseServerInfo( server, info ? info : "" );
}

// Servers that a master named but that have not answered yet are pinged, a few a frame.
void UI_ServersFrame( void ) {
	int sent = 0;
	for( int i = 0; i < uiNumServers && sent < UI_PINGS_PER_FRAME; i++ ) {
		uiserver_t *server = &uiServers[i];
		if( server->hasInfo || server->pingTries >= UI_PING_TRIES )
			continue;
		if( server->pingTries && ui.time - server->lastPing < UI_PING_RETRY_MS )
			continue;
		server->pingTries++;
		server->lastPing = ui.time;
		UI_AppendCommand( "pingserver %s", server->address );
		sent++;
	}
}

// ---- the page ----

static int UI_ServerCount( void ) {
	return uiNumServers;
}

static void UI_ServerRow( int index, char *out, size_t size ) {
	const uiserver_t *s = &uiServers[index];
	char ping[16];
	if( s->ping >= 0 )
		snprintf( ping, sizeof( ping ), "%i", s->ping );
	else
		snprintf( ping, sizeof( ping ), s->hasInfo ? "-" : "..." );
	if( !s->hasInfo ) {
		snprintf( out, size, "%-24.24s waiting for an answer", s->address );
		return;
	}
	char players[16];
	snprintf( players, sizeof( players ), "%i/%i", s->players, s->maxPlayers );
	// what decides a choice first; a name with colour codes pushes the columns after it along
	snprintf( out, size, "%-24.24s^7 %5s %-7s %-12.12s %-6.6s%s", s->name, ping, players, s->map, s->gametype,
		s->password ? " locked" : "" );
}

static void UI_JoinServer( uiitem_t *item ) {
	if( item->listCursor < 0 || item->listCursor >= uiNumServers )
		return;
	UI_AppendCommand( "connect %s", uiServers[item->listCursor].address );
}

static void UI_JoinSelected( uiitem_t * ) {
	UI_JoinServer( &UI_TopPage()->items[0] );
}

static void UI_SearchInternet( uiitem_t * ) {
	UI_ClearServers();
	char masters[1024];
	Q_strncpyz( masters, uii.Cvar_String( "masterservers" ), sizeof( masters ) );
	char *rest = nullptr;
	for( char *host = strtok_r( masters, " ", &rest ); host; host = strtok_r( nullptr, " ", &rest ) ) {
		if( UI_SafeArgument( host ) )
			UI_AppendCommand( "requestservers global %s Ardvex full empty", host );
	}
}

static void UI_SearchLocal( uiitem_t * ) {
	UI_ClearServers();
	UI_AppendCommand( "requestservers local full empty" );
}

static void UI_ServersOpen( uipage_t *page ) {
	uiitem_t *list = UI_AddItem( page, UI_LIST, "", UI_JoinServer );
	snprintf( list->label, sizeof( list->label ), "%-24s %5s %-7s %-12s %-6s", "Server", "Ping", "Players", "Map",
		"Type" );
	list->listCount = UI_ServerCount;
	list->listRow = UI_ServerRow;
	// the rows that leave room for the buttons under the list
	const int rowHeight = UI_FontHeight( UI_Fonts().medium ) + 4;
	const int buttons = 5 * ( UI_FontHeight( UI_Fonts().item ) + 8 );
	const int rows = ( ui.height * 5 / 6 - buttons - 3 * rowHeight ) / rowHeight;
	list->rows = rows < 3 ? 3 : rows;
	UI_AddAction( page, "Connect", UI_JoinSelected );
	if( uii.Cvar_String( "masterservers" )[0] )
		UI_AddAction( page, "Search the internet", UI_SearchInternet );
	else
		UI_AddItem( page, UI_LABEL, "No master servers set (masterservers)", nullptr );
	UI_AddAction( page, "Search the local network", UI_SearchLocal );
	UI_AddBack( page );
}

uipage_t uiServersPage = UI_Page( "servers", "Find servers", UI_ServersOpen, nullptr, nullptr, true );
