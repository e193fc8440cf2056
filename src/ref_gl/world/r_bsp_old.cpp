// What the "IBSP" 38 and version-29 loaders share: the loading state, lump reading with its
// checks, models, vertexes, edges, faces, leaf faces, nodes and the finish. Maps are outside
// input: every number that indexes an array is checked against it first.
#include "ref_gl/world/r_bsp_old.h"

#include <cmath>

// This state is global, so only one map can be loading at a time. Mod_OldBegin sets the model, the
// buffer and the lump table, and Mod_OldLoadSubmodels sets oldload_bmodel.
model_t *oldload_model;
brushmodel_t *oldload_bmodel;
// Points into the caller's buffer and is not released here.
const uint8_t *oldload_base;
oldlumps_t oldload_lumps;
bsptexinfo_t *loadmodel_texinfo;
int loadmodel_numtexinfo;
bspface_t *loadmodel_surfaces;
int loadmodel_numsurfaces;
vec3_t *loadmodel_vertexes;
int loadmodel_numvertexes;
uint16_t ( *loadmodel_edges )[2];
int loadmodel_numedges;
int *loadmodel_surfedges;
int loadmodel_numsurfedges;
uint8_t *loadmodel_lightdata;
size_t loadmodel_lightdatasize;
nodefaceinfo_t *loadmodel_nodefaceinfo;
lightmaprect_t *loadmodel_lightmapRects;
int loadmodel_numlightmapRects;
shader_t *loadmodel_skyshader;
warppoly_t *loadbmodel_warppoly;

// Each table entry is 8 bytes, offset then length: with lumpBase 8, lump 3 is read at byte 32.
// Call it after Mod_OldBegin, which sets the base and refuses a file shorter than its header.
const uint8_t *Mod_OldLump( int lump, size_t recordSize, const char *loader, int *count ) {
	const uint8_t *entry = oldload_base + oldload_lumps.lumpBase + 8 * lump;
	const int32_t offset = Mod_Int( entry ), length = Mod_Int( entry + 4 );
	if( offset < 0 || length < 0 || (size_t)offset + (size_t)length > mod_filesize )
		Com_Error( ERR_DROP, "%s: lump outside the file in %s", loader, oldload_model->name );
	// A partial record at the end is refused, so count * recordSize covers the lump exactly and
	// loaders need no further length checks.
	if( (size_t)length % recordSize )
		Com_Error( ERR_DROP, "%s: funny lump size in %s", loader, oldload_model->name );
	*count = (int)( (size_t)length / recordSize );
	return oldload_base + offset;
}

// Asks for at least one element, so an empty lump does not turn into a zero-sized request.
template<typename T> static T *Mod_OldArray( size_t count ) {
	return static_cast<T *>( Mod_Malloc( oldload_model, ( count ? count : 1 ) * sizeof( T ) ) );
}

void Mod_OldBegin( model_t *model, void *buffer, size_t headerSize, const oldlumps_t &lumps ) {
	oldload_model = model;
	model->type = MODTYPE_BRUSH;
	model->registrationSequence = r_front.registrationSequence;
	if( r_worldmodel )
		Com_Error( ERR_DROP, "Loaded a brush model after the world" );
	// The slot is typed only when the load ends; until then a drop leaves it free.
	model->type = MODTYPE_FREE;
	oldload_base = static_cast<const uint8_t *>( buffer );
	oldload_lumps = lumps;
	// A sky shader left from an earlier load must not carry over into this one.
	loadmodel_skyshader = nullptr;
	mapConfig.writeSkyDepth = true;
	mapConfig.checkWaterCrossing = true;
	if( mod_filesize < headerSize )
		Com_Error( ERR_DROP, "%s: %s is too short", lumps.loader, model->name );
}

