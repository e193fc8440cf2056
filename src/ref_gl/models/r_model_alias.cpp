// Loading of "IDP3" vertex-animated models: every count, offset and index of the file is checked
// against the file and the mesh before anything is read through it.
#include "ref_gl/models/r_model_alias.h"

#include <cmath>

namespace {

// Sizes and field offsets of the file's records.
constexpr size_t kHeaderSize = 108;
constexpr size_t kFrameSize = 56;
// The parts read below add up to this size: a 64-byte name, three floats of origin at 64 and nine
// floats of axis at 76, so 76 + 36 = 112.
constexpr size_t kTagSize = 112;
constexpr size_t kMeshHeaderSize = 108;
constexpr size_t kSkinSize = 68;
constexpr size_t kTriangleSize = 12;
constexpr size_t kTexCoordSize = 8;
constexpr size_t kVertexSize = 8;
// Points are 16-bit fixed point with six fractional bits: a stored 96 becomes 1.5 units, and the
// reach of a coordinate is about 512 units either way before the frame's translation.
constexpr float kPointScale = 1.0f / 64.0f;

// The size of a part of a shared block, rounded so that the next part keeps the block's alignment.
size_t BlockPart( size_t bytes ) {
	// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 20 becomes 35, then
	// 32, while 32 stays 32 and 0 stays 0.
	return ( bytes + 15 ) & ~(size_t)15;
}

// Callers go straight on to read the file after this call, so they depend on the drop error not
// returning.
void BadOffsets( const model_t *mod ) {
	Com_Error( ERR_DROP, "model %s has invalid size or offset information", mod->name );
}

// Reads the mesh whose header begins at start; the offsets inside it count from there, not from
// the start of the file. The model's frame count and cleared frame bounds must be set beforehand,
// because the vertices are sized by the first and widen the second.
void LoadMesh( model_t *mod, aliasmodel_t *model, aliasmesh_t *mesh, int index, const uint8_t *file,
	size_t size, uint64_t start ) {
	if( !Mod_FileHolds( size, start, 1, kMeshHeaderSize ) )
		BadOffsets( mod );
	const uint8_t *in = file + start;

	char name[MD3_NAME_LENGTH + 1];
	memcpy( name, in + 4, MD3_NAME_LENGTH );
	// A name may fill its whole field without a terminator, hence the extra byte in the local
	// copy.
	name[MD3_NAME_LENGTH] = 0;
	if( memcmp( in, "IDP3", 4 ) ) {
		char id[5];
		memcpy( id, in, 4 );
		id[4] = 0;
		Com_Error( ERR_DROP, "mesh %s in model %s has wrong id (%s should be %s)", name, mod->name, id, "IDP3" );
	}
	Q_strncpyz( mesh->name, name, sizeof( mesh->name ) );
	// Levels of detail named "head_1" and "head_2" both end up as "head", so one entry of a skin
	// file serves them all.
	Mod_StripLODSuffix( mesh->name );

	const int numskins = Mod_ReadInt( in + 76 );
	const int numverts = Mod_ReadInt( in + 80 );
	const int numtris = Mod_ReadInt( in + 84 );
	if( numskins > MD3_MAX_SKINS )
		Com_Error( ERR_DROP, "mesh %i in model %s has too many skins", index, mod->name );
	if( numskins < 0 )
		Com_Error( ERR_DROP, "mesh %i in model %s has invalid number of skins", index, mod->name );
	if( numtris <= 0 )
		Com_Error( ERR_DROP, "mesh %i in model %s has no elements", index, mod->name );
	if( numtris > MD3_MAX_TRIANGLES )
		Com_Error( ERR_DROP, "mesh %i in model %s has too many triangles", index, mod->name );
	if( numverts <= 0 )
		Com_Error( ERR_DROP, "mesh %i in model %s has no vertices", index, mod->name );
	if( numverts > MD3_MAX_VERTS )
		Com_Error( ERR_DROP, "mesh %i in model %s has too many vertices", index, mod->name );

	// Offsets are signed in the file: a negative one reaches before the mesh header.
	const int64_t ofsTris = Mod_ReadInt( in + 88 ), ofsSkins = Mod_ReadInt( in + 92 );
	const int64_t ofsSt = Mod_ReadInt( in + 96 ), ofsVerts = Mod_ReadInt( in + 100 );
	// The frame count has no fixed upper limit, so the product is taken in 64 bits: 1,000,000
	// frames of 4096 vertices is 4,096,000,000, more than an int holds.
	const uint64_t numframeverts = (uint64_t)model->numframes * (uint64_t)numverts;
	// The sign tests must come before the sums: start is unsigned, so adding a negative offset
	// would wrap round to a place before the header that could still lie within the file.
	if( ofsTris < 0 || ofsSkins < 0 || ofsSt < 0 || ofsVerts < 0 ||
		!Mod_FileHolds( size, start + ofsSkins, numskins, kSkinSize ) ||
		!Mod_FileHolds( size, start + ofsTris, numtris, kTriangleSize ) ||
		!Mod_FileHolds( size, start + ofsSt, numverts, kTexCoordSize ) ||
		!Mod_FileHolds( size, start + ofsVerts, numframeverts, kVertexSize ) )
		BadOffsets( mod );

	// skins, elements, texture coordinates and vertices share one block
	const size_t skinsBytes = BlockPart( sizeof( aliasskin_t ) * numskins );
	const size_t elemsBytes = BlockPart( sizeof( elem_t ) * 3 * numtris );
	const size_t stBytes = BlockPart( sizeof( vec2_t ) * numverts );
	// The last part needs no rounding, since nothing follows it in the block.
	const size_t vertsBytes = sizeof( aliasvertex_t ) * numframeverts;
	uint8_t *block = (uint8_t *)Mod_AllocBlock( mod, skinsBytes + elemsBytes + stBytes + vertsBytes );
	mesh->numskins = numskins;
	mesh->skins = (aliasskin_t *)block;
	mesh->numtris = numtris;
	mesh->elems = (elem_t *)( block + skinsBytes );
	mesh->numverts = numverts;
	mesh->stArray = (vec2_t *)( block + skinsBytes + elemsBytes );
	mesh->vertexes = (aliasvertex_t *)( block + skinsBytes + elemsBytes + stBytes );

	const uint8_t *elems = in + ofsTris;
	// Drawing and tangent building index the vertex arrays through these elements with no further
	// test, so a bad index has to be refused here.
	for( int i = 0; i < 3 * numtris; i++ ) {
		const int32_t e = Mod_ReadInt( elems + 4 * i );
		if( e < 0 || e >= numverts )
			Com_Error( ERR_DROP, "mesh %i in model %s has invalid vertex index %i", index, mod->name, e );
		mesh->elems[i] = (elem_t)e;
	}

	const uint8_t *skins = in + ofsSkins;
	for( int i = 0; i < numskins; i++ ) {
		// The field is copied whole and its last byte overwritten, so a name of 64 characters
		// loses its final one. The shader is stored as it comes; later users test it for null.
		memcpy( mesh->skins[i].name, skins + kSkinSize * i, MD3_NAME_LENGTH );
		mesh->skins[i].name[MD3_NAME_LENGTH - 1] = 0;
		mesh->skins[i].shader = R_RegisterSkin( mesh->skins[i].name );
	}

	const uint8_t *st = in + ofsSt;
	for( int i = 0; i < numverts; i++ ) {
		mesh->stArray[i][0] = Mod_ReadFloat( st + kTexCoordSize * i );
		mesh->stArray[i][1] = Mod_ReadFloat( st + kTexCoordSize * i + 4 );
	}

	const uint8_t *verts = in + ofsVerts;
	// File and memory share the same frame-major order, so a single running index converts all
	// frames.
	for( uint64_t i = 0; i < numframeverts; i++ ) {
		const uint8_t *v = verts + kVertexSize * i;
		aliasvertex_t *out = &mesh->vertexes[i];
		// The cast brings back the sign of the 16 bits read: 0xFFC0 is 65472 unsigned but -64 as a
		// point, which is -1 unit.
		for( int k = 0; k < 3; k++ )
			out->point[k] = (int16_t)Mod_ReadUShort( v + 2 * k );
		out->latlong[0] = v[6];
		out->latlong[1] = v[7];
	}

	// These bounds are still in raw point units. Mod_LoadAliasMD3Model scales and moves them once
	// all meshes have added their vertices.
	for( int f = 0; f < model->numframes; f++ ) {
		aliasframe_t *frame = &model->frames[f];
		for( int i = 0; i < numverts; i++ ) {
			const int16_t *p = mesh->vertexes[f * numverts + i].point;
			const vec3_t point = { (float)p[0], (float)p[1], (float)p[2] };
			AddPointToBounds( point, frame->mins, frame->maxs );
		}
	}
}

}  // namespace

