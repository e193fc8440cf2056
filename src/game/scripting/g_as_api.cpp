// Registration of the script API on a new engine, and its dump as headers for script authors.
#include "game/scripting/g_as_api.h"
#include "game/g_traps.h"

// Walks one set of tables twice over: G_InitializeGameModuleSyntax feeds them to a script engine,
// and G_asDumpAPIToFile writes them out as text, so an entry added to a table reaches both. Each
// table ends with an entry whose name or declaration is null, and this list ends with a null
// pointer; the loops have no other stop. Order matters on the engine side, where a type must be
// known before a declaration mentions it.
const as_class_descriptor_t *const asClassesDescriptors[] = {
	&asTraceClassDescriptor, &asItemClassDescriptor, &asMatchClassDescriptor, &asGametypeClassDescriptor,
	&asTeamListClassDescriptor, &asScoreStatsClassDescriptor, &asBotClassDescriptor, &asGameClientDescriptor,
	&asGameEntityClassDescriptor, nullptr,
};

// A null text becomes an empty script string, so natives may pass on a pointer without testing it.
asstring_t *G_asString( const char *text ) {
	text = text ? text : "";
	return angelExport->asStringFactoryBuffer( text, (unsigned int)strlen( text ) );
}

static void G_asRegisterEnums( int engine ) {
	for( const as_enum_t *e = asEnums; e->name; e++ ) {
		angelExport->asRegisterEnum( engine, e->name );
		for( const as_enumval_t *v = e->values; v->name; v++ )
			angelExport->asRegisterEnumValue( engine, e->name, v->name, v->value );
	}
}

static void G_RegisterObjectClasses( int engine ) {
	// All types are registered in a pass of their own, because the methods and properties of one
	// class may name a class further down the list.
	for( const as_class_descriptor_t *const *c = asClassesDescriptors; *c; c++ )
		angelExport->asRegisterObjectType( engine, ( *c )->name, (int)( *c )->size, ( *c )->typeFlags );
	for( const as_class_descriptor_t *const *c = asClassesDescriptors; *c; c++ ) {
		const as_class_descriptor_t *cl = *c;
		// Function types come before the methods of their class, whose parameters may use them.
		for( const char *const *f = cl->funcdefs; *f; f++ )
			angelExport->asRegisterFuncdef( engine, *f );
		if( !g_gametypeScript.asEngineIsGeneric ) {
			for( const as_behavior_t *b = cl->behaviors; b->declaration; b++ )
				angelExport->asRegisterObjectBehaviour( engine, cl->name, b->behavior, b->declaration, b->funcPointer, b->callConv );
			for( const as_method_t *m = cl->methods; m->declaration; m++ )
				angelExport->asRegisterObjectMethod( engine, cl->name, m->declaration, m->funcPointer, m->callConv );
		}
		// Properties are registered on a generic engine as well: they are plain offsets into the
		// object and involve no native call.
		for( const as_property_t *p = cl->properties; p->declaration; p++ )
			angelExport->asRegisterObjectProperty( engine, cl->name, p->declaration, (int)p->offset );
	}
}

static void G_asRegisterGlobalFunctions( int engine ) {
	if( g_gametypeScript.asEngineIsGeneric )
		return;
	for( const as_global_function_t *f = asGlobFuncs; f->declaration; f++ )
		angelExport->asRegisterGlobalFunction( engine, f->declaration, f->pointer, ANGEL_CALL_CDECL );
}

static void G_asRegisterGlobalProperties( int engine ) {
	for( const as_global_property_t *p = asGlobProps; p->declaration; p++ )
		angelExport->asRegisterGlobalProperty( engine, p->declaration, p->pointer );
}

// Enumerations and classes go first, because the declarations of global functions and properties
// can refer to them.
void G_InitializeGameModuleSyntax( int engineHandle ) {
	G_Printf( "* Initializing Game module syntax\n" );
	G_asRegisterEnums( engineHandle );
	G_RegisterObjectClasses( engineHandle );
	G_asRegisterGlobalFunctions( engineHandle );
	G_asRegisterGlobalProperties( engineHandle );
}

//
// the dump
//

