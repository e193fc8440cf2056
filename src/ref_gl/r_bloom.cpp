// Light bloom: the view is shrunk into a square sample in the window's lower-left corner,
// darkened so that only bright parts survive, blurred with a diamond kernel and added back over
// the view. The corner is saved before and put back after.
#include "ref_gl/world/r_sky.h"

// A size of 0 means that no textures are set up, and makes R_BloomBlend try to create them.
bloomstate_t r_bloomstate;

static image_t *r_bloomscreentexture, *r_bloomeffecttexture, *r_bloomdownsamplingtexture,
	*r_bloombackuptexture;

// Blur weights before scaling, symmetric about the centre. Each weight that is kept costs one full
// sample pass: 40 for this kernel, 24 for the 6 wide one and 16 for the 4 wide one, unless low
// intensity drops some.
static const float Diamond8x[8][8] = {
	{ 0, 0, 0, 0.1f, 0.1f, 0, 0, 0 },
	{ 0, 0, 0.2f, 0.3f, 0.3f, 0.2f, 0, 0 },
	{ 0, 0.2f, 0.4f, 0.6f, 0.6f, 0.4f, 0.2f, 0 },
	{ 0.1f, 0.3f, 0.6f, 0.9f, 0.9f, 0.6f, 0.3f, 0.1f },
	{ 0.1f, 0.3f, 0.6f, 0.9f, 0.9f, 0.6f, 0.3f, 0.1f },
	{ 0, 0.2f, 0.4f, 0.6f, 0.6f, 0.4f, 0.2f, 0 },
	{ 0, 0, 0.2f, 0.3f, 0.3f, 0.2f, 0, 0 },
	{ 0, 0, 0, 0.1f, 0.1f, 0, 0, 0 },
};

static const float Diamond6x[6][6] = {
	{ 0, 0, 0.1f, 0.1f, 0, 0 },
	{ 0, 0.3f, 0.5f, 0.5f, 0.3f, 0 },
	{ 0.1f, 0.5f, 0.9f, 0.9f, 0.5f, 0.1f },
	{ 0.1f, 0.5f, 0.9f, 0.9f, 0.5f, 0.1f },
	{ 0, 0.3f, 0.5f, 0.5f, 0.3f, 0 },
	{ 0, 0, 0.1f, 0.1f, 0, 0 },
};

static const float Diamond4x[4][4] = {
	{ 0.3f, 0.4f, 0.4f, 0.3f },
	{ 0.4f, 0.9f, 0.9f, 0.4f },
	{ 0.4f, 0.9f, 0.9f, 0.4f },
	{ 0.3f, 0.4f, 0.4f, 0.3f },
};

constexpr glstatebits_t BLOOM_PLAIN = GLSB_NO_DEPTH_TEST;
constexpr glstatebits_t BLOOM_ADDITIVE = BLOOM_PLAIN | GLSB_SRC_ONE | GLSB_DST_ONE;
// Multiplies what is on screen by the texture, which darkens it.
constexpr glstatebits_t BLOOM_MULTIPLY = BLOOM_PLAIN | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO;
constexpr glstatebits_t BLOOM_SCREEN = BLOOM_PLAIN | GLSB_SRC_ONE | GLSB_DST_ONE_MINUS_SRC_COLOR;

// per view
static int curView_x, curView_y, curView_width, curView_height;
// The parts of the screen texture and of the square sample that the view fills, used as upper
// texture coordinates.
static float screenTex_tcw, screenTex_tch, sampleText_tcw, sampleText_tch;
static int sample_width, sample_height;

// Smallest power of two not below v: 800 gives 1024, while 1 or less gives 1.
static int R_NextPowerOfTwo( int v ) {
	int p = 1;
	while( p < v )
		p *= 2;
	return p;
}

