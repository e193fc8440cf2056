// Drawing of skeletal models: the poses of an entity from its frames or from the client game's
// poses, composed once per entity and level of detail per scene into a cache block of bone
// matrices and dual quaternions; meshes skinned on the processor into the back end's arrays or
// in the GLSL program from their static buffer; and the bone queries of the client game.
#include "ref_gl/models/r_model_entity.h"
#include "ref_gl/models/r_model_skeletal.h"

#include <cmath>

// ---- the cache of bone transforms ----

namespace {

// One cached block. The header and its data are separate allocations from the same pool, and each
// block sits in just one of the two lists, in use or free, linked through next.
struct skmcache_t {
	// Capacity in bytes as first allocated. It does not shrink when the block is reused for a
	// smaller request.
	uint32_t size;
	uint8_t *data;
	skmcache_t *next;
};

// One slot per entity and level, where level 0 is the full model and MOD_MAX_LODS is still a valid
// level, hence the extra one.
constexpr int SKM_CACHE_KEYS = MAX_ENTITIES * ( MOD_MAX_LODS + 1 );

mempool_t *r_skmcachepool;
skmcache_t *r_skmcache_head;  // blocks in use in the current scene
skmcache_t *r_skmcache_free;  // blocks free for reuse
skmcache_t *r_skmcachekeys[SKM_CACHE_KEYS];

// The key of an entity at a level of detail, or -1 outside the table.
int R_SkeletalCacheKey( int entNum, int lodNum ) {
	if( entNum < 0 || entNum >= MAX_ENTITIES || lodNum < 0 || lodNum > MOD_MAX_LODS )
		return -1;
	// Rows of levels, one row per entity. If MOD_MAX_LODS were 4, entity 3 at level 2 would use
	// slot 3 * 5 + 2 = 17.
	return entNum * ( MOD_MAX_LODS + 1 ) + lodNum;
}

}  // namespace

void R_InitSkeletalCache( void ) {
	if( !r_skmcachepool )
		r_skmcachepool = Mem_AllocPool( nullptr, "SKM Cache" );
	r_skmcache_head = r_skmcache_free = nullptr;
	memset( r_skmcachekeys, 0, sizeof( r_skmcachekeys ) );
}

// Freeing the pool releases headers and data together, so the lists are simply dropped rather than
// walked.
void R_ShutdownSkeletalCache( void ) {
	if( r_skmcachepool )
		Mem_FreePool( &r_skmcachepool );
	r_skmcache_head = r_skmcache_free = nullptr;
	// the keys would point into the freed pool
	memset( r_skmcachekeys, 0, sizeof( r_skmcachekeys ) );
}

// Ends the life of the scene's blocks: they move to the free list with their memory kept, and the
// cleared keys make the next lookup miss. Data pointers handed out earlier must not be used
// afterwards, since the blocks will be refilled.
void R_ClearSkeletalCache( void ) {
	for( skmcache_t *c = r_skmcache_head, *next; c; c = next ) {
		// Saved first, because the link is about to be redirected into the free list.
		next = c->next;
		c->next = r_skmcache_free;
		r_skmcache_free = c;
	}
	r_skmcache_head = nullptr;
	memset( r_skmcachekeys, 0, sizeof( r_skmcachekeys ) );
}

// Null means either a key outside the table or a pair not yet composed in this scene;
// R_DrawBonesFrameLerp then composes the bones and allocates a block.
uint8_t *R_GetSketalCache( int entNum, int lodNum ) {
	const int key = R_SkeletalCacheKey( entNum, lodNum );
	return key >= 0 && r_skmcachekeys[key] ? r_skmcachekeys[key]->data : nullptr;
}

