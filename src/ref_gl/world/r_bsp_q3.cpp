// Loader of the main map family ("IBSP" 46/47, "RBSP", "FBSP") for drawing: lumps, faces and
// patches into the world model record. Maps are outside input: every offset, count and index is
// checked against the file before use.
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

#include <cmath>
#include <string>
#include <vector>

#include "gameshared/q_patch.h"

// Turns a map image already in memory into the brush model record that hangs off loadmodel.
// Mod_LoadQ3BrushModel copies the lump directory into mod_lumps, then runs the loaders in a fixed
// order, since later ones index what earlier ones stored in loadbmodel or in the loadmodel_
// arrays. Vertices, indices and raw faces are only staging data: meshes are built from copies of
// them, and a guard frees the staging arrays when the load function is left. Narrow and wide
// records differ in size and offsets, so Mod_Wide picks the layout and faces are brought to one
// form first. Mod_Finish comes last, because the light grid, global fog and final light styles
// need the whole map. mod_filesize must hold the buffer's length before the load begins.
size_t mod_filesize;

// Copies bytes instead of casting the pointer, because a lump may start at an unaligned offset.
// The value is taken in the host's byte order.
int32_t Mod_Int( const uint8_t *p ) {
	int32_t v;
	memcpy( &v, p, 4 );
	return v;
}

int16_t Mod_Short( const uint8_t *p ) {
	int16_t v;
	memcpy( &v, p, 2 );
	return v;
}

float Mod_Float( const uint8_t *p ) {
	float v;
	memcpy( &v, p, 4 );
	return v;
}

namespace {

constexpr int HEADER_LUMPS = 18;
// The directory starts after 8 bytes and holds 18 pairs of offset and length, so the header takes
// 8 + 18 * 8 = 152 bytes.
constexpr size_t HEADER_SIZE = 8 + HEADER_LUMPS * 8;

enum : int {
	LUMP_ENTITIES = 0, LUMP_SHADERREFS = 1, LUMP_PLANES = 2, LUMP_NODES = 3, LUMP_LEAFS = 4,
	LUMP_LEAFFACES = 5, LUMP_MODELS = 7, LUMP_BRUSHES = 8, LUMP_BRUSHSIDES = 9, LUMP_VERTEXES = 10,
	LUMP_INDEXES = 11, LUMP_FOGS = 12, LUMP_FACES = 13, LUMP_LIGHTING = 14, LUMP_LIGHTGRID = 15,
	LUMP_LIGHTARRAY = 17,
};

struct lump_t {
	int32_t offset, length;
};

// The shader pointer stays null until the first face that uses the entry loads it, because the
// type to load depends on that face.
struct shaderref_t {
	char name[64];
	int flags;
	shader_t *shader;
};

// A face in the wide layout; narrow faces are turned into it.
struct rdface_t {
	int32_t shadernum, fognum, facetype, firstvert, numverts, firstelem, numelems;
	// Style 255 marks an empty slot. The set counters stop at the first one, so used slots must
	// come first.
	uint8_t lightmapStyles[4], vertexStyles[4];
	int32_t lm_texnum[4];
	vec3_t origin;
	// Use depends on the face type: a planar face takes normal as its plane normal, a patch takes
	// mins and maxs as its group key, and a flare takes mins as three values clamped to 0..1.
	vec3_t mins, maxs, normal;  // the three lightmap vectors
	int32_t patch_cp[2];
};

// Patches whose six key values match bit for bit share one entry. flatness holds the number of
// halvings per direction, so a value of 3 means 8 steps.
struct patchgroup_t {
	float key[6];
	int flatness[2];
};

// Loader state, valid during one load.
model_t *loadmodel;
brushmodel_t *loadbmodel;
const bspformat_t *mod_bspFormat;
const uint8_t *mod_base;
lump_t mod_lumps[HEADER_LUMPS];

vec4_t *loadmodel_xyz_array, *loadmodel_normals_array;
vec2_t *loadmodel_st_array;
// One slot per light style set. With narrow records all slots point at the arrays of slot 0, which
// matters when they are freed.
vec2_t *loadmodel_lmst_array[MAX_LIGHTMAPS];
byte_vec4_t *loadmodel_colors_array[MAX_LIGHTMAPS];
int loadmodel_numverts;
elem_t *loadmodel_surfelems;
int loadmodel_numsurfelems;
// Stays null, with a count of 0, when the map has no lighting or vertex lighting is forced. Check
// the count before indexing.
lightmaprect_t *loadmodel_lightmapRects;
int loadmodel_numlightmaps;
shaderref_t *loadmodel_shaderrefs;
int loadmodel_numshaderrefs;
std::vector<rdface_t> loadmodel_faces;
std::vector<patchgroup_t> loadmodel_patchgroups;
// Runs parallel to loadmodel_faces: the group index of a patch, or -1 for other faces and for
// patches without a group.
std::vector<int> loadmodel_patchgrouprefs;

// Filled by Mod_LoadEntities and used by Mod_Finish. Zeroes mean that the map gave no value.
vec3_t mod_gridSize, mod_ambient, mod_outline;

bool Mod_Wide() {
	return ( mod_bspFormat->flags & BSPFLAG_RBSP ) != 0;
}

// The records of a lump: checks that it lies within the file and holds whole records.
const uint8_t *Mod_LumpRecords( int lump, size_t recordSize, const char *loader, int *count ) {
	const lump_t &l = mod_lumps[lump];
	// The signs are tested before the casts, so a negative value cannot turn into a huge size. Two
	// non-negative 32-bit values then add up in size_t without wrapping. The code after each such
	// check relies on Com_Error not returning.
	if( l.offset < 0 || l.length < 0 || (size_t)l.offset + (size_t)l.length > mod_filesize )
		Com_Error( ERR_DROP, "%s: lump outside the file in %s", loader, loadmodel->name );
	// A narrow vertex lump of 440 bytes holds 440 / 44 = 10 records, while 450 bytes leave a
	// remainder of 10 and stop the load.
	if( (size_t)l.length % recordSize )
		Com_Error( ERR_DROP, "%s: funny lump size in %s", loader, loadmodel->name );
	*count = (int)( (size_t)l.length / recordSize );
	return mod_base + l.offset;
}

// A count of 0 still allocates one element, so an empty lump gives a real array and the request is
// never for zero bytes.
template<typename T> T *Mod_Array( size_t count ) {
	return static_cast<T *>( Mod_Malloc( loadmodel, ( count ? count : 1 ) * sizeof( T ) ) );
}

// Must run first, because it creates the record behind loadbmodel that the later loaders fill.
// Face ranges are stored unchecked here, since the number of faces is not known yet;
// Mod_LoadQ3BrushModel checks them at the end.
void Mod_LoadSubmodels() {
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_MODELS, 40, "Mod_LoadSubmodels", &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "Mod_LoadSubmodels: no models in %s", loadmodel->name );

	// One block: the inline models, then one record per submodel, the map's record first.
	void *block = Mod_Malloc( loadmodel, count * ( sizeof( model_t ) + sizeof( brushmodel_t ) ) );
	model_t *inlines = static_cast<model_t *>( block );
	brushmodel_t *records = reinterpret_cast<brushmodel_t *>( inlines + count );
	bspsubmodel_t *out = Mod_Array<bspsubmodel_t>( count );
	for( int i = 0; i < count; i++, in += 40 ) {
		for( int j = 0; j < 3; j++ ) {
			// Bounds grow by one unit on each side, so -128..128 becomes -129..129. Mod_Finish
			// takes the unit off again before it lays out the light grid, so change both together.
			out[i].mins[j] = Mod_Float( in + 4 * j ) - 1;
			out[i].maxs[j] = Mod_Float( in + 12 + 4 * j ) + 1;
		}
		out[i].radius = RadiusFromBounds( out[i].mins, out[i].maxs );
		out[i].firstface = Mod_Int( in + 24 );
		out[i].numfaces = Mod_Int( in + 28 );
		// Each inline model points at its own record in the same block, so neither part can be
		// freed on its own.
		inlines[i].extradata = &records[i];
	}
	loadbmodel = &records[0];
	loadmodel->extradata = loadbmodel;
	loadbmodel->submodels = out;
	loadbmodel->numsubmodels = count;
	loadbmodel->inlines = inlines;
}

// Reads "%f %f %f", falling back on integers when fewer than three floats are read.
void Mod_ReadTriple( const char *value, vec3_t out ) {
	float f[3];
	// Each number is read from at most eight characters.
	if( sscanf( value, "%8f %8f %8f", &f[0], &f[1], &f[2] ) == 3 ) {
		VectorCopy( f, out );
		return;
	}
	// The zeroes stand for numbers that are not there: "5 6" yields two floats, falls through to
	// here and ends as (5, 6, 0).
	int n[3] = { 0, 0, 0 };
	sscanf( value, "%3i %3i %3i", &n[0], &n[1], &n[2] );
	VectorSet( out, (float)n[0], (float)n[1], (float)n[2] );
}

