// What the loaders of the three map families share: checked lumps, planes, shader names, the
// entity string, the check of node trees and the expansion of compressed visibility rows.
#include "qcommon/collision/cm_local.h"

#include <cmath>

// Turns the lumps of a map file in memory into collision arrays, and raises a drop error on bad
// ranges or indexes. CM_ReadLumpTable comes first, since CM_GetLump relies on the base it sets;
// the loaders then convert the checked records. Order matters: planes load before nodes, brush
// sides before brushes, brushes before mark brushes, and leafs before the tree and cluster checks
// and CM_BuildLeafBrushes. Differences between map families arrive as record sizes, layouts and
// callbacks.
void CM_LumpError( const cmodel_state_t *cms, int lump, const char *format, ... ) {
	char msg[MAX_PRINTMSG];
	va_list args;
	va_start( args, format );
	vsnprintf( msg, sizeof( msg ), format, args );
	va_end( args );
	Com_Error( ERR_DROP, "%s (map %s, lump %i)", msg, cms->name, lump );
}

// Signs are tested before the casts, and the length is compared with the space left, so no sum can
// overflow: in a 100-byte file, offset 90 leaves 10 bytes and a length of 20 fails.
bool CM_LumpFitsFile( const cm_lump_t &l, size_t fileSize ) {
	return l.fileofs >= 0 && l.filelen >= 0 && (size_t)l.fileofs <= fileSize &&
		(size_t)l.filelen <= fileSize - (size_t)l.fileofs;
}

static bool CM_LumpInFile( const cmodel_state_t *cms, const cm_lump_t &l ) {
	return CM_LumpFitsFile( l, cms->base_size );
}

// Returns a view into the file buffer, not a copy, so the buffer must outlive its use. A null
// emptyError means the lump may be empty.
cm_lumprecords_t CM_GetLump( const cmodel_state_t *cms, const cm_lump_t *lumps, int lump, size_t recordSize,
	const char *sizeError, const char *emptyError ) {
	const cm_lump_t &l = lumps[lump];
	if( !CM_LumpInFile( cms, l ) )
		CM_LumpError( cms, lump, "%s: lump runs past the end of the file", sizeError );
	if( (size_t)l.filelen % recordSize )
		CM_LumpError( cms, lump, "%s: funny lump size", sizeError );
	cm_lumprecords_t r{ cms->base + l.fileofs, (int)( (size_t)l.filelen / recordSize ) };
	if( !r.count && emptyError )
		CM_LumpError( cms, lump, "%s", emptyError );
	return r;
}

void CM_LoadPlanes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, size_t recordSize ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, lump, recordSize, "CMod_LoadPlanes", "Map with no planes" );
	cms->planes = CM_AllocArray<plane_t>( cms, r.count );
	cms->numplanes = r.count;
	for( int i = 0; i < r.count; i++ ) {
		// A record starts with three normal floats and the distance at byte 12; recordSize steps
		// over whatever a longer record holds after them.
		const uint8_t *in = r.data + i * recordSize;
		plane_t *out = &cms->planes[i];
		out->type = PLANE_NONAXIAL;
		out->signbits = 0;
		for( int j = 0; j < 3; j++ ) {
			out->normal[j] = CM_ReadFloat( in, 4 * (size_t)j );
			if( out->normal[j] < 0 )
				out->signbits |= 1 << j;
			// Only +1 makes a plane axial. A normal of (0, -1, 0) keeps PLANE_NONAXIAL and gets
			// signbits 2, because the axial shortcut has no place for a sign.
			if( out->normal[j] == 1.0f )
				out->type = j;
		}
		out->dist = CM_ReadFloat( in, 12 );
		// A NaN would make every side test false, so the tree walks could not choose a child.
		if( !std::isfinite( out->normal[0] ) || !std::isfinite( out->normal[1] ) ||
			!std::isfinite( out->normal[2] ) || !std::isfinite( out->dist ) )
			CM_LumpError( cms, lump, "CMod_LoadPlanes: bad plane %i", i );
	}
}

// The number is 64 bits wide, so an unsigned 32-bit index can be passed without turning negative.
plane_t *CM_PlaneOf( cmodel_state_t *cms, int lump, const char *loader, int64_t planenum ) {
	if( planenum < 0 || planenum >= cms->numplanes )
		CM_LumpError( cms, lump, "%s: bad plane number %lli", loader, (long long)planenum );
	return &cms->planes[planenum];
}

