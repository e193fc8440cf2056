// The model table and the drawing-side map record: surfaces, tree, fogs, light grid, lightmaps and
// light style combinations, shared by the registry, the map loaders and the world code. The model
// kinds are declared beside it (r_model_alias.h, r_model_skeletal.h, r_model_entity.h); called by
// the scene, the world and its map loaders, and the shadows.
#pragma once

#include "qcommon/mapformats.h"
#include "ref_gl/shaders/r_shader.h"

#include <algorithm>
#include <strings.h>

template<typename T> inline T R_Bound( T lo, T v, T hi ) {
	return v < lo ? lo : ( v > hi ? hi : v );
}

enum modtype_t {
	MODTYPE_FREE = 0,
	MODTYPE_BRUSH = 1,
	MODTYPE_ALIAS = 2,
	MODTYPE_SKELETAL = 3,
};

constexpr int MAX_MOD_KNOWN = 2048;
constexpr int MOD_MAX_LODS = 4;
constexpr int MAX_SUPER_STYLES = 128;
constexpr int MAX_LIGHTMAP_IMAGES = 1024;
constexpr int MAX_FOG_VOLUMES = 254;      // what the draw list's sort key can hold
constexpr int MAX_DRAWABLE_VERTS = 4096;  // a mesh's vertex count is 16-bit, the back end's limit lower
constexpr int MAX_DRAWABLE_ELEMS = 24576;
constexpr int WORLD_VBO_TAG = 1;

// Surface flags of the shader references that the renderer reads.
constexpr int SURF_NODRAW_FLAG = 0x80;
constexpr int SURF_NOMARKS_FLAG = 0x20;
constexpr int SURF_NOIMPACT_FLAG = 0x10;
constexpr int SURF_SKY_FLAG = 0x4;

// Face types of the main map family.
enum : int { FACETYPE_PLANAR = 1, FACETYPE_PATCH = 2, FACETYPE_TRISURF = 3, FACETYPE_FLARE = 4 };

struct model_s;
typedef model_s model_t;

struct superlightstyle_s {
	meshfeatures_t features;
	int lightmapNum[MAX_LIGHTMAPS];
	int lightmapStyles[MAX_LIGHTMAPS];
	int vertexStyles[MAX_LIGHTMAPS];
	float stOffset[MAX_LIGHTMAPS][2];  // s and t scale of the slot's rectangle
};
typedef superlightstyle_s superlightstyle_t;

struct lightmaprect_t {
	int texNum;
	float texMatrix[2][2];  // [s, t][scale, offset]
};

struct fog_s {
	shader_t *shader;  // null: the fog cannot be drawn
	plane_t *visibleplane;
	vec3_t mins, maxs;
};
typedef fog_s fog_t;

struct surface_t {
	int visframe;
	int facetype;
	int flags;
	uint16_t numVerts, numElems;
	int firstVboVert, firstVboElem;
	shader_t *shader;
	mesh_t *mesh;
	fog_t *fog;
	plane_t *plane;
	mesh_vbo_t *vbo;
	vec3_t mins, maxs;  // a flare's origin and colour
	int superLightStyle;
	int fragmentframe;
};

struct bspnode_t;

// The shared head of nodes and leaves: a null plane marks a leaf.
#define BSP_NODE_HEAD \
	plane_t *plane; \
	int pvsframe; \
	vec3_t mins, maxs; \
	bspnode_t *parent;

struct bspnode_t {
	BSP_NODE_HEAD
	bspnode_t *children[2];
};

struct bspleaf_t {
	BSP_NODE_HEAD
	int visframe;
	int cluster;
	int area;
	surface_t **visSurfaces;
	surface_t **fragmentSurfaces;
};

struct bspsubmodel_t {
	vec3_t mins, maxs;
	float radius;
	int firstface, numfaces;
};

struct lightgridelem_t {
	uint8_t ambient[MAX_LIGHTMAPS][3];
	uint8_t diffuse[MAX_LIGHTMAPS][3];
	uint8_t styles[MAX_LIGHTMAPS];
	uint8_t direction[2];
};
static_assert( sizeof( lightgridelem_t ) == 30, "the light grid element is also a file record" );

// Visibility rows as the collision model keeps them: two ints, then one row per cluster.
struct dvis_t {
	int32_t numclusters;
	int32_t rowsize;
};

