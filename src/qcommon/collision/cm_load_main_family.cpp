// Loader of the main map family ("IBSP" 46/47, "RBSP" 1, "FBSP" 1) for collision. Every count,
// offset and index read from the file is checked before it is used: a map file is outside input.
#include "qcommon/collision/cm_local.h"

namespace {

constexpr int HEADER_LUMPS = 18;

enum : int {
	LUMP_ENTITIES = 0, LUMP_SHADERREFS = 1, LUMP_PLANES = 2, LUMP_NODES = 3, LUMP_LEAFS = 4,
	LUMP_LEAFFACES = 5, LUMP_LEAFBRUSHES = 6, LUMP_MODELS = 7, LUMP_BRUSHES = 8, LUMP_BRUSHSIDES = 9,
	LUMP_VERTEXES = 10, LUMP_FACES = 13, LUMP_VISIBILITY = 16,
};

// Lists the lump numbers that the loaders below pass to CM_GetLump, ended by -1. A loader that
// starts to read another lump needs its number here too, because the file is checked against this
// list before it is read whole.
const int readLumps[] = { LUMP_ENTITIES, LUMP_SHADERREFS, LUMP_PLANES, LUMP_NODES, LUMP_LEAFS, LUMP_LEAFFACES, LUMP_LEAFBRUSHES, LUMP_MODELS, LUMP_BRUSHES, LUMP_BRUSHSIDES, LUMP_VERTEXES, LUMP_FACES, LUMP_VISIBILITY, -1 };

// Runs before the brush sides and brushes, which copy flags and contents out of these records by
// shader number. A record is 72 bytes: a name of up to 64 bytes, the flags at 64 and the contents
// at 68.
void CMod_LoadSurfaces( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_SHADERREFS, 72, "CMod_LoadSurfaces",
		"CMod_LoadSurfaces: map with no shaders" );
	CM_AllocShaderrefs( cms, r.count, r.data, 72, 64 );
	for( int i = 0; i < r.count; i++ ) {
		cms->shaderrefs[i].flags = CM_ReadInt( r.data + i * 72, 64 );
		cms->shaderrefs[i].contents = CM_ReadInt( r.data + i * 72, 68 );
	}
}

// The RBSP record has a third int that is skipped; the plane number at 0 and the shader number at
// 4 lie in the same place in both forms. Planes and shader references must be loaded already.
void CMod_LoadBrushSides( cmodel_state_t *cms, const cm_lump_t *lumps, bool rbsp ) {
	const size_t size = rbsp ? 12 : 8;
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_BRUSHSIDES, size,
		rbsp ? "CMod_LoadBrushSides_RBSP" : "CMod_LoadBrushSides", "Map with no brushsides" );
	cms->brushsides = CM_AllocArray<cbrushside_t>( cms, r.count );
	cms->numbrushsides = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * size;
		const int32_t shadernum = CM_ReadInt( in, 4 );
		cms->brushsides[i].plane = CM_PlaneOf( cms, LUMP_BRUSHSIDES, "CMod_LoadBrushSides", CM_ReadInt( in, 0 ) );
		// The number indexes shaderrefs just below, so it is refused first. The flags are copied
		// by value, and the side keeps no link to its shader.
		if( shadernum < 0 || shadernum >= cms->numshaderrefs )
			CM_LumpError( cms, LUMP_BRUSHSIDES, "Bad brushside texinfo" );
		cms->brushsides[i].surfFlags = cms->shaderrefs[shadernum].flags;
	}
}

// The step CM_LoadBrushes calls for each brush of this family: the third field of the brush record
// is a shader number, and the brush takes its contents from that shader.
void CM_BrushShaderContents( cmodel_state_t *cms, int lump, int32_t shadernum, cbrush_t *brush ) {
	if( shadernum < 0 || shadernum >= cms->numshaderrefs )
		CM_LumpError( cms, lump, "CMod_LoadBrushes: bad shader number %i", shadernum );
	brush->contents = cms->shaderrefs[shadernum].contents;
}

