// Inter-Quake models: bones and bind poses, frame poses from channel masks, the blend table,
// mesh slices, bounds, and the files that are refused.
#include <cmath>

#include "ref_gl/models/r_model_skeletal.h"
#include "support/model_writer.h"
#include "support/ref_model_env.h"

using namespace modelwriter;

namespace {

// Sine, and also cosine, of 45 degrees. A quaternion holds the half angle, so a quarter turn has
// this value in both z and w.
constexpr float kHalfTurnSin = 0.70710678f;

// Two bones (the root a quarter turn about up, the child one unit along the root's x), two
// frames with masked channels, six vertices in two meshes, per-frame bounds.
IqmModel TwoBoneModel() {
	IqmModel m;
	// Both z and w are negative. This is the same turn as with both positive, written with the w
	// below zero that the loader keeps for poses.
	IqmJoint root{ "root", -1, { 0, 0, 0 }, { 0, 0, -kHalfTurnSin, -kHalfTurnSin } };
	// No rotation is given, so in model space the child has the root's turn.
	IqmJoint child{ "hand", 0, { 1, 0, 0 } };
	m.joints = { root, child };
	IqmPose p0, p1;
	// The mask bits follow the ten channels in order: 0 to 2 translate, 3 to 6 rotate, 7 to 9
	// scale. A channel whose bit is set takes one value from each frame's data; the others use
	// their offset alone.
	p0.mask = 0x1 | 0x80;  // translate x, scale x (read and dropped)
	p0.offset = { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1 };  // w > 0: the rotation is negated
	// A masked channel decodes as offset + value * scale, so the root's x is 0 + 4 * 0.5 = 2 in
	// frame 0.
	p0.scale[0] = 0.5f;
	p0.scale[7] = 1;
	p1.mask = 0x4;  // translate z
	// Translate z starts from 1, and the w of -1 is already negative and so stays as it is.
	p1.offset = { 0, 0, 1, 0, 0, 0, -1, 1, 1, 1 };
	p1.scale[2] = 1;
	m.poses = { p0, p1 };
	// In each frame the values are the root's x, the root's scale x and the hand's z. The 9 has to
	// be consumed although it is dropped, otherwise the hand would read it as its z.
	m.frames = { { 4, 9, 3 }, { 8, 9, 5 } };
	// The last number of each entry is the radius the loader keeps for the frame, here 3.5 and 8.
	m.bounds = { { { -1, -2, -3 }, { 1, 2, 3 }, 2, 3.5f }, { { -4, 0, 0 }, { 0, 5, 6 }, 5, 8 } };
	// x equals the vertex number, so a slice that starts at the wrong vertex is seen at once.
	// Vertices 4 and 5 keep the default influence, bone 0 alone.
	for( int i = 0; i < 6; i++ ) {
		IqmVertex v;
		v.position = { (float)i, 0, 0 };
		v.st = { 0.25f * i, 1 };
		v.tangent = { 0, 1, 0, -1 };
		m.vertices.push_back( v );
	}
	m.vertices[0].indices = { 1, 0, 0, 0 };
	m.vertices[1].indices = { 0, 1, 0, 0 };
	// The two weights add up to 255, the whole influence in bytes.
	m.vertices[1].weights = { 128, 127, 0, 0 };
	// Copies the influences of vertex 1 along with its position, so x has to be set back to 2
	// afterwards.
	m.vertices[2] = m.vertices[1];
	m.vertices[2].position = { 2, 0, 0 };
	// Three influences, with bone 1 named twice. This vertex gives the model its second distinct
	// blend and the second mesh its largest weight count.
	m.vertices[3].indices = { 1, 0, 1, 0 };
	m.vertices[3].weights = { 100, 100, 55, 0 };
	// The third triangle runs backwards, which lets the rebasing test see that index order is
	// kept.
	m.triangles = { { 0, 1, 2 }, { 3, 4, 5 }, { 5, 4, 3 } };
	// The numbers are first vertex, vertex count, first triangle and triangle count. The second
	// mesh starts at vertex 3 so that its indices need rebasing, and its "_2" is there to be
	// stripped.
	IqmMesh a{ "body", "skins/body", 0, 3, 0, 1 }, b{ "arm_2", "skins/arm", 3, 3, 1, 2 };
	m.meshes = { a, b };
	return m;
}

// Splits a dual quaternion pose into rotation and translation, so that tests can compare plain
// numbers.
void PoseOf( const bonepose_t pose, quat_t rotation, vec3_t translation ) {
	DualQuat_ToQuatAndVector( pose, rotation, translation );
}

}  // namespace

