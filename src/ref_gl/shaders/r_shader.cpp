// The shader table, its hash chains and free list, the cache of script text read at start-up,
// loading a shader by name and type, the default shaders, registration and the commands.
#include "ref_gl/shaders/r_shader.h"

// Keeps shaders in a fixed array whose slots are either on a free list or in a hash chain by short
// name. Start-up indexes the script files by shader name without parsing the bodies. R_LoadShader
// then returns a loaded shader of that name or takes a free slot and builds it from its cached
// script, from given text or as a default for the type. Loading and touching stamp a shader with
// the current registration sequence, and R_FreeUnusedShaders releases those with an older stamp.
// Slot numbers also index the sky domes and raw picture images, so a slot must not move while in
// use.
shader_t r_shaders[MAX_SHADERS];
// Runs parallel to r_shaders: the dome of a sky shader has the same index as its slot.
skydome_s *r_skydomes[MAX_SHADERS];
// Null means the shader code is not started; shutdown, the freeing of unused shaders and the dump
// command test it first.
mempool_t *r_shadersmempool;
// Image to fall back on during a load. R_RegisterLevelshot sets it for one load and clears it
// again; R_LoadShader fills a null with r_notexture.
image_t *r_defaultImage;

// Linked through `next` alone; `prev` has a meaning just while a shader is in a hash chain.
static shader_t *r_free_shaders;
// Heads of circular chains. An empty chain is a head that points to itself, so linking and
// unlinking need no null tests.
static shader_t r_shaders_hash_headnode[SHADERS_HASH_SIZE];

static shadercache_t *shadercache_hash[SHADERCACHE_HASH_SIZE];
// File names packed one after another, each with its terminator. Cache entries point into this
// block, so it has to live as long as they do.
static char *shaderPaths;
// The file buffers and entry blocks of the cache, freed at shutdown.
static void **shaderCacheBlocks;
static int numShaderCacheBlocks;

// The images that raw pictures made, by slot: only these are ever freed by a later raw picture of
// the same name, since a scripted or shared image may be in use by other shaders.
static image_t *r_rawPicImages[MAX_SHADERS];

// How deep R_LoadShader is nested (sky boxes load their side shaders while parsing).
static int r_shaderLoadDepth;

// ---- the script cache ----

unsigned int Shader_GetCache( const char *name, shadercache_t **cache ) {
	const unsigned int key = Com_HashKey( name, SHADERCACHE_HASH_SIZE );
	*cache = nullptr;
	for( shadercache_t *c = shadercache_hash[key]; c; c = c->hash_next ) {
		if( !strcasecmp( c->name, name ) ) {
			*cache = c;
			break;
		}
	}
	// The key is returned on a miss too, so that Shader_MakeCache can link a new entry into the
	// right chain.
	return key;
}

// Takes ownership of the block: R_ForgetShaderCache frees it, so the caller must not.
static void Shader_KeepCacheBlock( void *block ) {
	const size_t size = sizeof( void * ) * ( numShaderCacheBlocks + 1 );
	shaderCacheBlocks = (void **)( shaderCacheBlocks ? Mem_Realloc( shaderCacheBlocks, size )
											: Mem_Alloc( r_shadersmempool, size ) );
	shaderCacheBlocks[numShaderCacheBlocks++] = block;
}

// Counts the shader names of a compressed script and the bytes their copies take.
static int Shader_CountNames( const char *buffer, size_t *nameBytes ) {
	// Repeated names are counted again, so the result is an upper bound for the entries needed.
	// Two names "a" and "bc" give 2 and 5 bytes.
	int count = 0;
	*nameBytes = 0;
	for( const char *p = buffer; p; ) {
		const char *token = COM_ParseExt2( &p, true, true );
		if( !token[0] )
			break;
		count++;
		*nameBytes += strlen( token ) + 1;
		// Jumping over the body makes the next token a shader name again.
		Shader_SkipBlock( &p );
	}
	return count;
}

// True when the player's own files hold a picture of the name in one of the image extensions: a
// surface or icon that the installation draws from its picture alone, without a script. Only a
// relative path is looked for: a URL would be fetched.
static bool Shader_OwnPictureExists( const char *shortname ) {
	for( const char *extension : IMAGE_EXTENSIONS ) {
		// The extra 8 bytes leave room for the extension behind a name of full length.
		char path[MAX_QPATH + 8];
		Q_snprintfz( path, sizeof( path ), "%s%s", shortname, extension );
		if( COM_ValidateRelativeFilename( path ) && FS_FOpenFile( path, nullptr, FS_READ | FS_NODOWNLOADS ) >= 0 )
			return true;
	}
	return false;
}

// A downloaded script may define neither what the menus and the console are drawn with (the
// names downloads never serve, the built-in "$" images) nor a name that the player's own files
// define, in a script or as a picture. The name is compared as the look-up cleans it: case, a
// leading slash, backslashes and an extension make no other shader.
static bool Shader_DownloadMayDefine( const char *name, const shadercache_t *existing ) {
	char shortname[MAX_QPATH];
	if( !R_ShaderShortName( name, shortname, sizeof( shortname ) ) )
		return false;
	// Both spellings are tested against the names never downloaded, the script's own and the
	// cleaned one.
	if( shortname[0] == '$' || FS_NeverDownloaded( name ) || FS_NeverDownloaded( shortname ) ||
		Shader_OwnPictureExists( shortname ) )
		return false;
	shadercache_t *own;
	Shader_GetCache( shortname, &own );
	// Finds a definition in the player's own scripts under the cleaned name, even when the
	// downloaded script spells it with an extension.
	if( own && !own->downloaded )
		return false;
	// A downloaded definition may replace an earlier downloaded one, but not one of the player's
	// own.
	return !existing || existing->downloaded;
}

