// The script vector type "Vec3": a value type of three floats, registered as all-float so that
// the library passes and returns it by the platform's rules; natives get the address of the floats.
#include <cmath>

#include "modules/vornix/vornix_local.h"

namespace {

// Implements the arithmetic behind the script's Vec3 and registers it with the AngelScript engine.
// The natives take the object as their last parameter, which is what asCALL_CDECL_OBJLAST in the
// registrations promises. The compound assignments hold the component loops; the plain operators
// apply them to a copy, and length, normalize and distance build on the dot product.
// Vx_RegisterVec3 has to run before any other declaration that names Vec3 is registered on the
// same engine.
typedef asvec3_t vec;

// The memory behind self is still uninitialised when a script constructor runs, so all three
// floats are written and none is read.
void Vx_Vec3Construct( vec *self ) { self->v[0] = self->v[1] = self->v[2] = 0; }
void Vx_Vec3ConstructXYZ( float x, float y, float z, vec *self ) { self->v[0] = x; self->v[1] = y; self->v[2] = z; }
void Vx_Vec3ConstructF( float f, vec *self ) { self->v[0] = self->v[1] = self->v[2] = f; }
void Vx_Vec3ConstructCopy( const vec &other, vec *self ) { *self = other; }

vec &Vx_Vec3Assign( const vec &other, vec *self ) { *self = other; return *self; }
// v += v doubles the vector: component i is read from o before it is written, and no other
// component depends on it.
vec &Vx_Vec3AddAssign( const vec &o, vec *self ) { for( int i = 0; i < 3; i++ ) self->v[i] += o.v[i]; return *self; }
vec &Vx_Vec3SubAssign( const vec &o, vec *self ) { for( int i = 0; i < 3; i++ ) self->v[i] -= o.v[i]; return *self; }
vec &Vx_Vec3MulAssign( float f, vec *self ) { for( int i = 0; i < 3; i++ ) self->v[i] *= f; return *self; }

// The sum is built in a local copy, so the left operand stays unchanged, as the const in the
// script declaration demands.
vec Vx_Vec3Add( const vec &o, const vec *self ) { vec r = *self; return Vx_Vec3AddAssign( o, &r ); }
vec Vx_Vec3Sub( const vec &o, const vec *self ) { vec r = *self; return Vx_Vec3SubAssign( o, &r ); }
vec Vx_Vec3Mul( float f, const vec *self ) { vec r = *self; return Vx_Vec3MulAssign( f, &r ); }
float Vx_Vec3Dot( const vec &o, const vec *self ) { return self->v[0] * o.v[0] + self->v[1] * o.v[1] + self->v[2] * o.v[2]; }
// The order of the operands sets the sign: self (1,0,0) with o (0,1,0) gives (0,0,1), and swapped
// it gives (0,0,-1).
vec Vx_Vec3Cross( const vec &o, const vec *self ) {
	const float *a = self->v, *b = o.v;
	return vec{ { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] } };
}
vec Vx_Vec3Neg( const vec *self ) { return vec{ { -self->v[0], -self->v[1], -self->v[2] } }; }
// Compares exactly, without a tolerance: 0 equals -0, and a NaN component makes a vector unequal
// even to itself.
bool Vx_Vec3Equals( const vec &o, const vec *self ) {
	return self->v[0] == o.v[0] && self->v[1] == o.v[1] && self->v[2] == o.v[2];
}

float &Vx_Vec3Index( unsigned int i, vec *self ) {
	// The index is unsigned, so a script's -1 arrives as a huge number and fails this same test.
	if( i > 2 ) {
		if( asIScriptContext *ctx = asGetActiveContext() )
			ctx->SetException( "Out of range" );
		// A reference has to be returned even on failure, so the first component stands in; the
		// exception set above ends the script once the native returns.
		return self->v[0];
	}
	return self->v[i];
}

// The constructors only store floats, so they can run again on a live object.
void Vx_Vec3Set( float x, float y, float z, vec *self ) { Vx_Vec3ConstructXYZ( x, y, z, self ); }
void Vx_Vec3Clear( vec *self ) { Vx_Vec3Construct( self ); }
float Vx_Vec3Length( const vec *self ) { return sqrtf( Vx_Vec3Dot( *self, self ) ); }
float Vx_Vec3Normalize( vec *self ) {
	const float length = Vx_Vec3Length( self );
	// A zero vector stays as it is and 0 is returned, which avoids a division by zero. Otherwise
	// (3,4,0) has length 5, becomes about (0.6,0.8,0), and the old length 5 is returned.
	if( length )
		Vx_Vec3MulAssign( 1.0f / length, self );
	return length;
}
float Vx_Vec3Distance( const vec &o, const vec *self ) { vec d = Vx_Vec3Sub( o, self ); return Vx_Vec3Length( &d ); }

}  // namespace

