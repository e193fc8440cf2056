// The script host: a game type's descriptor and script sections loaded from "progs/gametypes/",
// built into the module "gametypes", its entry points found and its initialisation run; its
// shutdown and the script garbage collector.
#include "game/scripting/g_as_local.h"
#include "game/g_traps.h"

// Turns a gametype name into a running script module. G_asLoadGametypeScript reads the descriptor
// and hands its text on as the section list; the sections are then added to one engine, built,
// searched for entry points by declaration, and the init function is executed. The engine handle
// and the function ids live in g_gametypeScript, where a handle of -1 means no engine. When the
// start fails with the script API at hand, G_asShutdownGametypeScript undoes the part already
// done.
gametype_script_t g_gametypeScript;
angel_exports_t *angelExport;
// Filled by G_asResolveNativeCallbacks from the current engine and set back to null by the reset,
// since the ids are looked up per engine.
angel_funcid_t asEntityCallThinkFuncPtr, asEntityCallTouchFuncPtr, asEntityCallUseFuncPtr, asEntityCallStopFuncPtr,
	asEntityCallPainFuncPtr, asEntityCallDieFuncPtr;

// Adding sections, building and looking up functions must all use this same name, or the functions
// are sought in another module.
static const char *const SCRIPT_MODULE = "gametypes";

// Reads a whole file into a fresh zero-ended block that the caller frees; null when not found.
// *length is -1 when the file is missing.
static char *G_asReadFile( const char *path, int *length ) {
	int file;
	*length = GAME_IMPORT.FS_FOpenFile( path, &file, FS_READ );
	if( *length < 0 )
		return nullptr;
	// The one extra byte is the terminator. Nothing below writes it, so the zero has to come from
	// the allocation itself.
	char *text = static_cast<char *>( trap_MemAlloc( (size_t)*length + 1, __FILE__, __LINE__ ) );
	// An empty file still yields a block, with *length 0, so a caller can tell it from a missing
	// one.
	if( *length > 0 )
		GAME_IMPORT.FS_Read( text, (size_t)*length, file );
	GAME_IMPORT.FS_FCloseFile( file );
	return text;
}

void G_ResetGametypeScriptData( void ) {
	// Assigning a fresh value brings every entry point back to null. It only forgets the engine
	// and does not release it.
	g_gametypeScript = gametype_script_t{};
	g_gametypeScript.asEngineHandle = -1;
	// The level keeps a copy of the handle, so the two have to change together.
	level.gametype.asEngineHandle = -1;
	asEntityCallThinkFuncPtr = asEntityCallTouchFuncPtr = asEntityCallUseFuncPtr = nullptr;
	asEntityCallStopFuncPtr = asEntityCallPainFuncPtr = asEntityCallDieFuncPtr = nullptr;
}

// The position-th name of a descriptor's list: every name ends with ";", text after the last one
// is ignored. Returns the name's length, -1 past the last, -2 for an empty name (malformed).
static int G_asSectionName( const char *list, int position, const char **name ) {
	const char *p = list;
	// With "a;b;" and position 1 the scan passes "a", moves p behind the first ";" and returns 1
	// with name at "b". With "a;b" it returns -1, because "b" has no ";" after it. An empty name
	// met on the way gives -2 even if a later position was asked for.
	for( int i = 0;; i++ ) {
		const char *end = strchr( p, ';' );
		if( !end )
			return -1;
		if( end == p )
			return -2;
		if( i == position ) {
			*name = p;
			return (int)( end - p );
		}
		p = end + 1;
	}
}

int G_asCountScriptSections( const char *sectionList ) {
	int count = 0;
	const char *name;
	// The count doubles as the position to ask for next: "a;b;" gives lengths 1, 1, -1 and so 2,
	// while "a;;" meets -2 and gives -1. An empty list gives 0.
	for( int len; ( len = G_asSectionName( sectionList, count, &name ) ) != -1; count++ ) {
		if( len == -2 )
			return -1;
	}
	return count;
}

