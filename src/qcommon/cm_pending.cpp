// Loaders of the two older map families: not built yet, so such maps are refused clearly.
#include "qcommon/collision.h"

void CM_LoadQ2BrushModel( cmodel_state_t *cms, void *, void *, const bspformat_t * ) {
	Com_Error( ERR_DROP, "CM_LoadQ2BrushModel: %s: not built yet", cms->name );
}

void CM_LoadQ1BrushModel( cmodel_state_t *cms, void *, void *, const bspformat_t * ) {
	Com_Error( ERR_DROP, "CM_LoadQ1BrushModel: %s: not built yet", cms->name );
}
