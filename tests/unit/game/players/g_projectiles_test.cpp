// Projectiles: flight and impact of each kind, hit styles and accuracy, the grenade's bounces,
// the plasma's backtrace and the weak bolt's memory of what it already hit.
#include "support/combat_fixture.h"

using testsupport::CombatTest;

namespace {

// Fires projectiles from a shooter near the west side along +x and checks what they do on the way
// and at the end. Some tests let frames run until the shot is gone and then look for its impact
// event; others place the projectile by hand and call its touch function directly, so that no
// flight or gravity blurs the result. G_Projectile_HitStyle is also called alone, since it both
// grades a hit and counts it for accuracy. Match flags and cvars are set before the call they are
// to affect.
class ProjectileTest : public CombatTest {
protected:
	void SetUp() override {
		CombatTest::SetUp();
		shooter = Player( 0, -450, 0, 0 );
	}
	// Aimed from the shooter's eye height along +x.
	void Aim( vec3_t start, vec3_t angles ) const {
		// With the shooter's feet on the floor his origin is 24 up, so shots leave at height 54.
		VectorSet( start, shooter->s.origin[0] + 20, shooter->s.origin[1], shooter->s.origin[2] + 30 );
		VectorClear( angles );
	}
	edict_t *Rocket( int mod = MOD_ROCKET_S ) {
		vec3_t start, angles;
		Aim( start, angles );
		return W_Fire_Rocket( shooter, start, angles, 1000, 75, 8, 100, 1250, 8, 125, 10000, mod, 0 );
	}
	// Runs frames until the projectile is gone, at most `frames`.
	void RunUntilGone( edict_t *projectile, int frames = 60 ) {
		// A slot that now holds an event counts as gone, because it can be in use again by then.
		// The frame limit makes a shot that never ends fail the test instead of hanging it.
		for( int i = 0; i < frames && projectile->r.inuse && projectile->s.type < ET_EVENT; i++ )
			RunFrames( 1 );
	}
	edict_t *shooter = nullptr;
};

TEST_F( ProjectileTest, EachKindFliesAndMakesItsImpactAtTheWall ) {
	struct Case {
		const char *what;
		// One signature for fire functions with different parameters: lambdas without captures
		// convert to this pointer.
		edict_t *( *fire )( edict_t *, const vec3_t, const vec3_t );
		int event;
		float x;          // of the event: the wall, or for the rocket 0.02 s of flight before it
	};
	const Case cases[] = {
		{ "gunblade blast",
			[]( edict_t *s, const vec3_t o, const vec3_t a ) {
				return W_Fire_GunbladeBlast( s, o, a, 35, 10, 45, 0, 8, 80, 3000, 700, MOD_GUNBLADE_S, 0 );
			},
			EV_GUNBLADEBLAST_IMPACT, 512 },
		{ "rocket",
			[]( edict_t *s, const vec3_t o, const vec3_t a ) {
				// At 1200 units a second, 0.02 s of flight is 24 units, so the explosion is
				// expected at 488.
				return W_Fire_Rocket( s, o, a, 1200, 75, 8, 100, 1250, 8, 125, 10000, MOD_ROCKET_S, 0 );
			},
			EV_ROCKET_EXPLOSION, 512 - 24 },
		{ "plasma",
			[]( edict_t *s, const vec3_t o, const vec3_t a ) {
				return W_Fire_Plasma( s, o, a, 15, 1, 18, 200, 5, 45, 2600, 5000, MOD_PLASMA_S, 0 );
			},
			EV_PLASMA_EXPLOSION, 512 },
		{ "weak bolt",
			[]( edict_t *s, const vec3_t o, const vec3_t a ) {
				return W_Fire_Electrobolt_Weak( s, o, a, 4000, 60, 35, 40, 0, 10000, MOD_ELECTROBOLT_W, 0 );
			},
			EV_BOLT_EXPLOSION, 512 },
	};
	for( const Case &c : cases ) {
		vec3_t start, angles;
		Aim( start, angles );
		edict_t *shot = c.fire( shooter, start, angles );
		EXPECT_EQ( shot->moveType, MOVETYPE_LINEARPROJECTILE ) << c.what;
		EXPECT_TRUE( shot->r.svflags & SVF_PROJECTILE ) << c.what;
		EXPECT_EQ( shot->r.owner, shooter ) << c.what;
		RunUntilGone( shot );
		const edict_t *event = EventOf( c.event );
		ASSERT_NE( event, nullptr ) << c.what;
		EXPECT_NEAR( event->s.origin[0], c.x, 1 ) << c.what;
		// A slot in use again without a classname is not taken for the shot.
		EXPECT_FALSE( shot->r.inuse && shot->classname ) << c.what << " is freed at impact";
		// Clears this case's events before the next one looks for its own.
		G_ClearSnap();
	}
}

TEST_F( ProjectileTest, RocketNearAWallHurtsAndPushesByItsSplash ) {
	// The player's box reaches 16 units to each side, from y 24 to 56, so the rocket's line along
	// y 0 passes beside him and what hurts him is the splash from the wall.
	edict_t *victim = Player( 1, 450, 40, 0 );
	edict_t *rocket = Rocket();
	RunUntilGone( rocket );
	const edict_t *event = EventOf( EV_ROCKET_EXPLOSION );
	ASSERT_NE( event, nullptr );
	EXPECT_EQ( event->s.counterNum, 1 ) << "strong";
	// The 125 given to the rocket in Rocket() travels in steps of 8, as 15 in whole numbers.
	EXPECT_EQ( event->s.weapon, 125 / 8 );
	EXPECT_LT( victim->health, 100 );
	EXPECT_LT( victim->velocity[0], 0 ) << "pushed away from the wall";
}

TEST_F( ProjectileTest, SkySurfacesSwallowShots ) {
	edict_t *rocket = Rocket();
	// 80 units ahead of the rocket, within the reach of its splash, so his full health shows that
	// there was none.
	edict_t *victim = Player( 1, -350, 0, 0 );
	plane_t plane = {};
	plane.normal[2] = -1;
	W_Touch_Rocket( rocket, game.edicts, &plane, SURF_NOIMPACT );
	EXPECT_FALSE( rocket->r.inuse );
	EXPECT_EQ( EventOf( EV_ROCKET_EXPLOSION ), nullptr );
	EXPECT_EQ( victim->health, 100 );
}

TEST_F( ProjectileTest, OwnShotsPassTheOwnerUntilTouchOwnerAllowsIt ) {
	edict_t *rocket = Rocket();
	EXPECT_EQ( G_Projectile_HitStyle( rocket, shooter ), 0 );
	fake.SetCvar( "g_projectile_touch_owner", "1" );
	EXPECT_EQ( G_Projectile_HitStyle( rocket, shooter ), 0 ) << "not before a second of flight";
	// Exactly one second of flight is enough for the owner to be hit.
	level.time += 1000;
	EXPECT_NE( G_Projectile_HitStyle( rocket, shooter ), 0 );
	// Entity 0 is the world, which takes the plain style 1.
	EXPECT_EQ( G_Projectile_HitStyle( rocket, game.edicts ), 1 );
}

TEST_F( ProjectileTest, HitStylesCountDirectAndAirHits ) {
	edict_t *victim = Player( 1, -200, 0, 0 );
	game_client_t *client = shooter->r.client;
	const int slot = AMMO_ROCKETS - AMMO_GUNBLADE;
	// A reference, so that it follows the counts as the loop goes on.
	const client_levelstats_t &team = teamlist[TEAM_PLAYERS].stats;
	struct Case {
		const char *what;
		float height;     // of the victim's feet above the floor
		float shotZ;      // of the rocket above the victim's feet
		int style, direct, air;
		int waterLevel = 0;
		bool mate = false;   // a team mate in a team game
	};
	// The direct and air counts are totals that run on from case to case. The hit at the feet adds
	// nothing, the one in the body a direct hit, the low jump a direct and an air hit, and the
	// high one a direct hit alone. Swimmers and team mates add nothing, though a mate's hit keeps
	// the style 2 of a jump.
	const Case cases[] = {
		{ "standing, hit at the feet", 0, 10, 3, 0, 0 },
		{ "standing, hit in the body", 0, 40, 1, 1, 0 },
		{ "jumping close to the floor", 40, 30, 2, 2, 1 },
		{ "high in the air", 150, 30, 1, 3, 1 },
		{ "swimming", 40, 30, 1, 3, 1, 2 },
		{ "a team mate jumping", 40, 30, 2, 3, 1, 0, true },
	};
	for( const Case &c : cases ) {
		victim->s.origin[2] = 24 + c.height + 0.125f;
		GClip_LinkEntity( victim );
		// Null in the standing cases too, so standing has to be told from the height above the
		// floor.
		victim->groundEntity = nullptr;
		victim->waterLevel = c.waterLevel;
		SetMatchFlags( c.mate ? MATCHFLAG_TEAM_BASED : 0 );
		edict_t *rocket = Rocket();
		// The origin is 24 above the feet, so this puts the rocket shotZ above them.
		rocket->s.origin[2] = victim->s.origin[2] - 24 + c.shotZ;
		EXPECT_EQ( G_Projectile_HitStyle( rocket, victim ), c.style ) << c.what;
		EXPECT_EQ( client->levelState.stats.accuracyHitsDirect[slot], c.direct ) << c.what;
		EXPECT_EQ( client->levelState.stats.accuracyHitsAir[slot], c.air ) << c.what;
		EXPECT_EQ( team.accuracyHitsDirect[slot], c.direct ) << c.what << ": the team's twin";
		EXPECT_EQ( team.accuracyHitsAir[slot], c.air ) << c.what << ": the team's twin";
		G_FreeEdict( rocket );
	}
}

// A direct hit pushes along the flight; at the feet of a standing player, along the splash.
TEST_F( ProjectileTest, ARocketsDirectHitPushesAlongItsFlightOrAtTheFeetAlongTheSplash ) {
	struct Case { const char *what; vec3_t at; bool up; };
	// His box starts at x -316. The first rocket touches it at body height; the second is 14 units
	// short of it and almost on the floor, below his middle, so its splash lifts him.
	const Case cases[] = {
		{ "in the body", { -316, 0, 40 }, false },
		{ "at the feet", { -330, 0, 4 }, true },
	};
	for( const Case &c : cases ) {
		edict_t *victim = Player( 1, -300, 0, 0 );
		// Cleared so that the push of the first case does not count in the second.
		VectorClear( victim->velocity );
		victim->groundEntity = game.edicts;
		edict_t *rocket = Rocket();
		VectorCopy( c.at, rocket->s.origin );
		W_Touch_Rocket( rocket, victim, nullptr, 0 );
		EXPECT_GT( victim->velocity[0], 0 ) << c.what;
		EXPECT_NEAR( victim->velocity[1], 0, 1e-3 ) << c.what;
		EXPECT_EQ( victim->velocity[2] > 0, c.up ) << c.what;
		EXPECT_FALSE( rocket->r.inuse ) << c.what;
	}
}

TEST_F( ProjectileTest, GrenadesBounceOffWallsAndBurstOnPlayers ) {
	vec3_t start, angles;
	Aim( start, angles );
	edict_t *grenade = W_Fire_Grenade( shooter, start, angles, 1000, 100, 10, 100, 1250, 15, 170, 1250,
		MOD_GRENADE_S, 0, true );
	EXPECT_EQ( grenade->moveType, MOVETYPE_BOUNCEGRENADE );
	EXPECT_EQ( grenade->nextThink, level.time + 1250 );
	EXPECT_FLOAT_EQ( grenade->gravity, 1.3f );
	// The 10 degrees give about 174 up; the bounds at 9 and 11 degrees are about 156 and 191.
	EXPECT_LT( grenade->velocity[2], 0 + 1000 * sinf( DEG2RAD( 11 ) ) );
	EXPECT_GT( grenade->velocity[2], 1000 * sinf( DEG2RAD( 9 ) ) ) << "aimed 10 degrees up";

	// a wall keeps 85% of the speed
	VectorSet( grenade->velocity, 100, 0, 0 );
	plane_t wall = {};
	wall.normal[0] = -1;
	W_Touch_Grenade( grenade, game.edicts, &wall, 0 );
	EXPECT_NEAR( grenade->velocity[0], 85, 1e-3 );
	EXPECT_TRUE( grenade->r.inuse );
	EXPECT_EQ( grenade->s.events[0], EV_GRENADE_BOUNCE );

	// a friction set above 1 keeps the speed, never adds to it
	fake.SetCvar( "g_grenade_friction", "1.5" );
	// Unlimited, 1.5 would have made 127.5 of the 85.
	W_Touch_Grenade( grenade, game.edicts, &wall, 0 );
	EXPECT_NEAR( grenade->velocity[0], 85, 1e-3 );
	fake.SetCvar( "g_grenade_friction", "0.85" );

	// a shootable mover is a wall to it too
	edict_t *door = G_Spawn();
	GClip_SetBrushModel( door, "*1" );
	door->takeDamage = DAMAGE_YES;
	door->health = 100;
	W_Touch_Grenade( grenade, door, &wall, 0 );
	EXPECT_TRUE( grenade->r.inuse );
	EXPECT_EQ( door->health, 100 );

	// the timeout explodes it
	RunFrames( 1250 / 50 + 1 );
	EXPECT_FALSE( grenade->r.inuse );
	ASSERT_NE( EventOf( EV_GRENADE_EXPLOSION ), nullptr );
	EXPECT_EQ( EventOf( EV_GRENADE_EXPLOSION )->s.counterNum, 1 ) << "strong";

	// a player explodes it at once; the splash leaves him to the direct hit
	G_ClearSnap();
	edict_t *victim = Player( 1, -300, 0, 0 );
	edict_t *second = W_Fire_Grenade( shooter, start, angles, 1000, 100, 10, 100, 0, 15, 170, 1250, MOD_GRENADE_W,
		0, true );
	VectorCopy( victim->s.origin, second->s.origin );
	W_Touch_Grenade( second, victim, nullptr, 0 );
	EXPECT_FALSE( second->r.inuse );
	// Splash damage on top would have taken him below 0.
	EXPECT_NEAR( victim->health, 0, 0.01 ) << "the direct 100 only";
}

TEST_F( ProjectileTest, PlasmaCatchesWhoCrossedItsPathLastFrame ) {
	vec3_t start, angles;
	Aim( start, angles );
	// At 2000 units a second the ball covers 100 units in a frame of 50 ms.
	edict_t *plasma = W_Fire_Plasma( shooter, start, angles, 15, 1, 18, 0, 5, 45, 2000, 5000, MOD_PLASMA_S, 0 );
	RunFrames( 2 );
	ASSERT_TRUE( plasma->r.inuse );
	// a player who steps into the stretch the ball crossed during the last frame
	const float crossed = plasma->s.origin[0] - 50;
	// Half way back along the last frame's stretch, so the ball is already past him. Flying
	// forward could not hit him; the look back along its path has to. His feet are 40 below the
	// ball, which puts it at body height.
	edict_t *victim = Player( 1, crossed, 0, plasma->s.origin[2] - 40 );
	RunFrames( 1 );
	EXPECT_FALSE( plasma->r.inuse && plasma->s.type == ET_PLASMA );
	EXPECT_LT( victim->health, 100 );
	EXPECT_NE( EventOf( EV_PLASMA_EXPLOSION ), nullptr );
}

TEST_F( ProjectileTest, WeakBoltFliesOnThroughWhatItAlreadyHit ) {
	edict_t *victim = Player( 1, -300, 0, 0 );
	vec3_t start, angles;
	Aim( start, angles );
	edict_t *bolt = W_Fire_Electrobolt_Weak( shooter, start, angles, 4000, 60, 35, 40, 0, 10000,
		MOD_ELECTROBOLT_W, 0 );
	// Marks the victim as already hit. The first touch then leaves bolt and health alone; with the
	// mark removed the same touch takes 60 and frees the bolt.
	bolt->enemy = victim;
	W_Touch_Bolt( bolt, victim, nullptr, 0 );
	EXPECT_TRUE( bolt->r.inuse );
	EXPECT_EQ( victim->health, 100 );
	bolt->enemy = nullptr;
	W_Touch_Bolt( bolt, victim, nullptr, 0 );
	EXPECT_FALSE( bolt->r.inuse );
	EXPECT_EQ( victim->health, 40 );
	// One, although there were two touches: the passed one is not counted.
	EXPECT_EQ( shooter->r.client->levelState.stats.accuracyHitsDirect[AMMO_WEAK_BOLTS - AMMO_GUNBLADE], 1 )
		<< "a hit of the weak bolt's own";
}

// The weak bolt is drawn with its model; one that ends in a wall is a miss for the accuracy
// streak.
TEST_F( ProjectileTest, AWeakBoltIsSeenAndAWallIsAMiss ) {
	vec3_t start, angles;
	Aim( start, angles );
	edict_t *bolt = W_Fire_Electrobolt_Weak( shooter, start, angles, 4000, 60, 35, 40, 0, 10000,
		MOD_ELECTROBOLT_W, 0 );
	EXPECT_EQ( bolt->s.modelindex,
		fake.IndexOf( CS_MODELS, "models/objects/projectile/electrobolt/proj_electrobolt.md3" ) );
	// Rules out that both sides above are 0 because no model was registered.
	EXPECT_GT( bolt->s.modelindex, 0 );
	// Set by hand to something a miss can visibly end.
	shooter->r.client->spawnState.awardInfo.accuracy_streak = 2;
	RunUntilGone( bolt );
	EXPECT_NE( EventOf( EV_BOLT_EXPLOSION ), nullptr );
	EXPECT_EQ( shooter->r.client->spawnState.awardInfo.accuracy_streak, 0 );
}

TEST_F( ProjectileTest, InstagibShotsDealNineThousand ) {
	// Must come before the firing, because the damage is stored in the projectile there: 9999
	// replaces the 75 and 100 passed in.
	SetMatchFlags( MATCHFLAG_INSTAGIB );
	EXPECT_EQ( Rocket()->projectileMaxDamage, 9999 );
	vec3_t start, angles;
	Aim( start, angles );
	EXPECT_EQ( W_Fire_Grenade( shooter, start, angles, 1000, 100, 10, 100, 0, 15, 170, 1250, MOD_GRENADE_W, 0, true )
				   ->projectileMaxDamage,
		9999 );
}

TEST_F( ProjectileTest, UnfinishedProjectilesReportTheirHit ) {
	vec3_t start, angles;
	Aim( start, angles );
	edict_t *shot = W_Fire_LinearProjectile( shooter, start, angles, 1000, 50, 5, 50, 0, 5, 100, 5000, 0 );
	EXPECT_EQ( shot->touch, W_Touch_Projectile );
	EXPECT_EQ( shot->s.linearProjectileTimeStamp, (int32_t)game.serverTime );
	W_Touch_Projectile( shot, game.edicts, nullptr, 0 );
	EXPECT_TRUE( shot->r.inuse ) << "nothing frees a generic projectile but its timeout";

	// in its first second it passes its shooter: no splash there
	edict_t *beside = Player( 1, start[0] + 40, 0, 0 );
	VectorClear( shooter->velocity );
	W_Touch_Projectile( shot, shooter, nullptr, 0 );
	EXPECT_TRUE( VectorCompare( shooter->velocity, vec3_origin ) );
	EXPECT_EQ( beside->health, 100 );
}

}  // namespace
