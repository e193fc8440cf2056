// Loader of version-29 maps for drawing: embedded 8-bit textures with animation sequences, sky,
// liquid and full-bright shaders made from templates, planes with their flipped copies, grey or
// ".lit" coloured light, into the same world record as the main family.
#include "ref_gl/world/r_bsp_old.h"

#include <string>
#include <vector>

namespace {

// Positions of the lumps in the header's table. Numbers 0, 4 and 9 have no name here, so the
// sequence has gaps that must stay.
enum : int {
	Q1_PLANES = 1, Q1_TEXTURES = 2, Q1_VERTEXES = 3, Q1_NODES = 5, Q1_TEXINFO = 6, Q1_FACES = 7, Q1_LIGHTING = 8,
	Q1_LEAFS = 10, Q1_LEAFFACES = 11, Q1_EDGES = 12, Q1_SURFEDGES = 13, Q1_MODELS = 14, Q1_NUMLUMPS = 15,
};
// A 4-byte version and 15 pairs of offset and length: 4 + 15 * 8 = 124 bytes.
constexpr size_t Q1_HEADER_SIZE = 4 + Q1_NUMLUMPS * 8;
constexpr int MAX_ANIM_FRAMES = 10;

// Texinfo records refer to these by index and animation chains by pointer. The vector must
// therefore not grow or shrink once Mod_Q1AnimationSequences has linked its elements.
std::vector<bspmiptex_t> loadmodel_miptex;
// Number of planes in the file, which is also the distance from a plane to its flipped copy.
int mod_fileplanes;

// Brings the light to three bytes per sample, as the surface code expects, either from the side
// file or by repeating each grey byte. The light styles are set up even if the map has no
// lighting.
void Mod_Q1LoadLighting() {
	R_InitLightStyles( oldload_model );
	int length;
	const uint8_t *in = Mod_OldLump( Q1_LIGHTING, 1, "Mod_Q1LoadLighting", &length );
	if( !length )
		return;
	// The side file's name: the map's with its extension replaced (or added).
	std::string litname = oldload_model->name;
	// A dot counts as the start of an extension only after the last slash: "maps/x.bsp" becomes
	// "maps/x.lit", while "maps/a.b/c" becomes "maps/a.b/c.lit".
	const size_t slash = litname.find_last_of( '/' ), dot = litname.find_last_of( '.' );
	if( dot != std::string::npos && ( slash == std::string::npos || dot > slash ) )
		litname.resize( dot );
	litname += ".lit";
	void *lit = nullptr;
	const int litlength = FS_LoadFile( litname.c_str(), &lit, nullptr, 0 );
	const uint8_t *bytes = static_cast<const uint8_t *>( lit );
	// A side file that does not hold one RGB sample for each byte of the lighting is not used.
	const bool usable = lit && litlength > 8 && !memcmp( bytes, "QLIT", 4 ) && Mod_Int( bytes + 4 ) == 1 &&
		(size_t)litlength - 8 == (size_t)length * 3;
	// For 1000 bytes of lighting this is 3000, so a matching side file has 3008 bytes with its
	// 8-byte header.
	loadmodel_lightdatasize = (size_t)length * 3;
	loadmodel_lightdata = static_cast<uint8_t *>( Mod_Malloc( oldload_model, loadmodel_lightdatasize ) );
	if( usable ) {
		memcpy( loadmodel_lightdata, bytes + 8, loadmodel_lightdatasize );
	} else {
		for( int i = 0; i < length; i++ )
			memset( loadmodel_lightdata + 3 * (size_t)i, in[i], 3 );
	}
	// Also releases a side file that was loaded but turned down.
	if( lit )
		FS_FreeFile( lit );
}

// Stores each plane twice, as read at i and facing the other way at count + i. Normal (0, 0, 1)
// with distance 64 has the copy (0, 0, -1) with -64. The face and node loaders are given
// mod_fileplanes to tell the two halves apart.
void Mod_Q1LoadPlanes() {
	int count;
	const uint8_t *in = Mod_OldLump( Q1_PLANES, 20, "Mod_Q1LoadPlanes", &count );
	plane_t *out = static_cast<plane_t *>( Mod_Malloc( oldload_model, ( count ? 2 * count : 1 ) * sizeof( plane_t ) ) );
	for( int i = 0; i < count; i++, in += 20 ) {
		const float normal[3] = { Mod_Float( in ), Mod_Float( in + 4 ), Mod_Float( in + 8 ) };
		const float flipped[3] = { -normal[0], -normal[1], -normal[2] };
		const float dist = Mod_Float( in + 12 );
		Mod_OldSetPlane( &out[i], normal, dist );
		Mod_OldSetPlane( &out[count + i], flipped, -dist );
	}
	mod_fileplanes = count;
	oldload_bmodel->planes = out;
	oldload_bmodel->numplanes = 2 * count;
}

// The name from the third character on (after "+" and the frame character).
const char *Mod_AnimBase( const bspmiptex_t &tex ) {
	// The 9 skips "textures/", so "textures/+0slip" yields "slip". Both characters are tested
	// before stepping over them, which keeps the pointer from passing the end of a short name.
	const char *n = tex.name + 9;
	return n[0] && n[1] ? n + 2 : "";
}

} // namespace

