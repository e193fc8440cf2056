// The item table: lookups by tag, class name and name, the use-item and weapon-step handlers,
// the ammunition rows filled from the weapon table, and the armour rules.
#include <gtest/gtest.h>

#include "gameshared/gamedefs/gs_weapons.h"
#include "support/fake_movement_host.h"

namespace {

// Pins down the shared item table and the functions that read it. The lookups return a row or
// null, and the use-item handlers build on them, adding checks on the player's inventory,
// features, movement type and pending weapon. Ammunition quantities are checked only after
// GS_InitWeapons has run. The use-item tests share a fixture that holds a live host and one player
// state, which they alter step by step, so the order of lines inside a test matters. The armour
// tests need neither and call plain functions of a count or a tag.
TEST( GsItems, EveryRowCarriesItsOwnTagAndTheTableEndsAfterTheAmmoPack ) {
	for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
		// This has to abort the test on failure, because the next line streams the class name and
		// compares the row's tag.
		ASSERT_NE( itemdefs[tag].classname, nullptr ) << tag;
		EXPECT_EQ( itemdefs[tag].tag, tag ) << itemdefs[tag].classname;
	}
	EXPECT_EQ( itemdefs[0].classname, nullptr );
	// Reading this index requires one more row than there are tags: the empty row after the last
	// item.
	EXPECT_EQ( itemdefs[GS_MAX_ITEM_TAGS].classname, nullptr );
}

TEST( GsItems, FindsItemsByTagOnlyInsideTheTable ) {
	struct Case { int tag; const char *classname; };
	// Tags 1 and 42 are the ends of the table, with 0 and 43 just outside. The negative tag guards
	// against indexing in front of the array.
	const Case cases[] = {
		{ 0, nullptr }, { -1, nullptr }, { 43, nullptr }, { 64, nullptr },
		{ 1, "weapon_gunblade" }, { 20, "ammo_machinegun_weak" }, { 31, "item_armor_shard" }, { 42, "item_ammopack" },
	};
	for( const Case &c : cases ) {
		const itemdef_t *item = GS_FindItemByTag( c.tag );
		// EXPECT_STREQ treats two null pointers as equal and null against text as a failure, so
		// found and missing rows share one check.
		EXPECT_STREQ( item ? item->classname : nullptr, c.classname ) << c.tag;
	}
}

TEST( GsItems, FindsItemsByClassnameOrNameIgnoringCase ) {
	struct Case { const char *text; bool byName; int tag; };
	// An expected tag of 0 means nothing is found. A name lookup accepts both the short and the
	// long form, GB and Gunblade, but partial text such as Gun must fail in either lookup.
	const Case cases[] = {
		{ "WEAPON_GUNBLADE", false, WEAP_GUNBLADE },
		{ "item_Armor_RA", false, ARMOR_RA },
		{ "ammo_instagun_weak", false, AMMO_WEAK_INSTAS },
		{ "Gunblade", false, 0 },           // a name is no class name
		{ "weapon_", false, 0 },
		{ "", false, 0 },
		{ "GB", true, WEAP_GUNBLADE },
		{ "gb", true, WEAP_GUNBLADE },
		{ "Gunblade", true, WEAP_GUNBLADE },
		{ "rocket launcher", true, WEAP_ROCKETLAUNCHER },
		{ "weak rox", true, AMMO_WEAK_ROCKETS },
		{ "11mm", true, AMMO_WEAK_BULLETS },
		{ "Mega Health", true, HEALTH_MEGA },
		{ "weapon_gunblade", true, 0 },     // a class name is no name
		{ "Gun", true, 0 },
	};
	for( const Case &c : cases ) {
		const itemdef_t *item = c.byName ? GS_FindItemByName( c.text ) : GS_FindItemByClassname( c.text );
		EXPECT_EQ( item ? item->tag : 0, c.tag ) << c.text << ( c.byName ? " by name" : " by class name" );
	}
	EXPECT_EQ( GS_FindItemByName( nullptr ), nullptr );
	EXPECT_EQ( GS_FindItemByClassname( nullptr ), nullptr );
}

