// State shared by the files of the command area: the dictionaries of commands and aliases.
#pragma once

#include "qcommon/qcommon.h"

struct cmd_t {
	char *name;                    // stored right behind the record
	xcommand_t function;           // null: the line is forwarded to the server
	xcompletionf_t completion_func;
};

struct cmd_alias_t {
	char *name;                    // stored right behind the record
	char *value;
	bool archive;
};

constexpr int CMD_ALIAS_TRIE_CASING = TRIE_CASE_INSENSITIVE;
constexpr int MAX_ALIAS_NAME = 64;

extern trie_t *cmd_function_trie;
extern trie_t *cmd_alias_trie;
extern int alias_count;
extern bool cmd_wait;

cmd_alias_t *Cmd_FindAlias( const char *name );
void Cmd_FreeAlias( cmd_alias_t *alias );

// The built-in commands of aliases, scripts and listings.
void Cmd_AddBuiltinCommands( void );
void Cmd_RemoveBuiltinCommands( void );

// Empties the trie and frees every value it held with freeValue.
void Cmd_FreeTrieValues( trie_t *trie, void ( *freeValue )( void *value ) );

// Names of a trie dump's values in a temporary-pool array ended by a null.
char **Cmd_DumpNames( trie_t *trie, const char *prefix, trie_predicate_t predicate, void *cookie,
	const char *( *nameOf )( void *value ) );
