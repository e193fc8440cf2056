// Box and point traces and point contents against the test room: walls, floor, water, the
// doorway, the inline door slab placed and rotated, the built-in models and the patch ramp.
#include <cmath>

#include "cm_trace_cases.h"

using namespace mapwriter;
using cmtest::State;

namespace {

using namespace cmtest;

TEST( CmTrace, WorldTraceTable ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	for( const TraceCase &c : worldCases ) {
		SCOPED_TRACE( c.what );
		trace_t tr;
		Trace( cms.get(), &tr, c.start, c.end, c.mins, c.maxs, c.mask );
		ExpectTrace( tr, c );
	}
}

TEST( CmTrace, SurfaceFlagsComeFromTheSideHit ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	trace_t tr;
	Trace( cms.get(), &tr, { 192, 0, 100 }, { 192, 0, 10 }, ZERO, ZERO, MASK_WATER );
	EXPECT_EQ( tr.surfFlags, SURF_NONSOLID );
	EXPECT_EQ( tr.ent, 0 );
}

TEST( CmTrace, InlineModelPlacedAndRotated ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	cmodel_t *door = CM_InlineModel( cms.get(), 1 );
	const vec3_t origin = { 256, 0, 0 }, yaw90 = { 0, 90, 0 }, none = { 0, 0, 0 };
	trace_t tr;

	// Unrotated the slab covers x 256..320, y -4..4.
	Trace( cms.get(), &tr, { 288, -100, 48 }, { 288, 100, 48 }, ZERO, ZERO, MASK_SOLID, door, origin, none );
	ExpectTrace( tr, { "", {}, {}, {}, {}, 0, ( 96 - EPS ) / 200, { 288, -4 - EPS - 0.1f, 48 }, { 0, -1, 0 }, 0, 0,
		CONTENTS_SOLID } );

	// Turned 90 degrees it covers x 252..260, y 0..64; the normal comes back in world space.
	Trace( cms.get(), &tr, { 200, 32, 48 }, { 300, 32, 48 }, ZERO, ZERO, MASK_SOLID, door, origin, yaw90 );
	ExpectTrace( tr, { "", {}, {}, {}, {}, 0, ( 52 - EPS ) / 100, { 252 - EPS - 0.1f, 32, 48 }, { -1, 0, 0 }, 0, 0,
		CONTENTS_SOLID } );
	Trace( cms.get(), &tr, { 288, -100, 48 }, { 288, 100, 48 }, ZERO, ZERO, MASK_SOLID, door, origin, yaw90 );
	EXPECT_EQ( tr.fraction, 1 ) << "the unrotated place is free once the door turned";

	// Under a combined rotation a trace at a point of the slab meets it facing back at the trace.
	const vec3_t tilted = { 30, 60, 20 }, local = { 32, 0, 48 };
	mat3_t axis, back;
	AnglesToAxis( tilted, axis );
	Matrix_Transpose( axis, back );
	vec3_t w;
	Matrix_TransformVector( back, local, w );
	VectorAdd( w, origin, w );
	Trace( cms.get(), &tr, { w[0] - 200, w[1], w[2] }, { w[0], w[1], w[2] }, ZERO, ZERO, MASK_SOLID, door, origin,
		tilted );
	ASSERT_LT( tr.fraction, 1 );
	EXPECT_NEAR( VectorLength( tr.plane.normal ), 1, 1e-4 );
	EXPECT_LT( tr.plane.normal[0], 0 );
	EXPECT_GT( tr.fraction, 0.9 );

	const vec3_t inside = { 256 + 2, 32, 48 }, outside = { 288, 0, 48 };
	EXPECT_EQ( CM_TransformedPointContents( cms.get(), inside, door, origin, yaw90 ), CONTENTS_SOLID );
	EXPECT_EQ( CM_TransformedPointContents( cms.get(), outside, door, origin, yaw90 ), 0 );
}

TEST( CmTrace, BuiltInModelsAreBodies ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	trace_t tr;

	cmodel_t *box = CM_ModelForBBox( cms.get(), mins, maxs );
	Trace( cms.get(), &tr, { 100, 0, 0 }, { 0, 0, 0 }, ZERO, ZERO, MASK_PLAYERSOLID, box );
	EXPECT_NEAR( tr.endpos[0], 16.03125f, 1e-4 );
	EXPECT_EQ( tr.contents, CONTENTS_BODY );
	Trace( cms.get(), &tr, { 100, 0, 0 }, { 0, 0, 0 }, ZERO, ZERO, MASK_SOLID, box );
	EXPECT_EQ( tr.fraction, 1 ) << "a mask without bodies passes through";

	// The octagon is centred on its own origin: a trace at the box's height still hits it.
	cmodel_t *oct = CM_OctagonModelForBBox( cms.get(), mins, maxs );
	Trace( cms.get(), &tr, { 100, 0, 30 }, { 0, 0, 30 }, ZERO, ZERO, MASK_PLAYERSOLID, oct );
	EXPECT_NEAR( tr.endpos[0], 16.03125f, 1e-4 );
	Trace( cms.get(), &tr, { 100, 100, 0 }, { 0, 0, 0 }, ZERO, ZERO, MASK_PLAYERSOLID, oct );
	ASSERT_LT( tr.fraction, 1 );
	EXPECT_NEAR( tr.plane.normal[0], M_SQRT1_2, 1e-5 ) << "the diagonal side is hit, not the corner";
	EXPECT_NEAR( tr.endpos[0], 16 * M_SQRT1_2 + ( EPS + 0.1f ) * M_SQRT1_2, 2e-3 );
}

TEST( CmTrace, PointContents ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	for( const PointCase &c : pointCases ) {
		SCOPED_TRACE( c.what );
		EXPECT_EQ( CM_TransformedPointContents( cms.get(), c.p, nullptr, nullptr, nullptr ), c.contents );
	}
}

TEST( CmTrace, BrushReachedThroughManyLeavesIsClippedOnce ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	// Along the floor of both halls: the floor brush is listed by every leaf on the way.
	const int before = c_brush_traces;
	trace_t tr;
	Trace( cms.get(), &tr, { -480, 0, 24.5f }, { 480, 0, 24.5f }, PMINS, PMAXS, MASK_SOLID );
	EXPECT_EQ( tr.fraction, 1 );
	EXPECT_LE( c_brush_traces - before, cms->cmodels[0].numbrushes );
}

TEST( CmTrace, WrappingTraceCounterStillTestsEveryBrush ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	cms->checkcount = 0xFFFFFFFFu;
	trace_t tr;
	Trace( cms.get(), &tr, { -256, 0, 64 }, { -768, 0, 64 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_LT( tr.fraction, 1 ) << "a brush never traced before keeps being tested after the wrap";
	Trace( cms.get(), &tr, { -256, 0, 64 }, { -768, 0, 64 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_LT( tr.fraction, 1 );
}

// The leaves' brush records carry what the brushes carry; a brush without axial sides (no
// bounds a trace could trust) is tested by every trace that reaches its leaf, whatever the
// records' neighbours.
TEST( CmTrace, LeafBrushRecordsFollowTheBrushes ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	for( int i = 0; i < cms->numleafs; i++ ) {
		const cleaf_t &leaf = cms->leafs[i];
		for( int j = 0; j < leaf.nummarkbrushes; j++ ) {
			const cbrush_t *b = leaf.markbrushes[j];
			const cleafbrush_t &r = leaf.leafbrushes[j];
			ASSERT_EQ( &cms->brushes[r.brushnum], b );
			EXPECT_EQ( r.contents, b->contents );
			for( int k = 0; k < 3; k++ ) {
				EXPECT_EQ( r.mins[k], b->bounded ? b->mins[k] : -INFINITY );
				EXPECT_EQ( r.maxs[k], b->bounded ? b->maxs[k] : INFINITY );
			}
		}
	}

	trace_t tr;
	const V start = { -256, 0, 64 }, end = { -768, 0, 64 };
	Trace( cms.get(), &tr, start, end, ZERO, ZERO, MASK_SOLID );
	ASSERT_LT( tr.fraction, 1 );
	const float hit = tr.fraction;
	const V in = { start.x - 512 * hit - 2, 0, 64 };   // two units into the wall
	const vec3_t inside = { in.x, in.y, in.z };
	ASSERT_EQ( CM_TransformedPointContents( cms.get(), inside, nullptr, nullptr, nullptr ), CONTENTS_SOLID );
	// Every brush made to look boundless and placed far away: only its sides can tell.
	for( int i = 0; i < cms->numbrushes; i++ ) {
		cbrush_t &b = cms->brushes[i];
		b.bounded = false;
		VectorSet( b.mins, 5000, 5000, 5000 );
		VectorSet( b.maxs, 5001, 5001, 5001 );
	}
	CM_BuildLeafBrushes( cms.get() );
	Trace( cms.get(), &tr, start, end, ZERO, ZERO, MASK_SOLID );
	EXPECT_EQ( tr.fraction, hit );
	EXPECT_EQ( CM_TransformedPointContents( cms.get(), inside, nullptr, nullptr, nullptr ), CONTENTS_SOLID );
	Trace( cms.get(), &tr, in, in, PMINS, PMAXS, MASK_SOLID );
	EXPECT_TRUE( tr.allsolid ) << "a position test reads the same records";
}

TEST( CmTrace, TraceWithoutAMapHitsNothing ) {
	State cms;
	trace_t tr;
	memset( &tr, 0x55, sizeof( tr ) );
	Trace( cms.get(), &tr, { 1, 2, 3 }, { 4, 5, 6 }, ZERO, ZERO, MASK_ALL, nullptr );
	EXPECT_EQ( tr.fraction, 1 );
	EXPECT_EQ( tr.endpos[0], 4 ) << "endpos is the end on the transformed path";
	EXPECT_EQ( tr.startsolid, 0 );
	EXPECT_EQ( tr.plane.normal[2], 0 );
	CM_TransformedBoxTrace( cms.get(), nullptr, vec3_origin, vec3_origin, nullptr, nullptr, nullptr, MASK_ALL,
		nullptr, nullptr );
}

TEST( CmTrace, PatchRampIsSolidUnlessCurvesAreOff ) {
	State cms;
	cms.Load( WriteMap( PatchMap() ) );
	trace_t tr;
	// The ramp's height is 64 t² along x: 16 at x -384, 49 at x -336; its facets are chords of
	// the curve, so they lie on it at grid points and between the curve and the patch's end chord elsewhere.
	Trace( cms.get(), &tr, { -384, 0, 100 }, { -384, 0, -100 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_NEAR( tr.endpos[2], 16, 0.2 );
	EXPECT_GT( tr.plane.normal[2], 0.5 );
	EXPECT_LT( tr.plane.normal[0], 0 ) << "the ramp rises along +x";
	Trace( cms.get(), &tr, { -336, 0, 100 }, { -336, 0, -100 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_GE( tr.endpos[2], 49 - 0.2 );
	EXPECT_LE( tr.endpos[2], 56 + 0.2 );
	EXPECT_EQ( tr.contents, CONTENTS_SOLID );
	EXPECT_EQ( tr.surfFlags, SURF_METALSTEPS );

	// Facets are thin: a box straddling the ramp is in solid, a point under it is not.
	const V at = { -384, 0, 16 }, half = { 8, 8, 8 }, nhalf = { -8, -8, -8 };
	Trace( cms.get(), &tr, at, at, nhalf, half, MASK_SOLID );
	EXPECT_EQ( tr.allsolid, 1 );

	cmtest::NoCurves().integer = 1;
	Trace( cms.get(), &tr, { -384, 0, 100 }, { -384, 0, -100 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_NEAR( tr.endpos[2], EPS, 1e-3 ) << "with curves off the trace reaches the floor";
	Trace( cms.get(), &tr, at, at, nhalf, half, MASK_SOLID );
	EXPECT_EQ( tr.allsolid, 0 );
}

} // namespace

// A ramp: the box x -384..-256, y 128..224, z 0..64 cut by a slope from z 0 at x -384 to z 64
// at x -256. Traces and points inside its box but above the slope meet nothing; one that ends
// within a thirty-second of a side still stops before it.
TEST( CmTrace, SlopedBrushHoldsOnlyWhatLiesBehindEverySide ) {
	MapSpec spec = RoomMap();
	const int ramp = (int)spec.brushes.size();
	spec.brushes.push_back( { { -384, 128, 0 }, { -256, 224, 64 }, 0 } );
	const float n = std::sqrt( 64.0f * 64.0f + 128.0f * 128.0f );
	spec.cuts.push_back( { ramp, { -64 / n, 0, 128 / n }, 64 * 384 / n } );
	State cms;
	cms.Load( WriteMap( spec ) );

	const struct {
		const char *what;
		vec3_t p;
		int contents;
	} points[] = {
		{ "in the box above the slope", { -370, 176, 40 }, 0 },
		{ "under the slope", { -264, 176, 40 }, CONTENTS_SOLID },
		{ "on the top edge, on two sides at once", { -256, 176, 64 }, CONTENTS_SOLID },
		{ "a hair beyond the high side", { -255.99f, 176, 32 }, 0 },
	};
	for( const auto &c : points ) {
		SCOPED_TRACE( c.what );
		EXPECT_EQ( CM_TransformedPointContents( cms.get(), c.p, nullptr, nullptr, nullptr ), c.contents );
	}

	trace_t tr;
	Trace( cms.get(), &tr, { -370, 176, 40 }, { -370, 176, 10 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_EQ( tr.fraction, 1 ) << "down through the cut-away part of the box, short of the slope";
	Trace( cms.get(), &tr, { -200, 176, 32 }, { -255.99f, 176, 32 }, ZERO, ZERO, MASK_SOLID );
	EXPECT_NEAR( tr.fraction, ( 56 - EPS ) / 55.99f, 1e-4 ) << "an end within a thirty-second of the side is a hit";
	EXPECT_EQ( tr.plane.normal[0], 1 );
	Trace( cms.get(), &tr, { -300, 176, 100 }, { -300, 176, 40 }, PMINS, PMAXS, MASK_SOLID );
	EXPECT_LT( tr.fraction, 1 ) << "a player box lowered onto the slope stands on it";
	EXPECT_GT( tr.plane.normal[2], 0.8f );
}
