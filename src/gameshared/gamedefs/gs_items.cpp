// The item table and its lookups, shared by the game module and the client game module: the
// row of an item is its tag and its slot in a player's inventory.
#include <strings.h>

#include "gameshared/gamedefs/gs_weapons.h"

// Effect bits that only the client game module draws; the table carries them as they stand.
constexpr unsigned int ITEM_EFFECT_BIT16 = 0x10000;
// FX_ITEM works out to 0x40001, and FX_AMMO adds 0x10000 to give 0x50001. EF_ROTATE_AND_BOB shares
// its value with EF_PLAYER_STUNNED, so these masks suit item entities and must not be put on a
// player.
constexpr unsigned int ITEM_EFFECT_BIT18 = 0x40000;
constexpr unsigned int FX_ITEM = EF_ROTATE_AND_BOB | ITEM_EFFECT_BIT18;
constexpr unsigned int FX_AMMO = FX_ITEM | ITEM_EFFECT_BIT16;

// GS_Cmd_UseItem refuses an item without ITFLAG_USABLE even when the player holds it. The gunblade
// set differs from FLAGS_WEAPON only in lacking ITFLAG_DROPABLE.
constexpr int FLAGS_GUNBLADE = ITFLAG_PICKABLE | ITFLAG_USABLE | ITFLAG_WEAPON;
constexpr int FLAGS_WEAPON = ITFLAG_PICKABLE | ITFLAG_USABLE | ITFLAG_DROPABLE | ITFLAG_WEAPON;
constexpr int FLAGS_DROPPABLE = ITFLAG_PICKABLE | ITFLAG_DROPABLE;

// One macro serves all nine weapons, and the tag comparisons inside it single out the gunblade,
// which gets no drop flag, no simple-item icon and no effect bits. The path arguments are
// fragments joined by string literal concatenation, so they must stay literals: "riot" becomes
// "gfx/hud/icons/weapon/riot".
#define WEAPON_ROW( cls, tag, name, shortName, color, dir, icon, ammo, models, sounds ) \
	{ "weapon_" cls, tag, IT_WEAPON, tag == WEAP_GUNBLADE ? FLAGS_GUNBLADE : FLAGS_WEAPON, \
	  "models/weapons/" dir ".md3", nullptr, "gfx/hud/icons/weapon/" icon, \
	  tag == WEAP_GUNBLADE ? nullptr : "gfx/simpleitems/weapon/" icon, "sounds/items/weapon_pickup", \
	  tag == WEAP_GUNBLADE ? 0u : FX_ITEM, name, shortName, color, 1, 1, ammo, AMMO_NONE, 0, models, sounds, nullptr, { 0, 0 } }

// Quantity and maximum of the ammunition rows come from the weapon table (GS_InitWeapons).
#define AMMO_ROW( cls, tag, flags, name, shortName, color, icon ) \
	{ "ammo_" cls, tag, IT_AMMO, flags, "models/items/ammo/ammobox/ammobox.md3", \
	  "models/items/ammo/ammobox/ammobox_icon.md3", "gfx/hud/icons/ammo/" icon, "gfx/hud/icons/ammo/" icon, \
	  "sounds/items/ammo_pickup", FX_AMMO, name, shortName, color, 0, 0, AMMO_NONE, AMMO_NONE, 0, \
	  nullptr, nullptr, nullptr, { 0, 0 } }

// Weak ammunition has no flags, model, icon or pickup sound here, but its row must still exist,
// because the row number is the inventory slot that holds the count. The suffix is joined to the
// class name, so "riotgun" gives "ammo_riotgun_weak".
#define WEAK_AMMO_ROW( cls, tag, name, shortName, color ) \
	{ "ammo_" cls "_weak", tag, IT_AMMO, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, name, shortName, color, \
	  0, 0, AMMO_NONE, AMMO_NONE, 0, nullptr, nullptr, nullptr, { 0, 0 } }

// The single icon argument yields two paths: "armor/ga" becomes "gfx/hud/icons/armor/ga" and
// "gfx/simpleitems/armor/ga".
#define PLAIN_ROW( cls, tag, type, flags, model, model2, icon, sound, fx, name, shortName, color, quantity, max, sounds ) \
	{ cls, tag, type, flags, model, model2, "gfx/hud/icons/" icon, "gfx/simpleitems/" icon, sound, fx, name, \
	  shortName, color, quantity, max, AMMO_NONE, AMMO_NONE, 0, nullptr, sounds, nullptr, { 0, 0 } }

