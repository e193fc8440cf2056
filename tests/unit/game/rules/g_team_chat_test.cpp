// Team chat: the tokens expanded into the speaker's state, colours kept after them, and who
// hears the message.
#include "support/game_match_fixture.h"

using testsupport::GameMatchTest;

namespace {

// Sends team messages as slot 0 and compares what slot 1, the team-mate, reads. SetUp puts both on
// ALPHA and slot 2 on BETA. Said clears the recorded commands, speaks once and returns the text
// between the quotes, or a marker if the mate did not get exactly one team chat line. Tokens are
// filled from the speaker's state as he speaks, so a test sets that state before it calls Said.
class TeamChatTest : public GameMatchTest {
protected:
	void SetUp() override {
		GameMatchTest::SetUp();
		StartWithPlayers( 3 );
		level.gametype.isTeamBased = true;
		Frames( 1 );
		Join( 0, TEAM_ALPHA );
		Join( 1, TEAM_ALPHA );
		Join( 2, TEAM_BETA );
		Player( 0 )->health = 100;
	}
	// What the speaker's team-mate reads of the message.
	std::string Said( const std::string &text ) {
		fake.gameCommands.clear();
		G_Say_Team( Player( 0 ), text.c_str(), false );
		const std::vector<std::string> got = CommandsTo( 2 );
		// The prefix before the text is 7 characters long, and the closing quote makes 8 to take
		// off: a command of 10 characters carries a text of 2.
		if( got.size() != 1 || got[0].compare( 0, 7, "tch 1 \"" ) )
			return "<not said to the team>";
		return got[0].substr( 7, got[0].size() - 8 );
	}
};

TEST_F( TeamChatTest, TokensExpandIntoTheSpeakersStateAndKeepTheColour ) {
	// A caret and one digit set a colour, so ^330 reads as 30 in colour 3. After a token the
	// colour in force returns: ^7 if the message set none, or the ^3 it began with.
	struct Case {
		const char *what;
		float health;
		const char *text, *heard;
	} cases[] = {
		{ "a dead player's health is a red 0", -20, "%h", "^10^7" },
		{ "low health is yellow", 30, "%h", "^330^7" },
		{ "health 100 is white", 100, "%h", "^7100^7" },
		{ "health 101 is green", 101, "%h", "^2101^7" },
		{ "a set colour goes on after the token", 100, "^3hp %h left", "^3hp ^7100^3 left" },
		{ "no armour is a green 0", 100, "%a", "^20^7" },
		{ "two percent signs are one", 100, "100%%", "100%" },
		{ "a letter that is no token stays", 100, "%q and %Z", "%q and %Z" },
		{ "a last percent sign stays", 100, "50%", "50%" },
		{ "quotes around the message go", 100, "\"hi there\"", "hi there" },
		{ "nothing dropped or picked up", 100, "[%d%D%X%Y]", "[]" },
		{ "the location at the player", 100, "at %l", "at someplace^7" },
	};
	for( const Case &c : cases ) {
		Player( 0 )->health = c.health;
		EXPECT_EQ( Said( c.text ), c.heard ) << c.what;
	}
}

TEST_F( TeamChatTest, ArmourAndWeaponsTakeTheItemsColoursAndAmmo ) {
	game_client_t &client = game.clients[0];
	struct Case {
		const char *what;
		float armor;
		const char *heard;
	} armours[] = {
		{ "green armour", 50, "^250^7" },
		{ "yellow armour", 110, "^3110^7" },
		{ "red armour", 150.4f, "^1150^7" },
	};
	for( const Case &c : armours ) {
		client.spawnState.armor = c.armor;
		EXPECT_EQ( Said( "%a" ), c.heard ) << c.what;
	}

	client.ps.inventory[WEAP_GUNBLADE] = 1;
	client.ps.inventory[AMMO_GUNBLADE] = 3;
	EXPECT_EQ( Said( "%b" ), "^7GB^7:3^7" );   // nothing better: the gunblade
	EXPECT_EQ( Said( "%w" ), "" );                // no weapon in hand
	// With two better weapons held, the gunblade drops out of %b. The 5 is the count of
	// AMMO_ROCKETS. %w goes by STAT_WEAPON, the weapon in hand.
	client.ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	client.ps.inventory[AMMO_ROCKETS] = 5;
	client.ps.inventory[WEAP_ELECTROBOLT] = 1;
	client.ps.stats[STAT_WEAPON] = WEAP_ROCKETLAUNCHER;
	EXPECT_EQ( Said( "^3%b" ), "^3^1RL^3:5/0^3 ^5EB^3:0^3" );   // the second best first
	EXPECT_EQ( Said( "%w" ), "^1RL^7:5/0^7" );

	client.teamState.last_drop_item = GS_FindItemByTag( HEALTH_MEGA );
	EXPECT_EQ( Said( "dropped %d at %D" ), "dropped ^6MH^7 at someplace^7" );
}

TEST_F( TeamChatTest, PointingReportsWhatIsInFrontOrTheWallWhereTheViewEnds ) {
	EXPECT_EQ( Said( "%x / %y" ), "nothing / someplace^7" );

	const vec3_t at = { 100, 0, 0 }, mins = { -16, -16, -16 }, maxs = { 16, 16, 16 };
	// The box stands along the +x axis, which is where the speaker looks.
	edict_t *thing = SpawnBox( at, mins, maxs, ET_ITEM );
	thing->s.modelindex = 1;
	thing->classname = "item_unknown";
	EXPECT_EQ( Said( "%x" ), "item_unknown" );
	thing->s.type = ET_PLAYER;
	thing->classname = "player";
	EXPECT_EQ( Said( "%x" ), "player^7" );

	// far off the view direction: not pointed at
	VectorSet( thing->s.origin, 0, 300, 0 );
	// A moved entity must be linked again, or traces would still find it at its old place.
	GClip_LinkEntity( thing );
	EXPECT_EQ( Said( "%x" ), "nothing" );
}

TEST_F( TeamChatTest, LongMessagesAreCutBeforeTheirEnd ) {
	const std::string heard = Said( std::string( 400, 'a' ) + "%h" );
	EXPECT_LT( heard.size(), 253u );
	// The cut at 252 characters falls before the token, so nothing of %h is left.
	EXPECT_EQ( heard, std::string( 252, 'a' ) );
}

TEST_F( TeamChatTest, SpectatorsSpeakToSpectatorsWithoutTokens ) {
	// The team-mate moves as well, since Said reads what slot 1 hears.
	Join( 1, TEAM_SPECTATOR );
	Join( 0, TEAM_SPECTATOR );
	EXPECT_EQ( Said( "%h" ), "%h" );
	EXPECT_TRUE( CommandsTo( 3 ).empty() );   // the other team hears nothing
}

TEST_F( TeamChatTest, WithoutTeamsOrInADuelTheTeamChatGoesToEverybody ) {
	// 0 runs without teams and 1 as a team-based duel. The marker shows that the mate got no team
	// chat line in either.
	for( int perTeam : { 0, 1 } ) {
		level.gametype.isTeamBased = perTeam == 1;
		level.gametype.maxPlayersPerTeam = perTeam;
		Frames( 1 );
		EXPECT_EQ( Said( "%h" ), "<not said to the team>" ) << perTeam;
	}
}

}  // namespace
