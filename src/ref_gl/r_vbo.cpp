// Static vertex buffer objects: a fixed table of mesh VBOs, each a vertex and an element buffer
// laid out by mesh features, filled once and released by tag, by registration or all at once.
#include "ref_gl/r_local.h"

// Hands out static vertex and element buffers from a fixed table of slots. A slot's handle sits
// either on the free list or on the ring around r_vbohandles_headnode, and R_CreateStaticMeshVBO
// and R_ReleaseMeshVBO move it between the two. After creation the upload functions fill the
// ranges that R_LayOutVBO assigned, where an offset of 0 means the array was not reserved. Each
// VBO carries the registration sequence of its creation or last touch, by which R_FreeUnusedVBOs
// picks the stale ones. R_InitVBO must run before a VBO is created, since it builds both lists.
struct vbohandle_t {
	int index;          // 0-based slot number
	mesh_vbo_t *vbo;
	// The active ring is linked both ways; the free list uses next alone and ends in null.
	vbohandle_t *prev, *next;
};

static mesh_vbo_t r_mesh_vbo[MAX_MESH_VERTEX_BUFFER_OBJECTS];
static vbohandle_t r_vbohandles[MAX_MESH_VERTEX_BUFFER_OBJECTS];
static vbohandle_t r_vbohandles_headnode; // the active list, most recent first
static vbohandle_t *r_free_vbohandles;

int r_num_active_vbos;

void R_InitVBO( void ) {
	r_num_active_vbos = 0;
	memset( r_mesh_vbo, 0, sizeof( r_mesh_vbo ) );
	memset( r_vbohandles, 0, sizeof( r_vbohandles ) );
	// An empty ring points at itself, so linking and unlinking need no null tests.
	r_vbohandles_headnode.prev = r_vbohandles_headnode.next = &r_vbohandles_headnode;
	r_free_vbohandles = r_vbohandles;
	for( int i = 0; i < MAX_MESH_VERTEX_BUFFER_OBJECTS; i++ ) {
		r_vbohandles[i].index = i;
		r_vbohandles[i].vbo = &r_mesh_vbo[i];
		r_vbohandles[i].next = i + 1 < MAX_MESH_VERTEX_BUFFER_OBJECTS ? &r_vbohandles[i + 1] : nullptr;
	}
}

// Offsets of the arrays after positions and normals; returns the vertex buffer's size.
static int R_LayOutVBO( mesh_vbo_t *vbo, int numVerts, meshfeatures_t features ) {
	// Each array is a block of its own, not interleaved. Four vertices with MF_STCOORDS put
	// normals at 64 and texture coordinates at 128, for 160 bytes in all.
	int size = 16 * numVerts; // positions at 0
	vbo->normalsOffset = size;
	size += 16 * numVerts;
	if( features & MF_SVECTORS ) {
		vbo->sVectorsOffset = size;
		size += 16 * numVerts;
	}
	if( features & MF_STCOORDS ) {
		vbo->stOffset = size;
		size += 8 * numVerts;
	}
	// Stops at the first missing bit, so set 2 without set 1 gets no space. The colour arrays
	// below follow the same rule.
	for( int i = 0; i < MAX_LIGHTMAPS && ( features & ( MF_LMCOORDS << i ) ); i++ ) {
		vbo->lmstOffset[i] = size;
		size += 8 * numVerts;
	}
	for( int i = 0; i < MAX_LIGHTMAPS && ( features & ( MF_COLORS << i ) ); i++ ) {
		vbo->colorsOffset[i] = size;
		size += 4 * numVerts;
	}
	if( features & MF_BONES ) {
		vbo->bonesIndicesOffset = size;
		size += 4 * numVerts;
		vbo->bonesWeightsOffset = size;
		size += 4 * numVerts;
	}
	return size;
}

// Makes a buffer of the size with no contents; false when GL gives no name or no memory.
static bool R_AllocVBOBuffer( GLenum target, int size, GLuint *id ) {
	qglGenBuffersARB( 1, id );
	// The caller zeroed the record, so an id that GL did not fill in is still 0 here.
	if( !*id )
		return false;
	GL_BindBuffer( target, *id );
	// Null data only reserves the storage; the upload functions write into it later.
	qglBufferDataARB( target, size, nullptr, GL_STATIC_DRAW_ARB );
	return qglGetError() != GL_OUT_OF_MEMORY;
}

