// The fake engine side of the client game table (see the header).
#include "support/fake_cgame_imports.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "qcommon/collision/collision.h"

namespace testsupport {

// The living instance, or null. The import table holds plain function pointers with no context
// argument, so its functions find their data through this pointer.
static FakeCgameImports *current;

FakeCgameImports &FakeCgameImports::Current() {
	// A table call made before a fake exists or after it is gone fails with a message instead of
	// reading through null.
	if( !current )
		throw std::logic_error( "no FakeCgameImports" );
	return *current;
}

void *FakeCgameImports::Handle( const std::string &kind, const std::string &name ) {
	// The kind is part of the key, so a model and a sound of the same name get different handles,
	// while names_ keeps the bare name for both.
	const std::string key = kind + ":" + name;
	auto found = handles_.find( key );
	if( found != handles_.end() )
		return found->second;
	// One byte is allocated only to get a distinct address. The register functions cast it to
	// model_t, sfx_s and others, so the code under test may pass it around but must not read
	// through it.
	char *handle = new char[1];
	handles_[key] = handle;
	names_[handle] = name;
	return handle;
}

std::string FakeCgameImports::NameOf( const void *handle ) const {
	auto found = names_.find( handle );
	return found == names_.end() ? "" : found->second;
}

std::string FakeCgameImports::ModelName( const model_t *model ) const {
	return NameOf( model );
}

std::string FakeCgameImports::SoundName( const sfx_s *sfx ) const {
	return NameOf( sfx );
}

std::string FakeCgameImports::Printed() const {
	std::string all;
	for( const std::string &line : printed )
		all += line;
	return all;
}

int FakeCgameImports::SoundsNamed( const std::string &name ) const {
	int count = 0;
	for( const FakeCgameSound &s : sounds )
		count += s.name == name;
	return count;
}

// Clears the records only. Configstrings, files, tags, cvars, commands and handles stay, and so
// does lastView, which holds the last rendered view until another scene replaces it.
void FakeCgameImports::ClearRecords() {
	entities.clear();
	sounds.clear();
	texts.clear();
	printed.clear();
	executed.clear();
	lights = polys = pics = scenes = 0;
	polyList.clear();
}

// The table's functions: each reaches the current fake.
struct FakeCgameCalls {
	static FakeCgameImports &F() { return FakeCgameImports::Current(); }

	// The exception unwinds out of the layer to the test, so the code after the failing call does
	// not run.
	static void Error( const char *msg ) { throw std::runtime_error( msg ); }
	static void Print( const char *msg ) { F().printed.push_back( msg ); }

	// The first call for a name sets the value; later calls return the same cvar and ignore their
	// default. The flags are not kept.
	static cvar_t *CvarGet( const char *name, const char *value, cvar_flag_t flags ) {
		// A reference to the map's slot: a new name starts as null there, and the assignment below
		// stores the cvar in the map.
		cvar_t *&cvar = F().cvars_[name];
		if( !cvar ) {
			cvar = new cvar_t{};
			cvar->name = strdup( name );
			cvar->string = strdup( value ? value : "" );
			cvar->value = (float)atof( cvar->string );
			cvar->integer = atoi( cvar->string );
		}
		return cvar;
	}
	// Changes the cvar in place, so pointers that the layer got from CvarGet see the new value.
	// The value must not be null here, while CvarGet takes null as an empty string.
	static cvar_t *CvarSet( const char *name, const char *value ) {
		cvar_t *cvar = CvarGet( name, value, 0 );
		// The string is always a strdup copy, which is why it can be freed here and in the
		// destructor.
		free( cvar->string );
		cvar->string = strdup( value );
		cvar->value = (float)atof( value );
		cvar->integer = atoi( value );
		return cvar;
	}
	// Looking up an unknown name does not create it: the result is an empty string, and CvarValue
	// turns that into 0.
	static const char *CvarString( const char *name ) {
		auto found = F().cvars_.find( name );
		return found == F().cvars_.end() ? "" : found->second->string;
	}
	static float CvarValue( const char *name ) { return (float)atof( CvarString( name ) ); }

	static void TokenizeString( const char *text ) {
		args.clear();
		const char *p = text;
		for( ;; ) {
			const char *token = COM_ParseExt2( &p, false, true );
			if( !token[0] && !p )
				break;
			// An empty token ends the loop only when no text is left; with text still to come it
			// is kept as an empty argument.
			if( !token[0] && ( !p || !*p ) )
				break;
			args.push_back( token );
		}
	}
	static int Argc( void ) { return (int)args.size(); }
	// An index out of range gives an empty string, not null. The pointer is good until the next
	// TokenizeString, which clears the list.
	static const char *Argv( int i ) { return i >= 0 && i < (int)args.size() ? args[i].c_str() : ""; }
	static void AddCommand( const char *name, xcommand_t function ) { F().commands[name] = function; }
	static void RemoveCommand( const char *name ) { F().commands.erase( name ); }
	static void ExecuteText( int, const char *text ) { F().executed.push_back( text ? text : "" ); }

