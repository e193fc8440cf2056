// Skin files: ".skin" texts that give each named mesh of a model a shader, read once and kept
// by registration sequence in a table of 256.
#include <string>

#include "ref_gl/shaders/r_shader.h"

// Loads skin files on request and tells which shader a mesh name gets. R_RegisterSkinFile finds
// the entry in r_skinfiles, or reads and parses the file into an empty slot, then stamps it with
// the current registration sequence and touches its shaders. R_FreeUnusedSkinFiles clears entries
// that lack the stamp. Names and pairs live in r_skinsPool, so R_InitSkinFiles has to run first.
skinfile_t r_skinfiles[MAX_SKINFILES];
int r_numskinfiles;
static mempool_t *r_skinsPool;

// The comma of a token that names a pair: one followed by something other than line breaks.
static const char *SkinFile_PairComma( const char *token ) {
	const char *comma = strchr( token, ',' );
	if( !comma )
		return nullptr;
	for( const char *c = comma + 1; *c; c++ )
		if( *c != '\n' && *c != '\r' )
			return comma;
	return nullptr;
}

// With null pairs it only counts, and that count sizes the array a second call fills, so both
// calls must get the same text. The token "head,skins/red" gives mesh "head" and shader
// "skins/red".
int SkinFile_ParseBuffer( const char *buffer, skinpair_t *pairs ) {
	int numpairs = 0;
	for( const char *p = buffer; p; ) {
		const char *token = COM_ParseExt2( &p, true, true );
		if( !token[0] ) {
			// An empty token ends the text only when the parser has also set p to null; otherwise
			// it was an empty string and reading goes on.
			if( !p )
				break;
			continue;
		}
		const char *comma = SkinFile_PairComma( token );
		if( !comma )
			continue;
		if( pairs ) {
			// For "u_torso,red" the comma is at 7, so 8 bytes are allocated, the last for the
			// terminator.
			const size_t meshLength = (size_t)( comma - token );
			char *meshname = (char *)Mem_Alloc( r_skinsPool, meshLength + 1 );
			memcpy( meshname, token, meshLength );
			meshname[meshLength] = 0;
			char shadername[MAX_TOKEN_CHARS];
			Q_strncpyz( shadername, comma + 1, sizeof( shadername ) );
			pairs[numpairs].meshname = meshname;
			pairs[numpairs].shader = R_RegisterSkin( shadername );
		}
		numpairs++;
	}
	return numpairs;
}

// Mesh names are freed before the array that points to them. The final memset leaves a null name,
// which marks the slot as empty.
static void SkinFile_Clear( skinfile_t *skinfile ) {
	for( int i = 0; i < skinfile->numpairs; i++ )
		Mem_Free( skinfile->pairs[i].meshname );
	if( skinfile->pairs )
		Mem_Free( skinfile->pairs );
	if( skinfile->name )
		Mem_Free( skinfile->name );
	memset( skinfile, 0, sizeof( *skinfile ) );
}

static skinfile_t *R_SkinFile_Load( const char *requested, const char *name, int index ) {
	if( index == MAX_SKINFILES ) {
		Com_Printf( "^3R_SkinFile_Load: Skin files limit exceeded\n" );
		return nullptr;
	}
	void *buffer = nullptr;
	// names come from models and the modules: an address, an absolute path or ".." is no skin
	const int length = COM_ValidateRelativeFilename( name ) ? FS_LoadFile( name, &buffer, nullptr, 0 ) : -1;
	// Nothing has been written to the table yet, so a failed load leaves no entry behind.
	if( length < 0 || !buffer ) {
		Com_DPrintf( "^3R_SkinFile_Load: Failed to load %s\n", requested );
		return nullptr;
	}

	skinfile_t *skinfile = &r_skinfiles[index];
	memset( skinfile, 0, sizeof( *skinfile ) );
	skinfile->name = (char *)Mem_Alloc( r_skinsPool, strlen( name ) + 1 );
	strcpy( skinfile->name, name );
	// The count grows only when the slot lies at its end; refilling a cleared slot further down
	// leaves it alone.
	if( index == r_numskinfiles )
		r_numskinfiles++;

	// the file text ends at its length, whatever bytes it holds
	std::string text( (const char *)buffer, (size_t)length );
	FS_FreeFile( buffer );
	const int numpairs = SkinFile_ParseBuffer( text.c_str(), nullptr );
	// The entry stays in the table with its name and no pairs, so asking again finds it without
	// reading the file.
	if( !numpairs ) {
		Com_DPrintf( "^3R_SkinFile_Load: no mesh/shader pairs in %s\n", requested );
		return skinfile;
	}
	skinfile->pairs = (skinpair_t *)Mem_Alloc( r_skinsPool, sizeof( skinpair_t ) * numpairs );
	skinfile->numpairs = SkinFile_ParseBuffer( text.c_str(), skinfile->pairs );
	return skinfile;
}

static skinfile_t *R_SkinFileForName( const char *requested ) {
	char name[MAX_QPATH];
	Q_strncpyz( name, requested, sizeof( name ) );
	// The extension is added before the comparison, so "red" and "red.skin" share one entry.
	COM_DefaultExtension( name, ".skin", sizeof( name ) );

	int i = 0;
	for( ; i < r_numskinfiles; i++ ) {
		if( !r_skinfiles[i].name )
			break;
		if( !strcasecmp( r_skinfiles[i].name, name ) )
			return &r_skinfiles[i];
	}
	return R_SkinFile_Load( requested, name, i );
}

skinfile_t *R_RegisterSkinFile( const char *name ) {
	if( !name || !name[0] || !r_skinsPool )
		return nullptr;
	skinfile_t *skinfile = R_SkinFileForName( name );
	// An entry already stamped in this sequence has had its shaders touched.
	if( !skinfile || skinfile->registrationSequence == r_front.registrationSequence )
		return skinfile;
	skinfile->registrationSequence = r_front.registrationSequence;
	for( int i = 0; i < skinfile->numpairs; i++ )
		R_TouchShader( skinfile->pairs[i].shader );
	return skinfile;
}

shader_t *R_FindShaderForSkinFile( const skinfile_t *skinfile, const char *meshname ) {
	if( !skinfile || !skinfile->numpairs || !meshname )
		return nullptr;
	for( int i = 0; i < skinfile->numpairs; i++ )
		if( !strcasecmp( skinfile->pairs[i].meshname, meshname ) )
			return skinfile->pairs[i].shader;
	return nullptr;
}

void R_InitSkinFiles( void ) {
	r_skinsPool = Mem_AllocPool( nullptr, "Skins" );
	memset( r_skinfiles, 0, sizeof( r_skinfiles ) );
	r_numskinfiles = 0;
}

void R_FreeUnusedSkinFiles( void ) {
	if( !r_skinsPool )
		return;
	// Cleared slots stay inside the count, so other entries keep their place and pointers to them
	// remain valid.
	for( int i = 0; i < r_numskinfiles; i++ )
		if( r_skinfiles[i].registrationSequence != r_front.registrationSequence )
			SkinFile_Clear( &r_skinfiles[i] );
}

void R_ShutdownSkinFiles( void ) {
	if( !r_skinsPool )
		return;
	for( int i = 0; i < r_numskinfiles; i++ )
		if( r_skinfiles[i].name )
			SkinFile_Clear( &r_skinfiles[i] );
	r_numskinfiles = 0;
	// The pool goes last, since the names and pairs freed above were allocated from it.
	Mem_FreePool( &r_skinsPool );
}
