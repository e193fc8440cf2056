// Shader tests: the renderer started over the recording GL with a script of the test's own in
// scripts/, and the image registry replaced by the recording stand-in.
#pragma once

#include <string>

#include "ref_gl/shaders/r_shader.h"
#include "support/fake_image_registry.h"
#include "support/ref_fake_env.h"

class RefShaders : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		fakeimages::Reset();
	}

	// Starts the renderer with the script in scripts/test.shader (beside the base script).
	void StartWith( const std::string &script ) {
		PutGameFile( "scripts/test.shader", script );
		StartFull();
	}
	// Starts the renderer with one shader "case/<i>" per body, in order.
	template <typename Cases> void StartCases( const Cases &cases ) {
		std::string script;
		int i = 0;
		for( const auto &c : cases )
			script += "case/" + std::to_string( i++ ) + "\n{\n" + std::string( c.body ) + "\n}\n";
		StartWith( script );
	}
	// Loads case i as type with GLSL on or off.
	static shader_t *LoadCase( int i, bool glsl, int type = SHADERTYPE_WORLD ) {
		glConfig.ext.GLSL = glsl;
		return Load( ( "case/" + std::to_string( i ) ).c_str(), type );
	}
	// The script "name { body }" started, GLSL on or off, and the shader loaded as type.
	shader_t *LoadScript( const std::string &body, bool glsl = true, int type = SHADERTYPE_WORLD ) {
		StartWith( "test/shader\n{\n" + body + "\n}\n" );
		glConfig.ext.GLSL = glsl;
		return R_LoadShader( "test/shader", type, false, 0, -1, nullptr );
	}
	static shader_t *Load( const char *name, int type ) { return R_LoadShader( name, type, false, 0, -1, nullptr ); }
	static const char *ImageName( const image_t *image ) { return image ? image->name : "<none>"; }
};
