// The light grid of the older map families, which carry none: from every grid point the light of
// the lightmapped floor straight below, each distinct value stored once through a hash.
#include "ref_gl/world/r_bsp_old.h"

#include <cmath>
#include <vector>

namespace {

// Must stay a power of two: the bucket is picked by masking with this value less one.
constexpr int LIGHTHASH_BUCKETS = 8192;

// One distinct light value. Style slots past the last used one hold 255 and their colours are
// zero, so comparing whole style arrays also compares how many styles are in use.
struct lighthashelem_t {
	uint8_t styles[MAX_LIGHTMAPS];
	uint8_t colours[MAX_LIGHTMAPS][3];
	int next;  // -1 ends a chain
};

lighthashelem_t *loadmodel_lighthash;
int loadmodel_numlighthashelems;
// Index of the first element in each bucket, -1 for an empty one.
int *loadmodel_lighthash_table;
std::vector<int> loadmodel_lightrefs;  // the element of each cell while tracing

// Null checks and resets make this callable at any stage of the build. Assigning a new vector
// gives its memory back, which clear() need not do.
void Mod_FreeLightHash() {
	if( loadmodel_lighthash )
		Mem_Free( loadmodel_lighthash );
	if( loadmodel_lighthash_table )
		Mem_Free( loadmodel_lighthash_table );
	loadmodel_lighthash = nullptr;
	loadmodel_lighthash_table = nullptr;
	loadmodel_numlighthashelems = 0;
	loadmodel_lightrefs = std::vector<int>();
}

// Frees the tracing tables when Mod_BuildLightGrid leaves its scope, after the references have
// been turned into pointers.
struct LightHashGuard {
	~LightHashGuard() { Mod_FreeLightHash(); }
};

// The element of these styles and colours: found in its bucket or added at the chain's head.
int Mod_LightHashElement( const uint8_t *styles, uint8_t colours[][3], int numstyles ) {
	// Only the style count and the first colour are hashed. One style with colour 10, 20, 30 gives
	// 32 + 390 + 460 + 410 = 1292; larger sums wrap at 8192.
	const int bucket = ( numstyles * 32 + colours[0][2] * 13 + colours[0][1] * 23 + colours[0][0] * 41 ) &
		( LIGHTHASH_BUCKETS - 1 );
	for( int i = loadmodel_lighthash_table[bucket]; i >= 0; i = loadmodel_lighthash[i].next ) {
		const lighthashelem_t *e = &loadmodel_lighthash[i];
		// Equal style arrays imply equal style counts, so comparing the first numstyles colours is
		// enough.
		if( memcmp( e->styles, styles, MAX_LIGHTMAPS ) )
			continue;
		bool same = true;
		for( int j = 0; j < numstyles && same; j++ )
			same = !memcmp( e->colours[j], colours[j], 3 );
		if( same )
			return i;
	}
	// There is no capacity check here: the block holds count + 1 elements, one for the dark
	// element and at most one for the single trace of each cell.
	const int i = loadmodel_numlighthashelems++;
	lighthashelem_t *e = &loadmodel_lighthash[i];
	memcpy( e->styles, styles, MAX_LIGHTMAPS );
	memcpy( e->colours, colours, sizeof( e->colours ) );
	// The old head has to be saved in next before the table entry is replaced, or the rest of the
	// chain is lost.
	e->next = loadmodel_lighthash_table[bucket];
	loadmodel_lighthash_table[bucket] = i;
	return i;
}

// For types 0 to 2 the normal is exactly +1 on that axis, so the coordinate alone replaces the dot
// product.
float Mod_PlaneDistance( const plane_t *plane, const vec3_t p ) {
	return ( plane->type < 3 ? p[plane->type] : DotProduct( p, plane->normal ) ) - plane->dist;
}

// The light of the first lit face of the node under mid; -1 when none is hit.
int Mod_NodeFaceLight( int nodenum, const vec3_t mid ) {
	const nodefaceinfo_t *info = &loadmodel_nodefaceinfo[nodenum];
	for( int i = 0; i < info->numfaces; i++ ) {
		const bspface_t *face = &loadmodel_surfaces[info->firstface + i];
		const bsptexinfo_t *tex = face->texinfo;
		// Mod_OldLoadFaces gives these faces a 16384-unit rectangle and no styles; they would
		// often contain the point and end the search with an empty value.
		if( tex->flags & ( Q2SURF_SKY | Q2SURF_WARP ) )
			continue;
		const double sd = (double)DotProduct( mid, tex->vecs[0] ) + tex->vecs[0][3];
		const double td = (double)DotProduct( mid, tex->vecs[1] ) + tex->vecs[1][3];
		// Written as a negated comparison so that NaN is skipped too; what passes fits an int.
		if( !( fabs( sd ) < 1e9 ) || !( fabs( td ) < 1e9 ) )
			continue;
		const int s = (int)sd, t = (int)td;
		if( s < face->texturemins[0] || t < face->texturemins[1] )
			continue;
		const int ds = s - face->texturemins[0], dt = t - face->texturemins[1];
		if( ds > face->extents[0] || dt > face->extents[1] || !face->samples )
			continue;
		// Samples lie 16 units apart with both ends included. Extents 32 by 48 give w = 3 and h =
		// 4; ds = 20, dt = 35 pick sample 1 + 3 * 2 = 7, and for the second style byte (12 + 7) *
		// 3 = 57.
		const int w = face->extents[0] / 16 + 1, h = face->extents[1] / 16 + 1;
		const size_t sample = (size_t)( ds >> 4 ) + (size_t)w * ( dt >> 4 );
		uint8_t styles[MAX_LIGHTMAPS];
		uint8_t colours[MAX_LIGHTMAPS][3] = {};
		int n = 0;
		for( ; n < MAX_LIGHTMAPS && face->styles[n] != 255; n++ ) {
			styles[n] = face->styles[n];
			memcpy( colours[n], face->samples + ( (size_t)n * w * h + sample ) * 3, 3 );
		}
		for( int j = n; j < MAX_LIGHTMAPS; j++ )
			styles[j] = 255;
		return Mod_LightHashElement( styles, colours, n );
	}
	return -1;
}

// Walks the segment from start towards end: near half, then the faces on the dividing plane, then
// the far half, so the lit face nearest to start wins. A segment wholly on one side only descends,
// without recursion. On failure elem is untouched, while hit may hold the last crossing tried.
bool Mod_RecursiveLightPoint_r( const bspnode_t *node, const vec3_t start, const vec3_t end, vec3_t hit, int *elem ) {
	for( ;; ) {
		if( !node->plane )
			return false;
		const float front = Mod_PlaneDistance( node->plane, start ), back = Mod_PlaneDistance( node->plane, end );
		const int side = front < 0;
		if( ( back < 0 ) == side ) {
			node = node->children[side];
			continue;
		}
		vec3_t mid;
		// The ends lie on different sides here, so the divisor is not zero. With front 512 and
		// back -1536 the fraction is 0.25.
		const float frac = front / ( front - back );
		for( int k = 0; k < 3; k++ )
			mid[k] = start[k] + ( end[k] - start[k] ) * frac;
		if( Mod_RecursiveLightPoint_r( node->children[side], start, mid, hit, elem ) )
			return true;
		VectorCopy( mid, hit );
		// The face ranges are a separate array in node order, so the node's index finds its entry.
		const int e = Mod_NodeFaceLight( (int)( node - oldload_bmodel->nodes ), mid );
		if( e >= 0 ) {
			*elem = e;
			return true;
		}
		return Mod_RecursiveLightPoint_r( node->children[!side], mid, end, hit, elem );
	}
}

} // namespace

