// The box-world host of the shared game code. Its traces clip like the collision model's brush
// traces: a box stops 1/32 unit before a face, and a box that touches a face counts as inside.
#include "support/fake_movement_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

// Runs the shared movement code against a list of axis-aligned boxes. The hooks are plain
// functions with no host argument, so they find the live host through this pointer, which the
// constructor sets and the destructor clears. A move enters through Move, and the hooks called
// during it count or record the request and then answer from the host's boxes, triggers and
// tables. A hook that uses the host needs one to exist when it is called.
FakeMovementHost *FakeMovementHost::current = nullptr;

namespace {

constexpr float DIST_EPSILON = 1.0f / 32.0f;
constexpr float ENTER_LEAVE_EPSILON = 1.0f / 1024.0f;

std::string Format( const char *format, va_list args ) {
	char text[4096];
	vsnprintf( text, sizeof( text ), format, args );
	return text;
}

void Host_PredictedEvent( int entNum, int ev, int parm ) {
	FakeMovementHost::current->events.push_back( { entNum, ev, parm } );
}

// The text is copied into a string and va_end runs before the throw, because nothing after the
// throw is reached.
void Host_Error( const char *format, ... ) {
	va_list args;
	va_start( args, format );
	const std::string text = Format( format, args );
	va_end( args );
	throw FakeHostError( text );
}

void Host_Printf( const char *format, ... ) {
	va_list args;
	va_start( args, format );
	FakeMovementHost::current->prints.push_back( Format( format, args ) );
	va_end( args );
}

// Memory comes back zeroed. A size of 0 asks for one byte, since calloc( 1, 0 ) may return null
// and look like a failed allocation.
void *Host_Malloc( size_t size ) {
	return calloc( 1, size ? size : 1 );
}

void Host_Free( void *data ) {
	free( data );
}

void Host_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int ignore,
	int contentmask, int timeDelta ) {
	FakeMovementHost *host = FakeMovementHost::current;
	host->traceCount++;
	// The boxes have no past positions, so another time is only counted and the trace is answered
	// from the present world.
	if( timeDelta )
		host->nonZeroTimeDeltas++;
	host->Trace( tr, start, mins, maxs, end, ignore, contentmask );
}

int Host_PointContents( const vec3_t point, int timeDelta ) {
	if( timeDelta )
		FakeMovementHost::current->nonZeroTimeDeltas++;
	return FakeMovementHost::current->PointContents( point );
}

entity_state_t *Host_GetEntityState( int entNum, int deltaTime ) {
	FakeMovementHost *host = FakeMovementHost::current;
	if( deltaTime )
		host->nonZeroTimeDeltas++;
	// The pointer returned below goes into the vector itself, so writes through it change the
	// host's state; a number outside the vector gives null.
	if( entNum < 0 || entNum >= (int)host->entityStates.size() )
		return nullptr;
	return &host->entityStates[(size_t)entNum];
}

void Host_RoundUpToHullSize( vec3_t mins, vec3_t maxs ) {
	if( FakeMovementHost::current->roundUpToHullSize )
		FakeMovementHost::current->roundUpToHullSize( mins, maxs );
}

void Host_PMoveTouchTriggers( pmove_t *pm ) {
	FakeMovementHost *host = FakeMovementHost::current;
	// The record is copied before a trigger can change it, but the copy still points at the same
	// player state, so an origin read through it later is the later one.
	host->touchCalls.push_back( *pm );
	if( !pm->playerState )
		return;
	// The player's box is worked out once, so a touch that moves the player does not change which
	// of the remaining triggers are tested as overlapping.
	vec3_t absmin, absmax;
	VectorAdd( pm->playerState->pmove.origin, pm->mins, absmin );
	VectorAdd( pm->playerState->pmove.origin, pm->maxs, absmax );
	for( size_t i = 0; i < host->triggers.size(); i++ ) {
		FakeTrigger &t = host->triggers[i];
		if( !BoundsIntersect( absmin, absmax, t.mins, t.maxs ) )
			continue;
		host->triggersTouched.push_back( (int)i );
		if( t.touch )
			t.touch( pm );
	}
}

const char *Host_GetConfigString( int index ) {
	auto it = FakeMovementHost::current->configStrings.find( index );
	return it == FakeMovementHost::current->configStrings.end() ? "" : it->second.c_str();
}

