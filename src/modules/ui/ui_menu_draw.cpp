// The layout and drawing of a menu page: the title, the items in a column (scrolled when they do
// not fit), each kind of item with its value, the list box and the hint line.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "modules/ui/ui_local.h"

// ---- layout ----

struct uilayout_t {
	int x, w;         // the column of the items
	int rowHeight;    // an item's row
	int listRowHeight;
	int top, bottom;  // the rows available to the items
};

// The column is 46 capital Ms of the item font wide, or the whole screen less a margin of 1/24 on
// each side when the page is wide or that would not fit. At a width of 1920 the margin is 80, so
// the column is at most 1760.
static uilayout_t UI_Layout( const uipage_t *page ) {
	const ui_fonts_t &fonts = UI_Fonts();
	uilayout_t l;
	const int margin = ui.width / 24;
	const int natural = 46 * UI_StringWidth( "M", fonts.item );
	l.w = page->wide || natural > ui.width - 2 * margin ? ui.width - 2 * margin : natural;
	l.x = ( ui.width - l.w ) / 2;
	l.rowHeight = UI_FontHeight( fonts.item ) + 8;
	l.listRowHeight = UI_ListRowHeight();
	// The items begin half a row below the title band (a sixth of the height) and its 2 pixel
	// line; UI_DrawMenu draws the band with the same numbers, so the two change together.
	l.top = ui.height / 6 + 2 + l.rowHeight / 2;
	l.bottom = ui.height - UI_FontHeight( fonts.medium ) - 12;
	return l;
}

// A list takes one row more than it shows, for its label, and 4 pixels that UI_DrawList leaves as
// a gap under the box: 10 rows of 20 make 224.
static int UI_ItemHeight( const uiitem_t *item, const uilayout_t &l ) {
	if( item->kind == UI_LIST )
		return ( item->rows + 1 ) * l.listRowHeight + 4;
	return l.rowHeight;
}

// Moves the page's first shown item so that the selected one is in view.
static void UI_FitTop( uipage_t *page, const uilayout_t &l, int y ) {
	if( page->cursor < page->top )
		page->top = page->cursor;
	// Scrolls down an item at a time until everything from top to cursor ends within the layout.
	// With rows of 30, y 100, a bottom of 200 and the cursor on 5, top goes from 0 to 3, where the
	// last row ends at 190.
	for( ;; ) {
		int bottom = y;
		for( int i = page->top; i <= page->cursor && i < page->numItems; i++ )
			bottom += UI_ItemHeight( &page->items[i], l );
		// Stopping at the cursor ends the loop even when the selected item alone is too tall.
		if( bottom <= l.bottom || page->top >= page->cursor )
			return;
		page->top++;
	}
}

// ---- drawing ----

static const float *UI_ItemColor( bool selected ) {
	return selected ? uiWhite : uiGrey;
}

static void UI_DrawChoice( const uiitem_t *item, bool selected, mufont_t *font, int textY ) {
	const char *name = item->choiceName ? item->choiceName( item, item->value ) : "";
	char text[128];
	snprintf( text, sizeof( text ), selected ? "< %s >" : "%s", name );
	UI_DrawText( item->x + item->w - 8, textY, 5, text, font, selected ? uiAccent : uiGrey );
}

static void UI_DrawSlider( const uiitem_t *item, bool selected, mufont_t *font, int textY ) {
	char text[32];
	// A step below 1 needs the decimals to show its changes (0.35 for a step of 0.05); whole steps
	// do without.
	snprintf( text, sizeof( text ), item->fstep < 1.0f ? "%.2f" : "%.0f", item->fvalue );
	// The room for the number comes from a fixed sample, so the bar keeps its length while the
	// value changes.
	const int valueWidth = UI_StringWidth( "00.00", font );
	const int barX = item->x + item->w / 2, barW = item->w / 2 - valueWidth - 24;
	const int barH = item->h / 3, barY = item->y + ( item->h - barH ) / 2;
	const float range = item->fmax - item->fmin;
	// An empty range gives an empty bar instead of a division by zero. The value is expected
	// within fmin and fmax, as the share is not limited here.
	const float share = range > 0 ? ( item->fvalue - item->fmin ) / range : 0;
	UI_FillRect( barX, barY, barW, barH, uiDim );
	UI_FillRect( barX, barY, (int)( barW * share ), barH, selected ? uiAccent : uiGrey );
	UI_DrawText( item->x + item->w - 8, textY, 5, text, font, UI_ItemColor( selected ) );
}

