// Items in the world: placing them on the floor, pickups within the caps of each kind, hiding
// and respawning, item teams, the mega health wait, timers, flag bases and precache lists.
#include <climits>
#include <cmath>

#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// The tests place items through the calls a map load uses, then drive them by direct calls or by
// running server frames of 50 ms. MapItem spawns an entity and hands it to SpawnItem, and
// FinishItems drops it to the floor and makes it ready. Present tells whether a player could see
// and touch the item, and Count walks the entities of one class. SetUp starts an empty level for
// each test, so nothing spawned by one test is met by another.
class ItemsTest : public MapEntitiesTest {
protected:
	void SetUp() override {
		MapEntitiesTest::SetUp();
		StartWith( "" );
	}
	// A map item as the spawn dispatcher leaves it; FinishItems places it.
	edict_t *MapItem( int tag, const vec3_t origin, const char *team = nullptr ) {
		// The class name and team are set before SpawnItem, as they would be from a map's keys.
		// The item is not on the floor yet, so checks on its place or presence have to wait for
		// FinishItems.
		edict_t *ent = G_Spawn();
		const itemdef_t *item = GS_FindItemByTag( tag );
		ent->classname = item->classname;
		ent->team = team;
		VectorCopy( origin, ent->s.origin );
		SpawnItem( ent, item );
		return ent;
	}
	void FinishItems() {
		// Teams are built first, as the finishing step must find them in place;
		// AnItemTeamShowsOneMemberAtATime checks that this pass does not link item teams.
		G_FindTeams();
		G_Items_FinishSpawningItems();
	}
	static bool Present( const edict_t *ent ) {
		// Both halves are needed: the trigger solidity lets a player touch the item, and the
		// cleared SVF_NOCLIENT lets clients see it. A hidden or waiting item fails this test.
		return ent->r.solid == SOLID_TRIGGER && !( ent->r.svflags & SVF_NOCLIENT );
	}
	int Count( const char *classname ) {
		int n = 0;
		// Find continues after the entity it is given, so starting from null and feeding back each
		// result visits each match once and ends at null.
		for( edict_t *e = nullptr; ( e = Find( classname, e ) ) != nullptr; )
			n++;
		return n;
	}
};

TEST_F( ItemsTest, ItemsLandOnTheFloorAndItemsInsideSolidAreRemoved ) {
	// An item rests with its origin 16 above the floor, so an origin at 8 puts its box 8 units
	// into it. That one must be lifted to 16, while the one inside the wall has no free place and
	// is removed.
	const vec3_t air = { -300, 0, 100 }, buried = { 0, 160, 100 }, low = { -250, 0, 8 };   // buried in the divider
	edict_t *falling = MapItem( HEALTH_SMALL, air ), *stuck = MapItem( HEALTH_SMALL, buried );
	edict_t *sunk = MapItem( HEALTH_SMALL, low );
	FinishItems();
	EXPECT_NEAR( falling->s.origin[2], 16, 0.1 ) << "dropped until its box meets the floor";
	EXPECT_TRUE( Present( falling ) );
	EXPECT_EQ( falling->s.type, ET_ITEM );
	EXPECT_FALSE( stuck->r.inuse );
	EXPECT_NE( fake.printed.find( "Warning: item_health_small (+0.000 +160.000 +100.000) spawns inside solid. Inhibited" ),
		std::string::npos ) << fake.printed;
	EXPECT_TRUE( sunk->r.inuse ) << "a box partly in the floor is lifted out from above";
	EXPECT_NEAR( sunk->s.origin[2], 16, 0.1 );
}

