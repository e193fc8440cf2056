// Private state of our user-interface layer: the engine's table, the fonts and pictures, the menu
// pages with their items, the server list and the connect screen's figures.
#pragma once

#include "modules/ui/ui_public.h"

extern ui_imports_t uii;

// ---- drawing (ui_draw.cpp) ----

struct ui_fonts_t {
	mufont_t *small, *medium, *big;
	mufont_t *item;   // the menu rows: big in windows of 480 rows or more, medium below
};

extern const float uiWhite[4], uiGrey[4], uiDim[4], uiAccent[4], uiBackground[4], uiBand[4], uiPanel[4],
	uiHighlight[4];

void UI_RegisterMedia( void );
const ui_fonts_t &UI_Fonts( void );
int UI_FontHeight( mufont_t *font );
int UI_StringWidth( const char *text, mufont_t *font );
void UI_FillRect( int x, int y, int w, int h, const float *color );
void UI_DrawFrame( int x, int y, int w, int h, const float *color );
// Text at a point with an alignment code (0 top-left .. 8 bottom-right, as the screen counts them).
void UI_DrawText( int x, int y, int align, const char *text, mufont_t *font, const float *color );
// Text cut to the width, from the left.
void UI_DrawTextClipped( int x, int y, int maxWidth, const char *text, mufont_t *font, const float *color );
// Wraps the text into lines no wider than the width, centred from the row; the next row.
int UI_DrawWrapped( int centreX, int y, int maxWidth, const char *text, mufont_t *font, const float *color );
void UI_DrawCursor( int x, int y );
void UI_DrawBackground( void );

// ---- menu items and pages (ui_menu.cpp) ----

constexpr int UI_MAX_ITEMS = 32;
constexpr int UI_MAX_DEPTH = 8;
constexpr int UI_FIELD_CHARS = 64;
constexpr int UI_LABEL_CHARS = 96;

enum uiitemkind_t {
	UI_ACTION,   // Enter or a click runs it
	UI_CHOICE,   // left and right step through its values
	UI_SLIDER,   // left and right step it; a click sets it where the bar was hit
	UI_FIELD,    // typed text
	UI_BINDING,  // the keys bound to a command; Enter waits for a key, Backspace clears
	UI_LIST,     // a box of rows from the page's provider (the server list)
	UI_LABEL,    // text only, never selected
};

struct uiitem_t;
typedef void ( *uiitem_f )( uiitem_t *item );

struct uiitem_t {
	uiitemkind_t kind;
	char label[UI_LABEL_CHARS];
	uiitem_f apply;   // activation of an action, a changed value, Enter in a field, a row picked
	int id;           // the page's own number for the item
	// choice
	int value, count;
	bool clamp;       // the value stops at the first and the last instead of wrapping around
	const char *( *choiceName )( const uiitem_t *item, int index );
	// slider
	float fvalue, fmin, fmax, fstep;
	// field
	char text[UI_FIELD_CHARS];
	// binding
	const char *command;
	// list
	int rows, listCursor, listTop;
	int ( *listCount )( void );
	void ( *listRow )( int index, char *out, size_t size );
	// where the item was last drawn, for the mouse
	int x, y, w, h;
};

struct uipage_t {
	const char *name;   // the menu_open name
	const char *title;
	void ( *open )( uipage_t *page );    // fills the items from the current settings
	void ( *close )( uipage_t *page );   // leaving the page (back, or the menu closed)
	int ( *drawExtra )( uipage_t *page, int x, int y, int w );   // above the items (message lines); the next row
	bool wide;          // the page takes the window's width (the server list)
	uiitem_t items[UI_MAX_ITEMS];
	int numItems;
	int cursor;
	int top;            // the first row shown when the items do not fit
	char lines[4][256]; // message lines of a box
	int numLines;
};

// A page definition; the items are filled when it opens.
uipage_t UI_Page( const char *name, const char *title, void ( *open )( uipage_t * ),
	void ( *close )( uipage_t * ) = nullptr, int ( *drawExtra )( uipage_t *, int, int, int ) = nullptr,
	bool wide = false );

uiitem_t *UI_AddItem( uipage_t *page, uiitemkind_t kind, const char *label, uiitem_f apply );
uiitem_t *UI_AddAction( uipage_t *page, const char *label, uiitem_f apply );
uiitem_t *UI_AddChoice( uipage_t *page, const char *label, int count, int value,
	const char *( *choiceName )( const uiitem_t *, int ), uiitem_f apply );
