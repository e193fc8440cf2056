// Common utilities of the engine core: saved command-line arguments, the process-wide server,
// client and demo states, hashes, day count, CPU features and build stamps.
#pragma once

#include "gameshared/q_shared.h"

constexpr int MAX_NUM_ARGVS = 50;

enum server_state_t { SERVERSTATE_OFF = 0, SERVERSTATE_LOADING = 1, SERVERSTATE_RUNNING = 2 };

extern int com_argc;
extern char *com_argv[MAX_NUM_ARGVS + 1];

void COM_InitArgv( int argc, char **argv );
int COM_Argc( void );
const char *COM_Argv( int arg );
void COM_ClearArgv( int arg );
int COM_CheckParm( const char *parm );
void COM_AddParm( char *parm );

int Com_ServerState( void );
void Com_SetServerState( int state );
int Com_ClientState( void );
void Com_SetClientState( int state );
bool Com_DemoPlaying( void );
void Com_SetDemoPlaying( bool state );

unsigned int Com_DaysSince1900( void );
unsigned int Com_HashKey( const char *name, int hashsize );
uint32_t Com_SuperFastHash( const uint8_t *data, size_t len, uint32_t hash );
uint32_t Com_SuperFastHash64BitInt( uint64_t data );
uint32_t Com_MD5Digest32( const uint8_t *data, size_t len );
// SipHash-2-4: a keyed 64-bit hash, so that outside senders can neither predict nor collide its values.
uint64_t Com_SipHash24( const uint8_t key[16], const void *data, size_t len );
bool Com_GlobMatch( const char *pattern, const char *text, bool casecmp );

void Info_Print( const char *s );
void Com_PageInMemory( const uint8_t *buffer, int size );

// Processor feature bits.
constexpr int QCPU_HAS_RDTSC = 0x1;
constexpr int QCPU_HAS_MMX = 0x2;
constexpr int QCPU_HAS_MMXEXT = 0x4;
constexpr int QCPU_HAS_3DNOW = 0x10;
constexpr int QCPU_HAS_3DNOWEXT = 0x20;
constexpr int QCPU_HAS_SSE = 0x40;
constexpr int QCPU_HAS_SSE2 = 0x80;
unsigned int COM_CPUFeatures( void );

int SVN_RevNumber( void );
const char *SVN_RevString( void );
