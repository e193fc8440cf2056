// The game's commands to this player ("pr", "cp", "ch", "tch", "obry", "mm", "scb", "aw") and
// the message lines they leave on the heads-up display: chat, obituaries, centre lines (with
// "You fragged ..."), awards and the match help text.
#include "modules/cgame/cg_local.h"

constexpr int CG_CHAT_LINES = 6;
constexpr int CG_OBITUARY_LINES = 5;
constexpr unsigned int CG_CHAT_MSEC = 10000;
constexpr unsigned int CG_OBITUARY_MSEC = 6000;
constexpr unsigned int CG_CENTER_MSEC = 3000;
constexpr size_t CG_LINE_CHARS = 256;

struct cg_line_t {
	char text[CG_LINE_CHARS];
	unsigned int time;   // real time it arrived; 0 an empty line
};

static struct {
	cg_line_t chat[CG_CHAT_LINES];
	int chatHead;
	cg_line_t obituaries[CG_OBITUARY_LINES];
	int obituaryHead;
	cg_line_t center;
	int matchMessage;
} cgmsg;

void CG_ClearMessages( void ) {
	memset( &cgmsg, 0, sizeof( cgmsg ) );
	CG_SetScoreboardText( "" );
}

static unsigned int CG_Now( void ) {
	return cg.realTime ? cg.realTime : 1;
}

static void CG_PushLine( cg_line_t *ring, int size, int *head, const char *text ) {
	cg_line_t *line = &ring[*head % size];
	Q_strncpyz( line->text, text, sizeof( line->text ) );
	// the lines are drawn one to a row: a trailing line break is the console's
	const size_t len = strlen( line->text );
	if( len && line->text[len - 1] == '\n' )
		line->text[len - 1] = 0;
	line->time = CG_Now();
	( *head )++;
}

void CG_AddChatLine( const char *text ) {
	CG_PushLine( cgmsg.chat, CG_CHAT_LINES, &cgmsg.chatHead, text );
}

void CG_AddObituaryLine( const char *text ) {
	CG_PushLine( cgmsg.obituaries, CG_OBITUARY_LINES, &cgmsg.obituaryHead, text );
}

void CG_CenterPrint( const char *text ) {
	int unused = 0;
	CG_PushLine( &cgmsg.center, 1, &unused, text );
}

