// Console variables: declaring, finding and setting them under their protections, latching,
// cheat control and the user-info and server-info strings built from their flags.
#include "qcommon/cvar_local.h"
#include "qcommon/cmd_local.h"
#include "client/client.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <strings.h>

// Holds every variable by name, ignoring case, and leads to the records that Cvar_Shutdown frees.
// Declarations enter through Cvar_Get; ordinary, forced and flag-changing sets meet in Cvar_Set2,
// which checks protections before a value is stored or left pending. Pending values wait for
// Cvar_GetLatchedVars. The trie must exist before a variable is declared, and handles are valid
// only until the shutdown.
trie_t *cvar_trie;
// Raised when an existing variable gains the user-info flag, or when Cvar_Set2 itself stores a new
// value in one that has it.
bool userinfo_modified;

// Two stages: the first means that the trie exists, the second that the console commands are
// registered too. The shutdown undoes them in reverse.
static bool cvar_preinitialized;
static bool cvar_initialized;

// Secrets known by name, protected even when set (from the command line or a script) before
// their owner declares them: every credential that the engine or a module declares.
static const char *const cvar_credential_names[] = {
	"rcon_password", "sv_mm_authkey", "http_proxyuserpwd", "irc_password", "g_operator_password",
};

// Returns the flag itself rather than a bool, so that callers can merge it straight into a
// variable's flags.
static cvar_flag_t Cvar_CredentialFlag( const char *name ) {
	for( const char *known : cvar_credential_names ) {
		if( !strcasecmp( name, known ) )
			return CVAR_CREDENTIAL;
	}
	return 0;
}

// The fixed names are tested before the lookup, so a secret is recognised even while no variable
// of that name exists.
bool Cvar_IsSecretName( const char *name ) {
	if( !name || !name[0] )
		return false;
	if( Cvar_CredentialFlag( name ) || !strcasecmp( name, "password" ) )
		return true;
	const cvar_t *var = Cvar_Find( name );
	return var && ( var->flags & CVAR_CREDENTIAL );
}

const char *Cvar_Shown( const cvar_t *var, const char *text ) {
	if( ( var->flags & CVAR_CREDENTIAL ) && text && text[0] )
		return "(hidden)";
	return text ? text : "";
}

// Backslashes separate the parts of an info string, so neither a name nor a value may contain one;
// quotes and semicolons are refused as well. The caret is refused in names only, so values can
// carry colour codes. The length limit is the same for both.
static bool Cvar_InfoValidate( const char *s, bool name ) {
	if( strlen( s ) >= (size_t)MAX_INFO_KEY || strpbrk( s, "\\\";" ) )
		return false;
	return !name || !strchr( s, '^' );
}

// Half away from zero, clamped so that any text (huge numbers, "nan") gives a defined integer.
static int Cvar_RoundToInt( double value ) {
	// A NaN fails every comparison, so it would pass both clamps below and reach a cast with no
	// defined result.
	if( std::isnan( value ) )
		return 0;
	// The cast cuts toward zero, so half is added on the side of the sign: 2.5 becomes 3.0 and
	// gives 3, -2.5 becomes -3.0 and gives -3, 2.4 becomes 2.9 and gives 2.
	double rounded = value >= 0 ? value + 0.5 : value - 0.5;
	if( rounded >= (double)INT_MAX )
		return INT_MAX;
	if( rounded <= (double)INT_MIN )
		return INT_MIN;
	return (int)rounded;
}

// Converting a double beyond the float range is undefined, so it becomes an infinity first. The
// text "1e39" thus gives an infinite value, which Cvar_RoundToInt then clamps to INT_MAX.
static float Cvar_NarrowToFloat( double value ) {
	if( std::isfinite( value ) && std::fabs( value ) > FLT_MAX )
		return value > 0 ? INFINITY : -INFINITY;
	return (float)value;
}