// Keeps the three position floats that lead each record and steps over the rest. The array serves
// only the patch building in CMod_LoadFaces and is freed at the end of CM_LoadQ3BrushModel.
void CMod_LoadVertexes( cmodel_state_t *cms, const cm_lump_t *lumps, bool rbsp ) {
	const size_t size = rbsp ? 80 : 44;
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_VERTEXES, size,
		rbsp ? "CMod_LoadVertexes_RBSP" : "CMOD_LoadVertexes", "Map with no vertexes" );
	cms->verts = CM_AllocArray<vec3_t>( cms, r.count );
	cms->numvertexes = r.count;
	for( int i = 0; i < r.count; i++ ) {
		for( int j = 0; j < 3; j++ )
			cms->verts[i][j] = CM_ReadFloat( r.data + i * size, 4 * (size_t)j );
	}
}

void CMod_LoadFaces( cmodel_state_t *cms, const cm_lump_t *lumps, bool rbsp ) {
	const size_t size = rbsp ? 148 : 104;
	// The two control point counts are the last two ints of the record in both forms: 148 - 8 =
	// 140 and 104 - 8 = 96.
	const size_t cpOffset = rbsp ? 140 : 96;
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_FACES, size,
		rbsp ? "CMod_LoadFaces_RBSP" : "CMod_LoadFaces", "Map with no faces" );
	cms->faces = CM_AllocArray<cface_t>( cms, r.count );
	cms->numfaces = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * size;
		// Only faces of type 2 are patches and become facets. The others still keep their slot,
		// because leaf faces and models name faces by their number in the file.
		if( CM_ReadInt( in, 8 ) != 2 )
			continue;
		const int patch_cp[2] = { CM_ReadInt( in, cpOffset ), CM_ReadInt( in, cpOffset + 4 ) };
		CMod_LoadFace( cms, &cms->faces[i], CM_ReadInt( in, 0 ), CM_ReadInt( in, 12 ), CM_ReadInt( in, 16 ), patch_cp );
	}
}

// Turns face numbers into pointers, so the face array must exist and stay where it is. Leaves
// later point at runs of this array, and CM_KeepSolidFaces rewrites those runs in place.
void CMod_LoadMarkFaces( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_LEAFFACES, 4, "CMod_LoadMarkFaces", "Map with no leaffaces" );
	cms->markfaces = CM_AllocArray<cface_t *>( cms, r.count );
	cms->nummarkfaces = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const int32_t num = CM_ReadInt( r.data, 4 * (size_t)i );
		if( num < 0 || num >= cms->numfaces )
			CM_LumpError( cms, LUMP_LEAFFACES, "CMod_LoadMarkFaces: bad surface number" );
		cms->markfaces[i] = &cms->faces[num];
	}
}

// Drops the leaf's faces that got no facets, keeping the order of the others.
void CM_KeepSolidFaces( cleaf_t *leaf ) {
	// Compacts in place: kept is never ahead of j, so no face is overwritten before it is read.
	// With facet counts 2, 0, 1 the first and third face end up in slots 0 and 1, and the count
	// becomes 2.
	int kept = 0;
	for( int j = 0; j < leaf->nummarkfaces; j++ ) {
		cface_t *face = leaf->markfaces[j];
		if( !face->numfacets )
			continue;
		leaf->markfaces[kept++] = face;
		// Adds to what the brushes gave, so the caller clears contents and merges the brushes
		// before this call, not after it.
		leaf->contents |= face->contents;
	}
	leaf->nummarkfaces = kept;
}

