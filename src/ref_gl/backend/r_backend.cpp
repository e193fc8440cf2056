// The back end's arrays: meshes are copied in (batched) or pointed at (drawn alone), then drawn
// pass by pass with the mesh buffer's shader.
#include "ref_gl/backend/r_backend.h"

#include "qcommon/sys.h"

// Collects the geometry of one mesh or a batch and draws it through OpenGL, counting the work as
// it goes. R_PushMesh fills these arrays or redirects the pointers below to the mesh's own memory.
// R_RenderMeshBuffer then picks shader, fog, lights and time, deforms the vertices, locks the
// arrays and renders the passes. It ends with R_ClearArrays, which points everything back here
// with zero counts for the next batch. State is global, so one batch has to be finished before the
// next is pushed.
vec4_t inVertsArray[MAX_ARRAY_VERTS];
vec4_t inNormalsArray[MAX_ARRAY_VERTS];
vec4_t inSVectorsArray[MAX_ARRAY_VERTS];
vec2_t inCoordsArray[MAX_ARRAY_VERTS];
vec2_t inLightmapCoordsArray[MAX_LIGHTMAPS][MAX_ARRAY_VERTS];
byte_vec4_t inColorsArray[MAX_LIGHTMAPS][MAX_ARRAY_VERTS];
byte_vec4_t colorArrayCopy[MAX_ARRAY_VERTS];
elem_t inElemsArray[MAX_ARRAY_ELEMENTS];
vec2_t tUnitCoordsArray[MAX_TEXTURE_UNITS][MAX_ARRAY_VERTS];

// These pointers are what gets drawn. They refer to the arrays above for batched meshes and may
// refer to a mesh's own data for one drawn alone, so code that writes through them must know which
// case it has.
vec4_t *vertsArray;
vec4_t *normalsArray;
vec4_t *sVectorsArray;
vec2_t *coordsArray;
vec2_t *lightmapCoordsArray[MAX_LIGHTMAPS];
byte_vec4_t *colorArray;
elem_t *elemsArray;

// Holds both the counts of the current batch (vertCount, elemCount, colorCount) and the totals of
// the frame.
backend_counters_t r_backacc;
backend_state_t r_back;
// Flags of the last mesh pushed, not a union over the batch, so meshes batched together need
// matching features.
meshfeatures_t r_features;
// r_arraysLocked and r_bufferBound are never both set: the first stands for client arrays, the
// second for a bound vertex buffer. The normals and bones flags record what R_UnlockArrays has to
// switch off.
bool r_arraysLocked, r_bufferBound, r_triangleOutlines, r_normalsEnabled, r_bonesEnabled;

backend_view_t r_backView;

static shaderpass_t *r_outlinePass;

// Copies through here are added to the frame's total, which the speeds display shows in kilobytes.
void R_BackendMemcpy( void *dst, const void *src, size_t size ) {
	memcpy( dst, src, size );
	r_backacc.frameCopyBytes += (unsigned int)size;
}

// Clears the batch counts together with the frame totals, so a batch that was pushed but not yet
// drawn would be lost.
void R_BackendResetCounters( void ) {
	memset( &r_backacc, 0, sizeof( r_backacc ) );
	memset( &r_glcounters, 0, sizeof( r_glcounters ) );
}

// Besides zeroing the counts this undoes the redirections of an in-place push. Without it, a later
// batch would be copied into the arrays but drawn from the previous mesh's memory.
void R_ClearArrays( void ) {
	r_back.vboElements = false;
	r_backacc.vertCount = 0;
	r_backacc.elemCount = 0;
	r_backacc.colorCount = 0;
	vertsArray = inVertsArray;
	elemsArray = inElemsArray;
	normalsArray = inNormalsArray;
	sVectorsArray = inSVectorsArray;
	coordsArray = inCoordsArray;
	for( int i = 0; i < MAX_LIGHTMAPS; i++ )
		lightmapCoordsArray[i] = inLightmapCoordsArray[i];
	colorArray = colorArrayCopy;
}

void R_BackendSetPassMask( glstatebits_t mask ) {
	r_back.passMask = mask;
}

void R_BackendResetPassMask( void ) {
	r_back.passMask = 0x1ffff;
}

// Zeroes r_back first, since the pass mask and the overbright values set further down live in it.
void R_BackendInit( void ) {
	memset( &r_back, 0, sizeof( r_back ) );
	R_BackendResetCounters();
	r_arraysLocked = r_triangleOutlines = r_bufferBound = false;
	R_ClearArrays();
	R_BackendResetPassMask();
	if( qglEnableClientState )
		qglEnableClientState( GL_VERTEX_ARRAY );

	// The clamp keeps the shift below within the 32 bits of 1u. A shift of 0 gives an identity
	// byte of 255, and a shift of 1 gives 127, the truncated half. With r_ignorehwgamma set the
	// shift stays 0.
	int shift = 0;
	if( !r_ignorehwgamma->integer )
		shift = std::clamp( r_overbrightbits->integer, 0, 31 );
	r_back.overbrightShift = shift;
	r_back.identityByte = (int)( 255.0f / (float)( 1u << shift ) );

	R_BackendInitTables();
	R_BackendInitNoise();
	R_BackendInitPasses();
}

