// A spectator's mouse buttons: fire chases a player from free flight and steps to the next one,
// dash flies free again; a player's buttons, a demo's and the intermission's stay the game's. A
// press counts once, and a second one waits for the server's answer to the first.
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

class CgSpectator : public ::testing::Test {
protected:
	void SetUp() override {
		exports = GetCGameAPI( &cgi );
		fake.currentCmd = 40000;   // a client in play has sent thousands of commands
	}
	void TearDown() override { exports->Shutdown(); }

	void Start( bool demo ) {
		exports->Init( "test", 0, 800, 600, demo, demo ? "demos/one" : "", false, 50, 15, 0 );
	}
	// A snapshot of the player as the server sees him, having run his commands up to `executed`.
	void Snapshot( int team, int pmType, int executed, int matchState = MATCH_STATE_PLAYTIME ) {
		snaps_.push_back( std::make_unique<FakeSnapshot>( (unsigned int)snaps_.size() + 1, 1000 ) );
		snapshot_t &s = snaps_.back()->snap;
		s.playerState.stats[STAT_REALTEAM] = (int16_t)team;
		s.playerState.pmove.pm_type = pmType;
		s.ucmdExecuted = (unsigned int)executed;
		s.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)matchState;
		exports->NewSnapshot( &s, nullptr );
	}
	// One more command finished with the buttons, then a frame; what the layer ran.
	std::vector<std::string> Finish( uint8_t buttons ) {
		usercmd_t &cmd = fake.cmds[fake.currentCmd & ( CG_CMD_BACKUP - 1 )];
		cmd = usercmd_t{};
		cmd.buttons = buttons;
		fake.currentCmd++;
		fake.cmds[fake.currentCmd & ( CG_CMD_BACKUP - 1 )] = usercmd_t{};
		fake.executed.clear();
		exports->RenderView( 0.016f, 0.016f, 1000, 1000, 0, 0 );
		return fake.executed;
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
};

TEST_F( CgSpectator, MouseButtonsStepTheSpectatorModesAndTheChasedPlayer ) {
	using Ran = std::vector<std::string>;
	const struct {
		const char *what;
		bool demo;
		int team, pmType, matchState;
		uint8_t button;
		Ran ran;
	} cases[] = {
		{ "free flight: fire chases a player", false, TEAM_SPECTATOR, PM_SPECTATOR, MATCH_STATE_PLAYTIME,
			BUTTON_ATTACK, { "cmd camswitch\n" } },
		{ "chasing: fire steps to the next player", false, TEAM_SPECTATOR, PM_CHASECAM, MATCH_STATE_WARMUP,
			BUTTON_ATTACK, { "cmd chasenext\n" } },
		{ "chasing: dash flies free", false, TEAM_SPECTATOR, PM_CHASECAM, MATCH_STATE_PLAYTIME, BUTTON_SPECIAL,
			{ "cmd camswitch\n" } },
		{ "free flight: dash only flies faster", false, TEAM_SPECTATOR, PM_SPECTATOR, MATCH_STATE_PLAYTIME,
			BUTTON_SPECIAL, {} },
		{ "a player fires", false, TEAM_PLAYERS, PM_NORMAL, MATCH_STATE_PLAYTIME, BUTTON_ATTACK, {} },
		{ "a team player dashes", false, TEAM_ALPHA, PM_NORMAL, MATCH_STATE_PLAYTIME, BUTTON_SPECIAL, {} },
		{ "the match is over", false, TEAM_SPECTATOR, PM_SPECTATOR, MATCH_STATE_POSTMATCH, BUTTON_ATTACK, {} },
		{ "the intermission: fire leaves the level", false, TEAM_SPECTATOR, PM_SPECTATOR, MATCH_STATE_WAITEXIT,
			BUTTON_ATTACK, {} },
		{ "a demo's spectator", true, TEAM_SPECTATOR, PM_SPECTATOR, MATCH_STATE_PLAYTIME, BUTTON_ATTACK, {} },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Start( c.demo );
		Snapshot( c.team, c.pmType, fake.currentCmd, c.matchState );
		EXPECT_EQ( Finish( 0 ), Ran{} );
		EXPECT_EQ( Finish( c.button ), c.ran );
		EXPECT_EQ( Finish( c.button ), Ran{} ) << "held, it counts once";
		exports->Shutdown();
	}
	Start( false );
}

TEST_F( CgSpectator, APressCountsOnceTheServerHasAnsweredTheLastOne ) {
	using Ran = std::vector<std::string>;
	Start( false );
	Snapshot( TEAM_SPECTATOR, PM_SPECTATOR, fake.currentCmd );
	for( int i = 0; i < 2; i++ )
		EXPECT_EQ( Finish( BUTTON_ATTACK ), Ran{} ) << "a button down when the layer starts looking is no press";
	Finish( 0 );
	EXPECT_EQ( Finish( BUTTON_ATTACK ), Ran{ "cmd camswitch\n" } );
	const int pressedAt = fake.currentCmd - 1;
	// the server has run the press's own command, not yet the one that carries the chase command
	Snapshot( TEAM_SPECTATOR, PM_SPECTATOR, pressedAt + 1 );
	EXPECT_EQ( Finish( 0 ), Ran{} );
	EXPECT_EQ( Finish( BUTTON_ATTACK ), Ran{} ) << "the view still shows free flight: the server has not answered";

	// the server has run the commands sent with the press, and chases
	Snapshot( TEAM_SPECTATOR, PM_CHASECAM, pressedAt + 2 );
	EXPECT_EQ( Finish( 0 ), Ran{} );
	EXPECT_EQ( Finish( BUTTON_ATTACK ), Ran{ "cmd chasenext\n" } );

	// two commands finished in one frame: a tap in the first still counts
	Snapshot( TEAM_SPECTATOR, PM_CHASECAM, fake.currentCmd + 2 );
	Finish( 0 );
	usercmd_t &tap = fake.cmds[fake.currentCmd & ( CG_CMD_BACKUP - 1 )];
	tap = usercmd_t{};
	tap.buttons = BUTTON_SPECIAL;
	fake.currentCmd++;
	EXPECT_EQ( Finish( 0 ), Ran{ "cmd camswitch\n" } );
}

}  // namespace