void CM_LoadBrushes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, cm_brushcontents_t contents ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, lump, 12, "CMod_LoadBrushes", "Map with no brushes" );
	cms->brushes = CM_AllocArray<cbrush_t>( cms, r.count );
	cms->numbrushes = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 12;
		const int32_t firstside = CM_ReadInt( in, 0 ), numsides = CM_ReadInt( in, 4 );
		// The brush sides must already be loaded: their count limits the range, and the brush
		// keeps a pointer into their array.
		if( !CM_RangeValid( firstside, numsides, cms->numbrushsides ) )
			CM_LumpError( cms, lump, "CMod_LoadBrushes: bad side range in brush %i", i );
		cbrush_t *out = &cms->brushes[i];
		out->numsides = numsides;
		out->brushsides = cms->brushsides + firstside;
		out->checkcount = 0;
		// The callback turns the record's third number into the brush contents, which lets each
		// map family read it in its own way.
		contents( cms, lump, CM_ReadInt( in, 8 ), out );
		CM_SetBrushBounds( out );
	}
}

static int32_t CM_ReadSigned( const uint8_t *p, size_t offset, size_t bytes ) {
	// Two-byte values are sign-extended, so a short child of -1 still means leaf 0.
	return bytes == 2 ? CM_ReadShort( p, offset ) : CM_ReadInt( p, offset );
}

// Children are stored unchecked here, since the leaf count may not be known yet; CM_CheckNodeTrees
// validates them later.
void CM_LoadNodes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, const cm_nodelayout_t &layout ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, lump, layout.recordSize, "CMod_LoadNodes", "Map has no nodes" );
	cms->nodes = CM_AllocArray<cnode_t>( cms, r.count );
	cms->numnodes = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * layout.recordSize;
		cms->nodes[i].plane = CM_PlaneOf( cms, lump, "CMod_LoadNodes", CM_ReadInt( in, 0 ) );
		for( int j = 0; j < 2; j++ )
			cms->nodes[i].children[j] = CM_ReadSigned( in, 4 + layout.childBytes * (size_t)j, layout.childBytes );
	}
	// The world bounds come from record 0, the root node. It exists because CM_GetLump rejects an
	// empty node lump.
	for( int j = 0; j < 3; j++ ) {
		cms->world_mins[j] = (float)CM_ReadSigned( r.data, layout.minsOffset + layout.boundBytes * (size_t)j, layout.boundBytes );
		cms->world_maxs[j] = (float)CM_ReadSigned( r.data, layout.maxsOffset + layout.boundBytes * (size_t)j, layout.boundBytes );
	}
}

void CM_LoadEntityString( cmodel_state_t *cms, const cm_lump_t *lumps, int lump ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, lump, 1, "CMod_LoadEntityString", nullptr );
	if( !r.count )
		return;
	// The extra byte is for the terminator, which the lump itself need not contain.
	cms->entitystring = static_cast<char *>( Mem_Alloc( cms->mempool, (size_t)r.count + 1 ) );
	memcpy( cms->entitystring, r.data, (size_t)r.count );
	cms->entitystring[r.count] = '\0';
	cms->numentitychars = r.count;
}

// Works in two passes: the first adds up the name lengths, the second packs the names into a
// single block. The shaderrefs point into that block, so the names cannot be freed one by one.
void CM_AllocShaderrefs( cmodel_state_t *cms, int count, const uint8_t *names, size_t stride, size_t nameBytes ) {
	size_t namebytes = 0;
	for( int i = 0; i < count; i++ )
		namebytes += strnlen( (const char *)names + i * stride, nameBytes ) + 1;
	cms->shaderrefs = CM_AllocArray<cshaderref_t>( cms, count );
	cms->numshaderrefs = count;
	char *block = static_cast<char *>( Mem_Alloc( cms->mempool, namebytes ) );
	for( int i = 0; i < count; i++ ) {
		const char *name = (const char *)names + i * stride;
		// A name may fill its field with no terminator, so the search stops at nameBytes; a full
		// 64-byte field takes 65 bytes in the block.
		const size_t len = strnlen( name, nameBytes );
		memcpy( block, name, len );
		block[len] = '\0';
		cms->shaderrefs[i].name = block;
		block += len + 1;
	}
}

bool CM_LeafChildValid( const cmodel_state_t *cms, int32_t child ) {
	// Meant for negative children only: with 10 leafs, -10 is leaf 9 and passes, while -11 is leaf
	// 10 and fails.
	return -1 - (int64_t)child < cms->numleafs;
}

// Children are found by base and byte stride, so trees with different node structures can share
// one check.
static int32_t CM_TreeChild( const cm_treecheck_t &tree, int32_t node, int side ) {
	return CM_ReadInt( tree.children + (size_t)node * tree.stride, 4 * (size_t)side );
}

