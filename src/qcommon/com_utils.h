// Interface of this engine-core area; declarations are added as it is built.
#pragma once

#include "gameshared/q_shared.h"
