// A small host for the weapon tests: `gs`, the hooks over a world of axis-aligned boxes, and the
// predicted events and prints the shared code reports. One host exists at a time.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <stdexcept>
#include <string>
#include <vector>

#include "gameshared/gs_public.h"

namespace gstest {

// Stands in for the engine behind the shared game code. Constructing a LocalHost clears the global
// gs and installs the module hooks, which find the host through the static current pointer. A test
// then adds boxes and sets entity states or match flags, and runs shared code. That code's traces
// and content queries are answered from the boxes, while its events and prints are collected in
// vectors. The error hook throws HostError, so a fatal error leaves the shared code as an
// exception that a test can catch.
struct HostError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// Bounds are absolute world coordinates. contents is matched against a trace's mask, and entNum is
// both the entity reported on a hit and the number compared with ignore.
struct Box {
	vec3_t mins, maxs;
	int contents;
	int entNum;   // 0 the world
};

struct Event {
	int entNum, ev, parm;
};

class LocalHost {
public:
	LocalHost() {
		// Has to come before the assignments below, since it wipes all of gs, including anything
		// an earlier host left there.
		memset( &gs, 0, sizeof( gs ) );
		gs.module = GS_MODULE_GAME;
		gs.maxclients = 8;
		entityStates.resize( MAX_EDICTS );
		for( int i = 0; i < MAX_EDICTS; i++ )
			entityStates[(size_t)i].number = i;
		current = this;
		// The hooks are plain functions without captured state, so they reach the host through
		// current, which must be set before any of them runs.
		module_PredictedEvent = []( int entNum, int ev, int parm ) { current->events.push_back( { entNum, ev, parm } ); };
		module_Error = Error;
		module_Printf = Printf;
		module_Trace = []( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
			int ignore, int mask, int ) { current->Trace( tr, start, mins, maxs, end, ignore, mask ); };
		module_PointContents = []( const vec3_t p, int ) { return current->PointContents( p ); };
		// An out-of-range number gives null here, whereas EntityState() throws for the same
		// number.
		module_GetEntityState = []( int entNum, int ) -> entity_state_t * {
			if( entNum < 0 || entNum >= MAX_EDICTS )
				return nullptr;
			return &current->entityStates[(size_t)entNum];
		};
	}
	// Without this, the hooks would stay installed and use a host that no longer exists.
	~LocalHost() {
		module_PredictedEvent = nullptr;
		module_Error = nullptr;
		module_Printf = nullptr;
		module_Trace = nullptr;
		module_PointContents = nullptr;
		module_GetEntityState = nullptr;
		current = nullptr;
	}
	LocalHost( const LocalHost & ) = delete;
	LocalHost &operator=( const LocalHost & ) = delete;

	void AddBox( const vec3_t mins, const vec3_t maxs, int contents = CONTENTS_SOLID, int entNum = 0 ) {
		Box b;
		VectorCopy( mins, b.mins );
		VectorCopy( maxs, b.maxs );
		b.contents = contents;
		b.entNum = entNum;
		boxes.push_back( b );
	}
	void SetMatchFlags( int flags ) { gs.gameState.stats[GAMESTATE_STAT_FLAGS] = (int16_t)flags; }
	entity_state_t &EntityState( int entNum ) { return entityStates.at( (size_t)entNum ); }

	// A sweep of the box against each box grown by it (slab test); the nearest entry wins.
	void Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int ignore,
		int mask ) const {
		memset( tr, 0, sizeof( *tr ) );
		tr->fraction = 1;
		// No hit is -1 because 0 is a valid answer, the world. The loop also reads it to tell
		// whether an earlier box was hit.
		tr->ent = -1;
		VectorCopy( end, tr->endpos );
		for( const Box &b : boxes ) {
			if( !( b.contents & mask ) || ( ignore >= 0 && ignore < MAX_EDICTS && b.entNum == ignore ) )
				continue;
			float enter = 0, leave = 1;
			int axis = -1;
			bool sign = false, missed = false;
			for( int i = 0; i < 3 && !missed; i++ ) {
				// Growing the box by the mover reduces the sweep to a moving point. For a box from
				// 100 to 200 and a mover of -16 to 16, lo is 84 and hi is 216. Moving from 0 to
				// 168 gives t0 = 84 / 168 = 0.5, so the mover stops at 84.
				const float lo = b.mins[i] - maxs[i], hi = b.maxs[i] - mins[i];
				const float d = end[i] - start[i];
				// Without movement on this axis the division below would be by zero. The box can
				// then be hit only if the start already lies between lo and hi.
				if( d == 0 ) {
					missed = start[i] < lo || start[i] > hi;
					continue;
				}
				float t0 = ( lo - start[i] ) / d, t1 = ( hi - start[i] ) / d;
				// Moving in the negative direction reaches the hi face first, so the times are
				// swapped and the normal later points to the positive side.
				const bool neg = t0 > t1;
				if( neg )
					std::swap( t0, t1 );
				if( t0 > enter ) {
					enter = t0;
					axis = i;
					sign = neg;
				}
				leave = std::min( leave, t1 );
				// The box is hit only while the sweep is inside all three slabs at once. A box
				// behind the start has a negative leave, which is below enter's starting 0, so it
				// is missed.
				missed = enter > leave;
			}
			// Contact exactly at the end of the move is no hit, and when two boxes are entered at
			// the same time the one added first is kept.
			if( missed || ( axis >= 0 && enter >= 1 ) || ( tr->ent != -1 && enter >= tr->fraction ) )
				continue;
			// No face was crossed after the start, so the sweep began inside the box. leave still
			// at 1 means it did not get out before the end.
			if( axis < 0 ) {
				tr->startsolid = 1;
				tr->allsolid = leave >= 1;
				enter = 0;
			}
			tr->fraction = enter;
			for( int i = 0; i < 3; i++ )
				tr->endpos[i] = start[i] + enter * ( end[i] - start[i] );
			VectorClear( tr->plane.normal );
			if( axis >= 0 )
				tr->plane.normal[axis] = sign ? 1.0f : -1.0f;
			tr->contents = b.contents;
			tr->ent = b.entNum;
		}
	}
	// Faces count as inside, and the contents of overlapping boxes are combined. A point in no box
	// gives 0.
	int PointContents( const vec3_t p ) const {
		int contents = 0;
		for( const Box &b : boxes ) {
			if( p[0] >= b.mins[0] && p[0] <= b.maxs[0] && p[1] >= b.mins[1] && p[1] <= b.maxs[1] && p[2] >= b.mins[2] &&
				p[2] <= b.maxs[2] )
				contents |= b.contents;
		}
		return contents;
	}

	std::vector<Event> events;
	std::vector<std::string> prints;
	std::vector<Box> boxes;
	std::vector<entity_state_t> entityStates;

	static inline LocalHost *current = nullptr;

private:
	static void Error( const char *format, ... ) {
		char text[1024];
		va_list args;
		va_start( args, format );
		vsnprintf( text, sizeof( text ), format, args );
		va_end( args );
		throw HostError( text );
	}
	static void Printf( const char *format, ... ) {
		char text[1024];
		va_list args;
		va_start( args, format );
		vsnprintf( text, sizeof( text ), format, args );
		va_end( args );
		current->prints.push_back( text );
	}
};

}  // namespace gstest
