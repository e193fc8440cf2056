// Traces and contents through the clip hulls of version-29 maps: which hull a box uses, what
// each leaf value means to masks and surface flags, and rotated models reported in world space.
#include <gmock/gmock.h>

#include "cm_trace_cases.h"

using namespace mapwriter;
using namespace cmtest;
using ::testing::HasSubstr;

namespace {

TEST( CmHullTrace, BoxesRoundUpToTheHullOfTheirWidth ) {
	State cms;
	cms.Load( WriteQ1Map( RoomMap() ) );
	const struct {
		const char *what;
		vec3_t mins, maxs, hullMins, hullMaxs;
		int hull;
	} cases[] = {
		{ "two units wide is a point", { -1, -50, -100 }, { 1, 50, 100 }, { 0, 0, 0 }, { 0, 0, 0 }, 0 },
		{ "32 wide is the player hull", { -16, -1, -1 }, { 16, 1, 1 }, { -16, -16, -24 }, { 16, 16, 32 }, 1 },
		{ "33 wide is the large hull", { -16, -1, -1 }, { 17, 1, 1 }, { -32, -32, -24 }, { 32, 32, 64 }, 2 },
		{ "a smaller player box", { -15, -15, -20 }, { 15, 15, 20 }, { -16, -16, -24 }, { 16, 16, 32 }, 1 },
	};
	cmodel_t *door = CM_InlineModel( cms.get(), 1 );
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		EXPECT_EQ( CM_HullForBSP( cms.get(), door, c.mins, c.maxs ), cms->hulls + 4 + c.hull );
		vec3_t mins, maxs;
		VectorCopy( c.mins, mins );
		VectorCopy( c.maxs, maxs );
		CM_RoundUpToHullSize( cms.get(), mins, maxs, nullptr );
		EXPECT_TRUE( VectorCompare( mins, c.hullMins ) && VectorCompare( maxs, c.hullMaxs ) );

		// The built-in box keeps its size.
		VectorCopy( c.mins, mins );
		VectorCopy( c.maxs, maxs );
		CM_RoundUpToHullSize( cms.get(), mins, maxs, CM_ModelForBBox( cms.get(), c.mins, c.maxs ) );
		EXPECT_TRUE( VectorCompare( mins, c.mins ) && VectorCompare( maxs, c.maxs ) );
	}
	EXPECT_THAT( DropErrorOf( [&] { CM_HullForBSP( cms.get(), &cms->oct_cmodel, vec3_origin, vec3_origin ); } ),
		HasSubstr( "CM_HullForBSP: bad cmodel" ) );
}

TEST( CmHullTrace, LeafValuesMeanContentsAndSurfaceFlags ) {
	// One brush per leaf value in the west hall, 32 units apart.
	const struct { const char *what; int value, contents, surfFlags; } cases[] = {
		{ "water", -3, CONTENTS_WATER, SURF_NOMARKS },
		{ "slime", -4, CONTENTS_SLIME, SURF_NOMARKS },
		{ "lava", -5, CONTENTS_LAVA, SURF_NOMARKS },
		{ "sky is open to every mask", -6, 0, 0 },
		{ "clip is solid", -8, CONTENTS_SOLID, 0 },
		{ "an unknown value is empty", -14, 0, 0 },
	};
	MapSpec spec = RoomMap();
	float x = -480;
	for( const auto &c : cases ) {
		spec.shaders.push_back( { c.what, 0, 0, -1, -1, c.value } );
		spec.brushes.push_back( { { x, -16, 64 }, { x + 16, 16, 80 }, (int)spec.shaders.size() - 1 } );
		x += 32;
	}
	State cms;
	cms.Load( WriteQ1Map( spec ) );
	x = -480;
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		const vec3_t p = { x + 8, 0, 72 };
		EXPECT_EQ( CM_TransformedPointContents( cms.get(), p, nullptr, nullptr, nullptr ), c.contents );
		trace_t tr;
		Trace( cms.get(), &tr, { x + 8, 0, 120 }, { x + 8, 0, 40 }, ZERO, ZERO, MASK_ALL );
		if( c.contents ) {
			EXPECT_NEAR( tr.endpos[2], 80 + EPS, 1e-3 );
			EXPECT_EQ( tr.contents, c.contents );
			EXPECT_EQ( tr.surfFlags, c.surfFlags );
		} else {
			EXPECT_EQ( tr.fraction, 1 );
		}
		x += 32;
	}
}

