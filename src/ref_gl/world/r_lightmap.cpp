// Lightmap conversion, packing into larger textures and upload; the brush models' table of light
// style combinations.
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

#include <cmath>

// Turns a map's raw lightmaps into textures and keeps the table of style combinations its surfaces
// use. R_BuildLightmaps settles the brightness shift, block size and deluxemap use first, because
// the packing loop depends on them; each round then fills the shared buffer, uploads it and
// records in the rects where every lightmap went. The static texture table holds one map's images
// until they are copied into the model. The style table has its own order: R_InitLightStyles
// creates it, R_AddSuperLightStyle fills it, and R_SortSuperLightStyles reorders it.
static image_t *r_lightmapTextures[MAX_LIGHTMAP_IMAGES];
static int r_numUploadedLightmaps;
static int r_maxLightmapBlockSize;
static uint8_t *r_lightmapBuffer;
static size_t r_lightmapBufferSize;

void R_InitLightStyles( model_t *model ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( model->extradata );
	b->superstyles = static_cast<superlightstyle_t *>( Mod_Malloc( model, MAX_SUPER_STYLES * sizeof( superlightstyle_t ) ) );
	b->numsuperstyles = 0;
	// A new map starts with every scene light style white.
	for( int i = 0; i < MAX_LIGHTSTYLES; i++ )
		VectorSet( r_lightStyles[i].rgb, 1, 1, 1 );
}

// Here blockWidth is the destination's row length in bytes, not texels, so a small lightmap can be
// written into one cell of a larger image.
static void R_BuildLightmap( int w, int h, bool deluxe, const uint8_t *data, uint8_t *dest, int blockWidth ) {
	const int rowBytes = w * 3;
	if( !data || ( r_fullbright->integer && !deluxe ) ) {
		// Missing deluxe data is filled with 127, near the middle of the byte range, so no
		// direction stands out; ordinary lightmaps become white.
		for( int y = 0; y < h; y++ )
			memset( dest + (size_t)y * blockWidth, deluxe && !data ? 127 : 255, rowBytes );
		return;
	}
	// Deluxemaps hold directions, not brightness, so they are copied unchanged even when a shift
	// or grayscale is in force.
	if( deluxe || ( !mapConfig.lightmapShift && !r_lighting_grayscale->integer ) ) {
		for( int y = 0; y < h; y++ )
			memcpy( dest + (size_t)y * blockWidth, data + (size_t)y * rowBytes, rowBytes );
		return;
	}
	const float scale = ldexpf( 1.0f, std::min( mapConfig.lightmapShift, 30 ) ) / 255.0f;
	for( int y = 0; y < h; y++ ) {
		uint8_t *out = dest + (size_t)y * blockWidth;
		const uint8_t *in = data + (size_t)y * rowBytes;
		for( int x = 0; x < w; x++, in += 3, out += 3 )
			R_ScaleLightColour( in, scale, out );
	}
}

// With a shift of 1 the scale is 2 / 255, so a byte of 100 becomes about 0.78 and is stored as
// about 200. The final conversion needs c within 0..1, which is why ColorNormalize comes before
// it.
void R_ScaleLightColour( const uint8_t *in, float scale, uint8_t *out ) {
	vec3_t c = { in[0] * scale, in[1] * scale, in[2] * scale };
	ColorNormalize( c, c );
	if( r_lighting_grayscale->integer ) {
		const float g = R_Bound( 0.0f, 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2], 1.0f );
		VectorSet( c, g, g, g );
	}
	for( int k = 0; k < 3; k++ )
		out[k] = (uint8_t)( c[k] * 255 );
}

static int R_UploadLightmap( const char *name, uint8_t *data, int w, int h ) {
	if( !name || !data )
		return r_numUploadedLightmaps;
	// With the table full nothing is uploaded and the caller gets index 0, so its rects refer to
	// the first texture.
	if( r_numUploadedLightmaps == MAX_LIGHTMAP_IMAGES ) {
		Com_Printf( S_COLOR_YELLOW "Warning: r_numUploadedLightmaps == MAX_LIGHTMAP_IMAGES\n" );
		return 0;
	}
	char uploadName[MAX_QPATH];
	Q_snprintfz( uploadName, sizeof( uploadName ), "%s%i", name, r_numUploadedLightmaps );
	// Always a fresh image: a name left by the previous map must not hand its texels to this one.
	image_t *image = R_LoadPic( uploadName, &data, w, h, IT_CLAMP | IT_NOPICMIP | IT_NOMIPMAP | IT_NOCOMPRESS, 3 );
	r_lightmapTextures[r_numUploadedLightmaps] = image;
	return r_numUploadedLightmaps++;
}

// The old contents are discarded, not copied, so the buffer must be grown before any cell is
// written.
static void R_GrowLightmapBuffer( size_t size ) {
	if( size <= r_lightmapBufferSize )
		return;
	if( r_lightmapBuffer )
		Mem_Free( r_lightmapBuffer );
	r_lightmapBuffer = static_cast<uint8_t *>( Mem_TempMalloc( size ) );
	memset( r_lightmapBuffer, 255, size );
	r_lightmapBufferSize = size;
}