// The script of the player's own files when there is one, else a downloaded one: each in its
// own pass, so that every name the player's scripts define is known before a downloaded script
// is read, whatever the order of their file names.
static int Shader_LoadScript( const char *path, void **file, bool downloaded ) {
	*file = nullptr;
	if( !downloaded )
		return FS_LoadFileMode( path, FS_READ | FS_NODOWNLOADS, file, nullptr, 0 );
	// The caller treats a negative length as nothing to load and prints no message.
	if( FS_FOpenFile( path, nullptr, FS_READ | FS_NODOWNLOADS ) >= 0 )
		return -1;   // read in the first pass
	return FS_LoadFile( path, file, nullptr, 0 );
}

// Goes over the text twice, first to count names and their bytes, then to fill one block sized by
// that count. Names stay findable by pointing into the text, so the buffer must outlive the
// entries.
static void Shader_MakeCache( bool silent, const char *fileName, bool downloaded ) {
	char path[MAX_QPATH];
	Q_snprintfz( path, sizeof( path ), "scripts/%s", fileName );
	void *file = nullptr;
	const int length = Shader_LoadScript( path, &file, downloaded );
	if( length >= 0 && !silent )
		Com_Printf( "...loading '%s'\n", path );
	// An empty file can still come with a buffer, which has to be given back.
	if( length <= 0 || !file ) {
		if( file )
			FS_FreeFile( file );
		return;
	}
	const int size = COM_Compress( (char *)file );
	if( size <= 0 ) {
		FS_FreeFile( file );
		return;
	}
	// One byte more than the text, for the terminator that the parser and the strlen in
	// R_ShaderDump_f stop at.
	char *buffer = (char *)Mem_Alloc( r_shadersmempool, (size_t)size + 1 );
	memcpy( buffer, file, (size_t)size );
	buffer[size] = 0;
	FS_FreeFile( file );

	size_t nameBytes;
	const int count = Shader_CountNames( buffer, &nameBytes );
	// Without names no entry would point into the buffer, so it is freed here and not kept.
	if( !count ) {
		Mem_Free( buffer );
		return;
	}
	Shader_KeepCacheBlock( buffer );

	// The entries come first and the name copies directly behind them, so freeing this block
	// releases both.
	uint8_t *block = (uint8_t *)Mem_Alloc( r_shadersmempool, sizeof( shadercache_t ) * count + nameBytes );
	Shader_KeepCacheBlock( block );
	shadercache_t *entries = (shadercache_t *)block;
	char *names = (char *)( entries + count );
	int used = 0;

	for( const char *p = buffer; p; ) {
		const char *token = COM_ParseExt2( &p, true, true );
		if( !token[0] )
			break;
		shadercache_t *cache;
		const unsigned int key = Shader_GetCache( token, &cache );
		if( downloaded && !Shader_DownloadMayDefine( token, cache ) ) {
			// The body must be skipped even for a refused name, or its opening brace would be read
			// as the next name.
			Shader_SkipBlock( &p );
			continue;
		}
		// A name seen before keeps its entry and gets the new location, so the definition read
		// last wins within a pass.
		if( !cache ) {
			cache = &entries[used++];
			cache->name = names;
			strcpy( names, token );
			names += strlen( token ) + 1;
			cache->hash_next = shadercache_hash[key];
			shadercache_hash[key] = cache;
		}
		cache->filename = fileName;
		cache->downloaded = downloaded;
		cache->buffer = buffer;
		// Points just behind the name, where the body starts. If the text ends there, the offset
		// is that of the terminator and the body reads as empty.
		cache->offset = p ? (size_t)( p - buffer ) : (size_t)size;
		Shader_SkipBlock( &p );
	}
}

static bool R_InitShadersCache( bool silent ) {
	size_t size = 0;
	// The first call asks for the size of the list alone, the second one fills the buffer. On a
	// false return R_InitShaders releases whatever was allocated.
	const int count = FS_GetFileListExt( "scripts", ".shader", nullptr, &size, 0, 0 );
	if( count <= 0 || !size )
		return false;
	shaderPaths = (char *)Mem_Alloc( r_shadersmempool, size + 1 );
	const int listed = FS_GetFileList( "scripts", ".shader", shaderPaths, size + 1, 0, 0 );
	if( listed <= 0 )
		return false;

	memset( shadercache_hash, 0, sizeof( shadercache_hash ) );
	// The player's own scripts are read in full first, because Shader_DownloadMayDefine can
	// protect just the names already in the cache.
	for( const bool downloaded : { false, true } ) {
		const char *fileName = shaderPaths;
		for( int i = 0; i < listed; i++, fileName += strlen( fileName ) + 1 )
			Shader_MakeCache( silent, fileName, downloaded );
	}
	return true;
}

// ---- start and shutdown ----

static void R_ClearShaderTable( void ) {
	memset( r_shaders, 0, sizeof( r_shaders ) );
	memset( r_skydomes, 0, sizeof( r_skydomes ) );
	// Chains the slots in array order and ends the last one with null, which R_LoadShader takes as
	// the limit reached.
	for( int i = 0; i < MAX_SHADERS; i++ )
		r_shaders[i].next = i + 1 < MAX_SHADERS ? &r_shaders[i + 1] : nullptr;
	r_free_shaders = r_shaders;
	for( shader_t &head : r_shaders_hash_headnode ) {
		memset( &head, 0, sizeof( head ) );
		head.prev = head.next = &head;
	}
}

