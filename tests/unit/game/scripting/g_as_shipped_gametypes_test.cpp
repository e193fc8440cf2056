// The game types we ship, played through the script engine on the fake import table: what a kill
// scores in deathmatch and in team deathmatch, what the announcer says in each match state
// (the same as the game says without a script), and the gunblade's charge coming back.
#include <string>
#include <vector>

#include "game/scripting/g_as_api.h"
#include "support/game_match_fixture.h"
#include "support/vornix_fixture.h"
#include "support/zip_writer.h"

using testsupport::VornixHost;

namespace {

class ShippedGametypesTest : public testsupport::GameMatchTest {
protected:
	void SetUp() override {
		VornixHost::Printed().clear();
		angel = fake.angelExport = VornixHost::Start();
		ASSERT_NE( angel, nullptr );
		for( const char *path : { "progs/gametypes/dm.gt", "progs/gametypes/dm.as", "progs/gametypes/tdm.gt",
			     "progs/gametypes/tdm.as", "progs/common/scoreboard.as", "progs/common/announcer.as",
			     "progs/common/gunblade.as" } ) {
			fake.readableFiles[path] = testsupport::ReadFileBytes( std::string( ARDVEX_SOURCE_DIR ) + "/basezvr/" + path );
			ASSERT_FALSE( fake.readableFiles[path].empty() ) << path;
		}
		fake.files = { "dm.gt", "tdm.gt" };
		GameMatchTest::SetUp();
	}
	void TearDown() override {
		GameMatchTest::TearDown();
		VornixHost::Stop();
	}

	// A level of the game type with the players in the slots; the script must have loaded
	// (null: the game without a script).
	void Start( const char *gametype, int players ) {
		fake.angelExport = gametype ? angel : nullptr;
		fake.SetCvar( "g_gametype", gametype ? gametype : "dm" );
		StartWithPlayers( players );
		if( gametype ) {
			ASSERT_GE( g_gametypeScript.asEngineHandle, 0 ) << fake.printed << VornixHost::Printed();
			ASSERT_EQ( fake.configstrings[CS_GAMETYPENAME], gametype ) << fake.printed;
		} else {
			ASSERT_LT( g_gametypeScript.asEngineHandle, 0 );
		}
	}

	// Player `killer` kills player `target`, as the damage code reports it; the target is back
	// in the match at once.
	void Kill( int killer, int target ) {
		edict_t *victim = Player( target );
		victim->health = 0;
		G_Killed( victim, Player( killer ), Player( killer ), 100, vec3_origin, MOD_GUNBLADE_S );
		G_ClientRespawn( victim, false );
	}
	// Player `slot` holds the attack until his gunblade blasts, through his own commands.
	void Blast( int slot ) {
		const int before = Cells( slot );
		for( int i = 0; i < 100 && Cells( slot ) >= before; i++ ) {
			usercmd_t cmd = {};
			cmd.msec = 16;
			cmd.buttons = BUTTON_ATTACK;
			ge->ClientThink( Player( slot ), &cmd, 0 );
		}
	}
	static int Cells( int slot ) { return game.clients[slot].ps.inventory[AMMO_GUNBLADE]; }
	static int Score( int slot ) { return game.clients[slot].levelState.stats.score; }
	static int TeamScore( int team ) { return teamlist[team].stats.score; }

	// What each match state turns on and what the announcer says to player 0 on entering it, and
	// whether it waits for the line before; the variant number of a sound recorded twice is left
	// out.
	std::vector<std::string> Announced() {
		std::vector<std::string> out;
		for( int state : { MATCH_STATE_WARMUP, MATCH_STATE_COUNTDOWN, MATCH_STATE_PLAYTIME, MATCH_STATE_POSTMATCH } ) {
			ForgetHeard();
			fake.gameCommands.clear();
			G_Match_LaunchState( state );
			std::string line = "state " + std::to_string( state ) + ":";
			line += level.gametype.readyAnnouncementEnabled ? " ready" : "";
			line += level.gametype.scoreAnnouncementEnabled ? " score" : "";
			const client_respawnreset_t &q = game.clients[0].spawnState;
			for( unsigned i = 0; i < q.psEventsHead && i < MAX_PSEVENTS_QUEUE; i++ ) {
				const int entry = q.psEvents[i];
				std::string sound = fake.configstrings[CS_SOUNDS + ( ( entry >> 8 ) & 255 )];
				if( sound.size() > 2 && sound.compare( sound.size() - 2, 1, "0" ) == 0 )
					sound.resize( sound.size() - 2 );
				line += " " + sound + ( ( entry & 255 ) == PSEV_ANNOUNCER_QUEUED ? " (queued)" : "" );
			}
			if( SentTo( -1, "FIGHT!" ) )
				line += " FIGHT!";
			out.push_back( line );
		}
		return out;
	}