// Reads entities in order until the one with classname "worldspawn" is complete, stores its values
// and stops. Keys that write to mapConfig take effect as soon as they are met. This has to run
// before Mod_LoadVertexes, whose colour conversion uses the overbright and intensity values set
// here.
void Mod_LoadEntities() {
	int length;
	const uint8_t *text = Mod_LumpRecords( LUMP_ENTITIES, 1, "Mod_LoadEntities", &length );
	// Cleared ahead of the early return, so an empty lump leaves no values from an earlier map.
	// Mod_Finish replaces a zero grid size with its default.
	VectorClear( mod_gridSize );
	VectorClear( mod_ambient );
	VectorClear( mod_outline );
	if( !length )
		return;

	// The lump need not end with a NUL: parse a terminated copy.
	std::string copy( reinterpret_cast<const char *>( text ), (size_t)length );
	// Points into the string's own buffer, so copy must stay unchanged and alive while parsing
	// goes on.
	const char *data = copy.c_str();
	vec3_t gridSize = { 0, 0, 0 }, colour = { 0, 0, 0 }, outline = { 0, 0, 0 };
	float ambientScale = 0;

	for( ;; ) {
		const char *token = COM_ParseExt( &data, true );
		// An empty token is the end of the text. Anything other than an opening brace also ends
		// the parse.
		if( !token[0] || strcmp( token, "{" ) )
			break;
		bool isworld = false;
		for( ;; ) {
			char key[32], value[1024];
			token = COM_ParseExt( &data, true );
			// The test for an empty token ends an entity whose closing brace is absent, where the
			// loop would otherwise run on at the end of the text.
			if( !token[0] || !strcmp( token, "}" ) )
				break;
			Q_strncpyz( key, token, sizeof( key ) );
			// Strips trailing spaces from the key, so "gridsize " still matches "gridsize".
			for( size_t n = strlen( key ); n > 0 && key[n - 1] == ' '; n-- )
				key[n - 1] = 0;
			token = COM_ParseExt( &data, true );
			Q_strncpyz( value, token, sizeof( value ) );

			if( !strcmp( key, "classname" ) ) {
				if( !strcmp( value, "worldspawn" ) )
					isworld = true;
			} else if( !strcmp( key, "gridsize" ) ) {
				int g[3] = { 0, 0, 0 };
				sscanf( value, "%4i %4i %4i", &g[0], &g[1], &g[2] );
				VectorSet( gridSize, (float)g[0], (float)g[1], (float)g[2] );
			} else if( !strcmp( key, "_ambient" ) || ( !strcmp( key, "ambient" ) && !ambientScale ) ) {
				// "_ambient" is accepted whenever it comes, "ambient" only while the scale is
				// still 0. A non-zero "_ambient" therefore wins whichever of the two stands first.
				if( sscanf( value, "%8f", &ambientScale ) != 1 ) {
					int a = 0;
					sscanf( value, "%3i", &a );
					ambientScale = (float)a;
				}
			} else if( !strcmp( key, "_color" ) ) {
				Mod_ReadTriple( value, colour );
			} else if( !strcmp( key, "_forceclear" ) ) {
				if( atof( value ) != 0 )
					mapConfig.forceClear = true;
			} else if( !strcmp( key, "_lightingIntensity" ) ) {
				// Under fullbright the map's intensity is left out, so the overbright bits also
				// stay as they were.
				if( r_fullbright->integer )
					continue;
				float intensity = 0;
				sscanf( value, "%8f", &intensity );
				// A negative value becomes 0, which Mod_ConvertColour reads as no intensity and
				// treats as a factor of 1.
				mapConfig.lightingIntensity = std::max( 0.0f, intensity );
				if( mapConfig.lightingIntensity ) {
					mapConfig.overbrightBits = std::max( 0, mapConfig.overbrightBits - r_mapoverbrightbits->integer );
					if( !glConfig.ext.GLSL ) {
						const float i1 = std::max( mapConfig.lightingIntensity, 1.0f );
						// Without GLSL the intensity is turned into whole overbright bits. For 2
						// the sum is log2(2 / 1.5) + 1 = 1.41, so one bit is added; for 1 it is
						// 0.41 and nothing is added.
						mapConfig.overbrightBits += (int)floor( ( log( i1 ) - log( 1.5 ) ) / log( 2.0 ) + 1 );
						// The intensity now sits in the bits, so it is reset to keep
						// Mod_ConvertColour from applying it a second time.
						mapConfig.lightingIntensity = 0;
					}
				}
			} else if( !strcmp( key, "_outlinecolor" ) ) {
				Mod_ReadTriple( value, outline );
			}
		}
		if( isworld ) {
			VectorCopy( gridSize, mod_gridSize );
			// A map with an ambient scale but no colour gets white light. With "_color" 1 0.5 0
			// and "_ambient" 10 the result is (10, 5, 0).
			if( VectorCompare( colour, vec3_origin ) )
				VectorSet( colour, 1, 1, 1 );
			VectorScale( colour, ambientScale, mod_ambient );
			// A component above 1 means the colour was written in the 0..255 range, so all three
			// are scaled down: 255 128 0 becomes about (1, 0.5, 0). Mod_Finish expects 0..1 and
			// multiplies by 255.
			const float big = std::max( outline[0], std::max( outline[1], outline[2] ) );
			if( big > 1 )
				VectorScale( outline, 1.0f / 255, outline );
			VectorCopy( outline, mod_outline );
			return;
		}
	}
}

// Fullbright makes the colour white but keeps alpha, which is copied from the file unscaled in
// both cases.
void Mod_ConvertColour( const uint8_t *in, uint8_t *out ) {
	if( r_fullbright->integer ) {
		out[0] = out[1] = out[2] = 255;
	} else {
		// The factor is 2^bits times intensity, over 255. With 1 bit and no intensity it is 2 /
		// 255, so a byte of 100 maps to about 0.78. The cap of 30 bounds the exponent.
		const float scale = ldexpf( 1.0f, std::min( mapConfig.overbrightBits, 30 ) ) *
			( mapConfig.lightingIntensity ? mapConfig.lightingIntensity : 1.0f ) / 255.0f;
		R_ScaleLightColour( in, scale, out );
	}
	out[3] = in[3];
}

// Splits the interleaved records into one array per attribute, indexed by the vertex number in the
// lump. The mesh builders then copy or evaluate a face's run of vertices straight from these
// arrays.
void Mod_LoadVertexes() {
	const bool wide = Mod_Wide();
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_VERTEXES, wide ? 80 : 44, "Mod_LoadVertexes", &count );
	const int sets = wide ? MAX_LIGHTMAPS : 1;
	loadmodel_numverts = count;
	loadmodel_xyz_array = Mod_Array<vec4_t>( count );
	loadmodel_normals_array = Mod_Array<vec4_t>( count );
	loadmodel_st_array = Mod_Array<vec2_t>( count );
	for( int s = 0; s < sets; s++ ) {
		loadmodel_lmst_array[s] = Mod_Array<vec2_t>( count );
		loadmodel_colors_array[s] = Mod_Array<byte_vec4_t>( count );
	}
	// Narrow records carry one set, so the other slots alias it and can be read without a test for
	// null. Mod_FreeLoadingState detects this by comparing slots 0 and 1.
	for( int s = sets; s < MAX_LIGHTMAPS; s++ ) {
		loadmodel_lmst_array[s] = loadmodel_lmst_array[0];
		loadmodel_colors_array[s] = loadmodel_colors_array[0];
	}
	// Position and texture coordinates take 20 bytes and each lightmap pair 8. One pair puts the
	// normal at 28, four put it at 52. The 12-byte normal is followed by the colours, at 40 or 64.
	const int normalAt = wide ? 52 : 28, colourAt = wide ? 64 : 40;
	for( int i = 0; i < count; i++, in += wide ? 80 : 44 ) {
		for( int j = 0; j < 3; j++ ) {
			loadmodel_xyz_array[i][j] = Mod_Float( in + 4 * j );
			loadmodel_normals_array[i][j] = Mod_Float( in + normalAt + 4 * j );
		}
		// A w of 1 marks a position and a w of 0 a direction. Mod_CreatePatchMesh sets the same
		// values again after interpolation.
		loadmodel_xyz_array[i][3] = 1;
		loadmodel_normals_array[i][3] = 0;
		loadmodel_st_array[i][0] = Mod_Float( in + 12 );
		loadmodel_st_array[i][1] = Mod_Float( in + 16 );
		for( int s = 0; s < sets; s++ ) {
			loadmodel_lmst_array[s][i][0] = Mod_Float( in + 20 + 8 * s );
			loadmodel_lmst_array[s][i][1] = Mod_Float( in + 24 + 8 * s );
			Mod_ConvertColour( in + colourAt + 4 * s, loadmodel_colors_array[s][i] );
		}
	}
}

