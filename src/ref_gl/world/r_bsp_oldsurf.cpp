// Faces of the two older map families as surfaces: lightmaps placed into 256 x 256 blocks, one
// triangle fan per plain face, warping liquid cut into small polygons, and the light style
// combination of each surface.
#include "ref_gl/world/r_bsp_old.h"

#include <cmath>
#include <vector>

namespace {

// Three bytes per sample, so a block of 256 x 256 takes 196608 bytes.
constexpr size_t LM_BLOCK_BYTES = (size_t)LM_BLOCK_SIZE * LM_BLOCK_SIZE * 3;

// columns[x] is the first free row of column x in the current block. blocks holds the pixels of
// all blocks back to back, block n starting at n * LM_BLOCK_BYTES.
struct lmstate_t {
	std::vector<int> columns;
	int currentBlock = 0;
	std::vector<uint8_t> blocks;
} lms;

int mod_warpverts;  // vertices the current warp face has produced so far
int mod_warpdepth;  // cuts above the polygon being cut
// Real liquid faces need a few cuts per axis; coordinates beyond float precision could be cut
// for ever without getting smaller.
constexpr int MAX_WARP_DEPTH = 64;

} // namespace

// Starts with one black block of index 0, so the first lightmap can be placed at once. It has to
// run before LM_AllocBlock, which indexes columns without looking at its size.
void LM_Init( void ) {
	lms.columns.assign( LM_BLOCK_SIZE, 0 );
	lms.currentBlock = 0;
	lms.blocks.assign( LM_BLOCK_BYTES, 0 );
}

const int *LM_Columns( void ) {
	return lms.columns.data();
}

int LM_CurrentBlock( void ) {
	return lms.currentBlock;
}

// Finds the lowest place for a w x h rectangle. At each x the rectangle would rest on the highest
// column below it; the smallest such height wins, and the leftmost one among equals. With columns
// 0 to 9 at height 5 and the others at 0, a 4 x 3 request gives s = 10, t = 0 and raises columns
// 10 to 13 to 3.
bool LM_AllocBlock( int w, int h, int *s, int *t ) {
	int best = LM_BLOCK_SIZE;
	for( int x = 0; x < LM_BLOCK_SIZE - w; x++ ) {
		int height = 0, j;
		for( j = 0; j < w; j++ ) {
			// A column at or above the best height so far can not lead to a better place, so this
			// x is given up and j stays below w.
			if( lms.columns[x + j] >= best )
				break;
			height = std::max( height, lms.columns[x + j] );
		}
		if( j == w ) {
			*s = x;
			*t = best = height;
		}
	}
	// If no place was found, best is still LM_BLOCK_SIZE and any height fails here. On false, *s
	// and *t may be unset or hold a place that is too low on space, so callers must not use them.
	if( w < 1 || h < 1 || best + h > LM_BLOCK_SIZE )
		return false;
	for( int i = 0; i < w; i++ )
		lms.columns[*s + i] = best + h;
	return true;
}

// Moves on to a new black block appended to the storage. The resize can move all blocks, so a
// pointer into them must be taken afresh afterwards. The columns still describe the old block
// until LM_InitBlock clears them.
void LM_UploadBlock( void ) {
	lms.currentBlock++;
	lms.blocks.resize( ( (size_t)lms.currentBlock + 1 ) * LM_BLOCK_BYTES, 0 );
}

void LM_InitBlock( void ) {
	std::fill( lms.columns.begin(), lms.columns.end(), 0 );
}

// Assigning new vectors gives the memory back, which clear() would not promise to do.
void LM_Free( void ) {
	lms.columns = std::vector<int>();
	lms.blocks = std::vector<uint8_t>();
}

// Ends the placement. Advancing once more turns the index of the last block into the number of
// blocks: last index 2 gives a count of 3. The rectangles are allocated with the model, since
// Mod_OldApplySuperStyles looks them up by block number after the pixels here are gone.
void LM_Stop( void ) {
	LM_UploadBlock();
	const int count = lms.currentBlock;
	loadmodel_lightmapRects = static_cast<lightmaprect_t *>( Mod_Malloc( oldload_model, count * sizeof( lightmaprect_t ) ) );
	loadmodel_numlightmapRects = count;
	R_BuildLightmaps( oldload_model, count, LM_BLOCK_SIZE, LM_BLOCK_SIZE, lms.blocks.data(), loadmodel_lightmapRects );
	LM_Free();
}