void R_BackendShutdown( void ) {}

// Empties the speeds text as well, so a frame that builds no text shows none from the frame
// before.
void R_BackendStartFrame( void ) {
	r_speeds_msg[0] = 0;
	R_BackendResetCounters();
}

// Works down from the unit selected now to the given one and leaves the unit below it selected, if
// there is one. Units above the current one are not touched, and nothing happens when the current
// unit is already below last.
void R_CleanUpTextureUnits( int last ) {
	for( int i = glState.currentTMU; i >= last; i-- ) {
		GL_SelectTexture( i );
		GL_DisableAllTexGens();
		GL_SetTexCoordArrayMode( 0 );
		GL_CountState();
		qglDisable( GL_TEXTURE_2D );
		if( glConfig.ext.texture3D )
			qglDisable( GL_TEXTURE_3D );
		if( i > 0 )
			GL_SelectTexture( i - 1 );
	}
}

// Leaves unit 0 selected with an identity texture matrix, 2D texturing on, and the modelview
// matrix as the current one.
void R_BackendCleanUpTextureUnits( void ) {
	R_CleanUpTextureUnits( 1 );
	GL_SelectTexture( 0 );
	GL_LoadIdentityTexMatrix();
	GL_CountState( 2 );
	qglMatrixMode( GL_MODELVIEW );
	GL_DisableAllTexGens();
	GL_SetTexCoordArrayMode( 0 );
	qglEnable( GL_TEXTURE_2D );
	if( glConfig.ext.texture3D )
		qglDisable( GL_TEXTURE_3D );
}

// The product is taken in 64 bits because part * 100 overflows 32 bits from about 43 million. A
// whole of zero gives 0 instead of a division by zero.
static unsigned int R_Percent( unsigned int part, unsigned int whole ) {
	return whole ? (unsigned int)( (uint64_t)part * 100 / whole ) : 0;
}

// Releases the arrays, the program and the upper texture units before the speeds text is
// considered, so this happens even on the early return.
void R_BackendEndFrame( void ) {
	R_UnlockArrays();
	GL_UseProgram( 0 );
	R_CleanUpTextureUnits( 1 );

	if( !r_speeds->integer || !r_backView.worldModel )
		return;

	switch( r_speeds->integer ) {
	case 2:
		Q_snprintfz( r_speeds_msg, sizeof( r_speeds_msg ), "lvs: %5i  node: %5i  farclip: %6.f", r_mark_leaves,
			r_world_node, r_backView.farClip );
		break;
	case 3:
		Q_snprintfz( r_speeds_msg, sizeof( r_speeds_msg ), "polys\\ents: %5i\\%5i  sort\\draw: %5i\\%i",
			r_add_polys, r_add_entities, r_sort_meshes, r_draw_meshes );
		break;
	case 4:
	case 5:
		// No debug surface is chosen without the scene code.
		r_speeds_msg[0] = 0;
		break;
	case 6:
		Q_snprintfz( r_speeds_msg, sizeof( r_speeds_msg ), "%.1f %.1f %.1f", r_backView.viewOrigin[0],
			r_backView.viewOrigin[1], r_backView.viewOrigin[2] );
		break;
	default:
		// Copied bytes are rounded up to kilobytes: 1 byte shows as 1k, and 1025 bytes show as 2k.
		Q_snprintfz( r_speeds_msg, sizeof( r_speeds_msg ),
			"%4i wpoly %4i leafs %5i wverts %5i wtris %4i vbos\n"
			"%4i verts %4i tris %4i vboverts(%3i%%) %4i vbotris(%3i%%)\n%6ik memcpy %4i draws",
			c_brush_polys, c_world_leafs, c_world_verts, c_world_tris, R_GetNumberOfActiveVBOs(), r_backacc.frameVerts, r_backacc.frameTris,
			r_backacc.frameVBOVerts, R_Percent( r_backacc.frameVBOVerts, r_backacc.frameVerts ),
			r_backacc.frameVBOTris, R_Percent( r_backacc.frameVBOTris, r_backacc.frameTris ),
			( r_backacc.frameCopyBytes + 1023 ) / 1024, r_backacc.frameDraws );
		break;
	}
}

// ---- mesh pushing ----

static void R_PushTrifanElements( unsigned int numverts ) {
	// A fan of n vertices has n - 2 triangles, all sharing its first vertex: 5 vertices give 9
	// elements. Fewer than 3 give none, which also keeps the unsigned subtraction from wrapping.
	const unsigned int count = numverts >= 3 ? 3 * numverts - 6 : 0;
	elem_t *out = inElemsArray + r_backacc.elemCount;
	// Must be taken before R_PushMesh raises vertCount, as the new vertices start at the old
	// count.
	const elem_t base = r_backacc.vertCount;
	for( unsigned int i = 2; i < numverts; i++, out += 3 ) {
		out[0] = base;
		out[1] = base + i - 1;
		out[2] = base + i;
	}
	r_backacc.elemCount += count;
}

