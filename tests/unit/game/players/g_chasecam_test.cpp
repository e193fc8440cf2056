// The chase camera: choosing and stepping targets, holding a lost view, follow modes, the copy
// of the target's view and the spectator commands.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

class ChaseCamTest : public PlayersTest {
protected:
	// The players fixture is set up first, then the level is started, and the spectator joins last
	// because joining needs a running level.
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
		// The spectator takes slot 0, which is entity 1. Entity numbers are one above the slot
		// here, so Ann in slot 1 is target 2 and Bob in slot 2 is target 3.
		spec = Join( 0, "Spec" );
	}
	int Target() const { return spec->r.client->spawnState.chaseTarget; }
	bool Chasing() const { return spec->r.client->spawnState.chaseActive != 0; }
	void Command( std::vector<std::string> words ) { fake.args = std::move( words ); }
	edict_t *spec = nullptr;
};

TEST_F( ChaseCamTest, TargetsAreFoundByNameBeforeNumber ) {
	Play( 1, "Ann" );
	Play( 2, "Bob" );
	edict_t *three = Play( 3, "2" );   // named like player number 2
	// Number 2 would be Bob, entity 3; the player in slot 3 who is named "2" is entity 4 and wins.
	G_ChasePlayer( spec, "2", false, 0 );
	EXPECT_EQ( Target(), ENTNUM( three ) );
	// Colour codes and case do not matter when a name is compared.
	G_ChasePlayer( spec, "^1bOB", false, 0 );
	EXPECT_EQ( Target(), 3 );
	G_ChasePlayer( spec, "none", false, 0 );   // not a keyword: player number 0 is the chaser itself
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"Requested chasecam target is not available\n\"" );
	EXPECT_EQ( Target(), 3 ) << "the old target is kept";

	// Steps go by slot from the current target: 3 to 4, then around the end to 2, past the
	// spectator's own entity 1.
	G_ChaseStep( spec, 1 );
	EXPECT_EQ( Target(), 4 );
	G_ChaseStep( spec, 1 );
	EXPECT_EQ( Target(), 2 ) << "wraps past the last slot";
	G_ChaseStep( spec, -1 );
	EXPECT_EQ( Target(), 4 );
}

TEST_F( ChaseCamTest, WithNobodyToChaseTheSpectatorFliesFree ) {
	edict_t *ann = Play( 1, "Ann" );
	G_ChasePlayer( spec, nullptr, false, 0 );
	G_ChaseStep( spec, 1 );
	EXPECT_EQ( Target(), ENTNUM( ann ) ) << "one player: the next is the same one";

	ge->ClientDisconnect( ann, nullptr );
	// The disconnect reaches the game module alone, so the test has to mark the slot as free in
	// the fake engine itself.
	fake.clientStates[1] = CS_FREE;
	Cmd_SwitchChaseCamMode_f( spec );   // off
	EXPECT_FALSE( Chasing() );
	// Switching the mode on does not look for a target. The update at the end of the frame finds
	// none, switches chasing off and lets the spectator fly.
	Cmd_SwitchChaseCamMode_f( spec );   // on, without a target
	EXPECT_TRUE( Chasing() );
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_FALSE( Chasing() );
	EXPECT_EQ( CommandsTo( 1 ).back(), "cp \"No one to chase\"" );
	EXPECT_EQ( spec->moveType, MOVETYPE_NOCLIP );
}

TEST_F( ChaseCamTest, ALostTargetStaysShownForOneAndAHalfSeconds ) {
	edict_t *ann = Play( 1, "Ann" );
	edict_t *bob = Play( 2, "Bob" );
	// The hold is measured in real time, so the test sets that clock itself. Bob is last seen at
	// 1000: at 2499 his view is still held, and at 2500 it is given up.
	game.realtime = 1000;
	G_ChasePlayer( spec, "Bob", false, 0 );
	VectorSet( bob->s.origin, 5, 6, 7 );
	bob->r.client->ps.stats[STAT_HEALTH] = 77;
	G_EndServerFrames_UpdateChaseCam();
	const player_state_t &view = spec->r.client->ps;
	EXPECT_EQ( view.stats[STAT_HEALTH], 77 );
	// The copied view brings Bob's health of 77 along, but the team stays the spectator's own, and
	// the movement type is that of a chase camera.
	EXPECT_EQ( view.stats[STAT_REALTEAM], TEAM_SPECTATOR );
	EXPECT_EQ( view.pmove.pm_type, PM_CHASECAM );
	EXPECT_TRUE( view.pmove.pm_flags & PMF_NO_PREDICTION );
	EXPECT_EQ( spec->s.origin[2], 7 );

	ge->ClientDisconnect( bob, nullptr );
	fake.clientStates[2] = CS_FREE;
	game.realtime = 1000 + 1499;
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_EQ( Target(), ENTNUM( bob ) );
	game.realtime = 1000 + 1500;
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_EQ( Target(), ENTNUM( ann ) ) << "then the first valid player";
}