TEST( GsItems, InitWeaponsFillsTheStrongAmmoRowsAndLeavesTheWeakOnesEmpty ) {
	// Must come before the quantity checks, since it is the call that fills the strong ammunition
	// rows.
	GS_InitWeapons();
	struct Case { int tag, quantity, max; };
	const Case cases[] = {
		{ AMMO_GUNBLADE, 2, 10 }, { AMMO_BULLETS, 50, 100 }, { AMMO_SHELLS, 10, 20 }, { AMMO_GRENADES, 10, 20 },
		{ AMMO_ROCKETS, 10, 20 }, { AMMO_PLASMA, 75, 150 }, { AMMO_LASERS, 75, 150 }, { AMMO_BOLTS, 5, 10 },
		{ AMMO_INSTAS, 5, 5 },
	};
	for( const Case &c : cases ) {
		EXPECT_EQ( GS_FindItemByTag( c.tag )->quantity, c.quantity ) << c.tag;
		EXPECT_EQ( GS_FindItemByTag( c.tag )->inventoryMax, c.max ) << c.tag;
	}
	for( int tag = AMMO_WEAK_GUNBLADE; tag <= AMMO_WEAK_INSTAS; tag++ ) {
		EXPECT_EQ( GS_FindItemByTag( tag )->quantity, 0 ) << tag;
		EXPECT_EQ( GS_FindItemByTag( tag )->inventoryMax, 0 ) << tag;
	}
	// the weapon rows name their strong ammunition and no weak one
	for( int weapon = WEAP_GUNBLADE; weapon < WEAP_TOTAL; weapon++ ) {
		// Strong ammunition tags follow the weapon tags at a fixed distance: the gunblade is 1 and
		// its ammunition 10, the lasergun 7 and its ammunition 16.
		EXPECT_EQ( GS_FindItemByTag( weapon )->ammoTag, 9 + weapon );
		EXPECT_EQ( GS_FindItemByTag( weapon )->weakAmmoTag, 0 );
	}
}

class GsUseItem : public ::testing::Test {
protected:
	GsUseItem() {
		memset( &ps, 0, sizeof( ps ) );
		ps.pmove.pm_type = PM_NORMAL;
		ps.pmove.stats[PM_STAT_FEATURES] = PMFEAT_DEFAULT;
		// Current and pending weapon start out the same. The handlers compare against the pending
		// one, which is why the tests change only that.
		ps.stats[STAT_WEAPON] = ps.stats[STAT_PENDING_WEAPON] = WEAP_GUNBLADE;
		ps.inventory[WEAP_GUNBLADE] = 1;
		ps.inventory[WEAP_LASERGUN] = 1;
		// The bullets and the shard are held on purpose, so that refusing them shows they are
		// unusable and not merely missing.
		ps.inventory[AMMO_BULLETS] = 50;
		ps.inventory[ARMOR_SHARD] = 1;
	}
	// Turns a refusal into 0, which cannot be mistaken for an item because row 0 of the table is
	// empty.
	int Use( const char *text, int mask = 0 ) {
		const itemdef_t *item = GS_Cmd_UseItem( &ps, text, mask );
		return item ? item->tag : 0;
	}
	testsupport::FakeMovementHost host;
	player_state_t ps;
};

TEST_F( GsUseItem, ReturnsAHeldWeaponByNumberOrNameUnlessItIsPending ) {
	EXPECT_EQ( Use( "7" ), WEAP_LASERGUN );
	EXPECT_EQ( Use( "Lasergun" ), WEAP_LASERGUN );
	EXPECT_EQ( Use( "lg", IT_WEAPON ), WEAP_LASERGUN );
	EXPECT_EQ( Use( "007" ), WEAP_LASERGUN );
	// The mask limits the item types accepted: the lasergun is held and usable, but it is not
	// ammunition.
	EXPECT_EQ( Use( "7", IT_AMMO ), 0 );
	EXPECT_EQ( Use( "1" ), 0 );                  // the gunblade is already pending
	ps.stats[STAT_PENDING_WEAPON] = WEAP_LASERGUN;
	EXPECT_EQ( Use( "7" ), 0 );
	EXPECT_EQ( Use( "1" ), WEAP_GUNBLADE );
}