static void R_PushQuadElements( unsigned int numverts ) {
	// Each four vertices make two triangles, so 8 vertices give 12 elements. The count is taken
	// from numverts alone, so it has to be a multiple of 4.
	const unsigned int count = numverts * 3 / 2;
	elem_t *out = inElemsArray + r_backacc.elemCount;
	elem_t base = r_backacc.vertCount;
	for( unsigned int i = 0; i + 4 <= numverts; i += 4, base += 4, out += 6 ) {
		out[0] = base;
		out[1] = base + 1;
		out[2] = base + 2;
		out[3] = base;
		out[4] = base + 2;
		out[5] = base + 3;
	}
	r_backacc.elemCount += count;
}

// Adds one mesh to the arrays, either by copying it behind what is there or by pointing at its
// data. Returns false without changing the batch when the mesh has no positions, has no elements
// and is neither fan nor quads, or does not fit.
bool R_PushMesh( const mesh_t *mesh, bool noBatch, meshfeatures_t features ) {
	if( !mesh || !mesh->xyzArray )
		return false;
	if( ( !mesh->numElems || !mesh->elems ) && !( features & ( MF_TRIFAN | MF_QUAD ) ) )
		return false;

	// noBatch marks the mesh both non-batched and static. A caller that passes MF_NONBATCHED
	// itself with noBatch false gets a mesh that is drawn alone but not static, which is the case
	// where deforms work on copies.
	if( noBatch )
		features |= MF_NONBATCHED | MF_STATIC_MESH;
	else
		features &= ~MF_STATIC_MESH;

	// The number of elements is worked out first, by the same formulas as the fan and quad helpers
	// use, so that the check covers generated elements too.
	const unsigned int numVerts = mesh->numVerts;
	const unsigned int vbase = r_backacc.vertCount;
	unsigned int addElems = mesh->numElems;
	if( features & MF_TRIFAN )
		addElems = numVerts >= 3 ? 3 * numVerts - 6 : 0;
	else if( features & MF_QUAD )
		addElems = numVerts * 3 / 2;
	// The arrays are fixed: whatever the caller checked, nothing is written past them.
	if( vbase + numVerts > MAX_ARRAY_VERTS || r_backacc.elemCount + addElems > MAX_ARRAY_ELEMENTS ) {
		Com_DPrintf( "R_PushMesh: %u vertices and %u elements do not fit in the back end's arrays\n",
			vbase + numVerts, r_backacc.elemCount + addElems );
		return false;
	}

	// Set only after the size check, so a refused mesh leaves the flags of the batch as they were.
	r_features = features;

	if( features & MF_TRIFAN )
		R_PushTrifanElements( numVerts );
	else if( features & MF_QUAD )
		R_PushQuadElements( numVerts ); else if( features & MF_NONBATCHED ) {
		// The mesh's elements are used unshifted and the count is assigned, not added. A
		// non-batched mesh therefore has to be the first one pushed after R_ClearArrays.
		elemsArray = mesh->elems;
		r_backacc.elemCount = mesh->numElems;
	} else {
		// Elements count from the mesh's own first vertex and are shifted to where its vertices
		// land: with 100 vertices already in the batch, element 2 becomes 102.
		const elem_t *in = mesh->elems;
		elem_t *out = inElemsArray + r_backacc.elemCount;
		for( unsigned int i = 0; i < mesh->numElems; i++ )
			out[i] = vbase + in[i];
		r_backacc.elemCount += mesh->numElems;
	}

	if( features & MF_NONBATCHED ) {
		// True only for a deformed mesh that is not static. The copy goes to the start of the
		// arrays, where vertsArray still points after R_ClearArrays.
		if( ( features & ( MF_DEFORMVS | MF_STATIC_MESH ) ) == MF_DEFORMVS ) {
			// Deforms move the copies, so the mesh's own data stay as they were.
			if( mesh->xyzArray != inVertsArray )
				R_BackendMemcpy( inVertsArray, mesh->xyzArray, numVerts * sizeof( vec4_t ) );
			if( ( features & MF_NORMALS ) && mesh->normalsArray && mesh->normalsArray != inNormalsArray )
				R_BackendMemcpy( inNormalsArray, mesh->normalsArray, numVerts * sizeof( vec4_t ) );
		} else {
			vertsArray = mesh->xyzArray;
			if( ( features & MF_NORMALS ) && mesh->normalsArray )
				normalsArray = mesh->normalsArray;
		}
		// Coordinates are pointed at even when positions were copied for a deform, so they are
		// still the mesh's own memory.
		if( ( features & MF_STCOORDS ) && mesh->stArray )
			coordsArray = mesh->stArray;
		if( ( features & MF_LMCOORDS ) && mesh->lmstArray[0] ) {
			lightmapCoordsArray[0] = mesh->lmstArray[0];
			// Stops at the first set whose flag or data is missing. The flags of further sets are
			// the first one shifted left, one bit for each set.
			for( int i = 1; i < MAX_LIGHTMAPS && ( features & ( MF_LMCOORDS << i ) ) && mesh->lmstArray[i]; i++ )
				lightmapCoordsArray[i] = mesh->lmstArray[i];
		}
		if( ( features & MF_SVECTORS ) && mesh->sVectorsArray )
			sVectorsArray = mesh->sVectorsArray;
	} else {
		// A mesh whose data already is the batch array itself is not copied again; the same test
		// guards the other streams below, except the lightmap coordinates.
		if( mesh->xyzArray != inVertsArray )
			R_BackendMemcpy( inVertsArray[vbase], mesh->xyzArray, numVerts * sizeof( vec4_t ) );
		if( ( features & MF_NORMALS ) && mesh->normalsArray && mesh->normalsArray != inNormalsArray )
			R_BackendMemcpy( inNormalsArray[vbase], mesh->normalsArray, numVerts * sizeof( vec4_t ) );
		if( ( features & MF_STCOORDS ) && mesh->stArray && mesh->stArray != inCoordsArray )
			R_BackendMemcpy( inCoordsArray[vbase], mesh->stArray, numVerts * sizeof( vec2_t ) );
		if( ( features & MF_LMCOORDS ) && mesh->lmstArray[0] ) {
			R_BackendMemcpy( inLightmapCoordsArray[0][vbase], mesh->lmstArray[0], numVerts * sizeof( vec2_t ) );
			for( int i = 1; i < MAX_LIGHTMAPS && ( features & ( MF_LMCOORDS << i ) ) && mesh->lmstArray[i]; i++ )
				R_BackendMemcpy( inLightmapCoordsArray[i][vbase], mesh->lmstArray[i], numVerts * sizeof( vec2_t ) );
		}
		if( ( features & MF_SVECTORS ) && mesh->sVectorsArray && mesh->sVectorsArray != inSVectorsArray )
			R_BackendMemcpy( inSVectorsArray[vbase], mesh->sVectorsArray, numVerts * sizeof( vec4_t ) );
	}

	if( ( features & MF_COLORS ) && mesh->colorsArray[0] ) {
		// Tests for static rather than non-batched, so a mesh drawn alone for deforms has its
		// colours copied. Those copies go to inColorsArray, and colorArray is left unchanged.
		if( features & MF_STATIC_MESH ) {
			colorArray = mesh->colorsArray[0];
		} else {
			R_BackendMemcpy( inColorsArray[0][vbase], mesh->colorsArray[0], numVerts * sizeof( byte_vec4_t ) );
			for( int i = 1; i < MAX_LIGHTMAPS && ( features & ( MF_COLORS << i ) ) && mesh->colorsArray[i]; i++ )
				R_BackendMemcpy( inColorsArray[i][vbase], mesh->colorsArray[i], numVerts * sizeof( byte_vec4_t ) );
		}
	}

	r_backacc.vertCount += numVerts;
	return true;
}

