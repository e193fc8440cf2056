// Which GL extensions the renderer uses: the table of extensions with their cvars and functions,
// and the limits read from the driver once the table has been walked.
#include "ref_gl/r_local.h"

// Decides which GL extensions are in use, fills their qgl function pointers and records driver
// limits in glConfig. R_RegisterGLExtensions walks gl_extensions_decl in order; a row's flag in
// glConfig.ext is set once its cvar, its dependency, the driver's extension list and its functions
// all agree. R_FinalizeGLExtensions then reads the limits, clears some flags whose limit is too
// small and adjusts related cvars. The extension strings in glConfig must be filled in beforehand,
// and a GL context must be current.
struct gl_extension_func_t {
	const char *name;
	void *pointer; // the address of the qgl pointer to fill
};

// One row of the table. Several rows may share a name, and with it a cvar and an enabled flag,
// when an extension exists under more than one prefix; they are then alternatives, tried from the
// top.
struct gl_extension_t {
	const char *prefix;
	const char *name;
	// Value the cvar is created with; "0" leaves the extension off unless the user turns it on.
	const char *cvar_default;
	// Adds CVAR_READONLY to the cvar's flags.
	bool readonly;
	// Ends with a null name; a null list means the extension brings no functions to look up.
	const gl_extension_func_t *funcs;
	bool *enabled;
	// Flag of another extension that must already be enabled, or null. It is read during the walk,
	// so the row that sets it has to come earlier in the table.
	const bool *depends;
};

// Takes the address of the qgl pointer, not its value, so the lookup can write to it later:
// ActiveTextureARB gives "glActiveTextureARB" and &qglActiveTextureARB.
#define GL_EXTENSION_FUNC( name ) { "gl" #name, (void *)&qgl##name }
// For a GL name that differs from the name of the pointer it fills.
#define GL_EXTENSION_FUNC_INTO( glname, name ) { glname, (void *)&qgl##name }