TEST_F( GsUseItem, RefusesWhatThePlayerCannotUseNow ) {
	struct Case { const char *what; const char *text; };
	// 4294967303 is 2^32 + 7. Cut to 32 bits it would become 7, the lasergun the player holds, so
	// a parser that wraps would wrongly return a weapon.
	const Case plain[] = {
		{ "empty text", "" },
		{ "no item of that name", "bfg" },
		{ "tag 0", "0" },
		{ "a number past every tag", "4294967303" },
		{ "weapon not held", "Rocket Launcher" },
		{ "ammunition is not usable", "Bullets" },
		{ "armour is not usable", "shard" },
	};
	for( const Case &c : plain )
		EXPECT_EQ( Use( c.text ), 0 ) << c.what;
	EXPECT_EQ( GS_Cmd_UseItem( &ps, nullptr, 0 ), nullptr );

	ps.pmove.stats[PM_STAT_FEATURES] &= ~PMFEAT_WEAPONSWITCH;
	EXPECT_EQ( Use( "7" ), 0 ) << "weapon switch not allowed";
	// The features are restored first, so that the next refusal can come only from the movement
	// type.
	ps.pmove.stats[PM_STAT_FEATURES] = PMFEAT_DEFAULT;
	ps.pmove.pm_type = PM_SPECTATOR;
	EXPECT_EQ( Use( "7" ), 0 ) << "not a normal player";
	EXPECT_TRUE( host.prints.empty() ) << "the game module prints nothing";
}

TEST_F( GsUseItem, OnlyTheClientGameSaysThatAnItemIsMissing ) {
	// gs is global state read by the shared code, not part of the fixture. The module set here
	// decides whether a refusal is reported.
	gs.module = GS_MODULE_CGAME;
	EXPECT_EQ( Use( "Quad Damage" ), 0 );
	EXPECT_EQ( Use( "Rocket Launcher" ), 0 );    // weapons fail silently
	ASSERT_EQ( host.prints.size(), 1u );
	EXPECT_EQ( host.prints[0], "Item Quad Damage is not in inventory\n" );
}

