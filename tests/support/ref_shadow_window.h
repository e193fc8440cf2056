// A window with the room of the map writer as the world, a floor and a 32-unit box drawn through
// the model stand-ins of fake_shadow_world.h, seen from above and to the side; for the shadow
// tests and benchmarks on a real driver.
#pragma once

#include <array>
#include <cmath>

#include "ref_gl/scene/r_scene.h"
#include "support/fake_shadow_world.h"
#include "support/map_writer.h"
#include "support/ref_window_env.h"

// A quad or box of the shadow scene, with normals and texture coordinates.
struct ShadowTestMesh {
	std::vector<std::array<float, 4>> xyz, normals;
	std::vector<std::array<float, 2>> st;
	std::vector<elem_t> elems;
	mesh_t mesh{};

	void Quad( const vec3_t c[4], const vec3_t n ) {
		const elem_t b = (elem_t)xyz.size();
		for( int i = 0; i < 4; i++ ) {
			xyz.push_back( { c[i][0], c[i][1], c[i][2], 1 } );
			normals.push_back( { n[0], n[1], n[2], 0 } );
			st.push_back( { (float)( i == 1 || i == 2 ), (float)( i >= 2 ) } );
		}
		for( elem_t e : { 0u, 1u, 2u, 0u, 2u, 3u } )
			elems.push_back( b + e );
	}
	const mesh_t *Finish() {
		mesh.numVerts = (uint16_t)xyz.size();
		mesh.xyzArray = reinterpret_cast<vec4_t *>( xyz.data() );
		mesh.normalsArray = reinterpret_cast<vec4_t *>( normals.data() );
		mesh.stArray = reinterpret_cast<vec2_t *>( st.data() );
		mesh.numElems = (uint16_t)elems.size();
		mesh.elems = elems.data();
		return &mesh;
	}
};

class RefShadowWindow : public RefWindow {
protected:
	void SetUp() override {
		RefWindow::SetUp();
		if( IsSkipped() )
			return;
		PutGameFile( "scripts/shadowtest.shader", "shadowtest/white\n{\ncull none\n{\nmap $whiteimage\n}\n}\n" );
		const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::DrawableRoomMap() );
		PutGameFile( "maps/shadow.bsp", std::string( map.begin(), map.end() ) );