// Gathers elements that refer to vertices in the mesh's vertex buffer, so several parts of that
// buffer can go out in one draw. The first call switches from the elements of the earlier push to
// inElemsArray, and later calls append. On failure the earlier push is restored, everything
// gathered so far is dropped, and drawing goes back to the buffer's own range.
bool R_PushVBOElements( const elem_t *elems, unsigned int numElems, unsigned int firstVert, unsigned int numVerts ) {
	// what the in-place push left, for going back to the buffer's range
	static elem_t *meshElems;
	static unsigned int meshElemCount;
	if( !r_back.vboElements ) {
		meshElems = elemsArray;
		meshElemCount = r_backacc.elemCount;
		r_back.vboElements = true;
		r_back.vboFirstVert = firstVert;
		// For zero vertices this wraps around, but the test below then refuses the call and clears
		// vboElements, so the range is not used.
		r_back.vboLastVert = firstVert + numVerts - 1;
		r_back.vboVertCount = 0;
		elemsArray = inElemsArray;
		r_backacc.elemCount = 0;
	}
	// Checked after the switch above, so that even a refused first call restores the saved
	// elements through the same path.
	if( !numVerts || r_backacc.elemCount + numElems > MAX_ARRAY_ELEMENTS ) {
		r_back.vboElements = false;
		elemsArray = meshElems;
		r_backacc.elemCount = meshElemCount;
		return false;
	}
	// Elements are relative to firstVert: with firstVert 100, element 3 becomes 103, an index into
	// the whole buffer.
	elem_t *out = inElemsArray + r_backacc.elemCount;
	for( unsigned int i = 0; i < numElems; i++ )
		out[i] = (elem_t)firstVert + elems[i];
	r_backacc.elemCount += numElems;
	// The sum of the parts is kept apart from the range they span. Vertices 100-149 followed by
	// 300-319 give a count of 70 but a range of 100-319, which holds 220.
	r_back.vboVertCount += numVerts;
	r_back.vboFirstVert = std::min( r_back.vboFirstVert, firstVert );
	r_back.vboLastVert = std::max( r_back.vboLastVert, firstVert + numVerts - 1 );
	return true;
}

