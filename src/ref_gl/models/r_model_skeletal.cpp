// Loading of Inter-Quake Model skeletal models: bones with their inverted bind poses, per-frame
// poses from the channel-masked frame data, the shared vertex set with its table of distinct
// blends, and meshes as slices of it. Every count, offset and index of the file is checked
// against the file and the model before it is used.
#include "ref_gl/models/r_model_skeletal.h"

namespace {

// Sizes in bytes of the records as they lie in the file. They serve both as strides and in the
// bounds checks, so they must cover every field offset read below.
constexpr size_t kHeaderSize = 124;
constexpr size_t kVertexArraySize = 20;
constexpr size_t kJointSize = 48;
// Two 4-byte fields, the second being the channel mask, then ten base floats from byte 8 and ten
// scale floats from byte 48: 8 + 40 + 40 = 88.
constexpr size_t kPoseSize = 88;
constexpr size_t kTriangleSize = 12;
constexpr size_t kMeshSize = 24;
constexpr size_t kBoundsSize = 32;
constexpr int kChannels = 10;

// The values are the type numbers stored in the file and also index kArrayKinds and the loader's
// arrays table, so the order of all three must agree.
enum : uint32_t { VA_POSITION, VA_TEXCOORD, VA_NORMAL, VA_TANGENT, VA_BLENDINDEXES, VA_BLENDWEIGHTS, VA_KINDS };
enum : uint32_t { FMT_UBYTE = 1, FMT_FLOAT = 7 };

// The header's fields, in file order after the magic.
struct header_t {
	// Every member is a uint32_t, so there is no padding and the loader can fill the struct as one
	// flat run of words. Adding or moving a member shifts all that follow it.
	uint32_t version, filesize, flags;
	uint32_t num_text, ofs_text;
	uint32_t num_meshes, ofs_meshes;
	uint32_t num_vertexarrays, num_vertexes, ofs_vertexarrays;
	uint32_t num_triangles, ofs_triangles, ofs_adjacency;
	uint32_t num_joints, ofs_joints;
	uint32_t num_poses, ofs_poses;
	uint32_t num_anims, ofs_anims;
	uint32_t num_frames, num_framechannels, ofs_frames, ofs_bounds;
};

[[noreturn]] void BadOffsets( const model_t *mod ) {
	Com_Error( ERR_DROP, "%s has invalid size or offset information", mod->name );
	abort();  // not reached: a drop error unwinds
}

// The text copy at a name offset of the file, which must lie inside the copy.
char *TextAt( const model_t *mod, char *text, uint32_t numText, uint32_t offset ) {
	// An offset equal to numText is allowed: it lands on the terminator the loader puts after the
	// copy and reads as an empty string.
	if( offset > numText )
		Com_Error( ERR_DROP, "%s has invalid text offset %u", mod->name, offset );
	return text + offset;
}

// The kinds the loader uses, with the format and component count each must have.
struct arraykind_t {
	uint32_t format, components;
};
constexpr arraykind_t kArrayKinds[VA_KINDS] = {
	{ FMT_FLOAT, 3 }, { FMT_FLOAT, 2 }, { FMT_FLOAT, 3 }, { FMT_FLOAT, 4 }, { FMT_UBYTE, 4 }, { FMT_UBYTE, 4 },
};

// Reads tightly packed floats and writes them stride floats apart. When the stride is larger than
// the component count, the one float after the components becomes w; with equal counts w is
// unused.
void CopyVectors( const uint8_t *in, unsigned count, int components, float *out, int stride, float w ) {
	for( unsigned i = 0; i < count; i++ ) {
		for( int k = 0; k < components; k++ )
			out[i * stride + k] = Mod_ReadFloat( in + 4 * ( i * components + k ) );
		if( stride > components )
			out[i * stride + components] = w;
	}
}

// Builds each bone's bind pose in model space and stores its inverse. The temporary baseposes
// array keeps the uninverted poses, which child bones need.
void LoadBones( model_t *mod, skmodel_t *model, const header_t &h, const uint8_t *file, char *text,
	bonepose_t *baseposes ) {
	for( unsigned i = 0; i < model->numbones; i++ ) {
		const uint8_t *in = file + h.ofs_joints + kJointSize * i;
		skmbone_t *bone = &model->bones[i];
		const int parent = Mod_ReadInt( in + 4 );
		// A parent must come before its child, because the multiplication below uses the parent's
		// finished model-space pose. Bone 5 may name parents 0 to 4, or -1 as a root.
		if( parent >= (int)i )
			Com_Error( ERR_DROP, "%s bone[%i].parent(%i) >= %i", mod->name, (int)i, parent, (int)i );
		if( parent < -1 )
			Com_Error( ERR_DROP, "%s bone[%i] has invalid parent %i", mod->name, (int)i, parent );
		bone->name = TextAt( mod, text, h.num_text, Mod_ReadUInt( in ) );
		bone->parent = parent;
		bone->flags = 0;

		vec3_t translate, rotate;
		for( int k = 0; k < 3; k++ ) {
			translate[k] = Mod_ReadFloat( in + 8 + 4 * k );
			rotate[k] = Mod_ReadFloat( in + 20 + 4 * k );
		}
		DualQuat_FromQuat3AndVector( rotate, translate, baseposes[i] );
		if( parent >= 0 ) {
			// The product is written to baseposes[i], so its right operand is first moved to a
			// separate copy.
			dualquat_t local;
			DualQuat_Copy( baseposes[i], local );
			DualQuat_Multiply( baseposes[parent], local, baseposes[i] );
		}
		DualQuat_Copy( baseposes[i], model->invbaseposes[i] );
		DualQuat_Invert( model->invbaseposes[i] );
	}
}

// Decodes one parent-relative pose per bone and frame. The frame data is a single stream of 16-bit
// values without any index, ordered by frame, then bone, then channel, so the loops must consume
// it in exactly that order.
void LoadFrames( model_t *mod, skmodel_t *model, const header_t &h, const uint8_t *file, uint64_t limit ) {
	// the values the channel masks consume, checked against the file before any is read
	uint64_t perFrame = 0;
	// The size comes from the masks rather than from num_framechannels, since the masks decide how
	// far the decoding advances. Two bones with masks 0x7 and 0x78 take 3 + 4 = 7 values, or 14
	// bytes, a frame.
	for( unsigned j = 0; j < model->numbones; j++ )
		perFrame += __builtin_popcount( Mod_ReadUInt( file + h.ofs_poses + kPoseSize * j + 4 ) & 0x3ff );
	if( !Mod_FileHolds( limit, h.ofs_frames, perFrame * model->numframes, 2 ) )
		BadOffsets( mod );

	bonepose_t *poses =
		(bonepose_t *)Mod_AllocBlock( mod, sizeof( bonepose_t ) * (size_t)model->numframes * model->numbones );
	const uint8_t *values = file + h.ofs_frames;
	for( unsigned f = 0; f < model->numframes; f++ ) {
		skmframe_t *frame = &model->frames[f];
		// All frames share one block: with 40 bones, frame 2 starts at pose 80.
		frame->boneposes = poses + (size_t)f * model->numbones;
		for( unsigned j = 0; j < model->numbones; j++ ) {
			const uint8_t *pose = file + h.ofs_poses + kPoseSize * j;
			const uint32_t mask = Mod_ReadUInt( pose + 4 );
			float channel[kChannels];
			for( int c = 0; c < kChannels; c++ ) {
				channel[c] = Mod_ReadFloat( pose + 8 + 4 * c );
				// A channel whose bit is clear keeps its base value in every frame and takes
				// nothing from the stream. Otherwise a base of 1, a scale of 0.01 and a stored 250
				// give 3.5.
				if( mask & ( 1u << c ) ) {
					channel[c] += Mod_ReadUShort( values ) * Mod_ReadFloat( pose + 48 + 4 * c );
					values += 2;
				}
			}
			quat_t rotate = { channel[3], channel[4], channel[5], channel[6] };
			// A quaternion and its negation are the same rotation. Flipping those with a positive
			// last component gives all stored poses one sign convention, which matters when poses
			// are blended component by component.
			if( rotate[3] > 0 )
				for( int k = 0; k < 4; k++ )
					rotate[k] = -rotate[k];
			Vector4Normalize( rotate );
			// The first three channels are the translation, passed as the start of the array.
			// Channels 7 to 9 do not enter the pose, but they had to be decoded to keep the stream
			// position right.
			DualQuat_FromQuatAndVector( rotate, channel, frame->boneposes[j] );
		}
	}
}

// Makes each mesh a window into the model's arrays: apart from a static buffer, no geometry is
// copied. The vertex arrays, elements and blends of the model must therefore be complete before
// this runs.
void LoadMeshes( model_t *mod, skmodel_t *model, const header_t &h, const uint8_t *file, char *text ) {
	for( unsigned i = 0; i < model->nummeshes; i++ ) {
		const uint8_t *in = file + h.ofs_meshes + kMeshSize * i;
		skmmesh_t *mesh = &model->meshes[i];
		// Held in 64 bits so that the sums of two 32-bit file values below cannot wrap past the
		// range checks.
		const uint64_t firstVert = Mod_ReadUInt( in + 8 ), numverts = Mod_ReadUInt( in + 12 );
		const uint64_t firstTri = Mod_ReadUInt( in + 16 ), numtris = Mod_ReadUInt( in + 20 );
		if( firstVert + numverts > model->numverts || firstTri + numtris > model->numtris )
			Com_Error( ERR_DROP, "%s mesh[%i] lies outside the model's vertices or triangles", mod->name, (int)i );
		// The limit also keeps the vertex count within the 16 bits that a static buffer upload
		// gives it.
		if( numverts > SKM_MAX_VERTS )
			Com_Error( ERR_DROP, "%s mesh[%i] has too many vertices (%i > %i)", mod->name, (int)i, (int)numverts,
				(int)SKM_MAX_VERTS );

		mesh->name = TextAt( mod, text, h.num_text, Mod_ReadUInt( in ) );
		// Shortens the name in place, which is possible because it points into the model's own
		// text copy and not into the read-only file buffer.
		Mod_StripLODSuffix( mesh->name );
		mesh->skinName = TextAt( mod, text, h.num_text, Mod_ReadUInt( in + 4 ) );
		mesh->skin = R_RegisterSkin( mesh->skinName );
		mesh->numtris = (unsigned)numtris;
		mesh->elems = model->elems + 3 * firstTri;
		mesh->numverts = (unsigned)numverts;
		mesh->xyzArray = model->xyzArray + firstVert;
		mesh->normalsArray = model->normalsArray + firstVert;
		mesh->stArray = model->stArray + firstVert;
		mesh->sVectorsArray = model->sVectorsArray ? model->sVectorsArray + firstVert : nullptr;
		mesh->blendIndices = model->blendIndices + SKM_MAX_WEIGHTS * firstVert;
		mesh->blendWeights = model->blendWeights + SKM_MAX_WEIGHTS * firstVert;
		mesh->vertexBlends = model->vertexBlends + firstVert;

		// Elements change from model-wide to mesh-relative numbers, in the model's own array. With
		// firstVert 100 and 50 vertices, 120 becomes 20, while 99 and 150 are refused.
		for( unsigned e = 0; e < 3 * mesh->numtris; e++ ) {
			if( mesh->elems[e] < firstVert || mesh->elems[e] >= firstVert + numverts )
				Com_Error( ERR_DROP, "%s mesh[%i] has invalid vertex index %u", mod->name, (int)i, mesh->elems[e] );
			mesh->elems[e] -= (elem_t)firstVert;
		}

		// Counts weights up to the first zero, so 200, 55, 0, 0 gives 2. A vertex counts as at
		// least 1, and the scan stops early once some vertex uses all four.
		mesh->maxWeights = 1;
		for( unsigned v = 0; v < mesh->numverts && mesh->maxWeights < SKM_MAX_WEIGHTS; v++ ) {
			const uint8_t *weights = mesh->blendWeights + SKM_MAX_WEIGHTS * v;
			unsigned k = 1;
			while( k < SKM_MAX_WEIGHTS && weights[k] )
				k++;
			mesh->maxWeights = std::max( mesh->maxWeights, k );
		}

		// a static buffer's elements are counted in 16 bits
		if( glConfig.ext.vertex_buffer_object && model->numbones <= (unsigned)glConfig.maxGLSLBones &&
			3 * mesh->numtris <= UINT16_MAX )
			Mod_SkeletalBuildStaticVBOForMesh( mesh );
	}
}

}  // namespace

