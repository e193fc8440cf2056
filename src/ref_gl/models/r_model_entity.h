// Model entities as the view pipeline and the draw lists see them: one dispatch by model type for
// categorising, culling, adding to the draw list and drawing, and the entries of the brush,
// skeletal and shadow code that it reaches.
#pragma once

#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

// Whether the entity takes part in this view's occlusion queries (extension, cvars, a main view
// with a world, ENTFX_OCCLUSIONTEST without ENTFX_WEAPONMODEL).
bool R_ModelEntityOcclusionTested( const entity_t *e );

// Draws one mesh of a vertex-animated or skeletal entity between its frames: nothing when its
// occlusion query says hidden; a weapon's narrowed depth range and flipped faces are put back after.
void R_DrawModelMesh( const meshbuffer_t *mb, void ( *drawFrameLerp )( const meshbuffer_t *mb, float backlerp ) );

// The box of an entity between two frames (their union) scaled by the entity's scale; returns
// the radius: the frame's own when both frames are one, else the radius of the frame's box.
float R_ModelLerpBounds( const vec3_t fmins, const vec3_t fmaxs, float fradius, const vec3_t omins, const vec3_t omaxs,
	bool sameFrame, float scale, vec3_t mins, vec3_t maxs );

// ---- brush models ----

// True when the brush-model entity is culled.
bool R_CullBrushModel( const entity_t *e );
// Draws the brush and world surface buffers from record i; returns the first record not drawn.
int R_DrawBrushMeshBuffers( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count );

// ---- skeletal models ----

// True when the entity is culled; planar-shadow meshes may be added either way.
bool R_CullSkeletalModel( entity_t *e );
void R_AddSkeletalModelToList( entity_t *e );
// Draws one mesh of a draw-list entry of a skeletal model.
void R_DrawSkeletalModel( const meshbuffer_t *mb );

// ---- shadows ----

// True when the entity was put into a shadow-map group.
bool R_AddShadowCaster( entity_t *e );
// True when the entity's planar shadow is not drawn in this view.
bool R_CullPlanarShadow( const entity_t *e, const vec3_t mins, const vec3_t maxs, bool occlusionQuery );
shader_t *R_PlanarShadowShader( void );
// The bit of the shadow group a shadow-map view draws (0 outside such views).
uint32_t R_ShadowGroupBit( void );
