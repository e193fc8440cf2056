// The trace and point-contents tables of the test room, shared by the tests of every map family:
// where their data agree, all families must answer them the same way.
#pragma once

#include <cmath>

#include "cm_test_state.h"

namespace cmtest {

// The gap a trace leaves before the plane it hits. A point going from x -256 to -768 meets the
// wall at -512 after 256 of 512 units, so its fraction is (256 - 0.03125) / 512, about 0.49994.
constexpr float EPS = 1.0f / 32.0f;

// A vec3_t parameter decays to a pointer and takes no braced list, so literal points are passed as
// V and turned into arrays inside Trace.
struct V { float x, y, z; };

struct TraceCase {
	const char *what;
	V start, end, mins, maxs;
	int mask;
	float fraction;       // checked unless negative
	// Not always start + fraction * (end - start): at the walls facing -x and -y it lies a further
	// 0.1 out, which the fraction leaves uncounted.
	V endpos;
	V normal;             // checked when the fraction is below 1
	// Both set with fraction 0 means the trace never left solid; startsolid alone, with fraction
	// 1, means it began in solid and got out.
	int startsolid, allsolid;
	// Not only for hits: a trace that starts in solid reports the contents there even when its
	// fraction is 1.
	int contents;
};

// A null model traces against the world. mins and maxs are offsets from the moving point, so a box
// at s covers s + mins to s + maxs.
inline void Trace( cmodel_state_t *cms, trace_t *tr, const V &s, const V &e, const V &mins, const V &maxs, int mask,
	cmodel_t *model = nullptr, const vec3_t origin = nullptr, const vec3_t angles = nullptr ) {
	const vec3_t vs = { s.x, s.y, s.z }, ve = { e.x, e.y, e.z };
	const vec3_t vmins = { mins.x, mins.y, mins.z }, vmaxs = { maxs.x, maxs.y, maxs.z };
	CM_TransformedBoxTrace( cms, tr, vs, ve, vmins, vmaxs, model, mask, origin, angles );
}

inline void ExpectTrace( const trace_t &tr, const TraceCase &c ) {
	if( c.fraction >= 0 ) {
		EXPECT_NEAR( tr.fraction, c.fraction, 1e-4 );
	}
	// Over 512 units EPS shifts the fraction by only about 0.00006, less than the tolerance above,
	// so it is the end position that pins the exact gap.
	EXPECT_NEAR( tr.endpos[0], c.endpos.x, 1e-3 );
	EXPECT_NEAR( tr.endpos[1], c.endpos.y, 1e-3 );
	EXPECT_NEAR( tr.endpos[2], c.endpos.z, 1e-3 );
	// Decided by the trace's own result, not the table's. A miss or a start in solid has no side
	// to compare, and such cases leave normal empty.
	if( tr.fraction < 1 && !tr.startsolid ) {
		EXPECT_NEAR( tr.plane.normal[0], c.normal.x, 1e-5 );
		EXPECT_NEAR( tr.plane.normal[1], c.normal.y, 1e-5 );
		EXPECT_NEAR( tr.plane.normal[2], c.normal.z, 1e-5 );
	}
	EXPECT_EQ( tr.startsolid, c.startsolid );
	EXPECT_EQ( tr.allsolid, c.allsolid );
	EXPECT_EQ( tr.contents, c.contents );
}

// ZERO for both corners makes a point trace. The player box reaches 24 below its origin and 16 to
// each side, so it rests on the floor z 0 with its origin at 24 + EPS, and meets the north wall, y
// 256, with its origin near 240.
inline const V ZERO = { 0, 0, 0 }, PMINS = { -16, -16, -24 }, PMAXS = { 16, 16, 40 };

// The walls' solid faces: west x -512 (facing +x), east x 512 (facing -x), floor z 0.
inline const TraceCase worldCases[] = {
	{ "open air", { -256, 0, 64 }, { -128, 0, 64 }, ZERO, ZERO, MASK_SOLID, 1, { -128, 0, 64 }, {}, 0, 0, 0 },
	{ "point into the west wall stops 1/32 in front", { -256, 0, 64 }, { -768, 0, 64 }, ZERO, ZERO, MASK_SOLID,
		( 256 - EPS ) / 512, { -512 + EPS, 0, 64 }, { 1, 0, 0 }, 0, 0, CONTENTS_SOLID },
	{ "a wall facing -x also pushes 0.1 out", { 256, 0, 64 }, { 768, 0, 64 }, ZERO, ZERO, MASK_SOLID,
		( 256 - EPS ) / 512, { 512 - EPS - 0.1f, 0, 64 }, { -1, 0, 0 }, 0, 0, CONTENTS_SOLID },
	{ "player box falls onto the floor", { -256, 0, 64 }, { -256, 0, -64 }, PMINS, PMAXS, MASK_PLAYERSOLID,
		( 40 - EPS ) / 128, { -256, 0, 24 + EPS }, { 0, 0, 1 }, 0, 0, CONTENTS_SOLID },
	{ "player box into the north wall", { -256, 0, 64 }, { -256, 512, 64 }, PMINS, PMAXS, MASK_PLAYERSOLID,
		( 240 - EPS ) / 512, { -256, 240 - EPS - 0.1f, 64 }, { 0, -1, 0 }, 0, 0, CONTENTS_SOLID },
	{ "through the doorway: the area portal is not solid", { -256, 0, 64 }, { 256, 0, 64 }, ZERO, ZERO, MASK_SOLID,
		1, { 256, 0, 64 }, {}, 0, 0, 0 },
	{ "beside the doorway the divider stops it", { -256, 128, 64 }, { 256, 128, 64 }, ZERO, ZERO, MASK_SOLID,
		( 248 - EPS ) / 512, { -8 - EPS - 0.1f, 128, 64 }, { -1, 0, 0 }, 0, 0, CONTENTS_SOLID },
	{ "starts in the floor and leaves it", { -256, 0, -8 }, { -256, 0, 64 }, ZERO, ZERO, MASK_SOLID,
		1, { -256, 0, 64 }, {}, 1, 0, CONTENTS_SOLID },
	{ "moves only inside the floor", { -256, 0, -8 }, { -200, 0, -8 }, ZERO, ZERO, MASK_SOLID,
		0, { -256, 0, -8 }, {}, 1, 1, CONTENTS_SOLID },
	{ "position test inside the floor", { -256, 0, -8 }, { -256, 0, -8 }, ZERO, ZERO, MASK_SOLID,
		0, { -256, 0, -8 }, {}, 1, 1, CONTENTS_SOLID },
	{ "position test of a box sunk in the floor", { -256, 0, 20 }, { -256, 0, 20 }, PMINS, PMAXS, MASK_SOLID,
		0, { -256, 0, 20 }, {}, 1, 1, CONTENTS_SOLID },
	{ "position test in open space", { -256, 0, 64 }, { -256, 0, 64 }, PMINS, PMAXS, MASK_SOLID,
		1, { -256, 0, 64 }, {}, 0, 0, 0 },
	{ "a mask of 0 hits nothing", { -256, 0, 64 }, { -768, 0, 64 }, ZERO, ZERO, 0, 1, { -768, 0, 64 }, {}, 0, 0, 0 },
	{ "solid traces pass through water", { 192, 0, 100 }, { 192, 0, 10 }, ZERO, ZERO, MASK_SOLID,
		1, { 192, 0, 10 }, {}, 0, 0, 0 },
	{ "water traces stop on the surface", { 192, 0, 100 }, { 192, 0, 10 }, ZERO, ZERO, MASK_WATER,
		( 68 - EPS ) / 90, { 192, 0, 32 + EPS }, { 0, 0, 1 }, 0, 0, CONTENTS_WATER },
};

// Whether a family's data hold a case: the version-29 family has no area portals, and its
// hulls put a point on a plane in front of it.
enum : int { FAMILY_MAIN = 1, FAMILY_Q2 = 2, FAMILY_Q1 = 4, FAMILY_ALL = 7, FAMILY_BRUSHES = 3 };

// families is a mask of the FAMILY_ bits whose data hold the case: 3 is 1 | 2, the two with
// brushes, and 7 adds the version-29 family's 4.
struct PointCase {
	const char *what;
	vec3_t p;
	int contents;
	int families;
};

// A point exactly on a brush's side belongs to the brush, hence solid at z 0. The doorway reports
// its area portal here although a MASK_SOLID trace passes through it.
inline const PointCase pointCases[] = {
	{ "open air", { -256, 0, 64 }, 0, FAMILY_ALL },
	{ "in the floor", { -256, 0, -8 }, CONTENTS_SOLID, FAMILY_ALL },
	{ "on the floor's top plane counts as inside", { -256, 0, 0 }, CONTENTS_SOLID, FAMILY_BRUSHES },
	{ "in the pool", { 192, 0, 16 }, CONTENTS_WATER, FAMILY_ALL },
	{ "in the doorway", { 0, 0, 64 }, CONTENTS_AREAPORTAL, FAMILY_BRUSHES },
};

} // namespace cmtest