// Hands out a block for the key and leaves its contents to the caller, as a reused block still
// holds old bones. It does not look for an existing entry, so call R_GetSketalCache first.
uint8_t *R_AllocSkeletalDataCache( int entNum, int lodNum, size_t size ) {
	const int key = R_SkeletalCacheKey( entNum, lodNum );
	if( key < 0 || size > UINT32_MAX )
		return nullptr;
	if( !r_skmcachepool )
		R_InitSkeletalCache();

	skmcache_t *best = nullptr, *bestPrev = nullptr;
	// Best-fit search. With free blocks of 4096, 1024 and 2048 bytes and a request for 1500, 4096
	// is taken first, 1024 is too small, and 2048 then replaces 4096. An exact match ends the
	// search early.
	for( skmcache_t *c = r_skmcache_free, *prev = nullptr; c; prev = c, c = c->next ) {
		if( c->size < size || ( best && c->size >= best->size ) )
			continue;
		best = c;
		bestPrev = prev;
		if( c->size == size )
			break;
	}

	if( best ) {
		if( bestPrev )
			bestPrev->next = best->next;
		else
			r_skmcache_free = best->next;
	} else {
		best = static_cast<skmcache_t *>( Mem_Alloc( r_skmcachepool, sizeof( skmcache_t ) ) );
		best->size = (uint32_t)size;
		// An empty request still gets one byte, so that a cached entry has a data pointer distinct
		// from the null that means a miss.
		best->data = static_cast<uint8_t *>(
			_Mem_AllocExt( r_skmcachepool, size ? size : 1, 16, 0, 0, 0, __FILE__, __LINE__ ) );
	}
	best->next = r_skmcache_head;
	r_skmcache_head = best;
	r_skmcachekeys[key] = best;
	return best->data;
}

// ---- bone queries of the client game ----

namespace {

const skmodel_t *R_SkeletalOf( const model_t *mod ) {
	return mod && mod->type == MODTYPE_SKELETAL ? static_cast<const skmodel_t *>( mod->extradata ) : nullptr;
}

}  // namespace

// For a model that is not skeletal the result is 0 and numFrames is left unwritten, so callers
// should test the return value first.
int R_SkeletalGetNumBones( const model_t *mod, int *numFrames ) {
	const skmodel_t *m = R_SkeletalOf( mod );
	if( !m )
		return 0;
	if( numFrames )
		*numFrames = (int)m->numframes;
	return (int)m->numbones;
}

// Returns the index of the parent bone, which is negative for a root. A model that is not skeletal
// gives 0 and leaves name and flags unwritten.
int R_SkeletalGetBoneInfo( const model_t *mod, int bone, char *name, size_t nameSize, int *flags ) {
	const skmodel_t *m = R_SkeletalOf( mod );
	if( !m )
		return 0;
	// The cast covers both ends of the range: bone -1 becomes 4294967295 and fails the same test
	// as an index that is too high.
	if( (unsigned)bone >= m->numbones )
		Com_Error( ERR_DROP, "R_SkeletalGetBone: bad bone number" );
	const skmbone_t *b = &m->bones[bone];
	if( name && nameSize )
		Q_strncpyz( name, b->name, nameSize );
	if( flags )
		*flags = b->flags;
	return b->parent;
}

// The pose is copied as stored in the frame, relative to the parent bone. R_ComposePoses shows how
// such poses are chained into model space.
void R_SkeletalGetBonePose( const model_t *mod, int bone, int frame, bonepose_t bonepose ) {
	const skmodel_t *m = R_SkeletalOf( mod );
	if( !m )
		return;
	if( (unsigned)bone >= m->numbones )
		Com_Error( ERR_DROP, "R_SkeletalGetBonePose: bad bone number" );
	if( (unsigned)frame >= m->numframes )
		Com_Error( ERR_DROP, "R_SkeletalGetBonePose: bad frame number" );
	// The size is taken from the type, because an array parameter is a pointer here and would give
	// the pointer's size.
	if( bonepose )
		memcpy( bonepose, m->frames[frame].boneposes[bone], sizeof( bonepose_t ) );
}

// ---- blending and transforms ----

