// Globals and per-vector helpers: direction bytes, normalising, frames, projections and bounds.
#include <algorithm>

#include "gameshared/q_math.h"

// Supplies shared constants and the vector arithmetic behind directions, frames, projections and
// bounds. Directions can be packed as an index into bytedirs, which ByteToDir reverses, or as two
// angle bytes. The frame and projection helpers build on one another: PerpendicularVector projects
// an axis with ProjectPointOntoPlane, and RotatePointAroundVector works in the frame from
// MakeNormalVectors. They do not normalise the directions they are given, so callers pass unit
// vectors. Bounds are gathered by calling ClearBounds once and then AddPointToBounds for each
// point.
const vec3_t vec3_origin = { 0, 0, 0 };
const mat3_t axis_identity = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
const quat_t quat_identity = { 0, 0, 0, 1 };

// The vertices of an icosahedron with each edge cut in four, pushed out onto the unit sphere.
const vec3_t bytedirs[NUMVERTEXNORMALS] = {
	{ -0.525731, 0.000000, 0.850651 }, { -0.442863, 0.238856, 0.864188 }, { 0.295242, 0.000000, 0.955423 },
	{ -0.295242, 0.000000, 0.955423 }, { -0.162460, -0.262866, 0.951057 }, { 0.000000, 0.000000, 1.000000 },
	{ 0.162460, -0.262866, 0.951057 }, { 0.162460, 0.262866, 0.951057 }, { -0.162460, 0.262866, 0.951057 },
	{ -0.442863, -0.238856, 0.864188 }, { 0.442863, -0.238856, 0.864188 }, { 0.442863, 0.238856, 0.864188 },
	{ 0.000000, -0.525731, 0.850651 }, { 0.525731, 0.000000, 0.850651 }, { 0.000000, 0.525731, 0.850651 },
	{ -0.309017, -0.500000, 0.809017 }, { 0.309017, -0.500000, 0.809017 }, { 0.309017, 0.500000, 0.809017 },
	{ -0.309017, 0.500000, 0.809017 }, { -0.681718, -0.147621, 0.716567 }, { 0.681718, -0.147621, 0.716567 },
	{ 0.681718, 0.147621, 0.716567 }, { -0.681718, 0.147621, 0.716567 }, { -0.587785, -0.425325, 0.688191 },
	{ 0.587785, -0.425325, 0.688191 }, { 0.587785, 0.425325, 0.688191 }, { -0.587785, 0.425325, 0.688191 },
	{ -0.147621, -0.716567, 0.681718 }, { 0.147621, -0.716567, 0.681718 }, { 0.147621, 0.716567, 0.681718 },
	{ -0.147621, 0.716567, 0.681718 }, { -0.425325, -0.688191, 0.587785 }, { 0.425325, -0.688191, 0.587785 },
	{ 0.425325, 0.688191, 0.587785 }, { -0.425325, 0.688191, 0.587785 }, { 0.000000, -0.850651, 0.525731 },
	{ 0.850651, 0.000000, 0.525731 }, { 0.000000, 0.850651, 0.525731 }, { -0.850651, 0.000000, 0.525731 },
	{ -0.809017, -0.309017, 0.500000 }, { 0.809017, -0.309017, 0.500000 }, { 0.809017, 0.309017, 0.500000 },
	{ -0.809017, 0.309017, 0.500000 }, { -0.238856, -0.864188, 0.442863 }, { 0.238856, -0.864188, 0.442863 },
	{ 0.238856, 0.864188, 0.442863 }, { -0.238856, 0.864188, 0.442863 }, { -0.688191, -0.587785, 0.425325 },
	{ 0.688191, -0.587785, 0.425325 }, { 0.688191, 0.587785, 0.425325 }, { -0.688191, 0.587785, 0.425325 },
	{ -0.500000, -0.809017, 0.309017 }, { 0.500000, -0.809017, 0.309017 }, { 0.500000, 0.809017, 0.309017 },
	{ -0.500000, 0.809017, 0.309017 }, { 0.000000, -0.955423, 0.295242 }, { 0.000000, 0.955423, 0.295242 },
	{ -0.951057, -0.162460, 0.262866 }, { 0.951057, -0.162460, 0.262866 }, { 0.951057, 0.162460, 0.262866 },
	{ -0.951057, 0.162460, 0.262866 }, { -0.864188, -0.442863, 0.238856 }, { 0.864188, -0.442863, 0.238856 },
	{ 0.864188, 0.442863, 0.238856 }, { -0.864188, 0.442863, 0.238856 }, { -0.262866, -0.951057, 0.162460 },
	{ 0.262866, -0.951057, 0.162460 }, { 0.262866, 0.951057, 0.162460 }, { -0.262866, 0.951057, 0.162460 },
	{ -0.716567, -0.681718, 0.147621 }, { 0.716567, -0.681718, 0.147621 }, { 0.716567, 0.681718, 0.147621 },
	{ -0.716567, 0.681718, 0.147621 }, { -0.955423, -0.295242, 0.000000 }, { -0.850651, -0.525731, 0.000000 },
	{ -0.525731, -0.850651, 0.000000 }, { 0.000000, -1.000000, 0.000000 }, { 0.525731, -0.850651, 0.000000 },
	{ 0.850651, -0.525731, 0.000000 }, { 0.955423, -0.295242, 0.000000 }, { 1.000000, 0.000000, 0.000000 },
	{ 0.955423, 0.295242, 0.000000 }, { 0.850651, 0.525731, 0.000000 }, { 0.525731, 0.850651, 0.000000 },
	{ 0.000000, 1.000000, 0.000000 }, { -0.525731, 0.850651, 0.000000 }, { -0.850651, 0.525731, 0.000000 },
	{ -0.955423, 0.295242, 0.000000 }, { -1.000000, 0.000000, 0.000000 }, { -0.716567, -0.681718, -0.147621 },
	{ 0.716567, -0.681718, -0.147621 }, { 0.716567, 0.681718, -0.147621 }, { -0.716567, 0.681718, -0.147621 },
	{ -0.262866, -0.951057, -0.162460 }, { 0.262866, -0.951057, -0.162460 }, { 0.262866, 0.951057, -0.162460 },
	{ -0.262866, 0.951057, -0.162460 }, { -0.864188, -0.442863, -0.238856 }, { 0.864188, -0.442863, -0.238856 },
	{ 0.864188, 0.442863, -0.238856 }, { -0.864188, 0.442863, -0.238856 }, { -0.951057, -0.162460, -0.262866 },
	{ 0.951057, -0.162460, -0.262866 }, { 0.951057, 0.162460, -0.262866 }, { -0.951057, 0.162460, -0.262866 },
	{ 0.000000, -0.955423, -0.295242 }, { 0.000000, 0.955423, -0.295242 }, { -0.500000, -0.809017, -0.309017 },
	{ 0.500000, -0.809017, -0.309017 }, { 0.500000, 0.809017, -0.309017 }, { -0.500000, 0.809017, -0.309017 },
	{ 0.688191, -0.587785, -0.425325 }, { 0.688191, 0.587785, -0.425325 }, { -0.688191, 0.587785, -0.425325 },
	{ -0.238856, -0.864188, -0.442863 }, { 0.238856, -0.864188, -0.442863 }, { 0.238856, 0.864188, -0.442863 },
	{ -0.238856, 0.864188, -0.442863 }, { -0.809017, -0.309017, -0.500000 }, { 0.809017, -0.309017, -0.500000 },
	{ 0.809017, 0.309017, -0.500000 }, { -0.809017, 0.309017, -0.500000 }, { 0.000000, -0.850651, -0.525731 },
	{ 0.850651, 0.000000, -0.525731 }, { 0.000000, 0.850651, -0.525731 }, { -0.850651, 0.000000, -0.525731 },
	{ -0.425325, -0.688191, -0.587785 }, { 0.425325, -0.688191, -0.587785 }, { 0.425325, 0.688191, -0.587785 },
	{ -0.425325, 0.688191, -0.587785 }, { -0.147621, -0.716567, -0.681718 }, { 0.147621, -0.716567, -0.681718 },
	{ 0.147621, 0.716567, -0.681718 }, { -0.147621, 0.716567, -0.681718 }, { -0.587785, -0.425325, -0.688191 },
	{ 0.587785, -0.425325, -0.688191 }, { 0.587785, 0.425325, -0.688191 }, { -0.587785, 0.425325, -0.688191 },
	{ -0.681718, -0.147621, -0.716567 }, { 0.681718, -0.147621, -0.716567 }, { 0.681718, 0.147621, -0.716567 },
	{ -0.681718, 0.147621, -0.716567 }, { -0.309017, -0.500000, -0.809017 }, { 0.309017, -0.500000, -0.809017 },
	{ 0.309017, 0.500000, -0.809017 }, { -0.309017, 0.500000, -0.809017 }, { 0.000000, -0.525731, -0.850651 },
	{ 0.525731, 0.000000, -0.850651 }, { 0.000000, 0.525731, -0.850651 }, { -0.525731, 0.000000, -0.850651 },
	{ -0.442863, -0.238856, -0.864188 }, { 0.442863, -0.238856, -0.864188 }, { 0.442863, 0.238856, -0.864188 },
	{ -0.442863, 0.238856, -0.864188 }, { -0.162460, -0.262866, -0.951057 }, { 0.162460, -0.262866, -0.951057 },
	{ 0.162460, 0.262866, -0.951057 }, { -0.162460, 0.262866, -0.951057 }, { 0.295242, 0.000000, -0.955423 },
	{ -0.295242, 0.000000, -0.955423 }, { 0.000000, 0.000000, -1.000000 }, { -0.688191, -0.587785, -0.425325 },
};

