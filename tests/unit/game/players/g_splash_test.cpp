// Splash damage: the capsule fractions, self knockback, reach through walls and the edge cases
// of the explosion's values.
#include <cmath>

#include "support/combat_fixture.h"

using testsupport::CombatTest;

namespace {

class SplashTest : public CombatTest {
protected:
	// A rocket of the strong fire mode's values exploding at the point.
	edict_t *Explosion( float x, float y, float z, edict_t *owner, float maxDamage = 75, float maxKnockback = 100,
		int radius = 125 ) {
		edict_t *e = G_Spawn();
		e->s.type = ET_ROCKET;
		VectorSet( e->s.origin, x, y, z );
		e->r.owner = owner;
		e->projectileMaxDamage = maxDamage;
		e->projectileMinDamage = 8;
		e->projectileMaxKnockback = maxKnockback;
		e->projectileMinKnockback = 8;
		e->projectileStun = 1250;
		e->projectileSplashRadius = radius;
		return e;
	}
};

TEST_F( SplashTest, FractionsFallOffFromTheCapsule ) {
	const vec3_t origin = { 0, 0, 24 };
	struct Case {
		const char *what;
		vec3_t point;
		float radius;
		float linear, curved;
	};
	const float sin80 = sinf( DEG2RAD( 80.0f ) ), sin40 = sinf( DEG2RAD( 40.0f ) );
	const Case cases[] = {
		{ "touching the capsule", { 16, 0, 24 }, 116, 1, sin80 },
		{ "inside the capsule", { 0, 0, 30 }, 116, 1, sin80 },
		{ "half the effective radius", { 66, 0, 24 }, 116, 0.5f, sin40 },
		{ "above the top, measured to its end", { 0, 0, 48 + 66 }, 116, 0.5f, sin40 },
		{ "below the bottom, measured to its end", { 0, 0, 16 - 66 }, 116, 0.5f, sin40 },
		{ "beyond the radius", { 116, 0, 24 }, 116, 0, 0 },
		{ "inner radius as large as the radius", { 0, 0, 24 }, 16, 0, 0 },
		{ "no radius", { 0, 0, 24 }, 0, 0, 0 },
	};
	for( const Case &c : cases ) {
		float linear = -1, curved = -1;
		vec3_t push = { 7, 7, 7 };
		G_SplashFrac( origin, playerbox_stand_mins, playerbox_stand_maxs, c.point, c.radius, push, &linear, &curved );
		EXPECT_NEAR( linear, c.linear, 1e-4 ) << c.what;
		EXPECT_NEAR( curved, c.curved, 1e-4 ) << c.what;
		if( c.linear == 0 ) {
			EXPECT_TRUE( VectorCompare( push, vec3_origin ) ) << c.what << ": out of reach, no push";
		}
	}
	const vec3_t touching = { 16, 0, 24 };
	G_SplashFrac( origin, playerbox_stand_mins, playerbox_stand_maxs, touching, 116, nullptr, nullptr, nullptr );

	// a box lower than it is wide has no capsule: it is measured from one point at its bottom
	const vec3_t flatMins = { -16, -16, -4 }, flatMaxs = { 16, 16, 4 }, above = { 0, 0, 24 + 12 + 50 };
	float linear = -1;
	G_SplashFrac( origin, flatMins, flatMaxs, above, 116, nullptr, &linear, nullptr );
	EXPECT_NEAR( linear, 0.66f, 1e-4 ) << "50 units over the point";
}

TEST_F( SplashTest, ExplosionsUnderAPlayerPushHimSteeplyUp ) {
	const vec3_t origin = { 0, 0, 24 };
	// the box centre raised towards its top lies at z 52.8; a point below it is pulled in to 53
	// units beside it, a point above it pushes from where it is
	struct Case {
		const char *what;
		vec3_t point, push;   // the push before its normalisation
	};
	const Case cases[] = {
		{ "below, 100 units east", { 100, 0, 0 }, { -53, 0, 52.8f } },
		{ "below, 100 units off both axes", { 60, 80, 0 }, { -31.8f, -42.4f, 52.8f } },
		{ "below, close beside", { 30, 0, 0 }, { -30, 0, 52.8f } },
		{ "above, 100 units east", { 100, 0, 100 }, { -100, 0, -47.2f } },
	};
	for( const Case &c : cases ) {
		vec3_t push, want;
		float linear;
		G_SplashFrac( origin, playerbox_stand_mins, playerbox_stand_maxs, c.point, 200, push, &linear, nullptr );
		VectorNormalize2( c.push, want );
		for( int i = 0; i < 3; i++ )
			EXPECT_NEAR( push[i], want[i], 1e-4 ) << c.what << ", axis " << i;
	}
}

// Another player takes the fall-off of both: the damage on the curve, the knockback on the line.
TEST_F( SplashTest, AnotherPlayerIsHurtAndPushedByTheFallOff ) {
	edict_t *shooter = Player( 0, -450, 0, 0 );
	edict_t *other = Player( 1, -300, 0, 0 );
	edict_t *rocket = Explosion( -260, 0, 24, shooter );
	G_RadiusDamage( rocket, shooter, nullptr, nullptr, MOD_ROCKET_SPLASH_S );
	// L = 85/109: damage (75 - 8) sin(80 L) + 8 = 67.37; knockback (100 - 8) L + 8 = 79 on mass 200
	EXPECT_NEAR( other->health, 100 - 67.37f, 0.05 );
	EXPECT_NEAR( VectorLength( other->velocity ), 395, 0.5 );
	EXPECT_LT( other->velocity[0], 0 );
}

TEST_F( SplashTest, OwnRocketPushesByTheStrongModeAndHurtsOnlyWithSelfDamage ) {
	for( bool selfDamage : { false, true } ) {
		SCOPED_TRACE( selfDamage ? "self damage" : "no self damage" );
		SetMatchFlags( selfDamage ? MATCHFLAG_SELF_DAMAGE : 0 );
		edict_t *shooter = Player( 0, -300, 0, 0 );
		VectorClear( shooter->velocity );
		shooter->health = 100;
		edict_t *rocket = Explosion( -260, 0, 24, shooter );
		G_RadiusDamage( rocket, shooter, nullptr, nullptr, MOD_ROCKET_SPLASH_S );

		// L = 85/109, knockback ((100 - 8) L + 8) x 1.18 = 94 on mass 200: 470 units/s
		const float length = sqrtf( 40 * 40 + 28.8f * 28.8f );
		EXPECT_NEAR( shooter->velocity[0], -470 * 40 / length, 0.1 );
		EXPECT_NEAR( shooter->velocity[2], 470 * 28.8f / length, 0.1 );
		// damage (75 - 8) sin(80 L) + 8 = 67.37, x 0.85 for the rocket's own shooter
		EXPECT_NEAR( shooter->health, selfDamage ? 100 - 57.27f : 100, 0.05 );
		EXPECT_EQ( shooter->r.client->ps.pmove.stats[PM_STAT_KNOCKBACK], 0 ) << "no knockback time from oneself";
		G_FreeEdict( rocket );
	}
}

TEST_F( SplashTest, ValuesAtTheEdges ) {
	edict_t *shooter = Player( 0, -450, 0, 0 );
	edict_t *other = Player( 1, -300, 0, 0 );
	struct Case {
		const char *what;
		float maxDamage, maxKnockback;
		int radius;
		bool hurt, pushed;
	};
	const Case cases[] = {
		{ "radius 1 does nothing", 75, 100, 1, false, false },
		{ "no damage but knockback still pushes", 0, 100, 125, false, true },
		{ "nothing at all", 0, 0, 125, false, false },
		{ "a normal explosion", 75, 100, 125, true, true },
	};
	for( const Case &c : cases ) {
		other->health = 100;
		VectorClear( other->velocity );
		edict_t *e = Explosion( -260, 0, 24, shooter, c.maxDamage, c.maxKnockback, c.radius );
		e->projectileMinDamage = 0;
		e->projectileStun = 0;
		G_RadiusDamage( e, shooter, nullptr, nullptr, MOD_ROCKET_SPLASH_S );
		EXPECT_EQ( other->health < 100, c.hurt ) << c.what;
		EXPECT_EQ( VectorLength( other->velocity ) > 0, c.pushed ) << c.what;
		G_FreeEdict( e );
	}
	// an explosion of radius 1 does nothing even where it touches, not even its least damage
	other->health = 100;
	edict_t *touching = Explosion( -300, 0, 24, shooter, 75, 100, 1 );
	G_RadiusDamage( touching, shooter, nullptr, nullptr, MOD_ROCKET_SPLASH_S );
	EXPECT_EQ( other->health, 100 );
	G_FreeEdict( touching );
	// the skipped entity is never hurt
	other->health = 100;
	edict_t *e = Explosion( -260, 0, 24, shooter );
	G_RadiusDamage( e, shooter, nullptr, other, MOD_ROCKET_SPLASH_S );
	EXPECT_EQ( other->health, 100 );
}

TEST_F( SplashTest, ReachProbesAroundAPillar ) {
	edict_t *pillar = G_Spawn();
	GClip_SetBrushModel( pillar, "*1" );
	pillar->r.solid = SOLID_YES;
	pillar->moveType = MOVETYPE_PUSH;
	VectorSet( pillar->s.origin, -300, 0, 0 );   // a slab over x -300..-236, y -4..4
	GClip_LinkEntity( pillar );

	edict_t *nearEdge = Target( -240, 60, 24 );
	edict_t *behind = Target( -268, 60, 24 );
	edict_t *atEdge = Explosion( -240, -60, 24, nullptr );
	EXPECT_TRUE( G_CanSplashDamage( nearEdge, atEdge, nullptr ) ) << "an offset probe passes the slab's end";
	edict_t *centred = Explosion( -268, -60, 24, nullptr );
	EXPECT_FALSE( G_CanSplashDamage( behind, centred, nullptr ) ) << "every probe meets the slab";
	EXPECT_TRUE( G_CanSplashDamage( pillar, centred, nullptr ) ) << "a brush model is reached at its centre";
	// a map's movers keep an origin of their own, often inside a wall or below the floor: the
	// reach is still tried at the box's centre, not around the origin
	pillar->s.origin[2] = -500;
	EXPECT_TRUE( G_CanSplashDamage( pillar, centred, nullptr ) ) << "its origin under the floor";
	EXPECT_FALSE( G_CanSplashDamage( nullptr, centred, nullptr ) );
}

}  // namespace
