// The fake engine import table for the game module's tests; see fake_game_imports.h.
#include "support/fake_game_imports.h"

#include "gameshared/gamedefs/gs_enums.h"
#include "qcommon/collision/collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace testsupport {

// The fake that serves the slots now, the one installed last; null when none is. The slots are
// plain functions without an object, so they find their state through it.
FakeGameImports *FakeGameImports::current_;

// A cvar with its own storage: the cvar_t handed to the game points into the strings beside it.
struct FakeGameImports::FakeCvar {
	cvar_t var = {};
	std::string name, string, dvalue, latched;
	bool hasLatched = false;

	// Must run after each change to one of the strings, since an assignment may move a string's
	// buffer and leave the cvar_t pointing at the old one.
	void Point() {
		var.name = name.data();
		var.string = string.data();
		var.dvalue = dvalue.data();
		var.latched_string = hasLatched ? latched.data() : nullptr;
	}
	void Assign( const std::string &value ) {
		// The flag is only ever raised here; clearing it is left to the reader of the cvar.
		// Setting the same text again does not raise it.
		if( value != string )
			var.modified = true;
		string = value;
		var.value = (float)atof( string.c_str() );
		// The integer is rounded, not cut: "1.6" gives value 1.6 and integer 2.
		var.integer = (int)lrintf( var.value );
		Point();
	}
};

// The slots, each serving the installed fake.
struct FakeSlots {
	// Throws instead of returning null, so a slot called after the last fake is gone ends in a
	// clear message.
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

	// Makes a cvar whose default and current value are both the given text. A non-empty value
	// differs from the initial empty string, so the new cvar starts out modified. Callers look the
	// name up first, because an entry already there would be replaced and its pointers would die.
	static FakeGameImports::FakeCvar *Create( const char *name, const char *value, cvar_flag_t flags ) {
		auto made = std::make_unique<FakeGameImports::FakeCvar>();
		made->name = name;
		made->dvalue = value;
		made->var.flags = flags;
		made->Assign( value );
		FakeGameImports::FakeCvar *cvar = made.get();
		// The map holds a pointer to the cvar, not the cvar itself, so the cvar_t address the game
		// keeps stays the same as more cvars are added.
		F().cvars_[name] = std::move( made );
		return cvar;
	}

