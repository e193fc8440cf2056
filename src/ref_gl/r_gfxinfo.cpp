// The "gfxinfo" report: the driver's strings and limits, the mode and filters, the extensions
// in use and what the driver tells of its video memory.
#include "ref_gl/r_local.h"

// Prints a long text in pieces, each below the console's message limit.
static void R_PrintLongString( const char *s ) {
	// Q_strncpyz keeps one byte for the terminator, so a piece holds up to 3071 characters: a text
	// of 7000 goes out as 3071, 3071 and 858.
	char buffer[3072];
	for( size_t left = strlen( s ); left > 0; ) {
		Q_strncpyz( buffer, s, sizeof( buffer ) );
		// Printed through "%s" so that a percent sign in the text is not taken for a format.
		Com_Printf( "%s", buffer );
		// Advances by what was really copied, which also ends the loop exactly at the end of the
		// text.
		const size_t piece = strlen( buffer );
		s += piece;
		left -= piece;
	}
}

// Meant for values the driver gives in kilobytes; the shift divides by 1024 and drops the
// remainder, so 2097152 becomes 2048. A rejected query leaves 0.
static int R_GetMemoryInteger( GLenum pname ) {
	GLint value = 0;
	qglGetIntegerv( pname, &value );
	return value >> 10;
}

// Asks the driver at the moment of the call, so it needs a current GL context. The NVX extension
// is preferred, the ATI one is the second choice, and with neither flag set by
// R_RegisterGLExtensions the report says so.
void R_PrintMemoryInfo( void ) {
	Com_Printf( "\n" );
	Com_Printf( "Video memory information:\n" );
	if( glConfig.ext.gpu_memory_info ) {
		Com_Printf( "total: %i MB\n", R_GetMemoryInteger( GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX ) );
		Com_Printf( "dedicated: %i MB\n", R_GetMemoryInteger( GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX ) );
		Com_Printf( "available: %i MB\n", R_GetMemoryInteger( GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX ) );
		Com_Printf( "eviction count: %i MB\n", R_GetMemoryInteger( GL_GPU_MEMORY_INFO_EVICTION_COUNT_NVX ) );
		Com_Printf( "totally evicted: %i MB\n", R_GetMemoryInteger( GL_GPU_MEMORY_INFO_EVICTED_MEMORY_NVX ) );
	} else if( glConfig.ext.meminfo ) {
		// Each of these queries writes four integers, so the arrays must not be smaller: total
		// free, largest free block, total auxiliary free and largest auxiliary block, in
		// kilobytes.
		GLint vbo[4] = { 0 }, tex[4] = { 0 }, rbuf[4] = { 0 };
		qglGetIntegerv( GL_VBO_FREE_MEMORY_ATI, vbo );
		qglGetIntegerv( GL_TEXTURE_FREE_MEMORY_ATI, tex );
		qglGetIntegerv( GL_RENDERBUFFER_FREE_MEMORY_ATI, rbuf );
		Com_Printf( "total memory free in the pool: (VBO:%i, Tex:%i, RBuf:%i) MB\n", vbo[0] >> 10, tex[0] >> 10, rbuf[0] >> 10 );
		Com_Printf( "largest available free block in the pool: (V:%i, Tex:%i, RBuf:%i) MB\n", vbo[1] >> 10, tex[1] >> 10, rbuf[1] >> 10 );
		Com_Printf( "total auxiliary memory free: (VBO:%i, Tex:%i, RBuf:%i) MB\n", vbo[2] >> 10, tex[2] >> 10, rbuf[2] >> 10 );
		Com_Printf( "largest auxiliary free block: (VBO:%i, Tex:%i, RBuf:%i) MB\n", vbo[3] >> 10, tex[3] >> 10, rbuf[3] >> 10 );
	} else {
		Com_Printf( "not available\n" );
	}
}

// Mostly repeats what was stored in glConfig and glState at startup or mode setting, so it must
// run after R_RegisterGLExtensions has filled in the limits.
void R_GfxInfo_f( void ) {
	Com_Printf( "\n" );
	Com_Printf( "GL_VENDOR: %s\n", glConfig.vendorString );
	Com_Printf( "GL_RENDERER: %s\n", glConfig.rendererString );
	Com_Printf( "GL_VERSION: %s\n", glConfig.versionString );
	Com_Printf( "GL_SHADING_LANGUAGE_VERSION: %s\n", glConfig.shadingLanguageVersionString );

	Com_Printf( "GL_EXTENSIONS: " );
	// Covers a missing string as well as an empty one; the list can be very long, hence the
	// printing in pieces.
	if( glConfig.extensionsString && glConfig.extensionsString[0] )
		R_PrintLongString( glConfig.extensionsString );
	else
		Com_Printf( "none" );
	Com_Printf( "\n" );

	// The whole line is left out when the window system reported no extensions.
	if( glConfig.glwExtensionsString && *glConfig.glwExtensionsString )
		Com_Printf( "GLW_EXTENSIONS: %s\n", glConfig.glwExtensionsString );

	Com_Printf( "GL_MAX_TEXTURE_SIZE: %i\n", glConfig.maxTextureSize );
	Com_Printf( "GL_MAX_TEXTURE_UNITS: %i\n", glConfig.maxTextureUnits );
	// Limits tied to an extension are shown only while its flag is set, since they may be 0
	// otherwise.
	if( glConfig.ext.texture_cube_map )
		Com_Printf( "GL_MAX_CUBE_MAP_TEXTURE_SIZE: %i\n", glConfig.maxTextureCubemapSize );
	if( glConfig.ext.texture3D )
		Com_Printf( "GL_MAX_3D_TEXTURE_SIZE: %i\n", glConfig.maxTextureSize3D );
	// Depends on the flag, whereas R_FinalizeGLExtensions reads the limit by the driver's list, so
	// a known limit can go unprinted here.
	if( glConfig.ext.texture_filter_anisotropic )
		Com_Printf( "GL_MAX_TEXTURE_MAX_ANISOTROPY: %i\n", glConfig.maxTextureFilterAnisotropic );
	if( glConfig.ext.GLSL ) {
		Com_Printf( "GL_MAX_VARYING_FLOATS: %i\n", glConfig.maxVaryingFloats );
		Com_Printf( "GL_MAX_VERTEX_UNIFORM_COMPONENTS: %i\n", glConfig.maxVertexUniformComponents );
		Com_Printf( "GL_MAX_FRAGMENT_UNIFORM_COMPONENTS: %i\n", glConfig.maxFragmentUniformComponents );
	}
	Com_Printf( "\n" );

	Com_Printf( "mode: %ix%i%s%s\n", glState.width, glState.height,
		glState.fullScreen ? ", fullscreen" : ", windowed", glState.wideScreen ? ", widescreen" : "" );
	// These four lines show the cvars, that is, what was asked for, and do not query GL for what
	// is in effect.
	Com_Printf( "picmip: %i\n", r_picmip->integer );
	Com_Printf( "texturemode: %s\n", r_texturemode->string );
	Com_Printf( "anisotropic filtering: %i\n", r_texturefilter->integer );
	Com_Printf( "vertical sync: %s\n", r_swapinterval->integer ? "enabled" : "disabled" );

	// Lists the flags as they stand after finalizing, so an extension the driver offers can still
	// appear as disabled.
	R_PrintGLExtensionsInfo();
	R_PrintMemoryInfo();
}
