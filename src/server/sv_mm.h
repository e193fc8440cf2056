// The server matchmaking's own steps beyond what server.h declares for the rest of the server.
#pragma once

#include "server/server.h"

bool SV_MM_Login( void );
void SV_MM_Logout( bool wait );
client_t *SV_MM_ClientForSession( int session );
int SV_MM_GenerateLocalSession( void );
void SV_MM_GetMatchUUIDThink( void );
void SV_MM_Heartbeat( void );
