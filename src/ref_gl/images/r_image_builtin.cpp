// Textures the renderer makes itself: the nine built-in pictures, the cinematic slot, the
// draw-flat colour ramp, and the render targets of portals and shadow maps.
#include <cmath>

#include "ref_gl/r_local.h"

// Generates small pictures in code and sets up the render targets that have no picture of their
// own. Each generator fills a builtinPicture_t and returns the pixels it wrote to image buffer 0;
// one table ties generators to image names and global pointers, so loading, touching and releasing
// walk the same list. Portal and shadow-map targets share one sizing routine, which creates the
// image on first use and later respecifies it when the wanted size changes.
image_t *r_whitetexture, *r_blacktexture, *r_greytexture, *r_blankbumptexture;
image_t *r_dlighttexture, *r_particletexture, *r_fogtexture, *r_coronatexture;
image_t *r_cintexture, *r_drawflattexture;
image_t *r_portaltextures[MAX_PORTAL_TEXTURES + 1];
image_t *r_shadowmapTextures[MAX_SHADOWGROUPS];

struct builtinPicture_t {
	int width, height, depth, flags, samples;
};

// All generators ask for image buffer 0, so each picture has to be uploaded before the next
// generator runs.
static uint8_t *R_BuiltinBuffer( builtinPicture_t *p, int width, int height, int depth, int flags, int samples ) {
	*p = { width, height, depth, flags, samples };
	return _R_PrepareImageBuffer( 0, (size_t)width * height * depth * samples );
}

static uint8_t *R_InitNoTexture( builtinPicture_t *p ) {
	uint8_t *data = R_BuiltinBuffer( p, 8, 8, 1, 0, 3 );
	static const uint8_t tile[4][4] = { // [x mod 4][y mod 4]
		{ 0, 0, 0, 0 }, { 0, 0, 127, 127 }, { 0, 127, 127, 127 }, { 0, 127, 127, 127 },
	};
	for( int y = 0; y < 8; y++ )
		for( int x = 0; x < 8; x++ )
			memset( data + ( y * 8 + x ) * 3, tile[x & 3][y & 3], 3 );
	return data;
}

static uint8_t *R_InitSolidColor( builtinPicture_t *p, uint8_t r, uint8_t g, uint8_t b ) {
	uint8_t *data = R_BuiltinBuffer( p, 1, 1, 1, IT_NOCOMPRESS | IT_NOPICMIP, 3 );
	data[0] = r;
	data[1] = g;
	data[2] = b;
	return data;
}

static uint8_t *R_InitWhiteTexture( builtinPicture_t *p ) { return R_InitSolidColor( p, 255, 255, 255 ); }
static uint8_t *R_InitBlackTexture( builtinPicture_t *p ) { return R_InitSolidColor( p, 0, 0, 0 ); }
static uint8_t *R_InitGreyTexture( builtinPicture_t *p ) { return R_InitSolidColor( p, 127, 127, 127 ); }
// Read as a normal map, 128, 128, 255 is the vector (0, 0, 1) to within rounding, a flat surface.
static uint8_t *R_InitBlankBumpTexture( builtinPicture_t *p ) { return R_InitSolidColor( p, 128, 128, 255 ); }

static uint8_t *R_InitDynamicLightTexture( builtinPicture_t *p ) {
	const bool is3D = glConfig.ext.texture3D;
	const int size = is3D ? 32 : 64, depth = is3D ? 32 : 1;
	uint8_t *data = R_BuiltinBuffer( p, size, size, depth,
		IT_LUMINANCE | IT_NOCOMPRESS | IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP, 1 );
	for( int z = 0; z < depth; z++ ) {
		const float dz = depth > 1 ? 2.0f / depth * ( z + 0.5f ) - 1.0f : 0.0f;
		for( int y = 0; y < size; y++ ) {
			// Texel centres map into -1..1: with size 64 the first gives -0.984 and the last
			// 0.984, so the falloff is symmetric.
			const float dy = 2.0f / size * ( y + 0.5f ) - 1.0f;
			for( int x = 0; x < size; x++ ) {
				const float dx = 2.0f / size * ( x + 0.5f ) - 1.0f;
				float v = 1.0f - std::sqrt( dx * dx + dy * dy + dz * dz );
				// Outside the unit radius v is negative and clamps to 0. If it were squared too,
				// the corner of the 64x64 picture (v about -0.39) would come out lit, at 33.
				if( v > 0 )
					v = v * v * 215.5f;
				data[( z * size + y ) * size + x] = (uint8_t)(int)std::clamp( v, 0.0f, 255.0f );
			}
		}
	}
	return data;
}

