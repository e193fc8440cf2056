// Skeletal drawing over the recording back end: bone queries, pose blending between frames and
// from the client game's poses, processor skinning against hand-computed positions, the bone
// data handed to GLSL skinning, the per-scene cache, level of detail, bounds and draw-list entries.
#include <cmath>
#include <string>

#include "ref_gl/models/r_model_skeletal.h"
#include "ref_gl/scene/r_shadow.h"
#include "support/model_writer.h"
#include "support/ref_scene_env.h"

using namespace modelwriter;

namespace {

constexpr float kSin45 = 0.70710678f;

// A root and an arm one unit along x. Frame 0 is the bind pose; in frame 1 the root turns a
// quarter about up and the arm is two units out. Mesh "body": A (2,0,0) on the arm, B (1,1,0) on
// the root, C (1,0,0) weighted 128/127 between root and arm; mesh "second" repeats the vertices.
IqmModel ArmModel() {
	IqmModel m;
	IqmJoint root{ "root", -1, { 0, 0, 0 } };
	IqmJoint arm{ "arm", 0, { 1, 0, 0 } };
	m.joints = { root, arm };
	IqmPose p0, p1;
	p0.mask = 0x20 | 0x40;  // rotate z, w
	p0.offset = { 0, 0, 0, 0, 0, 0, -1, 1, 1, 1 };
	p0.scale[5] = -kSin45;
	p0.scale[6] = 1 - kSin45;
	p1.mask = 0x1;  // translate x
	p1.offset = { 1, 0, 0, 0, 0, 0, -1, 1, 1, 1 };
	p1.scale[0] = 1;
	m.poses = { p0, p1 };
	m.frames = { { 0, 0, 0 }, { 1, 1, 1 } };
	m.bounds = { { { -1, -1, -1 }, { 2, 1, 1 }, 0, 3 }, { { -2, -2, -1 }, { 1, 3, 1 }, 0, 4 } };
	for( int copy = 0; copy < 2; copy++ ) {
		IqmVertex a, b, c;
		a.position = { 2, 0, 0 };
		a.indices = { 1, 0, 0, 0 };
		b.position = { 1, 1, 0 };
		c.position = { 1, 0, 0 };
		c.indices = { 0, 1, 0, 0 };
		c.weights = { 128, 127, 0, 0 };
		a.normal = b.normal = c.normal = { 1, 0, 0 };
		m.vertices.insert( m.vertices.end(), { a, b, c } );
		const uint32_t first = 3 * (uint32_t)copy;
		m.triangles.push_back( { first, first + 1, first + 2 } );
		IqmMesh mesh;
		mesh.name = copy ? "second" : "body";
		mesh.firstVertex = first;
		mesh.numVertexes = 3;
		mesh.firstTriangle = (uint32_t)copy;
		mesh.numTriangles = 1;
		m.meshes.push_back( mesh );
	}
	return m;
}

struct Vec {
	float x, y, z;
};

class SkeletalDraw : public RefScene {
protected:
	void SetUp() override {
		RefScene::SetUp();
		glConfig.ext.vertex_buffer_object = false;  // processor skinning unless a test turns it on
	}

	model_t *Register( const char *name = "models/arm.iqm", const IqmModel &model = ArmModel() ) {
		const std::vector<uint8_t> bytes = WriteIqm( model );
		PutGameFile( name, std::string( bytes.begin(), bytes.end() ) );
		model_t *mod = R_RegisterModel( name );
		EXPECT_NE( mod, nullptr );
		return mod;
	}
	static const skmodel_t *Skm( const model_t *mod ) { return static_cast<const skmodel_t *>( mod->extradata ); }

	static entity_t Entity( model_t *mod, int frame, int oldframe, float backlerp ) {
		entity_t e{};
		e.model = mod;
		e.scale = 1;
		e.frame = frame;
		e.oldframe = oldframe;
		e.backlerp = backlerp;
		VectorSet( e.axis[0], 1, 0, 0 );
		VectorSet( e.axis[1], 0, 1, 0 );
		VectorSet( e.axis[2], 0, 0, 1 );
		return e;
	}

