// Prediction of the player's own movement on the shipped map's floor: the command being filled
// moves the view at once, the unacknowledged commands are replayed on the newest state, and a
// snapshot that disagrees is shown corrected over 100 ms (a teleport at once).
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_cgame_imports.h"
#include "support/game_collision_env.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

class CgPredict : public ::testing::Test {
protected:
	void SetUp() override {
		cms_ = testsupport::NewShippedMapState( mapBytes_ );
		fake.cms = cms_;
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
		cgi.Cvar_Set( "cg_showMiss", "1" );
		cg_showMiss->integer = 1;
		// commands 1..5 are acknowledged, 20 ms apart, ending at 1000
		for( int n = 1; n <= 5; n++ )
			fake.cmds[n].serverTimeStamp = 900 + 20 * (unsigned int)n;
		fake.currentCmd = 6;
	}
	void TearDown() override {
		exports->Shutdown();
		CM_Free( cms_ );
	}

	// The player standing at the west hall's first spawn point, after command `executed`.
	FakeSnapshot &Snapshot( unsigned int time, int executed, float y = -128 ) {
		snaps_.push_back( std::make_unique<FakeSnapshot>( (unsigned int)snaps_.size() + 1, time ) );
		snapshot_t &s = snaps_.back()->snap;
		s.ucmdExecuted = (unsigned int)executed;
		pmove_state_t &pm = s.playerState.pmove;
		pm.pm_type = PM_NORMAL;
		pm.pm_flags = PMF_ON_GROUND;
		pm.gravity = 850;
		pm.stats[PM_STAT_FEATURES] = (int16_t)PMFEAT_DEFAULT;
		pm.stats[PM_STAT_MAXSPEED] = pm.stats[PM_STAT_JUMPSPEED] = pm.stats[PM_STAT_DASHSPEED] = -1;
		VectorSet( pm.origin, -384, y, 24 );
		s.playerState.stats[STAT_HEALTH] = 100;
		return *snaps_.back();
	}
	void Deliver() {
		exports->NewSnapshot( &snaps_.back()->snap, snaps_.size() > 1 ? &snaps_[snaps_.size() - 2]->snap : nullptr );
	}
	// Completed commands running forward at full speed, 16 ms apart after the last stamp.
	void RunForward( int from, int to ) {
		for( int n = from; n <= to; n++ ) {
			usercmd_t &cmd = fake.cmds[n & ( CG_CMD_BACKUP - 1 )];
			cmd = usercmd_t{};
			cmd.forwardfrac = 1.0f;
			cmd.serverTimeStamp = fake.cmds[( n - 1 ) & ( CG_CMD_BACKUP - 1 )].serverTimeStamp + 16;
		}
		fake.currentCmd = to + 1;
		fake.cmds[fake.currentCmd & ( CG_CMD_BACKUP - 1 )] = usercmd_t{};
	}
	const float *View( unsigned int serverTime, int realTime ) {
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, realTime, serverTime, 0, 0 );
		return fake.lastView.vieworg;
	}

	// What the server's think makes of commands from..to on the snapshot's state.
	void ServerRuns( player_state_t *ps, int from, int to ) {
		unsigned int prev = fake.cmds[( from - 1 ) & ( CG_CMD_BACKUP - 1 )].serverTimeStamp;
		for( int n = from; n <= to; n++ ) {
			pmove_t pm = {};
			pm.playerState = ps;
			pm.cmd = fake.cmds[n & ( CG_CMD_BACKUP - 1 )];
			pm.cmd.msec = (uint8_t)( pm.cmd.serverTimeStamp - prev );
			prev = pm.cmd.serverTimeStamp;
			Pmove( &pm );
		}
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<uint8_t> mapBytes_;
	cmodel_state_t *cms_ = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
};

