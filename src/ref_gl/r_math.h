// Column-major 4x4 float matrices in the layout of glLoadMatrixf: row r, column c is at c * 4 + r.
#pragma once

#include "gameshared/q_shared.h"
#include "gameshared/q_math.h"

typedef float mat4x4_t[16];

extern const mat4x4_t mat4x4_identity;

void Matrix4_Identity( mat4x4_t m );
void Matrix4_Copy( const mat4x4_t src, mat4x4_t dst );
bool Matrix4_Compare( const mat4x4_t a, const mat4x4_t b );
void Matrix4_Multiply( const mat4x4_t a, const mat4x4_t b, mat4x4_t out );
// Affine product: the bottom rows of both inputs are taken as 0, 0, 0, 1.
void Matrix4_MultiplyFast( const mat4x4_t a, const mat4x4_t b, mat4x4_t out );
// m = m * R, R rotating by degrees about the axis, which is not normalised.
void Matrix4_Rotate( mat4x4_t m, float angle, float x, float y, float z );
void Matrix4_Translate( mat4x4_t m, float x, float y, float z );
void Matrix4_Scale( mat4x4_t m, float x, float y, float z );
void Matrix4_Transpose( const mat4x4_t src, mat4x4_t dst );
// The upper 3x3 block, row by row.
void Matrix4_Matrix( const mat4x4_t m, mat3_t out );
void Matrix4_Multiply_Vector( const mat4x4_t m, const vec4_t v, vec4_t out );
void Matrix_FromQuaternion( const quat_t q, mat4x4_t out );
void Matrix_FromDualQuaternion( const dualquat_t dq, mat4x4_t out );

// Affine maps of the plane: only elements 0, 1, 4, 5 and 12, 13 are read or written.
void Matrix4_Copy2D( const mat4x4_t src, mat4x4_t dst );
void Matrix4_Multiply2D( const mat4x4_t a, const mat4x4_t b, mat4x4_t out );
void Matrix4_Scale2D( mat4x4_t m, float x, float y );
void Matrix4_Translate2D( mat4x4_t m, float x, float y );
void Matrix4_Stretch2D( mat4x4_t m, float s, float t );
