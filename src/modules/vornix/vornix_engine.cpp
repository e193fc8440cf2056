// Engines, contexts and the slots of the script library's table. Engines and contexts are small
// ints into fixed tables. A context is taken from its engine's pool for every call, so that a
// native called by a script may call into the script again; an engine released while one of its
// contexts still runs is only retired, and goes once the outermost call has returned.
#include <cstring>

#include "modules/vornix/vornix_local.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptbuilder.h>

namespace {

// The handle given to the game is the index into the table, so these limits are also the upper
// bounds of valid handles. The 64 contexts are shared by the engines, not reserved for each.
constexpr int MAX_ENGINES = 16;
constexpr int MAX_CONTEXTS = 64;

struct vx_engine_t {
	asIScriptEngine *engine;
	CScriptBuilder *builder;    // the module being built, until it is
	bool retired;               // released by the game while a call still ran in it
};

struct vx_context_t {
	asIScriptContext *ctx;
	// The owner's handle, an index into vx_engines. It means something only while ctx is set: a
	// cleared entry holds 0 here, which is also a valid engine handle, so ctx is tested first.
	int engine;
	// Set by Vx_Execute and compared in Vx_LineCallback. A nested call runs in another entry with
	// its own start time, so the outer call's clock goes on counting while the inner one runs.
	unsigned int startTime;
	unsigned int lines;         // since the clock was last read
};

vx_engine_t vx_engines[MAX_ENGINES];
vx_context_t vx_contexts[MAX_CONTEXTS];

// A retired engine looks like a missing one from here, so the slots that go through this lookup
// refuse it at once although the object still exists. Code that has to reach a retired engine
// reads vx_engines directly.
asIScriptEngine *Vx_Engine( int handle ) {
	if( handle < 0 || handle >= MAX_ENGINES || vx_engines[handle].retired )
		return nullptr;
	return vx_engines[handle].engine;
}

// Does not ask whether the engine is retired. The caller of an aborted script can therefore still
// read its state and exception until the engine is really destroyed.
vx_context_t *Vx_Context( int handle ) {
	if( handle < 0 || handle >= MAX_CONTEXTS || !vx_contexts[handle].ctx )
		return nullptr;
	return &vx_contexts[handle];
}

asIScriptContext *Vx_Ctx( int handle ) {
	vx_context_t *c = Vx_Context( handle );
	return c ? c->ctx : nullptr;
}

// A context stays ACTIVE while a native function it called is running, so this is also true when
// the question comes from inside such a native.
bool Vx_EngineRunning( int handle ) {
	for( const vx_context_t &c : vx_contexts ) {
		if( c.ctx && c.engine == handle && c.ctx->GetState() == asEXECUTION_ACTIVE )
			return true;
	}
	return false;
}

// Takes the handle unchecked and does not look for running scripts; callers see to both. Contexts
// are released before the engine because they refer to it, and clearing the entries makes old
// handles fail in Vx_Context instead of reaching freed objects.
void Vx_DestroyEngine( int handle ) {
	vx_engine_t &e = vx_engines[handle];
	for( vx_context_t &c : vx_contexts ) {
		if( c.ctx && c.engine == handle ) {
			c.ctx->Release();
			c = vx_context_t{};
		}
	}
	delete e.builder;
	if( e.engine )
		e.engine->ShutDownAndRelease();
	e = vx_engine_t{};
}

// Retired engines go as soon as nothing runs in them.
void Vx_CollectRetired( void ) {
	// Runs when an engine is created and when garbage is collected, not when a script call
	// returns. A retired engine therefore keeps its slot and memory until one of those two comes
	// along.
	for( int i = 0; i < MAX_ENGINES; i++ ) {
		if( vx_engines[i].retired && !Vx_EngineRunning( i ) )
			Vx_DestroyEngine( i );
	}
}

void Vx_MessageCallback( const asSMessageInfo *msg, void * ) {
	const char *type = msg->type == asMSGTYPE_ERROR ? "ERROR" : msg->type == asMSGTYPE_WARNING ? "WARNING" : "INFO";
	Vx_Printf( "%s (%d, %d) : %s : %s\n", msg->section ? msg->section : "", msg->row, msg->col, type,
		msg->message ? msg->message : "" );
}

// The clock is read every few hundred lines: often enough for the limit, rarely enough to cost little.
void Vx_LineCallback( asIScriptContext *ctx, void *param ) {
	// param is the entry in vx_contexts given when the callback was set. The table is static, so
	// that address stays valid as long as the context does.
	vx_context_t *c = static_cast<vx_context_t *>( param );
	// Calls 1 to 255 return here; the 256th resets the count and reads the clock.
	if( ++c->lines < 256 )
		return;
	c->lines = 0;
	// Abort makes Execute return ABORTED to the caller. The test happens when script lines run, so
	// a long native function is not cut short; the script stops at a later check after it returns.
	if( vornix_import.Milliseconds() - c->startTime > VX_SCRIPT_TIME_LIMIT_MSEC )
		ctx->Abort();
}

// Script sections name no other files: a game type lists every section it uses.
int Vx_RefuseInclude( const char *include, const char *from, CScriptBuilder *, void * ) {
	Vx_Printf( "%s: #include \"%s\" is not supported; list the section in the game type\n", from ? from : "",
		include ? include : "" );
	// A negative result makes the builder reject the section, so Vx_AddScriptSection fails as well
	// and the script is not built with a part left out.
	return -1;
}

//
// slots
//

int Vx_CreateEngine( int *asMaxPortability ) {
	// Done before the search, so that a retired engine that has come to rest frees its slot for
	// this one. One still running keeps its engine pointer and is passed over.
	Vx_CollectRetired();
	int handle = 0;
	while( handle < MAX_ENGINES && vx_engines[handle].engine )
		handle++;
	if( handle == MAX_ENGINES ) {
		Vx_Printf( "Vx_CreateEngine: too many script engines\n" );
		return -1;
	}
	asIScriptEngine *engine = asCreateScriptEngine( ANGELSCRIPT_VERSION );
	if( !engine ) {
		Vx_Printf( "Vx_CreateEngine: AngelScript %s refused to start\n", asGetLibraryVersion() );
		return -1;
	}
	engine->SetMessageCallback( asFUNCTION( Vx_MessageCallback ), nullptr, asCALL_CDECL );
	// the game's declarations take plain references (String &)
	engine->SetEngineProperty( asEP_ALLOW_UNSAFE_REFERENCES, true );
	// the game's accessors are get_ and set_ methods without the property keyword
	engine->SetEngineProperty( asEP_PROPERTY_ACCESSOR_MODE, 2 );
	// A library built with this option has no native calling conventions and accepts generic
	// functions only. The game learns this through asMaxPortability, and the String, Vec3 and
	// array types are then left unregistered.
	const bool generic = strstr( asGetLibraryOptions(), "AS_MAX_PORTABILITY" ) != nullptr;
	if( asMaxPortability )
		*asMaxPortability = generic ? 1 : 0;
	if( !generic ) {
		if( Vx_RegisterString( engine ) < 0 || Vx_RegisterVec3( engine ) < 0 ) {
			Vx_Printf( "Vx_CreateEngine: the String and Vec3 types could not be registered\n" );
			engine->ShutDownAndRelease();
			return -1;
		}
		// The second argument makes this the default array type, so scripts can write int[] as
		// well as array<int>.
		RegisterScriptArray( engine, true );
	}
	// The slot is filled last: a failed start above returns without having touched the table, and
	// the handle stays free.
	vx_engines[handle].engine = engine;
	return handle;
}

void Vx_ReleaseEngine( int handle ) {
	// Also catches a second release of an engine that is already retired.
	if( !Vx_Engine( handle ) )
		return;
	if( Vx_EngineRunning( handle ) ) {
		// an outer call still runs in it: stop it, and let the engine go when that call is over
		vx_engines[handle].retired = true;
		for( vx_context_t &c : vx_contexts ) {
			// Abort is a request: the script is still on the native stack below this call and
			// stops when control gets back to it. Destroying the engine here would free the code
			// and contexts it returns to.
			if( c.ctx && c.engine == handle && c.ctx->GetState() == asEXECUTION_ACTIVE )
				c.ctx->Abort();
		}
		return;
	}
	Vx_DestroyEngine( handle );
}

// Reuses an idle context of this engine if there is one and creates one otherwise. The context is
// not marked as taken: until it executes, a second request for the same engine can return the same
// handle.
int Vx_AdquireContext( int handle ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	if( !engine )
		return -1;
	int free = -1;
	for( int i = 0; i < MAX_CONTEXTS; i++ ) {
		vx_context_t &c = vx_contexts[i];
		if( !c.ctx ) {
			// Remembers the first empty entry but goes on looking, since an idle context may
			// follow. With entry 0 active for this engine and the rest empty, free becomes 1,
			// nothing idle is found, and a nested call gets a new context in entry 1.
			if( free < 0 )
				free = i;
			continue;
		}
		const asEContextState state = c.ctx->GetState();
		// An active context belongs to an outer call and a suspended one still holds an unfinished
		// call; preparing either for something else would lose that call.
		if( c.engine == handle && state != asEXECUTION_ACTIVE && state != asEXECUTION_SUSPENDED )
			return i;
	}
	if( free < 0 ) {
		Vx_Printf( "Vx_AdquireContext: script calls nested too deep\n" );
		return -1;
	}
	vx_context_t &c = vx_contexts[free];
	c.ctx = engine->CreateContext();
	if( !c.ctx )
		return -1;
	c.engine = handle;
	c.ctx->SetLineCallback( asFUNCTION( Vx_LineCallback ), &c, asCALL_CDECL );
	return free;
}

// Gives the builder that gathers sections for a module. With start set it begins one if needed;
// without it, it only finds one already begun, so a build with no sections added fails.
CScriptBuilder *Vx_Builder( int handle, const char *module, bool start ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	if( !engine || !module )
		return nullptr;
	vx_engine_t &e = vx_engines[handle];
	// An engine has one builder at a time. Naming another module throws away the sections gathered
	// so far, even when the call was a build, so finish one module before starting the next.
	if( e.builder && strcmp( e.builder->GetModule()->GetName(), module ) ) {
		delete e.builder;
		e.builder = nullptr;
	}
	if( !e.builder && start ) {
		e.builder = new CScriptBuilder;
		e.builder->SetIncludeCallback( Vx_RefuseInclude, nullptr );
		if( e.builder->StartNewModule( engine, module ) < 0 ) {
			delete e.builder;
			e.builder = nullptr;
		}
	}
	return e.builder;
}

int Vx_AddScriptSection( int handle, const char *module, const char *name, const char *code, size_t length ) {
	CScriptBuilder *builder = Vx_Builder( handle, module, true );
	if( !builder || !code )
		return -1;
	const int r = builder->AddSectionFromMemory( name ? name : "", code, (unsigned int)length );
	// The builder returns positive values on success too; they become 0, so the game sees 0 or a
	// negative error.
	return r < 0 ? r : 0;
}

int Vx_BuildModule( int handle, const char *module ) {
	CScriptBuilder *builder = Vx_Builder( handle, module, false );
	if( !builder )
		return -1;
	const int r = builder->BuildModule();
	// The builder has done its work either way: the compiled module belongs to the engine.
	// Clearing the pointer makes the next section start afresh.
	delete builder;
	vx_engines[handle].builder = nullptr;
	return r < 0 ? r : 0;
}

void Vx_GarbageCollect( int handle ) {
	Vx_CollectRetired();
	if( asIScriptEngine *engine = Vx_Engine( handle ) )
		engine->GarbageCollect( asGC_FULL_CYCLE );
}

void Vx_GetGCStatistics( int handle, unsigned int *size, unsigned int *destroyed, unsigned int *detected ) {
	// Starts from zeros, so an unknown or retired engine reports 0 for each figure. Any of the
	// three pointers may be null.
	asUINT s = 0, d = 0, t = 0;
	if( asIScriptEngine *engine = Vx_Engine( handle ) )
		engine->GetGCStatistics( &s, &d, &t );
	if( size )
		*size = s;
	if( destroyed )
		*destroyed = d;
	if( detected )
		*detected = t;
}

int Vx_Prepare( int handle, angel_funcid_t func ) {
	vx_context_t *c = Vx_Context( handle );
	// The context's engine is looked up again so that no new call can begin in a retired engine,
	// even through a context handle obtained earlier.
	if( !c || !func || !Vx_Engine( c->engine ) )
		return -1;
	return c->ctx->Prepare( Vx_Func( func ) );
}

int Vx_Execute( int handle ) {
	vx_context_t *c = Vx_Context( handle );
	// One Prepare allows one Execute. Running a finished context again, or an active one from a
	// nested call, gives an error and leaves the clock of the running call alone.
	if( !c || c->ctx->GetState() != asEXECUTION_PREPARED )
		return asEXECUTION_ERROR;
	c->startTime = vornix_import.Milliseconds();
	c->lines = 0;
	return c->ctx->Execute();
}

int Vx_SetArgDWord( int handle, unsigned int arg, unsigned int value ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	return ctx ? ctx->SetArgDWord( arg, value ) : asINVALID_ARG;
}

int Vx_SetArgFloat( int handle, unsigned int arg, float value ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	return ctx ? ctx->SetArgFloat( arg, value ) : asINVALID_ARG;
}

// A handle or a reference takes the address; a value object is copied.
int Vx_SetArgObject( int handle, unsigned int arg, void *object ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	if( !ctx )
		return asINVALID_ARG;
	// The prepared function's declaration decides how the object is passed, so Vx_Prepare must
	// come first; otherwise there is no parameter to look up and the argument is refused.
	asIScriptFunction *func = ctx->GetFunction();
	int typeId = 0;
	asDWORD flags = 0;
	if( !func || func->GetParam( arg, &typeId, &flags ) < 0 )
		return asINVALID_ARG;
	// The in and out bits are tested together because &in has one, &out the other and &inout both.
	// What is left are values and handles, for which the library's own SetArgObject does the right
	// thing.
	if( ( flags & ( asTM_INREF | asTM_OUTREF ) ) )
		return ctx->SetArgAddress( arg, object );
	return ctx->SetArgObject( arg, object );
}

int Vx_GetReturnDWord( int handle ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	if( !ctx || ctx->GetState() != asEXECUTION_FINISHED )
		return 0;
	return (int)ctx->GetReturnDWord();
}

void *Vx_GetReturnObject( int handle ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	if( !ctx || ctx->GetState() != asEXECUTION_FINISHED )
		return nullptr;
	// The context keeps hold of the object and lets go of it when it is prepared again. A caller
	// that needs it longer must take its own reference or copy first.
	return ctx->GetReturnObject();
}

// The table's numbers are not AngelScript 2.35's.
int Vx_Behaviour( int behaviour ) {
	// Translates by name. The table's 1, a destructor, becomes AngelScript's 2; the unassigned 3
	// gives -1, which the registration turns into an error.
	switch( behaviour ) {
	case ANGEL_BEHAVE_CONSTRUCT: return asBEHAVE_CONSTRUCT;
	case ANGEL_BEHAVE_DESTRUCT: return asBEHAVE_DESTRUCT;
	case ANGEL_BEHAVE_FACTORY: return asBEHAVE_FACTORY;
	case ANGEL_BEHAVE_ADDREF: return asBEHAVE_ADDREF;
	case ANGEL_BEHAVE_RELEASE: return asBEHAVE_RELEASE;
	default: return -1;
	}
}

int Vx_CallConv( int callConv ) {
	switch( callConv ) {
	case ANGEL_CALL_CDECL: return asCALL_CDECL;
	case ANGEL_CALL_STDCALL: return asCALL_STDCALL;
	case ANGEL_CALL_THISCALL: return asCALL_THISCALL;
	case ANGEL_CALL_CDECL_OBJLAST: return asCALL_CDECL_OBJLAST;
	case ANGEL_CALL_CDECL_OBJFIRST: return asCALL_CDECL_OBJFIRST;
	case ANGEL_CALL_GENERIC: return asCALL_GENERIC;
	default: return -1;
	}
}

// Registration failures are reported, never dropped.
int Vx_Report( int r, const char *what, const char *obj, const char *declaration ) {
	// Hands r back unchanged so that it can wrap a registration. Only negative values are
	// failures, since several registrations return a positive id. With obj null a refused function
	// reads "RegisterGlobalFunction failed (-5): void f()".
	if( r < 0 )
		Vx_Printf( "%s failed (%d): %s%s%s\n", what, r, obj ? obj : "", obj ? " " : "", declaration ? declaration : "" );
	return r;
}

int Vx_RegisterObjectType( int handle, const char *name, int byteSize, unsigned int flags ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	if( !engine )
		return asINVALID_ARG;
	// reference types are never copied by the library: it needs no size for them
	const int size = ( flags & ANGEL_OBJ_REF ) ? 0 : byteSize;
	// The flags pass through untranslated; the table uses the library's bit values for them.
	return Vx_Report( engine->RegisterObjectType( name, size, flags ), "RegisterObjectType", nullptr, name );
}

int Vx_RegisterObjectProperty( int handle, const char *obj, const char *declaration, int byteOffset ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	if( !engine )
		return asINVALID_ARG;
	return Vx_Report( engine->RegisterObjectProperty( obj, declaration, byteOffset ), "RegisterObjectProperty", obj,
		declaration );
}

int Vx_RegisterObjectMethod( int handle, const char *obj, const char *declaration, const void *func, int callConv ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	const int conv = Vx_CallConv( callConv );
	// An unknown convention must stop here: cast to asDWORD, the -1 would become a huge number.
	if( !engine || conv < 0 )
		return Vx_Report( asINVALID_ARG, "RegisterObjectMethod", obj, declaration );
	return Vx_Report( engine->RegisterObjectMethod( obj, declaration, asFUNCTION( func ), (asDWORD)conv ),
		"RegisterObjectMethod", obj, declaration );
}

int Vx_RegisterObjectBehaviour( int handle, const char *obj, int behaviour, const char *declaration, const void *func,
	int callConv ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	const int conv = Vx_CallConv( callConv ), behave = Vx_Behaviour( behaviour );
	if( !engine || conv < 0 || behave < 0 )
		return Vx_Report( asINVALID_ARG, "RegisterObjectBehaviour", obj, declaration );
	return Vx_Report( engine->RegisterObjectBehaviour( obj, (asEBehaviours)behave, declaration, asFUNCTION( func ),
		(asDWORD)conv ), "RegisterObjectBehaviour", obj, declaration );
}

int Vx_RegisterGlobalProperty( int handle, const char *declaration, void *pointer ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	if( !engine )
		return asINVALID_ARG;
	return Vx_Report( engine->RegisterGlobalProperty( declaration, pointer ), "RegisterGlobalProperty", nullptr,
		declaration );
}

int Vx_RegisterGlobalFunction( int handle, const char *declaration, const void *func, int callConv ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	const int conv = Vx_CallConv( callConv );
	if( !engine || conv < 0 )
		return Vx_Report( asINVALID_ARG, "RegisterGlobalFunction", nullptr, declaration );
	return Vx_Report( engine->RegisterGlobalFunction( declaration, asFUNCTION( func ), (asDWORD)conv ),
		"RegisterGlobalFunction", nullptr, declaration );
}

angel_funcid_t Vx_GetGlobalFunctionByDecl( int handle, const char *declaration ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	// The id carries no reference of its own; a caller that stores it should use
	// Vx_AddFunctionReference.
	return engine && declaration ? Vx_Id( engine->GetGlobalFunctionByDecl( declaration ) ) : nullptr;
}

int Vx_RegisterEnum( int handle, const char *type ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	return engine ? Vx_Report( engine->RegisterEnum( type ), "RegisterEnum", nullptr, type ) : asINVALID_ARG;
}

int Vx_RegisterEnumValue( int handle, const char *type, const char *name, int value ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	return engine ? Vx_Report( engine->RegisterEnumValue( type, name, value ), "RegisterEnumValue", type, name )
		: asINVALID_ARG;
}

int Vx_RegisterFuncdef( int handle, const char *declaration ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	return engine ? Vx_Report( engine->RegisterFuncdef( declaration ), "RegisterFuncdef", nullptr, declaration )
		: asINVALID_ARG;
}

angel_funcid_t Vx_GetExceptionFunction( int handle ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	return ctx ? Vx_Id( ctx->GetExceptionFunction() ) : nullptr;
}

int Vx_GetExceptionLineNumber( int handle ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	return ctx ? ctx->GetExceptionLineNumber() : 0;
}

const char *Vx_GetExceptionString( int handle ) {
	asIScriptContext *ctx = Vx_Ctx( handle );
	// Without an exception the library may give null; an empty string is returned instead, so that
	// the game can print the result directly.
	const char *text = ctx ? ctx->GetExceptionString() : nullptr;
	return text ? text : "";
}

const char *Vx_GetFunctionSection( angel_funcid_t func ) {
	const char *section = func ? Vx_Func( func )->GetScriptSectionName() : nullptr;
	return section ? section : "";
}

angel_funcid_t Vx_GetFunctionByDecl( int handle, const char *module, const char *declaration ) {
	asIScriptEngine *engine = Vx_Engine( handle );
	// ONLY_IF_EXISTS keeps a misspelt module name from creating an empty module during a lookup.
	asIScriptModule *mod = engine && module ? engine->GetModule( module, asGM_ONLY_IF_EXISTS ) : nullptr;
	return mod && declaration ? Vx_Id( mod->GetFunctionByDecl( declaration ) ) : nullptr;
}

const char *Vx_GetFunctionDeclaration( angel_funcid_t func, bool includeObjectName ) {
	const char *decl = func ? Vx_Func( func )->GetDeclaration( includeObjectName ) : nullptr;
	return decl ? decl : "";
}

void Vx_AddFunctionReference( angel_funcid_t func ) {
	if( func )
		Vx_Func( func )->AddRef();
}

void Vx_ReleaseFunction( angel_funcid_t func ) {
	if( func )
		Vx_Func( func )->Release();
}

}  // namespace

