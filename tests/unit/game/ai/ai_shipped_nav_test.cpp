// The shipped map's navigation file is made here: nodes dropped over the halls' floors the way
// the node editor drops them, linked and saved as "savenodes" does. The test checks that the
// committed basezvr/navigation/halls.nav is what this makes; run it with ARDVEX_WRITE_NAV=1 to
// write the file again after the map changes:
//   ARDVEX_WRITE_NAV=1 build/release/tests/ai_shipped_nav_test
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/ai/ai_local.h"
#include "support/map_writer.h"
#include "support/nav_graph_fixture.h"

namespace {

class ShippedNavTest : public testsupport::NavGraphFixture {};

const char *const kNavPath = ARDVEX_SOURCE_DIR "/basezvr/navigation/halls.nav";

// Node spots: a grid over each hall, kept clear of the walls and the divider. The doorway is
// left out: its door stands closed there while the nodes are linked, and the door's own nodes,
// one on each side, are added and linked to the grid at every level start.
std::string MakeHallsNavigation( testsupport::FakeGameImports &fake ) {
	const float columns[] = { -464, -368, -272, -176, -80, 0, 80, 176, 272, 368, 464 };
	const float rows[] = { -192, -96, 0, 96, 192 };
	for( float x : columns ) {
		for( float y : rows ) {
			if( x == 0 )
				continue;   // the divider and its closed door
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
	const int gridNodes = 50;
	ASSERT_EQ( made.size(), 8u + gridNodes * ( 20 + 196 ) );

	// every node is linked both ways with its neighbours
	ASSERT_EQ( nav.num_nodes, gridNodes );
	for( int i = 0; i < gridNodes; i++ )
		EXPECT_GT( pLinks[i].numLinks, 0 ) << i;

	// as at a level start with this file: the entities add their nodes (the door one on each
	// side of it) and link them to the grid; then the halls join through the door
	nav.editmode = 0;
	nav.serverLink = nav.num_nodes;
	AI_InitEntitiesData();
	ASSERT_EQ( nav.loaded, 1 );
	ASSERT_GT( nav.num_nodes, gridNodes );
	int doorNodes = 0;
	for( int i = 0; i < nav.num_navigableEnts; i++ ) {
		const edict_t *ent = nav.navigableEnts[i].ent;
		if( !ent || !ent->classname || strcmp( ent->classname, "func_door" ) )
			continue;
		const int n = nav.navigableEnts[i].node;
		doorNodes++;
		EXPECT_GT( pLinks[n].numLinks, 1 ) << "door node " << n << " links only to its twin";
	}
	EXPECT_EQ( doorNodes, 2 );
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