TEST_F( ItemsTest, HealthArmourAndAmmoPickupsKeepToTheirCaps ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *player = Player( at );
	struct HealthCase {
		const char *what;
		int tag;
		float health;
		bool taken;
		float after;
	} health[] = {
		{ "a medium health at the maximum is refused", HEALTH_MEDIUM, 100, false, 100 },
		{ "a small health may pass the maximum, up to 200", HEALTH_SMALL, 198, true, 200 },
		{ "a nearly dead player starts from a half", HEALTH_SMALL, 0.2f, true, 5.5f },
		{ "a mega health doubles a full player", HEALTH_MEGA, 100, true, 200 },
		{ "a medium health stops at the maximum", HEALTH_MEDIUM, 90, true, 100 },
	};
	std::vector<edict_t *> items;
	for( const HealthCase &c : health )
		items.push_back( MapItem( c.tag, at ) );
	FinishItems();
	for( size_t i = 0; i < items.size(); i++ ) {
		// Health is set anew for each row, so no row depends on the one before. G_PickupItem is
		// called directly, without a touch, so where the player stands and whether the item is
		// showing play no part.
		player->health = health[i].health;
		EXPECT_EQ( G_PickupItem( items[i], player ), health[i].taken ) << health[i].what;
		EXPECT_FLOAT_EQ( player->health, health[i].after ) << health[i].what;
	}
	// Index 3 is the mega health's row in the table above; moving the rows means changing this
	// index too.
	EXPECT_EQ( items[3]->r.owner, player ) << "the mega health remembers its taker";

	struct ArmorCase {
		const char *what;
		int tag;
		float armor;
		bool taken;
		float after;
	} armor[] = {
		{ "a shard adds its 5 to any armour", ARMOR_SHARD, 150, true, 155 },
		{ "a red armour at 130 gives its cap", ARMOR_RA, 130, true, 150 },
		{ "a green armour at its cap is refused", ARMOR_GA, 100, false, 100 },
		{ "a green armour adds to a little armour", ARMOR_GA, 10, true, 60 },
	};
	for( const ArmorCase &c : armor ) {
		edict_t *item = MapItem( c.tag, at );
		// These items do not go through FinishItems, so the definition is set by hand before
		// Add_Armor is called on them.
		item->item = GS_FindItemByTag( c.tag );
		player->r.client->spawnState.armor = c.armor;
		EXPECT_EQ( Add_Armor( item, player, true ), c.taken ) << c.what;
		EXPECT_FLOAT_EQ( player->r.client->spawnState.armor, c.after ) << c.what;
		// The status bar value is compared just for armour that was taken; after a refusal it may
		// still show the row before.
		if( c.taken ) {
			EXPECT_EQ( player->r.client->ps.stats[STAT_ARMOR], (int)c.after ) << c.what;
		}
	}

	const itemdef_t *rockets = GS_FindItemByTag( AMMO_ROCKETS );
	// A definition without a positive maximum counts as 255. Starting one below the cap shows that
	// 50 rockets are cut to the one that fits and still count as taken.
	const int cap = rockets->inventoryMax > 0 ? rockets->inventoryMax : 255;
	player->r.client->ps.inventory[AMMO_ROCKETS] = cap - 1;
	EXPECT_TRUE( Add_Ammo( player->r.client, rockets, 50, true ) );
	EXPECT_EQ( player->r.client->ps.inventory[AMMO_ROCKETS], cap );
	EXPECT_FALSE( Add_Ammo( player->r.client, rockets, 0, false ) ) << "a full count takes nothing";
}

TEST_F( ItemsTest, AHiddenItemComesBackAfterItsDelayWithAnEvent ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *item = MapItem( ARMOR_YA, at );
	FinishItems();
	// 2000 ms are 40 frames of 50 ms: the item must still be hidden after 39 and back after the
	// next one.
	SetRespawn( item, 2000 );
	EXPECT_FALSE( Present( item ) );
	Frames( 39 );
	EXPECT_FALSE( Present( item ) );
	Frame();
	EXPECT_TRUE( Present( item ) );
	// An entity has two event slots, and the test does not depend on which one the respawn event
	// goes into.
	EXPECT_TRUE( item->s.events[0] == EV_ITEM_RESPAWN || item->s.events[1] == EV_ITEM_RESPAWN );
	SetRespawn( item, -1 );
	EXPECT_FALSE( item->r.inuse ) << "a negative delay removes it";
}

