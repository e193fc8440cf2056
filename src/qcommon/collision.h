// Interface of this engine area; declarations are added as it is built.
#pragma once

#include "qcommon/qcommon.h"
