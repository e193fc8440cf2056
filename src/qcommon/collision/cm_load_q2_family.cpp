// Loader of the "IBSP" 38 map family for collision: its contents and surface flags are turned
// into the system's bits, its visibility rows are expanded, and its inline models collect their
// brushes from the leaves under their head nodes. Every index from the file is checked.
#include <vector>

#include "qcommon/collision/cm_local.h"

namespace {

constexpr int HEADER_LUMPS = 19;

enum : int {
	LUMP_ENTITIES = 0, LUMP_PLANES = 1, LUMP_VISIBILITY = 3, LUMP_NODES = 4, LUMP_TEXINFO = 5, LUMP_LEAFS = 8,
	LUMP_LEAFBRUSHES = 10, LUMP_MODELS = 13, LUMP_BRUSHES = 14, LUMP_BRUSHSIDES = 15,
};

const int readLumps[] = { LUMP_ENTITIES, LUMP_PLANES, LUMP_VISIBILITY, LUMP_NODES, LUMP_TEXINFO, LUMP_LEAFS, LUMP_LEAFBRUSHES, LUMP_MODELS, LUMP_BRUSHES, LUMP_BRUSHSIDES, -1 };

// The file's own numbering of contents bits and surface flags.
enum : int {
	FILE_CONTENTS_SOLID = 0x1, FILE_CONTENTS_WINDOW = 0x2, FILE_CONTENTS_LAVA = 0x8, FILE_CONTENTS_SLIME = 0x10,
	FILE_CONTENTS_WATER = 0x20, FILE_CONTENTS_AREAPORTAL = 0x8000, FILE_CONTENTS_PLAYERCLIP = 0x10000,
	FILE_CONTENTS_MONSTERCLIP = 0x20000, FILE_CONTENTS_ORIGIN = 0x1000000, FILE_CONTENTS_TRANSLUCENT = 0x10000000,
	FILE_CONTENTS_LADDER = 0x20000000,
	FILE_SURF_SLICK = 0x2, FILE_SURF_SKY = 0x4, FILE_SURF_WARP = 0x8, FILE_SURF_NODRAW = 0x80,
};

struct ContentsRule {
	int fileBit, bits;
};
// File bits without a rule are dropped. The ladder bit has none because it becomes a surface flag
// in CMod_SurfaceFlags, and a window turns into two bits, solid and translucent.
constexpr ContentsRule contentsRules[] = {
	{ FILE_CONTENTS_SOLID, CONTENTS_SOLID },
	{ FILE_CONTENTS_WINDOW, CONTENTS_SOLID | CONTENTS_TRANSLUCENT },
	{ FILE_CONTENTS_LAVA, CONTENTS_LAVA },
	{ FILE_CONTENTS_SLIME, CONTENTS_SLIME },
	{ FILE_CONTENTS_WATER, CONTENTS_WATER },
	{ FILE_CONTENTS_AREAPORTAL, CONTENTS_AREAPORTAL },
	{ FILE_CONTENTS_PLAYERCLIP, CONTENTS_PLAYERCLIP },
	{ FILE_CONTENTS_MONSTERCLIP, CONTENTS_MONSTERCLIP },
	{ FILE_CONTENTS_ORIGIN, CONTENTS_ORIGIN },
	{ FILE_CONTENTS_TRANSLUCENT, CONTENTS_TRANSLUCENT },
};

// Rules add up, so file contents 0x21 give both solid and water.
int CMod_SurfaceContents( int fileContents ) {
	int bits = 0;
	for( const ContentsRule &rule : contentsRules ) {
		if( fileContents & rule.fileBit )
			bits |= rule.bits;
	}
	return bits;
}

// Merges flags from two sources that are never at hand together: CMod_LoadTexinfo passes surface
// flags with contents 0, and CM_BrushFileContents passes contents with surface flags 0.
int CMod_SurfaceFlags( int fileFlags, int fileContents ) {
	int flags = 0;
	if( fileFlags & FILE_SURF_SKY )
		flags |= SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS | SURF_NODLIGHT;
	if( fileFlags & FILE_SURF_WARP )
		flags |= SURF_NOMARKS;
	// Sky wins over nodraw: file flags 0x84 give the sky bits without SURF_NODRAW.
	if( ( fileFlags & FILE_SURF_NODRAW ) && !( fileFlags & FILE_SURF_SKY ) )
		flags |= SURF_NODRAW;
	if( fileFlags & FILE_SURF_SLICK )
		flags |= SURF_SLICK;
	if( fileContents & FILE_CONTENTS_LADDER )
		flags |= SURF_LADDER;
	return flags;
}

void CMod_LoadTexinfo( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_TEXINFO, 76, "CMod_LoadTexinfo", "Map with no textures" );
	// The name starts at byte 40 of each 76-byte record and has up to 32 bytes. Starting the
	// pointer there and stepping by 76 keeps the last name inside the lump, since 40 + 32 = 72.
	CM_AllocShaderrefs( cms, r.count, r.data + 40, 76, 32 );
	for( int i = 0; i < r.count; i++ ) {
		// Contents belong to the brushes in this family, so the shader reference carries none.
		cms->shaderrefs[i].contents = 0;
		cms->shaderrefs[i].flags = CMod_SurfaceFlags( CM_ReadInt( r.data + i * 76, 32 ), 0 );
	}
}

