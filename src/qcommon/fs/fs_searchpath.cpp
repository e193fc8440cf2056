// Base folders, game folders and the ordered search list with its packs: start and stop of the
// file system, game-folder switches, rescans, and the look-up of a relative name.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "qcommon/cvar.h"
#include "qcommon/cmd.h"
#include "qcommon/com_utils.h"
#include "client/client.h"
#include "unix/sys_fs.h"

#include <algorithm>
#include <string>
#include <vector>

mempool_t *fs_mempool;
searchpath_t *fs_basepaths;
searchpath_t *fs_searchpaths;
searchpath_t *fs_base_searchpaths;

const char *const pak_extensions[] = { "pk3", "pak", "pk2" };
const int num_pak_extensions = 3;
// The download folder is no game folder: its game folders hold what was downloaded.
const char *const forbidden_gamedirs[] = { "docs", "libs", "browser", APPLICATION ".app", FS_DOWNLOAD_DIRECTORY };
const int num_forbidden_gamedirs = 5;

static int fs_notifications;
static bool fs_initialized;
static char *tempname;
static size_t tempname_size;

static cvar_t *fs_cdpath, *fs_basepath, *fs_usehomedir, *fs_basegame, *fs_game;

// Grow-only scratch buffer for full paths; after a folder look-up it holds the path tried last.
char *FS_TempName( size_t size ) {
	if( size > tempname_size ) {
		if( tempname )
			Mem_Free( tempname );
		tempname = (char *)Mem_Alloc( fs_mempool, size );
		tempname_size = size;
	}
	return tempname;
}

const char *FS_LastTriedPath( void ) {
	return tempname ? tempname : "";
}

bool FS_Initialized( void ) {
	return fs_initialized;
}

static const char *FS_FileNameOf( const char *path ) {
	const char *slash = strrchr( path, '/' );
	return slash ? slash + 1 : path;
}

bool FS_IsForbiddenGameDir( const char *dir ) {
	for( int i = 0; i < num_forbidden_gamedirs; i++ )
		if( !strcasecmp( dir, forbidden_gamedirs[i] ) )
			return true;
	return false;
}

static searchpath_t *FS_NewSearchPath( const char *path, pack_t *pack, bool downloaded ) {
	searchpath_t *search = (searchpath_t *)Mem_Alloc( fs_mempool, sizeof( searchpath_t ) );
	const size_t len = strlen( path ) + 1;
	search->path = (char *)Mem_Alloc( fs_mempool, len );
	memcpy( search->path, path, len );
	search->pack = pack;
	search->downloaded = downloaded;
	return search;
}

static void FS_FreeSearchPath( searchpath_t *search ) {
	FS_FreePakFile( search->pack );
	Mem_Free( search->path );
	Mem_Free( search );
}

static searchpath_t *FS_NewBasePath( const char *path, bool downloaded ) {
	searchpath_t *search = FS_NewSearchPath( path, nullptr, downloaded );
	COM_SanitizeFilePath( search->path );
	// A trailing slash would make "/x/" and "/x" different write folders.
	for( size_t len = strlen( search->path ); len > 1 && search->path[len - 1] == '/'; len-- )
		search->path[len - 1] = '\0';
	return search;
}

bool FS_AddBasePath( const char *path ) {
	searchpath_t *search = FS_NewBasePath( path, false );
	search->next = fs_basepaths;
	fs_basepaths = search;
	return true;
}

// The download folder stands right behind the write folder, so that its packs load after the
// installation's and a same-named one is left out; look-ups visit it last.
static void FS_AddDownloadBasePath( void ) {
	const std::string path = std::string( FS_WriteDirectory() ) + "/" + FS_DOWNLOAD_DIRECTORY;
	searchpath_t *search = FS_NewBasePath( path.c_str(), true );
	search->next = fs_basepaths->next;
	fs_basepaths->next = search;
}

// ---- pack discovery and placement ----

// Pure packs of another release: their names begin with "data" or "modules" and their stem
// ends with "pure", and only this release's ones carry "10" somewhere before that mark.
static bool FS_IsPurePakOfOtherRelease( const char *path ) {
	const char *name = FS_FileNameOf( path );
	if( strncasecmp( name, "data", 4 ) && strncasecmp( name, "modules", 7 ) )
		return false;
	std::string stem( name );
	const size_t dot = stem.rfind( '.' );
	if( dot != std::string::npos )
		stem.resize( dot );
	if( stem.size() < 4 || strcasecmp( stem.c_str() + stem.size() - 4, "pure" ) )
		return false;
	return stem.substr( 0, stem.size() - 4 ).find( "10" ) == std::string::npos;
}

