// The shipped map is what the map writer makes, and a game can use it: it loads, and its
// spawn points stand in open space above the floor.
#include <cstdio>
#include <string>

#include <gmock/gmock.h>

#include "cm_test_state.h"
#include "support/zip_writer.h"

using namespace mapwriter;

namespace {

// Compares the committed map byte for byte with the map writer's output, then loads that output
// and traces a player-sized box at each origin in its entity text.
TEST( CmShippedMap, CommittedFileEqualsTheWriterOutput ) {
	const std::string committed = testsupport::ReadFileBytes( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + SHIPPED_MAP_PATH );
	const std::vector<uint8_t> written = WriteMap( ShippedMap() );
	EXPECT_TRUE( committed == std::string( written.begin(), written.end() ) )
		<< "run make_fixture_maps " ARDVEX_SOURCE_DIR "/basezvr " ARDVEX_SOURCE_DIR "/tests/fuzz/seeds";
}

TEST( CmShippedMap, SpawnPointsStandInOpenSpace ) {
	cmtest::State cms;
	cms.Load( WriteMap( ShippedMap() ), "maps/halls.bsp" );
	const char *ents = CM_EntityString( cms.get() );
	int spawns = 0;
	// The pattern is 10 characters long, so p + 10 is the first number; p++ moves the next search
	// past this match.
	for( const char *p = ents; ( p = strstr( p, "\"origin\" \"" ) ); p++ ) {
		vec3_t org;
		ASSERT_EQ( sscanf( p + 10, "%f %f %f", &org[0], &org[1], &org[2] ), 3 );
		const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 }, down = { org[0], org[1], org[2] - 64 };
		trace_t tr;
		// Start equals end, so this only asks whether the box fits there.
		CM_TransformedBoxTrace( cms.get(), &tr, org, org, mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		EXPECT_FALSE( tr.startsolid ) << p;
		// Sweeps the box 64 units down; a fraction below 1 means it hit something.
		CM_TransformedBoxTrace( cms.get(), &tr, org, down, mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		EXPECT_LT( tr.fraction, 1 ) << "a floor under " << p;
		spawns++;
	}
	EXPECT_EQ( spawns, 4 );
	EXPECT_THAT( ents, ::testing::HasSubstr( "\"classname\" \"worldspawn\"" ) );
}

} // namespace