	// Returns the length of the file, or -1 with handle 0 when the test has put no such path in
	// files.
	static int FOpen( const char *name, int *file, int mode ) {
		auto found = F().files.find( name );
		if( found == F().files.end() ) {
			*file = 0;
			return -1;
		}
		// There is one read position and one copy of the contents, so a second open replaces the
		// first. Each successful open gives handle 1, and the reads ignore the handle.
		openFile = found->second;
		readPos = 0;
		*file = 1;
		return (int)openFile.size();
	}
	static int FRead( void *buffer, size_t len, int file ) {
		// Reads stop at the end: with 10 bytes in the file, reads of 8 return 8, then 2, then 0.
		const size_t n = std::min( len, openFile.size() - readPos );
		memcpy( buffer, openFile.data() + readPos, n );
		readPos += n;
		return (int)n;
	}
	static void FClose( int ) {}

	static void GetConfigString( int i, char *str, int size ) {
		// On a bad index or buffer the caller's string is left untouched.
		if( i < 0 || i >= MAX_CONFIGSTRINGS || !str || size <= 0 )
			return;
		Q_strncpyz( str, F().configstrings[i].c_str(), (size_t)size );
	}
	static unsigned int Milliseconds( void ) { return 0; }

	static void GetUserCmd( int frame, usercmd_t *cmd ) {
		// The mask wraps the frame number into the ring, so frame CG_CMD_BACKUP reads slot 0
		// again; this needs a ring size that is a power of two. A negative frame also reads slot
		// 0.
		if( cmd )
			*cmd = F().cmds[frame < 0 ? 0 : frame & ( CG_CMD_BACKUP - 1 )];
	}
	static int CurrentUserCmdNum( void ) { return F().currentCmd; }
	static void RefreshMouseAngles( void ) {}

	static void ClearScene( void ) {}
	static void AddEntity( const entity_t *ent ) { F().entities.push_back( *ent ); }
	static void AddLight( const vec3_t, float, float, float, float, const shader_s * ) { F().lights++; }
	static void AddPoly( const poly_t *poly ) {
		F().polys++;
		FakeCgamePoly p = {};
		// The full vertex count is stored although at most four corners are copied: a polygon of 6
		// has numverts 6 and four valid entries in verts, so a reader must stop at 4.
		p.numverts = poly->numverts;
		for( int i = 0; i < poly->numverts && i < 4; i++ )
			VectorCopy( poly->verts[i], p.verts[i] );
		p.shader = poly->shader;
		if( poly->numverts > 0 && poly->colors )
			memcpy( p.color, poly->colors[0], 4 );
		F().polyList.push_back( p );
	}
	static void AddLightStyle( int, float, float, float ) {}
	static void RenderScene( const refdef_t *fd ) {
		F().scenes++;
		F().lastView = *fd;
	}
	static void RegisterWorldModel( const char * ) {}
	static model_t *RegisterModel( const char *name ) { return (model_t *)F().Handle( "model", name ); }
	static shader_t *RegisterPic( const char *name ) { return (shader_t *)F().Handle( "pic", name ); }
	static skinfile_t *RegisterSkinFile( const char *name ) { return (skinfile_t *)F().Handle( "skin", name ); }
	// A test places a tag through the tags map. A tag not listed there is still reported as found,
	// with a zero origin and an identity axis. The frames and the blend fraction play no part.
	static bool LerpTag( orientation_t *o, const model_t *model, int, int, float, const char *name ) {
		auto found = F().tags.find( F().ModelName( model ) + ":" + name );
		if( found != F().tags.end() ) {
			*o = found->second;
			return true;
		}
		memset( o, 0, sizeof( *o ) );
		Matrix_Identity( (vec_t *)o->axis );
		return true;
	}
	static void DrawStretchPic( int, int, int, int, float, float, float, float, const float *, const shader_s * ) {
		F().pics++;
	}