// Projects the vertices onto both texture axes and widens the range to multiples of 16, the
// distance between two light samples. For s from 5 to 70, bmin is 0 and bmax is 5, so texturemins
// is 0, extents is 80 and the lightmap is 80 / 16 + 1 = 6 samples wide.
void Mod_CalcSurfaceExtents( bspface_t *face ) {
	double mins[2] = { 999999, 999999 }, maxs[2] = { -99999, -99999 };
	bool numbers[2] = { true, true };   // a projection that is no number passes min and max unseen
	const bsptexinfo_t *tex = face->texinfo;
	for( int i = 0; i < face->numedges; i++ ) {
		const float *v = loadmodel_vertexes[Mod_SurfEdgeVertex( face->firstedge + i )];
		for( int j = 0; j < 2; j++ ) {
			// Summed in double, because a small error next to a multiple of 16 would shift floor
			// or ceil by a whole sample and change the size of the lightmap.
			const double val = (double)v[0] * tex->vecs[j][0] + (double)v[1] * tex->vecs[j][1] +
				(double)v[2] * tex->vecs[j][2] + tex->vecs[j][3];
			numbers[j] = numbers[j] && std::isfinite( val );
			mins[j] = std::min( mins[j], val );
			maxs[j] = std::max( maxs[j], val );
		}
	}
	for( int j = 0; j < 2; j++ ) {
		// A face without vertices or with projections beyond any sane map gets extents that no
		// lightmap block can hold; the placement then refuses the map.
		if( !numbers[j] || !std::isfinite( mins[j] ) || !std::isfinite( maxs[j] ) || maxs[j] < mins[j] ||
			mins[j] < -1e6 || maxs[j] > 1e6 ) {
			face->texturemins[j] = 0;
			// This makes 1048576 / 16 + 1 = 65537 samples, so for a face with a light style both
			// tries in Mod_CreateSurfaceLightmaps fail.
			face->extents[j] = 1 << 20;
			continue;
		}
		// Rounding goes outward on the negative side too: a minimum of -5 gives bmin = -1 and
		// texturemins = -16, where a plain cast would give 0 and leave the vertex outside the
		// lightmap.
		const int bmin = (int)floor( mins[j] / 16 ), bmax = (int)ceil( maxs[j] / 16 );
		face->texturemins[j] = bmin * 16;
		face->extents[j] = ( bmax - bmin ) * 16;
	}
}

// Copies the lightmap of one style slot into a block. The maps of a face follow one another in
// samples, so slot 2 of a 6 x 4 map starts at byte 2 * 6 * 4 * 3 = 144. The source rows are
// tightly packed, while pitch is the byte length of a whole block row. Without samples the
// rectangle is made black.
void Mod_BuildLightMap( const bspface_t *face, int slot, uint8_t *dest, int pitch ) {
	const int w = face->extents[0] / 16 + 1, h = face->extents[1] / 16 + 1;
	const size_t rowBytes = (size_t)w * 3;
	const uint8_t *src = face->samples ? face->samples + (size_t)slot * w * h * 3 : nullptr;
	for( int y = 0; y < h; y++, dest += pitch ) {
		if( src )
			memcpy( dest, src + (size_t)y * rowBytes, rowBytes );
		else
			memset( dest, 0, rowBytes );
	}
}

// Places one lightmap for each style up to the first 255, using the extents set by
// Mod_CalcSurfaceExtents. The maps of one face may end up in different blocks, so the block index
// is kept per slot.
void Mod_CreateSurfaceLightmaps( bspface_t *face ) {
	const int w = face->extents[0] / 16 + 1, h = face->extents[1] / 16 + 1;
	for( int i = 0; i < MAX_LIGHTMAPS && face->styles[i] != 255; i++ ) {
		int s, t;
		if( !LM_AllocBlock( w, h, &s, &t ) ) {
			// Both calls are needed before the second try: the first provides the new block, the
			// second clears the columns that still describe the full one.
			LM_UploadBlock();
			LM_InitBlock();
			// One downloaded map must not end the program: a lightmap too large for an empty
			// block refuses the map.
			if( !LM_AllocBlock( w, h, &s, &t ) )
				Com_Error( ERR_DROP, "Consecutive calls to LM_AllocBlock(%d,%d) failed", w, h );
		}
		// Block index and position are kept in samples. Mod_BuildMeshForSurface turns the position
		// into coordinates, and Mod_OldApplySuperStyles uses the index to find the rectangle.
		face->lightmaps[i] = lms.currentBlock;
		face->lightS[i] = s;
		face->lightT[i] = t;
		// Computed only after the placement, as a new block may have moved the storage. For s = 10
		// and t = 2 the offset inside the block is (2 * 256 + 10) * 3 = 1566 bytes.
		uint8_t *dest = lms.blocks.data() + (size_t)lms.currentBlock * LM_BLOCK_BYTES +
			( (size_t)t * LM_BLOCK_SIZE + s ) * 3;
		Mod_BuildLightMap( face, i, dest, LM_BLOCK_SIZE * 3 );
	}
}

