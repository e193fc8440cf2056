// Keys and bindings as the rest of the client sees them: key names, the binding table, the held
// state of every key and the routing of key events (the platform layer's entries are in client.h).
#pragma once

#include "client/client.h"

constexpr int KEY_COUNT = 256;
constexpr int KEY_DELEGATE_STACK_SIZE = 32;

// Number of keys held (never below 0); the user-command builder reads it.
extern int anykeydown;

int Key_StringToKeynum( const char *str );
const char *Key_KeynumToString( int keynum );
void Key_SetBinding( int keynum, const char *binding );
const char *Key_GetBindingBuf( int binding );
bool Key_IsDown( int keynum );
bool Key_IsToggleConsole( int key );
bool Key_IsNonPrintable( int key );
// Writes "unbindall" and one "bind" line per bound key into a configuration file open for writing.
void Key_WriteBindings( int file );
// Releases every held key through Key_Event, so that "+" bindings get their release lines.
void Key_ClearStates( void );
