// The shipped map's navigation file is made here: nodes dropped over the halls' floors the way
// the node editor drops them, linked and saved as "savenodes" does. The test checks that the
// committed basezvr/navigation/halls.nav is what this makes; run it with ARDVEX_WRITE_NAV=1 to
// write the file again after the map changes:
//   ARDVEX_WRITE_NAV=1 build/release/tests/ai_shipped_nav_test
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "game/ai/ai_local.h"
#include "support/map_writer.h"
#include "support/nav_graph_fixture.h"

namespace {

class ShippedNavTest : public testsupport::NavGraphFixture {};

const char *const kNavPath = ARDVEX_SOURCE_DIR "/basezvr/navigation/halls.nav";

// Node spots: a grid over each hall, kept clear of the walls and the divider, and one in the
// doorway between the halls.
std::string MakeHallsNavigation( testsupport::FakeGameImports &fake ) {
	const float columns[] = { -464, -368, -272, -176, -80, 0, 80, 176, 272, 368, 464 };
	const float rows[] = { -192, -96, 0, 96, 192 };
	for( float x : columns ) {
		for( float y : rows ) {
			if( x == 0 && y != 0 )
				continue;   // the divider: only the doorway
			const vec3_t spot = { x, y, 100 };
			AI_AddNode( spot, 0 );
		}
	}
	nav.editmode = 1;
	AI_LinkNavigationFile( true );
	EXPECT_TRUE( AI_SavePLKFile( "halls" ) );
	return fake.readableFiles["navigation/halls.nav"];
}

TEST_F( ShippedNavTest, TheCommittedFileIsWhatTheGeneratorMakes ) {
	mapwriter::MapSpec map = mapwriter::ShippedMap();
	LoadMap( map );
	StartLevelWith( map.entities );
	ClearGraph();
	const std::string made = MakeHallsNavigation( fake );
	ASSERT_EQ( made.size(), 8u + 51 * ( 20 + 196 ) );

	// every node is linked both ways with its neighbours, and the halls join through the doorway
	for( int i = 0; i < nav.num_nodes; i++ )
		EXPECT_GT( pLinks[i].numLinks, 0 ) << i;
	nav.loaded = 1;
	// (node 0 takes no links in: the radius search that links nodes never offers it)
	const vec3_t west = { -464, -96, 26 }, east = { 464, 192, 26 };
	const int a = AI_FindClosestNode( west, -1, 64, -1 ), b = AI_FindClosestNode( east, -1, 64, -1 );
	ASSERT_NE( a, -1 );
	ASSERT_NE( b, -1 );
	EXPECT_GT( AI_FindCost( a, b, 0 ), 0 );
	EXPECT_GT( AI_FindCost( b, a, 0 ), 0 );
	if( getenv( "ARDVEX_WRITE_NAV" ) ) {
		std::ofstream out( kNavPath, std::ios::binary );
		out.write( made.data(), (std::streamsize)made.size() );
		ASSERT_TRUE( out.good() ) << kNavPath;
	}
	std::ifstream in( kNavPath, std::ios::binary );
	const std::string committed( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	EXPECT_TRUE( committed == made ) << kNavPath << " differs from what the generator makes; run this test with "
		"ARDVEX_WRITE_NAV=1 to write it again";
}

}  // namespace