// Needs the mark brushes and mark faces, with the brushes and faces behind them complete, because
// each leaf's contents are merged from both here.
void CMod_LoadLeafs( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_LEAFS, 48, "CMod_LoadLeafs", "Map with no leafs" );
	cms->leafs = CM_AllocArray<cleaf_t>( cms, r.count );
	cms->numleafs = r.count;
	cms->numareas = 0;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 48;
		cleaf_t *out = &cms->leafs[i];
		out->cluster = CM_ReadInt( in, 0 );
		out->area = CM_ReadInt( in, 4 );
		const int32_t firstface = CM_ReadInt( in, 32 ), numfaces = CM_ReadInt( in, 36 );
		const int32_t firstbrush = CM_ReadInt( in, 40 ), numbrushes = CM_ReadInt( in, 44 );
		// Visibility rows hold one bit per cluster, so a cluster must be below the bits of a null
		// row; -1 means no cluster. For a map without a visibility lump this is the only cluster
		// check made in this loader.
		if( out->cluster < -1 || out->cluster >= CM_NULLROW_BYTES * 8 )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad cluster %i in leaf %i", out->cluster, i );
		if( out->area < -1 || out->area >= CM_MAX_AREAS )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad area %i in leaf %i", out->area, i );
		// The range test works in 64 bits and compares against what is left after the first entry:
		// with 10 mark faces, first 8 and count 3 fail because 3 > 10 - 8. An empty run at the
		// very end passes.
		if( !CM_RangeValid( firstface, numfaces, cms->nummarkfaces ) )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad leaf face range in leaf %i", i );
		if( !CM_RangeValid( firstbrush, numbrushes, cms->nummarkbrushes ) )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad leaf brush range in leaf %i", i );
		out->markbrushes = cms->markbrushes + firstbrush;
		out->nummarkbrushes = numbrushes;
		out->markfaces = cms->markfaces + firstface;
		out->nummarkfaces = numfaces;

		out->contents = 0;
		for( int j = 0; j < numbrushes; j++ )
			out->contents |= out->markbrushes[j]->contents;
		CM_KeepSolidFaces( out );
		// The area count is the highest area plus one: leaves in areas 0 and 3 give 4. An area of
		// -1 leaves it alone.
		if( out->area >= cms->numareas )
			cms->numareas = out->area + 1;
	}
}

void CMod_LoadNodes( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	// The layout adds up from the plane number: 4 bytes, two children of 4 bytes up to 12, mins up
	// to 24, maxs up to 36. Negative children name leaves, so the leaves are loaded first.
	CM_LoadNodes( cms, lumps, LUMP_NODES, { 36, 4, 12, 24, 4 } );
	// Every node below node 0 exactly once: no cycles, no shared subtrees, no stray nodes.
	const int32_t root = 0;
	CM_CheckNodeTrees( cms, LUMP_NODES, &root, 1 );
}

// Gives each model its own arrays of pointers into the shared faces and brushes. Unlike the
// leaves, a model keeps its faces without facets, so numfaces is the file's count.
void CMod_LoadSubmodels( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_MODELS, 40, "CMod_LoadSubmodels", "Map with no models" );
	cms->cmodels = CM_AllocArray<cmodel_t>( cms, r.count );
	cms->numcmodels = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 40;
		cmodel_t *out = &cms->cmodels[i];
		const int32_t firstface = CM_ReadInt( in, 24 ), numfaces = CM_ReadInt( in, 28 );
		const int32_t firstbrush = CM_ReadInt( in, 32 ), numbrushes = CM_ReadInt( in, 36 );
		// Both runs are checked before the counts size an allocation or the first numbers form a
		// pointer.
		if( !CM_RangeValid( firstface, numfaces, cms->numfaces ) ||
			!CM_RangeValid( firstbrush, numbrushes, cms->numbrushes ) )
			CM_LumpError( cms, LUMP_MODELS, "CMod_LoadSubmodels: bad face or brush range in model %i", i );
		CM_ReadModelBounds( in, out );
		out->numfaces = numfaces;
		// Arrays are allocated only for counts above zero; readers must go by the count and not by
		// the pointer.
		if( numfaces ) {
			out->faces = CM_AllocArray<cface_t *>( cms, numfaces );
			for( int j = 0; j < numfaces; j++ )
				out->faces[j] = &cms->faces[firstface + j];
		}
		out->numbrushes = numbrushes;
		if( numbrushes ) {
			out->brushes = CM_AllocArray<cbrush_t *>( cms, numbrushes );
			for( int j = 0; j < numbrushes; j++ )
				out->brushes[j] = &cms->brushes[firstbrush + j];
		}
		out->builtin = 0;
	}
}

