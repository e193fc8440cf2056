// The client game test module: it reports its Init arguments, snapshots and views in cvars, holds
// one block of the engine's pool while loaded, and reports the version the test asks for. With
// the cvar cgdouble_trace naming a file, it appends a line per snapshot it is handed there.
// cgdouble_frames gathers the frames it was handed and cgdouble_gamecommands their game commands
// as frame:text, each followed by a space.
#include "modules/cgame/cg_public.h"
#include "support/modules/client_doubles/client_double.h"

static cgame_imports_t cgi;
static cgame_exports_t cge;
static void *block;
static int inits, shutdowns;

static int API( void ) {
	return DoubleApi( cgi, "cgdouble_api", CGAME_API_VERSION );
}

static void Init( const char *serverName, unsigned int playerNum, int vidWidth, int vidHeight, bool demoplaying,
	const char *demoName, bool pure, unsigned int snapFrameTime, int protocol, int sharedSeed ) {
	block = cgi.MemAlloc( 64, __FILE__, __LINE__ );
	DoubleReport( cgi, "cgdouble_init", "%s %u %dx%d %d '%s' %d %u %d %d", serverName, playerNum, vidWidth,
		vidHeight, demoplaying, demoName, pure, snapFrameTime, protocol, sharedSeed );
	DoubleReport( cgi, "cgdouble_inits", "%d", ++inits );
}

static void Reset( void ) {
	DoubleReport( cgi, "cgdouble_reset", "1" );
}

static void Shutdown( void ) {
	cgi.MemFree( block, __FILE__, __LINE__ );
	DoubleReport( cgi, "cgdouble_shutdowns", "%d", ++shutdowns );
}

static void ConfigString( int number, const char *value ) {
	DoubleReport( cgi, "cgdouble_cs", "%d %s", number, value );
}

static void EscapeKey( void ) {
	DoubleReport( cgi, "cgdouble_escape", "1" );
}

static void GetEntitySpatilization( int entNum, vec3_t origin, vec3_t velocity ) {
}

static float SetSensitivityScale( const float sens ) {
	return sens * 2.0f;
}

static void RenderView( float frameTime, float realFrameTime, int realTime, unsigned int serverTime,
	float stereo_separation, unsigned int extrapolationTime ) {
	DoubleReport( cgi, "cgdouble_view", "%u %u", serverTime, extrapolationTime );
}

// FNV-1a over the snapshot's entity states, which hold no padding.
static uint32_t EntityHash( const snapshot_t *snap ) {
	uint32_t hash = 2166136261u;
	const uint8_t *bytes = (const uint8_t *)snap->parsedEntities;
	const size_t size = (size_t)snap->numEntities * sizeof( entity_state_t );
	for( size_t i = 0; i < size; i++ )
		hash = ( hash ^ bytes[i] ) * 16777619u;
	return hash;
}

// "frame server-time entities hash" of each snapshot, appended to the trace file.
static void TraceSnapshot( const snapshot_t *snap ) {
	const char *name = cgi.Cvar_String( "cgdouble_trace" );
	if( !name || !name[0] )
		return;
	int file = 0;
	if( cgi.FS_FOpenFile( name, &file, FS_APPEND ) < 0 || !file )
		return;
	char line[128];
	const int len = snprintf( line, sizeof( line ), "%u %u %d %08x\n", snap->serverFrame, snap->serverTime,
		snap->numEntities, EntityHash( snap ) );
	cgi.FS_Write( line, (size_t)len, file );
	cgi.FS_FCloseFile( file );
}

// Appends a word and a space to a cvar.
static void AppendReport( const char *name, const char *word ) {
	cgi.Cvar_Get( name, "", 0 );
	DoubleReport( cgi, name, "%s%s ", cgi.Cvar_String( name ), word );
}

static void NewSnapshot( snapshot_t *newSnapshot, snapshot_t *previousSnapshot ) {
	TraceSnapshot( newSnapshot );
	char word[MAX_GAMECOMMANDS_DATA + 16];
	snprintf( word, sizeof( word ), "%u", newSnapshot->serverFrame );
	AppendReport( "cgdouble_frames", word );
	for( int i = 0; i < newSnapshot->numgamecommands; i++ ) {
		snprintf( word, sizeof( word ), "%u:%s", newSnapshot->serverFrame,
			newSnapshot->gamecommandsData + newSnapshot->gamecommands[i].commandOffset );
		AppendReport( "cgdouble_gamecommands", word );
	}
	if( previousSnapshot )
		DoubleReport( cgi, "cgdouble_snap", "%u %u", newSnapshot->serverFrame, previousSnapshot->serverFrame );
	else
		DoubleReport( cgi, "cgdouble_snap", "%u null", newSnapshot->serverFrame );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) cgame_exports_t *GetCGameAPI( cgame_imports_t *imports ) {
	cgi = *imports;
	cge = { API, Init, Reset, Shutdown, ConfigString, EscapeKey, GetEntitySpatilization, SetSensitivityScale, nullptr,
		RenderView, NewSnapshot };
	return &cge;
}