	// Adds the entity's meshes to the list, as the view does for a visible entity.
	static void AddToList( entity_t *e ) {
		ri.currententity = e;
		R_AddSkeletalModelToList( e );
	}
	// Draws every entry of the opaque list, as the batcher does for skeletal meshes.
	static void DrawList() {
		for( int i = 0; i < r_worldlist.num_opaque_meshes; i++ ) {
			const meshbuffer_t *mb = &r_worldlist.meshbuffer_opaque[i];
			ri.currententity = &r_entities[MB_EntityNum( mb->sortkey )];
			R_DrawSkeletalModel( mb );
		}
	}
	// The positions of the last push.
	static std::vector<Vec> Pushed() {
		std::vector<Vec> out;
		const auto &xyz = fakebackend::Pushes().back().xyz;
		for( size_t i = 0; i + 2 < xyz.size(); i += 3 )
			out.push_back( { xyz[i], xyz[i + 1], xyz[i + 2] } );
		return out;
	}
	// Draws the entity's first mesh alone and returns the pushed positions.
	std::vector<Vec> DrawFirstMesh( entity_t *e ) {
		R_ClearMeshList( &r_worldlist );
		fakebackend::Reset();
		AddToList( e );
		EXPECT_GE( r_worldlist.num_opaque_meshes, 1 );
		ri.currententity = e;
		R_DrawSkeletalModel( &r_worldlist.meshbuffer_opaque[0] );
		EXPECT_FALSE( fakebackend::Pushes().empty() );
		return fakebackend::Pushes().empty() ? std::vector<Vec>{} : Pushed();
	}
	static void ExpectPositions( const std::vector<Vec> &got, const std::vector<Vec> &want, float tolerance = 1e-4f ) {
		ASSERT_EQ( got.size(), want.size() );
		for( size_t i = 0; i < want.size(); i++ ) {
			EXPECT_NEAR( got[i].x, want[i].x, tolerance ) << "vertex " << i;
			EXPECT_NEAR( got[i].y, want[i].y, tolerance ) << "vertex " << i;
			EXPECT_NEAR( got[i].z, want[i].z, tolerance ) << "vertex " << i;
		}
	}
	static std::string DropMessage( void ( *call )( const model_t * ), const model_t *mod ) {
		try {
			call( mod );
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}
};

const std::vector<Vec> kBind = { { 2, 0, 0 }, { 1, 1, 0 }, { 1, 0, 0 } };
const std::vector<Vec> kFrame1 = { { 0, 3, 0 }, { -1, 1, 0 }, { 0, ( 128 + 2 * 127 ) / 255.0f, 0 } };

TEST_F( SkeletalDraw, BoneQueriesAnswerForSkeletalModelsOnly ) {
	model_t *mod = Register();
	int frames = -7;
	EXPECT_EQ( R_SkeletalGetNumBones( nullptr, &frames ), 0 );
	EXPECT_EQ( frames, -7 );
	model_t brush{};
	brush.type = MODTYPE_BRUSH;
	EXPECT_EQ( R_SkeletalGetNumBones( &brush, &frames ), 0 );
	EXPECT_EQ( R_SkeletalGetBoneInfo( &brush, 5, nullptr, 0, nullptr ), 0 );
	EXPECT_EQ( frames, -7 );
	EXPECT_EQ( R_SkeletalGetNumBones( mod, &frames ), 2 );
	EXPECT_EQ( frames, 2 );
	EXPECT_EQ( R_SkeletalGetNumBones( mod, nullptr ), 2 );

	char name[8] = "xxxxxxx";
	int flags = -1;
	EXPECT_EQ( R_SkeletalGetBoneInfo( mod, 1, name, sizeof( name ), &flags ), 0 );
	EXPECT_STREQ( name, "arm" );
	EXPECT_EQ( flags, 0 );
	EXPECT_EQ( R_SkeletalGetBoneInfo( mod, 0, name, 3, nullptr ), -1 );
	EXPECT_STREQ( name, "ro" );

	bonepose_t pose;
	R_SkeletalGetBonePose( mod, 1, 1, pose );
	vec3_t t;
	DualQuat_GetVector( pose, t );
	EXPECT_NEAR( t[0], 2, 1e-5f );
	EXPECT_NEAR( t[1], 0, 1e-5f );
	R_SkeletalGetBonePose( mod, 0, 0, nullptr );  // no pose asked for: nothing copied

	const struct {
		void ( *call )( const model_t * );
		const char *message;
	} bad[] = {
		{ []( const model_t *m ) { R_SkeletalGetBoneInfo( m, -1, nullptr, 0, nullptr ); }, "R_SkeletalGetBone: bad bone number" },
		{ []( const model_t *m ) { R_SkeletalGetBoneInfo( m, 2, nullptr, 0, nullptr ); }, "R_SkeletalGetBone: bad bone number" },
		{ []( const model_t *m ) { R_SkeletalGetBonePose( m, 2, 0, nullptr ); }, "R_SkeletalGetBonePose: bad bone number" },
		{ []( const model_t *m ) { R_SkeletalGetBonePose( m, -1, 9, nullptr ); }, "R_SkeletalGetBonePose: bad bone number" },
		{ []( const model_t *m ) { R_SkeletalGetBonePose( m, 1, 2, nullptr ); }, "R_SkeletalGetBonePose: bad frame number" },
		{ []( const model_t *m ) { R_SkeletalGetBonePose( m, 1, -1, nullptr ); }, "R_SkeletalGetBonePose: bad frame number" },
	};
	for( const auto &b : bad )
		EXPECT_EQ( DropMessage( b.call, mod ), b.message );
}

TEST_F( SkeletalDraw, BlendMatricesWeighTheirBonesOutOf255 ) {
	mat4x4_t m[5];
	for( int b = 0; b < 3; b++ )
		for( int k = 0; k < 16; k++ )
			m[b][k] = (float)( b * 100 + k );
	for( int k = 0; k < 16; k++ ) {
		m[3][k] = -1;  // the last row must stay as it was
		m[4][k] = -2;  // and what follows the blends too (in a cache block, the dual quaternions)
	}
	const skmblend_t blend = { { 2, 1, 0, 0 }, { 128, 127, 0, 50 } };  // stops at the zero weight
	R_SkeletalBlendPoses( 1, &blend, 3, m );
	for( int k = 0; k < 16; k++ ) {
		if( k % 4 == 3 )
			EXPECT_EQ( m[3][k], -1 ) << k;
		else
			EXPECT_NEAR( m[3][k], ( 128 * m[2][k] + 127 * m[1][k] ) / 255.0f, 1e-3f ) << k;
		EXPECT_EQ( m[4][k], -2 ) << k;
	}
}

TEST_F( SkeletalDraw, VectorsTurnWithoutTheTranslationAndKeepTheirW ) {
	// a quarter turn about up, then 5 along x; a second vertex on the blend after the bone; a
	// third on a quarter turn about x (y to z), then 4 along z
	mat4x4_t m[3] = { { 0, 1, 0, 7, -1, 0, 0, 7, 0, 0, 1, 7, 5, 0, 0, 7 }, {},
		{ 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 4, 1 } };
	const skmblend_t half = { { 0, 0, 0, 0 }, { 255, 0, 0, 0 } };
	R_SkeletalBlendPoses( 1, &half, 1, m );
	const int blends[3] = { 0, 1, 2 };
	const vec4_t pos[3] = { { 1, 0, 0, 1 }, { 0, 2, 3, 1 }, { 0, 2, 3, 1 } };
	const vec4_t normals[3] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0.5f }, { 0, 0, 1, 0.25f } };
	const vec4_t svecs[3] = { { 0, 1, 0, -1 }, { 1, 0, 0, 1 }, { 0, 1, 0, -1 } };
	vec4_t opos[3] = {}, on[3], osv[3];
	opos[0][3] = opos[1][3] = opos[2][3] = 4;
	R_SkeletalTransformVerts( 3, blends, m, pos, opos );
	R_SkeletalTransformNormalsAndSVecs( 3, blends, m, normals, on, svecs, osv );
	const float want[][4] = {
		{ 5, 1, 0, 4 }, { 3, 0, 3, 4 }, { 0, -3, 6, 4 },        // positions: w is not written
		{ 0, 1, 0, 0 }, { -1, 0, 0, 0.5f }, { 0, -1, 0, 0.25f }, // normals
		{ -1, 0, 0, -1 }, { 0, 1, 0, 1 }, { 0, 0, 1, -1 },      // s-vectors keep their handedness
	};
	const float *got[] = { opos[0], opos[1], opos[2], on[0], on[1], on[2], osv[0], osv[1], osv[2] };
	for( int i = 0; i < 9; i++ )
		for( int k = 0; k < 4; k++ )
			EXPECT_NEAR( got[i][k], want[i][k], 1e-5f ) << i << " " << k;
	vec4_t onlyNormals[3];
	R_SkeletalTransformNormals( 3, blends, m, normals, onlyNormals );
	EXPECT_NEAR( onlyNormals[1][0], -1, 1e-5f );
	EXPECT_EQ( onlyNormals[1][3], 0.5f );
	EXPECT_NEAR( onlyNormals[2][1], -1, 1e-5f );
	EXPECT_NEAR( onlyNormals[2][2], 0, 1e-5f );
}

