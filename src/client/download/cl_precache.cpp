// The precache chain, the only road from the server's "precache" to "begin": the pure packs, the
// map, the models and the sounds of the configstrings are looked up and the missing ones
// downloaded one at a time; then the media restart, the map loads and the client game starts.
#include "client/download/cl_download_local.h"
#include "ref_gl/r_public.h"

#include <cstdlib>

// The stage cursor: a configstring index during the map, model and sound stages, then these.
constexpr int PRECACHE_FINAL = MAX_CONFIGSTRINGS;
constexpr int PRECACHE_FINISHED = MAX_CONFIGSTRINGS + 1;
constexpr size_t CL_PURE_FAILURE_CHARS = 1024;

static int precache_check = PRECACHE_FINISHED;
static int precache_pure = -1;
static int precache_spawncount;

bool CL_CheckOrDownloadFile( const char *filename ) {
	if( !cl_downloads->integer || !COM_ValidateRelativeFilename( filename ) || !COM_FileExtension( filename ) )
		return true;
	if( CL_DownloadFileExists( filename ) )
		return true;
	if( !CL_DownloadRequest( filename, true ) )
		return true;
	cls.download.requestnext = true;
	return false;
}

// Adds a name to the "Pure check failed:" text, which ends in "..." once no more fit.
static void CL_AddPureFailure( char *text, size_t size, const char *name ) {
	const size_t len = strlen( text );
	if( len >= 3 && !strcmp( text + len - 3, "..." ) )
		return;
	if( len + 1 + strlen( name ) + 3 < size ) {
		Q_strncatz( text, " ", size );
		Q_strncatz( text, name, size );
	} else {
		Q_strncatz( text, "...", size );
	}
}

// Every pack of the pure list is marked pure by its checksum; the ones not here end the
// connection.
static void CL_MarkPurePaks( void ) {
	char failed[CL_PURE_FAILURE_CHARS] = "Pure check failed:";
	bool any = false;
	for( const purelist_t *pack = cls.purelist; pack; pack = pack->next ) {
		if( FS_AddPurePak( pack->checksum ) ) {
			Com_DPrintf( "Adding pure file: %s\n", pack->filename );
			continue;
		}
		CL_AddPureFailure( failed, sizeof( failed ), pack->filename );
		any = true;
	}
	if( any )
		Com_Error( ERR_DROP, "%s", failed );
}

// False when the chain waits for a download.
static bool CL_PrecachePurePaks( void ) {
	if( precache_pure == -1 )
		return true;
	if( cls.pure && cl_downloads->integer ) {
		for( ;; ) {
			const purelist_t *pack = cls.purelist;
			for( int i = 0; pack && i < precache_pure; i++ )
				pack = pack->next;
			if( !pack )
				break;
			precache_pure++;
			if( !CL_CheckOrDownloadFile( pack->filename ) )
				return false;
		}
	}
	precache_pure = -1;
	if( cls.pure )
		CL_MarkPurePaks();
	return true;
}

static bool CL_PrecacheModels( void ) {
	while( precache_check < CS_SOUNDS && cl.configstrings[precache_check][0] ) {
		const char *name = cl.configstrings[precache_check++];
		if( name[0] == '*' || name[0] == '$' || name[0] == '#' )
			continue;   // inline models and names the client game makes itself
		if( !CL_CheckOrDownloadFile( name ) )
			return false;
	}
	precache_check = CS_SOUNDS;
	return true;
}

// A sound named without extension is there with any of the sound extensions, else it is asked
// for as a WAVE file.
static bool CL_PrecacheSound( const char *name ) {
	if( COM_FileExtension( name ) )
		return CL_CheckOrDownloadFile( name );
	if( FS_FirstExtension( name, (const char **)SOUND_EXTENSIONS, NUM_SOUND_EXTENSIONS ) )
		return true;
	char withExtension[MAX_CONFIGSTRING_CHARS + 8];
	Q_snprintfz( withExtension, sizeof( withExtension ), "%s.wav", name );
	return CL_CheckOrDownloadFile( withExtension );
}

static bool CL_PrecacheSounds( void ) {
	if( precache_check == CS_SOUNDS )
		precache_check = CS_SOUNDS + 1;   // the first sound slot is never looked up
	while( precache_check < CS_IMAGES && cl.configstrings[precache_check][0] ) {
		const char *name = cl.configstrings[precache_check++];
		if( name[0] == '*' )
			continue;
		if( !CL_PrecacheSound( name ) )
			return false;
	}
	precache_check = CS_IMAGES;
	return true;
}

// Media registered from here on survive the connection's registration sequence; installed files
// need the whole video and sound restart to be seen.
static void CL_RestartMediaForMap( void ) {
	const char *message = nullptr;
	if( cls.pure )
		message = "Pure server. Restarting media...";
	if( cls.download.success_count )
		message = "Files downloaded. Restarting media...";
	R_BeginRegistration();
	CL_SoundModule_BeginRegistration();
	if( message ) {
		Com_Printf( "%s\n", message );
		if( cls.download.success_count ) {
			Cbuf_ExecuteText( EXEC_NOW, "s_restart 1\n" );
		} else {
			R_EndRegistration();
			CL_SoundModule_EndRegistration();
			R_BeginRegistration();
			CL_SoundModule_BeginRegistration();
		}
	}
	if( !cls.download.success_count )
		CL_RestartMedia();
	cls.download.success_count = 0;
}

static void CL_LoadPrecachedMap( void ) {
	const unsigned int local = CL_LoadMap( cl.configstrings[CS_WORLDMODEL] );
	const unsigned int server = (unsigned int)strtoul( cl.configstrings[CS_MAPCHECKSUM], nullptr, 10 );
	if( local != server )
		Com_Error( ERR_DROP, "Local map version differs from server: %u != '%u'", local, server );
}

static void CL_FinishPrecache( void ) {
	precache_check = PRECACHE_FINISHED;
	CL_FreeDownloadList();
	CL_RestartMediaForMap();
	CL_LoadPrecachedMap();
	CL_GameModule_Init();
	CL_AddReliableCommand( va( "begin %i\n", precache_spawncount ) );
	CL_Mumble_Link();
}

void CL_RequestNextDownload( void ) {
	if( cls.state != CLSTATE_CONNECTED )
		return;
	if( !CL_PrecachePurePaks() )
		return;
	if( !cl_downloads->integer && precache_check < PRECACHE_FINAL )
		precache_check = PRECACHE_FINAL;

	if( precache_check == CS_WORLDMODEL ) {
		precache_check = CS_MODELS + 1;   // the first model slot is never named: index 0 is no model
		if( !CL_CheckOrDownloadFile( cl.configstrings[CS_WORLDMODEL] ) )
			return;
	}
	if( precache_check >= CS_MODELS && precache_check < CS_SOUNDS && !CL_PrecacheModels() )
		return;
	if( precache_check >= CS_SOUNDS && precache_check < CS_IMAGES && !CL_PrecacheSounds() )
		return;
	if( precache_check >= CS_IMAGES && precache_check < PRECACHE_FINAL )
		precache_check = PRECACHE_FINAL;   // images are the client game's to find
	if( precache_check == PRECACHE_FINAL )
		CL_FinishPrecache();
}

void CL_BeginPrecache( int spawncount ) {
	precache_check = CS_WORLDMODEL;
	precache_pure = 0;
	precache_spawncount = spawncount;
	CL_RequestNextDownload();
}
