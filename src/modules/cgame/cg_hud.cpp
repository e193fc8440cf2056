// The heads-up display: health, armour, the weapon in hand with its ammunition, the weapons held,
// score, match clock and state, frame rate, crosshair, the name of the player under it, damage
// directions and the message lines; the scoreboard instead while it is asked for, and through the intermission.
#include "modules/cgame/cg_local.h"

constexpr unsigned int CG_DAMAGE_INDICATOR_MSEC = 1000;
constexpr int CG_DAMAGE_SECTORS = 8;
constexpr float CG_POINTED_RANGE = 1000.0f;
constexpr int CG_FPS_FRAMES = 32;   // the frame rate is the mean of this many frames

// Real times of the last frames drawn.
static struct {
	unsigned int times[CG_FPS_FRAMES];
	unsigned int head;
} cg_frameTimes;

static const float cg_hudWhite[4] = { 1, 1, 1, 1 };
static const float cg_hudRed[4] = { 1, 0.25f, 0.2f, 1 };
static const float cg_hudYellow[4] = { 1, 0.85f, 0.3f, 1 };

void CG_FormatClock( char *out, size_t size, int64_t msec ) {
	if( msec < 0 )
		msec = 0;
	const int64_t seconds = ( msec + 999 ) / 1000;   // a clock counting down shows 0:00 only at its end
	Q_snprintfz( out, size, "%i:%02i", (int)( seconds / 60 ), (int)( seconds % 60 ) );
}

void CG_HudValues( const player_state_t *ps, const game_state_t *state, unsigned int time, cg_hudvalues_t *out ) {
	memset( out, 0, sizeof( *out ) );
	// while chasing, the state is the chased player's but for the chaser's own team
	out->spectator = ps->stats[STAT_REALTEAM] == TEAM_SPECTATOR;
	// a spectator flying free keeps the weapons and ammunition of the last player he chased in
	// his state: none of them is his
	out->inPlay = ps->stats[STAT_HEALTH] != STAT_NOTSET && ps->stats[STAT_TEAM] != TEAM_SPECTATOR;
	out->health = out->inPlay ? ps->stats[STAT_HEALTH] : 0;
	out->armor = out->inPlay ? ps->stats[STAT_ARMOR] : 0;
	out->score = ps->stats[STAT_SCORE] == STAT_NOTSET ? 0 : ps->stats[STAT_SCORE];
	out->showScore = ps->stats[STAT_SCORE] != STAT_NOTSET;
	out->alphaScore = ps->stats[STAT_TEAM_ALPHA_SCORE];
	out->betaScore = ps->stats[STAT_TEAM_BETA_SCORE];

	const int weapon = ps->stats[STAT_WEAPON];
	out->weapon = out->inPlay && weapon > WEAP_NONE && weapon < WEAP_TOTAL ? weapon : WEAP_NONE;
	if( out->weapon ) {
		const weapondef_t *def = GS_GetWeaponDef( out->weapon );
		out->ammoStrong = def->firedef.ammoTag ? ps->inventory[def->firedef.ammoTag] : -1;
		out->ammoWeak = def->firedefWeak.ammoTag ? ps->inventory[def->firedefWeak.ammoTag] : -1;
	}
	for( int w = WEAP_GUNBLADE; w < WEAP_TOTAL && out->inPlay; w++ ) {
		if( ps->inventory[w] > 0 )
			out->held[out->numHeld++] = w;
	}

	const int flags = state->stats[GAMESTATE_STAT_FLAGS];
	const int matchState = state->stats[GAMESTATE_STAT_MATCHSTATE];
	const int64_t start = (uint32_t)state->longstats[GAMESTATE_LONG_MATCHSTART];
	const int64_t duration = (uint32_t)state->longstats[GAMESTATE_LONG_MATCHDURATION];
	const int64_t override = state->longstats[GAMESTATE_LONG_CLOCKOVERRIDE];
	int64_t clock;
	if( override )
		clock = override;
	else if( duration )
		clock = start + duration - (int64_t)time;
	else
		clock = (int64_t)time - start;
	CG_FormatClock( out->clock, sizeof( out->clock ), clock );

	if( flags & MATCHFLAG_PAUSED )
		out->stateText = "Paused";
	else if( matchState == MATCH_STATE_WARMUP )
		out->stateText = ( flags & MATCHFLAG_WAITING ) ? "Warmup: waiting for players" : "Warmup";
	else if( matchState == MATCH_STATE_COUNTDOWN )
		out->stateText = "Get ready";
	else if( matchState == MATCH_STATE_PLAYTIME )
		out->stateText = ( flags & MATCHFLAG_EXTENDED ) ? "Overtime" : "";
	else if( matchState >= MATCH_STATE_POSTMATCH )
		out->stateText = "Match over";
	else
		out->stateText = "";
}