static std::vector<std::string> FS_GamePathPaks( const char *basepath, const char *gamedir ) {
	std::vector<std::string> paks;
	for( int i = 0; i < num_pak_extensions; i++ ) {
		int numfiles = 0;
		const std::string pattern = std::string( basepath ) + "/" + gamedir + "/*." + pak_extensions[i];
		char **list = FS_ListFiles( pattern.c_str(), &numfiles,
			0, FS_ATTR_DIRECTORY | 2 | 16 );
		if( !list )
			continue;
		for( int j = 0; j < numfiles; j++ ) {
			paks.push_back( list[j] );
			Mem_Free( list[j] );
		}
		Mem_Free( list );
	}
	std::sort( paks.begin(), paks.end(), []( const std::string &a, const std::string &b ) {
		return strcasecmp( a.c_str(), b.c_str() ) < 0;
	} );
	paks.erase( std::remove_if( paks.begin(), paks.end(), []( const std::string &p ) {
		return FS_IsPurePakOfOtherRelease( p.c_str() );
	} ), paks.end() );
	return paks;
}

// 1 when a pack of that file name is loaded from that path, -1 when one of that name is
// loaded from elsewhere, 0 when none is.
static int FS_PackNameLoaded( const char *packPath ) {
	const char *name = FS_FileNameOf( packPath );
	for( searchpath_t *s = fs_searchpaths; s; s = s->next ) {
		if( s->pack && !strcasecmp( FS_FileNameOf( s->pack->filename ), name ) )
			return strcasecmp( s->pack->filename, packPath ) ? -1 : 1;
	}
	return 0;
}

// Within its folder's group, packs stand in descending order of file name.
static void FS_PlacePackSearchPath( searchpath_t *entry ) {
	const char *name = FS_FileNameOf( entry->pack->filename );
	searchpath_t **afterGroup = nullptr;
	searchpath_t **link = &fs_searchpaths;
	for( ; *link; link = &( *link )->next ) {
		searchpath_t *s = *link;
		if( strcasecmp( s->path, entry->path ) )
			continue;
		if( s->pack && strcasecmp( FS_FileNameOf( s->pack->filename ), name ) < 0 ) {
			entry->next = s;
			*link = entry;
			return;
		}
		afterGroup = &s->next;
	}
	if( !afterGroup )
		afterGroup = link;
	entry->next = *afterGroup;
	*afterGroup = entry;
}

static int FS_TouchGamePath( searchpath_t *basepath, const char *gamedir, bool add ) {
	if( add ) {
		const std::string path = std::string( basepath->path ) + "/" + gamedir;
		searchpath_t *search = FS_NewSearchPath( path.c_str(), nullptr, basepath->downloaded );
		search->next = fs_searchpaths;
		fs_searchpaths = search;
	}

	int count = 0;
	for( const std::string &pakPath : FS_GamePathPaks( basepath->path, gamedir ) ) {
		if( FS_PackNameLoaded( pakPath.c_str() ) )
			continue;
		pack_t *pack = FS_LoadPackFile( pakPath.c_str(), false );
		if( !pack )
			continue;
		const std::string folder = pakPath.substr( 0, pakPath.rfind( '/' ) );
		searchpath_t *entry = FS_NewSearchPath( folder.c_str(), pack, basepath->downloaded );
		FS_PlacePackSearchPath( entry );
		count++;
	}
	return count;
}

// Base folders from the back of the list to its front, so the write folder's group ends first.
static int FS_TouchGameDirectory( const char *gamedir, bool add ) {
	std::vector<searchpath_t *> bases;
	for( searchpath_t *b = fs_basepaths; b; b = b->next )
		bases.push_back( b );
	int count = 0;
	for( auto it = bases.rbegin(); it != bases.rend(); ++it )
		count += FS_TouchGamePath( *it, gamedir, add );
	return count;
}

int FS_AddGameDirectory( const char *dir ) {
	return FS_TouchGameDirectory( dir, true );
}

int FS_UpdateGameDirectory( const char *dir ) {
	return FS_TouchGameDirectory( dir, false );
}

int FS_Rescan( void ) {
	if( !fs_initialized )
		return 0;
	int count = FS_UpdateGameDirectory( fs_basegame->string );
	if( strcmp( fs_game->string, fs_basegame->string ) )
		count += FS_UpdateGameDirectory( fs_game->string );
	if( count > 0 )
		FS_AddNotifications( FS_NOTIFY_NEWPAKS );
	return count;
}