// Returns null without the extension, when every slot is taken, or when a buffer can't be
// allocated. The caller still has to upload the contents.
mesh_vbo_t *R_CreateStaticMeshVBO( void *owner, int numVerts, int numElems, meshfeatures_t features, int tag ) {
	if( !glConfig.ext.vertex_buffer_object || !r_free_vbohandles )
		return nullptr;

	// The handle is only looked at here. It leaves the free list once both buffers exist, so a
	// failure has no list to repair.
	vbohandle_t *handle = r_free_vbohandles;
	mesh_vbo_t *vbo = handle->vbo;
	memset( vbo, 0, sizeof( *vbo ) );
	const int vertexSize = R_LayOutVBO( vbo, numVerts, features );
	const int elemSize = numElems * (int)sizeof( elem_t );

	bool ok = R_AllocVBOBuffer( GL_ARRAY_BUFFER_ARB, vertexSize, &vbo->vertexId );
	if( ok ) {
		vbo->size += vertexSize;
		ok = R_AllocVBOBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, elemSize, &vbo->elemId );
		if( ok )
			vbo->size += elemSize;
	}
	if( !ok ) {
		// The index is still 0, so this deletes whichever buffers were made and leaves the lists
		// and the count alone.
		R_ReleaseMeshVBO( vbo );
		GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 0 );
		GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, 0 );
		return nullptr;
	}
	// While a buffer is bound, GL reads array pointers as offsets into it, so neither binding is
	// left behind.
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 0 );
	GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, 0 );

	r_free_vbohandles = handle->next;
	handle->prev = &r_vbohandles_headnode;
	handle->next = r_vbohandles_headnode.next;
	handle->next->prev = handle;
	r_vbohandles_headnode.next = handle;
	r_num_active_vbos++;

	vbo->registrationSequence = r_front.registrationSequence;
	vbo->numVerts = numVerts;
	vbo->numElems = numElems;
	vbo->owner = owner;
	// Counted from 1, so that 0 in a zeroed record means it holds no slot.
	vbo->index = handle->index + 1;
	vbo->tag = tag;
	return vbo;
}

void R_ReleaseMeshVBO( mesh_vbo_t *vbo ) {
	assert( vbo );
	// GL unbinds a deleted buffer, and its name may come back for a new one: the cache follows
	if( vbo->vertexId ) {
		qglDeleteBuffersARB( 1, &vbo->vertexId );
		if( glState.currentArrayVBO == vbo->vertexId )
			glState.currentArrayVBO = 0;
	}
	if( vbo->elemId ) {
		qglDeleteBuffersARB( 1, &vbo->elemId );
		if( glState.currentElemArrayVBO == vbo->elemId )
			glState.currentElemArrayVBO = 0;
	}

	// Only a VBO that was linked in has an index; one whose creation failed skips this part.
	if( vbo->index >= 1 && vbo->index <= MAX_MESH_VERTEX_BUFFER_OBJECTS ) {
		vbohandle_t *handle = &r_vbohandles[vbo->index - 1];
		handle->prev->next = handle->next;
		handle->next->prev = handle->prev;
		handle->prev = nullptr;
		handle->next = r_free_vbohandles;
		r_free_vbohandles = handle;
		r_num_active_vbos--;
	}
	// With its ids at 0 a released record is ignored by the upload functions, and with its index
	// at 0 a second release leaves the lists untouched.
	memset( vbo, 0, sizeof( *vbo ) );
}

// Callers that keep a VBO across a registration must call this before R_EndRegistration, or
// R_FreeUnusedVBOs releases it.
void R_TouchMeshVBO( mesh_vbo_t *vbo ) {
	vbo->registrationSequence = r_front.registrationSequence;
}

// Takes the 1-based index stored in the VBO. A free slot is returned too, as a zeroed record.
mesh_vbo_t *R_VBOByIndex( int index ) {
	if( index < 1 || index > MAX_MESH_VERTEX_BUFFER_OBJECTS )
		return nullptr;
	return &r_mesh_vbo[index - 1];
}

int R_GetNumberOfActiveVBOs( void ) {
	return r_num_active_vbos;
}

// Writes one array of the mesh at the first vertex, or reports its bit when the mesh lacks it.
static meshfeatures_t R_UploadVBOArray( int offset, int first, int elemSize, const void *data, meshfeatures_t bit,
	int numVerts ) {
	if( !data )
		return bit;
	qglBufferSubDataARB( GL_ARRAY_BUFFER_ARB, offset + first * elemSize, numVerts * elemSize, data );
	return 0;
}

// Returns the feature bits of arrays the VBO has room for but the mesh lacks. 0 means nothing was
// missing, or that there was no vertex buffer to write to.
meshfeatures_t R_UploadVBOVertexData( mesh_vbo_t *vbo, int vertsOffset, const mesh_t *mesh ) {
	if( !vbo || !vbo->vertexId )
		return 0;
	const int n = mesh->numVerts;
	meshfeatures_t errors = 0;

	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, vbo->vertexId );
	// Passes no feature bit, so missing positions are skipped without being reported.
	R_UploadVBOArray( 0, vertsOffset, sizeof( vec4_t ), mesh->xyzArray, 0, n );
	errors |= R_UploadVBOArray( vbo->normalsOffset, vertsOffset, sizeof( vec4_t ), mesh->normalsArray, MF_NORMALS, n );
	// An array without reserved space is skipped even if the mesh has it; writing it at offset 0
	// would overwrite the positions.
	if( vbo->sVectorsOffset )
		errors |= R_UploadVBOArray( vbo->sVectorsOffset, vertsOffset, sizeof( vec4_t ), mesh->sVectorsArray, MF_SVECTORS, n );
	if( vbo->stOffset )
		errors |= R_UploadVBOArray( vbo->stOffset, vertsOffset, sizeof( vec2_t ), mesh->stArray, MF_STCOORDS, n );
	for( int i = 0; i < MAX_LIGHTMAPS && vbo->lmstOffset[i]; i++ ) {
		const meshfeatures_t missing = R_UploadVBOArray( vbo->lmstOffset[i], vertsOffset, sizeof( vec2_t ),
			mesh->lmstArray[i], MF_LMCOORDS << i, n );
		errors |= missing;
		// Sets after the first missing one are neither written nor reported.
		if( missing )
			break;
	}
	for( int i = 0; i < MAX_LIGHTMAPS && vbo->colorsOffset[i]; i++ ) {
		const meshfeatures_t missing = R_UploadVBOArray( vbo->colorsOffset[i], vertsOffset, sizeof( byte_vec4_t ),
			mesh->colorsArray[i], MF_COLORS << i, n );
		errors |= missing;
		if( missing )
			break;
	}
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 0 );
	return errors;
}

