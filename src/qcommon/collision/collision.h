// The collision model's interface: loading the collision data of a map into a state, inline
// models, traces and point contents, leaves, clusters, visibility and areas. Called by the server,
// which hands the traces on to the game module through its import table; the client keeps a
// state of its own.
#pragma once

#include "qcommon/qcommon.h"
#include "gameshared/q_collision.h"

constexpr int MAX_CM_LEAFS_POSITION_TEST = 1024;  // leaves listed by one position test
constexpr int CM_NULLROW_BYTES = 16384;           // the all-visible row; also the row size without visibility
constexpr int CM_MAX_FACET_PLANES = 32;

struct cshaderref_t {
	char *name;    // points into one name block; the first reference's name is its start
	int contents;
	int flags;
};

struct cbrushside_t {
	plane_t *plane;
	int surfFlags;
};

// A convex volume: a point is inside when it is on or behind every side plane. Facets use it too.
struct cbrush_t {
	int contents;
	unsigned checkcount;   // stamp of the last trace that tested it
	int numsides;
	// When bounded, a box that holds the brush, a unit larger than its axial sides (unbounded axes
	// reach the float range): anything outside it cannot touch the brush. Kept beside contents,
	// as traces read both for every brush they pass.
	bool bounded;
	vec3_t mins, maxs;
	cbrushside_t *brushsides;
};

// A patch face made solid; faces that are not patches keep contents 0 and no facets.
struct cface_t {
	int contents;
	unsigned checkcount;
	vec3_t mins, maxs;
	int numfacets;
	cbrush_t *facets;
};

struct cnode_t {
	plane_t *plane;
	int32_t children[2];   // >= 0 a node; c < 0 leaf -1-c. Child 0 is the front side.
};

// A leaf's brush as a trace first looks at it: its contents and bounds (infinite for a brush
// without axial sides) side by side, so that the many brushes a trace passes by are skipped
// without reading the brushes themselves.
struct cleafbrush_t {
	vec3_t mins;
	int contents;
	vec3_t maxs;
	int brushnum;
};

struct cleaf_t {
	int contents;
	int cluster;   // -1 none
	int area;      // -1 none
	int nummarkbrushes;
	cbrush_t **markbrushes;
	cleafbrush_t *leafbrushes;   // markbrushes as traces read them, in the same order
	int nummarkfaces;
	cface_t **markfaces;
};

struct cmodel_t {
	vec3_t mins, maxs;
	int numfaces;
	cface_t **faces;
	int numbrushes;
	cbrush_t **brushes;
	vec3_t origin_offset;  // the centre of the octagon model's box; zero elsewhere
	int builtin;           // the box and octagon models
};

struct carea_t {
	int floodnum;
	int floodvalid;
};

// A visibility block as stored: numclusters rows of rowsize bytes follow the two counts.
struct cvis_t {
	int32_t numclusters;
	int32_t rowsize;
	uint8_t rows[];  // bit c of a row (byte c>>3, bit c&7) marks cluster c visible
};

// Clip nodes and hulls of the version-29 map family (cm_local.h).
struct cclipnode_t;
struct chull_t;

struct cmodel_state_s;
typedef struct cmodel_state_s cmodel_state_t;

// Per-family replacements of the box trace, point contents and hull rounding (null elsewhere).
typedef void ( *cm_trace_hook_t )( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles );
typedef int ( *cm_contents_hook_t )( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel,
	const vec3_t origin, const vec3_t angles );
typedef void ( *cm_hullsize_hook_t )( cmodel_state_t *cms, vec3_t mins, vec3_t maxs, cmodel_t *cmodel );

struct cmodel_state_s {
	unsigned checkcount;
	mempool_t *mempool;
	const bspformat_t *bsp_format;
	char name[64];
	int client_load;
	unsigned checksum;