static uint8_t *R_InitParticleTexture( builtinPicture_t *p ) {
	uint8_t *data = R_BuiltinBuffer( p, 16, 16, 1, IT_NOMIPMAP | IT_NOPICMIP, 4 );
	for( int y = 0; y < 16; y++ ) {
		for( int x = 0; x < 16; x++ ) {
			uint8_t *t = data + ( y * 16 + x ) * 4;
			t[0] = t[1] = t[2] = 255;
			// Alpha drops by 35 per texel of distance from texel (8, 8): 255 there, 10 at distance
			// 7, and below 0 from distance 8, where the clamp makes it 0.
			const int a = (int)( 255 - std::sqrt( (double)( ( x - 8 ) * ( x - 8 ) + ( y - 8 ) * ( y - 8 ) ) ) * 35 );
			t[3] = (uint8_t)std::clamp( a, 0, 255 );
		}
	}
	return data;
}

static uint8_t *R_InitFogTexture( builtinPicture_t *p ) {
	constexpr int width = 256, height = 32;
	uint8_t *data = R_BuiltinBuffer( p, width, height, 1, IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP, 4 );
	const float step = 1.0f / 255.0f;
	for( int y = 0; y < height; y++ ) {
		double t = 0.0;
		for( int x = 0; x < width; x++, t += step ) {
			uint8_t *texel = data + ( y * width + x ) * 4;
			texel[0] = texel[1] = texel[2] = 255;
			// Alpha follows the square root of x / 255, so it climbs fast at first: x = 64 already
			// gives 127.
			texel[3] = (uint8_t)(int)std::min( std::sqrt( t ) * 255.0, 255.0 );
		}
	}
	for( int r = 0; r < 32; r++ )
		data[r * 4 + 3] = 0;
	return data;
}

static uint8_t *R_InitCoronaTexture( builtinPicture_t *p ) {
	uint8_t *data = R_BuiltinBuffer( p, 32, 32, 1, IT_NOCOMPRESS | IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP, 4 );
	for( int r = 0; r < 32; r++ ) {
		for( int c = 0; c < 32; c++ ) {
			const float a = ( r - 15.5f ) * 0.0625f, b = ( c - 15.5f ) * 0.0625f;
			const float f = 1.0f / ( a * a + b * b + 0.2f );
			// 0.8333 is f at distance 1, since 1 / (1 + 0.2) = 0.8333, so the glow fades to 0
			// there and is clamped beyond. The four centre texels have f of about 4.95 and come
			// out as 158.
			const int v = (int)( ( f - 0.8333333333333334 ) * 32 / 0.8333333333333334 );
			uint8_t *t = data + ( r * 32 + c ) * 4;
			t[0] = t[1] = t[2] = (uint8_t)std::clamp( v, 0, 255 );
			t[3] = 255;
		}
	}
	return data;
}

struct builtinTexture_t {
	const char *name;
	image_t **image;
	uint8_t *( *init )( builtinPicture_t *p );
};

static const builtinTexture_t textures[] = {
	{ "***r_notexture***", &r_notexture, R_InitNoTexture },
	{ "***r_whitetexture***", &r_whitetexture, R_InitWhiteTexture },
	{ "***r_blacktexture***", &r_blacktexture, R_InitBlackTexture },
	{ "***r_greytexture***", &r_greytexture, R_InitGreyTexture },
	{ "***r_blankbumptexture***", &r_blankbumptexture, R_InitBlankBumpTexture },
	{ "***r_dlighttexture***", &r_dlighttexture, R_InitDynamicLightTexture },
	{ "***r_particletexture***", &r_particletexture, R_InitParticleTexture },
	{ "***r_fogtexture***", &r_fogtexture, R_InitFogTexture },
	{ "***r_coronatexture***", &r_coronatexture, R_InitCoronaTexture },
};

