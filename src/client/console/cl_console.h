// The console as the rest of the client sees it: printing into the scroll-back, opening and
// closing, drawing, and the line and chat editors that the key router feeds.
#pragma once

#include "client/client.h"

void Con_Init( void );
void Con_Shutdown( void );
bool Con_Initialized( void );
// Prints without showing the lines as notify lines.
void Con_PrintSilent( const char *txt );
void Con_CheckResize( void );
void Con_ClearTyping( void );
void Con_ClearNotify( void );
void Con_Close( void );
void Con_ToggleConsole_f( void );
void Con_SetMessageModeCvar( void );
void Con_DrawConsole( float frac );
void Con_DrawNotify( void );
void Con_KeyDown( int key );
void Con_CharEvent( wchar_t key );
void Con_MessageKeyDown( int key );
void Con_MessageCharEvent( wchar_t key );
// The scroll-back as one text, oldest line first, each followed by delim; with no buffer only
// the length is counted. The length excludes the terminating NUL.
size_t Con_BufferText( char *buffer, const char *delim );

// Visible characters in the first byteofs bytes of a colour-coded text, and the byte offset
// just after charcount visible characters.
int Q_ColorCharCount( const char *s, int byteofs );
int Q_ColorCharOffset( const char *s, int charcount );