void R_SkeletalBlendPoses( unsigned numblends, const skmblend_t *blends, unsigned numbones, mat4x4_t *matrices ) {
	// Weights are stored as whole numbers where 255 means 1. A pair of 128 and 127 gives about
	// 0.502 and 0.498, which add up to 1.
	const double toWeight = 1.0 / 255.0;
	for( unsigned n = 0; n < numblends; n++ ) {
		const skmblend_t *b = &blends[n];
		// Blended matrices follow the bone matrices, so a vertex needs a single index for either
		// kind. With 40 bones, blend 2 is written to matrix 42. The array must hold numbones +
		// numblends entries.
		float *out = matrices[numbones + n];
		const float *m = matrices[b->indices[0]];
		const float w0 = (float)( b->weights[0] * toWeight );
		// Elements 3, 7, 11 and 15 are left unwritten; the transforms below do not read them.
		for( int c = 0; c < 16; c += 4 ) {
			out[c] = m[c] * w0;
			out[c + 1] = m[c + 1] * w0;
			out[c + 2] = m[c + 2] * w0;
		}
		// The first zero weight ends the list, so used weights must come before unused ones.
		for( int j = 1; j < SKM_MAX_WEIGHTS && b->weights[j]; j++ ) {
			m = matrices[b->indices[j]];
			const float w = (float)( b->weights[j] * toWeight );
			for( int c = 0; c < 16; c += 4 ) {
				out[c] += m[c] * w;
				out[c + 1] += m[c + 1] * w;
				out[c + 2] += m[c + 2] * w;
			}
		}
	}
}

// Each vertex is moved by one matrix, whether of a bone or a blend, with the translation in
// elements 12 to 14. The fourth component of the output is not written.
void R_SkeletalTransformVerts( int numverts, const int *blends, const mat4x4_t *matrices, const vec4_t *v,
	vec4_t *ov ) {
	for( int i = 0; i < numverts; i++ ) {
		const float *m = matrices[blends[i]];
		const float x = v[i][0], y = v[i][1], z = v[i][2];
		ov[i][0] = m[0] * x + m[4] * y + m[8] * z + m[12];
		ov[i][1] = m[1] * x + m[5] * y + m[9] * z + m[13];
		ov[i][2] = m[2] * x + m[6] * y + m[10] * z + m[14];
	}
}

namespace {

// Directions take the rotation part and no translation. The fourth component is carried over
// unchanged, and the input is read into locals first, so in and out may be the same vector.
inline void R_SkeletalRotate( const float *m, const float *in, float *out ) {
	const float x = in[0], y = in[1], z = in[2];
	out[0] = m[0] * x + m[4] * y + m[8] * z;
	out[1] = m[1] * x + m[5] * y + m[9] * z;
	out[2] = m[2] * x + m[6] * y + m[10] * z;
	out[3] = in[3];
}

}  // namespace

void R_SkeletalTransformNormals( int numverts, const int *blends, const mat4x4_t *matrices, const vec4_t *v,
	vec4_t *ov ) {
	for( int i = 0; i < numverts; i++ )
		R_SkeletalRotate( matrices[blends[i]], v[i], ov[i] );
}

void R_SkeletalTransformNormalsAndSVecs( int numverts, const int *blends, const mat4x4_t *matrices,
	const vec4_t *n, vec4_t *on, const vec4_t *sv, vec4_t *osv ) {
	for( int i = 0; i < numverts; i++ ) {
		const float *m = matrices[blends[i]];
		R_SkeletalRotate( m, n[i], on[i] );
		R_SkeletalRotate( m, sv[i], osv[i] );
	}
}

// ---- per-entity steps ----

namespace {

// Result of the latest R_SkeletalModelLerpBBox call, shared by culling, bounds queries and fog.
// The next entity overwrites it, so it must be recomputed before use.
vec3_t skm_mins, skm_maxs;
float skm_radius;
mesh_t skm_mesh;
// R_ComposePoses indexes this by bone, so a model may not have more than SKM_MAX_BONES bones. The
// contents last until the next composition.
bonepose_t skm_poses[SKM_MAX_BONES];  // the model-space poses of one entity
backend_bones_t skm_bones;

const skmodel_t *R_SkeletalDrawable( const model_t *mod ) {
	const skmodel_t *m = R_SkeletalOf( mod );
	return m && m->nummeshes ? m : nullptr;
}

// Valid just for entities inside the r_entities array, as the number is the distance from its
// start.
int R_EntityNum( const entity_t *e ) {
	return (int)( e - r_entities );
}

// The shader a mesh is drawn with for the entity: the custom skin's for the mesh name, else the
// custom shader, else the mesh's skin; null when there is none.
shader_t *R_SkeletalMeshShader( const entity_t *e, const skmmesh_t *mesh ) {
	// The skin file has the final word: whatever the lookup returns is used, with no fallback to
	// the custom shader or the mesh's skin.
	if( e->customSkin )
		return R_FindShaderForSkinFile( e->customSkin, mesh->name );
	if( e->customShader )
		return e->customShader;
	return mesh->skin;
}

}  // namespace