// Translates the map's surface flags into the renderer's. Sky wins over no-draw: a face with both
// flags is not marked SURF_NODRAW.
int Mod_SurfaceFlags( int flags ) {
	int out = 0;
	if( flags & Q2SURF_SKY )
		out |= SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS | SURF_NODLIGHT;
	if( flags & Q2SURF_WARP )
		out |= SURF_NOMARKS;
	if( ( flags & Q2SURF_NODRAW ) && !( flags & Q2SURF_SKY ) )
		out |= SURF_NODRAW;
	return out;
}

// Searches the passes from the last to the first and takes the first one whose slot 0 holds an
// image. A null shader starts the loop at -1 and so falls through to r_notexture.
image_t *Mod_GetBaseImage( const bsptexinfo_t *texinfo ) {
	const shader_t *shader = texinfo->shader;
	for( int i = shader ? shader->numpasses - 1 : -1; i >= 0; i-- )
		if( shader->passes[i].images[0] )
			return shader->passes[i].images[0];
	return r_notexture;
}

// Makes sure the texture size is known, because the mesh builders divide by it. After true,
// neither side is zero. False means there is neither a complete size nor a shader. The size is
// kept in the texinfo, so further faces sharing it return at the first test.
bool Mod_GetWALInfo( bsptexinfo_t *texinfo ) {
	if( texinfo->width && texinfo->height )
		return true;
	if( !texinfo->shader )
		return false;
	const image_t *image = Mod_GetBaseImage( texinfo );
	// The texture axes are scaled for the size in the .wal file. An image from another source can
	// have a different resolution, so the file's header is asked first and the image's own size
	// serves only as a fallback.
	if( image && !( image->flags & IT_WAL ) ) {
		char name[MAX_QPATH + 8];
		Q_snprintfz( name, sizeof( name ), "%s.wal", texinfo->name );
		int file = 0;
		const int length = FS_FOpenFile( name, &file, FS_READ );
		if( file > 0 && length > 100 ) {
			uint8_t header[40];
			if( FS_Read( header, sizeof( header ), file ) == (int)sizeof( header ) ) {
				// Sizes the file can not have are not taken.
				const int w = Mod_Int( header + 32 ), h = Mod_Int( header + 36 );
				if( w > 0 && h > 0 ) {
					texinfo->width = w;
					texinfo->height = h;
				}
			}
		}
		if( file > 0 )
			FS_FCloseFile( file );
	}
	// Reached with no size when the header was not read or not accepted. The value 1 keeps the
	// later divisions from dividing by zero.
	if( !texinfo->width || !texinfo->height ) {
		texinfo->width = image && image->width > 0 ? image->width : 1;
		texinfo->height = image && image->height > 0 ? image->height : 1;
	}
	return true;
}

