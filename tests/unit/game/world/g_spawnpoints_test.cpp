// Spawn point choice, the spreading of spawn origins in the test room, and the respawn queues
// under the instant, wave and hold systems.
#include <set>

#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

// Runs against the room map with levels built from entity text: Spot() writes one entity, Start()
// loads the level, and Find() or Choices() then look at the result.
class SpawnPointsTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		LoadMap( mapwriter::RoomMap() );
		// A fixed seed gives rand() the same sequence in each run, so tests that sample random
		// choices do not pass in one run and fail in the next.
		srand( 7 );
	}
	// Writes one entity block of map text. The extra text goes in unchanged, so it has to be
	// complete quoted key and value pairs, such as "target" "look".
	static std::string Spot( const char *classname, const char *origin, const char *extra = "" ) {
		return std::string( "{ \"classname\" \"" ) + classname + "\" \"origin\" \"" + origin + "\" " + extra + " }\n";
	}
	// The world entity comes first, ahead of the spots, so an empty string still gives a valid
	// level that has the world and no spawn points. Entity pointers from the level before are
	// looked up again after each call.
	void Start( const std::string &spots ) { StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" + spots ); }
	// The spots chosen for ent in many tries, by entity number.
	std::set<int> Choices( edict_t *ent, int tries = 200 ) {
		// A set drops duplicates, so the result tells which spots can be chosen at all, not how
		// often. If two spots are equally likely, the chance that 200 tries miss one is
		// negligible.
		std::set<int> seen;
		for( int i = 0; i < tries; i++ )
			seen.insert( ENTNUM( SelectDeathmatchSpawnPoint( ent ) ) );
		return seen;
	}
	// Counts from zero: each search goes on after the match before it. One step past the last
	// match gives null, but a further step would search from the beginning again, so nth must not
	// exceed the number of matches.
	edict_t *Find( const char *classname, int nth = 0 ) {
		edict_t *e = nullptr;
		for( int i = 0; i <= nth; i++ )
			e = G_Find( e, &edict_t::classname, classname );
		return e;
	}
};

TEST_F( SpawnPointsTest, DeathmatchSpotsAvoidTheNearestPlayers ) {
	Start( Spot( "info_player_deathmatch", "-400 -150 40" ) + Spot( "info_player_deathmatch", "-400 150 40" ) );
	edict_t *a = Find( "info_player_deathmatch" ), *b = Find( "info_player_deathmatch", 1 );
	EXPECT_LT( a->s.origin[2], 40 ) << "dropped to the floor";
	edict_t *player = Play( 0, "Ann" );
	// The player is put exactly on spot a, so the distances to the spots are known: 0 to a and 300
	// to b.
	VectorCopy( a->s.origin, player->s.origin );
	EXPECT_EQ( Choices( player ), ( std::set<int>{ ENTNUM( a ), ENTNUM( b ) } ) ) << "two spots: either, wherever the players";

	// The third spot matters: with only two, leaving out the nearest two would leave nothing to
	// choose from.
	Start( Spot( "info_player_deathmatch", "-400 -150 40" ) + Spot( "info_player_deathmatch", "-400 150 40" ) +
		Spot( "info_player_deathmatch", "-100 0 40" ) );
	a = Find( "info_player_deathmatch" );
	edict_t *c = Find( "info_player_deathmatch", 2 );
	player = Play( 0, "Ann" );
	VectorCopy( a->s.origin, player->s.origin );
	// Seen from a, the spots are 0, 300 and about 335 units away (300 along x and 150 along y to
	// c), so a and b drop out and c remains in all 200 tries.
	EXPECT_EQ( Choices( player ), std::set<int>{ ENTNUM( c ) } ) << "the nearest two are left out";

	// in a team game, the spawning player's own team does not count; spectators never do
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	player->s.team = TEAM_ALPHA;
	edict_t *mate = Play( 1, "Bob", TEAM_ALPHA );
	VectorCopy( a->s.origin, mate->s.origin );
	// Ann and Bob both stand on a, but both are on Bob's team. With nobody left to keep away from,
	// all three spots may come up.
	EXPECT_EQ( Choices( mate ).size(), 3u );
	// The large number is the answer when no player counts: the team passed in is the one both
	// players belong to.
	EXPECT_EQ( PlayersRangeFromSpot( a, TEAM_ALPHA ), 9999999 );
	// With team 0 the two alpha players do count. Both stand on a, so the range from c is the
	// square root of 112500, about 335.4.
	EXPECT_NEAR( PlayersRangeFromSpot( c, 0 ), sqrtf( 300 * 300 + 150 * 150 ), 1 );
}

