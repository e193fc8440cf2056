// The two filter settings the user changes at run time, the filter mode and the anisotropy
// level, applied to every image that filters.
#include "ref_gl/r_local.h"

// Keeps the chosen filters and anisotropy level in globals and rewrites the parameters of loaded
// textures when they change. Both setters walk the whole image table, pass over entries without a
// texture number, and bind each image first, because GL sets parameters on the bound texture.
image_t images[MAX_GLIMAGES];
image_t *r_notexture;

int gl_filter_min = GL_LINEAR_MIPMAP_NEAREST;
int gl_filter_max = GL_LINEAR;
int gl_filter_depth = GL_LINEAR;
int gl_anisotropic_filter;

struct glmode_t {
	const char *name;
	int minimize, maximize;
};

static const glmode_t modes[] = {
	{ "GL_NEAREST", GL_NEAREST, GL_NEAREST },
	{ "GL_LINEAR", GL_LINEAR, GL_LINEAR },
	{ "GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST },
	{ "GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR },
	{ "GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST },
	{ "GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR },
};

void R_TextureMode( const char *string ) {
	const glmode_t *mode = nullptr;
	for( const glmode_t &m : modes ) {
		if( !strcasecmp( m.name, string ) ) {
			mode = &m;
			break;
		}
	}
	// An unknown name leaves the current filters as they are.
	if( !mode ) {
		Com_Printf( "R_TextureMode: bad filter name\n" );
		return;
	}

	gl_filter_min = mode->minimize;
	gl_filter_max = mode->maximize;

	for( image_t &image : images ) {
		if( !image.texnum || ( image.flags & ( IT_DEPTH | IT_NOFILTERING ) ) )
			continue;
		GL_Bind( 0, &image );
		const GLenum target = R_TextureTarget( &image );
		// An image without mipmaps gets the magnify filter for both, which is GL_NEAREST or
		// GL_LINEAR; a mipmap filter would make the texture incomplete.
		qglTexParameteri( target, GL_TEXTURE_MIN_FILTER, ( image.flags & IT_NOMIPMAP ) ? gl_filter_max : gl_filter_min );
		qglTexParameteri( target, GL_TEXTURE_MAG_FILTER, gl_filter_max );
	}
}

void R_AnisotropicFilter( int value ) {
	if( !glConfig.ext.texture_filter_anisotropic )
		return;

	const int old = gl_anisotropic_filter;
	// The level stays between 1 and the hardware maximum: 16 on hardware that allows 8 is stored
	// as 8.
	if( glConfig.maxTextureFilterAnisotropic <= 1 || value < 1 )
		gl_anisotropic_filter = 1;
	else if( value > glConfig.maxTextureFilterAnisotropic )
		gl_anisotropic_filter = glConfig.maxTextureFilterAnisotropic;
	else
		gl_anisotropic_filter = value;
	if( gl_anisotropic_filter == old )
		return;

	for( image_t &image : images ) {
		if( !image.texnum || ( image.flags & ( IT_NOFILTERING | IT_DEPTH | IT_NOMIPMAP ) ) )
			continue;
		GL_Bind( 0, &image );
		qglTexParameteri( R_TextureTarget( &image ), GL_TEXTURE_MAX_ANISOTROPY_EXT, gl_anisotropic_filter );
	}
}