void CG_DamageIndicator( int dirByte, int amount ) {
	if( dirByte < 0 || dirByte >= DIRECTION_BYTE_NONE )
		return;
	vec3_t dir, forward, right, up;
	ByteToDir( dirByte, dir );
	AngleVectors( cg.viewAngles, forward, right, up );
	// the direction the damage came from, as the angle around the crosshair (0 = ahead)
	const float front = -DotProduct( dir, forward ), side = -DotProduct( dir, right );
	float angle = RAD2DEG( atan2f( side, front ) );
	if( angle < 0 )
		angle += 360.0f;
	const int sector = (int)( ( angle + 180.0f / CG_DAMAGE_SECTORS ) / ( 360.0f / CG_DAMAGE_SECTORS ) ) %
		CG_DAMAGE_SECTORS;
	cg.damageDir[sector] = (int)( cg.realTime + CG_DAMAGE_INDICATOR_MSEC );
	cg.damageTime = cg.realTime ? cg.realTime : 1;
	cg.damageAmount = amount;
}

static float CG_Scale( void ) {
	return (float)cg.vidHeight / 600.0f;
}

static void CG_DrawPic( float x, float y, float w, float h, shader_t *shader, const float *color ) {
	if( shader )
		cgi.R_DrawStretchPic( (int)x, (int)y, (int)w, (int)h, 0, 0, 1, 1, color, shader );
}

static void CG_DrawValue( int x, int y, int align, int value, const float *color ) {
	cgi.SCR_DrawString( x, y, align, va( "%i", value ), cgm.fontBig, color );
}

// The player whose drawn box the line through the crosshair meets before any wall, within the
// range the game names pointed players in; 0 for none.
int CG_PointedPlayer( void ) {
	if( !cg.frame )
		return 0;
	vec3_t forward, end;
	AngleVectors( cg.viewAngles, forward, nullptr, nullptr );
	VectorMA( cg.viewOrigin, CG_POINTED_RANGE, forward, end );
	trace_t trace;
	cgi.CM_TransformedBoxTrace( &trace, cg.viewOrigin, end, vec3_origin, vec3_origin, nullptr, MASK_OPAQUE, nullptr,
		nullptr );
	float nearest = trace.fraction;
	int pointed = 0;
	const int viewer = (int)cg.predictedPs.POVnum;
	for( int i = 0; i < CG_FrameEntityCount( cg.frame ); i++ ) {
		const entity_state_t *state = &cg.frame->parsedEntities[i];
		const int num = state->number;
		// a dead player is a ghost without a model until he respawns
		if( num < 1 || num > gs.maxclients || num == viewer || state->type != ET_PLAYER || !state->modelindex ||
			!state->solid || state->solid == SOLID_BMODEL )
			continue;
		vec3_t mins, maxs;
		GS_BBoxForEntityState( state, mins, maxs );
		cmodel_t *box = cgi.CM_ModelForBBox( mins, maxs );
		if( !box )
			continue;
		cgi.CM_TransformedBoxTrace( &trace, cg.viewOrigin, end, vec3_origin, vec3_origin, box, CONTENTS_BODY,
			cg_entities[num].origin, vec3_origin );
		if( trace.fraction < nearest ) {
			nearest = trace.fraction;
			pointed = num;
		}
	}
	return pointed;
}

static void CG_DrawCrosshair( void ) {
	const float s = CG_Scale();
	const float size = 24 * s;
	CG_DrawPic( cg.vidWidth / 2 - size / 2, cg.vidHeight / 2 - size / 2, size, size, cgm.crosshair, cg_hudWhite );

	if( const int pointed = CG_PointedPlayer() ) {
		cgi.SCR_DrawString( cg.vidWidth / 2, cg.vidHeight / 2 + (int)( 24 * s ), CG_ALIGN_CENTER_TOP,
			CG_PlayerName( pointed - 1 ), cgm.fontSmall, cg_hudWhite );
	}
}