	int numbrushsides;
	cbrushside_t *brushsides;
	int numshaderrefs;
	cshaderref_t *shaderrefs;
	int numplanes;
	plane_t *planes;
	int numnodes;
	cnode_t *nodes;
	int numleafs;
	cleaf_t leaf_empty;
	cleaf_t *leafs;
	int nummarkbrushes;
	cbrush_t **markbrushes;
	cleafbrush_t *leafbrushes;   // one per markbrushes entry, made once the map is loaded
	int numcmodels;
	cmodel_t cmodel_empty;
	cmodel_t *cmodels;
	vec3_t world_mins, world_maxs;
	int numbrushes;
	cbrush_t *brushes;
	int numfaces;
	cface_t *faces;
	int nummarkfaces;
	cface_t **markfaces;
	vec3_t *verts;
	int numvertexes;
	int numclipnodes;
	cclipnode_t *clipnodes;
	int numhulls;
	chull_t *hulls;
	int numareas;
	carea_t area_empty;
	carea_t *areas;
	int *areaportals;      // numareas x numareas open-portal counts
	cvis_t *pvs;
	int visdatasize;
	uint8_t nullrow[CM_NULLROW_BYTES];
	int numentitychars;
	char entitystring_empty[4];
	char *entitystring;
	int floodvalid;
	uint8_t *base;         // the map file while a loader runs
	size_t base_size;      // its length in bytes

	plane_t box_planes[6];
	cbrushside_t box_brushsides[6];
	cbrush_t box_brush;
	cbrush_t *box_markbrushes[1];
	cmodel_t box_cmodel;

	plane_t oct_planes[10];
	cbrushside_t oct_brushsides[10];
	cbrush_t oct_brush;
	cbrush_t *oct_markbrushes[1];
	cmodel_t oct_cmodel;

	int leaf_count, leaf_maxcount;
	int *leaf_list;
	const float *leaf_mins, *leaf_maxs;
	int leaf_topnode;

	cm_trace_hook_t trace_hook;
	cm_contents_hook_t contents_hook;
	cm_hullsize_hook_t hullsize_hook;
};

// Start-up and states.
void CM_Init( void );
void CM_Shutdown( void );
cmodel_state_t *CM_New( mempool_t *mempool );
void CM_Free( cmodel_state_t *cms );
void CM_Clear( cmodel_state_t *cms );

// Loading and map queries.
cmodel_t *CM_LoadMap( cmodel_state_t *cms, const char *name, bool clientload, unsigned *checksum );
// Map files above this are refused before they are read: real maps hold a few MiB, while a pack
// entry may inflate to far more than it stores.
constexpr size_t CM_MAX_MAP_FILE_SIZE = (size_t)256 << 20;
// Checks a map file without reading it whole: its size, its format and that every lump the
// loader reads lies inside it. False with the message a load would give in reason.
bool CM_CheckMapFile( const char *name, char *reason, size_t reasonSize );
int CM_ClientLoad( cmodel_state_t *cms );
int CM_NumInlineModels( cmodel_state_t *cms );
cmodel_t *CM_InlineModel( cmodel_state_t *cms, int num );
void CM_InlineModelBounds( cmodel_state_t *cms, cmodel_t *cmodel, vec3_t mins, vec3_t maxs );
const char *CM_ShaderrefName( cmodel_state_t *cms, int ref );
char *CM_EntityString( cmodel_state_t *cms );
int CM_EntityStringLen( cmodel_state_t *cms );
char *CM_LoadMapMessage( const char *name, char *message, int size );
// The same for count maps at once, reading on the available cores; message i lands at
// messages + i * size.
void CM_LoadMapMessages( int count, const char *const *names, char *messages, int size );

