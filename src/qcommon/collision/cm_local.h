// What the collision model's files share among themselves: module data, loader helpers and the
// patch builder. Not part of the interface; tests of the collision model may include it.
#pragma once

#include "qcommon/collision/collision.h"

extern mempool_t *cmap_mempool;
extern cvar_t *cm_noAreas;
extern cvar_t *cm_noCurves;
extern const modelformat_t cm_supportedformats[];

#include <cstring>

// Caps on what a map file may ask for.
constexpr int CM_MAX_AREAS = 1024;             // the portal matrix is areas squared ints
constexpr int CM_MAX_PATCH_CONTROL = 129;      // control points per patch direction
constexpr int CM_MAX_PATCH_POINTS = 8192;      // tessellated points per patch face
constexpr int CM_MAX_TREE_DEPTH = 1024;        // the tree walks recurse this deep at most

// Loads an already read map file into a cleared state whose name is set; the buffer stays the
// caller's. Used by CM_LoadMap after reading the file, and by the loader's tests and fuzz target.
void CM_LoadMapBuffer( cmodel_state_t *cms, uint8_t *buffer, size_t length, unsigned *checksum );

// A drop error that names the map being loaded and the lump at fault.
[[noreturn]] void CM_LumpError( const cmodel_state_t *cms, int lump, const char *format, ... ) Q_PRINTF_FMT( 3, 4 );

// Turns a patch face record into collision facets.
// Sets the brush's bounds from its axial sides, as traces read those sides.
void CM_SetBrushBounds( cbrush_t *brush );
void CMod_LoadFace( cmodel_state_t *cms, cface_t *out, int shadernum, int firstvert, int numverts, const int *patch_cp );
void CM_CreatePatch( cmodel_state_t *cms, cface_t *face, const cshaderref_t *shaderref, const vec3_t *verts,
	const int *patch_cp );
int CM_CreateFacetFromPoints( cmodel_state_t *cms, cbrush_t *facet, vec3_t *verts, int numverts,
	const cshaderref_t *shaderref, plane_t *brushplanes );

// Makes the leaves' brush records of the traces from their brush lists, once a loader is done.
void CM_BuildLeafBrushes( cmodel_state_t *cms );

// Sets every record of the state to "no map" (pointers at the embedded empty records).
void CM_ResetEmptyRecords( cmodel_state_t *cms );

// Moves to the next trace stamp; when the counter wraps every stamp starts again from zero.
void CM_NextCheckCount( cmodel_state_t *cms );

// What the brush and the hull traces share: the start of every trace (clears it to fraction 1
// and moves the stamp; false when no map is loaded), the rotation of models, and the small
// step that moves a hit on a sloped plane off it.
bool CM_BeginTrace( cmodel_state_t *cms, trace_t *tr );
bool CM_AnglesSet( const vec3_t angles );
void CM_RotatePoint( const mat3_t axis, vec3_t p );
void CM_PushOffSlope( trace_t *tr );

// Decompresses a run-length row reading at most `avail` bytes; false when the data ran out first.
bool CM_DecompressVisBounded( const uint8_t *in, size_t avail, int rowsize, uint8_t *out );

// Clip nodes and hulls of the version-29 family: trees whose leaves are contents values.
struct cclipnode_t {
	plane_t *plane;
	int32_t children[2];   // >= 0 a clip node; < 0 a leaf contents value
};

struct chull_t {
	cclipnode_t *clipnodes;
	int firstclipnode;     // the root
	int lastclipnode;      // highest valid node number
	vec3_t clip_mins, clip_maxs;
};

// What the three family loaders share. A lump entry as the header stores it.
struct cm_lump_t {
	int32_t fileofs, filelen;
};

// Where a family's lump directory lies and which of its entries the loader reads; a map file is
// checked against it before it is read whole.
struct cm_headerlayout_t {
	const char *loader;     // the family loader's name, for messages
	size_t lumpsOffset;     // bytes in front of the directory
	int numlumps;           // entries of the directory
	const int *readLumps;   // the entries the loader reads, ended by -1
};
extern const cm_headerlayout_t cm_q3HeaderLayout;
extern const cm_headerlayout_t cm_q2HeaderLayout;
extern const cm_headerlayout_t cm_q1HeaderLayout;

// Enough of a file's start for the longest header and directory of the three families.
constexpr size_t CM_MAX_HEADER_BYTES = 8 + 19 * sizeof( cm_lump_t );

// A lump lies inside a file of fileSize bytes (an empty lump too: its offset must be in it).
bool CM_LumpFitsFile( const cm_lump_t &l, size_t fileSize );

// Takes the file as the state's map and copies the lump directory the layout describes; a file
// too short for it is refused ("<loader>: ... header").
void CM_ReadLumpTable( cmodel_state_t *cms, void *buffer, const bspformat_t *format, const cm_headerlayout_t &layout,
	cm_lump_t *lumps );

// A lump's records, after checking that it lies inside the file and holds whole records.
struct cm_lumprecords_t {
	const uint8_t *data;
	int count;
};