class SkeletalModels : public RefModels {
protected:
	// The base fixture is set up first, so that nothing it does can replace the bone limit chosen
	// here.
	void SetUp() override {
		RefModels::SetUp();
		// Well above the two bones of TwoBoneModel, so static buffers are made unless a test
		// lowers it.
		glConfig.maxGLSLBones = 32;
	}
	std::string Load( const std::vector<uint8_t> &bytes, const char *name = "models/test.iqm" ) {
		return LoadWith( Mod_LoadSkeletalModel, name, bytes );
	}
	// Valid only after a successful Load, because the type of extradata is not checked.
	const skmodel_t *Skm() const { return (const skmodel_t *)mod_.extradata; }
};

TEST_F( SkeletalModels, LoadsBonesWithInvertedModelSpaceBindPoses ) {
	r_front.registrationSequence = 4;
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	EXPECT_EQ( mod_.type, MODTYPE_SKELETAL );
	EXPECT_EQ( mod_.touch, Mod_TouchSkeletalModel );
	EXPECT_EQ( mod_.registrationSequence, 4 );
	const skmodel_t *m = Skm();
	ASSERT_EQ( m->numbones, 2u );
	EXPECT_STREQ( m->bones[0].name, "root" );
	EXPECT_STREQ( m->bones[1].name, "hand" );
	EXPECT_EQ( m->bones[0].parent, -1 );
	EXPECT_EQ( m->bones[1].parent, 0 );

	// the child's bind pose in model space: one unit along the turned root's x, which is y
	const float expected[2][3] = { { 0, 0, 0 }, { 0, 1, 0 } };
	for( int b = 0; b < 2; b++ ) {
		dualquat_t bind;
		// DualQuat_Invert works in place and the model is const, so a copy is inverted. Inverting
		// the stored inverse gives the bind pose back.
		DualQuat_Copy( m->invbaseposes[b], bind );
		DualQuat_Invert( bind );
		quat_t q;
		vec3_t t;
		PoseOf( bind, q, t );
		for( int k = 0; k < 3; k++ )
			EXPECT_NEAR( t[k], expected[b][k], 1e-5 ) << b << " " << k;
		// The sign is ignored because q and -q are the same turn. Both bones expect the root's
		// quarter turn, as the child adds none.
		EXPECT_NEAR( std::fabs( q[2] ), kHalfTurnSin, 1e-5 ) << b;
		EXPECT_NEAR( std::fabs( q[3] ), kHalfTurnSin, 1e-5 ) << b;
	}
}

TEST_F( SkeletalModels, DecodesFramePosesThroughTheChannelMasks ) {
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	const skmodel_t *m = Skm();
	ASSERT_EQ( m->numframes, 2u );
	// per frame: root translate x (value x 0.5), root scale x (dropped), hand translate z (1 + value)
	const float rootX[2] = { 2, 4 }, handZ[2] = { 4, 6 };
	for( int f = 0; f < 2; f++ ) {
		quat_t q;
		vec3_t t;
		PoseOf( m->frames[f].boneposes[0], q, t );
		// Frame 0 gives 0 + 4 * 0.5 = 2 and frame 1 gives 0 + 8 * 0.5 = 4.
		EXPECT_NEAR( t[0], rootX[f], 1e-5 ) << f;
		EXPECT_NEAR( q[3], -1, 1e-6 ) << "a positive w is negated";
		PoseOf( m->frames[f].boneposes[1], q, t );
		// Frame 0 gives 1 + 3 = 4 and frame 1 gives 1 + 5 = 6. Had the root's scale value not been
		// consumed, the hand would read 9 and come out at 10.
		EXPECT_NEAR( t[2], handZ[f], 1e-5 ) << f;
		// x is not in the hand's mask, so it stays at its offset of 0 in both frames.
		EXPECT_NEAR( t[0], 0, 1e-6 ) << f;
		EXPECT_LE( q[3], 0 );
	}
}

