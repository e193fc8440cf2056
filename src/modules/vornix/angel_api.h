// The script library's function table as the game and user-interface modules call it, and the
// two script types whose layout they read. Numbers passed through the table (behaviours, calling
// conventions, type flags, execution results) are the table's own; the module translates them.
#pragma once

#include <cstddef>

// A script function: its address is its id (pointer-sized), null is none.
struct angel_function_s;
// Being a pointer, an id can be tested directly for none. It does not keep the function alive: one
// that is stored should be paired with asAddFunctionReference and later asReleaseFunction.
typedef angel_function_s *angel_funcid_t;

// The script string: bytes ending with a 0 byte, then the length.
struct asstring_t {
	// Scripts and native code read the same object, so the order and types of these fields are
	// part of the binary contract. Inserting a field before len would make the other side read the
	// wrong bytes as the length.
	char *buffer;
	unsigned int len;
	unsigned int size;
	// Shared ownership: a string obtained from asStringFactoryBuffer is given up with
	// asStringRelease, not with delete or free.
	int asRefCount;
};

// The script vector: three floats.
struct asvec3_t {
	// Three packed floats put x, y and z at byte offsets 0, 4 and 8, 12 bytes in all. A virtual
	// function or another member would move them.
	float v[3];
};

// Numbers of the table.
constexpr int ANGEL_BEHAVE_CONSTRUCT = 0;
// AngelScript 2.35 numbers these differently: its destructor behaviour is 2, not 1. Vx_Behaviour
// maps them by name, so a new value here needs a case there, or its registration fails.
constexpr int ANGEL_BEHAVE_DESTRUCT = 1;
constexpr int ANGEL_BEHAVE_FACTORY = 2;
constexpr int ANGEL_BEHAVE_ADDREF = 4;
constexpr int ANGEL_BEHAVE_RELEASE = 5;

// These go through Vx_CallConv before they reach the library. Passing them on unchanged would go
// wrong from 2 upwards, where AngelScript has another convention in the place of THISCALL.
constexpr int ANGEL_CALL_CDECL = 0;
constexpr int ANGEL_CALL_STDCALL = 1;
constexpr int ANGEL_CALL_THISCALL = 2;
constexpr int ANGEL_CALL_CDECL_OBJLAST = 3;
constexpr int ANGEL_CALL_CDECL_OBJFIRST = 4;
constexpr int ANGEL_CALL_GENERIC = 5;

// Type flags are bits to be joined with |. Unlike behaviours and calling conventions,
// Vx_RegisterObjectType hands them to AngelScript unchanged, so they have to keep the library's
// own values.
constexpr unsigned ANGEL_OBJ_REF = 0x1;
constexpr unsigned ANGEL_OBJ_VALUE = 0x2;
constexpr unsigned ANGEL_OBJ_POD = 0x8;
constexpr unsigned ANGEL_OBJ_NOHANDLE = 0x10;
// Three bits in one: 0x100 for a class, 0x200 for its constructor and 0x1000 for its copy
// constructor. They tell AngelScript how the native compiler passes and returns the type by value.
constexpr unsigned ANGEL_OBJ_APP_CLASS_CK = 0x1300;

// Vx_Execute returns the library's result as it is, so these must equal AngelScript's states. A
// script stopped by the time limit comes back as ABORTED, one that failed by itself as EXCEPTION.
constexpr int ANGEL_EXECUTION_FINISHED = 0;
constexpr int ANGEL_EXECUTION_ABORTED = 2;
constexpr int ANGEL_EXECUTION_EXCEPTION = 3;

