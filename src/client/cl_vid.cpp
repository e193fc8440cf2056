// The client's video definition and the video cvars the renderer's window reads.
#include "client/client.h"

viddef_t viddef;

cvar_t *vid_fullscreen, *vid_multiscreen_head, *vid_parentwid;

void VID_GetWindowCvars( void ) {
	vid_fullscreen = Cvar_Get( "vid_fullscreen", "1", CVAR_ARCHIVE );
	vid_multiscreen_head = Cvar_Get( "vid_multiscreen_head", "-1", CVAR_ARCHIVE );
	vid_parentwid = Cvar_Get( "vid_parentwid", "0", CVAR_NOSET );
}

void VID_NewWindow( int width, int height ) {
	viddef.width = width;
	viddef.height = height;
}
