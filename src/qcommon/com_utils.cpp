// First failing bodies; replaced as the area is built.
#include "qcommon/com_utils.h"
#include "qcommon/common.h"

void COM_InitArgv( int argc, char **argv ) { Com_Printf( "COM_InitArgv: not built yet\n" ); }
int COM_Argc( void ) { Com_Printf( "COM_Argc: not built yet\n" ); return (int)0; }
const char * COM_Argv( int arg ) { Com_Printf( "COM_Argv: not built yet\n" ); return nullptr; }
void COM_ClearArgv( int arg ) { Com_Printf( "COM_ClearArgv: not built yet\n" ); }
int COM_CheckParm( const char *parm ) { Com_Printf( "COM_CheckParm: not built yet\n" ); return (int)0; }
void COM_AddParm( char *parm ) { Com_Printf( "COM_AddParm: not built yet\n" ); }
int Com_ServerState( void ) { Com_Printf( "Com_ServerState: not built yet\n" ); return (int)0; }
void Com_SetServerState( int state ) { Com_Printf( "Com_SetServerState: not built yet\n" ); }
int Com_ClientState( void ) { Com_Printf( "Com_ClientState: not built yet\n" ); return (int)0; }
void Com_SetClientState( int state ) { Com_Printf( "Com_SetClientState: not built yet\n" ); }
bool Com_DemoPlaying( void ) { Com_Printf( "Com_DemoPlaying: not built yet\n" ); return false; }
void Com_SetDemoPlaying( bool state ) { Com_Printf( "Com_SetDemoPlaying: not built yet\n" ); }
unsigned int Com_DaysSince1900( void ) { Com_Printf( "Com_DaysSince1900: not built yet\n" ); return (unsigned int)0; }
unsigned int Com_HashKey( const char *name, int hashsize ) { Com_Printf( "Com_HashKey: not built yet\n" ); return (unsigned int)0; }
uint32_t Com_SuperFastHash( const uint8_t *data, size_t len, uint32_t hash ) { Com_Printf( "Com_SuperFastHash: not built yet\n" ); return (uint32_t)0; }
uint32_t Com_SuperFastHash64BitInt( uint64_t data ) { Com_Printf( "Com_SuperFastHash64BitInt: not built yet\n" ); return (uint32_t)0; }
uint32_t Com_MD5Digest32( const uint8_t *data, size_t len ) { Com_Printf( "Com_MD5Digest32: not built yet\n" ); return (uint32_t)0; }
bool Com_GlobMatch( const char *pattern, const char *text, bool casecmp ) { Com_Printf( "Com_GlobMatch: not built yet\n" ); return false; }
void Info_Print( const char *s ) { Com_Printf( "Info_Print: not built yet\n" ); }
void Com_PageInMemory( const uint8_t *buffer, int size ) { Com_Printf( "Com_PageInMemory: not built yet\n" ); }
unsigned int COM_CPUFeatures( void ) { Com_Printf( "COM_CPUFeatures: not built yet\n" ); return (unsigned int)0; }
int SVN_RevNumber( void ) { Com_Printf( "SVN_RevNumber: not built yet\n" ); return (int)0; }
const char * SVN_RevString( void ) { Com_Printf( "SVN_RevString: not built yet\n" ); return nullptr; }
int com_argc;
char *com_argv[MAX_NUM_ARGVS + 1];