// Works on a partly built cache too. The blocks go before the array that lists them, and the hash
// is cleared because its entries lay in those blocks.
static void R_ForgetShaderCache( void ) {
	for( int i = 0; i < numShaderCacheBlocks; i++ )
		Mem_Free( shaderCacheBlocks[i] );
	if( shaderCacheBlocks )
		Mem_Free( shaderCacheBlocks );
	shaderCacheBlocks = nullptr;
	numShaderCacheBlocks = 0;
	if( shaderPaths )
		Mem_Free( shaderPaths );
	shaderPaths = nullptr;
	memset( shadercache_hash, 0, sizeof( shadercache_hash ) );
}

void R_InitShaders( bool silent ) {
	if( !silent )
		Com_Printf( "Initializing Shaders:\n" );
	// The pool comes first: the script cache and the shader blocks are allocated from it.
	r_shadersmempool = Mem_AllocPool( nullptr, "Shaders" );
	Shader_ResetTemplates();
	r_shaderLoadDepth = 0;
	R_ClearShaderTable();

	if( !R_InitShadersCache( silent ) ) {
		// The memory taken so far is given back before the error is raised, since ERR_DROP does
		// not return here.
		R_ForgetShaderCache();
		Mem_FreePool( &r_shadersmempool );
		Com_Error( ERR_DROP, "Could not find any shaders!" );
	}
	if( !silent )
		Com_Printf( "--------------------------------------\n\n" );
}

void R_ShutdownShaders( void ) {
	if( !r_shadersmempool )
		return;
	// Shaders are freed one by one before the pool goes, because they also hold sky domes and
	// cinematics that have their own release functions.
	for( shader_t &shader : r_shaders )
		if( shader.name )
			R_FreeShader( &shader );
	Shader_FreeTemplateBuffers();
	R_ForgetShaderCache();
	Mem_FreePool( &r_shadersmempool );
	r_defaultImage = nullptr;
}

// ---- touching and freeing ----

void R_TouchShader( shader_t *shader ) {
	// A shader already stamped in this sequence has had its images touched, so repeated calls cost
	// almost nothing.
	if( !shader || shader->registrationSequence == r_front.registrationSequence )
		return;
	shader->registrationSequence = r_front.registrationSequence;
	for( int i = 0; i < shader->numpasses; i++ ) {
		shaderpass_t *pass = &shader->passes[i];
		for( image_t *image : pass->images ) {
			if( image )
				R_TouchImage( image );
			else if( !pass->program )
				break;
		}
		if( pass->cin )
			R_TouchCinematic( pass->cin );
	}
	const int index = (int)( shader - r_shaders );
	if( r_skydomes[index] )
		R_TouchSkydome( r_skydomes[index] );
}

// Expects a finished shader that is linked in a hash chain. A slot whose build was broken off is
// handled by ShaderBuild instead.
void R_FreeShader( shader_t *shader ) {
	const int index = (int)( shader - r_shaders );
	if( ( shader->flags & SHADER_SKY ) && r_skydomes[index] ) {
		R_FreeSkydome( r_skydomes[index] );
		r_skydomes[index] = nullptr;
	}
	if( shader->flags & SHADER_VIDEOMAP ) {
		for( int i = 0; i < shader->numpasses; i++ ) {
			if( shader->passes[i].cin ) {
				R_FreeCinematic( shader->passes[i].cin );
				shader->passes[i].cin = 0;
			}
		}
	}
	// For a default shader the name is the start of its ShaderBlock, so this also releases passes,
	// arguments and deforms. The cinematics above must be freed before, as they are reached
	// through the passes.
	Mem_Free( shader->name );
	r_rawPicImages[index] = nullptr;
	// A null name marks the slot as free for the loops over the table.
	shader->name = nullptr;
	shader->numpasses = 0;
	shader->registrationSequence = 0;
	// The neighbours are joined before `next` is reused for the free list; the other way round the
	// chain would run into free slots.
	shader->prev->next = shader->next;
	shader->next->prev = shader->prev;
	shader->prev = nullptr;
	shader->next = r_free_shaders;
	r_free_shaders = shader;
}

void R_FreeUnusedShaders( void ) {
	if( !r_shadersmempool )
		return;
	// Walks the array and not the chains, so freeing a shader does not disturb the loop.
	for( shader_t &shader : r_shaders )
		if( shader.name && shader.registrationSequence != r_front.registrationSequence )
			R_FreeShader( &shader );
}

// ---- short names ----

size_t R_ShaderShortName( const char *name, char *out, size_t size ) {
	// Makes the key under which shaders are stored and compared: "\Textures\Wall.TGA" becomes
	// "textures/wall" and the result is 13. With a null name or a zero size the output is not
	// written.
	if( !name || !size )
		return 0;
	if( *name == '/' || *name == '\\' )
		name++;
	size_t length = 0;
	ptrdiff_t lastDot = -1;
	// Keeps one byte for the terminator; a longer name is cut, so names that differ behind the cut
	// share one shader.
	for( ; *name && length + 1 < size; name++ ) {
		char c = *name;
		if( c == '\\' )
			c = '/';
		else
			c = (char)tolower( (unsigned char)c );
		if( c == '.' )
			lastDot = (ptrdiff_t)length;
		out[length++] = c;
	}
	if( !length ) {
		out[0] = 0;
		return 0;
	}
	// A dot in first place is kept, since cutting there would leave an empty name.
	if( lastDot > 0 )
		length = (size_t)lastDot;
	out[length] = 0;
	return length;
}