// The record layouts differ only in their size and in firstFaceAt, the offset of the face range.
// This must run before the loaders that fill or read oldload_bmodel, since it creates that record.
void Mod_OldLoadSubmodels( int lump, size_t recordSize, const char *loader, int firstFaceAt ) {
	int count;
	const uint8_t *in = Mod_OldLump( lump, recordSize, loader, &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "%s: no models in %s", loader, oldload_model->name );
	// One block: the inline models, then one record per submodel, the map's record first.
	void *block = Mod_Malloc( oldload_model, count * ( sizeof( model_t ) + sizeof( brushmodel_t ) ) );
	model_t *inlines = static_cast<model_t *>( block );
	brushmodel_t *records = reinterpret_cast<brushmodel_t *>( inlines + count );
	bspsubmodel_t *out = Mod_OldArray<bspsubmodel_t>( count );
	for( int i = 0; i < count; i++, in += recordSize ) {
		for( int j = 0; j < 3; j++ ) {
			// The box is widened by one unit on each side; Mod_BuildLightGrid subtracts this
			// again.
			out[i].mins[j] = Mod_Float( in + 4 * j ) - 1;
			out[i].maxs[j] = Mod_Float( in + 12 + 4 * j ) + 1;
		}
		out[i].radius = RadiusFromBounds( out[i].mins, out[i].maxs );
		// The range is stored unchecked, because it is compared with the face count in
		// Mod_OldCheckSubmodels.
		out[i].firstface = Mod_Int( in + firstFaceAt );
		out[i].numfaces = Mod_Int( in + firstFaceAt + 4 );
		inlines[i].extradata = &records[i];
	}
	oldload_bmodel = &records[0];
	oldload_model->extradata = oldload_bmodel;
	oldload_bmodel->submodels = out;
	oldload_bmodel->numsubmodels = count;
	oldload_bmodel->inlines = inlines;
}

// Call after Mod_OldLoadFaces and before Mod_FreeOldLoadingState, which sets the face count back
// to 0. The sum is 64-bit because two large ints from the file could overflow.
void Mod_OldCheckSubmodels( void ) {
	for( int i = 0; i < oldload_bmodel->numsubmodels; i++ ) {
		const bspsubmodel_t *sub = &oldload_bmodel->submodels[i];
		if( sub->firstface < 0 || sub->numfaces < 0 || (int64_t)sub->firstface + sub->numfaces > loadmodel_numsurfaces )
			Com_Error( ERR_DROP, "%sLoadSubmodels: bad face range in model %i of %s", oldload_lumps.family, i,
				oldload_model->name );
	}
}

// Must come before the edges, which are checked against the vertex count set here.
void Mod_OldLoadVertexes( int lump, const char *loader ) {
	int count;
	const uint8_t *in = Mod_OldLump( lump, 12, loader, &count );
	loadmodel_vertexes = Mod_OldArray<vec3_t>( count );
	loadmodel_numvertexes = count;
	for( int i = 0; i < count; i++ )
		for( int j = 0; j < 3; j++ )
			loadmodel_vertexes[i][j] = Mod_Float( in + 12 * (size_t)i + 4 * j );
}

void Mod_OldLoadEdges( int lump, const char *loader ) {
	int count;
	const uint8_t *in = Mod_OldLump( lump, 4, loader, &count );
	loadmodel_edges = static_cast<uint16_t( * )[2]>( Mod_Malloc( oldload_model, ( count ? count : 1 ) * 4 ) );
	loadmodel_numedges = count;
	for( int i = 0; i < count; i++ ) {
		for( int k = 0; k < 2; k++ ) {
			// Read as unsigned, so vertexes above 32767 can be used.
			const uint16_t v = (uint16_t)Mod_Short( in + 4 * (size_t)i + 2 * k );
			if( v >= loadmodel_numvertexes )
				Com_Error( ERR_DROP, "%s: bad vertex in edge %i of %s", loader, i, oldload_model->name );
			loadmodel_edges[i][k] = v;
		}
	}
}

