// Texture units: selecting a unit and binding images, environments, texture matrices, coordinate
// generation and coordinate arrays, each compared with the unit's cached state first.
#include "ref_gl/r_local.h"

// Keeps redundant OpenGL calls down by comparing requests with per-unit values cached in glState
// and returning early when nothing would change. Functions without a unit argument act on
// glState.currentTMU, so the caller has to select the unit first, through GL_SelectTexture or
// GL_Bind. The cache holds only while texture state is changed through these functions or the
// cache is updated along with it.
GLenum R_TextureTarget( const image_t *image ) {
	if( image->flags & IT_CUBEMAP )
		return GL_TEXTURE_CUBE_MAP_ARB;
	return image->depth == 1 ? GL_TEXTURE_2D : GL_TEXTURE_3D;
}

void GL_SelectTexture( int tmu ) {
	if( !glConfig.ext.multitexture || tmu == glState.currentTMU )
		return;
	GL_CountState();
	glState.currentTMU = tmu;
	if( qglActiveTextureARB ) {
		qglActiveTextureARB( GL_TEXTURE0_ARB + tmu );
		if( qglClientActiveTextureARB )
			qglClientActiveTextureARB( GL_TEXTURE0_ARB + tmu );
	} else if( qglSelectTextureSGIS ) {
		qglSelectTextureSGIS( GL_TEXTURE0_SGIS + tmu );
	}
}

void GL_TexEnv( GLenum mode ) {
	if( glState.currentEnvModes[glState.currentTMU] == (int)mode )
		return;
	GL_CountState();
	qglTexEnvi( GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode );
	glState.currentEnvModes[glState.currentTMU] = (int)mode;
}

void GL_Bind( int tmu, image_t *tex ) {
	// Selected before the cache test, so the unit becomes current even when the texture is already
	// bound and later GL_TexEnv calls reach it.
	GL_SelectTexture( tmu );
	if( r_nobind && r_nobind->integer && r_notexture )
		tex = r_notexture;
	if( glState.currentTextures[tmu] == (int)tex->texnum )
		return;
	GL_CountState();
	glState.currentTextures[tmu] = (int)tex->texnum;
	qglBindTexture( R_TextureTarget( tex ), tex->texnum );
}

void GL_LoadTexMatrix( const mat4x4_t m ) {
	GL_CountState();
	qglMatrixMode( GL_TEXTURE );
	qglLoadMatrixf( m );
	// Clearing the flag makes the next GL_LoadIdentityTexMatrix really load; otherwise this matrix
	// would stay in effect.
	glState.texIdentityMatrix[glState.currentTMU] = 0;
}

void GL_LoadIdentityTexMatrix( void ) {
	if( glState.texIdentityMatrix[glState.currentTMU] )
		return;
	GL_CountState();
	qglMatrixMode( GL_TEXTURE );
	qglLoadIdentity();
	glState.texIdentityMatrix[glState.currentTMU] = 1;
}

void GL_EnableTexGen( int coord, int mode ) {
	const int tmu = glState.currentTMU;
	const int gen = GL_TEXTURE_GEN_S + ( coord - GL_S );
	assert( gen >= GL_TEXTURE_GEN_S && gen <= GL_TEXTURE_GEN_Q );
	// One bit per coordinate: GL_T is GL_S + 1, so it gets bit 2.
	const int bit = 1 << ( coord - GL_S );

	if( mode ) {
		if( !( glState.genSTEnabled[tmu] & bit ) ) {
			GL_CountState();
			qglEnable( gen );
			glState.genSTEnabled[tmu] |= bit;
		}
		// Only the enable bit is cached, so a nonzero mode is sent on each call.
		GL_CountState();
		qglTexGeni( coord, GL_TEXTURE_GEN_MODE, mode );
	} else if( glState.genSTEnabled[tmu] & bit ) {
		GL_CountState();
		qglDisable( gen );
		glState.genSTEnabled[tmu] &= ~bit;
	}
}

static void GL_SwitchTexCoordArrayMode( int mode, bool on ) {
	if( mode == GL_TEXTURE_COORD_ARRAY ) {
		if( on )
			qglEnableClientState( GL_TEXTURE_COORD_ARRAY );
		else
			qglDisableClientState( GL_TEXTURE_COORD_ARRAY );
	} else if( mode == GL_TEXTURE_CUBE_MAP_ARB ) {
		if( on )
			qglEnable( GL_TEXTURE_CUBE_MAP_ARB );
		else
			qglDisable( GL_TEXTURE_CUBE_MAP_ARB );
	}
}

void GL_SetTexCoordArrayMode( int mode ) {
	const int tmu = glState.currentTMU;
	const int old = glState.texCoordArrayMode[tmu];
	if( old == mode )
		return;
	GL_CountState();
	// A mode that is neither of the two known ones, such as 0, leaves both off.
	GL_SwitchTexCoordArrayMode( old, false );
	GL_SwitchTexCoordArrayMode( mode, true );
	glState.texCoordArrayMode[tmu] = mode;
}
