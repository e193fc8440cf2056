// POSIX services of the engine core: clocks, sleeping, the dedicated console's standard input,
// dynamic libraries, and the hooks that are empty on this platform.
#include "unix/unix_local.h"

#include <cerrno>
#include <dlfcn.h>
#include <csignal>
#include <poll.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

static int64_t sys_secbase;
unsigned int sys_frame_time;
static bool stdin_active = true;

uint64_t Sys_Microseconds( void ) {
	struct timeval tp;
	gettimeofday( &tp, nullptr );
	if( !sys_secbase ) {
		sys_secbase = tp.tv_sec;
		return (uint64_t)tp.tv_usec;
	}
	return (uint64_t)( tp.tv_sec - sys_secbase ) * 1000000ULL + (uint64_t)tp.tv_usec;
}

unsigned int Sys_Milliseconds( void ) {
	return (unsigned int)( Sys_Microseconds() / 1000 );
}

bool Sys_RandomBytes( void *out, size_t length ) {
	uint8_t *p = (uint8_t *)out;
	while( length ) {
		const ssize_t got = getrandom( p, length, 0 );
		if( got < 0 ) {
			if( errno == EINTR )
				continue;
			return false;
		}
		p += got;
		length -= (size_t)got;
	}
	return true;
}

int Sys_ProcessId( void ) {
	return (int)getpid();
}

// A process of another user exists too, though no signal may be sent to it.
bool Sys_ProcessExists( int pid ) {
	return pid > 0 && ( kill( (pid_t)pid, 0 ) == 0 || errno == EPERM );
}

void Sys_Sleep( unsigned int millis ) {
	usleep( (useconds_t)millis * 1000 );
}

unsigned int Sys_SendKeyEvents( void ) {
	sys_frame_time = Sys_Milliseconds();
	return sys_frame_time;
}

unsigned int Sys_XTimeToSysTime( uint64_t xtime ) {
	unsigned int now = Sys_Milliseconds();
	int64_t t = (int64_t)xtime - sys_secbase * 1000;
	if( t > (int64_t)now || t < (int64_t)now - 30 )
		return now;
	return (unsigned int)t;
}

unsigned int Sys_EvdevTimeToSysTime( int64_t sec, int64_t usec ) {
	return (unsigned int)( ( ( sec - sys_secbase ) * 1000000 + usec ) / 1000 );
}

char *Sys_ConsoleInput( void ) {
	static char text[256];
	if( !dedicated || !dedicated->integer || !stdin_active )
		return nullptr;

	struct pollfd pfd = { STDIN_FILENO, POLLIN, 0 };
	if( poll( &pfd, 1, 0 ) <= 0 || !( pfd.revents & ( POLLIN | POLLHUP | POLLNVAL ) ) )
		return nullptr;
	// a closed descriptor (started with standard input closed) is the end of input as well
	ssize_t len = pfd.revents & POLLNVAL ? 0 : read( STDIN_FILENO, text, sizeof( text ) );
	if( len == 0 ) {
		Com_Printf( "EOF from stdin, console input disabled...\n" );
		stdin_active = false;
		return nullptr;
	}
	if( len < 0 )
		return nullptr;
	text[len - 1] = '\0'; // the newline of a typed line
	return text;
}

bool Sys_ConsoleInputActive( void ) {
	return stdin_active;
}

void Sys_Init( void ) {
}

void Sys_InitDynvars( void ) {
}

void Sys_AppActivate( void ) {
}

void *Sys_Library_Open( const char *name ) {
	return dlopen( name, RTLD_NOW );
}

bool Sys_Library_Close( void *lib ) {
	return dlclose( lib ) == 0;
}

void *Sys_Library_ProcAddress( void *lib, const char *apifuncname ) {
	return dlsym( lib, apifuncname );
}

const char *Sys_Library_ErrorString( void ) {
	return dlerror();
}
