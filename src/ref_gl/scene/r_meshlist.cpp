// Draw lists: every view collects its mesh buffers here, sorts them by their packed keys and
// draws them, merging neighbours with equal keys into one back-end call.
#include <cstdlib>

#include "ref_gl/scene/r_scene.h"

meshlist_t r_worldlist, r_portallist, r_skyportallist, r_shadowlist;
meshlist_t *r_currentlist = &r_worldlist;
int r_numlistsurfaces;
mempool_t *r_meshlistmempool;

uint32_t R_PackDistance( float distance ) {
	uint32_t k = (uint32_t)( 0x4000 - (int)distance );
	if( k == 0 )
		k = 1;
	else if( k > 0x3FFF )
		k = 0x3FFF;
	return k;
}

uint32_t R_PackWalkRank( int rank ) {
	return (uint32_t)std::clamp( rank + 1, 1, 0x3FFF );
}

int R_ReAllocMeshList( meshbuffer_t **mb, int minMeshes, int maxMeshes ) {
	int oldSize = maxMeshes;
	int newSize = std::max( maxMeshes * 2, minMeshes );
	meshbuffer_t *newMB = static_cast<meshbuffer_t *>(
		Mem_Alloc( r_meshlistmempool, (size_t)newSize * sizeof( meshbuffer_t ) ) );
	if( *mb ) {
		memcpy( newMB, *mb, (size_t)oldSize * sizeof( meshbuffer_t ) );
		Mem_Free( *mb );
	}
	*mb = newMB;
	return newSize;
}

static bool R_SceneHasWorld( void ) {
	return r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
}

meshbuffer_t *R_AddMeshToList( int type, const fog_s *fog, const shader_s *shader, int infokey,
	const mesh_t *mesh, uint16_t numVertexes, uint16_t numElems ) {
	if( !shader )
		return nullptr;
	if( ( shader->flags & SHADER_PORTAL ) && ( ri.params & ( PASS_MIRROR | PASS_PORTAL | PASS_SKYPORTAL ) ) )
		return nullptr;

	meshlist_t *list = r_currentlist;
	bool grew = false;
	meshbuffer_t *mb;
	if( shader->sort <= SHADER_SORT_OPAQUE ) {
		if( list->num_opaque_meshes >= list->max_opaque_meshes ) {
			list->max_opaque_meshes = R_ReAllocMeshList( &list->meshbuffer_opaque, MIN_OPAQUE_MESHES,
				list->max_opaque_meshes );
			grew = true;
		}
		if( shader->flags & SHADER_PORTAL )
			list->num_portal_opaque_meshes++;
		mb = &list->meshbuffer_opaque[list->num_opaque_meshes++];
	} else {
		if( list->num_translucent_meshes >= list->max_translucent_meshes ) {
			list->max_translucent_meshes = R_ReAllocMeshList( &list->meshbuffer_translucent,
				MIN_TRANSLUCENT_MESHES, list->max_translucent_meshes );
			grew = true;
		}
		if( shader->flags & SHADER_PORTAL )
			list->num_portal_translucent_meshes++;
		mb = &list->meshbuffer_translucent[list->num_translucent_meshes++];
	}

	// the table's pointers would point into the freed array
	if( grew && R_SceneHasWorld() && list->surfmbuffers )
		memset( list->surfmbuffers, 0, (size_t)r_numlistsurfaces * sizeof( meshbuffer_t * ) );

	if( shader->flags & SHADER_VIDEOMAP )
		R_UploadCinematicShader( shader );

	int entnum = ri.currententity ? (int)( ri.currententity - r_entities ) : 0;
	int fognum = fog ? R_FogNum( fog ) : 0;
	mb->sortkey = ( (uint32_t)entnum << MB_ENTITY_SHIFT ) | ( fog ? (uint32_t)( fognum + 1 ) << MB_FOG_SHIFT : 0 ) |
		(uint32_t)type;
	mb->shaderkey = (uint32_t)shader->sortkey;
	mb->infokey = infokey;
	mb->dlightbits = 0;
	mb->shadowbits = r_entShadowBits[entnum];
	mb->vboIndex = 0;
	mb->firstVBOVert = 0;
	mb->firstVBOElem = 0;
	mb->numVerts = mesh ? numVertexes : 0;
	mb->numElems = mesh ? numElems : 0;
	return mb;
}

