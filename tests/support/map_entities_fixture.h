// The game's map entities on the mover room: a level started from an entity string, a
// stand-in for the pusher physics that runs thinks and carries movers along their velocities
// (without blocking), and a minimal client record for a player standing somewhere.
// Include only in tests/unit/game.
#pragma once

#include <string>

#include "support/game_world_fixture.h"

namespace testsupport {

class MapEntitiesTest : public GameWorldTest {
protected:
	static constexpr unsigned int kFrameMsec = 50;

	void SetUp() override {
		GameWorldTest::SetUp();
		LoadMap( mapwriter::MoverRoomMap() );
		fake.SetCvar( "developer", "1" );
	}

	// The blocks may follow each other without a blank; the level starts ten seconds in, past the
	// debounce times that count from zero.
	void StartWith( const std::string &entities ) {
		std::string text = "{\n\"classname\" \"worldspawn\"\n}\n";
		for( char c : entities ) {
			text += c;
			if( c == '}' )
				text += '\n';
		}
		StartLevelWith( text, 10000 );
		game.frametime = kFrameMsec;
		game.snapFrameTime = kFrameMsec;
	}

	// The first entity of a class after the clients, or null.
	static edict_t *Find( const char *classname, const edict_t *after = nullptr ) {
		return G_Find( const_cast<edict_t *>( after ), &edict_t::classname, classname );
	}

	// One game frame: thinks first, then movers travel by their velocities.
	void Frame() {
		level.time += kFrameMsec;
		const float seconds = kFrameMsec * 0.001f;
		for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
			edict_t *ent = &game.edicts[i];
			if( !ent->r.inuse )
				continue;
			level.current_entity = ent;
			if( ent->nextThink > 0 && ent->nextThink <= level.time ) {
				ent->nextThink = 0;
				G_CallThink( ent );
				if( !ent->r.inuse )
					continue;
			}
			if( ent->moveType == MOVETYPE_PUSH || ent->moveType == MOVETYPE_STOP ) {
				VectorMA( ent->s.origin, seconds, ent->velocity, ent->s.origin );
				VectorMA( ent->s.angles, seconds, ent->avelocity, ent->s.angles );
				GClip_LinkEntity( ent );
			}
		}
		level.current_entity = nullptr;
	}
	void Frames( int n ) {
		for( int i = 0; i < n; i++ )
			Frame();
	}

	// Player 0 standing at the origin, alive, able to pick up items.
	edict_t *Player( const vec3_t origin, int team = TEAM_PLAYERS ) {
		edict_t *ent = PLAYERENT( 0 );
		ent->r.inuse = 1;
		ent->r.client = &game.clients[0];
		ent->classname = "player";
		ent->s.team = team;
		ent->health = 100;
		ent->maxHealth = 100;
		ent->takeDamage = DAMAGE_AIM;
		ent->r.solid = SOLID_YES;
		ent->s.modelindex = 255;
		ent->r.client->ps.pmove.stats[PM_STAT_FEATURES] = PMFEAT_ITEMPICK;
		ent->r.client->ps.pmove.pm_type = PM_NORMAL;
		VectorCopy( origin, ent->s.origin );
		VectorCopy( origin, ent->r.client->ps.pmove.origin );
		VectorCopy( playerbox_stand_mins, ent->r.mins );
		VectorCopy( playerbox_stand_maxs, ent->r.maxs );
		GClip_LinkEntity( ent );
		return ent;
	}

	// Touches every trigger the entity's box is in, as the player's move does.
	static void Touch( edict_t *ent ) {
		GClip_LinkEntity( ent );
		GClip_TouchTriggers( ent );
	}

	// The events the entity carries now.
	static std::vector<int> EventsOf( const edict_t *ent ) {
		std::vector<int> out;
		for( int i = 0; i < ent->numEvents && i < MAX_ENTITY_EVENTS; i++ )
			out.push_back( ent->s.events[i] );
		return out;
	}
};

}  // namespace testsupport