model_t *R_SkeletalModelLOD( const entity_t *e ) {
	model_t *mod = e->model;
	// Written as a negated comparison so that a zero radius, and a NaN as well, leaves before the
	// division below.
	if( !mod || !mod->numlods || ( e->renderfx & ENTFX_NOLOD ) || !( mod->radius > 0 ) )
		return mod;
	vec3_t d;
	VectorSubtract( e->origin, ri.viewOrigin, d );
	const float d2 = DotProduct( d, d );
	// d2 times its inverse square root is the distance; zero is handled apart because it has no
	// inverse.
	const float dist = d2 > 0 ? d2 * Q_RSqrt( d2 ) : 0.0f;
	// At distance 1000, scale 1 and radius 100 this gives 10. An r_lodscale of 5 lowers it to 2,
	// and with no bias the result is lods[1], since lods starts at level 1. Levels beyond the last
	// use the last.
	int lod = (int)( dist * ri.lod_dist_scale_for_fov / mod->radius );
	if( r_lodscale->integer )
		lod /= r_lodscale->integer;
	lod += r_lodbias->integer;
	if( lod < 1 )
		return mod;
	return mod->lods[std::min( lod, mod->numlods ) - 1];
}

// Writes the interpolated bounds to the shared variables above. Frame numbers outside the model
// are reset to 0 in the entity itself, not just for this calculation. A model with nothing to draw
// gets cleared bounds and radius 0.
void R_SkeletalModelLerpBBox( entity_t *e, const model_t *mod ) {
	const skmodel_t *m = R_SkeletalDrawable( mod );
	if( !m || !m->numframes ) {
		ClearBounds( skm_mins, skm_maxs );
		skm_radius = 0;
		return;
	}
	if( (unsigned)e->frame >= m->numframes )
		e->frame = 0;
	if( (unsigned)e->oldframe >= m->numframes )
		e->oldframe = 0;
	const skmframe_t *frame = &m->frames[e->frame];
	const skmframe_t *oldframe = &m->frames[e->oldframe];
	skm_radius = R_ModelLerpBounds( frame->mins, frame->maxs, frame->radius, oldframe->mins, oldframe->maxs,
		frame == oldframe, e->scale, skm_mins, skm_maxs );
}

float R_SkeletalModelBBox( entity_t *e, vec3_t mins, vec3_t maxs ) {
	R_SkeletalModelLerpBBox( e, R_SkeletalModelLOD( e ) );
	VectorCopy( skm_mins, mins );
	VectorCopy( skm_maxs, maxs );
	return skm_radius;
}

// Stored bounds of one frame, without interpolation or entity scale. Models without meshes are
// accepted here, unlike in R_SkeletalModelLerpBBox.
void R_SkeletalModelFrameBounds( const model_t *mod, int frame, vec3_t mins, vec3_t maxs ) {
	const skmodel_t *m = R_SkeletalOf( mod );
	if( !m || (unsigned)frame >= m->numframes ) {
		ClearBounds( mins, maxs );
		return;
	}
	VectorCopy( m->frames[frame].mins, mins );
	VectorCopy( m->frames[frame].maxs, maxs );
}