// The six faces of a box as planes, +x -x +y -y +z -z.
void FacePlane( const FakeBox &box, int face, plane_t *plane ) {
	// Half the face number is the axis and the low bit the sign: face 3 is axis 1, negative, so
	// -y.
	const int axis = face / 2;
	const bool positive = !( face & 1 );
	memset( plane, 0, sizeof( *plane ) );
	plane->normal[axis] = positive ? 1.0f : -1.0f;
	// The distance is measured along the normal, so a -x face at x 1024 has normal -1 and dist
	// -1024.
	plane->dist = positive ? box.maxs[axis] : -box.mins[axis];
	// Axial plane types stand for a normal along the positive axis, so the negative faces are
	// marked non-axial.
	plane->type = positive ? (int16_t)axis : (int16_t)PLANE_NONAXIAL;
	plane->signbits = positive ? 0 : (int16_t)( 1 << axis );
}

// Distance from a face of the moving box's corner deepest behind it, the box placed at p.
float CornerDistance( const FakeBox &box, int face, const vec3_t p, const vec3_t mins, const vec3_t maxs ) {
	// A positive result means the moving box is wholly in front of the face. With a -x face at
	// 1024, a box at x 1000 whose maxs reach 16 gives 1024 - 1016 = 8.
	const int axis = face / 2;
	if( !( face & 1 ) )
		return p[axis] + mins[axis] - box.maxs[axis];
	return box.mins[axis] - ( p[axis] + maxs[axis] );
}

// Clips the sweep against one box; tr holds the best hit so far. Returns true when this box
// became the trace's hit.
bool ClipToBox( const FakeBox &box, trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs ) {
	// The sweep is inside the box from the last face it enters to the first it leaves, so
	// enterfrac keeps the largest entry and leavefrac the smallest exit.
	float enterfrac = -1, leavefrac = 1;
	int leadface = -1;
	bool startout = false, getout = false;
	for( int face = 0; face < 6; face++ ) {
		const float d1 = CornerDistance( box, face, start, mins, maxs );
		const float d2 = CornerDistance( box, face, end, mins, maxs );
		if( d2 > 0 )
			getout = true;
		if( d1 > 0 ) {
			startout = true;
			// A sweep that starts in front of a face and does not come nearer can't reach a convex
			// box, whatever the other faces say.
			if( d2 >= d1 )
				return false;
		}
		if( d1 <= 0 && d2 <= 0 )
			continue;
		// This can't be zero: equal distances have already returned when positive or been skipped
		// otherwise.
		const float denom = d1 - d2;
		if( denom > 0 ) {
			// The entry is pulled back by 1/32 unit: from 8 in front to 8 behind, it is 7.96875 /
			// 16, about 0.498 instead of 0.5.
			const float f = ( d1 - DIST_EPSILON ) / denom;
			if( f > enterfrac ) {
				enterfrac = f;
				leadface = face;
			}
		} else if( denom < 0 ) {
			const float f = ( d1 + DIST_EPSILON ) / denom;
			if( f < leavefrac )
				leavefrac = f;
		}
	}
	// No face had the start in front of it, so the start is inside or touching. If the end is in
	// front of some face the sweep gets out, and fraction stays as it was.
	if( !startout ) {
		tr->startsolid = 1;
		tr->contents = box.contents;
		if( !getout ) {
			tr->allsolid = 1;
			tr->fraction = 0;
		}
		return true;
	}
	// An entry equal to the best fraction also wins, which lets a later box replace an earlier
	// one. The test for less than 1 keeps a tie at the full length from counting as a hit.
	if( enterfrac - ENTER_LEAVE_EPSILON <= leavefrac && enterfrac > -1 && leadface >= 0 &&
		( enterfrac < tr->fraction || ( enterfrac == tr->fraction && enterfrac < 1 ) ) ) {
		// A start closer than 1/32 unit to the face gives a negative entry; it becomes 0 so that
		// the trace does not end behind its start.
		tr->fraction = enterfrac < 0 ? 0 : enterfrac;
		FacePlane( box, leadface, &tr->plane );
		tr->surfFlags = box.surfFlags;
		tr->contents = box.contents;
		return true;
	}
	return false;
}

// Overlap or mere contact is enough here; the moving box need not be contained in the other.
bool BoxInBox( const FakeBox &box, const vec3_t p, const vec3_t mins, const vec3_t maxs ) {
	for( int face = 0; face < 6; face++ ) {
		if( CornerDistance( box, face, p, mins, maxs ) > 0 )
			return false;
	}
	return true;
}

}  // namespace

