// Portal surfaces and their cameras, the sky portal's configstring and particle emitters.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

using PortalsTest = MapEntitiesTest;

// Three surfaces cover the three ways to choose a view: without a target it mirrors its own place,
// with a camera it shows the camera's origin, and with a target that is not found it is removed
// with a message. The chosen view is read from origin2.
TEST_F( PortalsTest, MirrorsShowThemselvesAndSurfacesFallBackWhenTheirCameraGoes ) {
	StartWith( "{ \"classname\" \"misc_portal_surface\" \"origin\" \"10 0 64\" }"
		"{ \"classname\" \"misc_portal_surface\" \"origin\" \"20 0 64\" \"target\" \"cam\" }"
		"{ \"classname\" \"misc_portal_camera\" \"targetname\" \"cam\" \"origin\" \"-300 0 100\" \"roll\" \"90\" \"spawnflags\" \"2\" }"
		"{ \"classname\" \"misc_portal_surface\" \"origin\" \"30 0 64\" \"target\" \"nowhere\" }" );
	// Find returns entities in the order they were spawned, so passing the last result on reaches
	// the second and third surface.
	edict_t *mirror = Find( "misc_portal_surface" ), *portal = Find( "misc_portal_surface", mirror );
	edict_t *lost = Find( "misc_portal_surface", portal );
	edict_t *camera = Find( "misc_portal_camera" );
	// The surfaces look for their targets some time after spawning; 22 frames, or 1100 ms, are
	// enough for that.
	Frames( 22 );
	EXPECT_TRUE( VectorCompare( mirror->s.origin2, mirror->s.origin ) );
	EXPECT_TRUE( VectorCompare( portal->s.origin2, camera->s.origin ) );
	EXPECT_EQ( portal->s.modelindex2, 75 );
	// The roll is sent in 256 steps to a full turn: 90 / 360 * 256 = 64.
	EXPECT_EQ( portal->s.frame, 64 ) << "a quarter turn of roll";
	EXPECT_TRUE( portal->s.effects & 1 );
	EXPECT_FALSE( lost->r.inuse );
	EXPECT_NE( fake.printed.find( "Couldn't find target for misc_portal_surface" ), std::string::npos );

	G_FreeEdict( camera );
	Frame();
	// Without its camera the portal becomes a mirror in the next frame, rather than keeping a
	// pointer to a freed entity.
	EXPECT_TRUE( VectorCompare( portal->s.origin2, portal->s.origin ) );
}

TEST_F( PortalsTest, TheSkyPortalWritesItsViewIntoAConfigstring ) {
	StartWith( "{ \"classname\" \"misc_skyportal\" \"origin\" \"10 20 30\" \"fov\" \"90\" \"scale\" \"0.5\" \"noents\" \"1\" "
		"\"angles\" \"0 45 0\" }" );
	// The fields come in a fixed order: origin, field of view, scale, the noents flag and the
	// angles.
	EXPECT_EQ( fake.configstrings[CS_SKYBOX], "10.000 20.000 30.000 90.0 0.5 1 0.0 45.0 0.0" );
}

TEST_F( PortalsTest, ParticleEmittersTakeTheirKeysWithinRange ) {
	StartWith( "{ \"classname\" \"misc_particles\" \"spawnflags\" \"8\" \"color\" \"0 0 0\" \"gameteam\" \"1\" \"radius\" \"900\" }"
		"{ \"classname\" \"misc_particles\" \"spawnflags\" \"72\" \"color\" \"1 0.5 0\" \"gameteam\" \"3\" }" );
	edict_t *white = Find( "misc_particles" ), *orange = Find( "misc_particles", white );
	EXPECT_EQ( white->s.light, 0xFFFFFF ) << "black is shown white";
	EXPECT_EQ( white->s.team, 0 ) << "only the two playing teams";
	// The radius of 900 is cut to 255. Size and time were not given in the map, so 16 and 4 are
	// the defaults.
	EXPECT_EQ( white->particlesSpread, 255 );
	EXPECT_EQ( white->particlesSize, 16 );
	EXPECT_EQ( white->particlesTime, 4 );
	// Red is the lowest byte and green the next one; 0.5 * 255 = 127.5 is cut to 127, or 0x7F.
	EXPECT_EQ( orange->s.light, 0xFF | ( 0x7F << 8 ) );
	EXPECT_EQ( orange->s.team, TEAM_BETA );
	EXPECT_TRUE( orange->r.svflags & SVF_NOCLIENT ) << "starts off";
	orange->use( orange, nullptr, nullptr );
	EXPECT_FALSE( orange->r.svflags & SVF_NOCLIENT );
}

}  // namespace