// A section name gives a path under progs/: validated, so that no name reaches outside it.
static bool G_asSectionPath( const char *entry, size_t entryLen, char *path, size_t size ) {
	char name[MAX_QPATH];
	if( entryLen >= sizeof( name ) )
		entryLen = sizeof( name ) - 1;
	memcpy( name, entry, entryLen );
	name[entryLen] = 0;
	// The extension is dropped and ".as" added below, so "foo" and "foo.as" lead to the same file.
	COM_StripExtension( name );
	const char *n = name;
	// The list is split at ";" alone, so a name written on a new line still begins with its line
	// break.
	while( *n == '\n' || *n == ' ' || *n == '\r' )
		n++;
	// A leading slash starts at progs/ instead of the gametypes directory: "/x" becomes
	// "progs/x.as", "x" becomes "progs/gametypes/x.as".
	if( n[0] == '/' )
		Q_snprintfz( path, size, "progs%s%s", n, ".as" );
	else
		Q_snprintfz( path, size, "progs/gametypes/%s%s", n, ".as" );
	Q_strlwr( path );
	// The check runs on the finished path, after trimming and lower-casing. The path stays written
	// when refused, because the caller prints it.
	return COM_ValidateRelativeFilename( path ) && !strstr( path, ".." );
}

// Returns text the caller must free with trap_MemFree. Null covers the end of the list, an empty
// name, a refused path and a missing file alike, so a caller has to compare counts to tell the end
// from a failure.
char *G_LoadScriptSection( const char *sectionList, int sectionNum ) {
	const char *entry = "";
	const int len = G_asSectionName( sectionList, sectionNum, &entry );
	if( len < 0 )
		return nullptr;
	char path[64];
	if( !G_asSectionPath( entry, (size_t)len, path, sizeof( path ) ) ) {
		G_Printf( "* Invalid script section name: '%s'\n", path );
		return nullptr;
	}
	int length;
	char *text = G_asReadFile( path, &length );
	if( !text ) {
		G_Printf( "Couldn't find script section: '%s'\n", path );
		return nullptr;
	}
	G_Printf( "* Loaded script section '%s'\n", path );
	return text;
}

// Asks the script module for the function with this declaration. A missing one gives null; for an
// optional function the message appears only with developer or cheats on.
static angel_funcid_t G_asFindFunction( const char *declaration, bool required ) {
	angel_funcid_t f = angelExport->asGetFunctionByDecl( g_gametypeScript.asEngineHandle, SCRIPT_MODULE, declaration );
	if( !f ) {
		if( required )
			G_Printf( "* The function '%s' was not found. Can not continue.\n", declaration );
		else if( developer->integer || sv_cheats->integer )
			G_Printf( "* The function '%s' was not present in the script.\n", declaration );
	}
	return f;
}

// Ids of the native entity callbacks, which entities not made by the script carry.
static void G_asResolveNativeCallbacks( void ) {
	const struct {
		const char *decl;
		angel_funcid_t *id;
	} natives[] = {
		{ "void __G_CallThink( cEntity @ent )", &asEntityCallThinkFuncPtr },
		{ "void __G_CallTouch( cEntity @ent, cEntity @other, const Vec3 planeNormal, int surfFlags )", &asEntityCallTouchFuncPtr },
		{ "void __G_CallUse( cEntity @ent, cEntity @other, cEntity @activator )", &asEntityCallUseFuncPtr },
		{ "void __G_CallStop( cEntity @ent )", &asEntityCallStopFuncPtr },
		{ "void __G_CallPain( cEntity @ent, cEntity @other, float kick, float damage )", &asEntityCallPainFuncPtr },
		{ "void __G_CallDie( cEntity @ent, cEntity @inflicter, cEntity @attacker )", &asEntityCallDieFuncPtr },
	};
	// No module name is given here, unlike in G_asFindFunction: these are the engine's global
	// functions, not the script's own.
	for( const auto &n : natives )
		*n.id = angelExport->asGetGlobalFunctionByDecl( g_gametypeScript.asEngineHandle, n.decl );
}

