// Loader of the version-29 map family for collision: no brushes, but clip hulls, trees whose
// leaves are contents values, for a point and two box sizes. Every index from the file is checked.
#include <cctype>
#include <vector>

#include "qcommon/collision/cm_local.h"

namespace {

constexpr int HEADER_LUMPS = 15;
constexpr int HULLS_PER_MODEL = 4;
constexpr int TEXTURE_NAME_BYTES = 16;
constexpr int LIQUID_TEXTURE_FLAGS = 8;  // flags of "*" textures; the names serve only lookups

enum : int {
	LUMP_ENTITIES = 0, LUMP_PLANES = 1, LUMP_TEXTURES = 2, LUMP_VISIBILITY = 4, LUMP_NODES = 5,
	LUMP_CLIPNODES = 9, LUMP_LEAFS = 10, LUMP_MODELS = 14,
};

const int readLumps[] = { LUMP_ENTITIES, LUMP_PLANES, LUMP_TEXTURES, LUMP_VISIBILITY, LUMP_NODES, LUMP_CLIPNODES, LUMP_LEAFS, LUMP_MODELS, -1 };

// Mins and maxs by hull number. Hull 0 is the point; hull 1 is 32 units wide and 56 high, hull 2
// is 64 wide and 88 high.
const vec3_t hullBoxes[HULLS_PER_MODEL][2] = {
	{ { 0, 0, 0 }, { 0, 0, 0 } },
	{ { -16, -16, -24 }, { 16, 16, 32 } },
	{ { -32, -32, -24 }, { 32, 32, 64 } },
	{ { 0, 0, 0 }, { 0, 0, 0 } },
};

bool CM_StartsWithSky( const char *name ) {
	// The tests stop at the first mismatch, so a name shorter than three characters is not read
	// past its NUL. The casts matter because tolower is undefined for negative char values.
	return tolower( (unsigned char)name[0] ) == 's' && tolower( (unsigned char)name[1] ) == 'k' &&
		tolower( (unsigned char)name[2] ) == 'y';
}

// The lump starts with a count and that many offsets, each leading to a record that begins with a
// 16-byte name. It is fetched with record size 1, so r.count is its length in bytes.
void CMod_LoadMiptex( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_TEXTURES, 1, "CMod_LoadMiptex", nullptr );
	// A lump too short to hold the count is treated as a count of 0 and meets the same error.
	const int32_t count = r.count >= 4 ? CM_ReadInt( r.data, 0 ) : 0;
	if( count < 1 )
		CM_LumpError( cms, LUMP_TEXTURES, "Map has no miptex" );
	// The offset table must fit before it is read or the count sizes the vectors: 3 textures need
	// 4 + 12 = 16 bytes.
	if( 4 + 4 * (int64_t)count > r.count )
		CM_LumpError( cms, LUMP_TEXTURES, "CMod_LoadMiptex: bad texture count %i", count );

	std::vector<char> names( (size_t)count * CM_SHADERNAME_BYTES, '\0' );
	std::vector<int> flags( (size_t)count );
	for( int i = 0; i < count; i++ ) {
		const int32_t ofs = CM_ReadInt( r.data, 4 + 4 * (size_t)i );
		// One byte more than the file's name field, so a name that fills all 16 bytes still ends
		// in a NUL.
		char texname[TEXTURE_NAME_BYTES + 1] = {};
		// A negative offset marks a texture without data. It keeps its number and gets a made-up
		// name, such as textures/unnamed3 for texture 3.
		if( ofs >= 0 ) {
			if( (int64_t)ofs + TEXTURE_NAME_BYTES > r.count )
				CM_LumpError( cms, LUMP_TEXTURES, "CMod_LoadMiptex: bad offset %i of texture %i", ofs, i );
			memcpy( texname, r.data + ofs, TEXTURE_NAME_BYTES );
		}
		char *name = &names[(size_t)i * CM_SHADERNAME_BYTES];
		if( texname[0] ) {
			snprintf( name, 64, "textures/%s", texname );
			COM_StripExtension( name );
		} else {
			snprintf( name, 64, "textures/unnamed%d", i );
		}
		// The flags come from the raw name, since the finished one starts with the textures/
		// prefix. A name matching neither test keeps the 0 the vector was filled with.
		if( texname[0] == '*' )
			flags[i] = LIQUID_TEXTURE_FLAGS;
		else if( CM_StartsWithSky( texname ) )
			flags[i] = SURF_SKY;
	}
	// The names are copied into the state's own block, so the local vector may go when the
	// function returns.
	CM_AllocShaderrefs( cms, count, (const uint8_t *)names.data(), CM_SHADERNAME_BYTES, CM_SHADERNAME_BYTES - 1 );
	for( int i = 0; i < count; i++ ) {
		cms->shaderrefs[i].contents = 0;
		cms->shaderrefs[i].flags = flags[i];
	}
}