// The main-family loader (a modelformat_t loader: the state comes as its first argument).
void CM_LoadQ3BrushModel( cmodel_state_t *cms, void *parent, void *buffer, const bspformat_t *format );
// The loaders of the "IBSP" 38 family and of the version-29 family with its clip hulls.
void CM_LoadQ2BrushModel( cmodel_state_t *cms, void *parent, void *buffer, const bspformat_t *format );
void CM_LoadQ1BrushModel( cmodel_state_t *cms, void *parent, void *buffer, const bspformat_t *format );
int CMod_SubmodelBrushes( cmodel_state_t *cms, int headnode, cbrush_t **list );

// Clip hulls of the version-29 family: the hooks its loader installs.
chull_t *CM_HullForBSP( cmodel_state_t *cms, cmodel_t *cmodel, const vec3_t mins, const vec3_t maxs );
void CM_HullSizeForBBox( cmodel_state_t *cms, vec3_t mins, vec3_t maxs, cmodel_t *cmodel );
void CM_TransformedHullTrace( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles );
int CM_TransformedHullContents( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel,
	const vec3_t origin, const vec3_t angles );
int CM_HullPointContents( cmodel_state_t *cms, const chull_t *hull, int num, const vec3_t p );

// Built-in models and leaf queries.
void CM_InitBoxHull( cmodel_state_t *cms );
void CM_InitOctagonHull( cmodel_state_t *cms );
cmodel_t *CM_ModelForBBox( cmodel_state_t *cms, const vec3_t mins, const vec3_t maxs );
cmodel_t *CM_OctagonModelForBBox( cmodel_state_t *cms, const vec3_t mins, const vec3_t maxs );
int CM_PointLeafnum( cmodel_state_t *cms, const vec3_t p );
int CM_BoxLeafnums( cmodel_state_t *cms, const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *topnode );
void CM_RoundUpToHullSize( cmodel_state_t *cms, vec3_t mins, vec3_t maxs, cmodel_t *cmodel );

// Traces and contents.
void CM_TransformedBoxTrace( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles );
int CM_TransformedPointContents( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel,
	const vec3_t origin, const vec3_t angles );
void CM_BoxTrace( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, const vec3_t origin, int brushmask );
int CM_PointContents( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel );

// Clusters and visibility.
uint8_t *CM_DecompressVis( const uint8_t *in, int rowsize, uint8_t *out );
int CM_NumClusters( cmodel_state_t *cms );
int CM_ClusterRowSize( cmodel_state_t *cms );
int CM_ClusterRowLongs( cmodel_state_t *cms );
cvis_t *CM_PVSData( cmodel_state_t *cms );
uint8_t *CM_ClusterPVS( cmodel_state_t *cms, int cluster );
uint8_t *CM_ClusterVS( int cluster, cvis_t *vis, uint8_t *nullrow );
int CM_LeafCluster( cmodel_state_t *cms, int leafnum );
int CM_LeafArea( cmodel_state_t *cms, int leafnum );
bool CM_HeadnodeVisible( cmodel_state_t *cms, int nodenum, const uint8_t *visbits );
void CM_MergePVS( cmodel_state_t *cms, const vec3_t org, uint8_t *out );
int CM_MergeVisSets( cmodel_state_t *cms, const vec3_t org, uint8_t *pvs, uint8_t *areabits );

// Areas and area portals.
int CM_NumAreas( cmodel_state_t *cms );
int CM_AreaRowSize( cmodel_state_t *cms );
void CM_SetAreaPortalState( cmodel_state_t *cms, int area1, int area2, bool open );
bool CM_AreasConnected( cmodel_state_t *cms, int area1, int area2 );
int CM_WriteAreaBits( cmodel_state_t *cms, uint8_t *buffer );
int CM_MergeAreaBits( cmodel_state_t *cms, uint8_t *buffer, int area );
void CM_ReadAreaBits( cmodel_state_t *cms, const uint8_t *buffer );
void CM_WritePortalState( cmodel_state_t *cms, int file );
void CM_ReadPortalState( cmodel_state_t *cms, int file );
void CM_FloodAreaConnections( cmodel_state_t *cms );
