// Drawing of vertex-animated models: level of detail, interpolated bounds, culling, one draw-list
// entry per mesh and skin, frame interpolation straight into the back end's arrays, and tags.
#include <cmath>

#include "ref_gl/models/r_model_alias.h"
#include "ref_gl/models/r_model_entity.h"

// The bounds are shared scratch results: the next call of R_AliasModelLerpBBox overwrites them, so
// they must be used or copied straight after it.
vec3_t alias_mins, alias_maxs;
float alias_radius;
// Filled anew for each mesh drawn, so its contents hold for one draw at a time.
static mesh_t alias_mesh;

// Null for a missing model, for another kind and for one whose loading did not finish, since the
// loader sets the type last.
static const aliasmodel_t *R_AliasData( const model_t *mod ) {
	return mod && mod->type == MODTYPE_ALIAS ? static_cast<const aliasmodel_t *>( mod->extradata ) : nullptr;
}

// With 10 frames, both -1 and 10 become 0. Frame 0 exists in every loaded model, because the
// loader refuses a file without frames.
static int R_AliasFrame( const aliasmodel_t *model, int frame ) {
	return frame < 0 || frame >= model->numframes ? 0 : frame;
}

static bool R_SceneHasWorld( void ) {
	return r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
}

// ---- tags ----

bool R_AliasModelLerpTag( orientation_t *orient, const model_s *mod, int oldframe, int frame, float lerpfrac,
	const char *name ) {
	const aliasmodel_t *model = R_AliasData( mod );
	if( !model || !orient || !name )
		return false;
	// Only the names of frame 0 are searched, ignoring case; the position found is then used in
	// both frames, so tags must keep their order from frame to frame. A model without tags ends at
	// once with false, and orient is left untouched.
	int t = 0;
	while( t < model->numtags && strcasecmp( model->tags[t].name, name ) )
		t++;
	if( t == model->numtags )
		return false;

	// With 3 tags a frame, tag 1 of frame 2 is at 2 * 3 + 1 = 7.
	const aliastag_t *from = &model->tags[R_AliasFrame( model, oldframe ) * model->numtags + t];
	const aliastag_t *to = &model->tags[R_AliasFrame( model, frame ) * model->numtags + t];
	quat_t q;
	mat3_t axis;
	Quat_Lerp( from->quat, to->quat, lerpfrac, q );
	Quat_Matrix( q, axis );
	// Here lerpfrac runs from the old frame at 0 to the current one at 1, the opposite way to the
	// backlerp of the drawing code.
	for( int i = 0; i < 3; i++ ) {
		VectorCopy( &axis[i * 3], orient->axis[i] );
		orient->origin[i] = from->origin[i] + ( to->origin[i] - from->origin[i] ) * lerpfrac;
	}
	return true;
}

// ---- level of detail and bounds ----

model_t *R_AliasModelLOD( const entity_t *e ) {
	model_t *mod = e->model;
	// a model of radius 0 has no scale to measure the distance by
	if( !mod->numlods || ( e->renderfx & ENTFX_NOLOD ) || mod->radius <= 0 )
		return mod;

	vec3_t d;
	VectorSubtract( e->origin, ri.viewOrigin, d );
	const float d2 = DotProduct( d, d );
	// Multiplying the square by its reciprocal root gives the distance; zero is kept out because
	// it has no reciprocal.
	const float dist = d2 > 0 ? d2 * Q_RSqrt( d2 ) : 0.0f;
	// Counts the distance in model radii. With a scale of 1, a radius of 50 and a distance of 400
	// give 8; an r_lodscale of 5 makes that level 1, which picks lods[0] if the bias is 0.
	const float steps = dist * ri.lod_dist_scale_for_fov / mod->radius;
	// Capped before the cast, as converting a float beyond the range of int is undefined.
	int level = steps < 1e6f ? (int)steps : 1000000;
	if( r_lodscale->integer )
		level /= r_lodscale->integer;
	level += r_lodbias->integer;
	if( level < 1 )
		return mod;
	// Levels past the last one use the last: level 7 of a model with 2 levels picks lods[1]. An
	// empty slot falls back to the full model.
	model_t *lod = mod->lods[std::min( level, mod->numlods ) - 1];
	return lod ? lod : mod;
}

