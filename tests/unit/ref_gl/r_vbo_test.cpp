// Static mesh vertex buffers over the recording GL: layouts, uploads, slots and releases.
#include "support/ref_fake_env.h"

namespace {

// Creates, fills and frees static mesh buffers and compares offsets, slot indices and recorded
// glBufferSubDataARB calls with values worked out by hand. SetUp clears the call log after
// start-up, so only the calls of the test are counted. R_CreateStaticMeshVBO picks a slot and lays
// out the arrays, the upload functions write at those offsets, and a buffer ends by direct
// release, by tag, by registration or at shutdown. Slot indices start at 1 and a released entry
// reads 0, which is why tests still look at index through a pointer after its release.
class RefVBO : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
		fakegl::ClearCalls();
	}
};

// Expected byte offsets for one feature set. 0 means the array is absent, since offset 0 belongs
// to the positions; size leaves out the elements, which the test adds.
struct LayoutCase {
	const char *what;
	meshfeatures_t features;
	int normals, svectors, st, lm0, lm1, colors0, colors1, bones, size;
};

// Per vertex, positions, normals and s-vectors take 16 bytes, each st or lightmap set 8, and
// colours, bone indices and bone weights 4 each. With s-vectors and st, 10 vertices give normals
// at 160, s-vectors at 320, st at 480 and an end at 560.
TEST_F( RefVBO, LaysOutArraysByFeatures ) {
	// 10 vertices: 160 bytes of positions, then the arrays in order
	static const LayoutCase cases[] = {
		{ "positions and normals only", 0, 160, 0, 0, 0, 0, 0, 0, 0, 320 },
		{ "normals bit is not looked at", MF_NORMALS, 160, 0, 0, 0, 0, 0, 0, 0, 320 },
		{ "s-vectors and st", MF_SVECTORS | MF_STCOORDS, 160, 320, 480, 0, 0, 0, 0, 0, 560 },
		{ "lightmap sets stop at the first missing bit", MF_LMCOORDS | ( MF_LMCOORDS << 2 ), 160, 0, 0, 320, 0, 0,
			0, 0, 400 },
		{ "two lightmaps and two colours", MF_LMCOORDS | ( MF_LMCOORDS << 1 ) | MF_COLORS | ( MF_COLORS << 1 ), 160, 0,
			0, 320, 400, 480, 520, 0, 560 },
		{ "bones", MF_BONES, 160, 0, 0, 0, 0, 0, 0, 320, 400 },
	};
	for( const LayoutCase &c : cases ) {
		SCOPED_TRACE( c.what );
		mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 10, 6, c.features, VBO_TAG_MODEL );
		ASSERT_NE( vbo, nullptr );
		EXPECT_EQ( vbo->normalsOffset, c.normals );
		EXPECT_EQ( vbo->sVectorsOffset, c.svectors );
		EXPECT_EQ( vbo->stOffset, c.st );
		EXPECT_EQ( vbo->lmstOffset[0], c.lm0 );
		EXPECT_EQ( vbo->lmstOffset[1], c.lm1 );
		EXPECT_EQ( vbo->lmstOffset[2], 0 );
		EXPECT_EQ( vbo->colorsOffset[0], c.colors0 );
		EXPECT_EQ( vbo->colorsOffset[1], c.colors1 );
		EXPECT_EQ( vbo->bonesIndicesOffset, c.bones );
		EXPECT_EQ( vbo->bonesWeightsOffset, c.bones ? c.bones + 40 : 0 );
		// The size also counts the 6 elements of 4 bytes, so the first case comes to 320 + 24 =
		// 344.
		EXPECT_EQ( vbo->size, c.size + 6 * 4 );
		R_ReleaseMeshVBO( vbo );
	}
}