// Rows must stand in tag order, because GS_FindItemByTag indexes the array directly and never
// compares the tag stored in the row. The empty first row makes tag 0 mean no item, and the empty
// last row, with its null classname, stops the searches by text. A row inserted in the middle
// would shift every later item away from its tag and inventory slot. The array is not const
// because the ammunition amounts are filled in at run time.
itemdef_t itemdefs[] = {
	{},

	WEAPON_ROW( "gunblade", WEAP_GUNBLADE, "Gunblade", "GB", "^7", "gunblade/gunblade", "gunblade", AMMO_GUNBLADE,
		"models/objects/projectile/gunblade/proj_gunbladeblast.md3", nullptr ),
	WEAPON_ROW( "machinegun", WEAP_MACHINEGUN, "Machinegun", "MG", "^9", "machinegun/machinegun", "machinegun",
		AMMO_BULLETS, nullptr, nullptr ),
	WEAPON_ROW( "riotgun", WEAP_RIOTGUN, "Riotgun", "RG", "^8", "riotgun/riotgun", "riot", AMMO_SHELLS, nullptr,
		nullptr ),
	WEAPON_ROW( "grenadelauncher", WEAP_GRENADELAUNCHER, "Grenade Launcher", "GL", "^4", "glauncher/glauncher",
		"grenade", AMMO_GRENADES,
		"models/objects/projectile/glauncher/grenadeweak.md3 models/objects/projectile/glauncher/grenadestrong.md3",
		nullptr ),
	WEAPON_ROW( "rocketlauncher", WEAP_ROCKETLAUNCHER, "Rocket Launcher", "RL", "^1", "rlauncher/rlauncher", "rocket",
		AMMO_ROCKETS,
		"models/objects/projectile/rlauncher/rocket_weak.md3 models/objects/projectile/rlauncher/rocket_strong.md3",
		"sounds/weapons/rocket_fly_weak sounds/weapons/rocket_fly_strong" ),
	WEAPON_ROW( "plasmagun", WEAP_PLASMAGUN, "Plasmagun", "PG", "^2", "plasmagun/plasmagun", "plasma", AMMO_PLASMA,
		"models/objects/projectile/plasmagun/proj_plasmagun.md3 models/objects/projectile/plasmagun/proj_plasmagun.md3",
		"sounds/weapons/plasmagun_strong_fly sounds/weapons/plasmagun_weak_fly" ),
	WEAPON_ROW( "lasergun", WEAP_LASERGUN, "Lasergun", "LG", "^3", "lasergun/lasergun", "laser", AMMO_LASERS, nullptr,
		"sounds/weapons/laser_strong_hum sounds/weapons/laser_weak_hum sounds/weapons/laser_strong_quad_hum "
		"sounds/weapons/laser_weak_quad_hum sounds/weapons/laser_strong_stop sounds/weapons/laser_weak_stop" ),
	WEAPON_ROW( "electrobolt", WEAP_ELECTROBOLT, "Electrobolt", "EB", "^5", "electrobolt/electrobolt", "electro",
		AMMO_BOLTS, "models/objects/projectile/electrobolt/proj_electrobolt.md3", nullptr ),
	WEAPON_ROW( "instagun", WEAP_INSTAGUN, "Instagun", "IG", "^4", "instagun/instagun", "instagun", AMMO_INSTAS,
		nullptr, nullptr ),

	AMMO_ROW( "gunblade", AMMO_GUNBLADE, FLAGS_DROPPABLE, "Cells", "cells", "^3", "gunbladeammo" ),
	AMMO_ROW( "machinegun", AMMO_BULLETS, ITFLAG_PICKABLE, "Bullets", "bullets", "^9", "bulletsammo" ),
	AMMO_ROW( "riotgun", AMMO_SHELLS, FLAGS_DROPPABLE, "Shells", "shells", "^8", "riotammo" ),
	AMMO_ROW( "grenadelauncher", AMMO_GRENADES, FLAGS_DROPPABLE, "Grenades", "grens", "^4", "grenadeammo" ),
	AMMO_ROW( "rocketlauncher", AMMO_ROCKETS, FLAGS_DROPPABLE, "Rockets", "rockets", "^1", "rocketammo" ),
	AMMO_ROW( "plasmagun", AMMO_PLASMA, FLAGS_DROPPABLE, "Plasma", "plasma", "^2", "plasmaammo" ),
	AMMO_ROW( "lasergun", AMMO_LASERS, FLAGS_DROPPABLE, "Lasers", "lasers", "^3", "laserammo" ),
	AMMO_ROW( "electrobolt", AMMO_BOLTS, FLAGS_DROPPABLE, "Bolts", "bolts", "^5", "electroammo" ),
	AMMO_ROW( "instagun", AMMO_INSTAS, FLAGS_DROPPABLE, "Instas", "instas", "^5", "instaammo" ),

	WEAK_AMMO_ROW( "gunblade", AMMO_WEAK_GUNBLADE, "Blades", "weak blades", nullptr ),
	// The weak bullets alone are drawn like their strong kin.
	{ "ammo_machinegun_weak", AMMO_WEAK_BULLETS, IT_AMMO, 0, "models/items/ammo/ammobox/ammobox.md3",
	  "models/items/ammo/ammobox/ammobox_icon.md3", "gfx/hud/icons/ammo/bulletsammo", "gfx/hud/icons/ammo/bulletsammo",
	  "sounds/items/ammo_pickup", FX_AMMO, "Strong bullets", "11mm", "^9", 0, 0, AMMO_NONE, AMMO_NONE, 0, nullptr,
	  nullptr, nullptr, { 0, 0 } },
	WEAK_AMMO_ROW( "riotgun", AMMO_WEAK_SHELLS, "Weak Shells", "weak shells", nullptr ),
	WEAK_AMMO_ROW( "grenadelauncher", AMMO_WEAK_GRENADES, "Weak Grenades", "weak grens", nullptr ),
	WEAK_AMMO_ROW( "rocketlauncher", AMMO_WEAK_ROCKETS, "Weak Rockets", "weak rox", nullptr ),
	WEAK_AMMO_ROW( "plasmagun", AMMO_WEAK_PLASMA, "Weak Plasma", "weak plasma", nullptr ),
	WEAK_AMMO_ROW( "lasergun", AMMO_WEAK_LASERS, "Weak Lasers", "weak lasers", nullptr ),
	WEAK_AMMO_ROW( "electrobolt", AMMO_WEAK_BOLTS, "Weak Bolts", "weak bolts", nullptr ),
	WEAK_AMMO_ROW( "instagun", AMMO_WEAK_INSTAS, "Weak Instas", "weak instas", nullptr ),

	PLAIN_ROW( "item_armor_ga", ARMOR_GA, IT_ARMOR, ITFLAG_PICKABLE, "models/items/armor/ga/ga.md3", nullptr,
		"armor/ga", "sounds/items/armor_green", FX_ITEM, "Green Armor", "GA", "^2", 50, 100, nullptr ),
	PLAIN_ROW( "item_armor_ya", ARMOR_YA, IT_ARMOR, ITFLAG_PICKABLE, "models/items/armor/ya/ya.md3", nullptr,
		"armor/ya", "sounds/items/armor_yellow", FX_ITEM, "Yellow Armor", "YA", "^3", 75, 125, nullptr ),
	PLAIN_ROW( "item_armor_ra", ARMOR_RA, IT_ARMOR, ITFLAG_PICKABLE, "models/items/armor/ra/ra.md3", nullptr,
		"armor/ra", "sounds/items/armor_red", FX_ITEM, "Red Armor", "RA", "^1", 100, 150, nullptr ),
	PLAIN_ROW( "item_armor_shard", ARMOR_SHARD, IT_ARMOR, ITFLAG_PICKABLE, "models/items/armor/shard/shard.md3",
		nullptr, "armor/shard", "sounds/items/armor_shard", FX_ITEM, "Armor Shard", "shard", "^2", 5, 200, nullptr ),

	PLAIN_ROW( "item_health_small", HEALTH_SMALL, IT_HEALTH, ITFLAG_PICKABLE,
		"models/items/health/small/small_health.md3", nullptr, "health/5", "sounds/items/health_5",
		EF_ROTATE_AND_BOB, "5 Health", "5H", "^2", 5, 0, nullptr ),
	PLAIN_ROW( "item_health_medium", HEALTH_MEDIUM, IT_HEALTH, ITFLAG_PICKABLE,
		"models/items/health/medium/medium_health.md3", nullptr, "health/25", "sounds/items/health_25",
		EF_ROTATE_AND_BOB, "25 Health", "25H", "^3", 25, 100, nullptr ),
	PLAIN_ROW( "item_health_large", HEALTH_LARGE, IT_HEALTH, ITFLAG_PICKABLE,
		"models/items/health/large/large_health.md3", nullptr, "health/50", "sounds/items/health_50",
		EF_ROTATE_AND_BOB, "50 Health", "50H", "^8", 50, 100, nullptr ),
	PLAIN_ROW( "item_health_mega", HEALTH_MEGA, IT_HEALTH, ITFLAG_PICKABLE,
		"models/items/health/mega/mega_health.md3", nullptr, "health/100", "sounds/items/megahealth",
		EF_ROTATE_AND_BOB, "Mega Health", "MH", "^6", 100, 200, nullptr ),
	PLAIN_ROW( "item_health_ultra", HEALTH_ULTRA, IT_HEALTH, ITFLAG_PICKABLE,
		"models/items/health/ultra/ultra_health.md3", nullptr, "health/100ultra", "sounds/items/megahealth",
		EF_ROTATE_AND_BOB, "Ultra Health", "UH", "^5", 100, 200, nullptr ),

	PLAIN_ROW( "item_quad", POWERUP_QUAD, IT_POWERUP, FLAGS_DROPPABLE, "models/powerups/instant/quad.md3",
		"models/powerups/instant/quad_light.md3", "powerup/quad", "sounds/items/quad_pickup", FX_ITEM,
		"Quad Damage", "QUAD", nullptr, 30, 0, "sounds/items/quad_fire sounds/items/quad_spawn" ),
	PLAIN_ROW( "item_ardshell", POWERUP_SHELL, IT_POWERUP, FLAGS_DROPPABLE, "models/powerups/instant/ardshell_belt.md3",
		"models/powerups/instant/ardshell_sphere.md3", "powerup/ardshell", "sounds/items/shell_pickup", FX_ITEM,
		"ArdShell", "Shell", nullptr, 30, 0, "sounds/items/shell_spawn" ),
	PLAIN_ROW( "item_regen", POWERUP_REGEN, IT_POWERUP, FLAGS_DROPPABLE, "models/powerups/instant/regen.md3", nullptr,
		"powerup/regen", "sounds/items/regen_pickup", FX_ITEM, "Regeneration", "Regen", nullptr, 30, 0,
		"sounds/items/regen_spawn" ),

	PLAIN_ROW( "item_ammopack_weak", AMMO_PACK_WEAK, IT_AMMO, ITFLAG_PICKABLE, "models/items/ammo/pack/pack.md3",
		nullptr, "ammo/pack", "sounds/items/ammo_pickup", FX_ITEM, "Ammo Pack Weak", "weakpack", nullptr, 1, 0,
		nullptr ),
	PLAIN_ROW( "item_ammopack_strong", AMMO_PACK_STRONG, IT_AMMO, ITFLAG_PICKABLE, "models/items/ammo/pack/pack.md3",
		nullptr, "ammo/pack", "sounds/items/ammo_pickup", FX_ITEM, "Ammo Pack Strong", "strongpack", nullptr, 1, 0,
		nullptr ),
	PLAIN_ROW( "item_ammopack", AMMO_PACK, IT_AMMO, ITFLAG_PICKABLE, "models/items/ammo/pack/pack.md3", nullptr,
		"ammo/pack", "sounds/items/ammo_pickup", FX_ITEM, "Ammo Pack", "pack", nullptr, 1, 0, nullptr ),

	{},
};
// This catches a missing or extra row, 44 entries being expected with both empty ones, but not two
// rows that have changed places. Order has to be checked by hand against the tag enumerations.
static_assert( sizeof( itemdefs ) / sizeof( itemdefs[0] ) == GS_MAX_ITEM_TAGS + 1, "rows 1..42 and an end row" );