int FS_GetNotifications( void ) {
	return fs_notifications;
}

int FS_RemoveNotifications( int bits ) {
	fs_notifications &= ~bits;
	return fs_notifications;
}

void FS_AddNotifications( int bits ) {
	fs_notifications |= bits;
}

// ---- folders ----

const char *FS_WriteDirectory( void ) {
	return fs_basepaths ? fs_basepaths->path : ".";
}

const char *FS_GameDirectory( void ) {
	return fs_game && fs_game->string[0] ? fs_game->string : DEFAULT_BASEGAME;
}

const char *FS_BaseGameDirectory( void ) {
	return fs_basegame && fs_basegame->string[0] ? fs_basegame->string : DEFAULT_BASEGAME;
}

static void FS_RemoveGameSearchPaths( void ) {
	while( fs_searchpaths && fs_searchpaths != fs_base_searchpaths ) {
		searchpath_t *next = fs_searchpaths->next;
		FS_FreeSearchPath( fs_searchpaths );
		fs_searchpaths = next;
	}
	FS_FreeSearchFiles();
}

// A game folder's configuration script, queued. When a server or a demo chose the folder, a
// script from a pack under the write folder is left out: such a pack may have been downloaded.
static void FS_QueueGameScript( const char *name, bool chosenByServer ) {
	if( chosenByServer ) {
		const searchpath_t *search = FS_SearchPathForFile( name );
		if( search && search->pack && FS_IsInsideWriteDirectory( search->pack->filename ) ) {
			Com_Printf( "Not executing %s from the downloaded pack %s\n", name, FS_PakNameForPath( search->pack ) );
			return;
		}
	}
	Cbuf_AddText( va( "exec %s\n", name ) );
}

bool FS_SetGameDirectory( const char *dir, bool force ) {
	char name[MAX_QPATH];
	if( !fs_mempool || !dir ) {
		Com_Printf( "Can't change game directory: the file system is not running\n" );
		return false;
	}
	if( !force && Com_ClientState() >= CLSTATE_CONNECTED && !Com_DemoPlaying() ) {
		Com_Printf( "Can't change game directory while connected\n" );
		return false;
	}
	Com_Printf( "Changing game directory to: %s\n", dir );
	if( !COM_ValidateRelativeFilename( dir ) || strlen( dir ) >= sizeof( name ) ) {
		Com_Printf( "Invalid name.\n" );
		return false;
	}
	if( strchr( dir, '/' ) ) {
		Com_Printf( "Game directory must be a single filename, not a path\n" );
		return false;
	}
	if( FS_IsForbiddenGameDir( dir ) ) {
		Com_Printf( "Forbidden game directory\n" );
		return false;
	}
	// The name may be the variable's own pending value, which the force below releases.
	Q_strncpyz( name, dir, sizeof( name ) );

	FS_RemoveGameSearchPaths();
	if( strcmp( name, fs_basegame->string ) ) {
		Cvar_ForceSet( "fs_game", name );
		FS_AddGameDirectory( name );
	} else {
		Cvar_ForceSet( "fs_game", fs_basegame->string );
	}

	if( fs_initialized ) {
		if( Cvar_Integer( "dedicated" ) ) {
			Cbuf_AddText( "exec dedicated_autoexec.cfg\n" );
		} else {
			FS_QueueGameScript( "config.cfg", force );
			FS_QueueGameScript( "autoexec.cfg", force );
			Cbuf_AddText( "s_restart 1\nin_restart\n" );
		}
	}
	// A switch forced by a server or a demo happens while its message is parsed: the scripts
	// run after it, never in the middle.
	if( !force )
		Cbuf_Execute();
	return true;
}

// ---- look-up ----

bool FS_SearchDirectoryForFile( searchpath_t *search, const char *filename, FILE **out ) {
	assert( !search->pack );
	const size_t size = strlen( search->path ) + 1 + strlen( filename ) + 1;
	char *path = FS_TempName( size );
	snprintf( path, size, "%s/%s", search->path, filename );
	FILE *f = FS_OpenRegularFile( path );
	if( !f )
		return false;
	if( out )
		*out = f;
	else
		fclose( f );
	return true;
}

