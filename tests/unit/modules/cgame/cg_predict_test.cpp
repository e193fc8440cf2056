// Prediction of the player's own movement and weapon on the shipped map's floor: the command being
// filled moves the view and fires at once, the unacknowledged commands are replayed on the newest
// state, each shot is seen and heard once, and a snapshot that disagrees is shown corrected over
// 100 ms (a teleport at once).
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
	// Draws one frame. The records keep what the snapshots and the frames before left: a test
	// clears them where it starts to count.
	const float *View( unsigned int serverTime, int realTime ) {
		exports->RenderView( 0.016f, 0.016f, realTime, serverTime, 0, 0 );
		return fake.lastView.vieworg;
	}

	// What the server's think makes of commands from..to on the snapshot's state: the move, then
	// the weapon; the shots it fires.
	int ServerRuns( player_state_t *ps, int from, int to ) {
		unsigned int prev = fake.cmds[( from - 1 ) & ( CG_CMD_BACKUP - 1 )].serverTimeStamp;
		int shots = 0;
		for( int n = from; n <= to; n++ ) {
			pmove_t pm = {};
			pm.playerState = ps;
			pm.cmd = fake.cmds[n & ( CG_CMD_BACKUP - 1 )];
			pm.cmd.msec = (uint8_t)( pm.cmd.serverTimeStamp - prev );
			prev = pm.cmd.serverTimeStamp;
			Pmove( &pm );
			const int ammo = ps->inventory[AMMO_BULLETS] + ps->inventory[AMMO_BOLTS] + ps->inventory[AMMO_INSTAS];
			GS_ThinkPlayerWeapon( ps, pm.cmd.buttons, pm.cmd.msec, 0 );
			shots += ammo - ( ps->inventory[AMMO_BULLETS] + ps->inventory[AMMO_BOLTS] + ps->inventory[AMMO_INSTAS] );
		}
		return shots;
	}
	// The player holds a weapon with ammunition, ready; his entity is in the snapshot.
	static void Arm( FakeSnapshot &s, int weapon, int ammoTag, int ammo ) {
		player_state_t &ps = s.snap.playerState;
		ps.stats[STAT_WEAPON] = ps.stats[STAT_PENDING_WEAPON] = (int16_t)weapon;
		ps.inventory[weapon] = 1;
		ps.inventory[ammoTag] = (int16_t)ammo;
		ps.weaponState = WEAPON_STATE_READY;
		entity_state_t &own = s.Add( 1, ET_PLAYER );
		VectorCopy( ps.pmove.origin, own.origin );
		own.weapon = weapon;
	}
	// Whether a beam drawn this frame ends at the point; in the look given, from the start given.
	bool BeamEndsAt( float x, float y, float z, const shader_t *look = nullptr, const float *from = nullptr ) const {
		for( const testsupport::FakeCgamePoly &p : fake.polyList ) {
			vec3_t start, end;
			for( int i = 0; i < 3; i++ ) {
				start[i] = ( p.verts[0][i] + p.verts[1][i] ) / 2;
				end[i] = ( p.verts[2][i] + p.verts[3][i] ) / 2;
			}
			const vec3_t want = { x, y, z };
			if( p.numverts == 4 && Distance( end, want ) < 1.0f && ( !look || p.shader == look ) &&
				( !from || Distance( start, from ) < 1.0f ) )
				return true;
		}
		return false;
	}

	// One shot of a beam weapon, fired from the west hall's first spawn point towards the wall
	// between the halls: seen and heard in the frame the key goes down, once only, its ammunition
	// spent at once; the server's copies of it (its fire event and its beam) are not played again,
	// another player's beam in the same snapshot is.
	void ShotOnce( int weapon, int ammoTag, const char *sound, int trailEvent ) {
		Arm( Snapshot( 1000, 5 ), weapon, ammoTag, 5 );
		Deliver();
		View( 1000, 100 );
		EXPECT_EQ( fake.SoundsNamed( sound ), 0 );

		// the key goes down: the command being filled holds it
		fake.cmds[6].buttons = BUTTON_ATTACK;
		View( 1004, 104 );
		EXPECT_EQ( fake.SoundsNamed( sound ), 1 ) << "heard at once";
		EXPECT_EQ( cg.predictedPs.inventory[ammoTag], 4 ) << "its ammunition spent at once";
		EXPECT_EQ( cg_entities[1].flashUntil, 104u + 60u ) << "the muzzle flashes at once";

		// the same command runs again with more time, then completed; the player steps aside
		View( 1016, 116 );
		EXPECT_EQ( fake.SoundsNamed( sound ), 1 ) << "the command's shot is not heard again";
		fake.cmds[6].serverTimeStamp = 1016;
		fake.currentCmd = 7;
		fake.cmds[7] = usercmd_t{};
		fake.cmds[7].sidefrac = 1.0f;
		fake.ClearRecords();
		View( 1076, 176 );
		EXPECT_EQ( fake.SoundsNamed( sound ), 0 );
		EXPECT_EQ( cg.predictedPs.inventory[ammoTag], 4 );
		const int beamPolys = fake.polys;
		// each weapon's beam has its own look
		const shader_t *look = weapon == WEAP_INSTAGUN ? cgm.beamInsta : cgm.beamElectro;
		EXPECT_TRUE( BeamEndsAt( -8, -128, 54, look ) ) << "seen from the side, the beam runs from the eye to the wall ahead";

		// the server's snapshot of that shot: its fire event on the player and its beam event, and
		// another player's beam across the hall
		player_state_t server = snaps_.back()->snap.playerState;
		EXPECT_EQ( ServerRuns( &server, 6, 6 ), 1 );
		FakeSnapshot &shot = Snapshot( 1050, 6 );
		Arm( shot, weapon, ammoTag, 4 );
		shot.snap.playerState.pmove = server.pmove;
		shot.snap.playerState.weaponState = server.weaponState;
		shot.snap.playerState.stats[STAT_WEAPON_TIME] = server.stats[STAT_WEAPON_TIME];
		shot.snap.parsedEntities[0].events[0] = EV_FIREWEAPON;
		shot.snap.parsedEntities[0].eventParms[0] = weapon | FIREWEAPON_STRONG_BIT;
		entity_state_t &other = shot.Add( 39, ET_EVENT );
		VectorSet( other.origin, -200, 100, 54 );
		VectorSet( other.origin2, 0, -1024, 0 );
		other.events[0] = trailEvent;
		other.eventParms[0] = 3;
		entity_state_t &trail = shot.Add( 40, ET_EVENT );
		VectorSet( trail.origin, -384, -128, 54 );
		VectorSet( trail.origin2, 1024, 0, 0 );
		trail.events[0] = trailEvent;
		trail.eventParms[0] = 1;
		fake.ClearRecords();
		Deliver();
		View( 1076, 180 );
		EXPECT_EQ( fake.SoundsNamed( sound ), 0 ) << "the server's event is the shot heard already";
		EXPECT_EQ( fake.polys, beamPolys + 1 ) << "its beam the one drawn already";
		const vec3_t otherStart = { -200, 100, 54 };
		EXPECT_TRUE( BeamEndsAt( -200, -256, 54, look, otherStart ) )
			<< "the other player's beam is drawn, from where the shot left: his weapon is not in sight";
		EXPECT_EQ( cg.predictedPs.inventory[ammoTag], 4 );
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
	const std::string printed = fake.Printed();
	const size_t miss = printed.find( "prediction miss on command 10" );
	EXPECT_EQ( printed.find( "prediction miss on command 10", miss + 1 ), std::string::npos ) << printed;

	// a miss as large as a teleport is taken at once
	const float there = View( 1080, 2000 )[1];
	Snapshot( 1080, 10 ).snap.playerState.pmove = server.pmove;
	snaps_.back()->snap.playerState.pmove.origin[1] += 400.0f;
	Deliver();
	EXPECT_NEAR( View( 1080, 2000 )[1], there + 400.0f, 0.05f );
}

