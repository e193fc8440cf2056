// Finishing of a loaded brush model, whatever its family: surface bounds, leaf lists, inline
// models, parent links and the static vertex buffers; point and cluster queries.
#include "ref_gl/models/r_model.h"

#include <vector>

// Finishes a brush model once its loader has filled in surfaces, leafs and nodes, and answers
// point and cluster lookups. Mod_FinalizeBrushModel runs the steps in a fixed order: the face step
// may change a facetype, which the leaf step tests, and the inline step replaces the model's
// extradata, which the parent and buffer steps read. Small surface tests decide what enters the
// lists and buffers; the one here rejects a null mesh, an empty one and one above the drawable
// limits.
bool R_InvalidMesh( const mesh_t *mesh ) {
	return !mesh || !mesh->numVerts || !mesh->numElems || mesh->numVerts > MAX_DRAWABLE_VERTS ||
		mesh->numElems > MAX_DRAWABLE_ELEMS;
}

bool R_SurfPotentiallyVisible( const surface_t *surf ) {
	if( surf->flags & SURF_NODRAW_FLAG )
		return false;
	// Flares pass without a look at their mesh, so a caller that needs geometry has to exclude
	// them itself.
	if( surf->facetype == FACETYPE_FLARE )
		return true;
	return !R_InvalidMesh( surf->mesh );
}

bool R_SurfPotentiallyFragmented( const surface_t *surf ) {
	if( surf->flags & ( SURF_NODRAW_FLAG | SURF_NOMARKS_FLAG | SURF_NOIMPACT_FLAG ) )
		return false;
	return surf->facetype == FACETYPE_PLANAR || surf->facetype == FACETYPE_PATCH;
}

// Widens the bounds across the two shorter axes, so that they also hold the sprite when it turns
// about its longest one. A flat box with half sizes 5, 0 and 20 has z as its axis; x keeps its 5
// and y grows from 0 to 5.
void Mod_CalculateAutospriteBounds( surface_t *surf ) {
	vec3_t radius, centre;
	float best = -9999999;
	int axis = 2;
	for( int i = 0; i < 3; i++ ) {
		radius[i] = ( surf->maxs[i] - surf->mins[i] ) * 0.5f;
		centre[i] = ( surf->maxs[i] + surf->mins[i] ) * 0.5f;
		if( surf->maxs[i] - surf->mins[i] > best ) {
			best = surf->maxs[i] - surf->mins[i];
			axis = i;
		}
	}
	const int a = ( axis + 1 ) % 3, b = ( axis + 2 ) % 3;
	// These four lines use the radius and centre saved above, so widening one axis does not feed
	// into the other.
	surf->maxs[a] = std::max( surf->maxs[a], centre[a] + radius[b] );
	surf->maxs[b] = std::max( surf->maxs[b], centre[b] + radius[a] );
	surf->mins[a] = std::min( surf->mins[a], centre[a] - radius[b] );
	surf->mins[b] = std::min( surf->mins[b], centre[b] - radius[a] );
}

static void Mod_FinishFaces( model_t *mod ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( mod->extradata );
	for( int i = 0; i < b->numsurfaces; i++ ) {
		surface_t *surf = &b->surfaces[i];
		const mesh_t *mesh = surf->mesh;
		if( R_InvalidMesh( mesh ) )
			continue;
		// Bounds start at the first vertex, so the loop begins at 1. R_InvalidMesh has already
		// ruled out a mesh without vertices.
		VectorCopy( mesh->xyzArray[0], surf->mins );
		VectorCopy( mesh->xyzArray[0], surf->maxs );
		for( int v = 1; v < mesh->numVerts; v++ )
			AddPointToBounds( mesh->xyzArray[v], surf->mins, surf->maxs );
		surf->numVerts = mesh->numVerts;
		surf->numElems = mesh->numElems;
		if( surf->shader->flags & SHADER_AUTOSPRITE ) {
			// This has to happen before the leaf lists are built: as FACETYPE_TRISURF the surface
			// no longer passes R_SurfPotentiallyFragmented.
			surf->facetype = FACETYPE_TRISURF;
			Mod_CalculateAutospriteBounds( surf );
		}
	}
}

// Compacts a null-ended list in place, keeping the entries the test accepts; null when empty.
static surface_t **Mod_FilterList( surface_t **list, bool ( *keep )( const surface_t * ) ) {
	int n = 0;
	for( int i = 0; list[i]; i++ )
		if( keep( list[i] ) )
			list[n++] = list[i];
	list[n] = nullptr;
	return n ? list : nullptr;
}

