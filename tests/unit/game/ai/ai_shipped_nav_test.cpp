// The shipped maps' navigation files are made here: nodes dropped over the floors the way the
// node editor drops them, linked and saved as "savenodes" does. The tests check that the
// committed basezvr/navigation/halls.nav and foundry.nav are what this makes; run it with
// ARDVEX_WRITE_NAV=1 to write the files again after a map changes:
//   ARDVEX_WRITE_NAV=1 build/release/tests/ai_shipped_nav_test
#include <gtest/gtest.h>

#include <algorithm>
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

// Writes the file again when asked to, then compares it with the committed one.
void CompareWithCommitted( const char *path, const std::string &made ) {
	if( getenv( "ARDVEX_WRITE_NAV" ) ) {
		std::ofstream out( path, std::ios::binary );
		out.write( made.data(), (std::streamsize)made.size() );
		ASSERT_TRUE( out.good() ) << path;
	}
	std::ifstream in( path, std::ios::binary );
	const std::string committed( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
	EXPECT_TRUE( committed == made ) << path << " differs from what the generator makes; run this test with "
		"ARDVEX_WRITE_NAV=1 to write it again";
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
	CompareWithCommitted( kNavPath, made );
}

// ---- the arena ----

const char *const kFoundryNavPath = ARDVEX_SOURCE_DIR "/basezvr/navigation/foundry.nav";

bool BoxesOverlap( const mapwriter::Vec3 &amin, const mapwriter::Vec3 &amax, const mapwriter::Vec3 &bmin,
	const mapwriter::Vec3 &bmax ) {
	for( int j = 0; j < 3; j++ )
		if( amin[j] >= bmax[j] || amax[j] <= bmin[j] )
			return false;
	return true;
}

// Node spots: a grid over each room and passage 40 units in from its walls, each spot on the
// highest floor under a player's footprint (steps on the stairs, not the crates or the pillars),
// kept where a standing player fits and off the door's passage (its door stands closed while the
// nodes are linked; its own nodes come at every level start) and off the jump pad and the
// teleporter, which would throw a bot walking across them.
std::string MakeFoundryNavigation( testsupport::FakeGameImports &fake, const mapwriter::MapSpec &map ) {
	std::vector<const mapwriter::Brush *> solids, keepOff;
	for( const mapwriter::Brush &b : map.brushes ) {
		if( b.model )
			keepOff.push_back( &b );
		else if( map.shaders[b.shader].contents & CONTENTS_SOLID )
			solids.push_back( &b );
	}
	for( const mapwriter::FoundryRoom &room : mapwriter::FoundryRooms() ) {
		if( !strcmp( room.name, "door passage" ) )
			continue;
		const bool stairs = strstr( room.name, "stairs" ) != nullptr;
		float along[2][16];
		int count[2];
		for( int axis = 0; axis < 2; axis++ ) {
			const float lo = room.mins[axis] + 40, hi = room.maxs[axis] - 40;
			count[axis] = std::max( 1, (int)( ( hi - lo ) / 96 ) + 1 );
			for( int i = 0; i < count[axis]; i++ )
				along[axis][i] = count[axis] == 1 ? ( lo + hi ) / 2 : lo + ( hi - lo ) * (float)i / (float)( count[axis] - 1 );
		}
		for( int i = 0; i < count[0]; i++ ) {
			for( int j = 0; j < count[1]; j++ ) {
				const float x = along[0][i], y = along[1][j];
				float floor = room.mins[2];
				for( const mapwriter::Brush *b : solids ) {
					if( b->mins[0] < x + 16 && b->maxs[0] > x - 16 && b->mins[1] < y + 16 && b->maxs[1] > y - 16 &&
						b->maxs[2] > floor && b->maxs[2] <= room.mins[2] + ( stairs ? 200 : 24 ) )
						floor = b->maxs[2];
				}
				// a unit of room beside the player's box: a box touching a wall counts as in it
				const mapwriter::Vec3 mins = { x - 17, y - 17, floor + 2 }, maxs = { x + 17, y + 17, floor + 66 };
				const mapwriter::Vec3 wide0 = { x - 24, y - 24, floor - 8 }, wide1 = { x + 24, y + 24, floor + 66 };
				bool clear = true;
				for( const mapwriter::Brush *b : solids )
					clear = clear && !BoxesOverlap( mins, maxs, b->mins, b->maxs );
				for( const mapwriter::Brush *b : keepOff )
					clear = clear && !BoxesOverlap( wide0, wide1, b->mins, b->maxs );
				if( !clear )
					continue;
				const vec3_t spot = { x, y, floor + 48 };
				AI_AddNode( spot, 0 );
			}
		}
	}
	nav.editmode = 1;
	AI_LinkNavigationFile( true );
	EXPECT_TRUE( AI_SavePLKFile( "foundry" ) );
	return fake.readableFiles["navigation/foundry.nav"];
}

int LinksOfType( int type ) {
	int n = 0;
	for( int i = 0; i < nav.num_nodes; i++ )
		for( int k = 0; k < pLinks[i].numLinks; k++ )
			n += ( pLinks[i].moveType[k] & type ) != 0;
	return n;
}

TEST_F( ShippedNavTest, TheArenaIsWalkedThroughAllItsRoomsAndLevels ) {
	const mapwriter::MapSpec map = mapwriter::FoundryMap();
	LoadMap( map );
	StartLevelWith( map.entities );
	ClearGraph();
	const std::string made = MakeFoundryNavigation( fake, map );
	const int gridNodes = nav.num_nodes;
	ASSERT_GT( gridNodes, 150 );
	ASSERT_EQ( made.size(), 8u + (size_t)gridNodes * ( 20 + 196 ) );
	for( int i = 0; i < gridNodes; i++ )
		EXPECT_GT( pLinks[i].numLinks, 0 ) << "node " << i << " at " << nodes[i].origin[0] << " " << nodes[i].origin[1];
	EXPECT_GT( LinksOfType( LINK_STAIRS ), 4 ) << "the stairs";
	EXPECT_GT( LinksOfType( LINK_FALL ), 0 ) << "down from the window";

	// as at a level start: the door, the jump pad and the teleporter add their nodes and links
	nav.editmode = 0;
	nav.serverLink = nav.num_nodes;
	AI_InitEntitiesData();
	ASSERT_EQ( nav.loaded, 1 );
	EXPECT_EQ( LinksOfType( LINK_JUMPAD ), 1 );
	EXPECT_EQ( LinksOfType( LINK_TELEPORT ), 1 );
	int doorNodes = 0;
	for( int i = 0; i < nav.num_navigableEnts; i++ ) {
		const edict_t *ent = nav.navigableEnts[i].ent;
		if( ent && ent->classname && !strcmp( ent->classname, "func_door" ) ) {
			doorNodes++;
			EXPECT_GT( pLinks[nav.navigableEnts[i].node].numLinks, 1 ) << "the door's node links only to its twin";
		}
	}
	EXPECT_EQ( doorNodes, 2 );

	// every hall and the loft reach each other both ways, and every spawn point is reachable
	std::vector<std::pair<std::string, int>> halls;
	for( const mapwriter::FoundryRoom &room : mapwriter::FoundryRooms() ) {
		if( room.maxs[0] - room.mins[0] < 400 || room.maxs[1] - room.mins[1] < 400 )
			continue;
		const vec3_t middle = { ( room.mins[0] + room.maxs[0] ) / 2, ( room.mins[1] + room.maxs[1] ) / 2, room.mins[2] + 26 };
		const int node = AI_FindClosestNode( middle, -1, 160, -1 );
		ASSERT_NE( node, -1 ) << room.name;
		halls.push_back( { room.name, node } );
	}
	ASSERT_EQ( halls.size(), 5u );
	for( const auto &from : halls ) {
		for( const auto &to : halls ) {
			if( from.second != to.second ) {
				EXPECT_GT( AI_FindCost( from.second, to.second, 0 ), 0 ) << from.first << " to " << to.first;
			}
		}
	}
	// the jump pad is reached from the smelter and the teleporter from the yard; both lead into the loft
	for( const auto &way : { std::pair{ LINK_JUMPAD, 0 }, std::pair{ LINK_TELEPORT, 3 } } ) {
		for( int a = 0; a < nav.num_nodes; a++ ) {
			for( int k = 0; k < pLinks[a].numLinks; k++ ) {
				if( pLinks[a].moveType[k] != way.first )
					continue;
				EXPECT_GT( AI_FindCost( halls[way.second].second, a, 0 ), 0 ) << AI_LinkString( way.first );
				EXPECT_GT( AI_FindCost( pLinks[a].nodes[k], halls[4].second, 0 ), 0 ) << AI_LinkString( way.first );
				EXPECT_GT( nodes[pLinks[a].nodes[k]].origin[2], 200 ) << AI_LinkString( way.first ) << " lands in the loft";
			}
		}
	}
	const std::string &ents = map.entities;
	int spawns = 0;
	for( size_t at = ents.find( "info_player_deathmatch" ); at != std::string::npos; at = ents.find( "info_player_deathmatch", at + 1 ) ) {
		vec3_t o;
		ASSERT_EQ( sscanf( ents.c_str() + ents.find( "\"origin\" \"", at ) + 10, "%f %f %f", &o[0], &o[1], &o[2] ), 3 );
		o[2] -= 14;   // the node height above the floor
		const int node = AI_FindClosestNode( o, -1, 96, -1 );
		ASSERT_NE( node, -1 ) << o[0] << " " << o[1];
		EXPECT_GT( AI_FindCost( halls[0].second, node, 0 ), 0 ) << "to the spawn point at " << o[0] << " " << o[1];
		EXPECT_GT( AI_FindCost( node, halls[0].second, 0 ), 0 ) << "from the spawn point at " << o[0] << " " << o[1];
		spawns++;
	}
	EXPECT_GE( spawns, 8 );
	CompareWithCommitted( kFoundryNavPath, made );
}

}  // namespace
