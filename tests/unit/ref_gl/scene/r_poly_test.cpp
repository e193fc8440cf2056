// Scene polys in the draw list and in the back end, decal fragments clipped from the room's
// surfaces, and line traces against the world and a moved door.
#include <array>
#include <cmath>
#include <memory>

#include "gameshared/q_collision.h"
#include "ref_gl/scene/r_poly.h"
#include "support/ref_world_env.h"

namespace {

class RefPolys : public RefWorld {
protected:
	void TearDown() override {
		R_ClearArrays();
		r_numbmodelentities = 0;
		RefWorld::TearDown();
	}

	// A scene poly of n vertices around (x, 0, 0) with the shader and fog number.
	poly_t *AddPoly( int n, shader_t *shader, int fognum = -1, float nz = 1 ) {
		storage_.emplace_back( new Storage( n ) );
		Storage &s = *storage_.back();
		for( int i = 0; i < n; i++ ) {
			const float a = 6.2831853f * i / n;
			VectorSet( s.verts()[i], std::cos( a ), std::sin( a ), 0 );
		}
		poly_t p{};
		p.numverts = n;
		p.verts = s.verts();
		p.stcoords = s.st();
		p.colors = s.colors();
		p.shader = shader;
		p.fognum = fognum;
		VectorSet( p.normal, 0, 0, nz );
		R_AddPolyToScene( &p );
		return &r_polys[r_numPolys - 1];
	}

	static int Buffers() { return r_worldlist.num_opaque_meshes + r_worldlist.num_translucent_meshes; }
	static const meshbuffer_t &BufferAt( int i ) { return r_worldlist.meshbuffer_opaque[i]; }

