// The world of a view: which leaves the view's cluster can see, the front-to-back walk of the tree
// that culls nodes and passes dynamic lights down, the single-surface culls, and the surfaces of
// the world and of brush-model entities going into the draw list.
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"
#include "gameshared/q_collision.h"

#include <vector>

// Finds the surfaces a view can see and files them in its draw list. R_SetupWorldFrame finds the
// view's cluster, R_MarkLeaves stamps the leaves seen from it and their ancestors, and R_DrawWorld
// then walks only stamped nodes and hands surfaces to R_AddSurfaceToList. The list's surface table
// remembers which buffer a surface went into, so that later leaves can add lights to it and
// shadow-map views can mark it through prevRI. Brush-model entities use the same table and copy
// the outline settings of the world entity, so R_DrawWorld has to run before them.
static vec3_t modelorg;
// World-space bounds of the brush entity being added, tested against the boxes of the dynamic
// lights.
static vec3_t modelmins, modelmaxs;
// Surface numbers by query slot. Slots fill from the front and -1 marks a free one, so the first
// -1 ends the used part.
static int r_surfQueryKeys[MAX_SURF_QUERIES];
// Stamp of the current visible set: a node or leaf is in it when its pvsframe equals this number,
// so raising the number empties the set without touching the tree.
int r_pvsframecount;
surface_t *r_debug_surface;

static bool R_ViewHasWorld( void ) {
	return r_worldmodel && r_worldbrushmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
}

// Distance of a point to a plane; axial planes read one coordinate.
static inline float R_PlaneDiff( const vec3_t p, const plane_t *plane ) {
	return ( plane->type < 3 ? p[plane->type] : DotProduct( p, plane->normal ) ) - plane->dist;
}

// Means something only for surfaces of the current world's array; R_SurfaceTableEntry checks the
// result against the table's size.
static int R_SurfaceNumber( const surface_t *surf ) {
	return (int)( surf - r_worldbrushmodel->surfaces );
}

// The draw list's table entry of a world surface, or null when the list has no table for it.
static meshbuffer_t **R_SurfaceTableEntry( meshlist_t *list, const surface_t *surf ) {
	const int num = R_SurfaceNumber( surf );
	if( !list || !list->surfmbuffers || num < 0 || num >= r_numlistsurfaces )
		return nullptr;
	return &list->surfmbuffers[num];
}

static meshbuffer_t *R_SurfaceBuffer( meshlist_t *list, const surface_t *surf ) {
	meshbuffer_t **entry = R_SurfaceTableEntry( list, surf );
	return entry ? *entry : nullptr;
}

static void R_SetSurfaceBuffer( const surface_t *surf, meshbuffer_t *mb ) {
	if( meshbuffer_t **entry = R_SurfaceTableEntry( ri.meshlist, surf ) )
		*entry = mb;
}

// The surfaces a vertex-buffer mesh buffer draws, chained from the one that made it, so that
// the draw takes only them and not every surface of the buffer between them.
static void R_ClearSurfaceTable( meshlist_t *list ) {
	if( !list->surfmbuffers || !r_numlistsurfaces )
		return;
	// Entries left from an earlier view would point at buffers that no longer belong to this list.
	memset( list->surfmbuffers, 0, (size_t)r_numlistsurfaces * sizeof( meshbuffer_t * ) );
	// The tails need no clearing: R_ChainSurface reads a tail only when its head is chained, and
	// R_StartSurfaceChain sets both together.
	if( list->surfchain ) {
		static_assert( MB_NOT_CHAINED == -1, "a table of bytes 0xff is a table of MB_NOT_CHAINED" );
		memset( list->surfchain, 0xff, (size_t)r_numlistsurfaces * sizeof( int ) );
	}
	if( list->surflightbits )
		memset( list->surflightbits, 0, (size_t)r_numlistsurfaces * sizeof( uint32_t ) );
}

// Starts a chain of one: the surface is both head and tail. The head's number is also what the
// buffer's infokey holds, plus one.
static void R_StartSurfaceChain( const surface_t *surf ) {
	meshlist_t *list = ri.meshlist;
	if( R_SurfaceTableEntry( list, surf ) && list->surfchain && list->surfchaintail ) {
		const int num = R_SurfaceNumber( surf );
		list->surfchain[num] = MB_CHAIN_END;
		list->surfchaintail[num] = num;
	}
}

// The surface joins the end of its buffer's chain: the walk finds surfaces front to back, and
// drawn in that order the nearer ones hide the pixels of the farther before they are shaded.
static void R_ChainSurface( const meshbuffer_t *mb, const surface_t *surf ) {
	meshlist_t *list = ri.meshlist;
	const int head = mb->infokey - 1, num = R_SurfaceNumber( surf );
	// A surface already in a chain must not join again, as its link would be overwritten and the
	// chain cut or closed into a loop.
	if( !list->surfchain || !list->surfchaintail || !R_SurfaceTableEntry( list, surf ) || head < 0 ||
		head >= r_numlistsurfaces || list->surfchain[head] == MB_NOT_CHAINED || list->surfchain[num] != MB_NOT_CHAINED )
		return;
	const int tail = list->surfchaintail[head];
	if( tail < 0 || tail >= r_numlistsurfaces || list->surfchain[tail] != MB_CHAIN_END )
		return;
	// With the tail stored, joining takes no walk. If surface 5 heads a chain of one and 9 joins,
	// link 5 becomes 9, link 9 becomes the end mark and the tail of 5 becomes 9.
	list->surfchain[tail] = num;
	list->surfchain[num] = MB_CHAIN_END;
	list->surfchaintail[head] = num;
}