static void Mod_CreateVisLeafs( model_t *mod ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( mod->extradata );
	// One entry more than there are leafs, for the null that ends the list.
	b->visleafs = static_cast<bspleaf_t **>( Mod_Malloc( mod, ( b->numleafs + 1 ) * sizeof( bspleaf_t * ) ) );
	int n = 0;
	for( int i = 0; i < b->numleafs; i++ ) {
		bspleaf_t *leaf = &b->leafs[i];
		if( leaf->cluster < 0 || !leaf->visSurfaces ) {
			leaf->visSurfaces = leaf->fragmentSurfaces = nullptr;
			continue;
		}
		leaf->visSurfaces = Mod_FilterList( leaf->visSurfaces, R_SurfPotentiallyVisible );
		if( leaf->visSurfaces ) {
			int k = 0;
			// The fragment list is rewritten from the filtered visible list, so it is always a
			// subset of it. It becomes null when nothing qualifies, as Mod_FilterList does for its
			// own list.
			for( int j = 0; leaf->visSurfaces[j]; j++ )
				if( R_SurfPotentiallyFragmented( leaf->visSurfaces[j] ) )
					leaf->fragmentSurfaces[k++] = leaf->visSurfaces[j];
			leaf->fragmentSurfaces[k] = nullptr;
			if( !k )
				leaf->fragmentSurfaces = nullptr;
			b->visleafs[n++] = leaf;
		} else {
			leaf->fragmentSurfaces = nullptr;
		}
	}
	b->visleafs[n] = nullptr;
}

static void Mod_SetupSubmodels( model_t *mod ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( mod->extradata );
	const int count = b->numsubmodels;
	model_t *inlines = b->inlines;
	// A copy by value, so each inline record starts from the same unchanged map data while the
	// records are being written.
	const brushmodel_t map = *b;
	for( int i = 0; i < count; i++ ) {
		const bspsubmodel_t *sub = &map.submodels[i];
		// The record must be fetched first, because the next line overwrites the inline model
		// along with its extradata pointer.
		brushmodel_t *record = static_cast<brushmodel_t *>( inlines[i].extradata );
		inlines[i] = *mod;
		inlines[i].touch = nullptr;
		*record = map;
		record->firstModelSurface = map.surfaces + sub->firstface;
		record->numModelSurfaces = sub->numfaces;
		// Only record 0 keeps the submodel count; the others stand for a single part of the map.
		if( i )
			record->numsubmodels = 0;
		inlines[i].extradata = record;
		VectorCopy( sub->mins, inlines[i].mins );
		VectorCopy( sub->maxs, inlines[i].maxs );
		inlines[i].radius = sub->radius;
		// Submodel 0 is the world itself, so the main model takes its bounds and from here on
		// shares its record.
		if( !i ) {
			VectorCopy( sub->mins, mod->mins );
			VectorCopy( sub->maxs, mod->maxs );
			mod->radius = sub->radius;
			mod->extradata = record;
		}
	}
}

static void Mod_SetParent( bspnode_t *node, bspnode_t *parent ) {
	// The loader checked that children point forward, so this ends.
	for( ;; ) {
		node->parent = parent;
		if( !node->plane )
			return;
		// Recursion covers the first child only, while the second is followed by the loop, which
		// keeps the stack shallower. A node without a plane is a leaf and ends the walk.
		Mod_SetParent( node->children[0], node );
		parent = node;
		node = node->children[1];
	}
}

// Groups the submodel's drawable static surfaces by shader, light style and fog, and gives each
// group one buffer. Returns how many were made and adds their sizes to vbomem.
static int Mod_CreateSubmodelBufferObjects( model_t *mod, int modnum, size_t *vbomem ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( mod->extradata );
	const bspsubmodel_t *sub = &b->submodels[modnum];
	surface_t *surfs = b->surfaces + sub->firstface;
	const int count = sub->numfaces;
	if( !count )
		return 0;
	// Holds the head of the group each surface belongs to, or null. The upload loop below finds
	// the members again by comparing with it.
	std::vector<surface_t *> taken( (size_t)count, nullptr );
	int created = 0;
	auto drawable = []( const surface_t *s ) { return R_SurfPotentiallyVisible( s ) && s->facetype != FACETYPE_FLARE; };
	for( int i = 0; i < count; i++ ) {
		surface_t *head = &surfs[i];
		if( taken[i] || !drawable( head ) || !( head->shader->features & MF_STATIC_MESH ) )
			continue;
		const superlightstyle_t *style = &b->superstyles[head->superLightStyle];
		if( r_lighting_vertexlight->integer && ( style->features & 0x80 ) )
			continue;
		if( head->fog && !glConfig.ext.GLSL )
			continue;
		taken[i] = head;
		int numVerts = head->mesh->numVerts, numElems = head->mesh->numElems;
		if( !( head->shader->features & MF_NONBATCHED ) ) {
			for( int j = i + 1; j < count; j++ ) {
				surface_t *s = &surfs[j];
				if( taken[j] || !drawable( s ) || s->shader != head->shader ||
					s->superLightStyle != head->superLightStyle || s->fog != head->fog )
					continue;
				// A surface that does not fit is passed over, not a reason to stop: after 40000
				// vertices one of 30000 is skipped, but a later one of 20000 still fits.
				if( numVerts + s->mesh->numVerts > 65535 )
					continue;
				taken[j] = head;
				numVerts += s->mesh->numVerts;
				numElems += s->mesh->numElems;
			}
		}
		mesh_vbo_t *vbo = R_CreateStaticMeshVBO( head, numVerts, numElems,
			head->shader->features | style->features, WORLD_VBO_TAG );
		// The members stay marked as taken, so they are not tried again under another head.
		if( !vbo )
			continue;
		int vertOffset = 0, elemOffset = 0;
		meshfeatures_t missing = 0;
		for( int j = i; j < count; j++ ) {
			surface_t *s = &surfs[j];
			// Walks the surfaces in the same order as the grouping, so the offsets add up to the
			// totals the buffer was created with.
			if( taken[j] != head )
				continue;
			s->vbo = vbo;
			s->firstVboVert = vertOffset;
			s->firstVboElem = elemOffset;
			// Gathers the arrays missing in any member, so there is a single warning for the whole
			// group.
			missing |= R_UploadVBOVertexData( vbo, vertOffset, s->mesh );
			R_UploadVBOElemData( vbo, vertOffset, elemOffset, s->mesh );
			vertOffset += s->mesh->numVerts;
			elemOffset += s->mesh->numElems;
		}
		if( missing ) {
			Com_DPrintf( S_COLOR_YELLOW "WARNING: Missing arrays for surface %s:", head->shader->name );
			if( missing & MF_NORMALS ) Com_DPrintf( " norms" );
			if( missing & MF_SVECTORS ) Com_DPrintf( " svecs" );
			if( missing & MF_STCOORDS ) Com_DPrintf( " st" );
			if( missing & MF_LMCOORDS ) Com_DPrintf( " lmst" );
			if( missing & MF_COLORS ) Com_DPrintf( " colors" );
			Com_DPrintf( "\n" );
		}
		created++;
		*vbomem += (size_t)vbo->size;
	}
	return created;
}