void R_AliasModelLerpBBox( entity_t *e, const model_t *mod ) {
	const aliasmodel_t *model = R_AliasData( mod );
	if( !model || !model->nummeshes ) {
		ClearBounds( alias_mins, alias_maxs );
		alias_radius = 0;
		return;
	}
	// The corrected numbers are written back to the entity, judged by the frame count of mod,
	// which may be a level of detail rather than the entity's own model.
	e->frame = R_AliasFrame( model, e->frame );
	e->oldframe = R_AliasFrame( model, e->oldframe );
	const aliasframe_t *frame = &model->frames[e->frame];
	const aliasframe_t *oldframe = &model->frames[e->oldframe];
	alias_radius = R_ModelLerpBounds( frame->mins, frame->maxs, frame->radius, oldframe->mins, oldframe->maxs,
		frame == oldframe, e->scale, alias_mins, alias_maxs );
}

float R_AliasModelBBox( entity_t *e, vec3_t mins, vec3_t maxs ) {
	R_AliasModelLerpBBox( e, R_AliasModelLOD( e ) );
	VectorCopy( alias_mins, mins );
	VectorCopy( alias_maxs, maxs );
	return alias_radius;
}

void R_AliasModelFrameBounds( const model_t *mod, int frame, vec3_t mins, vec3_t maxs ) {
	const aliasmodel_t *model = R_AliasData( mod );
	// No fallback to frame 0 here, unlike in drawing: a frame out of range gives cleared bounds.
	if( !model || frame < 0 || frame >= model->numframes ) {
		ClearBounds( mins, maxs );
		return;
	}
	VectorCopy( model->frames[frame].mins, mins );
	VectorCopy( model->frames[frame].maxs, maxs );
}

// ---- culling and the draw list ----

// An animated frame is computed every draw, so only an entity resting at frame 0 may draw the
// mesh's static buffer (which holds frame 0).
static const mesh_vbo_t *R_AliasMeshVBO( const aliasmodel_t *model, const aliasmesh_t *mesh, const entity_t *e ) {
	return R_AliasFrame( model, e->frame ) == 0 && R_AliasFrame( model, e->oldframe ) == 0 ? mesh->vbo : nullptr;
}

// The shader that decides whether a mesh casts a planar shadow.
static const shader_t *R_AliasShadowTestShader( const aliasmesh_t *mesh, const entity_t *e ) {
	// The order is the same as in R_AddAliasModelToList: skin file, then custom shader, then the
	// mesh's own skins. The first two are returned whatever their sort, so the caller tests it
	// again.
	if( e->customSkin )
		return R_FindShaderForSkinFile( e->customSkin, mesh->name );
	if( e->customShader )
		return e->customShader;
	for( int s = 0; s < mesh->numskins; s++ ) {
		const shader_t *shader = mesh->skins[s].shader;
		if( shader && shader->sort <= SHADER_SORT_SEETHROUGH )
			return shader;
	}
	return nullptr;
}