// ---- what the scene asks of the world ----

bool R_GlobalFogDistance( float *dist ) {
	// On false, *dist is left as it was.
	if( !r_worldbrushmodel || !r_worldbrushmodel->globalfog || !r_worldbrushmodel->globalfog->shader )
		return false;
	*dist = r_worldbrushmodel->globalfog->shader->fog_dist;
	return true;
}

void R_WorldClearColor( uint8_t *rgb ) {
	const fog_t *fog = r_worldbrushmodel ? r_worldbrushmodel->globalfog : nullptr;
	if( R_ViewHasWorld() && fog && fog->shader ) {
		memcpy( rgb, fog->shader->fog_color, 3 );
		return;
	}
	memcpy( rgb, mapConfig.environmentColor, 3 );
}

void R_SetupWorldFrame( void ) {
	if( !r_worldmodel || !r_worldbrushmodel )
		return;
	VectorCopy( r_worldmodel->mins, ri.visMins );
	VectorCopy( r_worldmodel->maxs, ri.visMaxs );
	// Such a view keeps the cluster and area found by an earlier one.
	if( ri.params & PASS_KEEPVIEWCLUSTER )
		return;
	const bspleaf_t *leaf = Mod_PointInLeaf( ri.pvsOrigin, r_worldmodel );
	r_viewcluster = leaf->cluster;
	r_viewarea = leaf->area;
}

int R_WorldSurfaceCount( void ) {
	return r_worldbrushmodel ? r_worldbrushmodel->numsurfaces : 0;
}

// A null fog or one outside the current world's array gives 0, which is also the number of the
// array's first fog.
int R_FogNum( const fog_s *fog ) {
	if( !fog || !r_worldbrushmodel || fog < r_worldbrushmodel->fogs ||
		fog >= r_worldbrushmodel->fogs + r_worldbrushmodel->numfogs )
		return 0;
	return (int)( fog - r_worldbrushmodel->fogs );
}

fog_s *R_WorldFogForSphere( const vec3_t centre, float radius ) {
	brushmodel_t *b = r_worldbrushmodel;
	if( !b || !b->numfogs )
		return nullptr;
	// A global fog wins over the boxes without any test of the position.
	if( b->globalfog )
		return b->globalfog;
	for( int i = 0; i < b->numfogs; i++ ) {
		fog_t *fog = &b->fogs[i];
		if( !fog->shader )
			continue;
		// Compares the fog's box with the cube around the sphere. Mere touching is no overlap: a
		// radius of 10 around 0 misses a fog that starts at 10. The first match in array order is
		// returned.
		bool overlaps = true;
		for( int j = 0; j < 3 && overlaps; j++ )
			overlaps = !( fog->maxs[j] <= centre[j] - radius ) && !( fog->mins[j] >= centre[j] + radius );
		if( overlaps )
			return fog;
	}
	return nullptr;
}

// ---- leaf marking ----

static void R_MarkEverything( brushmodel_t *b ) {
	// The leaf list ends with a null pointer. With all nodes stamped as well, no climb to the
	// parents is needed.
	for( bspleaf_t **pleaf = b->visleafs; *pleaf; pleaf++ )
		( *pleaf )->pvsframe = r_pvsframecount;
	for( int i = 0; i < b->numnodes; i++ )
		b->nodes[i].pvsframe = r_pvsframecount;
}

void R_MarkLeaves( void ) {
	if( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL )
		return;
	// Same cluster and same open areas mean the stamps of the last marking still hold. Cluster -1
	// is excluded because it stands for no cluster.
	if( r_viewcluster == r_oldviewcluster && ( ri.refdef.rdflags & SCENEFLAG_AREASUNCHANGED ) &&
		!( ri.params & PASS_NOVIS ) && r_viewcluster != -1 && r_oldviewcluster != -1 )
		return;
	// Shadow-map views go on with the stamps of the enclosing view, and r_lockpvs freezes them.
	// This comes before the counter is raised, as raising it would void them.
	if( ( ri.params & PASS_SHADOWMAP ) || !r_worldmodel || !r_worldbrushmodel || r_lockpvs->integer )
		return;

	brushmodel_t *b = r_worldbrushmodel;
	r_pvsframecount++;
	r_oldviewcluster = r_viewcluster;

	// With no cluster or no visibility data, everything counts as visible.
	if( ( ri.params & PASS_NOVIS ) || r_viewcluster == -1 || !b->pvs ) {
		R_MarkEverything( b );
		return;
	}

	const uint8_t *pvs = Mod_ClusterPVS( r_viewcluster, r_worldmodel );
	const uint8_t *arearow = nullptr;
	// One row of bits for each area, rounded up to whole bytes: with 10 areas a row takes 2 bytes
	// and area 3 starts at byte 6.
	if( r_viewarea >= 0 && r_viewarea < b->numareas && ri.refdef.areabits )
		arearow = ri.refdef.areabits + r_viewarea * ( ( b->numareas + 7 ) / 8 );

	// At a water surface the cluster just across it is seen too.
	uint8_t *merged = nullptr;
	if( mapConfig.checkWaterCrossing && ( ri.refdef.rdflags & SCENEFLAG_CROSSINGWATER ) ) {
		vec3_t org;
		VectorCopy( ri.pvsOrigin, org );
		org[2] += ( ri.refdef.rdflags & SCENEFLAG_UNDERWATER ) ? 9 : -9;
		const int c = Mod_PointInLeaf( org, r_worldmodel )->cluster;
		// Cluster 13 is bit 5 of byte 1. When the bit is already set the other cluster is visible
		// anyway, and no merging is done.
		if( c >= 0 && c != r_viewcluster && c < b->pvs->numclusters && !( pvs[c >> 3] & ( 1 << ( c & 7 ) ) ) ) {
			const size_t rowsize = (size_t)b->pvs->rowsize;
			// The union is built in a copy, so that the row Mod_ClusterPVS returned is not written
			// to. The copy is freed at the end of the function.
			merged = static_cast<uint8_t *>( Mem_TempMalloc( rowsize ) );
			memcpy( merged, pvs, rowsize );
			const uint8_t *other = Mod_ClusterPVS( c, r_worldmodel );
			for( size_t i = 0; i < rowsize; i++ )
				merged[i] |= other[i];
			pvs = merged;
		}
	}

	for( bspleaf_t **pleaf = b->visleafs; *pleaf; pleaf++ ) {
		bspleaf_t *leaf = *pleaf;
		// Leaves in areas that cannot be reached from the view's area are skipped even if their
		// cluster is visible.
		if( arearow && ( leaf->area < 0 || !( arearow[leaf->area >> 3] & ( 1 << ( leaf->area & 7 ) ) ) ) )
			continue;
		const int cluster = leaf->cluster;
		if( !( pvs[cluster >> 3] & ( 1 << ( cluster & 7 ) ) ) )
			continue;
		// Leaves and nodes are treated as one type here, so their leading fields, pvsframe and
		// parent among them, must stay laid out alike. R_RecursiveWorldNode casts the other way.
		bspnode_t *node = reinterpret_cast<bspnode_t *>( leaf );
		do {
			// A stamped ancestor had its own ancestors stamped by an earlier climb, so the rest of
			// the path is done.
			if( node->pvsframe == r_pvsframecount )
				break;
			node->pvsframe = r_pvsframecount;
			node = node->parent;
		} while( node );
	}

	if( merged )
		Mem_Free( merged );
}

