// Engine start-up, frame and quit; printing, redirection and errors; the console log.
// Com_Error( ERR_DROP ) unwinds to the start of the frame (or start-up) with ComDropError, and
// the game is dropped there.
#pragma once

#include "gameshared/q_shared.h"

enum error_level_t {
	ERR_FATAL = 0, // shuts everything down and exits with status 1
	ERR_DROP = 1,  // drops the game and the connection, abandons the frame
};

constexpr size_t MAX_PRINTMSG = 3072;

// Thrown by Com_Error( ERR_DROP ) and caught only where a frame or the start-up begins;
// never let it cross a function table into an outside module.
class ComDropError {
public:
	explicit ComDropError( const char *message ) : message_( message ) {}
	const char *what() const { return message_; }
private:
	const char *message_; // com_errormsg
};

extern char com_errormsg[MAX_PRINTMSG];

// Takes the server's game and the client's connection down after a drop error has unwound to
// where a frame or the start-up began; every catch of ComDropError that carries on calls it.
void Com_FinishDropError( void );
// A drop error during start-up ends the program as a fatal error does: the game, the server's
// state (its map list) and the services go down in order before Sys_Error.
[[noreturn]] void Com_FailStartup( void );

void Com_Printf( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
void Com_DPrintf( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
[[noreturn]] void Com_Error( int code, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );

// Collects output into the caller's buffer until Com_EndRedirect; flush is called with what is
// collected whenever the next message would not fit. Not nested.
typedef void ( *com_redirect_flush_t )( int target, const char *buffer, const void *extra );
void Com_BeginRedirect( int target, char *buffer, int buffersize, com_redirect_flush_t flush, const void *extra );
void Com_EndRedirect( void );

// The console log named by "logconsole": opened lazily by Com_Printf.
void Com_CloseConsoleLog( void );
// True for a name ending in ".txt" or ".log": what the console writes of its text (the log, a
// dump) goes only to such a name, never to a script, a pack or a module the program would load.
bool Com_IsTextFileName( const char *name );

void Qcommon_Init( int argc, char **argv );
void Qcommon_Frame( unsigned int realmsec );
void Qcommon_Shutdown( void );
void Qcommon_InitCommands( void );
void Qcommon_ShutdownCommands( void );
[[noreturn]] void Com_Quit( void );
// What a quit does before the program ends: the quit listeners, then server, client and
// matchmaking shut down in order and the console log closes.
void Com_QuitSteps( void );

// Game milliseconds from real ones under "fixedtime" and "timescale"; extratime carries the
// fraction between frames. Exposed for the frame and its tests.
unsigned int Com_GameMsec( unsigned int msec, int fixedtime, float timescale, float *extratime );

// Millisecond stamps read by the host_speeds print: set by the server around the game frame.
extern unsigned int time_before_game, time_after_game;
// Per-frame counters incremented by the collision model, printed by com_showtrace.
extern int c_traces, c_brush_traces, c_pointcontents;
// File handle of "stats.log" while log_stats is on, else 0.
extern int log_stats_file;

#include "qcommon/cvar.h"

// Cvar handles of the start-up that other areas read; null before they are registered.
extern cvar_t *dedicated;
extern cvar_t *developer;
extern cvar_t *tv_server;
extern cvar_t *mm_server;
extern cvar_t *versioncvar;
extern cvar_t *revisioncvar;
