// Gibs, heads, debris and explosion events.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// The tests call the gib, debris and explosion functions on bare entities in an empty level and
// read back the fields they set.
class GibsTest : public MapEntitiesTest {
protected:
	void SetUp() override {
		MapEntitiesTest::SetUp();
		StartWith( "" );
	}
};

TEST_F( GibsTest, ExplosionEventsGrowWithTheRadius ) {
	struct Case {
		int radius, event, parm;
	} cases[] = {
		{ 0, EV_EXPLOSION1, 1 },
		{ 100, EV_EXPLOSION1, 12 },
		{ 2040, EV_EXPLOSION1, 255 },
		{ 2041, EV_EXPLOSION2, 127 },
		{ 2048, EV_EXPLOSION2, 128 },
	};
	for( const Case &c : cases ) {
		edict_t *ent = G_Spawn();
		ent->projectileSplashRadius = c.radius;
		BecomeExplosion1( ent );
		EXPECT_EQ( ent->s.type, ET_EVENT ) << c.radius;
		EXPECT_EQ( ent->s.events[0], c.event ) << c.radius;
		EXPECT_EQ( ent->s.eventParms[0], c.parm ) << c.radius;
		EXPECT_FALSE( ent->r.svflags & SVF_NOCLIENT );
	}
}

TEST_F( GibsTest, GibBurstsRiseFromTheBoxCentreUnlessInANoDropVolume ) {
	edict_t *body = G_Spawn();
	VectorSet( body->r.mins, -16, -16, -24 );
	VectorSet( body->r.maxs, 16, 16, 40 );
	VectorSet( body->s.origin, -300, 0, 24 );
	ThrowSmallPileOfGibs( body, 30 );
	// The burst is taken to be the newest entity, in the last slot in use.
	const edict_t *burst = &game.edicts[game.numentities - 1];
	EXPECT_EQ( burst->s.events[0], EV_GIB_BURST );
	EXPECT_FLOAT_EQ( burst->s.origin[0], -300 + 24 );
	// The box runs from -24 to 40, so its centre is 8 above the origin: 24 + 8, and 24 more for
	// the rise, makes 56.
	EXPECT_FLOAT_EQ( burst->s.origin[2], 24 + 8 + 24 );
}

TEST_F( GibsTest, AHeadFliesAtLeastAsFastAsFromFiftyDamage ) {
	edict_t *body = G_Spawn();
	// The body itself becomes the head. A damage of 10 is raised to 50, which gives the speed of
	// 1.2.
	ThrowClientHead( body, 10 );
	EXPECT_NEAR( VectorLength( body->velocity ), 1.2f, 0.05f );
	EXPECT_EQ( body->s.type, ET_GIB );
	EXPECT_EQ( body->moveType, MOVETYPE_BOUNCE );
	EXPECT_TRUE( body->flags & FL_NO_KNOCKBACK );
}

TEST_F( GibsTest, DebrisCanBeDestroyedBeforeItsTimeRunsOut ) {
	edict_t *source = G_Spawn();
	const vec3_t at = { -300, 0, 64 };
	ThrowDebris( source, 3, 1, at );
	edict_t *chunk = Find( "debris" );
	ASSERT_TRUE( chunk );
	// The lifetime varies between 5 and 10 seconds, so the test checks the range and not one
	// value.
	EXPECT_GE( chunk->nextThink, level.time + 5000 );
	EXPECT_LE( chunk->nextThink, level.time + 10000 );
	EXPECT_EQ( chunk->takeDamage, DAMAGE_YES );
	chunk->die( chunk, source, source, 10, at );
	EXPECT_FALSE( chunk->r.inuse );
}

}  // namespace