// Red marks around the crosshair on the side the damage came from, fading out.
static void CG_DrawDamageIndicators( void ) {
	const float s = CG_Scale();
	for( int i = 0; i < CG_DAMAGE_SECTORS; i++ ) {
		const int left = cg.damageDir[i] - (int)cg.realTime;
		if( left <= 0 )
			continue;
		const float angle = DEG2RAD( i * ( 360.0f / CG_DAMAGE_SECTORS ) );
		const float radius = 70 * s;
		const float x = cg.vidWidth / 2 + sinf( angle ) * radius, y = cg.vidHeight / 2 - cosf( angle ) * radius;
		const float color[4] = { 1, 0.1f, 0.1f, (float)left / CG_DAMAGE_INDICATOR_MSEC };
		CG_DrawPic( x - 10 * s, y - 10 * s, 20 * s, 20 * s, cgm.white, color );
	}
}

static void CG_DrawStatus( const cg_hudvalues_t *hud ) {
	const float s = CG_Scale();
	const int bottom = cg.vidHeight - (int)( 12 * s );
	const float icon = 32 * s;
	if( hud->inPlay ) {
		CG_DrawPic( 12 * s, bottom - icon, icon, icon, cgm.healthIcon, cg_hudWhite );
		CG_DrawValue( (int)( 50 * s ), bottom, CG_ALIGN_LEFT_BOTTOM, hud->health,
			hud->health <= 25 ? cg_hudRed : cg_hudWhite );
		CG_DrawPic( 150 * s, bottom - icon, icon, icon, cgm.armorIcon, cg_hudWhite );
		CG_DrawValue( (int)( 188 * s ), bottom, CG_ALIGN_LEFT_BOTTOM, hud->armor, cg_hudWhite );
	}
	if( hud->weapon ) {
		const int right = cg.vidWidth - (int)( 12 * s );
		CG_DrawPic( right - icon, bottom - icon, icon, icon, cgm.ammoIcons[hud->weapon], cg_hudWhite );
		if( hud->ammoStrong >= 0 && ( hud->ammoStrong > 0 || hud->ammoWeak <= 0 ) )
			CG_DrawValue( right - (int)( 40 * s ), bottom, CG_ALIGN_RIGHT_BOTTOM, hud->ammoStrong,
				hud->ammoStrong ? cg_hudYellow : cg_hudRed );
		else if( hud->ammoWeak >= 0 )
			CG_DrawValue( right - (int)( 40 * s ), bottom, CG_ALIGN_RIGHT_BOTTOM, hud->ammoWeak, cg_hudWhite );
	}
}

// The weapons held, left to right by number, the one in hand lit; each with its ammunition.
static void CG_DrawWeaponBar( const cg_hudvalues_t *hud, const player_state_t *ps ) {
	if( !hud->numHeld )
		return;
	const float s = CG_Scale();
	const float icon = 28 * s, step = 36 * s;
	float x = cg.vidWidth / 2 - step * hud->numHeld / 2;
	const float y = cg.vidHeight - 48 * s;
	for( int i = 0; i < hud->numHeld; i++, x += step ) {
		const int w = hud->held[i];
		const bool current = w == hud->weapon;
		const float back[4] = { current ? 1.0f : 0.0f, current ? 0.8f : 0.0f, 0, current ? 0.5f : 0.3f };
		CG_DrawPic( x - 2 * s, y - 2 * s, icon + 4 * s, icon + 4 * s, cgm.white, back );
		const float tint[4] = { 1, 1, 1, current ? 1.0f : 0.6f };
		CG_DrawPic( x, y, icon, icon, cgm.weaponIcons[w], tint );
		const weapondef_t *def = GS_GetWeaponDef( w );
		const int ammoTag = def->firedef.ammoTag ? def->firedef.ammoTag : def->firedefWeak.ammoTag;
		if( ammoTag )
			cgi.SCR_DrawString( (int)( x + icon / 2 ), (int)( y + icon ), CG_ALIGN_CENTER_TOP,
				va( "%i", ps->inventory[ammoTag] ), cgm.fontSmall, tint );
	}
}

