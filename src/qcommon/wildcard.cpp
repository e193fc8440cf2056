// First failing bodies; replaced as the area is built.
#include "qcommon/wildcard.h"
#include "qcommon/common.h"

int glob_match( const char *pattern, const char *text, int casecmp ) { Com_Printf( "glob_match: not built yet\n" ); return (int)0; }
int glob_match_after_star( const char *pattern, const char *text, int casecmp ) { Com_Printf( "glob_match_after_star: not built yet\n" ); return (int)0; }
