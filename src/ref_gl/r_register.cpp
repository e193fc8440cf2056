// Renderer start-up, the registration sequence and shutdown: cvars and commands, the GL
// configuration and defaults, and the order in which the renderer's modules start and stop.
#include "ref_gl/r_local.h"

// R_Init brings the renderer up in a fixed order: cvars and commands, the cached state, the GL
// library, the window and its mode, and then R_StartWithGL for the work that needs a live context.
// R_BeginRegistration and R_EndRegistration bracket a round of loading: the first moves the
// sequence number on, and the second releases what went unused and warms up the programs. glState
// holds the cached GL state, and its per-unit arrays live in the static tables below. R_Shutdown
// stops the modules first and gives up the window and the GL library last.
glconfig_t glConfig;
glstate_t glState;
refrontend_t r_front;

// R_CVARS is expanded twice, here to define the pointers and in R_Register to fill them, so a cvar
// added to that list needs no other edit in either place.
#define R_DEFINE_CVAR( var, name, value, flags ) cvar_t *var;
R_CVARS( R_DEFINE_CVAR )
#undef R_DEFINE_CVAR

static bool r_verbose;

// Per-unit caches of the texture units; glState points at them.
static int r_currentTextures[MAX_TEXTURE_UNITS];
static int r_currentEnvModes[MAX_TEXTURE_UNITS];
static int r_texIdentityMatrix[MAX_TEXTURE_UNITS];
static int r_genSTEnabled[MAX_TEXTURE_UNITS];
static int r_texCoordArrayMode[MAX_TEXTURE_UNITS];

struct r_command_t {
	const char *name;
	xcommand_t function;
};

static const r_command_t r_commands[] = {
	{ "imagelist", R_ImageList_f },
	{ "shaderlist", R_ShaderList_f },
	{ "shaderdump", R_ShaderDump_f },
	{ "screenshot", R_ScreenShot_f },
	{ "envshot", R_EnvShot_f },
	{ "modellist", Mod_Modellist_f },
	{ "gfxinfo", R_GfxInfo_f },
	{ "glslprogramlist", R_ProgramList_f },
	{ "glslprogramdump", R_ProgramDump_f },
};

// R_Shutdown unregisters by these names, so a command added to r_commands needs its name here as
// well, or it stays registered after the renderer stops.
static const char *const r_commands_removed[] = {
	"modellist", "screenshot", "envshot", "imagelist", "gfxinfo", "shaderdump", "shaderlist",
	"glslprogramlist", "glslprogramdump",
};

// Runs before the other steps of R_Init because they read gl_driver, r_ignorehwgamma and other
// cvars through the pointers filled here.
void R_Register( void ) {
#define R_GET_CVAR( var, name, value, flags ) var = Cvar_Get( name, value, flags );
	R_CVARS( R_GET_CVAR )
#undef R_GET_CVAR

	// the frame code applies these on the first frame
	Cvar_SetModified( r_swapinterval );
	Cvar_SetModified( r_floorcolor );
	Cvar_SetModified( r_wallcolor );

	for( const r_command_t &c : r_commands )
		Cmd_AddCommand( c.name, c.function );
}

// Resets the cache only and makes no GL call. It writes through the glState pointers, so
// R_SetDefaultState must have attached them first.
void R_SetDefaultTexState( void ) {
	for( int i = 0; i < MAX_TEXTURE_UNITS; i++ ) {
		glState.currentTextures[i] = -1;
		glState.currentEnvModes[i] = -1;
		glState.texIdentityMatrix[i] = 0;
		glState.genSTEnabled[i] = 0;
		glState.texCoordArrayMode[i] = 0;
	}
}

void R_SetDefaultState( void ) {
	// This also clears the array pointers, which is why they are attached again before
	// R_SetDefaultTexState writes through them.
	memset( &glState, 0, sizeof( glState ) );
	glState.currentTextures = r_currentTextures;
	glState.currentEnvModes = r_currentEnvModes;
	glState.texIdentityMatrix = r_texIdentityMatrix;
	glState.genSTEnabled = r_genSTEnabled;
	glState.texCoordArrayMode = r_texCoordArrayMode;
	R_SetDefaultTexState();
}

