// Stand-ins for the renderer services that are not built yet: each says so once.
#include "ref_gl/r_model_entity.h"