	// The scoreboard as player 0 receives it.
	std::string DeliveredScoreboard() {
		Player( 0 )->r.client->ps.stats[STAT_LAYOUTFLAGS] = STAT_LAYOUT_SCOREBOARD;
		game.snapFrameTime = 50;
		game.realtime += 5000;
		fake.gameCommands.clear();
		G_UpdateScoreBoardMessages();
		for( const std::string &c : CommandsTo( 1 ) )
			if( c.rfind( "scb \"", 0 ) == 0 )
				return c;
		return "";
	}

	// A level of the game type with two players on its teams, in a countdown from now.
	void StartCountdown( const char *gametype ) {
		Start( gametype, 2 );
		Join( 0, strcmp( gametype, "tdm" ) ? TEAM_PLAYERS : TEAM_ALPHA );
		Join( 1, strcmp( gametype, "tdm" ) ? TEAM_PLAYERS : TEAM_BETA );
		Frames( 1 );   // the game's clock is the server's from here on
		G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	}
	// The seconds the announcer says to player 0 while the match state lasts (or until `most`
	// were said), each with the seconds the clock showed in the frame before and in its own,
	// and whether the line waits in the queue.
	std::vector<std::string> SecondsSaid( unsigned int step, unsigned int serverMsec, size_t most = 100 ) {
		const int state = MatchState();
		const std::string prefix = "sounds/announcer/countdown/";
		ForgetHeard();
		const client_respawnreset_t &q = game.clients[0].spawnState;
		std::vector<std::string> said;
		int64_t shown = ( MatchStart() + Duration() - (int64_t)serverTime + 999 ) / 1000;
		for( int frame = 0; frame < 1000 && MatchState() == state && said.size() < most; frame++ ) {
			const unsigned int seen = q.psEventsHead;
			Frames( 1, step, serverMsec );
			const int64_t before = shown;
			shown = ( MatchStart() + Duration() - (int64_t)serverTime + 999 ) / 1000;
			for( unsigned int i = seen; i < q.psEventsHead; i++ ) {
				const int entry = q.psEvents[i & ( MAX_PSEVENTS_QUEUE - 1 )];
				const std::string sound = fake.configstrings[CS_SOUNDS + ( ( entry >> 8 ) & 255 )];
				if( sound.compare( 0, prefix.size(), prefix ) == 0 && isdigit( (unsigned char)sound[prefix.size()] ) )
					said.push_back( sound.substr( prefix.size(), 1 ) + " as the clock goes from " + std::to_string( before ) +
						" to " + std::to_string( shown ) + ( ( entry & 255 ) == PSEV_ANNOUNCER_QUEUED ? " (queued)" : "" ) );
			}
		}
		return said;
	}
	static std::vector<std::string> CountdownsSeconds() {
		return { "3 as the clock goes from 4 to 3", "2 as the clock goes from 3 to 2", "1 as the clock goes from 2 to 1" };
	}