	static void Print( const char *msg ) { F().printed += msg; }
	// Throwing keeps the promise that Error does not return, and lets a test catch the message.
	[[noreturn]] static void Error( const char *msg ) { throw FakeGameError( msg ); }
	static void ConfigString( int num, const char *string ) {
		if( num < 0 || num >= FakeGameImports::kConfigStrings )
			throw FakeGameError( "configstring: bad index " + std::to_string( num ) );
		// A null string leaves the slot as it was. Longer text is cut to 63 characters, which with
		// the terminator makes 64 bytes.
		if( string )
			F().configstrings[num] = std::string( string ).substr( 0, 63 );
	}
	// A bad index answers null here, where setting one throws. The pointer is into the stored
	// string and holds until that slot changes.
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
		// aligned_alloc wants a size that is a multiple of the alignment: 20 bytes become 32, 32
		// stay 32. A request for 0 bytes still gets a real block of 16, so it has an address of
		// its own to free.
		const size_t rounded = ( size + 15 ) & ~(size_t)15;
		void *data = aligned_alloc( 16, rounded ? rounded : 16 );
		if( !data )
			throw FakeGameError( "out of memory" );
		memset( data, 0, rounded ? rounded : 16 );
		// The size asked for is kept, not the rounded one, so LiveBytes adds up what the game
		// requested.
		F().blocks_[data] = size;
		return data;
	}
	static void MemFree( void *data, const char *filename, int fileline ) {
		auto &blocks = F().blocks_;
		auto it = blocks.find( data );
		// A second free of the same block, or a free of null, also ends here, as neither is in the
		// map. The test is marked as failed and goes on, and nothing is passed to free.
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
		// A known cvar gains the new flags and keeps its value, so a value set by a test before
		// the module starts survives the module's own registration.
		cvar->var.flags |= flags;
		// The flags of this call decide, not those gathered before: registering as read-only or
		// developer forces the value given here.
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
		// A protected cvar is returned unchanged and without an error; Cvar_ForceSet is the way
		// past these flags.
		if( cvar->var.flags & ( CVAR_NOSET | CVAR_READONLY | CVAR_DEVELOPER ) )
			return &cvar->var;
		cvar->Assign( value );
		return &cvar->var;
	}
	static cvar_t *Cvar_ForceSet( const char *name, const char *value ) {
		FakeGameImports::FakeCvar *cvar = Find( name );
		if( !cvar )
			return &Create( name, value, 0 )->var;
		cvar->hasLatched = false;   // a forced value drops the pending one
		// Assign ends by refreshing the pointers, so with the flag cleared before it
		// latched_string becomes null.
		cvar->Assign( value );
		return &cvar->var;
	}
	static void Cvar_SetValue( const char *name, float value ) {
		char text[64];
		// Whole numbers are written without a fraction: 3 gives "3", while 0.5 gives "0.500000".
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
		// An unknown name answers an empty string, never null, and creates no cvar.
		return cvar ? cvar->var.string : "";
	}

	static int Cmd_Argc( void ) { return (int)F().args.size(); }
	static const char *Cmd_Argv( int arg ) {
		auto &args = F().args;
		// Out of range answers an empty string. Other results point into args and end when a test
		// or RunConsoleCommand replaces them.
		return arg >= 0 && arg < (int)args.size() ? args[arg].c_str() : "";
	}

	// As the engine's: with no buffer the count; else as many whole names from start as fit.
	struct OpenFile {
		std::string path;
		size_t pos;
	};
	static std::map<int, OpenFile> &OpenFiles() {
		// One table for the whole process, not one per fake; the handle counters below are static
		// too, so numbers are not used again from one fake to the next.
		static std::map<int, OpenFile> open;
		return open;
	}
	static int FS_FOpenFile( const char *filename, int *filenum, int mode ) {
		// Cleared first, so that each failing return leaves the caller with handle 0, which no
		// open file has.
		if( filenum )
			*filenum = 0;
		auto &contents = F().readableFiles;
		const std::string path = filename ? filename : "";
		// Mode 0 reads: the answer is the file's length, or -1 when it is not there. Without a
		// filenum this only asks for the length and opens nothing.
		if( mode == 0 ) {
			auto it = contents.find( path );
			if( it == contents.end() )
				return -1;
			if( filenum ) {
				static int next;
				*filenum = ++next;
				OpenFiles()[*filenum] = { path, 0 };
			}
			return (int)it->second.size();
		}
		// Only the writing modes look at this list; a refused path can still be read.
		for( const std::string &refused : F().unwritable ) {
			if( refused == path )
				return -1;
		}
		// Mode 1 empties the file; any other writing mode keeps what is there and only makes the
		// file when it is new.
		if( mode == 1 || !contents.count( path ) )
			contents[path].clear();
		if( filenum ) {
			// Write handles count up from 1000001 and read handles from 1, which keeps the two
			// kinds apart in the shared table.
			static int nextWrite = 1000000;
			*filenum = ++nextWrite;
			OpenFiles()[*filenum] = { path, contents[path].size() };
		}
		return 0;
	}
	static int FS_Read( void *buffer, size_t len, int file ) {
		auto it = OpenFiles().find( file );
		if( it == OpenFiles().end() )
			return 0;
		const std::string &data = F().readableFiles[it->second.path];
		// The inner minimum keeps the subtraction from wrapping below zero when the file was
		// emptied after this handle moved on. With 10 bytes and position 8 a read of 5 gives 2;
		// with position 12 it gives 0.
		const size_t n = std::min( len, data.size() - std::min( data.size(), it->second.pos ) );
		memcpy( buffer, data.data() + it->second.pos, n );
		it->second.pos += n;
		return (int)n;
	}
	static int FS_Write( const void *buffer, size_t len, int file ) {
		auto it = OpenFiles().find( file );
		if( it == OpenFiles().end() )
			return 0;
		// Writes go to the end of the file whatever the handle's position, and are at once visible
		// to readers, as both use the same contents.
		F().readableFiles[it->second.path].append( static_cast<const char *>( buffer ), len );
		return (int)len;
	}
	static void FS_FCloseFile( int file ) { OpenFiles().erase( file ); }
	static angel_exports_t *AngelExport( void ) { return F().angelExport; }

	// The directory and extension are ignored: each query sees the test's whole list.
	static int FS_GetFileList( const char *, const char *, char *buf, size_t bufsize, int start, int end ) {
		auto &files = F().files;
		if( !buf )
			return (int)files.size();
		size_t used = 0;
		int stored = 0;
		buf[0] = 0;
		for( int i = start; i < end && i < (int)files.size(); i++ ) {
			const size_t len = files[i].size();
			// The 2 are the name's own terminator and the empty string that closes the list. With
			// "ab" and "cd" a buffer of 7 holds both (3 + 2 + 2 = 7); one of 6 holds only the
			// first.
			if( used + len + 2 > bufsize )
				break;
			memcpy( buf + used, files[i].c_str(), len + 1 );
			used += len + 1;
			buf[used] = 0;
			stored++;
		}
		return stored;
	}

	static void GameCmd( edict_t *ent, const char *cmd ) {
		const FakeGameImports &f = F();
		int num = -1;
		if( ent ) {
			// The entity's number is its byte distance from the array start divided by the entity
			// size: 300 bytes in at size 100 is entity 3. A null entity is recorded as -1, and one
			// used before LocateEntities as 0.
			num = f.located.edicts && f.located.edictSize
				? (int)( ( (const char *)ent - (const char *)f.located.edicts ) / f.located.edictSize ) : 0;
		}
		F().gameCommands.emplace_back( num, cmd ? cmd : "" );
	}
	static void PureModel( const char *name ) { F().pureModels.push_back( name ); }
	// As the engine's: the first free slot of the range, the same index for a known name.
	static int Index( int base, int max, const char *name ) {
		if( !name || !name[0] )
			return 0;
		auto &cs = F().configstrings;
		// The whole range is searched for the name before a free slot is taken, or a name standing
		// behind an emptied slot would get a second index. Slot 0 is left out, as 0 means no name.
		for( int i = 1; i < max; i++ ) {
			if( cs[base + i] == name )
				return i;
		}
		for( int i = 1; i < max; i++ ) {
			if( cs[base + i].empty() ) {
				cs[base + i] = name;
				return i;
			}
		}
		throw FakeGameError( "*Index: overflow" );
	}
	static int ModelIndex( const char *name ) {
		// Inline models carry their number in the name: "*3" is 3 and takes no configstring.
		if( name && name[0] == '*' )
			return atoi( name + 1 );
		return Index( CS_MODELS, MAX_MODELS, name );
	}
	static int SoundIndex( const char *name ) { return Index( CS_SOUNDS, MAX_SOUNDS, name ); }
	static int ImageIndex( const char *name ) { return Index( CS_IMAGES, MAX_IMAGES, name ); }
	static int SkinIndex( const char *name ) { return Index( CS_SKINFILES, MAX_SKINFILES, name ); }

	// Collision: the loaded map's, or an empty world with the world model only.
	static int NumInlineModels( void ) {
		return F().cms ? CM_NumInlineModels( F().cms ) : 1;
	}
	static cmodel_t *InlineModel( int num ) {
		return F().cms ? CM_InlineModel( F().cms, num ) : nullptr;
	}
	static int TransformedPointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin, const vec3_t angles ) {
		return F().cms ? CM_TransformedPointContents( F().cms, p, cmodel, origin, angles ) : 0;
	}
	static void TransformedBoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
		const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
		if( F().cms ) {
			CM_TransformedBoxTrace( F().cms, tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
			return;
		}
		memset( tr, 0, sizeof( *tr ) );
		// Without a map nothing is hit: fraction 1, the end point reached and the other fields
		// zero.
		tr->fraction = 1;
		VectorCopy( end, tr->endpos );
	}
	static void InlineModelBounds( cmodel_t *cmodel, vec3_t mins, vec3_t maxs ) {
		if( F().cms ) {
			CM_InlineModelBounds( F().cms, cmodel, mins, maxs );
			return;
		}
		VectorSet( mins, -4096, -4096, -4096 );
		VectorSet( maxs, 4096, 4096, 4096 );
	}
	static cmodel_t *ModelForBBox( const vec3_t mins, const vec3_t maxs ) {
		return F().cms ? CM_ModelForBBox( F().cms, mins, maxs ) : nullptr;
	}
	static cmodel_t *OctagonModelForBBox( const vec3_t mins, const vec3_t maxs ) {
		return F().cms ? CM_OctagonModelForBBox( F().cms, mins, maxs ) : nullptr;
	}
	static void SetAreaPortalState( int area1, int area2, bool open ) {
		// Recorded with or without a map, so a test of doors needs no collision data.
		F().portalStates.push_back( { area1, area2, open } );
		if( F().cms )
			CM_SetAreaPortalState( F().cms, area1, area2, open );
	}
	static bool AreasConnected( int area1, int area2 ) {
		// Without a map all areas count as connected, while the leaf queries below find no leaf
		// and answer -1 for cluster and area.
		return F().cms ? CM_AreasConnected( F().cms, area1, area2 ) : true;
	}
	static int BoxLeafnums( const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *topnode ) {
		if( F().cms )
			return CM_BoxLeafnums( F().cms, mins, maxs, list, listsize, topnode );
		if( topnode )
			*topnode = 0;
		return 0;
	}
	static int LeafCluster( int leafnum ) { return F().cms ? CM_LeafCluster( F().cms, leafnum ) : -1; }
	static int LeafArea( int leafnum ) { return F().cms ? CM_LeafArea( F().cms, leafnum ) : -1; }

	static void Cmd_ExecuteText( int, const char *text ) { F().commandText.push_back( text ); }
	// As the engine's: the words after the command joined by blanks.
	static const char *Cmd_Args( void ) {
		// Static, so that the returned pointer outlives the call; the next call overwrites the
		// text.
		static std::string joined;
		joined.clear();
		const auto &args = F().args;
		for( size_t i = 1; i < args.size(); i++ ) {
			if( i > 1 )
				joined += ' ';
			joined += args[i];
		}
		return joined.c_str();
	}
	// Adding a known name again replaces its function. RunConsoleCommand looks commands up in this
	// same map.
	static void Cmd_AddCommand( const char *name, void ( *function )( void ) ) { F().consoleCommands[name] = function; }
	static void Cmd_RemoveCommand( const char *name ) { F().consoleCommands.erase( name ); }
	static bool ML_Update( void ) { return true; }
	static size_t ML_GetMapByNum( int num, char *out, size_t size ) {
		const auto &maps = F().maps;
		if( num < 0 || num >= (int)maps.size() )
			return 0;
		if( out && size )
			Q_strncpyz( out, maps[num].c_str(), size );
		// The answer counts the terminator and does not depend on the buffer: "dm1" gives 4 even
		// when the copy was cut or no buffer was given. 0 means there is no such map.
		return maps[num].size() + 1;
	}
	static bool ML_FilenameExists( const char *name ) {
		for( const std::string &m : F().maps ) {
			if( !strcasecmp( m.c_str(), name ) )
				return true;
		}
		return false;
	}
	static int GetClientState( int num ) {
		// Outside the 256 scripted slots the state is -1.
		return num >= 0 && num < 256 ? F().clientStates[num] : -1;
	}
	static void ExecuteClientThinks( int clientNum ) {
		if( F().onExecuteClientThinks )
			F().onExecuteClientThinks( clientNum );
	}
	static int FakeClientConnect( const char *userinfo, const char *, const char * ) {
		FakeGameImports &f = F();
		f.fakeConnects.push_back( userinfo ? userinfo : "" );
		// Without a hook the connection is refused with -1; the userinfo is recorded either way.
		return f.onFakeConnect ? f.onFakeConnect( userinfo ) : -1;
	}
	static void DropClient( edict_t *ent, int, const char *message ) {
		FakeGameImports &f = F();
		// Numbered as in GameCmd, but here an entity used before LocateEntities gives -1 and not
		// 0.
		const int num = ent && f.located.edicts && f.located.edictSize
			? (int)( ( (const char *)ent - (const char *)f.located.edicts ) / f.located.edictSize ) : -1;
		f.drops.emplace_back( num, message ? message : "" );
		// Called after the drop is recorded, so the hook already finds it in drops.
		if( f.onDrop )
			f.onDrop( ent );
	}
	static void Cbuf_Execute( void ) { F().cbufExecutions++; }
	static stat_query_api_t *GetStatQueryAPI( void ) { return F().statQueryApi; }
	static void MM_SendQuery( stat_query_t *query ) {
		// Only the pointer is kept, so a test may look into a recorded query only while that query
		// lives.
		F().sentQueries.push_back( query );
		if( F().sendQuery )
			F().sendQuery( query );
	}
	static void MM_GameState( bool gameon ) { F().mmGameStates.push_back( gameon ); }
	static void LocateEntities( edict_t *edicts, int edictSize, int numEdicts, int maxEdicts ) {
		auto &l = F().located;
		l.edicts = edicts;
		l.edictSize = edictSize;
		l.numEdicts = numEdicts;
		l.maxEdicts = maxEdicts;
		// Counted so that a test can tell how often the game announced its entities; only the
		// latest values are kept.
		l.calls++;
	}
};