// Stores the text and both numbers derived from it; raising the modified marks is left to the
// caller. The new copy is made before the old string is freed, so value may point into the old
// one.
static void Cvar_SetString( cvar_t *var, const char *value ) {
	char *old = var->string;
	var->string = ZoneCopyString( value );
	Mem_Free( old );
	var->value = Cvar_NarrowToFloat( atof( var->string ) );
	// The integer comes from the float, so it has float precision: "16777217" gives 16777216.
	var->integer = Cvar_RoundToInt( var->value );
}

static void Cvar_ClearLatched( cvar_t *var ) {
	Mem_Free( var->latched_string );
	var->latched_string = nullptr;
}

// Without a trie the answer is null, so a lookup before the first stage or after the shutdown
// simply finds nothing.
cvar_t *Cvar_Find( const char *var_name ) {
	void *var = nullptr;
	if( !cvar_trie || !var_name || Trie_Find( cvar_trie, var_name, TRIE_EXACT_MATCH, &var ) != TRIE_OK )
		return nullptr;
	return (cvar_t *)var;
}

// An unknown name gives an empty string, not null. Otherwise the pointer is the variable's own
// text, which the next change of value frees.
const char *Cvar_String( const char *var_name ) {
	const cvar_t *var = Cvar_Find( var_name );
	return var ? var->string : "";
}

float Cvar_Value( const char *var_name ) {
	const cvar_t *var = Cvar_Find( var_name );
	return var ? Cvar_NarrowToFloat( atof( var->string ) ) : 0.0f;
}

int Cvar_Integer( const char *var_name ) {
	const cvar_t *var = Cvar_Find( var_name );
	return var ? var->integer : 0;
}

// Declares a variable, or adds to one that exists without normally touching its value. After "+set
// timescale 2" the record has default "2" and no flags; the later declaration with "1.0" and
// CVAR_CHEAT keeps the value "2", corrects the default to "1.0" and adds the flag. Null means that
// the name or the first value was refused, or that there was no value to create it with.
cvar_t *Cvar_Get( const char *var_name, const char *var_value, cvar_flag_t flags ) {
	if( !var_name || !var_name[0] )
		return nullptr;
	assert( cvar_trie );
	if( ( flags & ( CVAR_USERINFO | CVAR_SERVERINFO ) ) && !Cvar_InfoValidate( var_name, true ) ) {
		Com_Printf( "invalid info cvar name\n" );
		return nullptr;
	}

	cvar_t *var = Cvar_Find( var_name );
	if( var ) {
		assert( var_value );
		if( !var_value )
			return var;
		if( strcmp( var_value, var->dvalue ) ) {
			Mem_Free( var->dvalue );
			var->dvalue = ZoneCopyString( var_value );
		}
		// For these variables the declaring code decides: its value replaces one set earlier, and
		// its flags replace those collected so far. Only the credential flag survives, so a secret
		// stays hidden.
		if( flags & ( CVAR_READONLY | CVAR_DEVELOPER ) ) {
			if( strcmp( var_value, var->string ) )
				Cvar_SetString( var, var_value );
			var->flags = flags | ( var->flags & CVAR_CREDENTIAL );
		}
		// Must be tested before the flags are merged below, or the gain could no longer be seen.
		if( ( flags & CVAR_USERINFO ) && !( var->flags & CVAR_USERINFO ) )
			userinfo_modified = true;
		var->flags |= flags;
		return var;
	}

	if( !var_value )
		return nullptr;
	if( ( flags & ( CVAR_USERINFO | CVAR_SERVERINFO ) ) && !Cvar_InfoValidate( var_value, false ) ) {
		Com_Printf( "invalid info cvar value\n" );
		return nullptr;
	}

	size_t nameLen = strlen( var_name );
	// Record and name share one block, with the name directly behind the struct. The name is
	// therefore never freed on its own.
	var = (cvar_t *)Mem_ZoneMalloc( sizeof( cvar_t ) + nameLen + 1 );
	var->name = (char *)( var + 1 );
	memcpy( var->name, var_name, nameLen + 1 );
	var->dvalue = ZoneCopyString( var_value );
	Cvar_SetString( var, var_value );
	var->latched_string = nullptr;
	var->flags = flags | Cvar_CredentialFlag( var_name );
	var->modified = true;
	Trie_Insert( cvar_trie, var->name, var );
	return var;
}

