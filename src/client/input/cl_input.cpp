// The button commands that key bindings run ("+forward 97 1000", "-forward 97 1250"), the
// time each button was held, the per-frame input pump, and the start and end of input.
#include "client/cl_local.h"

input_button_t in_up, in_down, in_left, in_right, in_forward, in_back, in_lookup, in_lookdown, in_strafe,
	in_moveleft, in_moveright, in_speed, in_attack, in_use, in_klook, in_special, in_zoom;

static bool in_initialized;

void KeyDown( input_button_t *b ) {
	const char *c = Cmd_Argv( 1 );
	const int k = c[0] ? atoi( c ) : -1; // typed at the console: no key
	if( k == b->down[0] || k == b->down[1] )
		return; // auto-repeat
	if( !b->down[0] ) {
		b->down[0] = k;
	} else if( !b->down[1] ) {
		b->down[1] = k;
	} else {
		Com_Printf( "Three keys down for a button!\n" );
		return;
	}
	if( b->state & 1 )
		return;
	b->downtime = (unsigned int)atoi( Cmd_Argv( 2 ) );
	if( !b->downtime )
		b->downtime = sys_frame_time - 100;
	b->state |= 1 + 2;
}

void KeyUp( input_button_t *b ) {
	const char *c = Cmd_Argv( 1 );
	if( !c[0] ) {
		// typed at the console: the button comes free whatever holds it
		b->down[0] = b->down[1] = 0;
		b->state = 4;
		return;
	}
	const int k = atoi( c );
	if( b->down[0] == k )
		b->down[0] = 0;
	else if( b->down[1] == k )
		b->down[1] = 0;
	else
		return;
	if( b->down[0] || b->down[1] )
		return; // another key still holds it
	if( !( b->state & 1 ) )
		return;
	const unsigned int uptime = (unsigned int)atoi( Cmd_Argv( 2 ) );
	b->msec += uptime ? uptime - b->downtime : 10;
	b->state &= ~1;
	b->state |= 4;
}

float CL_KeyState( input_button_t *key ) {
	const bool pressedSinceLastSample = ( key->state & 2 ) != 0;
	key->state &= 1;
	unsigned int msec = key->msec;
	key->msec = 0;
	if( key->state ) {
		msec += sys_frame_time - key->downtime;
		key->downtime = sys_frame_time;
	}
	if( keys_frame_time <= 0 )
		return 0;
	// The platform stamps a key with the time it was read, the frame's own: a key read down at
	// the sample went down some time in the fold, on the average half way through, and moves the
	// player in the frame the key went down rather than in the one after.
	if( key->state && pressedSinceLastSample && !msec )
		msec = ( (unsigned int)keys_frame_time + 1 ) / 2;
	const float val = (float)msec / (float)keys_frame_time;
	return val < 0 ? 0 : val > 1 ? 1 : val;
}

static void CL_CenterView_f( void ) {
	if( cl.current_snap_num <= 0 || !cl.snapshots )
		return;
	const snapshot_t *snap = &cl.snapshots[cl.current_snap_num & SNAP_UPDATE_MASK];
	cl.viewangles[PITCH] = -( snap->playerState.pmove.delta_angles[PITCH] * ( 360.0f / 65536 ) );
}

#define CL_BUTTON_COMMANDS( name, button ) \
	static void IN_##name##Down( void ) { KeyDown( &button ); } \
	static void IN_##name##Up( void ) { KeyUp( &button ); }

CL_BUTTON_COMMANDS( Up, in_up )
CL_BUTTON_COMMANDS( Down, in_down )
CL_BUTTON_COMMANDS( Left, in_left )
CL_BUTTON_COMMANDS( Right, in_right )
CL_BUTTON_COMMANDS( Forward, in_forward )
CL_BUTTON_COMMANDS( Back, in_back )
CL_BUTTON_COMMANDS( LookUp, in_lookup )
CL_BUTTON_COMMANDS( LookDown, in_lookdown )
CL_BUTTON_COMMANDS( Strafe, in_strafe )
CL_BUTTON_COMMANDS( MoveLeft, in_moveleft )
CL_BUTTON_COMMANDS( MoveRight, in_moveright )
CL_BUTTON_COMMANDS( Speed, in_speed )
CL_BUTTON_COMMANDS( Attack, in_attack )
CL_BUTTON_COMMANDS( Use, in_use )
CL_BUTTON_COMMANDS( KLook, in_klook )
CL_BUTTON_COMMANDS( Special, in_special )
CL_BUTTON_COMMANDS( Zoom, in_zoom )

static const struct {
	const char *name;
	xcommand_t function;
} in_commands[] = {
	{ "centerview", CL_CenterView_f },
	{ "+moveup", IN_UpDown }, { "-moveup", IN_UpUp },
	{ "+movedown", IN_DownDown }, { "-movedown", IN_DownUp },
	{ "+left", IN_LeftDown }, { "-left", IN_LeftUp },
	{ "+right", IN_RightDown }, { "-right", IN_RightUp },
	{ "+forward", IN_ForwardDown }, { "-forward", IN_ForwardUp },
	{ "+back", IN_BackDown }, { "-back", IN_BackUp },
	{ "+lookup", IN_LookUpDown }, { "-lookup", IN_LookUpUp },
	{ "+lookdown", IN_LookDownDown }, { "-lookdown", IN_LookDownUp },
	{ "+strafe", IN_StrafeDown }, { "-strafe", IN_StrafeUp },
	{ "+moveleft", IN_MoveLeftDown }, { "-moveleft", IN_MoveLeftUp },
	{ "+moveright", IN_MoveRightDown }, { "-moveright", IN_MoveRightUp },
	{ "+speed", IN_SpeedDown }, { "-speed", IN_SpeedUp },
	{ "+attack", IN_AttackDown }, { "-attack", IN_AttackUp },
	{ "+use", IN_UseDown }, { "-use", IN_UseUp },
	{ "+klook", IN_KLookDown }, { "-klook", IN_KLookUp },
	{ "+special", IN_SpecialDown }, { "-special", IN_SpecialUp },
	{ "+zoom", IN_ZoomDown }, { "-zoom", IN_ZoomUp },
};

void CL_UserInputFrame( void ) {
	IN_Frame();
	Sys_SendKeyEvents();
	IN_Commands();
	Cbuf_Execute();
}

void CL_InitDynvars( void ) {
	CL_InitInputDynvars();
}

void CL_InitInput( void ) {
	if( in_initialized )
		return;
	Cmd_AddCommand( "in_restart", IN_Restart );
	IN_Init();
	for( const auto &c : in_commands )
		Cmd_AddCommand( c.name, c.function );
	CL_InitInputCvars();
	CL_ResetMouseState();
	in_initialized = true;
}

void CL_ShutdownInput( void ) {
	if( !in_initialized )
		return;
	Cmd_RemoveCommand( "in_restart" );
	IN_Shutdown();
	for( const auto &c : in_commands )
		Cmd_RemoveCommand( c.name );
	CL_ShutdownInputDynvars();
	in_initialized = false;
}
