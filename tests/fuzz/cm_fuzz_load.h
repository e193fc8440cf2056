// What the collision loader's fuzz targets share: one state, loading the bytes and, when they
// load, asking traces, contents and visibility of them. Any input either loads or is refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qcommon/collision/cm_local.h"

inline cmodel_state_t *CM_FuzzState() {
	static cmodel_state_t *cms;
	if( !cms ) {
		if( !zoneMemPool )
			Memory_Init();
		cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" );
		cms = CM_New( nullptr );
	}
	return cms;
}

inline void CM_FuzzQueries( cmodel_state_t *cms ) {
	const vec3_t starts[] = { { 0, 0, 0 }, { -300, 20, 64 }, { 250, -100, 10 } };
	const vec3_t ends[] = { { 500, 10, -40 }, { -300, 20, 64 }, { -250, 100, 300 } };
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 }, angles = { 10, 70, 5 };
	for( int i = 0; i < 3; i++ ) {
		trace_t tr;
		CM_TransformedBoxTrace( cms, &tr, starts[i], ends[i], nullptr, nullptr, nullptr, MASK_ALL, nullptr, nullptr );
		CM_TransformedBoxTrace( cms, &tr, starts[i], ends[i], mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		for( int m = 1; m < CM_NumInlineModels( cms ) && m < 4; m++ )
			CM_TransformedBoxTrace( cms, &tr, starts[i], ends[i], mins, maxs, CM_InlineModel( cms, m ), MASK_ALL,
				starts[2], angles );
		CM_TransformedPointContents( cms, starts[i], nullptr, nullptr, nullptr );
		std::vector<uint8_t> row( (size_t)CM_ClusterRowLongs( cms ) * 4 );
		std::vector<uint8_t> areas( (size_t)CM_AreaRowSize( cms ) * (size_t)( CM_NumAreas( cms ) + 1 ) );
		CM_MergeVisSets( cms, starts[i], row.data(), areas.data() );
		CM_WriteAreaBits( cms, areas.data() );
	}
	if( CM_NumAreas( cms ) > 1 )
		CM_SetAreaPortalState( cms, 0, CM_NumAreas( cms ) - 1, true );
}

// header, when given, replaces the input's first headerLength bytes, so that the loader of one
// family reads every input.
inline int CM_FuzzLoad( const uint8_t *data, size_t size, const void *header = nullptr, size_t headerLength = 0 ) {
	cmodel_state_t *cms = CM_FuzzState();
	CM_Clear( cms );
	Q_strncpyz( cms->name, "maps/fuzz.bsp", sizeof( cms->name ) );
	std::vector<uint8_t> bytes( data, data + size );
	if( header && bytes.size() >= headerLength )
		memcpy( bytes.data(), header, headerLength );
	unsigned checksum;
	try {
		CM_LoadMapBuffer( cms, bytes.data(), bytes.size(), &checksum );
		CM_FuzzQueries( cms );
	} catch( const ComDropError & ) {
		// refused: the state stays clearable
	}
	CM_Clear( cms );
	return 0;
}
