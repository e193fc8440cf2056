// The user command being filled: buttons, key turning and key movement folded in once per
// frame, completion at the command rate, and the client move message that carries them.
#include "client/cl_local.h"

#include <algorithm>

// Fills one user command from buttons, keys and mouse, closes it when the command clock says so
// and writes closed commands to the server message. CL_UpdateCommandInput folds a frame's input
// into the slot at cls.ucmd_head; CL_NewUserCommand stamps that slot, advances the head and zeroes
// the next one; CL_WriteUcmdsToMessage sends a range that ends with the last closed command.
// keys_frame_time has to be set before the key folds run, since CL_KeyState divides by it.
// CL_InitInputCvars must come first, because the folds, the clock and the sending read the cvar
// pointers it fetches.
int keys_frame_time;
static unsigned int old_keys_frame_time;

static cvar_t *cl_ucmdMaxResend, *cl_ucmdFPS;
static cvar_t *cl_run, *cl_yawspeed, *cl_pitchspeed, *cl_anglespeedkey;

// The command clock: the interval, its fraction carried, the time gathered toward the next
// command and the overshoot of the last one.
static int ucmd_interval;
static float ucmd_rounding;
static int ucmd_accumulated;
static int ucmd_overshoot;

constexpr int CLC_MOVE = 2;              // the client move message's opcode
constexpr int UCMD_MAX_RESEND = 32;
constexpr int UCMD_MAX_SENT = 63;       // one move message carries at most this many
constexpr int UCMD_RATE_BEFORE_ACTIVE = 10;

// Maps degrees to a 16-bit turn, cut toward zero: 90 gives 16384, and 450 gives 81920, which the
// mask wraps to the same 16384.
static int16_t CL_AngleToShort( float angle ) {
	return (int16_t)( (int)( angle * 65536 / 360 ) & 65535 );
}

void CL_InitInputCvars( void ) {
	cl_ucmdMaxResend = Cvar_Get( "cl_ucmdMaxResend", "3", CVAR_ARCHIVE );
	cl_ucmdFPS = Cvar_Get( "cl_ucmdFPS", "62", CVAR_DEVELOPER );
	// the client's settings, read here
	cl_run = Cvar_Get( "cl_run", "1", CVAR_ARCHIVE );
	cl_yawspeed = Cvar_Get( "cl_yawspeed", "140", 0 );
	cl_pitchspeed = Cvar_Get( "cl_pitchspeed", "150", 0 );
	cl_anglespeedkey = Cvar_Get( "cl_anglespeedkey", "1.5", 0 );
	cl_timedemo = Cvar_Get( "timedemo", "0", CVAR_CHEAT );
	keys_frame_time = 0;
	// The first fold measures from this moment, so time that passed before input started is not
	// credited to the keys.
	old_keys_frame_time = sys_frame_time;
	ucmd_interval = ucmd_accumulated = ucmd_overshoot = 0;
	ucmd_rounding = 0;
}

void CL_AddButtonBits( uint8_t *buttons ) {
	if( in_attack.state & 3 )
		*buttons |= BUTTON_ATTACK;
	// Walking is asked for when the speed key and cl_run agree: with cl_run 1 the held key walks,
	// with cl_run 0 the released key does.
	if( ( ( in_speed.state & 1 ) != 0 ) == ( cl_run->integer != 0 ) )
		*buttons |= BUTTON_WALK;
	if( in_special.state & 3 )
		*buttons |= BUTTON_SPECIAL;
	if( in_use.state & 3 )
		*buttons |= BUTTON_USE;
	if( in_zoom.state & 3 )
		*buttons |= BUTTON_ZOOM;
	if( cls.key_dest != KEYDEST_GAME )
		*buttons |= BUTTON_BUSYICON;
	if( anykeydown && cls.key_dest == KEYDEST_GAME )
		*buttons |= BUTTON_ANY;
	// a tap shorter than a command still reaches one command
	in_attack.state &= ~2;
	in_special.state &= ~2;
	in_use.state &= ~2;
	in_zoom.state &= ~2;
}

