// Desktop services of the shell: the browser through xdg-open (never through a shell), and the
// clipboard, which this platform's program does not reach.
#include "mac/mac_shell.h"

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "qcommon/qcommon.h"

void Sys_OpenURLInBrowser( const char *url ) {
	// A leading '-' would be read by xdg-open as an option.
	if( !url || !url[0] || url[0] == '-' ) {
		Com_Printf( "Sys_OpenURLInBrowser: invalid address\n" );
		return;
	}

	// The intermediate child exits at once, so the browser's process is never our zombie.
	const pid_t child = fork();
	if( child < 0 ) {
		Com_Printf( "Sys_OpenURLInBrowser: could not start xdg-open\n" );
		return;
	}
	if( child == 0 ) {
		const pid_t grandchild = fork();
		if( grandchild == 0 ) {
			char *const args[] = { (char *)"xdg-open", (char *)url, nullptr };
			execvp( "xdg-open", args );
			_exit( 127 );
		}
		_exit( grandchild < 0 ? 1 : 0 );
	}
	int status = 0;
	while( waitpid( child, &status, 0 ) < 0 && errno == EINTR ) {
	}
}

char *Sys_GetClipboardData( bool primary ) {
	return nullptr;
}

bool Sys_SetClipboardData( const char *data ) {
	return true;
}

void Sys_FreeClipboardData( char *data ) {
	if( data )
		Q_free( data );
}