// Engines and contexts are small ints; an engine handle of -1 is none.
struct angel_exports_s {
	// The unused members keep the later slots at their numbers. Removing one, even though nothing
	// fills it, would shift the functions behind it.
	void *unused0;
	int ( *asCreateEngine )( int *asMaxPortability );                                                 // 1
	void ( *asReleaseEngine )( int engineHandle );                                                   // 2
	// A call runs in this order: take a context, asPrepare with the function, set the arguments,
	// asExecute, then read the result or the exception. Finish that before taking a context for
	// the same engine again, because an idle one is handed out anew.
	int ( *asAdquireContext )( int engineHandle );                                                   // 3
	int ( *asAddScriptSection )( int engineHandle, const char *module, const char *name, const char *code,
		size_t codeLength );                                                                           // 4
	// Building uses up the sections added so far, whether it succeeds or fails; a second attempt
	// has to add them again.
	int ( *asBuildModule )( int engineHandle, const char *module );                                  // 5
	void ( *asGarbageCollect )( int engineHandle );                                                  // 6
	void ( *asGetGCStatistics )( int engineHandle, unsigned int *currentSize, unsigned int *totalDestroyed,
		unsigned int *totalDetected );                                                                 // 7
	int ( *asPrepare )( int contextHandle, angel_funcid_t func );                                    // 8
	int ( *asExecute )( int contextHandle );                                                         // 9
	void *unused10, *unused11, *unused12;
	int ( *asSetArgDWord )( int contextHandle, unsigned int arg, unsigned int value );               // 13
	void *unused14;
	int ( *asSetArgFloat )( int contextHandle, unsigned int arg, float value );                     // 15
	void *unused16, *unused17;
	int ( *asSetArgObject )( int contextHandle, unsigned int arg, void *object );                   // 18
	void *unused19, *unused20;
	// Gives 0 when the call did not finish, which looks like a real 0, so check the result of
	// asExecute first.
	int ( *asGetReturnDWord )( int contextHandle );                                                  // 21
	void *unused22, *unused23, *unused24, *unused25, *unused26, *unused27;
	void *( *asGetReturnObject )( int contextHandle );                                               // 28
	void *unused29;
	int ( *asRegisterObjectType )( int engineHandle, const char *name, int byteSize, unsigned int flags );   // 30
	int ( *asRegisterObjectProperty )( int engineHandle, const char *obj, const char *declaration,
		int byteOffset );                                                                              // 31
	int ( *asRegisterObjectMethod )( int engineHandle, const char *obj, const char *declaration,
		const void *funcPointer, int callConv );                                                       // 32
	int ( *asRegisterObjectBehaviour )( int engineHandle, const char *obj, int behaviour, const char *declaration,
		const void *funcPointer, int callConv );                                                       // 33
	int ( *asRegisterGlobalProperty )( int engineHandle, const char *declaration, void *pointer );   // 34
	int ( *asRegisterGlobalFunction )( int engineHandle, const char *declaration, const void *funcPointer,
		int callConv );                                                                                // 35
	// Searches the functions registered by the application; functions written in a script module
	// are found with asGetFunctionByDecl in slot 45.
	angel_funcid_t ( *asGetGlobalFunctionByDecl )( int engineHandle, const char *declaration );     // 36
	int ( *asRegisterEnum )( int engineHandle, const char *type );                                   // 37
	int ( *asRegisterEnumValue )( int engineHandle, const char *type, const char *name, int value ); // 38
	void *unused39;
	int ( *asRegisterFuncdef )( int engineHandle, const char *declaration );                        // 40
	angel_funcid_t ( *asGetExceptionFunction )( int contextHandle );                                // 41
	int ( *asGetExceptionLineNumber )( int contextHandle );                                         // 42
	const char *( *asGetExceptionString )( int contextHandle );                                     // 43
	const char *( *asGetFunctionSection )( angel_funcid_t func );                                   // 44
	angel_funcid_t ( *asGetFunctionByDecl )( int engineHandle, const char *module, const char *declaration );   // 45
	void *unused46, *unused47;
	const char *( *asGetFunctionDeclaration )( angel_funcid_t func, bool includeObjectName );       // 48
	void *unused49, *unused50;
	void ( *asAddFunctionReference )( angel_funcid_t func );                                        // 51
	void ( *asReleaseFunction )( angel_funcid_t func );                                             // 52
	asstring_t *( *asStringFactoryBuffer )( const char *buffer, unsigned int length );              // 53
	void ( *asStringRelease )( asstring_t *str );                                                   // 54
};
typedef struct angel_exports_s angel_exports_t;
// The size check at the end cannot see two members that changed places. These spot checks pin a
// few slots along the table, so a shift between them is noticed near where it happened.
static_assert( offsetof( angel_exports_s, asExecute ) == 9 * sizeof( void * ), "slot 9 executes" );
static_assert( offsetof( angel_exports_s, asGetReturnObject ) == 28 * sizeof( void * ), "slot 28 returns objects" );
static_assert( offsetof( angel_exports_s, asRegisterGlobalFunction ) == 35 * sizeof( void * ), "slot 35" );
static_assert( offsetof( angel_exports_s, asGetFunctionDeclaration ) == 48 * sizeof( void * ), "slot 48" );
static_assert( sizeof( angel_exports_s ) == 55 * sizeof( void * ), "the table has 55 slots" );