static int R_FloorPow2( int n ) {
	int p = 1;
	while( p * 2 <= n )
		p *= 2;
	return p;
}

// Packs as many lightmaps from the front of data as fit one texture and returns how many it used,
// at least 1, so the caller can go on from there.
static int R_PackLightmaps( int num, int w, int h, size_t size, int stride, bool deluxe, const char *name,
	const uint8_t *data, lightmaprect_t *rects ) {
	const int maxX = r_maxLightmapBlockSize / w, maxY = r_maxLightmapBlockSize / h;
	const int most = std::min( maxX, maxY );
	Com_DPrintf( "Packing %i lightmap(s) -> ", num );
	if( !most || num == 1 || !mapConfig.lightmapsPacking ) {
		R_BuildLightmap( w, h, deluxe, data, r_lightmapBuffer, w * 3 );
		rects->texNum = R_UploadLightmap( name, r_lightmapBuffer, w, h );
		rects->texMatrix[0][0] = 1; rects->texMatrix[0][1] = 0;
		rects->texMatrix[1][0] = 1; rects->texMatrix[1][1] = 0;
		Com_DPrintf( "\n" );
		return 1;
	}
	// Starts from a square and widens it along the roomier axis, never using more cells than num.
	// For 10 lightmaps and room for 4 by 4, root is 2 and cols grows to 4, so 8 are packed; the
	// next call packs the other 2 side by side.
	const int root = R_FloorPow2( std::min( (int)sqrt( (double)num ), most ) );
	int cols = root, rows = root, left = num - root * root;
	if( maxY > maxX ) {
		while( left >= root && rows < maxY ) { rows++; left -= root; }
		rows = R_FloorPow2( rows );
	} else {
		while( left >= root && cols < maxX ) { cols++; left -= root; }
		cols = R_FloorPow2( cols );
	}
	const int texW = cols * w, texH = rows * h;
	R_GrowLightmapBuffer( (size_t)texW * texH * 3 );
	Com_DPrintf( "%ix%i : %ix%i\n", cols, rows, texW, texH );
	lightmaprect_t *rect = rects;
	int cell = 0;
	for( int r = 0; r < rows; r++ )
		for( int c = 0; c < cols; c++, cell++ ) {
			// With deluxemapping on, lightmaps and deluxemaps alternate in the data, so odd cells
			// hold directions.
			const bool cellDeluxe = mapConfig.deluxeMappingEnabled && ( cell & 1 );
			R_BuildLightmap( w, h, cellDeluxe, data, r_lightmapBuffer + ( (size_t)r * h * texW + (size_t)c * w ) * 3, texW * 3 );
			// Each row of texMatrix is a scale and an offset: column 2 of 4 gets 0.25 and 0.5.
			rect->texMatrix[0][0] = 1.0f / cols;
			rect->texMatrix[0][1] = (float)( (double)c / cols );
			rect->texMatrix[1][0] = 1.0f / rows;
			rect->texMatrix[1][1] = (float)( (double)r / rows );
			data += size * stride;
			rect += stride;
		}
	const int texNum = R_UploadLightmap( name, r_lightmapBuffer, texW, texH );
	// The texture index is known only after the upload, so it is filled in last.
	for( int i = 0; i < cols * rows; i++ )
		rects[i * stride].texNum = texNum;
	return cols * rows;
}

void R_BuildLightmaps( model_t *model, int numLightmaps, int w, int h, const uint8_t *data, lightmaprect_t *rects ) {
	assert( model );
	brushmodel_t *b = static_cast<brushmodel_t *>( model->extradata );
	const int hwBits = r_ignorehwgamma->integer ? 0 : r_overbrightbits->integer;
	// Bits the hardware gamma already supplies are taken off: 2 in the map and 1 in hardware leave
	// a shift of 1, doubling the light.
	mapConfig.lightmapShift = std::max( 0, mapConfig.overbrightBits - hwBits );
	mapConfig.mapLightColorScale = ldexpf( 1.0f, std::min( mapConfig.lightmapShift, 30 ) ) *
		( mapConfig.lightingIntensity ? mapConfig.lightingIntensity : 1.0f );

	int size;
	if( mapConfig.lightmapsPacking ) {
		const int limit = std::min( r_lighting_maxlmblocksize->integer, glConfig.maxTextureSize );
		size = 1;
		// Rounds the limit up to a power of two, so 1000 gives 1024.
		while( size < limit && size < ( 1 << 16 ) )
			size <<= 1;
	} else {
		size = std::max( w, h );
	}
	// A lightmap and its deluxemap must share a texture, which takes room for more than one cell
	// each way. Without packing, size equals w or h, so deluxemapping is turned off. This has to
	// happen before stride is chosen.
	if( mapConfig.deluxeMappingEnabled && ( size == w || size == h ) ) {
		Com_Printf( S_COLOR_YELLOW "Lightmap blocks larger than %ix%i aren't supported, deluxemaps will be disabled\n", size, size );
		mapConfig.deluxeMappingEnabled = false;
	}
	r_maxLightmapBlockSize = size;
	const size_t lmSize = (size_t)w * h * 3;
	r_lightmapBuffer = nullptr;
	r_lightmapBufferSize = 0;
	R_GrowLightmapBuffer( lmSize );
	r_numUploadedLightmaps = 0;

	// When the data holds deluxemaps that will not be used, a stride of 2 steps over them and
	// their rects, which stay unwritten.
	const int stride = mapConfig.deluxeMaps && !mapConfig.deluxeMappingEnabled ? 2 : 1;
	const int count = numLightmaps / stride;
	for( int i = 0; i < count; ) {
		i += R_PackLightmaps( count - i, w, h, lmSize, stride, false, "*lm",
			data + (size_t)i * lmSize * stride, &rects[i * stride] );
	}
	if( r_lightmapBuffer )
		Mem_Free( r_lightmapBuffer );
	r_lightmapBuffer = nullptr;
	r_lightmapBufferSize = 0;

	b->numlightmapimages = r_numUploadedLightmaps;
	// The static table is reused by the next map, so the model keeps its own copy. The extra
	// element avoids a zero-size allocation.
	b->lightmapImages = static_cast<image_t **>( Mod_Malloc( model, ( r_numUploadedLightmaps + 1 ) * sizeof( image_t * ) ) );
	memcpy( b->lightmapImages, r_lightmapTextures, r_numUploadedLightmaps * sizeof( image_t * ) );
	Com_DPrintf( "Packed %i lightmap blocks into %i texture(s)\n", numLightmaps, r_numUploadedLightmaps );
}