void CL_AddAnglesFromKeys( int frametime ) {
	if( !frametime )
		return;
	// Seconds of turning at full hold: 16 ms at a yaw speed of 140 turns 0.016 * 140 = 2.24
	// degrees, scaled by the held fraction from CL_KeyState.
	float speed = frametime * 0.001f;
	if( in_speed.state & 1 )
		speed *= cl_anglespeedkey->value;
	// CL_KeyState empties the held time it returns, so a second read in the same fold yields 0.
	// The strafe and klook tests here mirror those in CL_AddMovementFromKeys, so that a button
	// goes either to turning or to movement.
	if( !( in_strafe.state & 1 ) ) {
		cl.viewangles[YAW] -= speed * cl_yawspeed->value * CL_KeyState( &in_right );
		cl.viewangles[YAW] += speed * cl_yawspeed->value * CL_KeyState( &in_left );
	}
	if( in_klook.state & 1 ) {
		cl.viewangles[PITCH] -= speed * cl_pitchspeed->value * CL_KeyState( &in_forward );
		cl.viewangles[PITCH] += speed * cl_pitchspeed->value * CL_KeyState( &in_back );
	}
	cl.viewangles[PITCH] -= speed * cl_pitchspeed->value * CL_KeyState( &in_lookup );
	cl.viewangles[PITCH] += speed * cl_pitchspeed->value * CL_KeyState( &in_lookdown );
}

// Adds the milliseconds the button was held, truncated toward zero into the amount.
static void CL_AddMove( int16_t *amount, int frametime, input_button_t *plus, input_button_t *minus ) {
	*amount = (int16_t)( *amount + frametime * CL_KeyState( plus ) );
	*amount = (int16_t)( *amount - frametime * CL_KeyState( minus ) );
}

void CL_AddMovementFromKeys( usercmd_t *cmd, int frametime ) {
	if( !frametime )
		return;
	if( in_strafe.state & 1 )
		CL_AddMove( &cmd->sidemove, frametime, &in_right, &in_left );
	CL_AddMove( &cmd->sidemove, frametime, &in_moveright, &in_moveleft );
	CL_AddMove( &cmd->upmove, frametime, &in_up, &in_down );
	if( !( in_klook.state & 1 ) )
		CL_AddMove( &cmd->forwardmove, frametime, &in_forward, &in_back );
}

// Runs one fold, then refuses more while cl.input_refreshed stays set. Mouse and key turning come
// before the angles are stored at the end, so the command carries this frame's view.
void CL_UpdateCommandInput( void ) {
	if( cl.input_refreshed || !cl.cmds )
		return;
	usercmd_t *cmd = &cl.cmds[cls.ucmd_head & CL_CMD_MASK];

	keys_frame_time = (int)( ( sys_frame_time - old_keys_frame_time ) & 255 );
	IN_MouseMove( cmd );
	CL_AddButtonBits( &cmd->buttons );
	// With no time elapsed the keys wait: old_keys_frame_time stays put and the held time is left
	// in the buttons for a later fold.
	if( keys_frame_time ) {
		cmd->msec = (uint8_t)( cmd->msec + keys_frame_time );
		CL_AddAnglesFromKeys( keys_frame_time );
		CL_AddMovementFromKeys( cmd, keys_frame_time );
		old_keys_frame_time = sys_frame_time;
	}
	// The fractions come from the running totals, not from this frame alone: 8 ms of forward in a
	// 16 ms command gives 0.5. The test keeps a command without time from dividing by zero.
	if( cmd->msec ) {
		cmd->forwardfrac = (float)cmd->forwardmove / cmd->msec;
		cmd->sidefrac = (float)cmd->sidemove / cmd->msec;
		cmd->upfrac = (float)cmd->upmove / cmd->msec;
	}
	for( int i = 0; i < 3; i++ )
		cmd->angles[i] = CL_AngleToShort( cl.viewangles[i] );
	cl.input_refreshed = true;
}

// Asking moves the clock: each call adds realmsec and a true answer restarts the gathering, so
// asking twice for the same time would count it twice.
bool CL_NextUserCommandTimeReached( int realmsec ) {
	float rate = cls.state == CLSTATE_ACTIVE ? cl_ucmdFPS->value : (float)UCMD_RATE_BEFORE_ACTIVE;
	rate = std::max( rate, 1.0f ); // a rate of 0 would make the interval infinite
	if( cl_timedemo->integer || cls.demo.playing ) {
		ucmd_interval = 1;
	} else {
		ucmd_interval = (int)( 1000.0f / rate );
		// At 62 commands a second the interval is 16.129 ms: 16 is used and 0.129 carried, until
		// the carried part reaches 1 and makes that call's interval 17.
		ucmd_rounding += 1000.0f / rate - ucmd_interval;
	}
	if( ucmd_rounding >= 1.0f ) {
		const int whole = (int)ucmd_rounding;
		ucmd_interval += whole;
		ucmd_rounding -= whole;
	}
	// Lateness shortens the next wait: 20 ms gathered against 16 leaves 4, so the next interval is
	// 12. The test keeps the interval above zero.
	if( ucmd_interval > ucmd_overshoot )
		ucmd_interval -= ucmd_overshoot;

	ucmd_accumulated += realmsec;
	if( ucmd_accumulated < ucmd_interval )
		return false;
	// The cap keeps the debt below one interval: 40 ms against 16 counts as 15 late, not 24, so a
	// long frame is not made up in full.
	ucmd_overshoot = std::min( ucmd_accumulated - ucmd_interval, ucmd_interval - 1 );
	ucmd_accumulated = 0;
	return true;
}

