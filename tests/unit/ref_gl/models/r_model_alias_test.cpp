// "IDP3" models: frames, bounds, tags, meshes and skins as loaded, and the files that are refused.
#include <cmath>

#include "ref_gl/models/r_model_alias.h"
#include "support/model_writer.h"
#include "support/ref_model_env.h"

using namespace modelwriter;

namespace {

// Two frames, one 3-vertex mesh with a skin and one tag in each frame.
Md3Model TwoFrameModel() {
	// Built afresh by each caller, so a test can edit its copy before WriteMd3 turns it into
	// bytes.
	Md3Model m;
	// Frame 1 stands 10 along x, so bounds that leave out the frame's origin differ from the
	// expected ones.
	m.frameOrigins = { { 0, 0, 0 }, { 10, 0, 0 } };
	Md3Tag t0{ "tag_weapon", { 1, 2, 3 } }, t1{ "tag_weapon", { 4, 5, 6 } };
	// Indexed by frame, then by tag. Both frames use the same tag name and differ in origin, so a
	// tag taken from the wrong frame shows.
	m.tags = { { t0 }, { t1 } };
	Md3Mesh mesh;
	// The "_1" is there to be stripped: the load test expects the mesh to be called "body".
	mesh.name = "body_1";
	mesh.skins = { "models/test/body" };
	mesh.triangles = { { 0, 1, 2 } };
	// s grows from vertex 0 to vertex 1, which lies along x. The tangent test relies on that
	// direction.
	mesh.st = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
	// frame 0: (0,0,0) (64,0,0) (0,128,0) in file units; frame 1 lifted by 64 in z
	mesh.frames = {
		{ { 0, 0, 0, 0, 0 }, { 64, 0, 0, 64, 0 }, { 0, 128, 0, 64, 64 } },
		{ { 0, 0, 64, 0, 0 }, { 64, 0, 64, 0, 0 }, { 0, 128, 64, 0, 0 } },
	};
	// The mesh holds one vertex list for each entry of frameOrigins. Tests that swap in a LineMesh
	// pass 2 as its last argument to keep the two counts equal.
	m.meshes = { mesh };
	return m;
}

}  // namespace

// Fixture that runs the MD3 loader on bytes built in memory and reads the result back from mod_.
class AliasModels : public RefModels {
protected:
	// Returns the loader's error text, or an empty string when the model loaded. The default name
	// appears in the messages that the refusal tests compare.
	std::string Load( const std::vector<uint8_t> &bytes, const char *name = "models/test.md3" ) {
		return LoadWith( Mod_LoadAliasMD3Model, name, bytes );
	}
	// Valid only after Load has returned an empty string, because extradata is cast without
	// looking at the model's type.
	const aliasmodel_t *Alias() const { return (const aliasmodel_t *)mod_.extradata; }
};