// ---- default shaders ----

// One allocation for a shader's name, passes, pass arguments and deforms, carved in order.
class ShaderBlock {
public:
	// The name is placed first on purpose: freeing the shader's name then frees the whole block.
	// The class has no destructor, so the memory stays with the shader when the helper goes out of
	// scope.
	ShaderBlock( const char *name, int numpasses, int numtcmods, int numdeforms ) {
		const size_t nameSize = Align( strlen( name ) + 1 );
		size_t size = nameSize + Align( sizeof( shaderpass_t ) * numpasses );
		// Reserves per pass more than the default shaders take: their 3 and 2 floats use 16 bytes
		// each after rounding, and at least 64 are set aside.
		size += Align( ( sizeof( float ) * ( 3 + 2 + 8 ) + sizeof( shaderfunc_t ) * 2 ) ) * numpasses;
		size += Align( sizeof( tcmod_t ) * numtcmods ) + Align( sizeof( deformv_t ) * numdeforms );
		base_ = (uint8_t *)Mem_Alloc( r_shadersmempool, size );
		end_ = base_ + size;
		strcpy( (char *)base_, name );
		used_ = nameSize;
	}
	char *Name() const { return (char *)base_; }
	template <typename T> T *Take( size_t count ) {
		// Zero items give null and use no space.
		if( !count )
			return nullptr;
		T *p = (T *)( base_ + used_ );
		used_ += Align( sizeof( T ) * count );
		// Taking more than the constructor was told about is caught here in builds with asserts.
		assert( base_ + used_ <= end_ );
		return p;
	}

private:
	// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
	static size_t Align( size_t n ) { return ( n + 15 ) & ~(size_t)15; }
	uint8_t *base_, *end_;
	size_t used_;
};

struct defaultpass_t {
	unsigned int flags;
	uint16_t rgbgen, alphagen, tcgen;
};

// Builds a default shader of the given passes; images and programs are set by the caller.
static shaderpass_t *R_BuildDefault( shader_t *s, const char *shortname, int type, int flags, int features,
	unsigned int sort, const defaultpass_t *defs, int numpasses, int deform ) {
	ShaderBlock block( shortname, numpasses, 0, deform ? 1 : 0 );
	// Replaces the temporary name that R_LoadShader put in the slot with the copy in the block,
	// which lives as long as the shader.
	s->name = block.Name();
	s->type = type;
	s->flags = flags;
	s->features = features;
	s->sort = sort;
	s->numpasses = (uint16_t)numpasses;
	s->passes = block.Take<shaderpass_t>( numpasses );
	for( int i = 0; i < numpasses; i++ ) {
		shaderpass_t *pass = &s->passes[i];
		pass->flags = defs[i].flags;
		pass->rgbgen.type = defs[i].rgbgen;
		// The arguments are taken from the block here, but their values are not written.
		pass->rgbgen.args = block.Take<float>( 3 );
		pass->alphagen.type = defs[i].alphagen;
		pass->alphagen.args = block.Take<float>( 2 );
		pass->tcgen = defs[i].tcgen;
	}
	// A deform of 0 means none; the block was then sized without one.
	if( deform ) {
		s->numdeforms = 1;
		s->deforms = block.Take<deformv_t>( 1 );
		s->deforms[0].type = (uint16_t)deform;
	}
	return s->passes;
}

static uint16_t R_IdentityLighting( void ) {
	return r_overbrightbits->integer > 0 ? RGB_GEN_IDENTITY_LIGHTING : RGB_GEN_IDENTITY;
}

// The world default with the material program; false when the map or the images do not allow it.
static bool R_DefaultWorldMaterial( shader_t *s, const char *shortname, int addFlags, image_t *base ) {
	image_t *normalmap = nullptr, *glossmap = nullptr, *decalmap = nullptr;
	// Deluxe maps are tested first, so no material images are loaded for a map without them. A
	// false return comes before anything is built, and the caller can go on with its own passes.
	if( !mapConfig.deluxeMaps || !Shaderpass_LoadMaterial( &normalmap, &glossmap, &decalmap, shortname, addFlags, 1 ) )
		return false;
	const defaultpass_t def = { GLSB_DEPTH_WRITE | SHADERPASS_LIGHTMAP | SHADERPASS_NOCOLORARRAY
			| SHADERPASS_BLEND_REPLACE, RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_BASE };
	shaderpass_t *pass = R_BuildDefault( s, shortname, SHADERTYPE_WORLD,
		SHADER_DEPTHWRITE | SHADER_CULL_FRONT | SHADER_MATERIAL | SHADER_LIGHTMAP, 0x9407, SHADER_SORT_OPAQUE, &def,
		1, 0 );
	pass->program = DEFAULT_GLSL_MATERIAL_PROGRAM;
	pass->program_type = GLSL_PROGRAM_TYPE_MATERIAL;
	pass->images[0] = base;
	// Slots 1 to 3 may be null here; R_TouchShader looks past such gaps because the pass has a
	// program.
	pass->images[1] = normalmap;
	pass->images[2] = glossmap;
	pass->images[3] = decalmap;
	return true;
}