// Leaves cleanup to its caller: a return of false may leave an engine and some function ids
// behind. The list is checked first, so a malformed one is refused before an engine is created.
static bool G_asInitializeGametypeScriptRun( const char *sectionList, const char *gametypeName ) {
	G_Printf( "* Initializing gametype scripts\n" );

	const int numSections = G_asCountScriptSections( sectionList );
	if( numSections < 0 ) {
		G_Printf( "* Invalid gametype script: an empty section name in the list.\n" );
		return false;
	}
	if( !numSections ) {
		G_Printf( "* Invalid gametype script: The gametype has no valid script sections included.\n" );
		return false;
	}

	g_gametypeScript.asEngineHandle = angelExport->asCreateEngine( &g_gametypeScript.asEngineIsGeneric );
	level.gametype.asEngineHandle = g_gametypeScript.asEngineHandle;
	if( g_gametypeScript.asEngineHandle < 0 ) {
		G_Printf( "* Couldn't initialize angelscript.\n" );
		return false;
	}
	// The engine already exists at this point; the caller's shutdown releases it.
	if( g_gametypeScript.asEngineIsGeneric ) {
		G_Printf( "* Generic calling convention detected, aborting.\n" );
		return false;
	}

	// Must precede the build, since the script declarations use types such as cEntity and cClient.
	G_InitializeGameModuleSyntax( g_gametypeScript.asEngineHandle );

	int added = 0;
	// Stops at the first section that does not load, whatever the cause; the count after the loop
	// tells whether that was the real end of the list.
	for( char *section; ( section = G_LoadScriptSection( sectionList, added ) ) != nullptr; added++ ) {
		const char *entry = "";
		const int len = G_asSectionName( sectionList, added, &entry );
		char name[MAX_QPATH];
		// The size passed includes the terminator: for "dm;" len is 2 and size 3, which copies
		// "dm". Longer names are cut to the buffer.
		Q_strncpyz( name, entry, (size_t)len + 1 < sizeof( name ) ? (size_t)len + 1 : sizeof( name ) );
		const int error = angelExport->asAddScriptSection( g_gametypeScript.asEngineHandle, SCRIPT_MODULE, name,
			section, strlen( section ) );
		// Freed before the error is looked at, so both outcomes release the text.
		trap_MemFree( section, __FILE__, __LINE__ );
		if( error ) {
			G_Printf( "* Failed to add the script section %s with error %i\n", name, error );
			return false;
		}
	}
	if( added < numSections ) {
		G_Printf( "* Couldn't load all script sections. Can't continue.\n" );
		return false;
	}

	if( angelExport->asBuildModule( g_gametypeScript.asEngineHandle, SCRIPT_MODULE ) ) {
		G_Printf( "* Failed to build the script %s\n", gametypeName );
		return false;
	}

	gametype_script_t &gt = g_gametypeScript;
	// The one entry point a script must have. The others may stay null.
	if( !( gt.initFunc = G_asFindFunction( "void GT_InitGametype()", true ) ) )
		return false;
	gt.spawnFunc = G_asFindFunction( "void GT_SpawnGametype()", false );
	gt.matchStateStartedFunc = G_asFindFunction( "void GT_MatchStateStarted()", false );
	gt.matchStateFinishedFunc = G_asFindFunction( "bool GT_MatchStateFinished( int incomingMatchState )", false );
	gt.thinkRulesFunc = G_asFindFunction( "void GT_ThinkRules()", false );
	gt.playerRespawnFunc = G_asFindFunction( "void GT_playerRespawn( cEntity @ent, int old_team, int new_team )", false );
	gt.scoreEventFunc = G_asFindFunction( "void GT_scoreEvent( cClient @client, String &score_event, String &args )", false );
	gt.scoreboardMessageFunc = G_asFindFunction( "String @GT_ScoreboardMessage( uint maxlen )", false );
	gt.selectSpawnPointFunc = G_asFindFunction( "cEntity @GT_SelectSpawnPoint( cEntity @ent )", false );
	gt.clientCommandFunc = G_asFindFunction(
		"bool GT_Command( cClient @client, String &cmdString, String &argsString, int argc )", false );
	gt.botStatusFunc = G_asFindFunction( "bool GT_UpdateBotStatus( cEntity @ent )", false );
	gt.shutdownFunc = G_asFindFunction( "void GT_Shutdown()", false );

	// Done before the init function runs, so the ids are set by the time script code first
	// executes.
	G_asResolveNativeCallbacks();

	const int ctx = angelExport->asAdquireContext( gt.asEngineHandle );
	if( angelExport->asPrepare( ctx, gt.initFunc ) < 0 )
		return false;
	const int error = angelExport->asExecute( ctx );
	// The run counts as successful only when the error report gives 0.
	return G_asExecutionErrorReport( gt.asEngineHandle, ctx, error ) == 0;
}