// A script's delay past the milliseconds an int holds is held there (the items wait), one that
// is not a number is refused; before, both turned into the smallest int and removed the items.
TEST_F( ItemsTest, ScriptRespawnDelaysAreHeldInRangeAndNotANumberIsRefused ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *item = MapItem( ARMOR_YA, at );
	FinishItems();
	// The item must be one the game type lets respawn, or the checks below would say nothing about
	// the delay.
	ASSERT_TRUE( G_Gametype_CanRespawnItem( item->item ) );

	// With zero for both type and tag the call reaches this armour too. The delay is in seconds,
	// and a refused one must leave the item showing.
	G_Items_RespawnByType( 0, 0, NAN );
	EXPECT_TRUE( Present( item ) );
	EXPECT_NE( fake.printed.find( "G_Items_RespawnByType: the delay is not a number" ), std::string::npos );

	// 3e6 seconds are 3e9 ms, above the largest int of 2147483647, so the next think lies exactly
	// INT_MAX ms ahead instead of wrapping to a negative delay.
	G_Items_RespawnByType( 0, 0, 3e6f );   // about 35 days
	ASSERT_TRUE( item->r.inuse );
	EXPECT_FALSE( Present( item ) );
	EXPECT_EQ( item->nextThink, level.time + INT_MAX );

	// This is far below the smallest int once in milliseconds; holding it in range must keep its
	// sign, since a negative delay means removal.
	G_Items_RespawnByType( 0, 0, -1e12f );
	EXPECT_FALSE( item->r.inuse ) << "a negative delay removes it, as ever";
}

TEST_F( ItemsTest, ATouchedItemIsTakenOnceAndComesBackAfterTheGameTypesTime ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *item = MapItem( HEALTH_MEDIUM, at );
	FinishItems();
	edict_t *player = Player( at );
	player->health = 50;
	// This goes the whole way through the touch, unlike the cap tests: the item gives its 25,
	// hides itself and records what was taken for the client's display and for lastPickup.
	Touch( player );
	EXPECT_FLOAT_EQ( player->health, 75 );
	EXPECT_FALSE( Present( item ) );
	EXPECT_EQ( player->r.client->ps.stats[STAT_PICKUP_ITEM], HEALTH_MEDIUM );
	EXPECT_EQ( player->r.client->lastPickup, item );
	Touch( player );
	EXPECT_FLOAT_EQ( player->health, 75 ) << "a hidden item gives nothing";

	const int respawn = G_Gametype_RespawnTimeForItem( item->item );
	ASSERT_GT( respawn, 0 );
	// The frame count comes from the game type's own time, stopping one frame short; a time of
	// 2000 ms would give 2000 / 50 - 1 = 39 frames.
	Frames( respawn / (int)kFrameMsec - 1 );
	EXPECT_FALSE( Present( item ) );
	Frame();
	EXPECT_TRUE( Present( item ) );
}

TEST_F( ItemsTest, ADroppedItemWaitsASecondForItsDropper ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *player = Player( at );
	const itemdef_t *rockets = GS_FindItemByTag( AMMO_ROCKETS );
	// Dropping depends on the game type, so the test first makes sure that it allows rockets to be
	// dropped.
	ASSERT_TRUE( G_Gametype_CanDropItem( rockets, false ) );
	player->r.client->ps.inventory[AMMO_ROCKETS] = 3;
	G_DropItem( player, rockets );
	edict_t *drop = Find( rockets->classname );
	ASSERT_TRUE( drop );
	EXPECT_TRUE( drop->spawnflags & SPAWNFLAG_ITEM_DROPPED_BY_PLAYER );
	// The whole stock goes into the drop and is kept in its count, so picking it up gives back
	// these 3 rather than the amount of a map item.
	EXPECT_EQ( drop->count, 3 );
	EXPECT_EQ( player->r.client->ps.inventory[AMMO_ROCKETS], 0 );
	EXPECT_EQ( player->r.client->lastDropItem, rockets );
	EXPECT_FLOAT_EQ( drop->velocity[2], 300 );

	// The touch function is called directly, so it does not matter where the drop has flown. The
	// 20 frames between the two touches make exactly 1000 ms.
	drop->touch( drop, player, nullptr, 0 );
	EXPECT_EQ( player->r.client->ps.inventory[AMMO_ROCKETS], 0 ) << "not for its dropper in the first second";
	Frames( 20 );
	drop->touch( drop, player, nullptr, 0 );
	EXPECT_EQ( player->r.client->ps.inventory[AMMO_ROCKETS], 3 );
	EXPECT_FALSE( drop->r.inuse ) << "a dropped item goes when taken";
}

