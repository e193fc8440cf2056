// Geometry helpers: directions and yaws, mover lights, sight, water and dropping to the floor.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

// Checks the geometry helpers against a small room with a divider, a pool and a low step. Some
// tests feed plain vectors or numbers and compare the result, while others place player-sized
// boxes where the room gives a known answer. Table-driven cases sit on both sides of a limit, so a
// shifted threshold makes one of them fail. No frames are run: each helper is called directly and
// its effect is read from the entity.
class GeometryTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		// The map goes in before the level starts, since the level's world is built on it.
		LoadMap( mapwriter::StepRoomMap() );
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
	edict_t *Player( float x, float y, float z ) {
		const vec3_t at = { x, y, z };
		// This gives the standing hull only; a test that needs a real client sets r.client itself.
		return SpawnBox( at, playerbox_stand_mins, playerbox_stand_maxs );
	}
};

TEST_F( GeometryTest, DirectionsAndYaws ) {
	struct Case {
		vec3_t angles, movedir;
	};
	// Yaws of -1 and -2 are special values for straight up and straight down; 90 is an ordinary
	// angle and gives +y.
	const Case cases[] = {
		{ { 0, -1, 0 }, { 0, 0, 1 } },
		{ { 0, -2, 0 }, { 0, 0, -1 } },
		{ { 0, 90, 0 }, { 0, 1, 0 } },
	};
	for( const Case &c : cases ) {
		vec3_t angles, movedir;
		// G_SetMovedir clears the angles it is given, so it works on a copy of the constant case.
		VectorCopy( c.angles, angles );
		G_SetMovedir( angles, movedir );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_NEAR( movedir[i], c.movedir[i], 1e-6 );
			EXPECT_EQ( angles[i], 0 );
		}
	}
	const vec3_t south = { 0, -5, 0 }, west = { -1, 0, 0 };
	// vectoyaw leaves south at -90, while LookAtKillerYAW below reports the same direction as 270.
	EXPECT_EQ( vectoyaw( south ), -90 );
	EXPECT_FLOAT_EQ( vectoyaw( west ), 180 );

	edict_t *self = Player( 0, 0, 40 ), *attacker = Player( 0, -100, 40 );
	EXPECT_EQ( LookAtKillerYAW( self, nullptr, attacker ), 270 );
	self->s.angles[YAW] = 33;
	// With itself as inflictor and the world as attacker there is nobody to look at, so the entity
	// keeps its own yaw.
	EXPECT_EQ( LookAtKillerYAW( self, self, game.edicts ), 33 );

	const vec3_t point = { 10, 20, 30 }, distance = { 1, 2, 3 }, forward = { 0, 1, 0 }, right = { 1, 0, 0 };
	vec3_t result;
	G_ProjectSource( point, distance, forward, right, result );
	// The distance runs forward, right and up: 10 + 2 along right, 20 + 1 along forward and 30 + 3
	// straight up.
	EXPECT_EQ( result[0], 12 );
	EXPECT_EQ( result[1], 21 );
	EXPECT_EQ( result[2], 33 );
}

TEST_F( GeometryTest, MoverLightsPackIntensityAndWholeColours ) {
	struct Case {
		const char *what;
		float light;
		vec3_t color;
		int32_t packed;
	};
	// The top byte is a quarter of the light, at most 255: 300 gives 75 and 2000 is capped. Red is
	// the lowest byte, then green and blue. Colours are cut to whole numbers first, so 0.5 becomes
	// 0 while 1 scales to 255; with larger values, 128 and 2 pass unchanged and 300 is capped. A
	// colour without light gets 25 as its intensity.
	const Case cases[] = {
		{ "light only", 300, { 0, 0, 0 }, 75 << 24 },
		{ "bright light", 2000, { 0, 0, 0 }, 255 << 24 },
		{ "colour only, halves cut", 0, { 1, 0.5f, 0 }, ( 25 << 24 ) | 255 },
		{ "colour above one", 10, { 128, 300, 2 }, ( 2 << 24 ) | ( 2 << 16 ) | ( 255 << 8 ) | 128 },
		{ "numbers beyond an int", 1e30f, { -1e7f, 1e30f, -1e30f }, (int32_t)( 255u << 24 ) | ( 255 << 8 ) },
	};
	for( const Case &c : cases ) {
		edict_t *e = G_Spawn();
		e->model = "*1";
		e->light = c.light;
		VectorCopy( c.color, e->color );
		G_InitMover( e );
		EXPECT_EQ( e->s.light, c.packed ) << c.what;
		EXPECT_EQ( e->moveType, MOVETYPE_PUSH );
		EXPECT_EQ( e->s.modelindex, 1 );
	}
	EXPECT_EQ( fake.pureModels.back(), "*1" );
}

