// The client frame: the frame-rate cap and its carry, when frames are drawn, the clocks, and
// the AVI dump's frame rate.
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClTestEnv;

TEST( ClFrameCap, MinimumFrameTimesAndTheirCarry ) {
	struct Case {
		const char *what;
		float maxfps;
		std::vector<unsigned int> frames;   // minimum times of successive frames
	};
	const Case cases[] = {
		{ "125 fps: 8 ms, nothing carried", 125, { 8, 8, 8, 8 } },
		{ "no cap", 0, { 1, 1 } },
		{ "a negative cap is none", -5, { 1 } },
		// three single-precision thirds fall just short of a millisecond
		{ "30 fps: the third of a millisecond adds up", 30, { 33, 33, 33, 34, 33, 33 } },
		{ "above 1000 fps: 1 ms", 5000, { 1, 1 } },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		float rounding = 0.0f;
		std::vector<unsigned int> got;
		for( size_t i = 0; i < c.frames.size(); i++ )
			got.push_back( CL_FrameCapMsec( c.maxfps, &rounding ) );
		EXPECT_EQ( got, c.frames );
	}
}

class ClFrame : public ::testing::Test {
protected:
	ClTestEnv env;

	// Frames drawn during count engine frames of ms milliseconds each.
	static int Drawn( int count, int ms ) {
		const int before = cls.framecount;
		for( int i = 0; i < count; i++ )
			CL_Frame( ms, ms );
		return cls.framecount - before;
	}
};

TEST_F( ClFrame, FramesAreDrawnAsTheCapAllows ) {
	Cvar_Set( "cl_maxfps", "125" );
	Drawn( 16, 1 );   // whatever was gathered before
	EXPECT_EQ( Drawn( 80, 1 ), 10 );
	Cvar_Set( "cl_maxfps", "0" );
	EXPECT_EQ( Drawn( 10, 1 ), 10 );
	Cvar_Set( "cl_maxfps", "125" );
	Cvar_ForceSet( "timedemo", "1" );
	EXPECT_EQ( Drawn( 10, 1 ), 10 ) << "a timed demo draws every engine frame";
	Cvar_ForceSet( "timedemo", "0" );
}

TEST_F( ClFrame, ACapBelow24IsRaised ) {
	Cvar_Set( "cl_maxfps", "10" );
	CL_Frame( 1, 1 );
	EXPECT_STREQ( Cvar_String( "cl_maxfps" ), "24" );
}

TEST_F( ClFrame, TheClocksAddUp ) {
	const unsigned int real = cls.realtime, game = cls.gametime;
	CL_Frame( 7, 3 );
	EXPECT_EQ( cls.realtime, real + 7 );
	EXPECT_EQ( cls.gametime, game + 3 );
	cls.demo.playing = true;
	cls.demo.paused = true;
	CL_Frame( 7, 3 );
	cls.demo.playing = cls.demo.paused = false;
	EXPECT_EQ( cls.gametime, game + 3 ) << "a paused demo adds no game time";
}

// The shipped default is snapped without a word; a value someone set is reported when it moves.
TEST_F( ClFrame, TheAviFrameRateDividesASecondIntoWholeMilliseconds ) {
	struct Case {
		const char *value;
		float fps;
		bool reported;
	};
	const Case cases[] = { { "30.3", 1000.0f / 33.0f, false }, { "0", 1.0f, true }, { "0.3", 1.0f, true },
		{ "5000", 1000.0f, true }, { "60", 1000.0f / 16.0f, true }, { "50", 50.0f, false } };
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.value );
		Cvar_Set( "cl_demoavi_fps", c.value );
		PrintCapture capture;
		CL_Frame( 1, 1 );
		EXPECT_NEAR( Cvar_Value( "cl_demoavi_fps" ), c.fps, 0.001f );
		EXPECT_EQ( capture.Text().find( "cl_demoavi_fps value has been adjusted" ) != std::string::npos, c.reported )
			<< capture.Text();
	}
}

}  // namespace
