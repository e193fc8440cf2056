// The matchmaker as the engine drives it (start-up, one step per frame, shutdown), the remembered
// per-user passwords, the word splitter for plain answers and the reference-counted query service.
// Called by the engine core's start-up and frame and by the server (its login, and the game
// module's queries through the import table); the game module compiles in mm_rating.cpp.
#pragma once

#include <stddef.h>

#include "matchmaker/mm_query_public.h"

struct zvrcurl_req_t;
struct cvar_t;

extern cvar_t *mm_url;

void MM_Init( void );
void MM_Frame( int realmsec );
void MM_Shutdown( void );
bool MM_Initialized( void );

const char *mm_passwordFilename( const char *user );
const char *MM_PasswordRead( const char *user );
void MM_PasswordWrite( const char *user, const char *password );

// The answer text for a developer print, or a note in its place when it names a secret.
const char *MM_PrintableAnswer( const char *raw );

char **MM_ParseResponse( zvrcurl_req_t *req, int *argc );
void MM_FreeResponse( char **argv );

// The query service: every user takes a reference; the last one out frees every live query.
void StatQuery_Init( void );
void StatQuery_Shutdown( void );
stat_query_api_t *StatQuery_GetAPI( void );
