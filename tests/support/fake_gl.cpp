// The recording GL behind fake_gl.h: one generic fake per GL signature, and hand-written ones
// for the calls that must answer (strings, integers, errors, generated names, statuses).
#include "support/fake_gl.h"

#include <cstring>
#include <deque>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace fakegl {

// The strings FakeGetString() returns point into this copy, so they hold only until the next
// Install().
static Profile current;
static std::vector<Call> calls;
static bool recording = true;
// One counter serves textures, buffers, framebuffers, renderbuffers, shaders and programs, so no
// two objects share a name, whatever their kinds. It starts at 1 because GL keeps 0 for "no
// object".
static GLuint nextName = 1;
static GLenum pendingError = GL_NO_ERROR;

// The live record, not a copy: references to its elements may dangle once another call is
// recorded.
std::vector<Call> &Calls() { return calls; }
void ClearCalls() { calls.clear(); }
void SetRecording( bool on ) {
	recording = on;
	// The record is emptied on switching in either direction, so calls from before never mix with
	// those after.
	calls.clear();
}

size_t Count( const std::string &name ) {
	size_t n = 0;
	for( const Call &c : calls )
		n += c.name == name;
	return n;
}

std::vector<Call> CallsOf( const std::string &name ) {
	std::vector<Call> out;
	for( const Call &c : calls ) {
		if( c.name == name )
			out.push_back( c );
	}
	return out;
}

std::vector<std::string> Names() {
	std::vector<std::string> out;
	for( const Call &c : calls )
		out.push_back( c.name );
	return out;
}

// Turns an argument into a number for the record. Pointers become 0, so the same calls compare
// equal from run to run whatever the addresses were.
template <typename T> static double Arg( T value ) {
	if constexpr( std::is_arithmetic_v<T> || std::is_enum_v<T> )
		return (double)value;
	else
		return 0;
}

// False when nothing is recorded, so that the caller keeps no bytes either.
static bool Record( const char *name, std::vector<double> args ) {
	if( !recording )
		return false;
	calls.push_back( Call{ name, std::move( args ), {} } );
	return true;
}

// The specialisation takes a GL function pointer type apart to make a function of exactly that
// signature. The name is a template argument so that two GL calls of the same signature still get
// separate functions, each recording its own name.
template <const char *Name, typename F> struct Fake;
template <const char *Name, typename R, typename... A> struct Fake<Name, R( APIENTRY * )( A... )> {
	static R APIENTRY Call( A... a ) {
		// Tested here as well as in Record(), so that with recording off the argument list is not
		// even built.
		if( recording )
			Record( Name, { Arg( a )... } );
		// The answer is a zero of the return type: 0, false or null. A call whose caller needs
		// more than that has a hand-written fake below.
		if constexpr( !std::is_void_v<R> )
			return R();
	}
};

// The names need static arrays of their own, because a string literal cannot be a template
// argument.
#define FAKE_NAME( name, ... ) static constexpr char fake_name_##name[] = "gl" #name;
QGL_CORE_FUNCS( FAKE_NAME )
QGL_EXT_FUNCS( FAKE_NAME )
#undef FAKE_NAME

static const GLubyte *APIENTRY FakeGetString( GLenum name ) {
	Record( "glGetString", { (double)name } );
	switch( name ) {
		case GL_VENDOR: return (const GLubyte *)current.vendor.c_str();
		case GL_RENDERER: return (const GLubyte *)current.renderer.c_str();
		case GL_VERSION: return (const GLubyte *)current.version.c_str();
		case GL_EXTENSIONS: return (const GLubyte *)current.extensions.c_str();
		case GL_SHADING_LANGUAGE_VERSION_ARB: return (const GLubyte *)current.glslVersion.c_str();
		default: return nullptr;
	}
}

static void APIENTRY FakeGetIntegerv( GLenum pname, GLint *params ) {
	Record( "glGetIntegerv", { (double)pname } );
	auto it = current.integers.find( pname );
	*params = it == current.integers.end() ? 0 : it->second;
}

static GLenum APIENTRY FakeGetError( void ) {
	Record( "glGetError", {} );
	// Reading clears the error, as in GL, so a loop that reads until GL_NO_ERROR ends.
	const GLenum e = pendingError;
	pendingError = GL_NO_ERROR;
	return e;
}

