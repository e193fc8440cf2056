// Calls into the game type script: the GT_ entry points at the rules' fixed points, map entities
// spawned by script functions, and the script callbacks of script-made entities. A run that does
// not finish is reported and ends the script for the rest of the level.
#include "game/scripting/g_as_local.h"
#include "game/g_traps.h"

// Turns the result of a run into 0 for finished and 1 for anything else, printing the reason on
// the way. Negative codes from a run that never started also land in the default case, so they
// count as failures too.
int G_asExecutionErrorReport( int engineHandle, int contextHandle, int error ) {
	switch( error ) {
	case ANGEL_EXECUTION_FINISHED:
		return 0;
	case ANGEL_EXECUTION_ABORTED:
		G_Printf( "* The script was aborted before it could finish. Probably it timed out.\n" );
		return 1;
	case ANGEL_EXECUTION_EXCEPTION: {
		G_Printf( "* The script ended with an exception.\n" );
		// The function, section, line and text are read from the context itself, so this must
		// happen before the context is used again or the engine is shut down.
		angel_funcid_t func = angelExport->asGetExceptionFunction( contextHandle );
		G_Printf( "* func: %s\n", angelExport->asGetFunctionDeclaration( func, true ) );
		G_Printf( "* modl: %s\n", "gametypes" );
		G_Printf( "* sect: %s\n", angelExport->asGetFunctionSection( func ) );
		G_Printf( "* line: %i\n", angelExport->asGetExceptionLineNumber( contextHandle ) );
		G_Printf( "* desc: %s\n", angelExport->asGetExceptionString( contextHandle ) );
		return 1;
	}
	default:
		G_Printf( "* The script ended for some unforeseen reason ( %i ).\n", error );
		return 1;
	}
}

namespace {

// One call: prepared with the function, its arguments set by the caller, then run; the value is
// read before a failure shuts the script down.
class ScriptCall {
public:
	// Leaves the call unprepared when the function id is null, the module is not loaded or no
	// engine exists. Handles count as valid from 0 up, so only a negative one is refused. The
	// setters, Run and the return readers don't check this themselves: the caller must test
	// Prepared first.
	explicit ScriptCall( angel_funcid_t func ) {
		if( !func || !angelExport || g_gametypeScript.asEngineHandle < 0 )
			return;
		engine_ = g_gametypeScript.asEngineHandle;
		ctx_ = angelExport->asAdquireContext( engine_ );
		prepared_ = ctx_ >= 0 && angelExport->asPrepare( ctx_, func ) >= 0;
	}
	bool Prepared() const { return prepared_; }
	// Each setter fills the next parameter slot, so the order of the setter calls must match the
	// script declaration. For a respawn, ent goes to slot 0, old_team to 1 and new_team to 2.
	void Object( void *object ) { angelExport->asSetArgObject( ctx_, arg_++, object ); }
	void Int( int value ) { angelExport->asSetArgDWord( ctx_, arg_++, (unsigned int)value ); }
	void Float( float value ) { angelExport->asSetArgFloat( ctx_, arg_++, value ); }
	// Runs the call; false when it did not finish (the script is then shut down).
	bool Run() {
		// Reporting comes straight after the run, while the context still holds the exception. The
		// failure is only remembered here; the destructor acts on it.
		const int error = angelExport->asExecute( ctx_ );
		failed_ = G_asExecutionErrorReport( engine_, ctx_, error ) != 0;
		ran_ = true;
		return !failed_;
	}
	int ReturnInt() const { return angelExport->asGetReturnDWord( ctx_ ); }
	void *ReturnObject() const { return angelExport->asGetReturnObject( ctx_ ); }
	// Shutting down here, not in Run, keeps the engine alive until the caller's scope ends. A call
	// that was never prepared or never run leaves the script loaded.
	~ScriptCall() {
		if( ran_ && failed_ )
			G_asShutdownGametypeScript();
	}

private:
	int engine_ = -1, ctx_ = -1;
	unsigned int arg_ = 0;
	bool prepared_ = false, ran_ = false, failed_ = false;
};

// Script strings handed to an entry point, released after the call.
class ScriptString {
public:
	explicit ScriptString( const char *text ) {
		// A null text becomes an empty script string, so callers may pass missing arguments and
		// strlen gets a valid pointer.
		text = text ? text : "";
		str_ = angelExport->asStringFactoryBuffer( text, (unsigned int)strlen( text ) );
	}
	~ScriptString() { angelExport->asStringRelease( str_ ); }
	asstring_t *Get() const { return str_; }

private:
	asstring_t *str_;
};


// A native callback id as an entity's script callback would call the native dispatcher, which
// would call the script callback again: never run as a script callback.
bool G_asIsNativeCallback( angel_funcid_t func ) {
	return func && ( func == asEntityCallThinkFuncPtr || func == asEntityCallTouchFuncPtr || func == asEntityCallUseFuncPtr
		|| func == asEntityCallStopFuncPtr || func == asEntityCallPainFuncPtr || func == asEntityCallDieFuncPtr );
}

// Maps a native id to null, which ScriptCall refuses to prepare, so the entity callbacks below
// simply do nothing for it.
angel_funcid_t G_asEntityCallback( angel_funcid_t func ) {
	return G_asIsNativeCallback( func ) ? nullptr : func;
}

}  // namespace

