// Loading the GL library through SDL 1.2 and binding the qgl pointers; the program itself never
// links libGL, so a dedicated server runs where no GL exists.
#include "ref_gl/qgl.h"
#include "ref_gl/r_glimp.h"
#include "qcommon/qcommon.h"

#include "unix/unix_sdl_local.h"

// decltype takes the type from the GL header's prototype without referring to the function, so no
// link to libGL arises. Extensions bring their own type.
#define QGL_DEFINE_CORE( name ) decltype( &gl##name ) qgl##name;
#define QGL_DEFINE_EXT( name, type ) type qgl##name;
QGL_CORE_FUNCS( QGL_DEFINE_CORE )
QGL_EXT_FUNCS( QGL_DEFINE_EXT )
#undef QGL_DEFINE_CORE
#undef QGL_DEFINE_EXT

const char *( *qglGetGLWExtensionsString )( void );

glwstate_t glw_state;

// Null before the first init and after QGL_Shutdown, which makes qglGetProcAddress answer null.
static qgl_lookup_f qgl_lookup;

static void *QGL_SDLLookup( const char *name ) {
	const sys_sdl_t *sdl = Sys_SDLLoaded();
	return sdl ? sdl->GL_GetProcAddress( name ) : nullptr;
}

static const char *_qglGetGLWExtensionsString( void ) {
	return nullptr;
}

// The first call swaps the pointer to the plain function, so later calls skip this step.
static const char *_qglGetGLWExtensionsStringInit( void ) {
	qglGetGLWExtensionsString = _qglGetGLWExtensionsString;
	return qglGetGLWExtensionsString();
}

void *qglGetProcAddress( const char *procname ) {
	if( !qgl_lookup )
		return nullptr;
	return qgl_lookup( procname );
}

static void QGL_ClearPointers( void ) {
// Variadic because the extension list passes a type as well as the name.
#define QGL_CLEAR( name, ... ) qgl##name = nullptr;
	QGL_CORE_FUNCS( QGL_CLEAR )
	QGL_EXT_FUNCS( QGL_CLEAR )
#undef QGL_CLEAR
	qglGetGLWExtensionsString = nullptr;
}

// Takes the lookup as a parameter, so the binding itself does not depend on SDL. After a false
// return, QGL_Shutdown resets what was set.
bool QGL_InitWithLookup( qgl_lookup_f lookup, const char *dllname ) {
	qgl_lookup = lookup;
	glw_state.libraryLoaded = true;
	Com_Printf( "Using %s for OpenGL...\n", dllname ? dllname : "OpenGL dlib" );

	// pointers bound before a missing one stay set until QGL_Shutdown
#define QGL_BIND( name ) \
	qgl##name = (decltype( qgl##name ))qglGetProcAddress( "gl" #name ); \
	if( !qgl##name ) { \
		GLimp_SetFailure( "QGL_Init: Failed to get address for gl" #name ); \
		Com_Printf( "%s\n", GLimp_Failure() ); \
		return false; \
	}
	// Each core function is required, and the first missing one ends the start. Extension pointers
	// are only set to null here.
	QGL_CORE_FUNCS( QGL_BIND )
#undef QGL_BIND

#define QGL_CLEAR_EXT( name, type ) qgl##name = nullptr;
	QGL_EXT_FUNCS( QGL_CLEAR_EXT )
#undef QGL_CLEAR_EXT
	qglGetGLWExtensionsString = _qglGetGLWExtensionsStringInit;
	return true;
}

bool QGL_Init( const char *dllname ) {
	glw_state.libraryLoaded = false;
	const sys_sdl_t *sdl = Sys_SDL();
	if( !sdl ) {
		GLimp_SetFailure( "SDL is not available" );
		return false;
	}
	// SDL needs its video subsystem running before it can load a GL library.
	if( !Sys_SDL_StartVideo( sdl ) ) {
		GLimp_SetFailure( va( "SDL_InitSubSystem(SDL_INIT_VIDEO) failed: %s", sdl->GetError() ) );
		Com_Printf( "%s\n", GLimp_Failure() );
		return false;
	}
	// A null name asks SDL for its default library; dllname is tried only when that fails.
	if( sdl->GL_LoadLibrary( nullptr ) < 0 && sdl->GL_LoadLibrary( dllname ) < 0 ) {
		GLimp_SetFailure( va( "Error loading %s: %s", dllname ? dllname : "OpenGL dlib", sdl->GetError() ) );
		Com_Printf( "%s\n", GLimp_Failure() );
		return false;
	}
	return QGL_InitWithLookup( QGL_SDLLookup, dllname );
}

void QGL_Shutdown( void ) {
	// Sys_SDLLoaded rather than Sys_SDL, so a shutdown without a window does not load SDL.
	if( const sys_sdl_t *sdl = Sys_SDLLoaded() )
		sdl->QuitSubSystem( SDL_INIT_VIDEO );
	glw_state.libraryLoaded = false;
	qgl_lookup = nullptr;
	QGL_ClearPointers();
}
