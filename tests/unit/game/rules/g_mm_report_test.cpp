// Ratings, player reports and the match report: the report of a rated match captured by the
// test server playing the matchmaking service, reports merged across team changes, race runs,
// and the server's mean rating.
#include <cjson/cJSON.h>

#include "matchmaker/mm_public.h"
#include "qcommon/net/http.h"
#include "support/console_core.h"
#include "support/game_match_fixture.h"
#include "support/http_test_env.h"

using testsupport::GameMatchTest;

namespace {

// Plays matches on the game fixture and checks the ratings, player reports and race runs that come
// of them. The suite starts the console, HTTP, matchmaker and query layers once, then a test
// server, and takes them down in reverse. SetUp points mm_url at that server and connects the game
// to the real query API. RatedMatch and Session prepare a match, the post-match state sends its
// report, and CapturedReport polls the server's log until the JSON is there. Other tests read
// game.reportList, game.raceruns and the clients' ratings directly.
class ReportTest : public GameMatchTest {
protected:
	static void SetUpTestSuite() {
		testsupport::StartConsoleCore();
		zvrcurl_init();
		MM_Init();
		StatQuery_Init();
		server_ = new testsupport::HttpTestServer;
		ASSERT_TRUE( server_->Start() );
	}
	static void TearDownTestSuite() {
		delete server_;
		server_ = nullptr;
		StatQuery_Shutdown();
		MM_Shutdown();
		zvrcurl_cleanup();
		cmap_mempool = nullptr;   // its pool goes with the memory system
		testsupport::StopConsoleCore();
	}
	void SetUp() override {
		GameMatchTest::SetUp();
		Cvar_ForceSet( "mm_url", server_->Url( "/mm" ).c_str() );
		// The server lives as long as the suite. Without this clearing, CapturedReport, which
		// takes the first match report in the log, could return one from an earlier test.
		FetchLog( true );
		fake.statQueryApi = StatQuery_GetAPI();
		// The hook passes each query on to the real sender, while fake.sentQueries still counts
		// it.
		fake.sendQuery = []( stat_query_t *query ) { StatQuery_GetAPI()->Send( query ); };
	}

	// Every request the service saw since the last clearing, as JSON text.
	static std::string FetchLog( bool clear = false ) {
		// The callback sets this local through a pointer. HTTP frames are run until it is set, and
		// the request is deleted before the variable goes out of scope.
		bool done = false;
		zvrcurl_req_t *req = zvrcurl_create( "%s", server_->Url( clear ? "/log?clear=1" : "/log" ).c_str() );
		zvrcurl_stream_callbacks( req, nullptr, []( zvrcurl_req_t *, int, void *p ) { *(bool *)p = true; }, &done );
		zvrcurl_start( req );
		RunHttpFramesUntil( [&] { return done; } );
		const std::string text = ReadHttpBody( req );
		zvrcurl_delete( req );
		return text;
	}

	// The document of the first match report the service received, or null (owned by log_).
	const cJSON *CapturedReport() {
		// The report arrives some HTTP frames after it is sent, so the log is fetched up to 200
		// times without being cleared. Each round frees the log before it, so a pointer from an
		// earlier call is dead once this is called again.
		for( int tries = 0; tries < 200; tries++ ) {
			cJSON_Delete( log_ );
			log_ = cJSON_Parse( FetchLog().c_str() );
			const cJSON *entry;
			cJSON_ArrayForEach( entry, log_ ) {
				const cJSON *path = cJSON_GetObjectItem( entry, "path" );
				if( cJSON_IsString( path ) && std::string( path->valuestring ) == "/mm/smr" )
					return cJSON_GetObjectItem( entry, "document" );
			}
			RunHttpFramesFor( 20 );
		}
		return nullptr;
	}
	void TearDown() override {
		RunHttpFramesFor( 50 );   // let the sent reports finish
		cJSON_Delete( log_ );
		GameMatchTest::TearDown();
	}

