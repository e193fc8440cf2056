// The fake engine import table for the game module's tests; see fake_game_imports.h.
#include "support/fake_game_imports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace testsupport {

FakeGameImports *FakeGameImports::current_;

struct FakeGameImports::FakeCvar {
	cvar_t var = {};
	std::string name, string, dvalue;

	void Point() {
		var.name = name.data();
		var.string = string.data();
		var.dvalue = dvalue.data();
	}
	void Assign( const std::string &value ) {
		if( value != string )
			var.modified = true;
		string = value;
		var.value = (float)atof( string.c_str() );
		var.integer = (int)lrintf( var.value );
		Point();
	}
};

// The slots, each serving the installed fake.
struct FakeSlots {
	static FakeGameImports &F() {
		FakeGameImports *f = FakeGameImports::Current();
		if( !f )
			throw FakeGameError( "no fake import table installed" );
		return *f;
	}

	static FakeGameImports::FakeCvar *Find( const char *name ) {
		auto &cvars = F().cvars_;
		auto it = cvars.find( name );
		return it == cvars.end() ? nullptr : it->second.get();
	}

	static FakeGameImports::FakeCvar *Create( const char *name, const char *value, cvar_flag_t flags ) {
		auto made = std::make_unique<FakeGameImports::FakeCvar>();
		made->name = name;
		made->dvalue = value;
		made->var.flags = flags;
		made->Assign( value );
		FakeGameImports::FakeCvar *cvar = made.get();
		F().cvars_[name] = std::move( made );
		return cvar;
	}

	static void Print( const char *msg ) { F().printed += msg; }
	[[noreturn]] static void Error( const char *msg ) { throw FakeGameError( msg ); }
	static void ConfigString( int num, const char *string ) {
		if( num < 0 || num >= FakeGameImports::kConfigStrings )
			throw FakeGameError( "configstring: bad index " + std::to_string( num ) );
		if( string )
			F().configstrings[num] = std::string( string ).substr( 0, 63 );
	}
	static const char *GetConfigString( int num ) {
		if( num < 0 || num >= FakeGameImports::kConfigStrings )
			return nullptr;
		return F().configstrings[num].c_str();
	}
	static void PureSound( const char *name ) { F().pureSounds.push_back( name ); }
	static unsigned int Milliseconds( void ) { return F().milliseconds; }
	static bool InPVS( const vec3_t, const vec3_t ) { return F().inPVS; }
	static void RoundUpToHullSize( vec3_t, vec3_t, cmodel_t * ) {}

	static void *MemAlloc( size_t size, const char *, int ) {
		const size_t rounded = ( size + 15 ) & ~(size_t)15;
		void *data = aligned_alloc( 16, rounded ? rounded : 16 );
		if( !data )
			throw FakeGameError( "out of memory" );
		memset( data, 0, rounded ? rounded : 16 );
		F().blocks_[data] = size;
		return data;
	}
	static void MemFree( void *data, const char *filename, int fileline ) {
		auto &blocks = F().blocks_;
		auto it = blocks.find( data );
		if( it == blocks.end() ) {
			ADD_FAILURE() << "freed a block the fake never gave out, at " << filename << ":" << fileline;
			return;
		}
		blocks.erase( it );
		free( data );
	}

	static cvar_t *Cvar_Get( const char *name, const char *value, cvar_flag_t flags ) {
		FakeGameImports::FakeCvar *cvar = Find( name );
		if( !cvar )
			return &Create( name, value, flags )->var;
		cvar->var.flags |= flags;
		if( flags & ( CVAR_READONLY | CVAR_DEVELOPER ) ) {
			cvar->dvalue = value;
			cvar->Assign( value );
		}
		return &cvar->var;
	}
	static cvar_t *Cvar_Set( const char *name, const char *value ) {
		FakeGameImports::FakeCvar *cvar = Find( name );
		if( !cvar )
			return &Create( name, value, 0 )->var;
		if( cvar->var.flags & ( CVAR_NOSET | CVAR_READONLY | CVAR_DEVELOPER ) )
			return &cvar->var;
		cvar->Assign( value );
		return &cvar->var;
	}
	static cvar_t *Cvar_ForceSet( const char *name, const char *value ) {
		FakeGameImports::FakeCvar *cvar = Find( name );
		if( !cvar )
			return &Create( name, value, 0 )->var;
		cvar->Assign( value );
		return &cvar->var;
	}
	static void Cvar_SetValue( const char *name, float value ) {
		char text[64];
		if( value == (float)(int)value )
			snprintf( text, sizeof( text ), "%i", (int)value );
		else
			snprintf( text, sizeof( text ), "%f", value );
		Cvar_Set( name, text );
	}
	static float Cvar_Value( const char *name ) {
		FakeGameImports::FakeCvar *cvar = Find( name );
		return cvar ? cvar->var.value : 0;
	}
	static const char *Cvar_String( const char *name ) {
		FakeGameImports::FakeCvar *cvar = Find( name );
		return cvar ? cvar->var.string : "";
	}