bool R_CullSkeletalModel( entity_t *e ) {
	model_t *mod = R_SkeletalModelLOD( e );
	const skmodel_t *m = R_SkeletalDrawable( mod );
	if( !m )
		return true;
	R_SkeletalModelLerpBBox( e, mod );
	const int clipped = R_CullModel( e, skm_mins, skm_maxs, skm_radius );
	// A result of 2 drops the entity together with its planar shadow. A result of 1 also ends as
	// culled, but the shadow is still considered below, since it may be visible when the model is
	// not.
	if( clipped == 2 )
		return true;

	const bool occlusionTest = R_ModelEntityOcclusionTested( e );
	if( occlusionTest && clipped == 0 )
		R_IssueOcclusionQuery( R_GetOcclusionQueryNum( OQ_ENTITY, R_EntityNum( e ) ), e, skm_mins, skm_maxs );

	const bool world = r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
	if( world && ( r_shadows->integer == 2 || ( r_shadows->integer == 3 && ( e->renderfx & ENTFX_PLANARSHADOW ) ) ) &&
		!R_CullPlanarShadow( e, skm_mins, skm_maxs, occlusionTest ) ) {
		const shader_t *planar = R_PlanarShadowShader();
		for( unsigned i = 0; planar && i < m->nummeshes; i++ ) {
			const skmmesh_t *mesh = &m->meshes[i];
			const shader_t *shader = R_SkeletalMeshShader( e, mesh );
			// Shaders sorted after the opaque ones cast no planar shadow.
			if( shader && shader->sort <= SHADER_SORT_OPAQUE )
				R_AddModelMeshToList( Mod_Handle( mod ), mesh->vbo, nullptr, planar, (int)i, 0, (int)mesh->numverts,
					(int)mesh->numtris * 3 );
		}
	}
	return clipped == 1;
}

void R_AddSkeletalModelToList( entity_t *e ) {
	model_t *mod = R_SkeletalModelLOD( e );
	const skmodel_t *m = R_SkeletalDrawable( mod );
	if( !m )
		return;
	const unsigned int handle = Mod_Handle( mod );
	float distance = 0;
	if( !( e->renderfx & ENTFX_WEAPONMODEL ) ) {
		vec3_t d;
		VectorSubtract( e->origin, ri.viewOrigin, d );
		// Adding 1 keeps other entities at a distance of at least 1, apart from the 0 of weapon
		// models.
		distance = (float)std::sqrt( (double)DotProduct( d, d ) ) + 1;
	}

	const fog_t *fog = nullptr;
	// In a shadow map pass the first call for a group just tests the entity and records its bit if
	// it was not culled. A later call finds the bit set and goes on to queue the meshes.
	if( ri.params & PASS_SHADOWMAP ) {
		uint32_t &bits = r_entShadowBits[R_EntityNum( e )];
		const uint32_t groupBit = R_ShadowGroupBit();
		if( !( bits & groupBit ) ) {
			R_SkeletalModelLerpBBox( e, mod );
			if( !R_CullModel( e, skm_mins, skm_maxs, skm_radius ) )
				bits |= groupBit;
			return;
		}
		// Weapon models are turned away after this step, so their bit is cleared too when self
		// shadowing is off.
		if( !r_shadows_self_shadow->integer )
			bits &= ~groupBit;
		if( e->renderfx & ENTFX_WEAPONMODEL )
			return;
	} else {
		// the entity's own interpolated radius: culling may have bounded other entities since
		R_SkeletalModelLerpBBox( e, mod );
		fog = R_FogForSphere( e->origin, skm_radius );
	}

	for( unsigned i = 0; i < m->nummeshes; i++ ) {
		const skmmesh_t *mesh = &m->meshes[i];
		const shader_t *shader = R_SkeletalMeshShader( e, mesh );
		if( shader )
			R_AddModelMeshToList( handle, mesh->vbo, fog, shader, (int)i, distance, (int)mesh->numverts,
				(int)mesh->numtris * 3 );
	}
}

