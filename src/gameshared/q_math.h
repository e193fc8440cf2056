// Vector, angle, plane, bounds, matrix, quaternion and dual-quaternion maths, and sound gain.
// Shared by the engine and the game module: single precision, degrees, x forward, y left, z up.
#pragma once

#include <cmath>

#include "gameshared/q_shared.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

// Degrees to radians and back, in double precision.
#define DEG2RAD( a ) ( ( a ) * ( M_PI / 180.0 ) )
#define RAD2DEG( a ) ( ( a ) * ( 180.0 / M_PI ) )

// The deliverable's fatal exit: the engine's platform layer, or the game module's own.
[[noreturn]] void Sys_Error( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );

// Indices of Euler angles: pitch (positive looks down), yaw (counter-clockwise about +z), roll.
constexpr int PITCH = 0;
constexpr int YAW = 1;
constexpr int ROLL = 2;

typedef vec_t mat3_t[9];     // three rows, each an axis: forward, left, up
typedef vec_t quat_t[4];     // x, y, z, w (scalar last)
typedef vec_t dualquat_t[8]; // real part (rotation), then dual part

// normal · p = dist holds for the points p of the plane.
struct plane_t {
	vec3_t normal;
	float dist;
	int16_t type;     // PLANE_X, PLANE_Y, PLANE_Z for +x, +y, +z normals, else PLANE_NONAXIAL
	int16_t signbits; // bit i set when normal[i] < 0
};

constexpr int PLANE_X = 0;
constexpr int PLANE_Y = 1;
constexpr int PLANE_Z = 2;
constexpr int PLANE_NONAXIAL = 3;

// Directions travel as an index into bytedirs; NUMVERTEXNORMALS stands for no direction.
constexpr int NUMVERTEXNORMALS = 162;
extern const vec3_t bytedirs[NUMVERTEXNORMALS];

extern const vec3_t vec3_origin;
extern const mat3_t axis_identity;
extern const quat_t quat_identity;

// Cleared bounds: the first added point sets both corners.
constexpr float BOUNDS_CLEAR = 99999.0f;

// The range of fields of view CalcFov accepts; callers clamp settings into it.
constexpr float FOV_MIN = 1.0f;
constexpr float FOV_MAX = 179.0f;