// Picks the table entry with the largest dot product. The input need not be unit length, since
// scaling it scales every dot product alike. Null and zero vectors return NUMVERTEXNORMALS, one
// past the last index, which ByteToDir turns back into a zero vector.
int DirToByte( const vec_t *dir ) {
	if( !dir || ( dir[0] == 0 && dir[1] == 0 && dir[2] == 0 ) )
		return NUMVERTEXNORMALS;

	// The early exit holds only for unit input. (0, 0, 2) has a dot product of 1 with an entry
	// whose z is 0.5, although (0, 0, 1) is the nearest one.
	const bool normalized = DotProduct( dir, dir ) == 1;
	float bestd = 0;
	int best = 0;
	for( int i = 0; i < NUMVERTEXNORMALS; i++ ) {
		const float d = DotProduct( dir, bytedirs[i] );
		if( d == 1 && normalized )
			return i;
		// The strict comparison keeps the lowest index on a tie.
		if( d > bestd ) {
			bestd = d;
			best = i;
		}
	}
	return best;
}

// An index out of range yields a zero vector, not a unit one, so code that uses the result has to
// cope with having no direction.
void ByteToDir( int b, vec3_t dir ) {
	if( b < 0 || b >= NUMVERTEXNORMALS ) {
		VectorClear( dir );
		return;
	}
	VectorCopy( bytedirs[b], dir );
}

