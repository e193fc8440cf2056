// Memory pools: every allocation belongs to a named pool in a tree, records its source file and
// line, is guarded by sentinels, aligned to 16 bytes and zero-filled unless asked otherwise.
#pragma once

#include "gameshared/q_shared.h"

constexpr uint32_t MEMHEADER_SENTINEL1 = 0xDEADF00D;
constexpr uint8_t MEMHEADER_SENTINEL2 = 0xDF;
constexpr size_t MEMALIGNMENT_DEFAULT = 16;

enum mempool_flag_t {
	MEMPOOL_TEMPORARY = 1,
	MEMPOOL_GAMEPROGS = 2,
	MEMPOOL_USERINTERFACE = 4,
	MEMPOOL_CLIENTGAME = 8,
	MEMPOOL_SOUND = 16,
	MEMPOOL_SCRIPT = 64,
	MEMPOOL_CINEMATICS = 128,
};

struct mempool_t;

struct memheader_t {
	void *base;           // what the system allocator returned; released at free
	memheader_t *next, *prev;
	mempool_t *pool;
	size_t size;          // bytes asked for
	size_t realsize;      // bytes taken from the system allocator
	const char *filename;
	int fileline;
	uint32_t sentinel1;   // MEMHEADER_SENTINEL1; the byte after the data is MEMHEADER_SENTINEL2
};

struct mempool_t {
	uint32_t sentinel1;
	memheader_t *chain;
	int flags;
	size_t totalsize;     // bytes asked for by the live blocks
	size_t realsize;      // this record plus the real size of the live blocks
	size_t lastchecksize; // pool and descendants at the last memlist line, 0 before
	char name[128];
	mempool_t *next;
	mempool_t *parent;
	mempool_t *child;
	const char *filename;
	int fileline;
	uint32_t sentinel2;
};

extern mempool_t *zoneMemPool;
extern mempool_t *tempMemPool;

void *_Mem_AllocExt( mempool_t *pool, size_t size, size_t alignment, int z, int musthave, int canthave,
	const char *filename, int fileline );
void *_Mem_Alloc( mempool_t *pool, size_t size, int musthave, int canthave, const char *filename, int fileline );
void *_Mem_Realloc( void *data, size_t size, const char *filename, int fileline );
void _Mem_Free( void *data, int musthave, int canthave, const char *filename, int fileline );
mempool_t *_Mem_AllocPool( mempool_t *parent, const char *name, int flags, const char *filename, int fileline );
mempool_t *_Mem_AllocTempPool( const char *name, const char *filename, int fileline );
void _Mem_FreePool( mempool_t **pool, int musthave, int canthave, const char *filename, int fileline );
void _Mem_EmptyPool( mempool_t *pool, int musthave, int canthave, const char *filename, int fileline );
char *_ZoneCopyString( const char *str, const char *filename, int fileline );
char *_TempCopyString( const char *str, const char *filename, int fileline );

void _Mem_CheckSentinels( void *data, const char *filename, int fileline );
void _Mem_CheckSentinelsPool( mempool_t *pool, const char *filename, int fileline );
void _Mem_CheckSentinelsGlobal( const char *filename, int fileline );

size_t Mem_PoolTotalSize( mempool_t *pool );

#define Mem_AllocExt( pool, size, z ) _Mem_AllocExt( pool, size, 0, z, 0, 0, __FILE__, __LINE__ )
#define Mem_Alloc( pool, size ) _Mem_Alloc( pool, size, 0, 0, __FILE__, __LINE__ )
#define Mem_Realloc( data, size ) _Mem_Realloc( data, size, __FILE__, __LINE__ )
#define Mem_Free( mem ) _Mem_Free( mem, 0, 0, __FILE__, __LINE__ )
#define Mem_AllocPool( parent, name ) _Mem_AllocPool( parent, name, 0, __FILE__, __LINE__ )
#define Mem_AllocTempPool( name ) _Mem_AllocTempPool( name, __FILE__, __LINE__ )
#define Mem_FreePool( pool ) _Mem_FreePool( pool, 0, 0, __FILE__, __LINE__ )
#define Mem_EmptyPool( pool ) _Mem_EmptyPool( pool, 0, 0, __FILE__, __LINE__ )
#define Mem_CheckSentinels( data ) _Mem_CheckSentinels( data, __FILE__, __LINE__ )
#define Mem_CheckSentinelsPool( pool ) _Mem_CheckSentinelsPool( pool, __FILE__, __LINE__ )
#define Mem_CheckSentinelsGlobal() _Mem_CheckSentinelsGlobal( __FILE__, __LINE__ )
#define Mem_ZoneMalloc( size ) Mem_Alloc( zoneMemPool, size )
#define Mem_TempMalloc( size ) Mem_Alloc( tempMemPool, size )
#define ZoneCopyString( str ) _ZoneCopyString( str, __FILE__, __LINE__ )
#define TempCopyString( str ) _TempCopyString( str, __FILE__, __LINE__ )

// Listings behind "memlist" and "memstats".
void Mem_PrintList( bool listchildren, bool listallocations );
void Mem_PrintPoolStats( mempool_t *pool, bool listchildren, bool listallocations );
void Mem_PrintStats( void );

void Memory_Init( void );
void Memory_InitCommands( void );
void Memory_ShutdownCommands( void );
void Memory_Shutdown( void );

// The system allocator for platform code; failure is fatal.
void *Q_malloc( size_t size );
void *Q_realloc( void *buf, size_t newsize );
void Q_free( void *buf );