TEST_F( AliasModels, LoadsFramesBoundsMeshesAndFrameZero ) {
	// Set before loading, since the loader stamps the model with the sequence that is current at
	// that moment.
	r_front.registrationSequence = 7;
	ASSERT_EQ( Load( WriteMd3( TwoFrameModel() ) ), "" );
	EXPECT_EQ( mod_.type, MODTYPE_ALIAS );
	EXPECT_EQ( mod_.touch, Mod_TouchAliasModel );
	EXPECT_EQ( mod_.registrationSequence, 7 );
	const aliasmodel_t *m = Alias();
	ASSERT_EQ( m->numframes, 2 );
	// An MD3 file names its skins in its meshes, so the model's own skin list stays empty.
	EXPECT_EQ( m->numskins, 0 );
	EXPECT_EQ( m->skins, nullptr );

	// bounds are the vertices in model units, moved by the frame's origin
	const aliasframe_t &f0 = m->frames[0], &f1 = m->frames[1];
	EXPECT_FLOAT_EQ( f0.scale[0], 1.0f / 64 );
	// Vertex 1 has x 64 in the file and 64 / 64 = 1. The y below comes from vertex 2 as 128 / 64 =
	// 2.
	EXPECT_FLOAT_EQ( f0.maxs[0], 1 );
	EXPECT_FLOAT_EQ( f0.maxs[1], 2 );
	EXPECT_FLOAT_EQ( f0.maxs[2], 0 );
	// Frame 1 has the same x range, 0 to 1, moved by its origin to 10 to 11. Its z is 64 / 64 = 1
	// for the three vertices, so mins and maxs agree there.
	EXPECT_FLOAT_EQ( f1.mins[0], 10 );
	EXPECT_FLOAT_EQ( f1.maxs[0], 11 );
	EXPECT_FLOAT_EQ( f1.mins[2], 1 );
	EXPECT_FLOAT_EQ( f0.radius, RadiusFromBounds( f0.mins, f0.maxs ) );
	// The model's box is the union of the frame boxes: the low x comes from frame 0, the high x
	// and high z from frame 1.
	EXPECT_FLOAT_EQ( mod_.mins[0], 0 );
	EXPECT_FLOAT_EQ( mod_.maxs[0], 11 );
	EXPECT_FLOAT_EQ( mod_.maxs[2], 1 );
	// The model takes the larger of the two frame radii.
	EXPECT_FLOAT_EQ( mod_.radius, std::max( f0.radius, f1.radius ) );

	ASSERT_EQ( m->nummeshes, 1 );
	const aliasmesh_t &mesh = m->meshes[0];
	EXPECT_STREQ( mesh.name, "body" );
	ASSERT_EQ( mesh.numskins, 1 );
	EXPECT_STREQ( mesh.skins[0].name, "models/test/body" );
	EXPECT_NE( mesh.skins[0].shader, nullptr );
	EXPECT_EQ( mesh.numtris, 1 );
	EXPECT_EQ( mesh.elems[2], 2u );
	EXPECT_FLOAT_EQ( mesh.stArray[2][1], 1 );
	// Vertices are stored frame by frame, so frame f, vertex v is at f * numverts + v, here 1 * 3
	// + 1 = 4. They stay in file units: the value is 64, not 1.
	EXPECT_EQ( mesh.vertexes[3 + 1].point[2], 64 );  // frame 1, vertex 1

	// frame 0 prepared: positions with w 1, normals decoded from the two bytes with w 0
	EXPECT_FLOAT_EQ( mesh.xyzArray[2][1], 2 );
	// A w of 1 marks a position, which a 4x4 matrix translates. The w of 0 on normals, checked
	// below, keeps translation away from them.
	EXPECT_FLOAT_EQ( mesh.xyzArray[2][3], 1 );
	// lat 0; lat 90; lat 90 lng 90, through the byte sine table: a quarter turn is 64 steps of a
	// 255-step turn, so the decoded axes are close to, not exactly, unit axes
	const auto S = []( int n ) { return std::sin( 2.0f * (float)M_PI * (float)( n & 255 ) / 255.0f ); };
	// Cosine is the sine read 64 steps further on, and the mask in S wraps the sum to a byte. C( 0
	// ) is sin( 2 * pi * 64 / 255 ), about 0.99998, and C( 64 ) is about -0.012 instead of 0.
	const auto C = [&]( int n ) { return S( n + 64 ); };
	// The lat and lng bytes of frame 0 in TwoFrameModel, repeated here. Change both places
	// together.
	const int bytes[3][2] = { { 0, 0 }, { 64, 0 }, { 64, 64 } };
	float expected[3][3];
	for( int v = 0; v < 3; v++ ) {
		const int lat = bytes[v][0], lng = bytes[v][1];
		// lat is measured from the z axis and lng turns about it. Vertex 0 gives about (0, 0, 1),
		// vertex 1 about (1, 0, -0.012) and vertex 2 about (-0.012, 1, -0.012).
		expected[v][0] = C( lng ) * S( lat ), expected[v][1] = S( lng ) * S( lat ), expected[v][2] = C( lat );
	}
	for( int v = 0; v < 3; v++ ) {
		for( int k = 0; k < 3; k++ )
			EXPECT_NEAR( mesh.normalsArray[v][k], expected[v][k], 1e-6 ) << v << " " << k;
		EXPECT_EQ( mesh.normalsArray[v][3], 0 );
	}
	// Tangents are built when GLSL is on, and this test does not turn it on.
	EXPECT_EQ( mesh.sVectorsArray, nullptr );
	ASSERT_NE( mesh.vbo, nullptr );
	EXPECT_EQ( mesh.vbo->tag, VBO_TAG_MODEL );
	// The buffer points back at the mesh inside the loaded model, so the mesh has to stay at this
	// address while the buffer lives.
	EXPECT_EQ( mesh.vbo->owner, &mesh );
	// One triangle of three indices.
	EXPECT_EQ( mesh.vbo->numElems, 3 );
}