static void R_DefaultWorld( shader_t *s, const char *shortname, int addFlags ) {
	image_t *base = Shader_FindImage( s, shortname, addFlags, 0 );
	if( R_DefaultWorldMaterial( s, shortname, addFlags, base ) )
		return;
	// The first pass draws the lightmap and the second multiplies it by the base image: light 0.5
	// and texture 0.8 give 0.4. Their order in the array is the order they depend on.
	const defaultpass_t defs[2] = {
		{ GLSB_DEPTH_WRITE | SHADERPASS_LIGHTMAP | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_REPLACE,
			RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_LIGHTMAP },
		{ GLSB_SRC_ZERO | GLSB_DST_SRC_COLOR | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE, RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, TC_GEN_BASE },
	};
	shaderpass_t *passes = R_BuildDefault( s, shortname, SHADERTYPE_WORLD,
		SHADER_DEPTHWRITE | SHADER_CULL_FRONT | SHADER_LIGHTMAP, 0x8006, SHADER_SORT_OPAQUE, defs, 2, 0 );
	passes[1].images[0] = base;
}

static void R_DefaultSkin( shader_t *s, const char *shortname, int addFlags ) {
	image_t *base = Shader_FindImage( s, shortname, addFlags, 0 );
	const defaultpass_t def = { GLSB_DEPTH_WRITE | SHADERPASS_BLEND_MODULATE, RGB_GEN_LIGHTING_DIFFUSE,
		ALPHA_GEN_IDENTITY, TC_GEN_BASE };
	shaderpass_t *pass = R_BuildDefault( s, shortname, SHADERTYPE_SKIN, SHADER_DEPTHWRITE | SHADER_CULL_FRONT, 0x3,
		SHADER_SORT_OPAQUE, &def, 1, 0 );
	pass->images[0] = base;

	// The cvar decides whether models follow the map's deluxe maps or simply use the material
	// program wherever GLSL is there.
	const bool wantMaterial = r_lighting_models_followdeluxe->integer ? mapConfig.deluxeMaps : glConfig.ext.GLSL;
	image_t *normalmap = nullptr, *glossmap = nullptr, *decalmap = nullptr;
	// The plain one-pass shader is already complete, so a failed material load leaves it usable.
	// On success the same pass is turned into a material pass.
	if( wantMaterial && Shaderpass_LoadMaterial( &normalmap, &glossmap, &decalmap, shortname, addFlags, 1 ) ) {
		pass->rgbgen.type = RGB_GEN_IDENTITY;
		pass->program = DEFAULT_GLSL_MATERIAL_PROGRAM;
		pass->program_type = GLSL_PROGRAM_TYPE_MATERIAL;
		pass->images[1] = normalmap;
		pass->images[2] = glossmap;
		pass->images[3] = decalmap;
		s->features |= 0x1400;
		s->flags |= SHADER_MATERIAL;
	}
}

static void R_DefaultPicture( shader_t *s, const char *shortname, int type, int addFlags ) {
	const defaultpass_t def = { GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA | SHADERPASS_BLEND_MODULATE,
		RGB_GEN_VERTEX, ALPHA_GEN_VERTEX, TC_GEN_BASE };
	image_t *image = nullptr;
	// A raw picture gets its image later in R_RegisterRawPic and a video gets its frames from
	// R_UploadCinematicShader, so neither looks for a file here.
	if( type == SHADERTYPE_PIC )
		image = Shader_FindImage( s, shortname, addFlags | IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP, 0 );
	// The stored type is SHADERTYPE_PIC for raw pictures and videos too. R_FindLoadedShader still
	// finds them by name, because a different type just makes a second choice.
	shaderpass_t *pass = R_BuildDefault( s, shortname, SHADERTYPE_PIC,
		type == SHADERTYPE_VIDEO ? SHADER_VIDEOMAP : 0, 0x42, SHADER_SORT_ADDITIVE, &def, 1, 0 );
	pass->images[0] = image;
	if( type == SHADERTYPE_VIDEO ) {
		const char *video = shortname;
		// Drops the folder, so "video/intro" starts the cinematic "intro".
		if( !strncasecmp( video, "video/", 6 ) )
			video += 6;
		pass->cin = R_StartCinematic( video );
	}
}

static void R_DefaultSkybox( shader_t *s, const char *shortname, int type, int addFlags ) {
	// Clamping keeps filtering at an image edge from taking in the opposite edge, which would show
	// as seams between the sides.
	image_t *image = R_FindImage( shortname, nullptr, addFlags | IT_CLAMP | IT_NOMIPMAP, 0 );
	defaultpass_t def = { SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE, R_IdentityLighting(),
		ALPHA_GEN_IDENTITY, TC_GEN_BASE };
	// The near box is blended over what lies behind it, with pixels of low alpha left out by the
	// alpha test.
	if( type == SHADERTYPE_SKYBOX_NEAR )
		def.flags = GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA | GLSB_ALPHA_GE128 | SHADERPASS_NOCOLORARRAY
			| SHADERPASS_BLEND_DECAL;
	shaderpass_t *pass = R_BuildDefault( s, shortname, type, SHADER_SKY, 0x2, SHADER_SORT_SKY, &def, 1, 0 );
	pass->images[0] = image;
}

