// Map and model file format descriptors: which loader reads a file, decided from its first bytes.
// Kept in the engine core so the collision model and the renderer identify files the same way.
#pragma once

#include "gameshared/q_shared.h"

// Bits of bspformat_t::flags.
enum : int {
	BSPFLAG_RBSP = 1,      // wider vertex, face, brush-side, light-grid and light-array records
	BSPFLAG_NOAREAS = 2,   // every area counts as connected to every other
};

// One row of a BSP format list; a list ends with a row whose magic is null.
struct bspformat_t {
	const char *magic;          // text the file must begin with; "" matches any file
	const int32_t *versions;    // accepted versions, ended by 0
	int lightmapWidth;          // texels of one lightmap block in the file (0: none)
	int lightmapHeight;
	int flags;                  // BSPFLAG_* bits
	int entityLump;             // lump directory entry that holds the entity text
};

// A consumer's load function: (model slot or state, parent model or null, file buffer, map row or null).
typedef void ( *modelformat_loader_t )( void *model, void *parent, void *buffer, const bspformat_t *format );

// One row of a consumer's model format table; a table ends with a row whose magic is null.
struct modelformat_t {
	const char *magic;              // magic compared over magicLength bytes, or "*" for a map row
	int magicLength;                // "*" rows: byte offset of the 32-bit version
	const bspformat_t *bspFormats;  // the BSP format list of a "*" row, null otherwise
	int maxLods;
	modelformat_loader_t loader;
};

extern const int32_t mod_IBSPQ1Versions[];
extern const int32_t mod_IBSPQ2Versions[];
extern const int32_t mod_IBSPQ3Versions[];
extern const int32_t mod_RBSPQ3Versions[];
extern const int32_t mod_FBSPQ3Versions[];

extern const bspformat_t q1BSPFormats[];
extern const bspformat_t q2BSPFormats[];
extern const bspformat_t q3BSPFormats[];

// The first row whose magic begins the header and whose version list holds version; null when none.
const bspformat_t *Com_FindBSPFormat( const bspformat_t *formats, const void *header, int32_t version );

// The first matching row of a model format table, or null. For a "*" row the matching BSP row
// (null included) is stored through bspFormat. The header must hold at least 8 bytes.
const modelformat_t *Com_FindFormatDescriptor( const modelformat_t *formats, const void *header,
	const bspformat_t **bspFormat );