void CMod_LoadLeafs( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_LEAFS, 28, "CMod_LoadLeafs", "Map with no leafs" );
	cms->leafs = CM_AllocArray<cleaf_t>( cms, r.count );
	cms->numleafs = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 28;
		cleaf_t *out = &cms->leafs[i];
		out->contents = CM_ReadInt( in, 0 );
		// Hull 0 stores this value as a child, where 0 or more would name a node.
		if( out->contents >= 0 )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad contents %i in leaf %i", out->contents, i );
		const int32_t visofs = CM_ReadInt( in, 4 );
		// For now cluster holds the leaf's offset into the visibility lump, with -1 for none.
		// CMod_LoadVisibility replaces it with the real cluster number and must run before
		// anything reads it as one.
		out->cluster = visofs < 0 ? -1 : visofs;
		// This family's leaves all go into one area, which is why numareas becomes 1 below.
		out->area = 0;
	}
	cms->numareas = 1;
}


// The clip node lump comes first in the state's clip node array; hull 0's nodes, made from the
// tree's nodes, follow it.
void CMod_LoadClipnodes( cmodel_state_t *cms, const cm_lump_t *lumps, int *lumpcount ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_CLIPNODES, 8, "CM_LoadClipnodes", "Map with no clipnodes" );
	// With 100 clip nodes in the lump and 40 tree nodes the array has 140 entries, and hull 0
	// starts at entry 100. Nodes and leaves must be loaded by now.
	cms->clipnodes = CM_AllocArray<cclipnode_t>( cms, r.count + cms->numnodes );
	cms->numclipnodes = r.count + cms->numnodes;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 8;
		cms->clipnodes[i].plane = CM_PlaneOf( cms, LUMP_CLIPNODES, "CM_LoadClipnodes", CM_ReadInt( in, 0 ) );
		for( int j = 0; j < 2; j++ )
			cms->clipnodes[i].children[j] = CM_ReadShort( in, 4 + 2 * (size_t)j );
	}
	cclipnode_t *hull0 = cms->clipnodes + r.count;
	// Node i becomes entry i of hull 0, so node children keep their numbers; CMod_LoadSubmodels
	// sets the hull's base pointer to this part of the array.
	for( int i = 0; i < cms->numnodes; i++ ) {
		hull0[i].plane = cms->nodes[i].plane;
		for( int j = 0; j < 2; j++ ) {
			const int32_t child = cms->nodes[i].children[j];
			// A leaf child is replaced by that leaf's contents: child -3 is leaf 2. A child naming
			// no leaf is not looked up but carried over, and the node trees are checked afterwards
			// in CM_CheckHullTrees.
			hull0[i].children[j] = child < 0 && CM_LeafChildValid( cms, child ) ? cms->leafs[-1 - child].contents : child;
		}
	}
	*lumpcount = r.count;
}

bool CM_ContentsChildValid( const cmodel_state_t *, int32_t ) {
	return true;  // any contents value; unknown ones are empty
}

