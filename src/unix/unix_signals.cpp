// Signals: the first SIGINT or SIGTERM asks for an orderly quit, SIGHUP and SIGQUIT for a fatal
// error, both acted on at the next return to the frame loop; later signals end the process at
// once, and so does a quit signal while the window opens.
#include "unix/unix_local.h"
#include "ref_gl/r_public.h"

#include <csignal>
#include <unistd.h>

// Set by the handler, acted on by the frame loop: only async-signal-safe work runs in the handler.
static volatile sig_atomic_t signal_count;
static volatile sig_atomic_t pending_quit_signal;
static volatile sig_atomic_t pending_fatal_signal;
static volatile sig_atomic_t quit_at_once;

static void Sys_SignalWrite( int fd, const char *text ) {
	ssize_t unused = write( fd, text, strlen( text ) );
	(void)unused;
}

// Formats "<prefix><number><suffix>" without stdio, which a signal handler must not use.
static void Sys_SignalMessage( int fd, const char *prefix, int sig, const char *suffix ) {
	char num[16];
	int i = (int)sizeof( num ) - 1;
	num[i] = '\0';
	unsigned int v = (unsigned int)sig;
	do {
		num[--i] = (char)( '0' + v % 10 );
		v /= 10;
	} while( v && i > 0 );
	Sys_SignalWrite( fd, prefix );
	Sys_SignalWrite( fd, num + i );
	Sys_SignalWrite( fd, suffix );
}

// Nothing is saved on this way out, but nothing of this run is left behind either.
static void Sys_QuitAtOnce( int sig ) {
	Sys_SignalMessage( STDOUT_FILENO, "Received signal ", sig, " while the window opens, exiting...\n" );
	Com_RemoveModuleCopiesNow();
	_exit( 1 );
}

static void signal_handler( int sig ) {
	int tries = signal_count;
	signal_count = tries + 1;
	if( tries == 0 ) {
		if( sig == SIGINT || sig == SIGTERM ) {
			if( quit_at_once )
				Sys_QuitAtOnce( sig );
			pending_quit_signal = sig;
			return;
		}
		if( sig == SIGHUP || sig == SIGQUIT ) {
			pending_fatal_signal = sig;
			return;
		}
		// a crash: the engine's state cannot be trusted, so no shutdown runs here; only the
		// terminal gets its blocking input back (fcntl is safe in a handler)
		Sys_SignalMessage( STDERR_FILENO, "Error: Received signal ", sig, "\n" );
		Sys_SetStdinNonBlocking( false );
		_exit( 1 );
	}
	if( tries < 3 )
		Sys_SignalMessage( STDOUT_FILENO, "Received signal ", sig, ", exiting...\n" );
	// the input grab goes with the process: SDL may not be called from a handler
	if( tries == 1 ) {
		GLimp_Shutdown();
		// a second Ctrl-C skips the shutdown, not the removal of the module copies
		Com_RemoveModuleCopiesNow();
	}
	_exit( 1 );
}

void Sys_InitSignals( void ) {
	static const int signals[] = { SIGHUP, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGTERM, SIGINT };
	for( int sig : signals ) {
#if defined( __SANITIZE_ADDRESS__ )
		// the sanitizer's own report of a crash says more than ours
		if( sig == SIGILL || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGSEGV )
			continue;
#endif
		signal( sig, signal_handler );
	}
	// a closed terminal or pipe must not end the server
	signal( SIGPIPE, SIG_IGN );
}

void Sys_BeginQuitAtOnce( void ) {
	quit_at_once = quit_at_once + 1;
	if( pending_quit_signal )
		Sys_QuitAtOnce( pending_quit_signal );
}

void Sys_EndQuitAtOnce( void ) {
	if( quit_at_once > 0 )
		quit_at_once = quit_at_once - 1;
}

void Sys_CheckSignals( void ) {
	if( int sig = pending_quit_signal ) {
		pending_quit_signal = 0;
		try {
			Com_Printf( "Received signal %d, exiting...\n", sig );
			Com_Quit();
		} catch( const ComDropError & ) {
			// the quit was abandoned as a "quit" command's would be; a second signal still ends it
			Com_FinishDropError();
		}
	}
	if( int sig = pending_fatal_signal )
		Com_Error( ERR_FATAL, "Received signal %d\n", sig );
}

