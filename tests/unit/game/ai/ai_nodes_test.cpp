// The navigation graph: its primitives, the navigation file and its refusals, the goal table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/ai/ai_local.h"
#include "support/nav_graph_fixture.h"

namespace {

// Builds small graphs by hand and checks link rules, costs, searches, saving, loading and the goal
// table against the shared nodes, pLinks and nav. Node indices follow the order of creation from
// 0, so the tests name nodes by plain numbers. Navigation files live in memory in
// fake.readableFiles; a save writes there and AI_InitNavigationData reads from there under the
// name in level.mapname. A refused file is recognised by its printed message and by the empty
// graph it leaves.
class NavGraphTest : public testsupport::NavGraphFixture {
protected:
	static std::string Bytes( const void *p, size_t n ) { return std::string( (const char *)p, n ); }
	// A file of the given header and records.
	static std::string NavFile( int version, int count, const ai_node_t *ns, const ai_plink_t *ls, int records ) {
		// The count in the header and the number of records written are separate arguments, so a
		// file can claim more nodes than it holds.
		std::string s = Bytes( &version, 4 ) + Bytes( &count, 4 );
		for( int i = 0; i < records; i++ )
			s += Bytes( &ns[i], sizeof( ai_node_t ) );
		for( int i = 0; i < records; i++ )
			s += Bytes( &ls[i], sizeof( ai_plink_t ) );
		return s;
	}
};

TEST_F( NavGraphTest, AddLinkRefusesSelfDuplicatesFullSetsAndAnswersInvalidForDoNotEnter ) {
	// Nodes 0 to 17 give node 0 seventeen possible targets, one more than the 16 links a node can
	// hold.
	for( int i = 0; i < 18; i++ )
		Node( (float)i * 10, 0, 0 );
	const int dne = Node( 0, 50, 0, NODEFLAGS_DONOTENTER );
	// A link to itself answers 0 and one into a do-not-enter node answers LINK_INVALID; neither is
	// stored. Callers must tell both answers from the 1 of a link really added.
	EXPECT_EQ( AI_AddLink( 0, 0, LINK_MOVE ), 0 );
	EXPECT_EQ( AI_AddLink( 0, dne, LINK_MOVE ), LINK_INVALID );
	EXPECT_EQ( pLinks[0].numLinks, 0 );
	EXPECT_EQ( AI_AddLink( 0, 1, LINK_INVALID ), 0 );
	for( int i = 1; i <= 16; i++ )
		EXPECT_EQ( AI_AddLink( 0, i, LINK_MOVE ), 1 );
	EXPECT_EQ( AI_AddLink( 0, 1, LINK_MOVE ), 0 );   // exists
	EXPECT_EQ( AI_AddLink( 0, 17, LINK_MOVE ), 0 );  // full
	ASSERT_EQ( pLinks[0].numLinks, 16 );
	// The sixteenth link sits in the last slot, 15. The first costs 10, the plain distance to node
	// 1.
	EXPECT_EQ( pLinks[0].nodes[15], 16 );
	EXPECT_EQ( pLinks[0].dist[0], 10 );
}

TEST_F( NavGraphTest, LinkCostsByType ) {
	Node( 0, 0, 0 );
	Node( 100, 0, 0 );
	Node( 0, 0, 0, NODEFLAGS_TELEPORTER_IN );
	Node( 900, 0, 0, NODEFLAGS_TELEPORTER_OUT );
	// The nodes are 100 apart, so each cost shows its factor: 8 for a rocket jump, 3 for a fall or
	// a crouch, 2.5 for a jump. The door bit adds nothing to a move.
	const struct { int type; float cost; } cases[] = {
		{ LINK_MOVE, 100 }, { LINK_ROCKETJUMP, 800 }, { LINK_FALL, 300 }, { LINK_CROUCH, 300 }, { LINK_JUMP, 250 },
		{ LINK_DOOR | LINK_MOVE, 100 },
	};
	for( const auto &c : cases )
		EXPECT_FLOAT_EQ( AI_FindLinkDistance( 0, 1, c.type ), c.cost ) << AI_LinkString( c.type );
	// A teleport costs a flat 128, although the two nodes are 900 apart.
	EXPECT_FLOAT_EQ( AI_FindLinkDistance( 2, 3, LINK_TELEPORT ), 128 );
	EXPECT_STREQ( AI_LinkString( 0 ), "ZERO" );
	EXPECT_STREQ( AI_LinkString( LINK_CROUCH ), "UNKNOWN" );
	// Names are given for exact values, so a combination of known bits is unknown too.
	EXPECT_STREQ( AI_LinkString( LINK_DOOR | LINK_MOVE ), "UNKNOWN" );
	EXPECT_STREQ( AI_LinkString( LINK_JUMPAD ), "LINK_JUMPAD" );
}

TEST_F( NavGraphTest, RadiusSearchSkipsNodeZeroAndClosestNodeQueries ) {
	Node( 0, 0, 0 );
	Node( 50, 0, 300 );
	Node( 30, 0, 0 );
	const vec3_t at = { 0, 0, 0 };
	// The search starts after the index it is given, so passing the last hit back in continues it.
	// Node 1 is 300 up but only 50 away once height is ignored.
	EXPECT_EQ( AI_findNodeInRadius( 0, at, 100, true ), 1 );   // height ignored
	EXPECT_EQ( AI_findNodeInRadius( 0, at, 100, false ), 2 );
	EXPECT_EQ( AI_findNodeInRadius( 2, at, 100, false ), -1 );
	// -1 does not start the search before node 0; it answers -1 like a finished search.
	EXPECT_EQ( AI_findNodeInRadius( -1, at, 100, false ), -1 );
	EXPECT_EQ( AI_FindClosestNode( at, 0, 1000, -1 ), 2 );   // 0 lies at distance 0, not above minDist
	// A minimum of 40 above a range of 10 leaves no distance that fits.
	EXPECT_EQ( AI_FindClosestNode( at, 40, 10, -1 ), -1 );
	// This query has no minimum distance, so node 0 is found even from its own position.
	EXPECT_EQ( AI_FindClosestReachableNode( at, nullptr, 500, -1 ), 0 );
}

TEST_F( NavGraphTest, SaveLeavesOutEntityNodesAndLoadsBack ) {
	for( int i = 0; i < 5; i++ )
		Node( (float)i * 64, 10, 26, i == 4 ? NODEFLAGS_SERVERLINK : 0 );
	nav.loaded = 1;
	AI_AddLink( 0, 1, LINK_MOVE );
	AI_AddLink( 1, 2, LINK_JUMP );
	// The links stay among the first three nodes, so each target still exists after the save cuts
	// off the rest.
	AI_AddLink( 2, 0, LINK_FALL );
	// The cut is made at this index and not by the flag: node 3 has no server flag and is left out
	// along with node 4.
	nav.serverLink = 3;
	ASSERT_TRUE( AI_SavePLKFile( "test" ) );
	const std::string &file = fake.readableFiles["navigation/test.nav"];
	// An 8 byte header, then 20 bytes for a node and 196 for its links, makes 656 bytes for three
	// nodes.
	ASSERT_EQ( file.size(), 8u + 3 * ( 20 + 196 ) );
	int32_t header[2];
	memcpy( header, file.data(), 8 );
	EXPECT_EQ( header[0], 10 );
	EXPECT_EQ( header[1], 3 );

	ai_node_t savedNodes[3];
	ai_plink_t savedLinks[3];
	// The copies are taken before the load, which overwrites both tables.
	memcpy( savedNodes, nodes, sizeof( savedNodes ) );
	memcpy( savedLinks, pLinks, sizeof( savedLinks ) );
	Q_strncpyz( level.mapname, "test", sizeof( level.mapname ) );
	AI_InitNavigationData( true );
	EXPECT_EQ( nav.num_nodes, 3 );
	EXPECT_EQ( nav.serverLink, 3 );
	EXPECT_EQ( nav.loaded, 0 );
	EXPECT_EQ( memcmp( savedNodes, nodes, sizeof( savedNodes ) ), 0 );
	EXPECT_EQ( memcmp( savedLinks, pLinks, sizeof( savedLinks ) ), 0 );

	fake.unwritable.push_back( "navigation/test.nav" );
	EXPECT_FALSE( AI_SavePLKFile( "test" ) );
}

TEST_F( NavGraphTest, DamagedFilesAreRefusedAndLeaveNoNodes ) {
	ai_node_t ns[3] = {};
	ai_plink_t ls[3] = {};
	for( int i = 0; i < 3; i++ )
		VectorSet( ns[i].origin, (float)i * 64, 0, 26 );
	ls[0].numLinks = 1;
	ls[0].nodes[0] = 1;
	ls[0].moveType[0] = LINK_MOVE;
	ls[0].dist[0] = 64;
	const std::string good = NavFile( 10, 3, ns, ls, 3 );

	// Each damaged file starts from fresh copies of the good records, so it differs from them in
	// one change only.
	auto with = [&]( auto change ) {
		ai_node_t n2[3];
		ai_plink_t l2[3];
		memcpy( n2, ns, sizeof( n2 ) );
		memcpy( l2, ls, sizeof( l2 ) );
		change( n2, l2 );
		return NavFile( 10, 3, n2, l2, 3 );
	};
	// A whole file has 656 bytes; the cut and the lengthened one have 646 and 658. Cut to 6 bytes,
	// the version is whole but the count has only two of its four. Valid targets are nodes 0 to 2,
	// so 3 is the first one past the end.
	const struct { const char *what; std::string file; const char *message; } cases[] = {
		{ "version 9", NavFile( 9, 3, ns, ls, 3 ), "Invalid version 9" },
		{ "version 11", NavFile( 11, 3, ns, ls, 3 ), "Invalid version 11" },
		{ "too many nodes", NavFile( 10, 2049, ns, ls, 0 ), "Too many nodes" },
		{ "negative count", NavFile( 10, -1, ns, ls, 0 ), "Too many nodes" },
		{ "count cut", good.substr( 0, 6 ), "Too many nodes" },
		{ "records cut", good.substr( 0, good.size() - 10 ), "bytes where 3 nodes need" },
		{ "trailing bytes", good + "xx", "bytes where 3 nodes need" },
		{ "link count 17", with( []( ai_node_t *, ai_plink_t *l ) { l[1].numLinks = 17; } ), "bad link count" },
		{ "negative link count", with( []( ai_node_t *, ai_plink_t *l ) { l[1].numLinks = -2; } ), "bad link count" },
		{ "link past the nodes", with( []( ai_node_t *, ai_plink_t *l ) { l[0].nodes[0] = 3; } ), "bad node 3" },
		{ "negative target", with( []( ai_node_t *, ai_plink_t *l ) { l[0].nodes[0] = -1; } ), "bad node -1" },
		{ "link to itself", with( []( ai_node_t *, ai_plink_t *l ) { l[0].nodes[0] = 0; } ), "bad node 0" },
		{ "negative cost", with( []( ai_node_t *, ai_plink_t *l ) { l[0].dist[0] = -5; } ), "negative link cost" },
		{ "cost that would overflow the path sums",
			with( []( ai_node_t *, ai_plink_t *l ) { l[0].dist[0] = 2147483647; } ), "link cost 2147483647 above 16777216" },
		{ "teleporter without exit",
			with( []( ai_node_t *n, ai_plink_t * ) { n[2].flags = NODEFLAGS_TELEPORTER_IN; } ), "has no exit" },
		{ "origin not a number",
			with( []( ai_node_t *n, ai_plink_t * ) { n[1].origin[0] = NAN; } ), "outside the world" },
	};
	Q_strncpyz( level.mapname, "test", sizeof( level.mapname ) );
	// The global tables carry over from case to case, so each refusal must itself leave no nodes
	// or links behind, and must close the file it opened.
	for( const auto &c : cases ) {
		fake.readableFiles["navigation/test.nav"] = c.file;
		fake.printed.clear();
		AI_InitNavigationData( false );
		EXPECT_EQ( nav.num_nodes, 0 ) << c.what;
		EXPECT_EQ( pLinks[0].numLinks, 0 ) << c.what;
		EXPECT_NE( fake.printed.find( c.message ), std::string::npos ) << c.what << ": " << fake.printed;
		EXPECT_NE( fake.printed.find( "AI FAILED to load navigation file." ), std::string::npos ) << c.what;
		EXPECT_TRUE( fake.OpenFiles() == 0 ) << c.what;
	}
	// The undamaged file still loads after all the refusals.
	fake.readableFiles["navigation/test.nav"] = good;
	AI_InitNavigationData( true );
	EXPECT_EQ( nav.num_nodes, 3 );
	EXPECT_EQ( pLinks[0].nodes[0], 1 );
}

TEST_F( NavGraphTest, RemovingAGoalEntityShiftsTheLaterOnes ) {
	edict_t *ents[5];
	for( auto &e : ents ) {
		e = G_Spawn();
		e->classname = "item";
		e->r.client = game.clients;   // players need no node
	}
	for( auto *e : ents )
		AI_AddGoalEntity( e );
	// Adding an entity a second time changes nothing; the count stays at 5.
	AI_AddGoalEntity( ents[0] );
	ASSERT_EQ( nav.num_goalEnts, 5 );
	// The later entries move down by one and the freed last slot is reset to null and -1. A goal
	// index held across a removal may therefore name another entity.
	AI_RemoveGoalEntity( ents[1] );
	ASSERT_EQ( nav.num_goalEnts, 4 );
	for( int i = 1; i < 4; i++ )
		EXPECT_EQ( nav.goalEnts[i].ent, ents[i + 1] );
	EXPECT_EQ( nav.goalEnts[4].ent, nullptr );
	EXPECT_EQ( nav.goalEnts[4].node, -1 );
	// All five borrowed the same client, so the pointer is taken away again before the teardown.
	for( auto *e : ents )
		e->r.client = nullptr;
}

TEST_F( NavGraphTest, ItemsTakeNearbyNodesOrMakeTheirOwnWhileSpawning ) {
	const int high = Node( 0, 0, 30 );   // 30 above the item: too high to serve it
	edict_t *item = G_Spawn();
	item->classname = "item_armor_ga";
	item->spawnflags = 1;   // floats: its node stays where it is
	VectorSet( item->s.origin, 0, 0, 0 );
	AI_AddGoalEntity( item );
	ASSERT_EQ( nav.num_goalEnts, 1 );
	// The node at 30 is passed over and the item gets a new one, index 1. The test needs
	// navigation not yet loaded for this.
	EXPECT_NE( nav.goalEnts[0].node, high );
	EXPECT_EQ( nav.goalEnts[0].node, 1 );
	EXPECT_TRUE( nodes[1].flags & NODEFLAGS_FLOAT );

	nav.loaded = 1;   // once navigation runs no node is made any more
	edict_t *far = G_Spawn();
	far->classname = "item_health";
	VectorSet( far->s.origin, 2000, 0, 0 );
	AI_AddGoalEntity( far );
	// With no node near and none made, the item is left out of the goal table as well.
	EXPECT_EQ( nav.num_goalEnts, 1 );
	EXPECT_EQ( nav.num_nodes, 2 );
}

}  // namespace