// An angle of [-2 pi, 2 pi] as a wrapped byte, through an integer: a float out of a byte's
// range may not be converted to one directly.
static uint8_t Q_AngleToByte( double radians ) {
	// acos returns NaN when rounding leaves a z slightly above 1, and converting NaN to an int is
	// undefined.
	if( !std::isfinite( radians ) )
		return 0;
	// A full turn is 255 steps and the cast truncates towards zero: pi/2 is 63.75 and becomes 63.
	// A negative angle wraps through the mask: -pi/2 becomes -63, stored as 193.
	const int steps = (int)( radians * 255.0 / ( 2.0 * M_PI ) );
	return (uint8_t)( (unsigned)steps & 255 );
}

// Byte 0 is the angle down from +z and byte 1 the heading around z, so (1, 0, 0) becomes 63, 0.
// The normal must be unit length for acos to give the angle.
void NormToLatLong( const vec3_t normal, uint8_t latlong[2] ) {
	// On the z axis there is no heading to measure, so the two poles get fixed codes.
	if( normal[0] == 0 && normal[1] == 0 ) {
		latlong[0] = normal[2] > 0 ? 0 : 128;
		latlong[1] = 0;
		return;
	}
	latlong[0] = Q_AngleToByte( std::acos( (double)normal[2] ) );
	latlong[1] = Q_AngleToByte( std::atan2( (double)normal[1], (double)normal[0] ) );
}

