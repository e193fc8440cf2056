// The game world of the test room with helpers for combat: players in client slots, targets
// that take damage, match flags, and the events and prints that shots leave behind.
// Include only in tests/unit/game.
#pragma once

#include <string>

#include "support/game_world_fixture.h"

namespace testsupport {

class CombatTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		LoadMap( mapwriter::RoomMap() );
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		fake.clientStates[0] = fake.clientStates[1] = CS_SPAWNED;
	}

	// Player `playerNum` standing with his feet at the point, in the game with full health.
	edict_t *Player( int playerNum, float x, float y, float z, int team = TEAM_PLAYERS ) {
		edict_t *p = PLAYERENT( playerNum );
		p->r.inuse = 1;
		p->r.client = &game.clients[playerNum];
		p->s.number = playerNum + 1;
		p->s.type = ET_PLAYER;
		p->s.team = team;
		p->r.solid = SOLID_YES;
		p->r.clipMask = MASK_PLAYERSOLID;
		p->moveType = MOVETYPE_PLAYER;
		p->takeDamage = DAMAGE_AIM;
		p->health = 100;
		p->mass = 200;
		p->viewHeight = 30;
		p->r.client->ps.viewheight = 30;
		p->r.client->spawnState.takeStun = 1;
		p->s.modelindex = 255;
		VectorSet( p->s.origin, x, y, z - playerbox_stand_mins[2] );
		VectorCopy( playerbox_stand_mins, p->r.mins );
		VectorCopy( playerbox_stand_maxs, p->r.maxs );
		GClip_LinkEntity( p );
		return p;
	}

	// A box that takes damage, not a client.
	edict_t *Target( float x, float y, float z, float half = 16 ) {
		const vec3_t at = { x, y, z }, mins = { -half, -half, -half }, maxs = { half, half, half };
		edict_t *t = SpawnBox( at, mins, maxs );
		t->takeDamage = DAMAGE_YES;
		t->health = 1000;
		t->moveType = MOVETYPE_TOSS;
		return t;
	}

	static void SetMatchFlags( int flags ) { gs.gameState.stats[GAMESTATE_STAT_FLAGS] = (int16_t)flags; }
	static void SetMatchState( int state ) { gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)state; }

	// The first event entity of the type made since the level started, or null.
	static edict_t *EventOf( int event ) {
		for( int i = 0; i < game.numentities; i++ ) {
			edict_t *e = &game.edicts[i];
			if( e->r.inuse && e->s.type >= ET_EVENT && e->s.events[0] == event )
				return e;
		}
		return nullptr;
	}
	static int CountEvents( int event ) {
		int count = 0;
		for( int i = 0; i < game.numentities; i++ ) {
			const edict_t *e = &game.edicts[i];
			count += e->r.inuse && e->s.type >= ET_EVENT && e->s.events[0] == event;
		}
		return count;
	}
	// Runs the level's entities for `frames` frames of the game's frame time.
	void RunFrames( int frames ) {
		for( int i = 0; i < frames; i++ ) {
			level.time += game.frametime;
			game.serverTime += game.frametime;
			G_RunEntities();
		}
	}

	bool Printed( const std::string &text ) const { return fake.printed.find( text ) != std::string::npos; }
};

}  // namespace testsupport