TEST_F( AliasModels, WithoutVertexBuffersMeshesKeepNoStaticBuffer ) {
	// Has to be cleared before Load, as the static buffers are made while loading. A missing
	// extension is no error: the model still loads.
	glConfig.ext.vertex_buffer_object = false;
	ASSERT_EQ( Load( WriteMd3( TwoFrameModel() ) ), "" );
	EXPECT_EQ( Alias()->meshes[0].vbo, nullptr );
}

TEST_F( AliasModels, WithGlslFrameZeroHasTangentsInItsStaticBuffer ) {
	// Has to be set before Load, which decides then whether to build tangents.
	glConfig.ext.GLSL = true;
	ASSERT_EQ( Load( WriteMd3( TwoFrameModel() ) ), "" );
	const aliasmesh_t &mesh = Alias()->meshes[0];
	ASSERT_NE( mesh.sVectorsArray, nullptr );
	// s runs along x on the first triangle
	EXPECT_NEAR( mesh.sVectorsArray[0][0], 1, 1e-5 );
	ASSERT_NE( mesh.vbo, nullptr );
	// An offset other than zero shows that the tangents were given a place in the buffer behind
	// other data, and not just kept in the mesh's array.
	EXPECT_NE( mesh.vbo->sVectorsOffset, 0 );
}

TEST_F( AliasModels, TagsBecomeUnitQuaternionsOfTheirAxesFrameMajor ) {
	Md3Model m = TwoFrameModel();
	// frame 0: a quarter turn about up (forward along y, left along -x); frame 1: the identity
	m.tags[0][0].axis = { 0, 1, 0, -1, 0, 0, 0, 0, 1 };
	ASSERT_EQ( Load( WriteMd3( m ) ), "" );
	const aliasmodel_t *a = Alias();
	ASSERT_EQ( a->numtags, 1 );
	// Tags are stored frame by frame. With one tag in each frame, index 1 is the tag of frame 1.
	const aliastag_t &t0 = a->tags[0], &t1 = a->tags[1];
	EXPECT_STREQ( t0.name, "tag_weapon" );
	EXPECT_FLOAT_EQ( t1.origin[2], 6 );
	// The matrix comparison below means something only for unit quaternions, so the length is
	// checked first.
	for( const aliastag_t *t : { &t0, &t1 } )
		EXPECT_NEAR( t->quat[0] * t->quat[0] + t->quat[1] * t->quat[1] + t->quat[2] * t->quat[2] + t->quat[3] * t->quat[3],
			1, 1e-5 );
	// The rotation is compared as a matrix because q and -q are the same turn, and either sign is
	// acceptable here.
	mat3_t axis;
	Quat_Matrix( t0.quat, axis );
	const float turn[9] = { 0, 1, 0, -1, 0, 0, 0, 0, 1 };
	for( int k = 0; k < 9; k++ )
		EXPECT_NEAR( axis[k], turn[k], 1e-5 ) << k;
	// The identity is w = 1 or w = -1, hence the absolute value.
	EXPECT_NEAR( std::fabs( t1.quat[3] ), 1, 1e-6 );
}

TEST_F( AliasModels, ModelOfTagsOnlyLoadsWithClearedFrameBounds ) {
	Md3Model m = TwoFrameModel();
	// Tags alone are enough for a model. A file without meshes is refused when it has no tags
	// either, as the refusal table shows.
	m.meshes.clear();
	ASSERT_EQ( Load( WriteMd3( m ) ), "" );
	EXPECT_EQ( Alias()->nummeshes, 0 );
	// With no vertices to add, the box stays in its cleared state, where mins lie above maxs. Code
	// that uses frame bounds must be ready for such an inverted box.
	EXPECT_GT( Alias()->frames[1].mins[0], Alias()->frames[1].maxs[0] );
	EXPECT_FLOAT_EQ( Alias()->tags[1].origin[0], 4 );
	// The radius is 0 and is not computed from the inverted box, which would give a huge value.
	EXPECT_EQ( mod_.radius, 0 );
}