// Indices are stored without a range check, since they count from the first vertex of the face
// that uses them. Mod_CheckFace tests them per face, on the stored values.
void Mod_LoadElems() {
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_INDEXES, 4, "Mod_LoadElems", &count );
	loadmodel_numsurfelems = count;
	loadmodel_surfelems = Mod_Array<elem_t>( count );
	for( int i = 0; i < count; i++ )
		loadmodel_surfelems[i] = (elem_t)Mod_Int( in + 4 * i );
}

// Reads one face record into the wide layout.
void Mod_ReadFace( const uint8_t *in, rdface_t *out ) {
	memset( out, 0, sizeof( *out ) );
	out->shadernum = Mod_Int( in );
	out->fognum = Mod_Int( in + 4 );
	out->facetype = Mod_Int( in + 8 );
	out->firstvert = Mod_Int( in + 12 );
	out->numverts = Mod_Int( in + 16 );
	out->firstelem = Mod_Int( in + 20 );
	out->numelems = Mod_Int( in + 24 );
	int vecs;
	// In the wide record four lightmap numbers at 36 replace the single one at 28, and the vectors
	// start at 92 instead of 48. Four vectors of 12 bytes put the patch size at 92 + 48 = 140, or
	// 48 + 48 = 96.
	if( Mod_Wide() ) {
		memcpy( out->lightmapStyles, in + 28, 4 );
		memcpy( out->vertexStyles, in + 32, 4 );
		for( int i = 0; i < 4; i++ )
			out->lm_texnum[i] = Mod_Int( in + 36 + 4 * i );
		vecs = 92;
		out->patch_cp[0] = Mod_Int( in + 140 );
		out->patch_cp[1] = Mod_Int( in + 144 );
	} else {
		out->lm_texnum[0] = Mod_Int( in + 28 );
		// Slots that the narrow record lacks are marked empty, so the counters find at most one
		// lightmap set and exactly one colour set.
		out->lm_texnum[1] = out->lm_texnum[2] = out->lm_texnum[3] = -1;
		out->lightmapStyles[0] = out->vertexStyles[0] = 0;
		for( int i = 1; i < 4; i++ )
			out->lightmapStyles[i] = out->vertexStyles[i] = 255;
		vecs = 48;
		out->patch_cp[0] = Mod_Int( in + 96 );
		out->patch_cp[1] = Mod_Int( in + 100 );
	}
	// The order of this list is the order of the vectors in the file.
	float *dest[4] = { out->origin, out->mins, out->maxs, out->normal };
	for( int v = 0; v < 4; v++ )
		for( int j = 0; j < 3; j++ )
			dest[v][j] = Mod_Float( in + vecs + 12 * v + 4 * j );
	// Fullbright needs one set at most, so the extra ones are emptied. Without vertex buffer
	// objects slot 0 loses its styles too, which leaves the face with no lightmap or colour sets
	// and sends it down the vertex-lit path.
	if( Mod_Wide() && r_fullbright->integer ) {
		for( int i = 1; i < 4; i++ ) {
			out->lm_texnum[i] = -1;
			out->lightmapStyles[i] = out->vertexStyles[i] = 255;
		}
		if( !glConfig.ext.vertex_buffer_object )
			out->lightmapStyles[0] = out->vertexStyles[0] = 255;
	}
}

// Refuses faces whose ranges leave the vertex or index lumps, or whose indices leave the face.
void Mod_CheckFace( int num, const rdface_t *f ) {
	// The mesh builders copy ranges without testing them again, so these checks must pass for each
	// face before groups or meshes are made. They need the vertex and index counts, hence the late
	// call.
	const char *name = loadmodel->name;
	// A flare uses only its vectors, so its vertex and index fields are never followed and need no
	// check.
	if( f->facetype == FACETYPE_FLARE )
		return;
	// mesh_t keeps its counts in 16 bits, so a larger face could not be represented.
	if( f->numverts < 0 || f->numelems < 0 || f->numverts > 65535 || f->numelems > 65535 )
		Com_Error( ERR_DROP, "Mod_LoadFaces: bad counts in face %i of %s", num, name );
	// The sum is made in 64 bits, because a first vertex near the top of the int range plus the
	// count would overflow 32.
	if( f->firstvert < 0 || (int64_t)f->firstvert + f->numverts > loadmodel_numverts )
		Com_Error( ERR_DROP, "Mod_LoadFaces: bad vertex range in face %i of %s", num, name );
	if( f->facetype == FACETYPE_PATCH ) {
		const int w = f->patch_cp[0], h = f->patch_cp[1];
		// Control points form 3x3 pieces that share their edges, so both sides are odd and at
		// least 3. A 5x3 patch has two pieces and needs 15 vertices.
		if( w < 3 || h < 3 || !( w & 1 ) || !( h & 1 ) || (int64_t)w * h > f->numverts )
			Com_Error( ERR_DROP, "Mod_LoadFaces: bad patch size in face %i of %s", num, name );
		// Patches leave before the index test, because their triangles are generated and not read
		// from the file.
		return;
	}
	if( f->facetype != FACETYPE_PLANAR && f->facetype != FACETYPE_TRISURF )
		return;
	if( f->firstelem < 0 || (int64_t)f->firstelem + f->numelems > loadmodel_numsurfelems )
		Com_Error( ERR_DROP, "Mod_LoadFaces: bad index range in face %i of %s", num, name );
	for( int i = 0; i < f->numelems; i++ )
		if( loadmodel_surfelems[f->firstelem + i] >= (elem_t)f->numverts )
			Com_Error( ERR_DROP, "Mod_LoadFaces: bad index in face %i of %s", num, name );
}

// Faces are kept in raw form first, because Mod_CheckDeluxemaps must see their lightmap numbers
// before any surface is built.
void Mod_ReadFaces() {
	const bool wide = Mod_Wide();
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_FACES, wide ? 148 : 104, "Mod_LoadFaces", &count );
	loadmodel_faces.assign( (size_t)count, rdface_t() );
	for( int i = 0; i < count; i++ )
		Mod_ReadFace( in + (size_t)i * ( wide ? 148 : 104 ), &loadmodel_faces[i] );
}

// Decides whether the lightmaps come in pairs, each followed by a map of light directions. That
// needs an even count and no face that names an odd map. It has to run before Mod_LoadFaces, where
// deluxeMappingEnabled decides which meshes get tangents.
void Mod_CheckDeluxemaps( const uint8_t *lightmaps, int w, int h ) {
	if( !r_lighting_deluxemapping->integer || loadmodel_numlightmaps < 2 || ( loadmodel_numlightmaps & 1 ) )
		return;
	// Faces that use maps 0, 2 and 4 fit the pairing; one face with map 3 shows that odd maps are
	// ordinary lightmaps.
	for( const rdface_t &f : loadmodel_faces )
		for( int i = 0; i < ( Mod_Wide() ? 4 : 1 ); i++ )
			if( f.lm_texnum[i] > 0 && ( f.lm_texnum[i] & 1 ) )
				return;
	if( loadmodel_numlightmaps == 2 ) {
		// With exactly two maps, a second one that is entirely black carries no directions. It is
		// dropped and the count becomes 1, so no deluxe mapping is switched on.
		const uint8_t *second = lightmaps + (size_t)w * h * 3;
		bool black = true;
		for( size_t i = 0; i < (size_t)w * h * 3 && black; i++ )
			black = second[i] == 0;
		if( black ) {
			loadmodel_numlightmaps = 1;
			return;
		}
	}
	mapConfig.deluxeMaps = true;
	if( glConfig.ext.GLSL )
		mapConfig.deluxeMappingEnabled = true;
}

void Mod_LoadLighting() {
	R_InitLightStyles( loadmodel );
	const int w = mod_bspFormat->lightmapWidth, h = mod_bspFormat->lightmapHeight;
	const size_t size = (size_t)w * h * 3;
	int length;
	const uint8_t *in = Mod_LumpRecords( LUMP_LIGHTING, 1, "Mod_LoadLighting", &length );
	// Leaving here keeps the lightmap count at 0, so Mod_FaceStyles finds no valid number and
	// faces become vertex lit.
	if( r_lighting_vertexlight->integer || !length || !size )
		return;
	// Images are stored back to back at three bytes a pixel. At 128x128 one takes 49152 bytes, so
	// a lump of 98304 bytes holds two.
	if( (size_t)length % size )
		Com_Error( ERR_DROP, "Mod_LoadLighting: funny lump size in %s", loadmodel->name );
	loadmodel_numlightmaps = (int)( (size_t)length / size );
	loadmodel_lightmapRects = Mod_Array<lightmaprect_t>( loadmodel_numlightmaps );
	// Comes before the build because it may lower the count and sets the deluxe flags in
	// mapConfig.
	Mod_CheckDeluxemaps( in, w, h );
	R_BuildLightmaps( loadmodel, loadmodel_numlightmaps, w, h, in, loadmodel_lightmapRects );
}