// ---- drawing ----

void R_LockArrays( int numVerts ) {
	if( r_bufferBound || r_arraysLocked )
		return;
	if( !r_back.meshVBO ) {
		GL_CountState();
		// The stride of 16 bytes steps over whole four-float vertices, of which only the first
		// three floats are used.
		qglVertexPointer( 3, GL_FLOAT, 16, vertsArray );
		if( r_features & MF_ENABLENORMALS ) {
			GL_CountState( 2 );
			r_normalsEnabled = true;
			qglEnableClientState( GL_NORMAL_ARRAY );
			qglNormalPointer( GL_FLOAT, 16, normalsArray );
		}
		if( glConfig.ext.compiled_vertex_array && qglLockArraysEXT ) {
			GL_CountState();
			qglLockArraysEXT( 0, numVerts );
		}
		r_arraysLocked = true;
		return;
	}

	// With a buffer bound, the pointer arguments below are byte offsets into it, not addresses;
	// positions start at offset 0.
	const mesh_vbo_t *vbo = r_back.meshVBO;
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, vbo->vertexId );
	// pushed elements come from the client arrays
	GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, r_back.vboElements ? 0 : vbo->elemId );
	if( r_features & MF_BONES ) {
		GL_CountState( 2 );
		// Attribute 1 takes the bone indices as they are, from 0 to 255, while attribute 7 takes
		// the weights normalised, so a byte of 255 becomes 1.0.
		r_bonesEnabled = true;
		GL_EnableVertexAttrib( 1, true );
		qglVertexAttribPointerARB( 1, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4,
			(const GLvoid *)(intptr_t)vbo->bonesIndicesOffset );
		GL_EnableVertexAttrib( 7, true );
		qglVertexAttribPointerARB( 7, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4,
			(const GLvoid *)(intptr_t)vbo->bonesWeightsOffset );
	}
	if( r_features & MF_ENABLENORMALS ) {
		GL_CountState( 2 );
		r_normalsEnabled = true;
		qglEnableClientState( GL_NORMAL_ARRAY );
		qglNormalPointer( GL_FLOAT, 16, (const GLvoid *)(intptr_t)vbo->normalsOffset );
	}
	GL_CountState();
	qglVertexPointer( 3, GL_FLOAT, 16, nullptr );
	r_bufferBound = true;
}

// Undoes what R_LockArrays switched on, as recorded in the flags, and does nothing when neither
// flag is set, so it may be called at any time.
void R_UnlockArrays( void ) {
	if( r_bufferBound ) {
		if( r_bonesEnabled ) {
			GL_EnableVertexAttrib( 1, false );
			GL_EnableVertexAttrib( 7, false );
			r_bonesEnabled = false;
		}
		if( r_normalsEnabled ) {
			GL_CountState();
			qglDisableClientState( GL_NORMAL_ARRAY );
			r_normalsEnabled = false;
		}
		// Both buffers are unbound because OpenGL would otherwise read later client pointers as
		// offsets into them.
		GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 0 );
		GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, 0 );
		r_bufferBound = false;
		return;
	}
	if( !r_arraysLocked )
		return;
	if( glConfig.ext.compiled_vertex_array && qglUnlockArraysEXT ) {
		GL_CountState();
		qglUnlockArraysEXT();
	}
	if( r_normalsEnabled ) {
		GL_CountState();
		qglDisableClientState( GL_NORMAL_ARRAY );
		r_normalsEnabled = false;
	}
	r_arraysLocked = false;
}

// Issues one draw from one of three sources: gathered elements over a vertex buffer, the mesh
// buffer's own range, or the client arrays. Only the first two add to the vertex buffer counters.
void R_DrawElements( void ) {
	unsigned int numVerts, numElems, firstVert;
	const GLvoid *indices;
	unsigned int drawnVerts;
	if( r_bufferBound && r_back.vboElements ) {
		firstVert = r_back.vboFirstVert;
		// The range runs over all vertices between the lowest and highest part, while the
		// statistics use the vertices really pushed.
		numVerts = r_back.vboLastVert - r_back.vboFirstVert + 1;
		drawnVerts = r_back.vboVertCount;
		numElems = r_backacc.elemCount;
		// A client address, which works because R_LockArrays binds no element buffer when
		// vboElements is set.
		indices = elemsArray;
		r_backacc.frameVBOVerts += drawnVerts;
		r_backacc.frameVBOTris += numElems / 3;
	} else if( r_bufferBound && r_back.meshBuffer ) {
		const meshbuffer_t *mb = r_back.meshBuffer;
		numVerts = (unsigned int)mb->numVerts;
		numElems = (unsigned int)mb->numElems;
		firstVert = (unsigned int)mb->firstVBOVert;
		// A byte offset into the bound element buffer: with four-byte elements, a first element of
		// 300 gives 1200.
		indices = (const GLvoid *)(intptr_t)( mb->firstVBOElem * (int)sizeof( elem_t ) );
		drawnVerts = numVerts;
		r_backacc.frameVBOVerts += numVerts;
		r_backacc.frameVBOTris += numElems / 3;
	} else {
		numVerts = r_backacc.vertCount;
		numElems = r_backacc.elemCount;
		firstVert = 0;
		indices = elemsArray;
		drawnVerts = numVerts;
	}
	// The range call also names the lowest and highest vertex used, both inclusive, hence the - 1.
	if( glConfig.ext.draw_range_elements && qglDrawRangeElementsEXT )
		qglDrawRangeElementsEXT( GL_TRIANGLES, firstVert, firstVert + numVerts - 1, numElems, GL_UNSIGNED_INT, indices );
	else
		qglDrawElements( GL_TRIANGLES, numElems, GL_UNSIGNED_INT, indices );
	r_backacc.frameVerts += drawnVerts;
	r_backacc.frameTris += numElems / 3;
	r_backacc.frameDraws++;
}