TEST_F( AliasModels, LoadsTheLargestCounts ) {
	Md3Model m;
	m.frameOrigins = { { 0, 0, 0 } };
	// One frame that carries the full number of tags. This test sits exactly on the limits, while
	// the refusal table goes one past them with 17 tags, 257 skins, 8193 triangles and 4097
	// vertices.
	m.tags = { std::vector<Md3Tag>( MD3_MAX_TAGS, Md3Tag{ "tag" } ) };
	// The last argument is the number of vertex frames and matches the single frame origin.
	m.meshes = { LineMesh( MD3_MAX_VERTS, MD3_MAX_TRIANGLES, 1 ) };
	m.meshes[0].skins.assign( MD3_MAX_SKINS, "skins/many" );
	ASSERT_EQ( Load( WriteMd3( m ) ), "" );
	// Written as plain numbers, so that a change of the MD3_MAX constants makes this test fail.
	EXPECT_EQ( Alias()->numtags, 16 );
	EXPECT_EQ( Alias()->meshes[0].numverts, 4096 );
	EXPECT_EQ( Alias()->meshes[0].numtris, 8192 );
	EXPECT_EQ( Alias()->meshes[0].numskins, 256 );
}

TEST_F( AliasModels, MeshNamesLoseOnlyALevelOfDetailSuffix ) {
	// The suffix is an underscore and a digit from 0 to 4, so "head_5" keeps its own. "_1" stays
	// whole because stripping it would leave an empty name, while "a_3" still has one letter left.
	const struct { const char *file, *loaded; } cases[] = {
		{ "head_0", "head" }, { "head_4", "head" }, { "head_5", "head_5" }, { "_1", "_1" }, { "a_3", "a" },
		{ "head", "head" },
	};
	for( const auto &c : cases ) {
		Md3Model m = TwoFrameModel();
		m.meshes[0].name = c.file;
		ASSERT_EQ( Load( WriteMd3( m ) ), "" ) << c.file;
		EXPECT_STREQ( Alias()->meshes[0].name, c.loaded ) << c.file;
	}
}

TEST_F( AliasModels, TouchMarksTheModelItsSkinsAndBuffers ) {
	ASSERT_EQ( Load( WriteMd3( TwoFrameModel() ) ), "" );
	// Moves the sequence away from the one stamped while loading, so the equalities below can come
	// only from the touch.
	r_front.registrationSequence += 5;
	Mod_TouchAliasModel( &mod_ );
	EXPECT_EQ( mod_.registrationSequence, r_front.registrationSequence );
	// The touch has to reach the shaders and buffers too. Marking the model alone would leave them
	// with the old sequence.
	EXPECT_EQ( Alias()->meshes[0].skins[0].shader->registrationSequence, r_front.registrationSequence );
	EXPECT_EQ( Alias()->meshes[0].vbo->registrationSequence, r_front.registrationSequence );
}