// Needs the edge count from Mod_OldLoadEdges. The sign is kept, because it tells in which
// direction the face runs along the edge.
void Mod_OldLoadSurfedges( int lump, const char *loader ) {
	int count;
	const uint8_t *in = Mod_OldLump( lump, 4, loader, &count );
	loadmodel_surfedges = Mod_OldArray<int>( count );
	loadmodel_numsurfedges = count;
	for( int i = 0; i < count; i++ ) {
		const int e = Mod_Int( in + 4 * (size_t)i );
		// INT32_MIN has no positive counterpart, so it has to be excluded before abs is called.
		if( e == INT32_MIN || std::abs( e ) >= loadmodel_numedges )
			Com_Error( ERR_DROP, "%s: bad edge in surface edge %i of %s", loader, i, oldload_model->name );
		loadmodel_surfedges[i] = e;
	}
}

// A negative entry runs its edge backwards: -7 starts at the second vertex of edge 7. Edge 0 has
// no negative form and always starts at its first vertex.
int Mod_SurfEdgeVertex( int surfedge ) {
	const int e = loadmodel_surfedges[surfedge];
	return e >= 0 ? loadmodel_edges[e][0] : loadmodel_edges[-e][1];
}

// Only a component of exactly +1 makes the plane axial, which is what lets Mod_PlaneDistance skip
// the dot product. A normal of -1 on an axis stays non-axial. Bit j of signbits marks a negative
// component: (-0.6, 0, -0.8) gives 5.
void Mod_OldSetPlane( plane_t *out, const float *normal, float dist ) {
	out->type = PLANE_NONAXIAL;
	out->signbits = 0;
	for( int j = 0; j < 3; j++ ) {
		out->normal[j] = normal[j];
		if( normal[j] < 0 )
			out->signbits |= 1 << j;
		if( normal[j] == 1.0f )
			out->type = (int16_t)j;
	}
	out->dist = dist;
}

bool Mod_SafeShaderName( const char *name ) {
	// The cast matters where char is signed: bytes from 128 up would be negative and count as
	// control characters.
	for( const char *p = name; *p; p++ )
		if( *p == '"' || *p == '{' || *p == '}' || (unsigned char)*p < 32 || *p == 127 )
			return false;
	return true;
}

// How many lightmap styles a face uses (those before the first 255).
static int Mod_FaceStyleCount( const bspface_t *face ) {
	int n = 0;
	while( n < MAX_LIGHTMAPS && face->styles[n] != 255 )
		n++;
	return n;
}