// Basic vector operations. Templates rather than macros so that each argument is evaluated
// once; they take any indexable 3- or 4-component operand (arrays of any element type, pointers).
template<typename A, typename B>
inline auto DotProduct( const A &a, const B &b ) -> decltype( a[0] * b[0] ) {
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
template<typename A, typename B, typename C>
inline void VectorSubtract( const A &a, const B &b, C &&c ) {
	c[0] = a[0] - b[0]; c[1] = a[1] - b[1]; c[2] = a[2] - b[2];
}
template<typename A, typename B, typename C>
inline void VectorAdd( const A &a, const B &b, C &&c ) {
	c[0] = a[0] + b[0]; c[1] = a[1] + b[1]; c[2] = a[2] + b[2];
}
template<typename A, typename B>
inline void VectorCopy( const A &a, B &&b ) {
	b[0] = a[0]; b[1] = a[1]; b[2] = a[2];
}
template<typename A>
inline void VectorClear( A &&a ) {
	a[0] = a[1] = a[2] = 0;
}
template<typename A, typename B>
inline void VectorNegate( const A &a, B &&b ) {
	b[0] = -a[0]; b[1] = -a[1]; b[2] = -a[2];
}
template<typename A>
inline void VectorInverse( A &&a ) {
	a[0] = -a[0]; a[1] = -a[1]; a[2] = -a[2];
}
template<typename A, typename X, typename Y, typename Z>
inline void VectorSet( A &&v, X x, Y y, Z z ) {
	v[0] = x; v[1] = y; v[2] = z;
}
template<typename A, typename S, typename B>
inline void VectorScale( const A &in, S scale, B &&out ) {
	out[0] = in[0] * scale; out[1] = in[1] * scale; out[2] = in[2] * scale;
}
// out = a + scale x b
template<typename A, typename S, typename B, typename C>
inline void VectorMA( const A &a, S scale, const B &b, C &&out ) {
	out[0] = a[0] + scale * b[0]; out[1] = a[1] + scale * b[1]; out[2] = a[2] + scale * b[2];
}
template<typename A, typename B, typename C>
inline void CrossProduct( const A &a, const B &b, C &&c ) {
	c[0] = a[1] * b[2] - a[2] * b[1];
	c[1] = a[2] * b[0] - a[0] * b[2];
	c[2] = a[0] * b[1] - a[1] * b[0];
}
template<typename A, typename B>
inline bool VectorCompare( const A &a, const B &b ) {
	return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
// out = a + frac x (b - a)
template<typename A, typename F, typename B, typename C>
inline void VectorLerp( const A &a, F frac, const B &b, C &&out ) {
	out[0] = a[0] + frac * ( b[0] - a[0] );
	out[1] = a[1] + frac * ( b[1] - a[1] );
	out[2] = a[2] + frac * ( b[2] - a[2] );
}
template<typename A, typename B, typename C>
inline void VectorAvg( const A &a, const B &b, C &&c ) {
	c[0] = ( a[0] + b[0] ) * 0.5f; c[1] = ( a[1] + b[1] ) * 0.5f; c[2] = ( a[2] + b[2] ) * 0.5f;
}
inline vec_t VectorLengthSquared( const vec_t *v ) { return DotProduct( v, v ); }
inline vec_t VectorLength( const vec_t *v ) { return std::sqrt( DotProduct( v, v ) ); }
inline vec_t DistanceSquared( const vec_t *a, const vec_t *b ) {
	vec3_t d;
	VectorSubtract( a, b, d );
	return DotProduct( d, d );
}
inline vec_t Distance( const vec_t *a, const vec_t *b ) { return std::sqrt( DistanceSquared( a, b ) ); }

template<typename A, typename B>
inline void Vector4Copy( const A &a, B &&b ) {
	b[0] = a[0]; b[1] = a[1]; b[2] = a[2]; b[3] = a[3];
}
template<typename A, typename X, typename Y, typename Z, typename W>
inline void Vector4Set( A &&v, X x, Y y, Z z, W w ) {
	v[0] = x; v[1] = y; v[2] = z; v[3] = w;
}
template<typename A, typename S, typename B>
inline void Vector4Scale( const A &in, S scale, B &&out ) {
	out[0] = in[0] * scale; out[1] = in[1] * scale; out[2] = in[2] * scale; out[3] = in[3] * scale;
}
template<typename A, typename B>
inline auto DotProduct4( const A &a, const B &b ) -> decltype( a[0] * b[0] ) {
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}
template<typename A, typename B>
inline void Vector2Copy( const A &a, B &&b ) {
	b[0] = a[0]; b[1] = a[1];
}
template<typename A, typename X, typename Y>
inline void Vector2Set( A &&v, X x, Y y ) {
	v[0] = x; v[1] = y;
}

// Function forms of the basic operations, for callers that need an address.
void _VectorMA( const vec3_t veca, float scale, const vec3_t vecb, vec3_t vecc );
vec_t _DotProduct( const vec3_t v1, const vec3_t v2 );
void _VectorSubtract( const vec3_t veca, const vec3_t vecb, vec3_t out );
void _VectorAdd( const vec3_t veca, const vec3_t vecb, vec3_t out );
void _VectorCopy( const vec3_t in, vec3_t out );

// Direction bytes.
int DirToByte( const vec_t *dir );
void ByteToDir( int b, vec3_t dir );
void NormToLatLong( const vec3_t normal, uint8_t latlong[2] );

// Normalising.
vec_t VectorNormalize( vec3_t v );
vec_t VectorNormalize2( const vec3_t v, vec3_t out );
vec_t Vector4Normalize( vec4_t v );
vec_t *VectorNormalizeFast( vec3_t v );
float Q_RSqrt( float number );
// Returns the scale applied (1 when no component exceeds 1).
vec_t ColorNormalize( const vec_t *in, vec_t *out );

// Frames and projections.
void MakeNormalVectors( const vec3_t forward, vec3_t right, vec3_t up );
void PerpendicularVector( vec3_t dst, const vec3_t src );
void ProjectPointOntoPlane( vec3_t dst, const vec3_t p, const vec3_t normal );
void ProjectPointOntoVector( const vec3_t point, const vec3_t vStart, const vec3_t vDir, vec3_t vProj );
float DistanceFromLineSquared( const vec3_t p, const vec3_t lp1, const vec3_t lp2, const vec3_t dir );
void RotatePointAroundVector( vec3_t dst, const vec3_t dir, const vec3_t point, float degrees );
void NormalVectorToAxis( const vec3_t forward, mat3_t axis );

// Angles and fields of view.
void AngleVectors( const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up );
void AnglesToAxis( const vec3_t angles, mat3_t axis );
void VecToAngles( const vec3_t vec, vec3_t angles );
float anglemod( float a );
float AngleNormalize360( float angle );
float AngleNormalize180( float angle );
float AngleDelta( float angle1, float angle2 );
float AngleSubtract( float a1, float a2 );
void AnglesSubtract( const vec3_t v1, const vec3_t v2, vec3_t v3 );
float LerpAngle( float from, float to, float frac );
// Fatal for a fov outside [FOV_MIN, FOV_MAX]: a programming error, settings are clamped first.
float CalcFov( float fov, float size, float otherSize );
void AdjustFov( float *fov_x, float *fov_y, int width, int height, bool lock );

// Planes.
int SignbitsForPlane( const plane_t *plane );
int PlaneTypeForNormal( const vec3_t normal );
void CategorizePlane( plane_t *plane );
void PlaneFromPoints( const vec3_t verts[3], plane_t *plane );
bool ComparePlanes( const vec3_t p1normal, vec_t p1dist, const vec3_t p2normal, vec_t p2dist );
void SnapVector( vec3_t normal );
void SnapPlane( vec3_t normal, vec_t *dist );
// 1 in front, 2 behind, 3 across.
int BoxOnPlaneSide( const vec3_t emins, const vec3_t emaxs, const plane_t *plane );

// Bounds.
void ClearBounds( vec3_t mins, vec3_t maxs );
void AddPointToBounds( const vec3_t v, vec3_t mins, vec3_t maxs );
bool BoundsIntersect( const vec3_t mins1, const vec3_t maxs1, const vec3_t mins2, const vec3_t maxs2 );
bool BoundsAndSphereIntersect( const vec3_t mins, const vec3_t maxs, const vec3_t centre, float radius );
float RadiusFromBounds( const vec3_t mins, const vec3_t maxs );
void BuildBoxPoints( vec3_t p[8], const vec3_t org, const vec3_t mins, const vec3_t maxs );

// Integers. The seed of Q_rand is the caller's.
int Q_rand( int *seed );
int Q_bitcount( uint32_t v );
int Q_log2( int val );

// Probability.
float LogisticCDF( float x );
float LogisticPDF( float x );
float NormalCDF( float x );
float NormalPDF( float x );

// Matrices. Outputs may alias inputs.
void Matrix_Identity( mat3_t m );
void Matrix_Copy( const mat3_t m1, mat3_t m2 );
bool Matrix_Compare( const mat3_t m1, const mat3_t m2 );
void Matrix_Multiply( const mat3_t m1, const mat3_t m2, mat3_t out );
void Matrix_TransformVector( const mat3_t m, const vec3_t v, vec3_t out );
void Matrix_Transpose( const mat3_t in, mat3_t out );
void Matrix_EulerAngles( const mat3_t m, vec3_t angles );
void Matrix_Rotate( mat3_t m, vec_t degrees, vec_t x, vec_t y, vec_t z );
void Matrix_FromPoints( const vec3_t v1, const vec3_t v2, const vec3_t v3, mat3_t m );

// Quaternions (Hamilton products). Outputs may alias inputs.
vec_t *Quat_Identity( quat_t q );
void Quat_Copy( const quat_t q1, quat_t q2 );
void Quat_Quat3( const vec3_t in, quat_t out );
bool Quat_Compare( const quat_t q1, const quat_t q2 );
void Quat_Conjugate( const quat_t q1, quat_t q2 );
vec_t Quat_DotProduct( const quat_t q1, const quat_t q2 );
// Returns the former squared length.
vec_t Quat_Normalize( quat_t q );
void Quat_Inverse( const quat_t q1, quat_t q2 );
void Quat_Multiply( const quat_t q1, const quat_t q2, quat_t out );
void Quat_Lerp( const quat_t q1, const quat_t q2, vec_t t, quat_t out );
void Quat_Matrix( const quat_t q, mat3_t m );
void Quat_Vectors( const quat_t q, vec3_t f, vec3_t r, vec3_t u );
void Matrix_Quat( const mat3_t m, quat_t q );
void Quat_TransformVector( const quat_t q, const vec3_t v, vec3_t out );
void Quat_ConcatTransforms( const quat_t q1, const vec3_t v1, const quat_t q2, const vec3_t v2, quat_t q, vec3_t v );

// Dual quaternions: a rotation and a translation. Outputs may alias inputs.
vec_t *DualQuat_Identity( dualquat_t dq );
void DualQuat_Copy( const dualquat_t in, dualquat_t out );
vec_t *DualQuat_SetVector( dualquat_t dq, const vec3_t v );
void DualQuat_FromQuatAndVector( const quat_t q, const vec3_t v, dualquat_t out );
void DualQuat_FromQuat3AndVector( const vec3_t q, const vec3_t v, dualquat_t out );
void DualQuat_FromMatrixAndVector( const mat3_t m, const vec3_t v, dualquat_t out );
void DualQuat_FromAnglesAndVector( const vec3_t angles, const vec3_t v, dualquat_t out );
void DualQuat_GetVector( const dualquat_t dq, vec3_t v );
void DualQuat_ToQuatAndVector( const dualquat_t dq, quat_t q, vec3_t v );
void DualQuat_ToMatrixAndVector( const dualquat_t dq, mat3_t m, vec3_t v );
void DualQuat_Invert( dualquat_t dq );
// Returns the former squared length of the real part.
vec_t DualQuat_Normalize( dualquat_t dq );
void DualQuat_Multiply( const dualquat_t dq1, const dualquat_t dq2, dualquat_t out );
void DualQuat_Lerp( const dualquat_t dq1, const dualquat_t dq2, vec_t t, dualquat_t out );

// Sound gain at a distance under one of the distance models; any other model number is
// taken as DISTANCE_MODEL_LINEAR_CLAMPED. Not clamped; distances must be valid for the model.
enum distance_model_t : int {
	DISTANCE_MODEL_LINEAR = 0,
	DISTANCE_MODEL_LINEAR_CLAMPED = 1,
	DISTANCE_MODEL_INVERSE = 2,
	DISTANCE_MODEL_INVERSE_CLAMPED = 3,
	DISTANCE_MODEL_EXPONENT = 4,
	DISTANCE_MODEL_EXPONENT_CLAMPED = 5,
	DISTANCE_MODEL_FALLOFF = 6, // full gain to 80 units, then attenuation x 0.0001 less per unit
};
float Q_GainForAttenuation( int model, float maxdistance, float refdistance, float dist, float attenuation );