		const vec3_t up = { 0, 0, 1 };
		const vec3_t floor[4] = { { -200, -200, 0 }, { 200, -200, 0 }, { 200, 200, 0 }, { -200, 200, 0 } };
		floor_.Quad( floor, up );
		// a 32-unit box standing on its origin
		const float lo = -16, hi = 16, top = 32;
		const vec3_t faces[6][4] = {
			{ { lo, lo, top }, { hi, lo, top }, { hi, hi, top }, { lo, hi, top } },
			{ { lo, lo, 0 }, { lo, hi, 0 }, { hi, hi, 0 }, { hi, lo, 0 } },
			{ { lo, lo, 0 }, { hi, lo, 0 }, { hi, lo, top }, { lo, lo, top } },
			{ { lo, hi, 0 }, { lo, hi, top }, { hi, hi, top }, { hi, hi, 0 } },
			{ { lo, lo, 0 }, { lo, lo, top }, { lo, hi, top }, { lo, hi, 0 } },
			{ { hi, lo, 0 }, { hi, hi, 0 }, { hi, hi, top }, { hi, lo, top } },
		};
		const vec3_t normals[6] = { { 0, 0, 1 }, { 0, 0, -1 }, { 0, -1, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 1, 0, 0 } };
		for( int i = 0; i < 6; i++ )
			box_.Quad( faces[i], normals[i] );
		boxModel_.type = MODTYPE_ALIAS;
		VectorSet( boxModel_.mins, lo, lo, 0 );
		VectorSet( boxModel_.maxs, hi, hi, top );
		boxModel_.radius = RadiusFromBounds( boxModel_.mins, boxModel_.maxs );
	}
	void TearDown() override {
		fakeshadow::Reset();
		RefWindow::TearDown();
	}

	// Starts the renderer with or without GLSL, with the room as the world and the floor and box
	// of the test.
	void StartScene( bool glsl, int width = kWidth, int height = kHeight ) {
		StopVideo();
		Cvar_ForceSet( "gl_ext_GLSL", glsl ? "1" : "0" );
		ASSERT_EQ( StartVideo( width, height ), 0 );
		ASSERT_EQ( glConfig.ext.GLSL, glsl );
		R_BeginRegistration();
		R_RegisterWorldModel( "maps/shadow.bsp", nullptr );
		ASSERT_NE( r_worldmodel, nullptr );
		white_ = R_RegisterShader( "shadowtest/white" );
		ASSERT_NE( white_, nullptr );

		fakeshadow::Reset();
		fakeshadow::World &w = fakeshadow::Get();
		w.hasGround = true;
		w.groundZ = 0;
		VectorSet( w.lightDir, 1, 0, 1 );
		w.meshes = { floor_.Finish(), box_.Finish() };
		w.entityMesh = 1;
		w.entityShader = white_;
		w.drawWorld = [this] {
			if( !( ri.params & PASS_SHADOWMAP ) ) {
				entity_t *current = ri.currententity;
				ri.currententity = r_worldent;
				floorBuffer_ = R_AddMeshToList( MB_MODEL, nullptr, white_, -1, nullptr, 0, 0 );
				ri.currententity = current;
				VectorSet( ri.visMins, -200, -200, -10 );
				VectorSet( ri.visMaxs, 200, 200, 200 );
			} else if( floorBuffer_ ) {
				// the floor receives every group
				floorBuffer_->shadowbits |= ( (const shadowgroup_t *)ri.shadowGroup )->bit;
				ri.params |= PASS_SHADOWWORLDVISIBLE;
				VectorSet( ri.visMins, -200, -200, -1 );
				VectorSet( ri.visMaxs, 200, 200, 1 );
			}
		};
	}

	// Renders the boxes (by their origins, each lit from its own origin) over the floor, seen from
	// (0, -200, 150) in a view of the window's size.
	void RenderBoxes( const std::vector<std::array<float, 3>> &origins ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		for( const auto &o : origins ) {
			entity_t e{};
			e.rtype = ENTKIND_MODEL;
			e.model = &boxModel_;
			e.scale = 1;
			e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
			VectorSet( e.origin, o[0], o[1], o[2] );
			VectorCopy( e.origin, e.lightingOrigin );
			R_AddEntityToScene( &e );
		}
		rd_ = View();
		floorBuffer_ = nullptr;
		R_RenderScene( &rd_ );
	}

	static refdef_t View() {
		refdef_t rd{};
		rd.width = glState.width;
		rd.height = glState.height;
		rd.fov_x = 90;
		rd.fov_y = CalcFov( 90, (float)rd.width, (float)rd.height );
		VectorSet( rd.vieworg, 0, -200, 150 );
		vec3_t forward = { 0, 200, -150 };
		VectorNormalize( forward );
		mat3_t axis;
		NormalVectorToAxis( forward, axis );
		VectorCopy( &axis[0], rd.viewaxis[0] );
		VectorNegate( &axis[3], rd.viewaxis[1] );
		VectorCopy( &axis[6], rd.viewaxis[2] );
		return rd;
	}

	// Draws the box at (20, 10, 0) and reads the floor at the given points.
	std::vector<RefPixel> Draw( const std::vector<std::array<float, 3>> &points ) {
		RenderBoxes( { { 20, 10, 0 } } );
		std::vector<RefPixel> out;
		for( const auto &p : points ) {
			vec2_t s = { 0, 0 };
			R_TransformVectorToScreen( &rd_, p.data(), s );
			out.push_back( ReadPixel( (int)s[0], (int)s[1] ) );
		}
		EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
		EndFrame();
		return out;
	}

	// In the shadow of the box for the light of the test, and in the open, on the floor.
	const std::vector<std::array<float, 3>> floorPoints_ = { { -8, 10, 0 }, { -40, 80, 0 } };

	ShadowTestMesh floor_, box_;
	model_t boxModel_{};
	shader_t *white_ = nullptr;
	meshbuffer_t *floorBuffer_ = nullptr;
	refdef_t rd_{};
};