// Generators hand out fresh names and record the first one.
static void GenNames( const char *name, GLsizei n, GLuint *out ) {
	// Recorded before the loop, while nextName is still the first name: asking for 3 when it
	// stands at 5 records {3, 5}, hands out 5, 6 and 7, and leaves 8.
	Record( name, { (double)n, (double)nextName } );
	for( GLsizei i = 0; i < n; i++ )
		out[i] = nextName++;
}
static void APIENTRY FakeGenTextures( GLsizei n, GLuint *out ) { GenNames( "glGenTextures", n, out ); }
static void APIENTRY FakeGenBuffersARB( GLsizei n, GLuint *out ) { GenNames( "glGenBuffersARB", n, out ); }
static void APIENTRY FakeGenFramebuffersEXT( GLsizei n, GLuint *out ) { GenNames( "glGenFramebuffersEXT", n, out ); }
static void APIENTRY FakeGenRenderbuffersEXT( GLsizei n, GLuint *out ) { GenNames( "glGenRenderbuffersEXT", n, out ); }

// Deleters record the first name deleted.
static void APIENTRY FakeDeleteBuffersARB( GLsizei n, const GLuint *names ) {
	// The first name is read even with recording off, so the caller must pass at least one.
	Record( "glDeleteBuffersARB", { (double)n, (double)names[0] } );
}
static void APIENTRY FakeDeleteFramebuffersEXT( GLsizei n, const GLuint *names ) {
	Record( "glDeleteFramebuffersEXT", { (double)n, (double)names[0] } );
}
static void APIENTRY FakeDeleteRenderbuffersEXT( GLsizei n, const GLuint *names ) {
	Record( "glDeleteRenderbuffersEXT", { (double)n, (double)names[0] } );
}

static void APIENTRY FakeBufferDataARB( GLenum target, GLsizeiptrARB size, const void *data, GLenum usage ) {
	// The data pointer is recorded as 0 and its bytes are not kept; FakeBufferSubDataARB() is the
	// one that keeps them.
	Record( "glBufferDataARB", { (double)target, (double)size, 0, (double)usage } );
	// The error waits for the next FakeGetError(); several failed uploads before it still give one
	// error.
	if( current.bufferOutOfMemory )
		pendingError = GL_OUT_OF_MEMORY;
}

static void APIENTRY FakeBufferSubDataARB( GLenum target, GLintptrARB offset, GLsizeiptrARB size, const void *data ) {
	// Record() has to succeed first: only then is the last entry this call, and not an earlier one
	// that would have its bytes replaced.
	if( Record( "glBufferSubDataARB", { (double)target, (double)offset, (double)size } ) && data )
		calls.back().data.assign( (const uint8_t *)data, (const uint8_t *)data + size );
}

// Texture uploads record their numbers and the pixels they hand over.
static size_t PixelBytes( GLenum format ) {
	switch( format ) {
		case GL_RGB: case GL_BGR_EXT: return 3;
		case GL_RGBA: case GL_BGRA_EXT: return 4;
		default: return 1;
	}
}
// Attaches pixels to the newest entry, so it must directly follow the Record() of the same upload.
// The recording test also keeps it off an empty list. Rows are taken as tightly packed, one byte
// per component: 32 by 16 in GL_RGBA is 2048 bytes.
static void RecordPixels( const void *pixels, size_t texels, GLenum format ) {
	if( pixels && recording )
		calls.back().data.assign( (const uint8_t *)pixels, (const uint8_t *)pixels + texels * PixelBytes( format ) );
}
static void APIENTRY FakeTexImage2D( GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
	GLenum format, GLenum type, const void *pixels ) {
	Record( "glTexImage2D", { (double)target, (double)level, (double)internal, (double)w, (double)h, (double)border,
		(double)format, (double)type, 0 } );
	// Widened before multiplying, so the texel count is worked out in size_t and not in the
	// narrower GLsizei.
	RecordPixels( pixels, (size_t)w * h, format );
}
static void APIENTRY FakeTexSubImage2D( GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
	GLenum format, GLenum type, const void *pixels ) {
	Record( "glTexSubImage2D", { (double)target, (double)level, (double)x, (double)y, (double)w, (double)h,
		(double)format, (double)type, 0 } );
	RecordPixels( pixels, (size_t)w * h, format );
}
static void APIENTRY FakeTexImage3D( GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d,
	GLint border, GLenum format, GLenum type, const void *pixels ) {
	Record( "glTexImage3D", { (double)target, (double)level, (double)internal, (double)w, (double)h, (double)d,
		(double)border, (double)format, (double)type, 0 } );
	RecordPixels( pixels, (size_t)w * h * d, format );
}

