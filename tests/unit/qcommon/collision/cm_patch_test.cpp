// Collision facets of patch faces: which faces become solid, and the planes of a facet.
#include "cm_test_state.h"

using namespace mapwriter;
using cmtest::State;

namespace {

// Compares exactly, so a bevel only near to axial is not counted. VectorCompare gives 1 for a
// match and the sum is the number of planes facing dir (1 or -1) along axis.
int CountAxial( const plane_t *planes, int n, int axis, float dir ) {
	int found = 0;
	for( int i = 0; i < n; i++ ) {
		vec3_t axisNormal = { 0, 0, 0 };
		axisNormal[axis] = dir;
		found += VectorCompare( planes[i].normal, axisNormal );
	}
	return found;
}

TEST( CmPatch, FacetPlanesOfCells ) {
	State cms;
	const cshaderref_t ref = { nullptr, CONTENTS_SOLID, SURF_SLICK };
	plane_t planes[CM_MAX_FACET_PLANES];
	cbrush_t facet;

	// A horizontal rectangle: the cell plane and the five axial bevels that differ from it.
	vec3_t flat[4] = { { 0, 0, 8 }, { 0, 32, 8 }, { 32, 32, 8 }, { 32, 0, 8 } };
	ASSERT_EQ( CM_CreateFacetFromPoints( cms.get(), &facet, flat, 4, &ref, planes ), 6 );
	// The corners run clockwise seen from above, and that winding makes the cell plane face up.
	EXPECT_EQ( planes[0].normal[2], 1 );
	EXPECT_EQ( planes[0].dist, 8 );
	EXPECT_EQ( CountAxial( planes, 6, 2, -1 ), 1 );
	EXPECT_EQ( CountAxial( planes, 6, 0, 1 ) + CountAxial( planes, 6, 0, -1 ), 2 );
	EXPECT_EQ( facet.contents, CONTENTS_SOLID );

	// A sloped triangle gets edge bevels as well; never more than the cap.
	vec3_t slope[3] = { { 0, 0, 0 }, { 0, 32, 16 }, { 32, 0, 8 } };
	const int n = CM_CreateFacetFromPoints( cms.get(), &facet, slope, 3, &ref, planes );
	// The sloped plane is none of the six axial ones, so it and the axial bevels make 7; only edge
	// bevels can take the count past that.
	EXPECT_GT( n, 7 );
	EXPECT_LE( n, 31 );

	// Whichever three corners span the plane, the fourth lies more than nine units off it.
	vec3_t bent[4] = { { 0, 0, 0 }, { 0, 32, 0 }, { 32, 32, 10 }, { 32, 0, 0 } };
	EXPECT_EQ( CM_CreateFacetFromPoints( cms.get(), &facet, bent, 4, &ref, planes ), 0 ) << "not flat within 0.1";
	// Coincident points span no plane, so neither a quad nor a triangle of them gives a facet.
	vec3_t same[4] = { { 4, 4, 4 }, { 4, 4, 4 }, { 4, 4, 4 }, { 4, 4, 4 } };
	EXPECT_EQ( CM_CreateFacetFromPoints( cms.get(), &facet, same, 4, &ref, planes ), 0 );
	EXPECT_EQ( CM_CreateFacetFromPoints( cms.get(), &facet, same, 3, &ref, planes ), 0 );
}

TEST( CmPatch, OnlySolidShadersMakeFacets ) {
	const struct { const char *what; int contents, flags; bool solid; } cases[] = {
		{ "solid", CONTENTS_SOLID, 0, true },
		{ "no contents", 0, 0, false },
		{ "non-solid surface", CONTENTS_SOLID, SURF_NONSOLID, false },
		{ "player clip", CONTENTS_PLAYERCLIP, SURF_NODRAW, true },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		MapSpec spec = PatchMap();
		// The patch's face takes its contents and flags from shader 3, which has to change before
		// the map is written.
		spec.shaders[3].contents = c.contents;
		spec.shaders[3].surfFlags = c.flags;
		State cms;
		cms.Load( WriteMap( spec ) );
		const cface_t &face = cms->faces[0];
		EXPECT_EQ( face.numfacets > 0, c.solid );
		EXPECT_EQ( face.contents, c.solid ? c.contents : 0 );
		int listed = 0;
		// No other face is listed in this map, so the sum over the leaves is 0 once the patch is
		// dropped.
		for( int i = 0; i < cms->numleafs; i++ )
			listed += cms->leafs[i].nummarkfaces;
		EXPECT_EQ( listed > 0, c.solid ) << "faces that stay empty leave the leaves";
		// A refused face has no facets to index.
		if( c.solid ) {
			EXPECT_EQ( face.facets[0].brushsides[0].surfFlags, c.flags );
		}
	}
}

TEST( CmPatch, BentBezierGridBecomesTriangles ) {
	// A patch whose middle control point stands high: cells are not flat, so they split.
	MapSpec spec = PatchMap();
	spec.patches[0].controls[4] = { -384, 0, 128 };
	State cms;
	cms.Load( WriteMap( spec ) );
	const cface_t &face = cms->faces[0];
	EXPECT_GT( face.numfacets, 8 );
	// A Bezier surface stays within the hull of its control points, so it cannot rise above the
	// raised one at 128; the 1 is the bounds' margin.
	EXPECT_LE( face.maxs[2], 128 + 1 );
	EXPECT_EQ( face.mins[0], -449 ) << "the points' bounds grown by one unit";
}

TEST( CmPatch, ControlCountOfZeroLeavesTheFaceEmpty ) {
	std::vector<uint8_t> map = WriteMap( PatchMap() );
	SetInt( map, FieldOffset( map, LUMP_FACES, 0, 100 ), 0 );
	State cms;
	// The load itself must succeed: a drop error would propagate out of Load and fail the test.
	cms.Load( map );
	EXPECT_EQ( cms->faces[0].numfacets, 0 );
}

} // namespace
