// What the world walk and the model code read of the shadow group a shadow-map view draws.
#include "ref_gl/scene/r_shadow.h"

uint32_t R_ShadowGroupBit( void ) {
	const shadowgroup_t *g = static_cast<const shadowgroup_t *>( ri.shadowGroup );
	return g ? g->bit : 0;
}

const uint8_t *R_ShadowGroupVis( void ) {
	const shadowgroup_t *g = static_cast<const shadowgroup_t *>( ri.shadowGroup );
	return g ? g->vis : nullptr;
}