TEST_F( SpawnPointsTest, AfterTheMatchPlayersGoToTheIntermissionView ) {
	Start( Spot( "info_player_deathmatch", "-400 -150 40" ) + Spot( "info_player_start", "-300 0 40" ) +
		Spot( "info_player_intermission", "-200 0 128", "\"target\" \"look\"" ) +
		Spot( "info_player_deathmatch", "-200 100 40", "\"targetname\" \"look\"" ) );
	edict_t *ent = Join( 0, "Ann" );
	edict_t *spot = nullptr;
	vec3_t origin, angles;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WAITEXIT;
	SelectSpawnPoint( ent, &spot, origin, angles );
	EXPECT_EQ( spot, Find( "info_player_intermission" ) );
	EXPECT_NEAR( angles[YAW], 90, 0.01 ) << "faces its target";

	// From here on each level lacks one more kind of spot, which shows the order of fallbacks:
	// intermission point, player start, deathmatch spot, then null.
	Start( Spot( "info_player_deathmatch", "-400 -150 40" ) + Spot( "info_player_start", "-300 0 40" ) );
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	// The start wins by its kind and not by its place in the map text, where the deathmatch spot
	// comes first.
	EXPECT_EQ( G_SelectIntermissionSpawnPoint(), Find( "info_player_start" ) );
	Start( Spot( "info_player_deathmatch", "-400 -150 40" ) );
	EXPECT_EQ( G_SelectIntermissionSpawnPoint(), Find( "info_player_deathmatch" ) );
	Start( "" );
	EXPECT_EQ( G_SelectIntermissionSpawnPoint(), nullptr );
	ent = Join( 0, "Ann" );
	// The intermission search has just returned null, but SelectSpawnPoint must still hand out an
	// entity, and takes number 0, the first in game.edicts.
	SelectSpawnPoint( ent, &spot, origin, angles );
	EXPECT_EQ( spot, game.edicts ) << "the world is the last resort";
}

TEST_F( SpawnPointsTest, SpawnOriginsSpreadOnlyIntoFreeFloor ) {
	// Spawnflags 1 makes the second spot a hanging one, which is not dropped to the floor when it
	// spawns.
	Start( Spot( "info_player_deathmatch", "-400 0 40" ) + Spot( "info_player_deathmatch", "-300 0 150", "\"spawnflags\" \"1\"" ) );
	edict_t *floorSpot = Find( "info_player_deathmatch" ), *hanging = Find( "info_player_deathmatch", 1 );
	ASSERT_NE( hanging, nullptr );
	EXPECT_EQ( hanging->s.origin[2], 150 ) << "a hanging point stays where it was put";
	edict_t *ent = Play( 0, "Ann" );
	vec3_t origin;

	level.gametype.spawnpointRadius = 32;   // not wider than the player box: no spreading
	edict_t *spot = nullptr;
	vec3_t angles;
	SelectSpawnPoint( ent, &spot, origin, angles );
	// Either spot may be chosen, so the origin is compared with that of the spot handed back, not
	// with a fixed one.
	EXPECT_TRUE( VectorCompare( origin, spot->s.origin ) );

	std::set<std::pair<int, int>> cells;
	for( int i = 0; i < 50; i++ ) {
		// The offset is applied to the origin in place, so it starts from the spot again in each
		// round. Otherwise the offsets would add up and could leave the radius of 150.
		VectorCopy( floorSpot->s.origin, origin );
		ASSERT_TRUE( G_OffsetSpawnPoint( origin, playerbox_stand_mins, playerbox_stand_maxs, 150, true ) );
		// Spreading moves the origin sideways only; the height stays that of the spot.
		EXPECT_EQ( origin[2], floorSpot->s.origin[2] );
		EXPECT_LE( fabsf( origin[0] - floorSpot->s.origin[0] ), 150 );
		cells.insert( { (int)origin[0], (int)origin[1] } );
		trace_t tr;
		// Start and end are the same point, so this trace only asks whether a standing player's
		// box fits there. The player's own entity is ignored.
		G_Trace( &tr, origin, playerbox_stand_mins, playerbox_stand_maxs, origin, ent, MASK_PLAYERSOLID );
		EXPECT_FALSE( tr.startsolid ) << vtos( origin );
	}
	// Positions are counted in whole units. Without this check a function that handed back the
	// same origin fifty times would pass the loop above.
	EXPECT_GT( cells.size(), 3u );

	// in mid air a hanging point spreads without ground; with ground checks nothing fits there
	VectorCopy( hanging->s.origin, origin );
	EXPECT_TRUE( G_OffsetSpawnPoint( origin, playerbox_stand_mins, playerbox_stand_maxs, 150, false ) );
	EXPECT_EQ( origin[2], 150 );
	// Starts 200 units up, where the ground check would find no floor nearby. The origin comes
	// down to about 32 first, and that height is all that is checked here; the return value is
	// not.
	VectorSet( origin, -300, 0, 200 );
	G_OffsetSpawnPoint( origin, playerbox_stand_mins, playerbox_stand_maxs, 150, true );
	EXPECT_NEAR( origin[2], 32, 0.1 ) << "dropped near the floor first";
}

