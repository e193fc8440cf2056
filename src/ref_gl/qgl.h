// The GL entry points the renderer calls, each through a pointer named qgl plus the GL name
// without "gl"; the window layer binds them. A null pointer means the function is missing.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// GL names that current headers no longer carry.
#ifndef GL_TEXTURE0_SGIS
#define GL_TEXTURE0_SGIS 0x835F
#endif
#ifndef GL_TEXTURE_FREE_MEMORY_ATI
#define GL_VBO_FREE_MEMORY_ATI 0x87FB
#define GL_TEXTURE_FREE_MEMORY_ATI 0x87FC
#define GL_RENDERBUFFER_FREE_MEMORY_ATI 0x87FD
#endif
#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#define GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX 0x9048
#define GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX 0x9049
#define GL_GPU_MEMORY_INFO_EVICTION_COUNT_NVX 0x904A
#define GL_GPU_MEMORY_INFO_EVICTED_MEMORY_NVX 0x904B
#endif

typedef void ( APIENTRY *QGLSELECTTEXTURESGISPROC )( GLenum texture );
typedef int ( APIENTRY *QGLSWAPINTERVALPROC )( int interval );

// The 75 core functions in the order they are bound; QGL_Init fails at the first missing one.
#define QGL_CORE_FUNCS( X ) \
	X( AlphaFunc ) X( ArrayElement ) X( Begin ) X( BindTexture ) X( BlendFunc ) X( Clear ) \
	X( ClearColor ) X( ClearDepth ) X( ClearStencil ) X( ClipPlane ) X( Color4f ) X( Color4fv ) \
	X( Color4ubv ) X( ColorMask ) X( ColorPointer ) X( CullFace ) X( GenTextures ) X( DeleteTextures ) \
	X( DepthFunc ) X( DepthMask ) X( DepthRange ) X( Disable ) X( DisableClientState ) X( DrawBuffer ) \
	X( ReadBuffer ) X( DrawElements ) X( Enable ) X( EnableClientState ) X( End ) X( Finish ) \
	X( Flush ) X( FrontFace ) X( GetError ) X( GetIntegerv ) X( GetString ) X( LoadIdentity ) \
	X( LoadMatrixf ) X( MatrixMode ) X( NormalPointer ) X( Ortho ) X( PolygonMode ) X( PolygonOffset ) \
	X( ReadPixels ) X( Scissor ) X( ShadeModel ) X( StencilFunc ) X( StencilMask ) X( StencilOp ) \
	X( TexCoord2f ) X( TexCoordPointer ) X( TexEnvfv ) X( TexEnvi ) X( TexGenfv ) X( TexGeni ) \
	X( TexImage2D ) X( TexParameteri ) X( TexSubImage2D ) X( CopyTexSubImage2D ) X( Vertex2f ) \
	X( Vertex3f ) X( Vertex3fv ) X( VertexPointer ) X( Viewport ) X( Fogfv ) X( Fogiv ) X( Fogi ) \
	X( LightModelf ) X( LightModelfv ) X( LightModeli ) X( LightModeliv ) X( Lightf ) X( Lightfv ) \
	X( Lighti ) X( Lightiv ) X( PixelStorei )

