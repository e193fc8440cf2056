// Loader of "IBSP" 38 maps for drawing: texture information turned into shaders (generated
// template text for animated, translucent and warping surfaces and the sky), faces with their
// lightmaps, leaves and nodes, into the same world record as the main family.
#include "ref_gl/world/r_bsp_old.h"

#include <string>

namespace {

enum : int {
	Q2_ENTITIES = 0, Q2_PLANES = 1, Q2_VERTEXES = 2, Q2_NODES = 4, Q2_TEXINFO = 5, Q2_FACES = 6, Q2_LIGHTING = 7,
	Q2_LEAFS = 8, Q2_LEAFFACES = 9, Q2_EDGES = 11, Q2_SURFEDGES = 12, Q2_MODELS = 13, Q2_NUMLUMPS = 19,
};
// Two 4-byte fields and 19 pairs of offset and length: 8 + 19 * 8 = 160 bytes.
constexpr size_t Q2_HEADER_SIZE = 8 + Q2_NUMLUMPS * 8;

// Looks through the entities up to "worldspawn" for the name of the sky and makes the shader
// shared by the sky faces. Without a world entity loadmodel_skyshader is left as it was.
void Mod_Q2LoadEntities() {
	int length;
	const uint8_t *data = Mod_OldLump( Q2_ENTITIES, 1, "Mod_Q2LoadEntities", &length );
	if( !length )
		return;
	char sky[32];
	// Stays in force when no "sky" key is met.
	Q_strncpyz( sky, "env/unit1_", sizeof( sky ) );
	// The lump need not end with a NUL: parse a terminated copy.
	const std::string copy( reinterpret_cast<const char *>( data ), (size_t)length );
	const char *p = copy.c_str();
	bool world = false;
	for( ;; ) {
		const char *token = COM_ParseExt( &p, true );
		if( !token[0] || strcmp( token, "{" ) )
			break;
		for( ;; ) {
			char key[32], value[1024];
			token = COM_ParseExt( &p, true );
			// An empty token is the end of the text, so an entity without its closing brace can
			// not keep the loop running.
			if( !token[0] || !strcmp( token, "}" ) )
				break;
			// Copied because the next parse call may overwrite the token.
			Q_strncpyz( key, token, sizeof( key ) );
			// Trailing spaces are cut off, so "sky " still matches "sky".
			for( size_t n = strlen( key ); n > 0 && key[n - 1] == ' '; n-- )
				key[n - 1] = 0;
			token = COM_ParseExt( &p, true );
			Q_strncpyz( value, token, sizeof( value ) );
			if( !strcmp( key, "classname" ) && !strcmp( value, "worldspawn" ) )
				world = true;
			else if( !strcmp( key, "sky" ) )
				Q_snprintfz( sky, sizeof( sky ), "env/%s", value );
		}
		if( world )
			break;
	}
	// A name that could change the generated text leaves the sky faces their plain shaders.
	if( !world || !Mod_SafeShaderName( sky ) )
		return;
	char text[256];
	Q_snprintfz( text, sizeof( text ), "{\n\ttemplate quake2/skybox_Template %s\n}", sky );
	loadmodel_skyshader = R_LoadShader( sky, SHADERTYPE_WORLD, false, 0, -1, text );
}

// The samples are already three bytes each and are copied as they are. The copy belongs to the
// model, so it does not depend on the map's buffer.
void Mod_Q2LoadLighting() {
	R_InitLightStyles( oldload_model );
	int length;
	const uint8_t *in = Mod_OldLump( Q2_LIGHTING, 1, "Mod_Q2LoadLighting", &length );
	if( !length )
		return;
	loadmodel_lightdata = static_cast<uint8_t *>( Mod_Malloc( oldload_model, (size_t)length ) );
	memcpy( loadmodel_lightdata, in, (size_t)length );
	loadmodel_lightdatasize = (size_t)length;
}

// Planes are taken over one for one. Unlike the version-29 loader, this one adds no flipped
// copies, so the full plane count is what faces and nodes are given.
void Mod_Q2LoadPlanes() {
	int count;
	const uint8_t *in = Mod_OldLump( Q2_PLANES, 20, "Mod_Q2LoadPlanes", &count );
	plane_t *out = static_cast<plane_t *>( Mod_Malloc( oldload_model, ( count ? count : 1 ) * sizeof( plane_t ) ) );
	for( int i = 0; i < count; i++, in += 20 ) {
		const float normal[3] = { Mod_Float( in ), Mod_Float( in + 4 ), Mod_Float( in + 8 ) };
		Mod_OldSetPlane( &out[i], normal, Mod_Float( in + 12 ) );
	}
	oldload_bmodel->planes = out;
	oldload_bmodel->numplanes = count;
}

} // namespace

