// Records shared by the engine and the game module, on the wire and in memory; both sides read them.
#pragma once

#include "gameshared/q_shared.h"

//
// Entity states and user commands: filled by the game or the client, delta-coded by the engine.
//

constexpr int MAX_EDICTS = 1024;        // entity numbers run from 0 to MAX_EDICTS - 1
constexpr int SOLID_BMODEL = 31;        // `solid` value of an entity that uses a brush model
constexpr int MAX_ENTITY_EVENTS = 2;    // events one entity carries in one snapshot

// What clients see of one entity. Every field is 32 bits wide; the game module writes it in
// place inside its edicts, and the engine reads it there, so the layout is fixed.
struct entity_state_t {
	int32_t number;                 // index in the game's entity array; must stay first
	int32_t svflags;
	int32_t type;                   // only the low 7 bits travel
	int32_t linearMove;             // boolean: the client extrapolates along linearMoveVelocity
	vec3_t linearMoveVelocity;
	vec3_t origin;
	vec3_t angles;
	vec3_t origin2;                 // sent only when the sender allows it
	int32_t modelindex;
	int32_t modelindex2;
	union {
		int32_t frame;
		int32_t ownerNum;
	};
	union {
		int32_t counterNum;
		int32_t skinNum;
		int32_t colorRGBA;
	};
	int32_t weapon;                 // only the low 7 bits travel
	int32_t teleported;             // boolean, travels as bit 7 of the weapon byte
	uint32_t effects;
	int32_t solid;                  // packed bounding box, or SOLID_BMODEL
	int32_t sound;
	int32_t events[MAX_ENTITY_EVENTS];
	int32_t eventParms[MAX_ENTITY_EVENTS];
	int32_t light;
	int32_t team;
};
static_assert( offsetof( entity_state_t, number ) == 0, "the number leads the entity state" );
static_assert( offsetof( entity_state_t, origin ) == 28, "entity_state_t layout is shared with the game module" );
static_assert( offsetof( entity_state_t, modelindex ) == 64, "entity_state_t layout is shared with the game module" );
static_assert( offsetof( entity_state_t, events ) == 100, "entity_state_t layout is shared with the game module" );
static_assert( sizeof( entity_state_t ) == 124, "entity_state_t layout is shared with the game module" );

// One client input sample. msec and the move amounts never travel: the server derives them.
struct usercmd_t {
	uint8_t msec;
	uint8_t buttons;
	int16_t angles[3];
	float forwardfrac, sidefrac, upfrac;   // -1..1
	int16_t forwardmove, sidemove, upmove;
	uint32_t serverTimeStamp;
};
static_assert( offsetof( usercmd_t, angles ) == 2, "usercmd_t layout is shared with the game module" );
static_assert( offsetof( usercmd_t, forwardfrac ) == 8, "usercmd_t layout is shared with the game module" );
static_assert( offsetof( usercmd_t, forwardmove ) == 20, "usercmd_t layout is shared with the game module" );
static_assert( offsetof( usercmd_t, serverTimeStamp ) == 28, "usercmd_t layout is shared with the game module" );
static_assert( sizeof( usercmd_t ) == 32, "usercmd_t layout is shared with the game module" );
