// Column-major 4x4 matrices for GL's projection, model-view, texture and 2D transforms.
#include "ref_gl/r_math.h"

#include <cstring>

// Element (row r, column c) is stored at c * 4 + r, so the translation sits in 12 to 14. Vectors
// are columns: in a product a * b, b acts first. Rotate, Translate, Scale and Scale2D multiply on
// the right and so act before what m already holds, while Translate2D and Stretch2D act after it.
// The 2D functions touch just elements 0, 1, 4, 5, 12 and 13.
const mat4x4_t mat4x4_identity = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

void Matrix4_Identity( mat4x4_t m ) {
	memcpy( m, mat4x4_identity, sizeof( mat4x4_t ) );
}

void Matrix4_Copy( const mat4x4_t src, mat4x4_t dst ) {
	memcpy( dst, src, sizeof( mat4x4_t ) );
}

bool Matrix4_Compare( const mat4x4_t a, const mat4x4_t b ) {
	for( int i = 0; i < 16; i++ ) {
		// Exact comparison without tolerance; a NaN makes the matrices differ.
		if( !( a[i] == b[i] ) )
			return false;
	}
	return true;
}

// out must be neither a nor b, since it is written while they are still being read.
void Matrix4_Multiply( const mat4x4_t a, const mat4x4_t b, mat4x4_t out ) {
	for( int c = 0; c < 4; c++ ) {
		for( int r = 0; r < 4; r++ ) {
			out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
		}
	}
}

// Takes the bottom row of both inputs as 0 0 0 1 without reading it, so it does not suit
// perspective projections. out must be a separate matrix here too.
void Matrix4_MultiplyFast( const mat4x4_t a, const mat4x4_t b, mat4x4_t out ) {
	for( int c = 0; c < 3; c++ ) {
		for( int r = 0; r < 3; r++ )
			out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2];
		out[c * 4 + 3] = 0;
	}
	for( int r = 0; r < 3; r++ )
		out[12 + r] = a[r] * b[12] + a[4 + r] * b[13] + a[8 + r] * b[14] + a[12 + r];
	out[15] = 1;
}

// The angle is in degrees and the axis must have unit length, as it is not normalized. A turn of
// 90 about z takes the x axis to y.
void Matrix4_Rotate( mat4x4_t m, float angle, float x, float y, float z ) {
	const double rad = angle * ( M_PI / 180.0 );
	const float c = (float)cos( rad ), s = (float)sin( rad ), t = 1.0f - c;
	const mat4x4_t r = {
		x * x * t + c, y * x * t + z * s, x * z * t - y * s, 0,
		x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0,
		x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0,
		0, 0, 0, 1,
	};
	// The product cannot be written over its own input, so m is copied first.
	mat4x4_t copy;
	Matrix4_Copy( m, copy );
	Matrix4_MultiplyFast( copy, r, m );
}

void Matrix4_Translate( mat4x4_t m, float x, float y, float z ) {
	// The offset passes through the existing columns: after a scale by 2, moving x by 5 adds 10 to
	// m[12].
	for( int r = 0; r < 4; r++ )
		m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

void Matrix4_Scale( mat4x4_t m, float x, float y, float z ) {
	for( int r = 0; r < 4; r++ ) {
		m[r] *= x;
		m[4 + r] *= y;
		m[8 + r] *= z;
	}
}

void Matrix4_Transpose( const mat4x4_t src, mat4x4_t dst ) {
	for( int c = 0; c < 4; c++ ) {
		for( int r = 0; r < 4; r++ )
			dst[r * 4 + c] = src[c * 4 + r];
	}
}

// Writes the rotation block row by row, the reverse of Matrix4_FromRotation, and drops the
// translation.
void Matrix4_Matrix( const mat4x4_t m, mat3_t out ) {
	for( int r = 0; r < 3; r++ ) {
		for( int c = 0; c < 3; c++ )
			out[r * 3 + c] = m[c * 4 + r];
	}
}

// No division by w follows, and out must not be v.
void Matrix4_Multiply_Vector( const mat4x4_t m, const vec4_t v, vec4_t out ) {
	for( int r = 0; r < 4; r++ )
		out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// Identity but for the upper 3x3 block, which takes the row-major rotation.
static void Matrix4_FromRotation( const mat3_t rot, mat4x4_t out ) {
	Matrix4_Identity( out );
	for( int r = 0; r < 3; r++ ) {
		// The swapped indices turn rows into columns: rot[1] lands in out[4].
		for( int c = 0; c < 3; c++ )
			out[c * 4 + r] = rot[r * 3 + c];
	}
}

void Matrix_FromQuaternion( const quat_t q, mat4x4_t out ) {
	mat3_t rot;
	Quat_Matrix( q, rot );
	Matrix4_FromRotation( rot, out );
}

void Matrix_FromDualQuaternion( const dualquat_t dq, mat4x4_t out ) {
	mat3_t rot;
	vec3_t v;
	DualQuat_ToMatrixAndVector( dq, rot, v );
	Matrix4_FromRotation( rot, out );
	// Set after the rotation, because Matrix4_FromRotation starts from identity and would clear
	// these.
	out[12] = v[0];
	out[13] = v[1];
	out[14] = v[2];
}

// The other ten elements of dst stay as they were, so it must already be a valid matrix.
void Matrix4_Copy2D( const mat4x4_t src, mat4x4_t dst ) {
	dst[0] = src[0];
	dst[1] = src[1];
	dst[4] = src[4];
	dst[5] = src[5];
	dst[12] = src[12];
	dst[13] = src[13];
}

void Matrix4_Multiply2D( const mat4x4_t a, const mat4x4_t b, mat4x4_t out ) {
	out[0] = a[0] * b[0] + a[4] * b[1];
	out[1] = a[1] * b[0] + a[5] * b[1];
	out[4] = a[0] * b[4] + a[4] * b[5];
	out[5] = a[1] * b[4] + a[5] * b[5];
	out[12] = a[0] * b[12] + a[4] * b[13] + a[12];
	out[13] = a[1] * b[12] + a[5] * b[13] + a[13];
}

void Matrix4_Scale2D( mat4x4_t m, float x, float y ) {
	m[0] *= x;
	m[1] *= x;
	m[4] *= y;
	m[5] *= y;
}

// Added directly, unlike Matrix4_Translate: after a scale by 2, an x of 5 still moves by 5.
void Matrix4_Translate2D( mat4x4_t m, float x, float y ) {
	m[12] += x;
	m[13] += y;
}

// Maps each result coordinate to s * value + t; with both at 0.5, the range -1 to 1 becomes 0 to
// 1.
void Matrix4_Stretch2D( mat4x4_t m, float s, float t ) {
	m[0] *= s;
	m[1] *= s;
	m[4] *= s;
	m[5] *= s;
	m[12] = s * m[12] + t;
	m[13] = s * m[13] + t;
}