size_t FakeGameImports::OpenFiles() const {
	return FakeSlots::OpenFiles().size();
}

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
	table_.FS_FOpenFile = FakeSlots::FS_FOpenFile;
	table_.FS_Read = FakeSlots::FS_Read;
	table_.FS_Write = FakeSlots::FS_Write;
	table_.FS_FCloseFile = FakeSlots::FS_FCloseFile;
	table_.asGetAngelExport = FakeSlots::AngelExport;
	table_.Cmd_ExecuteText = FakeSlots::Cmd_ExecuteText;
	table_.Cmd_Args = FakeSlots::Cmd_Args;
	table_.Cmd_AddCommand = FakeSlots::Cmd_AddCommand;
	table_.Cmd_RemoveCommand = FakeSlots::Cmd_RemoveCommand;
	table_.ML_Update = FakeSlots::ML_Update;
	table_.ML_GetMapByNum = FakeSlots::ML_GetMapByNum;
	table_.ML_FilenameExists = FakeSlots::ML_FilenameExists;
	table_.GetClientState = FakeSlots::GetClientState;
	table_.ExecuteClientThinks = FakeSlots::ExecuteClientThinks;
	table_.DropClient = FakeSlots::DropClient;
	table_.FakeClientConnect = FakeSlots::FakeClientConnect;
	table_.LocateEntities = FakeSlots::LocateEntities;
	table_.Cbuf_Execute = FakeSlots::Cbuf_Execute;
	table_.GetStatQueryAPI = FakeSlots::GetStatQueryAPI;
	table_.MM_SendQuery = FakeSlots::MM_SendQuery;
	table_.MM_GameState = FakeSlots::MM_GameState;
	table_.GameCmd = FakeSlots::GameCmd;
	table_.PureModel = FakeSlots::PureModel;
	table_.ModelIndex = FakeSlots::ModelIndex;
	table_.SoundIndex = FakeSlots::SoundIndex;
	table_.ImageIndex = FakeSlots::ImageIndex;
	table_.SkinIndex = FakeSlots::SkinIndex;
	table_.CM_NumInlineModels = FakeSlots::NumInlineModels;
	table_.CM_InlineModel = FakeSlots::InlineModel;
	table_.CM_TransformedPointContents = FakeSlots::TransformedPointContents;
	table_.CM_TransformedBoxTrace = FakeSlots::TransformedBoxTrace;
	table_.CM_InlineModelBounds = FakeSlots::InlineModelBounds;
	table_.CM_ModelForBBox = FakeSlots::ModelForBBox;
	table_.CM_OctagonModelForBBox = FakeSlots::OctagonModelForBBox;
	table_.CM_SetAreaPortalState = FakeSlots::SetAreaPortalState;
	table_.CM_AreasConnected = FakeSlots::AreasConnected;
	table_.CM_BoxLeafnums = FakeSlots::BoxLeafnums;
	table_.CM_LeafCluster = FakeSlots::LeafCluster;
	table_.CM_LeafArea = FakeSlots::LeafArea;
	configstrings[2] = "8";   // the server's maxclients
	// Fakes nest: each remembers the one it covers and the destructor puts that one back, so they
	// have to be destroyed in the reverse order of their making.
	previous_ = current_;
	current_ = this;
}

