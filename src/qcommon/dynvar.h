// Dynamic variables: named values read and written through getter and setter functions, whose
// successful writes (and events of their owners) are announced to listeners.
#pragma once

#include "gameshared/q_shared.h"

enum dynvar_get_status_t { DYNVAR_GET_OK = 0, DYNVAR_GET_WRITEONLY = 1, DYNVAR_GET_TRANSIENT = 2 };
enum dynvar_set_status_t {
	DYNVAR_SET_OK = 0, DYNVAR_SET_READONLY = 1, DYNVAR_SET_INVALID = 2, DYNVAR_SET_TRANSIENT = 3
};

typedef dynvar_get_status_t ( *dynvar_getter_f )( void **value );
typedef dynvar_set_status_t ( *dynvar_setter_f )( void *value );
typedef void ( *dynvar_listener_f )( void *value );

struct dynvar_s;
typedef struct dynvar_s dynvar_t;

#define DYNVAR_GET_WRITEONLY_MSG "\"%s\" is write-only.\n"
#define DYNVAR_TRANSIENT_MSG "\"%s\" is currently not available.\n"
#define DYNVAR_SET_READONLY_MSG "\"%s\" is read-only.\n"
#define DYNVAR_SET_INVALID_MSG "\"%s\" is an invalid value for \"%s\". Not set.\n"
#define DYNVAR_NOT_FOUND_MSG "no such dynvar: %s\n"

dynvar_get_status_t Dynvar_WriteOnly_f( void **value );
dynvar_set_status_t Dynvar_ReadOnly_f( void *value );
extern const dynvar_getter_f DYNVAR_WRITEONLY;
extern const dynvar_setter_f DYNVAR_READONLY;

void Dynvar_PreInit( void );
void Dynvar_Init( void );
void Dynvar_Shutdown( void );

dynvar_t *Dynvar_Create( const char *name, bool console, dynvar_getter_f getter, dynvar_setter_f setter );
void Dynvar_Destroy( dynvar_t *dynvar );
dynvar_t *Dynvar_Lookup( const char *name );
const char *Dynvar_GetName( const dynvar_t *dynvar );
dynvar_get_status_t Dynvar_GetValue( dynvar_t *dynvar, void **value );
dynvar_set_status_t Dynvar_SetValue( dynvar_t *dynvar, void *value );
void Dynvar_CallListeners( dynvar_t *dynvar, void *value );
void Dynvar_AddListener( dynvar_t *dynvar, dynvar_listener_f listener );
void Dynvar_RemoveListener( dynvar_t *dynvar, dynvar_listener_f listener );

// Handles a line whose first word names a console dynvar; false otherwise.
bool Dynvar_Command( void );

int Dynvar_CompleteCountPossible( const char *partial );
char **Dynvar_CompleteBuildList( const char *partial );
const char *Dynvar_CompleteDynvar( const char *partial );

// Trie filter: the dynvar is console-visible and matches the pattern (null matches all).
int Dynvar_Console( void *dynvar, void *pattern );
