// A spectator's mouse buttons: the fire button chases a player from free flight and then steps
// to the next one, the dash button goes back to free flight. The game's own chase commands do
// the work; this turns presses into them.
#include "modules/cgame/cg_local.h"

static struct {
	int lastCmd;       // the newest finished command looked at; -1 before the first frame
	uint8_t buttons;   // its buttons
	int answeredBy;    // the command the server must have run before another press counts
} spectatorInput = { -1, 0, 0 };

void CG_ResetSpectatorInput( void ) {
	spectatorInput.lastCmd = -1;
	spectatorInput.buttons = 0;
	spectatorInput.answeredBy = 0;
}

// The chase command a press asks for, or null. The view's state is the server's answer to the
// last press only once it has run the commands sent with it: a second click before that would
// be read against the old state (and undo the first), so it is dropped.
static const char *CG_SpectatorCommand( uint8_t pressed ) {
	if( cg.demoPlaying || !cg.frame || CG_MatchState() >= MATCH_STATE_POSTMATCH )
		return nullptr;
	const player_state_t *ps = &cg.frame->playerState;
	if( ps->stats[STAT_REALTEAM] != TEAM_SPECTATOR || (int)cg.frame->ucmdExecuted < spectatorInput.answeredBy )
		return nullptr;
	const bool chasing = ps->pmove.pm_type == PM_CHASECAM;
	if( pressed & BUTTON_ATTACK )
		return chasing ? "chasenext" : "camswitch";
	// in free flight the dash button flies faster
	if( ( pressed & BUTTON_SPECIAL ) && chasing )
		return "camswitch";
	return nullptr;
}

void CG_SpectatorInput( void ) {
	// the command being filled is not finished: its buttons may still change
	const int finished = cgi.NET_GetCurrentUserCmdNum() - 1;
	const int last = spectatorInput.lastCmd;
	if( last < 0 || finished - last >= CG_CMD_BACKUP || finished < last ) {
		usercmd_t cmd;
		cgi.NET_GetUserCmd( finished, &cmd );
		spectatorInput.lastCmd = finished;
		spectatorInput.buttons = cmd.buttons;
		return;
	}
	for( int n = spectatorInput.lastCmd + 1; n <= finished; n++ ) {
		usercmd_t cmd;
		cgi.NET_GetUserCmd( n, &cmd );
		const uint8_t pressed = cmd.buttons & ~spectatorInput.buttons;
		spectatorInput.buttons = cmd.buttons;
		if( const char *command = pressed ? CG_SpectatorCommand( pressed ) : nullptr ) {
			cgi.Cbuf_ExecuteText( EXEC_APPEND, va( "cmd %s\n", command ) );
			// the command goes out with the next packet, which carries the commands from n + 1 on
			spectatorInput.answeredBy = finished + 2;
		}
	}
	spectatorInput.lastCmd = finished;
}
