// The weapon and fire-mode table and the rules that pick a fire mode and a weapon by ammunition.
// Both hosts compile the same rows, so the client game predicts the server's timings exactly.
#include "gameshared/gamedefs/gs_weapons.h"

// Columns: fireMode, ammoTag, ammoPerShot, projectileCount, activationTime, dropTime, refireTime,
// cooldownTime, timeout, smoothRefire, damage, selfDamage, knockback, stun, splashRadius,
// minDamage, minKnockback, speed, spread, weaponPickup, ammoPickup, ammoMax.
const weapondef_t gs_weaponDefs[WEAP_TOTAL] = {
	{ "no weapon", WEAP_NONE,
		{ FIRE_MODE_STRONG, AMMO_NONE, 0, 0, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
		{ FIRE_MODE_WEAK, AMMO_NONE, 0, 0, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
	{ "gunblade", WEAP_GUNBLADE,
		{ FIRE_MODE_STRONG, AMMO_GUNBLADE, 1, 1, 50, 50, 400, 0, 5000, 0, 45, 0.5f, 78, 0, 90, 8, 10, 3000, 0, 2, 2, 10 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_GUNBLADE, 0, 0, 50, 50, 800, 0, 64, 0, 45, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
	{ "Machinegun", WEAP_MACHINEGUN,
		{ FIRE_MODE_STRONG, AMMO_BULLETS, 1, 1, 50, 50, 75, 0, 6000, 0, 6, 0, 5, 0, 0, 0, 0, 0, 175, 50, 50, 100 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_BULLETS, 1, 1, 50, 50, 75, 0, 6000, 0, 6, 0, 5, 0, 0, 0, 0, 0, 175, 0, 0, 0 } },
	{ "Riotgun", WEAP_RIOTGUN,
		{ FIRE_MODE_STRONG, AMMO_SHELLS, 1, 25, 50, 50, 900, 0, 8192, 0, 3.6f, 0, 5, 85, 0, 0, 0, 0, 50, 10, 10, 20 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_SHELLS, 1, 25, 50, 50, 900, 0, 8192, 0, 3.6f, 0, 5, 85, 0, 0, 0, 0, 70, 0, 0, 0 } },
	{ "Grenade Launcher", WEAP_GRENADELAUNCHER,
		{ FIRE_MODE_STRONG, AMMO_GRENADES, 1, 1, 50, 50, 675, 0, 1250, 0, 65, 0.85f, 100, 1250, 170, 15, 10, 900, 0,
			10, 10, 20 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_GRENADES, 1, 1, 50, 50, 675, 0, 1250, 0, 60, 0.85f, 90, 1250, 160, 15, 5, 900, 0,
			0, 0, 0 } },
	{ "Rocket Launcher", WEAP_ROCKETLAUNCHER,
		{ FIRE_MODE_STRONG, AMMO_ROCKETS, 1, 1, 50, 50, 850, 0, 10000, 0, 75, 0.85f, 100, 1250, 125, 8, 8, 1200, 0,
			10, 10, 20 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_ROCKETS, 1, 1, 50, 50, 850, 0, 10000, 0, 70, 0.85f, 90, 1250, 125, 6, 5, 1200, 0,
			0, 0, 0 } },
	{ "Plasmagun", WEAP_PLASMAGUN,
		{ FIRE_MODE_STRONG, AMMO_PLASMA, 1, 1, 50, 50, 100, 0, 5000, 0, 15, 0.5f, 18, 200, 45, 5, 1, 2600, 0, 75, 75, 150 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_PLASMA, 1, 1, 50, 50, 100, 0, 5000, 0, 12, 0.5f, 14, 200, 45, 0, 1, 2600, 90, 0, 0, 0 } },
	{ "Lasergun", WEAP_LASERGUN,
		{ FIRE_MODE_STRONG, AMMO_LASERS, 1, 1, 50, 50, 50, 0, 850, 1, 6.5f, 0, 10, 300, 0, 0, 0, 0, 0, 75, 75, 150 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_LASERS, 1, 1, 50, 50, 50, 0, 850, 1, 6.5f, 0, 10, 300, 0, 0, 0, 0, 0, 0, 0, 0 } },
	{ "Electrobolt", WEAP_ELECTROBOLT,
		{ FIRE_MODE_STRONG, AMMO_BOLTS, 1, 1, 50, 50, 1250, 0, 900, 0, 75, 0, 40, 1000, 0, 75, 35, 0, 0, 5, 5, 10 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_BOLTS, 1, 1, 50, 50, 1250, 0, 1024, 0, 60, 0, 40, 1000, 0, 60, 35, 6000, 0, 0, 0, 0 } },
	{ "Instagun", WEAP_INSTAGUN,
		{ FIRE_MODE_STRONG, AMMO_INSTAS, 1, 1, 50, 50, 1300, 0, 8024, 0, 200, 0.1f, 95, 1000, 80, 0, 0, 0, 0, 5, 5, 5 },
		{ FIRE_MODE_WEAK, AMMO_WEAK_INSTAS, 1, 1, 50, 50, 1300, 0, 8024, 0, 125, 0.1f, 95, 1000, 80, 0, 0, 0, 0, 5, 5,
			15 } },
};

// The number is the row index and the row's tag is not consulted, so a new weapon's row must stand
// at its number's place. WEAP_NONE is a valid row with its own 50 ms times, which lets an empty
// hand go through the same switching steps. Where asserts are compiled out nothing checks the
// range.
const weapondef_t *GS_GetWeaponDef( int weapon ) {
	assert( weapon >= 0 && weapon < WEAP_TOTAL );
	return &gs_weaponDefs[weapon];
}

// Copies the pickup amount and the carrying limit: strong rockets get 10 and 20, weak rockets 0
// and 0. Tag 0 and tags outside the item table are skipped.
static void GS_SetAmmoItem( int ammoTag, const firedef_t *firedef ) {
	if( ammoTag <= 0 || ammoTag >= GS_MAX_ITEM_TAGS )
		return;
	itemdefs[ammoTag].quantity = firedef->ammoPickup;
	itemdefs[ammoTag].inventoryMax = firedef->ammoMax;
}

// The item supplies the ammunition tags and the weapon row the numbers, so every weapon from the
// gunblade up needs an item with its tag. Values are set, not added.
void GS_InitWeapons( void ) {
	for( int weapon = WEAP_GUNBLADE; weapon < WEAP_TOTAL; weapon++ ) {
		const itemdef_t *item = GS_FindItemByTag( weapon );
		const weapondef_t *weapondef = GS_GetWeaponDef( weapon );
		assert( item && weapondef );
		// Weak goes first, so if an item had one tag for both modes, the strong numbers would
		// stand.
		GS_SetAmmoItem( item->weakAmmoTag, &weapondef->firedefWeak );
		GS_SetAmmoItem( item->ammoTag, &weapondef->firedef );
	}
}

// With one rocket held the launcher gets its strong row, with none its weak row. The weak row is
// returned even if its own ammunition is gone too, so a caller about to fire must also ask
// GS_CheckAmmoInWeapon.
const firedef_t *GS_FiredefForPlayerState( const player_state_t *playerState, int checkweapon ) {
	const weapondef_t *weapondef = GS_GetWeaponDef( checkweapon );
	if( playerState->inventory[weapondef->firedef.ammoTag] >= weapondef->firedef.ammoPerShot )
		return &weapondef->firedef;
	return &weapondef->firedefWeak;
}

// A mode without an ammunition tag, or costing 0 per shot like the weak gunblade, can fire with
// nothing in the inventory.
static bool GS_FiredefHasAmmo( const player_state_t *playerState, const firedef_t *firedef ) {
	if( !firedef->ammoTag || !firedef->ammoPerShot )
		return true;
	return playerState->inventory[firedef->ammoTag] >= firedef->ammoPerShot;
}

// False for a weapon that is not held, whatever ammunition there is; a held weapon fails only when
// both its modes are out.
bool GS_CheckAmmoInWeapon( const player_state_t *playerState, int checkweapon ) {
	// The inventory is indexed by weapon numbers and ammunition tags alike, so the weapon's own
	// count is tested here. An empty hand skips this test, and its row costs nothing.
	if( checkweapon != WEAP_NONE && !playerState->inventory[checkweapon] )
		return false;
	return GS_FiredefHasAmmo( playerState, GS_FiredefForPlayerState( playerState, checkweapon ) );
}

// The gunblade is never chosen for its strong mode; its weak mode needs no ammunition, so the
// second pass finds it whenever it is held.
int GS_SelectBestWeapon( const player_state_t *playerState ) {
	// Higher weapon numbers win within a pass, and all strong modes come before any weak one: a
	// Riotgun with shells beats a Rocket Launcher that has only weak rockets.
	for( int weapon = WEAP_TOTAL - 1; weapon > WEAP_GUNBLADE; weapon-- ) {
		if( playerState->inventory[weapon] && GS_FiredefHasAmmo( playerState, &gs_weaponDefs[weapon].firedef ) )
			return weapon;
	}
	// Runs only when no held weapon above the gunblade has a strong shot. A Rocket Launcher with
	// weak rockets is still found before the gunblade, which has the lowest weapon number.
	for( int weapon = WEAP_TOTAL - 1; weapon >= WEAP_NONE; weapon-- ) {
		if( playerState->inventory[weapon] && GS_FiredefHasAmmo( playerState, &gs_weaponDefs[weapon].firedefWeak ) )
			return weapon;
	}
	// Reached when nothing held can fire, so the caller's pending weapon becomes the empty hand.
	return WEAP_NONE;
}
