// Trains along path corners, elevators, rotating, bobbing and pendulum movers and conveyors.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

class MoversTest : public MapEntitiesTest {
protected:
	// The train model *7 has its lower corner at (-200,-200,64) (one unit of margin below):
	// standing on a corner puts that corner on the corner's point.
	static std::string Corner( const char *name, const char *target, const char *origin, const char *extra = "" ) {
		std::string s = std::string( "{ \"classname\" \"path_corner\" \"targetname\" \"" ) + name + "\" \"origin\" \"" + origin + "\" ";
		if( target )
			s += std::string( "\"target\" \"" ) + target + "\" ";
		return s + extra + "}";
	}
	// The train's corner point for its origin.
	static float CornerX( const edict_t *train ) {
		return train->s.origin[0] + train->r.mins[0];
	}
};

TEST_F( MoversTest, ATrainWithoutNameRunsItsPathAndWaitsAtCorners ) {
	StartWith( "{ \"classname\" \"func_train\" \"model\" \"*7\" \"target\" \"c1\" \"speed\" \"200\" }" +
		Corner( "c1", "c2", "0 0 0" ) + Corner( "c2", "c3", "100 0 0", "\"wait\" \"1\"" ) +
		Corner( "c3", "c4", "1000 0 0", "\"spawnflags\" \"1\"" ) + Corner( "c4", "c1", "1100 0 0", "\"wait\" \"-1\"" ) );
	edict_t *train = Find( "func_train" );
	ASSERT_TRUE( train );
	Frame();   // finds its first corner and stands on it
	EXPECT_FLOAT_EQ( CornerX( train ), 0 );
	EXPECT_TRUE( train->spawnflags & 1 ) << "a train without a targetname runs from the start";
	Frames( 1 + 10 );   // the next corner is 100 away at 10 units a frame
	EXPECT_FLOAT_EQ( CornerX( train ), 100 );
	Frame();
	EXPECT_TRUE( VectorCompare( train->velocity, vec3_origin ) ) << "waits a second at c2";
	Frames( 20 );
	// the teleport corner c3 puts it there at once, then it travels on to c4
	EXPECT_EQ( train->s.teleported, 1 );
	EXPECT_FLOAT_EQ( train->moveinfo.end_origin[0] - train->moveinfo.start_origin[0], 100 );
	Frames( 12 );
	EXPECT_FLOAT_EQ( CornerX( train ), 1100 );
	Frames( 100 );
	EXPECT_FLOAT_EQ( CornerX( train ), 1100 ) << "a negative wait keeps it there for good";
}

TEST_F( MoversTest, ANamedTrainWaitsAndAToggleTrainStopsAndResumes ) {
	StartWith( "{ \"classname\" \"func_train\" \"model\" \"*7\" \"target\" \"c1\" \"targetname\" \"t\" \"spawnflags\" \"2\" }" +
		Corner( "c1", "c2", "0 0 0" ) + Corner( "c2", "c1", "200 0 0" ) );
	edict_t *train = Find( "func_train" );
	Frames( 10 );
	EXPECT_FLOAT_EQ( CornerX( train ), 0 ) << "a named train waits to be used";
	train_use( train, nullptr, nullptr );
	Frames( 6 );
	const float stoppedAt = CornerX( train );
	EXPECT_GT( stoppedAt, 0 );
	train_use( train, nullptr, nullptr );
	Frames( 10 );
	EXPECT_FLOAT_EQ( CornerX( train ), stoppedAt ) << "a toggle train stops where it is";
	train_use( train, nullptr, nullptr );
	Frames( 40 );
	EXPECT_GT( CornerX( train ), stoppedAt ) << "and resumes towards the same corner";
}

TEST_F( MoversTest, AnElevatorSendsItsTrainToTheUsersCornerUnlessItMoves ) {
	StartWith( "{ \"classname\" \"func_train\" \"model\" \"*7\" \"target\" \"c1\" \"targetname\" \"t\" }" +
		Corner( "c1", nullptr, "0 0 0" ) + Corner( "c2", nullptr, "300 0 0" ) +
		"{ \"classname\" \"trigger_elevator\" \"target\" \"t\" \"targetname\" \"lift\" }" );
	edict_t *train = Find( "func_train" ), *elevator = Find( "trigger_elevator" );
	Frame();
	ASSERT_EQ( elevator->movetarget, train );
	edict_t *caller = G_Spawn();
	caller->pathtarget = "c2";
	elevator->use( elevator, caller, caller );
	EXPECT_STREQ( train->targetEnt->targetname, "c2" );
	Frame();
	edict_t *other = G_Spawn();
	other->pathtarget = "c1";
	elevator->use( elevator, other, other );
	EXPECT_STREQ( train->targetEnt->targetname, "c2" ) << "ignored while the train moves";
}