// Works out the texture sizes without creating anything, but writes corrected values back to the
// console variables. When the screen texture would be too large, bloom is switched off and size
// stays 0.
void R_BloomSizes( int windowWidth, int windowHeight, bool npot, int maxTextureSize, bloomstate_t *out ) {
	*out = bloomstate_t{};
	out->windowWidth = windowWidth;
	out->windowHeight = windowHeight;
	int sw = windowWidth, sh = windowHeight;
	if( !npot ) {
		sw = R_NextPowerOfTwo( sw );
		sh = R_NextPowerOfTwo( sh );
	}
	if( sw > maxTextureSize || sh > maxTextureSize ) {
		Cvar_ForceSet( "r_bloom", "0" );
		return;
	}
	out->screenWidth = sw;
	out->screenHeight = sh;

	if( r_bloom_sample_size->integer < 32 )
		Cvar_ForceSet( "r_bloom_sample_size", "32" );
	const int limit = std::min( r_bloom_sample_size->integer, std::min( sw, sh ) );
	int size = limit;
	if( !npot ) {
		// Largest power of two within the limit, starting at 32: a limit of 200 gives 128. In a
		// window smaller than 32 the result can exceed the screen texture, which R_BloomBlend
		// checks for.
		size = 32;
		while( size * 2 <= limit )
			size *= 2;
	}
	if( size != r_bloom_sample_size->integer )
		Cvar_ForceSet( "r_bloom_sample_size", va( "%i", size ) );
	out->size = size;

	// A large reduction is done in two steps. A 1024 by 768 window with a sample of 128 gets an
	// intermediate texture of 256.
	if( ( 2 * size < windowWidth || 2 * size < windowHeight ) && !r_bloom_fast_sample->integer )
		out->downsampleSize = 2 * size;
	// The backup must cover the largest corner area that gets drawn over, which is the
	// intermediate size when there is one.
	out->backupWidth = out->backupHeight = out->downsampleSize ? out->downsampleSize : size;
}

int R_BloomKernel( const float **kernel, float *scale ) {
	int size = r_bloom_diamond_size->integer;
	if( size != 4 && size != 6 && size != 8 ) {
		// Unsupported sizes are replaced: 5 becomes 4, 7 becomes 6 and anything else 8.
		size = size == 5 ? 4 : size == 7 ? 6 : 8;
		Cvar_ForceSet( "r_bloom_diamond_size", va( "%i", size ) );
	}
	const float intensity = r_bloom_intensity->value;
	if( size == 6 ) {
		*kernel = &Diamond6x[0][0];
		*scale = intensity * 0.5f;
	} else if( size == 4 ) {
		*kernel = &Diamond4x[0][0];
		*scale = intensity * 0.8f;
	} else {
		*kernel = &Diamond8x[0][0];
		*scale = intensity * 0.3f;
	}
	return size;
}

// Three bytes per pixel, all set to the fill value. The temporary pixels are released here once
// the image has been made.
static image_t *R_Bloom_MakeTexture( const char *name, int width, int height, uint8_t fill ) {
	const size_t bytes = (size_t)width * height * 3;
	uint8_t *data = static_cast<uint8_t *>( Mem_TempMalloc( bytes ) );
	memset( data, fill, bytes );
	image_t *image = R_LoadPic( name, &data, width, height, IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP | IT_NOCOMPRESS, 3 );
	Mem_Free( data );
	return image;
}

static void R_Bloom_FreeTextures( void ) {
	for( image_t **t : { &r_bloomscreentexture, &r_bloomeffecttexture, &r_bloomdownsamplingtexture,
			 &r_bloombackuptexture } ) {
		if( *t && ( *t )->name )
			R_FreeImage( *t );
		*t = nullptr;
	}
	// Back to size 0, so that the next blend builds textures for the current window.
	r_bloomstate = bloomstate_t{};
}

