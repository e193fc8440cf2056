// Video modes as the rest of the client sees them: the mode table, mode changes with their
// fallbacks, and the video restart carried out at the next frame.
#pragma once

#include "client/client.h"

constexpr int VID_NUM_MODES = 33;

// Sets a mode: the renderer's mode change while it runs, its start otherwise.
typedef int ( *vid_setmode_f )( int x, int y, int width, int height, int fullscreen, int wideScreen );

void VID_Init( void );
void VID_Shutdown( void );
void VID_Restart( bool verbose, bool soundRestart );
void VID_CheckChanges( void );
bool VID_GetModeInfo( int *width, int *height, bool *wideScreen, int mode );
int VID_GetModeNum( int width, int height );
int VID_ChangeMode( vid_setmode_f setmode );
// True from a renderer's shutdown in a video restart until it runs again: its failed start ends
// the program, and on the way out nothing may be registered with it.
bool VID_RendererDown( void );
