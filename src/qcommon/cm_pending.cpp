// First bodies of the collision model's interface: each refuses clearly until it is built.
#include "qcommon/collision.h"

#define CM_NOT_BUILT() Com_Error( ERR_DROP, "%s: not built yet", __func__ )

void CM_Init( void ) { Com_Printf( "CM_Init: not built yet\n" ); }
void CM_Shutdown( void ) {}
cmodel_state_t *CM_New( mempool_t * ) { CM_NOT_BUILT(); }
void CM_Free( cmodel_state_t * ) { CM_NOT_BUILT(); }
void CM_Clear( cmodel_state_t * ) { CM_NOT_BUILT(); }
cmodel_t *CM_LoadMap( cmodel_state_t *, const char *, bool, unsigned * ) { CM_NOT_BUILT(); }
int CM_ClientLoad( cmodel_state_t * ) { CM_NOT_BUILT(); }
int CM_NumInlineModels( cmodel_state_t * ) { CM_NOT_BUILT(); }
cmodel_t *CM_InlineModel( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
void CM_InlineModelBounds( cmodel_state_t *, cmodel_t *, vec3_t, vec3_t ) { CM_NOT_BUILT(); }
const char *CM_ShaderrefName( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
char *CM_EntityString( cmodel_state_t * ) { CM_NOT_BUILT(); }
int CM_EntityStringLen( cmodel_state_t * ) { CM_NOT_BUILT(); }
char *CM_LoadMapMessage( const char *, char *message, int size ) { if( size > 0 ) message[0] = 0; return message; }
void CM_LoadQ3BrushModel( cmodel_state_t *, void *, void *, const bspformat_t * ) { CM_NOT_BUILT(); }
void CM_InitBoxHull( cmodel_state_t * ) { CM_NOT_BUILT(); }
void CM_InitOctagonHull( cmodel_state_t * ) { CM_NOT_BUILT(); }
cmodel_t *CM_ModelForBBox( cmodel_state_t *, const vec3_t, const vec3_t ) { CM_NOT_BUILT(); }
cmodel_t *CM_OctagonModelForBBox( cmodel_state_t *, const vec3_t, const vec3_t ) { CM_NOT_BUILT(); }
int CM_PointLeafnum( cmodel_state_t *, const vec3_t ) { CM_NOT_BUILT(); }
int CM_BoxLeafnums( cmodel_state_t *, const vec3_t, const vec3_t, int *, int, int * ) { CM_NOT_BUILT(); }
void CM_RoundUpToHullSize( cmodel_state_t *, vec3_t, vec3_t, cmodel_t * ) { CM_NOT_BUILT(); }
void CM_TransformedBoxTrace( cmodel_state_t *, trace_t *, const vec3_t, const vec3_t, const vec3_t, const vec3_t,
	cmodel_t *, int, const vec3_t, const vec3_t ) { CM_NOT_BUILT(); }
int CM_TransformedPointContents( cmodel_state_t *, const vec3_t, cmodel_t *, const vec3_t, const vec3_t ) { CM_NOT_BUILT(); }
void CM_BoxTrace( cmodel_state_t *, trace_t *, const vec3_t, const vec3_t, const vec3_t, const vec3_t,
	cmodel_t *, const vec3_t, int ) { CM_NOT_BUILT(); }
int CM_PointContents( cmodel_state_t *, const vec3_t, cmodel_t * ) { CM_NOT_BUILT(); }
uint8_t *CM_DecompressVis( const uint8_t *, int, uint8_t * ) { CM_NOT_BUILT(); }
int CM_NumClusters( cmodel_state_t * ) { CM_NOT_BUILT(); }
int CM_ClusterRowSize( cmodel_state_t * ) { CM_NOT_BUILT(); }
int CM_ClusterRowLongs( cmodel_state_t * ) { CM_NOT_BUILT(); }
cvis_t *CM_PVSData( cmodel_state_t * ) { CM_NOT_BUILT(); }
uint8_t *CM_ClusterPVS( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
uint8_t *CM_ClusterVS( int, cvis_t *, uint8_t * ) { CM_NOT_BUILT(); }
int CM_LeafCluster( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
int CM_LeafArea( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
bool CM_HeadnodeVisible( cmodel_state_t *, int, const uint8_t * ) { CM_NOT_BUILT(); }
void CM_MergePVS( cmodel_state_t *, const vec3_t, uint8_t * ) { CM_NOT_BUILT(); }
int CM_MergeVisSets( cmodel_state_t *, const vec3_t, uint8_t *, uint8_t * ) { CM_NOT_BUILT(); }
int CM_NumAreas( cmodel_state_t * ) { CM_NOT_BUILT(); }
int CM_AreaRowSize( cmodel_state_t * ) { CM_NOT_BUILT(); }
void CM_SetAreaPortalState( cmodel_state_t *, int, int, bool ) { CM_NOT_BUILT(); }
bool CM_AreasConnected( cmodel_state_t *, int, int ) { CM_NOT_BUILT(); }
int CM_WriteAreaBits( cmodel_state_t *, uint8_t * ) { CM_NOT_BUILT(); }
int CM_MergeAreaBits( cmodel_state_t *, uint8_t *, int ) { CM_NOT_BUILT(); }
void CM_ReadAreaBits( cmodel_state_t *, const uint8_t * ) { CM_NOT_BUILT(); }
void CM_WritePortalState( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
void CM_ReadPortalState( cmodel_state_t *, int ) { CM_NOT_BUILT(); }
void CM_FloodAreaConnections( cmodel_state_t * ) { CM_NOT_BUILT(); }
