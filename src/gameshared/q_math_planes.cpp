// Planes: type and sign bits, construction, comparison, snapping and the side a box is on.
#include "gameshared/q_math.h"

// Derives a plane's type and sign bits from its normal, builds planes out of three points and
// sorts boxes to their sides. BoxOnPlaneSide picks box corners by signbits alone, so after a
// normal changes the bits must be refreshed before the next box test. Bit j stands for a negative
// component j: (-1, 0, -2) gives 1 + 4 = 5, and zero counts as positive.
int SignbitsForPlane( const plane_t *plane ) {
	int bits = 0;
	for( int j = 0; j < 3; j++ ) {
		if( plane->normal[j] < 0 )
			bits |= 1 << j;
	}
	return bits;
}

// Only the positive axes get an axial type; (-1, 0, 0) comes back as PLANE_NONAXIAL.
int PlaneTypeForNormal( const vec3_t normal ) {
	if( normal[0] >= 1.0f )
		return PLANE_X;
	if( normal[1] >= 1.0f )
		return PLANE_Y;
	if( normal[2] >= 1.0f )
		return PLANE_Z;
	return PLANE_NONAXIAL;
}

// The tests for 1 and -1 are exact, so a nearly axial normal stays non-axial unless SnapVector has
// been run on it first. A negative axis gets its sign bit but keeps the non-axial type.
void CategorizePlane( plane_t *plane ) {
	plane->signbits = 0;
	plane->type = PLANE_NONAXIAL;
	for( int i = 0; i < 3; i++ ) {
		if( plane->normal[i] < 0 )
			plane->signbits |= 1 << i;
		if( plane->normal[i] == 1.0f ) {
			// An earlier component may already have set a bit: (-0.000001, 1, 0) sets bit 0 on the
			// first pass. It has to go together with the component that VectorClear wipes.
			plane->signbits = 0;
			VectorClear( plane->normal );
			plane->normal[i] = 1.0f;
			plane->type = (int16_t)i;
			return;
		}
		if( plane->normal[i] == -1.0f ) {
			plane->signbits = (int16_t)( 1 << i );
			VectorClear( plane->normal );
			plane->normal[i] = -1.0f;
			return;
		}
	}
}

// The normal is v2 x v1, so it points at a viewer who sees the points run clockwise: (0,0,0),
// (0,1,0), (1,0,0) give (0, 0, 1). Points on one line give a zero normal and dist 0. Type and
// signbits are not written here.
void PlaneFromPoints( const vec3_t verts[3], plane_t *plane ) {
	vec3_t v1, v2;
	VectorSubtract( verts[1], verts[0], v1 );
	VectorSubtract( verts[2], verts[0], v2 );
	CrossProduct( v2, v1, plane->normal );
	VectorNormalize( plane->normal );
	plane->dist = DotProduct( verts[0], plane->normal );
}

constexpr float PLANE_NORMAL_EPSILON = 0.00001f;
constexpr float PLANE_DIST_EPSILON = 0.01f;

bool ComparePlanes( const vec3_t p1normal, vec_t p1dist, const vec3_t p2normal, vec_t p2dist ) {
	return std::fabs( p1normal[0] - p2normal[0] ) < PLANE_NORMAL_EPSILON &&
		std::fabs( p1normal[1] - p2normal[1] ) < PLANE_NORMAL_EPSILON &&
		std::fabs( p1normal[2] - p2normal[2] ) < PLANE_NORMAL_EPSILON &&
		std::fabs( p1dist - p2dist ) < PLANE_DIST_EPSILON;
}

void SnapVector( vec3_t normal ) {
	for( int i = 0; i < 3; i++ ) {
		if( std::fabs( normal[i] - 1.0f ) < PLANE_NORMAL_EPSILON ) {
			VectorClear( normal );
			normal[i] = 1.0f;
			return;
		}
		if( std::fabs( normal[i] + 1.0f ) < PLANE_NORMAL_EPSILON ) {
			VectorClear( normal );
			normal[i] = -1.0f;
			return;
		}
	}
}

// A dist of 127.995 becomes 128, while 127.98 is kept.
void SnapPlane( vec3_t normal, vec_t *dist ) {
	SnapVector( normal );
	const float rounded = std::round( *dist );
	if( std::fabs( *dist - rounded ) < PLANE_DIST_EPSILON )
		*dist = rounded;
}

// Returns 1 for in front, 2 for behind, 3 for both. A box touching the plane counts as in front:
// with normal (0, 0, 1) and dist 10, z from 10 to 20 gives 1, but z from 0 to 10 gives 3.
int BoxOnPlaneSide( const vec3_t emins, const vec3_t emaxs, const plane_t *p ) {
	// the corner farthest along the normal and the one farthest against it
	const float *n = p->normal;
	float dist1, dist2;
	switch( p->signbits ) {
	case 0:
		// dist1 takes the maximum where the normal is positive and the minimum where it is
		// negative; dist2 does the reverse. Hence dist1 >= dist2 in each case.
		dist1 = n[0] * emaxs[0] + n[1] * emaxs[1] + n[2] * emaxs[2];
		dist2 = n[0] * emins[0] + n[1] * emins[1] + n[2] * emins[2];
		break;
	case 1:
		dist1 = n[0] * emins[0] + n[1] * emaxs[1] + n[2] * emaxs[2];
		dist2 = n[0] * emaxs[0] + n[1] * emins[1] + n[2] * emins[2];
		break;
	case 2:
		dist1 = n[0] * emaxs[0] + n[1] * emins[1] + n[2] * emaxs[2];
		dist2 = n[0] * emins[0] + n[1] * emaxs[1] + n[2] * emins[2];
		break;
	case 3:
		dist1 = n[0] * emins[0] + n[1] * emins[1] + n[2] * emaxs[2];
		dist2 = n[0] * emaxs[0] + n[1] * emaxs[1] + n[2] * emins[2];
		break;
	case 4:
		dist1 = n[0] * emaxs[0] + n[1] * emaxs[1] + n[2] * emins[2];
		dist2 = n[0] * emins[0] + n[1] * emins[1] + n[2] * emaxs[2];
		break;
	case 5:
		dist1 = n[0] * emins[0] + n[1] * emaxs[1] + n[2] * emins[2];
		dist2 = n[0] * emaxs[0] + n[1] * emins[1] + n[2] * emaxs[2];
		break;
	case 6:
		dist1 = n[0] * emaxs[0] + n[1] * emins[1] + n[2] * emins[2];
		dist2 = n[0] * emins[0] + n[1] * emaxs[1] + n[2] * emaxs[2];
		break;
	case 7:
		dist1 = n[0] * emins[0] + n[1] * emins[1] + n[2] * emins[2];
		dist2 = n[0] * emaxs[0] + n[1] * emaxs[1] + n[2] * emaxs[2];
		break;
	default:
		assert( !"BoxOnPlaneSide: bad signbits" );
		return 3;
	}

	int sides = 0;
	if( dist1 >= p->dist )
		sides = 1;
	if( dist2 < p->dist )
		sides |= 2;
	return sides;
}