// Which of the look-up passes an entry belongs to: what the connected server's pure list names,
// then the player's own files, then what was downloaded, which so serves only names the
// player's own files lack.
enum class fs_lookuppass_t { PURE, OWN, DOWNLOADED };

static fs_lookuppass_t FS_LookupPass( const searchpath_t *search ) {
	if( search->pack && search->pack->pure )
		return fs_lookuppass_t::PURE;
	return search->downloaded ? fs_lookuppass_t::DOWNLOADED : fs_lookuppass_t::OWN;
}

searchpath_t *FS_VisitSearchPaths( fs_pathvisitor_t visit, void *ctx ) {
	for( const fs_lookuppass_t pass : { fs_lookuppass_t::PURE, fs_lookuppass_t::OWN, fs_lookuppass_t::DOWNLOADED } ) {
		for( searchpath_t *s = fs_searchpaths; s; s = s->next )
			if( FS_LookupPass( s ) == pass && visit( s, ctx ) )
				return s;
	}
	return nullptr;
}

struct fileLookup_t {
	const char *name;
	unsigned hash;
	bool noDownloads;
};

static bool FS_PathHoldsFile( searchpath_t *search, void *ctx ) {
	const fileLookup_t *lookup = (const fileLookup_t *)ctx;
	if( search->downloaded && lookup->noDownloads )
		return false;
	if( search->pack )
		return FS_SearchPakForFile( search->pack, lookup->name, (int)lookup->hash, nullptr );
	return FS_SearchDirectoryForFile( search, lookup->name, nullptr );
}

searchpath_t *FS_SearchPathForFileMode( const char *filename, int mode ) {
	if( !filename || !COM_ValidateRelativeFilename( filename ) )
		return nullptr;
	const bool noDownloads = ( mode & FS_NODOWNLOADS ) || FS_NeverDownloaded( filename );
	fileLookup_t lookup = { filename, FS_PackHashValue( filename ), noDownloads };
	return FS_VisitSearchPaths( FS_PathHoldsFile, &lookup );
}

searchpath_t *FS_SearchPathForFile( const char *filename ) {
	return FS_SearchPathForFileMode( filename, FS_READ );
}

searchpath_t *FS_SearchPathForBaseFileMode( const char *filename, int mode ) {
	if( !filename || !COM_ValidateRelativeFilename( filename ) )
		return nullptr;
	const bool noDownloads = ( mode & FS_NODOWNLOADS ) || FS_BaseFileNeverDownloaded( filename );
	// The download folder last, as in the game file look-up.
	for( const bool downloaded : { false, true } ) {
		if( downloaded && noDownloads )
			break;
		for( searchpath_t *b = fs_basepaths; b; b = b->next )
			if( b->downloaded == downloaded && FS_SearchDirectoryForFile( b, filename, nullptr ) )
				return b;
	}
	return nullptr;
}

searchpath_t *FS_SearchPathForBaseFile( const char *filename ) {
	return FS_SearchPathForBaseFileMode( filename, FS_READ );
}

struct extensionLookup_t {
	std::vector<std::string> names;
	std::vector<unsigned> hashes;
	std::vector<char> neverDownloaded;  // known from the name alone: judged once, not per path
	int found = -1;
};

static bool FS_PathHoldsExtension( searchpath_t *search, void *ctx ) {
	extensionLookup_t *lookup = (extensionLookup_t *)ctx;
	for( size_t i = 0; i < lookup->names.size(); i++ ) {
		const char *name = lookup->names[i].c_str();
		fileLookup_t one = { name, lookup->hashes[i], lookup->neverDownloaded[i] != 0 };
		if( FS_PathHoldsFile( search, &one ) ) {
			lookup->found = (int)i;
			return true;
		}
	}
	return false;
}

const char *FS_FirstExtension( const char *filename, const char *extensions[], int num_extensions ) {
	if( num_extensions <= 0 || !filename || !COM_ValidateRelativeFilename( filename ) )
		return nullptr;
	extensionLookup_t lookup;
	for( int i = 0; i < num_extensions; i++ ) {
		if( !extensions[i] || !extensions[i][0] )
			return nullptr;
		char candidate[1024];
		Q_strncpyz( candidate, filename, sizeof( candidate ) );
		COM_ReplaceExtension( candidate, extensions[i], sizeof( candidate ) );
		if( !COM_ValidateRelativeFilename( candidate ) )
			return nullptr;
		lookup.names.push_back( candidate );
		lookup.hashes.push_back( FS_PackHashValue( candidate ) );
		lookup.neverDownloaded.push_back( FS_NeverDownloaded( candidate ) );
	}
	if( !FS_VisitSearchPaths( FS_PathHoldsExtension, &lookup ) )
		return nullptr;
	return extensions[lookup.found];
}