	// Decal fragments around origin with the normal (the square's axes made from it).
	using Points = std::vector<std::array<float, 3>>;
	static int Fragments( const vec3_t origin, const vec3_t normal, float radius, int maxVerts, int maxFragments,
		Points &verts, std::vector<fragment_t> &fragments ) {
		vec3_t axis[3];
		VectorNormalize2( normal, axis[0] );
		PerpendicularVector( axis[1], axis[0] );
		CrossProduct( axis[0], axis[1], axis[2] );
		verts.resize( std::max( maxVerts, 1 ) );
		fragments.resize( std::max( maxFragments, 1 ) );
		return R_GetClippedFragments( origin, radius, axis, maxVerts, reinterpret_cast<vec3_t *>( verts.data() ),
			maxFragments, fragments.data() );
	}

private:
	struct Storage {
		explicit Storage( int n ) : xyz( 3 * n ), coords( 2 * n ), rgba( 4 * n ) {}
		std::vector<float> xyz, coords;
		std::vector<uint8_t> rgba;
		vec3_t *verts() { return reinterpret_cast<vec3_t *>( xyz.data() ); }
		vec2_t *st() { return reinterpret_cast<vec2_t *>( coords.data() ); }
		byte_vec4_t *colors() { return reinterpret_cast<byte_vec4_t *>( rgba.data() ); }
	};
	std::vector<std::unique_ptr<Storage>> storage_;
};

TEST_F( RefPolys, PolysShareBuffersWithinTheArraysAndPushAsFans ) {
	shader_t *a = Shader( "t/poly", "{\n{\nmap $whiteimage\n}\n}" );
	shader_t *b = Shader( "t/other", "{\n{\nmap $whiteimage\n}\n}" );
	AddPoly( 2000, a );
	AddPoly( 2000, a );
	AddPoly( 200, a );  // would pass 4096
	AddPoly( 4, a );    // joins the third
	AddPoly( 4, b );    // another shader
	AddPoly( 4, b, 2 ); // another fog (no world: none) joins
	R_AddPolysToList();
	ASSERT_EQ( Buffers(), 3 );
	EXPECT_EQ( BufferAt( 0 ).infokey, -1 );
	EXPECT_EQ( BufferAt( 1 ).infokey, -3 );
	EXPECT_EQ( BufferAt( 2 ).infokey, -5 );
	EXPECT_EQ( MB_Kind( BufferAt( 0 ).sortkey ), MB_POLY );
	EXPECT_EQ( MB_EntityNum( BufferAt( 0 ).sortkey ), 0 );

	R_PushPoly( &BufferAt( 0 ) );
	EXPECT_EQ( r_backacc.vertCount, 4000u );
	EXPECT_EQ( r_backacc.elemCount, 2u * ( 3 * 2000 - 6 ) ) << "each poly is a fan of its own";
	R_ClearArrays();
	R_PushPoly( &BufferAt( 1 ) );
	EXPECT_EQ( r_backacc.vertCount, 204u );
	R_ClearArrays();

	// A material shader keeps polys of different normals apart.
	R_ClearScene();
	R_ClearMeshList( &r_worldlist );
	a->flags |= SHADER_MATERIAL;
	AddPoly( 4, a, -1, 1 );
	AddPoly( 4, a, -1, 1 );
	AddPoly( 4, a, -1, -1 );
	R_AddPolysToList();
	EXPECT_EQ( Buffers(), 2 );
	a->flags &= ~SHADER_MATERIAL;

	// A view without entities takes no polys.
	R_ClearMeshList( &r_worldlist );
	ri.params = PASS_NOENTITIES;
	R_AddPolysToList();
	EXPECT_EQ( Buffers(), 0 );
	ri.params = 0;
}

TEST_F( RefPolys, PolyFogNumbersAgainstTheWorldsFogs ) {
	mapwriter::MapSpec spec = mapwriter::DrawableRoomMap();
	spec.fogs.push_back( { "fogs/thick", 10, 5 } );  // over the water pool
	ASSERT_EQ( LoadWorld( spec ), "" );
	ASSERT_EQ( r_worldbrushmodel->numfogs, 1 );
	shader_t *s = Shader( "t/poly", "{\n{\nmap $whiteimage\n}\n}" );
	AddPoly( 3, s, -1 );
	AddPoly( 3, s, 5 );  // beyond the fog count: the last fog
	R_AddPolysToList();
	ASSERT_EQ( Buffers(), 2 );
	EXPECT_EQ( ( BufferAt( 0 ).sortkey >> MB_FOG_SHIFT ) & 0xff, 0u );
	EXPECT_NE( ( BufferAt( 1 ).sortkey >> MB_FOG_SHIFT ) & 0xff, 0u );
}

TEST_F( RefPolys, DecalFragmentsOnTheFloorAndAtACorner ) {
	Points verts;
	std::vector<fragment_t> frags;
	const vec3_t up = { 0, 0, 1 };
	const vec3_t onFloor = { -300, -100, 0 };  // well inside one triangle of the west hall's floor
	EXPECT_EQ( Fragments( onFloor, up, 8, 64, 8, verts, frags ), 0 ) << "no world";
	ASSERT_EQ( LoadRoom(), "" );

	ASSERT_EQ( Fragments( onFloor, up, 8, 64, 8, verts, frags ), 1 );
	EXPECT_EQ( frags[0].numverts, 4 ) << "the whole square";
	EXPECT_EQ( frags[0].firstvert, 0 );
	EXPECT_EQ( frags[0].fognum, -1 );
	EXPECT_FLOAT_EQ( frags[0].normal[2], 1 );
	for( int i = 0; i < 4; i++ ) {
		vec3_t edge;
		VectorSubtract( verts[( i + 1 ) % 4].data(), verts[i].data(), edge );
		EXPECT_NEAR( VectorLength( edge ), 16, 0.01f );
		EXPECT_NEAR( verts[i][2], 0, 0.01f );
	}

	// 70 degrees from the floor's normal: cosine below one half, nothing.
	const vec3_t tilted = { std::sin( 70 * 3.14159265f / 180 ), 0, std::cos( 70 * 3.14159265f / 180 ) };
	EXPECT_EQ( Fragments( onFloor, tilted, 8, 64, 8, verts, frags ), 0 );

	// Where the floor meets the west wall both take pieces; with room for 6 vertices only what fits.
	const vec3_t corner = { -512, 0, 0 }, diagonal = { 1, 0, 1 };
	const int all = Fragments( corner, diagonal, 16, 256, 32, verts, frags );
	EXPECT_GE( all, 2 );
	int total = 0;
	for( int i = 0; i < all; i++ )
		total += frags[i].numverts;
	EXPECT_GT( total, 6 );
	const int some = Fragments( corner, diagonal, 16, 6, 32, verts, frags );
	ASSERT_GE( some, 1 );
	EXPECT_LT( some, all );
	int used = 0;
	for( int i = 0; i < some; i++ ) {
		EXPECT_EQ( frags[i].firstvert, used );
		used += frags[i].numverts;
	}
	EXPECT_LE( used, 6 );

	// Limits below one or no arrays give nothing.
	EXPECT_EQ( Fragments( onFloor, up, 8, 0, 8, verts, frags ), 0 );
	EXPECT_EQ( Fragments( onFloor, up, 8, 64, 0, verts, frags ), 0 );
	vec3_t axis[3] = { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } };
	EXPECT_EQ( R_GetClippedFragments( onFloor, 8, axis, 64, nullptr, 8, frags.data() ), 0 );
}