FakeMovementHost::FakeMovementHost() : entityStates( MAX_EDICTS ) {
	current = this;
	// This wipes all of gs, so match flags and other settings must be made after the host is
	// constructed.
	memset( &gs, 0, sizeof( gs ) );
	gs.module = GS_MODULE_GAME;
	gs.maxclients = 8;
	for( int i = 0; i < MAX_EDICTS; i++ )
		entityStates[(size_t)i].number = i;

	module_PredictedEvent = Host_PredictedEvent;
	module_Error = Host_Error;
	module_Printf = Host_Printf;
	module_Malloc = Host_Malloc;
	module_Free = Host_Free;
	module_Trace = Host_Trace;
	module_PointContents = Host_PointContents;
	module_GetEntityState = Host_GetEntityState;
	module_RoundUpToHullSize = Host_RoundUpToHullSize;
	module_PMoveTouchTriggers = Host_PMoveTouchTriggers;
	module_GetConfigString = Host_GetConfigString;
}

FakeMovementHost::~FakeMovementHost() {
	module_PredictedEvent = nullptr;
	module_Error = nullptr;
	module_Printf = nullptr;
	module_Malloc = nullptr;
	module_Free = nullptr;
	module_Trace = nullptr;
	module_PointContents = nullptr;
	module_GetEntityState = nullptr;
	module_RoundUpToHullSize = nullptr;
	module_PMoveTouchTriggers = nullptr;
	module_GetConfigString = nullptr;
	// A host constructed later may have taken over the pointer, which then is not this one's to
	// clear.
	if( current == this )
		current = nullptr;
}

int FakeMovementHost::AddBox( const vec3_t mins, const vec3_t maxs, int contents, int surfFlags, int entNum ) {
	FakeBox box;
	VectorCopy( mins, box.mins );
	VectorCopy( maxs, box.maxs );
	box.contents = contents;
	box.surfFlags = surfFlags;
	box.entNum = entNum;
	boxes.push_back( box );
	return (int)boxes.size() - 1;
}

int FakeMovementHost::AddTrigger( const vec3_t mins, const vec3_t maxs, std::function<void( pmove_t *pm )> touch ) {
	FakeTrigger t;
	VectorCopy( mins, t.mins );
	VectorCopy( maxs, t.maxs );
	t.touch = std::move( touch );
	triggers.push_back( std::move( t ) );
	return (int)triggers.size() - 1;
}

void FakeMovementHost::Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs,
	const vec3_t end, int ignore, int contentmask ) const {
	static const vec3_t zero = { 0, 0, 0 };
	if( !mins )
		mins = zero;
	if( !maxs )
		maxs = zero;
	memset( tr, 0, sizeof( *tr ) );
	tr->fraction = 1;
	tr->ent = -1;
	const bool test = VectorCompare( start, end );
	// An ignore number outside the entity range skips nothing. Number 0 does skip: it drops the
	// boxes added with the default entNum.
	const bool skips = ignore >= 0 && ignore < MAX_EDICTS;
	for( const FakeBox &box : boxes ) {
		if( !( box.contents & contentmask ) || ( skips && box.entNum == ignore ) )
			continue;
		if( test ) {
			if( BoxInBox( box, start, mins, maxs ) ) {
				tr->startsolid = tr->allsolid = 1;
				tr->fraction = 0;
				tr->contents = box.contents;
				tr->ent = box.entNum;
			}
		} else if( ClipToBox( box, tr, start, end, mins, maxs ) && ( tr->allsolid || tr->fraction < 1 ) ) {
			// ClipToBox also returns true for a sweep that starts inside and gets out; with
			// fraction still 1 that sets startsolid but names no entity.
			tr->ent = box.entNum;
		}
		// Nothing can block more than this, so in a position test the first matching box gives the
		// contents and entity, not the last.
		if( tr->allsolid )
			break;
	}
	// A free sweep copies the end exactly, without the rounding of the interpolation.
	if( tr->fraction == 1 )
		VectorCopy( end, tr->endpos );
	else
		VectorLerp( start, tr->fraction, end, tr->endpos );
}

int FakeMovementHost::PointContents( const vec3_t point ) const {
	int contents = 0;
	for( const FakeBox &box : boxes ) {
		// Faces count as inside and contents add up, so a point on the floor under a pool, at z 0,
		// reports both solid and water.
		if( point[0] >= box.mins[0] && point[0] <= box.maxs[0] && point[1] >= box.mins[1] &&
			point[1] <= box.maxs[1] && point[2] >= box.mins[2] && point[2] <= box.maxs[2] )
			contents |= box.contents;
	}
	return contents;
}

int FakeMovementHost::CountEvents( int ev ) const {
	int n = 0;
	for( const FakePredictedEvent &e : events )
		n += e.ev == ev;
	return n;
}

pmove_t FakeMovementHost::Move( player_state_t *ps, const usercmd_t &cmd, bool snapInitial ) {
	pmove_t pm;
	memset( &pm, 0, sizeof( pm ) );
	// The returned record keeps this pointer, so ps must outlive it.
	pm.playerState = ps;
	pm.cmd = cmd;
	pm.snapInitial = snapInitial;
	Pmove( &pm );
	return pm;
}

