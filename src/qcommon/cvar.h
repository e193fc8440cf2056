// Console variables: named settings with flags, defaults, latching, cheat protection, the
// info strings built from them and the commands that set, reset, toggle and list them.
#pragma once

#include "gameshared/q_shared.h"

typedef int cvar_flag_t;

constexpr cvar_flag_t CVAR_ARCHIVE = 1;
constexpr cvar_flag_t CVAR_USERINFO = 2;
constexpr cvar_flag_t CVAR_SERVERINFO = 4;
constexpr cvar_flag_t CVAR_NOSET = 8;
constexpr cvar_flag_t CVAR_LATCH = 16;
constexpr cvar_flag_t CVAR_LATCH_VIDEO = 32;
constexpr cvar_flag_t CVAR_LATCH_SOUND = 64;
constexpr cvar_flag_t CVAR_CHEAT = 128;
constexpr cvar_flag_t CVAR_READONLY = 256;
constexpr cvar_flag_t CVAR_DEVELOPER = 512;
// A secret (password, key): its value is never printed, archived or put into an info string.
constexpr cvar_flag_t CVAR_CREDENTIAL = 1024;

constexpr cvar_flag_t CVAR_LATCH_ALL = CVAR_LATCH | CVAR_LATCH_VIDEO | CVAR_LATCH_SOUND;

struct cvar_t {
	char *name;
	char *string;
	char *dvalue;
	char *latched_string;  // pending value of a latch variable, or null
	cvar_flag_t flags;
	bool modified;         // raised on creation and on every set that changes string
	float value;
	int integer;
};

extern bool userinfo_modified;

void Cvar_PreInit( void );
void Cvar_Init( void );
void Cvar_Shutdown( void );

cvar_t *Cvar_Get( const char *var_name, const char *var_value, cvar_flag_t flags );
cvar_t *Cvar_Find( const char *var_name );
// True for a name that holds a secret: a credential (declared, or known by name before its owner
// declares it) or the server password the player gives.
bool Cvar_IsSecretName( const char *name );
const char *Cvar_String( const char *var_name );
float Cvar_Value( const char *var_name );
int Cvar_Integer( const char *var_name );

cvar_t *Cvar_Set( const char *var_name, const char *value );
cvar_t *Cvar_ForceSet( const char *var_name, const char *value );
cvar_t *Cvar_Set2( const char *var_name, const char *value, bool force );
cvar_t *Cvar_FullSet( const char *var_name, const char *value, cvar_flag_t flags, bool overwrite_flags );
void Cvar_SetValue( const char *var_name, float value );

void Cvar_GetLatchedVars( cvar_flag_t flags );
void Cvar_FixCheatVars( void );
bool Cvar_CheatsAllowed( void );

char *Cvar_Userinfo( void );
char *Cvar_Serverinfo( void );

// Handles a line whose first word names a variable; false when it names none.
bool Cvar_Command( void );

// Writes the archived variables to a file opened for writing.
void Cvar_WriteVariables( int file );

int Cvar_CompleteCountPossible( const char *partial );
char **Cvar_CompleteBuildList( const char *partial );
char **Cvar_CompleteBuildListWithFlag( const char *partial, cvar_flag_t flag );
char **Cvar_CompleteBuildListUser( const char *partial );
char **Cvar_CompleteBuildListServer( const char *partial );

inline bool Cvar_FlagIsSet( cvar_flag_t flags, cvar_flag_t bits ) { return ( flags & bits ) != 0; }
inline void Cvar_FlagSet( cvar_flag_t *flags, cvar_flag_t bits ) { *flags |= bits; }
inline void Cvar_FlagUnset( cvar_flag_t *flags, cvar_flag_t bits ) { *flags &= ~bits; }
inline void Cvar_FlagsClear( cvar_flag_t *flags ) { *flags = 0; }
inline void Cvar_SetModified( cvar_t *var ) { var->modified = true; }

// Trie filters; the cookie of the first two points at a cvar_flag_t, of the last at a pattern.
int Cvar_HasFlags( void *cvar, void *flags );
int Cvar_IsLatched( void *cvar, void *flags );
int Cvar_NotDeveloper( void *cvar, void *ignored );
int Cvar_PatternMatches( void *cvar, void *pattern );
