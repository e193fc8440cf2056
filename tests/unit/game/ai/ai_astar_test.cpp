// The path search over small graphs under link masks, and the links the walking box finds on
// a real map.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "game/ai/ai_local.h"
#include "support/nav_graph_fixture.h"

namespace {

class AStarTest : public testsupport::NavGraphFixture {
protected:
	void SetUp() override {
		NavGraphFixture::SetUp();
		nav.loaded = 1;
	}
	astar_path_t path;
};

TEST_F( AStarTest, PathIsStoredGoalFirstWithoutTheOrigin ) {
	const int o = Node( 0, 0 ), a = Node( 100, 0 ), g = Node( 200, 0 );
	AI_AddLink( o, a, LINK_MOVE );
	AI_AddLink( a, g, LINK_STAIRS );
	ASSERT_TRUE( AStar_GetPath( o, g, 0, &path ) );
	EXPECT_EQ( path.numNodes, 1 );
	EXPECT_EQ( path.nodes[0], g );
	EXPECT_EQ( path.nodes[1], a );
	EXPECT_EQ( path.originNode, o );
	EXPECT_EQ( path.goalNode, g );
	EXPECT_EQ( path.totalDistance, 200 );
	EXPECT_EQ( AI_FindCost( o, g, 0 ), 200 );
	EXPECT_EQ( AI_FindCost( g, o, 0 ), -1 );   // links are one-way
	EXPECT_FALSE( AStar_GetPath( o, o, 0, &path ) );
	EXPECT_FALSE( AStar_GetPath( o, -1, 0, &path ) );
}

TEST_F( AStarTest, LinkMasksDecideWhichWaysCount ) {
	// o -> g over a jump only; o -> d -> g the long way over a crouch link
	const int o = Node( 0, 0 ), g = Node( 300, 0 ), d = Node( 150, 400 );
	AI_AddLink( o, g, LINK_JUMP );
	AI_AddLink( o, d, LINK_MOVE );
	AI_AddLink( d, g, LINK_CROUCH );
	const struct { int mask; int cost; int first; } cases[] = {
		{ 0, -1, -1 },                               // default mask: no jump, no crouch
		{ LINK_MOVE | LINK_JUMP, 750, g },           // 300 x 2.5
		{ LINK_MOVE | LINK_CROUCH, 427 + 1281, d },  // the detour, crouch costing three times
		{ LINK_JUMP | LINK_MOVE | LINK_CROUCH, 750, g },
		{ LINK_CROUCH, -1, -1 },
	};
	for( const auto &c : cases ) {
		const bool found = AStar_GetPath( o, g, c.mask, &path );
		EXPECT_EQ( found ? path.totalDistance : -1, c.cost ) << "mask " << c.mask;
		if( found ) {
			EXPECT_EQ( path.nodes[path.numNodes], c.first ) << "mask " << c.mask;
		}
	}
}

TEST_F( AStarTest, EqualOpenNodesExpandInTheOrderTheyWereTouched ) {
	// Two ways of equal cost; the first link's way is expanded first and gives the path.
	const int o = Node( 0, 0 ), a = Node( 100, 100 ), b = Node( 100, -100 ), g = Node( 200, 0 );
	AI_AddLink( o, b, LINK_MOVE );
	AI_AddLink( o, a, LINK_MOVE );
	AI_AddLink( a, g, LINK_MOVE );
	AI_AddLink( b, g, LINK_MOVE );
	ASSERT_TRUE( AStar_GetPath( o, g, 0, &path ) );
	EXPECT_EQ( path.nodes[1], b );
}

TEST_F( AStarTest, TeleporterEntryGuessesFromItsExit ) {
	const int o = Node( 0, 0 ), in = Node( 100, 0, 26, NODEFLAGS_TELEPORTER_IN ),
		out = Node( 5000, 0, 26, NODEFLAGS_TELEPORTER_OUT ), g = Node( 5100, 0 );
	AI_AddLink( o, in, LINK_MOVE );
	AI_AddLink( in, out, LINK_TELEPORT );
	AI_AddLink( out, g, LINK_MOVE );
	ASSERT_TRUE( AStar_GetPath( o, g, 0, &path ) );
	EXPECT_EQ( path.totalDistance, 100 + 128 + 100 );
	EXPECT_EQ( path.numNodes, 2 );
}

// A file may hold links of the dearest cost a file may give: a path of hundreds of them adds
// up past the largest int, and its cost stays there instead of wrapping negative.
TEST_F( AStarTest, ThePathSumsOfTheDearestLinksDoNotOverflow ) {
	constexpr int kLinks = 200;
	int prev = Node( 0, 0 );
	const int origin = prev;
	for( int i = 1; i <= kLinks; i++ ) {
		const int n = Node( (float)i * 10, 0 );
		AI_AddLink( prev, n, LINK_MOVE );
		pLinks[prev].dist[0] = 1 << 24;
		prev = n;
	}
	ASSERT_TRUE( AStar_GetPath( origin, prev, 0, &path ) );
	EXPECT_EQ( path.numNodes, kLinks - 1 );
	EXPECT_EQ( path.totalDistance, INT_MAX );
}

TEST_F( AStarTest, WalkingBoxLinksOpenFloorButNotThroughWalls ) {
	LoadMap( mapwriter::RoomMap() );
	StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	memset( &nav, 0, sizeof( nav ) );
	nav.loaded = 1;
	const int a = Node( -300, 0 ), b = Node( -200, 0 );
	const int c = Node( -60, 160 ), d = Node( 60, 160 );   // the divider stands between them
	EXPECT_EQ( AI_FindLinkType( a, b ), LINK_MOVE );
	EXPECT_EQ( AI_FindLinkType( b, a ), LINK_MOVE );
	EXPECT_EQ( AI_FindLinkType( c, d ), LINK_INVALID );
	const int e = Node( -60, 0 ), f = Node( 60, 0 );       // through the doorway
	EXPECT_EQ( AI_FindLinkType( e, f ), LINK_MOVE );
	const vec3_t floating = { -300, 0, 200 };
	EXPECT_TRUE( AI_FlagsForNode( floating, nullptr ) & NODEFLAGS_FLOAT );
	EXPECT_FALSE( AI_FlagsForNode( nodes[a].origin, nullptr ) & NODEFLAGS_FLOAT );
	vec3_t dropped = { -300, 0, 200 };
	ASSERT_TRUE( AI_DropNodeOriginToFloor( dropped, nullptr ) );
	EXPECT_NEAR( dropped[2], 26, 0.1 );
}

}  // namespace