// Checks the header and all record ranges first, then fills blocks of the model's pool in
// dependency order: text, bones, frames, elements, vertices, tangents, blends, meshes and bounds.
// Failures leave through Com_Error, and the type becomes MODTYPE_SKELETAL only at the very end.
void Mod_LoadSkeletalModel( model_t *mod, const void *buffer, size_t size ) {
	const uint8_t *file = (const uint8_t *)buffer;
	// The 15 letters and their terminating zero make up the 16 bytes compared; the size test comes
	// first so that the comparison stays inside the buffer.
	if( size < 16 || memcmp( file, "INTERQUAKEMODEL", 16 ) )
		Com_Error( ERR_DROP, "%s is not an Inter-Quake Model", mod->name );
	if( size < kHeaderSize )
		BadOffsets( mod );
	header_t h;
	// Fills the struct word by word, so the result does not depend on the byte order of the
	// machine. Its 23 fields end at byte 108, within the 124 checked above.
	uint32_t *field = &h.version;
	for( size_t i = 0; i < sizeof( h ) / 4; i++ )
		field[i] = Mod_ReadUInt( file + 16 + 4 * i );
	if( h.version != SKM_VERSION )
		Com_Error( ERR_DROP, "%s has wrong type number (%i should be %i)", mod->name, (int)h.version, SKM_VERSION );

	if( h.num_triangles < 1 || h.num_vertexes < 3 || h.num_vertexarrays < 1 || h.num_meshes < 1 )
		Com_Error( ERR_DROP, "%s has no geometry", mod->name );
	if( h.num_frames < 1 || h.num_anims < 1 )
		Com_Error( ERR_DROP, "%s has no animations", mod->name );
	// Poses and joints are paired by index: LoadFrames reads one pose record for each bone.
	if( h.num_poses != h.num_joints )
		Com_Error( ERR_DROP, "%s has an invalid number of poses: %i vs %i", mod->name, (int)h.num_joints,
			(int)h.num_poses );
	if( !h.ofs_bounds )
		Com_Error( ERR_DROP, "%s has no frame bounds", mod->name );

	// The header's file size bounds every record; it may not claim more than was read.
	const uint64_t limit = h.filesize;
	if( limit > size || !Mod_FileHolds( limit, h.ofs_text, h.num_text, 1 ) ||
		!Mod_FileHolds( limit, h.ofs_vertexarrays, h.num_vertexarrays, kVertexArraySize ) ||
		!Mod_FileHolds( limit, h.ofs_joints, h.num_joints, kJointSize ) ||
		!Mod_FileHolds( limit, h.ofs_poses, h.num_poses, kPoseSize ) ||
		!Mod_FileHolds( limit, h.ofs_frames, (uint64_t)h.num_frames * h.num_framechannels, 2 ) ||
		!Mod_FileHolds( limit, h.ofs_triangles, h.num_triangles, kTriangleSize ) ||
		!Mod_FileHolds( limit, h.ofs_meshes, h.num_meshes, kMeshSize ) ||
		!Mod_FileHolds( limit, h.ofs_bounds, h.num_frames, kBoundsSize ) )
		BadOffsets( mod );
	// Besides protecting the drawing code's pose area, 256 is as many bones as an 8-bit blend
	// index can address.
	if( h.num_joints > SKM_MAX_BONES )
		Com_Error( ERR_DROP, "%s has too many bones (%i > %i)", mod->name, (int)h.num_joints, (int)SKM_MAX_BONES );

	// Stays like this until everything is loaded, so that after a drop error the dispatch by type
	// does not take a half-filled model for a skeletal one.
	mod->type = MODTYPE_FREE;
	skmodel_t *model = (skmodel_t *)Mod_AllocBlock( mod, sizeof( skmodel_t ) );
	mod->extradata = model;

	// One byte more than the file's text, for a terminator: a name running to the end of the text
	// is still a proper string. With a zero text offset the zero-filled block stays as it is and
	// names are empty.
	char *text = (char *)Mod_AllocBlock( mod, (size_t)h.num_text + 1 );
	if( h.ofs_text )
		memcpy( text, file + h.ofs_text, h.num_text );
	text[h.num_text] = 0;

	// the last usable array of each kind, its data inside the file
	const uint8_t *arrays[VA_KINDS] = {};
	for( unsigned i = 0; i < h.num_vertexarrays; i++ ) {
		const uint8_t *va = file + h.ofs_vertexarrays + kVertexArraySize * i;
		const uint32_t type = Mod_ReadUInt( va ), format = Mod_ReadUInt( va + 8 );
		const uint32_t components = Mod_ReadUInt( va + 12 ), offset = Mod_ReadUInt( va + 16 );
		// Arrays of an unknown kind, an unexpected layout or with data outside the file are
		// skipped, not refused. The load fails only if a required kind is still missing
		// afterwards; tangents may be absent.
		if( type >= VA_KINDS || kArrayKinds[type].format != format || kArrayKinds[type].components != components )
			continue;
		if( !Mod_FileHolds( limit, offset, (uint64_t)h.num_vertexes * components, format == FMT_FLOAT ? 4 : 1 ) )
			continue;
		arrays[type] = file + offset;
	}
	// normals are copied for every vertex, so a file without them is refused as well
	if( !arrays[VA_POSITION] || !arrays[VA_TEXCOORD] || !arrays[VA_NORMAL] || !arrays[VA_BLENDINDEXES] ||
		!arrays[VA_BLENDWEIGHTS] )
		Com_Error( ERR_DROP, "%s is missing vertex array data", mod->name );

	model->numbones = h.num_joints;
	model->bones = (skmbone_t *)Mod_AllocBlock( mod, sizeof( skmbone_t ) * model->numbones );
	model->invbaseposes = (bonepose_t *)Mod_AllocBlock( mod, sizeof( bonepose_t ) * model->numbones );
	// The extra element keeps the request above zero bytes for a file without joints.
	bonepose_t *baseposes = (bonepose_t *)Mem_TempMalloc( sizeof( bonepose_t ) * ( model->numbones + 1 ) );
	// A drop error in LoadBones unwinds as an exception, and this temporary block is not part of
	// the model's pool, so it is freed here before the error travels on.
	try {
		LoadBones( mod, model, h, file, text, baseposes );
	} catch( ... ) {
		Mem_Free( baseposes );
		throw;
	}
	Mem_Free( baseposes );

	model->numframes = h.num_frames;
	model->frames = (skmframe_t *)Mod_AllocBlock( mod, sizeof( skmframe_t ) * model->numframes );
	LoadFrames( mod, model, h, file, limit );

	model->numtris = h.num_triangles;
	model->numverts = h.num_vertexes;
	model->elems = (elem_t *)Mod_AllocBlock( mod, sizeof( elem_t ) * 3 * model->numtris );
	for( unsigned i = 0; i < 3 * model->numtris; i++ ) {
		const uint32_t e = Mod_ReadUInt( file + h.ofs_triangles + 4 * i );
		// Checked against the whole model here, before the tangent code uses the elements to index
		// vertices. LoadMeshes later applies the narrower range of each mesh.
		if( e >= model->numverts )
			Com_Error( ERR_DROP, "%s has invalid vertex index %u", mod->name, e );
		model->elems[i] = e;
	}

	const unsigned numverts = model->numverts;
	const bool glsl = glConfig.ext.GLSL;
	model->xyzArray = (vec4_t *)Mod_AllocBlock( mod, sizeof( vec4_t ) * numverts );
	model->normalsArray = (vec4_t *)Mod_AllocBlock( mod, sizeof( vec4_t ) * numverts );
	// S-vectors exist only with GLSL. The null pointer is passed on to the meshes, whose static
	// buffers then leave the feature out.
	model->sVectorsArray = glsl ? (vec4_t *)Mod_AllocBlock( mod, sizeof( vec4_t ) * numverts ) : nullptr;
	model->stArray = (vec2_t *)Mod_AllocBlock( mod, sizeof( vec2_t ) * numverts );
	model->blendIndices = (uint8_t *)Mod_AllocBlock( mod, SKM_MAX_WEIGHTS * numverts );
	model->blendWeights = (uint8_t *)Mod_AllocBlock( mod, SKM_MAX_WEIGHTS * numverts );
	// Positions get w = 1 and normals w = 0, so that a 4x4 bone matrix moves points by its
	// translation but only turns directions.
	CopyVectors( arrays[VA_POSITION], numverts, 3, model->xyzArray[0], 4, 1 );
	CopyVectors( arrays[VA_NORMAL], numverts, 3, model->normalsArray[0], 4, 0 );
	CopyVectors( arrays[VA_TEXCOORD], numverts, 2, model->stArray[0], 2, 0 );
	memcpy( model->blendIndices, arrays[VA_BLENDINDEXES], SKM_MAX_WEIGHTS * numverts );
	memcpy( model->blendWeights, arrays[VA_BLENDWEIGHTS], SKM_MAX_WEIGHTS * numverts );
	// All four slots of a vertex are checked, even those with zero weight, so any index can later
	// be used to pick a bone without another test.
	for( unsigned i = 0; i < SKM_MAX_WEIGHTS * numverts; i++ )
		if( model->blendIndices[i] >= model->numbones )
			Com_Error( ERR_DROP, "%s vertex[%i] has blend index %i >= %i", mod->name, (int)( i / SKM_MAX_WEIGHTS ),
				model->blendIndices[i], (int)model->numbones );
	// Missing tangents are computed from the complete model. This has to happen before LoadMeshes,
	// which rebases the elements so that they no longer index the model-wide arrays.
	if( glsl ) {
		if( arrays[VA_TANGENT] )
			CopyVectors( arrays[VA_TANGENT], numverts, 4, model->sVectorsArray[0], 4, 0 );
		else
			R_BuildTangentVectors( numverts, model->xyzArray, model->normalsArray, model->stArray, model->numtris,
				model->elems, model->sVectorsArray );
	}

	// Sized for the worst case, in which every vertex has a blend of its own; each vertex adds at
	// most one, so the table cannot overflow.
	model->blends = (skmblend_t *)Mod_AllocBlock( mod, sizeof( skmblend_t ) * numverts );
	model->vertexBlends = (int *)Mod_AllocBlock( mod, sizeof( int ) * numverts );
	model->numblends = 0;
	for( unsigned i = 0; i < numverts; i++ ) {
		skmblend_t blend;
		memcpy( blend.indices, model->blendIndices + SKM_MAX_WEIGHTS * i, SKM_MAX_WEIGHTS );
		memcpy( blend.weights, model->blendWeights + SKM_MAX_WEIGHTS * i, SKM_MAX_WEIGHTS );
		model->vertexBlends[i] = Mod_SkeletalModel_AddBlend( model, &blend );
	}

	model->nummeshes = h.num_meshes;
	model->meshes = (skmmesh_t *)Mod_AllocBlock( mod, sizeof( skmmesh_t ) * model->nummeshes );
	LoadMeshes( mod, model, h, file, text );

	// The model's box starts out empty and grows to hold both corners of every frame's box, so it
	// covers the whole set of animations.
	ClearBounds( mod->mins, mod->maxs );
	for( unsigned f = 0; f < model->numframes; f++ ) {
		const uint8_t *in = file + h.ofs_bounds + kBoundsSize * f;
		skmframe_t *frame = &model->frames[f];
		for( int k = 0; k < 3; k++ ) {
			frame->mins[k] = Mod_ReadFloat( in + 4 * k );
			frame->maxs[k] = Mod_ReadFloat( in + 12 + 4 * k );
		}
		// The radius is the last float of the 32-byte record; the one before it, at byte 24, is
		// not read.
		frame->radius = Mod_ReadFloat( in + 28 );
		AddPointToBounds( frame->mins, mod->mins, mod->maxs );
		AddPointToBounds( frame->maxs, mod->mins, mod->maxs );
	}
	mod->radius = RadiusFromBounds( mod->mins, mod->maxs );

	mod->registrationSequence = r_front.registrationSequence;
	// Registers the function that marks this model's skins and buffers as still in use when the
	// model is wanted again.
	mod->touch = Mod_TouchSkeletalModel;
	mod->type = MODTYPE_SKELETAL;
}