	static int Cmd_Argc( void ) { return (int)F().args.size(); }
	static const char *Cmd_Argv( int arg ) {
		auto &args = F().args;
		return arg >= 0 && arg < (int)args.size() ? args[arg].c_str() : "";
	}

	// As the engine's: with no buffer the count; else as many whole names from start as fit.
	static int FS_GetFileList( const char *, const char *, char *buf, size_t bufsize, int start, int end ) {
		auto &files = F().files;
		if( !buf )
			return (int)files.size();
		size_t used = 0;
		int stored = 0;
		buf[0] = 0;
		for( int i = start; i < end && i < (int)files.size(); i++ ) {
			const size_t len = files[i].size();
			if( used + len + 2 > bufsize )
				break;
			memcpy( buf + used, files[i].c_str(), len + 1 );
			used += len + 1;
			buf[used] = 0;
			stored++;
		}
		return stored;
	}

	static void Cmd_ExecuteText( int, const char *text ) { F().commandText.push_back( text ); }
	static int GetClientState( int num ) {
		return num >= 0 && num < 256 ? F().clientStates[num] : -1;
	}
	static void ExecuteClientThinks( int ) {}
	static void LocateEntities( edict_t *edicts, int edictSize, int numEdicts, int maxEdicts ) {
		auto &l = F().located;
		l.edicts = edicts;
		l.edictSize = edictSize;
		l.numEdicts = numEdicts;
		l.maxEdicts = maxEdicts;
		l.calls++;
	}
};

FakeGameImports::FakeGameImports() {
	table_.Print = FakeSlots::Print;
	table_.Error = FakeSlots::Error;
	table_.ConfigString = FakeSlots::ConfigString;
	table_.GetConfigString = FakeSlots::GetConfigString;
	table_.PureSound = FakeSlots::PureSound;
	table_.Milliseconds = FakeSlots::Milliseconds;
	table_.inPVS = FakeSlots::InPVS;
	table_.CM_RoundUpToHullSize = FakeSlots::RoundUpToHullSize;
	table_.MemAlloc = FakeSlots::MemAlloc;
	table_.MemFree = FakeSlots::MemFree;
	table_.Cvar_Get = FakeSlots::Cvar_Get;
	table_.Cvar_Set = FakeSlots::Cvar_Set;
	table_.Cvar_SetValue = FakeSlots::Cvar_SetValue;
	table_.Cvar_ForceSet = FakeSlots::Cvar_ForceSet;
	table_.Cvar_Value = FakeSlots::Cvar_Value;
	table_.Cvar_String = FakeSlots::Cvar_String;
	table_.Cmd_Argc = FakeSlots::Cmd_Argc;
	table_.Cmd_Argv = FakeSlots::Cmd_Argv;
	table_.FS_GetFileList = FakeSlots::FS_GetFileList;
	table_.Cmd_ExecuteText = FakeSlots::Cmd_ExecuteText;
	table_.GetClientState = FakeSlots::GetClientState;
	table_.ExecuteClientThinks = FakeSlots::ExecuteClientThinks;
	table_.LocateEntities = FakeSlots::LocateEntities;
	configstrings[2] = "8";   // the server's maxclients
	previous_ = current_;
	current_ = this;
}

FakeGameImports::~FakeGameImports() {
	for( auto &block : blocks_ )
		free( block.first );
	if( current_ == this )
		current_ = previous_;
}

cvar_t *FakeGameImports::Cvar( const std::string &name ) {
	auto it = cvars_.find( name );
	return it == cvars_.end() ? nullptr : &it->second->var;
}

void FakeGameImports::SetCvar( const std::string &name, const std::string &value, cvar_flag_t flags ) {
	FakeCvar *cvar = FakeSlots::Find( name.c_str() );
	if( !cvar )
		cvar = FakeSlots::Create( name.c_str(), value.c_str(), flags );
	cvar->Assign( value );
	cvar->var.flags |= flags;
}

size_t FakeGameImports::LiveBytes() const {
	size_t total = 0;
	for( auto &block : blocks_ )
		total += block.second;
	return total;
}

}  // namespace testsupport