// Reads g_spawnQueues directly, indexed by team. The queues hold entity numbers, and player n of
// the fixture is entity n + 1, so Dead( 0, ... ) shows up as 1 in Live().
class SpawnQueueTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	}
	// Puts player n on a team as a dead body waiting in its queue.
	edict_t *Dead( int n, int team ) {
		edict_t *ent = Play( n, "p" + std::to_string( n ), team );
		ent->health = 0;
		G_SpawnQueue_AddClient( ent );
		return ent;
	}
	// start and head count on past the end of the ring, and the modulo turns a position into its
	// slot. The place of a removed client is a -1 entry and still counts in the length.
	static std::vector<int> Live( int team ) {
		const spawn_queue_t &q = g_spawnQueues[team];
		std::vector<int> out;
		for( int i = q.start; i < q.head; i++ )
			out.push_back( q.list[i % SPAWN_QUEUE_LENGTH] );
		return out;
	}
};

TEST_F( SpawnQueueTest, AddingKeepsThePlaceAndATeamChangeGoesToTheBack ) {
	// Under the hold system nobody leaves before an explicit release, so the order in the queues
	// can be inspected in peace.
	G_SpawnQueue_SetTeamSpawnsystem( TEAM_ALPHA, SPAWNSYSTEM_HOLD, 0, 0, false );
	G_SpawnQueue_SetTeamSpawnsystem( TEAM_BETA, SPAWNSYSTEM_HOLD, 0, 0, false );
	edict_t *a = Dead( 0, TEAM_ALPHA );
	Dead( 1, TEAM_ALPHA );
	G_SpawnQueue_AddClient( a );
	// The second call for the first player neither adds a duplicate nor moves him behind the other
	// one.
	EXPECT_EQ( Live( TEAM_ALPHA ), ( std::vector<int>{ 1, 2 } ) );

	// Only the team field is changed, without the usual way of joining, so G_SpawnQueue_AddClient
	// itself has to find the entry in the old team's queue.
	a->r.client->connState.team = TEAM_BETA;
	G_SpawnQueue_AddClient( a );
	// The old entry is blanked in place instead of closing the gap, so the player behind it keeps
	// his position.
	EXPECT_EQ( Live( TEAM_ALPHA ), ( std::vector<int>{ -1, 2 } ) );
	EXPECT_EQ( Live( TEAM_BETA ), ( std::vector<int>{ 1 } ) );

	G_SpawnQueue_Think();
	EXPECT_EQ( Live( TEAM_BETA ), ( std::vector<int>{ 1 } ) ) << "the hold system releases nothing by itself";
	// The release has to get past the -1 left by the first player to reach entity 2, and both
	// entries are gone afterwards.
	G_SpawnQueue_ReleaseTeamQueue( TEAM_ALPHA );
	EXPECT_TRUE( Live( TEAM_ALPHA ).empty() );
	// PLAYERENT counts from zero, so 1 is the second player, the one listed as entity 2.
	EXPECT_EQ( PLAYERENT( 1 )->health, 100 ) << "respawned";
}

// The ring never overwrites a waiting entry: a full hold queue refuses the client.
TEST_F( SpawnQueueTest, AFullHoldQueueRefusesInsteadOfOverwriting ) {
	G_SpawnQueue_SetTeamSpawnsystem( TEAM_ALPHA, SPAWNSYSTEM_HOLD, 0, 0, false );
	edict_t *first = Dead( 0, TEAM_ALPHA );
	edict_t *churn = Dead( 1, TEAM_ALPHA );
	// Each round blanks the churning client's entry and appends a new one: 1 2 becomes 1 -1 2, one
	// longer. From two entries, SPAWN_QUEUE_LENGTH - 2 rounds fill the ring with only two real
	// clients.
	for( int i = 0; i < SPAWN_QUEUE_LENGTH - 2; i++ ) {
		G_SpawnQueue_RemoveClient( churn );
		ASSERT_TRUE( G_SpawnQueue_AddClient( churn ) ) << i;
	}
	EXPECT_EQ( (int)Live( TEAM_ALPHA ).size(), SPAWN_QUEUE_LENGTH );
	G_SpawnQueue_RemoveClient( churn );
	// Removing him only turned his last entry into -1, which frees no slot. One more entry would
	// land on the first client's.
	EXPECT_FALSE( G_SpawnQueue_AddClient( churn ) );
	EXPECT_EQ( CommandsTo( 2 ).back(), "pr \"The respawn queue is full. Please wait.\n\"" );
	EXPECT_EQ( Live( TEAM_ALPHA ).front(), ENTNUM( first ) ) << "the oldest entry is still there";
}