// Links textures named "+0slip", "+1slip" and so on into a ring through next, in the order of
// their digits. The frames point at each other inside the vector, so it must already have its
// final size.
void Mod_Q1AnimationSequences( std::vector<bspmiptex_t> &miptex ) {
	const int count = (int)miptex.size();
	for( int i = 0; i < count; i++ ) {
		bspmiptex_t &start = miptex[i];
		// Passes over empty slots, textures already in a ring and names without the plus sign.
		if( !start.numframes || start.next || start.name[9] != '+' )
			continue;
		bspmiptex_t *frames[MAX_ANIM_FRAMES] = {};
		int length = 0;
		for( int j = i; j < count; j++ ) {
			bspmiptex_t &tex = miptex[j];
			if( !tex.numframes || tex.name[9] != '+' || strcmp( Mod_AnimBase( tex ), Mod_AnimBase( start ) ) )
				continue;
			int c = (unsigned char)tex.name[10];
			if( c >= 'a' && c <= 'z' )
				c -= 'a' - 'A';
			// A texture whose frame character is no digit stays out of the sequence. If two share
			// a digit, the later one takes the slot.
			if( c >= '0' && c <= '9' ) {
				frames[c - '0'] = &tex;
				length = std::max( length, c - '0' + 1 );
			}
		}
		// A gap ends the sequence: the chain never holds an empty slot.
		for( int k = 0; k < length; k++ )
			if( !frames[k] )
				length = k;
		// The starting texture can be missing from its own sequence, either behind a gap or
		// displaced by a later one with the same digit. With frames 0, 1 and 3 the ring is 0 and
		// 1, and frame 3 stays a single texture.
		bool inside = false;
		for( int k = 0; k < length; k++ )
			inside |= frames[k] == &start;
		if( !inside || length < 2 )
			continue;
		// Only the texture the search began with takes the full count. The others keep 1 and are
		// passed over later because their next is set.
		start.numframes = length;
		for( int k = 0; k < length; k++ ) {
			frames[k]->next = frames[( k + 1 ) % length];
			// One frame with full-bright pixels is enough to give the whole sequence the glowing
			// template.
			start.fullbright |= frames[k]->fullbright;
		}
	}
}