// Cuts a final "_0" to "_4" in place: "head_1" becomes "head", while "head_5" is left alone. Names
// of two characters or fewer are kept, so "_1" does not turn into an empty name.
void Mod_StripLODSuffix( char *name ) {
	const size_t len = strlen( name );
	if( len <= 2 )
		return;
	if( name[len - 2] == '_' && name[len - 1] >= '0' && name[len - 1] <= '4' )
		name[len - 2] = 0;
}

void Mod_LoadAliasMD3Model( model_t *mod, const void *buffer, size_t size ) {
	const uint8_t *file = (const uint8_t *)buffer;
	// Every header field read below lies within these bytes, so this one test covers them all.
	if( size < kHeaderSize )
		BadOffsets( mod );

	const int version = Mod_ReadInt( file + 4 );
	if( version != MD3_VERSION )
		Com_Error( ERR_DROP, "%s has wrong version number (%i should be %i)", mod->name, version, MD3_VERSION );

	// The slot stays free until the model is whole, so a refused file leaves nothing to draw.
	mod->type = MODTYPE_FREE;
	ClearBounds( mod->mins, mod->maxs );
	mod->radius = 0;
	mod->registrationSequence = r_front.registrationSequence;
	mod->touch = Mod_TouchAliasModel;
	aliasmodel_t *model = (aliasmodel_t *)Mod_AllocBlock( mod, sizeof( aliasmodel_t ) );
	// Set before the meshes are built, because Mod_AliasBuildMeshesForFrame0 finds the model's
	// data through it.
	mod->extradata = model;

	const int numframes = Mod_ReadInt( file + 76 );
	const int numtags = Mod_ReadInt( file + 80 );
	const int nummeshes = Mod_ReadInt( file + 84 );
	// At least one frame must exist: the drawing code replaces a frame number out of range by 0.
	if( numframes <= 0 )
		Com_Error( ERR_DROP, "model %s has no frames", mod->name );
	if( numtags > MD3_MAX_TAGS )
		Com_Error( ERR_DROP, "model %s has too many tags", mod->name );
	if( numtags < 0 )
		Com_Error( ERR_DROP, "model %s has invalid number of tags", mod->name );
	if( nummeshes < 0 )
		Com_Error( ERR_DROP, "model %s has invalid number of meshes", mod->name );
	if( !nummeshes && !numtags )
		Com_Error( ERR_DROP, "model %s has no meshes and no tags", mod->name );

	const int64_t ofsFrames = Mod_ReadInt( file + 92 );
	const int64_t ofsTags = Mod_ReadInt( file + 96 );
	const int64_t ofsMeshes = Mod_ReadInt( file + 100 );
	const uint64_t numframetags = (uint64_t)numframes * (uint64_t)numtags;
	// each mesh needs at least its header, so the count is bounded by the file before allocating
	if( ofsFrames < 0 || ofsTags < 0 || ofsMeshes < 0 || !Mod_FileHolds( size, ofsFrames, numframes, kFrameSize ) ||
		!Mod_FileHolds( size, ofsTags, numframetags, kTagSize ) ||
		( nummeshes && !Mod_FileHolds( size, ofsMeshes, nummeshes, kMeshHeaderSize ) ) )
		BadOffsets( mod );

	// Frames, tags and meshes share one block in this order; rounding the first two parts keeps
	// the mesh records, which hold pointers, aligned.
	const size_t framesBytes = BlockPart( sizeof( aliasframe_t ) * numframes );
	const size_t tagsBytes = BlockPart( sizeof( aliastag_t ) * numframetags );
	uint8_t *block = (uint8_t *)Mod_AllocBlock( mod, framesBytes + tagsBytes + sizeof( aliasmesh_t ) * nummeshes );
	model->numframes = numframes;
	model->frames = (aliasframe_t *)block;
	model->numtags = numtags;
	model->tags = (aliastag_t *)( block + framesBytes );
	model->nummeshes = nummeshes;
	model->meshes = (aliasmesh_t *)( block + framesBytes + tagsBytes );

	for( int i = 0; i < numframes; i++ ) {
		const uint8_t *in = file + ofsFrames + kFrameSize * i;
		aliasframe_t *frame = &model->frames[i];
		// The scale is the same for all frames and only the translation comes from the file. The
		// 24 bytes before it are skipped, as bounds are rebuilt from the vertices.
		for( int k = 0; k < 3; k++ ) {
			frame->scale[k] = kPointScale;
			frame->translate[k] = Mod_ReadFloat( in + 24 + 4 * k );
		}
		ClearBounds( frame->mins, frame->maxs );
	}

	for( uint64_t i = 0; i < numframetags; i++ ) {
		const uint8_t *in = file + ofsTags + kTagSize * i;
		aliastag_t *tag = &model->tags[i];
		mat3_t axis;
		for( int k = 0; k < 3; k++ )
			tag->origin[k] = Mod_ReadFloat( in + 64 + 4 * k );
		for( int k = 0; k < 9; k++ )
			axis[k] = Mod_ReadFloat( in + 76 + 4 * k );
		// The axes are kept as a unit quaternion so that R_AliasModelLerpTag can blend two frames'
		// rotations.
		Matrix_Quat( axis, tag->quat );
		Quat_Normalize( tag->quat );
		memcpy( tag->name, in, MD3_NAME_LENGTH );
		tag->name[MD3_NAME_LENGTH - 1] = 0;
	}

	// Meshes form a chain: the field at 104 of a header gives the distance to the next one.
	// LoadMesh has already checked the 108 header bytes by the time it is read, and checks the new
	// start on the next round.
	uint64_t start = ofsMeshes;
	for( int i = 0; i < nummeshes; i++ ) {
		LoadMesh( mod, model, &model->meshes[i], i, file, size, start );
		const int64_t next = Mod_ReadInt( file + start + 104 );
		// a mesh that does not move forward would have the next one read over it
		if( next < (int64_t)kMeshHeaderSize && i + 1 < nummeshes )
			BadOffsets( mod );
		start += next;
	}

	Mod_AliasBuildMeshesForFrame0( mod );

	for( int i = 0; i < numframes; i++ ) {
		aliasframe_t *frame = &model->frames[i];
		// a model of tags only keeps cleared frame bounds
		if( frame->mins[0] > frame->maxs[0] )
			continue;
		// Turns raw units into model units: a minimum of -640 with a translation of 5 becomes -640
		// / 64 + 5 = -5.
		for( int k = 0; k < 3; k++ ) {
			frame->mins[k] = frame->mins[k] * frame->scale[k] + frame->translate[k];
			frame->maxs[k] = frame->maxs[k] * frame->scale[k] + frame->translate[k];
		}
		frame->radius = RadiusFromBounds( frame->mins, frame->maxs );
		AddPointToBounds( frame->mins, mod->mins, mod->maxs );
		AddPointToBounds( frame->maxs, mod->mins, mod->maxs );
		// The largest frame radius is what R_AliasModelLOD measures distance by; it stays 0 for a
		// model of tags only.
		mod->radius = std::max( mod->radius, frame->radius );
	}

	// Until this point R_AliasData returns null for the model, so nothing can draw or measure it
	// half loaded.
	mod->type = MODTYPE_ALIAS;
}