static void R_DefaultShader( shader_t *s, const char *shortname, int type, int addFlags ) {
	switch( type ) {
		case SHADERTYPE_VERTEXLIT: {
			image_t *image = Shader_FindImage( s, shortname, addFlags, 0 );
			const defaultpass_t def = { GLSB_DEPTH_WRITE | SHADERPASS_BLEND_MODULATE, RGB_GEN_VERTEX,
				ALPHA_GEN_IDENTITY, TC_GEN_BASE };
			R_BuildDefault( s, shortname, type, SHADER_DEPTHWRITE | SHADER_CULL_FRONT, 0x8042, SHADER_SORT_OPAQUE,
				&def, 1, 0 )->images[0] = image;
			break;
		}
		case SHADERTYPE_CORONA: {
			image_t *image = Shader_FindImage( s, shortname, addFlags, 0 );
			const defaultpass_t def = { GLSB_SRC_ONE | GLSB_DST_ONE | SHADERPASS_BLEND_ADD, RGB_GEN_VERTEX,
				ALPHA_GEN_IDENTITY, TC_GEN_BASE };
			R_BuildDefault( s, shortname, type, 0, 0x42, SHADER_SORT_ADDITIVE, &def, 1, 0 )->images[0] = image;
			break;
		}
		case SHADERTYPE_SKIN:
			R_DefaultSkin( s, shortname, addFlags );
			break;
		case SHADERTYPE_PIC:
		case SHADERTYPE_RAWPIC:
		case SHADERTYPE_VIDEO:
			R_DefaultPicture( s, shortname, type, addFlags );
			break;
		case SHADERTYPE_SKYBOX_FAR:
		case SHADERTYPE_SKYBOX_NEAR:
			R_DefaultSkybox( s, shortname, type, addFlags );
			break;
		case SHADERTYPE_PLANAR_SHADOW: {
			const defaultpass_t def = { GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA | SHADERPASS_NOCOLORARRAY
					| SHADERPASS_PLANARSHADOW | SHADERPASS_BLEND_DECAL, RGB_GEN_CONST, ALPHA_GEN_SHADOW, TC_GEN_NONE };
			shaderpass_t *pass = R_BuildDefault( s, shortname, type, 0, glConfig.ext.GLSL ? 0x8800 : 0x800,
				SHADER_SORT_DECAL, &def, 1, DEFORMV_PROJECTION_SHADOW );
			// The projection deform is set either way; with GLSL the pass also gets its own
			// program.
			if( glConfig.ext.GLSL ) {
				pass->program = DEFAULT_GLSL_PLANAR_SHADOW_PROGRAM;
				pass->program_type = GLSL_PROGRAM_TYPE_PLANAR_SHADOW;
			}
			break;
		}
		case SHADERTYPE_OCCLUSION: {
			const defaultpass_t def = { GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY, RGB_GEN_ENVIRONMENT,
				ALPHA_GEN_IDENTITY, TC_GEN_NONE };
			R_BuildDefault( s, shortname, type, SHADER_DEPTHWRITE | SHADER_CULL_FRONT, 0, SHADER_SORT_NONE, &def, 1,
				0 )->images[0] = r_whitetexture;
			break;
		}
		// Draws the back side of the mesh by culling the other one, pushed out by the outline
		// deform. The white texture leaves the colour entirely to the outline generators.
		case SHADERTYPE_OUTLINE: {
			const defaultpass_t def = { GLSB_SRC_ONE | GLSB_DST_ZERO | GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY
					| SHADERPASS_BLEND_MODULATE, RGB_GEN_OUTLINE, ALPHA_GEN_OUTLINE, TC_GEN_NONE };
			R_BuildDefault( s, shortname, type, SHADER_DEPTHWRITE | SHADER_CULL_BACK, 0x801, SHADER_SORT_OPAQUE, &def,
				1, DEFORMV_OUTLINE )->images[0] = r_whitetexture;
			break;
		}
		// Types without a case of their own, SHADERTYPE_WORLD among them, become world shaders.
		default:
			R_DefaultWorld( s, shortname, addFlags );
			break;
	}
}

// ---- loading ----

void Shader_ParseScript( shader_t *shader, int type, const char *text ) {
	char *shortname = shader->name;
	shader->type = SHADERTYPE_SCRIPT;
	shader->flags = SHADER_CULL_FRONT;
	shader->features = 0;
	const char *p = text;
	const char *token = COM_ParseExt2( &p, true, true );
	// The text starts behind the shader's name, so the first token must open the body. Anything
	// else gives the world default, whatever type was asked for.
	if( strcmp( token, "{" ) ) {
		shader->flags = 0;
		R_DefaultShader( shader, shortname, SHADERTYPE_WORLD, 0 );
		return;
	}
	while( p ) {
		token = COM_ParseExt2( &p, true, true );
		if( !token[0] || token[0] == '}' )
			break;
		// A nested brace opens a pass, and other tokens are looked up in shaderkeys; a true result
		// from that look-up ends the parsing.
		if( token[0] == '{' )
			Shader_Readpass( shader, &p );
		else if( Shader_Parsetok( shader, nullptr, shaderkeys, token, &p ) )
			break;
	}
	// Gets the type the caller asked for, since shader->type already says SHADERTYPE_SCRIPT.
	Shader_Finish( type, shader );
}

