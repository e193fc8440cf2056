// Records shared by the engine and the game module, on the wire and in memory; both sides read them.
#pragma once

#include "gameshared/q_shared.h"
