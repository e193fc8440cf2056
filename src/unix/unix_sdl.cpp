// Maps SDL 1.2 at the first window and fills the function table of unix_sdl_local.h from it.
#include "unix/unix_sdl_local.h"
#include "qcommon/qcommon.h"
#include "qcommon/modules.h"


static sys_sdl_t sys_sdl_table;
static const sys_sdl_t *sys_sdl;
static bool sys_sdl_failed;   // tried and failed: not tried again, not said again

const sys_sdl_t *Sys_SDL( void ) {
	if( sys_sdl || sys_sdl_failed )
		return sys_sdl;
	sys_sdl_failed = true;
	sys_sdl_t table;
#define SYS_SDL_IMPORT( name ) { "SDL_" #name, reinterpret_cast<void **>( &table.name ) },
	library_import_t imports[] = { SYS_SDL_FUNCTIONS( SYS_SDL_IMPORT ) { nullptr, nullptr } };
#undef SYS_SDL_IMPORT
	if( !Com_LoadSystemLibrary( SYS_SDL_LIBRARY, imports, "SDL" ) )
		return nullptr;
	table.Init( 0 );
	table.EnableUNICODE( 1 );
	sys_sdl_table = table;
	sys_sdl = &sys_sdl_table;
	sys_sdl_failed = false;
	return sys_sdl;
}

const sys_sdl_t *Sys_SDLLoaded( void ) {
	return sys_sdl;
}
