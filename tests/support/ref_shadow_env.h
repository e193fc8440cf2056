// The renderer over the recording GL with a small map as the world, cg_shadows 3 and the shadow
// stand-ins of fake_shadow_world.h; entities are boxes of one vertex-animated model.
#pragma once

#include <array>

#include "ref_gl/scene/r_scene.h"
#include "support/fake_shadow_world.h"
#include "support/map_writer.h"
#include "support/ref_fake_env.h"

class RefShadowScene : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		Start( DriverProfile() );
		R_BeginRegistration();
		const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::DrawableRoomMap() );
		PutGameFile( "maps/shadow.bsp", std::string( map.begin(), map.end() ) );
		R_RegisterWorldModel( "maps/shadow.bsp", nullptr );
		ASSERT_NE( r_worldmodel, nullptr );
		Cvar_Set( "cg_shadows", "3" );
		fakeshadow::Reset();
		R_ClearScene();
		ri = viewstate_t{};
		prevRI = viewstate_t{};
		ri.meshlist = r_currentlist = &r_worldlist;
		R_ClearShadowmaps();

		box_ = model_t{};
		box_.type = MODTYPE_ALIAS;
		VectorSet( box_.mins, -8, -8, 0 );
		VectorSet( box_.maxs, 8, 8, 32 );
		box_.radius = RadiusFromBounds( box_.mins, box_.maxs );
	}
	virtual fakegl::Profile DriverProfile() { return fakegl::FullProfile(); }

	void TearDown() override {
		fakeshadow::Reset();
		RefFakeGL::TearDown();
	}

	// A box entity standing at origin, lit from lightingOrigin.
	entity_t *Box( const vec3_t origin, const vec3_t lightingOrigin, int renderfx = 0 ) {
		entity_t e{};
		e.rtype = ENTKIND_MODEL;
		e.model = &box_;
		e.renderfx = renderfx;
		VectorCopy( origin, e.origin );
		VectorCopy( lightingOrigin, e.lightingOrigin );
		e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
		e.scale = 1;
		R_AddEntityToScene( &e );
		return &r_entities[r_numEntities - 1];
	}

	using V3 = std::array<float, 3>;
	entity_t *Box( const V3 &origin, const V3 &lightingOrigin, int renderfx = 0 ) {
		return Box( origin.data(), lightingOrigin.data(), renderfx );
	}

	model_t box_;
};
