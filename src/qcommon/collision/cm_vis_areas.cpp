// Clusters and their visibility rows, and areas joined by the area portals that the game opens
// and closes; connectivity is kept as flood groups recomputed after every change.
#include "qcommon/collision/cm_local.h"

// Decodes run-length visibility rows, looks them up by cluster, and answers which areas can reach
// each other. Portal counts sit in a square matrix indexed by both areas. Each change to it,
// whether by opening, closing or reading saved state, ends in a flood that renumbers the groups,
// and connection queries then only compare group numbers. The merge functions OR their bits into
// the caller's buffer, so one buffer can gather several viewpoints but must be initialised first.
constexpr int MERGE_PVS_LEAFS = 128;
constexpr float MERGE_PVS_RADIUS = 9;

// A nonzero byte is copied as it is; a zero byte is followed by the number of zeros to write. With
// a rowsize of 4, the input 5 0 2 7 gives 5 0 0 7. False means the input ended before the row was
// full, leaving the rest of out unwritten.
bool CM_DecompressVisBounded( const uint8_t *in, size_t avail, int rowsize, uint8_t *out ) {
	int written = 0;
	while( written < rowsize ) {
		if( !avail )
			return false;
		if( *in ) {
			out[written++] = *in++;
			avail--;
			continue;
		}
		if( avail < 2 )
			return false;
		// A run of zero bytes never reaches past the row.
		int run = in[1];
		in += 2;
		avail -= 2;
		if( run > rowsize - written )
			run = rowsize - written;
		memset( out + written, 0, (size_t)run );
		written += run;
		if( !run ) {
			// An empty run would read on past the data without ever ending the row.
			memset( out + written, 0, (size_t)( rowsize - written ) );
			break;
		}
	}
	return true;
}

uint8_t *CM_DecompressVis( const uint8_t *in, int rowsize, uint8_t *out ) {
	// Without compressed data every cluster counts as visible.
	if( !in ) {
		memset( out, 0xFF, (size_t)rowsize );
		return out;
	}
	// SIZE_MAX switches off the input bound, so the caller must supply data that encodes a whole
	// row.
	CM_DecompressVisBounded( in, SIZE_MAX, rowsize, out );
	return out;
}

int CM_NumClusters( cmodel_state_t *cms ) {
	return cms->pvs ? cms->pvs->numclusters : 0;
}

int CM_ClusterRowSize( cmodel_state_t *cms ) {
	return cms->pvs ? cms->pvs->rowsize : CM_NULLROW_BYTES;
}

int CM_ClusterRowLongs( cmodel_state_t *cms ) {
	// Rounds up to whole 32-bit words: a row of 5 bytes takes 2 words, so a buffer merged word by
	// word needs 8 bytes.
	return ( CM_ClusterRowSize( cms ) + 3 ) / 4;
}

cvis_t *CM_PVSData( cmodel_state_t *cms ) {
	return cms->pvs;
}

uint8_t *CM_ClusterVS( int cluster, cvis_t *vis, uint8_t *nullrow ) {
	if( cluster < 0 || !vis || cluster >= vis->numclusters )
		return nullrow;
	return vis->rows + (size_t)cluster * (size_t)vis->rowsize;
}

uint8_t *CM_ClusterPVS( cmodel_state_t *cms, int cluster ) {
	return CM_ClusterVS( cluster, cms->pvs, cms->nullrow );
}

int CM_LeafCluster( cmodel_state_t *cms, int leafnum ) {
	if( leafnum < 0 || leafnum >= cms->numleafs )
		Com_Error( ERR_DROP, "CM_LeafCluster: bad number" );
	return cms->leafs[leafnum].cluster;
}

int CM_LeafArea( cmodel_state_t *cms, int leafnum ) {
	if( leafnum < 0 || leafnum >= cms->numleafs )
		Com_Error( ERR_DROP, "CM_LeafArea: bad number" );
	return cms->leafs[leafnum].area;
}

// Recurses into the first child and loops on the second, stopping at the first leaf whose cluster
// bit is set.
bool CM_HeadnodeVisible( cmodel_state_t *cms, int nodenum, const uint8_t *visbits ) {
	while( nodenum >= 0 ) {
		if( nodenum >= cms->numnodes )
			return false;
		const cnode_t *node = &cms->nodes[nodenum];
		if( CM_HeadnodeVisible( cms, node->children[0], visbits ) )
			return true;
		nodenum = node->children[1];
	}
	// Negative children encode leafs: -1 is leaf 0 and -5 is leaf 4.
	const int leafnum = -1 - nodenum;
	if( leafnum >= cms->numleafs )
		return false;
	const int cluster = cms->leafs[leafnum].cluster;
	if( cluster == -1 )
		return false;
	// Cluster 10 is bit 2 of byte 1.
	return ( visbits[cluster >> 3] & ( 1 << ( cluster & 7 ) ) ) != 0;
}