// Returns null for tag 0, for negative tags and for anything past the last real row, so callers
// can pass a number taken from text. The end row is out of reach too: 42 is the highest tag that
// gives an item.
const itemdef_t *GS_FindItemByTag( int tag ) {
	if( tag <= 0 || tag >= GS_MAX_ITEM_TAGS )
		return nullptr;
	return &itemdefs[tag];
}

// Compares without regard to case and returns null for a null or unknown classname.
const itemdef_t *GS_FindItemByClassname( const char *classname ) {
	if( !classname )
		return nullptr;
	// The search starts at row 1 because row 0 has a null classname too and would end the loop at
	// once.
	for( const itemdef_t *it = &itemdefs[1]; it->classname; it++ ) {
		if( !strcasecmp( classname, it->classname ) )
			return it;
	}
	return nullptr;
}

// Accepts the full or the short name in any case, so "Rocket Launcher" and "rl" both give row 5.
// If two rows shared a name, the one with the lower tag would win.
const itemdef_t *GS_FindItemByName( const char *name ) {
	if( !name )
		return nullptr;
	for( const itemdef_t *it = &itemdefs[1]; it->classname; it++ ) {
		// Both names go to strcasecmp unchecked, so every row that has a classname needs a name
		// and a short name as well.
		if( !strcasecmp( name, it->name ) || !strcasecmp( name, it->shortName ) )
			return it;
	}
	return nullptr;
}

