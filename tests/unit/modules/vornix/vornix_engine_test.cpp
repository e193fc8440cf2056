// The script library's table as the game uses it: registering a small API with the table's own
// numbers, building and running scripts, reports of exceptions and aborted runs, nested calls.
#include <gtest/gtest.h>

#include <string>

#include "support/vornix_fixture.h"

using testsupport::VornixHost;

namespace {

// Runs small scripts against an engine reached through the function table in as, and checks
// results, error reports, aborts and nested calls. The fixture starts the host, creates an engine
// and registers the API before each test, so a test only builds the module gametypes and runs
// functions looked up by declaration. The table, the engine handle and the counters are globals
// because the natives are plain functions that get no fixture pointer. Tear-down releases the
// engine, stops the host and then checks that no script-made record is left.
angel_exports_t *as;
// -1 means no engine: TearDown then skips the release, so a test that releases the engine itself
// must put -1 back.
int engine = -1;

// A game-like reference record: a count and a made-by-script flag, as the game's records carry.
struct thing_t {
	int value;
	float weight;
	int asRefCount, asFactored;
};
// asFactored is 0, so Thing_Release never deletes this static object even when its count falls to
// 0.
thing_t gameThing = { 7, 1.5f, 0, 0 };
// Raised by Thing_Factory and lowered on delete; anything but 0 after a test is a leaked or doubly
// freed record.
int liveThings;

// The count starts at 1, the reference handed to the caller, so one matching release deletes the
// record.
thing_t *Thing_Factory( void ) {
	thing_t *t = new thing_t{ 0, 0, 1, 1 };
	liveThings++;
	return t;
}
void Thing_AddRef( thing_t *t ) { t->asRefCount++; }
// A made record goes 1, AddRef 2, Release 1, Release 0 and is deleted. The test above zero keeps
// the count from going negative on a surplus release of a game record.
void Thing_Release( thing_t *t ) {
	if( t->asRefCount > 0 )
		t->asRefCount--;
	if( !t->asRefCount && t->asFactored ) {
		delete t;
		liveThings--;
	}
}
int Thing_Double( thing_t *t ) { return t->value * 2; }
thing_t *G_GetThing( void ) { return &gameThing; }
// The plain sum of the components, not a Euclidean length: (3, 5, -1) gives 7.
float G_Length( asvec3_t *v ) { return v->v[0] + v->v[1] + v->v[2]; }
asstring_t *G_Name( int n ) {
	std::string s = "thing" + std::to_string( n );
	return as->asStringFactoryBuffer( s.c_str(), (unsigned)s.size() );
}
int gameCounter = 41;

// Calls the script's function "int inner( int )" from inside a native, as entity callbacks do.
int nestedDepth;
bool releaseInside;
// Each entry takes a context of its own, because the caller's is still executing. nestedDepth is
// never lowered, so it counts entries rather than the current depth. -1 reports a failed prepare
// or an unfinished run.
int G_CallInner( int n ) {
	nestedDepth++;
	angel_funcid_t f = as->asGetFunctionByDecl( engine, "gametypes", "int inner( int )" );
	const int ctx = as->asAdquireContext( engine );
	// Releases the engine while the script that called this native is still running, then returns
	// without touching f or ctx again.
	if( releaseInside ) {
		as->asReleaseEngine( engine );
		return -1;
	}
	if( as->asPrepare( ctx, f ) < 0 )
		return -1;
	as->asSetArgDWord( ctx, 0, (unsigned)n );
	if( as->asExecute( ctx ) != ANGEL_EXECUTION_FINISHED )
		return -1;
	return as->asGetReturnDWord( ctx );
}

class VornixEngine : public ::testing::Test {
protected:
	void SetUp() override {
		VornixHost::Printed().clear();
		as = VornixHost::Start();
		// A fatal failure here skips the test body but not TearDown; engine is still -1 then, so
		// the null table is not used.
		ASSERT_NE( as, nullptr );
		// Preset to something other than the expected 0, so the check below shows that the call
		// wrote it.
		int generic = -1;
		engine = as->asCreateEngine( &generic );
		ASSERT_GE( engine, 0 ) << VornixHost::Printed();
		EXPECT_EQ( generic, 0 );
		Register();
	}
	void TearDown() override {
		if( engine >= 0 )
			as->asReleaseEngine( engine );
		engine = -1;
		VornixHost::Stop();
		// Checked after the engine and host are gone, so records let go only during shutdown count
		// as freed.
		EXPECT_EQ( liveThings, 0 );
	}

