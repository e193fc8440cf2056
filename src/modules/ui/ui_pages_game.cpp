// The small menu over a match (resume, ready in the warmup, joining for a spectator, spectating
// for a player, settings, disconnect, quit), the box that tells why a connection failed or
// ended, the message box, and the names menu_open knows.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gameshared/gamedefs/gs_enums.h"
#include "modules/ui/ui_local.h"
#include "qcommon/net/snap.h"

// ---- in a match ----

static void UI_Resume( uiitem_t * ) {
	UI_CloseMenu();
}

// A player enters a match as a spectator; the game's own commands put them in and take them out.
static void UI_Join( uiitem_t * ) {
	UI_CloseMenu();
	UI_AppendCommand( "cmd join" );
}

// The teams of a team game, by the words the game's join knows whatever names they carry now.
static const struct {
	int team, nameIndex;
	const char *word;
} uiTeams[] = { { TEAM_ALPHA, CS_TEAM_ALPHA_NAME, "ALPHA" }, { TEAM_BETA, CS_TEAM_BETA_NAME, "BETA" } };

static void UI_JoinTeam( uiitem_t *item ) {
	UI_CloseMenu();
	for( const auto &t : uiTeams ) {
		if( t.team == item->id )
			UI_AppendCommand( "cmd join %s", t.word );
	}
}

static void UI_Ready( uiitem_t * ) {
	UI_CloseMenu();
	UI_AppendCommand( "cmd ready" );
}

static void UI_Spectate( uiitem_t * ) {
	UI_CloseMenu();
	UI_AppendCommand( "cmd spec" );
}

static void UI_GameSettings( uiitem_t * ) {
	UI_PushPage( &uiSettingsPage );
}

static void UI_Disconnect( uiitem_t * ) {
	UI_CloseMenu();
	UI_AppendCommand( "disconnect" );
}

static void UI_GameQuit( uiitem_t * ) {
	UI_AppendCommand( "quit" );
}

// The facts outlive the video restart Settings makes, which reloads this module under the menu.
static const char *const uiMatchCvar = "ui_matchmenu";

void UI_ReadMatchArguments( void ) {
	ui.match.team = atoi( UI_ArgValue( "team" ) );
	ui.match.teamBased = atoi( UI_ArgValue( "teams" ) ) != 0;
	ui.match.ready = atoi( UI_ArgValue( "ready" ) ) != 0;
	ui.match.demo = atoi( UI_ArgValue( "demo" ) ) != 0;
	uii.Cvar_Get( uiMatchCvar, "", 0 );
	uii.Cvar_Set( uiMatchCvar, va( "%i %i %i %i", ui.match.team, ui.match.teamBased ? 1 : 0, ui.match.ready ? 1 : 0,
		ui.match.demo ? 1 : 0 ) );
}

void UI_RestoreMatchArguments( void ) {
	int team = 0, teamBased = 0, ready = 0, demo = 0;
	if( sscanf( uii.Cvar_String( uiMatchCvar ), "%d %d %d %d", &team, &teamBased, &ready, &demo ) != 4 )
		return;
	ui.match.team = team;
	ui.match.teamBased = teamBased != 0;
	ui.match.ready = ready != 0;
	ui.match.demo = demo != 0;
}

// A spectator may join (a team of his choice in a team game), a player may leave for the
// spectators; over a demo nobody is in the match.
static void UI_AddMatchChoices( uipage_t *page ) {
	if( ui.match.demo )
		return;
	if( ui.match.team != TEAM_SPECTATOR ) {
		UI_AddAction( page, "Spectate", UI_Spectate );
		return;
	}
	if( !ui.match.teamBased ) {
		UI_AddAction( page, "Join the match", UI_Join );
		return;
	}
	for( const auto &t : uiTeams ) {
		char name[MAX_CONFIGSTRING_CHARS];
		uii.GetConfigString( t.nameIndex, name, sizeof( name ) );
		char label[UI_LABEL_CHARS];
		snprintf( label, sizeof( label ), "Join %s", name[0] ? name : t.word );
		UI_AddAction( page, label, UI_JoinTeam )->id = t.team;
	}
}

static void UI_GameOpen( uipage_t *page ) {
	UI_AddAction( page, "Resume", UI_Resume );
	if( ui.match.ready && !ui.match.demo )
		UI_AddAction( page, "Ready", UI_Ready );
	UI_AddMatchChoices( page );
	UI_AddAction( page, "Settings", UI_GameSettings );
	UI_AddAction( page, "Disconnect", UI_Disconnect );
	UI_AddAction( page, "Quit", UI_GameQuit );
}

