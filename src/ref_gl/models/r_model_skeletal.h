// Skeletal models: the records of an Inter-Quake Model file once loaded, its loader and touch, and
// their drawing: poses, the per-scene cache of bone transforms, skinning and the bone queries.
#pragma once

#include "ref_gl/models/r_model_record.h"
#include "ref_gl/r_math.h"
#include "ref_gl/shaders/r_shader.h"

constexpr int SKM_VERSION = 2;
constexpr unsigned SKM_MAX_BONES = 256;   // the pose area of the drawing code
constexpr unsigned SKM_MAX_VERTS = 4096;  // per mesh
constexpr int SKM_MAX_WEIGHTS = 4;

struct skmbone_t {
	char *name;   // into the model's text copy
	int parent;   // -1 for a root, else below the bone's own number
	int flags;
};

struct skmframe_t {
	vec3_t mins, maxs;
	float radius;
	bonepose_t *boneposes;  // numbones poses, each relative to the bone's parent
};

struct skmblend_t {
	uint8_t indices[SKM_MAX_WEIGHTS];
	uint8_t weights[SKM_MAX_WEIGHTS];  // out of 255
};

struct skmmesh_t {
	char *name;  // without a level-of-detail suffix
	uint8_t *blendIndices;
	uint8_t *blendWeights;
	unsigned numverts;
	vec4_t *xyzArray;
	vec4_t *normalsArray;
	vec2_t *stArray;
	vec4_t *sVectorsArray;
	int *vertexBlends;
	unsigned maxWeights;  // 1 to 4: the most leading non-zero weights of a vertex
	unsigned numtris;
	elem_t *elems;        // rebased to the mesh's first vertex
	char *skinName;
	shader_t *skin;
	mesh_vbo_t *vbo;
};

struct skmodel_t {
	unsigned numbones;
	skmbone_t *bones;
	unsigned nummeshes;
	skmmesh_t *meshes;
	unsigned numtris;
	elem_t *elems;
	unsigned numverts;
	vec4_t *xyzArray;
	vec4_t *normalsArray;
	vec2_t *stArray;
	vec4_t *sVectorsArray;
	uint8_t *blendIndices;
	uint8_t *blendWeights;
	unsigned numblends;
	skmblend_t *blends;
	int *vertexBlends;  // below numbones a single bone, else numbones + an index into blends
	unsigned numframes;
	skmframe_t *frames;
	bonepose_t *invbaseposes;
};

// Fills the model from the size bytes of an Inter-Quake Model file, or ends with a drop error.
void Mod_LoadSkeletalModel( model_t *mod, const void *buffer, size_t size );
int Mod_SkeletalModel_AddBlend( skmodel_t *model, const skmblend_t *blend );
void Mod_SkeletalBuildStaticVBOForMesh( skmmesh_t *mesh );
void Mod_TouchSkeletalModel( model_t *mod );

// ---- drawing ----

struct entity_t;
struct meshbuffer_t;

// The bone queries of the client game. A null or non-skeletal model answers 0 or does nothing;
// a bone or frame out of range is a drop error.
int R_SkeletalGetNumBones( const model_t *mod, int *numFrames );
int R_SkeletalGetBoneInfo( const model_t *mod, int bone, char *name, size_t nameSize, int *flags );
void R_SkeletalGetBonePose( const model_t *mod, int bone, int frame, bonepose_t bonepose );

// The per-scene cache of bone transforms, keyed by entity number and level of detail.
void R_InitSkeletalCache( void );
void R_ShutdownSkeletalCache( void );
void R_ClearSkeletalCache( void );
uint8_t *R_GetSketalCache( int entNum, int lodNum );
uint8_t *R_AllocSkeletalDataCache( int entNum, int lodNum, size_t size );

// Per-entity steps of the view pipeline.
model_t *R_SkeletalModelLOD( const entity_t *e );
void R_SkeletalModelLerpBBox( entity_t *e, const model_t *mod );
float R_SkeletalModelBBox( entity_t *e, vec3_t mins, vec3_t maxs );
void R_SkeletalModelFrameBounds( const model_t *mod, int frame, vec3_t mins, vec3_t maxs );
// True when the entity is culled; planar-shadow meshes may be added either way.
bool R_CullSkeletalModel( entity_t *e );
void R_AddSkeletalModelToList( entity_t *e );
// Draws one mesh of a draw-list entry of a skeletal model.
void R_DrawSkeletalModel( const meshbuffer_t *mb );
void R_DrawBonesFrameLerp( const meshbuffer_t *mb, float backlerp );

// Skinning: matrices hold one 4x4 column-major matrix per bone, then one per blend.
void R_SkeletalBlendPoses( unsigned numblends, const skmblend_t *blends, unsigned numbones, mat4x4_t *matrices );
void R_SkeletalTransformVerts( int numverts, const int *blends, const mat4x4_t *matrices, const vec4_t *v,
	vec4_t *ov );
void R_SkeletalTransformNormals( int numverts, const int *blends, const mat4x4_t *matrices, const vec4_t *v,
	vec4_t *ov );
void R_SkeletalTransformNormalsAndSVecs( int numverts, const int *blends, const mat4x4_t *matrices,
	const vec4_t *n, vec4_t *on, const vec4_t *sv, vec4_t *osv );
