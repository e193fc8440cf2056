// The main menu and the pages it opens for playing: a local match (map, game type, bots and their
// level), joining a server by its address, and the player's name, colour and whether the match
// shows its help.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "modules/ui/ui_local.h"

// ---- main ----

static void UI_OpenLocal( uiitem_t * ) { UI_PushPage( &uiLocalPage ); }
static void UI_OpenJoin( uiitem_t * ) { UI_PushPage( &uiJoinPage ); }
static void UI_OpenServers( uiitem_t * ) { UI_PushPage( &uiServersPage ); }
static void UI_OpenPlayer( uiitem_t * ) { UI_PushPage( &uiPlayerPage ); }
static void UI_OpenSettings( uiitem_t * ) { UI_PushPage( &uiSettingsPage ); }
static void UI_Quit( uiitem_t * ) { UI_AppendCommand( "quit" ); }

static void UI_MainOpen( uipage_t *page ) {
	UI_AddAction( page, "Play a local match", UI_OpenLocal );
	UI_AddAction( page, "Join a server", UI_OpenJoin );
	UI_AddAction( page, "Find servers", UI_OpenServers );
	UI_AddAction( page, "Player", UI_OpenPlayer );
	UI_AddAction( page, "Settings", UI_OpenSettings );
	UI_AddAction( page, "Quit", UI_Quit );
}

// UI_PageByName finds the page by "main"; the error and message boxes also push it beneath
// themselves when no page is open and no match is active.
uipage_t uiMainPage = UI_Page( "main", APPLICATION, UI_MainOpen );

// ---- a local match ----

constexpr int UI_MAX_MAPS = 64, UI_MAX_GAMETYPES = 16, UI_MAX_BOTS = 15;

// The lists are read again each time the page opens. maps and mapTitles share their index, which
// is also the value of the map choice. The item pointers are set by UI_LocalOpen and read by
// UI_StartLocal.
static struct {
	char maps[UI_MAX_MAPS][MAX_QPATH];
	char mapTitles[UI_MAX_MAPS][MAX_QPATH];
	int numMaps;
	char gametypes[UI_MAX_GAMETYPES][MAX_QPATH];
	int numGametypes;
	uiitem_t *map, *gametype, *bots, *skill;
} uiLocal;

// The bots' level, as the server's sv_skilllevel counts it.
static const char *const uiBotSkills[] = { "Beginner", "Normal", "Hard" };
// Counted from the table, so a level added there widens both the choice and the limit in
// UI_CurrentBotSkill.
constexpr int UI_NUM_BOT_SKILLS = (int)( sizeof( uiBotSkills ) / sizeof( uiBotSkills[0] ) );

// The map list's entries: each the file name, then the title the map gives itself.
static void UI_ReadMaps( void ) {
	uiLocal.numMaps = 0;
	char entry[MAX_QPATH * 2];
	// i counts the engine's entries and numMaps the ones kept; they part as soon as an entry is
	// skipped.
	for( int i = 0; uiLocal.numMaps < UI_MAX_MAPS; i++ ) {
		const size_t needed = uii.ML_GetMapByNum( i, entry, sizeof( entry ) );
		if( !needed )
			break;
		// An entry that does not fit is passed over, since the title is read from behind the
		// name's terminator and both must be whole.
		if( needed > sizeof( entry ) )
			continue;
		const int n = uiLocal.numMaps++;
		Q_strncpyz( uiLocal.maps[n], entry, sizeof( uiLocal.maps[n] ) );
		// The title starts one past the name's terminator: for "foundry" that is entry + 8.
		Q_strncpyz( uiLocal.mapTitles[n], entry + strlen( entry ) + 1, sizeof( uiLocal.mapTitles[n] ) );
	}
}

