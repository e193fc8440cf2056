// Entity records: handing out and reuse, searches, targets and the callback dispatch.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

// Checks how entity records are handed out, reused, searched and called back. SetUp starts a level
// holding just worldspawn for each test, so the numbers of new records can be predicted. The tests
// set the clocks by hand and read results from the records themselves, from the array size told to
// the fake engine and from its printed text. Callbacks are plain functions that cannot capture
// anything, so they report through file-level variables.
class EntitiesTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
};

// The level's body queue takes the eight numbers after the clients.
TEST_F( EntitiesTest, FirstSpawnGrowsTheArrayAfterTheClientsAndTheBodyQueue ) {
	ASSERT_EQ( gs.maxclients, 8 );
	edict_t *e = G_Spawn();
	// The world is 0, the clients are 1 to 8 and the body queue is 9 to 16, so 17 is the first
	// number left. The count told to the engine is one past the highest number.
	EXPECT_EQ( ENTNUM( e ), 17 );
	EXPECT_EQ( e->s.number, 17 );
	EXPECT_EQ( fake.located.numEdicts, 18 );
	EXPECT_EQ( e->r.inuse, 1 );
	EXPECT_EQ( e->r.svflags, SVF_NOCLIENT );
	EXPECT_EQ( e->gravity, 1.0f );
}

TEST_F( EntitiesTest, RecentlyFreedRecordsWaitUnlessNothingElseIsLeft ) {
	fake.milliseconds = 10000;   // well past the level's first two seconds
	game.realtime = 10000;
	edict_t *e = G_Spawn();
	const int num = ENTNUM( e );
	G_FreeEdict( e );
	EXPECT_EQ( game.edicts[num].freetime, 10000 );
	EXPECT_EQ( game.edicts[num].r.svflags, SVF_NOCLIENT );

	game.realtime = 10300;
	EXPECT_EQ( ENTNUM( G_Spawn() ), num + 1 );   // 300 ms is too recent: the array grows
	game.realtime = 10501;
	// At 501 ms the old record is preferred to growing the array, so the same number comes back.
	EXPECT_EQ( ENTNUM( G_Spawn() ), num );

	edict_t *evt = G_SpawnEvent( EV_SPARKS, 0, nullptr );
	const int evtNum = ENTNUM( evt );
	// The clock stays at 10501, so no wait can have run out when this record is reused.
	G_FreeEdict( evt );
	EXPECT_EQ( ENTNUM( G_Spawn() ), evtNum );   // event records come back at once

	// with no room to grow, a recent record is handed out anyway; with none free it is fatal
	while( game.numentities < game.maxentities )
		G_Spawn();
	// Every other record is in use, so this one, freed 0 ms ago, is the sole candidate; taking it
	// leaves the next G_Spawn with nothing.
	G_FreeEdict( &game.edicts[num] );
	EXPECT_EQ( ENTNUM( G_Spawn() ), num );
	EXPECT_NE( GameError( [] { G_Spawn(); } ).find( "G_Spawn: no free edicts" ), std::string::npos );
}

TEST_F( EntitiesTest, SearchesStartAtTheWorldAndIgnoreCase ) {
	EXPECT_EQ( G_Find( nullptr, &edict_t::classname, "WORLDSPAWN" ), game.edicts );
	edict_t *a = G_Spawn(), *b = G_Spawn();
	a->targetname = "door";
	b->targetname = "Door";
	EXPECT_EQ( G_Find( nullptr, &edict_t::targetname, "DOOR" ), a );
	EXPECT_EQ( G_Find( a, &edict_t::targetname, "door" ), b );
	EXPECT_EQ( G_Find( b, &edict_t::targetname, "door" ), nullptr );

	const vec3_t near = { 100, 0, 0 }, far = { 400, 0, 0 }, box = { 16, 16, 16 }, nbox = { -16, -16, -16 };
	// This box spans x 84 to 116, so its centre is 100 from the origin and its near face 84. The
	// radii below sit just either side of those distances.
	edict_t *n = SpawnBox( near, nbox, box );
	SpawnBox( far, nbox, box );
	const vec3_t origin = { 0, 0, 0 };
	EXPECT_EQ( findradius( nullptr, nullptr, origin, 1 ), game.edicts );   // the search starts at the world
	EXPECT_EQ( findradius( game.edicts, nullptr, origin, 101 ), n );   // the box centre counts, not the box
	EXPECT_EQ( findradius( n, nullptr, origin, 101 ), nullptr );
	EXPECT_EQ( findradius( game.edicts, nullptr, origin, 99 ), nullptr );
	EXPECT_EQ( G_FindBoxInRadius( game.edicts, nullptr, origin, 84 ), n );   // the box's face is 84 away
	EXPECT_EQ( G_FindBoxInRadius( game.edicts, nullptr, origin, 83 ), nullptr );
}