// The 86 extension pointers: null after QGL_Init, filled only by the extension table.
#define QGL_EXT_FUNCS( X ) \
	X( LockArraysEXT, PFNGLLOCKARRAYSEXTPROC ) X( UnlockArraysEXT, PFNGLUNLOCKARRAYSEXTPROC ) \
	X( SelectTextureSGIS, QGLSELECTTEXTURESGISPROC ) \
	X( ActiveTextureARB, PFNGLACTIVETEXTUREARBPROC ) X( ClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC ) \
	X( DrawRangeElementsEXT, PFNGLDRAWRANGEELEMENTSEXTPROC ) \
	X( BindBufferARB, PFNGLBINDBUFFERARBPROC ) X( DeleteBuffersARB, PFNGLDELETEBUFFERSARBPROC ) \
	X( GenBuffersARB, PFNGLGENBUFFERSARBPROC ) X( BufferDataARB, PFNGLBUFFERDATAARBPROC ) \
	X( BufferSubDataARB, PFNGLBUFFERSUBDATAARBPROC ) \
	X( TexImage3D, PFNGLTEXIMAGE3DPROC ) X( TexSubImage3D, PFNGLTEXSUBIMAGE3DPROC ) \
	X( DeleteObjectARB, PFNGLDELETEOBJECTARBPROC ) X( GetHandleARB, PFNGLGETHANDLEARBPROC ) \
	X( DetachObjectARB, PFNGLDETACHOBJECTARBPROC ) X( CreateShaderObjectARB, PFNGLCREATESHADEROBJECTARBPROC ) \
	X( ShaderSourceARB, PFNGLSHADERSOURCEARBPROC ) X( CompileShaderARB, PFNGLCOMPILESHADERARBPROC ) \
	X( CreateProgramObjectARB, PFNGLCREATEPROGRAMOBJECTARBPROC ) X( AttachObjectARB, PFNGLATTACHOBJECTARBPROC ) \
	X( LinkProgramARB, PFNGLLINKPROGRAMARBPROC ) X( UseProgramObjectARB, PFNGLUSEPROGRAMOBJECTARBPROC ) \
	X( ValidateProgramARB, PFNGLVALIDATEPROGRAMARBPROC ) \
	X( Uniform1fARB, PFNGLUNIFORM1FARBPROC ) X( Uniform2fARB, PFNGLUNIFORM2FARBPROC ) \
	X( Uniform3fARB, PFNGLUNIFORM3FARBPROC ) X( Uniform4fARB, PFNGLUNIFORM4FARBPROC ) \
	X( Uniform1iARB, PFNGLUNIFORM1IARBPROC ) X( Uniform2iARB, PFNGLUNIFORM2IARBPROC ) \
	X( Uniform3iARB, PFNGLUNIFORM3IARBPROC ) X( Uniform4iARB, PFNGLUNIFORM4IARBPROC ) \
	X( Uniform1fvARB, PFNGLUNIFORM1FVARBPROC ) X( Uniform2fvARB, PFNGLUNIFORM2FVARBPROC ) \
	X( Uniform3fvARB, PFNGLUNIFORM3FVARBPROC ) X( Uniform4fvARB, PFNGLUNIFORM4FVARBPROC ) \
	X( Uniform1ivARB, PFNGLUNIFORM1IVARBPROC ) X( Uniform2ivARB, PFNGLUNIFORM2IVARBPROC ) \
	X( Uniform3ivARB, PFNGLUNIFORM3IVARBPROC ) X( Uniform4ivARB, PFNGLUNIFORM4IVARBPROC ) \
	X( UniformMatrix2fvARB, PFNGLUNIFORMMATRIX2FVARBPROC ) X( UniformMatrix3fvARB, PFNGLUNIFORMMATRIX3FVARBPROC ) \
	X( UniformMatrix4fvARB, PFNGLUNIFORMMATRIX4FVARBPROC ) \
	X( GetObjectParameterfvARB, PFNGLGETOBJECTPARAMETERFVARBPROC ) \
	X( GetObjectParameterivARB, PFNGLGETOBJECTPARAMETERIVARBPROC ) X( GetInfoLogARB, PFNGLGETINFOLOGARBPROC ) \
	X( GetAttachedObjectsARB, PFNGLGETATTACHEDOBJECTSARBPROC ) \
	X( GetUniformLocationARB, PFNGLGETUNIFORMLOCATIONARBPROC ) X( GetActiveUniformARB, PFNGLGETACTIVEUNIFORMARBPROC ) \
	X( GetUniformfvARB, PFNGLGETUNIFORMFVARBPROC ) X( GetUniformivARB, PFNGLGETUNIFORMIVARBPROC ) \
	X( GetShaderSourceARB, PFNGLGETSHADERSOURCEARBPROC ) \
	X( VertexAttribPointerARB, PFNGLVERTEXATTRIBPOINTERARBPROC ) \
	X( EnableVertexAttribArrayARB, PFNGLENABLEVERTEXATTRIBARRAYARBPROC ) \
	X( DisableVertexAttribArrayARB, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC ) \
	X( BindAttribLocationARB, PFNGLBINDATTRIBLOCATIONARBPROC ) X( GetActiveAttribARB, PFNGLGETACTIVEATTRIBARBPROC ) \
	X( GetAttribLocationARB, PFNGLGETATTRIBLOCATIONARBPROC ) \
	X( GenQueriesARB, PFNGLGENQUERIESARBPROC ) X( DeleteQueriesARB, PFNGLDELETEQUERIESARBPROC ) \
	X( IsQueryARB, PFNGLISQUERYARBPROC ) X( BeginQueryARB, PFNGLBEGINQUERYARBPROC ) \
	X( EndQueryARB, PFNGLENDQUERYARBPROC ) X( GetQueryivARB, PFNGLGETQUERYIVARBPROC ) \
	X( GetQueryObjectivARB, PFNGLGETQUERYOBJECTIVARBPROC ) X( GetQueryObjectuivARB, PFNGLGETQUERYOBJECTUIVARBPROC ) \
	X( DrawArraysInstancedARB, PFNGLDRAWARRAYSINSTANCEDARBPROC ) \
	X( DrawElementsInstancedARB, PFNGLDRAWELEMENTSINSTANCEDARBPROC ) \
	X( IsRenderbufferEXT, PFNGLISRENDERBUFFEREXTPROC ) X( BindRenderbufferEXT, PFNGLBINDRENDERBUFFEREXTPROC ) \
	X( DeleteRenderbuffersEXT, PFNGLDELETERENDERBUFFERSEXTPROC ) X( GenRenderbuffersEXT, PFNGLGENRENDERBUFFERSEXTPROC ) \
	X( RenderbufferStorageEXT, PFNGLRENDERBUFFERSTORAGEEXTPROC ) \
	X( GetRenderbufferParameterivEXT, PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC ) \
	X( IsFramebufferEXT, PFNGLISFRAMEBUFFEREXTPROC ) X( BindFramebufferEXT, PFNGLBINDFRAMEBUFFEREXTPROC ) \
	X( DeleteFramebuffersEXT, PFNGLDELETEFRAMEBUFFERSEXTPROC ) X( GenFramebuffersEXT, PFNGLGENFRAMEBUFFERSEXTPROC ) \
	X( CheckFramebufferStatusEXT, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC ) \
	X( FramebufferTexture1DEXT, PFNGLFRAMEBUFFERTEXTURE1DEXTPROC ) \
	X( FramebufferTexture2DEXT, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC ) \
	X( FramebufferTexture3DEXT, PFNGLFRAMEBUFFERTEXTURE3DEXTPROC ) \
	X( FramebufferRenderbufferEXT, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC ) \
	X( GetFramebufferAttachmentParameterivEXT, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC ) \
	X( GenerateMipmapEXT, PFNGLGENERATEMIPMAPEXTPROC ) \
	X( SwapInterval, QGLSWAPINTERVALPROC )

// Core pointers take the type of the header's prototype; nothing links against libGL.
#define QGL_DECLARE_CORE( name ) extern decltype( &gl##name ) qgl##name;
#define QGL_DECLARE_EXT( name, type ) extern type qgl##name;
QGL_CORE_FUNCS( QGL_DECLARE_CORE )
QGL_EXT_FUNCS( QGL_DECLARE_EXT )
#undef QGL_DECLARE_CORE
#undef QGL_DECLARE_EXT

// The window-system extensions string; always null on this platform.
extern const char *( *qglGetGLWExtensionsString )( void );

typedef void *( *qgl_lookup_f )( const char *name );

// Loads the GL library (SDL's default first, then the named one) and binds the core functions.
bool QGL_Init( const char *dllname );
// Binds the core functions through the lookup instead of a loaded library (a recording GL).
bool QGL_InitWithLookup( qgl_lookup_f lookup, const char *dllname );
// Quits SDL's video (closing the window), forgets the library and nulls every pointer.
void QGL_Shutdown( void );
// The entry point of the loaded library, or null when none is loaded.
void *qglGetProcAddress( const char *procname );