// ---- surfaces ----

bool R_CullSurface( const surface_t *surf, unsigned int clipflags ) {
	// Returns true when the surface is not to be drawn. The sky test stands before r_nocull, so
	// turning culling off does not bring back a sky that r_fastsky removes.
	const shader_t *shader = surf->shader;
	if( ( shader->flags & SHADER_SKY ) && ( r_fastsky->integer || r_viewcluster == -1 ) )
		return true;
	if( r_nocull->integer )
		return false;
	if( ( shader->flags & SHADER_ALL_DETAIL ) && !r_detailtextures->integer )
		return true;

	if( surf->facetype == FACETYPE_FLARE ) {
		if( !r_flares->integer || !r_flarefade->value )
			return true;
		vec3_t point, d;
		VectorCopy( surf->mins, point );
		// The flare's position is in the model's space; for a brush entity it is turned by the
		// axes and moved to the origin before it is compared with the view.
		if( ri.currentmodel != r_worldmodel && ri.currententity ) {
			const entity_t *e = ri.currententity;
			for( int i = 0; i < 3; i++ )
				point[i] = e->origin[i] + surf->mins[0] * e->axis[0][i] + surf->mins[1] * e->axis[1][i] +
					surf->mins[2] * e->axis[2][i];
		}
		VectorSubtract( point, ri.viewOrigin, d );
		if( DotProduct( d, ri.viewAxis[0] ) < 0 )
			return true;
		// Zero clip flags mean that no frustum plane is left to test, so the flare stays.
		return clipflags && R_CullSphere( point, 1, clipflags );
	}

	// Relies on modelorg being the eye in the space of the surface's model, which R_DrawWorld and
	// R_AddBrushModelToList set before adding surfaces. Entities with an outline keep the faces
	// turned away, except in views with a clip plane.
	if( surf->facetype == FACETYPE_PLANAR && ( ri.params & PASS_FACEPLANECULL ) && surf->plane &&
		( !ri.currententity || !ri.currententity->outlineHeight || ( ri.params & PASS_CLIPPLANE ) ) &&
		( shader->flags & ( SHADER_CULL_FRONT | SHADER_CULL_BACK ) ) && !VectorCompare( surf->plane->normal, vec3_origin ) ) {
		const float d = R_PlaneDiff( modelorg, surf->plane );
		// In this branch the surface stays when the eye is more than 0.01 on the positive side of
		// its plane, in the other when it is more than 0.01 on the negative side. A plane seen
		// edge-on is dropped either way.
		if( ( shader->flags & SHADER_CULL_FRONT ) || ( ri.params & PASS_MIRROR ) ) {
			if( d <= 0.01f )
				return true;
		} else if( d >= -0.01f ) {
			return true;
		}
	}

	return clipflags && R_CullBox( surf->mins, surf->maxs, clipflags );
}

static bool R_OcclusionQueriesForSurfaces( void ) {
	return glConfig.ext.occlusion_query && r_occlusion_queries->integer && r_drawentities->integer &&
		!( ri.params & PASS_SECONDARY_MASK ) && R_ViewHasWorld() &&
		( r_occlusion_queries->integer != 2 || r_shadows->integer == 3 );
}