namespace {

// Stops at the first 255 as Mod_CreateSurfaceLightmaps does, so the mesh has one coordinate array
// for each lightmap placed.
int Mod_StyleCount( const bspface_t *face ) {
	int n = 0;
	while( n < MAX_LIGHTMAPS && face->styles[n] != 255 )
		n++;
	return n;
}

// Hands out the next count elements and moves the cursor past them. There is no bounds check; the
// size computed by the caller has to cover each carve.
template<typename T> T *Mod_Carve( uint8_t *&p, size_t count ) {
	T *out = reinterpret_cast<T *>( p );
	p += count * sizeof( T );
	return out;
}

// One allocation: the header, positions, normals, texture coordinates, then `sets` lightmap
// coordinate arrays and colour arrays, then the elements.
mesh_t *Mod_AllocOldMesh( int numVerts, int numElems, int sets ) {
	// Each term belongs to a carve below: two vec4_t and one vec2_t per vertex, one vec2_t and one
	// byte_vec4_t per vertex and set, then the elements. A new array needs both a term and a
	// carve.
	const size_t size = sizeof( mesh_t ) + (size_t)numVerts * ( 2 * sizeof( vec4_t ) + sizeof( vec2_t ) ) +
		(size_t)sets * numVerts * ( sizeof( vec2_t ) + sizeof( byte_vec4_t ) ) + (size_t)numElems * sizeof( elem_t );
	uint8_t *p = static_cast<uint8_t *>( Mod_Malloc( oldload_model, size ) );
	// Zeroing also leaves the lmstArray and colorsArray pointers beyond sets null, which
	// Mod_OldApplySuperStyles relies on when it tests them.
	memset( p, 0, size );
	mesh_t *mesh = Mod_Carve<mesh_t>( p, 1 );
	mesh->numVerts = (uint16_t)numVerts;
	mesh->numElems = (uint16_t)numElems;
	mesh->xyzArray = Mod_Carve<vec4_t>( p, numVerts );
	mesh->normalsArray = Mod_Carve<vec4_t>( p, numVerts );
	mesh->stArray = Mod_Carve<vec2_t>( p, numVerts );
	for( int j = 0; j < sets; j++ )
		mesh->lmstArray[j] = Mod_Carve<vec2_t>( p, numVerts );
	for( int j = 0; j < sets; j++ )
		mesh->colorsArray[j] = Mod_Carve<byte_vec4_t>( p, numVerts );
	mesh->elems = Mod_Carve<elem_t>( p, numElems );
	return mesh;
}

} // namespace

// Builds one vertex per edge and a fan of n - 2 triangles, or returns null below three edges. The
// lightmaps must have been placed and Mod_GetWALInfo must have filled in the texture size before.
mesh_t *Mod_BuildMeshForSurface( const bspface_t *face ) {
	const int n = face->numedges;
	if( n < 3 )
		return nullptr;
	const int k = Mod_StyleCount( face );
	mesh_t *mesh = Mod_AllocOldMesh( n, ( n - 2 ) * 3, k );
	for( int j = 0; r_fullbright->integer && j < k; j++ )
		memset( mesh->colorsArray[j], 255, (size_t)n * sizeof( byte_vec4_t ) );

	const bsptexinfo_t *tex = face->texinfo;
	const int lw = face->extents[0] / 16 + 1, lh = face->extents[1] / 16 + 1;
	// An intensity of 0 counts as 1. With one overbright bit and no intensity the factor is 2 /
	// 255, so a sample of 255 stands for 2.0.
	const float scale = ldexpf( 1.0f, std::min( mapConfig.overbrightBits, 30 ) ) *
		( mapConfig.lightingIntensity ? mapConfig.lightingIntensity : 1.0f ) / 255.0f;
	for( int i = 0; i < n; i++ ) {
		const float *v = loadmodel_vertexes[Mod_SurfEdgeVertex( face->firstedge + i )];
		VectorCopy( v, mesh->xyzArray[i] );
		mesh->xyzArray[i][3] = 0;
		VectorCopy( face->plane->normal, mesh->normalsArray[i] );
		// Positions in texture units, offset included. Divided by the texture size they become
		// texture coordinates; undivided they locate the vertex in the lightmap.
		const float s = DotProduct( v, tex->vecs[0] ) + tex->vecs[0][3];
		const float t = DotProduct( v, tex->vecs[1] ) + tex->vecs[1][3];
		mesh->stArray[i][0] = s / tex->width;
		mesh->stArray[i][1] = t / tex->height;
		// The coordinates address the face's own lightmap also when it is black (no samples):
		// left at the block's corner they would show another face's light.
		for( int j = 0; j < k; j++ ) {
			if( face->lightmaps[j] < 0 )
				continue;
			// A sample covers 16 units, so a block of 256 samples spans 4096, and the 8 aims at
			// the middle of a sample. A vertex 32 units past texturemins with lightS = 10 gives
			// (32 + 160 + 8) / 4096, which is 12.5 / 256, the centre of column 12.
			mesh->lmstArray[j][i][0] = ( ( s - face->texturemins[0] ) + face->lightS[j] * 16 + 8 ) / 4096.0f;
			mesh->lmstArray[j][i][1] = ( ( t - face->texturemins[1] ) + face->lightT[j] * 16 + 8 ) / 4096.0f;
		}
		if( !face->samples || r_fullbright->integer )
			continue;
		// The shift divides by 16 to find the sample at or before the vertex: 40 units past the
		// minimum is sample 2. The clamp keeps the index inside the map when rounding puts a
		// vertex just outside it.
		const int ls = R_Bound( 0, ( (int)s - face->texturemins[0] ) >> 4, lw - 1 );
		const int lt = R_Bound( 0, ( (int)t - face->texturemins[1] ) >> 4, lh - 1 );
		for( int j = 0; j < k; j++ ) {
			// Same layout as in Mod_BuildLightMap: whole maps by style, then rows, then three
			// bytes per sample.
			const uint8_t *sample = face->samples + ( (size_t)j * lw * lh + (size_t)lt * lw + ls ) * 3;
			R_ScaleLightColour( sample, scale, mesh->colorsArray[j][i] );
			mesh->colorsArray[j][i][3] = 255;
		}
	}
	// Five vertices give the triangles 0 1 2, 0 2 3 and 0 3 4. A fan like this covers the face
	// only if its vertices go round a convex outline.
	for( int i = 2; i < n; i++ ) {
		elem_t *e = mesh->elems + ( i - 2 ) * 3;
		e[0] = 0;
		e[1] = (elem_t)( i - 1 );
		e[2] = (elem_t)i;
	}
	return mesh;
}