struct brushmodel_t {
	const bspformat_t *format;
	const dvis_t *pvs;
	int numsubmodels;
	bspsubmodel_t *submodels;
	model_t *inlines;
	int numModelSurfaces;
	surface_t *firstModelSurface;
	int numplanes;
	plane_t *planes;
	int numleafs;
	bspleaf_t *leafs;
	bspleaf_t **visleafs;
	int numnodes;
	bspnode_t *nodes;
	int numsurfaces;
	surface_t *surfaces;
	int numlightgridelems;
	lightgridelem_t *lightgrid;
	int numlightarrayelems;
	lightgridelem_t **lightarray;
	int numfogs;
	fog_t *fogs;
	fog_t *globalfog;
	int numareas;
	vec3_t gridSize;
	vec3_t gridMins;
	int gridBounds[4];
	int numlightmapimages;
	image_t **lightmapImages;
	int numsuperstyles;
	superlightstyle_t *superstyles;
};

struct model_s {
	char *name;
	int registrationSequence;
	void ( *touch )( model_t *model );
	modtype_t type;
	vec3_t mins, maxs;
	float radius;
	void *extradata;
	int lodnum;
	int numlods;
	model_t *lods[MOD_MAX_LODS];
	mempool_t *mempool;
};

// ---- the registry ----

extern model_t *r_worldmodel;
extern model_t *r_prevworldmodel;
extern brushmodel_t *r_worldbrushmodel;
extern bool mod_isworldmodel;
extern const uint8_t *mod_novis;  // a row with every cluster visible, sized for the current map

void R_InitModels( void );
void R_ShutdownModels( void );
void R_FreeUnusedModels( void );
void Mod_Modellist_f( void );
model_t *Mod_ForName( const char *name, bool crash );
model_t *R_RegisterModel( const char *name );
void R_RegisterWorldModel( const char *name, const dvis_t *visData );
void R_TouchModel( model_t *model );
// The model's index in the table, which the draw lists carry as the model's key, and back.
// Little-endian fields of map files, read from any alignment.
int32_t Mod_Int( const uint8_t *p );
int16_t Mod_Short( const uint8_t *p );
float Mod_Float( const uint8_t *p );
unsigned int Mod_Handle( const model_t *mod );
model_t *Mod_ForHandle( unsigned int handle );
void Mod_TouchBrushModel( model_t *model );
void R_InitMapConfig( const char *model );
void R_FinishMapConfig( const model_t *mod );
void R_ModelBounds( const model_t *model, vec3_t mins, vec3_t maxs );
// The stored bounds of one frame of a vertex-animated or skeletal model, as its drawing code keeps
// them; nothing is written for a null or brush model.
void R_ModelFrameBounds( const model_t *model, int frame, vec3_t mins, vec3_t maxs );
// The model's pool; every allocation of a model comes from it.
void *Mod_Malloc( model_t *mod, size_t size );

// ---- main-family loader, faces and finishing ----

// The size of the file a loader reads; every lump is checked against it.
extern size_t mod_filesize;
void Mod_LoadQ3BrushModel( void *model, void *parent, void *buffer, const bspformat_t *format );
void Mod_FinalizeBrushModel( model_t *model );
bool R_InvalidMesh( const mesh_t *mesh );
void Mod_CalculateAutospriteBounds( surface_t *surf );
bspleaf_t *Mod_PointInLeaf( const vec3_t p, model_t *model );
const uint8_t *Mod_ClusterVS( int cluster, const dvis_t *vis );
const uint8_t *Mod_ClusterPVS( int cluster, model_t *model );
bool R_SurfPotentiallyVisible( const surface_t *surf );
bool R_SurfPotentiallyFragmented( const surface_t *surf );

// ---- lightmaps and light style combinations ----

void R_InitLightStyles( model_t *model );
void R_BuildLightmaps( model_t *model, int numLightmaps, int w, int h, const uint8_t *data,
	lightmaprect_t *rects );
void R_TouchLightmapImages( model_t *model );
// An RGB colour of bytes times scale, brought back into range as the map's lighting does it.
void R_ScaleLightColour( const uint8_t *in, float scale, uint8_t *out );
int R_AddSuperLightStyle( model_t *model, const int *lightmaps, const int *lightmapStyles,
	const int *vertexStyles, lightmaprect_t **lmRects );
void R_SortSuperLightStyles( model_t *model );
int R_SuperLightStylesCmp( const superlightstyle_t *a, const superlightstyle_t *b );