// Walks one tree depth first; returns the first node reached twice or too deep, or -1.
static int32_t CM_WalkTree( const cm_treecheck_t &tree, int32_t root, uint8_t *seen, int32_t *stack ) {
	// Each node is marked when pushed and so enters the stack at most once; room for tree.count
	// pairs is therefore enough.
	int top = 1;
	stack[0] = root;
	stack[1] = 1;
	seen[root] = 1;
	while( top ) {
		top--;
		// Node and depth are copied out first, because the first child pushed overwrites this
		// slot.
		const int32_t node = stack[top * 2], depth = stack[top * 2 + 1];
		for( int side = 0; side < 2; side++ ) {
			const int32_t child = CM_TreeChild( tree, node, side );
			if( child < 0 )
				continue;
			// The depth limit also bounds the recursive walks that later run over this tree, such
			// as CM_BoxLeafnums_r.
			if( seen[child] || depth >= CM_MAX_TREE_DEPTH )
				return child;
			seen[child] = 1;
			stack[top * 2] = child;
			stack[top * 2 + 1] = depth + 1;
			top++;
		}
	}
	return -1;
}

void CM_CheckTree( cmodel_state_t *cms, const cm_treecheck_t &tree, const int32_t *roots, int numroots ) {
	// All children are range-checked before any walk, since CM_WalkTree uses them as indexes
	// without testing them.
	for( int i = 0; i < tree.count; i++ ) {
		for( int side = 0; side < 2; side++ ) {
			const int32_t child = CM_TreeChild( tree, i, side );
			if( child >= 0 ? child >= tree.count : !tree.leafOk( cms, child ) )
				CM_LumpError( cms, tree.lump, "%s: bad child %i in node %i", tree.loader, child, i );
		}
	}
	// The marks are read before they are written, so this relies on Mem_Alloc returning zeroed
	// memory.
	uint8_t *seen = static_cast<uint8_t *>( Mem_Alloc( cms->mempool, (size_t)tree.count ) );
	int32_t *stack = CM_AllocArray<int32_t>( cms, tree.count * 2 );  // node, depth
	int32_t bad = -1, unreached = -1;
	for( int r = 0; r < numroots && bad < 0; r++ ) {
		// A negative root is a leaf and needs no walk, and a root already inside an earlier tree
		// is skipped. Other roots must be below tree.count.
		if( roots[r] >= 0 && !seen[roots[r]] )
			bad = CM_WalkTree( tree, roots[r], seen, stack );
	}
	for( int i = 0; i < tree.count && bad < 0 && unreached < 0 && tree.everyNodeReached; i++ ) {
		if( !seen[i] )
			unreached = i;
	}
	// Both buffers are freed before errors are raised, because a drop does not return here.
	Mem_Free( stack );
	Mem_Free( seen );
	if( bad >= 0 )
		CM_LumpError( cms, tree.lump, "%s: node %i is reached twice or too deep", tree.loader, bad );
	// Walks may start at any node (a box's top node): one outside the trees could hide a cycle.
	if( unreached >= 0 )
		CM_LumpError( cms, tree.lump, "%s: node %i is not in the tree", tree.loader, unreached );
}

void CM_AllocCompressedVis( cmodel_state_t *cms, int count ) {
	// Rows are packed at rowsize bytes, while the block is sized for rows rounded up to 8 bytes:
	// 100 clusters give 13-byte rows and a block of 2 * 8 * 100 + 12 = 1612 bytes.
	const int rowsize = ( count + 7 ) / 8;
	// Rows are merged a 32-bit word at a time: the block is padded past the last row's word.
	const size_t size = (size_t)( ( count + 63 ) / 64 ) * 8 * (size_t)count + 12;
	cms->pvs = static_cast<cvis_t *>( Mem_Alloc( cms->mempool, size ) );
	cms->pvs->numclusters = count;
	cms->pvs->rowsize = rowsize;
	cms->visdatasize = (int)size;
}

// CM_AllocCompressedVis must have run, as it supplies both the block and the row size.
void CM_DecompressVisRow( cmodel_state_t *cms, int lump, const cm_lumprecords_t &vis, int32_t offset, int row ) {
	uint8_t *out = cms->pvs->rows + (size_t)row * (size_t)cms->pvs->rowsize;
	if( offset < 0 || offset >= vis.count )
		CM_LumpError( cms, lump, "CMod_LoadVisibility: bad row offset %i", offset );
	// The bytes left in the lump are passed as the input limit, so a damaged row ends in an error,
	// not in reads past the lump.
	if( !CM_DecompressVisBounded( vis.data + offset, (size_t)( vis.count - offset ), cms->pvs->rowsize, out ) )
		CM_LumpError( cms, lump, "CMod_LoadVisibility: row at %i runs past the lump", offset );
}