static void R_Bloom_InitTextures( void ) {
	bloomstate_t s;
	R_BloomSizes( glState.width, glState.height, glConfig.ext.texture_non_power_of_two, glConfig.maxTextureSize, &s );
	r_bloomstate = s;
	if( !s.size )
		return;
	r_bloomscreentexture = R_Bloom_MakeTexture( "***r_bloomscreentexture***", s.screenWidth, s.screenHeight, 255 );
	r_bloomeffecttexture = R_Bloom_MakeTexture( "***r_bloomeffecttexture***", s.size, s.size, 0 );
	// R_Bloom_DownsampleView picks the two-step path by whether this texture exists.
	if( s.downsampleSize )
		r_bloomdownsamplingtexture = R_Bloom_MakeTexture( "***r_bloomdownsamplingtexture***", s.downsampleSize,
			s.downsampleSize, 0 );
	r_bloombackuptexture = R_Bloom_MakeTexture( "***r_bloombackuptexture***", s.backupWidth, s.backupHeight, 0 );
}

void R_InitBloomTextures( void ) {
	// the image registry was just started: nothing of an earlier start is left to free
	r_bloomscreentexture = r_bloomeffecttexture = r_bloomdownsamplingtexture = r_bloombackuptexture = nullptr;
	r_bloomstate = bloomstate_t{};
	R_Bloom_InitTextures();
}

void R_TouchBloomTextures( void ) {
	for( image_t *t : { r_bloomscreentexture, r_bloomeffecttexture, r_bloomdownsamplingtexture, r_bloombackuptexture } )
		if( t )
			t->registrationSequence = r_front.registrationSequence;
}

// Draws the bound texture with y counted up from the window's bottom, although the projection
// counts down. In a window 600 high, a quad of height 128 at y 0 covers 472 to 600, the corner
// that R_Bloom_CopyCorner reads.
static void R_Bloom_Quad( int x, int y, int w, int h, float s, float t ) {
	const float H = (float)glState.height;
	GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
	qglBegin( GL_QUADS );
	qglTexCoord2f( 0, t );
	qglVertex2f( (float)x, H - y - h );
	qglTexCoord2f( 0, 0 );
	qglVertex2f( (float)x, H - y );
	qglTexCoord2f( s, 0 );
	qglVertex2f( (float)( x + w ), H - y );
	qglTexCoord2f( s, t );
	qglVertex2f( (float)( x + w ), H - y - h );
	qglEnd();
}

// Draws the bound texture at the size of the sample, moved by whole pixels. It expects the
// projection set by R_Bloom_GeneratexDiamonds, where the sample fills the range.
static void R_Bloom_SamplePass( int x, int y ) {
	GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
	qglBegin( GL_QUADS );
	qglTexCoord2f( 0, sampleText_tch );
	qglVertex2f( (float)x, (float)y );
	qglTexCoord2f( 0, 0 );
	qglVertex2f( (float)x, (float)( y + sample_height ) );
	qglTexCoord2f( sampleText_tcw, 0 );
	qglVertex2f( (float)( x + sample_width ), (float)( y + sample_height ) );
	qglTexCoord2f( sampleText_tcw, sampleText_tch );
	qglVertex2f( (float)( x + sample_width ), (float)y );
	qglEnd();
}

// Copies into whichever texture is bound, so callers bind the target first. GL counts from the
// lower left, so 0, 0 is the corner.
static void R_Bloom_CopyCorner( int w, int h ) {
	qglCopyTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h );
}

static void R_Bloom_WindowProjection( void ) {
	GL_Scissor( 0, 0, glState.width, glState.height );
	GL_Viewport( 0, 0, glState.width, glState.height );
	qglMatrixMode( GL_PROJECTION );
	qglLoadIdentity();
	qglOrtho( 0, glState.width, glState.height, 0, -10, 100 );
	qglMatrixMode( GL_MODELVIEW );
	qglLoadIdentity();
}

static void R_Bloom_CopyView( void ) {
	GL_Bind( 0, r_bloomscreentexture );
	// The view's y counts from the top while GL reads from the bottom: a view at y 0, 400 high, in
	// a window of 600 is read from row 200.
	qglCopyTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, curView_x, glState.height - ( curView_y + curView_height ),
		curView_width, curView_height );
}