TEST_F( SkeletalDraw, ProcessorSkinningMovesVerticesToHandComputedPositions ) {
	model_t *mod = Register();
	ASSERT_EQ( Skm( mod )->meshes[0].vbo, nullptr );
	// interpolated poses go through the spherical interpolation and its approximate square root
	const float lerpTolerance = 3e-3f;
	const struct {
		int frame, oldframe;
		float backlerp, tolerance;
		std::vector<Vec> want;
	} cases[] = {
		{ 1, 1, 0.7f, 1e-4f, kFrame1 },  // the same frame: no interpolation
		{ 1, 0, 0, 1e-4f, kFrame1 },     // back lerp 0: the current frame's poses
		{ 1, 0, 1, lerpTolerance, kBind }, // back lerp 1: the old frame's
		{ 0, 1, 0, 1e-4f, kBind },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.frame << " " << c.oldframe << " " << c.backlerp );
		R_ClearScene();
		entity_t *e = AddEntity( Entity( mod, c.frame, c.oldframe, c.backlerp ) );
		ExpectPositions( DrawFirstMesh( e ), c.want, c.tolerance );
		EXPECT_FALSE( fakebackend::Pushes().back().features & MF_BONES );
		EXPECT_EQ( fakebackend::Renders().back().bones.dualQuats, nullptr );
	}

	// half way the root has turned an eighth: B on the root alone is on the diagonal's axis, A
	// and C lie on the turned root's x axis
	R_ClearScene();
	entity_t *e = AddEntity( Entity( mod, 1, 0, 0.5f ) );
	const std::vector<Vec> half = DrawFirstMesh( e );
	ASSERT_EQ( half.size(), 3u );
	EXPECT_NEAR( half[1].x, 0, lerpTolerance );
	EXPECT_NEAR( half[1].y, std::sqrt( 2.0f ), lerpTolerance );
	for( int i : { 0, 2 } ) {
		EXPECT_NEAR( half[i].x, half[i].y, lerpTolerance ) << i;
		EXPECT_GT( half[i].x, 0.5f ) << i;
		EXPECT_NEAR( half[i].z, 0, lerpTolerance ) << i;
	}
}

