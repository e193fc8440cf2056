// What the matchmaker's own files share: the engine services, the HTTP client and cJSON.
#pragma once

#include "matchmaker/mm_public.h"
#include "qcommon/net/http.h"
#include "qcommon/qcommon.h"

#include <cjson/cJSON.h>

// The service's base address, or null (said once) while it is empty or the matchmaker is down.
const char *MM_ServiceUrl( void );
const char *StatQuery_JsonTypeToString( int type );
