// Shell-style wildcard matching ("*", "?", "[set]", "\" escapes) for listings and file filters.
#pragma once

#include "gameshared/q_shared.h"

// 1 when the whole text matches the whole pattern; casecmp 0 folds plain characters.
int glob_match( const char *pattern, const char *text, int casecmp );
int glob_match_after_star( const char *pattern, const char *text, int casecmp );