// Draws what is in the arrays with the colours prepared for the pass. A colour count of 1 means
// one colour for the whole mesh, a larger count means one per vertex, and 0 leaves the current
// colour alone.
void R_FlushArrays( void ) {
	if( !r_backacc.vertCount || !r_backacc.elemCount )
		return;
	bool colorArrayOn = false;
	if( r_backacc.colorCount == 1 ) {
		GL_CountState();
		qglColor4ubv( colorArray[0] );
	} else if( r_backacc.colorCount > 1 ) {
		GL_CountState( 3 );  // the array on, its pointer, and off again after the draw
		qglEnableClientState( GL_COLOR_ARRAY );
		// With a vertex buffer bound the colours come from the buffer at its stored offset;
		// colorArray is used only for client arrays.
		if( r_bufferBound && r_back.meshVBO )
			qglColorPointer( 4, GL_UNSIGNED_BYTE, 0, (const GLvoid *)(intptr_t)r_back.meshVBO->colorsOffset[0] );
		else
			qglColorPointer( 4, GL_UNSIGNED_BYTE, 0, colorArray );
		colorArrayOn = true;
	}
	// r_drawelements at 0 stops only the drawing of views with a world; 2D drawing and views
	// without a world model still appear.
	if( r_drawelements->integer || glState.in2DMode || !r_backView.worldModel )
		R_DrawElements();
	if( colorArrayOn )
		qglDisableClientState( GL_COLOR_ARRAY );
}

// Applies culling and the polygon offset at once, but only stores the remaining bits in
// r_back.stateBits. MF_NOCULL or gl_cull at 0 overrides the shader's cull flags.
void R_SetShaderState( void ) {
	const shader_t *shader = r_back.currentShader;
	if( !gl_cull->integer || ( r_features & MF_NOCULL ) )
		GL_Cull( 0 );
	else if( shader->flags & SHADER_CULL_FRONT )
		GL_Cull( GL_FRONT );
	else if( shader->flags & SHADER_CULL_BACK )
		GL_Cull( GL_BACK );
	else
		GL_Cull( 0 );

	glstatebits_t bits = 0;
	// The first match wins, so a decal keeps its own offset even in a shadow map view.
	if( r_features & MF_POLYGONOFFSET_DECAL ) {
		bits |= GLSB_POLYGON_OFFSET;
		GL_PolygonOffset( -1, -2 );
	} else if( r_features & MF_POLYGONOFFSET ) {
		bits |= GLSB_POLYGON_OFFSET;
		GL_PolygonOffset( 0, 25 );
	} else if( r_backView.params & PASS_SHADOWMAP ) {
		bits |= GLSB_POLYGON_OFFSET;
		GL_PolygonOffset( 1, 4 );
	}
	if( shader->flags & SHADER_NO_DEPTH_TEST )
		bits |= GLSB_NO_DEPTH_TEST;
	if( r_features & MF_NOCOLORWRITE )
		bits |= GLSB_NO_COLOR_WRITE;
	r_back.stateBits = bits;
}

// Until the matching end call, R_RenderMeshBuffer takes its short outline path and skips
// R_SetShaderState, so the culling set here stays in force.
void R_BackendBeginTriangleOutlines( void ) {
	r_triangleOutlines = true;
	qglColor4fv( colorWhite );
	GL_Cull( 0 );
	GL_SetState( GLSB_NO_DEPTH_TEST );
	qglDisable( GL_TEXTURE_2D );
	if( glConfig.ext.texture3D )
		qglDisable( GL_TEXTURE_3D );
	qglPolygonMode( GL_FRONT_AND_BACK, GL_LINE );
}

// Has to follow the begin call, since the line polygon mode would otherwise stay on for normal
// drawing.
void R_BackendEndTriangleOutlines( void ) {
	r_triangleOutlines = false;
	qglColor4fv( colorWhite );
	GL_SetState( 0 );
	qglEnable( GL_TEXTURE_2D );
	qglPolygonMode( GL_FRONT_AND_BACK, GL_FILL );
}