static GLenum APIENTRY FakeCheckFramebufferStatusEXT( GLenum target ) {
	Record( "glCheckFramebufferStatusEXT", { (double)target } );
	// Comes from the profile, so a test can make framebuffers incomplete.
	return current.framebufferStatus;
}

// GLSL objects: every compile and link succeeds; sources are recorded as bytes; a uniform's
// location is the order in which its name was first asked for. Every program the renderer
// links asks for dozens of names, so they are found by hash, not by a walk over all of them.
static std::deque<std::string> uniformNameText;   // owns the keys below
// The keys are views into uniformNameText. A deque does not move its elements when it grows at the
// end, so the views stay valid; a vector would move short strings and leave them dangling.
// Install() does not clear either container, so a name keeps its location for the life of the
// process.
static std::unordered_map<std::string_view, int> uniformNames;

static GLhandleARB APIENTRY FakeCreateProgramObjectARB( void ) {
	Record( "glCreateProgramObjectARB", {} );
	return nextName++;
}
static GLhandleARB APIENTRY FakeCreateShaderObjectARB( GLenum kind ) {
	Record( "glCreateShaderObjectARB", { (double)kind } );
	return nextName++;
}
static void APIENTRY FakeShaderSourceARB( GLhandleARB shader, GLsizei count, const GLcharARB **strings, const GLint *lengths ) {
	// Without an entry of its own, the loop below would append the source to some earlier call.
	if( !Record( "glShaderSourceARB", { (double)shader, (double)count, 0, 0 } ) )
		return;
	for( GLsizei i = 0; i < count; i++ ) {
		// As in GL, a null length array or a negative length means the string ends at its
		// terminator. The pieces are joined: "ab" and "cd" with lengths 1 and -1 are recorded as
		// "acd".
		const size_t len = lengths && lengths[i] >= 0 ? (size_t)lengths[i] : strlen( strings[i] );
		calls.back().data.insert( calls.back().data.end(), strings[i], strings[i] + len );
	}
}
static void APIENTRY FakeGetObjectParameterivARB( GLhandleARB object, GLenum pname, GLint *params ) {
	// Whatever is asked for is answered with 1, which a status query reads as success.
	Record( "glGetObjectParameterivARB", { (double)object, (double)pname, 0 } );
	*params = 1;
}
static int UniformLocation( std::string_view name ) {
	const auto found = uniformNames.find( name );
	if( found != uniformNames.end() )
		return found->second;
	// Taken before the insertion, so the first name gets 0 and the next 1. No name gets -1, so to
	// the renderer each uniform it asks for is present.
	const int location = (int)uniformNames.size();
	// The text is stored first and the key made from the stored copy, because the caller's buffer
	// may be gone by the next lookup.
	uniformNames.emplace( uniformNameText.emplace_back( name ), location );
	return location;
}

int UniformLocation( const std::string &name ) {
	// The view picks the other overload; passing the string on would call this function again. A
	// name not seen before is given its location here too, so a test may ask before the renderer
	// does.
	return UniformLocation( std::string_view( name ) );
}

static GLint APIENTRY FakeGetUniformLocationARB( GLhandleARB program, const GLcharARB *name ) {
	if( recording )
		Record( "glGetUniformLocationARB", { (double)program, 0 } );
	return UniformLocation( std::string_view( name ) );
}

