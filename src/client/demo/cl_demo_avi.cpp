// Dumping a playing demo frame by frame as pictures (through the renderer) and sound (through
// the sound module): "demoavi" and the start and stop of a dump.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

void CL_BeginDemoAviDump( void ) {
	if( cls.demo.avi )
		return;
	cls.demo.avi_video = cl_demoavi_video->integer != 0;
	cls.demo.avi_audio = cl_demoavi_audio->integer != 0;
	cls.demo.avi = cls.demo.avi_video || cls.demo.avi_audio;
	cls.demo.avi_frame = 0;
	if( cls.demo.avi_video )
		R_BeginAviDemo();
	if( cls.demo.avi_audio )
		CL_SoundModule_BeginAviDemo();
}

void CL_StopDemoAviDump( void ) {
	if( !cls.demo.avi )
		return;
	if( cls.demo.avi_video )
		R_StopAviDemo();
	if( cls.demo.avi_audio )
		CL_SoundModule_StopAviDemo();
	cls.demo.avi = cls.demo.avi_video = cls.demo.avi_audio = false;
	cls.demo.avi_frame = 0;
}

void CL_PlayDemoToAvi_f( void ) {
	if( Cmd_Argc() == 1 && cls.demo.playing ) {
		if( cls.demo.avi )
			CL_StopDemoAviDump();
		else
			CL_BeginDemoAviDump();
		return;
	}
	if( Cmd_Argc() == 2 ) {
		char *name = TempCopyString( Cmd_Argv( 1 ) );
		CL_StartDemo( name );
		Mem_Free( name );
		// the dump begins in the first active frame of the playback
		if( cls.demo.playing )
			cls.demo.pending_avi = true;
		return;
	}
	Com_Printf( "Usage: %sdemoavi <demoname>%s or %sdemoavi%s while playing a demo\n", S_COLOR_YELLOW, S_COLOR_WHITE,
		S_COLOR_YELLOW, S_COLOR_WHITE );
}
