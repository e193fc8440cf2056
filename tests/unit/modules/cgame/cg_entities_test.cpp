// Entities between two snapshots: where each is drawn at the frame's fraction, when it is not
// blended (teleported, new, changed), linear projectiles on their path, and items turning; each
// player drawn once and where it is through leaving, teleports, deaths and a new map, and never
// the viewer's own body.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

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

// Players through a match: the shipped player model at model index 2, the viewer entity 1.
class CgPlayersDrawn : public ::testing::Test {
protected:
	void SetUp() override {
		std::ifstream in( std::string( ARDVEX_SOURCE_DIR ) + "/basezvr/models/players/zoruda/animation.cfg" );
		std::stringstream text;
		text << in.rdbuf();
		fake.files["models/players/zoruda/animation.cfg"] = text.str();
		fake.configstrings[CS_MODELS + 2] = "$models/players/zoruda";
		Load();
	}
	void TearDown() override { exports->Shutdown(); }
	void Load() {
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
		ASSERT_GE( cgc.pmodels[2], 0 ) << fake.Printed();
	}

	// The next snapshot: the viewer alive (or dead), and the entities the fill adds.
	FakeSnapshot &Next( unsigned int frame, unsigned int time, bool viewerDead = false ) {
		snaps_.push_back( std::make_unique<FakeSnapshot>( frame, time ) );
		FakeSnapshot &s = *snaps_.back();
		s.snap.playerState.stats[STAT_HEALTH] = viewerDead ? 0 : 100;
		VectorSet( s.snap.playerState.pmove.origin, 0, 0, 0 );
		entity_state_t &own = s.Add( 1, ET_PLAYER );
		own.modelindex = viewerDead ? 0 : 2;   // a dead player is a ghost; his body lies beside
		return s;
	}
	static entity_state_t &Player( FakeSnapshot &s, int number, int type, float x, bool teleported = false ) {
		entity_state_t &p = s.Add( number, type );
		p.modelindex = 2;
		p.solid = type == ET_PLAYER ? ( 2 | ( 3 << 5 ) | ( 9 << 10 ) ) : 0;
		VectorSet( p.origin, x, 0, 0 );
		p.teleported = teleported;
		return p;
	}
	void Deliver( const snapshot_t *previous ) {
		exports->NewSnapshot( &snaps_.back()->snap, const_cast<snapshot_t *>( previous ) );
	}
	// Where each drawn player's legs stand, left to right, at that server time.
	std::vector<float> LegsAt( unsigned int time ) {
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, (int)time, time, 0, 0 );
		std::vector<float> legs;
		for( const entity_t &e : fake.entities )
			if( fake.ModelName( e.model ) == "models/players/zoruda/lower.md3" )
				legs.push_back( e.origin[0] );
		std::sort( legs.begin(), legs.end() );
		return legs;
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
};

TEST_F( CgPlayersDrawn, EachPlayerIsDrawnOnceWhereItIsThroughLeavingTeleportsDeathsAndANewMap ) {
	using Legs = std::vector<float>;
	// a bot runs, leaves the view, comes back elsewhere, teleports, dies and respawns
	Player( Next( 1, 1000 ), 2, ET_PLAYER, 100 );
	Deliver( nullptr );
	Player( Next( 2, 1050 ), 2, ET_PLAYER, 140 );
	Deliver( &snaps_[0]->snap );
	EXPECT_EQ( LegsAt( 1025 ), Legs( { 120 } ) ) << "between its two snapshots";
	Next( 3, 1100 );
	Deliver( &snaps_[1]->snap );
	EXPECT_EQ( LegsAt( 1100 ), Legs() ) << "out of view: not drawn from an older snapshot";
	Player( Next( 4, 1150 ), 2, ET_PLAYER, 600 );
	Deliver( &snaps_[2]->snap );
	EXPECT_EQ( LegsAt( 1125 ), Legs( { 600 } ) ) << "back in view: where it is, not blended from where it left";
	Player( Next( 5, 1200 ), 2, ET_PLAYER, -800, true );
	Deliver( &snaps_[3]->snap );
	EXPECT_EQ( LegsAt( 1175 ), Legs( { -800 } ) ) << "a teleport is not blended";
	FakeSnapshot &death = Next( 6, 1250 );
	entity_state_t &ghost = death.Add( 2, ET_PLAYER );
	VectorSet( ghost.origin, -790, 0, 0 );
	Player( death, 20, ET_CORPSE, -790, true );
	Deliver( &snaps_[4]->snap );
	EXPECT_EQ( LegsAt( 1250 ), Legs( { -790 } ) ) << "its body, and no ghost";
	FakeSnapshot &respawn = Next( 7, 1300 );
	Player( respawn, 2, ET_PLAYER, 300, true );
	Player( respawn, 20, ET_CORPSE, -790 );
	Deliver( &snaps_[5]->snap );
	EXPECT_EQ( LegsAt( 1275 ), Legs( { -790, 300 } ) ) << "the body and the player once each";
	EXPECT_EQ( LegsAt( 1300 ), Legs( { -790, 300 } ) );

	// the next map: the module starts again, the server's frames count from 1
	exports->Shutdown();
	Load();
	Player( Next( 1, 500 ), 2, ET_PLAYER, 50 );
	Deliver( nullptr );
	EXPECT_EQ( LegsAt( 500 ), Legs( { 50 } ) ) << "nothing of the last map";
	Player( Next( 2, 550 ), 2, ET_PLAYER, 60 );
	Deliver( &snaps_.end()[-2]->snap );
	EXPECT_EQ( LegsAt( 525 ), Legs( { 55 } ) );
}

TEST_F( CgPlayersDrawn, TheViewersOwnBodyIsNeverDrawnInHisView ) {
	using Legs = std::vector<float>;
	Player( Next( 1, 1000 ), 3, ET_PLAYER, 200 );
	Deliver( nullptr );
	EXPECT_EQ( LegsAt( 1000 ), Legs( { 200 } ) ) << "another player, and not the viewer's own model";

	// the viewer dies (or types kill): his eye stays in the body the game leaves where he fell
	FakeSnapshot &dead = Next( 2, 1050, true );
	Player( dead, 3, ET_PLAYER, 200 );
	Player( dead, 21, ET_CORPSE, 0, true ).modelindex2 = 1;
	Player( dead, 22, ET_CORPSE, 400 ).modelindex2 = 3;
	Deliver( &snaps_[0]->snap );
	EXPECT_EQ( LegsAt( 1050 ), Legs( { 200, 400 } ) ) << "the other player's body is drawn, his own not";

	// alive again elsewhere, he sees the body he left
	FakeSnapshot &alive = Next( 3, 1100 );
	VectorSet( alive.snap.playerState.pmove.origin, -600, 0, 0 );
	Player( alive, 21, ET_CORPSE, 0 ).modelindex2 = 1;
	Deliver( &snaps_[1]->snap );
	EXPECT_EQ( LegsAt( 1100 ), Legs( { 0 } ) );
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