static void R_Bloom_DownsampleView( void ) {
	qglColor4f( 1, 1, 1, 1 );
	if( !r_bloomdownsamplingtexture ) {
		R_Bloom_CopyView();
		R_Bloom_Quad( 0, 0, sample_width, sample_height, screenTex_tcw, screenTex_tch );
		return;
	}
	const int D = r_bloomstate.downsampleSize;
	const int midw = (int)( D * sampleText_tcw ), midh = (int)( D * sampleText_tch );
	R_Bloom_CopyView();
	// The view goes first to the intermediate size and is saved from there, so that the final
	// reduction skips fewer pixels.
	R_Bloom_Quad( 0, 0, midw, midh, screenTex_tcw, screenTex_tch );
	GL_Bind( 0, r_bloomdownsamplingtexture );
	R_Bloom_CopyCorner( midw, midh );
	// Both sources are drawn at half brightness and added, which averages the two-step reduction
	// with the direct one.
	qglColor4f( 0.5f, 0.5f, 0.5f, 1 );
	R_Bloom_Quad( 0, 0, sample_width, sample_height, sampleText_tcw, sampleText_tch );
	GL_SetState( BLOOM_ADDITIVE );
	GL_Bind( 0, r_bloomscreentexture );
	R_Bloom_Quad( 0, 0, sample_width, sample_height, screenTex_tcw, screenTex_tch );
	qglColor4f( 1, 1, 1, 1 );
}

static void R_Bloom_GeneratexDiamonds( void ) {
	// Limits drawing to the sample corner, so shifted copies cannot spill into the rest of the
	// window, and makes one unit equal one sample pixel.
	GL_Scissor( 0, glState.height - sample_height, sample_width, sample_height );
	GL_Viewport( 0, glState.height - sample_height, sample_width, sample_height );
	qglMatrixMode( GL_PROJECTION );
	qglLoadIdentity();
	qglOrtho( 0, sample_width, sample_height, 0, -10, 100 );
	qglMatrixMode( GL_MODELVIEW );
	qglLoadIdentity();

	GL_Bind( 0, r_bloomeffecttexture );
	R_Bloom_CopyCorner( sample_width, sample_height );
	qglColor4f( 1, 1, 1, 1 );

	if( r_bloom_darken->integer ) {
		GL_TexEnv( GL_MODULATE );
		GL_SetState( BLOOM_MULTIPLY );
		// Each pass multiplies by the same undarkened texture, so n passes raise a colour to the
		// power n + 1. With 4 passes, 0.9 falls to about 0.59 and 0.5 to about 0.03.
		for( int i = 0; i < r_bloom_darken->integer; i++ )
			R_Bloom_SamplePass( 0, 0 );
		// The blur below must read the darkened sample, not the one copied earlier.
		R_Bloom_CopyCorner( sample_width, sample_height );
	}

	GL_SetState( BLOOM_SCREEN );
	const float *kernel;
	float scale;
	const int size = R_BloomKernel( &kernel, &scale );
	// Centres the shifts: a kernel of 8 moves the copies from -4 to 3 pixels.
	const int offset = size / 2;
	for( int i = 0; i < size; i++ ) {
		for( int j = 0; j < size; j++ ) {
			const float weight = kernel[i * size + j] * scale;
			// Skips the empty corners of the kernel and weights too faint to matter. With the 8
			// wide kernel at intensity 0.3, a weight of 0.1 becomes 0.009 and is dropped.
			if( weight < 0.01f )
				continue;
			qglColor4f( weight, weight, weight, 1 );
			R_Bloom_SamplePass( i - offset, j - offset );
		}
	}
	R_Bloom_CopyCorner( sample_width, sample_height );

	// The steps that follow place their quads in window pixels again.
	R_Bloom_WindowProjection();
}

