// Entities between two snapshots: where each is drawn at the frame's fraction, when it is not
// blended (teleported, new, changed), linear projectiles on their path, and items turning.
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

class CgEntities : public ::testing::Test {
protected:
	void SetUp() override {
		fake.configstrings[CS_MODELS + 1] = "models/objects/box.md3";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
	}
	void TearDown() override { exports->Shutdown(); }

	// Two snapshots 50 ms apart, frame 1 at 1000 ms and frame 2 at 1050 ms.
	void Snapshots( const std::function<void( FakeSnapshot &, FakeSnapshot & )> &fill ) {
		first = std::make_unique<FakeSnapshot>( 1, 1000 );
		second = std::make_unique<FakeSnapshot>( 2, 1050 );
		fill( *first, *second );
		exports->NewSnapshot( &first->snap, nullptr );
		exports->NewSnapshot( &second->snap, &first->snap );
	}
	const cg_entity_t &DrawnAt( unsigned int time, int entNum ) {
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, 5000, time, 0, 0 );
		return cg_entities[entNum];
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::unique_ptr<FakeSnapshot> first, second;
};

TEST_F( CgEntities, AMovingEntityIsDrawnBetweenItsTwoSnapshotsByTheDrawnTime ) {
	Snapshots( []( FakeSnapshot &a, FakeSnapshot &b ) {
		VectorSet( a.Add( 5, ET_GENERIC ).origin, 0, 0, 0 );
		a.snap.parsedEntities[0].modelindex = 1;
		VectorSet( b.Add( 5, ET_GENERIC ).origin, 100, 0, 40 );
		b.snap.parsedEntities[0].modelindex = 1;
	} );
	struct { unsigned int time; float x, z; } cases[] = {
		{ 1000, 0, 0 }, { 1025, 50, 20 }, { 1040, 80, 32 },
		{ 990, 0, 0 },      // before the older snapshot: held at it
		{ 1100, 100, 40 },  // past the newer one: held there, never extrapolated
	};
	for( const auto &c : cases ) {
		const cg_entity_t &e = DrawnAt( c.time, 5 );
		EXPECT_NEAR( e.origin[0], c.x, 0.01f ) << c.time;
		EXPECT_NEAR( e.origin[2], c.z, 0.01f ) << c.time;
	}
	// the model is drawn where the record says
	DrawnAt( 1025, 5 );
	ASSERT_FALSE( fake.entities.empty() );
	EXPECT_EQ( fake.ModelName( fake.entities[0].model ), "models/objects/box.md3" );
	EXPECT_NEAR( fake.entities[0].origin[0], 50, 0.01f );
}

TEST_F( CgEntities, AnEntityThatJumpsIsNotBlendedAcrossTheJump ) {
	struct Case {
		const char *what;
		bool teleported, inFirst;
		int firstType, firstModel;
	};
	const Case cases[] = {
		{ "teleported", true, true, ET_GENERIC, 1 },
		{ "new in the second snapshot", false, false, ET_GENERIC, 1 },
		{ "another type in the same slot", false, true, ET_ITEM, 1 },
		{ "another model in the same slot", false, true, ET_GENERIC, 2 },
	};
	for( const Case &c : cases ) {
		memset( cg_entities, 0, sizeof( cg_entities ) );
		Snapshots( [&]( FakeSnapshot &a, FakeSnapshot &b ) {
			if( c.inFirst ) {
				entity_state_t &s = a.Add( 7, c.firstType );
				s.modelindex = c.firstModel;
			}
			entity_state_t &s = b.Add( 7, ET_GENERIC );
			s.modelindex = 1;
			s.teleported = c.teleported;
			VectorSet( s.origin, 512, 0, 0 );
		} );
		EXPECT_NEAR( DrawnAt( 1010, 7 ).origin[0], 512, 0.01f ) << c.what;
	}
}

TEST_F( CgEntities, ALinearProjectileFliesFromItsStartByItsTimeStamp ) {
	Snapshots( []( FakeSnapshot &a, FakeSnapshot &b ) {
		for( FakeSnapshot *s : { &a, &b } ) {
			entity_state_t &rocket = s->Add( 9, ET_ROCKET );
			rocket.linearMove = 1;
			VectorSet( rocket.origin2, 10, 20, 30 );
			VectorSet( rocket.linearMoveVelocity, 1000, 0, -100 );
			rocket.linearProjectileTimeStamp = 1000;
		}
	} );
	const cg_entity_t &e = DrawnAt( 1030, 9 );
	EXPECT_NEAR( e.origin[0], 40, 0.01f );
	EXPECT_NEAR( e.origin[1], 20, 0.01f );
	EXPECT_NEAR( e.origin[2], 27, 0.01f );
	EXPECT_NEAR( e.velocity[0], 1000, 0.01f ) << "its sounds move with it";
	EXPECT_GT( fake.lights, 0 ) << "a rocket lights its way";
}

TEST_F( CgEntities, ItemsTurnInPlaceAndShowTheirKindsIconOnAnAmmoBox ) {
	fake.configstrings[CS_MODELS + 3] = "models/items/ammo/ammobox/ammobox.md3";
	fake.configstrings[CS_MODELS + 4] = "models/items/ammo/ammobox/ammobox_icon.md3";
	exports->ConfigString( CS_MODELS + 3, "" );
	exports->ConfigString( CS_MODELS + 4, "" );
	Snapshots( []( FakeSnapshot &a, FakeSnapshot &b ) {
		for( FakeSnapshot *s : { &a, &b } ) {
			entity_state_t &box = s->Add( 12, ET_ITEM );
			box.modelindex = 3;
			box.modelindex2 = 4;
			box.skinNum = AMMO_ROCKETS;
		}
	} );
	DrawnAt( 1000, 12 );
	ASSERT_EQ( fake.entities.size(), 2u );
	const vec3_t before = { fake.entities[0].axis[0][0], fake.entities[0].axis[0][1], 0 };
	EXPECT_EQ( fake.NameOf( fake.entities[1].customShader ), "gfx/hud/icons/ammo/rocketammo" );
	DrawnAt( 1500, 12 );
	const vec3_t after = { fake.entities[0].axis[0][0], fake.entities[0].axis[0][1], 0 };
	EXPECT_LT( DotProduct( before, after ), 0.95f ) << "half a second turns it";
}

// A frame reaches the layer from the network or a demo: whatever its count says, only the
// states of its array are read (under the sanitizers a read past it is a fault).
TEST_F( CgEntities, AFrameCountPastTheArrayIsReadOnlyToItsEnd ) {
	Snapshots( []( FakeSnapshot &a, FakeSnapshot &b ) {
		for( FakeSnapshot *s : { &a, &b } ) {
			for( int n = 1; n < MAX_EDICTS; n++ )
				s->Add( n, ET_GENERIC ).modelindex = 1;
			s->snap.numEntities = MAX_PARSE_ENTITIES + 2000;
		}
	} );
	DrawnAt( 1025, 5 );
	EXPECT_EQ( fake.entities.size(), (size_t)( MAX_EDICTS - 2 ) ) << "every entity but the viewer's own, once";
	trace_t tr;
	const vec3_t start = { 0, 0, 0 }, end = { 64, 0, 0 };
	CG_Trace( &tr, start, vec3_origin, vec3_origin, end, 0, MASK_SOLID );
	EXPECT_EQ( tr.fraction, 1.0f );
}

}  // namespace
