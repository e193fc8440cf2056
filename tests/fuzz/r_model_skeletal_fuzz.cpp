// Fuzz target of the Inter-Quake skeletal model loader.
// Input: the bytes of a model file.
#include "r_model_fuzz.h"
#include "ref_gl/models/r_model_skeletal.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::RefModelFuzzEnv *env = new testsupport::RefModelFuzzEnv();
	if( size > ( 1 << 20 ) )
		return 0;
	env->Load( Mod_LoadSkeletalModel, "models/fuzz.iqm", data, size );
	return 0;
}
