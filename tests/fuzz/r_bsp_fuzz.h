// What the map loaders' fuzz targets share: the input registered as the world, then point and
// cluster queries, inline models and "modellist"; any bytes either load or are refused with a
// drop error.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "ref_fuzz_env.h"
#include "ref_gl/models/r_model.h"

namespace testsupport {

// The environment, with the shipped templates of the older map families in its game folder.
inline RefFuzzEnv *MapFuzzEnv() {
	static RefFuzzEnv *env = [] {
		RefFuzzEnv *e = new RefFuzzEnv();
		std::ifstream in( std::string( ARDVEX_SOURCE_DIR ) + "/basezvr/scripts/oldmaps.shader" );
		std::stringstream text;
		text << in.rdbuf();
		e->Put( "scripts/oldmaps.shader", text.str() );
		return e;
	}();
	return env;
}

// The input as maps/fuzz.bsp (and, when given, the side file maps/fuzz.lit) registered as the world.
inline int FuzzWorldMapBytes( const uint8_t *data, size_t size, const std::string *lit = nullptr );

inline void FuzzWorldMap( RefFuzzEnv *env ) {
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
		for( int i = 0; i < b->numlightarrayelems; i++ )
			if( !b->lightarray[i] )
				abort();
		for( int i = 1; i < b->numsubmodels && i < 4; i++ )
			R_RegisterModel( ( "*" + std::to_string( i ) ).c_str() );
		Mod_Modellist_f();
	} );
}

inline int FuzzWorldMapBytes( const uint8_t *data, size_t size, const std::string *lit ) {
	RefFuzzEnv *env = MapFuzzEnv();
	if( size > ( 4 << 20 ) || !env->Put( "maps/fuzz.bsp", std::string( (const char *)data, size ) ) )
		return 0;
	if( lit && !env->Put( "maps/fuzz.lit", *lit ) )
		return 0;
	FuzzWorldMap( env );
	return 0;
}

}  // namespace testsupport