TEST_F( SkeletalModels, ReducesInfluencesToATableOfDistinctBlends ) {
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	const skmodel_t *m = Skm();
	// One number names either a bone or a blend: values below numbones are bones, and value n from
	// there on is blends[n - numbones].
	EXPECT_EQ( m->vertexBlends[0], 1 ) << "a single bone is its own number";
	EXPECT_EQ( m->vertexBlends[1], 2 ) << "the first blend follows the bones";
	EXPECT_EQ( m->vertexBlends[2], 2 ) << "equal blends share an entry";
	// The second distinct blend, 2 bones + entry 1 = 3. Its weights are checked through blends[1]
	// below.
	EXPECT_EQ( m->vertexBlends[3], 3 );
	EXPECT_EQ( m->vertexBlends[4], 0 );
	EXPECT_EQ( m->numblends, 2u );
	EXPECT_EQ( m->blends[1].weights[2], 55 );

	// Another bone count shows that blend numbers start at this model's numbones and not at a
	// fixed value: the first blend is 20, and it is blends[0].
	IqmModel twenty = ChainModel( 20, 6 );
	twenty.vertices[4].indices = { 19, 3, 0, 0 };
	twenty.vertices[4].weights = { 200, 55, 0, 0 };
	ASSERT_EQ( Load( WriteIqm( twenty ) ), "" );
	EXPECT_EQ( Skm()->vertexBlends[4], 20 );
	EXPECT_EQ( Skm()->blends[0].indices[0], 19 );
}

TEST_F( SkeletalModels, MeshesAreRebasedSlicesOfTheSharedArrays ) {
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	const skmodel_t *m = Skm();
	ASSERT_EQ( m->nummeshes, 2u );
	const skmmesh_t &a = m->meshes[0], &b = m->meshes[1];
	EXPECT_STREQ( a.name, "body" );
	EXPECT_STREQ( b.name, "arm" );
	EXPECT_STREQ( b.skinName, "skins/arm" );
	EXPECT_NE( b.skin, nullptr );
	EXPECT_EQ( b.numverts, 3u );
	EXPECT_EQ( b.numtris, 2u );
	// The mesh has no copy of its vertices. It points into the model's array at its first vertex,
	// so its arrays last no longer than the model's.
	EXPECT_EQ( b.xyzArray, m->xyzArray + 3 );
	EXPECT_FLOAT_EQ( b.xyzArray[0][0], 3 );
	EXPECT_FLOAT_EQ( b.xyzArray[0][3], 1 );
	EXPECT_FLOAT_EQ( b.normalsArray[0][3], 0 );
	// Vertex 1 of the mesh is vertex 4 of the model, whose s is 0.25 * 4 = 1.
	EXPECT_FLOAT_EQ( b.stArray[1][0], 1 );
	EXPECT_EQ( b.vertexBlends, m->vertexBlends + 3 );
	// There are four weights to a vertex, so the slice starts at 3 * 4 = 12.
	EXPECT_EQ( b.blendWeights, m->blendWeights + 12 );
	// The file's triangles (3, 4, 5) and (5, 4, 3) less the mesh's first vertex, 3.
	const elem_t rebased[6] = { 0, 1, 2, 2, 1, 0 };
	for( int e = 0; e < 6; e++ )
		EXPECT_EQ( b.elems[e], rebased[e] ) << e;
	// The largest number of influences on one vertex of the mesh: two on vertices 1 and 2 here,
	// three on vertex 3 in the other mesh.
	EXPECT_EQ( a.maxWeights, 2u );
	EXPECT_EQ( b.maxWeights, 3u );
	ASSERT_NE( b.vbo, nullptr );
	EXPECT_EQ( b.vbo->tag, VBO_TAG_MODEL );
	EXPECT_NE( b.vbo->bonesIndicesOffset, 0 );

	// A chain model as built has one bone to a vertex, which gives the smallest count, 1.
	IqmModel single = ChainModel( 3, 6 );
	ASSERT_EQ( Load( WriteIqm( single ) ), "" );
	EXPECT_EQ( Skm()->meshes[0].maxWeights, 1u );
}

TEST_F( SkeletalModels, StaticBuffersOnlyWhenGlslCanSkinEveryBone ) {
	// One less than the model's bones. The file still loads but gets no static buffer.
	glConfig.maxGLSLBones = 1;
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	EXPECT_EQ( Skm()->meshes[0].vbo, nullptr );
	// Now the limit just covers both bones, so the missing buffer below is due to the extension
	// that is turned off.
	glConfig.maxGLSLBones = 2;
	glConfig.ext.vertex_buffer_object = false;
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	EXPECT_EQ( Skm()->meshes[0].vbo, nullptr );
}