TEST_F( EntitiesTest, PickTargetChoosesAmongTheFirstEightFound ) {
	// Twelve records match, but only indices 0 to 7 may be picked. The choice varies, so 200 draws
	// make a pick beyond the eighth all but certain to show; all[8] is the ninth and numbers rise
	// in spawn order.
	std::vector<edict_t *> all;
	for( int i = 0; i < 12; i++ ) {
		all.push_back( G_Spawn() );
		all.back()->targetname = "spot";
	}
	for( int i = 0; i < 200; i++ ) {
		const edict_t *picked = G_PickTarget( "spot" );
		ASSERT_NE( picked, nullptr );
		EXPECT_LT( ENTNUM( picked ), ENTNUM( all[8] ) );
	}
	EXPECT_EQ( G_PickTarget( "nowhere" ), nullptr );
	EXPECT_NE( fake.printed.find( "G_PickTarget: target nowhere not found\n" ), std::string::npos );
	EXPECT_EQ( G_PickTarget( nullptr ), nullptr );
}

// Shared between tests, so it is set to 0 before each round of uses.
static int g_uses;
static void CountUse( edict_t *, edict_t *, edict_t * ) {
	g_uses++;
}
// The second argument is the entity doing the using, so this removes the user while G_UseTargets
// is still walking its targets.
static void FreeUser( edict_t *, edict_t *other, edict_t * ) {
	G_FreeEdict( other );
}

TEST_F( EntitiesTest, UsingTargetsSkipsItselfAndStopsWhenItIsRemoved ) {
	edict_t *user = G_Spawn(), *t1 = G_Spawn(), *t2 = G_Spawn();
	// The user carries the name it targets, so the search finds it too; it gets a warning instead
	// of a use, and the count stays at 2.
	user->target = user->targetname = t1->targetname = t2->targetname = "relay";
	t1->use = t2->use = CountUse;
	g_uses = 0;
	G_UseTargets( user, nullptr );
	EXPECT_EQ( g_uses, 2 );
	EXPECT_NE( fake.printed.find( "WARNING: Entity used itself.\n" ), std::string::npos );

	// t1 is found before t2, so a count of 0 proves the walk ended before t2's CountUse could run.
	t1->use = FreeUser;
	g_uses = 0;
	G_UseTargets( user, nullptr );
	EXPECT_EQ( g_uses, 0 );
	EXPECT_NE( fake.printed.find( "entity was removed while using targets\n" ), std::string::npos );
}

TEST_F( EntitiesTest, DelayedUseCarriesTheTargetsAndFiresLater ) {
	edict_t *user = G_Spawn(), *t = G_Spawn(), *victim = G_Spawn();
	// Half a second on top of level.time 10000 gives the 10500 expected in nextThink.
	user->delay = 0.5f;
	user->target = t->targetname = "relay";
	user->killtarget = victim->targetname = "gone";
	user->message = "hello";
	t->use = CountUse;
	level.time = 10000;
	G_UseTargets( user, nullptr );
	EXPECT_NE( fake.printed.find( "Think_Delay with no activator\n" ), std::string::npos );

	edict_t *delayed = G_Find( nullptr, &edict_t::classname, "delayed_use" );
	ASSERT_NE( delayed, nullptr );
	EXPECT_EQ( delayed->nextThink, 10500 );
	EXPECT_EQ( delayed->target, user->target );
	EXPECT_EQ( delayed->killtarget, user->killtarget );
	EXPECT_EQ( delayed->message, user->message );

	g_uses = 0;
	// Calling the think directly spares running frames. It uses t, frees the victim through
	// killtarget, sends the message and gives up its own record.
	G_CallThink( delayed );
	EXPECT_EQ( g_uses, 1 );
	EXPECT_EQ( victim->r.inuse, 0 );
	EXPECT_EQ( delayed->r.inuse, 0 );
	EXPECT_EQ( CommandsTo( -1 ), std::vector<std::string>{ "cp \"hello\"" } );   // no activator: all
}

static int g_painDamage;
static void RecordPain( edict_t *, edict_t *, float, int damage ) {
	g_painDamage = damage;
}

TEST_F( EntitiesTest, CallbacksRunTheNativeOneWithItsOwnArguments ) {
	edict_t *e = G_Spawn();
	e->pain = RecordPain;
	// The native callback takes an int, so 7.9 is cut to 7, not rounded to 8.
	G_CallPain( e, nullptr, 1.0f, 7.9f );
	EXPECT_EQ( g_painDamage, 7 );

	fake.SetCvar( "developer", "1" );
	G_CallThink( e );
	EXPECT_NE( fake.printed.find( "NULL ent->think in 'no classname. Entity type is 0\n" ), std::string::npos );
}

}  // namespace
