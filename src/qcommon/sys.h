// Platform services the engine core calls: clocks, sleeping, the dedicated console, standard
// output, process exits and dynamic libraries. Folder services are in sys_fs.h.
#pragma once

#include "gameshared/q_shared.h"

// Clocks count from the whole second of the first reading; milliseconds wrap after ~49.7 days.
uint64_t Sys_Microseconds( void );
unsigned int Sys_Milliseconds( void );
void Sys_Sleep( unsigned int millis );
// Fills out with bytes from the system's random source; false when it could not be read.
bool Sys_RandomBytes( void *out, size_t length );
// This process's id, and whether a process of the given id is running.
int Sys_ProcessId( void );
bool Sys_ProcessExists( int pid );

extern unsigned int sys_frame_time;
unsigned int Sys_SendKeyEvents( void );
unsigned int Sys_XTimeToSysTime( uint64_t xtime );
unsigned int Sys_EvdevTimeToSysTime( int64_t sec, int64_t usec );

// The next line typed on a dedicated server's standard input, or null.
char *Sys_ConsoleInput( void );
// False once standard input has ended: no console line can come any more.
bool Sys_ConsoleInputActive( void );
// Standard-output sinks of Com_Printf.
void Sys_ConsoleOutput( const char *string );
void Sys_AnsiColorPrint( const char *msg );

void Sys_Init( void );
void Sys_InitDynvars( void );
void Sys_AppActivate( void );

[[noreturn]] void Sys_Error( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
[[noreturn]] void Sys_Quit( void );

// Dynamic libraries for the module loader.
void *Sys_Library_Open( const char *name );
bool Sys_Library_Close( void *lib );
void *Sys_Library_ProcAddress( void *lib, const char *apifuncname );
const char *Sys_Library_ErrorString( void );

// Standard input in non-blocking mode while the engine runs, blocking again at exit.
void Sys_SetStdinNonBlocking( bool nonblocking );

// One address of the machine's own network interfaces: family 4 or 6 and its 4 or 16 bytes.
struct sys_ifaddress_t {
	int family;
	uint8_t ip[16];
};
// The addresses of the machine's interfaces, at most max of them; the count.
int Sys_InterfaceAddresses( sys_ifaddress_t *addresses, int max );