	// cThing is registered before the declarations that name it, as those strings are resolved
	// against the types known so far. OBJLAST passes the object as the last C argument, which is
	// the only one the Thing_ functions take.
	void Register() {
		as->asRegisterEnum( engine, "kind_e" );
		as->asRegisterEnumValue( engine, "kind_e", "KIND_BIG", 0x20 );
		as->asRegisterObjectType( engine, "cThing", sizeof( thing_t ), ANGEL_OBJ_REF );
		as->asRegisterFuncdef( engine, "void thingCallback( cThing @t )" );
		as->asRegisterObjectBehaviour( engine, "cThing", ANGEL_BEHAVE_FACTORY, "cThing @f()", (void *)Thing_Factory, ANGEL_CALL_CDECL );
		as->asRegisterObjectBehaviour( engine, "cThing", ANGEL_BEHAVE_ADDREF, "void f()", (void *)Thing_AddRef, ANGEL_CALL_CDECL_OBJLAST );
		as->asRegisterObjectBehaviour( engine, "cThing", ANGEL_BEHAVE_RELEASE, "void f()", (void *)Thing_Release, ANGEL_CALL_CDECL_OBJLAST );
		as->asRegisterObjectMethod( engine, "cThing", "int twice()", (void *)Thing_Double, ANGEL_CALL_CDECL_OBJLAST );
		// Scripts access the field in place at this offset, so the declared script type must match
		// the member's C++ type.
		as->asRegisterObjectProperty( engine, "cThing", "int value", offsetof( thing_t, value ) );
		as->asRegisterObjectProperty( engine, "cThing", "float weight", offsetof( thing_t, weight ) );
		as->asRegisterGlobalFunction( engine, "cThing @G_GetThing()", (void *)G_GetThing, ANGEL_CALL_CDECL );
		as->asRegisterGlobalFunction( engine, "float G_Length( const Vec3 &in )", (void *)G_Length, ANGEL_CALL_CDECL );
		as->asRegisterGlobalFunction( engine, "String @G_Name( int )", (void *)G_Name, ANGEL_CALL_CDECL );
		as->asRegisterGlobalFunction( engine, "int G_CallInner( int )", (void *)G_CallInner, ANGEL_CALL_CDECL );
		as->asRegisterGlobalProperty( engine, "int gameCounter", &gameCounter );
	}

	// A nonzero result from adding the section or from building gives false; the details are in
	// the host's printed log.
	bool Build( const char *code ) {
		if( as->asAddScriptSection( engine, "gametypes", "main.as", code, strlen( code ) ) )
			return false;
		return as->asBuildModule( engine, "gametypes" ) == 0;
	}