// Returns the length from before the scaling, which lets callers get distance and direction in one
// call. A zero vector stays zero and returns 0.
vec_t VectorNormalize( vec3_t v ) {
	return VectorNormalize2( v, v );
}

// The length is taken before out is written, so out may be v itself, as VectorNormalize relies on.
vec_t VectorNormalize2( const vec3_t v, vec3_t out ) {
	const float length = std::sqrt( DotProduct( v, v ) );
	if( length ) {
		const float ilength = 1.0f / length;
		VectorScale( v, ilength, out );
	} else {
		VectorClear( out );
	}
	return length;
}

vec_t Vector4Normalize( vec4_t v ) {
	const float length = std::sqrt( DotProduct4( v, v ) );
	if( length ) {
		const float ilength = 1.0f / length;
		Vector4Scale( v, ilength, v );
	}
	return length;
}

// Approximates 1 / sqrt( number ) for a number that is not negative. Read as an integer, a float's
// bits roughly follow its logarithm, so halving and subtracting them gives a first guess at the
// power -1/2. Zero returns 0 instead of a huge value, which keeps a zero vector zero in
// VectorNormalizeFast.
float Q_RSqrt( float number ) {
	if( number == 0.0f )
		return 0.0f;
	uint32_t i;
	// memcpy moves the bits without breaking the aliasing rules, as a pointer cast would.
	std::memcpy( &i, &number, sizeof( i ) );
	i = 0x5f3759dfu - ( i >> 1 );
	float y;
	std::memcpy( &y, &i, sizeof( y ) );
	// One Newton step sharpens the guess to within about 0.2 percent. An exact guess is left
	// alone: for 4 and y = 0.5 the factor is 1.5 - 4 * 0.5 * 0.25 = 1.
	return y * ( 1.5f - ( number * 0.5f * y * y ) );
}

// The result is only about unit length, because Q_RSqrt is approximate. Use VectorNormalize where
// the length must be accurate or is needed afterwards.
vec_t *VectorNormalizeFast( vec3_t v ) {
	const float ilength = Q_RSqrt( DotProduct( v, v ) );
	VectorScale( v, ilength, v );
	return v;
}

// Scales an over-bright colour by its largest component, which keeps the ratios between channels,
// and returns the factor used: (2, 1, 0.5) becomes (1, 0.5, 0.25) and returns 0.5. Darker colours
// are copied unchanged and return 1.
vec_t ColorNormalize( const vec_t *in, vec_t *out ) {
	float f = std::max( std::max( in[0], in[1] ), in[2] );
	if( f > 1.0f ) {
		f = 1.0f / f;
		VectorScale( in, f, out );
		return f;
	}
	VectorCopy( in, out );
	return 1.0f;
}

void _VectorMA( const vec3_t veca, float scale, const vec3_t vecb, vec3_t vecc ) {
	VectorMA( veca, scale, vecb, vecc );
}

vec_t _DotProduct( const vec3_t v1, const vec3_t v2 ) {
	return DotProduct( v1, v2 );
}

void _VectorSubtract( const vec3_t veca, const vec3_t vecb, vec3_t out ) {
	VectorSubtract( veca, vecb, out );
}

void _VectorAdd( const vec3_t veca, const vec3_t vecb, vec3_t out ) {
	VectorAdd( veca, vecb, out );
}

void _VectorCopy( const vec3_t in, vec3_t out ) {
	VectorCopy( in, out );
}

// Builds two side vectors for a unit forward: (1, 0, 0) gives right (0, -1, 0) and up (0, 0, 1).
void MakeNormalVectors( const vec3_t forward, vec3_t right, vec3_t up ) {
	// a first guess across forward; its part along forward is taken out below
	VectorSet( right, forward[2], -forward[0], forward[1] );
	// Subtracting d times forward removes exactly the part along it only when forward has length
	// 1.
	const float d = DotProduct( right, forward );
	VectorMA( right, -d, forward, right );
	VectorNormalize( right );
	CrossProduct( right, forward, up );
}