// Little-endian fields of unaligned records.
template<typename T>
T CM_ReadValue( const uint8_t *p, size_t offset ) {
	T v;
	memcpy( &v, p + offset, sizeof( v ) );
	return v;
}
inline int32_t CM_ReadInt( const uint8_t *p, size_t offset ) { return CM_ReadValue<int32_t>( p, offset ); }
inline int16_t CM_ReadShort( const uint8_t *p, size_t offset ) { return CM_ReadValue<int16_t>( p, offset ); }
inline uint16_t CM_ReadUShort( const uint8_t *p, size_t offset ) { return CM_ReadValue<uint16_t>( p, offset ); }
inline float CM_ReadFloat( const uint8_t *p, size_t offset ) { return CM_ReadValue<float>( p, offset ); }

template<typename T>
T *CM_AllocArray( cmodel_state_t *cms, int count ) {
	return static_cast<T *>( Mem_Alloc( cms->mempool, (size_t)count * sizeof( T ) ) );
}

// first and count name a run inside an array of size total.
inline bool CM_RangeValid( int64_t first, int64_t count, int64_t total ) {
	return first >= 0 && count >= 0 && first <= total && count <= total - first;
}

// Refuses a lump outside the file or of part records ("<sizeError>: funny lump size") and,
// when emptyError is given, a lump without records.
cm_lumprecords_t CM_GetLump( const cmodel_state_t *cms, const cm_lump_t *lumps, int lump, size_t recordSize,
	const char *sizeError, const char *emptyError );
// Planes of any family: the normal and distance lead each record of recordSize bytes.
void CM_LoadPlanes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, size_t recordSize );
void CM_LoadEntityString( cmodel_state_t *cms, const cm_lump_t *lumps, int lump );
// The plane of a plane number read from the file; "<loader>: bad plane number" when there is none.
plane_t *CM_PlaneOf( cmodel_state_t *cms, int lump, const char *loader, int64_t planenum );
// Tree nodes of any family: a plane number int leads each record, the two children (of
// childBytes, signed) follow it, and the first node's bounds (of boundBytes) are the world's.
// Brushes of the families that have them (12-byte records: first side, side count, a third
// field); the family's own step turns the third field into the brush's contents.
typedef void ( *cm_brushcontents_t )( cmodel_state_t *cms, int lump, int32_t field, cbrush_t *brush );
void CM_LoadBrushes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, cm_brushcontents_t contents );
// The leaves' brush lists: brush numbers of indexBytes (4 signed, 2 unsigned).
void CM_LoadMarkBrushes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, size_t indexBytes );
struct cm_nodelayout_t {
	size_t recordSize, childBytes, minsOffset, maxsOffset, boundBytes;
};
void CM_LoadNodes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, const cm_nodelayout_t &layout );
// Allocates count shader references and copies their names into one block: name i is read from
// names + i * stride up to its NUL or nameBytes bytes, whichever comes first.
constexpr size_t CM_SHADERNAME_BYTES = 72;
void CM_AllocShaderrefs( cmodel_state_t *cms, int count, const uint8_t *names, size_t stride, size_t nameBytes );
// Checks that the nodes form trees below the roots that recursive walks can trust: a node is
// reached once, no deeper than CM_MAX_TREE_DEPTH, and (when asked) every node is reached. A
// negative child is a leaf; childOk tells whether a leaf value is valid. Roots already reached
// from an earlier root (models sharing a subtree head) are not walked again.
struct cm_treecheck_t {
	const char *loader;       // names the message
	int lump;
	const uint8_t *children;  // the first node's two int32 children
	size_t stride;            // bytes from one node's children to the next
	int count;
	bool everyNodeReached;
	bool ( *leafOk )( const cmodel_state_t *cms, int32_t child );
};
void CM_CheckTree( cmodel_state_t *cms, const cm_treecheck_t &tree, const int32_t *roots, int numroots );
// The tree check of the state's nodes (as CMod_LoadNodes): every node below one of the roots.
void CM_CheckNodeTrees( cmodel_state_t *cms, int lump, const int32_t *roots, int numroots );
// A model record's bounds (mins then maxs, floats at its start), grown by a unit each way.
void CM_ReadModelBounds( const uint8_t *in, cmodel_t *out );
// Refuses leaves whose cluster the visibility lump does not have.
void CM_CheckLeafClusters( cmodel_state_t *cms, int leafLump, int numclusters );
// A leaf child -1-c names one of the state's leaves.
bool CM_LeafChildValid( const cmodel_state_t *cms, int32_t child );
// Allocates the visibility block of count clusters, then expands one run-length compressed row
// from an offset into the lump; an offset outside the lump or a row running past it is refused.
void CM_AllocCompressedVis( cmodel_state_t *cms, int count );
void CM_DecompressVisRow( cmodel_state_t *cms, int lump, const cm_lumprecords_t &vis, int32_t offset, int row );
constexpr int CM_MAX_VIS_CLUSTERS = 32768;     // compressed rows expand to clusters squared bits
