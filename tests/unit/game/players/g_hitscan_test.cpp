// Instant-hit shots: the blade, bullets and pellets, the piercing electrobolt and instagun with
// their fall-off and beam jumps, race games, and the lifetime of laser beams.
#include "support/combat_fixture.h"

using testsupport::CombatTest;

namespace {

class HitscanTest : public CombatTest {
protected:
	void SetUp() override {
		CombatTest::SetUp();
		shooter = Player( 0, -450, 0, 0 );
		VectorSet( start, shooter->s.origin[0], 0, shooter->s.origin[2] + 30 );
		VectorClear( angles );
	}
	// A player whose front face lies `distance` units ahead of the muzzle.
	edict_t *Ahead( int playerNum, float distance ) {
		return Player( playerNum, start[0] + distance + 16, 0, 0 );
	}
	// Entities in use that are not events.
	static int LiveEntities() {
		int count = 0;
		for( int i = 0; i < game.numentities; i++ )
			count += game.edicts[i].r.inuse && game.edicts[i].s.type < ET_EVENT;
		return count;
	}
	int LaserCount() const {
		int count = 0;
		for( int i = 0; i < game.numentities; i++ ) {
			const edict_t *e = &game.edicts[i];
			count += e->r.inuse && ( e->s.type == ET_LASERBEAM || e->s.type == ET_CURVELASERBEAM );
		}
		return count;
	}
	edict_t *shooter = nullptr;
	vec3_t start, angles;
};

TEST_F( HitscanTest, BladeCutsWithinReachAndMarksWalls ) {
	edict_t *victim = Ahead( 1, 40 );
	W_Fire_Blade( shooter, 64, start, angles, 45, 50, 0, MOD_GUNBLADE_W, 0 );
	EXPECT_EQ( victim->health, 55 );
	EXPECT_EQ( EventOf( EV_BLADE_IMPACT ), nullptr );

	victim->health = 100;
	VectorSet( victim->s.origin, start[0] + 100, 0, 24 );
	GClip_LinkEntity( victim );
	W_Fire_Blade( shooter, 64, start, angles, 45, 50, 0, MOD_GUNBLADE_W, 0 );
	EXPECT_EQ( victim->health, 100 ) << "out of reach";

	angles[YAW] = 180;   // the west wall is 40 units behind
	W_Fire_Blade( shooter, 64, start, angles, 45, 50, 0, MOD_GUNBLADE_W, 0 );
	const edict_t *mark = EventOf( EV_BLADE_IMPACT );
	ASSERT_NE( mark, nullptr );
	EXPECT_NEAR( mark->s.origin[0], -512, 0.1 );
	EXPECT_NEAR( mark->s.origin2[0], 1024, 1e-3 );
	EXPECT_EQ( mark->s.ownerNum, ENTNUM( shooter ) );
}

TEST_F( HitscanTest, BulletsOfOneSeedHitOnePoint ) {
	edict_t *victim = Ahead( 1, 300 );
	vec3_t points[2];
	for( vec3_t &point : points ) {
		victim->snap = {};
		W_Fire_Bullet( shooter, start, angles, 77, 6000, 20, 6, 5, 0, MOD_MACHINEGUN_S, 0 );
		VectorCopy( victim->snap.damageAt, point );
	}
	EXPECT_EQ( victim->health, 88 );
	EXPECT_TRUE( VectorCompare( points[0], points[1] ) );
	const edict_t *event = EventOf( EV_FIRE_BULLET );
	ASSERT_NE( event, nullptr );
	EXPECT_EQ( event->s.eventParms[0], 77 );
	EXPECT_EQ( event->s.weapon, WEAP_MACHINEGUN | 0x80 );
	EXPECT_EQ( event->s.ownerNum, ENTNUM( shooter ) ) << "clients draw and trace the shot from its shooter";
}

TEST_F( HitscanTest, RiotgunPelletsEachDamage ) {
	edict_t *victim = Ahead( 1, 20 );
	W_Fire_Riotgun( shooter, start, angles, 0, 8192, 1, 25, 2, 0, 0, MOD_RIOTGUN_S, 0 );
	EXPECT_EQ( victim->health, 50 ) << "25 pellets of 2 at close range";
	ASSERT_NE( EventOf( EV_FIRE_RIOTGUN ), nullptr );
	EXPECT_EQ( EventOf( EV_FIRE_RIOTGUN )->s.weapon, WEAP_RIOTGUN | 0x80 );
	EXPECT_EQ( EventOf( EV_FIRE_RIOTGUN )->s.ownerNum, ENTNUM( shooter ) );

	// spread 50 puts pellet i i x 50 units off the line at 8192, 5.2 i units at 850: only the
	// straight first pellet hits a small target there
	GClip_UnlinkEntity( victim );
	edict_t *small = Target( start[0] + 850, 0, start[2], 2 );
	W_Fire_Riotgun( shooter, start, angles, 0, 8192, 50, 25, 2, 0, 0, MOD_RIOTGUN_W, 0 );
	EXPECT_EQ( small->health, 998 );
}

TEST_F( HitscanTest, ElectroboltPiercesPlayersAndFallsOffInKnockback ) {
	edict_t *first = Ahead( 1, 50 );
	edict_t *second = Ahead( 2, 500 );
	edict_t *third = Ahead( 3, 920 );
	fake.clientStates[2] = fake.clientStates[3] = CS_SPAWNED;
	W_Fire_Electrobolt_FullInstant( shooter, start, angles, 75, 75, 40, 35, 0, 9001, 900, MOD_ELECTROBOLT_S, 0 );
	EXPECT_EQ( first->health, 25 );
	EXPECT_EQ( second->health, 25 );
	EXPECT_EQ( third->health, 25 );
	EXPECT_EQ( CountEvents( EV_BOLT_EXPLOSION ), 3 );
	const edict_t *trail = EventOf( EV_ELECTROTRAIL );
	ASSERT_NE( trail, nullptr );
	EXPECT_EQ( trail->s.eventParms[0], ENTNUM( shooter ) );
	// knockback 40 within the prestep, 37.5 (cut to 37) half way to 900: on mass 200
	EXPECT_EQ( first->velocity[0], 200 );
	EXPECT_EQ( second->velocity[0], 185 );
	EXPECT_EQ( third->velocity[0], 175 ) << "past the fall-off's end: the least knockback, no less";
}

// Three bolts that hit in a row are an accuracy award; a bolt that hits nobody starts the count
// again.
TEST_F( HitscanTest, BoltsThatHitMakeAnAccuracyStreakAndAMissEndsIt ) {
	edict_t *victim = Ahead( 1, 50 );
	const client_awards_t &awards = shooter->r.client->spawnState.awardInfo;
	for( int i = 0; i < 3; i++ ) {
		victim->health = 100;
		W_Fire_Electrobolt_FullInstant( shooter, start, angles, 10, 10, 0, 0, 0, 9001, 900, MOD_ELECTROBOLT_S, 0 );
	}
	EXPECT_EQ( awards.accuracy_award, 1 );
	W_Fire_Electrobolt_FullInstant( shooter, start, angles, 10, 10, 0, 0, 0, 9001, 900, MOD_ELECTROBOLT_S, 0 );
	EXPECT_EQ( awards.accuracy_streak, 1 );
	angles[YAW] = 180;
	W_Fire_Electrobolt_FullInstant( shooter, start, angles, 10, 10, 0, 0, 0, 9001, 900, MOD_ELECTROBOLT_S, 0 );
	EXPECT_EQ( awards.accuracy_streak, 0 ) << "into the wall behind";
}

// The instagun does the damage it is given; in instagib every shot kills.
TEST_F( HitscanTest, TheInstagunKillsOnlyInInstagib ) {
	edict_t *victim = Ahead( 1, 50 );
	W_Fire_Instagun( shooter, start, angles, 40, 0, 0, 80, 8024, MOD_INSTAGUN_S, 0 );
	EXPECT_EQ( victim->health, 60 );
	SetMatchFlags( MATCHFLAG_INSTAGIB );
	W_Fire_Instagun( shooter, start, angles, 40, 0, 0, 80, 8024, MOD_INSTAGUN_S, 0 );
	EXPECT_LE( victim->health, 0 );
}

TEST_F( HitscanTest, CombinedBoltGoesOnAsAWeakBoltWhereTheBeamEnds ) {
	edict_t *victim = Ahead( 1, 100 );
	shooter->s.weapon = WEAP_ELECTROBOLT;
	// 100 of 200 units: half way from 80 down to 40
	W_Fire_Electrobolt_Combined( shooter, start, angles, 80, 40, 40, 35, 0, 200, MOD_ELECTROBOLT_S, 0 );
	EXPECT_NEAR( victim->health, 40, 0.1 );
	edict_t *bolt = nullptr;
	for( int i = 0; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( e->r.inuse && e->s.type == ET_ELECTRO_WEAK )
			bolt = e;
	}
	ASSERT_NE( bolt, nullptr ) << "the beam ended in the open";
	EXPECT_EQ( bolt->enemy, victim ) << "the bolt passes who the beam hit";
	EXPECT_EQ( bolt->projectileMaxDamage, 40 );
	EXPECT_NEAR( bolt->s.origin2[0], start[0] + 200, 1e-3 );
	EXPECT_NEAR( VectorLength( bolt->velocity ), 6000, 0.1 );

	// a beam that reaches the wall makes no bolt
	G_FreeEdict( bolt );
	W_Fire_Electrobolt_Combined( shooter, start, angles, 80, 40, 40, 35, 0, 9001, MOD_ELECTROBOLT_S, 0 );
	for( int i = 0; i < game.numentities; i++ )
		EXPECT_FALSE( game.edicts[i].r.inuse && game.edicts[i].s.type == ET_ELECTRO_WEAK );
}

TEST_F( HitscanTest, RaceShotsPassThroughPlayers ) {
	edict_t *victim = Ahead( 1, 50 );
	SetMatchFlags( MATCHFLAG_RACE );
	W_Fire_Electrobolt_FullInstant( shooter, start, angles, 75, 75, 40, 35, 0, 9001, 900, MOD_ELECTROBOLT_S, 0 );
	W_Fire_Instagun( shooter, start, angles, 200, 95, 0, 80, 8024, MOD_INSTAGUN_S, 0 );
	W_Fire_Blade( shooter, 64, start, angles, 45, 50, 0, MOD_GUNBLADE_W, 0 );
	EXPECT_EQ( CountEvents( EV_BOLT_EXPLOSION ) + CountEvents( EV_INSTA_EXPLOSION ), 0 );
	EXPECT_EQ( victim->health, 100 );
	SetMatchFlags( 0 );
	W_Fire_Instagun( shooter, start, angles, 200, 95, 0, 80, 8024, MOD_INSTAGUN_S, 0 );
	EXPECT_EQ( CountEvents( EV_INSTA_EXPLOSION ), 1 );
	EXPECT_LT( victim->health, 100 );
}

TEST_F( HitscanTest, InstagunIntoAWallLetsTheShooterJump ) {
	VectorSet( shooter->s.origin, 470, 0, 24 );
	GClip_LinkEntity( shooter );
	VectorSet( start, 470, 0, 54 );
	const int before = LiveEntities();
	for( const char *instajump : { "0", "1" } ) {
		fake.SetCvar( "g_instajump", instajump );
		VectorClear( shooter->velocity );
		W_Fire_Instagun( shooter, start, angles, 200, 95, 0, 80, 8024, MOD_INSTAGUN_S, 0 );
		EXPECT_EQ( shooter->health, 100 );
		EXPECT_EQ( shooter->velocity[0] < 0, instajump[0] == '1' ) << instajump;
	}
	EXPECT_EQ( LiveEntities(), before ) << "the push entity is freed";

	// a beam that ends in the open pushes nobody who stands by its end
	edict_t *bystander = Player( 1, 470 - 200, -40, 0 );
	angles[YAW] = 180;
	W_Fire_Instagun( shooter, start, angles, 200, 95, 0, 80, 200, MOD_INSTAGUN_S, 0 );
	EXPECT_TRUE( VectorCompare( bystander->velocity, vec3_origin ) );
}

TEST_F( HitscanTest, HeldLaserKeepsOneBeamAndHidesWhenReleased ) {
	edict_t *victim = Ahead( 1, 100 );
	game_client_t *client = shooter->r.client;
	shooter->s.weapon = WEAP_LASERGUN;
	client->ps.weaponState = WEAPON_STATE_REFIRESTRONG;

	edict_t *beam = W_Fire_Lasergun( shooter, start, angles, 6.5f, 10, 300, 850, MOD_LASERGUN_S, 0 );
	ASSERT_NE( beam, nullptr );
	EXPECT_EQ( beam->s.type, ET_LASERBEAM );
	EXPECT_EQ( beam->s.modelindex, 255 );
	EXPECT_NEAR( beam->s.origin2[0], start[0] + 850, 1e-3 ) << "the full range, whatever was hit";
	EXPECT_TRUE( beam->r.svflags & SVF_FORCEOWNER );
	EXPECT_NEAR( victim->health, 93.5f, 1e-3 );
	// linked over its length, so that the snapshots of those who may see it carry it: it runs
	// through the doorway, in the areas of both rooms
	EXPECT_EQ( std::min( beam->r.areanum, beam->r.areanum2 ), 0 );
	EXPECT_EQ( std::max( beam->r.areanum, beam->r.areanum2 ), 1 );
	EXPECT_NE( shooter->r.client->spawnState.awardInfo.combo[PLAYERNUM( victim )], 0 )
		<< "a beam that hits is no miss: its mark for the combos stays";
	EXPECT_LE( fake.IndexOf( CS_SOUNDS, "sounds/items/quad_fire" ), 0 ) << "no quad, no quad sound";
	RunFrames( 1 );
	EXPECT_EQ( W_Fire_Lasergun( shooter, start, angles, 6.5f, 10, 300, 850, MOD_LASERGUN_S, 0 ), beam );
	RunFrames( 2 );
	EXPECT_EQ( beam->s.modelindex, 255 ) << "kept while refiring";

	// switching to the curved beam retypes the same entity
	const vec3_t blend = { start[0] + 200, 50, start[2] };
	EXPECT_EQ( W_Fire_Lasergun_Weak( shooter, start, blend, 6.5f, 10, 300, 850, MOD_LASERGUN_W, 0 ), beam );
	EXPECT_EQ( beam->s.type, ET_CURVELASERBEAM );
	EXPECT_EQ( LaserCount(), 1 );
	W_Fire_Lasergun_Weak( shooter, start, victim->s.origin, 6.5f, 10, 300, 850, MOD_LASERGUN_W, 0 );
	EXPECT_EQ( meansOfDeath, MOD_LASERGUN_W ) << "the weak beam hurts as the weak beam";

	// released: hidden at the next think with the stop sound, freed 100 ms later
	client->ps.weaponState = WEAPON_STATE_READY;
	RunFrames( 3 );
	EXPECT_TRUE( beam->r.inuse );
	EXPECT_EQ( beam->s.modelindex, 0 );
	EXPECT_EQ( beam->r.svflags, (unsigned)SVF_NOCLIENT );
	EXPECT_GT( fake.IndexOf( CS_SOUNDS, "sounds/weapons/laser_weak_stop" ), 0 );
	RunFrames( 3 );
	EXPECT_FALSE( beam->r.inuse && ( beam->s.type == ET_LASERBEAM || beam->s.type == ET_CURVELASERBEAM ) );

	// held without a shot (out of ammunition) past its thinks: kept, and still watched, so that
	// the release hides it at the next frame
	client->ps.weaponState = WEAPON_STATE_REFIRESTRONG;
	beam = W_Fire_Lasergun( shooter, start, angles, 6.5f, 10, 300, 850, MOD_LASERGUN_S, 0 );
	ASSERT_NE( beam, nullptr );
	ASSERT_GT( game.frametime, 0 );
	for( const int64_t until = level.time + 250; level.time < until; )
		RunFrames( 1 );
	EXPECT_EQ( beam->s.modelindex, 255 ) << "kept while refiring without a shot";
	client->ps.weaponState = WEAPON_STATE_READY;
	RunFrames( 1 );
	EXPECT_EQ( beam->s.modelindex, 0 );
}

// A beam fired with the quad damage starts with the quad's sound.
TEST_F( HitscanTest, ANewBeamUnderTheQuadSoundsIt ) {
	shooter->r.client->ps.inventory[POWERUP_QUAD] = 1;
	W_Fire_Lasergun( shooter, start, angles, 6.5f, 10, 300, 850, MOD_LASERGUN_S, 0 );
	EXPECT_GT( fake.IndexOf( CS_SOUNDS, "sounds/items/quad_fire" ), 0 );
}

TEST_F( HitscanTest, LasersOfLeftPlayersGo ) {
	edict_t *beam = W_Fire_Lasergun( shooter, start, angles, 6.5f, 10, 300, 850, MOD_LASERGUN_S, 0 );
	beam->s.ownerNum = gs.maxclients + 5;
	G_Laser_Think( beam );
	EXPECT_FALSE( beam->r.inuse );
}

}  // namespace