namespace {

// Fills in the map's own pixels wherever the loaded shader ended up with r_notexture. Images that
// were found elsewhere are left alone.
void Mod_Q1FixUpMiptexShader( bspmiptex_t *tex ) {
	shader_t *shader = tex->shader;
	if( !shader || !shader->numpasses )
		return;
	const int n = shader->numpasses;
	// Sky and full-bright textures use the last two passes, others only the last one. With three
	// passes that is 1 and 2, or just 2; the lower limit of 0 covers shaders with a single pass.
	const int first = std::max( 0, ( tex->fullbright || ( tex->flags & Q2SURF_SKY ) ) ? n - 2 : n - 1 );
	if( tex->flags & Q2SURF_SKY ) {
		// If the first of the two sky passes already has a real image, the sky is not built from
		// the map's pixels.
		if( shader->passes[first].images[0] != r_notexture )
			return;
		for( int p = first; p < n; p++ ) {
			uint8_t *pic[1] = { const_cast<uint8_t *>( tex->pixels ) };
			// Both sky layers come from one picture: the first pass takes its right half, the next
			// its left half.
			const int half = p == first ? IT_RIGHTHALF : IT_LEFTHALF;
			shader->passes[p].images[0] = R_LoadPic( tex->name, pic, tex->width, tex->height, IT_MIPTEX | IT_SKY | half, 1 );
		}
		return;
	}
	for( int p = first; p < n; p++ ) {
		shaderpass_t *pass = &shader->passes[p];
		// These passes show the lightmap, so no picture of the texture belongs in them.
		if( pass->flags & SHADERPASS_LIGHTMAP || pass->tcgen == TC_GEN_LIGHTMAP )
			continue;
		const bool luma = tex->fullbright && p > first;
		const int frames = std::max<int>( 1, pass->anim_numframes );
		// More frames than the chain has keep their own images.
		const bspmiptex_t *frame = tex;
		// Image slot and chain advance together, so slot f receives the picture of the f-th frame.
		for( int f = 0; f < frames && f < MAX_SHADER_IMAGES && frame; f++, frame = frame->next ) {
			if( pass->images[f] != r_notexture )
				continue;
			char name[MAX_QPATH];
			// The suffix keeps the glow picture apart from the plain one made from the same
			// pixels, and is the one Mod_Q1ShaderText writes.
			Q_snprintfz( name, sizeof( name ), luma ? "%s_luma" : "%s", frame->name );
			uint8_t *pic[1] = { const_cast<uint8_t *>( frame->pixels ) };
			pass->images[f] = R_LoadPic( name, pic, frame->width, frame->height, IT_MIPTEX | ( luma ? IT_LUMA : 0 ), 1 );
			// Leaves before the ring comes round to its start, and after one image for a texture
			// that is not animated.
			if( frame->next == tex || f + 1 >= tex->numframes )
				break;
		}
	}
}

} // namespace

// Writes the shader text for a texture that needs a template. True with empty text means none is
// needed; false means a name is not fit to be put into text. Two frames of "slip" give: template
// quake1/BaseAnim_Template " textures/+0slip textures/+1slip".
bool Mod_Q1ShaderText( const bspmiptex_t &tex, std::string &text ) {
	text.clear();
	const bool sky = ( tex.flags & Q2SURF_SKY ) != 0, warp = ( tex.flags & Q2SURF_WARP ) != 0;
	if( tex.numframes <= 1 && !sky && !warp && !tex.fullbright )
		return true;
	text = "{\ntemplate quake1/";
	// Liquid comes before sky and sky before glow, so a texture with several of these properties
	// gets one template.
	text += warp ? "Warp" : ( sky ? "Sky" : ( tex.fullbright ? "Glow" : "Base" ) );
	if( tex.numframes > 1 )
		text += "Anim";
	text += "_Template ";
	if( sky && !warp ) {
		if( !Mod_SafeShaderName( tex.name ) )
			return false;
		text += tex.name;
	} else {
		// The first quoted list names the plain frames; a second one with "_luma" follows only for
		// full-bright textures.
		for( const char *suffix : { "", "_luma" } ) {
			if( *suffix && !tex.fullbright )
				break;
			text += '"';
			const bspmiptex_t *frame = &tex;
			for( int i = 0; i < tex.numframes && frame; i++, frame = frame->next ) {
				if( !Mod_SafeShaderName( frame->name ) )
					return false;
				text += ' ';
				text += frame->name;
				text += suffix;
			}
			text += "\" ";
		}
	}
	text += "\n}";
	if( text.size() > MAX_GENERATED_SHADER )
		text.resize( MAX_GENERATED_SHADER );
	return true;
}