// The plane passes through the origin and normal is to be a unit vector: (1, 2, 3) with normal (0,
// 0, 1) lands on (1, 2, 0). A zero normal would divide by zero.
void ProjectPointOntoPlane( vec3_t dst, const vec3_t p, const vec3_t normal ) {
	const float inv_denom = 1.0f / DotProduct( normal, normal );
	const float d = DotProduct( normal, p ) * inv_denom;
	vec3_t n;
	VectorScale( normal, inv_denom, n );
	VectorMA( p, -d, n, dst );
}

// Projects the coordinate axis least aligned with src onto the plane across it. The smallest
// component of a unit vector is at most about 0.577, so the projection keeps enough length to be
// normalised. For (0, 0, 1) the x axis wins, as ties go to the first.
void PerpendicularVector( vec3_t dst, const vec3_t src ) {
	int pos = 0;
	float minelem = 1.0f;
	for( int i = 0; i < 3; i++ ) {
		if( std::fabs( src[i] ) < minelem ) {
			pos = i;
			minelem = std::fabs( src[i] );
		}
	}
	vec3_t tempvec = { 0, 0, 0 };
	tempvec[pos] = 1.0f;
	ProjectPointOntoPlane( dst, tempvec, src );
	VectorNormalize( dst );
}

// vDir must be unit length, since the dot product is used directly as the distance along it. The
// result is not limited to any segment and may lie behind vStart.
void ProjectPointOntoVector( const vec3_t point, const vec3_t vStart, const vec3_t vDir, vec3_t vProj ) {
	vec3_t pVec;
	VectorSubtract( point, vStart, pVec );
	VectorMA( vStart, DotProduct( pVec, vDir ), vDir, vProj );
}

// Treats lp1 to lp2 as a segment, with dir its unit direction. From (0,0,0) to (10,0,0), the point
// (3, 4, 0) projects inside and gives 16; (13, 4, 0) projects past the end and gives 3 * 3 + 4 * 4
// = 25. The result is squared, so compare it with a squared distance.
float DistanceFromLineSquared( const vec3_t p, const vec3_t lp1, const vec3_t lp2, const vec3_t dir ) {
	vec3_t proj, t;
	ProjectPointOntoVector( p, lp1, dir, proj );
	// j outlives the loop: 3 means the projection is within both ends on all axes, and a smaller
	// value names the axis on which the ends are then compared.
	int j;
	for( j = 0; j < 3; j++ ) {
		if( ( proj[j] > lp1[j] && proj[j] > lp2[j] ) || ( proj[j] < lp1[j] && proj[j] < lp2[j] ) )
			break;
	}
	if( j < 3 ) {
		// the projection lies outside the segment: measure to the nearer end
		if( std::fabs( proj[j] - lp1[j] ) < std::fabs( proj[j] - lp2[j] ) )
			VectorSubtract( p, lp1, t );
		else
			VectorSubtract( p, lp2, t );
		return DotProduct( t, t );
	}
	VectorSubtract( p, proj, t );
	return DotProduct( t, t );
}

// Splits point into parts along vr, vup and dir, turns the first two and leaves the part along dir
// alone. dir must be unit length. A positive angle turns counter-clockwise when dir points at the
// viewer: (1, 0, 0) about (0, 0, 1) by 90 degrees gives (0, 1, 0).
void RotatePointAroundVector( vec3_t dst, const vec3_t dir, const vec3_t point, float degrees ) {
	vec3_t vr, vup;
	MakeNormalVectors( dir, vr, vup );

	// (vup, vr, dir) is right-handed: a turn by the angle takes vup towards vr
	const double rad = DEG2RAD( degrees );
	const float c = (float)std::cos( rad ), s = (float)std::sin( rad );
	// All three parts are read before dst is written, so dst may be the same vector as point.
	const float a = DotProduct( point, vr ), b = DotProduct( point, vup ), f = DotProduct( point, dir );
	const float na = b * s + a * c;
	const float nb = b * c - a * s;
	for( int i = 0; i < 3; i++ )
		dst[i] = na * vr[i] + nb * vup[i] + f * dir[i];
}