// Returns the matrix number for a vertex: the bone itself when it has a single influence, else
// numbones plus a place in the table of distinct blends. With 40 bones, the third distinct blend
// gets 42.
int Mod_SkeletalModel_AddBlend( skmodel_t *model, const skmblend_t *blend ) {
	// A zero second weight means one bone, whatever the first weight is; such a vertex needs no
	// blended matrix and takes no table entry.
	if( !blend->weights[1] )
		return blend->indices[0];
	// A linear search over the blends found so far. Comparing raw bytes works because the record
	// consists only of bytes and has no padding; the same bones in another order count as a
	// different blend.
	for( unsigned i = 0; i < model->numblends; i++ )
		if( !memcmp( &model->blends[i], blend, sizeof( *blend ) ) )
			return (int)( model->numbones + i );
	model->blends[model->numblends] = *blend;
	return (int)( model->numbones + model->numblends++ );
}

// Needs the mesh's elements already rebased, since the buffer holds only this mesh's vertices,
// starting at 0. If no buffer can be made, vbo stays null and no bone data is uploaded.
void Mod_SkeletalBuildStaticVBOForMesh( skmmesh_t *mesh ) {
	// the bind-pose geometry: the GLSL program skins it
	mesh->vbo = Mod_CreateStaticVBO( mesh, (int)mesh->numverts, mesh->xyzArray, mesh->normalsArray,
		mesh->sVectorsArray, mesh->stArray, (int)mesh->numtris * 3, mesh->elems, MF_STCOORDS | MF_BONES );
	if( mesh->vbo )
		R_UploadVBOBonesData( mesh->vbo, 0, (int)mesh->numverts, mesh->blendIndices, mesh->blendWeights );
}

// Stamps the model with the current registration sequence and passes the touch on to what its
// meshes refer to. Skins and buffers are optional, so each is tested first.
void Mod_TouchSkeletalModel( model_t *mod ) {
	skmodel_t *model = (skmodel_t *)mod->extradata;
	mod->registrationSequence = r_front.registrationSequence;
	for( unsigned m = 0; m < model->nummeshes; m++ ) {
		if( model->meshes[m].skin )
			R_TouchShader( model->meshes[m].skin );
		if( model->meshes[m].vbo )
			R_TouchMeshVBO( model->meshes[m].vbo );
	}
}