TEST_F( ChaseCamTest, FollowModesNeedACoachToBeTeamOnly ) {
	Play( 1, "Ann" );
	G_ChasePlayer( spec, nullptr, true, CHASECAM_SCORE );
	// Another command follows the refusal, so it is the last but one.
	EXPECT_EQ( CommandsTo( 1 )[CommandsTo( 1 ).size() - 2], "pr \"Chasecam follow mode unavailable\n\"" );
	EXPECT_EQ( spec->r.client->spawnState.chaseFollowMode, 0 );

	// the score leader is followed
	Play( 2, "Bob" );
	Play( 3, "Cid" );
	G_ChasePlayer( spec, "Ann", false, CHASECAM_SCORE );
	// The clients array counts from slot 0, so index 2 is Bob, whose entity number is 3.
	game.clients[2].ps.stats[STAT_SCORE] = 5;
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_EQ( Target(), 3 );

	// two powerup carriers alternate every eight seconds
	G_ChasePlayer( spec, "Ann", false, CHASECAM_POWERUPS );
	// The carriers are slots 1 and 3, entities 2 and 4; Bob at 3 carries nothing and must not turn
	// up.
	PLAYERENT( 1 )->s.effects = EF_QUAD;
	PLAYERENT( 3 )->s.effects = EF_SHELL;
	std::vector<int> seen;
	// The loop sets the level time itself, a second at a time, over a span of 19 seconds. That
	// covers at least two changes of eight seconds each, hence three entries or more, since a
	// target is noted when it differs from the last one.
	for( level.time = 100000; level.time < 100000 + 20000; level.time += 1000 ) {
		G_EndServerFrames_UpdateChaseCam();
		if( seen.empty() || seen.back() != Target() )
			seen.push_back( Target() );
	}
	EXPECT_GE( seen.size(), 3u );
	for( int t : seen )
		EXPECT_TRUE( t == 2 || t == 4 ) << t;
}

TEST_F( ChaseCamTest, TheFraggerModeJumpsToTheKillerOfTheChasedPlayer ) {
	edict_t *ann = Play( 1, "Ann" );
	edict_t *bob = Play( 2, "Bob" );
	G_ChasePlayer( spec, "Ann", false, CHASECAM_FRAGGER );
	level.time = 5000;
	// The death function is called without the damage code before it, so the test lowers the
	// health itself.
	ann->health = -10;
	player_die( ann, bob, bob, 50, vec3_origin );
	level.time = 5400;
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_EQ( Target(), ENTNUM( ann ) ) << "not within 400 ms of the death";
	// More than 400 milliseconds must have passed since the death at 5000, so 5400 is too early
	// and 5401 is enough.
	level.time = 5401;
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_EQ( Target(), ENTNUM( bob ) );

	// a team mate's kill is not followed
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	// Ann is still dead from the first kill and has to respawn before she can be killed again.
	G_ClientRespawn( ann, false );
	ann->s.team = bob->s.team = TEAM_ALPHA;
	G_ChasePlayer( spec, "Ann", false, CHASECAM_FRAGGER );
	ann->health = -10;
	player_die( ann, bob, bob, 50, vec3_origin );
	ann->s.team = TEAM_ALPHA;
	// A full second is well past the 400 milliseconds, so it is the team rule and not the delay
	// that keeps Ann as the target.
	level.time += 1000;
	G_EndServerFrames_UpdateChaseCam();
	EXPECT_EQ( Target(), ENTNUM( ann ) );
}

TEST_F( ChaseCamTest, TheChaseCommandTakesKeywordsAndNames ) {
	Play( 1, "Ann" );
	Command( { "chase", "auto" } );
	Cmd_ChaseCam_f( spec );
	EXPECT_EQ( spec->r.client->spawnState.chaseFollowMode, CHASECAM_AUTO );
	const std::vector<std::string> sent = CommandsTo( 1 );
	// The mode message need not be the last command, so the whole list is searched for it.
	EXPECT_TRUE( std::any_of( sent.begin(), sent.end(),
		[]( const std::string &c ) { return c.find( "Chasecam mode is 'auto'." ) != std::string::npos; } ) );
	Command( { "chase", "help" } );
	Cmd_ChaseCam_f( spec );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"- 'none': Disable chasecam.\n\"" );
	Command( { "chase", "ann" } );
	Cmd_ChaseCam_f( spec );
	EXPECT_EQ( Target(), 2 );
	// Chasing a player by name also ends the 'auto' mode chosen before.
	EXPECT_EQ( spec->r.client->spawnState.chaseFollowMode, 0 );

	Cmd_Spec_f( spec );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"You are already a spectator.\n\"" );
}

}  // namespace