TEST_F( CgPredict, WhileNoSnapshotComesTheViewHoldsAndGoesOnWhenOneDoes ) {
	Snapshot( 1000, 5 );
	Deliver();
	RunForward( 6, 10 );
	const float running = View( 1080, 100 )[0];
	EXPECT_GT( running, -384.0f + 5.0f );
	// the link goes down: a second later the view holds where it was though the player keeps running
	RunForward( 11, 11 );
	const float last = View( 1099, 1099 )[0];
	const float held = View( 1100, 1100 )[0];
	EXPECT_NEAR( held, last, 0.5f ) << "held where it was, not taken back to the last snapshot";
	RunForward( 12, 35 );
	EXPECT_NEAR( View( 1500, 1500 )[0], held, 0.5f ) << "the commands made since are not run";
	EXPECT_LT( held, running + 10.0f );
	// a snapshot comes: the commands the server has not run are run again
	Snapshot( 1050, 8 ).snap.playerState.pmove.origin[0] = -380.0f;
	Deliver();
	EXPECT_GT( View( 1500, 1520 )[0], held + 20.0f );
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

// Prediction off by the player's setting or because a demo plays: the keys do not move the view,
// which moves between the last two states.
TEST_F( CgPredict, PredictionOffOrADemoLeavesTheViewToTheSnapshots ) {
	Snapshot( 1000, 5 );
	Deliver();
	Snapshot( 1050, 5, -28 );
	Deliver();
	fake.cmds[6].forwardfrac = 1.0f;
	struct Case {
		const char *what;
		const char *predict;
		bool demo;
	};
	const Case cases[] = { { "cg_predict 0", "0", false }, { "a demo", "1", true } };
	for( const Case &c : cases ) {
		cgi.Cvar_Set( "cg_predict", c.predict );
		cg_predict->integer = atoi( c.predict );
		cg.demoPlaying = c.demo;
		EXPECT_NEAR( View( 1025, 100 )[1], -78.0f, 0.01f ) << c.what;
		EXPECT_NEAR( View( 1025, 100 )[0], -384.0f, 0.01f ) << c.what << ": not moved by the keys";
	}
	cgi.Cvar_Set( "cg_predict", "1" );
	cg_predict->integer = 1;
	cg.demoPlaying = false;
	EXPECT_GT( View( 1025, 100 )[0], -384.0f + 0.5f ) << "predicted again";
}

// The view's pitch from the command stops at straight up and down; the yaw turns all the way.
TEST_F( CgPredict, ThePitchStopsAtStraightUpAndDown ) {
	Snapshot( 1000, 5 );
	Deliver();
	struct Case {
		int16_t pitch, yaw;
		float wantPitch, wantYaw;
	};
	const Case cases[] = {
		{ 20000, 20000, 16383 * 360.0f / 65536, 20000 * 360.0f / 65536 },
		{ -20000, -20000, -16383 * 360.0f / 65536, -20000 * 360.0f / 65536 },
		{ 16000, 0, 16000 * 360.0f / 65536, 0 },
	};
	for( const Case &c : cases ) {
		fake.cmds[6].angles[PITCH] = c.pitch;
		fake.cmds[6].angles[YAW] = c.yaw;
		View( 1000, 100 );
		EXPECT_FLOAT_EQ( cg.predictedPs.viewangles[PITCH], c.wantPitch ) << c.pitch;
		EXPECT_FLOAT_EQ( cg.predictedPs.viewangles[YAW], c.wantYaw ) << c.yaw;
	}
}

// More commands unacknowledged than the ring holds: only the newest that the ring still holds
// with the stamp before them are run, as the server would run them on the snapshot's state (with
// 63 the slot before the first is already the command being filled).
TEST_F( CgPredict, MoreUnacknowledgedCommandsThanTheRingHoldsRunTheNewestOnly ) {
	Snapshot( 1000, 5 );
	Deliver();
	for( const int head : { 69, 106 } ) {
		for( int n = 6; n < head; n++ ) {
			usercmd_t &cmd = fake.cmds[n & ( CG_CMD_BACKUP - 1 )];
			cmd = usercmd_t{};
			cmd.forwardfrac = 0.1f;   // slowly, so that no wall ends the walk
			cmd.serverTimeStamp = 1000 + 16 * (unsigned int)( n - 5 );
		}
		fake.currentCmd = head;
		fake.cmds[head & ( CG_CMD_BACKUP - 1 )] = usercmd_t{};
		const unsigned int last = fake.cmds[( head - 1 ) & ( CG_CMD_BACKUP - 1 )].serverTimeStamp;
		const float predicted = View( last, 100 )[0];

		player_state_t server = snaps_.back()->snap.playerState;
		ServerRuns( &server, head - ( CG_CMD_BACKUP - 2 ), head - 1 );
		EXPECT_NEAR( predicted, server.pmove.origin[0], 0.01f ) << head - 6 << " commands: the newest 62";
		player_state_t more = snaps_.back()->snap.playerState;
		ServerRuns( &more, head - ( CG_CMD_BACKUP - 3 ), head - 1 );
		EXPECT_GT( fabsf( more.pmove.origin[0] - server.pmove.origin[0] ), 0.1f ) << "one command less is told apart";
	}
}

TEST_F( CgPredict, ABoltIsSeenAndHeardInTheFrameTheKeyGoesDownAndOnlyOnce ) {
	ShotOnce( WEAP_ELECTROBOLT, AMMO_BOLTS, "sounds/weapons/electrobolt_fire", EV_ELECTROTRAIL );
}

TEST_F( CgPredict, AnInstagunShotIsSeenAndHeardInTheFrameTheKeyGoesDownAndOnlyOnce ) {
	ShotOnce( WEAP_INSTAGUN, AMMO_INSTAS, "sounds/weapons/instagun_fire", EV_INSTATRAIL );
}

TEST_F( CgPredict, WeaponNumbersOutsideTheTableFromTheServerAreNotPredicted ) {
	struct Case {
		const char *what;
		int weapon, pending, state;
	} cases[] = {
		{ "a weapon in hand past the table", 40, WEAP_MACHINEGUN, WEAPON_STATE_READY },
		{ "a pending weapon past the table", WEAP_MACHINEGUN, 99, WEAPON_STATE_READY },
		{ "a negative pending weapon", WEAP_MACHINEGUN, -3, WEAPON_STATE_READY },
		{ "a state past the machine's", WEAP_MACHINEGUN, WEAP_MACHINEGUN, 200 },
	};
	for( const Case &c : cases ) {
		FakeSnapshot &s = Snapshot( 1000, 5 );
		Arm( s, WEAP_MACHINEGUN, AMMO_BULLETS, 50 );
		s.snap.playerState.stats[STAT_WEAPON] = (int16_t)c.weapon;
		s.snap.playerState.stats[STAT_PENDING_WEAPON] = (int16_t)c.pending;
		s.snap.playerState.weaponState = (uint8_t)c.state;
		Deliver();
		fake.currentCmd = 6;
		fake.cmds[6] = usercmd_t{};
		fake.cmds[6].buttons = BUTTON_ATTACK;
		fake.cmds[6].forwardfrac = 1.0f;
		EXPECT_GT( View( 1016, 116 )[0], -384.0f + 0.5f ) << c.what << ": the movement is still predicted";
		EXPECT_EQ( cg.predictedPs.inventory[AMMO_BULLETS], 50 ) << c.what;
		EXPECT_EQ( cg.predictedPs.stats[STAT_PENDING_WEAPON], c.pending ) << c.what << ": left as the server sent it";
	}
}

TEST_F( CgPredict, AJumpIsHeardWhenPredictedAndNotAgainFromTheSnapshot ) {
	const char *const jumpSound = "sounds/players/jump";
	Arm( Snapshot( 1000, 5 ), WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
	Deliver();
	View( 1000, 100 );
	fake.cmds[6].upfrac = 1.0f;
	View( 1016, 116 );
	EXPECT_EQ( fake.SoundsNamed( jumpSound ), 1 ) << "heard in the frame the key goes down";
	fake.cmds[6].serverTimeStamp = 1016;
	fake.currentCmd = 7;
	fake.cmds[7] = usercmd_t{};
	View( 1032, 132 );
	EXPECT_EQ( fake.SoundsNamed( jumpSound ), 1 ) << "not heard again as the command runs on";

	// the server's snapshot of command 6 carries the jump on the player's entity; a second copy of
	// it (the server raised two) was never predicted and plays
	player_state_t server = snaps_.back()->snap.playerState;
	ServerRuns( &server, 6, 6 );
	auto jumpArrives = [&]( unsigned int time ) {
		FakeSnapshot &jumped = Snapshot( time, 6 );
		Arm( jumped, WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
		jumped.snap.playerState.pmove = server.pmove;
		jumped.snap.parsedEntities[0].events[0] = EV_JUMP;
		fake.ClearRecords();
		Deliver();
		return fake.SoundsNamed( jumpSound );
	};
	EXPECT_EQ( jumpArrives( 1050 ), 0 ) << "the jump heard already";
	EXPECT_EQ( jumpArrives( 1100 ), 1 ) << "matched once only";
}

// The server's snapshot of a predicted jump also brings a dash the prediction never raised: the
// dash plays, only the jump is taken for the one heard already.
TEST_F( CgPredict, AnEventThePredictionNeverRaisedPlaysBesideOneItDid ) {
	Arm( Snapshot( 1000, 5 ), WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
	Deliver();
	View( 1000, 100 );
	fake.cmds[6].upfrac = 1.0f;
	View( 1016, 116 );
	ASSERT_EQ( fake.SoundsNamed( "sounds/players/jump" ), 1 );
	fake.cmds[6].serverTimeStamp = 1016;
	fake.currentCmd = 7;
	fake.cmds[7] = usercmd_t{};
	View( 1032, 132 );

	player_state_t server = snaps_.back()->snap.playerState;
	ServerRuns( &server, 6, 6 );
	FakeSnapshot &both = Snapshot( 1050, 6 );
	Arm( both, WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
	both.snap.playerState.pmove = server.pmove;
	both.snap.parsedEntities[0].events[0] = EV_DASH;
	both.snap.parsedEntities[0].events[1] = EV_JUMP;
	fake.ClearRecords();
	Deliver();
	EXPECT_EQ( fake.SoundsNamed( "sounds/players/dash" ), 1 ) << "never predicted";
	EXPECT_EQ( fake.SoundsNamed( "sounds/players/jump" ), 0 ) << "heard already";
}

TEST_F( CgPredict, APredictedJumpTheServerDidNotMakeIsNotTakenForALaterOne ) {
	const char *const jumpSound = "sounds/players/jump";
	Arm( Snapshot( 1000, 5 ), WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
	Deliver();
	fake.cmds[6].upfrac = 1.0f;
	View( 1016, 116 );
	EXPECT_EQ( fake.SoundsNamed( jumpSound ), 1 );
	fake.cmds[6].serverTimeStamp = 1016;
	fake.currentCmd = 7;
	fake.cmds[7] = usercmd_t{};
	// the server ran command 6 without a jump (a push the client did not see), then jumped in
	// command 7 by its own doing: that jump was never predicted. Another player's jump beside
	// command 6 is his own, not the one predicted.
	FakeSnapshot &unjumped = Snapshot( 1050, 6 );
	Arm( unjumped, WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
	unjumped.Add( 2, ET_PLAYER ).events[0] = EV_JUMP;
	fake.ClearRecords();
	Deliver();
	EXPECT_EQ( fake.SoundsNamed( jumpSound ), 1 ) << "the other player's jump";
	FakeSnapshot &later = Snapshot( 1100, 7 );
	Arm( later, WEAP_GUNBLADE, AMMO_GUNBLADE, 0 );
	later.snap.parsedEntities[0].events[0] = EV_JUMP;
	fake.ClearRecords();
	Deliver();
	EXPECT_EQ( fake.SoundsNamed( jumpSound ), 1 );
}

// The snapshot that brings the server's copy of a predicted shot may show the player killed in a
// trade of shots, frozen as the match ends or pauses, or no longer predicted: the shot was heard
// when it was fired and is not heard again. A shot the prediction never ran plays from it.
TEST_F( CgPredict, APredictedShotIsHeardOnceWhateverTheSnapshotThatBringsItShows ) {
	const char *const gunSound = "sounds/weapons/machinegun_fire";
	struct Case {
		const char *what;
		bool predictedShot;
		int pmType, pmFlags;
		int heard;   // from the snapshot
	} cases[] = {
		{ "alive", true, PM_NORMAL, PMF_ON_GROUND, 0 },
		{ "killed by the shot traded", true, PM_GIB, 0, 0 },
		{ "frozen as the match ends", true, PM_FREEZE, 0, 0 },
		{ "the server stops the prediction", true, PM_NORMAL, PMF_NO_PREDICTION, 0 },
		{ "killed, the shot fired with prediction off", false, PM_GIB, 0, 1 },
	};
	for( const Case &c : cases ) {
		exports->Reset();
		cgi.Cvar_Set( "cg_predict", c.predictedShot ? "1" : "0" );
		cg_predict->integer = c.predictedShot;
		Arm( Snapshot( 1000, 5 ), WEAP_MACHINEGUN, AMMO_BULLETS, 50 );
		Deliver();
		fake.currentCmd = 6;
		fake.cmds[6] = usercmd_t{};
		fake.cmds[6].buttons = BUTTON_ATTACK;
		fake.ClearRecords();
		View( 1016, 116 );
		ASSERT_EQ( fake.SoundsNamed( gunSound ), c.predictedShot ? 1 : 0 ) << c.what;
		fake.cmds[6].serverTimeStamp = 1016;
		fake.currentCmd = 7;
		fake.cmds[7] = usercmd_t{};

		FakeSnapshot &shot = Snapshot( 1050, 6 );
		Arm( shot, WEAP_MACHINEGUN, AMMO_BULLETS, 49 );
		shot.snap.playerState.pmove.pm_type = c.pmType;
		shot.snap.playerState.pmove.pm_flags = c.pmFlags;
		shot.snap.parsedEntities[0].events[0] = EV_FIREWEAPON;
		shot.snap.parsedEntities[0].eventParms[0] = WEAP_MACHINEGUN | FIREWEAPON_STRONG_BIT;
		fake.ClearRecords();
		Deliver();
		View( 1066, 132 );
		EXPECT_EQ( fake.SoundsNamed( gunSound ), c.heard ) << c.what;
	}
	cgi.Cvar_Set( "cg_predict", "1" );
	cg_predict->integer = 1;
}

TEST_F( CgPredict, HeldFireAndAWeaponChangeGoAsTheServerWillRunThem ) {
	const char *const gunSound = "sounds/weapons/machinegun_fire";
	FakeSnapshot &first = Snapshot( 1000, 5 );
	Arm( first, WEAP_MACHINEGUN, AMMO_BULLETS, 50 );
	first.snap.playerState.inventory[WEAP_ELECTROBOLT] = 1;
	first.snap.playerState.inventory[AMMO_BOLTS] = 5;
	Deliver();
	View( 1000, 100 );

	// fire held for twenty commands, drawn every 8 ms: each command is drawn half filled, then full
	for( int n = 6; n <= 25; n++ ) {
		fake.cmds[n & ( CG_CMD_BACKUP - 1 )] = usercmd_t{};
		fake.cmds[n & ( CG_CMD_BACKUP - 1 )].buttons = BUTTON_ATTACK;
		fake.currentCmd = n;
		const unsigned int stamp = 1000 + 16 * (unsigned int)( n - 5 );
		View( stamp - 8, (int)stamp - 908 );
		View( stamp, (int)stamp - 900 );
		fake.cmds[n & ( CG_CMD_BACKUP - 1 )].serverTimeStamp = stamp;
	}
	fake.currentCmd = 26;
	fake.cmds[26 & ( CG_CMD_BACKUP - 1 )] = usercmd_t{};
	View( 1320, 420 );
	const int heard = fake.SoundsNamed( gunSound );

	player_state_t server = snaps_.back()->snap.playerState;
	const int shots = ServerRuns( &server, 6, 25 );
	EXPECT_GT( shots, 2 );
	EXPECT_EQ( heard, shots ) << "each shot heard once";
	EXPECT_EQ( cg.predictedPs.inventory[AMMO_BULLETS], server.inventory[AMMO_BULLETS] );
	EXPECT_EQ( cg.predictedPs.weaponState, server.weaponState );

	// the server takes a weapon change (the "use" command): the gun goes down and the bolt comes up
	// in the commands the server has not run yet, as it will run them
	Snapshot( 1320, 25 ).snap.playerState = server;
	snaps_.back()->snap.playerState.stats[STAT_PENDING_WEAPON] = WEAP_ELECTROBOLT;
	snaps_.back()->snap.ucmdExecuted = 25;
	server = snaps_.back()->snap.playerState;
	fake.ClearRecords();
	Deliver();
	RunForward( 26, 40 );
	View( 1320 + 16 * 15, 2000 );
	ServerRuns( &server, 26, 40 );
	EXPECT_EQ( server.stats[STAT_WEAPON], WEAP_ELECTROBOLT );
	EXPECT_EQ( cg.predictedPs.stats[STAT_WEAPON], WEAP_ELECTROBOLT ) << "the HUD and the view weapon show it at once";
	EXPECT_EQ( fake.SoundsNamed( "sounds/weapons/weapon_activate" ), 1 );
}

}  // namespace