const char *FS_BaseNameForFile( const char *filename ) {
	searchpath_t *search = FS_SearchPathForFile( filename );
	if( !search || search->pack )
		return nullptr;
	return va( "%s/%s", FS_FileNameOf( search->path ), filename );
}

// ---- commands, start and stop ----

static void FS_Path_f( void ) {
	Com_Printf( "Current search path:\n" );
	if( fs_searchpaths != fs_base_searchpaths )
		Com_Printf( "Mod files:\n" );
	for( searchpath_t *s = fs_searchpaths; s; s = s->next ) {
		if( s == fs_base_searchpaths )
			Com_Printf( "Base files:\n" );
		if( s->pack )
			Com_Printf( "%s (%s%i files)\n", s->pack->filename, s->pack->pure ? "pure, " : "", (int)s->pack->numFiles );
		else
			Com_Printf( "%s\n", s->path );
	}
}

void FS_Init( void ) {
	assert( !fs_initialized );
	fs_mempool = Mem_AllocPool( nullptr, "Filesystem" );

	Cmd_AddCommand( "fs_path", FS_Path_f );
	FS_InitPureCommands();
	FS_InitFileLists();
	FS_InitManageCommands();
	FS_ResetHandles();

	const char *home = Sys_FS_GetHomeDirectory();
	fs_cdpath = Cvar_Get( "fs_cdpath", "", CVAR_NOSET );
	fs_basepath = Cvar_Get( "fs_basepath", Sys_FS_GetResourceDirectory(), CVAR_NOSET );
	if( home )
		fs_usehomedir = Cvar_Get( "fs_usehomedir", "1", CVAR_NOSET );

	if( fs_cdpath->string[0] )
		FS_AddBasePath( fs_cdpath->string );
	FS_AddBasePath( fs_basepath->string );
	const char *userdir = Sys_FS_GetWriteDirectory();
	if( home && fs_usehomedir->integer && userdir )
		FS_AddBasePath( userdir );
	FS_AddDownloadBasePath();

	fs_basegame = Cvar_Get( "fs_basegame", DEFAULT_BASEGAME, CVAR_NOSET );
	if( !fs_basegame->string[0] )
		fs_basegame = Cvar_ForceSet( "fs_basegame", DEFAULT_BASEGAME );
	fs_game = Cvar_Get( "fs_game", fs_basegame->string, CVAR_LATCH | CVAR_SERVERINFO );
	if( !fs_game->string[0] )
		fs_game = Cvar_ForceSet( "fs_game", fs_basegame->string );

	FS_AddGameDirectory( fs_basegame->string );
	fs_base_searchpaths = fs_searchpaths;

	if( strcmp( fs_game->string, fs_basegame->string ) ) {
		char gamedir[MAX_QPATH];
		Q_strncpyz( gamedir, fs_game->string, sizeof( gamedir ) );
		// A refused name leaves the base game in place and the variable pointing at it.
		if( !FS_SetGameDirectory( gamedir, false ) )
			Cvar_ForceSet( "fs_game", fs_basegame->string );
	}

	fs_notifications = 0;
	Com_Printf( "Using %s for writing\n", FS_WriteDirectory() );
	FS_FreeSearchFiles();
	fs_initialized = true;
}

void FS_Frame( void ) {
	FS_FreeSearchFiles();
}

void FS_Shutdown( void ) {
	if( !fs_initialized )
		return;
	Cmd_RemoveCommand( "fs_path" );
	FS_ShutdownPureCommands();
	FS_ShutdownFileLists();
	FS_ShutdownManageCommands();

	while( fs_searchpaths ) {
		searchpath_t *next = fs_searchpaths->next;
		FS_FreeSearchPath( fs_searchpaths );
		fs_searchpaths = next;
	}
	fs_base_searchpaths = nullptr;
	while( fs_basepaths ) {
		searchpath_t *next = fs_basepaths->next;
		FS_FreeSearchPath( fs_basepaths );
		fs_basepaths = next;
	}
	if( tempname )
		Mem_Free( tempname );
	tempname = nullptr;
	tempname_size = 0;
	Mem_FreePool( &fs_mempool );
	fs_cdpath = fs_basepath = fs_usehomedir = fs_basegame = fs_game = nullptr;
	fs_initialized = false;
}