void CMod_LoadBrushSides( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_BRUSHSIDES, 4, "CMod_LoadBrushSides", "Map with no brushsides" );
	cms->brushsides = CM_AllocArray<cbrushside_t>( cms, r.count );
	cms->numbrushsides = r.count;
	for( int i = 0; i < r.count; i++ ) {
		// The plane number is unsigned, so 40000 is a valid number if the map has that many
		// planes; the texinfo after it is signed.
		const uint16_t planenum = CM_ReadUShort( r.data + i * 4, 0 );
		const int16_t texinfo = CM_ReadShort( r.data + i * 4, 2 );
		cms->brushsides[i].plane = CM_PlaneOf( cms, LUMP_BRUSHSIDES, "CMod_LoadBrushSides", planenum );
		if( texinfo >= cms->numshaderrefs )
			CM_LumpError( cms, LUMP_BRUSHSIDES, "Bad brushside texinfo" );
		// A negative texinfo means the side has no texture, and it gets no flags instead of an
		// error.
		cms->brushsides[i].surfFlags = texinfo < 0 ? 0 : cms->shaderrefs[texinfo].flags;
	}
}

// The file's contents bits, and the ladder flag they may carry for every side.
void CM_BrushFileContents( cmodel_state_t *, int, int32_t contents, cbrush_t *brush ) {
	// Called by CM_LoadBrushes once the brush has its sides. The ladder flag is merged into them,
	// so the side flags from CMod_LoadBrushSides must already be there and are kept.
	brush->contents = CMod_SurfaceContents( contents );
	for( int j = 0; j < brush->numsides; j++ )
		brush->brushsides[j].surfFlags |= CMod_SurfaceFlags( 0, contents );
}