TEST_F( SpawnQueueTest, WavesReleaseAtMostTheirCountEachPeriod ) {
	G_SpawnQueue_SetTeamSpawnsystem( TEAM_PLAYERS, SPAWNSYSTEM_WAVES, 15, 2, false );
	// The first wave may fall anywhere within one period, so its time is read here and the later
	// steps count from it.
	const unsigned int firstWave = g_spawnQueues[TEAM_PLAYERS].nextWaveTime;
	EXPECT_LE( firstWave, 15000u ) << "within one period";
	for( int n = 0; n < 3; n++ )
		Dead( n, TEAM_PLAYERS );
	EXPECT_EQ( G_SpawnQueue_NextRespawnTime( TEAM_PLAYERS ), (int)firstWave );

	level.time = firstWave;
	G_SpawnQueue_Think();
	// Entities 1, 2 and 3 waited in that order, and a wave of at most two takes the first two.
	EXPECT_EQ( Live( TEAM_PLAYERS ), std::vector<int>{ 3 } );
	EXPECT_EQ( g_spawnQueues[TEAM_PLAYERS].nextWaveTime, firstWave + 15000 );
	// Together with the single millisecond added below, this tests the exact edge: nothing at
	// 14999 ms after the wave, the rest at 15000.
	level.time += 14999;
	G_SpawnQueue_Think();
	EXPECT_EQ( Live( TEAM_PLAYERS ), std::vector<int>{ 3 } );
	level.time += 1;
	G_SpawnQueue_Think();
	EXPECT_TRUE( Live( TEAM_PLAYERS ).empty() );

	// the same system again leaves the wave settings as they were
	G_SpawnQueue_SetTeamSpawnsystem( TEAM_PLAYERS, SPAWNSYSTEM_WAVES, 5, 9, true );
	// The call above asked for 5 seconds and 9 players, but the team already uses waves, so 15 and
	// 2 stay.
	EXPECT_EQ( g_spawnQueues[TEAM_PLAYERS].wave_time, 15 );
	EXPECT_EQ( g_spawnQueues[TEAM_PLAYERS].wave_maxcount, 2 );
	// Numbers that belong to no team get 0 from both getters.
	EXPECT_EQ( G_SpawnQueue_GetSystem( 7 ), 0 );
	EXPECT_EQ( G_SpawnQueue_NextRespawnTime( -1 ), 0 );
}

// A released spectator comes back as a ghost and, not chasing yet, starts chasing a player.
TEST_F( SpawnQueueTest, ReleasedSpectatorsChaseAPlayer ) {
	// Somebody must be playing, or the spectator would have nobody to chase. Ann takes slot 1,
	// which leaves entity 1 to the spectator.
	edict_t *ann = Play( 1, "Ann" );
	edict_t *spec = Join( 0, "Spec" );
	G_SpawnQueue_AddClient( spec );
	EXPECT_EQ( Live( TEAM_SPECTATOR ), std::vector<int>{ 1 } );
	// No system was set for the spectators' queue in this test, so a single think is enough to
	// empty it.
	G_SpawnQueue_Think();
	EXPECT_TRUE( Live( TEAM_SPECTATOR ).empty() );
	EXPECT_EQ( spec->r.solid, SOLID_NOT );
	EXPECT_TRUE( spec->r.client->spawnState.chaseActive );
	EXPECT_EQ( spec->r.client->spawnState.chaseTarget, ENTNUM( ann ) );
}

TEST_F( SpawnQueueTest, InitStartsEveryTeamEmptyAndInstant ) {
	// Beta first gets waves, a deadcam and a waiting body, so that the init has something to undo.
	G_SpawnQueue_SetTeamSpawnsystem( TEAM_BETA, SPAWNSYSTEM_WAVES, 5, 3, true );
	Dead( 0, TEAM_BETA );
	G_SpawnQueue_Init();
	for( int team = TEAM_SPECTATOR; team < GS_MAX_TEAMS; team++ ) {
		EXPECT_EQ( g_spawnQueues[team].spawnsystem, SPAWNSYSTEM_INSTANT ) << team;
		EXPECT_EQ( g_spawnQueues[team].wave_time, 0 ) << "kept at 0 until a script picks another system";
		EXPECT_FALSE( g_spawnQueues[team].deadcam ) << team;
		EXPECT_TRUE( Live( team ).empty() ) << team;
		// Live() reads only from start to head and would not notice stale entries in an empty
		// queue, so the last slot is looked at directly.
		EXPECT_EQ( g_spawnQueues[team].list[SPAWN_QUEUE_LENGTH - 1], -1 ) << team;
	}
}

}  // namespace
