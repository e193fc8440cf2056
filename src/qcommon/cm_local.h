// What the collision model's files share among themselves: module data, loader helpers and the
// patch builder. Not part of the interface; tests of the collision model may include it.
#pragma once

#include "qcommon/collision.h"

extern mempool_t *cmap_mempool;
extern cvar_t *cm_noAreas;
extern cvar_t *cm_noCurves;
extern const modelformat_t cm_supportedformats[];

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
void CMod_LoadFace( cmodel_state_t *cms, cface_t *out, int shadernum, int firstvert, int numverts, const int *patch_cp );
void CM_CreatePatch( cmodel_state_t *cms, cface_t *face, const cshaderref_t *shaderref, const vec3_t *verts,
	const int *patch_cp );
int CM_CreateFacetFromPoints( cmodel_state_t *cms, cbrush_t *facet, vec3_t *verts, int numverts,
	const cshaderref_t *shaderref, plane_t *brushplanes );

// Sets every record of the state to "no map" (pointers at the embedded empty records).
void CM_ResetEmptyRecords( cmodel_state_t *cms );