static const gl_extension_func_t gl_ext_multitexture_ARB_funcs[] = {
	GL_EXTENSION_FUNC( ActiveTextureARB ), GL_EXTENSION_FUNC( ClientActiveTextureARB ), { nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_multitexture_SGIS_funcs[] = {
	GL_EXTENSION_FUNC( SelectTextureSGIS ), { nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_compiled_vertex_array_funcs[] = {
	GL_EXTENSION_FUNC( LockArraysEXT ), GL_EXTENSION_FUNC( UnlockArraysEXT ), { nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_vertex_buffer_object_funcs[] = {
	GL_EXTENSION_FUNC( BindBufferARB ), GL_EXTENSION_FUNC( DeleteBuffersARB ), GL_EXTENSION_FUNC( GenBuffersARB ),
	GL_EXTENSION_FUNC( BufferDataARB ), GL_EXTENSION_FUNC( BufferSubDataARB ), { nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_texture3D_funcs[] = {
	GL_EXTENSION_FUNC( TexImage3D ), GL_EXTENSION_FUNC( TexSubImage3D ), { nullptr, nullptr },
};
// the core name, when it resolves, takes the pointer over from the extension's
static const gl_extension_func_t gl_ext_draw_range_elements_funcs[] = {
	GL_EXTENSION_FUNC( DrawRangeElementsEXT ), GL_EXTENSION_FUNC_INTO( "glDrawRangeElements", DrawRangeElementsEXT ),
	{ nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_occlusion_query_funcs[] = {
	GL_EXTENSION_FUNC( GenQueriesARB ), GL_EXTENSION_FUNC( DeleteQueriesARB ), GL_EXTENSION_FUNC( IsQueryARB ),
	GL_EXTENSION_FUNC( BeginQueryARB ), GL_EXTENSION_FUNC( EndQueryARB ), GL_EXTENSION_FUNC( GetQueryivARB ),
	GL_EXTENSION_FUNC( GetQueryObjectivARB ), GL_EXTENSION_FUNC( GetQueryObjectuivARB ), { nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_framebuffer_object_funcs[] = {
	GL_EXTENSION_FUNC( IsRenderbufferEXT ), GL_EXTENSION_FUNC( BindRenderbufferEXT ),
	GL_EXTENSION_FUNC( DeleteRenderbuffersEXT ), GL_EXTENSION_FUNC( GenRenderbuffersEXT ),
	GL_EXTENSION_FUNC( RenderbufferStorageEXT ), GL_EXTENSION_FUNC( GetRenderbufferParameterivEXT ),
	GL_EXTENSION_FUNC( IsFramebufferEXT ), GL_EXTENSION_FUNC( BindFramebufferEXT ),
	GL_EXTENSION_FUNC( DeleteFramebuffersEXT ), GL_EXTENSION_FUNC( GenFramebuffersEXT ),
	GL_EXTENSION_FUNC( CheckFramebufferStatusEXT ), GL_EXTENSION_FUNC( FramebufferTexture1DEXT ),
	GL_EXTENSION_FUNC( FramebufferTexture2DEXT ), GL_EXTENSION_FUNC( FramebufferTexture3DEXT ),
	GL_EXTENSION_FUNC( FramebufferRenderbufferEXT ), GL_EXTENSION_FUNC( GetFramebufferAttachmentParameterivEXT ),
	GL_EXTENSION_FUNC( GenerateMipmapEXT ), { nullptr, nullptr },
};
static const gl_extension_func_t gl_ext_GLSL_funcs[] = {
	GL_EXTENSION_FUNC( DeleteObjectARB ), GL_EXTENSION_FUNC( GetHandleARB ), GL_EXTENSION_FUNC( DetachObjectARB ),
	GL_EXTENSION_FUNC( CreateShaderObjectARB ), GL_EXTENSION_FUNC( ShaderSourceARB ),
	GL_EXTENSION_FUNC( CompileShaderARB ), GL_EXTENSION_FUNC( CreateProgramObjectARB ),
	GL_EXTENSION_FUNC( AttachObjectARB ), GL_EXTENSION_FUNC( LinkProgramARB ),
	GL_EXTENSION_FUNC( UseProgramObjectARB ), GL_EXTENSION_FUNC( ValidateProgramARB ),
	GL_EXTENSION_FUNC( Uniform1fARB ), GL_EXTENSION_FUNC( Uniform2fARB ), GL_EXTENSION_FUNC( Uniform3fARB ),
	GL_EXTENSION_FUNC( Uniform4fARB ), GL_EXTENSION_FUNC( Uniform1iARB ), GL_EXTENSION_FUNC( Uniform2iARB ),
	GL_EXTENSION_FUNC( Uniform3iARB ), GL_EXTENSION_FUNC( Uniform4iARB ), GL_EXTENSION_FUNC( Uniform1fvARB ),
	GL_EXTENSION_FUNC( Uniform2fvARB ), GL_EXTENSION_FUNC( Uniform3fvARB ), GL_EXTENSION_FUNC( Uniform4fvARB ),
	GL_EXTENSION_FUNC( Uniform1ivARB ), GL_EXTENSION_FUNC( Uniform2ivARB ), GL_EXTENSION_FUNC( Uniform3ivARB ),
	GL_EXTENSION_FUNC( Uniform4ivARB ), GL_EXTENSION_FUNC( UniformMatrix2fvARB ),
	GL_EXTENSION_FUNC( UniformMatrix3fvARB ), GL_EXTENSION_FUNC( UniformMatrix4fvARB ),
	GL_EXTENSION_FUNC( GetObjectParameterfvARB ), GL_EXTENSION_FUNC( GetObjectParameterivARB ),
	GL_EXTENSION_FUNC( GetInfoLogARB ), GL_EXTENSION_FUNC( GetAttachedObjectsARB ),
	GL_EXTENSION_FUNC( GetUniformLocationARB ), GL_EXTENSION_FUNC( GetActiveUniformARB ),
	GL_EXTENSION_FUNC( GetUniformfvARB ), GL_EXTENSION_FUNC( GetUniformivARB ),
	GL_EXTENSION_FUNC( GetShaderSourceARB ), GL_EXTENSION_FUNC( VertexAttribPointerARB ),
	GL_EXTENSION_FUNC( EnableVertexAttribArrayARB ), GL_EXTENSION_FUNC( DisableVertexAttribArrayARB ),
	GL_EXTENSION_FUNC( BindAttribLocationARB ), GL_EXTENSION_FUNC( GetActiveAttribARB ),
	GL_EXTENSION_FUNC( GetAttribLocationARB ), { nullptr, nullptr },
};

// The name serves both as text and as the member of glConfig.ext, so a new row needs a bool of the
// same name there.
#define GL_EXT( prefix, name, def, ro, funcs, depends ) \
	{ prefix, #name, def, ro, funcs, &glConfig.ext.name, depends }

// The order matters in two ways. Rows sharing a flag must be neighbours, or
// R_PrintGLExtensionsInfo prints the name twice. Dependencies must come before their users:
// multitexture, vertex_shader, fragment_shader, shader_objects, shading_language_100 and GLSL form
// a chain, so turning off an early link turns off those behind it. GLSL has an empty prefix, so it
// is not searched for in the driver's list and rests on its dependency and its functions.
static const gl_extension_t gl_extensions_decl[] = {
	GL_EXT( "ARB", multitexture, "1", true, gl_ext_multitexture_ARB_funcs, nullptr ),
	GL_EXT( "SGIS", multitexture, "1", true, gl_ext_multitexture_SGIS_funcs, nullptr ),
	GL_EXT( "EXT", compiled_vertex_array, "1", true, gl_ext_compiled_vertex_array_funcs, nullptr ),
	GL_EXT( "SGI", compiled_vertex_array, "1", true, gl_ext_compiled_vertex_array_funcs, nullptr ),
	GL_EXT( "ARB", vertex_buffer_object, "1", true, gl_ext_vertex_buffer_object_funcs, nullptr ),
	GL_EXT( "EXT", texture3D, "1", false, gl_ext_texture3D_funcs, nullptr ),
	GL_EXT( "EXT", draw_range_elements, "1", true, gl_ext_draw_range_elements_funcs, nullptr ),
	GL_EXT( "ARB", occlusion_query, "1", false, gl_ext_occlusion_query_funcs, nullptr ),
	GL_EXT( "EXT", framebuffer_object, "1", true, gl_ext_framebuffer_object_funcs, nullptr ),
	GL_EXT( "ARB", texture_env_add, "1", true, nullptr, nullptr ),
	GL_EXT( "ARB", texture_env_combine, "1", true, nullptr, nullptr ),
	GL_EXT( "EXT", texture_env_combine, "1", true, nullptr, nullptr ),
	GL_EXT( "ARB", texture_compression, "0", false, nullptr, nullptr ),
	GL_EXT( "EXT", texture_edge_clamp, "1", true, nullptr, nullptr ),
	GL_EXT( "SGIS", texture_edge_clamp, "1", true, nullptr, nullptr ),
	GL_EXT( "EXT", texture_filter_anisotropic, "1", true, nullptr, nullptr ),
	GL_EXT( "ARB", texture_cube_map, "1", false, nullptr, nullptr ),
	GL_EXT( "EXT", bgra, "1", true, nullptr, nullptr ),
	GL_EXT( "ARB", depth_texture, "1", false, nullptr, nullptr ),
	GL_EXT( "ARB", shadow, "1", false, nullptr, nullptr ),
	GL_EXT( "ARB", texture_non_power_of_two, "1", false, nullptr, nullptr ),
	GL_EXT( "ARB", vertex_shader, "1", true, nullptr, &glConfig.ext.multitexture ),
	GL_EXT( "ARB", fragment_shader, "1", true, nullptr, &glConfig.ext.vertex_shader ),
	GL_EXT( "ARB", shader_objects, "1", true, nullptr, &glConfig.ext.fragment_shader ),
	GL_EXT( "ARB", shading_language_100, "1", true, nullptr, &glConfig.ext.shader_objects ),
	GL_EXT( "", GLSL, "1", false, gl_ext_GLSL_funcs, &glConfig.ext.shading_language_100 ),
	GL_EXT( "NVX", gpu_memory_info, "1", true, nullptr, nullptr ),
	GL_EXT( "ATI", meminfo, "1", true, nullptr, nullptr ),
};

#undef GL_EXT

// True when the space-separated list names the extension exactly; a name that only begins or
// ends like another (GL_ARB_shadow in GL_ARB_shadow_ambient) does not count.
static bool R_ExtensionListed( const char *list, const char *name ) {
	// Measured before the null check on list, so name itself must not be null. An empty name never
	// matches.
	const size_t len = strlen( name );
	if( !list || !len )
		return false;
	for( const char *p = list; *p; ) {
		while( *p == ' ' )
			p++;
		const char *end = p;
		while( *end && *end != ' ' )
			end++;
		// Both length and text must agree: for GL_ARB_shadow the length is 13, so
		// GL_ARB_shadow_ambient with 21 is passed over before any text is compared.
		if( (size_t)( end - p ) == len && !strncmp( p, name, len ) )
			return true;
		p = end;
	}
	return false;
}

// The pointers are of many function types: they are written as bytes, not through a void *.
static void R_SetExtensionFunc( const gl_extension_func_t *f, void *address ) {
	// Copies the bytes of a void *, which relies on function pointers having the same size.
	memcpy( f->pointer, &address, sizeof( address ) );
}

// All or nothing: the first function that does not resolve fails the extension, and the whole list
// is set back to null so that no half-filled set remains. A null list succeeds at once.
static bool R_ResolveExtensionFuncs( const gl_extension_t *ext, const char *cvarName ) {
	const gl_extension_func_t *f;
	for( f = ext->funcs; f && f->name; f++ ) {
		void *address = qglGetProcAddress( f->name );
		// Stored in list order, so when two entries share a pointer the later address stays.
		R_SetExtensionFunc( f, address );
		if( !address )
			break;
	}
	// The loop reaches the terminator only if nothing was missing; after a break, f still stands
	// on the entry that failed.
	if( !f || !f->name )
		return true;
	Com_Printf( "R_RegisterGLExtensions: broken %s support, contact your video card vendor\n", cvarName );
	for( f = ext->funcs; f->name; f++ )
		R_SetExtensionFunc( f, nullptr );
	return false;
}

// Starts from cleared flags, so a repeated call decides afresh. With gl_extensions at 0 no row is
// tried and the flags stay false, but the limits are still read.
void R_RegisterGLExtensions( void ) {
	memset( &glConfig.ext, 0, sizeof( glConfig.ext ) );

	if( gl_extensions->integer ) {
		for( const gl_extension_t &ext : gl_extensions_decl ) {
			char name[128];
			// The prefix is left out, so the ARB and SGIS rows of multitexture both obey
			// gl_ext_multitexture.
			Q_snprintfz( name, sizeof( name ), "gl_ext_%s", ext.name );
			const cvar_flag_t flags = CVAR_ARCHIVE | CVAR_LATCH_VIDEO | ( ext.readonly ? CVAR_READONLY : 0 );
			const cvar_t *cvar = Cvar_Get( name, ext.cvar_default ? ext.cvar_default : "0", flags );
			if( !cvar->integer )
				continue;
			// Skips a row whose flag an earlier alternative has set. This also protects the
			// pointers: the EXT and SGI rows of compiled_vertex_array fill the same ones, and a
			// failed second lookup would clear them.
			if( *ext.enabled || ( ext.depends && !*ext.depends ) )
				continue;
			if( ext.prefix[0] ) {
				char full[128];
				Q_snprintfz( full, sizeof( full ), "%s_%s", ext.prefix, ext.name );
				// Window system extensions are looked up in their own list and without "GL_"; for
				// the others, "ARB" and "multitexture" become "GL_ARB_multitexture".
				const bool windowSystem = !strncasecmp( ext.prefix, "WGL", 3 ) || !strncasecmp( ext.prefix, "GLX", 3 );
				char listed[140];
				Q_snprintfz( listed, sizeof( listed ), "%s%s", windowSystem ? "" : "GL_", full );
				if( !R_ExtensionListed( windowSystem ? glConfig.glwExtensionsString : glConfig.extensionsString, listed ) )
					continue;
			}
			if( R_ResolveExtensionFuncs( &ext, name ) )
				*ext.enabled = true;
		}
	}

	// Has to follow the walk, since it reads the flags set there and may clear them again.
	R_FinalizeGLExtensions();
}

// Each flag once: rows that share a flag follow one another.
void R_PrintGLExtensionsInfo( void ) {
	// Compares the addresses of the flags, not their values.
	const bool *previous = nullptr;
	for( const gl_extension_t &ext : gl_extensions_decl ) {
		if( ext.enabled == previous )
			continue;
		previous = ext.enabled;
		Com_Printf( "%s: %s\n", ext.name, *ext.enabled ? "enabled" : "disabled" );
	}
}

// GL leaves the variable alone when it rejects a query, so an unknown pname yields 0, which the
// callers' lower bounds take as no support.
static int R_GetInteger( GLenum pname ) {
	GLint value = 0;
	qglGetIntegerv( pname, &value );
	return value;
}

// Turns the flags into limits. A limit that depends on an extension gets its fallback first, so it
// holds a defined value when the extension is off.
void R_FinalizeGLExtensions( void ) {
	glConfig.maxTextureSize = R_GetInteger( GL_MAX_TEXTURE_SIZE );
	// 256 stands in when the driver gives no usable answer.
	if( glConfig.maxTextureSize <= 0 )
		glConfig.maxTextureSize = 256;
	// Creates the cvar in case it does not exist yet; the forced set then publishes the value
	// despite CVAR_READONLY.
	Cvar_Get( "gl_max_texture_size", "0", CVAR_READONLY );
	Cvar_ForceSet( "gl_max_texture_size", va( "%i", glConfig.maxTextureSize ) );

	glConfig.maxTextureCubemapSize = 0;
	if( glConfig.ext.texture_cube_map ) {
		glConfig.maxTextureCubemapSize = R_GetInteger( GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB );
		// A limit of 0 or 1 leaves no usable cube map, so the flag is withdrawn; 3D textures get
		// the same treatment below.
		if( glConfig.maxTextureCubemapSize <= 1 )
			glConfig.ext.texture_cube_map = false;
	}
	glConfig.maxTextureSize3D = 0;
	if( glConfig.ext.texture3D ) {
		glConfig.maxTextureSize3D = R_GetInteger( GL_MAX_3D_TEXTURE_SIZE );
		if( glConfig.maxTextureSize3D <= 1 )
			glConfig.ext.texture3D = false;
	}

	glConfig.maxTextureUnits = 1;
	if( glConfig.ext.multitexture ) {
		// Held between 1 and MAX_TEXTURE_UNITS, whatever the driver reports. A result of 1 means
		// there is nothing to combine, and the multitexture flag is dropped.
		glConfig.maxTextureUnits = std::clamp( R_GetInteger( GL_MAX_TEXTURE_UNITS ), 1, MAX_TEXTURE_UNITS );
		if( glConfig.maxTextureUnits == 1 )
			glConfig.ext.multitexture = false;
	}

	glConfig.maxTextureFilterAnisotropic = 0;
	// Goes by the driver's list and not by the flag, so the limit is known even when the cvar has
	// switched the extension off.
	if( R_ExtensionListed( glConfig.extensionsString, "GL_EXT_texture_filter_anisotropic" ) )
		glConfig.maxTextureFilterAnisotropic = R_GetInteger( GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT );

	// Parses the leading number and ignores text after it: "1.50" becomes 150. This runs with or
	// without GLSL, so the string must not be null.
	glConfig.shadingLanguageVersion = (int)( atof( glConfig.shadingLanguageVersionString ) * 100 );

	glConfig.maxVaryingFloats = glConfig.maxVertexUniformComponents = glConfig.maxFragmentUniformComponents = 0;
	if( glConfig.ext.GLSL ) {
		glConfig.maxVaryingFloats = R_GetInteger( GL_MAX_VARYING_FLOATS_ARB );
		glConfig.maxVertexUniformComponents = R_GetInteger( GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB );
		glConfig.maxFragmentUniformComponents = R_GetInteger( GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB );
	}

	// A setting above 100 is put back to the cvar's default, not cut down to 100.
	if( r_maxglslbones->integer > 100 )
		Cvar_ForceSet( r_maxglslbones->name, r_maxglslbones->dvalue );

	// Stays 0 below version 1.40 or when r_maxglslbones is 0 or less.
	glConfig.maxGLSLBones = 0;
	if( glConfig.shadingLanguageVersion >= 140 && r_maxglslbones->integer > 0 ) {
		// each bone takes two vec4 uniforms; the programs keep 20 components for themselves
		const int bones = glConfig.maxVertexUniformComponents / 8 - 20;
		// The 20 is subtracted after the division, so it counts bones, worth 160 components. With
		// 1024 components, 1024 / 8 - 20 = 108, and a setting of 100 yields 100; with 512 it is
		// 44. Without GLSL the component count is 0, the result is -20, and it is raised to 0.
		glConfig.maxGLSLBones = bones < 0 ? 0 : std::min( bones, r_maxglslbones->integer );
	}

	// textures whose sides are not powers of two are never used
	if( glConfig.ext.texture_non_power_of_two ) {
		// Cleared even though the driver offers it, and the cvar is forced to match.
		glConfig.ext.texture_non_power_of_two = false;
		Cvar_ForceSet( "gl_ext_texture_non_power_of_two", "0" );
	}

	const cvar_t *vboHack = Cvar_Get( "gl_ext_vertex_buffer_object_hack", "0", CVAR_ARCHIVE | CVAR_NOSET );
	// Runs while the hack cvar is 0 and sets it to 1, so with the archived value the step is not
	// repeated. It changes cvars only; the vertex_buffer_object flag was settled during the walk.
	if( !vboHack->integer ) {
		Cvar_ForceSet( vboHack->name, "1" );
		Cvar_ForceSet( "gl_ext_vertex_buffer_object", "1" );
	}

	Cvar_Get( "gl_ext_texture_filter_anisotropic_max", "0", CVAR_READONLY );
	Cvar_ForceSet( "gl_ext_texture_filter_anisotropic_max", va( "%i", glConfig.maxTextureFilterAnisotropic ) );

	// Limits lightmap blocks to a quarter of the largest texture, but only if that quarter is at
	// least 1024: a maximum of 4096 lowers a setting of 2048 to 1024, while a maximum of 2048
	// gives 512 and leaves the setting alone.
	const int quarter = glConfig.maxTextureSize / 4;
	if( r_lighting_maxlmblocksize->integer > quarter && quarter >= 1024 )
		Cvar_ForceSet( r_lighting_maxlmblocksize->name, va( "%i", quarter ) );
}
