// The connect screen: the server, the attempt, the server's refusal and the download's progress,
// over the background while connecting and over the world while it loads.
#include <cstdio>
#include <cstring>

#include "modules/ui/ui_local.h"
#include "gameshared/gamedefs/gs_enums.h"

// Keeps the last reported figures of a connection and draws them as a column of centred lines.
// UI_SetConnectScreen only stores them; UI_DrawConnectScreen reads the same static record in a
// later call, so the two need not come together. The line helpers take the row to draw at and
// return the row below, so a line that does not apply leaves no gap.
static struct {
	char server[MAX_QPATH];
	char reject[256];
	bool rejected;
	int downloadType;
	char downloadName[MAX_QPATH];
	float downloadPercent;
	int downloadSpeed;
	int connectCount;
} uiConnect;

void UI_SetConnectScreen( const char *serverName, const char *rejectmessage, int downloadType,
	const char *downloadfilename, float downloadPercent, int downloadSpeed, int connectCount ) {
	// Strings are copied because drawing happens later, when the caller's pointers may be gone;
	// null becomes an empty string.
	Q_strncpyz( uiConnect.server, serverName ? serverName : "", sizeof( uiConnect.server ) );
	// The flag is kept apart from the text so that a refusal with an empty message still shows its
	// line.
	uiConnect.rejected = rejectmessage != nullptr;
	Q_strncpyz( uiConnect.reject, rejectmessage ? rejectmessage : "", sizeof( uiConnect.reject ) );
	uiConnect.downloadType = downloadType;
	snprintf( uiConnect.downloadName, sizeof( uiConnect.downloadName ), "%s",
		downloadfilename ? downloadfilename : "" );
	// The bar's width is computed from this, so holding it within 0 to 100 keeps the fill inside
	// its frame: -1 is stored as 0.
	uiConnect.downloadPercent = downloadPercent < 0 ? 0 : downloadPercent > 100 ? 100 : downloadPercent;
	uiConnect.downloadSpeed = downloadSpeed;
	uiConnect.connectCount = connectCount;
}

static int UI_ConnectLine( int y, const char *text, mufont_t *font, const float *color ) {
	UI_DrawText( ui.width / 2, y, 1, text, font, color );
	return y + UI_FontHeight( font ) + 6;
}

static int UI_DrawDownload( int y ) {
	char line[256];
	mufont_t *font = UI_Fonts().medium;
	snprintf( line, sizeof( line ), "Downloading %s%s", uiConnect.downloadName,
		uiConnect.downloadType == DOWNLOADTYPE_WEB ? " from the web" : "" );
	y = UI_ConnectLine( y, line, font, uiGrey );
	const int w = ui.width / 2, h = UI_FontHeight( font ) + 4, x = ( ui.width - w ) / 2;
	UI_FillRect( x, y, w, h, uiPanel );
	// In a window 800 wide the bar is 400, and 25 percent fills 100 pixels. Panel, fill, frame and
	// figures go in this order since each is drawn over the one before.
	UI_FillRect( x, y, (int)( w * uiConnect.downloadPercent / 100.0f ), h, uiAccent );
	UI_DrawFrame( x, y, w, h, uiGrey );
	snprintf( line, sizeof( line ), "%.0f%%  %i KB/s", uiConnect.downloadPercent, uiConnect.downloadSpeed );
	UI_DrawText( ui.width / 2, y + 2, 1, line, font, uiWhite );
	return y + h + 6;
}

void UI_DrawConnectScreen( bool backGround ) {
	const ui_fonts_t &fonts = UI_Fonts();
	if( backGround ) {
		UI_DrawBackground();
		UI_DrawText( ui.width / 2, ui.height / 12, 4, APPLICATION, fonts.big, uiWhite );
	} else {
		const float shade[4] = { 0.0f, 0.0f, 0.0f, 0.5f };
		UI_FillRect( 0, ui.height / 3 - 8, ui.width, ui.height / 3, shade );
	}

	char line[512];
	int y = ui.height / 3;
	// The map name is asked for only once connected; while it is empty the server's name takes its
	// place.
	const bool loading = ui.clientState >= CLSTATE_CONNECTED;
	char map[MAX_CONFIGSTRING_CHARS] = "";
	if( loading )
		uii.GetConfigString( CS_MAPNAME, map, sizeof( map ) );
	if( map[0] ) {
		snprintf( line, sizeof( line ), "Loading %s", map );
		y = UI_ConnectLine( y, line, fonts.item, uiWhite );
		snprintf( line, sizeof( line ), "on %s", uiConnect.server );
		y = UI_ConnectLine( y, line, fonts.medium, uiGrey );
	} else {
		snprintf( line, sizeof( line ), "%s %s", loading ? "Loading" : "Connecting to", uiConnect.server );
		y = UI_ConnectLine( y, line, fonts.item, uiWhite );
	}
	if( uiConnect.connectCount > 0 && !loading ) {
		snprintf( line, sizeof( line ), "Connection attempt %i", uiConnect.connectCount );
		y = UI_ConnectLine( y, line, fonts.medium, uiGrey );
	}
	if( uiConnect.rejected ) {
		snprintf( line, sizeof( line ), "Refused: %s", uiConnect.reject );
		y = UI_ConnectLine( y, line, fonts.medium, uiAccent );
	}
	if( uiConnect.downloadType != DOWNLOADTYPE_NONE )
		y = UI_DrawDownload( y );
	if( backGround )
		UI_DrawText( ui.width / 2, ui.height - 6, 7, "Press Escape to cancel", fonts.medium, uiDim );
}