// The latch rules of a set that is not forced; true when they decided the outcome.
static bool Cvar_SetLatched( cvar_t *var, const char *value ) {
	// Asking again for the pending value changes nothing. Another value drops the pending one, and
	// the rules below decide afresh.
	if( var->latched_string ) {
		if( !strcmp( value, var->latched_string ) )
			return true;
		Cvar_ClearLatched( var );
	} else if( !strcmp( value, var->string ) ) {
		return true;
	}

	// A running server defers every kind of latched variable, so this comes before the video and
	// sound cases.
	if( Com_ServerState() ) {
		Com_Printf( "%s will be changed upon restarting.\n", var->name );
		var->latched_string = ZoneCopyString( value );
		return true;
	}
	if( var->flags & CVAR_LATCH_VIDEO ) {
		Com_Printf( "%s will be changed upon restarting video.\n", var->name );
		var->latched_string = ZoneCopyString( value );
		return true;
	}
	if( var->flags & CVAR_LATCH_SOUND ) {
		Com_Printf( "%s will be changed upon restarting sound.\n", var->name );
		var->latched_string = ZoneCopyString( value );
		return true;
	}
	if( !strcasecmp( var->name, "fs_game" ) ) {
		// The game-folder change sets the variable itself; it may run scripts that replace
		// the caller's text, so it gets its own copy.
		std::string dir( value );
		FS_SetGameDirectory( dir.c_str(), false );
		return true;
	}
	// No server is running and neither video nor sound has to restart, so the value takes effect
	// at once.
	Cvar_SetString( var, value );
	var->modified = true;
	return true;
}

// The common path of all sets. An existing variable is returned even when the set was refused or
// only latched, so the result does not tell whether the value changed. An unknown name is created
// without extra flags, with the value as its default.
cvar_t *Cvar_Set2( const char *var_name, const char *value, bool force ) {
	cvar_t *var = Cvar_Find( var_name );
	if( !var )
		return Cvar_Get( var_name, value, 0 );
	if( !value )
		return var;

	if( ( var->flags & ( CVAR_USERINFO | CVAR_SERVERINFO ) ) && !Cvar_InfoValidate( value, false ) ) {
		Com_Printf( "invalid info cvar value\n" );
		return var;
	}

	if( !force ) {
		if( var->flags & ( CVAR_NOSET | CVAR_READONLY | CVAR_DEVELOPER ) ) {
			// the command line's second pass sets again what it set before the cvar was made
			// write protected: the same value changes nothing and is no attempt to change it
			if( !strcmp( value, var->string ) )
				return var;
			Com_Printf( "%s is write protected.\n", var_name );
			return var;
		}
		// Going back to the default is allowed without cheats. The comparison is of text: for a
		// default of "1.0", setting "1" counts as a change.
		if( ( var->flags & CVAR_CHEAT ) && strcmp( value, var->dvalue ) && !Cvar_CheatsAllowed() ) {
			Com_Printf( "%s is cheat protected.\n", var_name );
			return var;
		}
		if( var->flags & CVAR_LATCH_ALL ) {
			Cvar_SetLatched( var, value );
			return var;
		}
	} else {
		// A value left pending would later replace the forced one in Cvar_GetLatchedVars. It is
		// dropped even if the forced value equals the current one.
		Cvar_ClearLatched( var );
	}

	if( !strcmp( value, var->string ) )
		return var;
	var->modified = true;
	if( var->flags & CVAR_USERINFO )
		userinfo_modified = true;
	Cvar_SetString( var, value );
	return var;
}

cvar_t *Cvar_Set( const char *var_name, const char *value ) {
	return Cvar_Set2( var_name, value, false );
}

cvar_t *Cvar_ForceSet( const char *var_name, const char *value ) {
	return Cvar_Set2( var_name, value, true );
}