static void UI_ReadGametypes( void ) {
	uiLocal.numGametypes = 0;
	char list[2048];
	const int count = uii.FS_GetFileList( "progs/gametypes", ".gt", list, sizeof( list ), 0, 0 );
	const char *name = list;
	// The names lie end to end, each with its terminator; the step stands in the loop header so
	// that a refused name is passed too.
	for( int i = 0; i < count && uiLocal.numGametypes < UI_MAX_GAMETYPES; i++, name += strlen( name ) + 1 ) {
		char *out = uiLocal.gametypes[uiLocal.numGametypes];
		Q_strncpyz( out, name, MAX_QPATH );
		char *dot = strrchr( out, '.' );
		if( dot )
			*dot = '\0';
		// The name is already in the next free slot but counts only if UI_SafeArgument accepts it;
		// otherwise the next file overwrites it.
		if( UI_SafeArgument( out ) )
			uiLocal.numGametypes++;
	}
}

static const char *UI_MapName( const uiitem_t *item, int index ) {
	if( !uiLocal.numMaps )
		return "(no maps)";
	return uiLocal.mapTitles[index][0] ? uiLocal.mapTitles[index] : uiLocal.maps[index];
}

// Game types outside the table show their file name. With none found the choice reads "dm", the
// same fallback UI_StartLocal uses.
static const char *UI_GametypeName( const uiitem_t *item, int index ) {
	static const struct {
		const char *name, *title;
	} titles[] = { { "dm", "Deathmatch" }, { "tdm", "Team deathmatch" }, { "ctf", "Capture the flag" },
		{ "duel", "Duel" }, { "ffa", "Free for all" } };
	if( !uiLocal.numGametypes )
		return "dm";
	for( const auto &t : titles ) {
		if( !strcasecmp( t.name, uiLocal.gametypes[index] ) )
			return t.title;
	}
	return uiLocal.gametypes[index];
}

static const char *UI_BotCount( const uiitem_t *item, int index ) {
	// One buffer serves all calls, so a result holds only until the next one; UI_DrawChoice copies
	// it at once.
	static char text[8];
	snprintf( text, sizeof( text ), "%i", index );
	return text;
}

static const char *UI_BotSkillName( const uiitem_t *item, int index ) {
	return uiBotSkills[index];
}

// The level set, the server's default while none is.
static int UI_CurrentBotSkill( void ) {
	const char *level = uii.Cvar_String( "sv_skilllevel" );
	const int value = level[0] ? atoi( level ) : 1;
	// Values outside the table go to its nearest end: 7 gives 2 (Hard), -1 gives 0 (Beginner). An
	// empty cvar has already become 1 (Normal).
	return value < 0 ? 0 : value >= UI_NUM_BOT_SKILLS ? UI_NUM_BOT_SKILLS - 1 : value;
}

static int UI_FindName( char ( *names )[MAX_QPATH], int count, const char *name ) {
	for( int i = 0; i < count; i++ ) {
		if( !strcasecmp( names[i], name ) )
			return i;
	}
	return -1;
}

static void UI_StartLocal( uiitem_t * ) {
	// The count is tested first, because without maps the choice's value is no index into the
	// list.
	if( !uiLocal.numMaps || !UI_SafeArgument( uiLocal.maps[uiLocal.map->value] ) )
		return;
	const char *gametype = uiLocal.numGametypes ? uiLocal.gametypes[uiLocal.gametype->value] : "dm";
	const int bots = uiLocal.bots->value;
	// a player's slot beside the bots (the server's own default stands until it is too small)
	const char *slots = uii.Cvar_String( "sv_maxclients" );
	// The slots are only ever raised: with 7 bots, 4 slots become 8, while 8 or more stay as they
	// are.
	if( slots[0] && atoi( slots ) < bots + 1 )
		uii.Cvar_Set( "sv_maxclients", va( "%i", bots + 1 ) );
	// The cvars are set before the map command is queued, so that the map starts with them.
	uii.Cvar_Set( "g_gametype", gametype );
	uii.Cvar_Set( "g_numbots", va( "%i", bots ) );
	uii.Cvar_Set( "sv_skilllevel", va( "%i", uiLocal.skill->value ) );
	uii.Cvar_Set( "ui_lastmap", uiLocal.maps[uiLocal.map->value] );
	UI_AppendCommand( "map %s", uiLocal.maps[uiLocal.map->value] );
}

