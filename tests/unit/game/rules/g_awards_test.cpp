// Awards: accuracy streaks, weapon combinations, multi-frags and sprees, item control, and what
// of them the match report keeps.
#include <algorithm>

#include "support/game_match_fixture.h"

using testsupport::GameMatchTest;

namespace {

// Calls the award functions directly, without weapons or damage, and reads the results from the
// commands sent and from client 0's stats. Player 0 attacks, player 1 is the victim and player 2
// serves as a chaser.
class AwardsTest : public GameMatchTest {
protected:
	void SetUp() override {
		GameMatchTest::SetUp();
		StartWithPlayers( 3 );
		for( int i = 0; i < 3; i++ ) {
			Join( i, TEAM_PLAYERS );
			Player( i )->health = 100;
		}
		// Drops what the joins sent, so that the tests count only their own commands.
		fake.gameCommands.clear();
	}
	edict_t *attacker() { return Player( 0 ); }
	edict_t *victim() { return Player( 1 ); }
	// Counts whole commands sent to entity 1, the attacker. The text must match exactly, colour
	// code included.
	int Awards( const std::string &text ) const {
		const std::vector<std::string> got = CommandsTo( 1 );
		return (int)std::count( got.begin(), got.end(), "aw \"" + text + "\"" );
	}
	// The award code tells a killing hit by the victim's health, so it is 0 during the call and
	// restored for the next hit.
	void Hit( int mod, bool kills = false ) {
		victim()->health = kills ? 0 : 100;
		G_AwardPlayerHit( victim(), attacker(), mod );
		victim()->health = 100;
	}
	void Kill( int mod ) { G_AwardPlayerKilled( victim(), nullptr, attacker(), mod ); }
	const score_stats_t &Stats() { return game.clients[0].levelState.stats; }
};

TEST_F( AwardsTest, ThreeElectroboltHitsInARowGiveAccuracyAndAMissStartsAgain ) {
	struct Case {
		const char *what;
		const char *shots;   // h hit, m miss
		int awards;
	} cases[] = {
		{ "three hits", "hhh", 1 },
		{ "a miss in between", "hhmhh", 0 },
		{ "six hits", "hhhhhh", 2 },
	};
	for( const Case &c : cases ) {
		fake.gameCommands.clear();
		// Clears the streak; otherwise the two hits that end "hhmhh" would carry over into the
		// next case.
		game.clients[0].spawnState.awardInfo = client_awards_t{};
		for( const char *s = c.shots; *s; s++ ) {
			if( *s == 'h' )
				Hit( MOD_ELECTROBOLT_S );
			else
				G_AwardPlayerMissedElectrobolt( attacker(), MOD_ELECTROBOLT_S );
		}
		EXPECT_EQ( Awards( "^4Accuracy!" ), c.awards ) << c.what;
	}
}

TEST_F( AwardsTest, CombosNeedTheMarkOfTheFirstWeaponOnTheVictim ) {
	// This hit only leaves the rocket mark; the killing hit of the second weapon earns the combo.
	Hit( MOD_ROCKET_S );
	Hit( MOD_ELECTROBOLT_S, true );
	EXPECT_EQ( Awards( "^4RL to EB!" ), 1 );

	// landing clears the rocket mark on the victim
	Hit( MOD_ROCKET_S );
	G_AwardResetPlayerComboStats( victim() );
	Hit( MOD_LASERGUN_S, true );
	EXPECT_EQ( Awards( "^4RL to LG!" ), 0 );

	// the lasergun mark survives a landing but lasts 200 ms of level time
	Hit( MOD_LASERGUN_S );
	G_AwardResetPlayerComboStats( victim() );
	level.time += 150;
	Hit( MOD_ELECTROBOLT_S, true );
	EXPECT_EQ( Awards( "^4LG to EB!" ), 1 );
	Hit( MOD_LASERGUN_S );
	level.time += 250;
	Hit( MOD_ELECTROBOLT_S, true );
	// The count runs over the whole test, so still 1 means that the late hit, 250 ms after the
	// mark, added nothing.
	EXPECT_EQ( Awards( "^4LG to EB!" ), 1 );

	// a lasergun miss drops the attacker's lasergun marks; a death drops every mark on him
	Hit( MOD_LASERGUN_S );
	// The miss is of the weak mode though the mark came from the strong one: either mode's miss
	// drops it.
	G_AwardPlayerMissedLasergun( attacker(), MOD_LASERGUN_W );
	Hit( MOD_ELECTROBOLT_S, true );
	Hit( MOD_GRENADE_S );
	// With no health left the same reset counts as a death and not as a landing.
	victim()->health = 0;
	G_AwardResetPlayerComboStats( victim() );
	victim()->health = 100;
	Hit( MOD_ROCKET_S, true );
	EXPECT_EQ( Awards( "^4LG to EB!" ), 1 );
	EXPECT_EQ( Awards( "^4GL to RL!" ), 0 );
}

TEST_F( AwardsTest, TeamMatesGiveNoAwards ) {
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_ALPHA );
	// Three such hits on an enemy would give the accuracy award.
	for( int i = 0; i < 3; i++ )
		Hit( MOD_ELECTROBOLT_S );
	EXPECT_EQ( Awards( "^4Accuracy!" ), 0 );
}