TEST_F( GsUseItem, WeaponStepWrapsAndSkipsWhatCannotBeUsed ) {
	ps.inventory[WEAP_LASERGUN] = 0;
	ps.inventory[WEAP_MACHINEGUN] = 1;
	ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	ps.stats[STAT_PENDING_WEAPON] = WEAP_MACHINEGUN;
	struct Case { const char *what; int pending, predicted, step, expected; };
	// Only the gunblade, machinegun and rocket launcher are held. Stepping back from the gunblade,
	// 1, passes 0, wraps to 9 and goes down past the empty lasergun slot to the rocket launcher. A
	// predicted start of 40 is pulled back into range, and the next step wraps through 0 to the
	// gunblade.
	const Case cases[] = {
		{ "next from the pending weapon", WEAP_MACHINEGUN, 0, 1, WEAP_ROCKETLAUNCHER },
		{ "previous from the pending weapon", WEAP_MACHINEGUN, 0, -1, WEAP_GUNBLADE },
		{ "previous wraps below 0 to 9", WEAP_GUNBLADE, 0, -1, WEAP_ROCKETLAUNCHER },
		{ "next wraps from 9 through 0", WEAP_INSTAGUN, 0, 1, WEAP_GUNBLADE },
		{ "an odd step counts as 1", WEAP_MACHINEGUN, 0, 3, WEAP_ROCKETLAUNCHER },
		{ "a predicted weapon starts the step", WEAP_MACHINEGUN, WEAP_ROCKETLAUNCHER, 1, WEAP_GUNBLADE },
		{ "a prediction equal to the pending weapon", WEAP_MACHINEGUN, WEAP_MACHINEGUN, -1, WEAP_GUNBLADE },
		{ "a start out of range is clamped", WEAP_MACHINEGUN, 40, 1, WEAP_GUNBLADE },
	};
	for( const Case &c : cases ) {
		// The pending weapon is set afresh for each case. A predicted value of 0 means there is no
		// prediction and the step starts from this one.
		ps.stats[STAT_PENDING_WEAPON] = (int16_t)c.pending;
		const itemdef_t *item = GS_Cmd_UseWeaponStep_f( &ps, c.step, c.predicted );
		EXPECT_EQ( item ? item->tag : 0, c.expected ) << c.what;
	}
	ps.stats[STAT_PENDING_WEAPON] = WEAP_MACHINEGUN;
	EXPECT_EQ( GS_Cmd_NextWeapon_f( &ps, 0 )->tag, WEAP_ROCKETLAUNCHER );
	EXPECT_EQ( GS_Cmd_PrevWeapon_f( &ps, 0 )->tag, WEAP_GUNBLADE );

	// with only the pending weapon held, one full round finds nothing
	ps.inventory[WEAP_GUNBLADE] = ps.inventory[WEAP_ROCKETLAUNCHER] = 0;
	// The machinegun is still held, but the search does not offer the weapon it started from, so
	// the result is null.
	EXPECT_EQ( GS_Cmd_NextWeapon_f( &ps, 0 ), nullptr );
	// Giving the rocket launcher back leaves a valid target, so the null below is due to the
	// missing switch feature alone.
	ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	ps.pmove.stats[PM_STAT_FEATURES] &= ~PMFEAT_WEAPONSWITCH;
	EXPECT_EQ( GS_Cmd_NextWeapon_f( &ps, 0 ), nullptr );
}

TEST( GsArmor, CountsRoundToTheirArmourTag ) {
	struct Case { float count; int tag; };
	// Counts are rounded before they meet the limits 100 and 125: 100.4 becomes 100 and stays GA,
	// 100.5 becomes 101 and is YA. The 0.4 case would round to 0 yet is still GA, so having no
	// armour is not decided on the rounded count.
	const Case cases[] = {
		{ 0, ARMOR_NONE }, { 0.4f, ARMOR_GA }, { 1, ARMOR_GA }, { 100, ARMOR_GA }, { 100.4f, ARMOR_GA },
		{ 100.5f, ARMOR_YA }, { 100.6f, ARMOR_YA }, { 125, ARMOR_YA }, { 125.6f, ARMOR_RA }, { 126, ARMOR_RA },
		{ 1000, ARMOR_RA },
	};
	for( const Case &c : cases )
		EXPECT_EQ( GS_Armor_TagForCount( c.count ), c.tag ) << c.count;
}

TEST( GsArmor, CapsAndPickupsComeFromTheRowsOrDefaults ) {
	EXPECT_EQ( GS_Armor_MaxCountForTag( ARMOR_SHARD ), 200 );
	EXPECT_EQ( GS_Armor_MaxCountForTag( ARMOR_GA ), 100 );
	// Tags without an armour row fall back to a cap of 255 but to a pickup of 0, so the two
	// defaults must not be swapped.
	EXPECT_EQ( GS_Armor_MaxCountForTag( 0 ), 255 );
	EXPECT_EQ( GS_Armor_MaxCountForTag( 99 ), 255 );
	EXPECT_EQ( GS_Armor_PickupCountForTag( ARMOR_YA ), 75 );
	EXPECT_EQ( GS_Armor_PickupCountForTag( ARMOR_SHARD ), 5 );
	EXPECT_EQ( GS_Armor_PickupCountForTag( -1 ), 0 );
}

}  // namespace