FakeGameImports::~FakeGameImports() {
	// Blocks the game never freed are released here; pointers from MemAlloc must not be used after
	// the fake is gone.
	for( auto &block : blocks_ )
		free( block.first );
	if( current_ == this )
		current_ = previous_;
}

cvar_t *FakeGameImports::Cvar( const std::string &name ) {
	auto it = cvars_.find( name );
	return it == cvars_.end() ? nullptr : &it->second->var;
}

std::vector<std::string> FakeGameImports::CvarsWith( cvar_flag_t flags ) const {
	std::vector<std::string> names;
	for( const auto &entry : cvars_ ) {
		// One shared bit is enough: asking for two flags also lists cvars that have just one of
		// them.
		if( entry.second->var.flags & flags )
			names.push_back( entry.first );
	}
	return names;
}

// The test's own way in: it ignores the protecting flags that Cvar_Set obeys, adds flags without
// removing any, and leaves a latched value pending.
void FakeGameImports::SetCvar( const std::string &name, const std::string &value, cvar_flag_t flags ) {
	FakeCvar *cvar = FakeSlots::Find( name.c_str() );
	if( !cvar )
		cvar = FakeSlots::Create( name.c_str(), value.c_str(), flags );
	cvar->Assign( value );
	cvar->var.flags |= flags;
}

