// Stand-ins for the matchmaker until it is built: the service stays off and says so once.
#include "matchmaker/mm_public.h"
#include "qcommon/qcommon.h"

void MM_Init( void ) {
	Com_Printf( "Matchmaker: not built yet, matchmaking is off\n" );
}

void MM_Frame( int realmsec ) {
}

void MM_Shutdown( void ) {
}