TEST_F( SkeletalDraw, NormalsTurnWithTheirBonesWhenTheShaderLightsThem ) {
	// the file's s-vectors run along x, with the handedness 1; frame 1 turns everything to +y
	IqmModel withTangents = ArmModel();
	withTangents.tangents = true;
	model_t *mod = Register( "models/armtan.iqm", withTangents );
	ASSERT_NE( Skm( mod )->meshes[0].sVectorsArray, nullptr );
	shader_t *bumped = Shader( "skel/bumped", "{\n{\nmap $whiteimage\n}\n}" );
	bumped->features |= MF_SVECTORS;
	const struct {
		const char *what;
		shader_t *shader;
		float outline;
		bool sVectors;
	} cases[] = {
		{ "a lit shader", Shader( "skel/lit", "{\n{\nmap $whiteimage\nrgbgen lightingDiffuse\n}\n}" ), 0, false },
		{ "an outline", Shader( "skel/flat", "{\n{\nmap $whiteimage\n}\n}" ), 2, false },
		{ "s-vectors asked for", bumped, 0, true },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		R_ClearScene();
		entity_t *e = AddEntity( Entity( mod, 1, 1, 0 ) );
		e->customShader = c.shader;
		e->outlineHeight = c.outline;
		for( int i = 0; i < 3; i++ ) {
			Vector4Set( inNormalsArray[i], 9, 9, 9, 9 );
			Vector4Set( inSVectorsArray[i], 9, 9, 9, 9 );
		}
		DrawFirstMesh( e );
		const meshfeatures_t features = fakebackend::Pushes().back().features;
		EXPECT_TRUE( features & MF_NORMALS );
		EXPECT_EQ( ( features & MF_ENABLENORMALS ) != 0, c.outline != 0 ) << "outlines enable them for GLSL";
		for( int i = 0; i < 3; i++ ) {
			EXPECT_NEAR( inNormalsArray[i][0], 0, 1e-4f ) << i;
			EXPECT_NEAR( inNormalsArray[i][1], 1, 1e-4f ) << i;
			EXPECT_NEAR( inNormalsArray[i][2], 0, 1e-4f ) << i;
			EXPECT_EQ( inNormalsArray[i][3], 0 ) << i;  // w comes from the mesh
			const vec4_t untouched = { 9, 9, 9, 9 }, turned = { 0, 1, 0, 1 };
			const float *want = c.sVectors ? turned : untouched;
			for( int k = 0; k < 4; k++ )
				EXPECT_NEAR( inSVectorsArray[i][k], want[k], 1e-4f ) << i << " " << k;
		}
	}
}