void Mod_LoadLightgrid() {
	const bool wide = Mod_Wide();
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_LIGHTGRID, wide ? 30 : 8, "Mod_LoadLightgrid", &count );
	lightgridelem_t *out = Mod_Array<lightgridelem_t>( count );
	for( int i = 0; i < count; i++ ) {
		if( wide ) {
			// A wide element is copied as it stands, so the first 30 bytes of lightgridelem_t must
			// keep the file's layout.
			memcpy( &out[i], in + 30 * (size_t)i, 30 );
			continue;
		}
		const uint8_t *rec = in + 8 * (size_t)i;
		memset( &out[i], 0, sizeof( out[i] ) );
		memcpy( out[i].ambient[0], rec, 3 );
		memcpy( out[i].diffuse[0], rec + 3, 3 );
		// A narrow element has a single light, which goes into slot 0 with style 0. The other
		// slots are marked empty with 255.
		out[i].styles[0] = 0;
		out[i].styles[1] = out[i].styles[2] = out[i].styles[3] = 255;
		out[i].direction[0] = rec[6];
		out[i].direction[1] = rec[7];
	}
	loadbmodel->lightgrid = out;
	loadbmodel->numlightgridelems = count;
}

void Mod_LoadShaderrefs() {
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_SHADERREFS, 72, "Mod_LoadShaderrefs", &count );
	loadmodel_shaderrefs = Mod_Array<shaderref_t>( count );
	loadmodel_numshaderrefs = count;
	for( int i = 0; i < count; i++, in += 72 ) {
		shaderref_t *ref = &loadmodel_shaderrefs[i];
		// Copies 63 bytes and adds the terminator, so a name that fills its whole field in the
		// file still ends within the array.
		memcpy( ref->name, in, 63 );
		ref->name[63] = 0;
		ref->flags = Mod_Int( in + 64 );
		if( Mod_Int( in + 68 ) & 0x78 )
			ref->flags |= SURF_NOMARKS_FLAG;
		ref->shader = nullptr;
	}
}

// Must come before the fogs and nodes, which keep pointers into this array.
void Mod_LoadPlanes() {
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_PLANES, 16, "Mod_LoadPlanes", &count );
	plane_t *out = Mod_Array<plane_t>( count );
	for( int i = 0; i < count; i++, in += 16 ) {
		out[i].type = PLANE_NONAXIAL;
		out[i].signbits = 0;
		for( int j = 0; j < 3; j++ ) {
			out[i].normal[j] = Mod_Float( in + 4 * j );
			// Bit j is set when component j is negative: (-0.6, 0, 0.8) gives 1.
			if( out[i].normal[j] < 0 )
				out[i].signbits |= 1 << j;
			// Only a component of exactly +1 makes the plane axial. The normal (0, 0, -1) stays
			// non-axial, with signbits 4.
			if( out[i].normal[j] == 1.0f )
				out[i].type = (int16_t)j;
		}
		out[i].dist = Mod_Float( in + 12 );
	}
	loadbmodel->planes = out;
	loadbmodel->numplanes = count;
}

// Builds each fog volume from the first six sides of its brush, so planes must be loaded already.
// A fog that cannot be used keeps its slot with a null shader, because faces refer to fogs by
// index.
void Mod_LoadFogs() {
	int numbrushes, numsides, count;
	const size_t sideSize = Mod_Wide() ? 12 : 8;
	const uint8_t *brushes = Mod_LumpRecords( LUMP_BRUSHES, 12, "Mod_LoadBrushes", &numbrushes );
	const uint8_t *sides = Mod_LumpRecords( LUMP_BRUSHSIDES, sideSize, "Mod_LoadBrushsides", &numsides );
	const uint8_t *in = Mod_LumpRecords( LUMP_FOGS, 72, "Mod_LoadFogs", &count );
	if( count > MAX_FOG_VOLUMES )
		Com_Error( ERR_DROP, "Mod_LoadFogs: too many fogs (%i) in %s", count, loadmodel->name );
	fog_t *out = Mod_Array<fog_t>( count );
	for( int i = 0; i < count; i++, in += 72 ) {
		char name[64];
		memcpy( name, in, 63 );
		name[63] = 0;
		fog_t *fog = &out[i];
		memset( fog, 0, sizeof( *fog ) );
		fog->shader = R_RegisterShader( name );
		const int brushnum = Mod_Int( in + 64 ), visibleside = Mod_Int( in + 68 );
		// A fog without a brush keeps its shader but has zero bounds and no visible plane;
		// Mod_Finish supplies the plane.
		if( brushnum == -1 )
			continue;
		if( brushnum < 0 || brushnum >= numbrushes )
			Com_Error( ERR_DROP, "Mod_LoadFogs: bad brush number in fog %i of %s", i, loadmodel->name );
		const uint8_t *brush = brushes + 12 * (size_t)brushnum;
		const int firstside = Mod_Int( brush ), numbrushsides = Mod_Int( brush + 4 );
		if( numbrushsides < 6 ) {
			fog->shader = nullptr;
			Com_DPrintf( S_COLOR_YELLOW "WARNING: missing fog brush sides\n" );
			continue;
		}
		if( firstside == -1 ) {
			fog->shader = nullptr;
			Com_DPrintf( S_COLOR_YELLOW "WARNING: bad fog brush side\n" );
			continue;
		}
		// visibleside counts from the brush's first side and may be -1 for none. The range test
		// covers the whole brush, so sidePlane need only check the plane number.
		if( firstside < 0 || (int64_t)firstside + numbrushsides > numsides ||
			visibleside < -1 || visibleside >= numbrushsides )
			Com_Error( ERR_DROP, "Mod_LoadFogs: bad brush sides in fog %i of %s", i, loadmodel->name );
		auto sidePlane = [&]( int side ) {
			const int planenum = Mod_Int( sides + sideSize * (size_t)( firstside + side ) );
			if( planenum < 0 || planenum >= loadbmodel->numplanes )
				Com_Error( ERR_DROP, "Mod_LoadFogs: bad plane in fog %i of %s", i, loadmodel->name );
			return &loadbmodel->planes[planenum];
		};
		if( visibleside != -1 )
			fog->visibleplane = sidePlane( visibleside );
		for( int k = 0; k < 3; k++ ) {
			// The sides come in pairs, the negative one first. A side with normal (-1, 0, 0) and
			// distance 64 lies at x = -64, hence the minus sign for mins.
			fog->mins[k] = -sidePlane( 2 * k )->dist;
			fog->maxs[k] = sidePlane( 2 * k + 1 )->dist;
		}
	}
	loadbmodel->fogs = out;
	loadbmodel->numfogs = count;
}

int Mod_AddUpdatePatchGroup( const rdface_t *face ) {
	// A patch without a size gets no group, and Mod_CreatePatchMesh then makes no mesh for it.
	if( !face->patch_cp[0] || !face->patch_cp[1] )
		return -1;
	const float maxdev = R_Bound( 3.0f, r_subdivisions->value, 16.0f );
	int flat[2];
	// Works on the control points themselves, four floats apart, and returns for each direction
	// the halvings needed to stay within maxdev.
	Patch_GetFlatness( maxdev, loadmodel_xyz_array[face->firstvert], 4, face->patch_cp, flat );
	// Beyond 12 halvings no grid fits the vertex limit; the bound keeps the step shifts defined.
	for( int &f : flat )
		f = R_Bound( 0, f, 12 );
	const float key[6] = { face->mins[0], face->mins[1], face->mins[2], face->maxs[0], face->maxs[1], face->maxs[2] };
	for( size_t g = 0; g < loadmodel_patchgroups.size(); g++ ) {
		patchgroup_t &group = loadmodel_patchgroups[g];
		// The comparison is by bytes, so the floats must be identical; 0.0 and -0.0 count as
		// different.
		if( !memcmp( group.key, key, sizeof( key ) ) ) {
			// The group takes the finer value in each direction, so its members are subdivided
			// alike. This can still change patches added earlier, which is why no patch mesh may
			// be built until the groups are complete.
			group.flatness[0] = std::max( group.flatness[0], flat[0] );
			group.flatness[1] = std::max( group.flatness[1], flat[1] );
			return (int)g;
		}
	}
	patchgroup_t group;
	memcpy( group.key, key, sizeof( key ) );
	group.flatness[0] = flat[0];
	group.flatness[1] = flat[1];
	loadmodel_patchgroups.push_back( group );
	return (int)loadmodel_patchgroups.size() - 1;
}