// Empty text with true means the texture needs no template; false means a name can not be put into
// text. A warping surface with Q2SURF_TRANS33 named "textures/w1" gives: template
// quake2/AlphaWarp_Template " textures/w1" skip 0.33.
bool Mod_Q2ShaderText( const bsptexinfo_t *tex, std::string &text ) {
	const int flags = tex->flags;
	text.clear();
	if( tex->numframes <= 1 && !( flags & ( Q2SURF_WARP | Q2SURF_TRANS33 | Q2SURF_TRANS66 ) ) )
		return true;
	text = "{\ntemplate quake2/";
	const bool alpha = ( flags & ( Q2SURF_TRANS33 | Q2SURF_TRANS66 ) ) != 0, warp = ( flags & Q2SURF_WARP ) != 0;
	if( alpha )
		text += "Alpha";
	if( warp )
		text += "Warp";
	if( !alpha && !warp )
		text += "Base";
	if( tex->numframes > 1 )
		text += "Anim";
	text += "_Template \"";
	const bsptexinfo_t *frame = tex;
	// The chain may be a ring, so it is numframes that ends the list.
	for( int i = 0; i < tex->numframes && frame; i++, frame = frame->next ) {
		if( !Mod_SafeShaderName( frame->name ) )
			return false;
		text += ' ';
		text += frame->name;
	}
	text += "\" ";
	// The template's arguments go by position, so a surface that does not flow still needs a word
	// here, and an opaque one still needs its "1". Q2SURF_TRANS33 wins if both translucency flags
	// are set.
	text += ( flags & Q2SURF_FLOWING ) ? "tcmod " : "skip ";
	text += ( flags & Q2SURF_TRANS33 ) ? "0.33 " : ( ( flags & Q2SURF_TRANS66 ) ? "0.66 " : "1 " );
	text += "\n}";
	if( text.size() > MAX_GENERATED_SHADER )
		text.resize( MAX_GENERATED_SHADER );
	return true;
}