	static int NumInlineModels( void ) { return F().cms ? CM_NumInlineModels( F().cms ) : 0; }
	static cmodel_t *InlineModel( int num ) { return F().cms ? CM_InlineModel( F().cms, num ) : nullptr; }
	static cmodel_t *ModelForBBox( const vec3_t mins, const vec3_t maxs ) {
		return F().cms ? CM_ModelForBBox( F().cms, mins, maxs ) : nullptr;
	}
	static void BoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins, const vec3_t maxs,
		cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
		// With a map the engine's own collision code answers. Without one the trace runs its full
		// length: fraction 1, the end point as asked, and the other fields zero.
		if( F().cms ) {
			CM_TransformedBoxTrace( F().cms, tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
			return;
		}
		memset( tr, 0, sizeof( *tr ) );
		tr->fraction = 1.0f;
		VectorCopy( end, tr->endpos );
	}
	static int PointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin, const vec3_t angles ) {
		return F().cms ? CM_TransformedPointContents( F().cms, p, cmodel, origin, angles ) : 0;
	}
	static void RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
		if( F().cms )
			CM_RoundUpToHullSize( F().cms, mins, maxs, cmodel );
	}

	static sfx_s *RegisterSound( const char *name ) { return (sfx_s *)F().Handle( "sound", name ); }
	// The handle is turned back into its name at once, so tests compare names. Sounds without a
	// position pass a null origin and keep 0, 0, 0; fixed and global ones carry entity number -1.
	static void Record( sfx_s *sfx, FakeCgameSound::Kind kind, int entNum, const vec3_t origin, float volume ) {
		FakeCgameSound s{ F().SoundName( sfx ), kind, entNum, { 0, 0, 0 }, volume };
		if( origin )
			VectorCopy( origin, s.origin );
		F().sounds.push_back( s );
	}
	static void StartFixed( sfx_s *sfx, const vec3_t origin, int, float vol, float ) {
		Record( sfx, FakeCgameSound::Fixed, -1, origin, vol );
	}
	static void StartRelative( sfx_s *sfx, int entnum, int, float vol, float ) {
		Record( sfx, FakeCgameSound::Relative, entnum, nullptr, vol );
	}
	static void StartGlobal( sfx_s *sfx, int, float vol ) { Record( sfx, FakeCgameSound::Global, -1, nullptr, vol ); }
	static void AddLoop( sfx_s *sfx, int entnum, float vol, float ) {
		Record( sfx, FakeCgameSound::Loop, entnum, nullptr, vol );
	}
	static void SoundUpdate( const vec3_t, const vec3_t, const vec3_t, const vec3_t, const vec3_t, const char * ) {}

	static mufont_t *RegisterFont( const char *name ) { return (mufont_t *)F().Handle( "font", name ); }
	static void DrawString( int x, int y, int, const char *str, mufont_t *, const float *color ) {
		// The entry starts with a zero colour, which stays when the caller passes none.
		F().texts.push_back( { str, x, y, { 0, 0, 0, 0 } } );
		if( color )
			memcpy( F().texts.back().color, color, sizeof( F().texts.back().color ) );
	}
	static void DrawClampString( int x, int y, const char *str, int, int, int, int, mufont_t *, const float * ) {
		F().texts.push_back( { str, x, y, { 0, 0, 0, 0 } } );
	}
	static size_t StrHeight( mufont_t * ) { return 12; }

	// The memory comes zeroed and is not tracked here, so whatever the layer does not hand to
	// MemFree outlives the fake.
	static void *MemAlloc( size_t size, const char *, int ) { return calloc( 1, size ); }
	static void MemFree( void *data, const char *, int ) { free( data ); }

	// These are shared by the whole program and not reset with a new fake: the arguments last
	// until the next TokenizeString, the file contents until the next successful FOpen.
	static std::vector<std::string> args;
	static std::string openFile;
	static size_t readPos;
};
std::vector<std::string> FakeCgameCalls::args;
std::string FakeCgameCalls::openFile;
size_t FakeCgameCalls::readPos;