// Returns the buffer that draws the surface, or null when it is culled, belongs to the sky or gets
// no buffer. A surface in a vertex buffer that this view already draws only widens the existing
// mesh buffer; otherwise a new one is made.
meshbuffer_t *R_AddSurfaceToList( surface_t *surf, unsigned int clipflags ) {
	if( R_CullSurface( surf, clipflags ) )
		return nullptr;

	shader_t *shader = r_drawworld->integer == 2 ? R_OcclusionShader() : surf->shader;
	// The surface number plus one; R_ChainSurface takes the one off again to find the head of the
	// chain.
	const int infokey = R_SurfaceNumber( surf ) + 1;

	if( shader->flags & SHADER_SKY ) {
		// Widens the covered rectangles of the sky box as a side effect, so it has to be called
		// for sky surfaces even if the sky is already in the list. Null is returned below, which
		// keeps dynamic lights off the sky.
		if( R_AddSkySurface( surf ) ) {
			R_AddMeshToList( MB_MODEL, surf->fog, shader, infokey, surf->mesh, surf->numVerts, surf->numElems );
			ri.params &= ~PASS_SKYDRAWN;
		}
		return nullptr;
	}

	if( R_OcclusionQueriesForSurfaces() ) {
		if( shader->flags & SHADER_PORTAL )
			R_SurfOcclusionQueryKey( ri.currententity, surf );
		else if( shader->sort == SHADER_SORT_OPAQUE && ( shader->flags & SHADER_DEPTHWRITE ) && !shader->numdeforms &&
			surf->mesh )
			R_AddOccludingSurface( surf->mesh, surf->vbo != nullptr, shader );
	}

	c_brush_polys++;

	if( surf->vbo && ( shader->features & MF_STATIC_MESH ) ) {
		// The owner's table entry stands for the whole vertex buffer. It is set when the first
		// surface of the buffer is added, even if the owner itself is not in view.
		const surface_t *owner = static_cast<const surface_t *>( surf->vbo->owner );
		meshbuffer_t *mb = owner ? R_SurfaceBuffer( ri.meshlist, owner ) : nullptr;
		if( mb ) {
			const uint32_t firstVert = (uint32_t)surf->firstVboVert, firstElem = (uint32_t)surf->firstVboElem;
			// The buffer draws one range that has to span its surfaces. For a range of 50 vertices
			// from 100, a surface at 60 moves the start to 60 and the count to 90. The elements
			// move by the same rule, which needs element offsets to rise with vertex offsets.
			if( firstVert < mb->firstVBOVert ) {
				mb->numVerts += mb->firstVBOVert - firstVert;
				mb->numElems += mb->firstVBOElem - firstElem;
				mb->firstVBOVert = firstVert;
				mb->firstVBOElem = firstElem;
			} else {
				// With the same range, 20 vertices at 160 give 20 + 160 - 100 = 80. The maximum
				// keeps a surface inside the range from shrinking it.
				mb->numVerts = std::max( mb->numVerts, surf->numVerts + firstVert - mb->firstVBOVert );
				mb->numElems = std::max( mb->numElems, surf->numElems + firstElem - mb->firstVBOElem );
			}
			R_ChainSurface( mb, surf );
			R_SetSurfaceBuffer( surf, mb );
			return mb;
		}
	}

	meshbuffer_t *mb = R_AddMeshToList( surf->facetype == FACETYPE_FLARE ? MB_SPRITE : MB_MODEL, surf->fog, shader,
		infokey, surf->mesh, surf->numVerts, surf->numElems );
	if( mb ) {
		// One is added to the style, so that style -1 sets no bits.
		mb->sortkey |= (uint32_t)( surf->superLightStyle + 1 ) << MB_STYLE_SHIFT;
		if( surf->vbo && ( shader->features & MF_STATIC_MESH ) ) {
			mb->vboIndex = surf->vbo->index;
			mb->firstVBOVert = (uint32_t)surf->firstVboVert;
			mb->firstVBOElem = (uint32_t)surf->firstVboElem;
			mb->numVerts = surf->numVerts;
			mb->numElems = surf->numElems;
			// Lets the next surfaces of this vertex buffer find the new mesh buffer through their
			// owner.
			if( const surface_t *owner = static_cast<const surface_t *>( surf->vbo->owner ) )
				R_SetSurfaceBuffer( owner, mb );
			R_StartSurfaceChain( surf );
			// Only opaque buffers get the rank, which comes from the position in the opaque array.
			// The walk adds near surfaces first, so the position follows the distance from the
			// eye.
			if( shader->sort <= SHADER_SORT_OPAQUE )
				mb->shaderkey |= R_PackWalkRank( (int)( mb - r_currentlist->meshbuffer_opaque ) ) << MB_DISTANCE_SHIFT;
			c_world_vbos++;
		}
		c_world_verts += surf->numVerts;
		c_world_tris += surf->numElems / 3;
	}
	// Needed by R_MarkLeafSurfaces when the surface turns up again in another leaf, and by
	// shadow-map views.
	R_SetSurfaceBuffer( surf, mb );
	return mb;
}

// The lights of `bits` that reach the surface: a planar face also has to touch a light's box,
// which its plane alone does not say (a light beside a wide floor's plane may be far from it).
static uint32_t R_SurfaceLightBits( const surface_t *surf, uint32_t bits ) {
	bits = R_AddSurfDlighbits( surf, bits );
	if( surf->facetype != FACETYPE_PLANAR )
		return bits;
	const int count = std::min( r_numDlights, MAX_DLIGHTS );
	for( int n = 0; n < count; n++ ) {
		const uint32_t bit = 1u << n;
		if( ( bits & bit ) && !BoundsIntersect( surf->mins, surf->maxs, r_dlights[n].mins, r_dlights[n].maxs ) )
			bits &= ~bit;
	}
	return bits;
}