namespace {

// Reads all records first, then counts the animations, then loads the shaders. A record may name a
// later one as its successor, so neither counting nor text would work while reading.
void Mod_Q2LoadTexinfo() {
	int count;
	const uint8_t *in = Mod_OldLump( Q2_TEXINFO, 76, "Mod_Q2LoadTexinfo", &count );
	loadmodel_texinfo = static_cast<bsptexinfo_t *>( Mod_Malloc( oldload_model, ( count ? count : 1 ) * sizeof( bsptexinfo_t ) ) );
	memset( loadmodel_texinfo, 0, ( count ? count : 1 ) * sizeof( bsptexinfo_t ) );
	loadmodel_numtexinfo = count;
	for( int i = 0; i < count; i++ ) {
		const uint8_t *rec = in + 76 * (size_t)i;
		bsptexinfo_t *out = &loadmodel_texinfo[i];
		char file[33];
		// The 32-byte name field may be filled completely; the extra byte ends the string.
		memcpy( file, rec + 40, 32 );
		file[32] = 0;
		Q_snprintfz( out->name, sizeof( out->name ), "textures/%s", file );
		COM_StripExtension( out->name );
		for( int j = 0; j < 8; j++ )
			out->vecs[j / 4][j % 4] = Mod_Float( rec + 4 * j );
		out->flags = Mod_Int( rec + 32 );
		out->numframes = 1;
		// A successor outside the records is none.
		const int next = Mod_Int( rec + 72 );
		// Zero also means no successor, so a chain can not lead to record 0 from another record.
		out->next = next > 0 && next < count ? &loadmodel_texinfo[next] : nullptr;
	}
	// Chains that loop elsewhere than to their start end after as many steps as there are records.
	for( int i = 0; i < count; i++ ) {
		bsptexinfo_t *tex = &loadmodel_texinfo[i];
		// Each record counts from itself: in the ring 5, 6, 7 all three get 3 frames and start
		// with their own picture. If 4 leads into that ring, its walk never returns to 4 and ends
		// at count.
		for( const bsptexinfo_t *step = tex->next; step && step != tex && tex->numframes < count; step = step->next )
			tex->numframes++;
	}
	std::string text;
	for( int i = 0; i < count; i++ ) {
		bsptexinfo_t *tex = &loadmodel_texinfo[i];
		// Sky records share the shader made from the world entity; without one they are loaded
		// under their own names below.
		if( ( tex->flags & Q2SURF_SKY ) && loadmodel_skyshader ) {
			tex->shader = loadmodel_skyshader;
			continue;
		}
		if( !( tex->flags & Q2SURF_SKY ) && !Mod_Q2ShaderText( tex, text ) ) {
			tex->shader = R_LoadShader( tex->name, SHADERTYPE_WORLD, true, 0, -1, nullptr );
			continue;
		}
		// A sky record did not go through Mod_Q2ShaderText, so text could still hold what an
		// earlier record left there.
		if( tex->flags & Q2SURF_SKY )
			text.clear();
		tex->shader = R_LoadShader( tex->name, SHADERTYPE_WORLD, false, 0, -1, text.empty() ? nullptr : text.c_str() );
	}
}

// Here the cluster is read from the file, where -1 is the lowest value accepted. The number of
// areas is not stored in the leafs, so it is taken from the highest area met.
void Mod_Q2LoadLeafs() {
	int numleaffaces, count;
	const uint8_t *leaffaces = Mod_OldLump( Q2_LEAFFACES, 2, "Mod_Q2LoadMarksurfaces", &numleaffaces );
	const uint8_t *in = Mod_OldLump( Q2_LEAFS, 28, "Mod_Q2LoadLeafs", &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "Mod_Q2LoadLeafs: no leafs in %s", oldload_model->name );
	bspleaf_t *out = static_cast<bspleaf_t *>( Mod_Malloc( oldload_model, count * sizeof( bspleaf_t ) ) );
	memset( out, 0, count * sizeof( bspleaf_t ) );
	brushmodel_t *b = oldload_bmodel;
	b->leafs = out;
	b->numleafs = count;
	b->numareas = 0;
	for( int i = 0; i < count; i++, in += 28 ) {
		bspleaf_t *leaf = &out[i];
		const int cluster = Mod_Short( in + 4 );
		if( cluster < -1 )
			Com_Error( ERR_DROP, "Mod_Q2LoadLeafs: bad cluster in leaf %i of %s", i, oldload_model->name );
		Mod_OldReadLeaf( leaf, i, in, cluster, leaffaces, numleaffaces );
		// Areas count from 1 in the file and from 0 here: 3 becomes 2, and 0 becomes -1 for no
		// area. A highest area of 2 makes numareas 3.
		leaf->area = std::max( Mod_Short( in + 6 ) - 1, -1 );
		b->numareas = std::max( b->numareas, leaf->area + 1 );
	}
}

// Frees the temporary loading state when the loader's scope ends.
struct LoaderStateGuard {
	~LoaderStateGuard() { Mod_FreeOldLoadingState(); }
};

} // namespace

// The entities come first because Mod_Q2LoadTexinfo gives their sky shader to the sky records.
// Light, planes and texinfo have to be ready before the faces that refer to them.
void Mod_LoadQ2BrushModel( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	LoaderStateGuard guard;
	Mod_OldBegin( static_cast<model_t *>( model ), buffer, Q2_HEADER_SIZE, { "Mod_Q2", "Mod_LoadQ2BrushModel", 8, Q2_NUMLUMPS } );
	Mod_Q2LoadEntities();
	Mod_OldLoadSubmodels( Q2_MODELS, 48, "Mod_Q2LoadSubmodels", 40 );
	Mod_OldLoadVertexes( Q2_VERTEXES, "Mod_Q2LoadVertexes" );
	Mod_OldLoadEdges( Q2_EDGES, "Mod_Q2LoadEdges" );
	Mod_OldLoadSurfedges( Q2_SURFEDGES, "Mod_Q2LoadSurfedges" );
	Mod_Q2LoadLighting();
	Mod_Q2LoadPlanes();
	Mod_Q2LoadTexinfo();
	int numfaces;
	const uint8_t *faces = Mod_OldLump( Q2_FACES, 20, "Mod_Q2LoadFaces", &numfaces );
	Mod_OldLoadFaces( faces, numfaces, oldload_bmodel->numplanes, false, "Mod_Q2LoadFaces" );
	Mod_OldCheckSubmodels();
	Mod_Q2LoadLeafs();
	Mod_OldLoadNodes( Q2_NODES, 28, false, oldload_bmodel->numplanes, "Mod_Q2LoadNodes" );
	Mod_FinishOldFamily();
	// Set last, so the model counts as a brush model only after all its parts are loaded.
	static_cast<model_t *>( model )->type = MODTYPE_BRUSH;
}