static void R_SetColorForOutlines( void ) {
	const float *c = colorWhite;
	if( r_showtris->integer == 2 && r_back.meshBuffer ) {
		// The lowest two bits of the sort key choose the colour: a key of 6 gives 2 and therefore
		// green.
		switch( r_back.meshBuffer->sortkey & 3 ) {
		case 2: c = colorGreen; break;
		case 1: c = colorBlue; break;
		case 3: return; // coronas keep the last colour
		default: c = r_back.meshBuffer->infokey < 0 ? colorRed : colorWhite; break;
		}
	}
	Vector4Copy( c, r_triOutlinesColor );
}

// The outline mode asks for normals too; they are not drawn.
void R_DrawNormals( void ) {}

// Draws the mesh in one plain colour. It works on a copy of the shader's first pass, or on an
// empty pass when there is none, so the shader itself is not changed.
void R_DrawTriangles( void ) {
	static shaderpass_t zeroPass;
	r_back.dlightBits = 0;
	r_back.passFog = r_back.vertexFog = nullptr;
	r_back.stateBits = GLSB_NO_DEPTH_TEST;

	const shader_t *shader = r_back.currentShader;
	r_triOutlinesPass = shader->numpasses ? shader->passes[0] : zeroPass;
	static shaderfunc_t noFunc;
	// Colour and alpha both read from r_triOutlinesColor, alpha from its fourth component, so the
	// colour may still be chosen after the pass is set up.
	r_triOutlinesPass.rgbgen.type = RGB_GEN_CONST;
	r_triOutlinesPass.rgbgen.args = r_triOutlinesColor;
	r_triOutlinesPass.rgbgen.func = &noFunc;
	r_triOutlinesPass.alphagen.type = ALPHA_GEN_CONST;
	r_triOutlinesPass.alphagen.args = r_triOutlinesColor + 3;
	r_triOutlinesPass.alphagen.func = &noFunc;
	r_triOutlinesPass.flags = SHADERPASS_NOCOLORARRAY;
	r_triOutlinesPass.numtcmods = 0;
	r_triOutlinesPass.anim_fps = 0;
	r_triOutlinesPass.images[0] = r_whitetexture;
	// A pass that used a program keeps using one, but the default one.
	if( r_triOutlinesPass.program ) {
		r_triOutlinesPass.program = "*r_defaultQ3AShaderProgram";
		r_triOutlinesPass.program_type = GLSL_PROGRAM_TYPE_Q3A_SHADER;
	}
	R_SetColorForOutlines();
	R_AccumulatePass( &r_triOutlinesPass, 0 );
	R_RenderAccumulatedPasses();
}

