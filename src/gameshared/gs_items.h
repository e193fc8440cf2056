// The item table's row and the lookups and rules of items, weapons and armour that both game
// modules share.
#pragma once

#include "gameshared/gs_weapons.h"

struct itemdef_t {
	const char *classname;
	int tag;
	unsigned int type;          // one itemtype_e bit
	int flags;                  // 0x1 pickable, 0x2 usable, 0x4 droppable
	const char *model, *model2;
	const char *icon, *simpleIcon;
	const char *pickupSound;
	unsigned int effects;
	const char *name, *shortName;
	const char *colorToken;
	int quantity;
	int inventoryMax;
	int ammoTag, weakAmmoTag;
	int reserved;
	const char *precacheModels, *precacheSounds, *precacheImages;
	int reserved2[2];
};

const itemdef_t *GS_FindItemByTag( int tag );
const itemdef_t *GS_FindItemByName( const char *name );
int GS_Armor_TagForCount( float armorcount );
int GS_Armor_MaxCountForTag( int tag );
const weapondef_t *GS_GetWeaponDef( int weapon );
bool GS_CheckAmmoInWeapon( const player_state_t *playerState, int checkweapon );
int GS_SelectBestWeapon( const player_state_t *playerState );
void GS_SetGametypeName( const char *name );