// Reads 20-byte face records, resolves their indexes and light samples, and then builds the
// drawable faces. Texture information, surface edges, planes and lighting must be loaded first,
// since each record is checked against their counts.
void Mod_OldLoadFaces( const uint8_t *in, int count, int planeCount, bool q1, const char *loader ) {
	const char *name = oldload_model->name;
	loadmodel_surfaces = Mod_OldArray<bspface_t>( count );
	memset( loadmodel_surfaces, 0, sizeof( bspface_t ) * ( count ? count : 1 ) );
	loadmodel_numsurfaces = count;
	LM_Init();
	for( int i = 0; i < count; i++, in += 20 ) {
		bspface_t *face = &loadmodel_surfaces[i];
		// The plane number is signed in the version-29 files and unsigned in the others, so the
		// same bits can mean -1 or 65535.
		const int planenum = q1 ? Mod_Short( in ) : (uint16_t)Mod_Short( in );
		const int side = Mod_Short( in + 2 );
		face->firstedge = Mod_Int( in + 4 );
		face->numedges = Mod_Short( in + 8 );
		const int texinfo = Mod_Short( in + 10 );
		if( texinfo < 0 || texinfo >= loadmodel_numtexinfo )
			Com_Error( ERR_DROP, "%sLoadFaces: bad texinfo number", oldload_lumps.family );
		face->texinfo = &loadmodel_texinfo[texinfo];
		// Faces whose triangles overflow the 16-bit element count are refused with the rest.
		if( face->numedges < 0 || face->firstedge < 0 || (int64_t)face->firstedge + face->numedges > loadmodel_numsurfedges ||
			( face->numedges - 2 ) * 3 > 65535 )
			Com_Error( ERR_DROP, "%s: bad surface edges in face %i of %s", loader, i, name );
		// The version-29 planes have their flipped copies after all the originals: plane 7 of 100
		// becomes 107 on the back side. In the other family the opposite plane is the next one, 8.
		// Hence the result is also checked against numplanes.
		int plane;
		if( q1 )
			plane = side ? planeCount + planenum : planenum;
		else
			plane = side ? planenum + 1 : planenum;
		if( planenum < 0 || planenum >= planeCount || plane >= oldload_bmodel->numplanes )
			Com_Error( ERR_DROP, "%s: bad plane in face %i of %s", loader, i, name );
		face->plane = &oldload_bmodel->planes[plane];
		// Has to come before the size of the sample block is worked out from the extents.
		Mod_CalcSurfaceExtents( face );

		// With r_fullbright set the file's styles are ignored and one style, 0, is used.
		if( r_fullbright->integer ) {
			face->styles[0] = 0;
			face->styles[1] = face->styles[2] = face->styles[3] = 255;
		} else {
			memcpy( face->styles, in + 12, 4 );
		}
		// -1 means no lightmap in that slot; the registration loop below relies on it.
		for( int j = 0; j < MAX_LIGHTMAPS; j++ )
			face->lightmaps[j] = -1;

		// The face's whole block of samples, one lightmap per style, must lie in the lighting.
		const int64_t lightofs = (int64_t)Mod_Int( in + 16 ) * ( q1 ? 3 : 1 );
		// Three bytes per sample: extents 32 by 48 with two styles need 3 * 4 * 3 * 2 = 72 bytes.
		// The offset was tripled for version 29 to match the three-byte samples.
		const size_t block = (size_t)( face->extents[0] / 16 + 1 ) * (size_t)( face->extents[1] / 16 + 1 ) * 3 *
			(size_t)Mod_FaceStyleCount( face );
		// The order matters: once the offset is known to be below the size, the subtraction cannot
		// wrap, whereas adding offset and block could.
		if( lightofs < 0 || (size_t)lightofs >= loadmodel_lightdatasize ||
			block > loadmodel_lightdatasize - (size_t)lightofs ) {
			// A face without usable samples keeps a single style 0. The null pointer makes the
			// light grid pass over it.
			face->samples = nullptr;
			face->styles[0] = 0;
			face->styles[1] = 255;
		} else {
			face->samples = loadmodel_lightdata + lightofs;
		}

		// Sky and warp faces get no lightmap, so their slots stay at -1 and no style is counted
		// for them.
		if( face->texinfo->flags & ( Q2SURF_SKY | Q2SURF_WARP ) ) {
			face->styles[0] = 255;
			face->texturemins[0] = face->texturemins[1] = -8192;
			face->extents[0] = face->extents[1] = 16384;
		} else {
			Mod_CreateSurfaceLightmaps( face );
		}
	}
	LM_Stop();

	// Every combination is registered before the sort, so that the final lookup finds its place.
	for( int i = 0; i < count; i++ ) {
		const bspface_t *face = &loadmodel_surfaces[i];
		int lightmaps[MAX_LIGHTMAPS], lmStyles[MAX_LIGHTMAPS], vtStyles[MAX_LIGHTMAPS];
		for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
			const bool none = face->lightmaps[j] < 0;
			// The face holds an index into the rectangles, while the style is registered with the
			// texture number found there. Empty slots get -1 and style 255.
			lightmaps[j] = none ? -1 : loadmodel_lightmapRects[face->lightmaps[j]].texNum;
			lmStyles[j] = vtStyles[j] = none ? 255 : face->styles[j];
		}
		R_AddSuperLightStyle( oldload_model, lightmaps, lmStyles, vtStyles, nullptr );
	}
	Mod_CreateFaces();
}