// Lights not yet known to reach the surface that do join it and its buffer's batch key.
static void R_AddLightsToBuffer( meshbuffer_t *mb, const surface_t *surf, uint32_t dlightbits ) {
	meshlist_t *list = ri.meshlist;
	const int num = R_SurfaceNumber( surf );
	uint32_t *surfbits = list && list->surflightbits && num >= 0 && num < r_numlistsurfaces
		? &list->surflightbits[num] : nullptr;
	// Lights the surface already has are not tested again: bits 0111 with 0010 known leave 0101.
	// Without a table for single surfaces, the buffer's bits serve as the known ones.
	const uint32_t newbits = dlightbits & ~( surfbits ? *surfbits : mb->dlightbits );
	if( !newbits || !R_SurfPotentiallyLit( surf ) )
		return;
	const uint32_t bits = R_SurfaceLightBits( surf, newbits );
	// The buffer collects the lights of all its surfaces, while the table keeps those of this
	// surface alone.
	mb->dlightbits |= bits;
	if( surfbits )
		*surfbits |= bits;
}

void R_MarkLeafSurfaces( surface_t **mark, unsigned int clipflags, uint32_t dlightbits ) {
	for( ; *mark; mark++ ) {
		surface_t *surf = *mark;
		meshbuffer_t *mb;
		// A surface can lie in several leaves but is added once a frame. Later leaves may still
		// bring lights that the first one lacked, so the buffer is looked up again when there are
		// any.
		if( surf->visframe != r_framecount ) {
			surf->visframe = r_framecount;
			mb = R_AddSurfaceToList( surf, clipflags );
		} else if( dlightbits ) {
			mb = R_SurfaceBuffer( ri.meshlist, surf );
		} else {
			continue;
		}
		if( mb )
			R_AddLightsToBuffer( mb, surf, dlightbits );
	}
}

// ---- the world walk ----

static uint32_t R_AllLightBits( int numLights ) {
	// Shifting a 32-bit one by 32 is undefined, hence the separate case. Three lights give binary
	// 111.
	return numLights >= 32 ? 0xFFFFFFFFu : ( 1u << numLights ) - 1;
}

// The walk keeps its pending far sides on a stack of its own: a map's tree may be as deep as it
// has nodes, more than the call stack would hold. The order is the recursive one, the eye's side
// of each plane first, so that the surfaces reach the draw list front to back.
namespace {
// A far side waiting for its turn, with the flags and lights as they were at its parent, since the
// near side goes on to narrow its own.
struct WalkFrame {
	bspnode_t *node;
	unsigned int clipflags;
	uint32_t dlightbits;
};
} // namespace

// True when the box lies wholly behind one of the frustum planes the clip flags still ask for;
// the planes it lies wholly in front of leave the flags.
static bool R_CullByFrustumPlanes( const vec3_t mins, const vec3_t maxs, unsigned int *clipflags ) {
	for( int i = 0; i < 6; i++ ) {
		const unsigned int bit = 1u << i;
		if( !( *clipflags & bit ) )
			continue;
		const int side = BoxOnPlaneSide( mins, maxs, &ri.frustum[i] );
		if( side == 2 )
			return true;
		// A child's box lies inside its parent's, so a plane passed here needs no test further
		// down.
		if( side == 1 )
			*clipflags &= ~bit;
	}
	return false;
}

static void R_WorldLeaf( bspleaf_t *leaf, unsigned int clipflags, uint32_t dlightbits ) {
	// R_LinearShadowLeafs reads this stamp later in the frame to find the leaves the enclosing
	// view reached.
	leaf->visframe = r_framecount;
	for( int i = 0; i < 3; i++ ) {
		ri.visMins[i] = std::min( ri.visMins[i], leaf->mins[i] );
		ri.visMaxs[i] = std::max( ri.visMaxs[i], leaf->maxs[i] );
	}
	if( leaf->visSurfaces )
		R_MarkLeafSurfaces( leaf->visSurfaces, clipflags, dlightbits );
	c_world_leafs++;
}

void R_RecursiveWorldNode( bspnode_t *root, unsigned int rootclipflags, uint32_t rootdlightbits ) {
	std::vector<WalkFrame> stack;  // each walk its own: nothing it calls may walk again and share it
	stack.reserve( 64 );
	stack.push_back( { root, rootclipflags, rootdlightbits } );
	while( !stack.empty() ) {
		WalkFrame f = stack.back();
		stack.pop_back();
		bspnode_t *node = f.node;
		unsigned int clipflags = f.clipflags;
		uint32_t dlightbits = f.dlightbits;
		for( ;; ) {
			// R_MarkLeaves stamps the whole path above a visible leaf, so an unstamped node has
			// nothing visible below it.
			if( node->pvsframe != r_pvsframecount )
				break;
			if( R_CullByFrustumPlanes( node->mins, node->maxs, &clipflags ) )
				break;
			// A node without a plane is a leaf.
			if( !node->plane ) {
				R_WorldLeaf( reinterpret_cast<bspleaf_t *>( node ), clipflags, dlightbits );
				break;
			}

			// The front starts with all the lights and loses some, the back starts with none and
			// gains some. At intensity 200, a distance of 50 sends a light to both sides, 250 to
			// the front only and -250 to the back only.
			uint32_t frontbits = dlightbits, backbits = 0;
			for( int n = 0; n < r_numDlights && n < MAX_DLIGHTS; n++ ) {
				const uint32_t bit = 1u << n;
				if( !( dlightbits & bit ) )
					continue;
				const dlight_t *light = &r_dlights[n];
				const float d = R_PlaneDiff( light->origin, node->plane );
				if( d < -light->intensity )
					frontbits &= ~bit;
				if( d < light->intensity )
					backbits |= bit;
			}
			// the side of the plane the eye is on first, so that surfaces come front to back
			const int near = R_PlaneDiff( ri.viewOrigin, node->plane ) >= 0 ? 0 : 1;
			const uint32_t sidebits[2] = { frontbits, backbits };
			// The stack is last in, first out, so this far side waits until everything below the
			// near side is done. Its clip flags already lack the planes this node passed.
			stack.push_back( { node->children[near ^ 1], clipflags, sidebits[near ^ 1] } );
			node = node->children[near];
			dlightbits = sidebits[near];
		}
	}
}