// Each case changes a loadable file; the loader must refuse it with the message.
TEST_F( AliasModels, RefusesBadFilesNamingTheModel ) {
	using Edit = void ( * )( Md3Model &, std::vector<uint8_t> &, const Md3Layout & );
	// A case edits the description where that can express the fault, and patches the written bytes
	// where it cannot: a vector, for example, has no size of -1.
	const struct {
		const char *what;
		Edit edit;  // on the description (before writing) when bytes is empty, else on the bytes
		bool onBytes;
		const char *message;
	} cases[] = {
		{ "version 16", []( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.version = 16; }, false,
			"models/test.md3 has wrong version number (16 should be 15)" },
		{ "no frames", []( Md3Model &, std::vector<uint8_t> &b, const Md3Layout & ) { PatchInt( b, MD3_NUMFRAMES, 0 ); },
			true, "model models/test.md3 has no frames" },
		{ "17 tags",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) {
				// Every frame is resized, so the frames still agree on their tag count and the
				// limit of 16 is the one thing broken.
				for( auto &f : m.tags )
					f.resize( 17 );
			},
			false, "model models/test.md3 has too many tags" },
		{ "negative tags", []( Md3Model &, std::vector<uint8_t> &b, const Md3Layout & ) { PatchInt( b, MD3_NUMTAGS, -1u ); },
			true, "model models/test.md3 has invalid number of tags" },
		{ "negative meshes",
			[]( Md3Model &, std::vector<uint8_t> &b, const Md3Layout & ) { PatchInt( b, MD3_NUMMESHES, -1u ); }, true,
			"model models/test.md3 has invalid number of meshes" },
		{ "no meshes, no tags",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) {
				// Both lists have to go, since a model of tags alone loads.
				m.meshes.clear();
				m.tags.clear();
			},
			false, "model models/test.md3 has no meshes and no tags" },
		{ "mesh id", []( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0].id = "IDP2"; }, false,
			"mesh body_1 in model models/test.md3 has wrong id (IDP2 should be IDP3)" },
		{ "257 skins",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0].skins.assign( 257, "s" ); }, false,
			"mesh 0 in model models/test.md3 has too many skins" },
		{ "negative skins",
			[]( Md3Model &, std::vector<uint8_t> &b, const Md3Layout &l ) {
				// The layout gives the byte position of the mesh header in the file, and the
				// field's offset is added to it.
				PatchInt( b, l.meshes[0] + MD3_MESH_NUMSKINS, -1u );
			},
			true, "mesh 0 in model models/test.md3 has invalid number of skins" },
		{ "no triangles", []( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0].triangles.clear(); },
			false, "mesh 0 in model models/test.md3 has no elements" },
		{ "8193 triangles",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0] = LineMesh( 3, 8193, 2 ); }, false,
			"mesh 0 in model models/test.md3 has too many triangles" },
		{ "no vertices",
			[]( Md3Model &, std::vector<uint8_t> &b, const Md3Layout &l ) { PatchInt( b, l.meshes[0] + MD3_MESH_NUMVERTS, 0 ); },
			true, "mesh 0 in model models/test.md3 has no vertices" },
		{ "4097 vertices",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0] = LineMesh( 4097, 1, 2 ); }, false,
			"mesh 0 in model models/test.md3 has too many vertices" },
		{ "index past the vertices",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0].triangles[0][1] = 3; }, false,
			"mesh 0 in model models/test.md3 has invalid vertex index 3" },
		{ "negative index",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) { m.meshes[0].triangles[0][2] = -1; }, false,
			"mesh 0 in model models/test.md3 has invalid vertex index -1" },
		{ "second mesh index",
			[]( Md3Model &m, std::vector<uint8_t> &, const Md3Layout & ) {
				// A mesh that is valid by itself, with vertices 0 to 3. Index 4 is then the first
				// one out of range, and the message has to name mesh 1 and not mesh 0.
				m.meshes.push_back( LineMesh( 4, 2, 2 ) );
				m.meshes[1].triangles[1][0] = 4;
			},
			false, "mesh 1 in model models/test.md3 has invalid vertex index 4" },
	};
	for( const auto &c : cases ) {
		Md3Model m = TwoFrameModel();
		std::vector<uint8_t> bytes;
		// Still empty while a description is edited. WriteMd3 fills it, so only edits on the bytes
		// may use it.
		Md3Layout layout;
		if( !c.onBytes )
			c.edit( m, bytes, layout );
		bytes = WriteMd3( m, &layout );
		if( c.onBytes )
			c.edit( m, bytes, layout );
		// The whole text is compared, so a file refused for some other reason fails the case.
		EXPECT_EQ( Load( bytes ), c.message ) << c.what;
		// After a refusal the model has to read as free, not as a half-loaded alias model.
		EXPECT_EQ( mod_.type, MODTYPE_FREE ) << c.what;
	}
}