static void Shader_ResetParseState( void ) {
	// These arrays are globals shared by the parser functions, so what the previous script left
	// would otherwise leak into the next shader.
	memset( r_currentPasses, 0, sizeof( r_currentPasses ) );
	memset( r_currentDeforms, 0, sizeof( r_currentDeforms ) );
	memset( r_currentRGBgenArgs, 0, sizeof( r_currentRGBgenArgs ) );
	memset( r_currentRGBgenFuncs, 0, sizeof( r_currentRGBgenFuncs ) );
	memset( r_currentAlphagenArgs, 0, sizeof( r_currentAlphagenArgs ) );
	memset( r_currentAlphagenFuncs, 0, sizeof( r_currentAlphagenFuncs ) );
	memset( r_currentTcGen, 0, sizeof( r_currentTcGen ) );
	memset( r_currentTcmods, 0, sizeof( r_currentTcmods ) );
	r_shaderNoMipMaps = r_shaderNoPicMip = r_shaderNoCompress = r_shaderNoFiltering = false;
	r_shaderPolygonOffset = r_shaderHasDistanceRamp = r_shaderHasDlightPass = r_shaderHasLightmapPass = false;
	r_shaderDisableVBO = false;
	r_shaderAllDetail = SHADERPASS_DETAIL;
	Shader_ResetTemplates();
}

// A slot taken for a build goes back to the free list unless the build finished, so that a drop
// error in the middle of a build leaves neither a half-built slot nor a dangling name.
class ShaderBuild {
public:
	// The slot must already be off the free list, because the destructor puts it back. The depth
	// counts nested builds, so it goes down on success as well.
	explicit ShaderBuild( shader_t *slot ) : slot_( slot ) { r_shaderLoadDepth++; }
	~ShaderBuild() {
		r_shaderLoadDepth--;
		if( done_ )
			return;
		// The pending name is a local array of R_LoadShader and must not be freed. Any other name
		// is an allocated block that the build had already put in.
		if( slot_->name && slot_->name != pendingName_ )
			Mem_Free( slot_->name );
		const int index = (int)( slot_ - r_shaders );
		if( r_skydomes[index] ) {
			R_FreeSkydome( r_skydomes[index] );
			r_skydomes[index] = nullptr;
		}
		// The slot is not in a hash chain until just before Done, so it can be wiped without
		// unlinking it.
		memset( slot_, 0, sizeof( *slot_ ) );
		slot_->next = r_free_shaders;
		r_free_shaders = slot_;
	}
	void SetPendingName( char *name ) { pendingName_ = name; }
	// To be called once the shader is linked; from then on R_FreeShader is the way to release it.
	void Done() { done_ = true; }

private:
	shader_t *slot_;
	char *pendingName_ = nullptr;
	bool done_ = false;
};

// Prefers a shader of the same name and type, else returns the last one of that name in the chain.
// A picture can thus answer a request for a world shader. An ignoreType of -1 is used to exclude
// nothing.
static shader_t *R_FindLoadedShader( const char *shortname, unsigned int key, int type, int ignoreType ) {
	shader_t *candidate = nullptr;
	shader_t *head = &r_shaders_hash_headnode[key];
	for( shader_t *s = head->next; s != head; s = s->next ) {
		if( strcmp( s->name, shortname ) || s->type == ignoreType )
			continue;
		candidate = s;
		if( s->type == type )
			break;
	}
	return candidate;
}

shader_t *R_LoadShader( const char *name, int type, bool forceDefault, int addFlags, int ignoreType,
	const char *text ) {
	if( !name || !name[0] )
		return nullptr;
	char shortname[MAX_QPATH];
	// A name that cleans to nothing, such as a lone slash, gives null like an empty one.
	if( !R_ShaderShortName( name, shortname, sizeof( shortname ) ) )
		return nullptr;

	if( type == SHADERTYPE_WORLD && r_lighting_vertexlight->integer ) {
		type = SHADERTYPE_VERTEXLIT;
		// The substituted type must not be the ignored one, or the shader would not be found again
		// and each call would use up a slot.
		if( ignoreType == SHADERTYPE_VERTEXLIT )
			ignoreType = -1;
	}

	const unsigned int key = Com_HashKey( shortname, SHADERS_HASH_SIZE );
	if( shader_t *found = R_FindLoadedShader( shortname, key, type, ignoreType ) ) {
		R_TouchShader( found );
		return found;
	}

	if( !r_free_shaders )
		Com_Error( ERR_DROP, "R_LoadShader: Shader limit exceeded" );

	shader_t *s = r_free_shaders;
	// The list head moves on before the memset wipes the slot's link to the next free one.
	r_free_shaders = s->next;
	memset( s, 0, sizeof( *s ) );
	// From here to Done, leaving the function in any unwinding way returns the slot.
	ShaderBuild build( s );
	s->name = shortname;
	build.SetPendingName( shortname );
	s->offsetmappingScale = 1;
	// Ignoring scripted shaders also means not building one from the cache.
	if( ignoreType == SHADERTYPE_SCRIPT )
		forceDefault = true;
	// a sky box loads its sides while its own script is parsed: keep that parse state
	if( r_shaderLoadDepth == 1 )
		Shader_ResetParseState();
	if( !r_defaultImage )
		r_defaultImage = r_notexture;

	// A cached script takes the place of text passed by the caller; that text is used when the
	// cache has no entry or a default is forced.
	if( !forceDefault ) {
		shadercache_t *cache;
		Shader_GetCache( shortname, &cache );
		if( cache ) {
			Com_DPrintf( "Loading shader %s from cache...\n", name );
			text = cache->buffer + cache->offset;
		}
	}

	if( text )
		Shader_ParseScript( s, type, text );
	else
		R_DefaultShader( s, shortname, type, addFlags );

	// Slot number in the low bits, sort value above them. Comparing keys thus orders by sort
	// first, and shaders of equal sort stay grouped by slot.
	s->sortkey = (int)( s - r_shaders ) | (int)( s->sort << SHADER_SORTKEY_SHIFT );
	s->registrationSequence = r_front.registrationSequence;
	shader_t *head = &r_shaders_hash_headnode[key];
	// New shaders go to the front of the chain. Their own links are set first, and head->next is
	// changed last because the line before still needs the old first shader.
	s->prev = head;
	s->next = head->next;
	head->next->prev = s;
	head->next = s;
	build.Done();
	return s;
}