	angel_exports_t *angel = nullptr;
};

TEST_F( ShippedGametypesTest, DeathmatchCountsFragsOnlyInPlayTimeAndASuicideCostsOne ) {
	Start( "dm", 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	G_Match_LaunchState( MATCH_STATE_WARMUP );
	fake.gameCommands.clear();
	fake.printed.clear();
	Kill( 0, 1 );
	EXPECT_EQ( Score( 0 ), 0 ) << "frags in the warmup do not count";
	EXPECT_FALSE( Printed( "kill by player" ) ) << "no debugging text on a kill";

	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	Kill( 0, 1 );
	Kill( 0, 1 );
	Kill( 1, 1 );
	EXPECT_EQ( Score( 0 ), 2 );
	EXPECT_EQ( Score( 1 ), -1 );
	EXPECT_FALSE( Printed( "kill by player" ) );
}

TEST_F( ShippedGametypesTest, TeamDeathmatchScoresFragsForPlayerAndTeam ) {
	Start( "tdm", 3 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_ALPHA );
	Join( 2, TEAM_BETA );
	G_Match_LaunchState( MATCH_STATE_WARMUP );
	Kill( 2, 0 );
	EXPECT_EQ( TeamScore( TEAM_BETA ), 0 ) << "frags in the warmup do not count";

	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	const struct {
		const char *what;
		int killer, target;
		int scores[3], alpha, beta;
	} steps[] = {
		{ "a frag", 0, 2, { 1, 0, 0 }, 1, 0 },
		{ "another of the team", 1, 2, { 1, 1, 0 }, 2, 0 },
		{ "the other team's frag", 2, 0, { 1, 1, 1 }, 2, 1 },
		{ "a team kill", 0, 1, { 0, 1, 1 }, 1, 1 },
		{ "a suicide", 2, 2, { 0, 1, 0 }, 1, 0 },
	};
	for( const auto &step : steps ) {
		SCOPED_TRACE( step.what );
		Kill( step.killer, step.target );
		for( int slot = 0; slot < 3; slot++ )
			EXPECT_EQ( Score( slot ), step.scores[slot] ) << slot;
		EXPECT_EQ( TeamScore( TEAM_ALPHA ), step.alpha );
		EXPECT_EQ( TeamScore( TEAM_BETA ), step.beta );
	}
	EXPECT_EQ( TeamScore( TEAM_ALPHA ), Score( 0 ) + Score( 1 ) ) << "the team score is the sum of its frags";
}

// Touching one's own base scored for the team once; it no longer does.
TEST_F( ShippedGametypesTest, TeamBasesScoreNothing ) {
	Start( "tdm", 1 );
	Join( 0, TEAM_ALPHA );
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( e->r.inuse && e->s.type == ET_FLAG_BASE )
			G_CallTouch( e, Player( 0 ), nullptr, 0 );
	}
	EXPECT_EQ( TeamScore( TEAM_ALPHA ), 0 );
}

// Rows by score and then by name as it reads (colour codes and letter case aside), each team's
// under its own heading; a spectator is listed only among the spectators.
TEST_F( ShippedGametypesTest, TheScoreboardListsPlayersByScoreThenNameAndSpectatorsApart ) {
	struct Entry {
		const char *name;
		int team, score;
	};
	struct Case {
		const char *gametype;
		std::vector<Entry> players;   // by slot
		const char *expected;
	} cases[] = {
		{ "dm",
			{ { "Zed", TEAM_PLAYERS, 3 }, { "^1amy", TEAM_PLAYERS, 5 }, { "Bob", TEAM_PLAYERS, 3 },
				{ "Spec", TEAM_SPECTATOR, 0 }, { "cat", TEAM_PLAYERS, 3 } },
			"scb \"&p 1 5 0 &p 2 3 0 &p 4 3 0 &p 0 3 0 &s 3 0 \"" },
		{ "tdm",
			{ { "dan", TEAM_ALPHA, 1 }, { "eve", TEAM_BETA, 2 }, { "Ann", TEAM_ALPHA, 1 }, { "bo", TEAM_ALPHA, 4 },
				{ "Spec", TEAM_SPECTATOR, 0 } },
			"scb \"&t 2 0 &p 3 4 0 &p 2 1 0 &p 0 1 0 &t 3 0 &p 1 2 0 &s 4 0 \"" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.gametype );
		Start( c.gametype, (int)c.players.size() );
		for( size_t slot = 0; slot < c.players.size(); slot++ ) {
			if( c.players[slot].team != TEAM_SPECTATOR )
				Join( (int)slot, c.players[slot].team );
			Q_strncpyz( game.clients[slot].connState.name, c.players[slot].name, MAX_NAME_BYTES );
			SetScore( (int)slot, c.players[slot].score );
		}
		EXPECT_EQ( DeliveredScoreboard(), c.expected );
	}
}

// The announcer says 3, 2 and 1 as the match clock shows them, each once, before FIGHT!, also
// when frames run long and the level time falls behind the clock's server time.
TEST_F( ShippedGametypesTest, TheCountdownsLastSecondsAreSaidAsTheClockShowsThem ) {
	const struct {
		const char *what;
		unsigned int step, serverMsec;
	} frames[] = {
		{ "frames of 50 ms", 50, 50 },
		{ "frames of one game step", 16, 16 },
		{ "frames that run long: 50 ms of server time, one step of the game", 16, 50 },
	};
	for( const auto &kind : frames ) {
		for( const char *gametype : { "dm", "tdm" } ) {
			SCOPED_TRACE( std::string( gametype ) + ", " + kind.what );
			StartCountdown( gametype );
			EXPECT_EQ( SecondsSaid( kind.step, kind.serverMsec ), CountdownsSeconds() );
			EXPECT_EQ( MatchState(), MATCH_STATE_PLAYTIME );
		}
	}
}

// A countdown aborted after its 3 and started again says all its seconds again; the end of play
// time says none.
TEST_F( ShippedGametypesTest, TheSecondsAreSaidInEachCountdownAndOnlyThere ) {
	for( const char *gametype : { "dm", "tdm" } ) {
		SCOPED_TRACE( gametype );
		StartCountdown( gametype );
		EXPECT_EQ( SecondsSaid( 50, 50, 1 ), std::vector<std::string>( 1, CountdownsSeconds()[0] ) );
		G_Match_LaunchState( MATCH_STATE_WARMUP );
		G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
		EXPECT_EQ( SecondsSaid( 50, 50 ), CountdownsSeconds() ) << "started again";

		fake.SetCvar( "g_timelimit", "0.1" );   // six seconds
		G_Match_LaunchState( MATCH_STATE_PLAYTIME );
		EXPECT_EQ( SecondsSaid( 50, 50 ), std::vector<std::string>() ) << "play time";
		EXPECT_EQ( MatchState(), MATCH_STATE_POSTMATCH );
		fake.SetCvar( "g_timelimit", "0" );
	}
}

// A blast leaves the gunblade 3 of its 10 cells; one comes back each second after the blast,
// counted from the blast whatever the length of the frames, until the charge is full again.
TEST_F( ShippedGametypesTest, TheGunbladesChargeComesBackACellASecondAfterABlast ) {
	for( unsigned int step : { 50u, 16u } ) {
		for( const char *gametype : { "dm", "tdm" } ) {
			SCOPED_TRACE( std::string( gametype ) + ", frames of " + std::to_string( step ) + " ms" );
			Start( gametype, 2 );
			Join( 0, strcmp( gametype, "tdm" ) ? TEAM_PLAYERS : TEAM_ALPHA );
			Join( 1, strcmp( gametype, "tdm" ) ? TEAM_PLAYERS : TEAM_BETA );
			G_Match_LaunchState( MATCH_STATE_PLAYTIME );
			// a body of his own: the respawn checks what the server tells of the connection
			Q_strncpyz( game.clients[0].connState.userinfo, "\\name\\p0\\ip\\127.0.0.1:27950\\socket\\udp",
				sizeof( game.clients[0].connState.userinfo ) );
			G_ClientRespawn( Player( 0 ), false );
			Frames( 3, step );
			ASSERT_EQ( Cells( 0 ), 10 ) << "a full charge stays full";
			Blast( 0 );
			ASSERT_EQ( Cells( 0 ), 3 );
			const int64_t blast = level.time;

			std::vector<int64_t> back;   // ms after the blast at which each cell came back
			std::vector<int64_t> expected;
			for( int64_t second = 1; second <= 7; second++ )
				expected.push_back( ( second * 1000 + step - 1 ) / step * step );   // the first frame at or after it
			for( int cells = Cells( 0 ); level.time - blast < 12000; ) {
				Frames( 1, step );
				for( ; cells < Cells( 0 ); cells++ )
					back.push_back( level.time - blast );
			}
			EXPECT_EQ( back, expected );
			EXPECT_EQ( Cells( 0 ), 10 ) << "no further than the maximum";
			EXPECT_EQ( Cells( 1 ), 0 ) << "a player who holds no gunblade gets no cells";

			// cells taken without a blast, long after the stamp: what the time earned, up to the maximum
			game.clients[0].ps.inventory[AMMO_GUNBLADE] = 8;
			Frames( 1, step );
			EXPECT_EQ( Cells( 0 ), 10 );
		}
	}
}

TEST_F( ShippedGametypesTest, TheAnnouncerSaysWhatTheGameWithoutAScriptSays ) {
	Start( nullptr, 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	const std::vector<std::string> generic = Announced();
	ASSERT_EQ( generic.size(), 4u );
	EXPECT_EQ( generic[2], "state 3: score sounds/announcer/countdown/fight FIGHT!" ) << "the reference itself";
	EXPECT_EQ( generic[3], "state 4: sounds/announcer/postmatch/game_over (queued)" );

	for( const char *gametype : { "dm", "tdm" } ) {
		SCOPED_TRACE( gametype );
		Start( gametype, 2 );
		Join( 0, strcmp( gametype, "tdm" ) ? TEAM_PLAYERS : TEAM_ALPHA );
		Join( 1, strcmp( gametype, "tdm" ) ? TEAM_PLAYERS : TEAM_BETA );
		EXPECT_EQ( Announced(), generic );
		EXPECT_EQ( VornixHost::Printed().find( "ERROR" ), std::string::npos ) << VornixHost::Printed();
	}
}

}  // namespace