TEST_F( RefPolys, TracesHitTheNearestSurfaceOfTheWorldAndOfAMovedDoor ) {
	mapwriter::MapSpec spec = mapwriter::DrawableRoomMap();
	spec.withModelFaces = true;
	ASSERT_EQ( LoadWorld( spec ), "" );
	trace_t tr;
	const vec3_t west = { -256, 160, 64 }, east = { 256, 160, 64 }, near = { -100, 160, 64 };
	surface_t *s = R_TraceLine( &tr, west, east, 0 );
	ASSERT_NE( s, nullptr ) << "the divider between the halls";
	EXPECT_NEAR( tr.fraction, 248.0f / 512, 1e-4f );
	EXPECT_NEAR( tr.endpos[0], -8, 0.01f );
	EXPECT_NEAR( tr.plane.normal[0], -1, 1e-4f );
	EXPECT_NEAR( tr.plane.dist, 8, 0.01f );
	EXPECT_EQ( tr.ent, 0 );
	EXPECT_EQ( tr.surfFlags, s->flags );

	EXPECT_EQ( R_TraceLine( &tr, west, near, 0 ), nullptr ) << "open space";
	EXPECT_EQ( tr.fraction, 1 );
	EXPECT_FLOAT_EQ( tr.endpos[0], -100 );

	const vec3_t inSolid = { -256, 160, -8 };  // in the floor
	ASSERT_EQ( Mod_PointInLeaf( inSolid, r_worldmodel )->cluster, -1 );
	EXPECT_EQ( R_TraceLine( &tr, inSolid, west, 0 ), nullptr ) << "starting outside every cluster";
	EXPECT_EQ( tr.fraction, 1 );

	// The water's top is not solid: the mask skips it.
	const vec3_t abovePool = { 192, 0, 100 }, inPool = { 192, 0, 16 };
	ASSERT_NE( R_TraceLine( &tr, abovePool, inPool, 0 ), nullptr );
	EXPECT_NEAR( tr.endpos[2], 32, 0.01f );
	EXPECT_EQ( R_TraceLine( &tr, abovePool, inPool, SURF_NONSOLID ), nullptr );

	// The door slab (0,-4,0)-(64,4,96) of inline model 1, placed at (-300, 100, 0).
	entity_t door{};
	door.model = R_RegisterModel( "*1" );
	ASSERT_NE( door.model, nullptr );
	door.scale = 1;
	Matrix_Copy( axis_identity, &door.axis[0][0] );
	VectorSet( door.origin, -300, 100, 0 );
	entity_t *e = AddEntity( door );
	const vec3_t a = { -268, 0, 48 }, b = { -268, 200, 48 };
	ASSERT_NE( R_TransformedTraceLine( &tr, a, b, e, 0 ), nullptr );
	EXPECT_NEAR( tr.fraction, 0.48f, 1e-4f );
	EXPECT_NEAR( tr.endpos[1], 96, 0.01f ) << "in world coordinates";
	EXPECT_NEAR( tr.plane.normal[1], -1, 1e-4f );
	EXPECT_EQ( tr.ent, (int)( e - r_entities ) );

	// Turned a quarter about z, the slab spans x -304..-296 and y 100..164.
	const vec3_t forward = { 0, 1, 0 }, left = { -1, 0, 0 }, upAxis = { 0, 0, 1 };
	VectorCopy( forward, e->axis[0] );
	VectorCopy( left, e->axis[1] );
	VectorCopy( upAxis, e->axis[2] );
	const vec3_t c = { -400, 132, 48 }, d = { -200, 132, 48 };
	ASSERT_NE( R_TransformedTraceLine( &tr, c, d, e, 0 ), nullptr );
	EXPECT_NEAR( tr.fraction, 0.48f, 1e-4f );
	EXPECT_NEAR( tr.endpos[0], -304, 0.01f );
	EXPECT_NEAR( tr.plane.normal[0], -1, 1e-4f ) << "the normal comes back to world axes";
	EXPECT_NEAR( tr.plane.dist, 304, 0.01f );
	const vec3_t missA = { -400, 20, 48 }, missB = { -200, 20, 48 };
	EXPECT_EQ( R_TransformedTraceLine( &tr, missA, missB, e, 0 ), nullptr ) << "where the unturned slab was";

	// Over the scene, the door in front of the far wall wins.
	r_bmodelentities[0] = e;
	r_numbmodelentities = 1;
	const vec3_t far = { -600, 132, 48 };
	ASSERT_NE( R_TraceLine( &tr, c, far, 0 ), nullptr );
	EXPECT_NEAR( tr.endpos[0], -512, 0.01f ) << "going west the door is not in the way";
	ASSERT_NE( R_TraceLine( &tr, c, d, 0 ), nullptr );
	EXPECT_EQ( tr.ent, (int)( e - r_entities ) );
}

} // namespace
