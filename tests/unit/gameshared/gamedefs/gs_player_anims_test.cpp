// The base animation choice from an entity state, the packed frame, and the animation channels
// advanced in time.
#include <gtest/gtest.h>

#include "gameshared/gamedefs/gs_public.h"
#include "support/fake_movement_host.h"

namespace {

using testsupport::FakeMovementHost;

// Covers the two halves of player animation. GS_UpdateBaseAnims turns an entity state and a
// velocity into one packed number, asking the host for ground and water on the way. The channel
// functions then play animations: GS_PlayerModel_AddAnimation leaves a request in a buffer, and
// the next GS_PModel_AnimToFrame starts it at the time given and works out the frames. An event
// hides the base animation while it runs. Each half has its own fixture with a live host, and the
// channel tests must call with rising times because the state carries over.
constexpr int kPlayer = 1;
// Packed solid of the standing and the crouched player box (x 2, zd 3, zu 9 or 6).
constexpr int kStandSolid = 2 | ( 3 << 5 ) | ( 9 << 10 );
// Only the upward field differs from the standing box. Anims passes no crouch flag, so the packed
// height is what tells a crouch.
constexpr int kCrouchSolid = 2 | ( 3 << 5 ) | ( 6 << 10 );

// Each body part takes six bits, the legs lowest. For 2247 that gives 7 here and 35 for the upper
// body, since 35 * 64 + 7 = 2247.
int Lower( int packed ) { return packed & 63; }
int Upper( int packed ) { return ( packed >> 6 ) & 63; }

class GsBaseAnims : public ::testing::Test {
protected:
	GsBaseAnims() {
		const vec3_t floorMins = { -2000, -2000, -64 }, floorMaxs = { 2000, 2000, 0 };
		host.AddBox( floorMins, floorMaxs );
		memset( &state, 0, sizeof( state ) );
		state.number = kPlayer;
		state.type = ET_PLAYER;
		state.solid = kStandSolid;
		// Puts the feet 1/16 above the floor. At exactly 24 the box would touch the floor, which
		// the host counts as being inside it.
		state.origin[2] = 24.0625f;
		state.weapon = WEAP_ROCKETLAUNCHER;
	}
	int Anims( float vx, float vy, float vz = 0 ) {
		const vec3_t velocity = { vx, vy, vz };
		return GS_UpdateBaseAnims( &state, velocity );
	}
	FakeMovementHost host;
	entity_state_t state;
};

TEST_F( GsBaseAnims, AStandingPlayerWithTheRocketLauncherPacksTo2247 ) {
	EXPECT_EQ( Anims( 0, 0 ), LEGS_STAND_IDLE | TORSO_HOLD_HEAVYWEAPON << 6 );
	EXPECT_EQ( Anims( 0, 0 ), 2247 );
	// The speed is the length of (4, 3), which is 5, so small drifts do not start a walk.
	EXPECT_EQ( Anims( 4, 3 ), 2247 ) << "5 units per second is still standing";
}

TEST_F( GsBaseAnims, TheLowerBodyFollowsSpeedAndDirectionRelativeToTheYaw ) {
	struct Case { const char *what; float yaw, vx, vy; int lower; };
	// The yaw turns the velocity into the player's own frame: facing +y, a move along +x goes to
	// the right. On a diagonal, forward or back wins over the side. 220 still walks, while 300
	// runs.
	const Case cases[] = {
		{ "running forward", 0, 300, 0, LEGS_RUN_FORWARD },
		{ "running back", 0, -300, 0, LEGS_RUN_BACK },
		{ "running left", 0, 0, 300, LEGS_RUN_LEFT },
		{ "running right", 0, 0, -300, LEGS_RUN_RIGHT },
		{ "forward-right shows forward", 0, 250, -250, LEGS_RUN_FORWARD },
		{ "back-left shows back", 0, -250, 250, LEGS_RUN_BACK },
		{ "walking forward", 0, 100, 0, LEGS_WALK_FORWARD },
		{ "walking back at 220", 0, -220, 0, LEGS_WALK_BACK },
		{ "walking left", 0, 0, 100, LEGS_WALK_LEFT },
		{ "walking right", 0, 0, -100, LEGS_WALK_RIGHT },
		{ "facing +y, moving +y runs forward", 90, 0, 300, LEGS_RUN_FORWARD },
		{ "facing +y, moving +x runs right", 90, 300, 0, LEGS_RUN_RIGHT },
	};
	for( const Case &c : cases ) {
		state.angles[YAW] = c.yaw;
		state.angles[PITCH] = 60;   // only the yaw counts
		EXPECT_EQ( Lower( Anims( c.vx, c.vy ) ), c.lower ) << c.what;
	}
}

TEST_F( GsBaseAnims, AirCrouchAndWaterTakePrecedence ) {
	state.solid = kCrouchSolid;
	EXPECT_EQ( Lower( Anims( 0, 0 ) ), LEGS_CROUCH_IDLE );
	EXPECT_EQ( Lower( Anims( 50, 0 ) ), LEGS_CROUCH_WALK );
	EXPECT_EQ( Lower( Anims( 0, 400 ) ), LEGS_CROUCH_WALK );

	state.solid = kStandSolid;
	// The feet are now at 176, so the ground check finds nothing below.
	state.origin[2] = 200;   // well above the floor
	EXPECT_EQ( Lower( Anims( 300, 0, -100 ) ), LEGS_JUMP_NEUTRAL );
	EXPECT_EQ( Lower( Anims( 0, -300 ) ), LEGS_JUMP_NEUTRAL );

	// waist-deep water on the floor: swimming, and the upper body swims whatever the weapon
	const vec3_t poolMins = { -500, -500, 0 }, poolMaxs = { 500, 500, 40 };
	host.AddBox( poolMins, poolMaxs, CONTENTS_WATER );
	// Back on the floor, with the water's surface at 40 above the origin at about 24.
	state.origin[2] = 24.0625f;
	EXPECT_EQ( Lower( Anims( 0, 0 ) ), LEGS_SWIM_NEUTRAL );
	EXPECT_EQ( Lower( Anims( 300, 0 ) ), LEGS_SWIM_FORWARD );
	EXPECT_EQ( Upper( Anims( 300, 0 ) ), TORSO_SWIM );
	// feet in water while in the air also swims
	state.origin[2] = 44;   // feet at 20: level 1
	// The floor was added first, by the fixture, so this removes it and keeps the water. Otherwise
	// the player could still count as standing.
	host.boxes.erase( host.boxes.begin() );
	EXPECT_EQ( Lower( Anims( 0, 0 ) ), LEGS_SWIM_NEUTRAL );
}

TEST_F( GsBaseAnims, ASlopeTooSteepToStandOnCountsAsAir ) {
	// Replaces the global trace hook with one that reports a hit halfway on a slope, whatever is
	// asked. The normal (0.8, 0, 0.6) has length 1, and its z of 0.6 is too small to stand on. The
	// lambda captures nothing, so it can be stored in a plain function pointer.
	module_Trace = []( trace_t *tr, const vec3_t, const vec3_t, const vec3_t, const vec3_t end, int, int, int ) {
		memset( tr, 0, sizeof( *tr ) );
		tr->fraction = 0.5f;
		VectorCopy( end, tr->endpos );
		VectorSet( tr->plane.normal, 0.8f, 0, 0.6f );
		tr->ent = 0;
	};
	EXPECT_EQ( Lower( Anims( 0, 0 ) ), LEGS_JUMP_NEUTRAL );
}

TEST_F( GsBaseAnims, TheUpperBodyFollowsTheWeapon ) {
	const int upper[WEAP_TOTAL] = { TORSO_HOLD_BLADE, TORSO_HOLD_BLADE, TORSO_HOLD_LIGHTWEAPON, TORSO_HOLD_LIGHTWEAPON,
		TORSO_HOLD_HEAVYWEAPON, TORSO_HOLD_HEAVYWEAPON, TORSO_HOLD_LIGHTWEAPON, TORSO_HOLD_PISTOL, TORSO_HOLD_AIMWEAPON,
		TORSO_HOLD_LIGHTWEAPON };
	for( int weapon = WEAP_NONE; weapon < WEAP_TOTAL; weapon++ ) {
		state.weapon = weapon;
		const int packed = Anims( 0, 0 );
		EXPECT_EQ( Upper( packed ), upper[weapon] ) << weapon;
		// Shifting by 12 drops the legs and the upper body, leaving only the head's bits.
		EXPECT_EQ( packed >> 12, 0 ) << "the head has no base animation";
	}
}

TEST_F( GsBaseAnims, ANullStateIsAHostError ) {
	const vec3_t velocity = { 0, 0, 0 };
	// Caught by hand because the message is checked as well as the type; FAIL covers the case
	// where nothing is thrown.
	try {
		GS_UpdateBaseAnims( nullptr, velocity );
		FAIL() << "no error";
	} catch( const testsupport::FakeHostError &e ) {
		EXPECT_STREQ( e.what(), "GS_UpdateBaseAnims: NULL state\n" );
	}
}

// Animations of a small model: 7 loops frames 10..19 (10 looping) at 100 ms, 24 plays frames
// 30..34 once at 50 ms, 25 plays 40..44 once at 50 ms.
class GsAnimChannels : public ::testing::Test {
protected:
	GsAnimChannels() {
		memset( &set, 0, sizeof( set ) );
		memset( &animState, 0, sizeof( animState ) );
		Define( LEGS_STAND_IDLE, 10, 19, 10, 100 );
		Define( 24, 30, 34, 0, 50 );
		Define( 25, 40, 44, 0, 50 );
	}
	// The last frame is included. A looping count of 10 on frames 10 to 19 repeats the whole
	// range, and 0 plays the range once.
	void Define( int anim, int first, int last, int looping, float frametime ) {
		set.firstframe[anim] = first;
		set.lastframe[anim] = last;
		set.loopingframes[anim] = looping;
		set.frametime[anim] = frametime;
	}
	// This is more than a read: it starts waiting requests and moves the channels on to the given
	// time, so calls cannot be reordered.
	int LowerAt( unsigned int time ) {
		GS_PModel_AnimToFrame( time, &set, &animState );
		return animState.frame[LOWER];
	}
	FakeMovementHost host;
	pmodel_animset_t set;
	pmodel_animstate_t animState;
};

TEST_F( GsAnimChannels, ABaseAnimationLoopsAndARepeatedRequestDoesNotRestartIt ) {
	GS_PlayerModel_AddAnimation( &animState, LEGS_STAND_IDLE, 0, 0, BASE_CHANNEL );
	EXPECT_EQ( LowerAt( 1000 ), 10 );
	EXPECT_EQ( animState.oldframe[LOWER], 10 );
	// The animation began at 1000, so 250 ms at 100 ms a frame is 2.5 frames: frame 12, halfway to
	// the next.
	EXPECT_EQ( LowerAt( 1250 ), 12 );
	EXPECT_FLOAT_EQ( animState.lerpFrac[LOWER], 0.5f );
	EXPECT_EQ( animState.oldframe[LOWER], 10 );
	GS_PlayerModel_AddAnimation( &animState, LEGS_STAND_IDLE, 0, 0, BASE_CHANNEL );
	// Frame 13 is 300 ms after the first start. Had the repeated request restarted the animation,
	// this would show 10.
	EXPECT_EQ( LowerAt( 1300 ), 13 );
	// 1500 ms is 15 frames, which wraps past the ten looping ones to the sixth, frame 15.
	EXPECT_EQ( LowerAt( 2500 ), 15 ) << "looped round";
}

TEST_F( GsAnimChannels, AnEventCoversTheBaseUntilItEndsAndANewEventRestartsTheChannel ) {
	GS_PlayerModel_AddAnimation( &animState, LEGS_STAND_IDLE, 0, 0, BASE_CHANNEL );
	// Called only to start the base animation at 1000, the time the last check counts from.
	LowerAt( 1000 );
	GS_PlayerModel_AddAnimation( &animState, 24, 0, 0, EVENT_CHANNEL );
	EXPECT_EQ( LowerAt( 1300 ), 30 );
	EXPECT_EQ( animState.oldframe[LOWER], 10 ) << "the frame shown before";
	EXPECT_EQ( LowerAt( 1400 ), 32 );
	GS_PlayerModel_AddAnimation( &animState, 25, 0, 0, EVENT_CHANNEL );
	// The new event cuts off the running one and counts from 1450, when it is first seen, not from
	// the old start.
	EXPECT_EQ( LowerAt( 1450 ), 40 );
	// 350 ms is 7 frames of an event that has 5, so it is over. The base kept its own clock
	// meanwhile: 800 ms gives frame 18.
	EXPECT_EQ( LowerAt( 1800 ), 18 ) << "the event ended: the base shows again";
	EXPECT_EQ( animState.curAnims[LOWER][EVENT_CHANNEL].anim, 0 );
}

TEST_F( GsAnimChannels, WaitingEventsOneAndTwoAreKeptAndClearingDropsEvents ) {
	GS_PlayerModel_AddAnimation( &animState, 2, 25, 0, EVENT_CHANNEL );
	// Event 2 already waits for the legs and is not overwritten, while the 25 waiting for the
	// upper body gives way to 24.
	GS_PlayerModel_AddAnimation( &animState, 24, 24, 0, EVENT_CHANNEL );
	EXPECT_EQ( animState.buffer[EVENT_CHANNEL][LOWER], 2 );
	EXPECT_EQ( animState.buffer[EVENT_CHANNEL][UPPER], 24 );
	GS_PlayerModel_AddAnimation( &animState, 0, PMODEL_MAX_ANIMS, -1, EVENT_CHANNEL );
	EXPECT_EQ( animState.buffer[EVENT_CHANNEL][UPPER], 24 ) << "numbers outside 1..49 are no request";
	EXPECT_EQ( animState.buffer[EVENT_CHANNEL][HEAD], 0 );

	// Moves the waiting events into the channels. With the request added next, clearing has both
	// playing and waiting events to remove.
	GS_PModel_AnimToFrame( 1000, &set, &animState );
	GS_PlayerModel_AddAnimation( &animState, 0, 25, 0, EVENT_CHANNEL );
	GS_PlayerModel_ClearEventAnimations( &set, &animState );
	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		EXPECT_EQ( animState.buffer[EVENT_CHANNEL][part], 0 );
		EXPECT_EQ( animState.curAnims[part][EVENT_CHANNEL].anim, 0 );
	}
}

}  // namespace