FakeCgameImports::FakeCgameImports() {
	// Throwing before the assignment leaves the first fake in charge. The destructor does not run
	// for an object whose constructor threw, so it cannot reset the pointer either.
	if( current )
		throw std::logic_error( "one FakeCgameImports at a time" );
	current = this;
	cgame_imports_t import;
	// An import that is not assigned below stays null, so a layer function that starts to use
	// another one needs a fake added here.
	memset( &import, 0, sizeof( import ) );
	using C = FakeCgameCalls;
	import.Error = C::Error;
	import.Print = C::Print;
	import.PrintToLog = C::Print;
	import.Cvar_Get = C::CvarGet;
	import.Cvar_Set = C::CvarSet;
	import.Cvar_String = C::CvarString;
	import.Cvar_Value = C::CvarValue;
	import.Cmd_TokenizeString = C::TokenizeString;
	import.Cmd_Argc = C::Argc;
	import.Cmd_Argv = C::Argv;
	import.Cmd_AddCommand = C::AddCommand;
	import.Cmd_RemoveCommand = C::RemoveCommand;
	import.Cbuf_ExecuteText = C::ExecuteText;
	import.FS_FOpenFile = C::FOpen;
	import.FS_Read = C::FRead;
	import.FS_FCloseFile = C::FClose;
	import.GetConfigString = C::GetConfigString;
	import.Milliseconds = C::Milliseconds;
	import.NET_GetUserCmd = C::GetUserCmd;
	import.NET_GetCurrentUserCmdNum = C::CurrentUserCmdNum;
	import.RefreshMouseAngles = C::RefreshMouseAngles;
	import.R_ClearScene = C::ClearScene;
	import.R_AddEntityToScene = C::AddEntity;
	import.R_AddLightToScene = C::AddLight;
	import.R_AddPolyToScene = C::AddPoly;
	import.R_AddLightStyleToScene = C::AddLightStyle;
	import.R_RenderScene = C::RenderScene;
	import.R_RegisterWorldModel = C::RegisterWorldModel;
	import.R_RegisterModel = C::RegisterModel;
	import.R_RegisterPic = C::RegisterPic;
	import.R_RegisterSkinFile = C::RegisterSkinFile;
	import.R_LerpTag = C::LerpTag;
	import.R_DrawStretchPic = C::DrawStretchPic;
	import.CM_NumInlineModels = C::NumInlineModels;
	import.CM_InlineModel = C::InlineModel;
	import.CM_ModelForBBox = C::ModelForBBox;
	import.CM_TransformedBoxTrace = C::BoxTrace;
	import.CM_TransformedPointContents = C::PointContents;
	import.CM_RoundUpToHullSize = C::RoundUpToHullSize;
	import.S_RegisterSound = C::RegisterSound;
	import.S_StartFixedSound = C::StartFixed;
	import.S_StartRelativeSound = C::StartRelative;
	import.S_StartGlobalSound = C::StartGlobal;
	import.S_AddLoopSound = C::AddLoop;
	import.S_Update = C::SoundUpdate;
	import.SCR_RegisterFont = C::RegisterFont;
	import.SCR_DrawString = C::DrawString;
	import.SCR_DrawClampString = C::DrawClampString;
	import.SCR_strHeight = C::StrHeight;
	import.MemAlloc = C::MemAlloc;
	import.MemFree = C::MemFree;
	// The layer receives the table only after it is filled, and `current` is already set should an
	// import be called.
	GetCGameAPI( &import );
	// Starting values; a test can overwrite them before it calls FakeCgameInit.
	configstrings[CS_MAXCLIENTS] = "8";
	configstrings[CS_WORLDMODEL] = "maps/test.bsp";
}

// handles_ owns the one-byte blocks, while names_ only uses their addresses as keys. Handles and
// cvars that the layer still holds are dangling after this.
FakeCgameImports::~FakeCgameImports() {
	for( auto &entry : handles_ )
		delete[] entry.second;
	for( auto &entry : cvars_ ) {
		free( entry.second->name );
		free( entry.second->string );
		delete entry.second;
	}
	// Lets the next test make its own fake.
	current = nullptr;
}

void FakeCgameInit( FakeCgameImports &fake ) {
	// The exports come from another GetCGameAPI call, which is handed the layer's own cgi so that
	// the imports stay those of the fake. The fake must be alive, as Init calls into them.
	cgame_exports_t *cge = GetCGameAPI( &cgi );
	cge->Init( "test", 0, 800, 600, false, "", false, 50, 15, 0 );
}

FakeSnapshot::FakeSnapshot( unsigned int number, unsigned int serverTime ) {
	memset( &snap, 0, sizeof( snap ) );
	// All bits are set, so each area counts as visible.
	memset( areabits, 0xFF, sizeof( areabits ) );
	snap.valid = true;
	snap.serverFrame = number;
	snap.serverTime = serverTime;
	// Points into this same object, so a copied FakeSnapshot would still refer to the areabits of
	// the one it was copied from.
	snap.areabits = areabits;
	snap.areabytes = sizeof( areabits );
	// Entity numbers are one above player slots: slot 0 is entity 1.
	snap.playerState.POVnum = 1;
	snap.playerState.playerNum = 0;
	snap.playerState.viewheight = 30;
	snap.playerState.fov = 90;
}

entity_state_t &FakeSnapshot::Add( int number, int type ) {
	// The reference stays good after later calls, since the entities sit in a fixed place in the
	// snapshot and each call takes the next slot.
	entity_state_t &state = snap.parsedEntities[snap.numEntities++];
	memset( &state, 0, sizeof( state ) );
	state.number = number;
	state.type = type;
	return state;
}

void FakeSnapshot::AddGameCommand( const char *text ) {
	snap_gamecommand_t &gc = snap.gamecommands[snap.numgamecommands++];
	memset( &gc, 0, sizeof( gc ) );
	gc.all = true;
	// Texts are packed one after another with their terminating zeros: "abc" at offset 0 takes 4
	// bytes, so the next command starts at offset 4.
	gc.commandOffset = (int)snap.gamecommandsDataHead;
	const size_t len = strlen( text ) + 1;
	memcpy( snap.gamecommandsData + snap.gamecommandsDataHead, text, len );
	snap.gamecommandsDataHead += len;
}

}  // namespace testsupport
