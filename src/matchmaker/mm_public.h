// The matchmaker's lifecycle as the engine core drives it: start-up, one step per frame, shutdown.
#pragma once

void MM_Init( void );
void MM_Frame( int realmsec );
void MM_Shutdown( void );