static void UI_DrawField( const uiitem_t *item, bool selected, mufont_t *font, int textY ) {
	// The box takes the right three fifths: in an item 500 wide it starts at 200 and is 296 wide.
	const int boxX = item->x + item->w * 2 / 5, boxW = item->w - item->w * 2 / 5 - 4;
	UI_FillRect( boxX, item->y + 2, boxW, item->h - 4, uiPanel );
	UI_DrawFrame( boxX, item->y + 2, boxW, item->h - 4, selected ? uiAccent : uiDim );
	char text[UI_FIELD_CHARS + 2];
	// The caret shows while ui.time / 400 is even: from 0 to 399, not from 400 to 799, and so on.
	const bool caret = selected && ( ui.time / 400 ) % 2 == 0;
	snprintf( text, sizeof( text ), "%s%s", item->text, caret ? "_" : "" );
	// the end of a long text stays in view
	const char *shown = text;
	while( *shown && UI_StringWidth( shown, font ) > boxW - 12 )
		shown++;
	UI_DrawText( boxX + 6, textY, 3, shown, font, uiWhite );
}

static void UI_DrawBinding( const uiitem_t *item, bool selected, mufont_t *font, int textY ) {
	char text[128] = "";
	const float *color = UI_ItemColor( selected );
	// ui.capture is the item waiting for a key; UI_CaptureKey clears it, and the keys are listed
	// again.
	if( ui.capture == item ) {
		snprintf( text, sizeof( text ), "press a key" );
		color = uiAccent;
	} else {
		// The keys are looked up anew at each drawing, so a change of binding shows without any
		// notice to the page.
		for( int key = 0; key < 256; key++ ) {
			const char *binding = uii.Key_GetBindingBuf( key );
			if( !binding || strcasecmp( binding, item->command ) )
				continue;
			// letters are bound by their lower-case code but read as on the keyboard
			char name[32];
			Q_strncpyz( name, uii.Key_KeynumToString( key ), sizeof( name ) );
			if( name[0] && !name[1] )
				name[0] = (char)toupper( (unsigned char)name[0] );
			// Each further key is appended after " or ", so keys named "w" and "UPARROW" read "W
			// or UPARROW". Since snprintf terminates what it cuts, len stays below the buffer's
			// size and the remaining size cannot wrap.
			const size_t len = strlen( text );
			snprintf( text + len, sizeof( text ) - len, "%s%s", len ? " or " : "", name );
		}
		if( !text[0] ) {
			snprintf( text, sizeof( text ), "(none)" );
			color = uiDim;
		}
	}
	UI_DrawText( item->x + item->w - 8, textY, 5, text, font, color );
}

// Besides drawing, this corrects listCursor and listTop against the present count, since the list
// may have grown or shrunk since the last frame.
static void UI_DrawList( uiitem_t *item, bool selected, const uilayout_t &l ) {
	mufont_t *font = UI_Fonts().medium;
	UI_FillRect( item->x, item->y, item->w, item->h - 4, uiPanel );
	UI_DrawFrame( item->x, item->y, item->w, item->h - 4, selected ? uiAccent : uiDim );
	UI_DrawTextClipped( item->x + 6, item->y + 2, item->w - 12, item->label, font, uiDim );

	const int count = item->listCount ? item->listCount() : 0;
	if( item->listCursor >= count )
		item->listCursor = count > 0 ? count - 1 : 0;
	// The view moves only as far as the cursor needs: with 10 rows, top 0 and the cursor on 12,
	// top becomes 3.
	if( item->listCursor < item->listTop )
		item->listTop = item->listCursor;
	if( item->listCursor >= item->listTop + item->rows )
		item->listTop = item->listCursor - item->rows + 1;
	// A list that shrank is pulled down to fill the box again: with 14 entries, 10 rows and top 8,
	// top becomes 4.
	if( item->listTop > 0 && item->listTop + item->rows > count )
		item->listTop = count > item->rows ? count - item->rows : 0;

	for( int row = 0; row < item->rows; row++ ) {
		const int index = item->listTop + row;
		if( index >= count )
			break;
		const int y = item->y + ( row + 1 ) * l.listRowHeight;
		if( index == item->listCursor )
			UI_FillRect( item->x + 2, y, item->w - 4, l.listRowHeight, selected ? uiHighlight : uiPanel );
		char text[256];
		// The callback gets the index in the whole list, not the row on screen, and is called only
		// for indices below count.
		item->listRow( index, text, sizeof( text ) );
		UI_DrawTextClipped( item->x + 6, y + 2, item->w - 12, text, font,
			index == item->listCursor ? uiWhite : uiGrey );
	}
	if( !count )
		UI_DrawText( item->x + item->w / 2, item->y + 2 * l.listRowHeight, 1, "No servers yet", font, uiDim );
}

