// Shared game routines that other parts of the game code have not built yet: each says so.
#include "gameshared/gs_weapons.h"

void GS_InitWeapons( void ) {
	module_Printf( "GS_InitWeapons: the weapon table is not built yet\n" );
}