// Counts and offsets that reach outside the file, however large, are refused before any read.
TEST_F( AliasModels, RefusesOffsetsAndCountsOutsideTheFile ) {
	const char *bad = "model models/test.md3 has invalid size or offset information";
	const struct {
		const char *what;
		bool mesh;  // the field is in the first mesh header
		size_t field;
		// Unsigned, so that offsets that are negative as signed numbers can be written too.
		// 0x7ffffff0 is chosen close to the signed limit: adding just 16 bytes to it gives
		// 0x80000000, so a signed 32-bit sum would overflow.
		uint32_t value;
	} cases[] = {
		{ "frames past the end", false, MD3_OFSFRAMES, 0x7ffffff0 },
		{ "negative frames offset", false, MD3_OFSFRAMES, 0x80000000 },
		{ "many frames", false, MD3_NUMFRAMES, 0x7fffffff },
		{ "tags past the end", false, MD3_OFSTAGS, 0x7ffffff0 },
		{ "many tags times frames", false, MD3_NUMFRAMES, 0x01000000 },
		{ "meshes past the end", false, MD3_OFSMESHES, 0x7ffffff0 },
		{ "many meshes", false, MD3_NUMMESHES, 0x7fffffff },
		{ "triangles past the end", true, MD3_MESH_OFSTRIS, 0x7ffffff0 },
		{ "negative triangles offset", true, MD3_MESH_OFSTRIS, -200u },
		{ "skins past the end", true, MD3_MESH_OFSSKINS, 0x7ffffff0 },
		{ "coordinates past the end", true, MD3_MESH_OFSST, 0x10000 },
		{ "vertices past the end", true, MD3_MESH_OFSVERTS, 0x10000 },
	};
	Md3Model m = TwoFrameModel();
	// With a second mesh, the end offset of the first one is really used to find a next header.
	m.meshes.push_back( m.meshes[0] );
	for( const auto &c : cases ) {
		Md3Layout layout;
		std::vector<uint8_t> bytes = WriteMd3( m, &layout );
		// File header fields count from byte 0, mesh fields from the start of the first mesh
		// header.
		PatchInt( bytes, ( c.mesh ? layout.meshes[0] : 0 ) + c.field, c.value );
		EXPECT_EQ( Load( bytes ), bad ) << c.what;
	}
	// a mesh whose end offset does not move past its header would be read again as the next one
	for( uint32_t end : { 0u, 8u, -108u } ) {
		Md3Layout layout;
		std::vector<uint8_t> bytes = WriteMd3( m, &layout );
		// 0 leads back to the same header, 8 into the middle of it, and -108 to bytes before it.
		PatchInt( bytes, layout.meshes[0] + MD3_MESH_OFSEND, end );
		EXPECT_EQ( Load( bytes ), bad ) << end;
	}
}

TEST_F( AliasModels, EveryTruncationOfAFileIsRefused ) {
	Md3Model m = TwoFrameModel();
	// A second mesh of another size, so that cuts also fall between meshes and inside a later one.
	m.meshes.push_back( LineMesh( 5, 4, 2, "second" ) );
	const std::vector<uint8_t> bytes = WriteMd3( m );
	// The full file has to load, or the refusals below would prove nothing.
	ASSERT_EQ( Load( bytes ), "" );
	// Runs from the empty file to the one that lacks just its last byte.
	for( size_t n = 0; n < bytes.size(); n++ ) {
		const std::vector<uint8_t> cut( bytes.begin(), bytes.begin() + n );
		// Any message will do, as the check that fails first depends on where the cut falls.
		EXPECT_NE( Load( cut ), "" ) << n;
	}
}

TEST_F( AliasModels, RegistersThroughTheModelTableWithItsLevelsOfDetail ) {
	Md3Model lod = TwoFrameModel();
	// Four vertices against three in the base model, so the vertex count at the end tells which
	// file was loaded as the lower level.
	lod.meshes[0] = LineMesh( 4, 2, 2, "body_1" );
	const std::vector<uint8_t> base = WriteMd3( TwoFrameModel() ), low = WriteMd3( lod );
	PutGameFile( "models/reg.md3", std::string( base.begin(), base.end() ) );
	// The "_1" before the extension makes this the first lower level of reg.md3. Both files have
	// to be in place before the model is registered.
	PutGameFile( "models/reg_1.md3", std::string( low.begin(), low.end() ) );
	model_t *mod = R_RegisterModel( "models/reg.md3" );
	ASSERT_NE( mod, nullptr );
	EXPECT_EQ( mod->type, MODTYPE_ALIAS );
	// The base model is not counted among its levels of detail.
	ASSERT_EQ( mod->numlods, 1 );
	EXPECT_EQ( mod->lods[0]->type, MODTYPE_ALIAS );
	EXPECT_EQ( ( (const aliasmodel_t *)mod->lods[0]->extradata )->meshes[0].numverts, 4 );
}