void R_CalcDistancesToFogVolumes( void ) {
	ri.fog_eye = nullptr;
	if( !r_worldbrushmodel )
		return;
	const float *org = ri.viewOrigin;
	const int count = std::min( r_worldbrushmodel->numfogs, 256 );
	for( int i = 0; i < count; i++ ) {
		fog_t *fog = &r_worldbrushmodel->fogs[i];
		if( !fog->visibleplane ) {
			// A fog without a visible plane has no distance to measure, and it is never chosen as
			// the fog around the eye.
			ri.fog_dist_to_eye[i] = 0;
			continue;
		}
		const float d = R_PlaneDiff( org, fog->visibleplane );
		// The eye is inside when it is behind the visible plane and strictly within the box. If
		// several fogs match, the last one stays.
		if( d < 0 && org[0] > fog->mins[0] && org[0] < fog->maxs[0] && org[1] > fog->mins[1] &&
			org[1] < fog->maxs[1] && org[2] > fog->mins[2] && org[2] < fog->maxs[2] )
			ri.fog_eye = fog;
		ri.fog_dist_to_eye[i] = d;
	}
}

static bool R_DynamicLightsWanted( void ) {
	return r_dynamiclight->integer == 1 && !r_fullbright->integer;
}

// Shadow-map views: the leaves the enclosing view reached that the shadow group can see receive it.
static void R_MarkShadowLeafSurfaces( surface_t **mark, unsigned int clipflags ) {
	const uint32_t bit = R_ShadowGroupBit();
	for( ; *mark; mark++ ) {
		const surface_t *surf = *mark;
		if( surf->flags & ( SURF_SKY_FLAG | SURF_NOIMPACT_FLAG | SURF_NODRAW_FLAG ) )
			continue;
		// Looks in the enclosing view's list: a surface without a buffer there was not drawn, so
		// it has no need of a shadow.
		meshbuffer_t *mb = R_SurfaceBuffer( prevRI.meshlist, surf );
		// The mark belongs to the buffer, so once one surface has set it, the others that share
		// the buffer are passed over.
		if( !mb || ( mb->shadowbits & bit ) )
			continue;
		const unsigned int sort = surf->shader->sort;
		if( sort < SHADER_SORT_OPAQUE || sort > SHADER_SORT_SEETHROUGH || R_CullSurface( surf, clipflags ) )
			continue;
		for( int i = 0; i < 3; i++ ) {
			ri.visMins[i] = std::min( ri.visMins[i], surf->mins[i] );
			ri.visMaxs[i] = std::max( ri.visMaxs[i], surf->maxs[i] );
		}
		ri.params |= PASS_SHADOWWORLDVISIBLE;
		mb->shadowbits |= bit;
	}
}

static void R_LinearShadowLeafs( void ) {
	const uint8_t *vis = R_ShadowGroupVis();
	if( !vis )
		return;
	for( bspleaf_t **pleaf = r_worldbrushmodel->visleafs; *pleaf; pleaf++ ) {
		bspleaf_t *leaf = *pleaf;
		if( leaf->visframe != r_framecount || !( vis[leaf->cluster >> 3] & ( 1 << ( leaf->cluster & 7 ) ) ) )
			continue;
		// Each leaf starts from the full set of flags, as this loop has no parent nodes whose
		// results could be handed down.
		unsigned int clipflags = ri.clipFlags;
		if( R_CullByFrustumPlanes( leaf->mins, leaf->maxs, &clipflags ) )
			continue;
		R_MarkShadowLeafSurfaces( leaf->visSurfaces, clipflags );
		c_world_leafs++;
	}
}

void R_DrawWorld( void ) {
	if( !R_ViewHasWorld() )
		return;
	const bool shadowView = ( ri.params & PASS_SHADOWMAP ) != 0;
	if( !r_drawworld->integer ) {
		// brush entities still fill the surface table: it must not keep an earlier view's buffers
		if( !shadowView )
			R_ClearSurfaceTable( ri.meshlist );
		return;
	}

	// World surfaces are not moved or turned, so the eye can be used as it is.
	VectorCopy( ri.viewOrigin, modelorg );
	ri.previousentity = nullptr;
	ri.currententity = r_worldent;
	ri.currentmodel = r_worldent->model;

	// R_AddBrushModelToList copies this height and the colour to the brush entities.
	if( ( ri.refdef.rdflags & SCENEFLAG_WORLDOUTLINES ) && r_viewcluster != -1 && r_outlines_scale->value > 0 )
		r_worldent->outlineHeight = std::max( r_outlines_world->value, 0.0f );
	else
		r_worldent->outlineHeight = 0;
	memcpy( r_worldent->outlineColor, mapConfig.outlineColor, 4 );

	// A shadow-map view marks buffers of the enclosing view and adds no world surfaces of its own,
	// so it skips this setup.
	if( !shadowView ) {
		R_ClearSurfaceTable( ri.meshlist );
		R_CalcDistancesToFogVolumes();
	}

	// Drops the bounds of the whole world set by R_SetupWorldFrame; from here they grow only by
	// what the view reaches.
	ClearBounds( ri.visMins, ri.visMaxs );
	R_ClearSky();

	// Zero flags switch off the frustum tests for the whole walk.
	const unsigned int clipflags = r_nocull->integer ? 0 : ri.clipFlags;
	const uint32_t dlightbits = R_DynamicLightsWanted() ? R_AllLightBits( r_numDlights ) : 0;

	const int msec = r_speeds->integer ? Sys_Milliseconds() : 0;
	if( shadowView )
		R_LinearShadowLeafs();
	else
		R_RecursiveWorldNode( r_worldbrushmodel->nodes, clipflags, dlightbits );
	if( r_speeds->integer )
		r_world_node += Sys_Milliseconds() - msec;
}

