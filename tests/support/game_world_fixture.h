// The game module over a real collision map: the map writer's room loaded into an engine
// collision state that the fake import table's collision slots answer from, and helpers to
// start a level from an entity string and to place entities. Include only in tests/unit/game.
#pragma once

#include <string>
#include <vector>

#include "game/g_traps.h"
#include "qcommon/collision/cm_local.h"
#include "support/game_collision_env.h"
#include "support/game_test_fixture.h"
#include "support/map_writer.h"

namespace testsupport {

class GameWorldTest : public GameModuleTest {
protected:
	void SetUp() override {
		cms_ = NewGameCollisionState();
		StartGame();
	}
	void TearDown() override {
		StopGame();
		fake.cms = nullptr;
		CM_Free( cms_ );
	}

	// Loads the map into the collision state; the level then starts on it. Without a map the
	// world is empty open space.
	void LoadMap( const mapwriter::MapSpec &spec ) {
		CM_Clear( cms_ );
		Q_strncpyz( cms_->name, "maps/test.bsp", sizeof( cms_->name ) );
		bytes_ = mapwriter::WriteMap( spec );
		unsigned checksum;
		CM_LoadMapBuffer( cms_, bytes_.data(), bytes_.size(), &checksum );
		fake.cms = cms_;
	}

	void StartLevelWith( const std::string &entities, unsigned int levelTime = 0 ) {
		std::vector<char> text( entities.begin(), entities.end() );
		text.push_back( 0 );
		char mapname[] = "test";
		ge->InitLevel( mapname, text.data(), (int)entities.size(), levelTime, 0, fake.milliseconds );
	}

	// A fresh solid box entity linked at the origin.
	edict_t *SpawnBox( const vec3_t origin, const vec3_t mins, const vec3_t maxs, int type = ET_GENERIC ) {
		edict_t *ent = G_Spawn();
		ent->s.type = type;
		ent->r.solid = SOLID_YES;
		VectorCopy( origin, ent->s.origin );
		VectorCopy( mins, ent->r.mins );
		VectorCopy( maxs, ent->r.maxs );
		GClip_LinkEntity( ent );
		return ent;
	}

	// The game commands sent so far to one entity number (-1: to every client).
	std::vector<std::string> CommandsTo( int num ) const {
		std::vector<std::string> out;
		for( const auto &c : fake.gameCommands ) {
			if( c.first == num )
				out.push_back( c.second );
		}
		return out;
	}

private:
	cmodel_state_t *cms_ = nullptr;
	std::vector<uint8_t> bytes_;
};

}  // namespace testsupport
