// The tables exchanged between the client and a sound module, shared by the client's bridge and
// our module layer so that both sides are built from one definition.
#pragma once

#include "qcommon/qcommon.h"

// The client finds the module's entry by its exported name, hands it the engine's table and gets
// the module's table back, and later calls go through those pointers. This number is what the
// module's API() returns.
constexpr int SOUND_API_VERSION = 32;
// Must match the extern "C" function in snd_main.cpp letter for letter; as a string, it is not
// checked by the compiler.
#define SOUND_ENTRY_NAME "GetSoundAPI"

struct sfx_s;  // a registered sound, by handle

// Engine services, 38 slots in this order; the table lives only during the entry call.
struct sound_imports_t {
	void ( *Error )( const char *msg );
	void ( *Print )( const char *msg );

	cvar_t *( *Cvar_Get )( const char *name, const char *value, cvar_flag_t flags );
	cvar_t *( *Cvar_Set )( const char *name, const char *value );
	void ( *Cvar_SetValue )( const char *name, float value );
	cvar_t *( *Cvar_ForceSet )( const char *name, const char *value );
	float ( *Cvar_Value )( const char *name );
	const char *( *Cvar_String )( const char *name );

	int ( *Cmd_Argc )( void );
	const char *( *Cmd_Argv )( int arg );
	const char *( *Cmd_Args )( void );
	void ( *Cmd_AddCommand )( const char *name, xcommand_t cmd );
	void ( *Cmd_RemoveCommand )( const char *cmd_name );
	void ( *Cbuf_ExecuteText )( int exec_when, const char *text );
	void ( *Cbuf_Execute )( void );
	void ( *Cmd_SetCompletionFunc )( const char *cmd_name, xcompletionf_t completion_func );

	// Returns the file's length: S_LoadWav closes the handle even at length 0, but treats a
	// negative result as nothing opened.
	int ( *FS_FOpenFile )( const char *filename, int *filenum, int mode );
	int ( *FS_Read )( void *buffer, size_t len, int file );
	int ( *FS_Write )( const void *buffer, size_t len, int file );
	int ( *FS_Print )( int file, const char *msg );
	int ( *FS_Tell )( int file );
	int ( *FS_Seek )( int file, int offset, int whence );
	int ( *FS_Eof )( int file );
	int ( *FS_Flush )( int file );
	void ( *FS_FCloseFile )( int file );
	bool ( *FS_RemoveFile )( const char *filename );
	int ( *FS_GetFileList )( const char *dir, const char *extension, char *buf, size_t bufsize, int start, int end );
	bool ( *FS_IsUrl )( const char *url );

	unsigned int ( *Milliseconds )( void );
	void ( *PageInMemory )( const uint8_t *buffer, int size );

	mempool_t *( *MemAllocPool )( const char *name, const char *filename, int fileline );
	void *( *MemAlloc )( mempool_t *pool, size_t size, const char *filename, int fileline );
	void ( *MemFree )( void *data, const char *filename, int fileline );
	void ( *MemFreePool )( mempool_t **pool, const char *filename, int fileline );
	void ( *MemEmptyPool )( mempool_t *pool, const char *filename, int fileline );

	// S_Spatialize calls this with the mixer lock held, so time spent here can hold up the audio
	// callback.
	void ( *GetEntitySpatilization )( int entnum, vec3_t origin, vec3_t velocity );

	void *( *LoadLibrary )( const char *name, library_import_t *imports );
	void ( *UnloadLibrary )( void **lib );
};
// Catches a slot added or dropped on its own, but not two swapped or a changed signature.
static_assert( sizeof( sound_imports_t ) == 38 * sizeof( void * ), "the sound import table has 38 slots" );

// The module's services, 22 slots in this order.
struct sound_exports_t {
	int ( *API )( void );
	bool ( *Init )( void *hwnd, int maxEntities, bool verbose );
	void ( *Shutdown )( bool verbose );
	void ( *BeginRegistration )( void );
	void ( *EndRegistration )( void );
	void ( *StopAllSounds )( void );
	void ( *Clear )( void );
	// A loop sound not added again since the previous call starts fading out here.
	void ( *Update )( const vec3_t origin, const vec3_t velocity, const vec3_t v_forward, const vec3_t v_right,
		const vec3_t v_up, bool avidump );
	void ( *Activate )( bool active );
	// With attenuation 1, gain is full up to refdistance and falls linearly to 0 at maxdistance:
	// with 175 and 8000, a sound at 4087.5 plays at half. Attenuation 2 already reaches 0 there.
	// The module ignores model.
	void ( *SetAttenuationModel )( int model, float maxdistance, float refdistance );
	// A missing or undecodable file still yields a handle, which plays silence; null means an
	// empty or overlong name, or no free slot. EndRegistration clears handles not registered again
	// since BeginRegistration.
	sfx_s *( *RegisterSound )( const char *name );
	void ( *StartFixedSound )( sfx_s *sfx, const vec3_t origin, int channel, float fvol, float attenuation );
	void ( *StartRelativeSound )( sfx_s *sfx, int entnum, int channel, float fvol, float attenuation );
	void ( *StartGlobalSound )( sfx_s *sfx, int channel, float fvol );
	void ( *StartLocalSound )( const char *name );
	void ( *AddLoopSound )( sfx_s *sfx, int entnum, float fvol, float attenuation );
	void ( *RawSamples )( unsigned int samples, unsigned int rate, unsigned short width, unsigned short channels,
		const uint8_t *data, bool music );
	unsigned int ( *GetRawSamplesTime )( void );
	// With a null loop, the intro itself repeats.
	void ( *StartBackgroundTrack )( const char *intro, const char *loop );
	void ( *StopBackgroundTrack )( void );
	void ( *BeginAviDemo )( void );
	void ( *StopAviDemo )( void );
};
static_assert( sizeof( sound_exports_t ) == 22 * sizeof( void * ), "the sound export table has 22 slots" );

// The returned table is static in the module, so its pointers hold only while the library stays
// loaded.
typedef sound_exports_t *( *sound_entry_t )( sound_imports_t *imports );
