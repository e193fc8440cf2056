// Shadows of models: planar shadows flattened onto the ground below them, and shadow-map groups
// of casters that share a lighting origin, each with its own depth image seen from the light.
#pragma once

#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

constexpr int SHADOWGROUPS_HASH_SIZE = 8;
constexpr int SHADOWGROUPS_HASH_MASK = SHADOWGROUPS_HASH_SIZE - 1;
// Casters farther than this above the ground cast no planar shadow.
constexpr float PLANARSHADOW_TRACE_DISTANCE = 128;

struct shadowgroup_t {
	uint32_t bit;
	image_t *depthTexture;
	vec3_t origin;
	vec3_t lightDir;
	const uint8_t *vis;
	float projDist;
	vec3_t mins, maxs;
	vec3_t visMins, visMaxs;
	vec3_t visCorners[8];
	vec4_t lightAmbient;
	mat4x4_t textureMatrix;
	shadowgroup_t *hashNext;
};

extern shadowgroup_t r_shadowGroups[MAX_SHADOWGROUPS];
extern int r_numShadowGroups;
extern shadowgroup_t *r_shadowGroups_hash[SHADOWGROUPS_HASH_SIZE];
extern uint32_t r_shadowCullBits;
extern shader_s *r_planarShadowShader;

// ---- planar shadows ----

shader_s *R_InitPlanarShadows( void );
shader_s *R_PlanarShadowShader( void );
bool R_CullPlanarShadow( const entity_t *e, const vec3_t mins, const vec3_t maxs, bool occlusionQuery );
surface_t *R_GetShadowImpactAndDir( const entity_t *e, trace_t *tr, vec3_t lightDir );
// For the current entity: the ground plane in the entity's frame and the projection direction;
// false when there is no ground below it.
bool R_DeformVPlanarShadowParams( vec3_t planeNormal, float *planeDist, vec3_t lightDir );

// ---- shadow maps ----

void R_InitShadowmaps( void );
bool R_AddShadowCaster( entity_t *e );
// The group's bucket in the hash: trunc( 7x + 5y + 3z ) & 7 of the lighting origin.
int R_ShadowGroupHashKey( const vec3_t origin );
// The eight corners of the group's visible box (bit 0 of k takes mins for x, bit 1 y, bit 2 z).
void R_ShadowGroupVisibleCorners( shadowgroup_t *group );
// The depth view of the group for the enclosing view's refdef: eye, axis and field of view, and the
// light direction and colour the group keeps.
void R_SetupShadowmapView( shadowgroup_t *group, refdef_t *rd );

// Model bounds for grouping, from the model code (level of detail and interpolated frames).
float R_AliasModelBBox( entity_t *e, vec3_t mins, vec3_t maxs );
float R_SkeletalModelBBox( entity_t *e, vec3_t mins, vec3_t maxs );
