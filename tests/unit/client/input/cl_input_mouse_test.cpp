// Mouse motion into the view: the averaging and extrapolation filters, acceleration styles, the
// client game's scale, and the destinations and states in which motion does not turn the view.
#include "support/client_fixture.h"

#include <cmath>

// The mouse's clock: real unless a test sets the time (acceleration divides by the milliseconds
// between two motions).
static unsigned int mouse_clock;
extern "C" unsigned int __real__Z16Sys_Millisecondsv( void );
extern "C" unsigned int __wrap__Z16Sys_Millisecondsv( void ) {
	return mouse_clock ? mouse_clock : __real__Z16Sys_Millisecondsv();
}
// The extrapolation filter's clock, in microseconds, the same way.
static uint64_t mouse_micros;
extern "C" uint64_t __real__Z16Sys_Microsecondsv( void );
extern "C" uint64_t __wrap__Z16Sys_Microsecondsv( void ) {
	return mouse_micros ? mouse_micros : __real__Z16Sys_Microsecondsv();
}

namespace {

class InputMouse : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		CL_InitDynvars();
		CL_InitInput();
		cls.state = CLSTATE_ACTIVE;
		Cvar_Set( "sensitivity", "1" );
		Cvar_Set( "m_yaw", "1" );
		Cvar_Set( "m_pitch", "1" );
	}
	void TearDown() override {
		CL_ShutdownInput();
		ClientFixture::TearDown();
	}
	// The yaw turned by one sample of motion.
	static float Turn( int dx, int dy = 0 ) {
		const float before = cl.viewangles[YAW];
		CL_MouseMove( &cmd_, dx, dy );
		return before - cl.viewangles[YAW];
	}
	static usercmd_t cmd_;
};
usercmd_t InputMouse::cmd_;

TEST_F( InputMouse, TheAveragingFilterHalvesTwoSamples ) {
	EXPECT_FLOAT_EQ( Turn( 10 ), 5 );
	EXPECT_FLOAT_EQ( Turn( 2 ), 6 );
	Cvar_Set( "m_filter", "0" );
	EXPECT_FLOAT_EQ( Turn( 2 ), 2 );
	cl.viewangles[PITCH] = 0;
	CL_MouseMove( &cmd_, 0, 4 );
	EXPECT_FLOAT_EQ( cl.viewangles[PITCH], 4 ) << "down is positive pitch";
}

TEST_F( InputMouse, ScalesMultiplyTheTurn ) {
	Cvar_Set( "m_filter", "0" );
	Cvar_Set( "sensitivity", "3" );
	Cvar_Set( "m_yaw", "0.022" );
	EXPECT_FLOAT_EQ( Turn( 10 ), 10 * 3 * 0.022f );
	fakeclient::sensitivityScale = 0.5f;
	EXPECT_FLOAT_EQ( Turn( 10 ), 10 * 3 * 0.5f * 0.022f ) << "the client game's scale";
}

TEST_F( InputMouse, NoAccelerationLeavesTheSensitivityWhateverTheStyle ) {
	Cvar_Set( "m_filter", "0" );
	for( const char *style : { "0", "1", "2" } ) {
		Cvar_Set( "m_accelStyle", style );
		EXPECT_FLOAT_EQ( Turn( 7 ), 7 ) << style;
	}
}

TEST_F( InputMouse, AccelerationStylesStayFinite ) {
	Cvar_Set( "m_filter", "0" );
	Cvar_Set( "m_accel", "1" );
	for( const char *style : { "0", "1", "2" } )
		for( const char *offset : { "0", "-3", "2" } )
			for( const char *accel : { "1", "-1", "0.5" } ) {
				Cvar_Set( "m_accelStyle", style );
				Cvar_Set( "m_accelOffset", offset );
				Cvar_Set( "m_accel", accel );
				cl.viewangles[YAW] = cl.viewangles[PITCH] = 0;
				CL_MouseMove( &cmd_, 5, 0 );
				CL_MouseMove( &cmd_, 0, 0 );
				EXPECT_TRUE( std::isfinite( cl.viewangles[YAW] ) && std::isfinite( cl.viewangles[PITCH] ) )
					<< "style " << style << " offset " << offset << " accel " << accel;
			}
	Cvar_Set( "m_accelStyle", "1" );
	Cvar_Set( "m_accelOffset", "0" );
	Cvar_Set( "m_accel", "2" );
	EXPECT_FLOAT_EQ( Turn( 5 ), 5 ) << "style 1 without an offset adds nothing";
	Cvar_Set( "m_accelStyle", "2" );
	Cvar_Set( "m_sensCap", "1.5" );
	EXPECT_LE( Turn( 500 ), 500 * 1.5f ) << "the cap";
	Cvar_Set( "m_accelStyle", "0" );
	EXPECT_GT( Turn( 5 ), 5.0f ) << "style 0 grows with the rate";
}