TEST_F( SkeletalDraw, BindPoseDrawsTheMeshItselfWithoutACacheBlock ) {
	model_t *mod = Register();
	entity_t *e = AddEntity( Entity( mod, 0, 0, 0.5f ) );
	ExpectPositions( DrawFirstMesh( e ), kBind );
	EXPECT_EQ( R_GetSketalCache( (int)( e - r_entities ), 0 ), nullptr );

	// the model's own frame-0 poses handed back are frame 0, whatever the frame fields say
	R_ClearScene();
	entity_t *same = AddEntity( Entity( mod, 1, 1, 0 ) );
	same->boneposes = Skm( mod )->frames[0].boneposes;
	ExpectPositions( DrawFirstMesh( same ), kBind );
	EXPECT_EQ( same->frame, 0 );
	EXPECT_EQ( same->oldframe, 0 );
	EXPECT_EQ( same->boneposes, nullptr );
	EXPECT_EQ( R_GetSketalCache( (int)( same - r_entities ), 0 ), nullptr );

	// frames outside the model are frame 0
	R_ClearScene();
	entity_t *outside = AddEntity( Entity( mod, 7, -2, 0 ) );
	ExpectPositions( DrawFirstMesh( outside ), kBind );
	EXPECT_EQ( outside->frame, 0 );
	EXPECT_EQ( outside->oldframe, 0 );
}

TEST_F( SkeletalDraw, ClientGamePosesAreTakenAsModelSpace ) {
	model_t *mod = Register();
	// frame 1 composed by hand: the root turned, the arm two units out along the turned root
	bonepose_t poses[2], old[2];
	const quat_t turn = { 0, 0, kSin45, kSin45 };
	const vec3_t zero = { 0, 0, 0 }, out2 = { 2, 0, 0 };
	DualQuat_FromQuatAndVector( turn, zero, poses[0] );
	bonepose_t local;
	const quat_t none = { 0, 0, 0, 1 };
	DualQuat_FromQuatAndVector( none, out2, local );
	DualQuat_Multiply( poses[0], local, poses[1] );

	// at frame 0 too: the client game's poses are drawn, not the bind pose
	entity_t *e = AddEntity( Entity( mod, 0, 0, 0 ) );
	e->boneposes = poses;
	ExpectPositions( DrawFirstMesh( e ), kFrame1 );

	// with old poses of the bind pose, back lerp 1 gives the bind pose, without parents composed
	for( unsigned i = 0; i < 2; i++ ) {
		DualQuat_Copy( Skm( mod )->invbaseposes[i], old[i] );
		DualQuat_Invert( old[i] );
	}
	R_ClearScene();
	entity_t *lerped = AddEntity( Entity( mod, 0, 0, 1 ) );
	lerped->boneposes = poses;
	lerped->oldboneposes = old;
	ExpectPositions( DrawFirstMesh( lerped ), kBind, 3e-3f );
}

TEST_F( SkeletalDraw, CacheBlockServesEveryMeshOfTheEntityUntilTheNextScene ) {
	model_t *mod = Register();
	entity_t *e = AddEntity( Entity( mod, 1, 1, 0 ) );
	entity_t *other = AddEntity( Entity( mod, 1, 1, 0 ) );
	const int num = (int)( e - r_entities );
	AddToList( e );
	AddToList( other );
	ASSERT_EQ( r_worldlist.num_opaque_meshes, 4 );
	ri.currententity = e;
	R_DrawSkeletalModel( &r_worldlist.meshbuffer_opaque[0] );
	const uint8_t *block = R_GetSketalCache( num, 0 );
	ASSERT_NE( block, nullptr );
	EXPECT_EQ( R_GetSketalCache( num, 1 ), nullptr );  // a level of detail has its own key

	// the second mesh finds the block: poses asked for now are not computed
	e->oldframe = 0;
	e->backlerp = 1;
	R_DrawSkeletalModel( &r_worldlist.meshbuffer_opaque[1] );
	ExpectPositions( Pushed(), kFrame1 );
	EXPECT_EQ( R_GetSketalCache( num, 0 ), block );

	// another entity of the same model has its own block
	ri.currententity = other;
	R_DrawSkeletalModel( &r_worldlist.meshbuffer_opaque[2] );
	ASSERT_NE( R_GetSketalCache( num + 1, 0 ), nullptr );
	EXPECT_NE( R_GetSketalCache( num + 1, 0 ), block );

	// a new scene computes them again
	R_ClearSkeletalCache();
	EXPECT_EQ( R_GetSketalCache( num, 0 ), nullptr );
	ri.currententity = e;
	R_DrawSkeletalModel( &r_worldlist.meshbuffer_opaque[1] );
	ExpectPositions( Pushed(), kBind, 3e-3f );
}