namespace {

// One output file at a time: Put and Close may be used only after Open returned true. Nothing
// closes the file on destruction, so each user must call Close, which also reports the name kept
// by Open.
class DumpFile {
public:
	bool Open( const char *name ) {
		Q_strncpyz( name_, name, sizeof( name_ ) );
		if( GAME_IMPORT.FS_FOpenFile( name, &file_, FS_WRITE ) < 0 || !file_ ) {
			G_Printf( "G_asDumpAPIToFile: Couldn't write %s.\n", name );
			return false;
		}
		return true;
	}
	void Put( const char *format, ... ) Q_PRINTF_FMT( 2, 3 ) {
		// One call writes at most 1023 bytes; longer text is cut, so long output has to be split
		// over several calls.
		char text[1024];
		va_list args;
		va_start( args, format );
		vsnprintf( text, sizeof( text ), format, args );
		va_end( args );
		GAME_IMPORT.FS_Write( text, strlen( text ), file_ );
	}
	void Close() {
		GAME_IMPORT.FS_FCloseFile( file_ );
		G_Printf( "Wrote %s\n", name_ );
	}

private:
	int file_ = 0;
	char name_[MAX_QPATH * 2 + 16];
};

}  // namespace

// Writes one header per class and then one for the globals. It stops at the first file that can't
// be opened, leaving those already written in place. The path is joined directly to the file name,
// so it must end with a slash.
bool G_asDumpAPIToFile( const char *path ) {
	char filename[MAX_QPATH * 2 + 16];
	for( const as_class_descriptor_t *const *c = asClassesDescriptors; *c; c++ ) {
		const as_class_descriptor_t *cl = *c;
		Q_snprintfz( filename, sizeof( filename ), "%s%s.h", path, cl->name );
		DumpFile f;
		if( !f.Open( filename ) )
			return false;
		f.Put( "/* funcdefs */\r\n" );
		for( const char *const *fd = cl->funcdefs; *fd; fd++ )
			f.Put( "funcdef %s;\r\n", *fd );
		f.Put( "\r\n" );
		f.Put( "/**\r\n * %s\r\n */\r\n", cl->name );
		f.Put( "class %s\r\n{\r\npublic:", cl->name );
		f.Put( "\r\n\t/* object properties */\r\n" );
		for( const as_property_t *p = cl->properties; p->declaration; p++ )
			f.Put( "\t%s;\r\n", p->declaration );
		f.Put( "\r\n\t/* object behaviors */\r\n" );
		for( const as_behavior_t *b = cl->behaviors; b->declaration; b++ ) {
			// Reference counting is done by the engine and not called from scripts, so these two
			// are left out of the authors' headers.
			if( b->behavior == ANGEL_BEHAVE_ADDREF || b->behavior == ANGEL_BEHAVE_RELEASE )
				continue;
			f.Put( "\t%s;%s\r\n", b->declaration, b->behavior == ANGEL_BEHAVE_FACTORY ? " /* factory */ " : "" );
		}
		f.Put( "\r\n\t/* object methods */\r\n" );
		for( const as_method_t *m = cl->methods; m->declaration; m++ )
			f.Put( "\t%s;\r\n", m->declaration );
		f.Put( "};\r\n\r\n" );
		f.Close();
	}

	Q_snprintfz( filename, sizeof( filename ), "%s%s.h", path, "globals" );
	DumpFile f;
	if( !f.Open( filename ) )
		return false;
	f.Put( "/**\r\n * %s\r\n */\r\n", "Enums" );
	for( const as_enum_t *e = asEnums; e->name; e++ ) {
		f.Put( "typedef enum\r\n{\r\n" );
		// Values are printed as unsigned hexadecimal, so with a 32-bit int -1 appears as
		// 0xffffffff.
		for( const as_enumval_t *v = e->values; v->name; v++ )
			f.Put( "\t%s = 0x%x,\r\n", v->name, (unsigned int)v->value );
		f.Put( "} %s;\r\n\r\n", e->name );
	}
	f.Put( "/**\r\n * %s\r\n */\r\n", "Global properties" );
	for( const as_global_property_t *p = asGlobProps; p->declaration; p++ )
		f.Put( "%s;\r\n", p->declaration );
	f.Put( "\r\n" );
	f.Put( "/**\r\n * %s\r\n */\r\n", "Global functions" );
	for( const as_global_function_t *fn = asGlobFuncs; fn->declaration; fn++ )
		f.Put( "%s;\r\n", fn->declaration );
	f.Put( "\r\n" );
	f.Close();
	return true;
}

void G_asDumpAPI_f( void ) {
	char path[MAX_QPATH];
	Q_snprintfz( path, sizeof( path ), "AS_API/v%.g/", GAME_IMPORT.Cvar_Value( "version" ) );
	// The result can be dropped here, since a failed Open has already printed the name of the
	// file.
	G_asDumpAPIToFile( path );
}
