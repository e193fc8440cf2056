// A host for the shared game code in tests: fills `gs`, points the eleven hooks at a world of
// axis-aligned boxes with contents and surface flags, and records what the shared code reports
// (predicted events, trigger touches, prints). One host exists at a time.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gameshared/gamedefs/gs_public.h"

namespace testsupport {

// What module_Error raises: the hook must not return, so the host throws this.
struct FakeHostError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// One box of the world. Every side carries the same surface flags.
struct FakeBox {
	vec3_t mins, maxs;
	int contents;      // contents_e bits
	int surfFlags;     // surfaceflags_e bits
	int entNum;        // 0 the world; traces that skip this number skip the box
};

struct FakePredictedEvent {
	int entNum, ev, parm;
};

// A trigger volume: its touch runs when the moved player's box overlaps it.
struct FakeTrigger {
	vec3_t mins, maxs;
	std::function<void( pmove_t *pm )> touch;
};

class FakeMovementHost {
public:
	// Clears gs (module GS_MODULE_GAME, 8 clients) and installs the hooks.
	FakeMovementHost();
	// Clears the hooks again, so no test reaches a host that is gone.
	~FakeMovementHost();
	FakeMovementHost( const FakeMovementHost & ) = delete;
	FakeMovementHost &operator=( const FakeMovementHost & ) = delete;

	// Returns the box's index. Where two boxes are hit at the same fraction, the one added
	// later wins, so a patch laid over a floor lends the floor its surface flags.
	int AddBox( const vec3_t mins, const vec3_t maxs, int contents = CONTENTS_SOLID, int surfFlags = 0, int entNum = 0 );
	int AddTrigger( const vec3_t mins, const vec3_t maxs, std::function<void( pmove_t *pm )> touch );
	void SetMatchFlags( int flags ) { gs.gameState.stats[GAMESTATE_STAT_FLAGS] = (int16_t)flags; }

	// Entity states that module_GetEntityState hands out, by entity number.
	entity_state_t &EntityState( int entNum ) { return entityStates.at( (size_t)entNum ); }

	// The services behind the hooks, callable by tests as well.
	void Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int ignore,
		int contentmask ) const;
	int PointContents( const vec3_t point ) const;

	// How many predicted events of this kind were sent.
	int CountEvents( int ev ) const;

	// Clears pm, sets the state, command and snapInitial, runs Pmove and returns the record.
	pmove_t Move( player_state_t *ps, const usercmd_t &cmd, bool snapInitial = false );

	// Optional: rounds the box to hull sizes (default: leaves it unchanged).
	std::function<void( vec3_t mins, vec3_t maxs )> roundUpToHullSize;
	std::map<int, std::string> configStrings;

	// What the shared code did.
	std::vector<FakePredictedEvent> events;
	std::vector<pmove_t> touchCalls;     // the move record at each module_PMoveTouchTriggers
	std::vector<int> triggersTouched;    // indices of the triggers whose touch ran
	std::vector<std::string> prints;
	int traceCount = 0;
	int nonZeroTimeDeltas = 0;           // traces and point tests asked for another time than now

	std::vector<FakeBox> boxes;
	std::vector<FakeTrigger> triggers;
	std::vector<entity_state_t> entityStates;

	static FakeMovementHost *current;
};

// A player state standing at origin: PM_NORMAL, POVnum 1, gravity 850, the given features,
// default speeds (negative stats).
player_state_t FakeStandingPlayer( const vec3_t origin, int features = PMFEAT_DEFAULT );
player_state_t FakePlayerAt( float x, float y, float z, int features = PMFEAT_DEFAULT );

// What the grid makes of a speed or a coordinate: cut toward zero to sixteenths.
inline float FakeGridCut( float v ) {
	return std::trunc( v * 16 ) / 16;
}

// A command of msec ms with the given fractions, buttons and view angles in degrees.
usercmd_t FakeCommand( int msec, float forwardfrac = 0, float sidefrac = 0, float upfrac = 0, int buttons = 0,
	float pitch = 0, float yaw = 0 );

// The fixture world of the movement tests and the benchmark: a floor whose top is z 0, walls
// around it and the features below, each in a lane of its own. Coordinates in units.
namespace movement_world {
constexpr float kFloorTop = 0;
constexpr float kStandZ = 24.0625f;           // a standing player's origin z on the floor (1/16 above)
constexpr float kHalfSize = 2048;             // the walls stand at +-kHalfSize
constexpr float kWallHeight = 1024;
// A wall across the east lane (y -256..256), its face at x kEastWallX facing -x.
constexpr float kEastWallX = 1024;
// A second wall along that lane's north side, its face at y kNorthWallY facing -y: a corner.
constexpr float kNorthWallY = 256;
// Steps in front of the player going +x from x kStepX.
constexpr float kStepX = 256;
constexpr float kStep16Y = -768;              // centre y of the 16-unit step's lane (y -896..-640)
constexpr float kStep18Y = -1280;             // centre y of the 18.5-unit step's lane (y -1408..-1152)
// A ladder face at x kLadderX facing +x, lane y -128..128 on the west side.
constexpr float kLadderX = -1024;
// Water in the north-west quarter: a waist-deep pool (top z 40) and a deep pool (top z 256).
constexpr float kPoolX = -1024;               // both pools span x -1536..-512
constexpr float kShallowPoolY = 768;          // centre y, lane y 512..1024
constexpr float kShallowPoolTop = 40;
constexpr float kLedgeX = -512;               // a 32-unit ledge at the shallow pool's east end
constexpr float kDeepPoolY = 1536;            // centre y, lane y 1280..1792
constexpr float kDeepPoolTop = 256;
// Floor patches with their top at the floor's: slick (512 square) and no-damage (256 square).
constexpr float kSlickX = 1024, kSlickY = 1280;       // centre; 512 square
constexpr float kNoDamageX = 1024, kNoDamageY = -1600; // centre; 256 square
}
void AddMovementWorld( FakeMovementHost &host );

}  // namespace testsupport
