// The engine's collision model as the game module's tests and benchmarks use it: the memory
// pools it needs, curves and areas on, and a fresh collision state.
#pragma once

#include "qcommon/cm_local.h"

namespace testsupport {

inline cmodel_state_t *NewGameCollisionState( void ) {
	static cvar_t noCurves{}, noAreas{};
	static char zero[] = "0";
	if( !zoneMemPool )
		Memory_Init();
	if( !cmap_mempool )
		cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" );
	noCurves.string = noAreas.string = zero;
	cm_noCurves = &noCurves;
	cm_noAreas = &noAreas;
	return CM_New( nullptr );
}

}  // namespace testsupport