// Stretches the blurred sample over the view and adds it, with r_bloom_alpha as brightness. The
// quad is placed from the top like the view itself, so R_Bloom_Quad does not fit here.
static void R_Bloom_DrawEffect( void ) {
	GL_Bind( 0, r_bloomeffecttexture );
	GL_TexEnv( GL_MODULATE );
	GL_SetState( BLOOM_ADDITIVE );
	const float a = r_bloom_alpha->value;
	qglColor4f( a, a, a, 1 );
	const float x = (float)curView_x, y = (float)curView_y, w = (float)curView_width, h = (float)curView_height;
	GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
	qglBegin( GL_QUADS );
	qglTexCoord2f( 0, sampleText_tch );
	qglVertex2f( x, y );
	qglTexCoord2f( 0, 0 );
	qglVertex2f( x, y + h );
	qglTexCoord2f( sampleText_tcw, 0 );
	qglVertex2f( x + w, y + h );
	qglTexCoord2f( sampleText_tcw, sampleText_tch );
	qglVertex2f( x + w, y );
	qglEnd();
}

void R_BloomBlend( const refdef_t *fd ) {
	if( !( fd->rdflags & SCENEFLAG_BLOOM ) || !r_bloom->integer )
		return;

	// textures sized for another window would cut the view or the corner
	if( r_bloomstate.size &&
		( r_bloomstate.windowWidth != glState.width || r_bloomstate.windowHeight != glState.height ) )
		R_Bloom_FreeTextures();
	if( !r_bloomstate.size )
		R_Bloom_InitTextures();
	if( !r_bloomscreentexture || !r_bloomeffecttexture || !r_bloombackuptexture ||
		r_bloomstate.size > r_bloomstate.screenWidth || r_bloomstate.size > r_bloomstate.screenHeight )
		return;

	R_Bloom_WindowProjection();
	GL_Cull( 0 );
	GL_SetState( BLOOM_PLAIN );
	GL_SelectTexture( 0 );
	qglColor4f( 1, 1, 1, 1 );

	curView_x = fd->x;
	curView_y = fd->y;
	curView_width = fd->width;
	curView_height = fd->height;
	screenTex_tcw = (float)curView_width / r_bloomstate.screenWidth;
	screenTex_tch = (float)curView_height / r_bloomstate.screenHeight;
	// The longer side of the view fills the sample and the other keeps the proportions: a 1024 by
	// 768 view with size 256 uses 256 by 192.
	if( curView_width < curView_height ) {
		sampleText_tcw = (float)curView_width / curView_height;
		sampleText_tch = 1;
	} else {
		sampleText_tcw = 1;
		sampleText_tch = (float)curView_height / curView_width;
	}
	sample_width = (int)( r_bloomstate.size * sampleText_tcw );
	sample_height = (int)( r_bloomstate.size * sampleText_tch );

	// Has to come before the first quad, because all the work below overwrites this corner.
	GL_Bind( 0, r_bloombackuptexture );
	R_Bloom_CopyCorner( r_bloomstate.backupWidth, r_bloomstate.backupHeight );

	R_Bloom_DownsampleView();
	R_Bloom_GeneratexDiamonds();

	// The corner is restored before the effect is added; the other way round, it would erase the
	// bloom where the view overlaps it.
	GL_SetState( BLOOM_PLAIN );
	GL_Bind( 0, r_bloombackuptexture );
	qglColor4f( 1, 1, 1, 1 );
	R_Bloom_Quad( 0, 0, r_bloomstate.backupWidth, r_bloomstate.backupHeight, 1, 1 );

	// The view's scissor returns first to clip the effect, but the viewport waits until after the
	// quad, which is given in window coordinates.
	GL_Scissor( ri.scissor[0], ri.scissor[1], ri.scissor[2], ri.scissor[3] );
	R_Bloom_DrawEffect();
	GL_Viewport( ri.viewport[0], ri.viewport[1], ri.viewport[2], ri.viewport[3] );
}
