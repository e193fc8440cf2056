// Shader scripts from outside (packs, downloads): the text is cached at renderer start and every
// name it holds is loaded as the renderer's callers load it, with GLSL on and off.
// Input: the bytes of scripts/fuzz.shader.
#include <cstdint>
#include <string>
#include <vector>

#include "ref_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::RefFuzzEnv *env = new testsupport::RefFuzzEnv();
	if( size > ( 1 << 16 ) )
		return 0;
	const std::string text( (const char *)data, size );
	if( !env->Put( "scripts/fuzz.shader", text ) )
		return 0;

	// the names as the cache reads them: a token, then a block
	std::vector<std::string> names;
	const std::string plain = text.c_str();
	for( const char *p = plain.c_str(); p && names.size() < 64; ) {
		const char *token = COM_ParseExt2( &p, true, true );
		if( !token[0] )
			break;
		names.push_back( token );
		Shader_SkipBlock( &p );
	}

	env->Run( [&] {
		for( bool glsl : { true, false } ) {
			glConfig.ext.GLSL = glsl;
			for( const std::string &name : names ) {
				for( int type : { SHADERTYPE_WORLD, SHADERTYPE_SKIN, SHADERTYPE_PIC, SHADERTYPE_SKYBOX_NEAR } ) {
					shader_t *s = R_LoadShader( name.c_str(), type, false, 0, glsl ? -1 : SHADERTYPE_WORLD, nullptr );
					if( !s )
						continue;
					if( s->numpasses > MAX_SHADER_PASSES || s->numdeforms > MAX_SHADER_DEFORMVS || s->sort > 16 )
						abort();
					for( int i = 0; i < s->numpasses; i++ )
						if( s->passes[i].numtcmods > MAX_SHADER_TCMODS
							|| s->passes[i].anim_numframes > MAX_SHADER_ANIM_FRAMES )
							abort();
					int w, h, d;
					R_GetShaderDimensions( s, &w, &h, &d );
					R_UploadCinematicShader( s );
				}
			}
			R_ShaderList_f();
		}
	} );
	return 0;
}
