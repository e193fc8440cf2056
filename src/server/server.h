// The server's interface: what the engine core's start-up, frame and error handling call.
// The server's own records live in sv_local.h.
#pragma once

#include "qcommon/qcommon.h"

// Once from start-up; registers the operator commands and the server cvars.
void SV_Init( void );
// From quitting and fatal errors; does nothing when the server was never started.
void SV_Shutdown( const char *finalmsg );
// Takes a running game down (drop errors, "killserver", restarts); nothing when none is set up.
void SV_ShutdownGame( const char *finalmsg, bool reconnect );
// Once per engine frame, before the client frame.
void SV_Frame( unsigned realmsec, unsigned gamemsec );
