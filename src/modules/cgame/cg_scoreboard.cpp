// The scoreboard: the game's "scb" text read with the game type's column layout
// (CS_SCB_PLAYERTAB_LAYOUT, titles in CS_SCB_PLAYERTAB_TITLES) and drawn as a table while
// +scores is held, while the game asks for it, and through the intermission, which also says who
// won and the player's place.
#include "modules/cgame/cg_local.h"

// Rows of the shipped game types without a layout of their own: a name and a ping.
static const char *const CG_DEFAULT_LAYOUT = "%n 200 %l 48";
static const char *const CG_DEFAULT_TITLES = "Name Ping";

static char cg_scoreboardText[MAX_STRING_CHARS];

void CG_SetScoreboardText( const char *text ) {
	Q_strncpyz( cg_scoreboardText, text, sizeof( cg_scoreboardText ) );
}

int CG_ParseScoreboardLayout( const char *layout, cg_scb_column_t *columns, int maxColumns ) {
	int count = 0;
	const char *p = layout;
	while( count < maxColumns ) {
		const char *token = COM_ParseExt( &p, false );
		if( !token[0] )
			break;
		if( token[0] != '%' || !token[1] || token[2] )
			return 0;   // not a layout: the caller takes the default
		const char kind = token[1];
		const int width = atoi( COM_ParseExt( &p, false ) );
		if( width <= 0 || width > 640 )
			return 0;
		columns[count].kind = kind;
		columns[count].width = width;
		count++;
	}
	return count;
}

// Each row kind takes up to its own number of values, fewer when the next row marker or the end
// comes first: a player row one per column of the layout, the player number first.
int CG_ParseScoreboard( const char *text, const cg_scb_column_t *columns, int numColumns, cg_scb_row_t *rows,
	int maxRows ) {
	int count = 0;
	const char *p = text;
	while( p && count < maxRows ) {
		const char *token = COM_ParseExt( &p, true );
		if( !token[0] )
			break;
		if( token[0] != '&' )
			continue;   // a stray value of a row the layout does not describe
		int values;
		switch( token[1] ) {
		case 't': values = 3; break;                              // team, score, ping
		case 'p': values = numColumns; break;
		case 's': case 'w': values = CG_SCB_MAX_VALUES; break;    // pairs of player number and ping
		default: continue;
		}
		cg_scb_row_t *row = &rows[count++];
		memset( row, 0, sizeof( *row ) );
		row->kind = token[1];
		while( p && row->numValues < values && row->numValues < CG_SCB_MAX_VALUES ) {
			const char *before = p;
			// the parser's token is one static buffer: each value is taken before the next
			const char *value = COM_ParseExt( &p, true );
			if( !value[0] )
				break;
			if( value[0] == '&' ) {
				p = before;   // the next row's marker
				break;
			}
			row->values[row->numValues++] = atoi( value );
		}
		if( row->kind == 's' || row->kind == 'w' )
			row->numValues &= ~1;   // only whole pairs
	}
	return count;
}

static const float cg_white[4] = { 1, 1, 1, 1 };
static const float cg_yellow[4] = { 1, 0.9f, 0.3f, 1 };

static void CG_DrawPanel( int x, int y, int w, int h, float alpha ) {
	const float color[4] = { 0, 0, 0, alpha };
	cgi.R_DrawStretchPic( x, y, w, h, 0, 0, 1, 1, color, cgm.white );
}

static void CG_DrawCell( const cg_scb_column_t *column, int value, int x, int y, int width, int height,
	const float *color ) {
	switch( column->kind ) {
	case 'n':
		cgi.SCR_DrawClampString( x, y, CG_PlayerName( value ), x, y, x + width - 4, y + height, cgm.fontSmall, color );
		break;
	case 'p':
		if( value > 0 && value < MAX_IMAGES && cgc.images[value] )
			cgi.R_DrawStretchPic( x, y, height, height, 0, 0, 1, 1, cg_white, cgc.images[value] );
		break;
	case 'l':
		cgi.SCR_DrawString( x, y, CG_ALIGN_LEFT_TOP, value < 0 ? "..." : va( "%i", value ), cgm.fontSmall, color );
		break;
	default:
		cgi.SCR_DrawString( x, y, CG_ALIGN_LEFT_TOP, va( "%i", value ), cgm.fontSmall, color );
		break;
	}
}