void G_asCallLevelSpawnScript( void ) {
	ScriptCall call( g_gametypeScript.spawnFunc );
	if( call.Prepared() )
		call.Run();
}

void G_asCallMatchStateStartedScript( void ) {
	ScriptCall call( g_gametypeScript.matchStateStartedFunc );
	if( call.Prepared() )
		call.Run();
}

// Without a script function the answer is true, so the state change isn't held up; a run that
// fails answers false.
bool G_asCallMatchStateFinishedScript( int incomingMatchState ) {
	ScriptCall call( g_gametypeScript.matchStateFinishedFunc );
	if( !call.Prepared() )
		return true;
	call.Int( incomingMatchState );
	if( !call.Run() )
		return false;
	// A script bool fills only the low byte of the return register, so the rest is masked off:
	// 0x1200 gives 0 and false, 0x1201 gives 1 and true.
	return call.ReturnInt() & 0xff;
}

void G_asCallThinkRulesScript( void ) {
	ScriptCall call( g_gametypeScript.thinkRulesFunc );
	if( call.Prepared() )
		call.Run();
}

void G_asCallPlayerRespawnScript( edict_t *ent, int old_team, int new_team ) {
	ScriptCall call( g_gametypeScript.playerRespawnFunc );
	if( !call.Prepared() )
		return;
	call.Object( ent );
	call.Int( old_team );
	call.Int( new_team );
	call.Run();
}

void G_asCallScoreEventScript( game_client_t *client, const char *score_event, const char *args ) {
	if( !score_event || !score_event[0] )
		return;
	ScriptCall call( g_gametypeScript.scoreEventFunc );
	if( !call.Prepared() )
		return;
	// Declared after the call, so they are destroyed before it: the strings are released while the
	// engine still exists, even when the call's destructor then shuts the script down.
	ScriptString event( score_event ), arguments( args );
	call.Object( client );
	call.Object( event.Get() );
	call.Object( arguments.Get() );
	call.Run();
}

char *G_asCallScoreboardMessage( unsigned int maxlen ) {
	// The buffer is shared between calls, so a result returned earlier is wiped here, also when
	// this call ends up returning null.
	scoreboardString[0] = 0;
	ScriptCall call( g_gametypeScript.scoreboardMessageFunc );
	if( !call.Prepared() )
		return nullptr;
	call.Int( (int)maxlen );
	if( !call.Run() )
		return nullptr;
	const asstring_t *str = static_cast<const asstring_t *>( call.ReturnObject() );
	if( !str || !str->buffer || !str->len )
		return nullptr;
	// The text is copied while the call is still in scope, so the result no longer depends on the
	// script's string. It is cut to the size of the buffer.
	Q_strncpyz( scoreboardString, str->buffer, sizeof( scoreboardString ) );
	return scoreboardString;
}

