// The menu machinery every page shares: items and the page stack, and the keys and the mouse
// that move through them (arrows and Enter, the cursor and its clicks).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "modules/ui/ui_local.h"

// Runs the menus as a stack of pages, of which the top one gets the input. UI_PushPage empties a
// page, lets its open function fill the items and selects the first selectable one; UI_PopPage
// runs its close function. Keys and clicks change an item and then call its apply function, which
// may itself push or pop pages. ui.menuActive, ui.overGame and ui.capture are shared with the rest
// of the layer, and the stack functions keep them in step with the pages. The mouse finds items by
// the rectangles they were last drawn in.
static uipage_t *uiStack[UI_MAX_DEPTH];
static int uiDepth;
static int uiCursorX, uiCursorY;
static bool uiMouseSeen;

// ---- items ----

uipage_t UI_Page( const char *name, const char *title, void ( *open )( uipage_t * ), void ( *close )( uipage_t * ),
	int ( *drawExtra )( uipage_t *, int, int, int ), bool wide ) {
	uipage_t page = {};
	page.name = name;
	page.title = title;
	page.open = open;
	page.close = close;
	page.drawExtra = drawExtra;
	page.wide = wide;
	return page;
}

uiitem_t *UI_AddItem( uipage_t *page, uiitemkind_t kind, const char *label, uiitem_f apply ) {
	if( page->numItems >= UI_MAX_ITEMS )
		uii.Error( "UI_AddItem: too many items" );
	uiitem_t *item = &page->items[page->numItems++];
	// Slots are reused each time a page opens, so old values are wiped; this also leaves h at 0,
	// which hides the item from the mouse until it is drawn.
	memset( item, 0, sizeof( *item ) );
	item->kind = kind;
	Q_strncpyz( item->label, label ? label : "", sizeof( item->label ) );
	item->apply = apply;
	return item;
}

uiitem_t *UI_AddAction( uipage_t *page, const char *label, uiitem_f apply ) {
	return UI_AddItem( page, UI_ACTION, label, apply );
}

uiitem_t *UI_AddChoice( uipage_t *page, const char *label, int count, int value,
	const char *( *choiceName )( const uiitem_t *, int ), uiitem_f apply ) {
	uiitem_t *item = UI_AddItem( page, UI_CHOICE, label, apply );
	// At least one value is needed because UI_StepChoice divides by the count. A value outside the
	// range becomes 0.
	item->count = count > 0 ? count : 1;
	item->value = value >= 0 && value < item->count ? value : 0;
	item->choiceName = choiceName;
	return item;
}

uiitem_t *UI_AddSlider( uipage_t *page, const char *label, float value, float min, float max, float step,
	uiitem_f apply ) {
	uiitem_t *item = UI_AddItem( page, UI_SLIDER, label, apply );
	item->fmin = min;
	item->fmax = max;
	item->fstep = step;
	item->fvalue = value < min ? min : value > max ? max : value;
	return item;
}

uiitem_t *UI_AddField( uipage_t *page, const char *label, const char *text, uiitem_f apply ) {
	uiitem_t *item = UI_AddItem( page, UI_FIELD, label, apply );
	Q_strncpyz( item->text, text ? text : "", sizeof( item->text ) );
	return item;
}

void UI_AddBack( uipage_t *page ) {
	UI_AddAction( page, "Back", UI_Back );
}

const char *UI_NoYes( const uiitem_t *item, int index ) {
	return index ? "Yes" : "No";
}

static bool UI_Selectable( const uiitem_t *item ) {
	return item->kind != UI_LABEL;
}

uiitem_t *UI_CurrentItem( uipage_t *page ) {
	if( page->cursor < 0 || page->cursor >= page->numItems )
		return nullptr;
	return &page->items[page->cursor];
}

// The next selectable item from the cursor in the direction, wrapping around.
static void UI_MoveCursor( uipage_t *page, int step ) {
	// Tries each item once, the current one last, so a page of labels does not move. Adding
	// numItems * i keeps the sum from going negative: from item 0 of 5 with step -1 it is (0 - 1 +
	// 5) % 5 = 4. With no items the loop is skipped and nothing is divided by zero.
	for( int i = 1; i <= page->numItems; i++ ) {
		const int index = ( page->cursor + step * i + page->numItems * i ) % page->numItems;
		if( UI_Selectable( &page->items[index] ) ) {
			page->cursor = index;
			return;
		}
	}
}