TEST_F( MoversTest, RotatingMoversSpinFromTheStartAndStopAtOnce ) {
	StartWith( "{ \"classname\" \"func_rotating\" \"model\" \"*5\" \"speed\" \"90\" }"
		"{ \"classname\" \"func_rotating\" \"model\" \"*7\" \"spawnflags\" \"7\" }" );
	edict_t *spinner = Find( "func_rotating" ), *still = Find( "func_rotating", spinner );
	EXPECT_FLOAT_EQ( spinner->avelocity[YAW], 90 );
	EXPECT_TRUE( VectorCompare( still->avelocity, vec3_origin ) );
	spinner->use( spinner, nullptr, nullptr );
	EXPECT_TRUE( VectorCompare( spinner->avelocity, vec3_origin ) );
	still->use( still, nullptr, nullptr );
	EXPECT_FLOAT_EQ( still->avelocity[ROLL], -100 ) << "reverse, roll axis, default speed";
}

TEST_F( MoversTest, BobbingPhasesAndPendulumSwingsFollowTheirKeys ) {
	fake.SetCvar( "g_gravity", "850" );
	StartWith( "{ \"classname\" \"func_bobbing\" \"model\" \"*5\" }"
		"{ \"classname\" \"func_bobbing\" \"model\" \"*7\" \"phase\" \"0.25\" }"
		"{ \"classname\" \"func_pendulum\" \"model\" \"*6\" }" );
	edict_t *a = Find( "func_bobbing" ), *b = Find( "func_bobbing", a ), *pendulum = Find( "func_pendulum" );
	// level time 10 s is a whole number of 4-second cycles away from 2 s: a sits at its middle
	// going up, b (a quarter cycle behind) at its bottom
	level.time = 12000 - kFrameMsec;
	Frame();
	EXPECT_NEAR( a->velocity[2], 0, 1e-3 );
	EXPECT_NEAR( b->velocity[2], -32, 1e-3 );
	// a 66-unit arm (the model's depth below its origin, with margin) under gravity 850
	const float length = fabsf( pendulum->r.mins[2] ) < 8 ? 8 : fabsf( pendulum->r.mins[2] );
	EXPECT_NEAR( pendulum->moveinfo.phase, sqrtf( 850 / ( 3 * length ) ) / ( 2 * (float)M_PI ), 1e-6 );
}

TEST_F( MoversTest, MoversStayFiniteWhereTheirKeysWouldDivideByZero ) {
	fake.SetCvar( "g_gravity", "0" );
	StartWith( "{ \"classname\" \"func_pendulum\" \"model\" \"*6\" \"phase\" \"0.5\" }"
		"{ \"classname\" \"func_bobbing\" \"model\" \"*5\" \"speed\" \"-3\" }" );
	Frames( 3 );
	for( const edict_t *ent : { Find( "func_pendulum" ), Find( "func_bobbing" ) } ) {
		for( int i = 0; i < 3; i++ ) {
			EXPECT_TRUE( std::isfinite( ent->velocity[i] ) ) << ent->classname;
			EXPECT_TRUE( std::isfinite( ent->avelocity[i] ) ) << ent->classname;
		}
	}
}

TEST_F( MoversTest, AConveyorWithoutToggleSwitchesOnOnlyOnce ) {
	StartWith( "{ \"classname\" \"func_conveyor\" \"model\" \"*5\" \"speed\" \"50\" }"
		"{ \"classname\" \"func_conveyor\" \"model\" \"*7\" \"speed\" \"50\" \"spawnflags\" \"2\" }" );
	edict_t *once = Find( "func_conveyor" ), *toggle = Find( "func_conveyor", once );
	for( edict_t *c : { once, toggle } ) {
		EXPECT_EQ( c->speed, 0 );
		c->use( c, nullptr, nullptr );
		EXPECT_EQ( c->speed, 50 );
		c->use( c, nullptr, nullptr );
		c->use( c, nullptr, nullptr );
	}
	EXPECT_EQ( once->speed, 0 );
	EXPECT_EQ( toggle->speed, 50 );
}

}  // namespace