	static double Number( const cJSON *obj, const char *key ) {
		const cJSON *item = cJSON_GetObjectItem( obj, key );
		// No expectation uses -12345, so a missing or non-numeric field fails its comparison
		// instead of passing for a 0.
		return cJSON_IsNumber( item ) ? item->valuedouble : -12345;
	}
	static const cJSON *PlayerWithSession( const cJSON *report, int session ) {
		const cJSON *player;
		cJSON_ArrayForEach( player, cJSON_GetObjectItem( report, "players" ) ) {
			if( Number( player, "sessionid" ) == session )
				return player;
		}
		return nullptr;
	}

	// Replaces the whole userinfo; the name becomes p0 or p1 after the slot. The extra text is
	// appended as it stands, so it must bring its own leading backslash and complete key and value
	// pairs.
	void Session( int slot, int session, const char *extra = "" ) {
		Q_snprintfz( game.clients[slot].connState.userinfo, MAX_INFO_STRING, "\\name\\p%d\\cl_mm_session\\%d%s", slot,
			session, extra );
	}
	// Leaves the match in play time with session 11 in slot 0 and session 22 in slot 1. With
	// teamBased set, the two stand on opposite sides, and perTeam 1 makes the match a duel.
	void RatedMatch( bool teamBased, int perTeam ) {
		StartWithPlayers( 2 );
		level.gametype.mmCompatible = true;
		level.gametype.isTeamBased = teamBased;
		level.gametype.maxPlayersPerTeam = perTeam;
		Frames( 1 );
		Session( 0, 11 );
		Session( 1, 22 );
		Join( 0, teamBased ? TEAM_ALPHA : TEAM_PLAYERS );
		Join( 1, teamBased ? TEAM_BETA : TEAM_PLAYERS );
		G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	}
	score_stats_t &Stats( int slot ) { return game.clients[slot].levelState.stats; }