// The box must be stored before it is checked, and a bad box overrides the caller's cluster with
// -1. The light grid then treats points in that leaf as having no cluster.
void Mod_OldReadLeaf( bspleaf_t *leaf, int leafnum, const uint8_t *in, int cluster, const uint8_t *leaffaces,
	int numleaffaces ) {
	for( int j = 0; j < 3; j++ ) {
		leaf->mins[j] = Mod_Short( in + 8 + 2 * j );
		leaf->maxs[j] = Mod_Short( in + 14 + 2 * j );
	}
	leaf->cluster = Mod_OldBadLeafBounds( leafnum, leaf ) ? -1 : cluster;
	// The null plane is what marks a leaf for the tree walks, which see nodes and leaves through
	// the same pointer type.
	leaf->plane = nullptr;
	Mod_OldLeafFaces( leaf, leafnum, leaffaces, numleaffaces, (uint16_t)Mod_Short( in + 20 ),
		(uint16_t)Mod_Short( in + 22 ) );
}

// Bad means inverted on some axis or of zero size on all three; a box that is flat on one or two
// axes passes. Leaf 0 is exempt.
bool Mod_OldBadLeafBounds( int leafnum, const bspleaf_t *leaf ) {
	bool inverted = false, point = true;
	for( int j = 0; j < 3; j++ ) {
		inverted |= leaf->mins[j] > leaf->maxs[j];
		point &= leaf->mins[j] == leaf->maxs[j];
	}
	if( !leafnum || !( inverted || point ) )
		return false;
	Com_DPrintf( S_COLOR_YELLOW "WARNING: bad leaf bounds\n" );
	return true;
}

// Builds two null-terminated lists with the same surfaces. A leaf without faces returns early with
// its list pointers untouched, so the caller must have cleared them. The model's surfaces must
// exist already, as the lists point to them.
void Mod_OldLeafFaces( bspleaf_t *leaf, int leafnum, const uint8_t *leaffaces, int numleaffaces, int first, int num ) {
	if( !num )
		return;
	if( (int64_t)first + num > numleaffaces )
		Com_Error( ERR_DROP, "Mod_Q2LoadBmodel: bad marksurfaces in leaf %i", leafnum );
	leaf->visSurfaces = Mod_OldArray<surface_t *>( num + 1 );
	leaf->fragmentSurfaces = Mod_OldArray<surface_t *>( num + 1 );
	for( int k = 0; k < num; k++ ) {
		// The index is signed, so values above 32767 read as negative and are refused.
		const int face = Mod_Short( leaffaces + 2 * (size_t)( first + k ) );
		if( face < 0 || face >= oldload_bmodel->numsurfaces )
			Com_Error( ERR_DROP, "Mod_Q2LoadBmodel: bad marksurfaces in leaf %i", leafnum );
		leaf->visSurfaces[k] = leaf->fragmentSurfaces[k] = &oldload_bmodel->surfaces[face];
	}
	leaf->visSurfaces[num] = leaf->fragmentSurfaces[num] = nullptr;
}