// Leaves are told from nodes by their null plane, which must be read before the cast. A point
// exactly on a plane goes to child 0.
int Mod_PointCluster( const vec3_t p ) {
	const bspnode_t *node = oldload_bmodel->nodes;
	while( node->plane )
		node = node->children[Mod_PlaneDistance( node->plane, p ) < 0 ? 1 : 0];
	return reinterpret_cast<const bspleaf_t *>( node )->cluster;
}

// Looks 2048 units straight down. A miss returns 0, the dark element.
int Mod_RecursiveLightPoint( const vec3_t p, vec3_t hit ) {
	vec3_t end = { p[0], p[1], p[2] - 2048 };
	VectorCopy( end, hit );
	int elem = 0;
	Mod_RecursiveLightPoint_r( oldload_bmodel->nodes, p, end, hit, &elem );
	return elem;
}

// Needs the element block and a bucket table already filled with -1. The dark element is not
// linked into any bucket, so lookups never return it.
void Mod_TraceLightGrid( void ) {
	brushmodel_t *b = oldload_bmodel;
	lighthashelem_t *dark = &loadmodel_lighthash[0];
	memset( dark, 0, sizeof( *dark ) );
	dark->styles[0] = 0;
	dark->styles[1] = dark->styles[2] = dark->styles[3] = 255;
	dark->next = -1;
	loadmodel_numlighthashelems = 1;

	// Cell references start at 0, the dark element; a cell filled from one above is skipped.
	const int count = b->numlightarrayelems;
	std::vector<bool> set( (size_t)count, false );
	std::vector<int> &refs = loadmodel_lightrefs;
	refs.assign( (size_t)count, 0 );
	for( int i = 0; i < count; i++ ) {
		if( set[i] )
			continue;
		// x runs fastest and z slowest. With bounds 10, 8, 4, cell 173 is x = 3, y = 17 % 8 = 1, z
		// = 173 / 80 = 2.
		const int x = i % b->gridBounds[0], y = ( i / b->gridBounds[0] ) % b->gridBounds[1], z = i / b->gridBounds[3];
		vec3_t p = { b->gridMins[0] + x * b->gridSize[0], b->gridMins[1] + y * b->gridSize[1],
			b->gridMins[2] + z * b->gridSize[2] };
		if( Mod_PointCluster( p ) < 0 ) {
			bool found = false;
			for( float d : { 9.0f, 18.0f } ) {
				// A point without a cluster is moved to a corner of a cube around it, 9 units out
				// first, then 18. The bits of k choose the signs: k = 5 means +x, -y, +z.
				for( int k = 0; k < 8 && !found; k++ ) {
					const vec3_t q = { p[0] + ( ( k & 1 ) ? d : -d ), p[1] + ( ( k & 2 ) ? d : -d ),
						p[2] + ( ( k & 4 ) ? d : -d ) };
					if( Mod_PointCluster( q ) >= 0 ) {
						VectorCopy( q, p );
						found = true;
					}
				}
				if( found )
					break;
			}
			if( !found )
				continue;
		}
		vec3_t hit;
		const int e = Mod_RecursiveLightPoint( p, hit );
		// The light applies down to the hit: a drop of 256 with a height of 128 gives 2, so this
		// cell and two below it, each gridBounds[3] entries earlier.
		const int below = (int)( (int)( p[2] - hit[2] ) / b->gridSize[2] );
		for( int n = 0, c = i; n <= below && c >= 0; n++, c -= b->gridBounds[3] ) {
			refs[c] = e;
			set[c] = true;
		}
	}
}