void R_InitBuiltinTextures( void ) {
	for( const builtinTexture_t &t : textures ) {
		builtinPicture_t p;
		uint8_t *data = t.init( &p );
		if( p.depth == 1 )
			*t.image = R_LoadPic( t.name, &data, p.width, p.height, p.flags, p.samples );
		else
			*t.image = R_Load3DPic( t.name, &data, p.width, p.height, p.depth, p.flags, p.samples );
	}
}

void R_InitCinematicTexture( void ) {
	r_cintexture = R_AllocNamedPic( "*** cinematic ***" );
	if( !r_cintexture )
		Com_Error( ERR_FATAL, "Failed to register cinematic texture" );
}

static uint8_t R_ColorByte( float component ) {
	// Clamped before the cast, as converting a double outside the target's range is undefined. The
	// fraction is cut, so 0.5 gives 127.
	const double v = component * 255.0;
	return v < 0 ? 0 : v > 255 ? 255 : (uint8_t)(int)v;
}

void R_InitDrawFlatTexture( void ) {
	if( !glConfig.ext.texture3D ) {
		r_drawflattexture = nullptr;
		return;
	}
	const uint8_t floor[3] = { R_ColorByte( r_front.floorColor[0] ), R_ColorByte( r_front.floorColor[1] ),
		R_ColorByte( r_front.floorColor[2] ) };
	const uint8_t wall[3] = { R_ColorByte( r_front.wallColor[0] ), R_ColorByte( r_front.wallColor[1] ),
		R_ColorByte( r_front.wallColor[2] ) };
	constexpr int depth = 128;
	uint8_t *data = _R_PrepareImageBuffer( 0, depth * 3 );
	// Layers 32 to 96 take the wall colour, 65 of the 128; the 32 below and the 31 above take the
	// floor colour.
	for( int i = 0; i < depth; i++ )
		memcpy( data + i * 3, ( i >= 32 && i <= 96 ) ? wall : floor, 3 );

	constexpr int flags = IT_NOFILTERING | IT_NOCOMPRESS | IT_NOPICMIP | IT_NOMIPMAP | IT_CLAMP;
	// On later calls new colours go into the existing texture, so the image pointer stays the
	// same.
	if( r_drawflattexture ) {
		GL_Bind( 0, r_drawflattexture );
		R_Upload32_3D_Fast( &data, 1, 1, depth, flags, &r_drawflattexture->upload_width,
			&r_drawflattexture->upload_height, &r_drawflattexture->upload_depth, &r_drawflattexture->samples, false );
	} else {
		r_drawflattexture = R_Load3DPic( "***drawflattexture***", &data, 1, 1, depth, flags, 3 );
	}
}

void R_TouchBuiltinTextures( void ) {
	for( const builtinTexture_t &t : textures )
		R_TouchImage( *t.image );
	R_TouchImage( r_cintexture );
	R_TouchImage( r_drawflattexture );
}

// Only drops the pointers and frees nothing itself. The null r_drawflattexture matters: it makes
// the next R_InitDrawFlatTexture create an image and not upload into the old one.
void R_ReleaseBuiltinTextures( void ) {
	for( const builtinTexture_t &t : textures )
		*t.image = nullptr;
	r_cintexture = nullptr;
	r_drawflattexture = nullptr;
}

// "***name_key_id***", or "***name_id***" without a key.
static void R_ScreenTextureName( char *out, size_t size, const char *name, const char *key, int id ) {
	if( key && key[0] )
		Q_snprintfz( out, size, "***%s_%s_%i***", name, key, id );
	else
		Q_snprintfz( out, size, "***%s_%i***", name, id );
}