// The last argument does two things: it replaces the flags instead of adding to them, and it
// forces the value past write, cheat and latch protection.
cvar_t *Cvar_FullSet( const char *var_name, const char *value, cvar_flag_t flags, bool overwrite_flags ) {
	cvar_t *var = Cvar_Find( var_name );
	if( !var )
		return Cvar_Get( var_name, value, flags );

	if( ( flags & CVAR_USERINFO ) && !( var->flags & CVAR_USERINFO ) )
		userinfo_modified = true;
	// Overwriting the flags must not expose a secret, so the credential flag is carried over and
	// also given again to names known to be secret.
	cvar_flag_t keep = ( var->flags & CVAR_CREDENTIAL ) | Cvar_CredentialFlag( var->name );
	var->flags = ( overwrite_flags ? flags : var->flags | flags ) | keep;
	// The flags are already changed here, so the value is judged under the new ones, and they stay
	// even if the value is refused.
	return Cvar_Set2( var->name, value, overwrite_flags );
}

void Cvar_SetValue( const char *var_name, float value ) {
	char text[32];
	// Whole numbers are written without decimals: 2.0 gives "2", 0.5 gives "0.500000". A number
	// such as 3e9 is clamped by the rounding, no longer compares equal and takes the "%f" form.
	if( (float)Cvar_RoundToInt( value ) == value )
		Q_snprintfz( text, sizeof( text ), "%i", Cvar_RoundToInt( value ) );
	else
		Q_snprintfz( text, sizeof( text ), "%f", value );
	Cvar_Set( var_name, text );
}

// ---- latching and cheats ----

void Cvar_GetLatchedVars( cvar_flag_t flags ) {
	// Other bits are masked off, because the filter accepts a variable that has any one of the
	// bits passed.
	cvar_flag_t latchFlags = flags & CVAR_LATCH_ALL;
	if( !latchFlags )
		return;

	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cvar_trie, "", TRIE_DUMP_VALUES, Cvar_IsLatched, &latchFlags, &dump );
	std::string gameDir;
	bool changeGameDir = false;
	for( unsigned int i = 0; i < dump->size && !changeGameDir; i++ ) {
		cvar_t *var = (cvar_t *)dump->entries[i].value;
		if( !strcasecmp( var->name, "fs_game" ) ) {
			// Accepting forces the variable, which frees its pending value: hand over a copy.
			gameDir = var->latched_string;
			changeGameDir = true;
			continue;
		}
		// The pending string becomes the current one without a copy. The latched pointer must then
		// be cleared, or two fields would own the same memory.
		Mem_Free( var->string );
		var->string = var->latched_string;
		var->latched_string = nullptr;
		var->value = Cvar_NarrowToFloat( atof( var->string ) );
		var->integer = Cvar_RoundToInt( var->value );
	}
	Trie_FreeDump( dump );
	// The variables after fs_game stay pending until the next call.
	if( changeGameDir )
		FS_SetGameDirectory( gameDir.c_str(), false );
}

// Cheats are open while not connected, during a demo, or when a server runs in this process with
// sv_cheats set. A client connected elsewhere does not qualify through its own sv_cheats.
bool Cvar_CheatsAllowed( void ) {
	return Com_ClientState() < CLSTATE_CONNECTED || Com_DemoPlaying() ||
		( Com_ServerState() && Cvar_Value( "sv_cheats" ) != 0.0f );
}

void Cvar_FixCheatVars( void ) {
	if( Cvar_CheatsAllowed() )
		return;
	cvar_flag_t cheat = CVAR_CHEAT;
	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cvar_trie, "", TRIE_DUMP_VALUES, Cvar_HasFlags, &cheat, &dump );
	for( unsigned int i = 0; i < dump->size; i++ ) {
		cvar_t *var = (cvar_t *)dump->entries[i].value;
		// Stores the default directly, without the checks of Cvar_Set2, so write protection and
		// latching do not hold it back.
		Cvar_SetString( var, var->dvalue );
	}
	Trie_FreeDump( dump );
}