void R_AddModelMeshToList( unsigned int modhandle, const mesh_vbo_t *vbo, const fog_s *fog,
	const shader_s *shader, int meshnum, float distance, int numVerts, int numElems ) {
	meshbuffer_t *mb = R_AddMeshToList( MB_MODEL, fog, shader, -( meshnum + 1 ), nullptr, 0, 0 );
	if( mb ) {
		mb->dlightbits = modhandle;
		mb->shaderkey |= R_PackDistance( distance ) << MB_DISTANCE_SHIFT;
		if( vbo && ( shader->features & MF_STATIC_MESH ) && ( glConfig.ext.GLSL || !fog ) )
			mb->vboIndex = vbo->index;
		mb->numVerts = (uint32_t)numVerts;
		mb->numElems = (uint32_t)numElems;
	}
	if( !glConfig.ext.GLSL && ri.currententity && ri.currententity->outlineHeight != 0 &&
		shader && shader->sort == SHADER_SORT_OPAQUE && ( shader->flags & SHADER_CULL_FRONT ) )
		R_AddModelMeshOutline( modhandle, fog, meshnum );
}

int R_MBCmp( const void *a, const void *b ) {
	const meshsortrec_t *x = static_cast<const meshsortrec_t *>( a );
	const meshsortrec_t *y = static_cast<const meshsortrec_t *>( b );
	if( x->shaderkey != y->shaderkey )
		return x->shaderkey > y->shaderkey ? 1 : -1;
	if( x->sortkey != y->sortkey )
		return x->sortkey > y->sortkey ? 1 : -1;
	if( x->dlightbits != y->dlightbits )
		return x->dlightbits > y->dlightbits ? 1 : -1;
	return 0;
}

static void R_SortHalf( int num, const meshbuffer_t *buffers, int *maxSort, meshsortrec_t **sort ) {
	if( *maxSort < num ) {
		if( *sort )
			Mem_Free( *sort );
		*sort = static_cast<meshsortrec_t *>( Mem_Alloc( r_meshlistmempool, (size_t)num * sizeof( meshsortrec_t ) ) );
		*maxSort = num;
	}
	for( int i = 0; i < num; i++ )
		( *sort )[i] = { (uint32_t)i, buffers[i].shaderkey, buffers[i].sortkey, buffers[i].dlightbits };
	if( !r_draworder->integer && num > 1 )
		qsort( *sort, (size_t)num, sizeof( meshsortrec_t ), R_MBCmp );
}

void R_SortMeshes( void ) {
	meshlist_t *l = r_currentlist;
	R_SortHalf( l->num_opaque_meshes, l->meshbuffer_opaque, &l->max_opaque_sort, &l->sort_opaque );
	R_SortHalf( l->num_translucent_meshes, l->meshbuffer_translucent, &l->max_translucent_sort,
		&l->sort_translucent );
}

bool R_MeshOverflow2( const meshbuffer_t *a, const meshbuffer_t *b ) {
	return r_backacc.vertCount + a->numVerts + b->numVerts > MAX_ARRAY_VERTS ||
		r_backacc.elemCount + a->numElems + b->numElems > MAX_ARRAY_ELEMENTS;
}

static void R_SetCurrentEntity( entity_t *e ) {
	if( e == ri.currententity )
		return;
	ri.previousentity = ri.currententity;
	ri.currententity = e;
	ri.currentmodel = e->model;
}

// A vertex-buffer mesh buffer draws the elements of the surfaces chained to it, not the whole
// range between its lowest and highest surface: the surfaces of the buffer in between may be
// out of view. The range stays when the chain is not known or is not all in the buffer.
struct ChainLights {
	bool split;     // the chain's lit and unlit surfaces are drawn apart
	bool unlit;     // some surface of the chain no light reaches
	uint32_t lit;   // the lights of the surfaces that some light reaches
};

