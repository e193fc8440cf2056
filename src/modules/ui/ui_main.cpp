// Our user-interface module layer: the four menu commands, the disconnected screen and the
// connect screen (server, attempt, refusal, download progress). A later layer brings the menus
// themselves; this one does the least the client's side needs.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/ui/ui_public.h"

constexpr int UI_KEY_ESCAPE = 27;   // the key number of Escape

static ui_imports_t ui_import;
static ui_exports_t ui_export;

static struct {
	int width, height;
	bool menuActive;
	char msgbox[256];
	shader_t *white;
	mufont_t *font;
	// the latest connect screen
	char server[MAX_QPATH];
	char reject[256];
	bool rejected;
	int downloadType;
	char downloadName[MAX_QPATH];
	float downloadPercent;
	int downloadSpeed;
	int connectCount;
} ui;

static const float uiWhite[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
static const float uiGrey[4] = { 0.7f, 0.7f, 0.7f, 1.0f };
static const float uiBackground[4] = { 0.08f, 0.1f, 0.16f, 1.0f };

[[noreturn]] void Sys_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	ui_import.Error( msg );
	abort();
}

static void UI_MenuForce_f( void ) {
	ui.menuActive = ui_import.Cmd_Argc() > 1 && atoi( ui_import.Cmd_Argv( 1 ) ) != 0;
}

static void UI_MenuOpen_f( void ) {
	char msg[1024];
	snprintf( msg, sizeof( msg ), "menu_open: %s\n", ui_import.Cmd_Args() );
	ui_import.Print( msg );
	ui.menuActive = true;
}

static void UI_MenuMsgbox_f( void ) {
	snprintf( ui.msgbox, sizeof( ui.msgbox ), "%s", ui_import.Cmd_Args() );
	ui.menuActive = true;
}

static void UI_MenuClose_f( void ) {
	ui.menuActive = false;
	ui.msgbox[0] = '\0';
}

static int UI_API( void ) {
	return UI_API_VERSION;
}

static void UI_Init( int vidWidth, int vidHeight, int protocol, int sharedSeed, bool demoPlaying,
	const char *demoName ) {
	memset( &ui, 0, sizeof( ui ) );
	ui.width = vidWidth;
	ui.height = vidHeight;
	ui.white = ui_import.R_RegisterPic( "$whiteimage" );
	ui.font = ui_import.SCR_RegisterFont( ui_import.Cvar_String( "con_fontSystemMedium" ) );
	ui_import.Cmd_AddCommand( "menu_force", UI_MenuForce_f );
	ui_import.Cmd_AddCommand( "menu_open", UI_MenuOpen_f );
	ui_import.Cmd_AddCommand( "menu_msgbox", UI_MenuMsgbox_f );
	ui_import.Cmd_AddCommand( "menu_close", UI_MenuClose_f );
}

static void UI_Shutdown( void ) {
	ui_import.Cmd_RemoveCommand( "menu_force" );
	ui_import.Cmd_RemoveCommand( "menu_open" );
	ui_import.Cmd_RemoveCommand( "menu_msgbox" );
	ui_import.Cmd_RemoveCommand( "menu_close" );
}

// Lines centred on the screen, one font height apart, from the given row.
static int UI_DrawLine( int y, const char *text, const float *color ) {
	ui_import.SCR_DrawString( ui.width / 2, y, 1, text, ui.font, color );
	const int height = (int)ui_import.SCR_strHeight( ui.font );
	return y + ( height > 0 ? height : 16 ) + 4;
}

static void UI_DrawBackground( void ) {
	ui_import.R_DrawStretchPic( 0, 0, ui.width, ui.height, 0, 0, 1, 1, uiBackground, ui.white );
}

static void UI_DrawDisconnected( void ) {
	UI_DrawBackground();
	int y = ui.height / 3;
	y = UI_DrawLine( y, APPLICATION, uiWhite );
	y = UI_DrawLine( y, "Not connected", uiGrey );
	y = UI_DrawLine( y, "Type connect <address> in the console (~)", uiGrey );
	if( ui.msgbox[0] )
		UI_DrawLine( y + 16, ui.msgbox, uiWhite );
}

static void UI_DrawConnecting( int clientState ) {
	UI_DrawBackground();
	char line[512];
	int y = ui.height / 3;
	snprintf( line, sizeof( line ), "%s %s", clientState >= CLSTATE_CONNECTED ? "Loading" : "Connecting to",
		ui.server );
	y = UI_DrawLine( y, line, uiWhite );
	if( ui.connectCount > 0 && clientState <= CLSTATE_CONNECTING ) {
		snprintf( line, sizeof( line ), "Connection attempt %i", ui.connectCount );
		y = UI_DrawLine( y, line, uiGrey );
	}
	if( ui.rejected ) {
		snprintf( line, sizeof( line ), "Refused: %s", ui.reject );
		y = UI_DrawLine( y, line, uiWhite );
	}
	if( ui.downloadType != DOWNLOADTYPE_NONE ) {
		snprintf( line, sizeof( line ), "Downloading %s%s: %.0f%% (%i KB/s)", ui.downloadName,
			ui.downloadType == DOWNLOADTYPE_WEB ? " from the web" : "", ui.downloadPercent, ui.downloadSpeed );
		UI_DrawLine( y, line, uiGrey );
	}
}

static void UI_Refresh( unsigned int time, int clientState, int serverState, bool demoPaused, unsigned int demoTime,
	bool backGround, bool showCursor ) {
	if( clientState == CLSTATE_DISCONNECTED || clientState == CLSTATE_UNINITIALIZED ) {
		if( ui.menuActive )
			UI_DrawDisconnected();
		return;
	}
	if( clientState < CLSTATE_ACTIVE ) {
		UI_DrawConnecting( clientState );
		return;
	}
	if( ui.menuActive && ui.msgbox[0] )
		UI_DrawLine( ui.height / 2, ui.msgbox, uiWhite );
}

static void UI_UpdateConnectScreen( const char *serverName, const char *rejectmessage, int downloadType,
	const char *downloadfilename, float downloadPercent, int downloadSpeed, int connectCount, bool backGround ) {
	snprintf( ui.server, sizeof( ui.server ), "%s", serverName ? serverName : "" );
	ui.rejected = rejectmessage != nullptr;
	snprintf( ui.reject, sizeof( ui.reject ), "%s", rejectmessage ? rejectmessage : "" );
	ui.downloadType = downloadType;
	snprintf( ui.downloadName, sizeof( ui.downloadName ), "%s", downloadfilename ? downloadfilename : "" );
	ui.downloadPercent = downloadPercent;
	ui.downloadSpeed = downloadSpeed;
	ui.connectCount = connectCount;
}

static void UI_Keydown( int key ) {
	if( key == UI_KEY_ESCAPE && ui.menuActive ) {
		ui.menuActive = false;
		ui.msgbox[0] = '\0';
	}
}

static void UI_Keyup( int key ) {
}

static void UI_CharEvent( wchar_t key ) {
}

static void UI_MouseMove( int dx, int dy ) {
}

static void UI_ForceMenuOff( void ) {
	ui.menuActive = false;
	ui.msgbox[0] = '\0';
}

static void UI_AddToServerList( const char *adr, const char *info ) {
}

extern "C" __attribute__( ( visibility( "default" ) ) ) ui_exports_t *GetUIAPI( ui_imports_t *imports ) {
	ui_import = *imports;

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
	ui_export.AddToServerList = UI_AddToServerList;
	return &ui_export;
}
