// Stand-ins for the renderer services that are not built yet: each says so once.
#include "ref_gl/r_model_entity.h"

// No shadow-map view runs before the shadow groups exist.
uint32_t R_ShadowGroupBit( void ) {
	R_NotBuiltOnce( "shadows" );
	return 0;
}

const uint8_t *R_ShadowGroupVis( void ) {
	R_NotBuiltOnce( "shadows" );
	return nullptr;
}

