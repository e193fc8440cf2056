// Shot traces against boxes: bullets into and out of liquids, piercing and curved laser beams,
// and the aim-point ring that bends the curved beam.
#include <gtest/gtest.h>

#include "gameshared/gamedefs/gs_weapons.h"
#include "support/fake_movement_host.h"

namespace {

constexpr int kShooter = 1;
// Traces stop a thirty-second of a unit before the face they hit.
constexpr float kNear = 0.05f;

// A point written in place of an argument.
struct V3 {
	vec3_t v;
	operator const vec_t *() const { return v; }
};

// A floor whose top is z 0 and a pool of water on it up to z 100 (x and y -100..100).
void AddPool( testsupport::FakeMovementHost &host ) {
	host.AddBox( V3{ -1000, -1000, -10 }, V3{ 1000, 1000, 0 } );
	host.AddBox( V3{ -100, -100, 0 }, V3{ 100, 100, 100 }, CONTENTS_WATER );
}

TEST( GsTraceBullet, FromAirIntoAPoolReportsTheSurfaceAndHitsBelowIt ) {
	testsupport::FakeMovementHost host;
	AddPool( host );
	trace_t tr;
	vec3_t dir = { 0, 0, -5 };
	const trace_t *water = GS_TraceBullet( &tr, V3{ 0, 0, 200 }, dir, 0, 0, 1000, kShooter, 0 );
	ASSERT_NE( water, nullptr );
	EXPECT_NEAR( water->endpos[2], 100, kNear );
	EXPECT_TRUE( water->contents & CONTENTS_WATER );
	EXPECT_EQ( tr.ent, 0 );
	EXPECT_NEAR( tr.endpos[2], 0, kNear );
	EXPECT_NEAR( dir[2], -1, kNear ) << "the direction is normalised in place";
}

TEST( GsTraceBullet, FromUnderWaterTracesSolidsOnlyAndReportsTheStart ) {
	testsupport::FakeMovementHost host;
	AddPool( host );
	host.AddBox( V3{ 60, -10, 0 }, V3{ 80, 10, 80 }, CONTENTS_BODY, 0, 2 );   // a swimmer
	trace_t tr;
	vec3_t dir = { 1, 0, 0 };
	const trace_t *water = GS_TraceBullet( &tr, V3{ 0, 0, 50 }, dir, 0, 0, 1000, kShooter, 0 );
	ASSERT_NE( water, nullptr );
	EXPECT_FALSE( tr.startsolid );
	EXPECT_EQ( tr.ent, 2 );
	EXPECT_NEAR( tr.endpos[0], 60, kNear );
	EXPECT_FLOAT_EQ( water->endpos[0], 0 );
	EXPECT_FLOAT_EQ( water->endpos[2], 50 );
}

TEST( GsTraceBullet, OffsetsMoveTheEndAlongTheShotsRightAndUp ) {
	testsupport::FakeMovementHost host;
	// the offsets follow the rows of NormalVectorToAxis: for a shot along +x, (0, -1, 0) and (0, 0, -1)
	struct Case { const char *what; float r, u; float y, z; };
	const Case cases[] = {
		{ "straight", 0, 0, 0, 0 },
		{ "right", 100, 0, -100, 0 },
		{ "up", 0, 50, 0, -50 },
		{ "both", -40, -30, 40, 30 },
	};
	for( const Case &c : cases ) {
		trace_t tr;
		vec3_t dir = { 1, 0, 0 };
		EXPECT_EQ( GS_TraceBullet( &tr, vec3_origin, dir, c.r, c.u, 1000, kShooter, 0 ), nullptr ) << c.what;
		EXPECT_EQ( tr.ent, -1 ) << c.what;
		// the fast normalisation is good to a few parts in a thousand
		EXPECT_NEAR( tr.endpos[0], 1000, 2 ) << c.what;
		EXPECT_NEAR( tr.endpos[1], c.y, 0.2 ) << c.what;
		EXPECT_NEAR( tr.endpos[2], c.z, 0.2 ) << c.what;
	}
}

// What the beam's impact callback saw, for the test that runs it.
std::vector<int> impacts;
void RecordImpact( const trace_t *trace, const vec3_t dir ) {
	impacts.push_back( trace->ent );
	EXPECT_FLOAT_EQ( DotProduct( dir, dir ), 1.0f );
}

class GsLaserBeam : public ::testing::Test {
protected:
	GsLaserBeam() { impacts.clear(); }
	// A player's box centred at x on the beam's line (y 0, z 0).
	void AddPlayer( int entNum, float x, float y = 0 ) {
		host.AddBox( V3{ x - 16, y - 16, -24 }, V3{ x + 16, y + 16, 40 }, CONTENTS_BODY, 0, entNum );
		host.EntityState( entNum ).solid = 2 | ( 3 << 5 ) | ( 9 << 10 );
	}
	void AddWallAtX( float x ) { host.AddBox( V3{ x, -2000, -2000 }, V3{ x + 10, 2000, 2000 } ); }
	testsupport::FakeMovementHost host;
	trace_t tr;
};

TEST_F( GsLaserBeam, PassesThroughPlayersInALineAndStopsAtTheWall ) {
	AddPlayer( 2, 100 );
	AddPlayer( 3, 200 );
	AddPlayer( 4, 300 );
	AddWallAtX( 500 );
	GS_TraceLaserBeam( &tr, vec3_origin, vec3_origin, 1000, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts, ( std::vector<int>{ 2, 3, 4, 0 } ) );
	EXPECT_NEAR( tr.endpos[0], 500 - 0.5f, kNear );
}

TEST_F( GsLaserBeam, StopsWhereItMeetsAnEntityItAlreadyPassed ) {
	AddPlayer( 2, 100 );
	AddPlayer( 3, 200 );
	host.AddBox( V3{ 280, -16, -24 }, V3{ 320, 16, 40 }, CONTENTS_BODY, 0, 2 );   // entity 2 again
	AddWallAtX( 500 );
	GS_TraceLaserBeam( &tr, vec3_origin, vec3_origin, 1000, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts, ( std::vector<int>{ 2, 3 } ) );
}

TEST_F( GsLaserBeam, EndsAtABrushModelAndAfterSixteenPassesAndRunsFreeOtherwise ) {
	AddPlayer( 2, 100 );
	AddPlayer( 3, 200 );
	host.EntityState( 3 ).solid = SOLID_BMODEL;
	AddPlayer( 4, 300 );
	GS_TraceLaserBeam( &tr, vec3_origin, vec3_origin, 1000, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts, ( std::vector<int>{ 2, 3 } ) );

	host.boxes.clear();
	impacts.clear();
	for( int i = 0; i < 20; i++ )
		AddPlayer( 10 + i, 50.0f + 40.0f * (float)i );
	GS_TraceLaserBeam( &tr, vec3_origin, vec3_origin, 2000, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts.size(), 17u ) << "sixteen passed through, the seventeenth ends the beam";

	host.boxes.clear();
	impacts.clear();
	GS_TraceLaserBeam( &tr, vec3_origin, vec3_origin, 1000, kShooter, 0, nullptr );
	EXPECT_EQ( tr.ent, -1 );
	EXPECT_FLOAT_EQ( tr.fraction, 1 );
	EXPECT_TRUE( impacts.empty() );
}

TEST_F( GsLaserBeam, SkipsTheShooter ) {
	AddPlayer( kShooter, 0 );
	AddWallAtX( 300 );
	GS_TraceLaserBeam( &tr, vec3_origin, vec3_origin, 1000, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts, ( std::vector<int>{ 0 } ) );
}

TEST_F( GsLaserBeam, ACurvedBeamAimedStraightIsAStraightBeamOfItsFullLength ) {
	AddWallAtX( 840 );
	GS_TraceCurveLaserBeam( &tr, vec3_origin, vec3_origin, V3{ 850, 0, 0 }, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts, ( std::vector<int>{ 0 } ) );
	EXPECT_NEAR( tr.endpos[0], 839.5f, kNear );
	EXPECT_NEAR( tr.endpos[1], 0, kNear );

	host.boxes.clear();
	impacts.clear();
	AddWallAtX( 860 );
	GS_TraceCurveLaserBeam( &tr, vec3_origin, vec3_origin, V3{ 850, 0, 0 }, kShooter, 0, RecordImpact );
	EXPECT_TRUE( impacts.empty() ) << "the beam is 850 units long";
}

TEST_F( GsLaserBeam, ACurvedBeamBendsTowardTheBlendPointAndEndsAlongIt ) {
	// aimed along +x, blending toward +y: the last segment runs along +y and ends near (.., 850)
	host.AddBox( V3{ -2000, 700, -100 }, V3{ 2000, 710, 100 } );
	// Each segment runs from the end of the one before along its own angles: the fourth from
	// (300.5, 300.5) at 60 degrees. A player off the straight line, on that segment:
	AddPlayer( 2, 348, 383 );
	GS_TraceCurveLaserBeam( &tr, vec3_origin, vec3_origin, V3{ 0, 850, 0 }, kShooter, 0, RecordImpact );
	EXPECT_EQ( impacts, ( std::vector<int>{ 2, 0 } ) ) << "the curve passes the player and reaches the wall";
	EXPECT_NEAR( tr.endpos[1], 699.5f, kNear );
	EXPECT_GT( tr.endpos[0], 0 );

	impacts.clear();
	host.boxes.clear();
	AddWallAtX( 700 );
	GS_TraceCurveLaserBeam( &tr, vec3_origin, vec3_origin, V3{ 0, 850, 0 }, kShooter, 0, RecordImpact );
	EXPECT_TRUE( impacts.empty() ) << "a wall straight ahead is bent away from";
}

// A player at x = t looking along +x: the trail point of time t lies at x t + 850.
player_state_t PlayerAt( float x, bool teleported = false ) {
	player_state_t ps;
	memset( &ps, 0, sizeof( ps ) );
	ps.pmove.origin[0] = x;
	if( teleported )
		ps.pmove.pm_flags = PMF_TIME_TELEPORT;
	return ps;
}

float TrailX( const gs_laserbeamtrail_t &trail, unsigned int timeStamp ) {
	vec3_t point;
	const player_state_t ps = PlayerAt( 0 );
	if( !G_GetLaserbeamPoint( &trail, &ps, timeStamp, point ) )
		return -1;
	return point[0] - 850;
}

TEST( GsLaserTrail, FindsTheAimPointOfSixtyMillisecondsAgo ) {
	gs_laserbeamtrail_t trail = {};
	EXPECT_EQ( TrailX( trail, 1000 ), -1 ) << "empty trail";
	for( unsigned int t = 1000; t <= 1100; t += 10 ) {
		const player_state_t ps = PlayerAt( (float)t );
		GS_AddLaserbeamPoint( &trail, &ps, t );
	}
	const player_state_t ps = PlayerAt( 5 );
	GS_AddLaserbeamPoint( &trail, &ps, 0 );
	EXPECT_EQ( trail.head, 11u ) << "a time stamp of 0 adds nothing";

	struct Case { unsigned int timeStamp; float x; };
	const Case cases[] = {
		{ 60, -1 }, { 1100, 1040 }, { 1105, 1040 }, { 1060, 1000 }, { 1040, 1000 }, { 100000, 1100 },
	};
	for( const Case &c : cases )
		EXPECT_FLOAT_EQ( TrailX( trail, c.timeStamp ), c.x ) << c.timeStamp;
}

TEST( GsLaserTrail, NeverLooksBackPastATeleport ) {
	gs_laserbeamtrail_t trail = {};
	for( unsigned int t = 1000; t <= 1100; t += 10 ) {
		const player_state_t ps = PlayerAt( (float)t, t == 1070 );
		GS_AddLaserbeamPoint( &trail, &ps, t );
	}
	EXPECT_FLOAT_EQ( TrailX( trail, 1100 ), 1070 );
	EXPECT_FLOAT_EQ( TrailX( trail, 1140 ), 1080 );
}

TEST( GsLaserTrail, StopsAtTheOldestOfTheThirtyTwoPointsKept ) {
	gs_laserbeamtrail_t trail = {};
	for( unsigned int t = 101; t <= 140; t++ ) {
		const player_state_t ps = PlayerAt( (float)t );
		GS_AddLaserbeamPoint( &trail, &ps, t );
	}
	EXPECT_FLOAT_EQ( TrailX( trail, 140 ), 109 );
}

}  // namespace