TEST_F( SkeletalModels, TangentsAreReadOnlyWithGlsl ) {
	IqmModel m = TwoBoneModel();
	// The file has tangents, yet without GLSL the arrays stay null, in the model and in its
	// meshes.
	m.tangents = true;
	ASSERT_EQ( Load( WriteIqm( m ) ), "" );
	EXPECT_EQ( Skm()->sVectorsArray, nullptr );
	EXPECT_EQ( Skm()->meshes[1].sVectorsArray, nullptr );
	glConfig.ext.GLSL = true;
	ASSERT_EQ( Load( WriteIqm( m ) ), "" );
	ASSERT_NE( Skm()->sVectorsArray, nullptr );
	// The tangent (0, 1, 0, -1) as written in the file. Its w of -1 has to survive the load.
	EXPECT_FLOAT_EQ( Skm()->sVectorsArray[5][1], 1 );
	EXPECT_FLOAT_EQ( Skm()->sVectorsArray[5][3], -1 );
	EXPECT_EQ( Skm()->meshes[1].sVectorsArray, Skm()->sVectorsArray + 3 );

	// without the file's tangents they are computed for the whole model
	m.tangents = false;
	// The vertices lie on one line, which gives the first triangle no area. These edits make it a
	// right triangle with s along x and t along y, so its tangent is known.
	m.vertices[1].position = { 1, 0, 0 };
	m.vertices[1].st = { 1, 0 };
	m.vertices[2].position = { 0, 1, 0 };
	m.vertices[2].st = { 0, 1 };
	m.vertices[0].st = { 0, 0 };
	ASSERT_EQ( Load( WriteIqm( m ) ), "" );
	ASSERT_NE( Skm()->sVectorsArray, nullptr );
	EXPECT_NEAR( Skm()->sVectorsArray[0][0], 1, 1e-5 ) << "s runs along x";
}

TEST_F( SkeletalModels, FramesKeepTheirFileBoundsAndTheModelTheirUnion ) {
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	const skmodel_t *m = Skm();
	// The far corner of this box is sqrt( 1 + 4 + 9 ), about 3.74, from the origin, so 3.5 can
	// only be the radius stored in the file.
	EXPECT_FLOAT_EQ( m->frames[0].radius, 3.5f );
	EXPECT_FLOAT_EQ( m->frames[1].radius, 8 );
	EXPECT_FLOAT_EQ( m->frames[1].maxs[2], 6 );
	// Low x comes from frame 1 and low y and z from frame 0. High x comes from frame 0 and high y
	// and z from frame 1.
	const vec3_t mins = { -4, -2, -3 }, maxs = { 1, 5, 6 };
	for( int k = 0; k < 3; k++ ) {
		EXPECT_FLOAT_EQ( mod_.mins[k], mins[k] );
		EXPECT_FLOAT_EQ( mod_.maxs[k], maxs[k] );
	}
	// Computed from the joined box and not taken as the larger frame radius: its far corner is
	// sqrt( 16 + 25 + 36 ), about 8.77, away, while the frames give at most 8.
	EXPECT_FLOAT_EQ( mod_.radius, RadiusFromBounds( mins, maxs ) );
}

TEST_F( SkeletalModels, TouchMarksTheModelItsSkinsAndBuffers ) {
	ASSERT_EQ( Load( WriteIqm( TwoBoneModel() ) ), "" );
	// Leaves the sequence stamped by Load behind, so a mark that the touch misses keeps an older
	// number.
	r_front.registrationSequence += 3;
	Mod_TouchSkeletalModel( &mod_ );
	EXPECT_EQ( mod_.registrationSequence, r_front.registrationSequence );
	EXPECT_EQ( Skm()->meshes[1].skin->registrationSequence, r_front.registrationSequence );
	EXPECT_EQ( Skm()->meshes[1].vbo->registrationSequence, r_front.registrationSequence );
}