// Expects x, y, w and h already set by UI_DrawMenu. A list draws its own label and frame, so it
// leaves before the common highlight.
static void UI_DrawItem( uiitem_t *item, bool selected, const uilayout_t &l ) {
	mufont_t *font = UI_Fonts().item;
	const int textY = item->y + item->h / 2;
	if( item->kind == UI_LIST ) {
		UI_DrawList( item, selected, l );
		return;
	}
	if( selected )
		UI_FillRect( item->x, item->y, item->w, item->h - 2, uiHighlight );
	// Actions and labels are centred and have no value, so they end here; the other kinds share
	// the label at the left, and the second switch adds their value.
	switch( item->kind ) {
	case UI_ACTION:
		UI_DrawText( item->x + item->w / 2, textY, 4, item->label, font, UI_ItemColor( selected ) );
		return;
	case UI_LABEL:
		UI_DrawText( item->x + item->w / 2, textY, 4, item->label, font, uiDim );
		return;
	default:
		break;
	}
	UI_DrawText( item->x + 8, textY, 3, item->label, font, UI_ItemColor( selected ) );
	switch( item->kind ) {
	case UI_CHOICE: UI_DrawChoice( item, selected, font, textY ); break;
	case UI_SLIDER: UI_DrawSlider( item, selected, font, textY ); break;
	case UI_FIELD: UI_DrawField( item, selected, font, textY ); break;
	case UI_BINDING: UI_DrawBinding( item, selected, font, textY ); break;
	default: break;
	}
}

// Serves pages as their drawExtra: the value returned is where the items start. The first line is
// the headline, in white. Without lines y comes back unchanged, so no gap appears.
int UI_DrawLines( uipage_t *page, int x, int y, int w ) {
	mufont_t *font = UI_Fonts().medium;
	const int lineHeight = UI_FontHeight( font );
	for( int i = 0; i < page->numLines; i++ )
		y = UI_DrawWrapped( x + w / 2, y, w, page->lines[i], font, i ? uiGrey : uiWhite ) + lineHeight / 2;
	return page->numLines ? y + lineHeight : y;
}

static void UI_DrawHints( uipage_t *page ) {
	const uiitem_t *item = UI_CurrentItem( page );
	const char *hint = "Arrows choose, Enter selects, Escape goes back";
	// The capture is tested first, because the waiting item is itself a binding and would
	// otherwise get the ordinary binding hint.
	if( ui.capture )
		hint = "Press the key to bind, Escape keeps the binding";
	else if( item && item->kind == UI_BINDING )
		hint = "Enter binds a key, Backspace clears, Escape goes back";
	else if( item && item->kind == UI_FIELD )
		hint = "Type, then press Enter; Escape goes back";
	UI_DrawText( ui.width / 2, ui.height - 6, 7, hint, UI_Fonts().small, uiDim );
}

void UI_DrawMenu( void ) {
	uipage_t *page = UI_TopPage();
	if( !page )
		return;
	const ui_fonts_t &fonts = UI_Fonts();
	const uilayout_t l = UI_Layout( page );
	if( ui.overGame ) {
		// the match stays in sight under a shade, the title on its band; the column of the items
		// stands on a panel of its own, so that nothing of the match's screen (a centre line, the
		// crosshair) reads through between the items
		const float shade[4] = { 0.0f, 0.0f, 0.0f, 0.6f };
		const float band[4] = { uiBand[0], uiBand[1], uiBand[2], 0.9f };
		UI_FillRect( 0, 0, ui.width, ui.height, shade );
		UI_FillRect( 0, 0, ui.width, ui.height / 6, band );
		UI_FillRect( 0, ui.height / 6, ui.width, 2, uiAccent );
		UI_FillRect( l.x, ui.height / 6 + 2, l.w, ui.height - ui.height / 6 - 2, uiPanel );
	} else {
		UI_DrawBackground();
	}
	UI_DrawText( ui.width / 2, ui.height / 12, 4, page->title, fonts.big, uiWhite );

	int y = l.top;
	// What the page draws itself pushes the items down, so it has to run before UI_FitTop, which
	// needs the final y.
	if( page->drawExtra )
		y = page->drawExtra( page, l.x, y, l.w );

	// Items scrolled out of view are not reached by the loop below; height 0 keeps their rectangle
	// of an earlier frame from looking current.
	for( int i = 0; i < page->numItems; i++ )
		page->items[i].h = 0;
	UI_FitTop( page, l, y );
	for( int i = page->top; i < page->numItems; i++ ) {
		uiitem_t *item = &page->items[i];
		const int h = UI_ItemHeight( item, l );
		// An item is drawn only if it fits whole, except the first shown, which is drawn at any
		// height so that the page is never blank.
		if( y + h > l.bottom && i > page->top )
			break;
		item->x = l.x;
		item->y = y;
		item->w = l.w;
		item->h = h;
		UI_DrawItem( item, i == page->cursor, l );
		y += h;
	}
	UI_DrawHints( page );
}

// The 4 pixels leave 2 above the text, where UI_DrawList places it, and 2 below.
int UI_ListRowHeight( void ) {
	return UI_FontHeight( UI_Fonts().medium ) + 4;
}