TEST_F( AwardsTest, QuickFragsAndSpreesAreAnnounced ) {
	for( int i = 1; i <= 30; i++ ) {
		// From the fifth frag on, the gap of 5 s ends the quick run each time, so only the spree
		// goes on growing.
		game.serverTime += i <= 4 ? 1000 : 5000;   // the first four within 3 s of each other
		Kill( MOD_MACHINEGUN_S );
	}
	EXPECT_EQ( Awards( "^2Double Frag!" ), 1 );
	EXPECT_EQ( Awards( "^2Triple Frag!" ), 1 );
	EXPECT_EQ( Awards( "^2Quadruple Frag!" ), 1 );
	EXPECT_EQ( Awards( "^3On Fire!" ), 1 );
	EXPECT_EQ( Awards( "^3Raging!" ), 1 );
	EXPECT_EQ( Awards( "^3Fraglord!" ), 1 );
	EXPECT_EQ( Awards( "^3Extermination!" ), 1 );
	EXPECT_EQ( Awards( "^3God Mode!" ), 2 );   // the 25th and the 30th
	EXPECT_TRUE( Printed( "p0^3 is On Fire!\n" ) );
	EXPECT_TRUE( Printed( "p0^3 is in God Mode!\n" ) );

	fake.gameCommands.clear();
	// The first of these comes 100 ms after the 30th frag, which therefore opens the run: the
	// fourth kill here is the fifth in a row. A longer run has another number in its text and is
	// not counted.
	for( int i = 0; i < 5; i++ ) {
		game.serverTime += 100;
		Kill( MOD_MACHINEGUN_S );
	}
	EXPECT_EQ( Awards( "^2Extermination! 5 in a row!" ), 1 );
}

TEST_F( AwardsTest, OnlyPlayTimeAwardsEnterTheReportsListEachTextApart ) {
	G_PlayerAward( attacker(), "^4RL to EB!" );
	EXPECT_EQ( Stats().awards, 1 );
	// Before play time the award is counted, but no list is created for the report.
	EXPECT_EQ( Stats().awardAllocator, nullptr );

	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	const int before = Stats().awards;
	G_PlayerAward( attacker(), "^4RL to EB!" );
	G_PlayerAward( attacker(), "^4RL to LG!" );
	G_PlayerAward( attacker(), "^4RL to EB!" );
	G_PlayerMetaAward( attacker(), "^4RL to LG!" );   // counted in the list only
	// Three player awards raise the totals of player and team; the meta award raises neither.
	EXPECT_EQ( Stats().awards, before + 3 );
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.awards, 3 );
	ASSERT_NE( Stats().awardAllocator, nullptr );
	// Four awards make two entries, one for each text in order of first appearance. "RL to LG"
	// reaches 2 through one player award and one meta award.
	ASSERT_EQ( LA_Size( Stats().awardAllocator ), 2u );
	const auto *first = static_cast<award_entry_t *>( LA_Pointer( Stats().awardAllocator, 0 ) );
	const auto *second = static_cast<award_entry_t *>( LA_Pointer( Stats().awardAllocator, 1 ) );
	EXPECT_STREQ( first->name, "^4RL to EB!" );
	EXPECT_EQ( first->count, 2 );
	EXPECT_EQ( second->count, 2 );

	// a frag without a weapon enters the log with weapon -10
	Kill( MOD_FALLING );
	ASSERT_NE( Stats().fragAllocator, nullptr );
	EXPECT_EQ( static_cast<frag_log_entry_t *>( LA_Pointer( Stats().fragAllocator, 0 ) )->weapon, -10 );
}

TEST_F( AwardsTest, EveryFifthBigItemGivesItsControlAward ) {
	// The tag alone decides which control award counts, so the rest of the item can stay zeroed.
	itemdef_t mega{};
	mega.tag = HEALTH_MEGA;
	edict_t *item = G_Spawn();
	item->item = &mega;
	for( int i = 0; i < 10; i++ )
		G_AwardPlayerPickup( attacker(), item );
	// Given at the 5th and the 10th pickup.
	EXPECT_EQ( Awards( "^5Mega-Health Control!" ), 2 );
	EXPECT_EQ( Stats().mh_taken, 10 );
}

TEST_F( AwardsTest, ChasersSeeTheAwardsOfThePlayerTheyFollow ) {
	game.clients[2].spawnState.chaseActive = true;
	// The target is an entity number, not a client slot. The chaser in slot 2 is entity 3 and gets
	// the attacker's command as well.
	game.clients[2].spawnState.chaseTarget = ENTNUM( attacker() );
	G_PlayerAward( attacker(), "^5New Record!" );
	EXPECT_EQ( CommandsTo( 3 ), std::vector<std::string>{ "aw \"^5New Record!\"" } );
}

}  // namespace