// Fills the rows with forward, a horizontal vector across it and their cross product. For (1, 0,
// 0) the second row is (0, -1, 0) and the third (0, 0, -1). A unit forward makes the third row
// unit length without normalising.
void NormalVectorToAxis( const vec3_t forward, mat3_t axis ) {
	VectorCopy( forward, &axis[0] );
	if( forward[0] || forward[1] ) {
		VectorSet( &axis[3], forward[1], -forward[0], 0 );
		VectorNormalize( &axis[3] );
		CrossProduct( &axis[0], &axis[3], &axis[6] );
	} else {
		// With a vertical forward the vector (y, -x, 0) would be zero, so fixed horizontal axes
		// are used.
		VectorSet( &axis[3], 1, 0, 0 );
		VectorSet( &axis[6], 0, 1, 0 );
	}
}

// Starts the box inside out, so that the first point added replaces both limits. If no point
// follows, mins stays above maxs.
void ClearBounds( vec3_t mins, vec3_t maxs ) {
	mins[0] = mins[1] = mins[2] = BOUNDS_CLEAR;
	maxs[0] = maxs[1] = maxs[2] = -BOUNDS_CLEAR;
}

void AddPointToBounds( const vec3_t v, vec3_t mins, vec3_t maxs ) {
	for( int i = 0; i < 3; i++ ) {
		// Two separate tests, not an else: the first point after ClearBounds has to set both mins
		// and maxs.
		if( v[i] < mins[i] )
			mins[i] = v[i];
		if( v[i] > maxs[i] )
			maxs[i] = v[i];
	}
}

// Boxes that merely touch count as intersecting, such as 0 to 8 and 8 to 16 on one axis.
bool BoundsIntersect( const vec3_t mins1, const vec3_t maxs1, const vec3_t mins2, const vec3_t maxs2 ) {
	return mins1[0] <= maxs2[0] && mins1[1] <= maxs2[1] && mins1[2] <= maxs2[2] &&
		maxs1[0] >= mins2[0] && maxs1[1] >= mins2[1] && maxs1[2] >= mins2[2];
}

// Sums the squared distance from the centre to the box, where an axis on which the centre lies
// within the box adds nothing. For a box from 0 to 10 on each axis and a centre of (13, 14, 5),
// that is 9 + 16 = 25, so a radius of 5 just touches and returns true.
bool BoundsAndSphereIntersect( const vec3_t mins, const vec3_t maxs, const vec3_t centre, float radius ) {
	float dmin = 0;
	for( int i = 0; i < 3; i++ ) {
		if( centre[i] < mins[i] )
			dmin += ( centre[i] - mins[i] ) * ( centre[i] - mins[i] );
		else if( centre[i] > maxs[i] )
			dmin += ( centre[i] - maxs[i] ) * ( centre[i] - maxs[i] );
	}
	return dmin <= radius * radius;
}

// The radius is measured from the origin, not from the middle of the box, so it covers the box
// under any rotation about its origin. (-16, -16, -24) to (16, 16, 32) uses the corner (16, 16,
// 32), about 39.2.
float RadiusFromBounds( const vec3_t mins, const vec3_t maxs ) {
	vec3_t corner;
	for( int i = 0; i < 3; i++ )
		corner[i] = std::max( std::fabs( mins[i] ), std::fabs( maxs[i] ) );
	return VectorLength( corner );
}

// Points 0 and 1 are the opposite corners lo and hi; the other six follow in no binary order, so
// code that picks corners by index depends on this exact layout.
void BuildBoxPoints( vec3_t p[8], const vec3_t org, const vec3_t mins, const vec3_t maxs ) {
	vec3_t lo, hi;
	VectorAdd( org, mins, lo );
	VectorAdd( org, maxs, hi );
	VectorCopy( lo, p[0] );
	VectorCopy( hi, p[1] );
	VectorSet( p[2], lo[0], lo[1], hi[2] );
	VectorSet( p[3], lo[0], hi[1], lo[2] );
	VectorSet( p[4], lo[0], hi[1], hi[2] );
	VectorSet( p[5], hi[0], hi[1], lo[2] );
	VectorSet( p[6], hi[0], lo[1], hi[2] );
	VectorSet( p[7], hi[0], lo[1], lo[2] );
}