namespace {

// Works in three steps: read the records, link the animations, load the shaders. The shaders come
// last because their text follows the finished chains.
void Mod_Q1LoadMiptex() {
	const char *name = oldload_model->name;
	int length;
	const uint8_t *in = Mod_OldLump( Q1_TEXTURES, 1, "Mod_Q1LoadMiptex", &length );
	loadmodel_miptex.clear();
	if( !length )
		return;
	// A lump too short for the count itself yields -1 and is refused by the next test, whose
	// 64-bit product can not overflow.
	const int count = length >= 4 ? Mod_Int( in ) : -1;
	if( count < 0 || 4 + 4 * (int64_t)count > length )
		Com_Error( ERR_DROP, "Mod_Q1LoadMiptex: bad texture count in %s", name );
	loadmodel_miptex.assign( (size_t)count, bspmiptex_t() );
	for( int i = 0; i < count; i++ ) {
		bspmiptex_t &tex = loadmodel_miptex[i];
		// A slot that is skipped below keeps numframes at 0, which marks it as empty. It still
		// takes up its index, since texinfo records count such slots.
		memset( &tex, 0, sizeof( tex ) );
		const int32_t offset = Mod_Int( in + 4 + 4 * (size_t)i );
		if( offset < 0 )
			continue;
		if( (int64_t)offset + 40 > length )
			Com_Error( ERR_DROP, "Mod_Q1LoadMiptex: bad offset of texture %i in %s", i, name );
		const uint8_t *rec = in + offset;
		// Read as unsigned, so a negative size becomes a huge one and fails the limit on the
		// sides.
		const uint32_t w = (uint32_t)Mod_Int( rec + 16 ), h = (uint32_t)Mod_Int( rec + 20 );
		// The pixels must lie in the lump, and the sides be those an image can have.
		if( !w || !h || w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE || (uint64_t)w * h > (uint64_t)( length - offset - 40 ) )
			Com_Error( ERR_DROP, "Mod_Q1LoadMiptex: bad size of texture %i in %s", i, name );
		char file[17];
		// The name field may use all 16 bytes without a terminator, so one is added in the extra
		// byte.
		memcpy( file, rec, 16 );
		file[16] = 0;
		if( !file[0] ) {
			Q_snprintfz( tex.name, sizeof( tex.name ), "textures/unnamed%d", i );
		} else {
			Q_snprintfz( tex.name, sizeof( tex.name ), "textures/%s", file );
			COM_StripExtension( tex.name );
		}
		tex.width = (int)w;
		tex.height = (int)h;
		// Points into the map's buffer instead of copying, so the buffer has to stay until the
		// shaders have been fixed up.
		tex.pixels = rec + 40;
		tex.fullbright = R_MiptexHasFullbrights( tex.pixels, tex.width, tex.height ) != 0;
		tex.numframes = 1;
		if( !strncasecmp( file, "sky", 3 ) )
			tex.flags |= Q2SURF_SKY;
		if( file[0] == '*' )
			tex.flags |= Q2SURF_WARP;
	}
	Mod_Q1AnimationSequences( loadmodel_miptex );
	std::string text;
	for( bspmiptex_t &tex : loadmodel_miptex ) {
		if( !tex.numframes )
			continue;
		if( !Mod_Q1ShaderText( tex, text ) ) {
			// A name that was refused is not written into any text; the shader is asked for by
			// name alone.
			tex.shader = R_LoadShader( tex.name, SHADERTYPE_WORLD, true, 0, -1, nullptr );
			continue;
		}
		tex.shader = R_LoadShader( tex.name, SHADERTYPE_WORLD, false, 0, -1, text.empty() ? nullptr : text.c_str() );
		Mod_Q1FixUpMiptexShader( &tex );
	}
}

// Joins each record with its texture. If the texture has no shader the record stays zeroed, so
// Mod_GetWALInfo later returns false and the faces using it get no mesh.
void Mod_Q1LoadTexinfo() {
	int count;
	const uint8_t *in = Mod_OldLump( Q1_TEXINFO, 40, "Mod_Q1LoadTexinfo", &count );
	loadmodel_texinfo = static_cast<bsptexinfo_t *>( Mod_Malloc( oldload_model, ( count ? count : 1 ) * sizeof( bsptexinfo_t ) ) );
	memset( loadmodel_texinfo, 0, ( count ? count : 1 ) * sizeof( bsptexinfo_t ) );
	loadmodel_numtexinfo = count;
	for( int i = 0; i < count; i++, in += 40 ) {
		const int num = Mod_Int( in + 32 );
		if( num < 0 || num >= (int)loadmodel_miptex.size() )
			Com_Error( ERR_DROP, "Mod_Q1LoadTexinfo: bad miptex num in %s", oldload_model->name );
		const bspmiptex_t &tex = loadmodel_miptex[num];
		if( !tex.shader )
			continue;
		bsptexinfo_t *out = &loadmodel_texinfo[i];
		Q_strncpyz( out->name, tex.name, sizeof( out->name ) );
		for( int j = 0; j < 8; j++ )
			out->vecs[j / 4][j % 4] = Mod_Float( in + 4 * j );
		out->flags = tex.flags & ( Q2SURF_SKY | Q2SURF_WARP );
		out->numframes = 1;
		// With the size known from the map, Mod_GetWALInfo returns at once and looks for no .wal
		// file.
		out->width = tex.width;
		out->height = tex.height;
		out->shader = tex.shader;
	}
}

// The cluster of a leaf follows from its position. With 100 visible leafs, leaf 1 gets cluster 0
// and leaf 100 gets 99; leaf 0, leaf 101 and leafs with a negative visibility offset get -1. If
// visleafs is 0, that holds for all of them.
void Mod_Q1LoadLeafs( int visleafs ) {
	int numleaffaces, count;
	const uint8_t *leaffaces = Mod_OldLump( Q1_LEAFFACES, 2, "Mod_Q1LoadMarksurfaces", &numleaffaces );
	const uint8_t *in = Mod_OldLump( Q1_LEAFS, 28, "Mod_Q1LoadLeafs", &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "Mod_Q1LoadLeafs: no leafs in %s", oldload_model->name );
	bspleaf_t *out = static_cast<bspleaf_t *>( Mod_Malloc( oldload_model, count * sizeof( bspleaf_t ) ) );
	memset( out, 0, count * sizeof( bspleaf_t ) );
	brushmodel_t *b = oldload_bmodel;
	b->leafs = out;
	b->numleafs = count;
	for( int i = 0; i < count; i++, in += 28 ) {
		bspleaf_t *leaf = &out[i];
		const int visofs = Mod_Int( in + 4 );
		Mod_OldReadLeaf( leaf, i, in, visleafs && visofs >= 0 && i > 0 && i <= visleafs ? i - 1 : -1, leaffaces,
			numleaffaces );
		leaf->area = 0;
	}
	b->numareas = 1;
}

// Releases the temporary loading state when the loader's scope ends, so the miptex pointers into
// the map's buffer do not outlive the load.
struct LoaderStateGuard {
	~LoaderStateGuard() {
		Mod_FreeOldLoadingState();
		loadmodel_miptex.clear();
		loadmodel_miptex.shrink_to_fit();
	}
};

} // namespace

