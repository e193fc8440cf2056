// Private to the engine core's start-up, frame, printing and errors.
#pragma once

#include "qcommon/qcommon.h"

// Cvars of the console log, registered by the start-up, read by Com_Printf.
extern cvar_t *logconsole;
extern cvar_t *logconsole_append;
extern cvar_t *logconsole_flush;
extern cvar_t *logconsole_timestamp;

// Removes raw control bytes other than newline and tab in place, so that a message cannot
// drive the terminal or corrupt the log; colour codes are plain text and stay.
void Com_StripControlBytes( char *text );

// Forgets the log cvars so that nothing is logged after the cvars are gone.
void Com_ForgetConsoleLog( void );

// Cvars of the frame, registered by the start-up.
extern cvar_t *host_speeds;
extern cvar_t *log_stats;
extern cvar_t *timescale;
extern cvar_t *fixedtime;
extern cvar_t *com_showtrace;

void Com_CloseStatsLog( void );
// Forgets what the frames carried over (the "frametick" dynvar among it), so that a new start
// in the same process begins as the first did.
void Com_ForgetFrameState( void );

// "sys_uptime" text of a time since start-up: hours:minutes:seconds.microseconds.
void Com_FormatUptime( uint64_t us, char *out, size_t size );