TEST( CmHullTrace, RotatedModelsEndInWorldSpace ) {
	State cms;
	cms.Load( WriteQ1Map( RoomMap() ) );
	cmodel_t *door = CM_InlineModel( cms.get(), 1 );
	// Aim at a point of the slab's -x face under a combined rotation: the trace must end just
	// before that point in the world, on its own path.
	const vec3_t origin = { 256, 0, 0 }, tilted = { 30, 60, 20 }, local = { 0, 2, 48 };
	mat3_t axis, back;
	AnglesToAxis( tilted, axis );
	Matrix_Transpose( axis, back );
	vec3_t w, n;
	Matrix_TransformVector( back, local, w );
	VectorAdd( w, origin, w );
	const vec3_t faceNormal = { -1, 0, 0 };
	Matrix_TransformVector( back, faceNormal, n );
	const V start = { w[0] + 100 * n[0], w[1] + 100 * n[1], w[2] + 100 * n[2] };
	const V end = { w[0] - 4 * n[0], w[1] - 4 * n[1], w[2] - 4 * n[2] };
	trace_t tr;
	Trace( cms.get(), &tr, start, end, ZERO, ZERO, MASK_SOLID, door, origin, tilted );
	ASSERT_LT( tr.fraction, 1 );
	EXPECT_NEAR( tr.fraction, ( 100 - EPS ) / 104, 1e-3 );
	for( int i = 0; i < 3; i++ )
		EXPECT_NEAR( tr.plane.normal[i], n[i], 1e-4 );
	const vec3_t expected = { w[0] + ( EPS + 0.1f ) * n[0], w[1] + ( EPS + 0.1f ) * n[1], w[2] + ( EPS + 0.1f ) * n[2] };
	for( int i = 0; i < 3; i++ )
		EXPECT_NEAR( tr.endpos[i], expected[i], 1e-2 ) << "axis " << i;
}

TEST( CmHullTrace, WalksRefuseNodesOutsideTheirHull ) {
	// The world's first clip subtree is cut off and the door's hull 1 pointed into it: the file
	// loads (no walk reaches those nodes twice), but the door's walk leaves its own nodes.
	std::vector<uint8_t> map = WriteQ1Map( RoomMap() );
	const int32_t doorHull1 = GetInt( map, FieldOffset( map, q1::LUMP_MODELS, 1, 36 + 4 ) );
	ASSERT_GT( doorHull1, 1 );
	SetShortField( map, q1::LUMP_CLIPNODES, 0, 4, -1 );
	SetShortField( map, q1::LUMP_CLIPNODES, doorHull1, 4, 1 );
	State cms;
	cms.Load( map );
	cmodel_t *door = CM_InlineModel( cms.get(), 1 );
	trace_t tr;
	EXPECT_THAT( DropErrorOf( [&] {
		Trace( cms.get(), &tr, { 32, -100, 48 }, { 32, 100, 48 }, { -16, -16, -24 }, { 16, 16, 32 }, MASK_SOLID, door );
	} ), HasSubstr( "SV_RecursiveHullCheck: bad node number" ) );
	const vec3_t p = { 32, 0, 48 };
	EXPECT_THAT( DropErrorOf( [&] { CM_HullPointContents( cms.get(), cms->hulls + 4 + 1, 0, p ); } ),
		HasSubstr( "CM_HullPointContents: bad node number" ) );
}

} // namespace
