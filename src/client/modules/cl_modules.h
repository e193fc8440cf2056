// The bridges to the outside modules as the rest of the client sees them: the client game, the
// user interface, sound with the Mumble link, and the media restarts that tie them together.
#pragma once

#include "client/client.h"

struct sfx_s;

// Media: console media and the interface, and their restarts with sound and video.
void CL_InitMedia( void );
void CL_ShutdownMedia( void );
void CL_RestartMedia( void );
void CL_S_Restart( bool soundOnly );
void CL_S_Restart_f( void );
// The platform's clipboard and browser, as the console and the interface's table reach them; the
// text is released with CL_FreeClipboardData.
char *CL_GetClipboardData( bool primary );
void CL_SetClipboardData( const char *data );
void CL_FreeClipboardData( char *data );
void CL_OpenURLInBrowser( const char *url );

// Client game
void CL_GameModule_Init( void );
void CL_GameModule_Reset( void );
void CL_GameModule_Shutdown( void );
void CL_GameModule_ConfigString( int number, const char *value );
void CL_GameModule_EscapeKey( void );
void CL_GameModule_GetEntitySpatilization( int entnum, vec3_t origin, vec3_t velocity );
float CL_GameModule_SetSensitivityScale( float sens );
// False when no module took the snapshot.
bool CL_GameModule_NewSnapshot( int pendingSnapshot );
void CL_GameModule_RenderView( float stereo_separation );

// User interface
void CL_UIModule_Init( void );
void CL_UIModule_Shutdown( void );
void CL_UIModule_Refresh( bool backGround, bool showCursor );
void CL_UIModule_UpdateConnectScreen( bool backGround );
void CL_UIModule_Keydown( int key );
void CL_UIModule_Keyup( int key );
void CL_UIModule_CharEvent( wchar_t key );
void CL_UIModule_MouseMove( int dx, int dy );
void CL_UIModule_ForceMenuOff( void );
void CL_UIModule_AddToServerList( const char *adr, const char *info );

// Sound
void CL_SoundModule_Init( bool verbose );
void CL_SoundModule_Shutdown( bool verbose );
void CL_SoundModule_BeginRegistration( void );
void CL_SoundModule_EndRegistration( void );
void CL_SoundModule_StopAllSounds( void );
void CL_SoundModule_Clear( void );
void CL_SoundModule_Update( const vec3_t origin, const vec3_t velocity, const vec3_t forward, const vec3_t right,
	const vec3_t up, const char *identity, bool avidump );
void CL_SoundModule_SetAttenuationModel( void );
sfx_s *CL_SoundModule_RegisterSound( const char *name );
void CL_SoundModule_StartFixedSound( sfx_s *sfx, const vec3_t origin, int channel, float fvol, float attenuation );
void CL_SoundModule_StartRelativeSound( sfx_s *sfx, int entnum, int channel, float fvol, float attenuation );
void CL_SoundModule_StartGlobalSound( sfx_s *sfx, int channel, float fvol );
void CL_SoundModule_StartLocalSound( const char *name );
void CL_SoundModule_AddLoopSound( sfx_s *sfx, int entnum, float fvol, float attenuation );
void CL_SoundModule_RawSamples( unsigned int samples, unsigned int rate, unsigned short width,
	unsigned short channels, const uint8_t *data, bool music );
unsigned int CL_SoundModule_GetRawSamplesTime( void );
void CL_SoundModule_StartBackgroundTrack( const char *intro, const char *loop );
void CL_SoundModule_StopBackgroundTrack( void );
void CL_SoundModule_BeginAviDemo( void );
void CL_SoundModule_StopAviDemo( void );
// The name with the first sound extension whose file exists; a temporary-pool copy to free.
char *CL_SetSoundExtension( const char *name );

// The Mumble link
void CL_Mumble_Init( void );
void CL_Mumble_Link( void );
void CL_Mumble_Unlink( void );
void CL_Mumble_Shutdown( void );
void CL_Mumble_Update( const vec3_t origin, const vec3_t forward, const vec3_t right, const vec3_t up,
	const char *identity );