static void UI_FirstSelectable( uipage_t *page ) {
	// Starts on the last item so that the first step wraps to index 0. An empty page gets -1, for
	// which UI_CurrentItem returns null.
	page->cursor = page->numItems - 1;
	if( page->numItems )
		UI_MoveCursor( page, 1 );
}

// ---- the page stack ----

static bool UI_InMatch( void ) {
	return ui.clientState >= CLSTATE_ACTIVE;
}

void UI_PushPage( uipage_t *page ) {
	// a page stands once in the stack: opening it again goes back to it
	for( int i = 0; i < uiDepth; i++ ) {
		if( uiStack[i] == page ) {
			while( uiDepth > i )
				UI_PopPage();
			break;
		}
	}
	if( uiDepth >= UI_MAX_DEPTH )
		return;
	// the client game opens the small menu only in a match, which may be before the layer has
	// drawn a frame of it and learnt the client's state (the next refresh tells it again)
	if( page == &uiGamePage && !UI_InMatch() )
		ui.clientState = CLSTATE_ACTIVE;
	if( !uiDepth && UI_InMatch() ) {
		ui.overGame = true;
		uii.CL_SetKeyDest( KEYDEST_MENU );
	}
	ui.menuActive = true;
	page->numItems = 0;
	page->numLines = 0;
	page->top = 0;
	// The page is not on the stack yet while its open function runs, so UI_Depth counts only the
	// pages below it.
	page->open( page );
	UI_FirstSelectable( page );
	uiStack[uiDepth++] = page;
}

void UI_PopPage( void ) {
	if( !uiDepth )
		return;
	// A pointer kept to an item of the page being left would swallow the next key.
	ui.capture = nullptr;
	uipage_t *page = uiStack[--uiDepth];
	if( page->close )
		page->close( page );
}

void UI_CloseMenu( void ) {
	while( uiDepth )
		UI_PopPage();
	ui.menuActive = false;
	// Callers that must not change the keys' destination, such as UI_Shutdown, clear overGame
	// before calling this. If the match has ended meanwhile, the keys stay where they are.
	if( ui.overGame ) {
		ui.overGame = false;
		if( UI_InMatch() )
			uii.CL_SetKeyDest( KEYDEST_GAME );
	}
}

uipage_t *UI_TopPage( void ) {
	return uiDepth ? uiStack[uiDepth - 1] : nullptr;
}

int UI_Depth( void ) {
	return uiDepth;
}

// Back one page; the last page over a match resumes it, the last one without a match stays.
void UI_Back( uiitem_t *item ) {
	if( uiDepth > 1 )
		UI_PopPage();
	else if( ui.overGame )
		UI_CloseMenu();
}

// ---- commands ----

bool UI_SafeArgument( const char *text ) {
	if( !text || !*text )
		return false;
	// Letters and digits are compared as ranges, which keeps the test independent of the locale.
	// "map_1" passes, while "a b" and "a;b" fail, as null and empty text did above.
	for( const char *s = text; *s; s++ ) {
		const unsigned char c = (unsigned char)*s;
		const bool plain = ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || ( c >= '0' && c <= '9' );
		if( !plain && !strchr( "._-:[]/@%+", c ) )
			return false;
	}
	return true;
}

void UI_AppendCommand( const char *format, ... ) {
	char text[1024];
	va_list args;
	va_start( args, format );
	// The size is one short to leave room for the newline: at most 1022 characters are written,
	// then the newline and the terminator fill the 1024 bytes.
	vsnprintf( text, sizeof( text ) - 1, format, args );
	va_end( args );
	strcat( text, "\n" );
	uii.Cbuf_ExecuteText( EXEC_APPEND, text );
}

// ---- the cursor ----

void UI_CenterCursor( void ) {
	uiMouseSeen = false;
	uiCursorX = ui.width / 2;
	uiCursorY = ui.height / 2;
}

int UI_CursorX( void ) {
	return uiCursorX;
}

int UI_CursorY( void ) {
	return uiCursorY;
}

static uiitem_t *UI_ItemUnderCursor( uipage_t *page ) {
	for( int i = 0; i < page->numItems; i++ ) {
		uiitem_t *item = &page->items[i];
		if( item->h && uiCursorX >= item->x && uiCursorX < item->x + item->w && uiCursorY >= item->y &&
			uiCursorY < item->y + item->h )
			return item;
	}
	return nullptr;
}