void CMod_LoadLeafs( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_LEAFS, 28, "CMod_LoadLeafs", "Map with no leafs" );
	cms->leafs = CM_AllocArray<cleaf_t>( cms, r.count );
	cms->numleafs = r.count;
	cms->numareas = 0;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 28;
		cleaf_t *out = &cms->leafs[i];
		const int16_t cluster = CM_ReadShort( in, 4 ), area = CM_ReadShort( in, 6 );
		const uint16_t firstbrush = CM_ReadUShort( in, 24 ), numbrushes = CM_ReadUShort( in, 26 );
		// Only the lower bound is tested here; CMod_LoadVisibility compares the clusters with the
		// lump's count when there is one.
		if( cluster < -1 )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad cluster %i in leaf %i", cluster, i );
		// The file counts areas from 1, so CM_MAX_AREAS itself is allowed: 1024 is stored as 1023.
		if( area > CM_MAX_AREAS )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad area %i in leaf %i", area, i );
		if( !CM_RangeValid( firstbrush, numbrushes, cms->nummarkbrushes ) )
			CM_LumpError( cms, LUMP_LEAFS, "CMod_LoadLeafs: bad leaf brush range in leaf %i", i );
		out->contents = CMod_SurfaceContents( CM_ReadInt( in, 0 ) );
		out->cluster = cluster;
		// Areas count from 1 in the file; 0 is none.
		out->area = area < 1 ? -1 : area - 1;
		out->markbrushes = cms->markbrushes + firstbrush;
		out->nummarkbrushes = numbrushes;
		// The file's number is already one above the stored one, so the highest file number is the
		// area count: file area 3 is stored as 2 and makes numareas 3.
		if( area > cms->numareas )
			cms->numareas = area;
	}
}


// The walk of CMod_SubmodelBrushes stamps brushes with its own counter.
unsigned cmap_checkcount;

void CM_CollectBrushes_r( cmodel_state_t *cms, int num, cbrush_t **list, int *count ) {
	// Recurses into the first child and loops on the second, so only first children add to the
	// stack. The loop ends with a negative number, where -1 is leaf 0 and -2 is leaf 1. It relies
	// on the tree check having ruled out cycles.
	while( num >= 0 ) {
		CM_CollectBrushes_r( cms, cms->nodes[num].children[0], list, count );
		num = cms->nodes[num].children[1];
	}
	const cleaf_t *leaf = &cms->leafs[-1 - num];
	for( int i = 0; i < leaf->nummarkbrushes; i++ ) {
		cbrush_t *brush = leaf->markbrushes[i];
		// A brush may be listed in several leaves; the stamp makes it count once per walk.
		if( brush->checkcount == cmap_checkcount )
			continue;
		brush->checkcount = cmap_checkcount;
		// Without a list the walk only counts, which lets the caller size the array first.
		if( list )
			list[*count] = brush;
		( *count )++;
	}
}

// Models of this family name no brushes, so they are gathered from the leaves under each head.
// Nodes, leaves and mark brushes must be complete by now.
void CMod_LoadSubmodels( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_MODELS, 48, "CMod_LoadSubmodels", "Map with no models" );
	std::vector<int32_t> heads( (size_t)r.count );
	for( int i = 0; i < r.count; i++ ) {
		heads[i] = CM_ReadInt( r.data + i * 48, 36 );
		// A head may also be a leaf, in which case the model is that single leaf: -1 stands for
		// leaf 0.
		const bool valid = heads[i] >= 0 ? heads[i] < cms->numnodes : CM_LeafChildValid( cms, heads[i] );
		if( !valid )
			CM_LumpError( cms, LUMP_MODELS, "CMod_LoadSubmodels: bad head node %i in model %i", heads[i], i );
	}
	// Every node below one model's head exactly once, so that the walks below end.
	CM_CheckNodeTrees( cms, LUMP_NODES, heads.data(), r.count );

	cms->cmodels = CM_AllocArray<cmodel_t>( cms, r.count );
	cms->numcmodels = r.count;
	for( int i = 0; i < r.count; i++ ) {
		const uint8_t *in = r.data + i * 48;
		cmodel_t *out = &cms->cmodels[i];
		CM_ReadModelBounds( in, out );
		// Two walks per model, the first to count and the second to fill. Each call takes a new
		// stamp, so both meet the same brushes and the count matches the array.
		out->numbrushes = CMod_SubmodelBrushes( cms, heads[i], nullptr );
		if( out->numbrushes ) {
			out->brushes = CM_AllocArray<cbrush_t *>( cms, out->numbrushes );
			CMod_SubmodelBrushes( cms, heads[i], out->brushes );
		}
		out->builtin = 0;
	}
}