// Writes the indices at the first element of the element buffer.
static void R_UploadVBOElems( mesh_vbo_t *vbo, int elemsOffset, const elem_t *elems, int count ) {
	GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, vbo->elemId );
	qglBufferSubDataARB( GL_ELEMENT_ARRAY_BUFFER_ARB, elemsOffset * sizeof( elem_t ), count * sizeof( elem_t ), elems );
	GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, 0 );
}

void R_UploadVBOElemData( mesh_vbo_t *vbo, int vertsOffset, int elemsOffset, const mesh_t *mesh ) {
	if( !vbo || !vbo->elemId || !mesh->numElems )
		return;
	elem_t *elems = (elem_t *)Mem_TempMalloc( mesh->numElems * sizeof( elem_t ) );
	// The mesh counts from its own first vertex, so indices are shifted to where its vertices lie
	// in the VBO: with vertsOffset 100, index 2 becomes 102. The shift is done in a copy and the
	// mesh keeps its own indices.
	for( int i = 0; i < mesh->numElems; i++ )
		elems[i] = vertsOffset + mesh->elems[i];
	R_UploadVBOElems( vbo, elemsOffset, elems, mesh->numElems );
	Mem_Free( elems );
}

void R_UploadVBOElemTrifanData( mesh_vbo_t *vbo, int vertsOffset, int elemsOffset, int numVerts ) {
	if( !vbo || !vbo->elemId || numVerts < 3 )
		return;
	// A fan of 5 vertices gives 3 triangles and 9 indices: 0 1 2, 0 2 3 and 0 3 4, each raised by
	// vertsOffset.
	const int count = ( numVerts - 2 ) * 3;
	elem_t *elems = (elem_t *)Mem_TempMalloc( count * sizeof( elem_t ) );
	elem_t *e = elems;
	for( int i = 2; i < numVerts; i++, e += 3 ) {
		e[0] = vertsOffset;
		e[1] = vertsOffset + i - 1;
		e[2] = vertsOffset + i;
	}
	R_UploadVBOElems( vbo, elemsOffset, elems, count );
	Mem_Free( elems );
}

meshfeatures_t R_UploadVBOBonesData( mesh_vbo_t *vbo, int vertsOffset, int numVerts, const uint8_t *bonesIndices,
	const uint8_t *bonesWeights ) {
	if( !vbo || !vbo->vertexId )
		return 0;
	// Missing data is reported before the check for space, so MF_BONES can come back even from a
	// VBO laid out without bones.
	if( !bonesIndices || !bonesWeights )
		return MF_BONES;
	if( !vbo->bonesIndicesOffset )
		return 0;
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, vbo->vertexId );
	qglBufferSubDataARB( GL_ARRAY_BUFFER_ARB, vbo->bonesIndicesOffset + vertsOffset * 4, numVerts * 4, bonesIndices );
	qglBufferSubDataARB( GL_ARRAY_BUFFER_ARB, vbo->bonesWeightsOffset + vertsOffset * 4, numVerts * 4, bonesWeights );
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 0 );
	return 0;
}

// Releases the live VBOs the filter picks, the most recent first.
template <typename Filter> static void R_ReleaseVBOsWhere( Filter pick ) {
	// Before R_InitVBO has run the head's next is null, and the test for h ends the walk at once.
	for( vbohandle_t *h = r_vbohandles_headnode.next, *next; h && h != &r_vbohandles_headnode; h = next ) {
		// Read before the release, which points h->next at the free list and would lead the walk
		// off the ring.
		next = h->next;
		if( pick( h->vbo ) )
			R_ReleaseMeshVBO( h->vbo );
	}
}

void R_FreeVBOsByTag( int tag ) {
	R_ReleaseVBOsWhere( [tag]( const mesh_vbo_t *vbo ) { return vbo->tag == tag; } );
}

void R_FreeUnusedVBOs( void ) {
	const int sequence = r_front.registrationSequence;
	// Compares for inequality, not for an older number, so it still holds after the sequence
	// wraps.
	R_ReleaseVBOsWhere( [sequence]( const mesh_vbo_t *vbo ) { return vbo->registrationSequence != sequence; } );
}

void R_ShutdownVBO( void ) {
	R_ReleaseVBOsWhere( []( const mesh_vbo_t * ) { return true; } );
}