TEST_F( SkeletalDraw, EachLevelOfDetailOfAnEntityHasABlockOfItsOwn ) {
	// the level of detail's arm reaches a unit farther in frame 1
	IqmModel farther = ArmModel();
	farther.poses[1].scale[0] = 2;
	const std::vector<uint8_t> bytes = WriteIqm( farther );
	PutGameFile( "models/lod_1.iqm", std::string( bytes.begin(), bytes.end() ) );
	model_t *mod = Register( "models/lod.iqm" );
	ASSERT_EQ( mod->numlods, 1 );
	ASSERT_EQ( mod->lods[0]->lodnum, 1 );
	const std::vector<Vec> lodFrame1 = { { 0, 4, 0 }, { -1, 1, 0 }, { 0, ( 128 + 3 * 127 ) / 255.0f, 0 } };
	entity_t *e = AddEntity( Entity( mod, 1, 1, 0 ) );
	const int num = (int)( e - r_entities );

	ExpectPositions( DrawFirstMesh( e ), kFrame1 );
	const uint8_t *base = R_GetSketalCache( num, 0 );
	ASSERT_NE( base, nullptr );
	Cvar_Set( "r_lodbias", "1" );
	ExpectPositions( DrawFirstMesh( e ), lodFrame1 );
	Cvar_Set( "r_lodbias", "0" );
	ASSERT_NE( R_GetSketalCache( num, 1 ), nullptr );
	EXPECT_NE( R_GetSketalCache( num, 1 ), base );
	EXPECT_EQ( R_GetSketalCache( num, 0 ), base );
	ExpectPositions( DrawFirstMesh( e ), kFrame1 );  // the base model still finds its own
}

TEST_F( SkeletalDraw, FreedBlocksAreReusedByBestFit ) {
	R_ClearSkeletalCache();
	uint8_t *b100 = R_AllocSkeletalDataCache( 1, 0, 100 );
	uint8_t *b200 = R_AllocSkeletalDataCache( 2, 0, 200 );
	uint8_t *b300 = R_AllocSkeletalDataCache( 3, 4, 300 );
	EXPECT_EQ( R_GetSketalCache( 3, 4 ), b300 );
	EXPECT_EQ( R_GetSketalCache( 3, 0 ), nullptr );
	EXPECT_EQ( R_AllocSkeletalDataCache( MAX_ENTITIES, 0, 8 ), nullptr );  // no such key
	EXPECT_EQ( R_AllocSkeletalDataCache( 0, MOD_MAX_LODS + 1, 8 ), nullptr );
	R_ClearSkeletalCache();
	EXPECT_EQ( R_GetSketalCache( 1, 0 ), nullptr );
	EXPECT_EQ( R_AllocSkeletalDataCache( 5, 0, 200 ), b200 );  // the exact size
	EXPECT_EQ( R_AllocSkeletalDataCache( 6, 0, 150 ), b300 );  // the smallest that fits
	EXPECT_EQ( R_AllocSkeletalDataCache( 7, 0, 50 ), b100 );
	uint8_t *fresh = R_AllocSkeletalDataCache( 8, 0, 400 );
	EXPECT_NE( fresh, nullptr );
	EXPECT_TRUE( fresh != b100 && fresh != b200 && fresh != b300 );
	EXPECT_EQ( R_GetSketalCache( 6, 0 ), b300 );
}

TEST_F( SkeletalDraw, GLSLSkinningHandsTheBoneDualQuaternionsOver ) {
	glConfig.ext.vertex_buffer_object = true;
	ASSERT_GT( glConfig.maxGLSLBones, 2 );
	model_t *mod = Register( "models/armgl.iqm" );
	ASSERT_NE( Skm( mod )->meshes[0].vbo, nullptr );
	entity_t *e = AddEntity( Entity( mod, 1, 1, 0 ) );
	// a constant colour lets the shader draw from static buffers (the skin's lighting would not)
	e->customShader = Shader( "skel/flat", "{\n{\nmap $whiteimage\n}\n}" );
	ASSERT_TRUE( e->customShader->features & MF_STATIC_MESH );
	const std::vector<Vec> pushed = DrawFirstMesh( e );
	const fakebackend::Render &r = fakebackend::Renders().back();
	ASSERT_NE( r.mb.vboIndex, 0 );
	EXPECT_TRUE( fakebackend::Pushes().back().features & MF_BONES );
	ExpectPositions( pushed, kBind );  // the buffer's bind-pose geometry, moved by the program
	ASSERT_EQ( r.bones.numBones, 2 );
	EXPECT_EQ( r.bones.maxWeights, 2 );
	ASSERT_NE( r.bones.dualQuats, nullptr );
	// the arm's transform takes vertex A from its bind position to its frame-1 one
	mat3_t rot;
	vec3_t t, a = { 2, 0, 0 }, out;
	DualQuat_ToMatrixAndVector( r.bones.dualQuats + 8, rot, t );
	Matrix_TransformVector( rot, a, out );
	VectorAdd( out, t, out );
	EXPECT_NEAR( out[0], 0, 1e-4f );
	EXPECT_NEAR( out[1], 3, 1e-4f );
}

