// The saved command line and the process-wide server, client and demo states through which
// the server, the client, the cvar rules and the file system learn about each other.
#include "qcommon/qcommon.h"

int com_argc;
char *com_argv[MAX_NUM_ARGVS + 1];

// Our own copies (empty for an argument that was missing or too long): clearing a consumed
// argument must not write into the process's argument strings, which the system shows (ps,
// /proc) as the command line.
static char com_argvStore[MAX_NUM_ARGVS + 1][MAX_TOKEN_CHARS];

static int server_state;
static int client_state;
static bool demo_playing;

void COM_InitArgv( int argc, char **argv ) {
	if( argc > MAX_NUM_ARGVS )
		Com_Error( ERR_FATAL, "argc > MAX_NUM_ARGVS: %i words on the command line with the program's name, at most %i",
			argc, MAX_NUM_ARGVS );
	com_argc = argc < 0 ? 0 : argc;
	for( int i = 0; i < com_argc; i++ ) {
		com_argvStore[i][0] = 0;
		if( argv[i] && strlen( argv[i] ) < (size_t)MAX_TOKEN_CHARS )
			strcpy( com_argvStore[i], argv[i] );
		com_argv[i] = com_argvStore[i];
	}
	for( int i = com_argc; i <= MAX_NUM_ARGVS; i++ )
		com_argv[i] = nullptr;
}

int COM_Argc( void ) {
	return com_argc;
}

const char *COM_Argv( int arg ) {
	if( arg < 0 || arg >= com_argc || !com_argv[arg] )
		return "";
	return com_argv[arg];
}

void COM_ClearArgv( int arg ) {
	if( arg < 0 || arg >= com_argc || !com_argv[arg] )
		return;
	com_argv[arg][0] = 0;
}

int COM_CheckParm( const char *parm ) {
	for( int i = 1; i < com_argc; i++ ) {
		if( com_argv[i] && !strcmp( parm, com_argv[i] ) )
			return i;
	}
	return 0;
}

void COM_AddParm( char *parm ) {
	if( com_argc == MAX_NUM_ARGVS )
		Com_Error( ERR_FATAL, "COM_AddParm: MAX_NUM_ARGVS" );
	com_argv[com_argc++] = parm;
}

int Com_ServerState( void ) {
	return server_state;
}

void Com_SetServerState( int state ) {
	server_state = state;
}

int Com_ClientState( void ) {
	return client_state;
}

void Com_SetClientState( int state ) {
	client_state = state;
}

bool Com_DemoPlaying( void ) {
	return demo_playing;
}

void Com_SetDemoPlaying( bool state ) {
	demo_playing = state;
}