// Each case breaks a loadable file; the loader must refuse it with the message.
TEST_F( SkeletalModels, RefusesBadFilesNamingTheModel ) {
	// Either edit may be null. Description edits keep the writer's counts and offsets consistent,
	// while byte edits make one header field disagree with the rest.
	const struct {
		const char *what;
		void ( *model )( IqmModel & );              // on the description, or null
		void ( *bytes )( std::vector<uint8_t> & );  // on the written file, or null
		const char *message;
	} cases[] = {
		{ "magic", nullptr, []( std::vector<uint8_t> &b ) { b[15] = 'X'; }, "models/test.iqm is not an Inter-Quake Model" },
		{ "version 1", []( IqmModel &m ) { m.version = 1; }, nullptr,
			"models/test.iqm has wrong type number (1 should be 2)" },
		{ "two vertices", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMVERTEXES, 2 ); },
			"models/test.iqm has no geometry" },
		{ "no meshes", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMMESHES, 0 ); },
			"models/test.iqm has no geometry" },
		{ "no animations", []( IqmModel &m ) { m.numAnims = 0; }, nullptr, "models/test.iqm has no animations" },
		{ "no frames", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMFRAMES, 0 ); },
			"models/test.iqm has no animations" },
		{ "poses", []( IqmModel &m ) { m.poses.pop_back(); }, nullptr,
			"models/test.iqm has an invalid number of poses: 2 vs 1" },
		{ "no bounds", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_OFSBOUNDS, 0 ); },
			"models/test.iqm has no frame bounds" },
		{ "text past the size", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMTEXT, 0xfffffff0 ); },
			"models/test.iqm has invalid size or offset information" },
		{ "size past the file", nullptr,
			[]( std::vector<uint8_t> &b ) { PatchInt( b, IQM_FILESIZE, (uint32_t)b.size() + 1 ); },
			"models/test.iqm has invalid size or offset information" },
		{ "joints past the size", nullptr,
			[]( std::vector<uint8_t> &b ) {
				// Both counts change together because they have to be equal, or the pose count
				// message would come instead. In 32 bits, 0x40000000 times a record size divisible
				// by four wraps to 0, so a wrapped product would look as if it fitted.
				PatchInt( b, IQM_NUMJOINTS, 0x40000000 );
				PatchInt( b, IQM_NUMPOSES, 0x40000000 );
			},
			"models/test.iqm has invalid size or offset information" },
		{ "frame data past the size", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMFRAMECHANNELS, 0x7fffffff ); },
			"models/test.iqm has invalid size or offset information" },
		{ "triangles past the size", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_OFSTRIANGLES, 0xfffffffc ); },
			"models/test.iqm has invalid size or offset information" },
		{ "masks consume past the file",
			[]( IqmModel &m ) {
				// With all ten channels set, two poses read 20 values a frame, 40 in all, while
				// the file's two frames hold 3 each.
				m.poses[0].mask = 0x3ff;
				m.poses[1].mask = 0x3ff;
			},
			nullptr, "models/test.iqm has invalid size or offset information" },
		{ "no blend weights", []( IqmModel &m ) { m.blendWeights = false; }, nullptr,
			"models/test.iqm is missing vertex array data" },
		{ "16-bit positions", []( IqmModel &m ) { m.positionFormat = 3; }, nullptr,
			"models/test.iqm is missing vertex array data" },
		{ "no normals", []( IqmModel &m ) { m.normals = false; }, nullptr, "models/test.iqm is missing vertex array data" },
		{ "array past the file", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMVERTEXES, 1000 ); },
			"models/test.iqm is missing vertex array data" },
		{ "parent itself", []( IqmModel &m ) { m.joints[1].parent = 1; }, nullptr, "models/test.iqm bone[1].parent(1) >= 1" },
		{ "later parent", []( IqmModel &m ) { m.joints[0].parent = 1; }, nullptr, "models/test.iqm bone[0].parent(1) >= 0" },
		{ "parent below a root", []( IqmModel &m ) { m.joints[1].parent = -2; }, nullptr,
			"models/test.iqm bone[1] has invalid parent -2" },
		{ "257 bones",
			[]( IqmModel &m ) {
				const IqmModel big = ChainModel( 257 );
				// Joints and poses are replaced together to keep their counts equal.
				m.joints = big.joints;
				m.poses = big.poses;
				// Still two frames, to match the two bounds entries left in the model.
				m.frames = { {}, {} };
			},
			nullptr, "models/test.iqm has too many bones (257 > 256)" },
		{ "bone name outside the text", nullptr, []( std::vector<uint8_t> &b ) { PatchInt( b, IQM_NUMTEXT, 3 ); },
			"models/test.iqm has invalid text offset 6" },
		{ "blend index past the bones", []( IqmModel &m ) { m.vertices[4].indices[3] = 2; }, nullptr,
			"models/test.iqm vertex[4] has blend index 2 >= 2" },
		{ "index past the vertices", []( IqmModel &m ) { m.triangles[2][1] = 6; }, nullptr,
			"models/test.iqm has invalid vertex index 6" },
		{ "index outside its mesh", []( IqmModel &m ) { m.triangles[1][0] = 2; }, nullptr,
			"models/test.iqm mesh[1] has invalid vertex index 2" },
		{ "mesh past the vertices", []( IqmModel &m ) { m.meshes[1].numVertexes = 4; }, nullptr,
			"models/test.iqm mesh[1] lies outside the model's vertices or triangles" },
		{ "mesh past the triangles", []( IqmModel &m ) { m.meshes[0].firstTriangle = 0xffffffff; }, nullptr,
			"models/test.iqm mesh[0] lies outside the model's vertices or triangles" },
		{ "4097 vertices in a mesh",
			[]( IqmModel &m ) {
				// One vertex more than the mesh claims, so the mesh lies inside the model and it
				// is the limit of 4096 that refuses it.
				const IqmModel big = ChainModel( 2, 4098 );
				m.vertices = big.vertices;
				m.triangles = big.triangles;
				m.meshes = big.meshes;
				m.meshes[0].numVertexes = 4097;
			},
			nullptr, "models/test.iqm mesh[0] has too many vertices (4097 > 4096)" },
	};
	for( const auto &c : cases ) {
		IqmModel m = TwoBoneModel();
		// Applied before writing, while the patch on the bytes has to wait until the file exists.
		if( c.model )
			c.model( m );
		std::vector<uint8_t> bytes = WriteIqm( m );
		if( c.bytes )
			c.bytes( bytes );
		EXPECT_EQ( Load( bytes ), c.message ) << c.what;
		EXPECT_EQ( mod_.type, MODTYPE_FREE ) << c.what;
	}
}

