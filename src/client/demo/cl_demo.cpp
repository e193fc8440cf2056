// Recording what the server sends into a demo file ("record", "stop"), the demo path rule both
// recording and playback use, and the metadata read for the interface's demo browser.
#include "client/cl_local.h"
#include "qcommon/net/demo.h"

#include <cmath>
#include <strings.h>

// The match's identifier, which the server keeps beside the game's configstrings.
constexpr int CS_MATCHUUID = 24;

// The configstrings the metadata carries, in the order it is written.
struct cl_demo_meta_cs_t {
	const char *key;
	int index;
};

char *CL_DemoPath( const char *name ) {
	// "demos/" (6), ".ad15" (5) and the terminator
	const size_t size = strlen( name ) + 12;
	char *path = (char *)Mem_TempMalloc( size );
	Q_snprintfz( path, size, "demos/%s", name );
	Q_chrreplace( path, '\\', '/' );
	if( !COM_FileExtension( path ) )
		Q_strncatz( path, DEMO_EXTENSION, size );
	return path;
}

// "silent" (and for "stop" "cancel") anywhere among the arguments from first on.
static bool CL_DemoArgGiven( int first, const char *word ) {
	for( int i = first; i < Cmd_Argc(); i++ ) {
		if( !strcasecmp( Cmd_Argv( i ), word ) )
			return true;
	}
	return false;
}

void CL_Record_f( void ) {
	if( cls.state != CLSTATE_ACTIVE ) {
		Com_Printf( "You must be in a level to record.\n" );
		return;
	}
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "record <demoname>\n" );
		return;
	}
	const bool silent = Cmd_Argc() > 2 && !strcasecmp( Cmd_Argv( 2 ), "silent" );
	if( cls.demo.playing ) {
		if( !silent )
			Com_Printf( "You can't record from another demo.\n" );
		return;
	}
	if( cls.demo.recording ) {
		if( !silent )
			Com_Printf( "Already recording.\n" );
		return;
	}

	char *path = CL_DemoPath( Cmd_Argv( 1 ) );
	if( !COM_ValidateRelativeFilename( path ) ) {
		if( !silent )
			Com_Printf( "Invalid filename.\n" );
		Mem_Free( path );
		return;
	}
	// a recording is a demo file, whatever name it was given
	const char *extension = COM_FileExtension( path );
	if( !extension || strcasecmp( extension, DEMO_EXTENSION ) ) {
		if( !silent )
			Com_Printf( "record: %s is not a demo file name (%s)\n", path, DEMO_EXTENSION );
		Mem_Free( path );
		return;
	}
	int file = 0;
	if( FS_FOpenFile( path, &file, FS_WRITE ) == -1 || !file ) {
		Com_Printf( "Error: Couldn't create the demo file.\n" );
		Mem_Free( path );
		return;
	}

	if( !silent )
		Com_Printf( "Recording demo: %s\n", path );
	cls.demo.file = file;
	cls.demo.filename = ZoneCopyString( path );
	cls.demo.recording = true;
	cls.demo.time = cls.demo.duration = cls.demo.basetime = 0;
	cls.demo.name = ZoneCopyString( Cmd_Argv( 1 ) );
	Mem_Free( path );

	// the server answers with one full snapshot, where the opening records are taken
	CL_AddReliableCommand( "nodelta" );
	cls.demo.waiting = true;
}

void CL_WriteDemoMessage( msg_t *msg ) {
	if( !cls.demo.file ) {
		cls.demo.recording = false;
		return;
	}
	// the sequenced header of the channel is no part of the stream a player reads back
	SNAP_RecordDemoMessage( cls.demo.file, msg, 8 );
}

static void CL_SetDemoMetaKeyValue( const char *key, const char *value ) {
	cls.demo.meta_data_realsize = (int)SNAP_SetDemoMetaKeyValue( cls.demo.meta_data, sizeof( cls.demo.meta_data ),
		(size_t)cls.demo.meta_data_realsize, key, value );
}

static void CL_WriteDemoMetaData( void ) {
	static const cl_demo_meta_cs_t configstrings[] = {
		{ "mapname", CS_MAPNAME }, { "gametype", CS_GAMETYPENAME }, { "levelname", CS_MESSAGE },
		{ "matchname", CS_MATCHNAME }, { "matchscore", CS_MATCHSCORE }, { "matchuuid", CS_MATCHUUID },
	};
	CL_SetDemoMetaKeyValue( "hostname", cl.configstrings[CS_HOSTNAME] );
	CL_SetDemoMetaKeyValue( "localtime", va( "%u", cls.demo.localtime ) );
	CL_SetDemoMetaKeyValue( "multipov", "0" );
	CL_SetDemoMetaKeyValue( "duration", va( "%u", (unsigned int)ceilf( (float)cls.demo.duration / 1000.0f ) ) );
	for( const cl_demo_meta_cs_t &cs : configstrings )
		CL_SetDemoMetaKeyValue( cs.key, cl.configstrings[cs.index] );
}

static void CL_FreeDemoNames( void ) {
	if( cls.demo.filename )
		Mem_Free( cls.demo.filename );
	if( cls.demo.name )
		Mem_Free( cls.demo.name );
	cls.demo.filename = cls.demo.name = nullptr;
}

void CL_Stop_f( void ) {
	const bool silent = CL_DemoArgGiven( 1, "silent" );
	const bool cancel = CL_DemoArgGiven( 1, "cancel" );
	if( !cls.demo.recording ) {
		if( !silent )
			Com_Printf( "Not recording a demo.\n" );
		return;
	}

	// A recording still waiting for its first full snapshot has written nothing: it ends as
	// an empty demo, with no metadata written over bytes that do not exist.
	if( !cls.demo.waiting ) {
		CL_WriteDemoMetaData();
		SNAP_StopDemoRecording( cls.demo.file, cls.demo.meta_data, (size_t)cls.demo.meta_data_realsize );
	} else {
		SNAP_StopDemoRecording( cls.demo.file, nullptr, 0 );
	}
	FS_FCloseFile( cls.demo.file );

	if( cancel ) {
		if( !silent )
			Com_Printf( "Canceling demo: %s\n", cls.demo.filename );
		if( !FS_RemoveFile( cls.demo.filename ) && !silent )
			Com_Printf( "Error canceling demo." );
	}
	if( !silent )
		Com_Printf( "Stopped demo: %s\n", cls.demo.filename );

	cls.demo.file = 0;
	CL_FreeDemoNames();
	cls.demo.recording = false;
	cls.demo.waiting = false;
}

size_t CL_ReadDemoMetaData( const char *demo, char *meta_data, size_t meta_data_size ) {
	if( !meta_data || !meta_data_size )
		return 0;
	meta_data[0] = '\0';
	if( !demo || !demo[0] )
		return 0;

	// The interface names a file below demos/: nothing outside it, and no back-slash.
	char *path = CL_DemoPath( demo );
	if( strchr( demo, '\\' ) || !COM_ValidateRelativeFilename( path ) ) {
		Com_DPrintf( "CL_ReadDemoMetaData: invalid demo name %s\n", demo );
		Mem_Free( path );
		return 0;
	}
	int file = 0;
	size_t size = 0;
	if( FS_FOpenFile( path, &file, FS_READ ) > 0 && file )
		size = SNAP_ReadDemoMetaData( file, meta_data, meta_data_size );
	if( file )
		FS_FCloseFile( file );
	Mem_Free( path );
	return size;
}
