// The engine's key numbers (0 to 255, -1 for no key), which the client game and user-interface
// modules receive as they stand: a printable key is its own character code, letters lower case.
#pragma once

enum keynum_t {
	K_TAB = 9,
	K_ENTER = 13,
	K_ESCAPE = 27,
	K_SPACE = 32,
	K_BACKSPACE = 127,

	K_CAPSLOCK = 128,
	K_SCROLLLOCK,
	K_PAUSE,
	K_UPARROW,
	K_DOWNARROW,
	K_LEFTARROW,
	K_RIGHTARROW,
	K_ALT,
	K_CTRL,
	K_SHIFT,
	K_F1,
	K_F2,
	K_F3,
	K_F4,
	K_F5,
	K_F6,
	K_F7,
	K_F8,
	K_F9,
	K_F10,
	K_F11,
	K_F12,
	K_F13,
	K_F14,
	K_F15,
	K_INS,
	K_DEL,
	K_PGDN,
	K_PGUP,
	K_HOME,
	K_END,
	K_WIN,
	K_MENU,       // POPUPMENU
	K_COMMAND,
	K_OPTION,
	K_NUMLOCK,

	KP_SLASH,
	KP_STAR,
	KP_HOME,
	KP_UPARROW,
	KP_PGUP,
	KP_MINUS,
	KP_LEFTARROW,
	KP_5,
	KP_RIGHTARROW,
	KP_PLUS,
	KP_END,
	KP_DOWNARROW,
	KP_PGDN,
	KP_INS,
	KP_DEL,
	KP_ENTER,
	KP_MULT,
	KP_EQUAL,

	K_MOUSE1 = 200,
	K_MOUSE2,
	K_MOUSE3,
	K_MOUSE4,
	K_MOUSE5,
	K_MOUSE6,
	K_MOUSE7,
	K_MOUSE8,

	K_JOY1,
	K_JOY2,
	K_JOY3,
	K_JOY4,

	K_AUX1,
	K_AUX32 = K_AUX1 + 31,

	K_MWHEELUP,
	K_MWHEELDOWN,

	K_MOUSE1DBLCLK  // a second MOUSE1 press soon after the first; it has no name
};

static_assert( K_NUMLOCK == 163 && KP_EQUAL == 181, "key numbers are an interface of the modules" );
static_assert( K_AUX1 == 212 && K_MWHEELUP == 244 && K_MOUSE1DBLCLK == 246, "key numbers are an interface of the modules" );