	static inline testsupport::HttpTestServer *server_;
	cJSON *log_ = nullptr;
};

TEST_F( ReportTest, ARatedTeamMatchIsReportedWithTeamsPlayersAwardsAndWeapons ) {
	RatedMatch( true, 0 );
	Frames( 1400 );   // 70 seconds of play
	SetScore( 0, 5 );
	Stats( 0 ).frags = 6;
	// The accuracy arrays begin at AMMO_GUNBLADE, hence the subtraction. The first player hits 996
	// of 1000 and the second 5 of 5, one on each side of the rule that 100 needs every shot to
	// hit.
	Stats( 0 ).accuracyShots[AMMO_BOLTS - AMMO_GUNBLADE] = 1000;
	Stats( 0 ).accuracyHits[AMMO_BOLTS - AMMO_GUNBLADE] = 996;
	Stats( 1 ).accuracyShots[AMMO_INSTAS - AMMO_GUNBLADE] = 5;
	Stats( 1 ).accuracyHits[AMMO_INSTAS - AMMO_GUNBLADE] = 5;
	G_PlayerAward( Player( 0 ), "^2Double Frag!" );
	// Scores, statistics and awards must be in place by now, because entering the post-match state
	// builds the report, sends it and frees the list.
	teamlist[TEAM_ALPHA].stats.score = 5;
	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
	EXPECT_EQ( game.reportList, nullptr );   // sent and freed
	ASSERT_EQ( fake.sentQueries.size(), 1u );

	const cJSON *report = CapturedReport();
	ASSERT_NE( report, nullptr );
	const cJSON *match = cJSON_GetObjectItem( report, "match" );
	EXPECT_STREQ( cJSON_GetObjectItem( match, "gametype" )->valuestring, "dm" );
	EXPECT_STREQ( cJSON_GetObjectItem( match, "map" )->valuestring, "test" );
	EXPECT_EQ( Number( match, "teamgame" ), 1 );
	EXPECT_EQ( Number( match, "timeplayed" ), 70 );   // measured before the post-match clock

	const cJSON *teams = cJSON_GetObjectItem( report, "teams" );
	ASSERT_EQ( cJSON_GetArraySize( teams ), 2 );
	EXPECT_STREQ( cJSON_GetObjectItem( cJSON_GetArrayItem( teams, 0 ), "name" )->valuestring, "ALPHA" );
	EXPECT_EQ( Number( cJSON_GetArrayItem( teams, 0 ), "score" ), 5 );
	EXPECT_EQ( Number( cJSON_GetArrayItem( teams, 1 ), "index" ), 1 );

	const cJSON *first = PlayerWithSession( report, 11 ), *second = PlayerWithSession( report, 22 );
	ASSERT_NE( first, nullptr );
	ASSERT_NE( second, nullptr );
	EXPECT_EQ( Number( first, "score" ), 5 );
	EXPECT_EQ( Number( first, "frags" ), 6 );
	EXPECT_EQ( Number( first, "final" ), 1 );
	// A player's team is the index used in the teams array: 0 for ALPHA, 1 for BETA.
	EXPECT_EQ( Number( first, "team" ), 0 );
	EXPECT_EQ( Number( second, "team" ), 1 );
	const cJSON *award = cJSON_GetArrayItem( cJSON_GetObjectItem( first, "awards" ), 0 );
	EXPECT_STREQ( cJSON_GetObjectItem( award, "name" )->valuestring, "^2Double Frag!" );
	EXPECT_EQ( Number( award, "count" ), 1 );
	const cJSON *eb = cJSON_GetObjectItem( cJSON_GetObjectItem( first, "weapons" ), "eb" );
	EXPECT_EQ( Number( eb, "strong_acc" ), 99 );   // 99.6 % is not 100
	EXPECT_EQ( Number( eb, "strong_shots" ), 1000 );
	const cJSON *ig = cJSON_GetObjectItem( cJSON_GetObjectItem( second, "weapons" ), "ig" );
	EXPECT_EQ( Number( ig, "strong_acc" ), 100 );
	// A player without awards has no "awards" key at all, not an empty array.
	EXPECT_EQ( cJSON_GetObjectItem( second, "awards" ), nullptr );
}

TEST_F( ReportTest, ADuelIsReportedWithoutTeams ) {
	// The game type is team based here, yet one player a side makes it a duel: teamgame is 0, and
	// neither the report nor its players mention teams.
	RatedMatch( true, 1 );
	Frames( 1400 );
	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
	const cJSON *report = CapturedReport();
	ASSERT_NE( report, nullptr );
	EXPECT_EQ( cJSON_GetObjectItem( report, "teams" ), nullptr );
	EXPECT_EQ( Number( cJSON_GetObjectItem( report, "match" ), "teamgame" ), 0 );
	const cJSON *player = PlayerWithSession( report, 22 );
	ASSERT_NE( player, nullptr );
	EXPECT_EQ( cJSON_GetObjectItem( player, "team" ), nullptr );
}

TEST_F( ReportTest, AShortMatchOrAnUnratedGameTypeSendsNothing ) {
	for( bool rated : { true, false } ) {
		RatedMatch( false, 0 );
		level.gametype.mmCompatible = rated;
		// At 50 ms a frame, 1300 frames are 65 seconds and 1400 are 70. The unrated match gets the
		// longer time, so its length cannot be what keeps the report back.
		Frames( rated ? 1300 : 1400 );   // 65 s is too short to rate
		G_Match_LaunchState( MATCH_STATE_POSTMATCH );
		EXPECT_TRUE( fake.sentQueries.empty() ) << rated;
		EXPECT_EQ( game.reportList, nullptr ) << rated;
	}
}

TEST_F( ReportTest, APlayerWhoChangesTeamTwiceIsReportedOnceWithHisTotals ) {
	RatedMatch( true, 0 );
	// The team in each entry is the one joined at the end of the stint, not the one played on. The
	// player starts on ALPHA, so the stints are played on ALPHA, BETA and ALPHA, and the last one
	// reported is ALPHA's.
	struct Stint {
		int team;
		int frags;
		int seconds;
	} stints[] = { { TEAM_BETA, 2, 10 }, { TEAM_ALPHA, 3, 20 }, { TEAM_BETA, 4, 30 } };
	for( const Stint &s : stints ) {
		// Set, not added to, since a change of team starts the statistics afresh. The report does
		// the adding: 2 + 3 + 4 frags make 9, and 10 + 20 + 30 seconds make 60.
		Stats( 0 ).frags = s.frags;
		Stats( 0 ).accuracyShots[0] = 1;
		level.time += s.seconds * 1000;
		Join( 0, s.team );
	}
	int reports = 0;
	for( const player_report_t *r = game.reportList; r; r = r->next )
		reports++;
	ASSERT_EQ( reports, 1 );
	const player_report_t &r = *game.reportList;
	EXPECT_EQ( r.sessionId, 11 );
	EXPECT_EQ( r.stats.frags, 9 );
	EXPECT_EQ( r.stats.accuracyShots[0], 3 );
	EXPECT_EQ( r.timePlayed, 60u );
	EXPECT_EQ( r.team, TEAM_ALPHA );   // the team of the last stint reported
	EXPECT_FALSE( r.final );
}

TEST_F( ReportTest, AnonymousPlayersOfTheSameNameShareOneReport ) {
	RatedMatch( false, 0 );
	// Negative session ids stand for anonymous players. Though -1 and -2 differ, the shared name
	// p0 merges the two: 1 + 2 deaths make 3, and the report is final after the second call.
	Session( 0, -1 );
	Session( 1, -2 );
	Q_strncpyz( game.clients[1].connState.name, "p0", MAX_NAME_BYTES );
	Stats( 0 ).deaths = 1;
	Stats( 1 ).deaths = 2;
	G_AddPlayerReport( Player( 0 ), false );
	G_AddPlayerReport( Player( 1 ), true );
	ASSERT_NE( game.reportList, nullptr );
	EXPECT_EQ( game.reportList->next, nullptr );
	EXPECT_EQ( game.reportList->stats.deaths, 3 );
	EXPECT_TRUE( game.reportList->final );
}

TEST_F( ReportTest, AClientWithoutSessionIsNotReportedAndItsCredentialsAreNotPrinted ) {
	RatedMatch( false, 0 );
	// Session 0 counts as none. The rate stands behind the login pairs, so finding it in the
	// output shows that the userinfo was printed and only those pairs were left out.
	Session( 0, 0, "\\password\\hunter2\\cl_mm_login\\bob\\rate\\25000" );
	G_AddPlayerReport( Player( 0 ), false );
	EXPECT_EQ( game.reportList, nullptr );
	EXPECT_TRUE( Printed( "G_AddPlayerReport: Client without session-id (p0) 0\n" ) );
	EXPECT_TRUE( Printed( "\\rate\\25000" ) );
	EXPECT_FALSE( Printed( "hunter2" ) );
	EXPECT_FALSE( Printed( "bob" ) );
}

TEST_F( ReportTest, AMatchmakingGameSetsItsRulesAndTheResetBringsTheOldOnesBack ) {
	// Values unlike those the matchmaking game sets, so that the reset can be seen to bring them
	// back.
	fake.SetCvar( "g_timelimit", "20" );
	fake.SetCvar( "g_numbots", "3" );
	WithNavigation();
	StartWithPlayers( 0 );
	G_MM_Setup( "duel; quit", 10, 7.5f, false );   // not a game type name: refused
	// Still 20: the refused call has changed nothing.
	EXPECT_STREQ( fake.Cvar( "g_timelimit" )->string, "20" );
	G_MM_Setup( "duel", 10, 7.5f, false );
	EXPECT_STREQ( fake.Cvar( "g_scorelimit" )->string, "10" );
	EXPECT_FLOAT_EQ( fake.Cvar( "g_timelimit" )->value, 7.5f );
	EXPECT_STREQ( fake.Cvar( "g_numbots" )->string, "0" );
	EXPECT_STREQ( fake.Cvar( "g_warmup_timelimit" )->string, "5" );
	EXPECT_STREQ( fake.Cvar( "g_allow_falldamage" )->string, "0" );
	G_MM_Reset();
	EXPECT_FLOAT_EQ( fake.Cvar( "g_timelimit" )->value, 20.0f );
	EXPECT_STREQ( fake.Cvar( "g_numbots" )->string, "3" );
	EXPECT_STREQ( fake.Cvar( "g_allow_falldamage" )->string, "1" );
}

TEST_F( ReportTest, AccuracyRoundsButOnlyAllHitsMakeAHundred ) {
	struct Case {
		// 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives 67. 996 of 1000 is 99.6, which
		// would round to 100 but is held at 99.
		int hits, shots, accuracy;
	} cases[] = { { 0, 5, 0 }, { 5, 5, 100 }, { 996, 1000, 99 }, { 1, 3, 33 }, { 2, 3, 67 } };
	for( const Case &c : cases )
		EXPECT_EQ( G_ReportAccuracy( c.hits, c.shots ), c.accuracy ) << c.hits << "/" << c.shots;
}

TEST_F( ReportTest, RaceRunsOfRegisteredHumansAreQueuedForTheReport ) {
	StartWithPlayers( 2 );
	Session( 0, 11 );
	Session( 1, 22 );
	Player( 1 )->r.svflags |= SVF_FAKECLIENT;
	for( int slot : { 0, 1 } ) {
		// A run of 2 sectors holds three times: indexes 0 and 1 for the sectors, and a last one
		// for the finish. The finish is set through index -1, which closes the run, so 2 is
		// refused as a sector.
		ASSERT_NE( G_NewRaceRun( Player( slot ), 2 ), nullptr );
		G_SetRaceTime( Player( slot ), 0, 1000 );
		G_SetRaceTime( Player( slot ), 2, 5 );   // out of range: ignored
		G_SetRaceTime( Player( slot ), 1, 2500 );
		G_SetRaceTime( Player( slot ), -1, 4000 );
	}
	EXPECT_TRUE( Printed( "G_SetRaceTime: not reporting fakeclients\n" ) );
	ASSERT_NE( game.raceruns, nullptr );
	ASSERT_EQ( LA_Size( game.raceruns ), 1u );
	const race_run_t *run = static_cast<race_run_t *>( LA_Pointer( game.raceruns, 0 ) );
	// The owner is the session id, not the client slot. The fake client in slot 1 made the same
	// calls, but its run is not queued.
	EXPECT_EQ( run->owner, 11 );
	EXPECT_EQ( std::vector<int>( run->times, run->times + 3 ), ( std::vector<int>{ 1000, 2500, 4000 } ) );
	G_SetRaceTime( Player( 0 ), -1, 1 );   // the run is closed
	EXPECT_EQ( LA_Size( game.raceruns ), 1u );
	G_ListRaces_f();
	EXPECT_TRUE( Printed( "^1  11    ^31000 2500 ^24000\n" ) );
}

TEST_F( ReportTest, TheServerPublishesTheMeanRatingOfThePlayersPresentForTheGameType ) {
	Session( 0, 11 );   // connected before the level starts
	Session( 1, 22 );
	StartWithPlayers( 2 );
	EXPECT_NE( Rating_FindId( game.ratings, 22 ), nullptr );   // taken over by the level start
	rating_t *made = G_AddDefaultRating( Player( 0 ), nullptr );
	ASSERT_NE( made, nullptr );
	EXPECT_EQ( made->id, 11 );
	EXPECT_FLOAT_EQ( made->deviation, 1.0f );
	G_AddRating( Player( 0 ), "dm", 1500, 50 );
	G_AddRating( Player( 1 ), "dm", 1000, 50 );
	G_AddRating( Player( 1 ), "duel", 3000, 50 );   // another game type: not the server's
	// (1500 + 1000) / 2 = 1250. The duel rating of 3000 stays with its player but does not count.
	EXPECT_STREQ( fake.Cvar( "sv_skillRating" )->string, "1250" );
	EXPECT_EQ( Rating_Find( game.clients[1].ratings, "duel" )->rating, 3000 );
	G_RemoveRating( Player( 0 ) );
	EXPECT_STREQ( fake.Cvar( "sv_skillRating" )->string, "1000" );
	EXPECT_EQ( game.clients[0].ratings, nullptr );
	G_RemoveRating( Player( 1 ) );
	// With nobody left to average, the published value is 0.
	EXPECT_STREQ( fake.Cvar( "sv_skillRating" )->string, "0" );
}

}  // namespace