static void UI_LocalOpen( uipage_t *page ) {
	// Both lists must be read before the choices are added, which take their counts and starting
	// indices from them.
	UI_ReadMaps();
	UI_ReadGametypes();
	uii.Cvar_Get( "ui_lastmap", "foundry", CVAR_ARCHIVE );
	int map = UI_FindName( uiLocal.maps, uiLocal.numMaps, uii.Cvar_String( "ui_lastmap" ) );
	if( map < 0 )
		map = UI_FindName( uiLocal.maps, uiLocal.numMaps, "foundry" );
	int gametype = UI_FindName( uiLocal.gametypes, uiLocal.numGametypes, uii.Cvar_String( "g_gametype" ) );
	int bots = (int)uii.Cvar_Value( "g_numbots" );
	// The value alone cannot tell an empty cvar from a chosen 0, so the string decides: empty
	// gives 3 bots, "0" stays none.
	if( !uii.Cvar_String( "g_numbots" )[0] )
		bots = 3;

	// The four choices have no apply function: nothing reaches the cvars until Start is chosen.
	uiLocal.map = UI_AddChoice( page, "Map", uiLocal.numMaps, map, UI_MapName, nullptr );
	uiLocal.gametype = UI_AddChoice( page, "Game type", uiLocal.numGametypes, gametype, UI_GametypeName, nullptr );
	// One entry more than the most bots, as the index is the number itself, from 0 to 15.
	uiLocal.bots = UI_AddChoice( page, "Bots", UI_MAX_BOTS + 1, bots, UI_BotCount, nullptr );
	uiLocal.skill =
		UI_AddChoice( page, "Bot skill", UI_NUM_BOT_SKILLS, UI_CurrentBotSkill(), UI_BotSkillName, nullptr );
	UI_AddAction( page, "Start", UI_StartLocal );
	UI_AddBack( page );
}

uipage_t uiLocalPage = UI_Page( "local", "Local match", UI_LocalOpen );

// ---- join by address ----

static void UI_Connect( uiitem_t *item ) {
	uipage_t *page = UI_TopPage();
	const uiitem_t *field = &page->items[0];
	if( !UI_SafeArgument( field->text ) ) {
		// The page stays open and shows this line through UI_DrawLines, its drawExtra.
		snprintf( page->lines[0], sizeof( page->lines[0] ), "Type an address such as 192.168.0.2:44400" );
		page->numLines = 1;
		return;
	}
	uii.Cvar_Set( "ui_lastserver", field->text );
	UI_AppendCommand( "connect %s", field->text );
}

static void UI_JoinOpen( uipage_t *page ) {
	uii.Cvar_Get( "ui_lastserver", "", CVAR_ARCHIVE );
	UI_AddField( page, "Address", uii.Cvar_String( "ui_lastserver" ), UI_Connect );
	UI_AddAction( page, "Connect", UI_Connect );
	UI_AddBack( page );
}

uipage_t uiJoinPage = UI_Page( "join", "Join a server", UI_JoinOpen, nullptr, UI_DrawLines );

// ---- the player ----

static const struct {
	const char *name;
	int r, g, b;
} uiColors[] = {
	{ "Red", 230, 40, 40 }, { "Orange", 255, 140, 0 }, { "Yellow", 240, 220, 40 }, { "Green", 40, 200, 60 },
	{ "Cyan", 40, 210, 230 }, { "Blue", 50, 90, 240 }, { "Purple", 160, 60, 220 }, { "Pink", 250, 110, 190 },
	{ "White", 240, 240, 240 },
};
constexpr int UI_NUM_COLORS = (int)( sizeof( uiColors ) / sizeof( uiColors[0] ) );