static bool R_ChainDrawable( const meshbuffer_t *b, const shader_t *shader, ChainLights *lights ) {
	const brushmodel_t *world = r_worldbrushmodel;
	const meshlist_t *list = r_currentlist;
	const int head = b->infokey - 1;
	if( !glConfig.ext.GLSL || !b->vboIndex || !world || !list->surfchain || head < 0 || head >= r_numlistsurfaces ||
		head >= world->numsurfaces || list->surfchain[head] == MB_NOT_CHAINED ||
		( shader->flags & ( SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 ) ) )
		return false;
	// the lights of single surfaces are known for the world's own surfaces
	const bool split = ri.currententity == r_worldent && list->surflightbits && b->dlightbits;
	*lights = { split, false, 0 };
	// a chain holds each surface once, so it is never longer than the world's surfaces
	for( int s = head, steps = 0; s != MB_CHAIN_END; s = list->surfchain[s], steps++ ) {
		if( s < 0 || s >= world->numsurfaces || s >= r_numlistsurfaces || steps >= world->numsurfaces )
			return false;
		const surface_t *surf = &world->surfaces[s];
		if( !surf->vbo || surf->vbo->index != b->vboIndex || !surf->mesh || !surf->mesh->numVerts ||
			surf->mesh->numElems > MAX_ARRAY_ELEMENTS )
			return false;
		const uint32_t bits = split ? list->surflightbits[s] & b->dlightbits : 0;
		lights->unlit |= !bits;
		lights->lit |= bits;
	}
	return true;
}

static void R_RenderRun( const meshbuffer_t *b ) {
	if( ri.previousentity != ri.currententity )
		R_RotateForEntity( ri.currententity );
	R_ShareViewWithBackend();
	R_RenderMeshBuffer( b, nullptr );
}

// Draws the chained surfaces that no light reaches (lit false) or those some light reaches (lit
// true; every surface when the chain's lights are not split), under `lights`, with as many
// surfaces to a draw as the back end's element array holds.
static void R_DrawChainPart( const meshbuffer_t *b, const mesh_t *headMesh, meshfeatures_t features, bool split,
	bool lit, uint32_t lights ) {
	static meshbuffer_t part;  // the back end reads the buffer it draws while it draws it
	part = *b;
	part.dlightbits = lights;
	const meshlist_t *list = r_currentlist;
	const surface_t *surfaces = r_worldbrushmodel->surfaces;
	for( int s = b->infokey - 1; s != MB_CHAIN_END; ) {
		bool started = false;
		for( ; s != MB_CHAIN_END; s = list->surfchain[s] ) {
			if( split && ( ( list->surflightbits[s] & b->dlightbits ) != 0 ) != lit )
				continue;
			const surface_t *surf = &surfaces[s];
			const mesh_t *mesh = surf->mesh;
			if( started && r_backacc.elemCount + mesh->numElems > MAX_ARRAY_ELEMENTS )
				break;
			if( !started ) {
				if( !R_PushMesh( headMesh, true, features ) )
					return;
				started = true;
			}
			R_PushVBOElements( mesh->elems, mesh->numElems, (unsigned int)surf->firstVboVert, mesh->numVerts );
		}
		if( started )
			R_RenderRun( &part );
	}
}

// The chain's surfaces that no light reaches are drawn without the light sum, those some
// light reaches after them with the lights of those alone.
static void R_DrawChain( const meshbuffer_t *b, const mesh_t *headMesh, meshfeatures_t features,
	const ChainLights &lights ) {
	if( !lights.split ) {
		R_DrawChainPart( b, headMesh, features, false, true, b->dlightbits );
		return;
	}
	if( lights.unlit )
		R_DrawChainPart( b, headMesh, features, true, false, 0 );
	if( lights.lit )
		R_DrawChainPart( b, headMesh, features, true, true, lights.lit );
}