uipage_t uiGamePage = UI_Page( "game", "Menu", UI_GameOpen );

// ---- boxes ----

// ---- the error box ----

static struct {
	char server[256];
	int droptype;
} uiError;

static void UI_Reconnect( uiitem_t * ) {
	uipage_t *page = UI_TopPage();
	if( uiError.droptype == DROP_TYPE_PASSWORD )
		uii.Cvar_Set( "password", page->items[0].text );
	UI_PopPage();
	// "reconnect" knows the last server even when its name would not stand as an argument
	UI_AppendCommand( "reconnect" );
}

static void UI_ErrorOpen( uipage_t *page ) {
	if( uiError.droptype == DROP_TYPE_PASSWORD )
		UI_AddField( page, "Password", "", UI_Reconnect );
	if( uiError.droptype != DROP_TYPE_NORECONNECT && uiError.server[0] )
		UI_AddAction( page, "Reconnect", UI_Reconnect );
	UI_AddAction( page, "OK", UI_Back );
}

uipage_t uiErrorPage = UI_Page( "connfailed", "Connection", UI_ErrorOpen, nullptr, UI_DrawLines );

const char *UI_ArgValue( const char *key ) {
	for( int i = 2; i + 1 < uii.Cmd_Argc(); i += 2 ) {
		if( !strcmp( uii.Cmd_Argv( i ), key ) )
			return uii.Cmd_Argv( i + 1 );
	}
	return "";
}

void UI_OpenErrorBox( void ) {
	const int reason = atoi( UI_ArgValue( "dropreason" ) );
	uiError.droptype = atoi( UI_ArgValue( "droptype" ) );
	Q_strncpyz( uiError.server, UI_ArgValue( "servername" ), sizeof( uiError.server ) );
	const char *message = UI_ArgValue( "rejectmessage" );

	static const char *const headlines[] = { "Could not connect to %s", "Disconnected from %s",
		"The connection to %s was lost" };
	const char *headline = headlines[reason >= 0 && reason < 3 ? reason : 2];

	if( !UI_Depth() && ui.clientState < CLSTATE_ACTIVE )
		UI_PushPage( &uiMainPage );
	UI_PushPage( &uiErrorPage );
	snprintf( uiErrorPage.lines[0], sizeof( uiErrorPage.lines[0] ), headline,
		uiError.server[0] ? uiError.server : "the server" );
	Q_strncpyz( uiErrorPage.lines[1], message[0] ? message : "No reason given", sizeof( uiErrorPage.lines[1] ) );
	uiErrorPage.numLines = 2;
	if( uiError.droptype == DROP_TYPE_PASSWORD ) {
		snprintf( uiErrorPage.lines[2], sizeof( uiErrorPage.lines[2] ), "Type the server's password" );
		uiErrorPage.numLines = 3;
	}
}

// ---- the message box ----

static void UI_MessageOpen( uipage_t *page ) {
	UI_AddAction( page, "OK", UI_Back );
}

uipage_t uiMessagePage = UI_Page( "msgbox", "Message", UI_MessageOpen, nullptr, UI_DrawLines );

void UI_OpenMessageBox( void ) {
	if( uii.Cmd_Argc() < 2 )
		return;
	if( !UI_Depth() && ui.clientState < CLSTATE_ACTIVE )
		UI_PushPage( &uiMainPage );
	UI_PushPage( &uiMessagePage );
	const int count = uii.Cmd_Argc() - 1 < 4 ? uii.Cmd_Argc() - 1 : 4;
	for( int i = 0; i < count; i++ )
		Q_strncpyz( uiMessagePage.lines[i], uii.Cmd_Argv( i + 1 ), sizeof( uiMessagePage.lines[i] ) );
	uiMessagePage.numLines = count;
}

// ---- names ----

uipage_t *UI_PageByName( const char *name ) {
	uipage_t *const pages[] = { &uiMainPage, &uiLocalPage, &uiJoinPage, &uiServersPage, &uiPlayerPage,
		&uiSettingsPage, &uiBindingsPage, &uiGamePage };
	for( uipage_t *page : pages ) {
		if( !strcmp( page->name, name ) )
			return page;
	}
	return nullptr;
}