TEST_F( SkeletalDraw, LevelOfDetailFollowsDistanceRadiusAndCvars ) {
	model_t base{}, lod1{}, lod2{};
	base.radius = 32;
	base.numlods = 2;
	base.lods[0] = &lod1;
	base.lods[1] = &lod2;
	ri.lod_dist_scale_for_fov = 1;
	const struct {
		const char *lodscale;
		float distance, radius;
		int renderfx;
		const model_t *want;
	} cases[] = {
		{ "5", 100, 32, 0, &base }, { "5", 200, 32, 0, &lod1 }, { "5", 1000, 32, 0, &lod2 },
		{ "0", 100, 32, 0, &lod2 }, { "5", 1000, 32, ENTFX_NOLOD, &base }, { "5", 1000, 0, 0, &base },
	};
	for( const auto &c : cases ) {
		Cvar_Set( "r_lodscale", c.lodscale );
		base.radius = c.radius;
		entity_t e = Entity( &base, 0, 0, 0 );
		e.renderfx = c.renderfx;
		VectorSet( e.origin, c.distance, 0, 0 );
		EXPECT_EQ( R_SkeletalModelLOD( &e ), c.want ) << c.lodscale << " " << c.distance << " " << c.radius;
	}
}

TEST_F( SkeletalDraw, BoundsJoinTwoFramesAndScale ) {
	model_t *mod = Register();
	entity_t e = Entity( mod, 1, 0, 0 );
	vec3_t mins, maxs;
	float radius = R_SkeletalModelBBox( &e, mins, maxs );
	EXPECT_EQ( mins[0], -2 );
	EXPECT_EQ( mins[1], -2 );
	EXPECT_EQ( maxs[0], 2 );
	EXPECT_EQ( maxs[1], 3 );
	const vec3_t fmins = { -2, -2, -1 }, fmaxs = { 1, 3, 1 };
	EXPECT_FLOAT_EQ( radius, RadiusFromBounds( fmins, fmaxs ) );  // of the current frame alone

	e = Entity( mod, 1, 1, 0 );
	e.scale = 2;
	radius = R_SkeletalModelBBox( &e, mins, maxs );
	EXPECT_EQ( radius, 8 );  // the file's radius, scaled
	EXPECT_EQ( maxs[1], 6 );

	e = Entity( mod, 9, 9, 0 );
	R_SkeletalModelBBox( &e, mins, maxs );
	EXPECT_EQ( e.frame, 0 );
	EXPECT_EQ( maxs[0], 2 );
	R_SkeletalModelFrameBounds( mod, 1, mins, maxs );
	EXPECT_EQ( mins[0], -2 );
	R_SkeletalModelFrameBounds( mod, 2, mins, maxs );  // cleared: an empty box
	EXPECT_GT( mins[0], maxs[0] );
}

TEST_F( SkeletalDraw, BoundsTakeFramesOutsideTheModelAsFrameZero ) {
	model_t *mod = Register();
	const vec3_t bothMins = { -2, -2, -1 }, bothMaxs = { 2, 3, 1 }, zeroMins = { -1, -1, -1 }, zeroMaxs = { 2, 1, 1 };
	const struct {
		int frame, oldframe;
		int wantFrame, wantOld;
		const float *mins, *maxs;
	} cases[] = {
		{ 2, 1, 0, 1, bothMins, bothMaxs },
		{ 1, 2, 1, 0, bothMins, bothMaxs },
		{ 1, -1, 1, 0, bothMins, bothMaxs },
		{ 1, 9, 1, 0, bothMins, bothMaxs },
		{ 2, 0, 0, 0, zeroMins, zeroMaxs },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.frame << " " << c.oldframe );
		entity_t e = Entity( mod, c.frame, c.oldframe, 0 );
		vec3_t mins, maxs;
		R_SkeletalModelBBox( &e, mins, maxs );
		EXPECT_EQ( e.frame, c.wantFrame );
		EXPECT_EQ( e.oldframe, c.wantOld );
		for( int k = 0; k < 3; k++ ) {
			EXPECT_EQ( mins[k], c.mins[k] ) << k;
			EXPECT_EQ( maxs[k], c.maxs[k] ) << k;
		}
	}
}