// An empty lump is accepted and leaves the state's visibility as it was. Otherwise two ints, the
// cluster count and the row size, come before uncompressed rows.
void CMod_LoadVisibility( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_VISIBILITY, 1, "CMod_LoadVisibility", nullptr );
	if( !r.count )
		return;
	if( r.count < 8 )
		CM_LumpError( cms, LUMP_VISIBILITY, "CMod_LoadVisibility: funny lump size" );
	const int32_t numclusters = CM_ReadInt( r.data, 0 ), rowsize = CM_ReadInt( r.data, 4 );
	// A row must have a bit for each cluster and all rows must lie in the lump: 100 clusters with
	// rows of 13 bytes pass the first test (104 bits) and need 8 + 1300 bytes. Negative values are
	// refused first, and the 64-bit products cannot overflow.
	if( numclusters < 0 || rowsize < 0 || rowsize > CM_NULLROW_BYTES || (int64_t)rowsize * 8 < numclusters ||
		8 + (int64_t)numclusters * rowsize > r.count )
		CM_LumpError( cms, LUMP_VISIBILITY, "CMod_LoadVisibility: bad cluster count %i or row size %i",
			numclusters, rowsize );
	CM_CheckLeafClusters( cms, LUMP_LEAFS, numclusters );
	// Rows are merged a 32-bit word at a time: the padding keeps the last row's word inside.
	cms->pvs = static_cast<cvis_t *>( Mem_Alloc( cms->mempool, (size_t)r.count + 4 ) );
	// The two leading ints are copied with the rows, so the block has the same form as the lump.
	memcpy( cms->pvs, r.data, (size_t)r.count );
	cms->visdatasize = r.count;
}

} // namespace

const cm_headerlayout_t cm_q3HeaderLayout = { "CM_LoadQ3BrushModel", 8, HEADER_LUMPS, readLumps };

void CM_LoadQ3BrushModel( cmodel_state_t *cms, void *parent, void *buffer, const bspformat_t *format ) {
	cm_lump_t lumps[HEADER_LUMPS];
	CM_ReadLumpTable( cms, buffer, format, cm_q3HeaderLayout, lumps );

	// The RBSP form differs in the record sizes of brush sides, vertexes and faces; the other
	// lumps are read alike.
	const bool rbsp = ( format->flags & BSPFLAG_RBSP ) != 0;
	// The order follows the pointers: shaders and planes before sides, sides before brushes,
	// brushes before mark brushes, vertexes before faces, faces before mark faces. Leaves need
	// both mark lists, and the visibility check needs the leaves.
	CMod_LoadSurfaces( cms, lumps );
	CM_LoadPlanes( cms, lumps, LUMP_PLANES, 16 );
	CMod_LoadBrushSides( cms, lumps, rbsp );
	CM_LoadBrushes( cms, lumps, LUMP_BRUSHES, CM_BrushShaderContents );
	CM_LoadMarkBrushes( cms, lumps, LUMP_LEAFBRUSHES, 4 );
	CMod_LoadVertexes( cms, lumps, rbsp );
	CMod_LoadFaces( cms, lumps, rbsp );
	CMod_LoadMarkFaces( cms, lumps );
	CMod_LoadLeafs( cms, lumps );
	CMod_LoadNodes( cms, lumps );
	CMod_LoadSubmodels( cms, lumps );
	CMod_LoadVisibility( cms, lumps );
	CM_LoadEntityString( cms, lumps, LUMP_ENTITIES );

	// The patches are built by now and nothing later in the load reads the vertexes. Clearing
	// pointer and count leaves no stale array behind in the state.
	if( cms->verts )
		Mem_Free( cms->verts );
	cms->verts = nullptr;
	cms->numvertexes = 0;
}