void Mod_BoundPoly( int numverts, const vec3_t *verts, vec3_t mins, vec3_t maxs ) {
	ClearBounds( mins, maxs );
	for( int i = 0; i < numverts; i++ )
		AddPointToBounds( verts[i], mins, maxs );
}

// Cuts a polygon at multiples of 64 units, recursing on both halves until no axis offers a useful
// cut, and puts each finished piece at the head of loadbmodel_warppoly. The caller has to zero
// mod_warpverts and mod_warpdepth first.
void Mod_SubdividePolygon( int numverts, const vec3_t *verts ) {
	if( numverts > MAX_WARP_VERTS )
		Com_Error( ERR_DROP, "numverts = %i", numverts );
	// Beyond what one mesh can hold the face is not drawn: stop cutting (huge faces would
	// otherwise make an unbounded number of pieces).
	if( mod_warpverts > MAX_DRAWABLE_VERTS || numverts < 3 )
		return;
	vec3_t mins, maxs;
	Mod_BoundPoly( numverts, verts, mins, maxs );
	for( int i = 0; i < 3 && mod_warpdepth < MAX_WARP_DEPTH; i++ ) {
		// The multiple of 64 nearest to the middle. A range of 0 to 200 has its middle at 100 and
		// is cut at 128; the part from 128 to 200 is then cut at 192, and the part from 0 to 128
		// at 64.
		const float m = 64.0f * floorf( ( ( mins[i] + maxs[i] ) * 0.5f ) / 64.0f + 0.5f );
		// A cut must leave at least 8 units on each side, which avoids thin slivers. It also ends
		// the recursion: for 0 to 64 the nearest multiple is 64 itself, with nothing beyond it.
		if( maxs[i] - m < 8 || m - mins[i] < 8 )
			continue;
		vec3_t v[MAX_WARP_VERTS + 1], front[MAX_WARP_VERTS + 4], back[MAX_WARP_VERTS + 4];
		float dist[MAX_WARP_VERTS + 1];
		for( int j = 0; j < numverts; j++ ) {
			VectorCopy( verts[j], v[j] );
			dist[j] = v[j][i] - m;
		}
		// Repeating the first vertex lets the loop treat the closing edge like the others; v and
		// dist have one slot more for it.
		VectorCopy( v[0], v[numverts] );
		dist[numverts] = dist[0];
		int f = 0, b = 0;
		for( int j = 0; j < numverts; j++ ) {
			// A vertex exactly on the plane goes to both halves. An edge touching the plane with
			// an end is therefore not split again below, which would double that vertex.
			if( dist[j] >= 0 )
				VectorCopy( v[j], front[f++] );
			if( dist[j] <= 0 )
				VectorCopy( v[j], back[b++] );
			if( dist[j] == 0 || dist[j + 1] == 0 || ( dist[j] > 0 ) == ( dist[j + 1] > 0 ) )
				continue;
			// Distances of 30 and -10 give 30 / 40 = 0.75 of the way along the edge. Both halves
			// receive the same point, so no crack opens between them.
			const float frac = dist[j] / ( dist[j] - dist[j + 1] );
			for( int k = 0; k < 3; k++ )
				front[f][k] = back[b][k] = v[j][k] + frac * ( v[j + 1][k] - v[j][k] );
			f++;
			b++;
		}
		mod_warpdepth++;
		Mod_SubdividePolygon( f, front );
		Mod_SubdividePolygon( b, back );
		mod_warpdepth--;
		// The halves have been tested again from the first axis on, so the uncut polygon itself is
		// not stored.
		return;
	}
	// The vertices lie right behind the header in the same allocation, so one Mem_Free releases
	// both.
	warppoly_t *poly = static_cast<warppoly_t *>( Mod_Malloc( oldload_model, sizeof( warppoly_t ) + numverts * sizeof( vec3_t ) ) );
	poly->verts = reinterpret_cast<vec3_t *>( poly + 1 );
	poly->numverts = numverts;
	memcpy( poly->verts, verts, numverts * sizeof( vec3_t ) );
	poly->next = loadbmodel_warppoly;
	loadbmodel_warppoly = poly;
	// The two extra vertices are the centre and the repeated first vertex that the mesh adds to
	// each piece.
	mod_warpverts += numverts + 2;
}