// ---- brush-model entities ----

static bool R_AxisIsIdentity( const vec3_t axis[3] ) {
	for( int i = 0; i < 3; i++ )
		for( int j = 0; j < 3; j++ )
			if( axis[i][j] != ( i == j ? 1.0f : 0.0f ) )
				return false;
	return true;
}

float R_BrushModelBBox( const entity_t *e, vec3_t mins, vec3_t maxs, bool *rotated ) {
	const model_t *model = e->model;
	if( R_AxisIsIdentity( e->axis ) ) {
		if( rotated )
			*rotated = false;
		for( int i = 0; i < 3; i++ ) {
			mins[i] = e->origin[i] + e->scale * model->mins[i];
			maxs[i] = e->origin[i] + e->scale * model->maxs[i];
		}
		return RadiusFromBounds( mins, maxs );
	}
	if( rotated )
		*rotated = true;
	// A turned model gets a cube around its origin with the scaled radius as half-side. It is
	// looser than the exact box but does not depend on the rotation.
	const float radius = e->scale * model->radius;
	for( int i = 0; i < 3; i++ ) {
		mins[i] = e->origin[i] - radius;
		maxs[i] = e->origin[i] + radius;
	}
	return radius;
}

bool R_CullBrushModel( const entity_t *e ) {
	const brushmodel_t *b = static_cast<const brushmodel_t *>( e->model->extradata );
	// A model without surfaces counts as culled, so nothing is drawn for it.
	if( !b || !b->numModelSurfaces )
		return true;
	vec3_t mins, maxs;
	bool rotated;
	const float radius = R_BrushModelBBox( e, mins, maxs, &rotated );
	const bool pvsCull = ( ri.params & PASS_PVSCULLENTITIES ) != 0;
	// The box of a turned model is only the cube around its sphere, so the sphere itself is the
	// tighter test.
	if( rotated ) {
		if( R_CullSphere( e->origin, radius, ri.clipFlags ) )
			return true;
		return pvsCull && R_VisCullSphere( e->origin, radius );
	}
	if( R_CullBox( mins, maxs, ri.clipFlags ) )
		return true;
	return pvsCull && R_VisCullBox( mins, maxs );
}

void R_AddBrushModelToList( entity_t *e ) {
	const model_t *model = e->model;
	const brushmodel_t *b = static_cast<const brushmodel_t *>( model->extradata );
	if( !b || !r_worldbrushmodel )
		return;
	const bool shadowView = ( ri.params & PASS_SHADOWMAP ) != 0;

	e->outlineHeight = r_worldent->outlineHeight;
	memcpy( e->outlineColor, r_worldent->outlineColor, 4 );

	bool rotated;
	R_BrushModelBBox( e, modelmins, modelmaxs, &rotated );

	vec3_t org;
	VectorSubtract( ri.viewOrigin, e->origin, org );
	if( rotated ) {
		// Surface planes are stored in the model's space, so the eye is turned into it through the
		// entity's axes. R_CullSurface reads the result.
		modelorg[0] = DotProduct( org, e->axis[0] );
		modelorg[1] = DotProduct( org, e->axis[1] );
		modelorg[2] = DotProduct( org, e->axis[2] );
	} else {
		VectorCopy( org, modelorg );
	}

	uint32_t dlightbits = 0;
	if( R_DynamicLightsWanted() && !shadowView ) {
		for( int n = 0; n < r_numDlights && n < MAX_DLIGHTS; n++ ) {
			const dlight_t *l = &r_dlights[n];
			if( BoundsIntersect( l->mins, l->maxs, modelmins, modelmaxs ) )
				dlightbits |= 1u << n;
		}
	}

	const uint32_t groupBit = shadowView ? R_ShadowGroupBit() : 0;
	surface_t *surf = b->firstModelSurface;
	for( int i = 0; i < b->numModelSurfaces; i++, surf++ ) {
		if( !R_SurfPotentiallyVisible( surf ) )
			continue;
		if( shadowView ) {
			// Only surfaces that the enclosing view stamped this frame can have a buffer to mark.
			if( surf->visframe != r_framecount )
				continue;
			const unsigned int sort = surf->shader->sort;
			if( sort < SHADER_SORT_OPAQUE || sort > SHADER_SORT_BANNER )
				continue;
			meshbuffer_t *mb = R_SurfaceBuffer( prevRI.meshlist, surf );
			if( !mb || R_CullSurface( surf, 0 ) )
				continue;
			ri.params |= PASS_SHADOWWORLDVISIBLE;
			mb->shadowbits |= groupBit;
			continue;
		}
		surf->visframe = r_framecount;
		// No clip flags are passed, because a surface's bounds are in the model's space and the
		// frustum is in the world's.
		meshbuffer_t *mb = R_AddSurfaceToList( surf, 0 );
		// The surface takes the lights found for the whole entity. They are assigned, not merged,
		// so a buffer shared by several surfaces ends up with the same set.
		if( mb && R_SurfPotentiallyLit( surf ) )
			mb->dlightbits = dlightbits;
	}
}

// ---- the visible set for boxes and spheres ----