// A tag in decimal when the text is digits only, else a name; a number too long for any tag
// names no item rather than wrapping onto one.
static const itemdef_t *GS_ItemForText( const char *string ) {
	// "14" is built up as 1, then 14, and gives the rockets. An empty string would leave 0 and so
	// give no item.
	int tag = 0;
	for( const char *p = string; *p; p++ ) {
		// One character that is not a digit sends the whole text to the name search, even after
		// leading digits. "5 Health" turns into a name at its space instead of selecting tag 5.
		if( *p < '0' || *p > '9' )
			return GS_FindItemByName( string );
		// Once the value has reached GS_MAX_ITEM_TAGS it is left alone, so it never exceeds 429
		// and cannot overflow. The loop still runs on, because a later letter can turn the text
		// into a name.
		if( tag < GS_MAX_ITEM_TAGS )
			tag = tag * 10 + ( *p - '0' );
	}
	return GS_FindItemByTag( tag );
}

// A mode whose ammoPerShot is 0 passes even with an empty ammunition slot.
static bool GS_HoldsShot( const player_state_t *playerState, int ammoTag, const firedef_t *firedef ) {
	return playerState->inventory[ammoTag] >= firedef->ammoPerShot;
}

// Decides whether the player may switch to a weapon, and returns that weapon or null.
// GS_Cmd_UseItem has already checked that the weapon is held and usable.
static const itemdef_t *GS_UsableWeapon( const player_state_t *playerState, const itemdef_t *item ) {
	if( !( playerState->pmove.stats[PM_STAT_FEATURES] & PMFEAT_WEAPONSWITCH ) )
		return nullptr;
	// A weapon that is already pending counts as refused, so choosing it again does nothing and
	// the stepping loop passes over it.
	if( item->tag == playerState->stats[STAT_PENDING_WEAPON] )
		return nullptr;
	// A weapon that lacks either ammunition tag is not subject to the ammunition test and can be
	// selected at any time.
	if( !item->ammoTag || !item->weakAmmoTag )
		return item;
	// The tag indexes the weapon definitions next, so it has to lie in 0..9.
	if( item->tag < 0 || item->tag >= WEAP_TOTAL )
		return nullptr;
	const weapondef_t *weapondef = GS_GetWeaponDef( item->tag );
	// Enough ammunition for one shot in either mode is sufficient; the strong mode is looked at
	// only when the weak one cannot fire.
	if( GS_HoldsShot( playerState, item->weakAmmoTag, &weapondef->firedefWeak ) )
		return item;
	if( GS_HoldsShot( playerState, item->ammoTag, &weapondef->firedef ) )
		return item;
	return nullptr;
}

