// User commands from input as the rest of the client sees them: the per-frame input pump, the
// fold of buttons and mouse into the command being filled, its completion and its sending.
#pragma once

#include "client/client.h"

struct msg_t;

// One button command's state: the keys holding it, when it went down, the time it was held and
// already released, and the held (1), pressed (2) and released (4) bits.
struct input_button_t {
	int down[2];
	unsigned int downtime;
	unsigned int msec;
	int state;
};

extern input_button_t in_up, in_down, in_left, in_right, in_forward, in_back, in_lookup, in_lookdown, in_strafe,
	in_moveleft, in_moveright, in_speed, in_attack, in_use, in_klook, in_special, in_zoom;

// Bits of the user command's buttons byte.
enum {
	BUTTON_ATTACK = 1,
	BUTTON_WALK = 2,
	BUTTON_SPECIAL = 4,
	BUTTON_USE = 8,
	BUTTON_ZOOM = 16,
	BUTTON_BUSYICON = 32,
	BUTTON_ANY = 128,
};

void CL_InitInputDynvars( void );
void CL_InitInput( void );
void CL_ShutdownInput( void );
void CL_UserInputFrame( void );
void CL_UpdateCommandInput( void );
void CL_NewUserCommand( int realmsec );
void CL_WriteUcmdsToMessage( msg_t *msg );
float CL_KeyState( input_button_t *key );
void KeyDown( input_button_t *b );
void KeyUp( input_button_t *b );
// Whether a command is due after realmsec more milliseconds (the command rate's own clock).
bool CL_NextUserCommandTimeReached( int realmsec );
void CL_AddButtonBits( uint8_t *buttons );
void CL_AddAnglesFromKeys( int frametime );
void CL_AddMovementFromKeys( usercmd_t *cmd, int frametime );
// Milliseconds since the key input was last folded into a command (0 to 255).
extern int keys_frame_time;

// The parts of input start-up and shutdown that live with the command and mouse code: the
// command cvars (and a fresh command clock), the mouse filter state, the filter dynvars.
void CL_InitInputCvars( void );
void CL_ResetMouseState( void );
void CL_ShutdownInputDynvars( void );
