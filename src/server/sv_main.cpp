// Server start-up, shutdown and the per-frame step.
#include "server/server.h"

void SV_Init( void ) {
}

void SV_Shutdown( const char *finalmsg ) {
}

void SV_ShutdownGame( const char *finalmsg, bool reconnect ) {
}

void SV_Frame( unsigned realmsec, unsigned gamemsec ) {
}
