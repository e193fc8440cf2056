// Demos as the rest of the client sees them: the demo record that cls holds, recording, playback
// with its metadata and jumps, and the AVI dump of a playback.
#pragma once

#include "client/client.h"

struct msg_t;

constexpr int CL_DEMO_METADATA_SIZE = 16384;

// Demo recording and playback state; zeroed as a whole when a playback starts and ends.
struct cl_demo_t {
	char *name;
	bool recording;
	bool waiting;                   // a recording waits for the first full snapshot
	bool playing;
	bool paused;
	int file;
	char *filename;
	unsigned int localtime;         // calendar seconds of the recording's first snapshot
	int time;
	int duration;
	int basetime;
	bool play_jump;
	bool play_ignore_next_frametime;
	bool avi;
	bool avi_video;
	bool avi_audio;
	bool pending_avi;
	int avi_frame;
	char meta_data[CL_DEMO_METADATA_SIZE];   // key NUL value NUL pairs
	int meta_data_realsize;
};

void CL_Record_f( void );
void CL_Stop_f( void );
void CL_PlayDemo_f( void );
void CL_PlayDemoToAvi_f( void );
void CL_PauseDemo_f( void );
void CL_DemoJump_f( void );
void CL_ReadDemoPackets( void );
void CL_ReadDemoMessage( void );
void CL_DemoCompleted( void );
void CL_WriteDemoMessage( msg_t *msg );
void CL_BeginDemoAviDump( void );
void CL_StopDemoAviDump( void );
size_t CL_ReadDemoMetaData( const char *demo, char *meta_data, size_t meta_data_size );
// Starts playing a demo: a name below demos/ (".ad15" added when it has none), an "http://"
// address or an absolute path.
void CL_StartDemo( const char *demoname );
void CL_PauseDemo( bool paused );
// The metadata record that opens a demo; its sizes are checked against the record.
void CL_ParseDemoInfo( msg_t *msg );
// "demos/<name>" with back-slashes made slashes and ".ad15" added when the name has none; a
// temporary-pool string of the name's length + 12 bytes.
char *CL_DemoPath( const char *name );
// A "demojump" time, [+|-][minutes:]seconds, in milliseconds (clamped to an int); false when the
// text is no such time.
bool CL_ParseDemoJumpTime( const char *text, int *msec, bool *relative );