// Checks the head nodes of every model and the trees below them.
void CM_CheckHullTrees( cmodel_state_t *cms, const std::vector<int32_t> &heads, int numclipnodes ) {
	const int nummodels = (int)heads.size() / HULLS_PER_MODEL;
	std::vector<int32_t> nodeRoots, clipRoots;
	for( int i = 0; i < nummodels; i++ ) {
		const int32_t *h = &heads[(size_t)i * HULLS_PER_MODEL];
		// The point hull must start at a real node. The heads of hulls 1 and 2 may also be
		// negative, which makes the whole hull a single contents value.
		if( h[0] < 0 || h[0] >= cms->numnodes )
			CM_LumpError( cms, LUMP_MODELS, "CMod_LoadSubmodels: bad head node %i in model %i", h[0], i );
		for( int k = 1; k < 3; k++ ) {
			if( h[k] >= numclipnodes )
				CM_LumpError( cms, LUMP_MODELS, "CMod_LoadSubmodels: bad clip node %i in model %i", h[k], i );
		}
		nodeRoots.push_back( h[0] );
		// Hulls 1 and 2 walk the same clip node array, so their heads are checked together as
		// roots of one set of trees.
		clipRoots.push_back( h[1] );
		clipRoots.push_back( h[2] );
	}
	// Leaf queries may start anywhere in the tree: every node must be below some model's head.
	CM_CheckNodeTrees( cms, LUMP_NODES, nodeRoots.data(), (int)nodeRoots.size() );
	// Hull walks start only at the heads: clip nodes below none are never walked.
	const cm_treecheck_t clips = { "CM_LoadClipnodes", LUMP_CLIPNODES, (const uint8_t *)cms->clipnodes[0].children,
		sizeof( cclipnode_t ), numclipnodes, false, CM_ContentsChildValid };
	CM_CheckTree( cms, clips, clipRoots.data(), (int)clipRoots.size() );
}

// Builds the models and their hulls and returns the visibility leaf count for CMod_LoadVisibility.
// The four head numbers sit at bytes 36 to 51 of each 64-byte record.
int CMod_LoadSubmodels( cmodel_state_t *cms, const cm_lump_t *lumps, int numclipnodes ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_MODELS, 64, "CMod_LoadSubmodels", "Map with no models" );
	std::vector<int32_t> heads( (size_t)r.count * HULLS_PER_MODEL );
	for( int i = 0; i < r.count; i++ ) {
		for( int k = 0; k < HULLS_PER_MODEL; k++ )
			heads[(size_t)i * HULLS_PER_MODEL + k] = CM_ReadInt( r.data + i * 64, 36 + 4 * (size_t)k );
	}
	CM_CheckHullTrees( cms, heads, numclipnodes );
	// Taken from the first model, the world; CM_GetLump has refused an empty lump, so that record
	// exists.
	const int32_t visleafs = CM_ReadInt( r.data, 52 );
	if( visleafs < 0 || visleafs > cms->numleafs || visleafs > CM_MAX_VIS_CLUSTERS )
		CM_LumpError( cms, LUMP_MODELS, "CMod_LoadSubmodels: bad vis leaf count %i", visleafs );

	cms->cmodels = CM_AllocArray<cmodel_t>( cms, r.count );
	cms->numcmodels = r.count;
	cms->hulls = CM_AllocArray<chull_t>( cms, r.count * HULLS_PER_MODEL );
	// This is the count per model, while the array holds that many hulls for each model in turn.
	cms->numhulls = HULLS_PER_MODEL;

	// The world's hulls serve as the pattern for all models. Nodes and boxes are the same for each
	// model, and only firstclipnode differs.
	chull_t *world = cms->hulls;
	// Node numbers of hull 0 count from its own part of the array, behind the lump's clip nodes,
	// so its last number is numnodes - 1.
	world[0].clipnodes = cms->clipnodes + numclipnodes;
	world[0].lastclipnode = cms->numnodes - 1;
	for( int k = 1; k < 3; k++ ) {
		world[k].clipnodes = cms->clipnodes;
		world[k].lastclipnode = numclipnodes - 1;
	}
	for( int k = 0; k < 3; k++ ) {
		VectorCopy( hullBoxes[k][0], world[k].clip_mins );
		VectorCopy( hullBoxes[k][1], world[k].clip_maxs );
	}
	for( int i = 0; i < r.count; i++ ) {
		chull_t *hulls = cms->hulls + (size_t)i * HULLS_PER_MODEL;
		for( int k = 0; k < 3; k++ ) {
			// For model 0 this copies a hull onto itself; its own head is filled in on the next
			// line like that of the others.
			hulls[k] = world[k];
			hulls[k].firstclipnode = heads[(size_t)i * HULLS_PER_MODEL + k];
		}
		cmodel_t *out = &cms->cmodels[i];
		CM_ReadModelBounds( r.data + i * 64, out );
		out->builtin = 0;
	}
	return visleafs;
}