// Each style's acceleration, with 10 ms between two motions: the vertical and the diagonal motion
// gain as the horizontal one does.
TEST_F( InputMouse, AccelerationTurnsBothAxesByTheRate ) {
	struct Case {
		const char *what, *style, *offset, *accel, *cap;
		int dx, dy;
		float yaw, pitch;
	};
	const Case cases[] = {
		// sens = 1 + |(dx, dy)| / 10 ms * accel
		{ "style 0, down", "0", "0", "0.5", "0", 0, 20, 0, 20 * 2.0f },
		{ "style 0, diagonal", "0", "0", "0.5", "0", 30, 40, 30 * 3.5f, 40 * 3.5f },
		// each axis grows by offset * (|d| / 10 ms / offset) ^ accel
		{ "style 1, down", "1", "2", "2", "0", 0, 40, 0, 40 + 2 * 4.0f },
		{ "style 1, diagonal", "1", "2", "2", "0", 20, -40, 20 + 2 * 1.0f, -40 - 2 * 4.0f },
		// sens = 1 + (|(dx, dy)| / 10 ms * accel) ^ (pow - 1), at most the cap
		{ "style 2, down", "2", "0", "0.5", "0", 0, 40, 0, 40 * 3.0f },
		{ "style 2, capped", "2", "0", "0.5", "2.5", 0, 40, 0, 40 * 2.5f },
	};
	Cvar_Set( "m_filter", "0" );
	for( const Case &c : cases ) {
		Cvar_Set( "m_accelStyle", c.style );
		Cvar_Set( "m_accelOffset", c.offset );
		Cvar_Set( "m_accel", c.accel );
		Cvar_Set( "m_sensCap", c.cap );
		mouse_clock = 1000;
		CL_MouseMove( &cmd_, 0, 0 );
		mouse_clock = 1010;
		cl.viewangles[YAW] = cl.viewangles[PITCH] = 0;
		CL_MouseMove( &cmd_, c.dx, c.dy );
		EXPECT_FLOAT_EQ( -cl.viewangles[YAW], c.yaw ) << c.what;
		EXPECT_FLOAT_EQ( cl.viewangles[PITCH], c.pitch ) << c.what;
	}
	mouse_clock = 0;
	Cvar_Set( "m_accel", "0" );
	Cvar_Set( "m_sensCap", "0" );
}

TEST_F( InputMouse, TheExtrapolationFilterAddsTheChangeOfTheSmoothedRate ) {
	Cvar_Set( "m_filter", "2" );
	Cvar_Set( "m_filterStrength", "0" );
	EXPECT_FLOAT_EQ( Turn( 4 ), 4 ) << "no strength: the raw motion";
	Cvar_Set( "m_filterStrength", "1" );
	const float first = Turn( 4 );
	EXPECT_TRUE( std::isfinite( first ) );
	EXPECT_GT( first, 4.0f ) << "a rising rate adds to the motion";
	Run( "m_filterBufferSize 1\n" );
	EXPECT_TRUE( std::isfinite( Turn( 4 ) ) );
}

// The filter's first two samples, 10 ms apart, with its ring of five and a decay of 0.5: the
// first sees a rate rising from nothing, the second a rate averaged with it.
TEST_F( InputMouse, TheExtrapolationFilterOfTwoSamplesByTheClock ) {
	Cvar_Set( "m_filter", "2" );
	Run( "m_filterBufferDecay 0.5\n" );
	Cvar_Set( "m_filterStrength", "1" );
	mouse_micros = 50000000;
	// the sample's rate 4 / 5000 us (the interval starts as 10 ms averaged with nothing), over
	// the weights 1 + 0.5 + 0.25 + 0.125 + 0.0625, times the interval
	EXPECT_NEAR( Turn( 4 ), 4 + 4 / 1.9375f, 1e-4f );
	mouse_micros += 10000;
	// the interval (10000 + 5000) / 2; the rates 4 / 7500 and 4 / 5000 at half weight
	const float second = 7500 * ( ( 4 / 7500.0f + 0.5f * 4 / 5000.0f ) / 1.9375f - 4 / 5000.0f / 1.9375f );
	EXPECT_NEAR( Turn( 4 ), 4 + second, 1e-4f );
	mouse_micros = 0;
}

TEST_F( InputMouse, TheMenuTakesMotionAndTheConsoleOrAnInactiveClientDropsIt ) {
	cls.key_dest = KEYDEST_MENU;
	EXPECT_EQ( Turn( 3, 4 ), 0 );
	EXPECT_EQ( fakeclient::CallsOf( "CL_UIModule_MouseMove" ), std::vector<std::string>{ "CL_UIModule_MouseMove 3 4" } );
	cls.key_dest = KEYDEST_CONSOLE;
	EXPECT_EQ( Turn( 3 ), 0 );
	Cvar_Set( "in_grabinconsole", "1" );
	EXPECT_NE( Turn( 3 ), 0 ) << "the console keeps the mouse";
	cls.key_dest = KEYDEST_GAME;
	cls.state = CLSTATE_CONNECTED;
	EXPECT_EQ( Turn( 3 ), 0 );
}

}  // namespace
