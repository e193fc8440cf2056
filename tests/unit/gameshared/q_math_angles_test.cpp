// Euler angles, wrapping and fields of view of the shared maths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gameshared/q_shared.h"

// Checks the conversions between Euler angles in degrees, direction vectors and axis rows against
// small tables, then wrapping, angle differences, interpolation and field of view. The tests share
// no state and call the functions directly, so they can run in any order. Finite inputs are
// compared with hand-worked results, while huge and non-finite ones are mostly held to a range.
// The last test expects the process to exit.
TEST( QMathAngles, VectorsFollowPitchYawRoll ) {
	struct Case { const char *what; vec3_t angles, forward, right, up; };
	static const Case cases[] = {
		{ "level", { 0, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } },
		{ "yaw turns left", { 0, 90, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
		{ "positive pitch looks down", { 90, 0, 0 }, { 0, 0, -1 }, { 0, -1, 0 }, { 1, 0, 0 } },
		{ "roll lowers the right side", { 0, 0, 90 }, { 1, 0, 0 }, { 0, 0, -1 }, { 0, -1, 0 } },
	};
	for( const Case &c : cases ) {
		vec3_t f, r, u;
		AngleVectors( c.angles, f, r, u );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_NEAR( f[i], c.forward[i], 1e-6f ) << c.what;
			EXPECT_NEAR( r[i], c.right[i], 1e-6f ) << c.what;
			EXPECT_NEAR( u[i], c.up[i], 1e-6f ) << c.what;
		}
		// The vectors just checked against the table now serve as the reference for the nine
		// floats of the axis, which hold forward, minus right and up in that order.
		mat3_t axis;
		AnglesToAxis( c.angles, axis );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_FLOAT_EQ( axis[i], f[i] ) << c.what;
			EXPECT_FLOAT_EQ( axis[3 + i], -r[i] ) << c.what << ": the second row points left";
			EXPECT_FLOAT_EQ( axis[6 + i], u[i] ) << c.what;
		}
	}
	// With these angles up[2] is cos(10) * cos(30), about 0.853, so the bound of 0.8 holds only if
	// the third output is really written.
	const vec3_t angles = { 10, 20, 30 };
	vec3_t up;
	AngleVectors( angles, nullptr, nullptr, up ); // skipped outputs are not written
	EXPECT_GT( up[2], 0.8f );
}

TEST( QMathAngles, VecToAnglesOfDirections ) {
	struct Case { const char *what; vec3_t dir, angles; };
	// The expected pitch is zero or negative, down to nearly a full turn: 45 degrees down comes
	// back as -315, not 45, and straight down as -270, not 90. Yaw is counted from 0 up to 360, so
	// right is 270.
	static const Case cases[] = {
		{ "straight up", { 0, 0, 1 }, { -90, 0, 0 } },
		{ "straight down", { 0, 0, -1 }, { -270, 0, 0 } },
		{ "right", { 0, -1, 0 }, { 0, 270, 0 } },
		{ "left", { 0, 1, 0 }, { 0, 90, 0 } },
		{ "forward and up", { 1, 0, 1 }, { -45, 0, 0 } },
		{ "back and down", { -1, 0, -1 }, { -315, 180, 0 } },
		{ "diagonal", { 1, -1, 0 }, { 0, 315, 0 } },
	};
	for( const Case &c : cases ) {
		vec3_t a;
		VecToAngles( c.dir, a );
		for( int i = 0; i < 3; i++ )
			EXPECT_NEAR( a[i], c.angles[i], 1e-4f ) << c.what << " [" << i << "]";
	}
}

TEST( QMathAngles, WrappingTable ) {
	struct Case { const char *what; float in, n360, n180; };
	// n360 lies in [0, 360) and n180 in (-180, 180], which is why 180 stays positive. In the last
	// row 1 degree is 182.04 steps, cut to 182, and 182 * 360 / 65536 gives 0.999755859375.
	static const Case cases[] = {
		{ "negative quarter", -90, 270, -90 },
		{ "full turn", 360, 0, 0 },
		{ "three quarters", 270, 270, -90 },
		{ "half turn stays", 180, 180, 180 },
		{ "two turns back", -720, 0, 0 },
		{ "quantised to 65536 steps", 1, 0.999755859375f, 0.999755859375f },
	};
	for( const Case &c : cases ) {
		EXPECT_FLOAT_EQ( anglemod( c.in ), c.n360 ) << c.what;
		EXPECT_FLOAT_EQ( AngleNormalize360( c.in ), c.n360 ) << c.what;
		EXPECT_FLOAT_EQ( AngleNormalize180( c.in ), c.n180 ) << c.what;
	}
	// one step of 360 / 65536 degrees
	EXPECT_NEAR( AngleDelta( 10, 350 ), 20, 360.0f / 65536 );
	// The difference of 340 degrees is 61895.1 steps, cut to 61895, so the result is about
	// -20.0006 and needs the tolerance of one step.
	EXPECT_NEAR( AngleDelta( 350, 10 ), -20, 360.0f / 65536 );
}