void R_SetGLDefaults( void ) {
	qglFinish();
	qglClearColor( 1, 0, 0.5, 0.5 );
	qglEnable( GL_DEPTH_TEST );
	qglDisable( GL_CULL_FACE );
	qglEnable( GL_SCISSOR_TEST );
	qglDepthFunc( GL_LEQUAL );
	qglDepthMask( GL_FALSE );
	// If the test is later enabled with these settings, a pixel holding 128 passes and, when the
	// depth test passes too, becomes 129, so a second fragment on it fails.
	if( glState.stencilEnabled ) {
		qglDisable( GL_STENCIL_TEST );
		qglStencilMask( (GLuint)~0 );
		qglStencilFunc( GL_EQUAL, 128, 0xFF );
		qglStencilOp( GL_KEEP, GL_KEEP, GL_INCR );
	}
	qglShadeModel( GL_SMOOTH );
	qglColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	qglColor4f( 1, 1, 1, 1 );
	qglPolygonMode( GL_FRONT_AND_BACK, GL_FILL );
	// GL gets the offset directly; the cache keeps 0, 0
	qglPolygonOffset( -1, -2 );

	// Runs down to unit 1, so 4 units are visited as 3, 2, 1. Unit 0 is set up after the loop
	// because it has to stay selected, with 2D texturing on.
	for( int i = glConfig.maxTextureUnits - 1; i > 0; i-- ) {
		GL_SelectTexture( i );
		GL_TexEnv( GL_MODULATE );
		qglDisable( GL_BLEND );
		qglDisable( GL_TEXTURE_2D );
	}
	GL_SelectTexture( 0 );
	qglDisable( GL_BLEND );
	qglDisable( GL_ALPHA_TEST );
	qglDisable( GL_POLYGON_OFFSET_FILL );
	qglEnable( GL_TEXTURE_2D );
	qglDisable( GL_TEXTURE_3D );

	GL_Cull( 0 );
	GL_FrontFace( 0 );
	GL_SetState( GLSB_DEPTH_WRITE );
	GL_TexEnv( GL_MODULATE );

	R_TextureMode( r_texturemode->string );
	R_AnisotropicFilter( r_texturefilter->integer );

	qglTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT );
	qglTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT );

	glState.warmupPending = true;
}

// R_DestroyVolatileAssets undoes these steps in exactly the reverse order, and a module added to
// one belongs in the other. R_BeginRegistration runs both, so these modules start afresh with each
// registration.
void R_InitVolatileAssets( void ) {
	R_InitSkeletalCache();
	R_InitOcclusionQueries();
	R_InitCoronas();
	R_InitOutlines();
	R_InitShadows();
	R_InitCustomColors();
}

void R_DestroyVolatileAssets( void ) {
	R_ShutdownCustomColors();
	R_ShutdownShadows();
	R_ShutdownOutlines();
	R_ShutdownCoronas();
	R_ShutdownOcclusionQueries();
	R_ShutdownSkeletalCache();
}

static const char *R_GLString( GLenum name ) {
	const char *s = (const char *)qglGetString( name );
	// glGetString returns null when it fails; the empty string spares the readers of glConfig a
	// null test.
	return s ? s : "";
}

void R_ReadGLStrings( void ) {
	glConfig.vendorString = R_GLString( GL_VENDOR );
	glConfig.rendererString = R_GLString( GL_RENDERER );
	glConfig.versionString = R_GLString( GL_VERSION );
	glConfig.extensionsString = R_GLString( GL_EXTENSIONS );
	// The entry point itself may be null, so both the pointer and its result are checked.
	const char *glw = qglGetGLWExtensionsString ? qglGetGLWExtensionsString() : nullptr;
	glConfig.glwExtensionsString = glw ? glw : "";
	glConfig.shadingLanguageVersionString = R_GLString( GL_SHADING_LANGUAGE_VERSION_ARB );
}

void R_StartWithGL( bool verbose ) {
	R_ReadGLStrings();

	memset( &r_front, 0, sizeof( r_front ) );
	// Starts at 1 since 0 is what a zeroed record holds; R_BeginRegistration skips 0 for the same
	// number when it wraps.
	r_front.registrationSequence = 1;

	R_RegisterGLExtensions();
	R_SetGLDefaults();
	if( verbose )
		R_GfxInfo_f();

	R_InitGLSLPrograms();
	R_BackendInit();
	R_InitMeshLists();
	R_InitVBO();
	R_InitFBObjects();
	R_InitImages();
	R_InitCinematics();
	R_InitShaders( false );
	R_InitSkinFiles();
	R_InitModels();
	R_ClearScene();
	R_InitVolatileAssets();

	// GL holds an error until it is read, so this check can report a failure from an earlier step.
	// It is only printed and start-up still counts as done.
	const GLenum err = qglGetError();
	if( err != GL_NO_ERROR )
		Com_Printf( "glGetError() = 0x%x\n", err );
	Com_Printf( "----- finished R_Init -----\n" );
}

