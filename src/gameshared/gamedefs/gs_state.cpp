// The shared game state and the host hooks; each host fills them at start-up.
#include "gameshared/gamedefs/gs_public.h"

// Gives storage to the one game state and to the function pointers through which the shared code
// calls its host. As globals the pointers start out null, so a host must assign those it needs
// before shared code calls through them.
gs_state_t gs;

void ( *module_PredictedEvent )( int entNum, int ev, int parm );
void ( *module_Error )( const char *format, ... );
void ( *module_Printf )( const char *format, ... );
void *( *module_Malloc )( size_t size );
void ( *module_Free )( void *data );
void ( *module_Trace )( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	int ignore, int contentmask, int timeDelta );
int ( *module_PointContents )( const vec3_t point, int timeDelta );
entity_state_t *( *module_GetEntityState )( int entNum, int deltaTime );
void ( *module_RoundUpToHullSize )( vec3_t mins, vec3_t maxs );
void ( *module_PMoveTouchTriggers )( pmove_t *pm );
const char *( *module_GetConfigString )( int index );