TEST_F( SkeletalDraw, ShadowMapViewsMarkCastersFirstAndSelfShadowingKeepsTheMark ) {
	model_t *mod = Register();
	shadowgroup_t group{};
	group.bit = 4;
	ri.params |= PASS_SHADOWMAP;
	ri.shadowGroup = &group;
	const struct {
		const char *selfShadow;
		uint32_t bitsAfter;
	} cases[] = { { "0", 0 }, { "1", 4 } };
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.selfShadow );
		Cvar_Set( "r_shadows_self_shadow", c.selfShadow );
		R_ClearScene();
		R_ClearMeshList( &r_worldlist );
		entity_t *e = AddEntity( Entity( mod, 1, 0, 0.5f ) );
		const int n = (int)( e - r_entities );
		r_entShadowBits[n] = 0;
		AddToList( e );
		EXPECT_EQ( r_worldlist.num_opaque_meshes, 0 ) << "marked only";
		EXPECT_EQ( r_entShadowBits[n], 4u );
		AddToList( e );
		EXPECT_EQ( r_worldlist.num_opaque_meshes, 2 ) << "a caster draws every mesh";
		EXPECT_EQ( r_entShadowBits[n], c.bitsAfter );
	}
	Cvar_Set( "r_shadows_self_shadow", "0" );
	ri.shadowGroup = nullptr;
	ri.params &= ~PASS_SHADOWMAP;
}

TEST_F( SkeletalDraw, DrawListTakesOneEntryPerMeshThatHasAShader ) {
	model_t *mod = Register();
	entity_t *e = AddEntity( Entity( mod, 0, 0, 0 ) );
	AddToList( e );
	ASSERT_EQ( r_worldlist.num_opaque_meshes, 2 );
	const meshbuffer_t &first = r_worldlist.meshbuffer_opaque[0];
	EXPECT_EQ( first.infokey, -1 );
	EXPECT_EQ( r_worldlist.meshbuffer_opaque[1].infokey, -2 );
	EXPECT_EQ( Mod_ForHandle( first.dlightbits ), mod );
	EXPECT_EQ( first.numVerts, 3u );
	EXPECT_EQ( first.numElems, 3u );
	EXPECT_EQ( MB_EntityNum( first.sortkey ), (int)( e - r_entities ) );
	EXPECT_EQ( &r_shaders[MB_ShaderNum( first.shaderkey )], Skm( mod )->meshes[0].skin );

	// a custom shader replaces the skins
	R_ClearMeshList( &r_worldlist );
	shader_t *custom = Shader( "custom/red" );
	e->customShader = custom;
	AddToList( e );
	ASSERT_EQ( r_worldlist.num_opaque_meshes, 2 );
	EXPECT_EQ( &r_shaders[MB_ShaderNum( r_worldlist.meshbuffer_opaque[1].shaderkey )], custom );

	// a mesh number outside the model draws nothing
	meshbuffer_t bad = r_worldlist.meshbuffer_opaque[0];
	bad.infokey = -3;
	fakebackend::Reset();
	ri.currententity = e;
	R_DrawSkeletalModel( &bad );
	EXPECT_TRUE( fakebackend::Pushes().empty() );
}

TEST_F( SkeletalDraw, CullingRefusesModelsWithoutMeshesAndViewerModels ) {
	model_t *mod = Register();
	model_t empty{};
	empty.type = MODTYPE_SKELETAL;  // no extra data
	entity_t *none = AddEntity( Entity( &empty, 0, 0, 0 ) );
	entity_t *e = AddEntity( Entity( mod, 0, 0, 0 ) );
	entity_t *viewer = AddEntity( Entity( mod, 0, 0, 0 ) );
	viewer->renderfx = ENTFX_VIEWERMODEL;
	EXPECT_TRUE( R_CullSkeletalModel( none ) );
	EXPECT_FALSE( R_CullSkeletalModel( e ) );
	EXPECT_TRUE( R_CullSkeletalModel( viewer ) );
	AddToList( none );
	EXPECT_EQ( r_worldlist.num_opaque_meshes, 0 );
}

}  // namespace