void CL_NewUserCommand( int realmsec ) {
	// The clock is asked before the state is checked, so it also runs while connecting, when no
	// command is closed.
	if( !CL_NextUserCommandTimeReached( realmsec ) )
		return;
	if( cls.state < CLSTATE_ACTIVE || !cl.cmds || !cl.cmd_time )
		return;

	cl.cmd_num = cls.ucmd_head;
	usercmd_t *cmd = &cl.cmds[cl.cmd_num & CL_CMD_MASK];
	cmd->serverTimeStamp = cl.server_time;
	cl.cmd_time[cl.cmd_num & CL_CMD_MASK] = (int)cls.realtime;

	// what the wire carries: 1/127 steps
	cmd->forwardfrac = (int)( cmd->forwardfrac * 127.0f ) / 127.0f;
	// The cast cuts toward zero, so 0.5 becomes 63/127, about 0.496, in the local copy too.
	cmd->sidefrac = (int)( cmd->sidefrac * 127.0f ) / 127.0f;
	cmd->upfrac = (int)( cmd->upfrac * 127.0f ) / 127.0f;

	// The duration becomes the server-time gap to the previous command, replacing the frame
	// milliseconds gathered while filling. The first command has no predecessor and gets 20; a gap
	// of 0 is raised to 1.
	if( cl.cmd_num > 0 )
		cmd->msec = (uint8_t)( cmd->serverTimeStamp - cl.cmds[( cl.cmd_num - 1 ) & CL_CMD_MASK].serverTimeStamp );
	else
		cmd->msec = 20;
	if( !cmd->msec )
		cmd->msec = 1;

	cls.ucmd_head++;
	usercmd_t *next = &cl.cmds[cls.ucmd_head & CL_CMD_MASK];
	// The ring slot may still hold an old command, and the folds add to its moves and OR into its
	// buttons, so it has to start from zero.
	memset( next, 0, sizeof( *next ) );
	for( int i = 0; i < 3; i++ )
		next->angles[i] = CL_AngleToShort( cl.viewangles[i] );
}

void CL_WriteUcmdsToMessage( msg_t *msg ) {
	if( !msg || cls.state < CLSTATE_ACTIVE || cls.demo.playing || !cl.cmds )
		return;

	int from = cls.ucmd_acknowledged + 1;
	const int to = cl.cmd_num + 1; // the command being filled is never sent

	if( cl_ucmdMaxResend->integer > UCMD_MAX_RESEND )
		Cvar_SetValue( cl_ucmdMaxResend->name, UCMD_MAX_RESEND );
	else if( cl_ucmdMaxResend->integer < 1 )
		Cvar_SetValue( cl_ucmdMaxResend->name, 1 );

	int resend = from <= cls.ucmd_sent + 1 ? 0 : cl_ucmdMaxResend->integer;
	if( from > to )
		from = to;
	if( to - from + resend > 31.5f )
		resend = 0;
	if( from > resend )
		from -= resend;
	// With from 100 and to 200, the hundred pending commands are cut to 197, 198 and 199.
	if( to - from > UCMD_MAX_SENT )
		from = to - 3; // after a stall only the newest go

	MSG_WriteByte( msg, CLC_MOVE );
	MSG_WriteLong( msg, cl.received_snap_num > 0 ? cl.received_snap_num : -1 );
	MSG_WriteLong( msg, to );
	MSG_WriteByte( msg, to - from );

	usercmd_t nullcmd;
	// The first command is delta-coded against an all-zero one and each later one against its
	// predecessor, so the deltas do not depend on an earlier message.
	memset( &nullcmd, 0, sizeof( nullcmd ) );
	const usercmd_t *oldcmd = &nullcmd;
	for( int i = from; i < to; i++ ) {
		const usercmd_t *cmd = &cl.cmds[i & CL_CMD_MASK];
		MSG_WriteDeltaUsercmd( msg, oldcmd, cmd );
		oldcmd = cmd;
	}
	cls.ucmd_sent = to;
}