static const char *CG_TeamTitle( int team ) {
	char name[MAX_CONFIGSTRING_CHARS] = "";
	if( team == TEAM_ALPHA || team == TEAM_BETA )
		cgi.GetConfigString( team == TEAM_ALPHA ? CS_TEAM_ALPHA_NAME : CS_TEAM_BETA_NAME, name, sizeof( name ) );
	if( name[0] )
		return va( "%s", name );
	return GS_DefaultTeamName( team );
}

// "Spectators: a, b" from a list of player number and ping pairs.
static void CG_DrawPlayerList( const char *title, const cg_scb_row_t *row, int x, int y, int width ) {
	char line[512];
	Q_strncpyz( line, title, sizeof( line ) );
	for( int i = 0; i + 1 < row->numValues; i += 2 ) {
		Q_strncatz( line, i ? S_COLOR_WHITE ", " : " ", sizeof( line ) );
		Q_strncatz( line, CG_PlayerName( row->values[i] ), sizeof( line ) );
	}
	if( row->numValues )
		cgi.SCR_DrawClampString( x, y, line, x, y, x + width, y + 64, cgm.fontSmall, cg_white );
}

static const char *CG_Ordinal( int n ) {
	const int tens = n % 100, ones = n % 10;
	const char *suffix = ( tens >= 11 && tens <= 13 ) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
	return va( "%i%s", n, suffix );
}

static int CG_ColumnOfKind( const cg_scb_column_t *columns, int numColumns, char kind ) {
	for( int i = 0; i < numColumns; i++ ) {
		if( columns[i].kind == kind )
			return i;
	}
	return -1;
}

// Who won: the team with the higher score when the rows are two teams', else the player with the
// highest score; then the place of the player's own row (equal scores share a place).
void CG_ScoreboardResult( const cg_scb_row_t *rows, int numRows, const cg_scb_column_t *columns, int numColumns,
	int ownPlayerNum, char *out, size_t size ) {
	out[0] = 0;
	const int nameColumn = CG_ColumnOfKind( columns, numColumns, 'n' );
	const int scoreColumn = CG_ColumnOfKind( columns, numColumns, 'i' );
	if( nameColumn < 0 || scoreColumn < 0 )
		return;

	int numPlayers = 0, best = -1, bestScore = 0, atTop = 0, own = -1;
	int teams[2] = { -1, -1 }, teamScores[2] = { 0, 0 }, numTeams = 0;
	for( int r = 0; r < numRows; r++ ) {
		const cg_scb_row_t *row = &rows[r];
		if( row->kind == 't' && row->numValues >= 2 && numTeams < 2 ) {
			teams[numTeams] = row->values[0];
			teamScores[numTeams++] = row->values[1];
		}
		if( row->kind != 'p' || row->numValues <= std::max( nameColumn, scoreColumn ) )
			continue;
		const int score = row->values[scoreColumn];
		numPlayers++;
		if( best < 0 || score > bestScore ) {
			best = r;
			bestScore = score;
			atTop = 1;
		} else if( score == bestScore ) {
			atTop++;
		}
		if( row->values[nameColumn] == ownPlayerNum )
			own = r;
	}
	if( !numPlayers )
		return;

	if( numTeams == 2 ) {
		const int lead = teamScores[0] >= teamScores[1] ? 0 : 1;
		if( teamScores[0] == teamScores[1] )
			Q_snprintfz( out, size, "The teams drew %i to %i.", teamScores[0], teamScores[1] );
		else
			Q_snprintfz( out, size, "%s" S_COLOR_WHITE " won %i to %i.", CG_TeamTitle( teams[lead] ),
				teamScores[lead], teamScores[1 - lead] );
	} else if( atTop > 1 ) {
		Q_strncpyz( out, "A draw for first place.", size );
	} else if( best == own ) {
		Q_strncpyz( out, "You won!", size );
		return;
	} else {
		Q_snprintfz( out, size, "%s" S_COLOR_WHITE " won.", CG_PlayerName( rows[best].values[nameColumn] ) );
	}
	if( own < 0 )
		return;
	int place = 1;
	for( int r = 0; r < numRows; r++ ) {
		if( rows[r].kind == 'p' && rows[r].numValues > scoreColumn && rows[r].values[scoreColumn] > rows[own].values[scoreColumn] )
			place++;
	}
	Q_strncatz( out, va( " You placed %s of %i.", CG_Ordinal( place ), numPlayers ), size );
}