// Turns a tag number or a name into an item that the player may use now, or null. It only reads
// the player state, so acting on the result is left to the caller. GS_Cmd_UseWeaponStep_f also
// tests each of its candidates through here.
const itemdef_t *GS_Cmd_UseItem( player_state_t *playerState, const char *string, int typeMask ) {
	assert( playerState );
	if( playerState->pmove.pm_type != PM_NORMAL || !string || !string[0] )
		return nullptr;

	const itemdef_t *item = GS_ItemForText( string );
	// A typeMask of 0 accepts every type; otherwise one shared bit is enough.
	if( !item || ( typeMask && !( item->type & typeMask ) ) )
		return nullptr;

	if( !playerState->inventory[item->tag] ) {
		// Weapons fail silently, since stepping through them probes one slot after another and
		// would print a line for each weapon not held.
		if( gs.module == GS_MODULE_CGAME && !( item->type & IT_WEAPON ) )
			module_Printf( "Item %s is not in inventory\n", item->name );
		return nullptr;
	}
	if( !( item->flags & ITFLAG_USABLE ) )
		return nullptr;

	if( item->type & IT_WEAPON )
		return GS_UsableWeapon( playerState, item );
	if( item->type & ( IT_AMMO | IT_HEALTH | IT_POWERUP ) )
		return item;
	return nullptr;
}