// Leaves the list empty, as the next liquid face has to find it; otherwise old pieces would be
// counted into its mesh.
void Mod_FreeWarpPolys( void ) {
	while( loadbmodel_warppoly ) {
		warppoly_t *next = loadbmodel_warppoly->next;
		Mem_Free( loadbmodel_warppoly );
		loadbmodel_warppoly = next;
	}
}

// Cuts the face, counts what the pieces need, then turns each piece into a fan around its centre.
// A piece of 4 vertices takes 6 mesh vertices and 12 elements. Null means that nothing was left to
// draw or that the limits of one mesh were passed.
mesh_t *Mod_BuildMeshForWarpSurface( const bspface_t *face ) {
	const int n = face->numedges;
	// Refused before collecting: the vertex list holds no more.
	if( n > MAX_WARP_VERTS )
		Com_Error( ERR_DROP, "numverts = %i", n );
	vec3_t verts[MAX_WARP_VERTS];
	for( int i = 0; i < n; i++ )
		VectorCopy( loadmodel_vertexes[Mod_SurfEdgeVertex( face->firstedge + i )], verts[i] );
	mod_warpverts = 0;
	mod_warpdepth = 0;
	Mod_SubdividePolygon( n, verts );

	int numVerts = 0, numElems = 0;
	for( const warppoly_t *p = loadbmodel_warppoly; p; p = p->next ) {
		numVerts += p->numverts + 2;
		numElems += p->numverts * 3;
	}
	// Cutting stops only once the vertex count is above MAX_DRAWABLE_VERTS, so a face left half
	// cut is caught by this same limit.
	if( !numVerts || !numElems || numVerts > MAX_DRAWABLE_VERTS || numElems > MAX_DRAWABLE_ELEMS ) {
		Mod_FreeWarpPolys();
		return nullptr;
	}
	mesh_t *mesh = Mod_AllocOldMesh( numVerts, numElems, 0 );

	const bsptexinfo_t *tex = face->texinfo;
	int base = 0;
	elem_t *e = mesh->elems;
	while( loadbmodel_warppoly ) {
		warppoly_t *poly = loadbmodel_warppoly;
		const int m = poly->numverts;
		double sum[3] = { 0, 0, 0 };
		vec2_t stSum = { 0, 0 };
		for( int i = 0; i < m; i++ ) {
			const float *v = poly->verts[i];
			float *out = mesh->xyzArray[base + 1 + i];
			VectorCopy( v, out );
			float *st = mesh->stArray[base + 1 + i];
			st[0] = DotProduct( v, tex->vecs[0] ) / tex->width;
			st[1] = DotProduct( v, tex->vecs[1] ) / tex->height;
			for( int k = 0; k < 3; k++ )
				sum[k] += v[k];
			stSum[0] += st[0];
			stSum[1] += st[1];
		}
		// Slot base holds the average of the m vertices; the outline follows in base + 1 to base +
		// m.
		for( int k = 0; k < 3; k++ )
			mesh->xyzArray[base][k] = (float)( sum[k] * ( 1.0 / m ) );
		mesh->stArray[base][0] = stSum[0] / m;
		mesh->stArray[base][1] = stSum[1] / m;
		// The first outline vertex is repeated at the end, so the last triangle needs no
		// wrap-around.
		Vector4Copy( mesh->xyzArray[base + 1], mesh->xyzArray[base + m + 1] );
		Vector2Copy( mesh->stArray[base + 1], mesh->stArray[base + m + 1] );
		// For m = 4 and base = 0 the triangles are 0 1 2, 0 2 3, 0 3 4 and 0 4 5, where 5 is the
		// copy of 1.
		for( int i = 2; i <= m + 1; i++ ) {
			*e++ = (elem_t)base;
			*e++ = (elem_t)( base + i - 1 );
			*e++ = (elem_t)( base + i );
		}
		base += m + 2;
		loadbmodel_warppoly = poly->next;
		Mem_Free( poly );
	}
	return mesh;
}

