// The built-in box and octagon models and the leaf queries on the tree.
#include <cmath>

#include "cm_test_state.h"

using namespace mapwriter;
using cmtest::State;

namespace {

// Checks the collision models made from a bare bounding box, and the queries that find the leaves
// of a box or a point in the node tree. The model tests need no map, while the leaf and hull tests
// first load the room map into their State. Planes are read straight out of the model or the State
// after the call that builds them.
TEST( CmBoxModels, BoxModelTakesTheBoxExactly ) {
	State cms;
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	cmodel_t *box = CM_ModelForBBox( cms.get(), mins, maxs );
	EXPECT_TRUE( box->builtin );
	EXPECT_EQ( box->mins[2], -24 );
	EXPECT_EQ( box->maxs[2], 40 );
	// Sides come in max, min pairs per axis. A min side's normal points down its axis, so its
	// distance is the negated bound: side 5 has -(-24) = 24.
	const float dists[6] = { 16, 16, 16, 16, 40, 24 };
	for( int i = 0; i < 6; i++ ) {
		const plane_t *p = box->brushes[0]->brushsides[i].plane;
		EXPECT_EQ( p->dist, dists[i] ) << i;
		EXPECT_EQ( p->type, i & 1 ? PLANE_NONAXIAL : i >> 1 ) << i;
		EXPECT_EQ( p->signbits, i & 1 ? 1 << ( i >> 1 ) : 0 ) << i;
	}
	EXPECT_EQ( box->brushes[0]->contents, (int)CONTENTS_BODY );
}

// The model is centred and origin_offset carries the box's middle: z -24..40 gives offset 8 and
// bounds -32..32. The diagonal normal swaps the half sizes, so 32 by 16 gives (16, 32) / 35.777; a
// box with no size gets 45 degrees instead.
TEST( CmBoxModels, OctagonModelTable ) {
	const struct {
		const char *what;
		vec3_t mins, maxs;
		vec3_t offset, lo, hi;
		float dist;
		vec3_t normal6;
	} cases[] = {
		{ "a player box", { -16, -16, -24 }, { 16, 16, 40 }, { 0, 0, 8 }, { -16, -16, -32 }, { 16, 16, 32 },
			16, { (float)M_SQRT1_2, (float)M_SQRT1_2, 0 } },
		{ "a long box", { -32, -16, 0 }, { 32, 16, 10 }, { 0, 0, 5 }, { -32, -16, -5 }, { 32, 16, 5 },
			25.2982f, { 16 / 35.77709f, 32 / 35.77709f, 0 } },
		{ "a point-sized box keeps finite planes", { 5, 5, 5 }, { 5, 5, 5 }, { 5, 5, 5 }, { 0, 0, 0 }, { 0, 0, 0 },
			0, { (float)M_SQRT1_2, (float)M_SQRT1_2, 0 } },
		{ "a box without width", { 0, -8, 0 }, { 0, 8, 8 }, { 0, 0, 4 }, { 0, -8, -4 }, { 0, 8, 4 },
			8 * (float)M_SQRT1_2, { 1, 0, 0 } },
	};
	State cms;
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		cmodel_t *oct = CM_OctagonModelForBBox( cms.get(), c.mins, c.maxs );
		for( int j = 0; j < 3; j++ ) {
			EXPECT_FLOAT_EQ( oct->origin_offset[j], c.offset[j] );
			EXPECT_FLOAT_EQ( oct->mins[j], c.lo[j] );
			EXPECT_FLOAT_EQ( oct->maxs[j], c.hi[j] );
		}
		const plane_t *planes = cms->oct_planes;
		for( int i = 6; i < 10; i++ ) {
			EXPECT_TRUE( std::isfinite( planes[i].dist ) && std::isfinite( planes[i].normal[0] ) &&
				std::isfinite( planes[i].normal[1] ) );
			EXPECT_NEAR( planes[i].dist, c.dist, 1e-3 );
		}
		EXPECT_NEAR( planes[6].normal[0], c.normal6[0], 1e-5 );
		EXPECT_NEAR( planes[6].normal[1], c.normal6[1], 1e-5 );
		// Bit 0 marks a negative x and bit 1 a negative y, so planes 7, 8 and 9 face the other
		// three quadrants.
		EXPECT_EQ( planes[7].signbits, 1 );
		EXPECT_EQ( planes[8].signbits, 3 );
		EXPECT_EQ( planes[9].signbits, 2 );
	}
}

TEST( CmBoxModels, BoxLeafnumsStopsAtTheListSize ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	const vec3_t mins = { -300, -100, 10 }, maxs = { 300, 100, 100 };
	// -2 is neither a node number nor the -1 for no split, so a result left unwritten shows.
	int all[64], one[1], top = -2, topAll = -2;
	const int count = CM_BoxLeafnums( cms.get(), mins, maxs, all, 64, &topAll );
	EXPECT_GT( count, 1 );
	EXPECT_EQ( CM_BoxLeafnums( cms.get(), mins, maxs, one, 1, &top ), 1 );
	EXPECT_EQ( one[0], all[0] );
	EXPECT_EQ( top, topAll );
	EXPECT_GE( top, 0 );

	// A box inside one leaf has no splitting node.
	const vec3_t p = { -256, 0, 64 };
	const vec3_t small1 = { -257, -1, 63 }, small2 = { -255, 1, 65 };
	EXPECT_EQ( CM_BoxLeafnums( cms.get(), small1, small2, all, 64, &top ), 1 );
	EXPECT_EQ( all[0], CM_PointLeafnum( cms.get(), p ) );
	EXPECT_EQ( top, -1 );
}

TEST( CmBoxModels, PointOnANodePlaneGoesToTheFront ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	const plane_t *plane = cms->nodes[0].plane;
	// The type indexes the vectors below, so it must be an axis, 0 to 2.
	ASSERT_LT( plane->type, PLANE_NONAXIAL );
	vec3_t on = { 1, 1, 1 }, front = { 1, 1, 1 }, back = { 1, 1, 1 };
	on[plane->type] = plane->dist;
	front[plane->type] = plane->dist + 0.5f;
	back[plane->type] = plane->dist - 0.5f;
	EXPECT_EQ( CM_PointLeafnum( cms.get(), on ), CM_PointLeafnum( cms.get(), front ) );
	EXPECT_NE( CM_PointLeafnum( cms.get(), on ), CM_PointLeafnum( cms.get(), back ) );
}

TEST( CmBoxModels, HullRoundingLeavesMainFamilyBoxesAlone ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	vec3_t mins = { -15, -15, -23 }, maxs = { 15, 15, 39 };
	// Both calls work on the same vectors, so growth in either shows below. In a version-29 map
	// this 30-unit width would round up to the 32-unit hull.
	CM_RoundUpToHullSize( cms.get(), mins, maxs, nullptr );
	CM_RoundUpToHullSize( cms.get(), mins, maxs, CM_ModelForBBox( cms.get(), mins, maxs ) );
	EXPECT_EQ( mins[0], -15 );
	EXPECT_EQ( maxs[2], 39 );
}

} // namespace