TEST( QMathAngles, HugeAndNonFiniteAnglesWrapWithoutOverflow ) {
	const float inf = std::numeric_limits<float>::infinity();
	// The finite values are all too large for a 32-bit int. A NaN result would fail both
	// comparisons below, so they also prove that a number comes back.
	for( float a : { 1e30f, -1e30f, 4e9f, -3.5e12f, inf, -inf, NAN } ) {
		const float w = anglemod( a );
		EXPECT_GE( w, 0 ) << a;
		EXPECT_LT( w, 360 ) << a;
	}
	// Infinity and NaN have no remainder within a turn; the result fixed for them is 0.
	EXPECT_EQ( anglemod( inf ), 0 );
	EXPECT_EQ( anglemod( NAN ), 0 );
	// a whole number of turns far outside the int range
	EXPECT_FLOAT_EQ( anglemod( 360.0f * 16777216.0f ), 0 );

	// stepping by 360 must end
	EXPECT_LE( std::fabs( AngleSubtract( 1e30f, 0 ) ), 180 );
	// Unlike anglemod, the subtraction passes a non-finite input on as NaN instead of turning it
	// into 0.
	EXPECT_TRUE( std::isnan( AngleSubtract( inf, 0 ) ) );
}

TEST( QMathAngles, SubtractAndLerpTakeTheShortWay ) {
	EXPECT_FLOAT_EQ( AngleSubtract( 10, 350 ), 20 );
	EXPECT_FLOAT_EQ( AngleSubtract( 350, 10 ), -20 );
	// Both ends of the range are allowed: 900 loses two turns and stops at 180, while -540 gains
	// one and stops at -180.
	EXPECT_FLOAT_EQ( AngleSubtract( 900, 0 ), 180 );
	EXPECT_FLOAT_EQ( AngleSubtract( -540, 0 ), -180 );

	const vec3_t a = { 10, 350, 720 }, b = { 350, 10, 0 };
	vec3_t d;
	AnglesSubtract( a, b, d );
	EXPECT_FLOAT_EQ( d[0], 20 );
	EXPECT_FLOAT_EQ( d[1], -20 );
	EXPECT_FLOAT_EQ( d[2], 0 );

	EXPECT_FLOAT_EQ( LerpAngle( 350, 10, 0.5f ), 360 ) << "not wrapped";
	EXPECT_FLOAT_EQ( LerpAngle( 10, 350, 0.5f ), 0 );
	EXPECT_FLOAT_EQ( LerpAngle( 0, 90, 0.25f ), 22.5f );
}

TEST( QMathFov, CalcAndAdjust ) {
	// The half angles follow the sides: tan(45) * 480 / 640 is 0.75, whose arctangent is 36.87
	// degrees, doubled to 73.74. Swapping width and height undoes it.
	EXPECT_NEAR( CalcFov( 90, 640, 480 ), 73.7398f, 1e-3f );
	EXPECT_NEAR( CalcFov( 73.7398f, 480, 640 ), 90, 1e-3f );

	struct Case { const char *what; int w, h; bool lock; float fx, fy, ex, ey; };
	// A fov_y of 10 or 50 does not belong to a fov_x of 90, so any recalculation in the rows that
	// must stay unchanged would show. On the wide screen, 0.75 * 1920 / 1080 is 1.3333, which
	// gives a fov_x of 106.26.
	static const Case cases[] = {
		{ "wide screen widens fov_x", 1920, 1080, false, 90, 73.74f, 106.260f, 73.740f },
		{ "locked keeps fov_x, widens fov_y", 1920, 1080, true, 90, 73.74f, 90, 95.85f },
		{ "4:3 unchanged", 640, 480, false, 90, 10, 90, 10 },
		{ "5:4 unchanged", 1280, 1024, true, 90, 10, 90, 10 },
		{ "narrower than 4:3 keeps its fov", 1000, 1000, false, 90, 50, 90, 50 },
	};
	for( const Case &c : cases ) {
		float fx = c.fx, fy = c.fy;
		AdjustFov( &fx, &fy, c.w, c.h, c.lock );
		EXPECT_NEAR( fx, c.ex, 0.01f ) << c.what;
		EXPECT_NEAR( fy, c.ey, 0.01f ) << c.what;
	}

	// the vertical angle of the narrowest fov_x lies below FOV_MIN: still no error
	float fx = FOV_MIN, fy = 1;
	AdjustFov( &fx, &fy, 1920, 1080, false );
	EXPECT_GT( fx, FOV_MIN );
	EXPECT_LT( fy, FOV_MIN );
}

TEST( QMathFovDeathTest, OutOfRangeFovIsFatal ) {
	// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
	// matches the message against what the child wrote to stderr.
	EXPECT_EXIT( CalcFov( 0.5f, 640, 480 ), testing::ExitedWithCode( 1 ), "Bad fov: 0.500000" );
	EXPECT_EXIT( CalcFov( 179.5f, 640, 480 ), testing::ExitedWithCode( 1 ), "Bad fov: 179.500000" );
	// NaN compares false with both limits, so a check written only as below the minimum or above
	// the maximum would let it through.
	EXPECT_EXIT( CalcFov( NAN, 640, 480 ), testing::ExitedWithCode( 1 ), "Bad fov" );
}