static void Mod_CreateVertexBufferObjects( model_t *mod ) {
	if( !glConfig.ext.vertex_buffer_object )
		return;
	// World buffers are dropped only when the previous world was not registered again in this
	// sequence; otherwise they are still in use.
	if( r_prevworldmodel && r_prevworldmodel->registrationSequence != r_front.registrationSequence )
		R_FreeVBOsByTag( WORLD_VBO_TAG );
	const brushmodel_t *b = static_cast<const brushmodel_t *>( mod->extradata );
	int count = 0;
	size_t size = 0;
	for( int i = 0; i < b->numsubmodels; i++ )
		count += Mod_CreateSubmodelBufferObjects( mod, i, &size );
	if( count )
		Com_DPrintf( "Created %i VBOs, totalling %.1f MiB of memory\n", count, size / 1048576.0 );
}

// Called once the loader is done. The extradata pointer is read after Mod_SetupSubmodels, because
// that step replaces it.
void Mod_FinalizeBrushModel( model_t *model ) {
	Mod_FinishFaces( model );
	Mod_CreateVisLeafs( model );
	Mod_SetupSubmodels( model );
	brushmodel_t *b = static_cast<brushmodel_t *>( model->extradata );
	Mod_SetParent( b->nodes, nullptr );
	Mod_CreateVertexBufferObjects( model );
}

bspleaf_t *Mod_PointInLeaf( const vec3_t p, model_t *model ) {
	if( !model || !model->extradata || model->type != MODTYPE_BRUSH ||
		!static_cast<brushmodel_t *>( model->extradata )->nodes )
		Com_Error( ERR_DROP, "Mod_PointInLeaf: bad model" );
	const bspnode_t *node = static_cast<brushmodel_t *>( model->extradata )->nodes;
	while( node->plane ) {
		const plane_t *plane = node->plane;
		// Types 0 to 2 are planes along an axis, where one coordinate gives the distance without a
		// dot product.
		const float d = plane->type < 3 ? p[plane->type] : DotProduct( p, plane->normal );
		// A point exactly on the plane goes to child 0: with x = 64 and dist 64 the difference is
		// 0, which is not below zero.
		node = node->children[d - plane->dist < 0 ? 1 : 0];
	}
	// Leafs hang in the tree as nodes with a null plane, so the node that ended the loop is a
	// leaf.
	return reinterpret_cast<bspleaf_t *>( const_cast<bspnode_t *>( node ) );
}

// Rows follow the header directly: with a rowsize of 32, cluster 3 starts 96 bytes after it. A
// negative or too large cluster, or absent data, yields mod_novis instead of null.
const uint8_t *Mod_ClusterVS( int cluster, const dvis_t *vis ) {
	if( cluster < 0 || !vis || cluster >= vis->numclusters )
		return mod_novis;
	return reinterpret_cast<const uint8_t *>( vis ) + sizeof( dvis_t ) + (size_t)cluster * vis->rowsize;
}

const uint8_t *Mod_ClusterPVS( int cluster, model_t *model ) {
	return Mod_ClusterVS( cluster, static_cast<brushmodel_t *>( model->extradata )->pvs );
}