void UI_MenuMouseMove( int dx, int dy ) {
	if( !dx && !dy )
		return;
	// The first motion the window reports after it grabs the mouse is the pointer's place, not a
	// movement.
	const bool first = !uiMouseSeen;
	uiMouseSeen = true;
	if( first )
		return;
	uiCursorX += dx;
	uiCursorY += dy;
	uiCursorX = uiCursorX < 0 ? 0 : uiCursorX >= ui.width ? ui.width - 1 : uiCursorX;
	uiCursorY = uiCursorY < 0 ? 0 : uiCursorY >= ui.height ? ui.height - 1 : uiCursorY;
	uipage_t *page = UI_TopPage();
	if( !page || ui.capture )
		return;
	uiitem_t *hovered = UI_ItemUnderCursor( page );
	if( hovered && UI_Selectable( hovered ) )
		page->cursor = (int)( hovered - page->items );
}

// ---- keys ----

static void UI_Apply( uiitem_t *item ) {
	if( item->apply )
		item->apply( item );
}

// Moves the value and calls apply only if it changed. With 3 values, a step up from 2 wraps to 0,
// or with clamp stays at 2 and calls nothing. Adding the count before the remainder keeps a step
// of -1 from 0 in range.
static void UI_StepChoice( uiitem_t *item, int step ) {
	int value = item->value + step;
	if( item->clamp )
		value = value < 0 ? 0 : value >= item->count ? item->count - 1 : value;
	else
		value = ( value + item->count ) % item->count;
	if( value == item->value )
		return;
	item->value = value;
	UI_Apply( item );
}

static void UI_StepSlider( uiitem_t *item, int step ) {
	float value = item->fvalue + step * item->fstep;
	value = value < item->fmin ? item->fmin : value > item->fmax ? item->fmax : value;
	if( value == item->fvalue )
		return;
	item->fvalue = value;
	UI_Apply( item );
}

static void UI_StepList( uiitem_t *item, int step ) {
	const int count = item->listCount ? item->listCount() : 0;
	int cursor = item->listCursor + step;
	cursor = cursor >= count ? count - 1 : cursor;
	item->listCursor = cursor < 0 ? 0 : cursor;
}

static void UI_Activate( uiitem_t *item ) {
	switch( item->kind ) {
	case UI_ACTION:
	case UI_FIELD:
		UI_Apply( item );
		break;
	case UI_CHOICE:
		UI_StepChoice( item, 1 );
		break;
	case UI_BINDING:
		ui.capture = item;
		break;
	case UI_LIST:
		// The list may be empty or have shrunk, so the row has to exist before it is applied.
		if( item->listCount && item->listCursor < item->listCount() )
			UI_Apply( item );
		break;
	default:
		break;
	}
}

// A click: the item under the cursor is selected and acts as Enter would, except that a click
// on the left part of a value steps it back, a click in a slider's bar sets the value there and
// a click on a list row picks it (a second click on the picked row activates it).
static void UI_Click( uipage_t *page ) {
	uiitem_t *item = UI_ItemUnderCursor( page );
	if( !item || !UI_Selectable( item ) )
		return;
	page->cursor = (int)( item - page->items );
	switch( item->kind ) {
	case UI_CHOICE:
		// Only the strip from half to five eighths of the row steps back. For x 100 and w 400 that
		// is 300 to 349; a click on the label or further right steps forward.
		UI_StepChoice( item, uiCursorX < item->x + item->w * 5 / 8 && uiCursorX >= item->x + item->w / 2 ? -1 : 1 );
		return;
	case UI_SLIDER: {
		const int barX = item->x + item->w / 2;
		const int barW = item->w / 2 - UI_StringWidth( "00.00", UI_Fonts().item ) - 24;
		if( uiCursorX < barX || barW <= 0 ) {
			UI_StepSlider( item, -1 );
		} else if( uiCursorX >= barX + barW ) {
			UI_StepSlider( item, 1 );
		} else {
			const float share = (float)( uiCursorX - barX ) / (float)barW;
			// Rounds to the nearest step: with 0 to 1 in steps of 0.1, a click at 47 percent gives
			// 4.7, which becomes 5 and sets 0.5.
			const float steps = ( item->fmax - item->fmin ) * share / item->fstep;
			item->fvalue = item->fmin + (float)(int)( steps + 0.5f ) * item->fstep;
			UI_Apply( item );
		}
		return;
	}
	case UI_FIELD:
		return;   // the click gives the field the keys
	case UI_LIST: {
		// The top row height of the box is not a list row, hence the - 1: with rows 20 high, 45
		// pixels down gives 45 / 20 - 1 = 1, the second visible row.
		const int row = ( uiCursorY - item->y ) / UI_ListRowHeight() - 1;
		const int index = item->listTop + row;
		if( row < 0 || row >= item->rows || !item->listCount || index >= item->listCount() )
			return;
		if( index == item->listCursor )
			UI_Apply( item );
		else
			item->listCursor = index;
		return;
	}
	default:
		UI_Activate( item );
		return;
	}
}