// Expands frame 0 of each mesh into float arrays that can be drawn without interpolation. It needs
// the frames' scale and translation and the meshes' points, so it runs after both are loaded.
void Mod_AliasBuildMeshesForFrame0( model_t *mod ) {
	aliasmodel_t *model = (aliasmodel_t *)mod->extradata;
	const aliasframe_t *frame = &model->frames[0];
	const bool glsl = glConfig.ext.GLSL;
	for( int m = 0; m < model->nummeshes; m++ ) {
		aliasmesh_t *mesh = &model->meshes[m];
		const size_t arrayBytes = sizeof( vec4_t ) * mesh->numverts;
		uint8_t *block = (uint8_t *)Mod_AllocBlock( mod, arrayBytes * ( glsl ? 3 : 2 ) );
		mesh->xyzArray = (vec4_t *)block;
		mesh->normalsArray = (vec4_t *)( block + arrayBytes );
		mesh->sVectorsArray = glsl ? (vec4_t *)( block + 2 * arrayBytes ) : nullptr;
		for( int i = 0; i < mesh->numverts; i++ ) {
			const aliasvertex_t *v = &mesh->vertexes[i];
			for( int k = 0; k < 3; k++ )
				mesh->xyzArray[i][k] = v->point[k] * frame->scale[k] + frame->translate[k];
			// A w of 1 marks a position and the 0 below a direction, so translation moves the
			// first and not the second.
			mesh->xyzArray[i][3] = 1;
			R_LatLongToNorm( v->latlong, mesh->normalsArray[i] );
			mesh->normalsArray[i][3] = 0;
		}
		// Tangents are derived from the finished positions and normals, and the static buffer
		// copies all three, so this order matters.
		if( glsl )
			R_BuildTangentVectors( mesh->numverts, mesh->xyzArray, mesh->normalsArray, mesh->stArray,
				mesh->numtris, mesh->elems, mesh->sVectorsArray );
		if( glConfig.ext.vertex_buffer_object )
			Mod_AliasBuildStaticVBOForMesh( mesh );
	}
}

void Mod_AliasBuildStaticVBOForMesh( aliasmesh_t *mesh ) {
	mesh->vbo = Mod_CreateStaticVBO( mesh, mesh->numverts, mesh->xyzArray, mesh->normalsArray, mesh->sVectorsArray,
		mesh->stArray, mesh->numtris * 3, mesh->elems, MF_STCOORDS );
}

// Marks the model as used in the current registration and passes the touch on to its skins'
// shaders and static buffers, which are registered apart from it. Either may be null.
void Mod_TouchAliasModel( model_t *mod ) {
	aliasmodel_t *model = (aliasmodel_t *)mod->extradata;
	mod->registrationSequence = r_front.registrationSequence;
	for( int m = 0; m < model->nummeshes; m++ ) {
		aliasmesh_t *mesh = &model->meshes[m];
		for( int s = 0; s < mesh->numskins; s++ )
			if( mesh->skins[s].shader )
				R_TouchShader( mesh->skins[s].shader );
		if( mesh->vbo )
			R_TouchMeshVBO( mesh->vbo );
	}
}
