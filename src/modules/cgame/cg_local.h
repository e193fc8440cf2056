// Private state of our client game layer: the engine's table, the registered models and the two
// snapshots the view is interpolated between.
#pragma once

#include "modules/cgame/cg_public.h"
#include "gameshared/gamedefs/gs_public.h"

extern cgame_imports_t cgi;

struct cg_state_t {
	unsigned int playerNum;
	int vidWidth, vidHeight;
	unsigned int snapFrameTime;
	model_t *models[MAX_MODELS];
	bool worldRegistered;
	const snapshot_t *frame;       // the newest snapshot, in the client's ring
	const snapshot_t *oldFrame;    // the one before it, or null
	mufont_t *font;
};
extern cg_state_t cg;

// Registers the world or a model when its configstring names one.
void CG_RegisterConfigString( int index );
// The scene of one frame and the heads-up line over it.
void CG_RenderView( float frameTime, float realFrameTime, int realTime, unsigned int serverTime,
	float stereo_separation, unsigned int extrapolationTime );
// The entity's interpolated origin at the last rendered fraction; false when the frame lacks it.
bool CG_EntityOrigin( int entNum, vec3_t origin );