edict_t *G_asCallSelectSpawnPointScript( edict_t *ent ) {
	edict_t *spot = nullptr;
	{
		// The inner block ends the call before the fallback is chosen, so a failed script is
		// already shut down when the native spawn selection runs.
		ScriptCall call( g_gametypeScript.selectSpawnPointFunc );
		if( call.Prepared() ) {
			call.Object( ent );
			if( call.Run() )
				spot = static_cast<edict_t *>( call.ReturnObject() );
		}
	}
	// a record the script made itself is no place in the world
	if( spot && ENTNUM( spot ) < 0 )
		spot = nullptr;
	// The native choice covers every case without a usable spot: no script function, a failed run,
	// a null result or a rejected record.
	return spot ? spot : SelectDeathmatchSpawnPoint( ent );
}

bool G_asCallGameCommandScript( game_client_t *client, const char *cmd, const char *args, int argc ) {
	if( !cmd || !cmd[0] )
		return false;
	ScriptCall call( g_gametypeScript.clientCommandFunc );
	if( !call.Prepared() )
		return false;
	ScriptString command( cmd ), arguments( args );
	call.Object( client );
	call.Object( command.Get() );
	call.Object( arguments.Get() );
	call.Int( argc );
	if( !call.Run() )
		return false;
	return call.ReturnInt() & 0xff;
}

bool G_asCallBotStatusScript( edict_t *ent ) {
	ScriptCall call( g_gametypeScript.botStatusFunc );
	if( !call.Prepared() )
		return false;
	call.Object( ent );
	if( !call.Run() )
		return false;
	return call.ReturnInt() & 0xff;
}

void G_asCallShutdownScript( void ) {
	if( !angelExport )
		return;
	ScriptCall call( g_gametypeScript.shutdownFunc );
	if( call.Prepared() )
		call.Run();
}

bool G_asCallMapEntitySpawnScript( const char *classname, edict_t *ent ) {
	if( !angelExport )
		return false;
	char decl[1024];
	// The class name becomes the function name, so a classname of "my_door" looks up "void
	// my_door( cEntity @ent )". The script function must have exactly this signature to be found.
	Q_snprintfz( decl, sizeof( decl ), "void %s( cEntity @ent )", classname ? classname : "" );
	angel_funcid_t func = angelExport->asGetFunctionByDecl( g_gametypeScript.asEngineHandle, "gametypes", decl );
	ent->asSpawnFuncID = func;
	if( !func )
		return false;
	// Set before the run because the callback entry points below assert it. The old callbacks are
	// also cleared first, so those the spawn function assigns are kept.
	ent->scriptSpawned = true;
	G_asClearEntityBehavoirs( ent );
	ScriptCall call( func );
	if( !call.Prepared() )
		return false;
	call.Object( ent );
	if( !call.Run() ) {
		ent->asSpawnFuncID = nullptr;
		return false;
	}
	// The spawn function may free its own entity; that counts as not spawned although the run
	// finished.
	return ent->r.inuse != 0;
}

void G_asCallMapEntityThink( edict_t *ent ) {
	assert( ent->scriptSpawned );
	// An entity with no think callback, or with the native one, yields a null id and the call is
	// skipped.
	ScriptCall call( G_asEntityCallback( ent->scriptThink ) );
	if( !call.Prepared() )
		return;
	call.Object( ent );
	call.Run();
}

