// A skeletal model on a real driver: a posed quad lands where its bones put it, and the picture
// skinned on the processor (no GLSL bones) matches the one skinned in the GLSL program.
#include "ref_gl/models/r_model_skeletal.h"
#include "support/model_writer.h"
#include "support/ref_bench_env.h"
#include "support/ref_window_env.h"

#include <string>
#include <vector>

using namespace modelwriter;

namespace {

// A 20 x 20 quad facing the eye on the plane x = 0, every vertex on the second bone. Frame 1
// moves that bone 20 units to the left (+y) and turns nothing.
IqmModel QuadModel() {
	IqmModel m;
	IqmJoint root{ "root", -1, { 0, 0, 0 } };
	IqmJoint plate{ "plate", 0, { 0, 0, 0 } };
	m.joints = { root, plate };
	IqmPose p0, p1;
	p0.offset = p1.offset = { 0, 0, 0, 0, 0, 0, -1, 1, 1, 1 };
	p1.mask = 0x2;  // translate y
	p1.scale[1] = 20;
	m.poses = { p0, p1 };
	m.frames = { { 0 }, { 1 } };
	m.bounds = { { { -1, -10, -10 }, { 1, 10, 10 }, 0, 15 }, { { -1, 10, -10 }, { 1, 30, 10 }, 0, 32 } };
	const float corners[4][2] = { { -10, -10 }, { 10, -10 }, { 10, 10 }, { -10, 10 } };
	for( const auto &c : corners ) {
		IqmVertex v;
		v.position = { 0, c[0], c[1] };
		v.normal = { -1, 0, 0 };
		v.indices = { 1, 0, 0, 0 };
		m.vertices.push_back( v );
	}
	m.triangles = { { 0, 1, 2 }, { 0, 2, 3 } };
	IqmMesh mesh;
	mesh.material = "skins/skelwhite";
	mesh.numVertexes = 4;
	mesh.numTriangles = 2;
	m.meshes = { mesh };
	return m;
}

class SkeletalGL : public RefWindow {
protected:
	void SetUp() override {
		RefWindow::SetUp();
		if( IsSkipped() )
			return;
		PutGameFile( "scripts/skel.shader", "skins/skelwhite\n{\ncull none\n{\nmap $whiteimage\n}\n}\n" );
		const std::vector<uint8_t> bytes = WriteIqm( QuadModel() );
		PutGameFile( "models/quad.iqm", std::string( bytes.begin(), bytes.end() ) );
	}

	// The scene along +x from the origin over the whole window, the quad 100 units ahead.
	static std::vector<RefPixel> DrawQuad( model_t *mod, int frame, bool *gpuSkinned ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		entity_t ent{};
		ent.model = mod;
		ent.scale = 1;
		ent.frame = ent.oldframe = frame;
		VectorSet( ent.origin, 100, 0, 0 );
		VectorSet( ent.axis[0], 1, 0, 0 );
		VectorSet( ent.axis[1], 0, 1, 0 );
		VectorSet( ent.axis[2], 0, 0, 1 );
		VectorCopy( ent.origin, ent.lightingOrigin );
		R_AddEntityToScene( &ent );

		refdef_t rd = testsupport::ForwardView( kWidth, kHeight, 73.74f );  // the window's aspect
		R_RenderScene( &rd );
		*gpuSkinned = r_worldlist.num_opaque_meshes == 1 && r_worldlist.meshbuffer_opaque[0].vboIndex != 0;

		std::vector<RefPixel> picture;
		for( int y = 0; y < kHeight; y++ )
			for( int x = 0; x < kWidth; x++ )
				picture.push_back( ReadPixel( x, y ) );
		R_EndFrame();
		return picture;
	}

	static bool White( const std::vector<RefPixel> &p, int x, int y ) {
		return ColourNear( p[(size_t)( y * kWidth + x )], 1, 1, 1, 8 );
	}
	static bool Black( const std::vector<RefPixel> &p, int x, int y ) {
		return ColourNear( p[(size_t)( y * kWidth + x )], 0, 0, 0, 8 );
	}

	// Both frames of the quad with r_maxglslbones at the given value.
	std::vector<std::vector<RefPixel>> BothFrames( const char *maxBones, bool *gpuSkinned ) {
		Cvar_ForceSet( "r_maxglslbones", maxBones );
		EXPECT_EQ( StartVideo(), 0 );
		model_t *mod = R_RegisterModel( "models/quad.iqm" );
		EXPECT_NE( mod, nullptr );
		std::vector<std::vector<RefPixel>> frames;
		if( !mod )
			return frames;
		bool gpu0 = false, gpu1 = false;
		frames.push_back( DrawQuad( mod, 0, &gpu0 ) );
		frames.push_back( DrawQuad( mod, 1, &gpu1 ) );
		*gpuSkinned = gpu1;
		EXPECT_EQ( GLError(), GL_NO_ERROR );
		StopVideo();
		return frames;
	}
};

TEST_F( SkeletalGL, PosedQuadLandsWhereItsBoneIsOnBothSkinningPaths ) {
	bool cpuGpu = true, gpu = false;
	const auto cpu = BothFrames( "0", &cpuGpu );
	ASSERT_EQ( cpu.size(), 2u );
	EXPECT_FALSE( cpuGpu );

	// 100 units ahead at fov 90 a unit is 1.28 pixels: the quad covers the middle 25 pixels in
	// the bind pose, and 25.6 pixels to the left of that in frame 1
	const int cx = kWidth / 2, cy = kHeight / 2;
	EXPECT_TRUE( White( cpu[0], cx, cy ) );
	EXPECT_TRUE( Black( cpu[0], cx - 26, cy ) );
	EXPECT_TRUE( Black( cpu[0], cx + 20, cy ) );
	EXPECT_TRUE( Black( cpu[1], cx + 5, cy ) );
	EXPECT_TRUE( White( cpu[1], cx - 26, cy ) );
	EXPECT_TRUE( Black( cpu[1], cx - 50, cy ) );

	const auto glsl = BothFrames( "100", &gpu );
	ASSERT_EQ( glsl.size(), 2u );
	if( !gpu )
		GTEST_SKIP() << "the driver gives no GLSL bones";
	for( int f = 0; f < 2; f++ ) {
		int differ = 0;
		for( size_t i = 0; i < cpu[f].size(); i++ ) {
			const RefPixel a = cpu[f][i], b = glsl[f][i];
			if( abs( a.r - b.r ) > 8 || abs( a.g - b.g ) > 8 || abs( a.b - b.b ) > 8 )
				differ++;
		}
		// rounding may move an edge pixel, never the quad
		EXPECT_LE( differ, 2 * 26 + 2 * 26 ) << "frame " << f;
	}
	EXPECT_TRUE( White( glsl[1], cx - 26, cy ) );
	EXPECT_TRUE( Black( glsl[1], cx + 5, cy ) );
}

}  // namespace