namespace {

// Model-space poses of the entity into the work area, or the entity's own array when it already
// is one; bones come parents first.
const bonepose_t *R_ComposePoses( const skmodel_t *m, const bonepose_t *cur, const bonepose_t *old, bool fromFrames,
	float frontlerp ) {
	// A single pose suffices when both are the same or the lerp is complete. The client game's
	// poses are already in model space and are returned uncopied; frame poses still have to be
	// chained to their parents.
	if( cur == old || frontlerp == 1.0f ) {
		if( !fromFrames )
			return cur;
		for( unsigned i = 0; i < m->numbones; i++ ) {
			const int parent = m->bones[i].parent;
			if( parent < 0 )
				DualQuat_Copy( cur[i], skm_poses[i] );
			else
				DualQuat_Multiply( skm_poses[parent], cur[i], skm_poses[i] );
		}
		return skm_poses;
	}
	for( unsigned i = 0; i < m->numbones; i++ ) {
		const int parent = m->bones[i].parent;
		if( !fromFrames || parent < 0 ) {
			DualQuat_Lerp( old[i], cur[i], frontlerp, skm_poses[i] );
		} else {
			dualquat_t lerped;
			// Frame poses are interpolated relative to the parent and then attached to the
			// parent's finished pose, so a child follows its parent's interpolated motion.
			DualQuat_Lerp( old[i], cur[i], frontlerp, lerped );
			DualQuat_Multiply( skm_poses[parent], lerped, skm_poses[i] );
		}
	}
	return skm_poses;
}

}  // namespace