player_state_t FakeStandingPlayer( const vec3_t origin, int features ) {
	player_state_t ps;
	memset( &ps, 0, sizeof( ps ) );
	ps.pmove.pm_type = PM_NORMAL;
	VectorCopy( origin, ps.pmove.origin );
	ps.pmove.gravity = 850;
	ps.pmove.stats[PM_STAT_FEATURES] = (int16_t)features;
	ps.pmove.stats[PM_STAT_MAXSPEED] = -1;
	ps.pmove.stats[PM_STAT_JUMPSPEED] = -1;
	ps.pmove.stats[PM_STAT_DASHSPEED] = -1;
	ps.POVnum = 1;
	ps.playerNum = 0;
	ps.viewheight = playerbox_stand_viewheight;
	return ps;
}

player_state_t FakePlayerAt( float x, float y, float z, int features ) {
	const vec3_t origin = { x, y, z };
	return FakeStandingPlayer( origin, features );
}

usercmd_t FakeCommand( int msec, float forwardfrac, float sidefrac, float upfrac, int buttons, float pitch, float yaw ) {
	usercmd_t cmd;
	memset( &cmd, 0, sizeof( cmd ) );
	cmd.msec = (uint8_t)msec;
	cmd.buttons = (uint8_t)buttons;
	cmd.forwardfrac = forwardfrac;
	cmd.sidefrac = sidefrac;
	cmd.upfrac = upfrac;
	// A full turn is 65536 steps, so 90 degrees becomes 16384. The cast through int lets larger
	// angles wrap: 270 degrees is 49152, stored as -16384.
	cmd.angles[PITCH] = (int16_t)(int)( pitch * 65536.0f / 360.0f );
	cmd.angles[YAW] = (int16_t)(int)( yaw * 65536.0f / 360.0f );
	return cmd;
}

void AddMovementWorld( FakeMovementHost &host ) {
	using namespace movement_world;
	const float h = kHalfSize, w = 64;
	auto box = [&host]( float x0, float y0, float z0, float x1, float y1, float z1, int contents = CONTENTS_SOLID,
				   int surf = 0 ) {
		const vec3_t mins = { x0, y0, z0 }, maxs = { x1, y1, z1 };
		host.AddBox( mins, maxs, contents, surf );
	};
	// The floor must be added before the patches at the end, which share its top and win the tie
	// only by coming later.
	box( -h, -h, -64, h, h, kFloorTop );
	// The side walls run past the floor by their thickness, so the corners are closed.
	box( -h - w, -h - w, 0, -h, h + w, kWallHeight );
	box( h, -h - w, 0, h + w, h + w, kWallHeight );
	box( -h - w, -h - w, 0, h + w, -h, kWallHeight );
	box( -h - w, h, 0, h + w, h + w, kWallHeight );

	// The two lane walls overlap between y 256 and 288, which leaves no gap in the corner.
	box( kEastWallX, -256, 0, kEastWallX + 64, kNorthWallY + 32, kWallHeight );
	box( 512, kNorthWallY, 0, kEastWallX + 64, kNorthWallY + 32, kWallHeight );

	box( kStepX, kStep16Y - 128, 0, kStepX + 256, kStep16Y + 128, 16 );
	box( kStepX, kStep18Y - 128, 0, kStepX + 256, kStep18Y + 128, 18.5f );

	// The solid reaches 64 units west of kLadderX, so the face towards +x lies exactly there.
	box( kLadderX - 64, -128, 0, kLadderX, 128, kWallHeight, CONTENTS_SOLID, SURF_LADDER );

	box( kPoolX - 512, kShallowPoolY - 256, 0, kPoolX + 512, kShallowPoolY + 256, kShallowPoolTop, CONTENTS_WATER );
	// The ledge starts where the pool ends, and its top at 32 is 8 units below the water's
	// surface.
	box( kLedgeX, kShallowPoolY - 256, 0, kLedgeX + 64, kShallowPoolY + 256, 32 );
	box( kPoolX - 512, kDeepPoolY - 256, 0, kPoolX + 512, kDeepPoolY + 256, kDeepPoolTop, CONTENTS_WATER );

	box( kSlickX - 256, kSlickY - 256, -64, kSlickX + 256, kSlickY + 256, kFloorTop, CONTENTS_SOLID, SURF_SLICK );
	box( kNoDamageX - 128, kNoDamageY - 128, -64, kNoDamageX + 128, kNoDamageY + 128, kFloorTop, CONTENTS_SOLID,
		SURF_NODAMAGE );
}

}  // namespace testsupport
