// The player movement's own globals and steps, shared by its files and by nothing else.
// One move runs at a time: `pm` is the caller's record, `pml` the move's working values.
#pragma once

#include <algorithm>
#include <cmath>

#include "gameshared/gamedefs/gs_public.h"

extern pmove_t *pm;
extern pml_t pml;

// The movement part of the state being moved.
inline pmove_state_t &PMS( void ) {
	return pm->playerState->pmove;
}

constexpr float PM_STEPSIZE = 18;
constexpr float PM_GROUND_NORMAL_Z = 0.7f;    // a flatter plane is ground
constexpr float PM_GROUND_PROBE = 0.25f;      // how far below the feet the ground is looked for

// gs_slidemove.cpp: the grid searches behind both snapping routines. On success the origin is
// the first accepted candidate; an origin that is no number fits nowhere.
typedef bool ( *gs_goodposition_f )( const int snapped[3], const void *context );
bool GS_SnapToGrid( vec3_t origin, gs_goodposition_f good, const void *context );
bool GS_SnapToGridAround( vec3_t origin, gs_goodposition_f good, const void *context );

// gs_pmove.cpp: the frame of one move
void PM_Trace( trace_t *tr, const vec3_t start, const vec3_t end );
void PM_ApplyMouseAnglesClamp( void );
void PM_AdjustViewheight( void );
void PM_CheckZoom( void );
void PM_CategorizePosition( void );
void PM_CheckSpecialMovement( void );
void PM_UpdateDeltaAngles( void );

// gs_pmove_special.cpp: box, jump, dash, wall jump
void PM_AdjustBBox( void );
void PM_CheckJump( void );
void PM_CheckDash( void );
void PM_CheckWallJump( void );
void PlayerTouchWall( int nbTestDir, float maxZnormal, vec3_t normal );
float VectorNormalize2D( vec3_t v );
void PM_ClearDash( void );
void PM_ClearWallJump( void );
void PM_ClearStun( void );

// gs_pmove_slide.cpp: slide and step moves, snapping
int PM_SlideMove( void );
void PM_StepSlideMove( void );
void PM_AddTouchEnt( int entNum );
bool PM_GoodPosition( const int snapped[3] );
void PM_SnapPosition( void );
void PM_InitialSnapPosition( void );

// gs_pmove_physics.cpp: friction, accelerations and the moves proper
void PM_Friction( void );
void PM_Accelerate( const vec3_t wishdir, float wishspeed, float accel );
void PM_AirAccelerate( const vec3_t wishdir, float wishspeed );
void PM_Aircontrol( pmove_t *pmove, const vec3_t wishdir, float wishspeed );
void PM_AddCurrents( vec3_t wishvel );
void PM_Move( void );
void PM_WaterMove( void );
void PM_FlyMove( void );