void CG_CountFrame( unsigned int realTime ) {
	cg_frameTimes.times[cg_frameTimes.head++ % CG_FPS_FRAMES] = realTime;
}

int CG_FrameRate( void ) {
	const unsigned int count = std::min( cg_frameTimes.head, (unsigned int)CG_FPS_FRAMES );
	if( count < 2 )
		return 0;
	const unsigned int newest = cg_frameTimes.times[( cg_frameTimes.head - 1 ) % CG_FPS_FRAMES];
	const unsigned int oldest = cg_frameTimes.times[( cg_frameTimes.head - count ) % CG_FPS_FRAMES];
	const unsigned int span = newest - oldest;
	return span ? (int)( (float)( count - 1 ) * 1000.0f / (float)span + 0.5f ) : 0;
}

// The clock at the top centre with the team scores and the match state under it, the score and
// the frame rate at the top right; the top left corner is the console's notify lines'. Returns
// the bottom of what the top shows, where the obituaries begin: a long one reaches the centre.
static int CG_DrawMatchInfo( const cg_hudvalues_t *hud ) {
	const float s = CG_Scale();
	const int top = (int)( 8 * s ), centre = cg.vidWidth / 2;
	const int bigHeight = (int)cgi.SCR_strHeight( cgm.fontBig ), smallHeight = (int)cgi.SCR_strHeight( cgm.fontSmall );
	int y = top;
	cgi.SCR_DrawString( centre, y, CG_ALIGN_CENTER_TOP, hud->clock, cgm.fontBig, cg_hudWhite );
	y += bigHeight;
	if( hud->alphaScore != STAT_NOTSET && hud->betaScore != STAT_NOTSET ) {
		cgi.SCR_DrawString( centre, y, CG_ALIGN_CENTER_TOP,
			va( "%s %i  %s %i", GS_TeamName( TEAM_ALPHA ), hud->alphaScore, GS_TeamName( TEAM_BETA ), hud->betaScore ),
			cgm.fontSmall, cg_hudWhite );
		y += smallHeight;
	}
	if( hud->stateText[0] ) {
		cgi.SCR_DrawString( centre, y, CG_ALIGN_CENTER_TOP, hud->stateText, cgm.fontSmall, cg_hudYellow );
		y += smallHeight;
	}

	const int right = cg.vidWidth - (int)( 8 * s );
	int column = top;
	if( hud->showScore ) {
		cgi.SCR_DrawString( right, column, CG_ALIGN_RIGHT_TOP, va( "Score %i", hud->score ), cgm.fontBig, cg_hudWhite );
		column += bigHeight;
	}
	if( cg_showfps && cg_showfps->integer ) {
		cgi.SCR_DrawString( right, column, CG_ALIGN_RIGHT_TOP, va( "%i fps", CG_FrameRate() ), cgm.fontSmall,
			cg_hudWhite );
		column += smallHeight;
	}
	if( hud->spectator )
		cgi.SCR_DrawString( cg.vidWidth / 2, cg.vidHeight - (int)( 60 * s ), CG_ALIGN_CENTER_BOTTOM, "Spectating",
			cgm.fontBig, cg_hudWhite );
	return std::max( y, column );
}

static bool CG_ScoreboardShown( const player_state_t *ps ) {
	return cg.scoresHeld || CG_MatchState() >= MATCH_STATE_POSTMATCH;
}

void CG_DrawHud( void ) {
	const player_state_t *ps = &cg.predictedPs;
	cg_hudvalues_t hud;
	CG_HudValues( ps, &cg.frame->gameState, cg.time, &hud );

	const bool intermission = CG_MatchState() >= MATCH_STATE_POSTMATCH;
	if( !intermission ) {
		CG_DrawCrosshair();
		CG_DrawDamageIndicators();
		CG_DrawStatus( &hud );
		CG_DrawWeaponBar( &hud, ps );
	}
	const int top = CG_DrawMatchInfo( &hud );
	CG_DrawMessages( top );
	if( cg.interrupted )
		cgi.SCR_DrawString( cg.vidWidth / 2, cg.vidHeight / 4, CG_ALIGN_CENTER_MIDDLE, "Connection interrupted",
			cgm.fontBig, cg_hudRed );
	if( CG_ScoreboardShown( ps ) )
		CG_DrawScoreboard();
}