void CM_MergePVS( cmodel_state_t *cms, const vec3_t org, uint8_t *out ) {
	int leafs[MERGE_PVS_LEAFS];
	vec3_t mins, maxs;
	for( int i = 0; i < 3; i++ ) {
		mins[i] = org[i] - MERGE_PVS_RADIUS;
		maxs[i] = org[i] + MERGE_PVS_RADIUS;
	}
	const int count = CM_BoxLeafnums( cms, mins, maxs, leafs, MERGE_PVS_LEAFS, nullptr );
	if( count < 1 )
		Com_Error( ERR_FATAL, "CM_MergePVS: count < 1" );
	// From here the array holds cluster numbers instead of leaf numbers.
	for( int i = 0; i < count; i++ )
		leafs[i] = CM_LeafCluster( cms, leafs[i] );

	const int longs = CM_ClusterRowLongs( cms );
	for( int i = 0; i < count; i++ ) {
		int j;
		for( j = 0; j < i; j++ ) {
			if( leafs[i] == leafs[j] )
				break;
		}
		// Several leafs can share a cluster, and its row needs merging only once.
		if( j != i )
			continue;
		const uint8_t *row = CM_ClusterPVS( cms, leafs[i] );
		// Word by word: rows are not aligned, so each word goes through memcpy.
		for( int k = 0; k < longs; k++ ) {
			uint32_t a, b;
			memcpy( &a, out + 4 * k, 4 );
			memcpy( &b, row + 4 * k, 4 );
			a |= b;
			memcpy( out + 4 * k, &a, 4 );
		}
	}
}

int CM_NumAreas( cmodel_state_t *cms ) {
	return cms->numareas;
}

int CM_AreaRowSize( cmodel_state_t *cms ) {
	return ( cms->numareas + 7 ) / 8;
}

// Either buffer may be null, but not both. The result is the size of an area row, even when only
// pvs was given.
int CM_MergeVisSets( cmodel_state_t *cms, const vec3_t org, uint8_t *pvs, uint8_t *areabits ) {
	assert( pvs || areabits );
	if( pvs )
		CM_MergePVS( cms, org, pvs );
	if( areabits ) {
		const int area = CM_LeafArea( cms, CM_PointLeafnum( cms, org ) );
		if( area > -1 )
			CM_MergeAreaBits( cms, areabits, area );
	}
	return CM_AreaRowSize( cms );
}

static bool CM_AllAreasConnected( const cmodel_state_t *cms ) {
	return ( cm_noAreas && cm_noAreas->integer ) || ( cms->bsp_format && ( cms->bsp_format->flags & BSPFLAG_NOAREAS ) );
}

static void CM_FloodArea_r( cmodel_state_t *cms, int areanum, int floodnum ) {
	carea_t *area = &cms->areas[areanum];
	// An area already stamped in this flood must belong to the same group. Meeting another group
	// means a portal count is positive in one direction only, so the matrix has to stay symmetric.
	if( area->floodvalid == cms->floodvalid ) {
		if( area->floodnum == floodnum )
			return;
		Com_Error( ERR_DROP, "FloodArea_r: reflooded" );
	}
	area->floodnum = floodnum;
	area->floodvalid = cms->floodvalid;
	const int *row = cms->areaportals + (size_t)areanum * (size_t)cms->numareas;
	for( int i = 0; i < cms->numareas; i++ ) {
		if( row[i] > 0 )
			CM_FloodArea_r( cms, i, floodnum );
	}
}

void CM_FloodAreaConnections( cmodel_state_t *cms ) {
	// A new stamp value makes all earlier group numbers stale without clearing them.
	cms->floodvalid++;
	int floodnum = 0;
	for( int i = 0; i < cms->numareas; i++ ) {
		if( cms->areas[i].floodvalid == cms->floodvalid )
			continue;
		CM_FloodArea_r( cms, i, ++floodnum );
	}
}