void Vx_ReleaseAllEngines( void ) {
	// Goes by the engine pointer and not through Vx_Engine, so retired engines are included. It
	// does not wait for running scripts, so it must not be called from a native function that a
	// script called.
	for( int i = 0; i < MAX_ENGINES; i++ ) {
		if( vx_engines[i].engine )
			Vx_DestroyEngine( i );
	}
}

void Vx_FillAngelExports( angel_exports_t *t ) {
	*t = angel_exports_t{};
	// The table was cleared first, so slots without an assignment here stay null. A new function
	// needs both its member in angel_exports_s and a line here; forgetting the line compiles and
	// leaves a null pointer to be called.
	t->asCreateEngine = Vx_CreateEngine;
	t->asReleaseEngine = Vx_ReleaseEngine;
	t->asAdquireContext = Vx_AdquireContext;
	t->asAddScriptSection = Vx_AddScriptSection;
	t->asBuildModule = Vx_BuildModule;
	t->asGarbageCollect = Vx_GarbageCollect;
	t->asGetGCStatistics = Vx_GetGCStatistics;
	t->asPrepare = Vx_Prepare;
	t->asExecute = Vx_Execute;
	t->asSetArgDWord = Vx_SetArgDWord;
	t->asSetArgFloat = Vx_SetArgFloat;
	t->asSetArgObject = Vx_SetArgObject;
	t->asGetReturnDWord = Vx_GetReturnDWord;
	t->asGetReturnObject = Vx_GetReturnObject;
	t->asRegisterObjectType = Vx_RegisterObjectType;
	t->asRegisterObjectProperty = Vx_RegisterObjectProperty;
	t->asRegisterObjectMethod = Vx_RegisterObjectMethod;
	t->asRegisterObjectBehaviour = Vx_RegisterObjectBehaviour;
	t->asRegisterGlobalProperty = Vx_RegisterGlobalProperty;
	t->asRegisterGlobalFunction = Vx_RegisterGlobalFunction;
	t->asGetGlobalFunctionByDecl = Vx_GetGlobalFunctionByDecl;
	t->asRegisterEnum = Vx_RegisterEnum;
	t->asRegisterEnumValue = Vx_RegisterEnumValue;
	t->asRegisterFuncdef = Vx_RegisterFuncdef;
	t->asGetExceptionFunction = Vx_GetExceptionFunction;
	t->asGetExceptionLineNumber = Vx_GetExceptionLineNumber;
	t->asGetExceptionString = Vx_GetExceptionString;
	t->asGetFunctionSection = Vx_GetFunctionSection;
	t->asGetFunctionByDecl = Vx_GetFunctionByDecl;
	t->asGetFunctionDeclaration = Vx_GetFunctionDeclaration;
	t->asAddFunctionReference = Vx_AddFunctionReference;
	t->asReleaseFunction = Vx_ReleaseFunction;
	t->asStringFactoryBuffer = Vx_StringFactoryBuffer;
	t->asStringRelease = Vx_StringRelease;
}
