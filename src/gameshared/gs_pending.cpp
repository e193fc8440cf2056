// Shared game routines that other parts of the game code have not built yet: each says so.
#include "gameshared/gs_weapons.h"

void GS_InitWeapons( void ) {
	module_Printf( "GS_InitWeapons: the weapon table is not built yet\n" );
}

// Without an item table no class name names an item.
const itemdef_t *GS_FindItemByClassname( const char *classname ) {
	static bool said;
	if( !said ) {
		said = true;
		module_Printf( "GS_FindItemByClassname: the item table is not built yet\n" );
	}
	return nullptr;
}