int Vx_RegisterVec3( asIScriptEngine *engine ) {
	int r = 0;
	// Keeps the first negative result and ignores later ones, so the caller gets the original
	// cause; 0 means that everything was registered. The remaining registrations are still
	// attempted after a failure.
	auto check = [&r]( int result ) {
		if( result < 0 && r >= 0 )
			r = result;
	};
	// Must come first: the calls below look the type up by this name.
	check( engine->RegisterObjectType( "Vec3", sizeof( vec ),
		asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_CAK | asOBJ_APP_CLASS_ALLFLOATS ) );
	check( engine->RegisterObjectBehaviour( "Vec3", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION( Vx_Vec3Construct ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectBehaviour( "Vec3", asBEHAVE_CONSTRUCT, "void f(float, float, float)", asFUNCTION( Vx_Vec3ConstructXYZ ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectBehaviour( "Vec3", asBEHAVE_CONSTRUCT, "void f(float)", asFUNCTION( Vx_Vec3ConstructF ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectBehaviour( "Vec3", asBEHAVE_CONSTRUCT, "void f(const Vec3 &in)", asFUNCTION( Vx_Vec3ConstructCopy ), asCALL_CDECL_OBJLAST ) );
	// The offsets 0, 4 and 8 (with 4-byte floats) lay x, y and z over v[0], v[1] and v[2], so
	// properties and opIndex reach the same storage.
	check( engine->RegisterObjectProperty( "Vec3", "float x", 0 ) );
	check( engine->RegisterObjectProperty( "Vec3", "float y", sizeof( float ) ) );
	check( engine->RegisterObjectProperty( "Vec3", "float z", 2 * sizeof( float ) ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 &opAssign(const Vec3 &in)", asFUNCTION( Vx_Vec3Assign ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 &opAddAssign(const Vec3 &in)", asFUNCTION( Vx_Vec3AddAssign ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 &opSubAssign(const Vec3 &in)", asFUNCTION( Vx_Vec3SubAssign ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 &opMulAssign(float)", asFUNCTION( Vx_Vec3MulAssign ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 opAdd(const Vec3 &in) const", asFUNCTION( Vx_Vec3Add ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 opSub(const Vec3 &in) const", asFUNCTION( Vx_Vec3Sub ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 opMul(float) const", asFUNCTION( Vx_Vec3Mul ), asCALL_CDECL_OBJLAST ) );
	// The reversed form serves "2 * v"; scaling gives the same result from either side, so it
	// shares the native of opMul.
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 opMul_r(float) const", asFUNCTION( Vx_Vec3Mul ), asCALL_CDECL_OBJLAST ) );
	// Overloads opMul by argument type: a float scales, a Vec3 gives the dot product.
	check( engine->RegisterObjectMethod( "Vec3", "float opMul(const Vec3 &in) const", asFUNCTION( Vx_Vec3Dot ), asCALL_CDECL_OBJLAST ) );
	// Scripts write the cross product as a ^ b, which binds more loosely than + and *, so mixed
	// expressions need parentheses.
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 opXor(const Vec3 &in) const", asFUNCTION( Vx_Vec3Cross ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "Vec3 opNeg() const", asFUNCTION( Vx_Vec3Neg ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "bool opEquals(const Vec3 &in) const", asFUNCTION( Vx_Vec3Equals ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "float &opIndex(uint)", asFUNCTION( Vx_Vec3Index ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "void set(float, float, float)", asFUNCTION( Vx_Vec3Set ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "void clear()", asFUNCTION( Vx_Vec3Clear ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "float length() const", asFUNCTION( Vx_Vec3Length ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "float normalize()", asFUNCTION( Vx_Vec3Normalize ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "Vec3", "float distance(const Vec3 &in) const", asFUNCTION( Vx_Vec3Distance ), asCALL_CDECL_OBJLAST ) );
	return r;
}