// Kind-0 buffers of world and brush-model surfaces: runs of equal keys share one draw.
int R_DrawBrushMeshBuffers( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count ) {
	const meshbuffer_t *b = &buffers[recs[i].index];
	shader_t *shader = &r_shaders[MB_ShaderNum( b->shaderkey )];
	meshfeatures_t features = (meshfeatures_t)shader->features;
	const entity_t *e = ri.currententity;

	if( shader->flags & SHADER_SKY ) {
		if( !( ri.params & PASS_SKYDRAWN ) && R_DrawSky( shader ) )
			ri.params |= PASS_SKYDRAWN;
		if( !mapConfig.writeSkyDepth )
			return i + 1;
		features |= MF_NOCOLORWRITE;
	}
	const meshfeatures_t normals = MF_NORMALS | MF_ENABLENORMALS;
	if( ri.params & PASS_DRAWFLAT )
		features |= normals;
	if( e->outlineHeight && ( ( ri.params & PASS_MIRROR ) || !( e->renderfx & ENTFX_VIEWERMODEL ) ) )
		features |= normals;
	if( b->shadowbits )
		features |= normals;
	if( mapConfig.polygonOffsetSubmodels && e != r_worldent )
		features |= MF_POLYGONOFFSET;
	const brushmodel_t *world = r_worldbrushmodel;
	const int style = (int)( ( ( b->sortkey >> MB_STYLE_SHIFT ) - 1 ) & ( MAX_SUPER_STYLES - 1 ) );
	if( world && style < world->numsuperstyles )
		features |= world->superstyles[style].features;

	bool end = false;
	bool flushRest = false;
	for( int j = i + 1; j <= count; j++ ) {
		const meshbuffer_t *next = j < count ? &buffers[recs[j].index] : nullptr;
		bool flush;
		if( next && next->shaderkey == b->shaderkey && next->sortkey == b->sortkey &&
			next->dlightbits == b->dlightbits && next->shadowbits == b->shadowbits ) {
			flush = b->vboIndex ? true : R_MeshOverflow2( b, next );
			if( flush && !r_backacc.vertCount )
				features |= MF_NONBATCHED;
		} else {
			flush = true;
			end = true;
		}
		if( features & MF_NONBATCHED )
			flushRest = true;
		flush = flush || flushRest;

		const int surfnum = b->infokey - 1;
		const mesh_t *mesh = world && surfnum >= 0 && surfnum < world->numsurfaces ? world->surfaces[surfnum].mesh
			: nullptr;
		ChainLights lights;
		if( mesh && !r_backacc.vertCount && R_ChainDrawable( b, shader, &lights ) ) {
			R_DrawChain( b, mesh, features, lights );
		} else {
			if( mesh )
				R_PushMesh( mesh, b->vboIndex != 0, features );
			if( flush )
				R_RenderRun( b );
		}
		if( end )
			return j;
		b = next;
	}
	return count;
}

static int R_BatchSprites( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count ) {
	const meshbuffer_t *b = &buffers[recs[i].index];
	for( int j = i + 1; j <= count; j++ ) {
		const meshbuffer_t *next = j < count ? &buffers[recs[j].index] : nullptr;
		bool own = R_PushSpritePoly( b );
		bool end = !next || MB_ShaderNum( next->shaderkey ) != MB_ShaderNum( b->shaderkey ) ||
			( next->sortkey & 0xFFFFF ) != ( b->sortkey & 0xFFFFF );
		if( !own )
			R_SetCurrentEntity( r_worldent );
		if( own || end || R_SpriteOverflow() ) {
			R_TranslateForEntity( ri.currententity );
			R_ShareViewWithBackend();
			R_RenderMeshBuffer( b, nullptr );
		}
		if( end )
			return j;
		R_SetCurrentEntity( &r_entities[MB_EntityNum( next->sortkey )] );
		b = next;
	}
	return count;
}

int R_BatchMeshBuffer( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count ) {
	const meshbuffer_t *b = &buffers[recs[i].index];
	R_SetCurrentEntity( &r_entities[MB_EntityNum( b->sortkey )] );

	switch( MB_Kind( b->sortkey ) ) {
		case MB_MODEL:
			// world surfaces and models come with their own drawing code
			return R_DrawModelMeshBuffers( recs, buffers, i, count );
		case MB_SPRITE:
		case MB_CORONA:
			return R_BatchSprites( recs, buffers, i, count );
		default:
			R_PushPoly( b );
			if( ri.previousentity != ri.currententity )
				R_LoadIdentity();
			R_ShareViewWithBackend();
			R_RenderMeshBuffer( b, nullptr );
			return i + 1;
	}
}

