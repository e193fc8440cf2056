// A mesh as the world and model code hands it to the back end and the vertex buffers, and the
// feature bits that say which of its arrays a draw needs.
#pragma once

#include "gameshared/q_shared.h"

typedef uint8_t byte_vec4_t[4];
typedef uint32_t elem_t;

constexpr int MAX_LIGHTMAPS = 4;

struct mesh_t {
	uint16_t numVerts;
	vec4_t *xyzArray;
	vec4_t *normalsArray;
	vec4_t *sVectorsArray;
	vec2_t *stArray;
	vec2_t *lmstArray[MAX_LIGHTMAPS];
	byte_vec4_t *colorsArray[MAX_LIGHTMAPS];
	uint16_t numElems;
	elem_t *elems;
};

typedef uint32_t meshfeatures_t;

constexpr meshfeatures_t MF_NORMALS = 0x1;
constexpr meshfeatures_t MF_STCOORDS = 0x2;
constexpr meshfeatures_t MF_LMCOORDS = 0x4;   // lightmap set 0; sets 1..3 are the next bits
constexpr meshfeatures_t MF_COLORS = 0x40;    // colour array 0; arrays 1..3 are the next bits
constexpr meshfeatures_t MF_ENABLENORMALS = 0x400;
constexpr meshfeatures_t MF_DEFORMVS = 0x800;
constexpr meshfeatures_t MF_SVECTORS = 0x1000;
constexpr meshfeatures_t MF_NONBATCHED = 0x2000;
constexpr meshfeatures_t MF_STATIC_MESH = 0x8000;
constexpr meshfeatures_t MF_NOCULL = 0x10000;
constexpr meshfeatures_t MF_TRIFAN = 0x20000;
constexpr meshfeatures_t MF_NOCOLORWRITE = 0x40000;
constexpr meshfeatures_t MF_POLYGONOFFSET = 0x80000;
constexpr meshfeatures_t MF_BONES = 0x100000;
constexpr meshfeatures_t MF_QUAD = 0x200000;