static const char *UI_ColorName( const uiitem_t *item, int index ) {
	return uiColors[index].name;
}

// The preset nearest the colour the cvar holds ("r g b").
static int UI_CurrentColor( void ) {
	int r = -1, g = -1, b = -1;
	// Anything but three numbers falls back to the first preset.
	if( sscanf( uii.Cvar_String( "color" ), "%d %d %d", &r, &g, &b ) != 3 )
		return 0;
	int best = 0, bestDistance = 1 << 30;
	for( int i = 0; i < UI_NUM_COLORS; i++ ) {
		const int dr = r - uiColors[i].r, dg = g - uiColors[i].g, db = b - uiColors[i].b;
		// The squared distance is enough to compare by. For "250 130 10" Orange gives 25 + 100 +
		// 100 = 225, against 9100 for Yellow and 9400 for Red. On a tie the earlier preset stays.
		const int distance = dr * dr + dg * dg + db * db;
		if( distance < bestDistance ) {
			best = i;
			bestDistance = distance;
		}
	}
	return best;
}

static void UI_ApplyColor( uiitem_t *item ) {
	const auto &c = uiColors[item->value];
	uii.Cvar_Set( "color", va( "%i %i %i", c.r, c.g, c.b ) );
}

// The name is set when the page is left or Enter is pressed, not at every letter: each change
// of it reaches the server.
static void UI_ApplyName( uiitem_t *item ) {
	// An empty field leaves the old name standing. The comparison spares a second change when
	// Enter has set the name and the page is then closed.
	if( item->text[0] && strcmp( item->text, uii.Cvar_String( "name" ) ) )
		uii.Cvar_Set( "name", item->text );
}

// Runs as the page's drawExtra, so it shows the chosen colour above the items and returns where
// they begin. It relies on the colour being the second item.
static int UI_DrawSwatch( uipage_t *page, int x, int y, int w ) {
	const uiitem_t *color = &page->items[1];
	const auto &c = uiColors[color->value];
	const float rgba[4] = { c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f };
	const int size = UI_FontHeight( UI_Fonts().item ) * 2;
	UI_FillRect( x + w / 2 - size, y, size * 2, size, rgba );
	UI_DrawFrame( x + w / 2 - size, y, size * 2, size, uiWhite );
	return y + size + 8;
}

// The help text the match shows (how to join, the spectator's mouse buttons, the warmup's
// ready): the client game draws it while this is on.
static void UI_ApplyHelp( uiitem_t *item ) {
	uii.Cvar_Set( "cg_showHelp", item->value ? "1" : "0" );
}

// The order matters: UI_PlayerClose takes the name from item 0 and UI_DrawSwatch the colour from
// item 1.
static void UI_PlayerOpen( uipage_t *page ) {
	UI_AddField( page, "Name", uii.Cvar_String( "name" ), UI_ApplyName );
	UI_AddChoice( page, "Colour", UI_NUM_COLORS, UI_CurrentColor(), UI_ColorName, UI_ApplyColor );
	// Created with "1", so the help is on until the player turns it off; the flag has the choice
	// kept in the config.
	const cvar_t *help = uii.Cvar_Get( "cg_showHelp", "1", CVAR_ARCHIVE );
	UI_AddChoice( page, "Help", 2, help->integer ? 1 : 0, UI_NoYes, UI_ApplyHelp );
	UI_AddBack( page );
}

// Takes over a name that was typed but not confirmed with Enter.
static void UI_PlayerClose( uipage_t *page ) {
	UI_ApplyName( &page->items[0] );
}

uipage_t uiPlayerPage = UI_Page( "player", "Player", UI_PlayerOpen, UI_PlayerClose, UI_DrawSwatch );