bool G_asInitializeGametypeScript( const char *sectionList, const char *gametypeName ) {
	angelExport = GAME_IMPORT.asGetAngelExport ? GAME_IMPORT.asGetAngelExport() : nullptr;
	if( !angelExport ) {
		G_Printf( "G_asInitializeGametypeScript: Angelscript API unavailable\n" );
		return false;
	}
	if( G_asInitializeGametypeScriptRun( sectionList, gametypeName ) )
		return true;
	// Copes with a start that broke off at any step: without an engine the handle is still -1 and
	// no release is tried.
	G_asShutdownGametypeScript();
	return false;
}

bool G_asLoadGametypeScript( const char *gametypeName ) {
	// Forgets the previous script's handles without releasing its engine, so a running script has
	// to be shut down before this call.
	G_ResetGametypeScriptData();

	char filename[64];
	Q_snprintfz( filename, sizeof( filename ), "progs/gametypes/%s%s", gametypeName ? gametypeName : "", ".gt" );
	Q_strlwr( filename );
	// The name must be a single path component. The filename is built beforehand because the
	// message needs it even for a refused name.
	if( !gametypeName || !gametypeName[0] || strchr( gametypeName, '/' ) || strchr( gametypeName, '\\' )
		|| !COM_ValidateRelativeFilename( filename ) ) {
		G_Printf( "Failed to initialize: Couldn't find '%s'.\n", filename );
		return false;
	}

	int length;
	char *text = G_asReadFile( filename, &length );
	if( !text ) {
		G_Printf( "Failed to initialize: Couldn't find '%s'.\n", filename );
		return false;
	}
	if( !length ) {
		G_Printf( "Failed to initialize: Gametype '%s' is empty.\n", filename );
		trap_MemFree( text, __FILE__, __LINE__ );
		return false;
	}

	const bool ok = G_asInitializeGametypeScript( text, gametypeName );
	if( !ok )
		G_Printf( "Failed to initialize gametype: '%s'.\n", filename );
	// The section names point into this text, so it has to live until the start has finished, well
	// or badly.
	trap_MemFree( text, __FILE__, __LINE__ );
	return ok;
}

// Releases the engine but does not run the script's GT_Shutdown function.
void G_asShutdownGametypeScript( void ) {
	// every entity gives back the callbacks it holds, script-made or not, before the engine goes
	if( game.edicts ) {
		for( int i = 0; i < game.numentities; i++ )
			G_asReleaseEntityBehavoirs( &game.edicts[i] );
	}
	if( g_gametypeScript.asEngineHandle >= 0 && angelExport )
		angelExport->asReleaseEngine( g_gametypeScript.asEngineHandle );
	// Puts the handle back to -1, so a second shutdown does not release the engine again.
	G_ResetGametypeScriptData();
}

void G_asGarbageCollect( bool force ) {
	static unsigned int lastTime;
	if( !angelExport )
		return;
	const unsigned int now = (unsigned int)game.serverTime;
	// The static lastTime outlives a level. When server time has started again from a lower value,
	// waiting for it to catch up would hold collection back, so one is forced.
	if( lastTime > now )
		force = true;
	// The interval is in seconds and the times in milliseconds: with an interval of 10 and a last
	// run at 5000, the next comes once now exceeds 15000.
	if( !force && !( (float)now > g_asGC_interval->value * 1000 + lastTime ) )
		return;
	unsigned int size, destroyed, detected;
	// Read before collecting, so the printed numbers show the state the collection starts from.
	angelExport->asGetGCStatistics( g_gametypeScript.asEngineHandle, &size, &destroyed, &detected );
	if( g_asGC_stats->integer )
		G_Printf( "GC: t=%u size=%u destroyed=%u detected=%u\n", now, size, destroyed, detected );
	angelExport->asGarbageCollect( g_gametypeScript.asEngineHandle );
	lastTime = now;
}