namespace {
constexpr int MAX_VISCULL_STACK = 2048;

// Walks the marked part of the tree; classify gives 1 front only, 2 back only, 3 both.
template<typename Classify> bool R_VisCullWalk( Classify classify ) {
	const bspnode_t *stack[MAX_VISCULL_STACK];
	int pending = 0;
	bool dropped = false;
	const bspnode_t *node = r_worldbrushmodel->nodes;
	for( ;; ) {
		// Nothing visible lies below an unstamped node. When no branch is left either, the object
		// touches no visible leaf and may be culled, unless one had to be dropped.
		if( node->pvsframe != r_pvsframecount ) {
			if( !pending )
				return !dropped;
			node = stack[--pending];
			continue;
		}
		// A stamped leaf has been reached, so the object may be visible, and the walk ends at
		// once.
		if( !node->plane )
			return false;
		const int sides = classify( node->plane );
		if( sides == 1 ) {
			node = node->children[0];
		} else if( sides == 2 ) {
			node = node->children[1];
		} else {
			if( pending < MAX_VISCULL_STACK )
				stack[pending++] = node->children[0];
			else
				dropped = true;  // a branch not looked at may be visible: never cull on its account
			node = node->children[1];
		}
	}
}
} // namespace

bool R_WorldVisCullBox( const vec3_t mins, const vec3_t maxs ) {
	if( !r_worldbrushmodel || !r_worldbrushmodel->nodes )
		return false;
	return R_VisCullWalk( [&]( const plane_t *p ) {
		// For axial planes one coordinate decides. A box from 10 to 20 against a plane at 10 lies
		// in front only, at 20 behind only, and at 15 on both sides.
		if( p->type < 3 ) {
			if( p->dist <= mins[p->type] )
				return 1;
			if( p->dist >= maxs[p->type] )
				return 2;
			return 3;
		}
		return BoxOnPlaneSide( mins, maxs, p );
	} );
}

bool R_WorldVisCullSphere( const vec3_t centre, float radius ) {
	if( !r_worldbrushmodel || !r_worldbrushmodel->nodes )
		return false;
	return R_VisCullWalk( [&]( const plane_t *p ) {
		// Touching counts as both sides here: a sphere of radius 8 whose centre is exactly 8 from
		// the plane is followed into both children.
		const float d = R_PlaneDiff( centre, p );
		if( d > radius )
			return 1;
		if( d < -radius )
			return 2;
		return 3;
	} );
}

// ---- occlusion queries of world surfaces ----

void R_ClearSurfOcclusionQueryKeys( void ) {
	for( int &key : r_surfQueryKeys )
		key = -1;
}

// Returns the surface's slot, taking the first free one when it has none yet. The result is -1
// when the table is full or the entity is not the world.
int R_SurfOcclusionQueryKey( const entity_t *e, const surface_t *surf ) {
	if( e != r_worldent || !r_worldbrushmodel )
		return -1;
	const int num = R_SurfaceNumber( surf );
	for( int i = 0; i < MAX_SURF_QUERIES; i++ ) {
		if( r_surfQueryKeys[i] == num )
			return i;
		if( r_surfQueryKeys[i] == -1 ) {
			r_surfQueryKeys[i] = num;
			return i;
		}
	}
	return -1;
}

void R_SurfIssueOcclusionQueries( void ) {
	if( !r_worldbrushmodel )
		return;
	// The slots have no gaps, so the first free one ends the loop. The slot number also selects
	// the query and must be the one R_SurfOcclusionQueryKey gave out.
	for( int i = 0; i < MAX_SURF_QUERIES && r_surfQueryKeys[i] >= 0; i++ ) {
		const surface_t *surf = &r_worldbrushmodel->surfaces[r_surfQueryKeys[i]];
		R_IssueOcclusionQuery( R_GetOcclusionQueryNum( OQ_PLANARSHADOW, i ), r_worldent, surf->mins, surf->maxs );
	}
}

// ---- line traces and the debug surface ----

void R_RenderDebugSurface( void ) {
	if( ( ri.params & PASS_SECONDARY_MASK ) || !R_ViewHasWorld() ||
		( r_speeds->integer != 4 && r_speeds->integer != 5 ) )
		return;
	vec3_t end;
	VectorMA( ri.viewOrigin, 4096, ri.viewAxis[0], end );
	trace_t tr;
	r_debug_surface = R_TraceLine( &tr, ri.viewOrigin, end, 0 );
	surface_t *surf = r_debug_surface;
	if( !surf || !surf->mesh || r_showtris->integer )
		return;
	// The surface found may belong to a brush entity, which then has to be the current one when
	// its outlines are drawn.
	if( tr.ent >= 0 && tr.ent < r_numEntities ) {
		ri.previousentity = ri.currententity;
		ri.currententity = &r_entities[tr.ent];
		ri.currentmodel = ri.currententity->model;
	}
	// The view's list is emptied and reused for this one surface, so it must not be needed for
	// drawing any more.
	R_ClearMeshList( ri.meshlist );
	// the view's buffers are gone, and with them what the surface table said of them
	R_ClearSurfaceTable( ri.meshlist );
	meshbuffer_t *mb = R_AddMeshToList( MB_MODEL, nullptr, surf->shader, R_SurfaceNumber( surf ) + 1, surf->mesh,
		surf->numVerts, surf->numElems );
	if( !mb )
		return;
	// With r_speeds at 5 the outlines cover the surface's whole vertex buffer, with 4 only the
	// surface itself.
	if( r_speeds->integer == 5 && surf->vbo ) {
		mb->vboIndex = surf->vbo->index;
		mb->numVerts = (uint32_t)surf->vbo->numVerts;
		mb->numElems = (uint32_t)surf->vbo->numElems;
	}
	R_SortMeshes();
	R_DrawTriangleOutlines( true, false );
}
