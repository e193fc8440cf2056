// The weapon table and the ammunition rules that pick a fire mode and a weapon.
#include <gtest/gtest.h>

#include "gameshared/gamedefs/gs_weapons.h"

namespace {

// Checks the weapon table and the functions that read a player's inventory against it. The first
// two tests take rows from GS_GetWeaponDef and compare them with fixed values. The later ones
// build a player_state_t with PlayerHolding, whose single inventory array holds both weapons and
// ammunition by tag, and pass it to the functions that choose a fire mode, test for a shot and
// pick a weapon. Each test builds its own state, so their order does not matter.
TEST( GsWeapons, RowsAreIndexedByWeaponNumberWithAStrongAndAWeakMode ) {
	for( int weapon = WEAP_NONE; weapon < WEAP_TOTAL; weapon++ ) {
		const weapondef_t *def = GS_GetWeaponDef( weapon );
		EXPECT_EQ( def->tag, weapon );
		EXPECT_EQ( def->firedef.fireMode, FIRE_MODE_STRONG ) << def->name;
		EXPECT_EQ( def->firedefWeak.fireMode, FIRE_MODE_WEAK ) << def->name;
		EXPECT_EQ( def->firedef.activationTime, 50 ) << def->name;
		EXPECT_EQ( def->firedefWeak.dropTime, 50 ) << def->name;
		if( weapon != WEAP_NONE ) {
			// Both ammunition series must run in the same order as the weapons. The - 1 makes
			// weapon number 1 land on the first tag of each series. WEAP_NONE is skipped because
			// it has no ammunition of its own to match.
			EXPECT_EQ( def->firedef.ammoTag, AMMO_GUNBLADE - 1 + weapon ) << def->name;
			EXPECT_EQ( def->firedefWeak.ammoTag, AMMO_WEAK_GUNBLADE - 1 + weapon ) << def->name;
		}
		// Tested in both directions: the lasergun's strong mode must have the flag set, and every
		// other row's strong mode must have it clear.
		EXPECT_EQ( def->firedef.smoothRefire != 0, weapon == WEAP_LASERGUN ) << def->name;
	}
	EXPECT_STREQ( GS_GetWeaponDef( WEAP_NONE )->name, "no weapon" );
	EXPECT_STREQ( GS_GetWeaponDef( WEAP_GRENADELAUNCHER )->name, "Grenade Launcher" );
}

TEST( GsWeapons, ValuesThatStandOutAreStoredAsTheyAre ) {
	const firedef_t &rgStrong = GS_GetWeaponDef( WEAP_RIOTGUN )->firedef;
	EXPECT_EQ( rgStrong.projectileCount, 25 );
	EXPECT_FLOAT_EQ( rgStrong.damage, 3.6f );
	const firedef_t &blade = GS_GetWeaponDef( WEAP_GUNBLADE )->firedefWeak;
	// A shot that costs nothing agrees with the ammo check below, where a gunblade with no cells
	// still passes.
	EXPECT_EQ( blade.ammoPerShot, 0 );
	EXPECT_EQ( blade.projectileCount, 0 );
	EXPECT_EQ( blade.timeout, 64 );
	EXPECT_EQ( blade.refireTime, 800 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_ELECTROBOLT )->firedef.timeout, 900 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_ELECTROBOLT )->firedefWeak.timeout, 1024 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_ELECTROBOLT )->firedefWeak.speed, 6000 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_INSTAGUN )->firedefWeak.ammoMax, 15 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_INSTAGUN )->firedef.ammoMax, 5 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_PLASMAGUN )->firedefWeak.spread, 90 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_PLASMAGUN )->firedef.spread, 0 );
	EXPECT_FLOAT_EQ( GS_GetWeaponDef( WEAP_INSTAGUN )->firedef.selfDamage, 0.1f );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_ROCKETLAUNCHER )->firedef.refireTime, 850 );
	EXPECT_EQ( GS_GetWeaponDef( WEAP_MACHINEGUN )->firedef.weaponPickup, 50 );
}

// One inventory entry: tag is the index into ps.inventory, a WEAP_ or an AMMO_ value, and count is
// what is stored there.
struct Inventory {
	int tag, count;
};

// Clears the whole state first, so items that are not listed count as zero. If a tag is listed
// twice, the later count overwrites the earlier one.
player_state_t PlayerHolding( std::initializer_list<Inventory> items ) {
	player_state_t ps;
	memset( &ps, 0, sizeof( ps ) );
	for( const Inventory &i : items )
		ps.inventory[i.tag] = i.count;
	return ps;
}