// Walks all patches before any mesh is made, so that each group has reached its final flatness.
void Mod_LoadPatchGroups() {
	loadmodel_patchgroups.clear();
	loadmodel_patchgrouprefs.assign( loadmodel_faces.size(), -1 );
	int patches = 0;
	for( size_t i = 0; i < loadmodel_faces.size(); i++ ) {
		if( loadmodel_faces[i].facetype != FACETYPE_PATCH )
			continue;
		loadmodel_patchgrouprefs[i] = Mod_AddUpdatePatchGroup( &loadmodel_faces[i] );
		patches++;
	}
	if( patches )
		Com_DPrintf( "Mod_LoadPatchGroups: count (%i), groups(%i)\n", patches, (int)loadmodel_patchgroups.size() );
}

// Counts sets up to the first empty slot. Styles 0, 255, 3, 255 give 1, and the set in slot 2 is
// not used.
int Mod_NumLightmapSets( const rdface_t *face ) {
	int n = 0;
	while( n < MAX_LIGHTMAPS && face->lightmapStyles[n] != 255 && face->lm_texnum[n] >= 0 )
		n++;
	return n;
}

int Mod_NumColourSets( const rdface_t *face ) {
	int n = 0;
	while( n < MAX_LIGHTMAPS && face->vertexStyles[n] != 255 )
		n++;
	return n;
}

// Tangents cost another vec4_t per vertex. Apart from the flag tested first, they are made only
// when deluxe mapping is on and the face has a lightmap or a material shader.
bool Mod_FaceNeedsTangents( const rdface_t *face, const shader_t *shader ) {
	if( shader->flags & 0x4000 )
		return true;
	return mapConfig.deluxeMappingEnabled &&
		( ( face->lm_texnum[0] >= 0 && face->lightmapStyles[0] != 255 ) || ( shader->flags & SHADER_MATERIAL ) );
}

// One allocation: header, then the arrays the counts need.
mesh_t *Mod_AllocMesh( int numVerts, int numElems, int lmSets, int colourSets, bool svecs, bool plane ) {
	// The sum must match the pieces handed out below. With one lightmap set and one colour set a
	// vertex takes 32 + 8 + 8 + 4 = 52 bytes, and 68 with tangents.
	size_t size = sizeof( mesh_t ) + numVerts * ( 2 * sizeof( vec4_t ) + sizeof( vec2_t ) );
	size += numVerts * ( lmSets * sizeof( vec2_t ) + colourSets * sizeof( byte_vec4_t ) );
	size += numElems * sizeof( elem_t );
	if( svecs )
		size += numVerts * sizeof( vec4_t );
	if( plane )
		size += sizeof( plane_t );
	uint8_t *buf = static_cast<uint8_t *>( Mod_Malloc( loadmodel, size ) );
	mesh_t *mesh = reinterpret_cast<mesh_t *>( buf );
	buf += sizeof( mesh_t );
	// Hands out the next piece of the block and moves on, so the order of the calls fixes the
	// layout. Nothing but the optional plane may follow the elems.
	auto take = [&]( size_t bytes ) { uint8_t *p = buf; buf += bytes; return p; };
	mesh->numVerts = (uint16_t)numVerts;
	mesh->numElems = (uint16_t)numElems;
	mesh->xyzArray = reinterpret_cast<vec4_t *>( take( numVerts * sizeof( vec4_t ) ) );
	mesh->normalsArray = reinterpret_cast<vec4_t *>( take( numVerts * sizeof( vec4_t ) ) );
	mesh->sVectorsArray = svecs ? reinterpret_cast<vec4_t *>( take( numVerts * sizeof( vec4_t ) ) ) : nullptr;
	mesh->stArray = reinterpret_cast<vec2_t *>( take( numVerts * sizeof( vec2_t ) ) );
	for( int i = 0; i < lmSets; i++ )
		mesh->lmstArray[i] = reinterpret_cast<vec2_t *>( take( numVerts * sizeof( vec2_t ) ) );
	for( int i = 0; i < colourSets; i++ )
		mesh->colorsArray[i] = reinterpret_cast<byte_vec4_t *>( take( numVerts * sizeof( byte_vec4_t ) ) );
	mesh->elems = reinterpret_cast<elem_t *>( take( numElems * sizeof( elem_t ) ) );
	return mesh;
}

// Needs positions, normals, texture coordinates and elems already filled, and a mesh allocated
// with svecs.
static void Mod_BuildTangents( mesh_t *mesh ) {
	R_BuildTangentVectors( mesh->numVerts, mesh->xyzArray, mesh->normalsArray, mesh->stArray, mesh->numElems / 3,
		mesh->elems, mesh->sVectorsArray );
}

// Copies the face's vertices and indices, so the mesh outlives the staging arrays. Indices already
// count from the face's first vertex and need no change. An empty face returns null and its
// surface stays without a mesh.
mesh_t *Mod_CreatePlanarMesh( const rdface_t *face, const shader_t *shader, surface_t *surf ) {
	const int nv = face->numverts, ne = face->numelems;
	if( !nv || !ne )
		return nullptr;
	const int lmSets = Mod_NumLightmapSets( face ), colourSets = Mod_NumColourSets( face );
	const bool svecs = Mod_FaceNeedsTangents( face, shader );
	const bool planar = face->facetype == FACETYPE_PLANAR;
	mesh_t *mesh = Mod_AllocMesh( nv, ne, lmSets, colourSets, svecs, planar );
	const int fv = face->firstvert;
	memcpy( mesh->xyzArray, loadmodel_xyz_array + fv, nv * sizeof( vec4_t ) );
	memcpy( mesh->normalsArray, loadmodel_normals_array + fv, nv * sizeof( vec4_t ) );
	memcpy( mesh->stArray, loadmodel_st_array + fv, nv * sizeof( vec2_t ) );
	for( int i = 0; i < lmSets; i++ )
		memcpy( mesh->lmstArray[i], loadmodel_lmst_array[i] + fv, nv * sizeof( vec2_t ) );
	for( int i = 0; i < colourSets; i++ )
		memcpy( mesh->colorsArray[i], loadmodel_colors_array[i] + fv, nv * sizeof( byte_vec4_t ) );
	memcpy( mesh->elems, loadmodel_surfelems + face->firstelem, ne * sizeof( elem_t ) );
	if( svecs )
		Mod_BuildTangents( mesh );
	if( planar ) {
		// The plane sits right behind the elems, in the room that Mod_AllocMesh adds for planar
		// faces. It is part of the mesh's block and must not be freed by itself.
		plane_t *plane = reinterpret_cast<plane_t *>( mesh->elems + ne );
		VectorCopy( face->normal, plane->normal );
		// The file gives only the normal, so the distance is taken from the first vertex: normal
		// (0, 0, 1) and a vertex at z = 64 give 64.
		plane->dist = DotProduct( plane->normal, mesh->xyzArray[0] );
		plane->type = PLANE_NONAXIAL;
		plane->signbits = (int16_t)SignbitsForPlane( plane );
		for( int j = 0; j < 3; j++ )
			if( plane->normal[j] == 1.0f )
				plane->type = (int16_t)j;
		surf->plane = plane;
	}
	return mesh;
}