TEST_F( SkeletalModels, LoadsTheLargestCounts ) {
	IqmModel m = ChainModel( 256, 4095 );
	// The second mesh covers the same vertices and triangles as the first and is then grown to the
	// limit. The vertex added below gives it the 4096 it claims; without that it would lie outside
	// the model.
	m.meshes.push_back( m.meshes[0] );
	m.meshes[1].numVertexes = 4096;
	m.vertices.push_back( IqmVertex{} );
	ASSERT_EQ( Load( WriteIqm( m ) ), "" );
	EXPECT_EQ( Skm()->numbones, 256u );
	EXPECT_EQ( Skm()->meshes[1].numverts, 4096u );
}

TEST_F( SkeletalModels, EveryTruncationOfAFileIsRefused ) {
	std::vector<uint8_t> bytes = WriteIqm( TwoBoneModel() );
	// Shows that the whole file is accepted, so the refusals below are due to the cuts.
	ASSERT_EQ( Load( bytes ), "" );
	for( size_t n = 0; n < bytes.size(); n++ ) {
		std::vector<uint8_t> cut( bytes.begin(), bytes.begin() + n );
		// Here the header still states the full size, which is more than the bytes given.
		EXPECT_NE( Load( cut ), "" ) << n;
		// the header may also state the cut size, so every record is checked against it
		if( n >= 124 ) {
			// With the stated size lowered to match, the file size check no longer catches the
			// cut, and the checks on the separate sections have to.
			PatchInt( cut, IQM_FILESIZE, (uint32_t)n );
			EXPECT_NE( Load( cut ), "" ) << n;
		}
	}
}

TEST_F( SkeletalModels, RegistersThroughTheModelTable ) {
	const std::vector<uint8_t> bytes = WriteIqm( TwoBoneModel() );
	// This test goes by file name instead of calling the loader directly, so it also covers how
	// the registry picks the loader.
	PutGameFile( "models/reg.iqm", std::string( bytes.begin(), bytes.end() ) );
	model_t *mod = R_RegisterModel( "models/reg.iqm" );
	ASSERT_NE( mod, nullptr );
	EXPECT_EQ( mod->type, MODTYPE_SKELETAL );
	EXPECT_EQ( ( (const skmodel_t *)mod->extradata )->numbones, 2u );
}