// Registers the surface's combination of lightmaps and styles. Slots without a lightmap are passed
// as -1, 255 and null. It needs the rectangles made by LM_Stop, and negative face->lightmaps
// entries where nothing was placed.
void Mod_OldApplySuperStyles( const bspface_t *face, surface_t *surf ) {
	int lightmaps[MAX_LIGHTMAPS], lmStyles[MAX_LIGHTMAPS], vtStyles[MAX_LIGHTMAPS];
	lightmaprect_t *rects[MAX_LIGHTMAPS];
	mesh_t *mesh = surf->mesh;
	for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
		if( face->lightmaps[j] < 0 || face->styles[j] == 255 ) {
			lightmaps[j] = -1;
			rects[j] = nullptr;
			lmStyles[j] = vtStyles[j] = 255;
			continue;
		}
		lightmaprect_t *rect = &loadmodel_lightmapRects[face->lightmaps[j]];
		rects[j] = rect;
		lightmaps[j] = rect->texNum;
		lmStyles[j] = vtStyles[j] = face->styles[j];
		// When blocks are packed into larger textures, the rectangle's scale and offset move the
		// coordinates there: scale 0.5 and offset 0.5 turn 0.25 into 0.625. The change is made in
		// place, so it may be applied only once per mesh.
		if( mapConfig.lightmapsPacking && mesh && mesh->lmstArray[j] ) {
			for( int v = 0; v < mesh->numVerts; v++ ) {
				vec2_t &st = mesh->lmstArray[j][v];
				st[0] = (float)( (double)rect->texMatrix[0][1] + (double)rect->texMatrix[0][0] * st[0] );
				st[1] = (float)( (double)rect->texMatrix[1][1] + (double)rect->texMatrix[1][0] * st[1] );
			}
		}
	}
	surf->superLightStyle = R_AddSuperLightStyle( oldload_model, lightmaps, lmStyles, vtStyles, rects );
}

// Makes one surface per face under the same index. Even an empty map gets an array of one, so the
// pointer refers to real storage.
void Mod_CreateFaces( void ) {
	brushmodel_t *b = oldload_bmodel;
	const int count = loadmodel_numsurfaces;
	b->surfaces = static_cast<surface_t *>( Mod_Malloc( oldload_model, ( count ? count : 1 ) * sizeof( surface_t ) ) );
	memset( b->surfaces, 0, ( count ? count : 1 ) * sizeof( surface_t ) );
	b->numsurfaces = count;
	R_SortSuperLightStyles( oldload_model );
	for( int i = 0; i < count; i++ ) {
		bspface_t *face = &loadmodel_surfaces[i];
		surface_t *surf = &b->surfaces[i];
		surf->facetype = FACETYPE_PLANAR;
		surf->plane = face->plane;
		surf->shader = face->texinfo->shader;
		surf->flags = Mod_SurfaceFlags( face->texinfo->flags );
		// Without a shader or size the surface stays without mesh and light style.
		if( !Mod_GetWALInfo( face->texinfo ) )
			continue;
		// Either builder may return null; Mod_OldApplySuperStyles accepts a surface without mesh.
		surf->mesh = ( face->texinfo->flags & Q2SURF_WARP ) ? Mod_BuildMeshForWarpSurface( face )
															 : Mod_BuildMeshForSurface( face );
		Mod_OldApplySuperStyles( face, surf );
	}
}