TEST_F( GeometryTest, SightAndFacing ) {
	edict_t *a = Player( -300, 0, 40 ), *b = Player( -100, 0, 40 ), *c = Player( 300, 200, 40 );
	EXPECT_TRUE( G_Visible( a, b ) );
	EXPECT_FALSE( G_Visible( a, c ) );   // the divider is between them
	EXPECT_TRUE( G_EntNotBlocked( a, b ) );

	// b lies along yaw 0 from a, so the cosine of the turn decides: 0.309 at 72 degrees passes and
	// 0.292 at 73 does not, which puts the limit at about 0.3.
	for( const auto &turn : { std::make_pair( 72.0f, true ), std::make_pair( 73.0f, false ) } ) {
		a->s.angles[YAW] = turn.first;
		EXPECT_EQ( G_InFront( a, b ), turn.second ) << turn.first;
	}
}

TEST_F( GeometryTest, WaterLevelsAndFloors ) {
	edict_t *wader = Player( 192, 0, 24 );
	G_CategorizePosition( wader );
	EXPECT_EQ( wader->waterLevel, 2 );   // the pool is 32 deep: up to the waist
	EXPECT_TRUE( wader->waterType & CONTENTS_WATER );
	edict_t *dry = Player( -300, 0, 24 );
	G_CategorizePosition( dry );
	EXPECT_EQ( dry->waterLevel, 0 );

	edict_t *falling = Player( -300, 100, 200 );
	G_DropToFloor( falling );
	// The hull reaches 24 below its origin, so 24 means standing on the floor; the tolerance
	// allows for the small gap a trace leaves.
	EXPECT_NEAR( falling->s.origin[2], 24, 0.2f );
	EXPECT_EQ( falling->groundEntity, game.edicts );

	struct Case {
		const char *what;
		vec3_t origin;
		int spawnflags;
		bool kept;
		float z;
	};
	// A dropped spawn point rests at 25, one unit higher than a dropped player. Spawnflag 1 leaves
	// it where it was placed, and one starting in solid is freed, so its z is not checked.
	const Case cases[] = {
		{ "dropped onto the floor", { -300, -100, 150 }, 0, true, 25 },
		{ "kept in the air", { -300, -100, 150 }, 1, true, 150 },
		{ "inside a wall", { -520, 0, 40 }, 0, false, 0 },
	};
	for( const Case &c : cases ) {
		edict_t *spot = G_Spawn();
		spot->classname = "info_player_deathmatch";
		VectorCopy( c.origin, spot->s.origin );
		spot->spawnflags = c.spawnflags;
		G_DropSpawnpointToFloor( spot );
		EXPECT_EQ( spot->r.inuse != 0, c.kept ) << c.what;
		if( c.kept ) {
			EXPECT_NEAR( spot->s.origin[2], c.z, 0.2f ) << c.what;
		}
	}
	EXPECT_NE( fake.printed.find( "Warning: info_player_deathmatch (-520.000 +0.000 +40.000) spawns inside solid. Inhibited\n" ),
		std::string::npos )
		<< fake.printed;
}

TEST_F( GeometryTest, GroundIsLostByJumpingAndFoundBelow ) {
	struct Case {
		const char *what;
		bool client;
		float z, upSpeed;
		bool grounded;
	};
	// The start height of 24.125 is an eighth of a unit above rest, close enough to count as
	// ground. A client may rise at 150 but not at 200 and stay grounded; for other entities the
	// limit lies between 0.5 and 2.
	const Case cases[] = {
		{ "a player on the floor", true, 24.125f, 0, true },
		{ "a player jumping at 200", true, 24.125f, 200, false },
		{ "a player rising slowly stays", true, 24.125f, 150, true },
		{ "a thing rising at 0.5 stays", false, 24.125f, 0.5f, true },
		{ "a thing rising at 2 leaves", false, 24.125f, 2, false },
		{ "a player in the air", true, 100, 0, false },
	};
	for( const Case &c : cases ) {
		edict_t *e = Player( -300, 0, c.z );
		e->r.client = c.client ? &game.clients[0] : nullptr;
		e->velocity[2] = c.upSpeed;
		// A stale ground entity is set first, so the result shows that G_CheckGround really wrote
		// the world or null.
		e->groundEntity = game.edicts + 5;
		G_CheckGround( e );
		EXPECT_EQ( e->groundEntity == game.edicts, c.grounded ) << c.what;
		if( !c.grounded ) {
			EXPECT_EQ( e->groundEntity, nullptr ) << c.what;
		}
		// The cases share nearly the same spot, so the box is removed before the next one is
		// placed.
		G_FreeEdict( e );
	}
}

TEST_F( GeometryTest, StandingOnAnEdgeDependsOnTheDrop ) {
	const vec3_t smallMins = { -8, -8, 0 }, smallMaxs = { 8, 8, 16 };
	// The box spans x 116 to 132 and one side hangs over a 16-unit drop, which is still small
	// enough to count as support.
	const vec3_t onStepEdge = { 124, 200, 16 };   // one side over the 16-unit step
	const vec3_t midAir = { -300, 0, 100 };
	edict_t *e = SpawnBox( onStepEdge, smallMins, smallMaxs );
	EXPECT_TRUE( G_CheckBottom( e ) );
	VectorCopy( midAir, e->s.origin );
	EXPECT_FALSE( G_CheckBottom( e ) );
}

}  // namespace
