// State shared by the files of the cvar area.
#pragma once

#include "qcommon/qcommon.h"

constexpr int CVAR_TRIE_CASING = TRIE_CASE_INSENSITIVE;

extern trie_t *cvar_trie;

// The text a listing shows for a value: a secret's value is never shown, only whether it is set.
const char *Cvar_Shown( const cvar_t *var, const char *text );

void Cvar_AddCommands( void );
void Cvar_RemoveCommands( void );
