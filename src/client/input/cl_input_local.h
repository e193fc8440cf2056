// The key tables that the binding code and the event router share; only the keys files include it.
#pragma once

#include "client/cl_local.h"

struct key_delegate_t {
	key_delegate_f key_del;
	key_char_delegate_f char_del;
};

extern char *keybindings[KEY_COUNT];
extern bool keydown[KEY_COUNT];
extern int key_repeats[KEY_COUNT];
extern bool consolekeys[KEY_COUNT];
extern bool menubound[KEY_COUNT];
extern int consolebinded;
extern char alt_color_escape;
extern cvar_t *in_debug;

extern key_delegate_t key_delegate_stack[KEY_DELEGATE_STACK_SIZE];
extern int key_delegate_stack_index;