// Returns a slot number from 1, or 0 when all slots hold other names. The search stops at the
// first empty slot, so slots have to be filled from the front, or an image behind a gap is not
// found.
int R_FindPortalTextureSlot( const char *key, int id ) {
	char name[128];
	R_ScreenTextureName( name, sizeof( name ), "r_portaltexture", key, id );
	for( int i = 0; i < MAX_PORTAL_TEXTURES; i++ ) {
		const image_t *image = r_portaltextures[i];
		if( !image || !strcmp( image->name, name ) )
			return i + 1;
	}
	return 0;
}

static void R_LargestPowerOfTwo( int *size ) {
	int p = 1;
	while( p * 2 <= *size )
		p *= 2;
	*size = p;
}

// A size of 0 leaves only the hardware limit. With fitView the target is cut down to the viewport;
// without it the viewport is ignored and the target is a square.
void R_InitScreenTexture( image_t **texture, const char *name, const char *key, int id, int viewportWidth,
	int viewportHeight, int size, int flags, int samples, bool fitView ) {
	int limit = glConfig.maxTextureSize;
	if( size )
		limit = std::min( limit, size );
	limit = std::max( limit, 1 );

	int width, height;
	// Without non-power-of-two support, one side length serves both axes: a fitted 1280x720 view
	// under a limit of 2048 gives 720 and then 512x512. With support it stays 1280x720.
	if( !glConfig.ext.texture_non_power_of_two ) {
		if( fitView )
			limit = std::max( std::min( { limit, viewportWidth, viewportHeight } ), 1 );
		R_LargestPowerOfTwo( &limit );
		width = height = limit;
	} else {
		width = height = limit;
		if( fitView ) {
			width = std::max( std::min( viewportWidth, limit ), 1 );
			height = std::max( std::min( viewportHeight, limit ), 1 );
		}
	}

	image_t *image = *texture;
	// Called again with an unchanged size this does nothing; different flags or samples alone do
	// not rebuild the image.
	if( image && image->width == width && image->height == height )
		return;
	uint8_t *none = nullptr;
	if( !image ) {
		char texname[128];
		R_ScreenTextureName( texname, sizeof( texname ), name, key, id );
		*texture = R_LoadPic( texname, &none, width, height, flags, samples );
		return;
	}

	GL_Bind( 0, image );
	image->width = width;
	image->height = height;
	R_Upload32( &none, width, height, flags, &image->upload_width, &image->upload_height, &image->samples, samples,
		false );
	// The framebuffer object has to take the texture again after its storage was replaced. On
	// failure the image only loses its framebuffer object.
	if( image->fbo && !R_AttachTextureToFBOject( image->fbo, image, ( image->flags & IT_DEPTH ) != 0 ) ) {
		Com_Printf( "^3Warning: Error attaching texture to a FBO: %s\n", image->name );
		image->fbo = 0;
	}
}

void R_InitPortalTexture( image_t **slot, const char *key, int id, int viewportWidth, int viewportHeight,
	int flags ) {
	int limit = r_portalmaps_maxtexsize->integer;
	if( !limit )
		limit = glConfig.maxTextureSize;
	limit = std::min( limit, 2048 );
	R_InitScreenTexture( slot, "r_portaltexture", key, id, viewportWidth, viewportHeight, limit,
		flags | IT_FRAMEBUFFER | IT_NOCOMPRESS | IT_NOPICMIP | IT_NOMIPMAP | IT_CLAMP, 3, true );
}

// With framebuffer objects the map is a square of the set limit whatever the viewport; without
// them it is fitted to the viewport.
void R_InitShadowmapTexture( image_t **slot, int id, int viewportWidth, int viewportHeight, int flags ) {
	R_InitScreenTexture( slot, "r_shadowmap", nullptr, id, viewportWidth, viewportHeight,
		r_shadows_maxtexsize->integer,
		flags | IT_FRAMEBUFFER | IT_DEPTH | IT_NOCOMPRESS | IT_NOPICMIP | IT_NOMIPMAP | IT_CLAMP, 1,
		!glConfig.ext.framebuffer_object );
}