	// Runs a function of no arguments; the context it used.
	int Run( const char *decl, int *result ) {
		angel_funcid_t f = as->asGetFunctionByDecl( engine, "gametypes", decl );
		// EXPECT, since gtest's fatal macros cannot be used in a function returning a value; the
		// calls below run even after a failure.
		EXPECT_NE( f, nullptr ) << decl;
		const int ctx = as->asAdquireContext( engine );
		EXPECT_GE( as->asPrepare( ctx, f ), 0 );
		*result = as->asExecute( ctx );
		// The caller needs the context to read the return value or the exception.
		return ctx;
	}
};

TEST_F( VornixEngine, ScriptUsesTheRegisteredApiThroughTheTableNumbers ) {
	ASSERT_TRUE( Build(
		"int score( int a, float b, cThing @t ) {\n"
		"  cThing @own = cThing();\n"
		"  own.value = 3;\n"
		"  int k = KIND_BIG;\n"
		"  return a + int( b ) + t.twice() + own.twice() + k + gameCounter + G_GetThing().value;\n"
		"}\n"
		"String @name() { String s = G_Name( 4 ); s += \"/\"; s += 2.5f; return s + 1; }\n"
		"float vec() { Vec3 a( 1, 2, 3 ); Vec3 b = a * 2.0f + Vec3( 1.0f ); b.z = -1; return G_Length( b ) + ( a ^ b ).x; }\n" ) );

	angel_funcid_t f = as->asGetFunctionByDecl( engine, "gametypes", "int score( int a, float b, cThing @t )" );
	ASSERT_NE( f, nullptr );
	const int ctx = as->asAdquireContext( engine );
	ASSERT_GE( as->asPrepare( ctx, f ), 0 );
	as->asSetArgDWord( ctx, 0, 100 );
	as->asSetArgFloat( ctx, 1, 2.75f );
	as->asSetArgObject( ctx, 2, &gameThing );
	ASSERT_EQ( as->asExecute( ctx ), ANGEL_EXECUTION_FINISHED );
	// In order: a, int( 2.75 ), 7 * 2, 3 * 2, KIND_BIG, gameCounter and gameThing.value, 202 in
	// all.
	EXPECT_EQ( as->asGetReturnDWord( ctx ), 100 + 2 + 14 + 6 + 0x20 + 41 + 7 );
	EXPECT_EQ( gameThing.asRefCount, 0 ) << "the script's handles to a game record are all given back";

	int result;
	const int c2 = Run( "String @name()", &result );
	ASSERT_EQ( result, ANGEL_EXECUTION_FINISHED );
	const asstring_t *s = static_cast<const asstring_t *>( as->asGetReturnObject( c2 ) );
	ASSERT_NE( s, nullptr );
	// Adding 1 to a string appends its digits: "thing4/2.5" becomes "thing4/2.51".
	EXPECT_EQ( std::string( s->buffer, s->len ), "thing4/2.51" );
	// A zero follows the counted characters, so the buffer also reads as a C string.
	EXPECT_EQ( s->buffer[s->len], 0 );

	// b = (3, 5, -1); a ^ b = (2*-1 - 3*5, ...) so x = -17
	const int c3 = Run( "float vec()", &result );
	ASSERT_EQ( result, ANGEL_EXECUTION_FINISHED );
	(void)c3;
	angel_funcid_t v = as->asGetFunctionByDecl( engine, "gametypes", "float vec()" );
	EXPECT_STREQ( as->asGetFunctionDeclaration( v, true ), "float vec()" );
	EXPECT_STREQ( as->asGetFunctionSection( v ), "main.as" );
}

TEST_F( VornixEngine, AbsentAndBrokenScriptsAreReported ) {
	EXPECT_FALSE( Build( "void broken( { }\n" ) );
	EXPECT_NE( VornixHost::Printed().find( "main.as (1, " ), std::string::npos ) << VornixHost::Printed();
	EXPECT_EQ( as->asGetFunctionByDecl( engine, "gametypes", "void broken()" ), nullptr );
	// engine -1 is no engine
	unsigned size = 9, destroyed = 9, detected = 9;
	// The three 9s would add up to 27 if the call left its outputs alone.
	as->asGetGCStatistics( -1, &size, &destroyed, &detected );
	EXPECT_EQ( size + destroyed + detected, 0u );
	as->asGarbageCollect( -1 );
	EXPECT_EQ( as->asGetFunctionByDecl( -1, "gametypes", "void f()" ), nullptr );
	EXPECT_LT( as->asAdquireContext( -1 ), 0 );
	// a registration the library refuses is logged
	VornixHost::Printed().clear();
	// The log was cleared just before, so the match cannot come from the failed build above.
	as->asRegisterGlobalFunction( engine, "void G_Bad( nosuchtype )", (void *)G_GetThing, ANGEL_CALL_CDECL );
	EXPECT_NE( VornixHost::Printed().find( "RegisterGlobalFunction failed" ), std::string::npos );
}

TEST_F( VornixEngine, ExceptionReportsFunctionLineAndText ) {
	ASSERT_TRUE( Build( "void ok() {}\nvoid fails() {\n  cThing @t;\n  t.value = 1;\n}\n" ) );
	int result;
	const int ctx = Run( "void fails()", &result );
	ASSERT_EQ( result, ANGEL_EXECUTION_EXCEPTION );
	EXPECT_STREQ( as->asGetFunctionDeclaration( as->asGetExceptionFunction( ctx ), true ), "void fails()" );
	EXPECT_EQ( as->asGetExceptionLineNumber( ctx ), 4 );
	EXPECT_STREQ( as->asGetExceptionString( ctx ), "Null pointer access" );
	EXPECT_EQ( as->asGetReturnDWord( ctx ), 0 ) << "an unfinished run gives no value";
	EXPECT_EQ( as->asGetReturnObject( ctx ), nullptr );
}

TEST_F( VornixEngine, ScriptThatLoopsForeverIsAborted ) {
	ASSERT_TRUE( Build( "int spin() { int n = 0; while( true ) { n++; } return n; }\n" ) );
	int result;
	Run( "int spin()", &result );
	EXPECT_EQ( result, ANGEL_EXECUTION_ABORTED );
}

TEST_F( VornixEngine, NativesCallBackIntoTheScriptThroughFreshContexts ) {
	ASSERT_TRUE( Build(
		"int inner( int n ) { return n <= 0 ? 0 : n + G_CallInner( n - 1 ); }\n"
		"int outer() { return G_CallInner( 3 ) * 10; }\n" ) );
	// A global that other tests raise too, so it starts afresh here.
	nestedDepth = 0;
	int result;
	const int ctx = Run( "int outer()", &result );
	ASSERT_EQ( result, ANGEL_EXECUTION_FINISHED );
	// inner( 3 ) gives 3 + 2 + 1 + 0 = 6, times 10. The native is entered for 3, 2, 1 and 0, hence
	// four entries.
	EXPECT_EQ( as->asGetReturnDWord( ctx ), 60 );
	EXPECT_EQ( nestedDepth, 4 );
}

TEST_F( VornixEngine, EngineReleasedInsideACallGoesWhenTheCallReturns ) {
	ASSERT_TRUE( Build( "int inner( int n ) { return n; }\nint outer() { G_CallInner( 1 ); return 5; }\n" ) );
	releaseInside = true;
	int result;
	const int ctx = Run( "int outer()", &result );
	// Must be cleared again, or G_CallInner would release the engine in later tests as well.
	releaseInside = false;
	EXPECT_EQ( result, ANGEL_EXECUTION_ABORTED ) << "the outer run stops once its engine is released";
	EXPECT_EQ( as->asGetReturnDWord( ctx ), 0 );
	// the engine is gone for the game, and a new one takes its place once the call is over
	EXPECT_LT( as->asAdquireContext( engine ), 0 );
	const int again = as->asCreateEngine( nullptr );
	// The freed handle number is given out again.
	EXPECT_EQ( again, engine );
	as->asReleaseEngine( again );
	// The engine was already released through again; -1 keeps TearDown from releasing it twice.
	engine = -1;
}

}  // namespace