void R_TouchLightmapImages( model_t *model ) {
	const brushmodel_t *b = static_cast<const brushmodel_t *>( model->extradata );
	for( int i = 0; b && i < b->numlightmapimages; i++ )
		if( b->lightmapImages[i] )
			R_TouchImage( b->lightmapImages[i] );
}

// Returns the index of an equal entry or appends a new one. The rects take no part in the
// comparison, so a reused entry keeps the offsets it was first given.
int R_AddSuperLightStyle( model_t *model, const int *lightmaps, const int *lightmapStyles,
	const int *vertexStyles, lightmaprect_t **lmRects ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( model->extradata );
	for( int i = 0; i < b->numsuperstyles; i++ ) {
		const superlightstyle_t *s = &b->superstyles[i];
		bool same = true;
		for( int j = 0; j < MAX_LIGHTMAPS && same; j++ )
			same = s->lightmapNum[j] == lightmaps[j] && s->lightmapStyles[j] == lightmapStyles[j] &&
				s->vertexStyles[j] == vertexStyles[j];
		if( same )
			return i;
	}
	// Com_Error must not return here, or the next lines would write past the table.
	if( b->numsuperstyles == MAX_SUPER_STYLES )
		Com_Error( ERR_DROP, "R_AddSuperLightStyle: r_numSuperLightStyles == MAX_SUPER_STYLES" );
	superlightstyle_t *s = &b->superstyles[b->numsuperstyles];
	s->features = 0;
	for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
		s->lightmapNum[j] = lightmaps[j];
		s->lightmapStyles[j] = lightmapStyles[j];
		s->vertexStyles[j] = vertexStyles[j];
		if( lmRects && lmRects[j] && lightmaps[j] != -1 ) {
			// Only the scales are stored, not the position within the texture.
			s->stOffset[j][0] = lmRects[j]->texMatrix[0][0];
			s->stOffset[j][1] = lmRects[j]->texMatrix[1][0];
		} else {
			s->stOffset[j][0] = s->stOffset[j][1] = 0;
		}
		// Slot 0 sets no feature bit; each further slot in use, meaning its style is not 255, sets
		// its own.
		if( j && lightmapStyles[j] != 255 )
			s->features |= MF_LMCOORDS << j;
		if( j && vertexStyles[j] != 255 )
			s->features |= MF_COLORS << j;
	}
	return b->numsuperstyles++;
}

// Sorts in descending order, comparing all lightmap numbers first, then lightmap styles, then
// vertex styles: texture 5 comes before 2, and -1 after both.
int R_SuperLightStylesCmp( const superlightstyle_t *a, const superlightstyle_t *b ) {
	const int *fields[3][2] = { { a->lightmapNum, b->lightmapNum }, { a->lightmapStyles, b->lightmapStyles },
		{ a->vertexStyles, b->vertexStyles } };
	for( auto &f : fields )
		for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
			if( f[0][j] > f[1][j] )
				return -1;
			if( f[0][j] < f[1][j] )
				return 1;
		}
	return 0;
}

// Sorting moves entries, so indices returned earlier by R_AddSuperLightStyle may no longer fit.
// That function keeps entries distinct in the compared fields, so ties do not arise.
void R_SortSuperLightStyles( model_t *model ) {
	brushmodel_t *b = static_cast<brushmodel_t *>( model->extradata );
	qsort( b->superstyles, b->numsuperstyles, sizeof( superlightstyle_t ), []( const void *x, const void *y ) {
		return R_SuperLightStylesCmp( static_cast<const superlightstyle_t *>( x ), static_cast<const superlightstyle_t *>( y ) );
	} );
}
