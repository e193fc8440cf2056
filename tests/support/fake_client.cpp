// The recording stand-ins of fake_client.h for the client areas around the screen, keys, console,
// input and video code. The linker's --wrap sends the calls of a wrapped function's symbol to
// "__wrap_" + that symbol, the mangled names below.
#include "support/fake_client.h"

using namespace fakeclient;

// ---- command buffer ----

void Real_AddText( const char *text ) __asm__( "__real__Z12Cbuf_AddTextPKc" );
void Real_ExecuteText( int exec_when, const char *text ) __asm__( "__real__Z16Cbuf_ExecuteTextiPKc" );

void Fake_AddText( const char *text ) __asm__( "__wrap__Z12Cbuf_AddTextPKc" );
// Captured text is appended exactly as passed, with no separator, so a test sees the newlines and
// semicolons the caller wrote.
void Fake_AddText( const char *text ) {
	if( captureCommands )
		commands += text;
	else
		Real_AddText( text );
}

void Fake_ExecuteText( int exec_when, const char *text ) __asm__( "__wrap__Z16Cbuf_ExecuteTextiPKc" );
// The exec_when value is dropped during capture: immediate, inserted and appended text all end up
// in the one string, in call order.
void Fake_ExecuteText( int exec_when, const char *text ) {
	if( captureCommands )
		commands += text;
	else
		Real_ExecuteText( exec_when, text );
}

// ---- client state ----

void Fake_SetKeyDest( keydest_t key_dest ) __asm__( "__wrap__Z13CL_SetKeyDest9keydest_t" );
void Fake_SetKeyDest( keydest_t key_dest ) {
	// Recorded before the early return, so that a request for the destination already in place
	// still shows in the calls.
	Record( "CL_SetKeyDest " + std::to_string( key_dest ) );
	if( key_dest == cls.key_dest )
		return;
	// Key_ClearStates runs while cls.key_dest still holds the old destination,
	// Con_SetMessageModeCvar once the new one is stored. Keep that order for whatever reads the
	// field in between.
	Key_ClearStates();
	cls.key_dest = key_dest;
	Con_SetMessageModeCvar();
}

void Fake_SetOldKeyDest( keydest_t key_dest ) __asm__( "__wrap__Z16CL_SetOldKeyDest9keydest_t" );
// Only stores the value; unlike the current destination's setter it leaves the key states alone.
void Fake_SetOldKeyDest( keydest_t key_dest ) {
	Record( "CL_SetOldKeyDest " + std::to_string( key_dest ) );
	cls.old_key_dest = key_dest;
}

void Fake_InitMedia( void ) __asm__( "__wrap__Z12CL_InitMediav" );
void Fake_InitMedia( void ) {
	Record( "CL_InitMedia" );
	// A repeated start, or one before the client state is set up, loads nothing, so the console
	// media are registered once per start and end pair.
	if( !media || cls.media_initialized || cls.state == CLSTATE_UNINITIALIZED )
		return;
	cls.media_initialized = true;
	SCR_RegisterConsoleMedia();
}

void Fake_ShutdownMedia( void ) __asm__( "__wrap__Z16CL_ShutdownMediav" );
void Fake_ShutdownMedia( void ) {
	Record( "CL_ShutdownMedia" );
	// Nothing is freed unless a start with media on went before; a second shutdown is only
	// recorded.
	if( !media || !cls.media_initialized )
		return;
	cls.media_initialized = false;
	SCR_ShutDownConsoleMedia();
}

char *Fake_GetClipboardData( bool primary ) __asm__( "__wrap__Z19CL_GetClipboardDatab" );
char *Fake_GetClipboardData( bool primary ) {
	Record( std::string( "CL_GetClipboardData " ) + ( primary ? "primary" : "clipboard" ) );
	// The caller gets a zone copy to hand back through CL_FreeClipboardData, so the test's own
	// string, often a literal, is never freed.
	return clipboard ? ZoneCopyString( clipboard ) : nullptr;
}

void Fake_SetClipboardData( const char *data ) __asm__( "__wrap__Z19CL_SetClipboardDataPKc" );
// Leaves no line in the calls; a test reads the copied string instead. The data must not be null,
// as it is assigned to a std::string.
void Fake_SetClipboardData( const char *data ) {
	copied = data;
}

void Fake_FreeClipboardData( char *data ) __asm__( "__wrap__Z20CL_FreeClipboardDataPc" );
void Fake_FreeClipboardData( char *data ) {
	Mem_Free( data );
}

// ---- module bridges, sound, cinematics ----

FAKE_RECORD_0( GameInit, "__wrap__Z18CL_GameModule_Initv", "CL_GameModule_Init" )
FAKE_RECORD_0( EscapeKey, "__wrap__Z23CL_GameModule_EscapeKeyv", "CL_GameModule_EscapeKey" )
FAKE_RECORD_1( RenderView, "__wrap__Z24CL_GameModule_RenderViewf", float, "CL_GameModule_RenderView" )
FAKE_RECORD_1( UIKeydown, "__wrap__Z19CL_UIModule_Keydowni", int, "CL_UIModule_Keydown" )
FAKE_RECORD_1( UIKeyup, "__wrap__Z17CL_UIModule_Keyupi", int, "CL_UIModule_Keyup" )
FAKE_RECORD_1( UICharEvent, "__wrap__Z21CL_UIModule_CharEventw", wchar_t, "CL_UIModule_CharEvent" )
FAKE_RECORD_1( UIConnectScreen, "__wrap__Z31CL_UIModule_UpdateConnectScreenb", bool, "CL_UIModule_UpdateConnectScreen" )
FAKE_RECORD_0( ForceMenuOff, "__wrap__Z24CL_UIModule_ForceMenuOffv", "CL_UIModule_ForceMenuOff" )
FAKE_RECORD_1( SoundInit, "__wrap__Z19CL_SoundModule_Initb", bool, "CL_SoundModule_Init" )
FAKE_RECORD_1( SoundShutdown, "__wrap__Z23CL_SoundModule_Shutdownb", bool, "CL_SoundModule_Shutdown" )
FAKE_RECORD_0( StopAllSounds, "__wrap__Z28CL_SoundModule_StopAllSoundsv", "CL_SoundModule_StopAllSounds" )

float Fake_SensitivityScale( float sensitivity ) __asm__( "__wrap__Z33CL_GameModule_SetSensitivityScalef" );
// Ignores its argument and is not recorded; the answer is the scripted scale, 1 after a reset.
float Fake_SensitivityScale( float sensitivity ) {
	return sensitivityScale;
}

void Fake_UIMouseMove( int dx, int dy ) __asm__( "__wrap__Z21CL_UIModule_MouseMoveii" );
void Fake_UIMouseMove( int dx, int dy ) {
	Record( "CL_UIModule_MouseMove " + std::to_string( dx ) + " " + std::to_string( dy ) );
}

void Fake_UIRefresh( bool background, bool cursor ) __asm__( "__wrap__Z19CL_UIModule_Refreshbb" );
void Fake_UIRefresh( bool background, bool cursor ) {
	// Bools are written as digits: a refresh with background and without cursor reads
	// "CL_UIModule_Refresh 1 0".
	Record( "CL_UIModule_Refresh " + std::to_string( background ) + " " + std::to_string( cursor ) );
}

bool Fake_DrawCinematic( void ) __asm__( "__wrap__Z17SCR_DrawCinematicv" );
bool Fake_DrawCinematic( void ) {
	Record( "SCR_DrawCinematic" );
	// Tells the caller each time that a cinematic picture was drawn.
	return true;
}