// Area numbers come from the game: one outside the map is refused, never used as an index.
static void CM_CheckArea( const cmodel_state_t *cms, int area, const char *caller ) {
	// Only the upper bound is tested here; callers deal with negative areas first.
	if( area >= cms->numareas )
		Com_Error( ERR_DROP, "%s: area >= numareas", caller );
}

void CM_SetAreaPortalState( cmodel_state_t *cms, int area1, int area2, bool open ) {
	if( area1 == area2 || area1 < 0 || area2 < 0 )
		return;
	CM_CheckArea( cms, area1, "CM_SetAreaPortalState" );
	CM_CheckArea( cms, area2, "CM_SetAreaPortalState" );
	int *a = &cms->areaportals[(size_t)area1 * cms->numareas + area2];
	int *b = &cms->areaportals[(size_t)area2 * cms->numareas + area1];
	// The matrix counts openings: two open portals between the same areas give 2, and closing one
	// leaves 1, still connected. Both directions change together, and a count never drops below
	// zero.
	if( open ) {
		( *a )++;
		( *b )++;
	} else {
		if( *a > 0 )
			( *a )--;
		if( *b > 0 )
			( *b )--;
	}
	CM_FloodAreaConnections( cms );
}

bool CM_AreasConnected( cmodel_state_t *cms, int area1, int area2 ) {
	// A negative area counts as connected to everything.
	if( CM_AllAreasConnected( cms ) || area1 == area2 || area1 < 0 || area2 < 0 )
		return true;
	CM_CheckArea( cms, area1, "CM_AreasConnected" );
	CM_CheckArea( cms, area2, "CM_AreasConnected" );
	return cms->areas[area1].floodnum == cms->areas[area2].floodnum;
}

int CM_MergeAreaBits( cmodel_state_t *cms, uint8_t *buffer, int area ) {
	if( area >= 0 ) {
		CM_CheckArea( cms, area, "CM_MergeAreaBits" );
		for( int i = 0; i < cms->numareas; i++ ) {
			if( CM_AreasConnected( cms, i, area ) )
				buffer[i >> 3] |= (uint8_t)( 1 << ( i & 7 ) );
		}
	}
	return CM_AreaRowSize( cms );
}

// Writes one row per area, so 9 areas need 9 rows of 2 bytes, 18 in all.
int CM_WriteAreaBits( cmodel_state_t *cms, uint8_t *buffer ) {
	const int rowsize = CM_AreaRowSize( cms );
	const int bytes = rowsize * cms->numareas;
	if( CM_AllAreasConnected( cms ) ) {
		memset( buffer, 0xFF, (size_t)bytes );
		return bytes;
	}
	for( int i = 0; i < cms->numareas; i++ ) {
		uint8_t *row = buffer + (size_t)i * rowsize;
		memset( row, 0, (size_t)rowsize );
		CM_MergeAreaBits( cms, row, i );
	}
	return bytes;
}

// The bits carry connectivity, not counts: areas joined only through a third come back with a
// direct portal, and every open count becomes 1.
void CM_ReadAreaBits( cmodel_state_t *cms, const uint8_t *buffer ) {
	const int rowsize = CM_AreaRowSize( cms );
	for( int i = 0; i < cms->numareas; i++ ) {
		const uint8_t *row = buffer + (size_t)i * rowsize;
		for( int j = 0; j < cms->numareas; j++ )
			cms->areaportals[(size_t)i * cms->numareas + j] = ( row[j >> 3] & ( 1 << ( j & 7 ) ) ) ? 1 : 0;
	}
	CM_FloodAreaConnections( cms );
}

// Saves the full counts as raw 32-bit values, so overlapping openings survive a save, unlike with
// the area bits.
void CM_WritePortalState( cmodel_state_t *cms, int file ) {
	for( int i = 0; i < cms->numareas * cms->numareas; i++ ) {
		const int32_t v = cms->areaportals[i];
		FS_Write( &v, sizeof( v ), file );
	}
}

void CM_ReadPortalState( cmodel_state_t *cms, int file ) {
	for( int i = 0; i < cms->numareas * cms->numareas; i++ ) {
		int32_t v = 0;
		if( FS_Read( &v, sizeof( v ), file ) != (int)sizeof( v ) )
			v = 0;  // a short file leaves the remaining portals closed
		cms->areaportals[i] = v < 0 ? 0 : v;
	}
	// Groups are not stored, so they are rebuilt from the counts just read.
	CM_FloodAreaConnections( cms );
}