bool R_CullAliasModel( entity_t *e ) {
	model_t *mod = R_AliasModelLOD( e );
	const aliasmodel_t *model = R_AliasData( mod );
	if( !model || !model->nummeshes )
		return true;

	R_AliasModelLerpBBox( e, mod );
	// A result of 2 drops the entity along with its planar shadow. With 1 the entity is culled but
	// its shadow may still be added below, and with 0 it is visible.
	const int cull = R_CullModel( e, alias_mins, alias_maxs, alias_radius );
	if( cull == 2 )
		return true;

	// The entity must be an element of r_entities, as its index is taken from the pointer.
	const int entnum = (int)( e - r_entities );
	const bool query = R_ModelEntityOcclusionTested( e );
	if( query && cull == 0 )
		R_IssueOcclusionQuery( R_GetOcclusionQueryNum( OQ_ENTITY, entnum ), e, alias_mins, alias_maxs );

	// Mode 2 gives every entity a planar shadow, mode 3 just those that ask for one by flag.
	const bool planar = r_shadows->integer == 2 || ( r_shadows->integer == 3 && ( e->renderfx & ENTFX_PLANARSHADOW ) );
	if( R_SceneHasWorld() && planar && !R_CullPlanarShadow( e, alias_mins, alias_maxs, query ) ) {
		const shader_t *shadowShader = R_PlanarShadowShader();
		const unsigned int handle = Mod_Handle( mod );
		// Shadow entries carry the handle of the chosen level of detail, no fog and a distance of
		// 0, and all use the one shadow shader instead of the mesh's.
		for( int i = 0; i < model->nummeshes; i++ ) {
			const aliasmesh_t *mesh = &model->meshes[i];
			const shader_t *shader = R_AliasShadowTestShader( mesh, e );
			if( shader && shader->sort <= SHADER_SORT_SEETHROUGH )
				R_AddModelMeshToList( handle, R_AliasMeshVBO( model, mesh, e ), nullptr, shadowShader, i, 0,
					mesh->numverts, mesh->numtris * 3 );
		}
	}
	return cull == 1;
}

void R_AddAliasModelToList( entity_t *e ) {
	model_t *mod = R_AliasModelLOD( e );
	const aliasmodel_t *model = R_AliasData( mod );
	if( !model )
		return;
	const unsigned int handle = Mod_Handle( mod );
	const int entnum = (int)( e - r_entities );

	// A weapon model keeps distance 0. The added 1 keeps any other entity above that, even one
	// exactly at the view origin.
	float distance = 0;
	if( !( e->renderfx & ENTFX_WEAPONMODEL ) ) {
		vec3_t d;
		VectorSubtract( ri.viewOrigin, e->origin, d );
		distance = (float)std::sqrt( (double)DotProduct( d, d ) ) + 1;
	}

	const fog_s *fog = nullptr;
	if( ri.params & PASS_SHADOWMAP ) {
		const uint32_t bit = R_ShadowGroupBit();
		// Casting takes two calls. While the group's bit is clear, the entity is just tested
		// against the view and its bit set if it is not culled; a later call that finds the bit
		// set goes on to add the meshes.
		if( !( r_entShadowBits[entnum] & bit ) ) {
			R_AliasModelLerpBBox( e, mod );
			if( !R_CullModel( e, alias_mins, alias_maxs, alias_radius ) )
				r_entShadowBits[entnum] |= bit;
			return;
		}
		// Without self shadowing the bit is taken off again as the entity is cast. This comes
		// before the weapon model test, so a weapon model loses its bit too, though it adds no
		// meshes.
		if( !r_shadows_self_shadow->integer )
			r_entShadowBits[entnum] &= ~bit;
		if( e->renderfx & ENTFX_WEAPONMODEL )
			return;
	} else {
		// Computed again because the shared radius may by now belong to another entity.
		R_AliasModelLerpBBox( e, mod );
		fog = R_FogForSphere( e->origin, alias_radius );
	}

	for( int i = 0; i < model->nummeshes; i++ ) {
		const aliasmesh_t *mesh = &model->meshes[i];
		const mesh_vbo_t *vbo = R_AliasMeshVBO( model, mesh, e );
		const int numElems = mesh->numtris * 3;
		// A mesh for which the skin file yields no shader is left out; there is no return to its
		// own skins.
		if( e->customSkin ) {
			const shader_t *shader = R_FindShaderForSkinFile( e->customSkin, mesh->name );
			if( shader )
				R_AddModelMeshToList( handle, vbo, fog, shader, i, distance, mesh->numverts, numElems );
		} else if( e->customShader ) {
			R_AddModelMeshToList( handle, vbo, fog, e->customShader, i, distance, mesh->numverts, numElems );
		} else {
			// A mesh with several skins gets one entry for each that has a shader, and one with
			// none is not drawn.
			for( int s = 0; s < mesh->numskins; s++ )
				if( mesh->skins[s].shader )
					R_AddModelMeshToList( handle, vbo, fog, mesh->skins[s].shader, i, distance, mesh->numverts,
						numElems );
		}
	}
}