void CMod_LoadVisibility( cmodel_state_t *cms, const cm_lump_t *lumps ) {
	const cm_lumprecords_t r = CM_GetLump( cms, lumps, LUMP_VISIBILITY, 1, "CMod_LoadVisibility", nullptr );
	if( !r.count )
		return;
	// A lump too short for the count yields -1, which the next test refuses.
	const int32_t numclusters = r.count >= 4 ? CM_ReadInt( r.data, 0 ) : -1;
	// Each cluster has a pair of ints after the count, so 10 clusters need at least 84 bytes. The
	// cap limits the expanded block, which grows with the square of the count.
	if( numclusters < 0 || numclusters > CM_MAX_VIS_CLUSTERS || 4 + 8 * (int64_t)numclusters > r.count )
		CM_LumpError( cms, LUMP_VISIBILITY, "CMod_LoadVisibility: bad cluster count %i", numclusters );
	CM_CheckLeafClusters( cms, LUMP_LEAFS, numclusters );
	CM_AllocCompressedVis( cms, numclusters );
	// Row i is expanded from the first offset of cluster i's pair; the second is skipped.
	for( int i = 0; i < numclusters; i++ )
		CM_DecompressVisRow( cms, LUMP_VISIBILITY, r, CM_ReadInt( r.data, 4 + 8 * (size_t)i ), i );
}

} // namespace

const cm_headerlayout_t cm_q2HeaderLayout = { "CM_LoadQ2BrushModel", 8, HEADER_LUMPS, readLumps };

// Returns how many different brushes lie under headnode, which may be negative for a leaf. A
// non-null list must have room for all of them, so callers get the count with a null list first.
int CMod_SubmodelBrushes( cmodel_state_t *cms, int headnode, cbrush_t **list ) {
	// When the counter wraps to 0 it moves on to 1; with stamp 0 the walk would take untouched
	// brushes for ones already collected.
	if( !++cmap_checkcount )
		cmap_checkcount = 1;  // 0 is the stamp brushes are left with
	int count = 0;
	CM_CollectBrushes_r( cms, headnode, list, &count );
	// The stamps are taken off again through the list. A counting call has no list and leaves them
	// on, which does not hide brushes from the next call because that one uses another stamp.
	if( list ) {
		for( int i = 0; i < count; i++ )
			list[i]->checkcount = 0;
	}
	return count;
}

void CM_LoadQ2BrushModel( cmodel_state_t *cms, void *, void *buffer, const bspformat_t *format ) {
	cm_lump_t lumps[HEADER_LUMPS];
	CM_ReadLumpTable( cms, buffer, format, cm_q2HeaderLayout, lumps );

	// Texinfo and planes come before the sides, sides before brushes, and brushes before mark
	// brushes and leaves. The models walk nodes and leaves, so they come after both.
	CMod_LoadTexinfo( cms, lumps );
	CM_LoadPlanes( cms, lumps, LUMP_PLANES, 20 );
	CMod_LoadBrushSides( cms, lumps );
	CM_LoadBrushes( cms, lumps, LUMP_BRUSHES, CM_BrushFileContents );
	// Brush numbers take 2 bytes here and are read as unsigned.
	CM_LoadMarkBrushes( cms, lumps, LUMP_LEAFBRUSHES, 2 );
	CMod_LoadLeafs( cms, lumps );
	// Children are 4 bytes but bounds 2: 4 + 8 = 12 for the mins and 12 + 6 = 18 for the maxs. The
	// last 4 bytes of the 28 are not read.
	CM_LoadNodes( cms, lumps, LUMP_NODES, { 28, 4, 12, 18, 2 } );
	CMod_LoadSubmodels( cms, lumps );
	CMod_LoadVisibility( cms, lumps );
	CM_LoadEntityString( cms, lumps, LUMP_ENTITIES );
}
