// What the vertex-animated and skeletal model loaders share: the checked reads of a model file,
// the blocks of the model's pool and the static buffers of its meshes.
#pragma once

#include <cstdint>
#include <cstring>

#include "ref_gl/r_local.h"
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

// Cuts a trailing "_0" to "_4" off a name longer than two characters, in place.
void Mod_StripLODSuffix( char *name );

// A zero-filled, 16-byte aligned block of the model's own pool.
inline void *Mod_AllocBlock( model_t *mod, size_t size ) {
	return _Mem_AllocExt( mod->mempool, size, 16, 1, 0, 0, __FILE__, __LINE__ );
}

// Whether count records of recordSize bytes at offset lie inside a file of size bytes; 64-bit
// arithmetic, so no count or offset of a hostile file can wrap the sum.
inline bool Mod_FileHolds( uint64_t size, uint64_t offset, uint64_t count, uint64_t recordSize ) {
	return offset <= size && count * recordSize <= size - offset &&
		( recordSize == 0 || count <= size / recordSize );
}

// Little-endian fields of a file in memory; the caller has checked that they lie inside it.
inline int32_t Mod_ReadInt( const uint8_t *p ) {
	uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
	return (int32_t)v;
}
inline uint32_t Mod_ReadUInt( const uint8_t *p ) {
	return (uint32_t)Mod_ReadInt( p );
}
inline float Mod_ReadFloat( const uint8_t *p ) {
	const uint32_t v = Mod_ReadUInt( p );
	float f;
	memcpy( &f, &v, sizeof( f ) );
	return f;
}
inline uint16_t Mod_ReadUShort( const uint8_t *p ) {
	return (uint16_t)( p[0] | p[1] << 8 );
}

// A static model buffer of a mesh's geometry, its vertices and elements uploaded; null when none
// could be made. Positions and normals are always part of it, s-vectors when the mesh has them.
inline mesh_vbo_t *Mod_CreateStaticVBO( void *owner, int numVerts, vec4_t *xyz, vec4_t *normals, vec4_t *sVectors,
	vec2_t *st, int numElems, elem_t *elems, meshfeatures_t features ) {
	if( sVectors )
		features |= MF_SVECTORS;
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( owner, numVerts, numElems, features, VBO_TAG_MODEL );
	if( !vbo )
		return nullptr;
	mesh_t upload = {};
	upload.numVerts = (uint16_t)numVerts;
	upload.xyzArray = xyz;
	upload.normalsArray = normals;
	upload.sVectorsArray = sVectors;
	upload.stArray = st;
	upload.numElems = (uint16_t)numElems;
	upload.elems = elems;
	R_UploadVBOVertexData( vbo, 0, &upload );
	R_UploadVBOElemData( vbo, 0, 0, &upload );
	return vbo;
}
