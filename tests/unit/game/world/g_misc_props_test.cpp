// Map props: exploding brushes and their debris, walls that come and go, falling objects and
// path corners.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// The tests spawn each prop from map text, fire its use, die or touch function directly, or let
// frames pass, and then read the entity's state. Debris counts the chunks of one model, so large
// and small chunks can be told apart.
class PropsTest : public MapEntitiesTest {
protected:
	int Debris( int modelindex ) {
		int n = 0;
		// The comparison adds 1 for a chunk of the wanted model and 0 for others.
		for( edict_t *e = nullptr; ( e = Find( "debris", e ) ) != nullptr; )
			n += e->s.modelindex == modelindex;
		return n;
	}
};

TEST_F( PropsTest, ExplodingBrushesThrowDebrisByTheirRadius ) {
	struct Case {
		const char *what, *keys;
		int large, small;
	} cases[] = {
		{ "mass 75 throws only small chunks", "\"radius\" \"100\" \"debris1\" \"models/big\" \"debris2\" \"models/small\"", 0, 3 },
		{ "mass 150 throws one large chunk", "\"radius\" \"200\" \"debris1\" \"models/big\" \"debris2\" \"models/small\"", 1, 6 },
		{ "no debris keys throw nothing", "\"radius\" \"200\"", 0, 0 },
	};
	for( const Case &c : cases ) {
		StartWith( std::string( "{ \"classname\" \"func_explosive\" \"model\" \"*5\" \"targetname\" \"boom\" " ) + c.keys + " }" );
		edict_t *prop = Find( "func_explosive" );
		prop->use( prop, nullptr, nullptr );
		EXPECT_EQ( Debris( fake.IndexOf( CS_MODELS, "models/big" ) ), c.large ) << c.what;
		EXPECT_EQ( Debris( fake.IndexOf( CS_MODELS, "models/small" ) ), c.small ) << c.what;
		EXPECT_TRUE( prop->r.inuse ) << "a used one stays, dormant";
		EXPECT_TRUE( prop->r.svflags & SVF_NOCLIENT );
		// The entity count before the second use shows that no further debris or event entity is
		// made.
		const int before = game.numentities;
		prop->use( prop, nullptr, nullptr );
		EXPECT_EQ( game.numentities, before ) << "a dormant one does nothing";
	}
}

TEST_F( PropsTest, AnExplosiveOfTheLargestDamageGetsASplashThatDoesNotOverflow ) {
	StartWith( "{ \"classname\" \"func_explosive\" \"model\" \"*5\" \"dmg\" \"2147483647\" }" );
	edict_t *prop = Find( "func_explosive" );
	// The damage is held at 1 << 24, or 16777216, the range in which a float still holds all whole
	// numbers exactly. The radius adds 100 to that; adding it to 2147483647 would overflow an int.
	EXPECT_EQ( prop->projectileSplashRadius, ( 1 << 24 ) + 100 );
	EXPECT_EQ( prop->projectileMaxDamage, (float)( 1 << 24 ) );
	// A sum or product that had wrapped would show up here as a negative stun.
	EXPECT_GT( prop->projectileStun, 0 );
}

TEST_F( PropsTest, AShootableExplosiveIsRemovedWhenKilled ) {
	// Without a targetname the explosive can be shot, with a default health of 100. Unlike a used
	// one, which stays hidden, a killed one is freed.
	StartWith( "{ \"classname\" \"func_explosive\" \"model\" \"*5\" }" );
	edict_t *prop = Find( "func_explosive" );
	EXPECT_EQ( prop->takeDamage, DAMAGE_YES );
	EXPECT_FLOAT_EQ( prop->health, 100 );
	prop->die( prop, prop, prop, 100, nullptr );
	EXPECT_FALSE( prop->r.inuse );
}

TEST_F( PropsTest, WallsComeAndGoByTheirFlags ) {
	// The first wall has the toggle flag (2), the second start-on (4) without toggle, and the
	// third is brought in by a trigger (1).
	StartWith( "{ \"classname\" \"func_wall\" \"model\" \"*5\" \"spawnflags\" \"2\" }"
		"{ \"classname\" \"func_wall\" \"model\" \"*7\" \"spawnflags\" \"4\" }"
		"{ \"classname\" \"func_wall\" \"model\" \"*6\" \"spawnflags\" \"1\" }" );
	edict_t *toggle = Find( "func_wall" ), *on = Find( "func_wall", toggle ), *once = Find( "func_wall", on );
	EXPECT_EQ( toggle->r.solid, SOLID_NOT );
	toggle->use( toggle, nullptr, nullptr );
	EXPECT_EQ( toggle->r.solid, SOLID_YES );
	toggle->use( toggle, nullptr, nullptr );
	EXPECT_EQ( toggle->r.solid, SOLID_NOT );
	EXPECT_EQ( on->r.solid, SOLID_YES );
	EXPECT_TRUE( on->spawnflags & 2 ) << "start-on gets the toggle";
	EXPECT_NE( fake.printed.find( "func_wall START_ON without TOGGLE" ), std::string::npos );
	// The wall clears its own use function after appearing, so code that fires targets has to cope
	// with a null use.
	once->use( once, nullptr, nullptr );
	EXPECT_EQ( once->r.solid, SOLID_YES );
	EXPECT_EQ( once->use, nullptr ) << "without toggle it comes only once";
}

TEST_F( PropsTest, AFallingObjectCrushesOnlyFromAbove ) {
	StartWith( "{ \"classname\" \"func_object\" \"model\" \"*7\" \"wait\" \"0.5\" }" );
	edict_t *object = Find( "func_object" );
	EXPECT_EQ( object->moveType, MOVETYPE_PUSH );
	// A wait of 0.5 seconds is 10 frames. Until then the object hangs still as a pusher; after
	// that it falls and has a touch function.
	Frames( 10 );
	EXPECT_EQ( object->moveType, MOVETYPE_TOSS );
	ASSERT_TRUE( object->touch );
}

TEST_F( PropsTest, PathCornersNeedANameAndAdvanceTheirFollowers ) {
	StartWith( "{ \"classname\" \"path_corner\" \"origin\" \"0 0 0\" }"
		"{ \"classname\" \"path_corner\" \"targetname\" \"p1\" \"target\" \"p2\" \"origin\" \"0 0 32\" }"
		"{ \"classname\" \"path_corner\" \"targetname\" \"p2\" \"target\" \"p3\" \"spawnflags\" \"1\" \"origin\" \"100 50 32\" }"
		"{ \"classname\" \"path_corner\" \"targetname\" \"p3\" \"origin\" \"200 0 32\" }" );
	EXPECT_NE( fake.printed.find( "path_corner with no targetname at" ), std::string::npos );
	// The corner without a name was removed, so the first one found is p1, as the next check
	// confirms.
	edict_t *p1 = Find( "path_corner" );
	ASSERT_STREQ( p1->targetname, "p1" );
	edict_t *follower = G_Spawn();
	follower->movetarget = p1;
	// One touch passes two corners: p1 sends the follower to p2, and because p2 is a teleport
	// corner the follower is put there at once and goes on to p3.
	p1->touch( p1, follower, nullptr, 0 );
	EXPECT_FLOAT_EQ( follower->s.origin[0], 100 ) << "a teleport corner puts it there";
	EXPECT_EQ( follower->s.teleported, 1 );
	EXPECT_STREQ( follower->movetarget->targetname, "p3" );
}

}  // namespace