// Loads the tree with its per-node face ranges. Planes, leaves and faces must be loaded first,
// because each reference is checked against their counts.
void Mod_OldLoadNodes( int lump, size_t recordSize, bool shortChildren, int planeCount, const char *loader ) {
	const char *name = oldload_model->name;
	int count;
	const uint8_t *in = Mod_OldLump( lump, recordSize, loader, &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "%s: no nodes in %s", loader, name );
	bspnode_t *out = Mod_OldArray<bspnode_t>( count );
	memset( out, 0, sizeof( bspnode_t ) * count );
	loadmodel_nodefaceinfo = Mod_OldArray<nodefaceinfo_t>( count );
	// The box follows a 4-byte plane number and two children: 4 + 2 * 2 = 8 with short children, 4
	// + 2 * 4 = 12 with long ones.
	const size_t boxAt = shortChildren ? 8 : 12;
	for( int i = 0; i < count; i++, in += recordSize ) {
		bspnode_t *node = &out[i];
		const int planenum = Mod_Int( in );
		// Nodes use the file's planes, never the flipped copies of the version-29 family.
		if( planenum < 0 || planenum >= planeCount )
			Com_Error( ERR_DROP, "%s: bad plane in node %i of %s", loader, i, name );
		node->plane = &oldload_bmodel->planes[planenum];
		for( int c = 0; c < 2; c++ ) {
			const int child = shortChildren ? Mod_Short( in + 4 + 2 * c ) : Mod_Int( in + 4 + 4 * c );
			// Children point forward, so the tree has no cycles and every walk ends.
			if( child >= 0 ) {
				if( child <= i || child >= count )
					Com_Error( ERR_DROP, "%s: bad child in node %i of %s", loader, i, name );
				node->children[c] = &out[child];
			} else {
				// Negative children name leaves, counted from -1: -1 is leaf 0 and -6 is leaf 5.
				const int64_t leaf = -1 - (int64_t)child;
				if( leaf >= oldload_bmodel->numleafs )
					Com_Error( ERR_DROP, "%s: bad leaf in node %i of %s", loader, i, name );
				// The cast is resolved again by the walks, which read the plane first and treat
				// the target as a leaf when it is null.
				node->children[c] = reinterpret_cast<bspnode_t *>( &oldload_bmodel->leafs[leaf] );
			}
		}
		for( int j = 0; j < 3; j++ ) {
			node->mins[j] = Mod_Short( in + boxAt + 2 * j );
			node->maxs[j] = Mod_Short( in + boxAt + 6 + 2 * j );
		}
		// Kept in node order beside the tree, so that the light grid can find a node's faces by
		// its index.
		nodefaceinfo_t *info = &loadmodel_nodefaceinfo[i];
		info->firstface = (uint16_t)Mod_Short( in + boxAt + 12 );
		info->numfaces = (uint16_t)Mod_Short( in + boxAt + 14 );
		if( info->firstface + info->numfaces > loadmodel_numsurfaces )
			Com_Error( ERR_DROP, "%s: bad face range in node %i of %s", loader, i, name );
	}
	// The tree is attached to the model only after each record has passed its checks.
	oldload_bmodel->nodes = out;
	oldload_bmodel->numnodes = count;
}

// The zero size selects the default spacing of 64, 64, 128. The grid must be built before the
// state is freed, since tracing reads the faces, their samples and the node ranges.
void Mod_FinishOldFamily( void ) {
	const vec3_t defaultSize = { 0, 0, 0 };
	Mod_BuildLightGrid( defaultSize );
	VectorSet( mapConfig.ambient, 0.2f, 0.2f, 0.2f );
	Mod_FreeOldLoadingState();
}

// Releases the arrays needed only while loading; nodes, planes, leaves and the light grid belong
// to the model and are not listed. Null entries are skipped and the pointers cleared afterwards,
// so it copes with a load that stopped half-way and with a second call.
void Mod_FreeOldLoadingState( void ) {
	void *arrays[] = { loadmodel_lightmapRects, loadmodel_lightdata, loadmodel_nodefaceinfo, loadmodel_surfaces,
		loadmodel_vertexes, loadmodel_edges, loadmodel_texinfo, loadmodel_surfedges };
	for( void *p : arrays )
		if( p )
			Mem_Free( p );
	Mod_FreeWarpPolys();
	LM_Free();
	// Counts go back to 0 together with their pointers, so index checks against them cannot pass
	// for freed arrays.
	loadmodel_lightmapRects = nullptr;
	loadmodel_numlightmapRects = 0;
	loadmodel_lightdata = nullptr;
	loadmodel_lightdatasize = 0;
	loadmodel_nodefaceinfo = nullptr;
	loadmodel_surfaces = nullptr;
	loadmodel_numsurfaces = 0;
	loadmodel_vertexes = nullptr;
	loadmodel_numvertexes = 0;
	loadmodel_edges = nullptr;
	loadmodel_numedges = 0;
	loadmodel_texinfo = nullptr;
	loadmodel_numtexinfo = 0;
	loadmodel_surfedges = nullptr;
	loadmodel_numsurfedges = 0;
	// Only the reference is dropped; the shader itself is not freed here.
	loadmodel_skyshader = nullptr;
}