const char *CG_PlayerName( int playerNum ) {
	if( playerNum < 0 || playerNum >= CG_MAX_PLAYERINFOS )
		return "";
	static char names[2][MAX_CONFIGSTRING_CHARS];
	static int next;
	char info[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( CS_PLAYERINFOS + playerNum, info, sizeof( info ) );
	char *name = names[next++ & 1];
	const char *value = Info_ValueForKey( info, "name" );
	Q_strncpyz( name, value ? value : "", MAX_CONFIGSTRING_CHARS );
	return name;
}

// Entity numbers of players are their player number plus one.
static const char *CG_EntityName( int entNum ) {
	return entNum >= 1 ? CG_PlayerName( entNum - 1 ) : "";
}

static void CG_ChatCommand( bool team ) {
	const int sender = atoi( cgi.Cmd_Argv( 1 ) );
	const char *text = cgi.Cmd_Argv( 2 );
	char line[CG_LINE_CHARS];
	if( sender <= 0 )
		Q_snprintfz( line, sizeof( line ), "%sconsole: %s", S_COLOR_YELLOW, text );
	else
		Q_snprintfz( line, sizeof( line ), "%s%s%s: %s%s", team ? S_COLOR_YELLOW "[TEAM] " : "", CG_EntityName( sender ),
			S_COLOR_WHITE, team ? S_COLOR_YELLOW : S_COLOR_GREEN, text );
	CG_AddChatLine( line );
	CG_Printf( "%s\n", line );
	cgi.S_StartGlobalSound( cgm.sounds[SND_TALK], CHAN_AUTO, 1.0f );
}

// "obry <victim> <attacker> <means of death>": the line everybody sees, and the centre line of
// the player who made the frag.
static void CG_ObituaryCommand( void ) {
	const int victim = atoi( cgi.Cmd_Argv( 1 ) );
	const int attacker = atoi( cgi.Cmd_Argv( 2 ) );
	const int mod = atoi( cgi.Cmd_Argv( 3 ) );
	if( victim <= 0 || victim >= MAX_EDICTS || attacker < 0 || attacker >= MAX_EDICTS )
		return;
	// the world is no attacker: its deaths read as accidents
	const void *victimId = &cg_entities[victim];
	const void *attackerId = attacker > 0 ? &cg_entities[attacker] : nullptr;
	char message[GS_OBITUARY_MESSAGE_SIZE] = "", message2[GS_OBITUARY_MESSAGE_SIZE] = "";
	GS_Obituary( victimId, 2, attackerId, mod, message, message2 );

	char victimName[MAX_CONFIGSTRING_CHARS];
	Q_strncpyz( victimName, CG_EntityName( victim ), sizeof( victimName ) );
	char line[CG_LINE_CHARS];
	if( attackerId && attackerId != victimId )
		Q_snprintfz( line, sizeof( line ), "%s%s %s %s%s%s", victimName, S_COLOR_WHITE, message,
			CG_EntityName( attacker ), S_COLOR_WHITE, message2 );
	else
		Q_snprintfz( line, sizeof( line ), "%s%s %s", victimName, S_COLOR_WHITE, message );
	CG_AddObituaryLine( line );
	CG_Printf( "%s\n", line );

	const int own = (int)cg.playerNum + 1;
	if( attacker == own && victim != own ) {
		char center[CG_LINE_CHARS];
		Q_snprintfz( center, sizeof( center ), "You fragged %s", victimName );
		CG_CenterPrint( center );
	}
}

void CG_GameCommand( const char *text ) {
	cgi.Cmd_TokenizeString( text );
	const char *cmd = cgi.Cmd_Argv( 0 );
	if( !strcmp( cmd, "pr" ) ) {
		CG_Printf( "%s", cgi.Cmd_Argv( 1 ) );
	} else if( !strcmp( cmd, "cp" ) ) {
		CG_CenterPrint( cgi.Cmd_Argv( 1 ) );
	} else if( !strcmp( cmd, "ch" ) || !strcmp( cmd, "tch" ) ) {
		CG_ChatCommand( cmd[0] == 't' );
	} else if( !strcmp( cmd, "obry" ) ) {
		CG_ObituaryCommand();
	} else if( !strcmp( cmd, "mm" ) ) {
		cgmsg.matchMessage = atoi( cgi.Cmd_Argv( 1 ) );
	} else if( !strcmp( cmd, "scb" ) ) {
		CG_SetScoreboardText( cgi.Cmd_Argv( 1 ) );
	} else if( !strcmp( cmd, "aw" ) ) {
		CG_CenterPrint( cgi.Cmd_Argv( 1 ) );
		CG_Printf( "Award: %s\n", cgi.Cmd_Argv( 1 ) );
	}
	// "plstats" and what else the game may add are not shown
}

// Game commands of the frame meant for this player: to everyone, or with its bit in the mask.
void CG_ExecuteGameCommands( const snapshot_t *frame ) {
	const unsigned int player = cg.playerNum;
	for( int i = 0; i < frame->numgamecommands; i++ ) {
		const snap_gamecommand_t &command = frame->gamecommands[i];
		const bool mine = player < SNAP_TARGET_BYTES * 8 && ( command.targets[player >> 3] & ( 1 << ( player & 7 ) ) );
		if( !command.all && !mine )
			continue;
		if( command.commandOffset < 0 || command.commandOffset >= MAX_GAMECOMMANDS_DATA )
			continue;
		char text[MAX_GAMECOMMANDS_DATA];
		Q_strncpyz( text, frame->gamecommandsData + command.commandOffset,
			std::min( sizeof( text ), (size_t)( MAX_GAMECOMMANDS_DATA - command.commandOffset ) ) );
		CG_GameCommand( text );
	}
}

// Lines newest at the bottom, each gone after its time.
static void CG_DrawLines( const cg_line_t *ring, int size, int head, unsigned int life, int x, int y, int align,
	bool downwards ) {
	const int height = (int)cgi.SCR_strHeight( cgm.fontSmall );
	static const float white[4] = { 1, 1, 1, 1 };
	int row = 0;
	for( int i = 0; i < size; i++ ) {
		// downwards: oldest first at the top; upwards: newest at the bottom
		const cg_line_t *line = &ring[( head + i ) % size];
		if( !line->time || CG_Now() - line->time > life )
			continue;
		const int at = downwards ? y + row * height : y - ( size - 1 - i ) * height;
		cgi.SCR_DrawString( x, at, align, line->text, cgm.fontSmall, white );
		row++;
	}
}

// Text over the world with a dark copy a pixel or two down and right, so that it reads over a
// light wall as over a dark one. The copy drops the colour codes, which would colour it.
static void CG_DrawShadowedString( int x, int y, int align, const char *text, mufont_t *font, const float *color ) {
	const int offset = std::max( 1, cg.vidHeight / 400 );
	const float shadow[4] = { 0, 0, 0, color[3] * 0.8f };
	char plain[CG_LINE_CHARS * 4];
	COM_RemoveColorTokensTo( text, plain, sizeof( plain ), true );
	cgi.SCR_DrawString( x + offset, y + offset, align, plain, font, shadow );
	cgi.SCR_DrawString( x, y, align, text, font, color );
}

// Lines of text centred across the screen from the row down, a line break starting the next.
static void CG_DrawCentredLines( const char *text, int y, mufont_t *font, const float *color ) {
	const int height = (int)cgi.SCR_strHeight( font );
	char lines[CG_LINE_CHARS * 4];
	Q_strncpyz( lines, text, sizeof( lines ) );
	for( char *line = lines; line && *line; y += height ) {
		char *next = strchr( line, '\n' );
		if( next )
			*next++ = 0;
		CG_DrawShadowedString( cg.vidWidth / 2, y, CG_ALIGN_CENTER_TOP, line, font, color );
		line = next;
	}
}

void CG_DrawMessages( int obituaryTop ) {
	const float scale = (float)cg.vidHeight / 600.0f;
	CG_DrawLines( cgmsg.chat, CG_CHAT_LINES, cgmsg.chatHead, CG_CHAT_MSEC, (int)( 8 * scale ),
		cg.vidHeight - (int)( 110 * scale ), CG_ALIGN_LEFT_BOTTOM, false );
	CG_DrawLines( cgmsg.obituaries, CG_OBITUARY_LINES, cgmsg.obituaryHead, CG_OBITUARY_MSEC,
		cg.vidWidth - (int)( 8 * scale ), std::max( (int)( 40 * scale ), obituaryTop + (int)( 4 * scale ) ),
		CG_ALIGN_RIGHT_TOP, true );

	// a centre print may hold several lines
	if( cgmsg.center.time && CG_Now() - cgmsg.center.time < CG_CENTER_MSEC ) {
		static const float white[4] = { 1, 1, 1, 1 };
		CG_DrawCentredLines( cgmsg.center.text, cg.vidHeight / 3, cgm.fontBig, white );
	}

	// the match help, unless the player has turned help off
	const char *help = GS_MatchMessageString( cgmsg.matchMessage );
	if( help && help[0] && !cg.scoresHeld && ( !cg_showHelp || cg_showHelp->integer ) ) {
		static const float grey[4] = { 0.9f, 0.9f, 0.9f, 0.8f };
		CG_DrawCentredLines( help, cg.vidHeight - (int)( 200 * scale ), cgm.fontSmall, grey );
	}
}
