// Maps from outside (packs, downloads) loaded for drawing: any bytes either load as the world,
// answer point and cluster queries and register inline models, or are refused with a drop error.
// Input: the bytes of maps/fuzz.bsp.
#include <cstdint>
#include <string>

#include "ref_fuzz_env.h"
#include "ref_gl/r_model.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::RefFuzzEnv *env = new testsupport::RefFuzzEnv();
	if( size > ( 4 << 20 ) )
		return 0;
	if( !env->Put( "maps/fuzz.bsp", std::string( (const char *)data, size ) ) )
		return 0;
	env->Run( [&] {
		R_RegisterWorldModel( "maps/fuzz.bsp", nullptr );
		if( !r_worldmodel )
			return;
		const brushmodel_t *b = r_worldbrushmodel;
		for( float x : { -1000.0f, 0.0f, 300.0f } ) {
			const vec3_t p = { x, x * 0.5f, 64 };
			const bspleaf_t *leaf = Mod_PointInLeaf( p, r_worldmodel );
			Mod_ClusterPVS( leaf->cluster, r_worldmodel );
			for( surface_t *const *s = leaf->visSurfaces; s && *s; s++ )
				if( !( *s )->shader )
					abort();
		}
		for( int i = 1; i < b->numsubmodels && i < 4; i++ )
			R_RegisterModel( ( "*" + std::to_string( i ) ).c_str() );
		Mod_Modellist_f();
	} );
	return 0;
}