// The order follows the dependencies: texinfo needs the textures, faces need vertices, edges,
// light, planes and texinfo, and both faces and nodes need the plane count set by
// Mod_Q1LoadPlanes.
void Mod_LoadQ1BrushModel( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	LoaderStateGuard guard;
	Mod_OldBegin( static_cast<model_t *>( model ), buffer, Q1_HEADER_SIZE, { "Mod_Q1", "Mod_LoadQ1BrushModel", 4, Q1_NUMLUMPS } );
	loadmodel_miptex.clear();
	mapConfig.polygonOffsetSubmodels = true;
	Mod_OldLoadSubmodels( Q1_MODELS, 64, "Mod_Q1LoadSubmodels", 56 );
	int visleafs;
	// The table entry of the models lump lies at byte 4 + 8 * 14 = 116 and starts with the lump's
	// offset. The count of visible leafs is at byte 52 of the first model record, and memcpy reads
	// it whatever its alignment.
	memcpy( &visleafs, oldload_base + Mod_Int( oldload_base + 4 + 8 * Q1_MODELS ) + 52, 4 );
	Mod_OldLoadVertexes( Q1_VERTEXES, "Mod_Q1LoadVertexes" );
	Mod_OldLoadEdges( Q1_EDGES, "Mod_Q1LoadEdges" );
	Mod_OldLoadSurfedges( Q1_SURFEDGES, "Mod_Q1LoadSurfedges" );
	Mod_Q1LoadLighting();
	Mod_Q1LoadPlanes();
	Mod_Q1LoadMiptex();
	Mod_Q1LoadTexinfo();
	int numfaces;
	const uint8_t *faces = Mod_OldLump( Q1_FACES, 20, "Mod_Q1LoadFaces", &numfaces );
	Mod_OldLoadFaces( faces, numfaces, mod_fileplanes, true, "Mod_Q1LoadFaces" );
	Mod_OldCheckSubmodels();
	Mod_Q1LoadLeafs( visleafs );
	Mod_OldLoadNodes( Q1_NODES, 24, true, mod_fileplanes, "Mod_Q1LoadNodes" );
	Mod_FinishOldFamily();
	static_cast<model_t *>( model )->type = MODTYPE_BRUSH;
}
