// Dual quaternions: a rotation (the real part) and a translation (the dual part, half the
// translation times the rotation) in one value, blended for skinning. Outputs may alias inputs.
#include "gameshared/q_math.h"

// Stores a rigid transform in eight floats, the rotation in 0 to 3 and the dual part in 4 to 7.
// The constructors reduce their input to a quaternion, store it and let DualQuat_SetVector derive
// the dual part from it; DualQuat_GetVector reverses that step. Both directions agree only while
// the real part has unit length, so normalise before reading a translation from a value that may
// have drifted.
vec_t *DualQuat_Identity( dualquat_t dq ) {
	Quat_Identity( &dq[0] );
	Vector4Set( &dq[4], 0, 0, 0, 0 );
	return dq;
}

void DualQuat_Copy( const dualquat_t in, dualquat_t out ) {
	std::memmove( out, in, sizeof( dualquat_t ) );
}

// Needs the rotation already in dq, and must be called again if that rotation is replaced. With
// the identity, (2, 4, 6) is stored as (1, 2, 3, 0).
vec_t *DualQuat_SetVector( dualquat_t dq, const vec3_t v ) {
	const float *r = &dq[0];
	const float x = 0.5f * ( v[0] * r[3] + v[1] * r[2] - v[2] * r[1] );
	const float y = 0.5f * ( v[1] * r[3] + v[2] * r[0] - v[0] * r[2] );
	const float z = 0.5f * ( v[2] * r[3] + v[0] * r[1] - v[1] * r[0] );
	const float w = -0.5f * ( v[0] * r[0] + v[1] * r[1] + v[2] * r[2] );
	Vector4Set( &dq[4], x, y, z, w );
	return dq;
}

// The real part, then the dual part of the translation; either input may lie inside out.
static void DualQuat_FromRealAndVector( const quat_t real, const vec3_t v, dualquat_t out ) {
	quat_t r;
	vec3_t t;
	Quat_Copy( real, r );
	VectorCopy( v, t );
	// The real part goes in first because DualQuat_SetVector reads it from out.
	Quat_Copy( r, &out[0] );
	DualQuat_SetVector( out, t );
}

void DualQuat_FromQuatAndVector( const quat_t q, const vec3_t v, dualquat_t out ) {
	DualQuat_FromRealAndVector( q, v, out );
}

void DualQuat_FromQuat3AndVector( const vec3_t q, const vec3_t v, dualquat_t out ) {
	quat_t r;
	Quat_Quat3( q, r );
	DualQuat_FromRealAndVector( r, v, out );
}

void DualQuat_FromMatrixAndVector( const mat3_t m, const vec3_t v, dualquat_t out ) {
	quat_t r;
	Matrix_Quat( m, r );
	DualQuat_FromRealAndVector( r, v, out );
}

void DualQuat_FromAnglesAndVector( const vec3_t angles, const vec3_t v, dualquat_t out ) {
	mat3_t axis;
	AnglesToAxis( angles, axis );
	DualQuat_FromMatrixAndVector( axis, v, out );
}

// Computes twice the dual part times the conjugate of the real part, so (1, 2, 3, 0) with the
// identity gives back (2, 4, 6).
void DualQuat_GetVector( const dualquat_t dq, vec3_t v ) {
	const float *r = &dq[0], *d = &dq[4];
	const float x = 2.0f * ( r[3] * d[0] - d[3] * r[0] + r[1] * d[2] - r[2] * d[1] );
	const float y = 2.0f * ( r[3] * d[1] - d[3] * r[1] + r[2] * d[0] - r[0] * d[2] );
	const float z = 2.0f * ( r[3] * d[2] - d[3] * r[2] + r[0] * d[1] - r[1] * d[0] );
	VectorSet( v, x, y, z );
}

void DualQuat_ToQuatAndVector( const dualquat_t dq, quat_t q, vec3_t v ) {
	dualquat_t c;
	// Works from a copy, as writing q could otherwise overwrite the floats the translation is read
	// from.
	DualQuat_Copy( dq, c );
	Quat_Copy( &c[0], q );
	DualQuat_GetVector( c, v );
}

void DualQuat_ToMatrixAndVector( const dualquat_t dq, mat3_t m, vec3_t v ) {
	dualquat_t c;
	DualQuat_Copy( dq, c );
	Quat_Matrix( &c[0], m );
	DualQuat_GetVector( c, v );
}

void DualQuat_Invert( dualquat_t dq ) {
	Quat_Conjugate( &dq[0], &dq[0] );
	Quat_Conjugate( &dq[4], &dq[4] );
	// For a rigid transform the two halves are perpendicular, so d is 0. If they have drifted, the
	// correction still gives the true inverse for a unit real part.
	const float d = 2.0f * Quat_DotProduct( &dq[0], &dq[4] );
	for( int i = 0; i < 4; i++ )
		dq[4 + i] -= d * dq[i];
}

// Divides both halves by the real part's length, which keeps their ratio. Returns the squared
// length; a zero real part leaves all eight floats unchanged.
vec_t DualQuat_Normalize( dualquat_t dq ) {
	const float length = Quat_DotProduct( &dq[0], &dq[0] );
	if( length != 0 ) {
		const float ilength = 1.0f / std::sqrt( length );
		for( int i = 0; i < 8; i++ )
			dq[i] *= ilength;
	}
	return length;
}

// Applies dq2 first, then dq1. The dual half is real1 * dual2 + dual1 * real2, so with identity
// rotations the translations simply add.
void DualQuat_Multiply( const dualquat_t dq1, const dualquat_t dq2, dualquat_t out ) {
	dualquat_t r;
	quat_t cross;
	Quat_Multiply( &dq1[0], &dq2[0], &r[0] );
	Quat_Multiply( &dq1[0], &dq2[4], &r[4] );
	Quat_Multiply( &dq1[4], &dq2[0], cross );
	for( int i = 0; i < 4; i++ )
		r[4 + i] += cross[i];
	DualQuat_Copy( r, out );
}

void DualQuat_Lerp( const dualquat_t dq1, const dualquat_t dq2, vec_t t, dualquat_t out ) {
	// Quat_Lerp copies its inputs, so each half may alias
	Quat_Lerp( &dq1[0], &dq2[0], t, &out[0] );
	Quat_Lerp( &dq1[4], &dq2[4], t, &out[4] );
}
