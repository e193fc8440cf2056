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

	// An entity of the scene, by number.
	static entity_t *AddEntity( const entity_t &e ) {
		R_AddEntityToScene( &e );
		return &r_entities[r_numEntities - 1];
	}
};