TEST_F( ItemsTest, AnItemTeamShowsOneMemberAtATime ) {
	const vec3_t a = { -300, 0, 24 }, b = { -200, 0, 24 }, c = { -100, 0, 24 };
	// The shared team name joins the three into one item team, though they are of different kinds.
	edict_t *members[] = { MapItem( HEALTH_MEGA, a, "mh" ), MapItem( ARMOR_RA, b, "mh" ), MapItem( POWERUP_QUAD, c, "mh" ) };
	FinishItems();
	auto present = [&] {
		int n = 0;
		for( edict_t *m : members )
			n += Present( m );
		return n;
	};
	// Finishing leaves all members hidden; the choice is made in the first frame after it.
	EXPECT_EQ( present(), 0 );
	Frame();
	EXPECT_EQ( present(), 1 ) << "the master picks one member at the start";
	// Hiding the member that shows starts a new choice. 100 ms are two frames, after which one
	// member must show again; which one is left open, so the test holds for any pick.
	for( int round = 0; round < 6; round++ ) {
		for( edict_t *m : members ) {
			if( Present( m ) )
				SetRespawn( m, 100 );
		}
		Frames( 2 );
		EXPECT_EQ( present(), 1 );
	}
	for( edict_t *m : members )
		EXPECT_EQ( m->teamchain, nullptr ) << "movers' team logic leaves item teams alone";
}

TEST_F( ItemsTest, TheMegaHealthWaitsWhileItsTakerIsAboveHisMaximum ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *player = Player( at );
	edict_t *mega = MapItem( HEALTH_MEGA, at );
	FinishItems();
	G_PickupItem( mega, player );
	// The direct pickup does not go through a touch, so the item is hidden by hand. The 100 frames
	// are 5000 ms, well within the delay, and the owner must still be set then.
	SetRespawn( mega, 20000 );
	Frames( 100 );
	EXPECT_EQ( mega->r.owner, player );
	EXPECT_FALSE( Present( mega ) );
	// Exactly 100 is enough: the wait lasts while health is above the maximum, not while it is
	// equal to it. The mega health lets go of its owner in the next frame.
	player->health = 100;
	Frame();
	EXPECT_NE( mega->r.owner, player ) << "the wait ends when the taker is back at his maximum";
}

TEST_F( ItemsTest, ImportantItemsGetTimersAndGreenArmourOnlyWhenFewAreTimed ) {
	struct Case {
		const char *what;
		std::vector<int> tags;
		int timers;
	} cases[] = {
		{ "four important items leave room for the green armour", { ARMOR_YA, ARMOR_RA, HEALTH_MEGA, POWERUP_QUAD, ARMOR_GA }, 5 },
		{ "five important items keep the green armour untimed",
			{ ARMOR_YA, ARMOR_RA, HEALTH_MEGA, HEALTH_ULTRA, POWERUP_QUAD, ARMOR_GA }, 5 },
		{ "ordinary items get none", { HEALTH_SMALL, AMMO_ROCKETS, WEAP_ROCKETLAUNCHER }, 0 },
	};
	for( const Case &c : cases ) {
		// A fresh level for each case keeps the timers of the case before out of the count.
		StartWith( "" );
		// Steps of 64 units keep the items apart; the longest list of six runs from -400 to -80.
		float x = -400;
		for( int tag : c.tags ) {
			const vec3_t at = { x, 0, 24 };
			MapItem( tag, at );
			x += 64;
		}
		FinishItems();
		EXPECT_EQ( Count( "item_timer" ), c.timers ) << c.what;
	}
	// The last case has ordinary items alone, so no timer may be found. This relies on that case
	// staying last in the table.
	edict_t *timer = Find( "item_timer" );
	EXPECT_EQ( timer, nullptr );
}