TEST( GsWeapons, StrongAmmunitionChoosesTheStrongMode ) {
	player_state_t ps = PlayerHolding( { { WEAP_ROCKETLAUNCHER, 1 }, { AMMO_WEAK_ROCKETS, 5 } } );
	EXPECT_EQ( GS_FiredefForPlayerState( &ps, WEAP_ROCKETLAUNCHER )->fireMode, FIRE_MODE_WEAK );
	// One strong rocket switches the mode although five weak ones remain, so the presence of
	// strong ammunition decides and not the larger count.
	ps.inventory[AMMO_ROCKETS] = 1;
	EXPECT_EQ( GS_FiredefForPlayerState( &ps, WEAP_ROCKETLAUNCHER )->fireMode, FIRE_MODE_STRONG );
	// Compares addresses, so the function must return a pointer into the table itself and not to
	// an equal copy.
	EXPECT_EQ( GS_FiredefForPlayerState( &ps, WEAP_NONE ), &GS_GetWeaponDef( WEAP_NONE )->firedef );
}

TEST( GsWeapons, AmmoCheckNeedsTheWeaponAndAShotOfTheModeInUse ) {
	struct Case { const char *what; player_state_t ps; int weapon; bool ok; };
	// Passing takes the weapon itself and one shot of either kind: 50 bullets without the
	// machinegun fail, while the gun with a single weak bullet passes.
	const Case cases[] = {
		{ "no weapon always", PlayerHolding( {} ), WEAP_NONE, true },
		{ "the blade needs no cells", PlayerHolding( { { WEAP_GUNBLADE, 1 } } ), WEAP_GUNBLADE, true },
		{ "empty machinegun", PlayerHolding( { { WEAP_MACHINEGUN, 1 } } ), WEAP_MACHINEGUN, false },
		{ "weak bullets only", PlayerHolding( { { WEAP_MACHINEGUN, 1 }, { AMMO_WEAK_BULLETS, 1 } } ),
			WEAP_MACHINEGUN, true },
		{ "bullets without the gun", PlayerHolding( { { AMMO_BULLETS, 50 } } ), WEAP_MACHINEGUN, false },
		{ "strong bullets", PlayerHolding( { { WEAP_MACHINEGUN, 1 }, { AMMO_BULLETS, 1 } } ), WEAP_MACHINEGUN, true },
	};
	for( const Case &c : cases )
		EXPECT_EQ( GS_CheckAmmoInWeapon( &c.ps, c.weapon ), c.ok ) << c.what;
}

TEST( GsWeapons, BestWeaponPrefersHighNumbersWithStrongAmmoThenAnyWeakOne ) {
	struct Case { const char *what; player_state_t ps; int best; };
	// Strong ammunition is considered before weak: a machinegun with bullets beats an instagun
	// with weak ammunition. The gunblade is the fallback, chosen when the launcher is empty, but
	// passed over even with 5 cells when a riotgun has weak shells. Weapons held without
	// ammunition, such as the electrobolt here, are skipped.
	const Case cases[] = {
		{ "nothing held", PlayerHolding( {} ), WEAP_NONE },
		{ "gunblade and an empty launcher", PlayerHolding( { { WEAP_GUNBLADE, 1 }, { WEAP_ROCKETLAUNCHER, 1 } } ),
			WEAP_GUNBLADE },
		{ "the highest loaded weapon",
			PlayerHolding( { { WEAP_MACHINEGUN, 1 }, { AMMO_BULLETS, 9 }, { WEAP_ROCKETLAUNCHER, 1 }, { AMMO_ROCKETS, 1 },
				{ WEAP_ELECTROBOLT, 1 } } ),
			WEAP_ROCKETLAUNCHER },
		{ "strong ammo wins over a higher weak one",
			PlayerHolding( { { WEAP_MACHINEGUN, 1 }, { AMMO_BULLETS, 9 }, { WEAP_INSTAGUN, 1 }, { AMMO_WEAK_INSTAS, 1 } } ),
			WEAP_MACHINEGUN },
		{ "the gunblade is passed over for its cells",
			PlayerHolding( { { WEAP_GUNBLADE, 1 }, { AMMO_GUNBLADE, 5 }, { WEAP_RIOTGUN, 1 }, { AMMO_WEAK_SHELLS, 2 } } ),
			WEAP_RIOTGUN },
		{ "ammunition without its weapon", PlayerHolding( { { AMMO_ROCKETS, 10 } } ), WEAP_NONE },
	};
	for( const Case &c : cases )
		EXPECT_EQ( GS_SelectBestWeapon( &c.ps ), c.best ) << c.what;
}

}  // namespace