TEST_F( RefVBO, UploadsWhatTheMeshHasAndReportsWhatItLacks ) {
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 8, 6, MF_STCOORDS | MF_LMCOORDS | ( MF_LMCOORDS << 2 ), 1 );
	ASSERT_NE( vbo, nullptr );
	vec4_t xyz[4] = {};
	vec2_t lm[4] = {};
	mesh_t mesh = {};
	mesh.numVerts = 4;
	mesh.xyzArray = xyz;
	mesh.lmstArray[0] = lm;
	mesh.lmstArray[2] = lm; // the buffer has no room for set 2
	fakegl::ClearCalls();
	// The result names what the buffer has room for and the mesh does not supply. Normals appear
	// although they were not asked for, because the layout gives them room regardless; lightmap
	// set 2 is absent because the layout dropped it.
	EXPECT_EQ( R_UploadVBOVertexData( vbo, 2, &mesh ), MF_NORMALS | MF_STCOORDS );
	const auto uploads = fakegl::CallsOf( "glBufferSubDataARB" );
	ASSERT_EQ( uploads.size(), 2u ) << "positions and lightmap set 0";
	EXPECT_EQ( uploads[0].args[1], 2 * 16 ) << "the first vertex counts vertices";
	// Lightmap coordinates take 8 bytes a vertex, so starting at vertex 2 skips 16 bytes of the
	// set, and 4 vertices write 32.
	EXPECT_EQ( uploads[1].args[1], vbo->lmstOffset[0] + 2 * 8 );
	EXPECT_EQ( uploads[1].args[2], 4 * 8 );

	// A zeroed struct has buffer name 0, which in GL means no buffer. The result 0 therefore does
	// not prove that anything was written.
	mesh_vbo_t bare = {};
	EXPECT_EQ( R_UploadVBOVertexData( &bare, 0, &mesh ), 0u ) << "no vertex buffer";
}

TEST_F( RefVBO, WritesElementsRaisedByTheFirstVertexAndTriangleFans ) {
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 16, 16, 0, 1 );
	ASSERT_NE( vbo, nullptr );
	elem_t elems[3] = { 0, 1, 2 };
	mesh_t mesh = {};
	mesh.numElems = 3;
	mesh.elems = elems;
	fakegl::ClearCalls();
	// 5 is added to each index and 3 is the first element to write: 0, 1, 2 become 5, 6, 7 at byte
	// 12.
	R_UploadVBOElemData( vbo, 5, 3, &mesh );
	// A fan of 5 vertices from vertex 1 gives 5 - 2 = 3 triangles that share vertex 1, written
	// from element 6 on.
	R_UploadVBOElemTrifanData( vbo, 1, 6, 5 );
	const auto uploads = fakegl::CallsOf( "glBufferSubDataARB" );
	ASSERT_EQ( uploads.size(), 2u );
	auto indices = []( const fakegl::Call &c ) {
		std::vector<elem_t> out( c.data.size() / sizeof( elem_t ) );
		memcpy( out.data(), c.data.data(), c.data.size() );
		return out;
	};
	EXPECT_EQ( uploads[0].args[1], 3 * 4 );
	EXPECT_EQ( indices( uploads[0] ), ( std::vector<elem_t>{ 5, 6, 7 } ) );
	EXPECT_EQ( uploads[1].args[1], 6 * 4 );
	EXPECT_EQ( indices( uploads[1] ), ( std::vector<elem_t>{ 1, 2, 3, 1, 3, 4, 1, 4, 5 } ) ) << "5 vertices, 3 triangles";
}

TEST_F( RefVBO, BonesNeedBothArrays ) {
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 4, 3, MF_BONES, 2 );
	ASSERT_NE( vbo, nullptr );
	const uint8_t indices[16] = {}, weights[16] = {};
	fakegl::ClearCalls();
	// Indices without weights are refused as a whole: MF_BONES comes back and not even the indices
	// are written.
	EXPECT_EQ( R_UploadVBOBonesData( vbo, 0, 4, indices, nullptr ), MF_BONES );
	EXPECT_EQ( fakegl::Count( "glBufferSubDataARB" ), 0u );
	EXPECT_EQ( R_UploadVBOBonesData( vbo, 0, 4, indices, weights ), 0u );
	EXPECT_EQ( fakegl::Count( "glBufferSubDataARB" ), 2u );
}