// Evaluates the control points into a regular grid and joins it with triangles. The group's steps
// are used, not the patch's own. Null is returned for a patch without a group or one whose grid
// exceeds MAX_DRAWABLE_VERTS.
mesh_t *Mod_CreatePatchMesh( int facenum, const rdface_t *face, const shader_t *shader ) {
	const int group = loadmodel_patchgrouprefs[facenum];
	if( group < 0 )
		return nullptr;
	const int w = face->patch_cp[0], h = face->patch_cp[1];
	if( w * h > MAX_DRAWABLE_VERTS )
		return nullptr;
	const int steps[2] = { 1 << loadmodel_patchgroups[group].flatness[0], 1 << loadmodel_patchgroups[group].flatness[1] };
	// Each 3x3 piece gives its step count in cells, plus one closing vertex. A 5x3 patch with
	// flatness 2 and 1 has steps 4 and 2, so the grid is 9x3, with 27 vertices and 8 * 2 * 6 = 96
	// elems.
	const int size[2] = { ( w >> 1 ) * steps[0] + 1, ( h >> 1 ) * steps[1] + 1 };
	const int nv = size[0] * size[1], ne = ( size[0] - 1 ) * ( size[1] - 1 ) * 6;
	if( nv > MAX_DRAWABLE_VERTS )
		return nullptr;
	const int lmSets = Mod_NumLightmapSets( face ), colourSets = Mod_NumColourSets( face );
	const bool svecs = Mod_FaceNeedsTangents( face, shader );
	mesh_t *mesh = Mod_AllocMesh( nv, ne, lmSets, colourSets, svecs, false );
	const int fv = face->firstvert;
	const int ncp = w * h;

	Patch_Evaluate( loadmodel_xyz_array[fv], face->patch_cp, steps, mesh->xyzArray[0], 4 );
	Patch_Evaluate( loadmodel_normals_array[fv], face->patch_cp, steps, mesh->normalsArray[0], 4 );
	Patch_Evaluate( loadmodel_st_array[fv], face->patch_cp, steps, mesh->stArray[0], 2 );
	// Interpolated normals are no longer of unit length, and the w values are put back to 1 for
	// points and 0 for directions.
	for( int i = 0; i < nv; i++ ) {
		VectorNormalize( mesh->normalsArray[i] );
		mesh->xyzArray[i][3] = 1;
		mesh->normalsArray[i][3] = 0;
	}
	for( int s = 0; s < lmSets; s++ )
		Patch_Evaluate( loadmodel_lmst_array[s][fv], face->patch_cp, steps, mesh->lmstArray[s][0], 2 );
	// Colours pass through floats, so that rounding to bytes happens once, after the evaluation.
	// Both buffers are reused for each colour set.
	std::vector<float> in( (size_t)ncp * 4 ), out( (size_t)nv * 4 );
	for( int s = 0; s < colourSets; s++ ) {
		for( int i = 0; i < ncp; i++ )
			for( int c = 0; c < 4; c++ )
				in[i * 4 + c] = loadmodel_colors_array[s][fv + i][c] / 255.0f;
		Patch_Evaluate( in.data(), face->patch_cp, steps, out.data(), 4 );
		for( int i = 0; i < nv; i++ ) {
			const float *c = &out[i * 4];
			// If the brightest channel exceeds 1, all three are divided by it, which keeps the
			// hue: (1.2, 0.6, 0.3) ends near (255, 127, 63). Clamping alone would shift the
			// colour.
			const float m = std::max( c[0], std::max( c[1], c[2] ) );
			for( int k = 0; k < 3; k++ )
				mesh->colorsArray[s][i][k] = (uint8_t)R_Bound( 0.0f, m > 1 ? c[k] * 255 / m : c[k] * 255, 255.0f );
			mesh->colorsArray[s][i][3] = (uint8_t)( 255 * R_Bound( 0.0f, c[3], 1.0f ) );
		}
	}
	elem_t *e = mesh->elems;
	for( int y = 0; y < size[1] - 1; y++ )
		for( int x = 0; x < size[0] - 1; x++ ) {
			// Two triangles per cell, wound the same way. In a grid 9 wide the first cell gives 0,
			// 9, 1 and 1, 9, 10.
			const elem_t v = (elem_t)( y * size[0] + x );
			*e++ = v; *e++ = v + size[0]; *e++ = v + 1;
			*e++ = v + 1; *e++ = v + size[0]; *e++ = v + size[0] + 1;
		}
	// Has to follow the loop above, since tangents are derived from the triangles.
	if( svecs )
		Mod_BuildTangents( mesh );
	return mesh;
}

// Turns the file's lightmap numbers into texture numbers. One beyond the loaded range is reported
// and treated as no lightmap, so the map still loads. Vertex styles are kept in either case.
void Mod_FaceStyles( const rdface_t *face, int *lightmaps, int *lmStyles, int *vtStyles ) {
	for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
		const int num = face->lm_texnum[j];
		bool none = num < 0 || face->facetype == FACETYPE_FLARE;
		if( !none && num >= loadmodel_numlightmaps ) {
			Com_DPrintf( S_COLOR_RED "WARNING: bad lightmap number: %i\n", num );
			none = true;
		}
		lightmaps[j] = none ? -1 : loadmodel_lightmapRects[num].texNum;
		lmStyles[j] = none ? 255 : face->lightmapStyles[j];
		vtStyles[j] = face->vertexStyles[j];
	}
}

void Mod_LoadFaceCommon( int facenum, const rdface_t *face, surface_t *surf ) {
	int lightmaps[4], lmStyles[4], vtStyles[4];
	surf->facetype = face->facetype;
	Mod_FaceStyles( face, lightmaps, lmStyles, vtStyles );
	// Registers the combination early and drops the result. The index a surface keeps is set by
	// Mod_ApplySuperStylesToFace, after the styles are sorted.
	R_AddSuperLightStyle( loadmodel, lightmaps, lmStyles, vtStyles, nullptr );

	if( face->shadernum < 0 || face->shadernum >= loadmodel_numshaderrefs )
		Com_Error( ERR_DROP, "MOD_LoadBmodel: bad shader number" );
	// type is what this face needs, skip the opposite kind. A face whose first lightmap slot is
	// empty uses vertex lighting.
	int type, skip;
	if( face->facetype == FACETYPE_FLARE ) {
		type = SHADERTYPE_CORONA;
		skip = -1;
	} else if( lightmaps[0] < 0 || lmStyles[0] == 255 ) {
		type = SHADERTYPE_VERTEXLIT;
		skip = SHADERTYPE_WORLD;
	} else {
		type = SHADERTYPE_WORLD;
		skip = SHADERTYPE_VERTEXLIT;
	}
	shaderref_t *ref = &loadmodel_shaderrefs[face->shadernum];
	// The first face to use an entry loads the shader and caches it. Later faces share it unless
	// it is of the opposite type; then they load their own variant and leave the cached one alone.
	if( !ref->shader ) {
		ref->shader = R_LoadShader( ref->name, type, false, 0, skip, nullptr );
		surf->shader = ref->shader;
	} else if( ref->shader->type == skip ) {
		surf->shader = R_LoadShader( ref->name, type, false, 0, skip, nullptr );
	} else {
		surf->shader = ref->shader;
	}
	if( !surf->shader )
		surf->shader = R_LoadShader( "***r_notexture***", type, true, 0, -1, nullptr );
	surf->flags = ref->flags;

	// A fog number out of range just means no fog. So does a fog whose shader was cleared by
	// Mod_LoadFogs or has no fog_dist.
	if( face->fognum >= 0 && face->fognum < loadbmodel->numfogs ) {
		fog_t *fog = &loadbmodel->fogs[face->fognum];
		if( fog->shader && fog->shader->fog_dist )
			surf->fog = fog;
	}

	switch( face->facetype ) {
	case FACETYPE_PLANAR:
	case FACETYPE_TRISURF:
		surf->mesh = Mod_CreatePlanarMesh( face, surf->shader, surf );
		break;
	case FACETYPE_PATCH:
		surf->mesh = Mod_CreatePatchMesh( facenum, face, surf->shader );
		break;
	case FACETYPE_FLARE:
		// A flare has no mesh, and its bounds fields carry other data: mins is its position, maxs
		// three values clamped to 0..1.
		VectorCopy( face->origin, surf->mins );
		for( int j = 0; j < 3; j++ )
			surf->maxs[j] = R_Bound( 0.0f, face->mins[j], 1.0f );
		break;
	default:
		break;
	}
}

// Surface i is built from loadmodel_faces[i], and Mod_Finish relies on that match. Leafs keep
// pointers into this array, so it must be complete before Mod_LoadLeafs.
void Mod_LoadFaces() {
	const int count = (int)loadmodel_faces.size();
	loadbmodel->surfaces = Mod_Array<surface_t>( count );
	// Cleared because the mesh, fog and plane are set only for faces that have them.
	memset( loadbmodel->surfaces, 0, sizeof( surface_t ) * ( count ? count : 1 ) );
	loadbmodel->numsurfaces = count;
	for( int i = 0; i < count; i++ )
		Mod_LoadFaceCommon( i, &loadmodel_faces[i], &loadbmodel->surfaces[i] );
}