void CMod_LoadVisibility( cmodel_state_t *cms, const cm_lump_t *lumps, int visleafs ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_VISIBILITY, 1, "CMod_LoadVisibility", nullptr );
	if( !r.count ) {
		// Without visibility data the leaves that had an offset share cluster 0, and those without
		// one stay at -1.
		for( int i = 0; i < cms->numleafs; i++ ) {
			if( cms->leafs[i].cluster >= 0 )
				cms->leafs[i].cluster = 0;
		}
		return;
	}
	CM_AllocCompressedVis( cms, visleafs );
	// Leaf 0 is the solid outside; leaf i of the others has row i - 1.
	for( int i = 0; i < cms->numleafs; i++ ) {
		cleaf_t *leaf = &cms->leafs[i];
		// The offset must be taken out before cluster is overwritten below.
		const int32_t offset = leaf->cluster;
		// With a visleafs of 50, leaves 1 to 50 use rows 0 to 49; leaf 0 and leaves from 51 on get
		// no cluster.
		if( offset < 0 || i == 0 || i > visleafs ) {
			leaf->cluster = -1;
			continue;
		}
		leaf->cluster = i - 1;
		CM_DecompressVisRow( cms, LUMP_VISIBILITY, r, offset, i - 1 );
	}
}

} // namespace

// The directory starts after 4 bytes here, against 8 in the other two families.
const cm_headerlayout_t cm_q1HeaderLayout = { "CM_LoadQ1BrushModel", 4, HEADER_LUMPS, readLumps };

void CM_LoadQ1BrushModel( cmodel_state_t *cms, void *, void *buffer, const bspformat_t *format ) {
	cm_lump_t lumps[HEADER_LUMPS];
	CM_ReadLumpTable( cms, buffer, format, cm_q1HeaderLayout, lumps );

	// Planes and leaves come before the nodes, and all three before the clip nodes, since hull 0
	// is made from them. The models follow because they supply the visleafs the visibility step
	// needs.
	CM_LoadPlanes( cms, lumps, LUMP_PLANES, 20 );
	CMod_LoadMiptex( cms, lumps );
	CMod_LoadLeafs( cms, lumps );
	// Children and bounds are 16-bit here: 4 + 2 * 2 = 8 for the mins, 8 + 6 = 14 for the maxs.
	// The last 4 bytes of the 24 are not read.
	CM_LoadNodes( cms, lumps, LUMP_NODES, { 24, 2, 8, 14, 2 } );
	int numclipnodes = 0;
	CMod_LoadClipnodes( cms, lumps, &numclipnodes );
	const int visleafs = CMod_LoadSubmodels( cms, lumps, numclipnodes );
	CMod_LoadVisibility( cms, lumps, visleafs );
	CM_LoadEntityString( cms, lumps, LUMP_ENTITIES );

	// The map has no brushes to test against, so traces, contents queries and box sizes are
	// pointed at the hull functions.
	cms->trace_hook = CM_TransformedHullTrace;
	cms->contents_hook = CM_TransformedHullContents;
	cms->hullsize_hook = CM_HullSizeForBBox;
}