TEST_F( RefVBO, FullTableRefusesAndAReleasedSlotIsReusedFirst ) {
	std::vector<mesh_vbo_t *> vbos;
	for( int i = 0; i < MAX_MESH_VERTEX_BUFFER_OBJECTS; i++ )
		vbos.push_back( R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 ) );
	EXPECT_EQ( vbos.back()->index, MAX_MESH_VERTEX_BUFFER_OBJECTS );
	EXPECT_EQ( R_GetNumberOfActiveVBOs(), MAX_MESH_VERTEX_BUFFER_OBJECTS );
	EXPECT_EQ( R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 ), nullptr );

	// Entry 100 of the vector has index 101. In the full table this leaves a single hole, which
	// the next creation has to find.
	R_ReleaseMeshVBO( vbos[100] );
	mesh_vbo_t *again = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 );
	ASSERT_NE( again, nullptr );
	EXPECT_EQ( again->index, 101 );
	EXPECT_EQ( R_VBOByIndex( 1 ), vbos[0] );
	EXPECT_EQ( R_VBOByIndex( 0 ), nullptr );
	EXPECT_EQ( R_VBOByIndex( MAX_MESH_VERTEX_BUFFER_OBJECTS + 1 ), nullptr );
	R_ShutdownVBO();
	EXPECT_EQ( R_GetNumberOfActiveVBOs(), 0 );
}

TEST_F( RefVBO, OutOfMemoryOrNoExtensionGivesNoBuffer ) {
	fakegl::Profile p = fakegl::FullProfile();
	p.bufferOutOfMemory = true;
	Configure( p );
	EXPECT_EQ( R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 ), nullptr );
	// A failure halfway has to be undone: the GL name is deleted, no slot stays taken and the
	// cached binding returns to 0.
	EXPECT_EQ( fakegl::Count( "glDeleteBuffersARB" ), 1u ) << "the buffer made is deleted";
	EXPECT_EQ( R_GetNumberOfActiveVBOs(), 0 );
	EXPECT_EQ( glState.currentArrayVBO, 0u );

	p.bufferOutOfMemory = false;
	Configure( p );
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 );
	ASSERT_NE( vbo, nullptr );
	EXPECT_EQ( vbo->index, 1 ) << "the failed creation kept its slot free";

	glConfig.ext.vertex_buffer_object = false;
	EXPECT_EQ( R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 ), nullptr );
}

TEST_F( RefVBO, ReleasesByTagAndByRegistration ) {
	mesh_vbo_t *world = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, VBO_TAG_WORLD );
	mesh_vbo_t *model = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, VBO_TAG_MODEL );
	mesh_vbo_t *old = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, VBO_TAG_MODEL );
	R_FreeVBOsByTag( VBO_TAG_WORLD );
	EXPECT_EQ( world->index, 0 );
	EXPECT_EQ( model->index, 2 );

	R_BeginRegistration();
	// R_EndRegistration frees what was not touched since R_BeginRegistration, so the touch has to
	// fall between the two.
	R_TouchMeshVBO( model );
	R_EndRegistration();
	EXPECT_EQ( model->index, 2 ) << "touched in the new sequence";
	EXPECT_EQ( old->index, 0 );
	EXPECT_EQ( R_GetNumberOfActiveVBOs(), 1 );
}

TEST_F( RefVBO, DeletingTheBoundBufferForgetsItInTheCache ) {
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, 1 );
	ASSERT_NE( vbo, nullptr );
	const GLuint name = vbo->vertexId;
	// Binding by hand makes the cache hold this name. GL may hand out a deleted name again, and a
	// stale cache entry would then make the new buffer look bound already.
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, name );
	R_ReleaseMeshVBO( vbo );
	EXPECT_EQ( glState.currentArrayVBO, 0u );
}

}  // namespace
