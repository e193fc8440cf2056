// Mover motion: the frame a move starts in, the exact last step, arrivals in place, the end
// callbacks of straight and angular moves, speeds that would never arrive, and mover sounds.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// The move callbacks are plain function pointers and cannot carry a test object, so they count in
// variables of the file. CountArrival is passed with each move, and CountStop is set as the
// mover's stop function.
int arrivals;
int stops;
void CountArrival( edict_t * ) {
	arrivals++;
}
void CountStop( edict_t * ) {
	stops++;
}

// Each test starts a move with Move_Calc or AngleMove_Calc, runs frames and checks place, velocity
// and the callback counts. The level's current_entity decides whether a move starts at once or
// waits for the mover's next think, so some tests set it to act as if an entity were thinking.
class MoverMotionTest : public MapEntitiesTest {
protected:
	void SetUp() override {
		MapEntitiesTest::SetUp();
		StartWith( "" );
		// The counters outlive the test object, so they have to be cleared before each test.
		arrivals = stops = 0;
		mover = G_Spawn();
		mover->classname = "test_mover";
		mover->moveType = MOVETYPE_PUSH;
		mover->stop = CountStop;
		mover->moveinfo.speed = 600;   // 30 units a frame
	}
	edict_t *mover = nullptr;
};

TEST_F( MoverMotionTest, AMoveStartedFromElsewhereBeginsOneFrameLaterAndLandsExactly ) {
	const vec3_t dest = { 0, 0, 120 };
	Move_Calc( mover, dest, CountArrival );
	EXPECT_TRUE( VectorCompare( mover->velocity, vec3_origin ) );
	// 120 units at 30 a frame take four frames; the fifth keeps the mover in place and reports the
	// arrival.
	const float expected[] = { 30, 60, 90, 120, 120 };
	for( float z : expected ) {
		Frame();
		EXPECT_FLOAT_EQ( mover->s.origin[2], z );
	}
	EXPECT_EQ( arrivals, 1 );   // the frame after landing
	EXPECT_EQ( stops, 1 );
	EXPECT_TRUE( VectorCompare( mover->velocity, vec3_origin ) );
}

TEST_F( MoverMotionTest, AMoveStartedFromItsOwnThinkMovesInThatFrame ) {
	const vec3_t dest = { 45, 0, 0 };   // one and a half frames of travel
	// This makes the call look as if it came from the mover's own think. It is put back to null
	// before the frames run.
	level.current_entity = mover;
	Move_Calc( mover, dest, CountArrival );
	level.current_entity = nullptr;
	EXPECT_FLOAT_EQ( mover->velocity[0], 600 );   // so the physics that follows the think carries it
	Frame();
	EXPECT_FLOAT_EQ( mover->s.origin[0], 30 );
	Frame();
	// The first frame covers 30 of the 45 units and the last step is shortened to the remaining
	// 15, so the mover does not overshoot.
	EXPECT_FLOAT_EQ( mover->s.origin[0], 45 );
	EXPECT_EQ( arrivals, 0 );
	Frame();
	EXPECT_EQ( arrivals, 1 );
}

TEST_F( MoverMotionTest, ATeamSlaveStartsAtOnceWhileItsMasterRuns ) {
	edict_t *master = G_Spawn();
	mover->flags |= FL_TEAMSLAVE;
	mover->teammaster = master;
	// The master is the one thinking here, but the slave counts as thinking with it. Waiting a
	// frame would put the slave one step behind its team.
	level.current_entity = master;
	const vec3_t dest = { 0, 300, 0 };
	Move_Calc( mover, dest, CountArrival );
	EXPECT_FLOAT_EQ( mover->velocity[1], 600 );
}

TEST_F( MoverMotionTest, AMoveToWhereItIsArrivesWithoutMoving ) {
	level.current_entity = mover;
	// The distance is zero, so there is no direction to move in; the move must still report its
	// arrival, or a caller waiting for it would hang.
	Move_Calc( mover, mover->s.origin, CountArrival );
	level.current_entity = nullptr;
	Frame();
	EXPECT_EQ( arrivals, 1 );
	EXPECT_TRUE( VectorCompare( mover->s.origin, vec3_origin ) );
}

TEST_F( MoverMotionTest, SpeedsThatNeverArriveGetTheFallback ) {
	// NAN stands for itself: comparisons with it are false, so a check for zero or less alone
	// would let it through.
	const float speeds[] = { 0, -50, NAN };
	for( float speed : speeds ) {
		VectorClear( mover->s.origin );
		mover->moveinfo.speed = speed;
		const vec3_t dest = { 0, 0, 10 };
		Move_Calc( mover, dest, CountArrival );
		EXPECT_EQ( mover->moveinfo.speed, G_MOVER_FALLBACK_SPEED ) << speed;
	}
	// No frame ran inside the loop, so just the last move is carried out, and it must arrive once.
	arrivals = 0;
	Frames( 4 );
	EXPECT_FLOAT_EQ( mover->s.origin[2], 10 );
	EXPECT_EQ( arrivals, 1 );
}

TEST_F( MoverMotionTest, ARotationEndsOnItsAnglesWithoutTheStopCallback ) {
	mover->moveinfo.speed = 100;   // 5 degrees a frame
	const vec3_t dest = { 0, 90, 0 };
	AngleMove_Calc( mover, dest, CountArrival );
	// 90 degrees at 5 a frame take 18 frames, and the arrival follows in the 19th, as with a
	// straight move.
	Frames( 18 );
	EXPECT_FLOAT_EQ( mover->s.angles[YAW], 90 );
	EXPECT_EQ( arrivals, 0 );
	Frame();
	EXPECT_EQ( arrivals, 1 );
	EXPECT_EQ( stops, 0 );
	EXPECT_TRUE( VectorCompare( mover->avelocity, vec3_origin ) );
}

TEST_F( MoverMotionTest, SoundKeysChooseDefaultsSilenceOrAPath ) {
	struct Case {
		const char *what, *key;
		bool expectSound;
		const char *path;
	} cases[] = {
		{ "missing key takes the default", nullptr, true, "sounds/movers/door_start" },
		{ "default takes the default", "DEFAULT", true, "sounds/movers/door_start" },
		{ "silent gives none", "Silent", false, nullptr },
		{ "a path is registered pure", "sounds/custom/start", true, "sounds/custom/start" },
	};
	for( const Case &c : cases ) {
		st.noise_start = c.key;
		G_AssignMoverSounds( mover, "sounds/movers/door_start", nullptr, nullptr );
		EXPECT_EQ( mover->moveinfo.sound_start != 0, c.expectSound ) << c.what;
		if( c.path ) {
			EXPECT_EQ( mover->moveinfo.sound_start, fake.IndexOf( CS_SOUNDS, c.path ) ) << c.what;
		}
		// The middle sound is given a null default, so it stays 0 whatever the start sound is.
		EXPECT_EQ( mover->moveinfo.sound_middle, 0 ) << "no default for the moving sound";
	}
	EXPECT_NE( std::find( fake.pureSounds.begin(), fake.pureSounds.end(), "sounds/custom/start" ), fake.pureSounds.end() );
}

}  // namespace