void R_DrawBonesFrameLerp( const meshbuffer_t *mb, float backlerp ) {
	entity_t *e = &r_entities[MB_EntityNum( mb->sortkey )];
	const model_t *mod = Mod_ForHandle( mb->dlightbits );
	const skmodel_t *m = R_SkeletalDrawable( mod );
	if( !m || !m->numframes )
		return;
	// Mesh numbers are stored as negative keys: infokey -3 means mesh 2. A key of 0 or more wraps
	// to a huge unsigned number and is rejected by the next test.
	const unsigned meshnum = (unsigned)( -( mb->infokey + 1 ) );
	if( meshnum >= m->nummeshes )
		return;
	const skmmesh_t *mesh = &m->meshes[meshnum];
	const shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];
	const float frontlerp = 1.0f - backlerp;

	meshfeatures_t features = (meshfeatures_t)shader->features;
	if( !mb->vboIndex )
		features &= ~MF_STATIC_MESH;
	features |= MF_NONBATCHED;
	if( !( ri.params & PASS_SHADOWMAP ) ) {
		if( features & MF_SVECTORS )
			features |= MF_NORMALS;
		if( e->outlineHeight != 0 ) {
			features |= MF_NORMALS;
			if( glConfig.ext.GLSL )
				features |= MF_ENABLENORMALS;
		}
	} else {
		// Shadow map passes need no tangents or colours, and keep normals just for shaders that
		// deform vertices.
		features &= ~( MF_SVECTORS | MF_ENABLENORMALS | MF_COLORS );
		if( !( features & MF_DEFORMVS ) )
			features &= ~MF_NORMALS;
	}

	// the model's own frame-0 poses handed back as the entity's are its frame 0
	if( e->boneposes == m->frames[0].boneposes ) {
		e->boneposes = nullptr;
		e->oldboneposes = nullptr;
		e->frame = e->oldframe = 0;
	}

	const bonepose_t *cur, *old;
	const bool fromFrames = !e->boneposes;
	if( fromFrames ) {
		if( (unsigned)e->frame >= m->numframes )
			e->frame = 0;
		if( (unsigned)e->oldframe >= m->numframes )
			e->oldframe = 0;
		cur = m->frames[e->frame].boneposes;
		old = m->frames[e->oldframe].boneposes;
	} else {
		cur = static_cast<const bonepose_t *>( e->boneposes );
		// Without old poses both pointers are equal, which makes R_ComposePoses skip
		// interpolation.
		old = e->oldboneposes ? static_cast<const bonepose_t *>( e->oldboneposes ) : cur;
	}

	skm_mesh = mesh_t{};
	skm_mesh.numVerts = (uint16_t)mesh->numverts;
	skm_mesh.stArray = mesh->stArray;
	skm_mesh.elems = mesh->elems;
	// Capped rather than cut off by the cast. 65535 is 3 * 21845, so the cap still ends on a whole
	// triangle.
	skm_mesh.numElems = (uint16_t)std::min<unsigned>( mesh->numtris * 3, UINT16_MAX );
	skm_bones = backend_bones_t{ 0, nullptr, (int)mesh->maxWeights };

	// the client game's poses are drawn whatever the frame number says
	if( fromFrames && cur == old && e->frame == 0 ) {
		skm_mesh.xyzArray = mesh->xyzArray;
		skm_mesh.normalsArray = mesh->normalsArray;
		skm_mesh.sVectorsArray = mesh->sVectorsArray;
	} else {
		if( features & MF_STATIC_MESH )
			features |= MF_BONES;

		const int entNum = MB_EntityNum( mb->sortkey );
		// The block holds matrices first, then one dual quaternion per bone. With 40 bones, 10
		// blends and 4-byte floats, the quaternions start at byte 50 * 64 = 3200.
		const size_t matricesSize = (size_t)( m->numbones + m->numblends ) * sizeof( mat4x4_t );
		uint8_t *data = R_GetSketalCache( entNum, mod->lodnum );
		// The first mesh drawn for this entity and level pays for the bones; its other meshes and
		// later passes of the scene reuse them.
		if( !data ) {
			const bonepose_t *poses = R_ComposePoses( m, cur, old, fromFrames, frontlerp );
			data = R_AllocSkeletalDataCache( entNum, mod->lodnum, matricesSize + m->numbones * sizeof( dualquat_t ) );
			if( !data )
				return;
			mat4x4_t *matrices = reinterpret_cast<mat4x4_t *>( data );
			dualquat_t *dq = reinterpret_cast<dualquat_t *>( data + matricesSize );
			for( unsigned i = 0; i < m->numbones; i++ ) {
				// The inverse base pose takes a vertex from the rest pose into the bone's space,
				// and the current pose takes it back out to its animated place.
				DualQuat_Multiply( poses[i], m->invbaseposes[i], dq[i] );
				// Interpolation and chained products drift from unit length, which the matrix
				// conversion and the skinning need.
				DualQuat_Normalize( dq[i] );
				Matrix_FromDualQuaternion( dq[i], matrices[i] );
			}
			// Must follow the loop, since blends are mixed from finished bone matrices.
			R_SkeletalBlendPoses( m->numblends, m->blends, m->numbones, matrices );
		}
		const mat4x4_t *matrices = reinterpret_cast<const mat4x4_t *>( data );

		// Skinning in the program: the rest-pose arrays are passed on with the dual quaternions,
		// and the matrices are not used.
		if( features & MF_BONES ) {
			skm_bones.numBones = (int)m->numbones;
			skm_bones.dualQuats = reinterpret_cast<const float *>( data + matricesSize );
			skm_mesh.xyzArray = mesh->xyzArray;
			skm_mesh.normalsArray = mesh->normalsArray;
			skm_mesh.sVectorsArray = mesh->sVectorsArray;
		} else {
			const int n = (int)mesh->numverts;
			// Skinning on the processor: the results go to the back end's shared arrays, which the
			// next mesh overwrites. Normals and tangents are transformed just when the features
			// ask for them, and otherwise stay null.
			R_SkeletalTransformVerts( n, mesh->vertexBlends, matrices, mesh->xyzArray, inVertsArray );
			skm_mesh.xyzArray = inVertsArray;
			if( ( features & MF_SVECTORS ) && mesh->sVectorsArray ) {
				R_SkeletalTransformNormalsAndSVecs( n, mesh->vertexBlends, matrices, mesh->normalsArray,
					inNormalsArray, mesh->sVectorsArray, inSVectorsArray );
				skm_mesh.normalsArray = inNormalsArray;
				skm_mesh.sVectorsArray = inSVectorsArray;
			} else if( features & MF_NORMALS ) {
				R_SkeletalTransformNormals( n, mesh->vertexBlends, matrices, mesh->normalsArray, inNormalsArray );
				skm_mesh.normalsArray = inNormalsArray;
			}
		}
	}

	R_RotateForEntity( e );
	R_ShareViewWithBackend();
	if( R_PushMesh( &skm_mesh, mb->vboIndex != 0, features ) )
		R_RenderMeshBuffer( mb, &skm_bones );
}

void R_DrawSkeletalModel( const meshbuffer_t *mb ) {
	R_DrawModelMesh( mb, R_DrawBonesFrameLerp );
}
