// Portal surfaces: plane keys, mirror and camera transforms, which surfaces are drawn, and the
// textures a capture fills.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ref_gl/world/r_sky.h"
#include "support/ref_scene_env.h"

namespace {

// Builds a tiny world of square surfaces in memory and runs the portal code over it. AddSurface
// returns the number by which Buffer refers to a surface; R_AddPortalSurface then collects a
// portal from such buffers, and R_DrawPortalSurface finds its entity and draws it. R_DrawPortals
// runs the whole walk over the view's mesh list. The collection lives in the r_portal_ globals, so
// tests clear it with a null buffer before starting a new one. The world and its model are also
// reached through globals, which SetUp points at members and TearDown clears.
class RefPortal : public RefScene {
protected:
	struct Quad {
		vec4_t xyz[4];
		elem_t elems[6] = { 0, 1, 2, 0, 2, 3 };
		// Its pointers are set to xyz and elems of the same Quad, so a Quad must stay at its
		// address once it has been filled in.
		mesh_t mesh{};
	};

	void SetUp() override {
		RefScene::SetUp();
		worldModel_ = model_t{};
		brush_ = brushmodel_t{};
		r_worldent->model = &worldModel_;
		r_worldbrushmodel = &brush_;
		// Keeps quads_ from reallocating, which would leave the mesh pointers in the surfaces
		// dangling. A test that adds more than 8 surfaces has to raise this.
		quads_.reserve( 8 );
		surfaces_.reserve( 8 );
		ri.params = 0;
		SetUpView( View() );
	}
	void TearDown() override {
		// These point at members of the fixture, so they are cleared before the members are
		// destroyed.
		r_worldbrushmodel = nullptr;
		r_worldent->model = nullptr;
		r_viewcluster = r_oldviewcluster = -1;
		RefScene::TearDown();
	}

	// A world surface: a square of half-size 20 around `centre` whose plane faces along `normal`.
	int AddSurface( const vec3_t centre, const vec3_t normal ) {
		quads_.emplace_back();
		Quad &q = quads_.back();
		mat3_t axis;
		// The second and third rows of the axis span the square's plane; the corners below are
		// offsets of 20 units along them.
		NormalVectorToAxis( normal, axis );
		const float corners[4][2] = { { -20, -20 }, { 20, -20 }, { 20, 20 }, { -20, 20 } };
		for( int i = 0; i < 4; i++ ) {
			for( int j = 0; j < 3; j++ )
				q.xyz[i][j] = centre[j] + corners[i][0] * axis[3 + j] + corners[i][1] * axis[6 + j];
			q.xyz[i][3] = 1;
		}
		vec3_t v[3] = { { q.xyz[0][0], q.xyz[0][1], q.xyz[0][2] }, { q.xyz[1][0], q.xyz[1][1], q.xyz[1][2] },
			{ q.xyz[2][0], q.xyz[2][1], q.xyz[2][2] } };
		plane_t p;
		PlaneFromPoints( v, &p );
		// The winding decides which way the surface faces. If the first three corners give a plane
		// facing against `normal`, both triangles are reversed: 0 1 2, 0 2 3 becomes 0 2 1, 0 3 2.
		if( DotProduct( p.normal, normal ) < 0 )
			std::swap( q.elems[1], q.elems[2] ), std::swap( q.elems[4], q.elems[5] );
		q.mesh.numVerts = 4;
		q.mesh.xyzArray = q.xyz;
		q.mesh.numElems = 6;
		q.mesh.elems = q.elems;
		surfaces_.emplace_back();
		surface_t &s = surfaces_.back();
		s.mesh = &q.mesh;
		for( int j = 0; j < 3; j++ ) {
			s.mins[j] = std::min( { q.xyz[0][j], q.xyz[1][j], q.xyz[2][j], q.xyz[3][j] } );
			s.maxs[j] = std::max( { q.xyz[0][j], q.xyz[1][j], q.xyz[2][j], q.xyz[3][j] } );
		}
		// Set again after each addition, so the world model always has the current array and
		// count.
		brush_.surfaces = surfaces_.data();
		brush_.numsurfaces = (int)surfaces_.size();
		// Keys count from 1: the first surface gets 1, and key k stands for surfaces_[k - 1].
		return (int)surfaces_.size(); // the info key
	}