void CG_DrawScoreboard( void ) {
	char layout[MAX_CONFIGSTRING_CHARS], titles[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( CS_SCB_PLAYERTAB_LAYOUT, layout, sizeof( layout ) );
	cgi.GetConfigString( CS_SCB_PLAYERTAB_TITLES, titles, sizeof( titles ) );
	cg_scb_column_t columns[CG_SCB_MAX_VALUES];
	int numColumns = CG_ParseScoreboardLayout( layout, columns, CG_SCB_MAX_VALUES );
	if( !numColumns ) {
		numColumns = CG_ParseScoreboardLayout( CG_DEFAULT_LAYOUT, columns, CG_SCB_MAX_VALUES );
		Q_strncpyz( titles, CG_DEFAULT_TITLES, sizeof( titles ) );
	}
	static cg_scb_row_t rows[CG_SCB_MAX_ROWS];
	const int numRows = CG_ParseScoreboard( cg_scoreboardText, columns, numColumns, rows, CG_SCB_MAX_ROWS );

	const float scale = (float)cg.vidHeight / 600.0f;
	int tableWidth = 0;
	for( int i = 0; i < numColumns; i++ )
		tableWidth += (int)( columns[i].width * scale );
	const int lineHeight = (int)cgi.SCR_strHeight( cgm.fontSmall ) + 2;
	const int x0 = ( cg.vidWidth - tableWidth ) / 2;
	int y = (int)( 60 * scale );
	CG_DrawPanel( x0 - 8, y - 8, tableWidth + 16, lineHeight * ( numRows + 4 ) + 16, 0.6f );

	char title[MAX_CONFIGSTRING_CHARS * 2], gametype[MAX_CONFIGSTRING_CHARS], map[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( CS_GAMETYPETITLE, gametype, sizeof( gametype ) );
	cgi.GetConfigString( CS_MAPNAME, map, sizeof( map ) );
	Q_snprintfz( title, sizeof( title ), "%s  %s", gametype, map );
	cgi.SCR_DrawString( cg.vidWidth / 2, y, CG_ALIGN_CENTER_TOP, title, cgm.fontSmall, cg_yellow );
	y += lineHeight;
	if( CG_MatchState() >= MATCH_STATE_POSTMATCH ) {
		char result[MAX_STRING_CHARS];
		CG_ScoreboardResult( rows, numRows, columns, numColumns, (int)cg.playerNum, result, sizeof( result ) );
		cgi.SCR_DrawString( cg.vidWidth / 2, y, CG_ALIGN_CENTER_TOP, result, cgm.fontSmall, cg_white );
	}
	y += lineHeight;

	const char *p = titles;
	int x = x0;
	for( int i = 0; i < numColumns; i++ ) {
		const char *word = COM_ParseExt( &p, false );
		cgi.SCR_DrawString( x, y, CG_ALIGN_LEFT_TOP, word, cgm.fontSmall, cg_yellow );
		x += (int)( columns[i].width * scale );
	}
	y += lineHeight;

	for( int r = 0; r < numRows; r++ ) {
		const cg_scb_row_t *row = &rows[r];
		if( row->kind == 't' ) {
			const char *line = va( "%s  %i", CG_TeamTitle( row->values[0] ), row->values[1] );
			cgi.SCR_DrawString( x0, y, CG_ALIGN_LEFT_TOP, line, cgm.fontSmall, cg_yellow );
		} else if( row->kind == 'p' ) {
			const bool own = numColumns && columns[0].kind == 'n' && row->values[0] == (int)cg.playerNum;
			if( own )
				cgi.R_DrawStretchPic( x0 - 4, y, tableWidth + 8, lineHeight, 0, 0, 1, 1, cg_yellow, cgm.white );
			static const float dark[4] = { 0.1f, 0.1f, 0.1f, 1 };
			const float *color = own ? dark : cg_white;
			x = x0;
			for( int i = 0; i < row->numValues; i++ ) {
				const int width = (int)( columns[i].width * scale );
				CG_DrawCell( &columns[i], row->values[i], x, y, width, lineHeight, color );
				x += width;
			}
		} else {
			CG_DrawPlayerList( row->kind == 's' ? "Spectators:" : "Challengers:", row, x0, y, tableWidth );
		}
		y += lineHeight;
	}
}
