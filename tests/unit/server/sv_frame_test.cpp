// The game clock and the snapshot clock, the snapshot interval from sv_pps, and rates.
#include <gtest/gtest.h>

#include "support/sv_unit_env.h"

using testsupport::SvCalls;
using testsupport::SvUnitEnv;

// Checks the arithmetic that paces the server: the snapshot interval, the client's rate, and how
// elapsed milliseconds become game steps and snapshots. The first two tests run a function over a
// table of inputs. The SvGameClock tests set svc.accTime, svs.gametime and sv.nextSnapTime by
// hand, run frames and read the same variables back. SvCalls counts the game steps and snapshots
// made on the way. The game time has to be raised before SV_RunGameFrame, which compares it with
// the next snapshot time.
TEST( SvSnapFrameTime, ClampsTheRateBeforeAnyIntegerConversion ) {
	struct Case { const char *what; float pps; unsigned msec; const char *forced; };
	// The interval is 1000 / pps with pps held between 5 and 100: 20 gives 50 ms, 4 is raised to 5
	// and gives 200, 1000 is lowered to 100 and gives 10. Clamping has to come first because
	// converting 1e30 or NAN to an integer is undefined.
	const Case cases[] = {
		{ "default", 20, 50, "" },
		{ "zero", 0, 200, "5" },
		{ "negative", -20, 200, "5" },
		{ "tiny negative", -1e-9f, 200, "5" },
		{ "slow", 4, 200, "5" },
		{ "exactly 5", 5, 200, "" },
		{ "too fast", 1000, 10, "100" },
		{ "huge", 1e30f, 10, "100" },
		{ "not a number", NAN, 200, "5" },
	};
	for( const Case &c : cases ) {
		// The "?" shows that forced is written even when the rate is accepted, where it becomes an
		// empty string.
		const char *forced = "?";
		EXPECT_EQ( SV_SnapFrameTimeForPps( c.pps, &forced ), c.msec ) << c.what;
		EXPECT_STREQ( forced, c.forced ) << c.what;
	}
}

TEST( SvRate, ComesFromUserinfoWithinBounds ) {
	struct Case { const char *rate; bool lan; int maxrate; int expected; };
	// Without LAN the rate is held between 1000 and 90000, and a nonzero maxrate lowers the top. A
	// missing or empty rate gives 5000, but "junk" counts as a number too low and gives 1000. LAN
	// clients get 99999 whatever they ask for.
	const Case cases[] = {
		{ "500", false, 0, 1000 },
		{ "100000", false, 0, 90000 },
		{ "100000", false, 20000, 20000 },
		{ "25000", false, 0, 25000 },
		{ nullptr, false, 0, 5000 },
		{ "", false, 0, 5000 },
		{ "500", true, 0, 99999 },
		{ "junk", false, 0, 1000 },
	};
	for( const Case &c : cases )
		EXPECT_EQ( SV_RateForUserinfo( c.rate, c.lan, c.maxrate ), c.expected ) << ( c.rate ? c.rate : "(none)" );
}

class SvGameClock : public ::testing::Test {
protected:
	SvUnitEnv env;
	void SetUp() override {
		svc.accTime = 0;
		svc.snapFrameTime = 50;
		// With the game time at 0, the next snapshot is far off, so short frames only step the
		// game.
		sv.nextSnapTime = 1000;
		svs.gametime = 0;
	}
	// One server frame of msec game milliseconds.
	bool Frame( unsigned msec ) {
		svs.gametime += msec;
		return SV_RunGameFrame( msec );
	}
};

TEST_F( SvGameClock, StepsAtMostSixteenAndDropsTimeBeyondOneStepAndFifteen ) {
	// Of 40 ms, 16 go to the single step and 24 remain; 15 are kept and 9 are lost.
	EXPECT_FALSE( Frame( 40 ) );
	ASSERT_EQ( SvCalls().runFrames.size(), 1u );
	EXPECT_EQ( SvCalls().runFrames[0], 16u );
	EXPECT_EQ( svc.accTime, 15u );

	EXPECT_FALSE( Frame( 0 ) );
	EXPECT_EQ( SvCalls().runFrames.size(), 1u );   // 15 ms wait for more
	// 15 + 1 reaches the full step of 16 and leaves nothing over.
	EXPECT_FALSE( Frame( 1 ) );
	EXPECT_EQ( SvCalls().runFrames.back(), 16u );
	EXPECT_EQ( svc.accTime, 0u );
}