int R_Init( void *hinstance, void *wndproc, void *parentWindow, int x, int y, int width, int height,
	int fullscreen, int wideScreen, bool verbose ) {
	r_verbose = verbose;
	Com_Printf( "\n----- R_Init -----\n" );

	R_Register();
	R_SetDefaultState();

	// A failed driver name is replaced by GL_DRIVERNAME and tried once more. If the default itself
	// fails there is nothing left to try, so the loop returns instead of repeating.
	while( !QGL_Init( gl_driver->string ) ) {
		QGL_Shutdown();
		Com_Printf( "ref_gl::R_Init() - could not load \"%s\"\n", gl_driver->string );
		if( !strcmp( gl_driver->string, GL_DRIVERNAME ) )
			return R_INIT_NO_GL;
		Cvar_ForceSet( gl_driver->name, GL_DRIVERNAME );
	}

	if( !GLimp_Init( hinstance, wndproc, parentWindow ) ) {
		QGL_Shutdown();
		return R_INIT_NO_WINDOW;
	}

	const int mode = GLimp_SetMode( x, y, width, height, fullscreen, wideScreen );
	if( mode ) {
		QGL_Shutdown();
		Com_Printf( "ref_gl::R_Init() - could not GLimp_SetMode()\n" );
		return mode;
	}

	// With r_ignorehwgamma set the ramp is not even read. hwGamma is true only if the original
	// ramp was saved, and R_Shutdown relies on that when it puts the ramp back.
	glState.hwGamma = !r_ignorehwgamma->integer && GLimp_GetGammaRamp( 256, glState.originalGammaRamp );
	if( glState.hwGamma )
		Cvar_SetModified( r_gamma );

	R_StartWithGL( r_verbose );
	return 0;
}

int R_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen ) {
	return GLimp_SetMode( x, y, width, height, fullscreen, wideScreen );
}

void R_BeginRegistration( void ) {
	R_DestroyVolatileAssets();

	// counted modulo 2^32, so a long run wraps instead of overflowing
	r_front.registrationSequence = (int)( (unsigned)r_front.registrationSequence + 1u );
	// From -1 the sum is 0, and the sequence goes on at 1.
	if( !r_front.registrationSequence )
		r_front.registrationSequence = 1;

	R_BackendCleanUpTextureUnits();
	R_InitVolatileAssets();
}

// Models go before the VBOs, shaders and images they may use, and shaders before images. A VBO
// neither created nor touched since R_BeginRegistration is released here.
void R_EndRegistration( void ) {
	R_FreeUnusedModels();
	R_FreeUnusedVBOs();
	R_FreeUnusedSkinFiles();
	R_FreeUnusedShaders();
	R_FreeUnusedCinematics();
	R_FreeUnusedImages();

	// The cache may still name textures that were just freed, and GL can hand those names out
	// again, so the entries go back to -1.
	R_SetDefaultTexState();
	R_BackendResetPassMask();
	glState.warmupPending = true;
	R_WarmUpPrograms();
}

// The modules delete their GL objects while the context still exists, so GLimp_Shutdown and
// QGL_Shutdown have to stay at the end.
void R_Shutdown( bool verbose ) {
	for( const char *name : r_commands_removed )
		Cmd_RemoveCommand( name );

	R_StopAviDemo();
	R_FreeMeshLists();
	R_ShutdownGLSLPrograms();
	R_BackendShutdown();
	R_DestroyVolatileAssets();
	R_ShutdownModels();
	R_ShutdownSkinFiles();
	R_ShutdownVBO();
	R_ShutdownShaders();
	R_ShutdownCinematics();
	R_ShutdownImages();
	R_ShutdownFBObjects();

	if( glState.hwGamma )
		GLimp_SetGammaRamp( 256, glState.originalGammaRamp );

	GLimp_Shutdown();
	QGL_Shutdown();
}
