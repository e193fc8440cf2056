// Entity physics: thinks, pushers with riders and rollback, tossed and bouncing bodies, linear
// projectiles, the box slide move and the repairs of bad entity data.
#include "support/combat_fixture.h"

using testsupport::CombatTest;

namespace {

// File-level counters outlive a single test, so SetUp clears them. A plain C callback has no
// access to the fixture, which is why they live here.
int stops, blocks, thinks;
edict_t *blockedBy;
void CountStop( edict_t *self ) { stops++; }
void CountBlocked( edict_t *self, edict_t *other ) {
	blocks++;
	blockedBy = other;
}
void CountThink( edict_t *self ) { thinks++; }

class PhysicsTest : public CombatTest {
protected:
	static constexpr float GAP = 0.125f;
	void SetUp() override {
		CombatTest::SetUp();
		stops = blocks = thinks = 0;
		blockedBy = nullptr;
	}
	// A platform of 128 x 128 x 16 whose top lies at height z.
	edict_t *Platform( float x, float y, float z, int moveType ) {
		// The origin is the middle of the box, 8 below the top: for z = 32 it lies at 24 and the
		// box spans 16 to 32, so the tests expect a z of 24 at rest.
		const vec3_t at = { x, y, z - 8 }, mins = { -64, -64, -8 }, maxs = { 64, 64, 8 };
		edict_t *p = SpawnBox( at, mins, maxs );
		p->moveType = moveType;
		p->moveinfo.blocked = CountBlocked;
		return p;
	}
	// A crate of 32 units resting just above the height z (boxes that touch count as stuck).
	edict_t *Crate( float x, float y, float z, edict_t *ground = game.edicts ) {
		// The crate's half height is 16, so for z = 32 its origin is at 48.125 and its bottom at
		// 32.125. Without GAP it would start stuck in what it rests on.
		edict_t *c = Target( x, y, z + 16 + GAP );
		c->r.clipMask = MASK_PLAYERSOLID;
		c->groundEntity = ground;
		c->stop = CountStop;
		return c;
	}
};

TEST_F( PhysicsTest, StoppingPlatformCarriesRidersAndIsBlockedByAnythingElse ) {
	// A frame lasts 0.05 s, so 100 units/s gives 5 units a frame and 10 over the two frames below.
	edict_t *plat = Platform( -300, 0, 32, MOVETYPE_STOP );
	edict_t *rider = Crate( -300, 0, 32, plat );
	VectorSet( plat->velocity, 0, 0, 100 );
	RunFrames( 2 );
	EXPECT_NEAR( plat->s.origin[2], 24 + 10, 1e-3 );
	EXPECT_NEAR( rider->s.origin[2], 48 + GAP + 10, 1e-3 );
	EXPECT_EQ( blocks, 0 );

	// something in the way that is not riding stops the platform, however easily it would move
	edict_t *inTheWay = Crate( -300, 80, 30 );
	plat->nextThink = level.time + 500;
	const int64_t think = plat->nextThink;
	VectorSet( plat->velocity, 0, 100, 0 );
	RunFrames( 1 );
	EXPECT_EQ( blocks, 1 );
	EXPECT_EQ( blockedBy, inTheWay );
	EXPECT_NEAR( plat->s.origin[1], 0, 1e-3 );
	EXPECT_NEAR( rider->s.origin[1], 0, 1e-3 ) << "the rider's move is undone too";
	// A blocked mover's think is put off by one frame for the frame of travel it lost; otherwise
	// it would fire before the distance is covered.
	EXPECT_EQ( plat->nextThink, think + game.frametime );
}

TEST_F( PhysicsTest, TurningPlatformTurnsItsRidersAndTheirViews ) {
	edict_t *plat = Platform( -300, 0, 32, MOVETYPE_STOP );
	edict_t *rider = Player( 0, -260, 0, 32 + GAP );
	rider->groundEntity = plat;
	VectorSet( plat->avelocity, 0, 90, 0 );
	// The direct call makes exactly one push and leaves out the rest of the frame, so nothing else
	// moves the player: 90 degrees/s over 0.05 s is 4.5 degrees.
	SV_Physics_Pusher( plat );
	EXPECT_NEAR( plat->s.angles[YAW], 4.5f, 1e-4 );
	// The rider stands 40 units from the platform's centre and circles it: x becomes about -260.12
	// and y about 3.14.
	EXPECT_NEAR( rider->s.origin[0], -300 + 40 * cosf( DEG2RAD( 4.5f ) ), 1e-3 );
	EXPECT_NEAR( rider->s.origin[1], 40 * sinf( DEG2RAD( 4.5f ) ), 1e-3 );
	// the degrees go into the 16-bit delta angle as they are, cut to a whole number
	EXPECT_EQ( rider->r.client->ps.pmove.delta_angles[YAW], 4 );

	// blocked by a crate it overlaps: everything goes back, the view's yaw too
	edict_t *crate = Crate( -230, 40, 16 );
	SV_Physics_Pusher( plat );
	EXPECT_EQ( blocks, 1 );
	EXPECT_EQ( blockedBy, crate );
	EXPECT_NEAR( plat->s.angles[YAW], 4.5f, 1e-4 );
	EXPECT_EQ( rider->r.client->ps.pmove.delta_angles[YAW], 4 );
	EXPECT_NEAR( rider->s.origin[1], 40 * sinf( DEG2RAD( 4.5f ) ), 1e-3 );
}

TEST_F( PhysicsTest, BlockedSecondPartUndoesTheWholeTeam ) {
	edict_t *first = Platform( -300, -100, 32, MOVETYPE_PUSH );
	edict_t *second = Platform( -300, 100, 32, MOVETYPE_PUSH );
	// The team is linked by hand: the chain runs from the master to the slave, and the flag leaves
	// the slave's moves to its master.
	first->teamchain = second;
	second->flags |= FL_TEAMSLAVE;
	second->teammaster = first;
	edict_t *rider = Crate( -300, -100, 32, first );
	// wedged between the second platform's top and the ceiling
	edict_t *wedged = Crate( -300, 100, 32 );
	// The height is 256 - 0.125 - 48.125 = 207.75, which puts the top at 255.875, just under the
	// ceiling at 256. Rising 5 units with the platform is impossible.
	wedged->r.maxs[2] = 256 - GAP - wedged->s.origin[2];
	// The box has grown since the crate was made, so it is linked again to bring the collision
	// data up to date.
	GClip_LinkEntity( wedged );
	VectorSet( first->velocity, 0, 0, 100 );
	VectorSet( second->velocity, 0, 0, 100 );
	RunFrames( 1 );
	EXPECT_EQ( blocks, 1 );
	EXPECT_EQ( blockedBy, wedged );
	// The first platform has a free path and could rise to 29. It is back at 24 because the team
	// moves as a whole or not at all, and its rider returns with it.
	EXPECT_NEAR( first->s.origin[2], 24, 1e-3 );
	EXPECT_NEAR( second->s.origin[2], 24, 1e-3 );
	EXPECT_NEAR( rider->s.origin[2], 48 + GAP, 1e-3 );
	// the failed push took its ground away: it settles back onto the floor on its own
	EXPECT_NEAR( wedged->s.origin[2], 48 + GAP, 0.1 );
}

TEST_F( PhysicsTest, PushedIntoSolidButFreeBeforeStaysBehind ) {
	// a slab over x -330..-266, y 176..184, z 0..96 in the platform's way
	edict_t *slab = G_Spawn();
	GClip_SetBrushModel( slab, "*1" );
	slab->r.solid = SOLID_YES;
	VectorSet( slab->s.origin, -330, 180, 0 );
	GClip_LinkEntity( slab );
	edict_t *plat = Platform( -300, 100, 32, MOVETYPE_PUSH );
	edict_t *rider = Crate( -300, 100, 32, plat );
	// 1600 units/s is 80 units in one frame, from y 100 to 180. The rider carried along would end
	// across the slab at y 176..184, while its old place, with its bottom at 32.125, is clear of
	// the platform's top. Since it is free there, it is left behind and the push does not count as
	// blocked.
	VectorSet( plat->velocity, 0, 1600, 0 );
	RunFrames( 1 );
	EXPECT_EQ( blocks, 0 );
	EXPECT_NEAR( plat->s.origin[1], 180, 1e-3 );
	EXPECT_NEAR( rider->s.origin[1], 100, 1e-3 ) << "the rider would end in the slab: it stays";
}

TEST_F( PhysicsTest, StillTeamsMoveNothing ) {
	edict_t *a = Platform( -300, -100, 32, MOVETYPE_PUSH );
	edict_t *b = Platform( -300, 100, 32, MOVETYPE_PUSH );
	a->teamchain = b;
	b->flags |= FL_TEAMSLAVE;
	b->think = a->think = CountThink;
	// A think time of 1 ms is due in the first frame. Neither platform has a velocity, so this
	// shows that thinking does not depend on moving.
	a->nextThink = b->nextThink = 1;
	RunFrames( 1 );
	EXPECT_EQ( blocks, 0 );
	EXPECT_EQ( thinks, 2 ) << "the master thinks for its slave, once each";
}

TEST_F( PhysicsTest, TossedBodiesLandStopAndTakeOff ) {
	edict_t *crate = Crate( -300, 0, 0, game.edicts );
	crate->moveType = MOVETYPE_TOSS;
	crate->gravity = 1;
	// Just under the take-off speed of 8 units/s: the body stays grounded, its velocity is cleared
	// and its stop callback runs.
	crate->velocity[2] = 7.9f;
	RunFrames( 1 );
	EXPECT_EQ( stops, 1 );
	EXPECT_EQ( crate->velocity[2], 0 );

	crate->velocity[2] = 8;
	// Without gravity the whole 8 units/s counts, and the crate rises 0.4 units in the frame.
	crate->gravity = 0;
	RunFrames( 1 );
	EXPECT_EQ( crate->groundEntity, nullptr ) << "8 units/s takes off";
	EXPECT_GT( crate->s.origin[2], 16 );

	// falling back, it lands on the floor
	crate->gravity = 1;
	RunFrames( 10 );
	EXPECT_EQ( crate->groundEntity, game.edicts );
	EXPECT_NEAR( crate->s.origin[2], 16, 0.1 );
	EXPECT_EQ( stops, 2 );
}

TEST_F( PhysicsTest, BouncingBodiesRestBelowSixtyUnitsOfNormalSpeed ) {
	struct Case {
		float fall;
		bool rests;
	};
	// a 1.5 overbounce turns a fall of v into a rebound of v / 2
	const Case cases[] = { { -118, true }, { -120, false } };
	for( const Case &c : cases ) {
		edict_t *ball = G_Spawn();
		ball->r.solid = SOLID_YES;
		ball->moveType = MOVETYPE_BOUNCE;
		// With gravity the ball would hit the floor faster than the speed in the table, and the
		// case at the limit would no longer test it.
		ball->gravity = 0;
		ball->stop = CountStop;
		// Two units above the floor is less than the 5.9 units that even the slower ball travels
		// in a frame, so both hit within the single call below.
		VectorSet( ball->s.origin, -300, 0, 2 );
		VectorSet( ball->velocity, 0, 0, c.fall );
		GClip_LinkEntity( ball );
		stops = 0;
		SV_Physics_Toss( ball );
		EXPECT_EQ( stops, c.rests ? 1 : 0 ) << c.fall;
		EXPECT_EQ( ball->groundEntity != nullptr, c.rests ) << c.fall;
		if( !c.rests ) {
			EXPECT_GT( ball->velocity[2], 0 ) << c.fall;
		}
		G_FreeEdict( ball );
	}
}

TEST_F( PhysicsTest, OverlappedGrenadesKeepTheirGroundOthersLoseIt ) {
	edict_t *plat = Platform( -300, 0, 32, MOVETYPE_PUSH );
	edict_t *grenade = Crate( -300, 0, 32, game.edicts );
	grenade->moveType = MOVETYPE_BOUNCEGRENADE;
	edict_t *other = Crate( -260, 0, 32, game.edicts );
	other->moveType = MOVETYPE_TOSS;
	// The push lifts the top by 2 units, from 32 to 34, into both crates, whose bottoms are at
	// 32.125. Neither is a rider, as their ground is the world.
	VectorSet( plat->velocity, 0, 0, 40 );
	SV_Physics_Pusher( plat );
	EXPECT_EQ( grenade->groundEntity, game.edicts );
	EXPECT_EQ( other->groundEntity, nullptr );
	// The pushed body moves by the full 2 units of the push, not just far enough to get clear.
	EXPECT_NEAR( other->s.origin[2], 48 + GAP + 2, 1e-3 );
}

TEST_F( PhysicsTest, LinearProjectilePositionIsAFunctionOfTime ) {
	edict_t *shots[2];
	for( edict_t *&shot : shots ) {
		shot = G_Spawn();
		shot->moveType = MOVETYPE_LINEARPROJECTILE;
		shot->s.linearProjectile = 1;
		shot->r.solid = SOLID_YES;
		shot->r.svflags = SVF_PROJECTILE | SVF_TRANSMITORIGIN2;
		VectorSet( shot->s.origin, -400, 0, 100 );
		VectorCopy( shot->s.origin, shot->s.origin2 );
		VectorSet( shot->velocity, 1000, 0, 0 );
		shot->s.linearProjectileTimeStamp = (int32_t)game.serverTime;
	}
	const int64_t start = game.serverTime;
	// The first shot is run every 10 ms and the second every 30 ms. After 60 ms both must be at
	// -400 + 1000 * 0.06 = -340; adding up steps of a fixed frame length would set them apart.
	for( int step = 1; step <= 6; step++ ) {
		game.serverTime = start + step * 10;
		SV_Physics_LinearProjectile( shots[0] );
		if( step % 3 == 0 )
			SV_Physics_LinearProjectile( shots[1] );
	}
	EXPECT_NEAR( shots[0]->s.origin[0], -340, 1e-3 );
	EXPECT_NEAR( shots[1]->s.origin[0], -340, 1e-3 );
	// The test sets only velocity, so the physics step is what copies it into the state.
	EXPECT_EQ( shots[0]->s.linearProjectileVelocity[0], 1000 );
}

TEST_F( PhysicsTest, ItemsFallingIntoNoDropVolumesVanish ) {
	mapwriter::MapSpec spec = mapwriter::RoomMap();
	spec.shaders.push_back( { "common/nodrop", 0x4000, (int)CONTENTS_NODROP } );
	// The brush refers to its shader by index, so the shader has to be pushed first. Both crates
	// below have their origins inside this volume.
	spec.brushes.push_back( { { -480, -240, 0 }, { -400, -160, 64 }, (int)spec.shaders.size() - 1 } );
	LoadMap( spec );
	StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	edict_t *item = Crate( -440, -200, 40, nullptr );
	item->moveType = MOVETYPE_TOSS;
	item->gravity = 1;
	// Both bodies fall in the volume, but only this one carries an item, and only it is removed.
	item->item = GS_FindItemByTag( WEAP_ROCKETLAUNCHER );
	edict_t *rock = Crate( -420, -180, 40, nullptr );
	rock->moveType = MOVETYPE_TOSS;
	rock->gravity = 1;
	RunFrames( 1 );
	EXPECT_FALSE( item->r.inuse );
	EXPECT_TRUE( rock->r.inuse );
}

TEST_F( PhysicsTest, SlideMoveStartsFromRestAFrameAfterGravity ) {
	edict_t *crate = Crate( -300, 0, 60, nullptr );
	crate->moveType = MOVETYPE_TOSSSLIDE;
	crate->gravity = 1;
	RunFrames( 1 );
	// The frame moves the body with the velocity it had at the start, here zero, and adds gravity
	// for the next one. A fall is therefore first seen in the second frame.
	EXPECT_NEAR( crate->s.origin[2], 76 + GAP, 1e-3 ) << "at rest it does not move yet";
	EXPECT_LT( crate->velocity[2], 0 );
	RunFrames( 1 );
	EXPECT_LT( crate->s.origin[2], 76 + GAP );

	// team slaves slide by themselves
	crate->flags |= FL_TEAMSLAVE;
	const float z = crate->s.origin[2];
	RunFrames( 1 );
	EXPECT_LT( crate->s.origin[2], z );
}

TEST_F( PhysicsTest, BadEntityDataIsRepairedOrRefused ) {
	edict_t *e = G_Spawn();
	// Two faults at once: a time offset on something that is no projectile, and a move type that
	// disagrees with the linear projectile flag. One run mends both and prints a message for each.
	e->timeDelta = -50;
	e->s.linearProjectile = 1;
	e->moveType = MOVETYPE_NONE;
	G_RunEntity( e );
	EXPECT_EQ( e->timeDelta, 0 );
	EXPECT_EQ( e->moveType, MOVETYPE_LINEARPROJECTILE );
	EXPECT_TRUE( Printed( "Fixing timeDelta on non projectile entity" ) );
	EXPECT_TRUE( Printed( "fixing entity type" ) );

	// The flag has to go first, or the repair tested above would replace the bad move type before
	// it is refused.
	e->s.linearProjectile = 0;
	e->moveType = 11;
	EXPECT_EQ( GameError( [&] { G_RunEntity( e ); } ), "SV_Physics: bad movetype 11" );
}

// A touch that frees both itself and what it touched.
void FreeBoth( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	// After this callback returns, neither entity may be used by the physics code that called it.
	G_FreeEdict( other );
	G_FreeEdict( self );
}

TEST_F( PhysicsTest, TouchesThatFreeEntitiesEndTheStep ) {
	edict_t *crate = Crate( -300, 0, 0 );
	edict_t *shot = G_Spawn();
	shot->moveType = MOVETYPE_LINEARPROJECTILE;
	shot->s.linearProjectile = 1;
	shot->r.solid = SOLID_YES;
	shot->r.svflags = SVF_PROJECTILE | SVF_TRANSMITORIGIN2;
	shot->r.clipMask = MASK_SHOT;
	shot->touch = FreeBoth;
	VectorSet( shot->s.origin, -400, 0, 16 );
	VectorCopy( shot->s.origin, shot->s.origin2 );
	// The shot covers 100 units a frame, and the crate's near side at x -316 is 84 units away, so
	// two frames are enough for the hit.
	VectorSet( shot->velocity, 2000, 0, 0 );
	shot->s.linearProjectileTimeStamp = (int32_t)game.serverTime;
	GClip_LinkEntity( shot );
	RunFrames( 2 );
	EXPECT_FALSE( shot->r.inuse );
	EXPECT_FALSE( crate->r.inuse );
}

}  // namespace
