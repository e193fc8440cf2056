// Tangent vectors: handedness, unused vertices, degenerate triangles and the scratch for large meshes.
#include <cmath>
#include <vector>

#include "support/console_fixture.h"
#include "ref_gl/scene/r_scene.h"

// Vertex arrays that a vector can hold.
struct V4 {
	vec4_t v;
};
struct V2 {
	vec2_t v;
};
#define A4( vec ) reinterpret_cast<vec4_t *>( ( vec ).data() )
#define A2( vec ) reinterpret_cast<vec2_t *>( ( vec ).data() )

class RefTangents : public ConsoleFixture {
protected:
	// A unit quad in the z = 0 plane facing +z, textured as seen from +z; mirrored flips s.
	void Quad( bool mirrored, std::vector<V4> &xyz, std::vector<V4> &normals, std::vector<V2> &st ) {
		const float px[4] = { 0, 1, 1, 0 }, py[4] = { 0, 0, 1, 1 };
		xyz.resize( 4 );
		normals.resize( 4 );
		st.resize( 4 );
		for( int i = 0; i < 4; i++ ) {
			Vector4Set( xyz[i].v, px[i], py[i], 0, 1 );
			Vector4Set( normals[i].v, 0, 0, 1, 0 );
			st[i].v[0] = mirrored ? 1 - px[i] : px[i];
			st[i].v[1] = 1 - py[i]; // picture rows run down
		}
	}
};

TEST_F( RefTangents, MirroredTextureGivesMinusOneAndPlainGivesPlusOne ) {
	// wound clockwise seen from the normal, as the face normals of the meshes are
	const elem_t elems[6] = { 0, 2, 1, 0, 3, 2 };
	for( bool mirrored : { false, true } ) {
		std::vector<V4> xyz, normals, sv( 4 );
		std::vector<V2> st;
		Quad( mirrored, xyz, normals, st );
		R_BuildTangentVectors( 4, A4( xyz ), A4( normals ), A2( st ), 2, elems, A4( sv ) );
		for( int i = 0; i < 4; i++ ) {
			EXPECT_NEAR( std::fabs( sv[i].v[0] ), 1, 1e-6 ) << "s follows x";
			EXPECT_NEAR( sv[i].v[2], 0, 1e-6 ) << "orthogonal to the normal";
			EXPECT_EQ( sv[i].v[3], mirrored ? -1.0f : 1.0f ) << i;
		}
	}
}

TEST_F( RefTangents, UnusedVertexAndDegenerateTrianglesGiveNoNaN ) {
	std::vector<V4> xyz, normals, sv( 5 );
	std::vector<V2> st;
	Quad( false, xyz, normals, st );
	xyz.resize( 5 );
	normals.resize( 5 );
	st.resize( 5 );
	Vector4Set( xyz[4].v, 5, 5, 5, 1 );
	Vector4Set( normals[4].v, 0, 0, 1, 0 );
	st[4].v[0] = st[4].v[1] = 0;
	// a triangle with two equal corners and one with equal texture coordinates everywhere
	const elem_t elems[6] = { 0, 0, 1, 2, 2, 2 };
	R_BuildTangentVectors( 5, A4( xyz ), A4( normals ), A2( st ), 2, elems, A4( sv ) );
	for( int i = 0; i < 5; i++ )
		for( int j = 0; j < 4; j++ )
			EXPECT_FALSE( std::isnan( sv[i].v[j] ) ) << i << " " << j;
	EXPECT_EQ( sv[4].v[0], 0 );
	EXPECT_EQ( sv[4].v[1], 0 );
	EXPECT_EQ( sv[4].v[2], 0 );
	EXPECT_EQ( sv[4].v[3], 1 ) << "a vertex of no triangle";
}

TEST_F( RefTangents, MeshesOnBothSidesOfTheStackScratchGetTangentsAndFreeTheirScratch ) {
	for( int n : { 128, 129 } ) {
		std::vector<V4> xyz( n ), normals( n ), sv( n );
		std::vector<V2> st( n );
		std::vector<elem_t> elems;
		for( int i = 0; i < n; i++ ) {
			Vector4Set( xyz[i].v, (float)( i % 2 ), (float)( i / 2 ), 0, 1 );
			Vector4Set( normals[i].v, 0, 0, 1, 0 );
			st[i].v[0] = xyz[i].v[0];
			st[i].v[1] = -xyz[i].v[1];
		}
		for( int i = 0; i + 2 < n; i += 2 )
			elems.insert( elems.end(), { (elem_t)i, (elem_t)( i + 3 < n ? i + 3 : i + 2 ), (elem_t)( i + 1 ) } );
		const size_t before = Mem_PoolTotalSize( tempMemPool );
		R_BuildTangentVectors( n, A4( xyz ), A4( normals ), A2( st ), (int)elems.size() / 3, elems.data(), A4( sv ) );
		EXPECT_EQ( Mem_PoolTotalSize( tempMemPool ), before ) << n << ": the scratch is freed";
		EXPECT_NEAR( sv[0].v[0], 1, 1e-5 ) << n;
		EXPECT_EQ( sv[n - 1].v[3], 1 ) << n;
	}
}