// ---- drawing one mesh ----

void R_DrawAliasModel( const meshbuffer_t *mb ) {
	R_DrawModelMesh( mb, R_DrawAliasFrameLerp );
}

static meshfeatures_t R_AliasDrawFeatures( const shader_t *shader, const meshbuffer_t *mb, const entity_t *e ) {
	meshfeatures_t features = shader->features;
	// Without a static buffer the vertices come from arrays, so the static flag must go.
	if( !mb->vboIndex )
		features &= ~MF_STATIC_MESH;
	features |= MF_NONBATCHED;
	if( !( ri.params & PASS_SHADOWMAP ) ) {
		// Tangent vectors are built from normals, so asking for the first brings in the second.
		if( features & MF_SVECTORS )
			features |= MF_NORMALS;
		if( e->outlineHeight != 0 ) {
			features |= MF_NORMALS;
			if( glConfig.ext.GLSL )
				features |= MF_ENABLENORMALS;
		}
	} else {
		// The shadow map pass drops tangents and colours, and keeps normals just for shaders that
		// deform vertices.
		features &= ~( MF_SVECTORS | MF_ENABLENORMALS | MF_COLORS );
		if( !( features & MF_DEFORMVS ) )
			features &= ~MF_NORMALS;
	}
	return features;
}

// Positions (and normals when asked) of the mesh between two frames into the back end's arrays.
static void R_AliasLerpVertices( const aliasmodel_t *model, const aliasmesh_t *mesh, int frameNum, int oldframeNum,
	float backlerp, bool normals ) {
	const aliasframe_t *frame = &model->frames[frameNum];
	const aliasframe_t *oldframe = &model->frames[oldframeNum];
	const aliasvertex_t *v = &mesh->vertexes[frameNum * mesh->numverts];
	const aliasvertex_t *o = &mesh->vertexes[oldframeNum * mesh->numverts];
	vec3_t move;
	// A backlerp of 0 gives the current frame's translation and 1 the old one's.
	for( int k = 0; k < 3; k++ )
		move[k] = frame->translate[k] + ( oldframe->translate[k] - frame->translate[k] ) * backlerp;

	if( frameNum == oldframeNum ) {
		for( int i = 0; i < mesh->numverts; i++ ) {
			for( int k = 0; k < 3; k++ )
				inVertsArray[i][k] = v[i].point[k] * frame->scale[k] + move[k];
			inVertsArray[i][3] = 1;
			if( normals ) {
				R_LatLongToNorm( v[i].latlong, inNormalsArray[i] );
				inNormalsArray[i][3] = 0;
			}
		}
		return;
	}

	vec3_t frontScale, backScale;
	// The weights are folded into the scales once instead of per vertex. For an old point of 64, a
	// current one of 128 and a backlerp of 0.25, the sum is 64 * 0.25 / 64 + 128 * 0.75 / 64 =
	// 1.75, before move is added.
	for( int k = 0; k < 3; k++ ) {
		frontScale[k] = ( 1.0f - backlerp ) * frame->scale[k];
		backScale[k] = backlerp * oldframe->scale[k];
	}
	for( int i = 0; i < mesh->numverts; i++ ) {
		for( int k = 0; k < 3; k++ )
			inVertsArray[i][k] = o[i].point[k] * backScale[k] + v[i].point[k] * frontScale[k] + move[k];
		inVertsArray[i][3] = 1;
		if( normals ) {
			vec3_t n, on;
			R_LatLongToNorm( v[i].latlong, n );
			R_LatLongToNorm( o[i].latlong, on );
			for( int k = 0; k < 3; k++ )
				inNormalsArray[i][k] = n[k] + ( on[k] - n[k] ) * backlerp;
			inNormalsArray[i][3] = 0;
		}
	}
}