// ---- info strings ----

static char *Cvar_BitInfo( cvar_flag_t bit ) {
	// One buffer serves both user info and server info: each call overwrites the previous result,
	// so a caller that needs both must copy the first.
	static char info[MAX_INFO_STRING];
	info[0] = 0;

	trie_dump_t *dump = nullptr;
	Trie_DumpIf( cvar_trie, "", TRIE_DUMP_VALUES, Cvar_HasFlags, &bit, &dump );
	// The version is put in first, so that other pairs can not use up the room it needs. It is
	// taken from the dump, so it appears only if it carries the requested flag.
	const cvar_t *first = nullptr;
	for( unsigned int i = 0; i < dump->size; i++ ) {
		if( dump->entries[i].value == versioncvar )
			first = versioncvar;
	}
	// A pair that does not fit (or is not a valid pair) is dropped; later ones may still fit.
	if( first )
		Info_SetValueForKey( info, first->name, first->string );
	for( unsigned int i = 0; i < dump->size; i++ ) {
		const cvar_t *var = (const cvar_t *)dump->entries[i].value;
		if( var == first || ( var->flags & CVAR_CREDENTIAL ) )
			continue;
		Info_SetValueForKey( info, var->name, var->string );
	}
	Trie_FreeDump( dump );
	return info;
}

char *Cvar_Userinfo( void ) {
	return Cvar_BitInfo( CVAR_USERINFO );
}

char *Cvar_Serverinfo( void ) {
	return Cvar_BitInfo( CVAR_SERVERINFO );
}

// ---- trie filters ----

int Cvar_HasFlags( void *cvar, void *flags ) {
	// One common bit is enough: a mask of 3 accepts a variable with flag 1 alone.
	return ( ( (const cvar_t *)cvar )->flags & *(const cvar_flag_t *)flags ) != 0;
}

int Cvar_IsLatched( void *cvar, void *flags ) {
	const cvar_t *var = (const cvar_t *)cvar;
	return ( var->flags & *(const cvar_flag_t *)flags ) && var->latched_string;
}

int Cvar_NotDeveloper( void *cvar, void *ignored ) {
	return !( ( (const cvar_t *)cvar )->flags & CVAR_DEVELOPER );
}

int Cvar_PatternMatches( void *cvar, void *pattern ) {
	return !pattern || Com_GlobMatch( (const char *)pattern, ( (const cvar_t *)cvar )->name, false );
}

// ---- lifecycle ----

void Cvar_PreInit( void ) {
	assert( !cvar_initialized );
	assert( !cvar_preinitialized );
	assert( !cvar_trie );
	Trie_Create( (trie_casing_t)CVAR_TRIE_CASING, &cvar_trie );
	cvar_preinitialized = true;
}

void Cvar_Init( void ) {
	assert( !cvar_initialized );
	assert( cvar_preinitialized );
	assert( cvar_trie );
	Cvar_AddCommands();
	cvar_initialized = true;
}

// Each stage is undone only if it was reached, so a shutdown after a partial start-up, or a second
// one, does no harm to the rest.
void Cvar_Shutdown( void ) {
	if( cvar_initialized ) {
		// Printing during the rest of the shutdown must not read the freed variables.
		developer = nullptr;
		dedicated = nullptr;
		Cvar_RemoveCommands();

		Cmd_FreeTrieValues( cvar_trie, []( void *value ) {
			cvar_t *var = (cvar_t *)value;
			Mem_Free( var->string );
			Mem_Free( var->dvalue );
			Mem_Free( var->latched_string );
			Mem_Free( var );
		} );
		cvar_initialized = false;
	}
	if( cvar_preinitialized ) {
		Trie_Destroy( cvar_trie );
		// Cvar_Find then reports nothing found instead of reading a destroyed trie, and a new
		// start passes the assertion in Cvar_PreInit.
		cvar_trie = nullptr;
		cvar_preinitialized = false;
	}
}