// The caller sets base_size and name beforehand and provides room for layout.numlumps entries. The
// buffer is referenced, not copied.
void CM_ReadLumpTable( cmodel_state_t *cms, void *buffer, const bspformat_t *format, const cm_headerlayout_t &layout,
	cm_lump_t *lumps ) {
	cms->bsp_format = format;
	cms->base = static_cast<uint8_t *>( buffer );
	const size_t tableBytes = (size_t)layout.numlumps * sizeof( cm_lump_t );
	if( cms->base_size < layout.lumpsOffset + tableBytes )
		Com_Error( ERR_DROP, "%s: %s is too short for its header", layout.loader, cms->name );
	memcpy( lumps, cms->base + layout.lumpsOffset, tableBytes );
}

void CM_CheckNodeTrees( cmodel_state_t *cms, int lump, const int32_t *roots, int numroots ) {
	// The tree is read from the loaded nodes, not the file, so the file's child width no longer
	// matters. The leafs must be loaded, because CM_LeafChildValid compares with numleafs.
	const cm_treecheck_t tree = { "CMod_LoadNodes", lump, (const uint8_t *)cms->nodes[0].children,
		sizeof( cnode_t ), cms->numnodes, true, CM_LeafChildValid };
	CM_CheckTree( cms, tree, roots, numroots );
}

void CM_ReadModelBounds( const uint8_t *in, cmodel_t *out ) {
	for( int j = 0; j < 3; j++ ) {
		// Bounds grow by one unit on each side: -64..64 in the file becomes -65..65.
		out->mins[j] = CM_ReadFloat( in, 4 * (size_t)j ) - 1;
		out->maxs[j] = CM_ReadFloat( in, 12 + 4 * (size_t)j ) + 1;
	}
}

void CM_CheckLeafClusters( cmodel_state_t *cms, int leafLump, int numclusters ) {
	for( int i = 0; i < cms->numleafs; i++ ) {
		// Only the upper limit is tested, so a leaf with a negative cluster passes.
		if( cms->leafs[i].cluster >= numclusters )
			CM_LumpError( cms, leafLump, "CMod_LoadLeafs: bad cluster %i in leaf %i", cms->leafs[i].cluster, i );
	}
}

void CM_LoadMarkBrushes( cmodel_state_t *cms, const cm_lump_t *lumps, int lump, size_t indexBytes ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, lump, indexBytes, "CMod_LoadMarkBrushes",
		"Map with no leafbrushes" );
	cms->markbrushes = CM_AllocArray<cbrush_t *>( cms, r.count );
	cms->nummarkbrushes = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const size_t at = indexBytes * (size_t)i;
		// Two-byte indexes are read unsigned, so brush 40000 stays valid and does not turn
		// negative.
		const int32_t num = indexBytes == 4 ? CM_ReadInt( r.data, at ) : CM_ReadUShort( r.data, at );
		if( num < 0 || num >= cms->numbrushes )
			CM_LumpError( cms, lump, "CMod_LoadMarkBrushes: bad brush number %i", num );
		cms->markbrushes[i] = &cms->brushes[num];
	}
}

// Copies each marked brush's number, contents and bounds into an array parallel to markbrushes, so
// entry i describes the same brush in both. Brushes must have their final contents and bounds by
// now.
void CM_BuildLeafBrushes( cmodel_state_t *cms ) {
	if( !cms->nummarkbrushes )
		return;
	cms->leafbrushes = CM_AllocArray<cleafbrush_t>( cms, cms->nummarkbrushes );
	for( int i = 0; i < cms->nummarkbrushes; i++ ) {
		const cbrush_t *brush = cms->markbrushes[i];
		cleafbrush_t &out = cms->leafbrushes[i];
		out.brushnum = (int)( brush - cms->brushes );
		out.contents = brush->contents;
		// a brush without axial sides is never skipped by its bounds, whatever the trace's
		for( int j = 0; j < 3; j++ ) {
			out.mins[j] = brush->bounded ? brush->mins[j] : -INFINITY;
			out.maxs[j] = brush->bounded ? brush->maxs[j] : INFINITY;
		}
	}
	for( int i = 0; i < cms->numleafs; i++ ) {
		cleaf_t &leaf = cms->leafs[i];
		// The same offset applies in both arrays: a leaf whose mark brushes start at entry 7 gets
		// leafbrushes + 7. Leafs without brushes keep their pointer unchanged.
		if( leaf.nummarkbrushes )
			leaf.leafbrushes = cms->leafbrushes + ( leaf.markbrushes - cms->markbrushes );
	}
}
