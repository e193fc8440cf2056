// The loading-time records and helpers the two older map families share: the "IBSP" 38 loader,
// the version-29 loader, the face and lightmap builder and the light grid from the lightmaps.
#pragma once

#include "gameshared/q_collision.h"
#include "ref_gl/models/r_model.h"

#include <string>
#include <vector>

// Texture information flags of the older files.
enum : int {
	Q2SURF_SKY = 0x4, Q2SURF_WARP = 0x8, Q2SURF_TRANS33 = 0x10, Q2SURF_TRANS66 = 0x20, Q2SURF_FLOWING = 0x40,
	Q2SURF_NODRAW = 0x80,
};


constexpr int LM_BLOCK_SIZE = 256;
constexpr size_t MAX_GENERATED_SHADER = 8191;
constexpr int MAX_WARP_VERTS = 60;
// The light grid never holds more cells than this: a larger box gets a coarser grid.
constexpr int MAX_OLD_LIGHTGRID_CELLS = 1 << 18;

struct bsptexinfo_t {
	char name[64];
	float vecs[2][4];
	int flags;
	int numframes;
	int width, height;
	bsptexinfo_t *next;
	shader_t *shader;
};

struct bspface_t {
	int firstedge, numedges;
	int texturemins[2], extents[2];
	plane_t *plane;
	bsptexinfo_t *texinfo;
	int lightmaps[MAX_LIGHTMAPS];
	int lightS[MAX_LIGHTMAPS], lightT[MAX_LIGHTMAPS];
	uint8_t styles[MAX_LIGHTMAPS];
	const uint8_t *samples;  // into the lighting copy, or null
};

struct nodefaceinfo_t {
	int firstface, numfaces;
};

struct warppoly_t {
	vec3_t *verts;
	int numverts;
	warppoly_t *next;
};

// Loading state, from the start of a load to the end of Mod_FinishOldFamily.
extern model_t *oldload_model;
extern brushmodel_t *oldload_bmodel;
extern const uint8_t *oldload_base;
extern bsptexinfo_t *loadmodel_texinfo;
extern int loadmodel_numtexinfo;
extern bspface_t *loadmodel_surfaces;
extern int loadmodel_numsurfaces;
extern vec3_t *loadmodel_vertexes;
extern int loadmodel_numvertexes;
extern uint16_t ( *loadmodel_edges )[2];
extern int loadmodel_numedges;
extern int *loadmodel_surfedges;
extern int loadmodel_numsurfedges;
extern uint8_t *loadmodel_lightdata;
extern size_t loadmodel_lightdatasize;
extern nodefaceinfo_t *loadmodel_nodefaceinfo;
extern lightmaprect_t *loadmodel_lightmapRects;
extern int loadmodel_numlightmapRects;
extern shader_t *loadmodel_skyshader;
extern warppoly_t *loadbmodel_warppoly;

// ---- shared lump readers (the header's lump table starts at lumpBase) ----

struct oldlumps_t {
	const char *family;  // "Mod_Q2" or "Mod_Q1"
	const char *loader;  // the loader's name, for a file too short for its header
	int lumpBase;
	int numlumps;
};
extern oldlumps_t oldload_lumps;

const uint8_t *Mod_OldLump( int lump, size_t recordSize, const char *loader, int *count );
void Mod_OldBegin( model_t *model, void *buffer, size_t headerSize, const oldlumps_t &lumps );
void Mod_OldLoadSubmodels( int lump, size_t recordSize, const char *loader, int firstFaceAt );
void Mod_OldLoadVertexes( int lump, const char *loader );
void Mod_OldLoadEdges( int lump, const char *loader );
void Mod_OldLoadSurfedges( int lump, const char *loader );
void Mod_OldSetPlane( plane_t *out, const float *normal, float dist );
// The faces of either family; planeCount is the file's plane count.
void Mod_OldLoadFaces( const uint8_t *in, int count, int planeCount, bool q1, const char *loader );
void Mod_OldLeafFaces( bspleaf_t *leaf, int leafnum, const uint8_t *leaffaces, int numleaffaces, int first, int num );
bool Mod_OldBadLeafBounds( int leafnum, const bspleaf_t *leaf );
// A leaf record's box, its cluster (-1 for bad bounds) and its faces.
void Mod_OldReadLeaf( bspleaf_t *leaf, int leafnum, const uint8_t *in, int cluster, const uint8_t *leaffaces,
	int numleaffaces );
void Mod_OldLoadNodes( int lump, size_t recordSize, bool shortChildren, int planeCount, const char *loader );
void Mod_OldCheckSubmodels( void );
// A name that may enter generated shader text: no quote, brace or control character.
bool Mod_SafeShaderName( const char *name );
void Mod_FinishOldFamily( void );
void Mod_FreeOldLoadingState( void );

// ---- faces and lightmaps ----

void LM_Init( void );
bool LM_AllocBlock( int w, int h, int *s, int *t );
void LM_UploadBlock( void );
void LM_InitBlock( void );
void LM_Stop( void );
// Releases the block buffer (also after a load that was refused half-way).
void LM_Free( void );
// The column heights of the current block, for tests.
const int *LM_Columns( void );
int LM_CurrentBlock( void );

void Mod_CalcSurfaceExtents( bspface_t *face );
void Mod_CreateSurfaceLightmaps( bspface_t *face );
void Mod_BuildLightMap( const bspface_t *face, int slot, uint8_t *dest, int pitch );
void Mod_CreateFaces( void );
int Mod_SurfaceFlags( int texinfoFlags );
bool Mod_GetWALInfo( bsptexinfo_t *texinfo );
image_t *Mod_GetBaseImage( const bsptexinfo_t *texinfo );
mesh_t *Mod_BuildMeshForSurface( const bspface_t *face );
mesh_t *Mod_BuildMeshForWarpSurface( const bspface_t *face );
void Mod_SubdividePolygon( int numverts, const vec3_t *verts );
void Mod_BoundPoly( int numverts, const vec3_t *verts, vec3_t mins, vec3_t maxs );
void Mod_FreeWarpPolys( void );
void Mod_OldApplySuperStyles( const bspface_t *face, surface_t *surf );
// The vertex a surface edge starts at.
int Mod_SurfEdgeVertex( int surfedge );

// ---- light grid ----

void Mod_BuildLightGrid( const vec3_t gridSize );
void Mod_TraceLightGrid( void );
int Mod_PointCluster( const vec3_t p );
int Mod_RecursiveLightPoint( const vec3_t p, vec3_t hit );

// ---- generated shader text ----

// A version-29 embedded texture while its map loads.
struct bspmiptex_t {
	char name[64];
	int flags;  // Q2SURF_SKY, Q2SURF_WARP by the name
	int width, height;
	const uint8_t *pixels;
	bool fullbright;
	int numframes;  // 0 for an absent texture
	bspmiptex_t *next;
	shader_t *shader;
};

// The template text of a texture into text (empty when it needs none); false when a name may not
// enter the text.
bool Mod_Q2ShaderText( const bsptexinfo_t *tex, std::string &text );
bool Mod_Q1ShaderText( const bspmiptex_t &tex, std::string &text );
// Links the "+" sequences of the textures in lump order.
void Mod_Q1AnimationSequences( std::vector<bspmiptex_t> &miptex );

// ---- the loaders ----

void Mod_LoadQ2BrushModel( void *model, void *parent, void *buffer, const bspformat_t *format );
void Mod_LoadQ1BrushModel( void *model, void *parent, void *buffer, const bspformat_t *format );