bool FakeGameImports::RunConsoleCommand( const std::vector<std::string> &words ) {
	if( words.empty() )
		return false;
	auto it = consoleCommands.find( words[0] );
	if( it == consoleCommands.end() || !it->second )
		return false;
	// The words stay in args after the command has run, with the command's own name as argument 0,
	// so Cmd_Args starts from the second word.
	args = words;
	it->second();
	return true;
}

// Sets only the pending value; the current text and numbers stay until something assigns them. A
// cvar made here starts with an empty current value.
void FakeGameImports::LatchCvar( const std::string &name, const std::string &value ) {
	FakeCvar *cvar = FakeSlots::Find( name.c_str() );
	if( !cvar )
		cvar = FakeSlots::Create( name.c_str(), "", 0 );
	cvar->latched = value;
	cvar->hasLatched = true;
	cvar->Point();
}

// The test's counterpart to Index: it finds a registered name but never adds one, and answers 0
// for an unknown name. An empty name would match the first free slot.
int FakeGameImports::IndexOf( int base, const std::string &name ) const {
	if( base == CS_MODELS && !name.empty() && name[0] == '*' )
		return atoi( name.c_str() + 1 );
	for( int i = 1; i < 256; i++ ) {
		if( configstrings[base + i] == name )
			return i;
	}
	return 0;
}

// A total of 0 means that each block handed out was given back, apart from requests for 0 bytes,
// which add nothing.
size_t FakeGameImports::LiveBytes() const {
	size_t total = 0;
	for( auto &block : blocks_ )
		total += block.second;
	return total;
}

}  // namespace testsupport