TEST_F( ItemsTest, TimersCountDownTheSecondsUntilTheItemIsBack ) {
	const vec3_t at = { -300, 0, 24 };
	edict_t *item = MapItem( ARMOR_RA, at );
	FinishItems();
	edict_t *timer = Find( "item_timer" );
	ASSERT_TRUE( timer );
	EXPECT_EQ( timer->r.svflags, SVF_BROADCAST | SVF_ONLYTEAM );
	SetRespawn( item, 25000 );
	// Six frames are 300 ms, just past that first think. About 24.75 seconds remain then, and the
	// timer shows 25, not 24.
	Frames( 6 );   // first think 250 ms after the timer was made
	EXPECT_EQ( timer->s.frame, 25 );
	G_FreeEdict( item );
	Frames( 21 );
	EXPECT_FALSE( timer->r.inuse ) << "a timer goes with its item";
}

TEST_F( ItemsTest, FlagBasesAreCollectedAgainOnEveryLevel ) {
	auto base = [&]( int team, float x ) {
		edict_t *e = G_Spawn();
		e->s.type = ET_FLAG_BASE;
		e->s.team = team;
		e->s.origin[0] = x;
		return e;
	};
	edict_t *alpha = base( TEAM_ALPHA, -400 );
	base( TEAM_BETA, 400 );
	edict_t *probe = G_Spawn();
	probe->s.origin[0] = -100;
	// The probe at -100 is 300 units from alpha and 500 from beta.
	EXPECT_EQ( G_ClosestFlagBase( probe ), alpha );
	// At 5 the distances are 405 and 395. A difference of exactly 10 still counts as equal, so the
	// answer is null.
	probe->s.origin[0] = 5;
	EXPECT_EQ( G_ClosestFlagBase( probe ), nullptr ) << "within 10 units of equal: no side";

	StartWith( "" );
	G_PrecacheItems();
	// The teams change sides on the new level: from -100 beta is 200 units away and alpha 400, so
	// the answer must differ from the first level's.
	base( TEAM_ALPHA, 300 );
	edict_t *beta = base( TEAM_BETA, -300 );
	probe = G_Spawn();
	probe->s.origin[0] = -100;
	EXPECT_EQ( G_ClosestFlagBase( probe ), beta ) << "the last level's bases are forgotten";
}

TEST_F( ItemsTest, ABadPrecachePathStopsTheGame ) {
	// A copy is changed, so the shared definition that other tests look up stays as it is.
	itemdef_t bad = *GS_FindItemByTag( HEALTH_SMALL );
	// The list is separated by spaces, and one bad word fails it even though the word before it is
	// well formed. GameError returns the error's text, or an empty string when the call ends
	// normally.
	bad.precacheSounds = "sounds/ok.wav abc";
	EXPECT_EQ( GameError( [&] { PrecacheItem( &bad ); } ), "PrecacheItem: item_health_small has bad precache string" );
	bad.precacheSounds = "sounds/one.wav sounds/two.wav";
	EXPECT_EQ( GameError( [&] { PrecacheItem( &bad ); } ), "" );
	EXPECT_GT( fake.IndexOf( CS_SOUNDS, "sounds/two.wav" ), 0 );
}

TEST_F( ItemsTest, OnlyPickableItemsArePickable ) {
	EXPECT_TRUE( G_ItemIsPickable( GS_FindItemByTag( HEALTH_SMALL ) ) );
	// A null item is an allowed argument and simply counts as not pickable.
	EXPECT_FALSE( G_ItemIsPickable( nullptr ) );
	EXPECT_STREQ( G_ItemClassname( GS_FindItemByTag( ARMOR_RA ) ), "item_armor_ra" );
}

}  // namespace
