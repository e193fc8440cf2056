// Our user-interface module layer: the entry, the exports and the four menu commands. What a
// frame shows follows the connection: the main menu while disconnected, the connect screen while
// connecting and loading, and in a match the small menu that ESC opens.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/ui/ui_local.h"

ui_imports_t uii;
ui_state_t ui;
static ui_exports_t ui_export;

[[noreturn]] void Sys_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	uii.Error( msg );
	abort();
}

static bool UI_Disconnected( void ) {
	return ui.clientState <= CLSTATE_DISCONNECTED;
}

// "menu_force 1" gives the menu the keys (the client does so whenever it disconnects);
// "menu_force 0" takes them away.
static void UI_MenuForce_f( void ) {
	if( uii.Cmd_Argc() > 1 && atoi( uii.Cmd_Argv( 1 ) ) != 0 )
		ui.menuActive = true;
	else
		UI_CloseMenu();
}

// "menu_open <name> [key value ...]": the page of that name, over the pages open already.
static void UI_MenuOpen_f( void ) {
	if( uii.Cmd_Argc() < 2 ) {
		uii.Print( "Usage: menu_open <name>\n" );
		return;
	}
	const char *name = uii.Cmd_Argv( 1 );
	if( !strcmp( name, "connfailed" ) ) {
		UI_OpenErrorBox();
		return;
	}
	uipage_t *page = UI_PageByName( name );
	if( !page ) {
		char msg[256];
		snprintf( msg, sizeof( msg ), "menu_open: no menu named \"%s\"\n", name );
		uii.Print( msg );
		return;
	}
	if( !UI_Depth() && page != &uiMainPage && page != &uiGamePage && !( ui.clientState >= CLSTATE_ACTIVE ) )
		UI_PushPage( &uiMainPage );
	if( page == &uiGamePage )
		UI_ReadMatchArguments();
	UI_PushPage( page );
}

static void UI_MenuMsgbox_f( void ) {
	UI_OpenMessageBox();
}

static void UI_MenuClose_f( void ) {
	UI_CloseMenu();
}

static const struct {
	const char *name;
	xcommand_t function;
} ui_commands[] = {
	{ "menu_force", UI_MenuForce_f },
	{ "menu_open", UI_MenuOpen_f },
	{ "menu_msgbox", UI_MenuMsgbox_f },
	{ "menu_close", UI_MenuClose_f },
};

static int UI_API( void ) {
	return UI_API_VERSION;
}

static void UI_Init( int vidWidth, int vidHeight, int protocol, int sharedSeed, bool demoPlaying,
	const char *demoName ) {
	memset( &ui, 0, sizeof( ui ) );
	ui.width = vidWidth;
	ui.height = vidHeight;
	UI_RegisterMedia();
	UI_CenterCursor();
	UI_ClearServers();
	UI_BindDefaultsIfUnbound();
	ui.reopenSettings = UI_SettingsRestartedVideo();
	for( const auto &c : ui_commands )
		uii.Cmd_AddCommand( c.name, c.function );
}

static void UI_Shutdown( void ) {
	ui.overGame = false;   // the client sets the keys' destination after a restart itself
	UI_CloseMenu();
	for( const auto &c : ui_commands )
		uii.Cmd_RemoveCommand( c.name );
}

static void UI_Refresh( unsigned int time, int clientState, int serverState, bool demoPaused, unsigned int demoTime,
	bool backGround, bool showCursor ) {
	ui.time = time;
	const bool wasInMatch = ui.clientState >= CLSTATE_ACTIVE;
	ui.clientState = clientState;
	UI_ServersFrame();
	// once the restart has settled: the menu again, or the match
	if( ui.reopenSettings && ( UI_Disconnected() || clientState >= CLSTATE_ACTIVE ) ) {
		ui.reopenSettings = false;
		UI_ReopenSettings( !UI_Disconnected() );
	}

	if( UI_Disconnected() ) {
		if( !ui.menuActive )
			return;
		// a stack opened over a match that has ended starts again from the main menu
		if( wasInMatch && ui.overGame ) {
			UI_CloseMenu();
			ui.menuActive = true;
		}
		if( !UI_Depth() )
			UI_PushPage( &uiMainPage );
	} else if( clientState < CLSTATE_ACTIVE ) {
		UI_DrawConnectScreen( backGround );
		return;
	}
	if( !ui.menuActive || !UI_Depth() )
		return;
	UI_DrawMenu();
	if( showCursor )
		UI_DrawCursor( UI_CursorX(), UI_CursorY() );
}

static void UI_UpdateConnectScreen( const char *serverName, const char *rejectmessage, int downloadType,
	const char *downloadfilename, float downloadPercent, int downloadSpeed, int connectCount, bool backGround ) {
	UI_SetConnectScreen( serverName, rejectmessage, downloadType, downloadfilename, downloadPercent, downloadSpeed,
		connectCount );
}

static void UI_Keydown( int key ) {
	if( ui.menuActive )
		UI_MenuKeydown( key );
}

static void UI_Keyup( int key ) {
}

static void UI_CharEvent( wchar_t key ) {
	if( ui.menuActive )
		UI_MenuCharEvent( key );
}

static void UI_MouseMove( int dx, int dy ) {
	if( ui.menuActive )
		UI_MenuMouseMove( dx, dy );
}

// The client takes the keys back itself when it calls this.
static void UI_ForceMenuOff( void ) {
	ui.overGame = false;
	UI_CloseMenu();
}

static void UI_AddToServerListExport( const char *adr, const char *info ) {
	UI_AddToServerList( adr, info );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) ui_exports_t *GetUIAPI( ui_imports_t *imports ) {
	uii = *imports;

	ui_export.API = UI_API;
	ui_export.Init = UI_Init;
	ui_export.Shutdown = UI_Shutdown;
	ui_export.Refresh = UI_Refresh;
	ui_export.UpdateConnectScreen = UI_UpdateConnectScreen;
	ui_export.Keydown = UI_Keydown;
	ui_export.Keyup = UI_Keyup;
	ui_export.CharEvent = UI_CharEvent;
	ui_export.MouseMove = UI_MouseMove;
	ui_export.ForceMenuOff = UI_ForceMenuOff;
	ui_export.AddToServerList = UI_AddToServerListExport;
	return &ui_export;
}