// ---- registration entry points ----

shader_t *R_RegisterPic( const char *name ) {
	return R_LoadShader( name, SHADERTYPE_PIC, false, 0, -1, nullptr );
}

shader_t *R_RegisterShader( const char *name ) {
	return R_LoadShader( name, SHADERTYPE_WORLD, false, 0, -1, nullptr );
}

shader_t *R_RegisterSkin( const char *name ) {
	return R_LoadShader( name, SHADERTYPE_SKIN, false, 0, -1, nullptr );
}

shader_t *R_RegisterVideo( const char *name ) {
	return R_LoadShader( name, SHADERTYPE_VIDEO, false, 0, -1, nullptr );
}


shader_t *R_RegisterRawPic( const char *name, int width, int height, uint8_t *data ) {
	// Forces the default so that a script of the same name is not used. A shader loaded earlier
	// can still come back, and its picture is then replaced.
	shader_t *s = R_LoadShader( name, SHADERTYPE_RAWPIC, true, 0, -1, nullptr );
	if( !s )
		return nullptr;
	const int index = (int)( s - r_shaders );
	if( !s->numpasses )
		return s;
	image_t *old = s->passes[0].images[0];
	// The comparison with the recorded image tells a picture made here from one that other shaders
	// may share.
	if( old && old != r_notexture && old == r_rawPicImages[index] && old->name )
		R_FreeImage( old );
	// Cleared before the upload, so the record does not point to the image just freed.
	r_rawPicImages[index] = nullptr;

	uint8_t *pic[1] = { data };
	image_t *image = R_LoadPic( s->name, pic, width, height, IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP, 4 );
	r_rawPicImages[index] = image;
	// A failed upload leaves the placeholder image and not a null in the pass.
	s->passes[0].images[0] = image ? image : r_notexture;
	return s;
}

shader_t *R_RegisterLevelshot( const char *name, shader_t *defaultShader, bool *usedDefault ) {
	// Offers the default shader's first image as the fallback for this load; a null is turned into
	// r_notexture by R_LoadShader.
	r_defaultImage = defaultShader && defaultShader->numpasses ? defaultShader->passes[0].images[0] : nullptr;
	shader_t *s = R_LoadShader( name, SHADERTYPE_PIC, true, 0, -1, nullptr );
	// The caller learns that no picture of its own was found by the shader ending up with the
	// fallback image. On a failed load the flag is not written.
	if( usedDefault && s )
		*usedDefault = s->numpasses && s->passes[0].images[0] == r_defaultImage;
	// Must be reset, or later shaders with a missing image would show this level's default
	// picture.
	r_defaultImage = nullptr;
	return s;
}

void R_RemapShader( const char *from, const char *to, int timeOffset ) {}

void R_GetShaderDimensions( const shader_t *shader, int *width, int *height, int *depth ) {
	// The outputs keep their old values when there is no shader, pass or image, so callers should
	// set them beforehand. Any of the three pointers may be null.
	if( !shader || !shader->numpasses )
		return;
	const image_t *image = shader->passes[0].images[0];
	if( !image ) {
		Com_DPrintf( "^3R_GetShaderDimensions: shader %s is missing base image\n", shader->name );
		return;
	}
	if( width )
		*width = image->width;
	if( height )
		*height = image->height;
	if( depth )
		*depth = image->depth;
}

// Puts the image returned for the cinematic into slot 0 of each pass that plays one; other passes
// stay as they are. The shader must not be null.
void R_UploadCinematicShader( const shader_t *shader ) {
	for( int i = 0; i < shader->numpasses; i++ )
		if( shader->passes[i].cin )
			shader->passes[i].images[0] = R_UploadCinematic( shader->passes[i].cin );
}

// ---- commands ----

void R_ShaderList_f( void ) {
	Com_Printf( "------------------\n" );
	int total = 0;
	for( const shader_t &s : r_shaders ) {
		if( !s.name )
			continue;
		Com_Printf( " %2i %2i: %s\n", s.numpasses, s.sort, s.name );
		total++;
	}
	Com_Printf( "%i shaders total\n", total );
}

void R_ShaderDump_f( void ) {
	// no debug surface exists without the scene code: the name must be given
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "Usage: %s [name]\n", Cmd_Argv( 0 ) );
		return;
	}
	const char *name = Cmd_Argv( 1 );
	shadercache_t *cache = nullptr;
	// Without the pool there is no cache to search, and the command reports the name as not found.
	if( r_shadersmempool )
		Shader_GetCache( name, &cache );
	if( !cache ) {
		Com_Printf( "Could not find shader %s in cache.\n", name );
		return;
	}
	const char *start = cache->buffer + cache->offset;
	const char *end = start;
	Shader_SkipBlock( &end );
	// The skip yields null when the text ends with this block, and the rest of the buffer is then
	// the body.
	const size_t length = end ? (size_t)( end - start ) : strlen( start );
	Com_Printf( "Found in %s:\n\n", cache->filename );
	// The length is given because the body is followed by the next shader's text and not by a
	// terminator.
	Com_Printf( "^3%s%.*s\n", cache->name, (int)length, start );
}