void Mod_LoadLeafs() {
	int numleaffaces, count;
	const uint8_t *leaffaces = Mod_LumpRecords( LUMP_LEAFFACES, 4, "Mod_LoadMarksurfaces", &numleaffaces );
	const uint8_t *in = Mod_LumpRecords( LUMP_LEAFS, 48, "Mod_LoadLeafs", &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "Mod_LoadLeafs: no leafs in %s", loadmodel->name );
	bspleaf_t *out = Mod_Array<bspleaf_t>( count );
	memset( out, 0, sizeof( bspleaf_t ) * count );
	loadbmodel->numareas = 0;
	for( int i = 0; i < count; i++, in += 48 ) {
		bspleaf_t *leaf = &out[i];
		leaf->cluster = Mod_Int( in );
		leaf->area = Mod_Int( in + 4 );
		if( leaf->cluster < -1 || leaf->area < -1 )
			Com_Error( ERR_DROP, "Mod_LoadLeafs: bad cluster or area in leaf %i of %s", i, loadmodel->name );
		bool inverted = false, point = true;
		for( int j = 0; j < 3; j++ ) {
			leaf->mins[j] = (float)Mod_Int( in + 8 + 4 * j );
			leaf->maxs[j] = (float)Mod_Int( in + 20 + 4 * j );
			inverted |= leaf->mins[j] > leaf->maxs[j];
			point &= leaf->mins[j] == leaf->maxs[j];
		}
		// Inverted or single-point bounds take the leaf out of its cluster instead of stopping the
		// load. Leaf 0 is exempt from this.
		if( i && ( inverted || point ) && leaf->cluster >= 0 ) {
			Com_DPrintf( S_COLOR_YELLOW "WARNING: bad leaf bounds\n" );
			leaf->cluster = -1;
		}
		// Areas are numbered from 0, so a highest area of 3 gives 4. A leaf with area -1 adds
		// nothing.
		loadbmodel->numareas = std::max( loadbmodel->numareas, leaf->area + 1 );
		const int first = Mod_Int( in + 32 ), num = Mod_Int( in + 36 );
		// A leaf without faces keeps both lists null from the memset, so readers must test the
		// pointer before walking it.
		if( num <= 0 )
			continue;
		if( first < 0 || (int64_t)first + num > numleaffaces )
			Com_Error( ERR_DROP, "MOD_LoadBmodel: bad marksurfaces in leaf %i", i );
		// The extra entry holds the terminating null, and it is how a walk finds the end, as no
		// count is stored. Both lists start out with the same surfaces.
		leaf->visSurfaces = Mod_Array<surface_t *>( num + 1 );
		leaf->fragmentSurfaces = Mod_Array<surface_t *>( num + 1 );
		for( int k = 0; k < num; k++ ) {
			const int face = Mod_Int( leaffaces + 4 * (size_t)( first + k ) );
			if( face < 0 || face >= loadbmodel->numsurfaces )
				Com_Error( ERR_DROP, "MOD_LoadBmodel: bad marksurfaces in leaf %i", i );
			leaf->visSurfaces[k] = leaf->fragmentSurfaces[k] = &loadbmodel->surfaces[face];
		}
		leaf->visSurfaces[num] = leaf->fragmentSurfaces[num] = nullptr;
	}
	loadbmodel->leafs = out;
	loadbmodel->numleafs = count;
}

// Needs planes and leafs in place, since nodes point into both arrays.
void Mod_LoadNodes() {
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_NODES, 36, "Mod_LoadNodes", &count );
	if( count < 1 )
		Com_Error( ERR_DROP, "Mod_LoadNodes: no nodes in %s", loadmodel->name );
	bspnode_t *out = Mod_Array<bspnode_t>( count );
	memset( out, 0, sizeof( bspnode_t ) * count );
	// A node named by two parents would make the tree a graph whose walks grow exponentially.
	std::vector<bool> named( (size_t)count, false );
	for( int i = 0; i < count; i++, in += 36 ) {
		bspnode_t *node = &out[i];
		const int planenum = Mod_Int( in );
		if( planenum < 0 || planenum >= loadbmodel->numplanes )
			Com_Error( ERR_DROP, "Mod_LoadNodes: bad plane in node %i of %s", i, loadmodel->name );
		node->plane = &loadbmodel->planes[planenum];
		for( int c = 0; c < 2; c++ ) {
			const int child = Mod_Int( in + 4 + 4 * c );
			// Children point forward, so the tree has no cycles and every walk ends.
			if( child >= 0 ) {
				if( child <= i || child >= count || named[child] )
					Com_Error( ERR_DROP, "Mod_LoadNodes: bad child in node %i of %s", i, loadmodel->name );
				named[child] = true;
				node->children[c] = &out[child];
			} else {
				// Negative children encode leafs: -1 is leaf 0 and -5 is leaf 4. The 64-bit type
				// lets the lowest int be negated without overflow.
				const int64_t leaf = -1 - (int64_t)child;
				if( leaf >= loadbmodel->numleafs )
					Com_Error( ERR_DROP, "Mod_LoadNodes: bad leaf in node %i of %s", i, loadmodel->name );
				// A leaf is stored behind a node pointer, so a walk must tell the two apart before
				// it reads fields that only nodes have.
				node->children[c] = reinterpret_cast<bspnode_t *>( &loadbmodel->leafs[leaf] );
			}
		}
		bool bad = false, point = true;
		for( int j = 0; j < 3; j++ ) {
			node->mins[j] = (float)Mod_Int( in + 12 + 4 * j );
			node->maxs[j] = (float)Mod_Int( in + 24 + 4 * j );
			bad |= node->mins[j] > node->maxs[j];
			point &= node->mins[j] == node->maxs[j];
		}
		// Bad bounds are reported but kept as read.
		if( bad || point ) {
			Com_DPrintf( S_COLOR_YELLOW "WARNING: bad node %i bounds:\n", i );
			Com_DPrintf( S_COLOR_YELLOW "mins: %i %i %i\n", (int)node->mins[0], (int)node->mins[1], (int)node->mins[2] );
			Com_DPrintf( S_COLOR_YELLOW "maxs: %i %i %i\n", (int)node->maxs[0], (int)node->maxs[1], (int)node->maxs[2] );
		}
	}
	loadbmodel->nodes = out;
	loadbmodel->numnodes = count;
}

// Gives readers one table of pointers to grid elements for both layouts. Narrow maps have one
// element per entry in the same order; wide maps look elements up by index, so several entries can
// share one.
void Mod_LoadLightArray() {
	const int numgrid = loadbmodel->numlightgridelems;
	if( !Mod_Wide() ) {
		loadbmodel->lightarray = Mod_Array<lightgridelem_t *>( numgrid );
		for( int i = 0; i < numgrid; i++ )
			loadbmodel->lightarray[i] = &loadbmodel->lightgrid[i];
		loadbmodel->numlightarrayelems = numgrid;
		return;
	}
	int count;
	const uint8_t *in = Mod_LumpRecords( LUMP_LIGHTARRAY, 2, "Mod_LoadLightArray", &count );
	loadbmodel->lightarray = Mod_Array<lightgridelem_t *>( count );
	for( int i = 0; i < count; i++ ) {
		// The index is two bytes, low byte first: 0x34, 0x12 is 0x1234 = 4660.
		const int index = in[2 * i] | ( in[2 * i + 1] << 8 );
		if( index >= numgrid )
			Com_Error( ERR_DROP, "Mod_LoadLightArray_RBSP: funny grid index(%i):%i in %s", i, index, loadmodel->name );
		loadbmodel->lightarray[i] = &loadbmodel->lightgrid[index];
	}
	loadbmodel->numlightarrayelems = count;
}

// The final light style combination of each face, with its lightmap coordinates moved into the
// packed textures: done once per face.
void Mod_ApplySuperStylesToFace( const rdface_t *face, surface_t *surf ) {
	int lightmaps[4], lmStyles[4], vtStyles[4];
	lightmaprect_t *rects[4];
	for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
		const int num = face->lm_texnum[j];
		// Applies the same tests as Mod_FaceStyles, plus the empty style. A bad number passes
		// without a message, as it was reported there.
		const bool none = num < 0 || surf->facetype == FACETYPE_FLARE || num >= loadmodel_numlightmaps ||
			face->lightmapStyles[j] == 255;
		vtStyles[j] = face->vertexStyles[j];
		if( none ) {
			lightmaps[j] = -1;
			lmStyles[j] = 255;
			rects[j] = nullptr;
			continue;
		}
		const lightmaprect_t *rect = &loadmodel_lightmapRects[num];
		lightmaps[j] = rect->texNum;
		lmStyles[j] = face->lightmapStyles[j];
		rects[j] = &loadmodel_lightmapRects[num];
		// Coordinates are rewritten in place, so a second call for the same face would move them
		// twice. Sets that the mesh did not allocate are skipped.
		if( mapConfig.lightmapsPacking && surf->mesh && surf->mesh->lmstArray[j] ) {
			vec2_t *st = surf->mesh->lmstArray[j];
			for( int v = 0; v < surf->mesh->numVerts; v++ ) {
				// Row 0 scales and shifts s, row 1 does so for t. With scale 0.5 and shift 0.5, a
				// value of 0.2 becomes 0.6.
				st[v][0] = (float)( (double)st[v][0] * rect->texMatrix[0][0] + rect->texMatrix[0][1] );
				st[v][1] = (float)( (double)st[v][1] * rect->texMatrix[1][0] + rect->texMatrix[1][1] );
			}
		}
	}
	surf->superLightStyle = R_AddSuperLightStyle( loadmodel, lightmaps, lmStyles, vtStyles, rects );
}

