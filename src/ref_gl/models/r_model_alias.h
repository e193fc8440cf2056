// Vertex-animated models: the records of an "IDP3" file once loaded, its loader and touch.
#pragma once

#include "ref_gl/models/r_model_record.h"
#include "ref_gl/shaders/r_shader.h"

constexpr int MD3_VERSION = 15;
constexpr int MD3_MAX_TAGS = 16;
constexpr int MD3_MAX_SKINS = 256;
constexpr int MD3_MAX_VERTS = 4096;
constexpr int MD3_MAX_TRIANGLES = 8192;
constexpr int MD3_NAME_LENGTH = 64;

struct aliasframe_t {
	vec3_t mins, maxs;
	vec3_t scale;
	vec3_t translate;
	float radius;
};

struct aliastag_t {
	char name[MD3_NAME_LENGTH];
	quat_t quat;
	vec3_t origin;
};

struct aliasvertex_t {
	int16_t point[3];    // 1/64 units
	uint8_t latlong[2];  // the normal: latitude, longitude, 256 steps to a turn
};

struct aliasskin_t {
	char name[MD3_NAME_LENGTH];
	shader_t *shader;
};

struct aliasmesh_t {
	char name[MD3_NAME_LENGTH];  // without a level-of-detail suffix: the key of ".skin" files
	int numverts;
	aliasvertex_t *vertexes;     // numframes x numverts, frame-major
	vec2_t *stArray;
	vec4_t *xyzArray;            // frame 0
	vec4_t *normalsArray;        // frame 0
	vec4_t *sVectorsArray;       // frame 0; only with GLSL programs
	int numtris;
	elem_t *elems;
	int numskins;
	aliasskin_t *skins;
	mesh_vbo_t *vbo;             // frame 0 in a static buffer, or null
};

struct aliasmodel_t {
	int numframes;
	aliasframe_t *frames;
	int numtags;
	aliastag_t *tags;            // tag t of frame f at f * numtags + t
	int nummeshes;
	aliasmesh_t *meshes;
	int numskins;                // skins belong to the meshes: always 0 and null
	aliasskin_t *skins;
};

// Fills the model from the size bytes of an "IDP3" file, or ends with a drop error.
void Mod_LoadAliasMD3Model( model_t *mod, const void *buffer, size_t size );
void Mod_TouchAliasModel( model_t *mod );
void Mod_AliasBuildMeshesForFrame0( model_t *mod );
void Mod_AliasBuildStaticVBOForMesh( aliasmesh_t *mesh );

// ---- drawing ----

// The result of the last interpolated-bounds computation.
extern vec3_t alias_mins, alias_maxs;
extern float alias_radius;

// The model to draw for the entity: its own, or one of its levels of detail by distance.
model_t *R_AliasModelLOD( const entity_t *e );
// Bounds of the entity's old and current frame of mod into alias_mins, alias_maxs, alias_radius;
// frames outside the model are set to 0 in the entity.
void R_AliasModelLerpBBox( entity_t *e, const model_t *mod );
float R_AliasModelBBox( entity_t *e, vec3_t mins, vec3_t maxs );
// The stored bounds of one frame; zero bounds for a frame outside the model.
void R_AliasModelFrameBounds( const model_t *mod, int frame, vec3_t mins, vec3_t maxs );
// True when culled; planar-shadow meshes may be added either way.
bool R_CullAliasModel( entity_t *e );
void R_AddAliasModelToList( entity_t *e );
void R_DrawAliasModel( const meshbuffer_t *mb );
void R_DrawAliasFrameLerp( const meshbuffer_t *mb, float backlerp );
