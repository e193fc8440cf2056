// The renderer started over the recording GL and the recording back end, with a cleared scene
// and shaders made from script text on demand.
#pragma once

#include <string>

#include "support/fake_backend.h"
#include "support/ref_fake_env.h"

class RefScene : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
		R_ClearScene();
		ri = viewstate_t{};
		ri.currententity = r_worldent;
		ri.meshlist = r_currentlist = &r_worldlist;
		R_ClearMeshList( &r_worldlist );
		fakebackend::Reset();
	}

	// A shader of the given body, e.g. "{\nsort additive\n}".
	static shader_t *Shader( const std::string &name, const std::string &body = "{\nsort opaque\n}" ) {
		return R_LoadShader( name.c_str(), SHADERTYPE_PIC, false, 0, -1, body.c_str() );
	}

	// A 200 x 100 view from the origin along +x, fields of view 90 degrees.
	static refdef_t View( int flags = SCENEFLAG_NOWORLDMODEL ) {
		refdef_t rd{};
		rd.width = 200;
		rd.height = 100;
		rd.fov_x = rd.fov_y = 90;
		VectorSet( rd.viewaxis[0], 1, 0, 0 );
		VectorSet( rd.viewaxis[1], 0, 1, 0 );
		VectorSet( rd.viewaxis[2], 0, 0, 1 );
		rd.rdflags = flags;
		return rd;
	}
	// The frame, matrices and frustum of the view, as a view sets them up before culling.
	static void SetUpView( const refdef_t &rd ) {
		ri.refdef = rd;
		ri.clipFlags = 15;
		R_SetupFrame();
		R_SetupViewMatrices();
		R_SetupFrustum();
	}

	// An entity of the scene, by number.
	static entity_t *AddEntity( const entity_t &e ) {
		R_AddEntityToScene( &e );
		return &r_entities[r_numEntities - 1];
	}
	// A sprite of radius and scale 1 drawn with the shader.
	static entity_t Sprite( shader_t *shader ) {
		entity_t e{};
		e.rtype = ENTKIND_SPRITE;
		e.radius = 1;
		e.scale = 1;
		e.customShader = shader;
		return e;
	}
};