// Sizes the grid, traces it into hashed elements, then converts those into the model's own
// records. The faces, samples and node face ranges of the load must still be present.
void Mod_BuildLightGrid( const vec3_t size ) {
	brushmodel_t *b = oldload_bmodel;
	LightHashGuard guard;
	if( size[0] < 1 || size[1] < 1 || size[2] < 1 )
		VectorSet( b->gridSize, 64, 64, 128 );
	else
		VectorCopy( size, b->gridSize );

	const bspsubmodel_t *world = &b->submodels[0];
	// A box too large for the cell cap gets a coarser grid: the map still loads with light.
	for( ;; ) {
		int64_t cells = 1;
		for( int j = 0; j < 3; j++ ) {
			// Takes back the one unit by which Mod_OldLoadSubmodels widened the box.
			const float lo = world->mins[j] + 1, hi = world->maxs[j] - 1;
			// Points sit on multiples of the spacing inside the box. From -100 to 500 at 64 they
			// run from -64 to 448, which is 8 steps and 9 points.
			const double mins = b->gridSize[j] * ceil( lo / b->gridSize[j] );
			const double top = b->gridSize[j] * floor( hi / b->gridSize[j] );
			const double n = ( top - mins ) / b->gridSize[j];
			const bool sane = std::isfinite( mins ) && std::isfinite( n );
			b->gridMins[j] = sane ? (float)mins : 0;
			// The limit keeps the conversion to int in range; a box narrower than one step still
			// gets one point.
			b->gridBounds[j] = ( sane && n > 0 ? (int)std::min( n, 1e7 ) : 0 ) + 1;
			cells *= b->gridBounds[j];
		}
		if( cells <= MAX_OLD_LIGHTGRID_CELLS )
			break;
		VectorScale( b->gridSize, 2, b->gridSize );
	}
	b->gridBounds[3] = b->gridBounds[0] * b->gridBounds[1];
	const int count = b->gridBounds[3] * b->gridBounds[2];

	b->lightarray = static_cast<lightgridelem_t **>( Mod_Malloc( oldload_model, count * sizeof( lightgridelem_t * ) ) );
	memset( b->lightarray, 0, count * sizeof( lightgridelem_t * ) );
	b->numlightarrayelems = count;
	loadmodel_lighthash = static_cast<lighthashelem_t *>( Mod_Malloc( oldload_model, ( count + 1 ) * sizeof( lighthashelem_t ) ) );
	loadmodel_lighthash_table = static_cast<int *>( Mod_Malloc( oldload_model, LIGHTHASH_BUCKETS * sizeof( int ) ) );
	for( int i = 0; i < LIGHTHASH_BUCKETS; i++ )
		loadmodel_lighthash_table[i] = -1;
	loadmodel_numlighthashelems = 0;
	Mod_TraceLightGrid();

	// The number of distinct values is known only after tracing, so the final array is allocated
	// here and the cells point into it last.
	const int numelems = loadmodel_numlighthashelems;
	b->lightgrid = static_cast<lightgridelem_t *>( Mod_Malloc( oldload_model, numelems * sizeof( lightgridelem_t ) ) );
	b->numlightgridelems = numelems;
	vec3_t up = { 0, 0, 1 };
	for( int i = 0; i < numelems; i++ ) {
		const lighthashelem_t *in = &loadmodel_lighthash[i];
		lightgridelem_t *out = &b->lightgrid[i];
		memset( out, 0, sizeof( *out ) );
		memcpy( out->styles, in->styles, MAX_LIGHTMAPS );
		for( int j = 0; j < MAX_LIGHTMAPS; j++ )
			for( int k = 0; k < 3; k++ ) {
				out->ambient[j][k] = in->colours[j][k];
				// No direction is known from a lightmap, so the directed part is a fifth of the
				// colour, 40 for 200, and comes from straight up.
				out->diffuse[j][k] = (uint8_t)( in->colours[j][k] / 5 );
			}
		NormToLatLong( up, out->direction );
	}
	for( int i = 0; i < count; i++ )
		b->lightarray[i] = &b->lightgrid[loadmodel_lightrefs[i]];
}