TEST_F( CgPredict, TheCommandBeingFilledMovesTheViewInTheFrameTheKeyGoesDown ) {
	Snapshot( 1000, 5 );
	Deliver();
	const float standing = View( 1000, 100 )[0];
	EXPECT_FLOAT_EQ( standing, -384.0f );
	EXPECT_FLOAT_EQ( fake.lastView.vieworg[2], 24.0f + 30.0f ) << "the eye at the view height";

	// the key goes down: the command being filled holds it, and 16 ms of server time pass
	fake.cmds[6].forwardfrac = 1.0f;
	const float moved = View( 1016, 116 )[0];
	EXPECT_GT( moved, standing + 0.5f ) << "moved in this very frame";
	EXPECT_NEAR( fake.lastView.vieworg[2], 54.0f, 0.1f ) << "on the floor";
}

TEST_F( CgPredict, TheCommandsTheServerHasNotRunAreReplayedOnTheNewestState ) {
	Snapshot( 1000, 5 );
	Deliver();
	RunForward( 6, 15 );
	const float tenCommands = View( 1160, 100 )[0];
	EXPECT_GT( tenCommands, -384.0f + 20.0f );

	// the server ran five of them and agrees: the view stays where it was, nothing is corrected
	player_state_t server = snaps_.back()->snap.playerState;
	ServerRuns( &server, 6, 10 );
	Snapshot( 1080, 10 ).snap.playerState.pmove = server.pmove;
	Deliver();
	EXPECT_NEAR( View( 1160, 116 )[0], tenCommands, 0.01f );
	EXPECT_EQ( fake.Printed().find( "prediction miss" ), std::string::npos ) << fake.Printed();
}

TEST_F( CgPredict, ASnapshotThatDisagreesIsShownCorrectedOverAHundredMilliseconds ) {
	Snapshot( 1000, 5 );
	Deliver();
	RunForward( 6, 10 );
	const float predictedY = View( 1080, 1000 )[1];

	// the server ended command 10 eight units to the side (a push the client did not see)
	player_state_t server = snaps_.back()->snap.playerState;
	ServerRuns( &server, 6, 10 );
	server.pmove.origin[1] += 8.0f;
	Snapshot( 1080, 10 ).snap.playerState.pmove = server.pmove;
	Deliver();
	View( 1080, 1000 );
	EXPECT_NE( fake.Printed().find( "prediction miss on command 10: 8.00 units" ), std::string::npos ) << fake.Printed();
	// the next snapshot comes before the server ran another command: the same miss counts once
	Snapshot( 1080, 10 ).snap.playerState.pmove = server.pmove;
	Deliver();
	struct { int realTime; float shift; } steps[] = { { 1000, 0 }, { 1050, 4 }, { 1075, 6 }, { 1100, 8 }, { 1500, 8 } };
	for( const auto &step : steps )
		EXPECT_NEAR( View( 1080, step.realTime )[1], predictedY + step.shift, 0.05f ) << step.realTime;

	// a miss as large as a teleport is taken at once
	const float there = View( 1080, 2000 )[1];
	Snapshot( 1080, 10 ).snap.playerState.pmove = server.pmove;
	snaps_.back()->snap.playerState.pmove.origin[1] += 400.0f;
	Deliver();
	EXPECT_NEAR( View( 1080, 2000 )[1], there + 400.0f, 0.05f );
}

TEST_F( CgPredict, WithoutPredictionTheViewMovesBetweenTheLastTwoStates ) {
	Snapshot( 1000, 5 );
	Deliver();
	FakeSnapshot &chase = Snapshot( 1050, 5, -28 );
	chase.snap.playerState.pmove.pm_flags |= PMF_NO_PREDICTION;
	snaps_[0]->snap.playerState.pmove.pm_flags |= PMF_NO_PREDICTION;
	Deliver();
	fake.cmds[6].forwardfrac = 1.0f;   // the keys do not move a view the server moves
	EXPECT_NEAR( View( 1025, 100 )[1], -78.0f, 0.01f );
	EXPECT_NEAR( View( 1025, 100 )[0], -384.0f, 0.01f );
}

}  // namespace