uiitem_t *UI_AddSlider( uipage_t *page, const char *label, float value, float min, float max, float step,
	uiitem_f apply );
uiitem_t *UI_AddField( uipage_t *page, const char *label, const char *text, uiitem_f apply );
void UI_AddBack( uipage_t *page );
const char *UI_NoYes( const uiitem_t *item, int index );

// The page stack. Opening a page runs its open function; the first page over a match takes the
// keys from the game, and closing the last one gives them back.
void UI_PushPage( uipage_t *page );
void UI_PopPage( void );
void UI_CloseMenu( void );
uipage_t *UI_TopPage( void );
int UI_Depth( void );
void UI_Back( uiitem_t *item );

uiitem_t *UI_CurrentItem( uipage_t *page );
void UI_DrawMenu( void );
int UI_ListRowHeight( void );
// A page's message lines, wrapped to the width, the first brighter; the row after them.
int UI_DrawLines( uipage_t *page, int x, int y, int w );
void UI_MenuKeydown( int key );
void UI_MenuCharEvent( wchar_t c );
void UI_MenuMouseMove( int dx, int dy );
void UI_CenterCursor( void );
// The cursor position, for the drawing.
int UI_CursorX( void );
int UI_CursorY( void );

// A command for the engine, run after the current frame: a command that restarts the media
// reloads this module, which must not happen under its own feet.
void UI_AppendCommand( const char *format, ... ) __attribute__( ( format( printf, 1, 2 ) ) );
// The value after the key among the arguments of the running "menu_open <name> key value ...",
// "" when it has none.
const char *UI_ArgValue( const char *key );
// Text that may stand as one argument of a command line: no quotes, separators or control
// characters.
bool UI_SafeArgument( const char *text );

// ---- the layer's state (ui_main.cpp) ----

struct ui_state_t {
	int width, height;
	unsigned int time;
	int clientState;
	bool menuActive;   // menu_force or menu_open: the menu has the keys
	bool overGame;     // the stack was opened over a match (ESC on its last page resumes)
	uiitem_t *capture; // the binding waiting for a key
	// What the client game says of the player when it opens the menu over the match, from which
	// that menu chooses its items.
	struct {
		int team;         // the player's own team; a spectator's 0
		bool teamBased;   // the game type plays in teams
		bool ready;       // a player in the warmup, who may say he is ready
		bool demo;        // a demo plays: nobody to join or leave
	} match;
	bool reopenSettings;   // this module was reloaded by the video restart Settings asked for
};
extern ui_state_t ui;

// ---- the pages ----

extern uipage_t uiMainPage, uiLocalPage, uiJoinPage, uiPlayerPage;   // ui_pages_main.cpp
extern uipage_t uiSettingsPage, uiBindingsPage;                      // ui_pages_settings.cpp
extern uipage_t uiGamePage, uiErrorPage, uiMessagePage;              // ui_pages_game.cpp
extern uipage_t uiServersPage;                                       // ui_servers.cpp

// The page menu_open names, or null.
uipage_t *UI_PageByName( const char *name );
// The error box from the arguments of "menu_open connfailed" (key and value pairs from 2 on).
void UI_OpenErrorBox( void );
// The message box from the arguments of "menu_msgbox", one line each.
void UI_OpenMessageBox( void );
// Binds the main actions to their usual keys when nothing at all is bound (a first start).
void UI_BindDefaultsIfUnbound( void );
// A video restart reloads this module: whether Settings asked for the one that did.
bool UI_SettingsRestartedVideo( void );
// Settings again after its video restart, over the menu it was opened from.
void UI_ReopenSettings( bool inMatch );
// What the client game's arguments of "menu_open game" say of the player; the last ones again
// after this module was reloaded.
void UI_ReadMatchArguments( void );
void UI_RestoreMatchArguments( void );
// The binding capture: the key pressed next is bound to the waiting command.
void UI_CaptureKey( int key );
// Unbinds every key bound to the item's command.
void UI_ClearBinding( uiitem_t *item );

// ---- the server list (ui_servers.cpp) ----

void UI_ClearServers( void );
void UI_AddToServerList( const char *adr, const char *info );
void UI_ServersFrame( void );

// ---- the connect screen (ui_connect.cpp) ----

void UI_SetConnectScreen( const char *serverName, const char *rejectmessage, int downloadType,
	const char *downloadfilename, float downloadPercent, int downloadSpeed, int connectCount );
void UI_DrawConnectScreen( bool backGround );
