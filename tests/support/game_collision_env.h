// The engine's collision model as the game module's tests and benchmarks use it: the memory
// pools it needs, curves and areas on, and a fresh collision state.
#pragma once

#include <vector>

#include "qcommon/collision/cm_local.h"
#include "support/map_writer.h"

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

// A fresh collision state with a map loaded (named as the shipped one); bytes keeps the map file
// it reads from.
inline cmodel_state_t *NewMapState( const mapwriter::MapSpec &map, std::vector<uint8_t> &bytes ) {
	cmodel_state_t *cms = NewGameCollisionState();
	Q_strncpyz( cms->name, "maps/halls.bsp", sizeof( cms->name ) );
	bytes = mapwriter::WriteMap( map );
	unsigned checksum;
	CM_LoadMapBuffer( cms, bytes.data(), bytes.size(), &checksum );
	return cms;
}

// A fresh collision state with the shipped map loaded.
inline cmodel_state_t *NewShippedMapState( std::vector<uint8_t> &bytes ) {
	return NewMapState( mapwriter::ShippedMap(), bytes );
}

}  // namespace testsupport