void G_asCallMapEntityTouch( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	assert( ent->scriptSpawned );
	ScriptCall call( G_asEntityCallback( ent->scriptTouch ) );
	if( !call.Prepared() )
		return;
	// A touch without a plane passes a zero normal. The vector lives on this stack frame, so its
	// address is good only until the call returns.
	asvec3_t normal = { { 0, 0, 0 } };
	if( plane )
		VectorCopy( plane->normal, normal.v );
	call.Object( ent );
	call.Object( other );
	call.Object( &normal );
	call.Int( surfFlags );
	call.Run();
}

void G_asCallMapEntityUse( edict_t *ent, edict_t *other, edict_t *activator ) {
	assert( ent->scriptSpawned );
	ScriptCall call( G_asEntityCallback( ent->scriptUse ) );
	if( !call.Prepared() )
		return;
	call.Object( ent );
	call.Object( other );
	call.Object( activator );
	call.Run();
}

void G_asCallMapEntityPain( edict_t *ent, edict_t *other, float kick, float damage ) {
	assert( ent->scriptSpawned );
	ScriptCall call( G_asEntityCallback( ent->scriptPain ) );
	if( !call.Prepared() )
		return;
	call.Object( ent );
	call.Object( other );
	call.Float( kick );
	call.Float( damage );
	call.Run();
}

void G_asCallMapEntityDie( edict_t *ent, edict_t *inflicter, edict_t *attacker, int damage, const vec3_t point ) {
	assert( ent->scriptSpawned );
	ScriptCall call( G_asEntityCallback( ent->scriptDie ) );
	if( !call.Prepared() )
		return;
	call.Object( ent );
	call.Object( inflicter );
	call.Object( attacker );
	call.Run();
}

void G_asCallMapEntityStop( edict_t *ent ) {
	assert( ent->scriptSpawned );
	ScriptCall call( G_asEntityCallback( ent->scriptStop ) );
	if( !call.Prepared() )
		return;
	call.Object( ent );
	call.Run();
}

// The callback ids an entity holds are references on the script's functions.
static angel_funcid_t *G_asEntityCallbacks( edict_t *ent, int i ) {
	// The order here (think, touch, use, stop, pain, die) must stay the same as in the natives
	// list of G_asResetEntityBehavoirs, which pairs the two by index.
	angel_funcid_t *ids[] = { &ent->scriptThink, &ent->scriptTouch, &ent->scriptUse, &ent->scriptStop, &ent->scriptPain,
		&ent->scriptDie };
	return ids[i];
}

// Leaves all six ids null, whereas G_asResetEntityBehavoirs puts the native dispatchers in their
// place.
void G_asClearEntityBehavoirs( edict_t *ent ) {
	G_asReleaseEntityBehavoirs( ent );
}

void G_asResetEntityBehavoirs( edict_t *ent ) {
	G_asReleaseEntityBehavoirs( ent );
	const angel_funcid_t natives[] = { asEntityCallThinkFuncPtr, asEntityCallTouchFuncPtr, asEntityCallUseFuncPtr,
		asEntityCallStopFuncPtr, asEntityCallPainFuncPtr, asEntityCallDieFuncPtr };
	for( int i = 0; i < 6; i++ ) {
		if( natives[i] && g_gametypeScript.asEngineHandle >= 0 ) {
			// The entity takes its own reference on the native function, because
			// G_asReleaseEntityBehavoirs later drops one for each id it holds.
			angelExport->asAddFunctionReference( natives[i] );
			*G_asEntityCallbacks( ent, i ) = natives[i];
		}
	}
}

void G_asReleaseEntityBehavoirs( edict_t *ent ) {
	for( int i = 0; i < 6; i++ ) {
		angel_funcid_t *id = G_asEntityCallbacks( ent, i );
		// With the module or engine gone there is nothing to release against, so the id is just
		// set to null. Nulling it also makes a second release harmless.
		if( *id && angelExport && g_gametypeScript.asEngineHandle >= 0 )
			angelExport->asReleaseFunction( *id );
		*id = nullptr;
	}
}
