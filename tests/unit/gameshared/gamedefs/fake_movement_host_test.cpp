// The box-world host that the shared game code's tests run on: its traces must clip like the
// collision model's, or every movement result built on them is off.
#include <gtest/gtest.h>

#include "support/fake_movement_host.h"

using namespace testsupport;

namespace {

// Drives the fake host in two ways: by asking it for traces and point contents, and through the
// global module_ hooks that shared game code calls. Each test builds its own FakeMovementHost and
// fills it with boxes or triggers before querying. The hooks take no host argument, so a live host
// has to exist before they are called. The traced box reaches 24 units below its origin, so an
// origin at z 24 puts its feet exactly on a floor whose top is 0.
const vec3_t kPlayerMins = { -16, -16, -24 }, kPlayerMaxs = { 16, 16, 40 };

TEST( FakeMovementHostTest, TracesStopShortOfFacesAndReportWhatTheyHit ) {
	FakeMovementHost host;
	const vec3_t floorMins = { -512, -512, -64 }, floorMaxs = { 512, 512, 0 };
	host.AddBox( floorMins, floorMaxs );
	// The patch shares its top face, z 0, with the floor, so a fall at (32, 32) meets both at the
	// same fraction and only the tie rule decides which is reported.
	const vec3_t patchMins = { 0, 0, -64 }, patchMaxs = { 64, 64, 0 };
	host.AddBox( patchMins, patchMaxs, CONTENTS_SOLID, SURF_SLICK, 5 );
	const vec3_t waterMins = { -512, -512, 0 }, waterMaxs = { -256, 512, 64 };
	host.AddBox( waterMins, waterMaxs, CONTENTS_WATER );

	struct Case {
		const char *what;
		vec3_t start, end;
		int ignore;
		float fraction;
		int startsolid, allsolid, ent, surfFlags;
		float normalZ;
	};
	// From z 64 the feet start at 40 and the move is 64 long. Stopping 1/32 short gives 39.96875 /
	// 64, about 0.6245. A trace that hits nothing reports fraction 1, entity -1 and a zero normal.
	const Case cases[] = {
		{ "falls onto the floor, 1/32 above it", { -100, -100, 64 }, { -100, -100, 0 }, -1, ( 40 - 1.0f / 32 ) / 64, 0, 0,
			0, 0, 1 },
		{ "the patch laid over the floor wins the tie", { 32, 32, 64 }, { 32, 32, 0 }, -1, ( 40 - 1.0f / 32 ) / 64, 0, 0,
			5, SURF_SLICK, 1 },
		{ "skipping the patch's entity leaves the floor", { 32, 32, 64 }, { 32, 32, 0 }, 5, ( 40 - 1.0f / 32 ) / 64, 0, 0,
			0, 0, 1 },
		{ "water does not block a solid mask", { -400, 0, 100 }, { -400, 0, 90 }, -1, 1, 0, 0, -1, 0, 0 },
		{ "a box touching the floor is inside it", { 0, 0, 24 }, { 0, 0, 24 }, -1, 0, 1, 1, 0, 0, 0 },
		{ "1/16 above the floor is free", { -100, 0, 24.0625f }, { -100, 0, 24.0625f }, -1, 1, 0, 0, -1, 0, 0 },
		{ "ignore 1024 skips nothing", { 32, 32, 64 }, { 32, 32, 0 }, 1024, ( 40 - 1.0f / 32 ) / 64, 0, 0, 5, SURF_SLICK,
			1 },
	};
	for( const Case &c : cases ) {
		trace_t tr;
		host.Trace( &tr, c.start, kPlayerMins, kPlayerMaxs, c.end, c.ignore, MASK_PLAYERSOLID );
		EXPECT_FLOAT_EQ( tr.fraction, c.fraction ) << c.what;
		EXPECT_EQ( tr.startsolid, c.startsolid ) << c.what;
		EXPECT_EQ( tr.allsolid, c.allsolid ) << c.what;
		EXPECT_EQ( tr.ent, c.ent ) << c.what;
		EXPECT_EQ( tr.surfFlags, c.surfFlags ) << c.what;
		EXPECT_EQ( tr.plane.normal[2], c.normalZ ) << c.what;
	}

	const vec3_t inWater = { -300, 0, 10 }, dry = { 0, 0, 10 };
	EXPECT_EQ( host.PointContents( inWater ), CONTENTS_WATER );
	EXPECT_EQ( host.PointContents( dry ), 0 );
}

TEST( FakeMovementHostTest, HooksRecordEventsPrintsAndTriggerTouches ) {
	FakeMovementHost host;
	module_PredictedEvent( 3, EV_JUMP, 0 );
	module_Printf( "%s %i\n", "hello", 7 );
	EXPECT_THROW( module_Error( "broken %d", 1 ), FakeHostError );
	// One event and one print are expected after three calls, so the error text must travel in the
	// exception and not land in the print list.
	ASSERT_EQ( host.events.size(), 1u );
	EXPECT_EQ( host.events[0].ev, EV_JUMP );
	ASSERT_EQ( host.prints.size(), 1u );
	EXPECT_EQ( host.prints[0], "hello 7\n" );
	EXPECT_EQ( module_GetEntityState( -1, 0 ), nullptr );
	EXPECT_EQ( module_GetEntityState( 4, 0 )->number, 4 );

	int touched = 0;
	const vec3_t tmins = { 100, 100, 0 }, tmaxs = { 200, 200, 100 };
	host.AddTrigger( tmins, tmaxs, [&touched]( pmove_t * ) { touched++; } );
	// The inside origin lies outside the trigger; its box does the touching, reaching from 74 to
	// 106 in x and y, past the trigger's edge at 100.
	const vec3_t inside = { 90, 90, 30 }, outside = { 0, 0, 30 };
	player_state_t ps = FakeStandingPlayer( inside );
	pmove_t pm = {};
	pm.playerState = &ps;
	VectorCopy( kPlayerMins, pm.mins );
	VectorCopy( kPlayerMaxs, pm.maxs );
	module_PMoveTouchTriggers( &pm );
	// pm holds a pointer to ps, so moving ps is enough for the second call to see the new place.
	VectorCopy( outside, ps.pmove.origin );
	module_PMoveTouchTriggers( &pm );
	EXPECT_EQ( touched, 1 );
	EXPECT_EQ( host.touchCalls.size(), 2u );
	EXPECT_EQ( host.triggersTouched, std::vector<int>{ 0 } );
}

}  // namespace