static void UI_FieldKey( uiitem_t *item, int key ) {
	const size_t len = strlen( item->text );
	if( ( key == K_BACKSPACE || key == K_DEL ) && len > 0 )
		item->text[len - 1] = '\0';
}

void UI_MenuKeydown( int key ) {
	uipage_t *page = UI_TopPage();
	if( !page )
		return;
	// A waiting binding gets the key before all else, so even Escape and the mouse buttons reach
	// UI_CaptureKey instead of the menu.
	if( ui.capture ) {
		UI_CaptureKey( key );
		return;
	}
	uiitem_t *item = UI_CurrentItem( page );
	const bool list = item && item->kind == UI_LIST;
	switch( key ) {
	case K_ESCAPE:
	case K_MOUSE2:
		UI_Back( nullptr );
		return;
	case K_UPARROW:
	case KP_UPARROW:
		// The arrows walk the rows first and leave the list only from its end; Tab leaves it at
		// once.
		if( list && item->listCursor > 0 )
			UI_StepList( item, -1 );
		else
			UI_MoveCursor( page, -1 );
		return;
	case K_DOWNARROW:
	case KP_DOWNARROW:
	case K_TAB:
		if( list && key != K_TAB && item->listCount && item->listCursor + 1 < item->listCount() )
			UI_StepList( item, 1 );
		else
			UI_MoveCursor( page, 1 );
		return;
	case K_MWHEELUP:
	case K_MWHEELDOWN: {
		uiitem_t *hovered = UI_ItemUnderCursor( page );
		const int step = key == K_MWHEELUP ? -1 : 1;
		if( hovered && hovered->kind == UI_LIST )
			UI_StepList( hovered, step );
		else
			UI_MoveCursor( page, step );
		return;
	}
	case K_PGUP:
	case KP_PGUP:
	case K_PGDN:
	case KP_PGDN:
		if( list )
			UI_StepList( item, ( key == K_PGUP || key == KP_PGUP ) ? -item->rows : item->rows );
		return;
	case K_HOME:
	case KP_HOME:
		page->cursor = page->numItems - 1;
		UI_MoveCursor( page, 1 );
		return;
	case K_END:
	case KP_END:
		page->cursor = 0;
		UI_MoveCursor( page, -1 );
		return;
	case K_MOUSE1:
		UI_Click( page );
		return;
	default:
		break;
	}
	// The keys above work on a page without a current item; those below need one.
	if( !item )
		return;
	switch( key ) {
	case K_LEFTARROW:
	case KP_LEFTARROW:
	case K_RIGHTARROW:
	case KP_RIGHTARROW: {
		const int step = key == K_LEFTARROW || key == KP_LEFTARROW ? -1 : 1;
		if( item->kind == UI_CHOICE )
			UI_StepChoice( item, step );
		else if( item->kind == UI_SLIDER )
			UI_StepSlider( item, step );
		return;
	}
	case K_ENTER:
	case KP_ENTER:
		UI_Activate( item );
		return;
	case K_BACKSPACE:
	case K_DEL:
		if( item->kind == UI_FIELD )
			UI_FieldKey( item, key );
		else if( item->kind == UI_BINDING )
			UI_ClearBinding( item );
		return;
	default:
		return;
	}
}

void UI_MenuCharEvent( wchar_t c ) {
	uipage_t *page = UI_TopPage();
	uiitem_t *item = page ? UI_CurrentItem( page ) : nullptr;
	if( !item || item->kind != UI_FIELD || ui.capture )
		return;
	// Only printable ASCII goes in, so each character takes one byte and UI_FieldKey can delete by
	// dropping the last byte.
	if( c < 32 || c > 126 )
		return;
	const size_t len = strlen( item->text );
	// Both the character and the terminator need room, so a field holds at most 63 characters and
	// further typing is ignored.
	if( len + 1 < sizeof( item->text ) ) {
		item->text[len] = (char)c;
		item->text[len + 1] = '\0';
	}
}