// Draws the batch with the shader, fog and lights encoded in the mesh buffer's keys, then empties
// the arrays. Decisions are stored in r_back, where the pass code can find them. The order
// matters: the shader comes first, then state and deforms, and the arrays are locked last.
void R_RenderMeshBuffer( const meshbuffer_t *mb, const void *bones ) {
	if( !r_backacc.vertCount || !r_backacc.elemCount ) {
		R_ClearArrays();
		return;
	}

	const backend_entity_t *e = r_backView.currentEntity;
	if( ( r_features & MF_NOCOLORWRITE ) || glState.in2DMode ) {
		// The mask gives a valid index only because MAX_SHADERS is taken to be a power of two.
		r_back.currentShader = ( r_features & MF_NOCOLORWRITE ) && !glState.in2DMode ? R_OcclusionShader()
			: &r_shaders[mb->shaderkey & ( MAX_SHADERS - 1 )];
		// Falls back to the mesh's own shader when there is no occlusion shader.
		if( !r_back.currentShader )
			r_back.currentShader = &r_shaders[mb->shaderkey & ( MAX_SHADERS - 1 )];
		r_back.passFog = r_back.vertexFog = nullptr;
		r_back.dlightBits = r_back.shadowBits = 0;
		r_back.lightStyle = nullptr;
		r_back.dlightPassesAllowed = 0;
	} else {
		r_back.currentShader = &r_shaders[mb->shaderkey & ( MAX_SHADERS - 1 )];
		const shader_t *shader = r_back.currentShader;
		r_back.passFog = r_back.vertexFog = nullptr;
		// Bits 2-9 of the sort key hold the fog number plus one. A field of 3 means fog 2, and 0
		// becomes -1, meaning none.
		const int fognum = (int)( ( mb->sortkey >> 2 ) & 0xff ) - 1;
		if( r_backView.worldModel && fognum >= 0 && fognum < r_backView.numfogs ) {
			fog_t *fog = &r_backView.fogs[fognum];
			if( fog->shader ) {
				// At most one of the two fog pointers is set: passFog for depth-writing or sky
				// shaders that sort before banners and for shaders with a fog distance, vertexFog
				// for the others.
				if( ( shader->sort < SHADER_SORT_BANNER && ( shader->flags & ( SHADER_DEPTHWRITE | SHADER_SKY ) ) ) ||
					shader->fog_dist )
					r_back.passFog = fog;
				else
					r_back.vertexFog = fog;
			}
		}
		r_back.dlightBits = mb->infokey > 0 ? mb->dlightbits : 0;
		r_back.shadowBits = mb->shadowbits & r_backView.shadowBits;
		r_back.lightStyle = nullptr;
		// The bits from 10 upwards hold the style plus one, so 5 means style 4. Zero has to be
		// tested separately below, since 0 - 1 masked gives 127, which could pass as a style.
		const int style = (int)( ( ( mb->sortkey >> 10 ) - 1 ) & 0x7f );
		if( r_backView.worldModel && ( mb->sortkey >> 10 ) && style < r_backView.numSuperLightStyles )
			r_back.lightStyle = &r_backView.superLightStyles[style];
		r_back.dlightPassesAllowed = !( shader->flags & SHADER_NO_MODULATIVE_DLIGHTS );
	}
	const shader_t *shader = r_back.currentShader;

	r_back.glslDrawn = r_back.lightmapDrawn = 0;
	r_back.meshBuffer = mb;
	r_back.meshVBO = R_VBOByIndex( mb->vboIndex );
	// Bones are used only if the mesh asks for them, the pointer is set and the first int it
	// points to is not zero; otherwise r_back.bones is null.
	r_back.bones = ( r_features & MF_BONES ) && bones && *(const int *)bones ? bones : nullptr;

	if( glState.in2DMode ) {
		r_back.shaderTime = Sys_Milliseconds() * 0.001f;
	} else if( !e || e->world ) {
		r_back.entityRGBA[0] = r_back.entityRGBA[1] = r_back.entityRGBA[2] = r_back.entityRGBA[3] = 1;
		r_back.shaderTime = r_backView.time * 0.001f;
	} else {
		memcpy( r_back.entityRGBA, e->color, 4 );
		// An entity time later than the view time gives 0, because the unsigned difference would
		// wrap to a huge value. With a view time of 1000 and an entity time of 750 the result is
		// 0.25 seconds.
		r_back.shaderTime = (unsigned int)e->shaderTime > r_backView.time ? 0.0f
			: ( r_backView.time - (unsigned int)e->shaderTime ) * 0.001f;
	}

	// Flat drawing needs a positive infokey, a shader that allows it and a loaded flat texture. It
	// also switches on lightmap-only drawing.
	const bool drawFlat = r_backView.drawFlat && mb->infokey > 0 && !( shader->flags & SHADER_NO_DRAWFLAT ) &&
		r_drawflattexture;
	const bool lightmapOnly = drawFlat || r_backView.lightmapOnly;

	if( !r_triangleOutlines )
		R_SetShaderState();

	// Keeps the first triangle for portal captures. It is taken before the deforms below, so the
	// corners are where the mesh was pushed.
	if( ( shader->flags & ( SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 ) ) && r_backacc.elemCount >= 3 ) {
		for( int i = 0; i < 3; i++ )
			VectorCopy( vertsArray[elemsArray[i]], r_back.portalTriangle[i] );
	}

	// Must come before the lock, because OpenGL may keep results computed from locked vertices and
	// would miss later changes.
	if( r_features & MF_DEFORMVS )
		R_DeformVertices();

	// An earlier mesh may still hold the lock, and R_LockArrays would then return without taking
	// over this mesh's pointers.
	R_UnlockArrays();

	if( r_triangleOutlines ) {
		R_LockArrays( r_backacc.vertCount );
		if( r_backView.params & PASS_TRIANGLEOUTLINES )
			R_DrawTriangles();
		if( r_backView.params & PASS_SHOWNORMALS )
			R_DrawNormals();
		R_ClearArrays();
		GL_CountState();
		qglMatrixMode( GL_MODELVIEW );
		return;
	}

	r_outlinePass = nullptr;
	// Outlines are for opaque, front-culled shaders on entities with an outline height, outside
	// shadow map and clip plane views. A viewer model gets one only in a mirror.
	if( glConfig.ext.GLSL && e && ( ( r_backView.params & PASS_MIRROR ) || !( e->renderfx & ENTFX_VIEWERMODEL ) ) &&
		e->outlineHeight && !( r_backView.params & PASS_CLIPPLANE ) && shader->sort == SHADER_SORT_OPAQUE &&
		( shader->flags & SHADER_CULL_FRONT ) && !( r_backView.params & PASS_SHADOWMAP ) ) {
		// Set before R_LockArrays, which reads this flag to decide whether to enable the normal
		// array.
		r_features |= MF_ENABLENORMALS;
		r_outlinePass = &r_GLSLpasses[2];
	}

	R_LockArrays( r_backacc.vertCount );
	// The passes are collected first and then rendered, while the arrays stay locked.
	// R_ClearArrays has to wait until both calls are done, as it resets the counts and pointers
	// they use.
	R_StackShaderPasses( drawFlat, lightmapOnly, r_outlinePass );
	R_RenderAccumulatedPasses();
	R_ClearArrays();
	GL_CountState();
	qglMatrixMode( GL_MODELVIEW );
}
