// Skin files from outside: the file is registered as a model's skin and each of its tokens is
// asked for as a mesh name, across two registrations.
// Input: the bytes of skins/fuzz.skin.
#include <cstdint>
#include <string>

#include "ref_fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::RefFuzzEnv *env = new testsupport::RefFuzzEnv();
	if( size > ( 1 << 16 ) )
		return 0;
	const std::string text( (const char *)data, size );
	if( !env->Put( "skins/fuzz.skin", text ) )
		return 0;
	env->Run( [&] {
		for( int round = 0; round < 2; round++ ) {
			skinfile_t *skin = R_RegisterSkinFile( "skins/fuzz" );
			if( !skin )
				abort();
			if( skin->numpairs != SkinFile_ParseBuffer( std::string( text.c_str() ).c_str(), nullptr ) )
				abort();
			const std::string plain = text.c_str();
			for( const char *p = plain.c_str(); p; ) {
				const char *token = COM_ParseExt2( &p, true, true );
				if( !token[0] && !p )
					break;
				R_FindShaderForSkinFile( skin, token );
			}
			R_EndRegistration();
			R_BeginRegistration();
		}
	} );
	return 0;
}