TEST_F( SvGameClock, ADueSnapshotRunsTheGameWithWhatIsAccumulated ) {
	// 995 + 5 makes the snapshot due at 1000, so the game steps by just 5 ms first instead of
	// waiting for 16. The next one is due 50 ms later.
	svs.gametime = 995;
	EXPECT_TRUE( Frame( 5 ) );
	ASSERT_EQ( SvCalls().runFrames.size(), 1u );
	EXPECT_EQ( SvCalls().runFrames[0], 5u );
	EXPECT_EQ( SvCalls().snapFrames, 1 );
	EXPECT_EQ( sv.framenum, 1u );
	EXPECT_EQ( sv.nextSnapTime, 1050u );
}

TEST_F( SvGameClock, LatenessCarriesOverAtMostHalfAnInterval ) {
	struct Case { unsigned late; unsigned next; };
	// The next time is now + 50 less the lateness, of which at most 25 counts. 20 late: 1020 + 50
	// - 20 = 1050. 30 late: 1030 + 50 - 25 = 1055. 400 late: 1400 + 50 - 25 = 1425.
	const Case cases[] = { { 0, 1050 }, { 20, 1050 }, { 25, 1050 }, { 30, 1055 }, { 400, 1425 } };
	for( const Case &c : cases ) {
		sv.nextSnapTime = 1000;
		svs.gametime = 1000 + c.late;
		svc.accTime = 0;
		EXPECT_TRUE( SV_RunGameFrame( 0 ) );
		EXPECT_EQ( sv.nextSnapTime, c.next ) << c.late << " ms late";
	}
}

TEST_F( SvGameClock, PendingFragmentsHoldSnapshotsButNotTheGame ) {
	client_t *cl = env.Client( 0, CS_SPAWNED );
	cl->netchan.unsentFragments = true;
	cl->netchan.unsentLength = 5000;
	svs.gametime = 1000;
	// 20 ms are already waiting, so a step runs without new time although the due snapshot is held
	// back.
	svc.accTime = 20;
	EXPECT_FALSE( SV_RunGameFrame( 0 ) );
	EXPECT_EQ( SvCalls().runFrames.size(), 1u );
	EXPECT_EQ( SvCalls().snapFrames, 0 );
	cl->netchan.unsentFragments = false;
}

// A client's channel takes, after a silence, one server sequence for each 10 ms of it (on top of
// NETCHAN_MAX_SEQUENCE_JUMP). A game clock scaled faster than real time keeps its snapshots
// within that; at real time the schedule is the game clock's alone.
TEST_F( SvGameClock, AFastGameClockSendsNoMoreSnapshotsThanAClientsChannelTakes ) {
	svc.snapFrameTime = 10;   // sv_pps 100
	svs.initialized = true;
	ge->ClearSnap = [] {};
	constexpr unsigned kRealMsec = 20000;
	// At scale 4, 20000 real ms become 80000 game ms, which at 10 ms each would ask for 8000
	// snapshots; the channel's steady rate allows 2000.
	for( const unsigned scale : { 1u, 2u, 4u } ) {
		SCOPED_TRACE( scale );
		SvCalls().snapFrames = 0;
		// svs.gametime runs on from one scale to the next, so the schedule has to restart from its
		// current value.
		sv.nextSnapTime = svs.gametime + svc.snapFrameTime;
		for( unsigned ms = 0; ms < kRealMsec; ms++ )
			SV_Frame( 1, scale );
		const int channelRate = (int)( kRealMsec / NETCHAN_SERVER_MSEC_PER_SEQUENCE );
		if( scale == 1 ) {
			EXPECT_EQ( SvCalls().snapFrames, (int)( kRealMsec / svc.snapFrameTime ) );
		} else {
			// The upper bound adds the jump the channel tolerates to its steady rate; the lower
			// one catches a limiter that holds back too much.
			EXPECT_LE( SvCalls().snapFrames, NETCHAN_MAX_SEQUENCE_JUMP + channelRate );
			EXPECT_GE( SvCalls().snapFrames, channelRate ) << "held to the channel's rate, not below it";
		}
	}
	svs.initialized = false;
}