// Walks the weapon tags as a ring of 0..9 from the current weapon and returns the first one that
// GS_Cmd_UseItem accepts. With weapon 5 pending, a forward step tries 6, 7, 8, 9, 0 and 1, so a
// player with only a usable gunblade besides gets row 1. Null means that there is no other weapon
// to change to.
const itemdef_t *GS_Cmd_UseWeaponStep_f( player_state_t *playerState, int step, int predictedWeapon ) {
	assert( playerState );
	if( playerState->pmove.pm_type != PM_NORMAL )
		return nullptr;
	if( !( playerState->pmove.stats[PM_STAT_FEATURES] & PMFEAT_WEAPONSWITCH ) )
		return nullptr;
	// The loop ends only on meeting its start again, which needs steps of one. A step of 3 from 5
	// would visit 8, 0, 3, 6, 9 and 0 and never return to 5.
	if( step != -1 )
		step = 1;

	const int pending = playerState->stats[STAT_PENDING_WEAPON];
	// A predicted weapon that differs from the pending one takes precedence, so repeated steps
	// continue from the predicted choice. The clamp that follows keeps the start inside the ring;
	// a start outside 0..9 would never be met again.
	int start = ( predictedWeapon && predictedWeapon != pending ) ? predictedWeapon : pending;
	if( start < WEAP_NONE )
		start = WEAP_NONE;
	else if( start > WEAP_TOTAL - 1 )
		start = WEAP_TOTAL - 1;

	for( int weapon = start;; ) {
		weapon += step;
		if( weapon >= WEAP_TOTAL )
			weapon = WEAP_NONE;
		else if( weapon < WEAP_NONE )
			weapon = WEAP_TOTAL - 1;
		// The start itself is never offered. This test comes before the lookup, so a full circle
		// ends in null.
		if( weapon == start )
			return nullptr;
		char number[16];
		// GS_Cmd_UseItem takes text, and digits select by tag. "0" finds no item, so WEAP_NONE is
		// passed over without a special case.
		Q_snprintfz( number, sizeof( number ), "%i", weapon );
		if( const itemdef_t *item = GS_Cmd_UseItem( playerState, number, IT_WEAPON ) )
			return item;
	}
}

const itemdef_t *GS_Cmd_NextWeapon_f( player_state_t *playerState, int predictedWeapon ) {
	return GS_Cmd_UseWeaponStep_f( playerState, 1, predictedWeapon );
}

const itemdef_t *GS_Cmd_PrevWeapon_f( player_state_t *playerState, int predictedWeapon ) {
	return GS_Cmd_UseWeaponStep_f( playerState, -1, predictedWeapon );
}

// Picks the armor colour that a count stands for, using the maxima in the table as limits. With
// 100 for green and 125 for yellow, a count of 100 is green, 101 yellow and 126 red. The larger
// limit must be tested first, or a count of 126 would stop at yellow. Changing inventoryMax in
// those rows moves these limits too.
int GS_Armor_TagForCount( float armorcount ) {
	const int count = GS_RoundedHealth( armorcount );
	if( count > itemdefs[ARMOR_YA].inventoryMax )
		return ARMOR_RA;
	if( count > itemdefs[ARMOR_GA].inventoryMax )
		return ARMOR_YA;
	// The count is already rounded, so a remnant that rounds to 0 shows no armor.
	if( count )
		return ARMOR_GA;
	return ARMOR_NONE;
}

// Works for any item tag, not just armor. A tag without an item, ARMOR_NONE included, gives 255
// and not 0.
int GS_Armor_MaxCountForTag( int armortag ) {
	const itemdef_t *item = GS_FindItemByTag( armortag );
	return item ? item->inventoryMax : 255;
}

// Gives the amount that one pickup is worth, such as 5 for a shard, whose maximum is 200. A tag
// without an item is worth 0.
int GS_Armor_PickupCountForTag( int armortag ) {
	const itemdef_t *item = GS_FindItemByTag( armortag );
	return item ? item->quantity : 0;
}