void R_DrawAliasFrameLerp( const meshbuffer_t *mb, float backlerp ) {
	entity_t *e = &r_entities[MB_EntityNum( mb->sortkey )];
	// The handle stored here is that of the level of detail chosen when the entry was added, so
	// the mesh number below refers to the same model.
	const aliasmodel_t *model = R_AliasData( Mod_ForHandle( mb->dlightbits ) );
	// Mesh numbers are held as negative keys: -1 is mesh 0 and -3 is mesh 2. A key of 0 or more
	// gives a negative number and is refused.
	const int meshnum = -( mb->infokey + 1 );
	if( !model || meshnum < 0 || meshnum >= model->nummeshes )
		return;
	const aliasmesh_t *mesh = &model->meshes[meshnum];
	const shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];

	// a level of detail may have fewer frames than the model the entity was bounded by
	const int frame = R_AliasFrame( model, e->frame );
	const int oldframe = R_AliasFrame( model, e->oldframe );
	const bool staticBuffer = mb->vboIndex != 0;
	const meshfeatures_t features = R_AliasDrawFeatures( shader, mb, e );
	const bool animated = frame != 0 || oldframe != 0;
	// At rest in frame 0 the normals and tangents built at load time serve, so they are computed
	// just for animated meshes.
	const bool calcNormals = ( features & MF_NORMALS ) && animated;
	const bool calcSVectors = ( features & MF_SVECTORS ) && calcNormals;

	// Clears what the last mesh left behind, then starts from the frame 0 arrays; interpolated
	// arrays replace them below where needed.
	alias_mesh = mesh_t{};
	alias_mesh.numVerts = (uint16_t)mesh->numverts;
	alias_mesh.xyzArray = mesh->xyzArray;
	alias_mesh.normalsArray = mesh->normalsArray;
	alias_mesh.sVectorsArray = mesh->sVectorsArray;
	if( !staticBuffer && animated ) {
		R_AliasLerpVertices( model, mesh, frame, oldframe, backlerp, calcNormals );
		alias_mesh.xyzArray = inVertsArray;
		if( calcNormals )
			alias_mesh.normalsArray = inNormalsArray;
		if( calcSVectors ) {
			// Must follow the interpolation, as it reads the positions and normals just written to
			// the back end's arrays.
			R_BuildTangentVectors( mesh->numverts, inVertsArray, inNormalsArray, mesh->stArray, mesh->numtris,
				mesh->elems, inSVectorsArray );
			alias_mesh.sVectorsArray = inSVectorsArray;
		}
	}
	if( !( features & MF_NORMALS ) )
		alias_mesh.normalsArray = nullptr;
	if( !( features & MF_SVECTORS ) )
		alias_mesh.sVectorsArray = nullptr;
	alias_mesh.stArray = mesh->stArray;
	alias_mesh.elems = mesh->elems;
	// The loader's limits keep both counts within 16 bits: at most 4096 vertices and 8192 * 3 =
	// 24576 elements.
	alias_mesh.numElems = (uint16_t)( mesh->numtris * 3 );

	// The entity's transform is set before its mesh is pushed and rendered, so that the
	// model-space vertices land in the right place.
	R_RotateForEntity( e );
	R_PushMesh( &alias_mesh, staticBuffer, features );
	R_ShareViewWithBackend();
	R_RenderMeshBuffer( mb, nullptr );
}