void Mod_Finish() {
	brushmodel_t *b = loadbmodel;
	b->format = mod_bspFormat;
	VectorCopy( mod_gridSize, b->gridSize );
	// One component below 1 replaces all three, which also keeps zero and negative sizes out of
	// the divisions below.
	if( b->gridSize[0] < 1 || b->gridSize[1] < 1 || b->gridSize[2] < 1 )
		VectorSet( b->gridSize, 64, 64, 128 );
	const bspsubmodel_t *world = &b->submodels[0];
	for( int j = 0; j < 3; j++ ) {
		const float lo = world->mins[j] + 1, hi = world->maxs[j] - 1;
		// Grid lines lie on multiples of the cell size within the world. For -100..200 and size 64
		// the first line is at -64 and the last at 192, four cells apart, which gives 5 points.
		b->gridMins[j] = b->gridSize[j] * ceilf( lo / b->gridSize[j] );
		const float top = b->gridSize[j] * floorf( hi / b->gridSize[j] );
		const float cells = ( top - b->gridMins[j] ) / b->gridSize[j];
		// The limit is applied before the cast, since a float too large for int has no defined
		// result. A world smaller than a cell still gets one point.
		b->gridBounds[j] = ( cells > 0 ? (int)std::min( cells, 1e6f ) : 0 ) + 1;
	}
	// The number of points in one horizontal layer, that is, the step between layers.
	b->gridBounds[3] = b->gridBounds[0] * b->gridBounds[1];

	VectorCopy( mod_ambient, mapConfig.ambient );
	for( int i = 0; i < 3; i++ )
		mapConfig.outlineColor[i] = (uint8_t)R_Bound( 0.0f, mod_outline[i] * 255, 255.0f );
	mapConfig.outlineColor[3] = 255;

	// Must come before the loop that stores superLightStyle in the surfaces.
	R_SortSuperLightStyles( loadmodel );

	for( int i = 0; i < b->numfogs; i++ ) {
		fog_t *fog = &b->fogs[i];
		// A fog that is usable but has no visible side gets a horizontal plane one unit above the
		// top of the world's stored bounds.
		if( !fog->shader || fog->visibleplane )
			continue;
		plane_t *plane = Mod_Array<plane_t>( 1 );
		VectorSet( plane->normal, 0, 0, 1 );
		plane->type = PLANE_Z;
		plane->signbits = 0;
		plane->dist = world->maxs[2] + 1;
		fog->visibleplane = plane;
	}

	// A map with exactly one usable fog may have it everywhere. The loop drops the candidate at
	// the first visible mesh outside it, leaving aside sky and shaders that have a fog distance
	// themselves.
	fog_t *candidate = b->numfogs == 1 && b->fogs[0].shader ? &b->fogs[0] : nullptr;
	for( int i = 0; i < b->numsurfaces; i++ ) {
		surface_t *surf = &b->surfaces[i];
		// Surfaces that cannot be seen neither rule out the global fog nor get a final light
		// style.
		if( !R_SurfPotentiallyVisible( surf ) )
			continue;
		if( candidate && surf->mesh && surf->fog != candidate && !( surf->shader->flags & SHADER_SKY ) &&
			!surf->shader->fog_dist )
			candidate = nullptr;
		Mod_ApplySuperStylesToFace( &loadmodel_faces[i], surf );
	}
	if( candidate ) {
		b->globalfog = candidate;
		Com_DPrintf( "Global fog detected: %s\n", candidate->shader->name );
	}
}

// Releases the loading arrays (from the model's pool) and the loader's own lists.
void Mod_FreeLoadingState() {
	void *arrays[] = { loadmodel_xyz_array, loadmodel_normals_array, loadmodel_st_array, loadmodel_surfelems,
		loadmodel_lightmapRects, loadmodel_shaderrefs };
	for( void *p : arrays )
		if( p )
			Mem_Free( p );
	// If slots 0 and 1 are equal, the slots share one pair of arrays, and freeing each would
	// release the same block several times. Before any vertex is loaded both are null, which ends
	// here too.
	const bool shared = loadmodel_lmst_array[1] == loadmodel_lmst_array[0];
	for( int s = 0; s < ( shared ? 1 : MAX_LIGHTMAPS ); s++ ) {
		if( loadmodel_lmst_array[s] )
			Mem_Free( loadmodel_lmst_array[s] );
		if( loadmodel_colors_array[s] )
			Mem_Free( loadmodel_colors_array[s] );
	}
	// Pointers and counts are reset so that the next load starts empty, and so that one which
	// stops early does not free these blocks again.
	loadmodel_xyz_array = loadmodel_normals_array = nullptr;
	loadmodel_st_array = nullptr;
	for( int s = 0; s < MAX_LIGHTMAPS; s++ ) {
		loadmodel_lmst_array[s] = nullptr;
		loadmodel_colors_array[s] = nullptr;
	}
	loadmodel_surfelems = nullptr;
	loadmodel_lightmapRects = nullptr;
	loadmodel_shaderrefs = nullptr;
	loadmodel_numverts = loadmodel_numsurfelems = loadmodel_numlightmaps = loadmodel_numshaderrefs = 0;
	loadmodel_faces.clear();
	loadmodel_faces.shrink_to_fit();
	loadmodel_patchgroups.clear();
	loadmodel_patchgrouprefs.clear();
}

// Ties the cleanup to scope, so the staging arrays go whichever return path is taken.
struct LoaderStateGuard {
	~LoaderStateGuard() { Mod_FreeLoadingState(); }
};

} // namespace

void Mod_LoadQ3BrushModel( void *model, void *parent, void *buffer, const bspformat_t *format ) {
	loadmodel = static_cast<model_t *>( model );
	loadmodel->type = MODTYPE_BRUSH;
	loadmodel->registrationSequence = r_front.registrationSequence;
	// Brush models loaded here have to come before r_worldmodel is set.
	if( r_worldmodel )
		Com_Error( ERR_DROP, "Loaded a brush model after the world" );

	// The slot is typed only when the load ends; until then a drop leaves it free.
	loadmodel->type = MODTYPE_FREE;
	LoaderStateGuard guard;
	mod_bspFormat = format;
	mod_base = static_cast<const uint8_t *>( buffer );
	// The whole header must lie in the buffer before the directory is read. The lump ranges are
	// checked later, as each loader asks for its records.
	if( mod_filesize < HEADER_SIZE )
		Com_Error( ERR_DROP, "Mod_LoadQ3BrushModel: %s is too short", loadmodel->name );
	for( int i = 0; i < HEADER_LUMPS; i++ ) {
		// Pairs start at byte 8, so lump 1 has its offset at 16 and its length at 20.
		mod_lumps[i].offset = Mod_Int( mod_base + 8 + 8 * i );
		mod_lumps[i].length = Mod_Int( mod_base + 12 + 8 * i );
	}

	// The order matters: submodels create the record, entities set the light scale for vertex
	// colours, raw faces inform the lighting, planes serve fogs and nodes, and faces must exist
	// before leafs point at them.
	Mod_LoadSubmodels();
	Mod_LoadEntities();
	Mod_LoadVertexes();
	Mod_LoadElems();
	Mod_ReadFaces();
	Mod_LoadLighting();
	Mod_LoadLightgrid();
	Mod_LoadShaderrefs();
	Mod_LoadPlanes();
	Mod_LoadFogs();
	// Runs before the patch groups, which already read control points through each face's first
	// vertex.
	for( int i = 0; i < (int)loadmodel_faces.size(); i++ )
		Mod_CheckFace( i, &loadmodel_faces[i] );
	Mod_LoadPatchGroups();
	Mod_LoadFaces();
	Mod_LoadLeafs();
	Mod_LoadNodes();
	Mod_LoadLightArray();
	// Now that the number of surfaces is known, the face ranges stored by Mod_LoadSubmodels can be
	// checked.
	for( int i = 0; i < loadbmodel->numsubmodels; i++ ) {
		const bspsubmodel_t *sub = &loadbmodel->submodels[i];
		if( sub->firstface < 0 || sub->numfaces < 0 || (int64_t)sub->firstface + sub->numfaces > loadbmodel->numsurfaces )
			Com_Error( ERR_DROP, "Mod_LoadSubmodels: bad face range in model %i of %s", i, loadmodel->name );
	}
	Mod_Finish();
	loadmodel->type = MODTYPE_BRUSH;
}