// Builds the table from GL name to fake. The generic ones go in first and the hand-written ones
// then replace entries under the same keys, so the order matters: a hand-written fake set before
// the macros ran would be lost.
static std::map<std::string, void *> Entries() {
	std::map<std::string, void *> entries;
// The type of a core function is taken from its qgl pointer; an extension's type comes with its
// table entry.
#define FAKE_ENTRY_CORE( name ) entries["gl" #name] = (void *)&Fake<fake_name_##name, decltype( qgl##name )>::Call;
#define FAKE_ENTRY_EXT( name, type ) entries["gl" #name] = (void *)&Fake<fake_name_##name, type>::Call;
	QGL_CORE_FUNCS( FAKE_ENTRY_CORE )
	QGL_EXT_FUNCS( FAKE_ENTRY_EXT )
#undef FAKE_ENTRY_CORE
#undef FAKE_ENTRY_EXT
	entries["glDrawRangeElements"] = entries["glDrawRangeElementsEXT"];
	entries["glGetString"] = (void *)&FakeGetString;
	entries["glGetIntegerv"] = (void *)&FakeGetIntegerv;
	entries["glGetError"] = (void *)&FakeGetError;
	entries["glGenTextures"] = (void *)&FakeGenTextures;
	entries["glGenBuffersARB"] = (void *)&FakeGenBuffersARB;
	entries["glGenFramebuffersEXT"] = (void *)&FakeGenFramebuffersEXT;
	entries["glGenRenderbuffersEXT"] = (void *)&FakeGenRenderbuffersEXT;
	entries["glDeleteBuffersARB"] = (void *)&FakeDeleteBuffersARB;
	entries["glDeleteFramebuffersEXT"] = (void *)&FakeDeleteFramebuffersEXT;
	entries["glDeleteRenderbuffersEXT"] = (void *)&FakeDeleteRenderbuffersEXT;
	entries["glBufferDataARB"] = (void *)&FakeBufferDataARB;
	entries["glBufferSubDataARB"] = (void *)&FakeBufferSubDataARB;
	entries["glCheckFramebufferStatusEXT"] = (void *)&FakeCheckFramebufferStatusEXT;
	entries["glTexImage2D"] = (void *)&FakeTexImage2D;
	entries["glTexSubImage2D"] = (void *)&FakeTexSubImage2D;
	entries["glTexImage3D"] = (void *)&FakeTexImage3D;
	// Both names lead to one fake, so the call is recorded as "glTexImage3D" whichever the
	// renderer looked up.
	entries["glTexImage3DEXT"] = (void *)&FakeTexImage3D;
	entries["glCreateProgramObjectARB"] = (void *)&FakeCreateProgramObjectARB;
	entries["glCreateShaderObjectARB"] = (void *)&FakeCreateShaderObjectARB;
	entries["glShaderSourceARB"] = (void *)&FakeShaderSourceARB;
	entries["glGetObjectParameterivARB"] = (void *)&FakeGetObjectParameterivARB;
	entries["glGetUniformLocationARB"] = (void *)&FakeGetUniformLocationARB;
	return entries;
}

static void *Lookup( const char *name ) {
	// Built once, at the first lookup. What a profile lacks is therefore tested apart from the
	// table, on each lookup, and can differ from one Install() to the next.
	static const std::map<std::string, void *> entries = Entries();
	if( current.missing.count( name ) )
		return nullptr;
	auto it = entries.find( name );
	return it == entries.end() ? nullptr : it->second;
}

// Vendor, renderer, version and framebuffer status keep the defaults of Profile, and nothing is
// missing.
Profile FullProfile() {
	Profile p;
	p.extensions =
		"GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_ARB_vertex_buffer_object GL_EXT_texture3D "
		"GL_EXT_draw_range_elements GL_ARB_occlusion_query GL_EXT_framebuffer_object GL_ARB_texture_env_add "
		"GL_ARB_texture_env_combine GL_ARB_texture_compression GL_EXT_texture_edge_clamp "
		"GL_EXT_texture_filter_anisotropic GL_ARB_texture_cube_map GL_EXT_bgra GL_ARB_depth_texture "
		"GL_ARB_shadow GL_ARB_texture_non_power_of_two GL_ARB_vertex_shader GL_ARB_fragment_shader "
		"GL_ARB_shader_objects GL_ARB_shading_language_100";
	p.glslVersion = "1.40";
	p.integers = {
		{ GL_MAX_TEXTURE_SIZE, 4096 },
		{ GL_MAX_TEXTURE_UNITS, 4 },
		{ GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, 2048 },
		{ GL_MAX_3D_TEXTURE_SIZE, 256 },
		{ GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 8 },
		{ GL_MAX_VARYING_FLOATS_ARB, 32 },
		{ GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB, 4096 },
		{ GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB, 2048 },
	};
	return p;
}

bool Install( const Profile &profile ) {
	// All of this precedes the binding, because Lookup() reads the current profile while the
	// pointers are being bound. Names start from 1 again, so a test sees the same numbers whatever
	// ran before it. The recording switch is left as it was.
	current = profile;
	calls.clear();
	nextName = 1;
	pendingError = GL_NO_ERROR;
	return QGL_InitWithLookup( Lookup, "fake GL" );
}

}  // namespace fakegl
