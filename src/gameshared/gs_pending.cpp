// Shared game routines that other parts of the game code have not built yet: each says so.
#include "gameshared/gs_items.h"

// Answers lookups on items, weapons and armour with fixed results, since no table backs them here.
// Each lookup prints a notice on its first call and stays quiet afterwards, while GS_InitWeapons
// prints on every call. Callers get null, false, ARMOR_NONE, WEAP_NONE or 255 whatever they pass
// in, so pointer results have to be checked.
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

static void GS_NotBuiltOnce( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	module_Printf( "%s is not built yet\n", what );
}
// Each expansion opens a scope with its own static flag, so one function's notice does not silence
// another's.
#define GS_PENDING( what ) do { static bool said; GS_NotBuiltOnce( said, what ); } while( 0 )

const itemdef_t *GS_FindItemByTag( int tag ) {
	GS_PENDING( "GS_FindItemByTag: the item table" );
	return nullptr;
}
const itemdef_t *GS_FindItemByName( const char *name ) {
	GS_PENDING( "GS_FindItemByName: the item table" );
	return nullptr;
}
int GS_Armor_TagForCount( float armorcount ) {
	GS_PENDING( "GS_Armor_TagForCount: the item table" );
	return ARMOR_NONE;
}
int GS_Armor_MaxCountForTag( int tag ) {
	GS_PENDING( "GS_Armor_MaxCountForTag: the item table" );
	return 255;
}
const weapondef_t *GS_GetWeaponDef( int weapon ) {
	GS_PENDING( "GS_GetWeaponDef: the weapon table" );
	return nullptr;
}
bool GS_CheckAmmoInWeapon( const player_state_t *playerState, int checkweapon ) {
	GS_PENDING( "GS_CheckAmmoInWeapon: the weapon table" );
	return false;
}
int GS_SelectBestWeapon( const player_state_t *playerState ) {
	GS_PENDING( "GS_SelectBestWeapon: the weapon table" );
	return WEAP_NONE;
}