// A software driver sorts a whole batch of draws into screen tiles before it fills any pixel;
// handing it the draws every so many batches lets it fill the pixels of the ones it has (in a
// thread of its own, or at least while they are fresh in the cache) while the rest are sent.
constexpr int R_BATCHES_PER_FLUSH = 8;

static void R_DrawHalf( const meshsortrec_t *recs, const meshbuffer_t *buffers, int count ) {
	for( int i = 0, batches = 0; i < count; ) {
		i = R_BatchMeshBuffer( recs, buffers, i, count );
		if( ++batches % R_BATCHES_PER_FLUSH == 0 && i < count )
			qglFlush();
	}
}

void R_DrawMeshes( void ) {
	meshlist_t *l = r_currentlist;
	ri.previousentity = nullptr;
	R_DrawHalf( l->sort_opaque, l->meshbuffer_opaque, l->num_opaque_meshes );
	R_DrawHalf( l->sort_translucent, l->meshbuffer_translucent, l->num_translucent_meshes );
	R_LoadIdentity();
}

void R_ClearMeshList( meshlist_t *meshlist ) {
	meshlist->num_opaque_meshes = 0;
	meshlist->num_translucent_meshes = 0;
	meshlist->num_portal_opaque_meshes = 0;
	meshlist->num_portal_translucent_meshes = 0;
}

void R_InitMeshLists( void ) {
	if( !r_meshlistmempool )
		r_meshlistmempool = Mem_AllocPool( nullptr, "MeshList" );
	r_numlistsurfaces = 0;
}

void R_FreeMeshLists( void ) {
	if( !r_meshlistmempool )
		return;
	Mem_FreePool( &r_meshlistmempool );
	r_numlistsurfaces = 0;
	r_worldlist = r_portallist = r_skyportallist = r_shadowlist = meshlist_t{};
}

void R_AllocWorldMeshLists( void ) {
	if( !r_worldmodel )
		return;
	int n = std::max( R_WorldSurfaceCount(), 2048 );
	if( n <= r_numlistsurfaces )
		return;
	R_FreeMeshLists();
	R_InitMeshLists();
	r_numlistsurfaces = n;
	for( meshlist_t *l : { &r_worldlist, &r_portallist, &r_skyportallist } ) {
		l->surfmbuffers = static_cast<meshbuffer_t **>(
			Mem_Alloc( r_meshlistmempool, (size_t)n * sizeof( meshbuffer_t * ) ) );
		l->surfchain = static_cast<int *>( Mem_Alloc( r_meshlistmempool, (size_t)n * sizeof( int ) ) );
		static_assert( MB_NOT_CHAINED == -1, "bytes of 0xff make MB_NOT_CHAINED" );
		memset( l->surfchain, 0xff, (size_t)n * sizeof( int ) );
		l->surfchaintail = static_cast<int *>( Mem_Alloc( r_meshlistmempool, (size_t)n * sizeof( int ) ) );
		l->surflightbits = static_cast<uint32_t *>( Mem_Alloc( r_meshlistmempool, (size_t)n * sizeof( uint32_t ) ) );
		l->max_opaque_meshes = R_ReAllocMeshList( &l->meshbuffer_opaque, n, l->max_opaque_meshes );
		l->max_translucent_meshes = R_ReAllocMeshList( &l->meshbuffer_translucent, n / 2,
			l->max_translucent_meshes );
	}
}

void R_DrawTriangleOutlines( bool showTris, bool showNormals ) {
	if( !showTris && !showNormals )
		return;
	if( showTris )
		ri.params |= PASS_TRIANGLEOUTLINES;
	if( showNormals )
		ri.params |= PASS_SHOWNORMALS;
	R_BackendBeginTriangleOutlines();
	R_DrawMeshes();
	R_BackendEndTriangleOutlines();
	ri.params &= ~( PASS_TRIANGLEOUTLINES | PASS_SHOWNORMALS );
}