	static meshbuffer_t Buffer( const shader_t *shader, int infokey ) {
		meshbuffer_t mb{};
		mb.shaderkey = (uint32_t)shader->sortkey;
		// The buffer names its surface only by number, so it stays usable when more surfaces are
		// added later.
		mb.infokey = infokey;
		return mb;
	}

	static entity_t *AddPortalEntity( const vec3_t origin, const vec3_t origin2, int frame = 0 ) {
		entity_t e{};
		e.rtype = ENTKIND_PORTALSURFACE;
		VectorCopy( origin, e.origin );
		// The mirror tests pass one point for both origins; a camera has its own position in
		// origin2, as the transform test shows.
		VectorCopy( origin2, e.origin2 );
		e.frame = frame;
		e.scale = 1;
		Matrix_Copy( axis_identity, &e.axis[0][0] );
		return AddEntity( e );
	}

	static shader_t *Mirror( const std::string &name = "mirror" ) {
		return Shader( name, "{\nportal\n{\nmap $whiteimage\n}\n}" );
	}

	model_t worldModel_;
	brushmodel_t brush_;
	std::vector<Quad> quads_;
	std::vector<surface_t> surfaces_;
};

TEST_F( RefPortal, KeyTextTruncatesTowardZero ) {
	struct Case { float n[3], d; const char *key; } cases[] = {
		{ { 0, 0, 1 }, 64.7f, "0_0_1_64" },
		{ { 0, 0, 1 }, -64.7f, "0_0_1_-64" },
		{ { -1, 0, 0 }, -100, "-1_0_0_-100" },
		{ { 0.7071f, -0.7071f, 0 }, 10.9f, "0_0_0_10" },
	};
	for( const Case &c : cases ) {
		plane_t p{};
		VectorCopy( c.n, p.normal );
		p.dist = c.d;
		// Truncation drops the fraction on both sides of zero, so -64.7 gives -64 and -0.7071
		// gives 0. Planes that differ only in these fractions share a key: a distance of 64.2
		// would also read 64.
		EXPECT_STREQ( R_PortalKeyForPlane( &p ), c.key );
	}
}

TEST_F( RefPortal, MirrorAndCameraTransforms ) {
	plane_t wall{};
	VectorSet( wall.normal, -1, 0, 0 );
	wall.dist = -100;
	const vec3_t eye = { 0, 0, 0 };
	const vec3_t axis[3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	vec3_t o, a[3];
	R_MirrorView( &wall, eye, axis, o, a );
	// The plane is x = 100, written with its normal towards the eye: -1 * 100 = -100. The eye at 0
	// is 100 units in front of it and is reflected to 100 + 100 = 200.
	EXPECT_NEAR( o[0], 200, 1e-4 );
	EXPECT_NEAR( a[0][0], -1, 1e-5 ) << "looks back at the eye";
	EXPECT_NEAR( a[1][1], -1, 1e-5 ) << "left is negated: the picture is flipped";
	EXPECT_NEAR( a[2][2], 1, 1e-5 );

	// a camera 500 units away looking along +y: the eye stays 100 units in front of its target
	const vec3_t target = { 100, 0, 0 }, camera = { 0, 500, 0 }, look = { 0, 1, 0 };
	entity_t cam{};
	VectorCopy( target, cam.origin );
	VectorCopy( camera, cam.origin2 );
	// The camera's direction travels as a byte index in frame. The eye is 100 units short of the
	// target, so it ends up 100 units behind the camera along its look: 500 - 100 = 400 on y.
	cam.frame = DirToByte( look );
	Matrix_Copy( axis_identity, &cam.axis[0][0] );
	R_CameraPortalView( &wall, &cam, eye, axis, o, a );
	EXPECT_NEAR( o[0], 0, 1e-3 );
	EXPECT_NEAR( o[1], 400, 1e-3 );
	EXPECT_NEAR( o[2], 0, 1e-3 );
	EXPECT_NEAR( a[0][1], 1, 1e-4 ) << "the eye looks where the camera looks";
	EXPECT_NEAR( DotProduct( a[0], a[1] ), 0, 1e-4 );

	// the sky portal's eye moves by the scale times the viewer's offset from the world centre
	skyportal_t sp{};
	VectorSet( sp.vieworg, 1000, 0, 0 );
	sp.scale = 0.125f;
	const vec3_t centre = { 0, 0, 0 }, viewer = { 80, -160, 8 };
	R_SkyPortalOrigin( &sp, centre, viewer, o );
	// 1000 + 80 * 0.125 = 1010, and likewise -160 * 0.125 = -20 and 8 * 0.125 = 1 on the other
	// axes.
	EXPECT_NEAR( o[0], 1010, 1e-4 );
	EXPECT_NEAR( o[1], -20, 1e-4 );
	EXPECT_NEAR( o[2], 1, 1e-4 );
	sp.scale = 0;
	R_SkyPortalOrigin( &sp, centre, viewer, o );
	EXPECT_NEAR( o[0], 1000, 1e-4 ) << "no scale: the portal's own origin";
}

TEST_F( RefPortal, OnlyTheNearerPlaneAndTheVisibleUnfadedSurfacesAreCollected ) {
	const vec3_t nearCentre = { 100, 0, 0 }, nearNormal = { -1, 0, 0 };
	const vec3_t farCentre = { 300, 300, 0 }, farNormal = { 0, -1, 0 };
	const int nearKey = AddSurface( nearCentre, nearNormal ), farKey = AddSurface( farCentre, farNormal );
	shader_t *a = Mirror( "mirrorA" ), *b = Mirror( "mirrorB" );
	const meshbuffer_t nearMb = Buffer( a, nearKey ), farMb = Buffer( b, farKey );

	// The eye is 100 units from the near plane and 300 from the far one. Both orders must end with
	// the near one, so the result does not depend on the walk. A return of 1 lets the walk go on,
	// even for a skipped surface.
	for( bool nearFirst : { true, false } ) {
		R_AddPortalSurface( nullptr );
		if( nearFirst ) {
			EXPECT_EQ( R_AddPortalSurface( &nearMb ), 1 );
			EXPECT_EQ( R_AddPortalSurface( &farMb ), 1 ) << "skipped";
		} else {
			EXPECT_EQ( R_AddPortalSurface( &farMb ), 1 );
			EXPECT_EQ( R_AddPortalSurface( &nearMb ), 1 ) << "taken instead";
		}
		EXPECT_EQ( r_portal_shader, a ) << nearFirst;
		EXPECT_NEAR( r_portal_plane.normal[0], -1, 1e-5 ) << nearFirst;
		EXPECT_NEAR( r_portal_plane.dist, -100, 1e-3 );
	}

	// two surfaces of one shader on one plane grow one collection
	const vec3_t beside = { 100, 60, 0 };
	const meshbuffer_t besideMb = Buffer( a, AddSurface( beside, nearNormal ) );
	R_AddPortalSurface( nullptr );
	R_AddPortalSurface( &nearMb );
	R_AddPortalSurface( &besideMb );
	// The first square covers y from -20 to 20 and the second from 40 to 80, so the joined bounds
	// are -20 to 80 with their centre at 30.
	EXPECT_NEAR( r_portal_mins[1], -20, 1e-3 );
	EXPECT_NEAR( r_portal_maxs[1], 80, 1e-3 );
	EXPECT_NEAR( r_portal_centre[1], 30, 1e-3 );

	// seen from behind, or faded out at 300 units with a fade distance of 256
	const vec3_t backNormal = { 1, 0, 0 };
	const meshbuffer_t backMb = Buffer( a, AddSurface( nearCentre, backNormal ) );
	R_AddPortalSurface( nullptr );
	// It faces +x, away from the eye at the origin, so it is passed over: the walk goes on and
	// nothing is collected.
	EXPECT_EQ( R_AddPortalSurface( &backMb ), 1 );
	EXPECT_EQ( r_portal_shader, nullptr );
	shader_t *faded = Shader( "faded", "{\nportal\n{\nmap $whiteimage\nalphagen portal 256\n}\n}" );
	const vec3_t at300 = { 300, 0, 0 }, at200 = { 200, 0, 0 };
	const meshbuffer_t far300 = Buffer( faded, AddSurface( at300, nearNormal ) );
	const meshbuffer_t near200 = Buffer( faded, AddSurface( at200, nearNormal ) );
	EXPECT_EQ( R_AddPortalSurface( &far300 ), 1 );
	EXPECT_EQ( r_portal_shader, nullptr ) << "faded out";
	R_AddPortalSurface( &near200 );
	EXPECT_EQ( r_portal_shader, faded ) << "still visible at 200";

	// a capture shader is drawn at once; a buffer of no world surface ends the walk
	shader_t *capture = Shader( "capture", "{\nportal\n{\nmap $portalmap\n}\n}" );
	ASSERT_TRUE( capture->flags & SHADER_PORTAL_CAPTURE );
	const meshbuffer_t captureMb = Buffer( capture, nearKey );
	EXPECT_EQ( R_AddPortalSurface( &captureMb ), 0 );
	// An info key of -1 refers to no world surface.
	const meshbuffer_t model = Buffer( a, -1 );
	EXPECT_EQ( R_AddPortalSurface( &model ), 0 );
}

TEST_F( RefPortal, MirrorNeedsItsEntityWithin64UnitsOfThePlane ) {
	const vec3_t centre = { 100, 0, 0 }, normal = { -1, 0, 0 };
	const meshbuffer_t mb = Buffer( Mirror(), AddSurface( centre, normal ) );
	// The plane is at x = 100, so these points lie 65 and 10 units off it, on either side of the
	// limit of 64.
	const vec3_t at165 = { 165, 0, 0 }, at110 = { 110, 5, 0 };
	entity_t *tooFar = AddPortalEntity( at165, at165 );
	image_t *captures[MAX_PORTAL_CAPTURES] = {};
	R_AddPortalSurface( nullptr );
	R_AddPortalSurface( &mb );
	EXPECT_EQ( R_DrawPortalSurface( captures ), 0 ) << "65 units off the plane: not found";
	EXPECT_EQ( tooFar->rtype, ENTKIND_PORTALSURFACE );

	entity_t *mirror = AddPortalEntity( at110, at110 );
	R_AddPortalSurface( nullptr );
	R_AddPortalSurface( &mb );
	// Drawing the mirror renders a nested view through the same global ri, so a copy is kept to
	// compare with afterwards.
	const viewstate_t before = ri;
	EXPECT_EQ( R_DrawPortalSurface( captures ), 1 ) << "a screen mirror ends the view's portals";
	EXPECT_EQ( mirror->rtype, -1 ) << "an entity serves once";
	EXPECT_EQ( r_portal_shader, nullptr ) << "the collection is reset";
	EXPECT_EQ( ri.params, before.params ) << "the enclosing view is restored";
	EXPECT_TRUE( VectorCompare( ri.viewOrigin, before.viewOrigin ) );
}

TEST_F( RefPortal, DistortionAlphaChoosesReflectionRefractionOrBoth ) {
	const vec3_t centre = { 100, 0, 0 }, normal = { -1, 0, 0 };
	const int key = AddSurface( centre, normal );
	struct Case { const char *alpha; bool reflection, refraction; } cases[] = {
		{ "1", true, false }, { "0", false, true }, { "0.5", true, true },
	};
	int n = 0;
	for( const Case &c : cases ) {
		shader_t *water = Shader( "water" + std::to_string( n++ ),
			std::string( "{\n{\ndistortion dudv\nalphagen const " ) + c.alpha + "\n}\n}" );
		ASSERT_TRUE( water->flags & SHADER_PORTAL_CAPTURE2 );
		// Emptied for each case, so that a texture left by the previous shader on the same plane
		// cannot be found by the lookup below.
		memset( r_portaltextures, 0, sizeof( r_portaltextures ) );
		r_framecount = 40 + n;
		image_t *captures[MAX_PORTAL_CAPTURES] = {};
		const meshbuffer_t mb = Buffer( water, key );
		R_AddPortalSurface( nullptr );
		EXPECT_EQ( R_AddPortalSurface( &mb ), 0 );
		// No portal entity was added to the scene: these captures are drawn from the surface's
		// plane alone.
		EXPECT_EQ( R_DrawPortalSurface( captures ), 0 ) << "capture portals let later portals draw";
		unsigned int frames[2] = { 0, 0 };
		for( int id : { 1, 2 } ) {
			const int slot = R_FindPortalTextureSlot( "-1_0_0_-100", id );
			// Slots count from 1 and 0 means not found. The key is the text for the plane x = 100
			// facing -x, and the id tells reflection (1) from refraction (2).
			image_t *t = slot ? r_portaltextures[slot - 1] : nullptr;
			const bool want = id == 1 ? c.reflection : c.refraction;
			EXPECT_EQ( t != nullptr, want ) << c.alpha << " id " << id;
			frames[id - 1] = t ? t->framenum : 0;
		}
		// each nested view counts a frame; the stamp is the frame the texture was drawn in
		if( c.reflection && c.refraction ) {
			EXPECT_EQ( frames[1], frames[0] + 1 ) << "drawn in step, so the distortion pass takes both";
		}
		// A texture that was not drawn counts as 0 here, so the larger stamp belongs to the last
		// nested view, whichever kind it was.
		EXPECT_EQ( std::max( frames[0], frames[1] ), (unsigned)r_framecount );
		EXPECT_EQ( captures[0] != nullptr, true );
		// The captures are packed from the front: refraction alone lands in captures[0], and
		// captures[1] is filled only when both are drawn.
		EXPECT_EQ( captures[1] != nullptr, c.reflection && c.refraction );
	}
}

TEST_F( RefPortal, FastSkyDrawsOnlyCapturePortals ) {
	const vec3_t centre = { 100, 0, 0 }, normal = { -1, 0, 0 }, at110 = { 110, 0, 0 };
	const int key = AddSurface( centre, normal );
	shader_t *mirror = Mirror();
	shader_t *capture = Shader( "capture", "{\nportal\n{\nmap $portalmap\n}\n}" );
	// Portals are skipped while the view cluster is -1, as the end of this test checks, so a valid
	// one is set for the cases.
	r_viewcluster = 0;
	struct Case { shader_t *shader; int fastsky; bool drawn; } cases[] = {
		{ mirror, 0, true }, { mirror, 1, false }, { capture, 1, true },
	};
	for( const Case &c : cases ) {
		Cvar_ForceSet( "r_fastsky", c.fastsky ? "1" : "0" );
		R_ClearScene();
		// Added afresh for each case, since a drawn portal sets its entity's rtype to -1; that
		// mark is how the check below tells whether the portal was drawn.
		entity_t *ent = AddPortalEntity( at110, at110 );
		memset( r_portaltextures, 0, sizeof( r_portaltextures ) );
		R_ClearMeshList( ri.meshlist );
		R_AddMeshToList( MB_MODEL, nullptr, c.shader, key, &quads_[0].mesh, 4, 6 );
		// The list is filled and sorted by hand here, because R_DrawPortals is called directly
		// instead of through a rendered scene.
		R_SortMeshes();
		R_DrawPortals();
		EXPECT_EQ( ent->rtype == -1, c.drawn ) << c.shader->name << " fast sky " << c.fastsky;
		EXPECT_EQ( r_currentlist, ri.meshlist ) << "the view draws its own list after the portal's";
		if( c.shader == capture ) {
			EXPECT_NE( r_portaltextures[0], nullptr );
		}
	}
	// Put back before the last check, so that fast sky cannot be what stops the portal there.
	Cvar_ForceSet( "r_fastsky", "0" );

	r_viewcluster = -1;
	R_ClearScene();
	entity_t *ent = AddPortalEntity( at110, at110 );
	R_DrawPortals();
	EXPECT_EQ( ent->rtype, ENTKIND_PORTALSURFACE ) << "no view cluster, no portals";
}

} // namespace
