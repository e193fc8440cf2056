// The three map families written from one room with a step, a door model and water answer the
// same traces, contents, leaves and visibility the same way where their data agree.
#include "cm_trace_cases.h"

using namespace mapwriter;
using namespace cmtest;

namespace {

// Writes one room spec in each map format and expects the loaded maps to give equal answers. The
// families table pairs a writer with the bit that selects the point cases meant for it, and each
// test loops over the table with a fresh State per family. Trace and door cases have no such
// filter, so their numbers must hold for brushes and clip hulls alike. The last test also compares
// main and IBSP 38 clusters directly.
struct Family {
	const char *name;
	std::vector<uint8_t> ( *write )( const MapSpec & );
	int bit;
};

const Family families[] = {
	{ "main", WriteMap, FAMILY_MAIN },
	{ "IBSP 38", WriteQ2Map, FAMILY_Q2 },
	{ "version 29", WriteQ1Map, FAMILY_Q1 },
};

// A version-29 map traces this 32-wide box as its player hull, whose top is 32 rather than 40, so
// shared rows must not depend on headroom. The feet are 24 below the origin: landing on the step's
// top at 16 stops the origin at 40.
const V PMINS = { -16, -16, -24 }, PMAXS = { 16, 16, 40 };

// The step (x 128..256, y 160..256, z 0..16) beside the pool.
const TraceCase stepCases[] = {
	{ "a point falls onto the step", { 192, 200, 64 }, { 192, 200, -64 }, ZERO, ZERO, MASK_SOLID,
		( 48 - EPS ) / 128, { 192, 200, 16 + EPS }, { 0, 0, 1 }, 0, 0, CONTENTS_SOLID },
	{ "a player walking north stops at the step", { 192, 0, 25 }, { 192, 200, 25 }, PMINS, PMAXS, MASK_PLAYERSOLID,
		( 144 - EPS ) / 200, { 192, 144 - EPS - 0.1f, 25 }, { 0, -1, 0 }, 0, 0, CONTENTS_SOLID },
	{ "a player just above it passes over", { 192, 0, 41 }, { 192, 200, 41 }, PMINS, PMAXS, MASK_PLAYERSOLID,
		1, { 192, 200, 41 }, {}, 0, 0, 0 },
	{ "a player lands on it", { 192, 200, 100 }, { 192, 200, 0 }, PMINS, PMAXS, MASK_PLAYERSOLID,
		( 60 - EPS ) / 100, { 192, 200, 40 + EPS }, { 0, 0, 1 }, 0, 0, CONTENTS_SOLID },
};

TEST( CmFamilies, EveryFamilyAnswersTheTraceTables ) {
	for( const Family &f : families ) {
		SCOPED_TRACE( f.name );
		State cms;
		cms.Load( f.write( StepRoomMap() ) );
		EXPECT_EQ( cms->trace_hook != nullptr, f.bit == FAMILY_Q1 ) << "only the version-29 family walks hulls";
		std::vector<TraceCase> cases( std::begin( worldCases ), std::end( worldCases ) );
		cases.insert( cases.end(), std::begin( stepCases ), std::end( stepCases ) );
		for( const TraceCase &c : cases ) {
			SCOPED_TRACE( c.what );
			trace_t tr;
			Trace( cms.get(), &tr, c.start, c.end, c.mins, c.maxs, c.mask );
			ExpectTrace( tr, c );
		}
		for( const PointCase &c : pointCases ) {
			if( !( c.families & f.bit ) )
				continue;
			SCOPED_TRACE( c.what );
			EXPECT_EQ( CM_TransformedPointContents( cms.get(), c.p, nullptr, nullptr, nullptr ), c.contents );
		}
	}
}

TEST( CmFamilies, EveryFamilyPlacesAndTurnsTheDoor ) {
	const vec3_t origin = { 256, 0, 0 }, yaw90 = { 0, 90, 0 };
	struct DoorCase {
		TraceCase trace;
		const float *angles;
	};
	// The door reaches 4 units to either side of its own y = 0. From y -100 a point travels 96 of
	// 200 units to the face at -4, and a box reaching 16 units ahead travels 80. Yaw 90 turns that
	// face to -x at 256 - 4 = 252, 52 units from a start at x 200.
	const DoorCase cases[] = {
		{ { "a point meets the slab", { 288, -100, 48 }, { 288, 100, 48 }, ZERO, ZERO, MASK_SOLID, ( 96 - EPS ) / 200,
			{ 288, -4 - EPS - 0.1f, 48 }, { 0, -1, 0 }, 0, 0, CONTENTS_SOLID }, nullptr },
		{ { "a player meets the slab", { 288, -100, 48 }, { 288, 100, 48 }, PMINS, PMAXS, MASK_PLAYERSOLID,
			( 80 - EPS ) / 200, { 288, -20 - EPS - 0.1f, 48 }, { 0, -1, 0 }, 0, 0, CONTENTS_SOLID }, nullptr },
		{ { "turned, it is met facing -x and the end comes back to the world", { 200, 32, 48 }, { 300, 32, 48 },
			ZERO, ZERO, MASK_SOLID, ( 52 - EPS ) / 100, { 252 - EPS - 0.1f, 32, 48 }, { -1, 0, 0 }, 0, 0,
			CONTENTS_SOLID }, yaw90 },
		{ { "turned, its old place is free", { 288, -100, 48 }, { 288, 100, 48 }, ZERO, ZERO, MASK_SOLID, 1,
			{ 288, 100, 48 }, {}, 0, 0, 0 }, yaw90 },
	};
	for( const Family &f : families ) {
		SCOPED_TRACE( f.name );
		State cms;
		cms.Load( f.write( StepRoomMap() ) );
		cmodel_t *door = CM_InlineModel( cms.get(), 1 );
		for( const DoorCase &c : cases ) {
			SCOPED_TRACE( c.trace.what );
			trace_t tr;
			Trace( cms.get(), &tr, c.trace.start, c.trace.end, c.trace.mins, c.trace.maxs, c.trace.mask, door, origin,
				c.angles );
			ExpectTrace( tr, c.trace );
		}
		// Undoing the yaw takes (258, 32) to (32, -2) in the door, inside the slab, and (288, 0)
		// to (0, -32), outside it. Without the turn the two answers would swap.
		const vec3_t inside = { 256 + 2, 32, 48 }, outside = { 288, 0, 48 };
		EXPECT_EQ( CM_TransformedPointContents( cms.get(), inside, door, origin, yaw90 ), CONTENTS_SOLID );
		EXPECT_EQ( CM_TransformedPointContents( cms.get(), outside, door, origin, yaw90 ), 0 );
	}
}

TEST( CmFamilies, EveryFamilyHasTheSameLeavesAndVisibility ) {
	// The halls see only themselves; points on one side of the divider share what they see.
	const vec3_t west = { -256, 0, 64 }, west2 = { -400, 100, 200 }, east = { 256, 0, 64 };
	for( const Family &f : families ) {
		SCOPED_TRACE( f.name );
		State cms;
		cms.Load( f.write( StepRoomMap() ) );
		const int cw = CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), west ) );
		const int cw2 = CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), west2 ) );
		const int ce = CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), east ) );
		// -1 means no cluster, which could neither pick a row nor index a bit, so the test stops
		// here.
		ASSERT_GE( cw, 0 );
		ASSERT_GE( ce, 0 );
		const uint8_t *row = CM_ClusterPVS( cms.get(), cw );
		// A row holds one bit per cluster, low bit first: cluster 10 is bit 2 of byte 1.
		EXPECT_TRUE( row[cw2 >> 3] & ( 1 << ( cw2 & 7 ) ) );
		EXPECT_FALSE( row[ce >> 3] & ( 1 << ( ce & 7 ) ) );
		const vec3_t inFloor = { -256, 0, -8 };
		EXPECT_EQ( CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), inFloor ) ), -1 );
	}
	// Only these two are compared, since version-29 clusters are numbered per leaf and its maps
	// have one area.
	State main, q2;
	main.Load( WriteMap( StepRoomMap() ) );
	q2.Load( WriteQ2Map( StepRoomMap() ) );
	EXPECT_EQ( CM_NumClusters( q2.get() ), CM_NumClusters( main.get() ) );
	EXPECT_EQ( CM_NumAreas( q2.get() ), 2 );
	EXPECT_EQ( CM_LeafArea( q2.get(), CM_PointLeafnum( q2.get(), west ) ), 0 );
	EXPECT_EQ( CM_LeafArea( q2.get(), CM_PointLeafnum( q2.get(), east ) ), 1 );
}

} // namespace
