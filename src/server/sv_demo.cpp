// Server demos: recording the match through a pseudo-client that sees everything, stopping,
// cancelling and purging recordings, and listing and offering them to connected players.
#include <cmath>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "qcommon/net/demo.h"
#include "server/server.h"

// Records a match by running a pseudo-client through the normal snapshot code and writing its
// messages to a file. Starting opens a temporary file and writes the opening data and one whole
// frame; later snapshots append deltas, and a normal stop adds the metadata and renames the file.
// A nonzero svs.demo.file marks a recording in progress. The rest reads the demo folder, to purge
// automatic recordings, to send players a numbered list and to offer them one demo from it.
static_assert( DEMO_CONFIGSTRINGS == MAX_CONFIGSTRINGS && DEMO_CONFIGSTRING_CHARS == MAX_CONFIGSTRING_CHARS,
	"demo files carry the server's configstrings" );
static_assert( DEMO_BASELINES == MAX_EDICTS, "demo files carry the server's baselines" );

// Configstrings the metadata copies (the game's numbering).
constexpr int DEMO_CS_MESSAGE = 5;
constexpr int DEMO_CS_MAPNAME = 6;
constexpr int DEMO_CS_GAMETYPENAME = 12;
constexpr int DEMO_CS_MATCHNAME = 22;
constexpr int DEMO_CS_MATCHSCORE = 23;

constexpr size_t DEMO_NAME_CHARS = 1024;
constexpr int DEMOLIST_SHOWN = 30;
constexpr size_t DEMO_GAMECOMMAND_CHARS = 1024;

// What the recording keeps beside the file handle and the pseudo-client in svs.demo.
static struct {
	char filename[DEMO_NAME_CHARS];
	// Four characters longer than filename, for the ".rec" put behind it.
	char tempname[DEMO_NAME_CHARS + 4];
	// Wall-clock time of the start in seconds, while basetime and duration are game time in
	// milliseconds.
	unsigned int localtime;
	unsigned int basetime;
	unsigned int duration;
	char meta_data[SNAP_MAX_DEMO_META_DATA_SIZE];
	// Each added key passes this size in and stores the new one, so it must follow every change of
	// meta_data.
	size_t meta_data_realsize;
} sv_demo;

//
// Folder and names
//

static const char *SV_Demo_Folder( void ) {
	static char folder[MAX_QPATH * 2];
	const bool sub = sv_demodir && sv_demodir->string[0];
	// With sv_demodir set to "cup" this gives "demos/server/cup"; when it is empty, "demos/server"
	// without a trailing slash.
	Q_snprintfz( folder, sizeof( folder ), "demos/server%s%s", sub ? "/" : "", sub ? sv_demodir->string : "" );
	return folder;
}

// Only a plain relative name can stay below the demo folder.
bool SV_IsDemoDownloadRequest( const char *request ) {
	if( !request || !COM_ValidateRelativeFilename( request ) )
		return false;
	const char *folder = SV_Demo_Folder();
	const size_t folderlen = strlen( folder );
	// The separate test for the slash keeps a sibling folder out: "demos/server2/x" begins with
	// "demos/server" but has a '2' where the slash must be.
	if( strlen( request ) <= folderlen + 6 || strncasecmp( request, folder, folderlen ) || request[folderlen] != '/' )
		return false;
	const char *ext = COM_FileExtension( request );
	return ext && !strcasecmp( ext, DEMO_EXTENSION );
}

// Names ending in "_auto" and four digits (before the extension) are the game's own recordings.
static bool SV_Demo_IsAutoRecording( const char *name ) {
	const size_t extlen = strlen( DEMO_EXTENSION );
	const size_t len = strlen( name );
	// The 9 is "_auto" plus four digits; the length test also keeps the tail pointer below from
	// landing before the name.
	if( len < extlen + 9 || strcasecmp( name + len - extlen, DEMO_EXTENSION ) )
		return false;
	const char *tail = name + len - extlen - 9;
	if( strncmp( tail, "_auto", 5 ) )
		return false;
	char digits[5];
	memcpy( digits, tail + 5, 4 );
	digits[4] = '\0';
	if( !Q_isdigit( digits ) )
		return false;
	// The number printed back must give the same four characters: "0042" parses to 42 and prints
	// as "0042" again.
	return !strcmp( digits, va( "%04i", atoi( digits ) ) );
}

// A player in game: spawned, with an entity that is sent to clients.
static bool SV_Demo_HasPlayersInGame( void ) {
	for( int i = 0; svs.clients && i < sv_maxclients->integer; i++ ) {
		const client_t *cl = &svs.clients[i];
		if( cl->state == CS_SPAWNED && cl->edict && !( cl->edict->r.svflags & SVF_NOCLIENT ) )
			return true;
	}
	return false;
}

//
// Recording
//

static void SV_Demo_WriteMessage( msg_t *msg ) {
	assert( svs.demo.file );
	SNAP_RecordDemoMessage( svs.demo.file, msg, 0 );
}

static void SV_Demo_InitClient( void ) {
	client_t *client = &svs.demo.client;
	memset( client, 0, sizeof( *client ) );
	client->reliable = true;
	client->mv = true;
	// Placed one frame behind the server, as for a client that has everything up to the previous
	// frame.
	client->lastframe = (int)sv.framenum - 1;
	client->nodelta = false;
}

static void SV_Demo_WriteStartMessages( void ) {
	// Only empties the metadata; the keys are added when the recording stops.
	sv_demo.meta_data_realsize = SNAP_ClearDemoMeta( sv_demo.meta_data, sizeof( sv_demo.meta_data ) );
	// Needs basetime already set. The reliable flag matches the pseudo-client's own reliable
	// setting.
	SNAP_BeginDemoRecording( svs.demo.file, (unsigned)svs.spawncount, svc.snapFrameTime, sv.mapname,
		SV_BITFLAGS_RELIABLE, svs.purelist, sv.configstrings, sv.baselines, sv_demo.basetime );
}

static void SV_Demo_WriteFrame( void ) {
	static uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	client_t *client = &svs.demo.client;

	SV_InitClientMessage( client, &msg, buffer, sizeof( buffer ) );
	// Commands go in ahead of the snapshot, and the snapshot must be built before it can be
	// written.
	SV_AddReliableCommandsToMessage( client, &msg );
	SV_BuildClientFrameSnap( client );
	SV_WriteFrameSnapToClient( client, &msg );
	SV_Demo_WriteMessage( &msg );

	// Updated with each frame, so the duration ends at the last frame written, not at the moment
	// of the stop.
	sv_demo.duration = svs.gametime - sv_demo.basetime;
	// Nobody acknowledges frames here, so the frame just written is marked as received for the
	// next delta.
	client->lastframe = (int)sv.framenum;
}

// The file name for the words of the command, or false (with the message printed) when they
// do not make a relative name below the demo folder.
static bool SV_Demo_FileNameForArgs( char *filename, size_t size ) {
	const int needed = snprintf( filename, size, "%s/%s", SV_Demo_Folder(), Cmd_Args() );
	COM_SanitizeFilePath( filename );
	// snprintf returns the length the whole name would need, so a truncated name is refused too.
	// Room for the extension is demanded even if the name already has one.
	if( needed < 0 || (size_t)needed + strlen( DEMO_EXTENSION ) >= size || !COM_ValidateRelativeFilename( filename ) ) {
		Com_Printf( "Invalid filename.\n" );
		return false;
	}
	COM_DefaultExtension( filename, DEMO_EXTENSION, size );
	// a recording is a demo file, whatever name it was given
	const char *extension = COM_FileExtension( filename );
	// COM_DefaultExtension leaves an existing extension alone, so a name such as "cup.txt" gets
	// this far and is refused here.
	if( !extension || strcasecmp( extension, DEMO_EXTENSION ) ) {
		Com_Printf( "serverrecord: %s is not a demo file name (%s)\n", filename, DEMO_EXTENSION );
		return false;
	}
	return true;
}

void SV_Demo_Start_f( void ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "Usage: serverrecord <demoname>\n" );
		return;
	}
	if( svs.demo.file ) {
		Com_Printf( "Already recording\n" );
		return;
	}
	if( sv.state != SERVERSTATE_RUNNING ) {
		Com_Printf( "Must be in a level to record\n" );
		return;
	}
	if( !SV_Demo_HasPlayersInGame() ) {
		Com_Printf( "No players in game, can't record a demo\n" );
		return;
	}

	char filename[DEMO_NAME_CHARS];
	if( !SV_Demo_FileNameForArgs( filename, sizeof( filename ) ) )
		return;
	char tempname[sizeof( sv_demo.tempname )];
	// The recording keeps this name until SV_Demo_Stop renames it, so an unfinished one has no
	// demo extension and stays out of SV_Demo_List.
	Q_snprintfz( tempname, sizeof( tempname ), "%s.rec", filename );

	int file = 0;
	if( FS_FOpenFile( tempname, &file, FS_WRITE ) == -1 || !file ) {
		Com_Printf( "Error: Couldn't open file: %s\n", tempname );
		return;
	}
	// The shared state changes only once the file is open, so a failed start leaves no recording
	// behind.
	Q_strncpyz( sv_demo.filename, filename, sizeof( sv_demo.filename ) );
	Q_strncpyz( sv_demo.tempname, tempname, sizeof( sv_demo.tempname ) );
	svs.demo.file = file;

	Com_Printf( "Recording server demo: %s\n", sv_demo.filename );

	SV_Demo_InitClient();
	sv_demo.duration = 0;
	// Must be set before the start messages, which store it, and before the first frame, which
	// computes the duration from it.
	sv_demo.basetime = svs.gametime;
	sv_demo.localtime = (unsigned int)time( nullptr );

	SV_Demo_WriteStartMessages();

	// The first frame goes whole; every later one is a delta against the one before.
	svs.demo.client.nodelta = true;
	SV_Demo_WriteFrame();
	svs.demo.client.nodelta = false;
}

void SV_Demo_WriteSnap( void ) {
	if( !svs.demo.file )
		return;
	if( !SV_Demo_HasPlayersInGame() ) {
		Com_Printf( "No players left, stopping server side demo recording\n" );
		// Not a cancel: what was recorded so far is completed and kept.
		SV_Demo_Stop( false, true );
		return;
	}
	SV_Demo_WriteFrame();
}

static void SV_Demo_AddMeta( const char *key, const char *value ) {
	sv_demo.meta_data_realsize = SNAP_SetDemoMetaKeyValue( sv_demo.meta_data, sizeof( sv_demo.meta_data ),
		sv_demo.meta_data_realsize, key, value );
}

static void SV_Demo_WriteMetaData( void ) {
	// Rounds up to whole seconds: 61200 ms becomes 62.
	const unsigned seconds = (unsigned)ceilf( (float)sv_demo.duration / 1000.0f );
	SV_Demo_AddMeta( "hostname", sv.configstrings[CS_HOSTNAME] );
	SV_Demo_AddMeta( "localtime", va( "%u", sv_demo.localtime ) );
	SV_Demo_AddMeta( "multipov", "1" );
	SV_Demo_AddMeta( "duration", va( "%u", seconds ) );
	SV_Demo_AddMeta( "mapname", sv.configstrings[DEMO_CS_MAPNAME] );
	SV_Demo_AddMeta( "gametype", sv.configstrings[DEMO_CS_GAMETYPENAME] );
	SV_Demo_AddMeta( "levelname", sv.configstrings[DEMO_CS_MESSAGE] );
	SV_Demo_AddMeta( "matchname", sv.configstrings[DEMO_CS_MATCHNAME] );
	// Read at the stop, so this is the score at the end of the recording, not at its start.
	SV_Demo_AddMeta( "matchscore", sv.configstrings[DEMO_CS_MATCHSCORE] );
	SV_Demo_AddMeta( "matchuuid", sv.configstrings[CS_MATCHUUID] );
}

// The silent flag suppresses only the message for having no recording; the other messages are
// printed regardless.
void SV_Demo_Stop( bool cancel, bool silent ) {
	if( !svs.demo.file ) {
		if( !silent )
			Com_Printf( "No server demo recording in progress\n" );
		return;
	}

	if( cancel ) {
		Com_Printf( "Canceled server demo recording: %s\n", sv_demo.filename );
	} else {
		// Has to happen while the file is still open; a cancelled recording skips it because its
		// file is deleted.
		SV_Demo_WriteMetaData();
		SNAP_StopDemoRecording( svs.demo.file, sv_demo.meta_data, sv_demo.meta_data_realsize );
		Com_Printf( "Stopped server demo recording: %s\n", sv_demo.filename );
	}

	FS_FCloseFile( svs.demo.file );
	// From here on the server counts as not recording, and a new start is accepted.
	svs.demo.file = 0;
	sv_demo.localtime = sv_demo.duration = sv_demo.basetime = 0;

	if( cancel ) {
		if( !FS_RemoveFile( sv_demo.tempname ) )
			Com_Printf( "Error: Failed to delete the temporary server demo file\n" );
	} else if( !FS_MoveFile( sv_demo.tempname, sv_demo.filename ) ) {
		Com_Printf( "Error: Failed to rename the server demo file\n" );
	}

	SNAP_FreeClientFrames( &svs.demo.client );
	// Cleared last, since the messages and the file operations above use both names.
	sv_demo.filename[0] = sv_demo.tempname[0] = '\0';
}

void SV_Demo_Stop_f( void ) {
	// A nonzero argument makes the stop silent.
	SV_Demo_Stop( false, atoi( Cmd_Argv( 1 ) ) != 0 );
}

void SV_Demo_Cancel_f( void ) {
	SV_Demo_Stop( true, atoi( Cmd_Argv( 1 ) ) != 0 );
}

//
// The folder's demos
//

// The demo folder's files with the demo extension, in the file list's sorted order; the
// caller frees the names with Mem_Free.
struct demo_list_t {
	// The names lie one behind another in a single block, each ended by a zero byte.
	char *names;
	int count;
};

static demo_list_t SV_Demo_List( void ) {
	demo_list_t list = { nullptr, 0 };
	const char *folder = SV_Demo_Folder();
	FS_FreeSearchFiles();   // files come and go between calls
	size_t size = 0;
	// Called without a buffer, this only reports the size needed; the second call fills the block
	// and gives the count.
	if( FS_GetFileListExt( folder, DEMO_EXTENSION, nullptr, &size, 0, 0 ) <= 0 || !size )
		return list;
	list.names = (char *)Mem_TempMalloc( size );
	list.count = FS_GetFileList( folder, DEMO_EXTENSION, list.names, size, 0, 0 );
	return list;
}

// Steps over index names from the start of the block, so index must lie between 0 and count - 1.
static const char *SV_Demo_ListName( const demo_list_t *list, int index ) {
	const char *name = list->names;
	for( int i = 0; i < index; i++ )
		name += strlen( name ) + 1;
	return name;
}

static void SV_Demo_FreeList( demo_list_t *list ) {
	if( list->names )
		Mem_Free( list->names );
	list->names = nullptr;
	list->count = 0;
}

void SV_Demo_Purge_f( void ) {
	if( Cmd_Argc() > 2 ) {
		Com_Printf( "Usage: serverrecordpurge [maxautodemos]\n" );
		return;
	}
	// Without an argument nothing is kept: every automatic recording goes.
	const int keep = Cmd_Argc() == 2 ? atoi( Cmd_Argv( 1 ) ) : 0;

	demo_list_t list = SV_Demo_List();
	int autodemos = 0;
	for( int i = 0; i < list.count; i++ )
		autodemos += SV_Demo_IsAutoRecording( SV_Demo_ListName( &list, i ) ) ? 1 : 0;

	const char *name = list.names;
	// Deletes from the front of the sorted list until only keep are left: with 5 automatic
	// recordings and keep 3, the first two go. The name advances in the loop header, so a skipped
	// file is stepped over as well. The test against 0 ends the loop when keep is negative.
	for( int i = 0; i < list.count && autodemos > keep && autodemos > 0; i++, name += strlen( name ) + 1 ) {
		if( !SV_Demo_IsAutoRecording( name ) )
			continue;
		char path[256];
		Q_snprintfz( path, sizeof( path ), "%s/%s", SV_Demo_Folder(), name );
		Com_Printf( "Removing old autorecord demo: %s\n", path );
		if( !FS_RemoveFile( path ) )
			Com_Printf( "Error, couldn't remove file: %s\n", path );
		autodemos--;
	}
	SV_Demo_FreeList( &list );
}

// Copies the text with a backslash before every double quote; false when it does not fit.
static bool SV_Demo_EscapeQuotes( const char *text, size_t textlen, char *out, size_t outsize ) {
	size_t used = 0;
	for( size_t i = 0; i < textlen; i++ ) {
		const size_t room = text[i] == '"' ? 2 : 1;
		// Using >= reserves the byte for the terminator. With outsize 4, the text a"b fails: a and
		// the escaped quote use 3 bytes, and 3 + 1 reaches 4.
		if( used + room >= outsize )
			return false;
		if( text[i] == '"' )
			out[used++] = '\\';
		out[used++] = text[i];
	}
	out[used] = '\0';
	return true;
}

// The demo list reply, cut into game commands of at most 1024 bytes.
struct demolist_reply_t {
	client_t *client;
	char text[DEMO_GAMECOMMAND_CHARS];
};

// Opens the quoted argument that SV_DemoList_Send closes, so each command needs Begin, then the
// additions, then Send.
static void SV_DemoList_Begin( demolist_reply_t *reply ) {
	Q_strncpyz( reply->text, "pr \"", sizeof( reply->text ) );
}

static void SV_DemoList_Send( demolist_reply_t *reply ) {
	Q_strncatz( reply->text, "\"", sizeof( reply->text ) );
	SV_AddGameCommand( reply->client, reply->text );
}

static void SV_DemoList_Add( demolist_reply_t *reply, const char *line ) {
	Q_strncatz( reply->text, line, sizeof( reply->text ) );
}

// One "%i: name\n" line, in the current command or a fresh one; skipped when it fits neither.
static void SV_DemoList_AddDemo( demolist_reply_t *reply, int position, const char *name ) {
	// Drops the extension from the shown name; this relies on SV_Demo_List returning only names
	// that end in it.
	const size_t namelen = strlen( name ) - strlen( DEMO_EXTENSION );
	char escaped[DEMO_GAMECOMMAND_CHARS];
	if( !SV_Demo_EscapeQuotes( name, namelen, escaped, sizeof( escaped ) ) )
		return;
	char line[DEMO_GAMECOMMAND_CHARS + 16];
	Q_snprintfz( line, sizeof( line ), "%i: %s\n", position, escaped );
	const size_t linelen = strlen( line );
	// A line that would not fit sends off the current command and starts another. With 900
	// characters held, a line of 120 gives 1026, which is over the limit.
	if( strlen( reply->text ) + linelen + 6 >= DEMO_GAMECOMMAND_CHARS ) {
		SV_DemoList_Send( reply );
		SV_DemoList_Begin( reply );
		// A fresh command already holds 4 characters, so a line of 1014 or more is left out.
		if( strlen( reply->text ) + linelen + 6 >= DEMO_GAMECOMMAND_CHARS )
			return;
	}
	SV_DemoList_Add( reply, line );
}

void SV_DemoList_f( client_t *client ) {
	if( !client || client->state < CS_SPAWNED )
		return;
	if( Cmd_Argc() > 2 || ( Cmd_Argc() == 2 && atoi( Cmd_Argv( 1 ) ) < 1 ) ) {
		SV_AddGameCommand( client, "pr \"Usage: demolist [starting position]\n\"" );
		return;
	}

	demolist_reply_t reply;
	reply.client = client;
	SV_DemoList_Begin( &reply );
	SV_DemoList_Add( &reply, "Available demos:\n----------------\n" );

	demo_list_t list = SV_Demo_List();
	if( !list.count ) {
		SV_DemoList_Add( &reply, "none\n" );
	} else {
		int first;
		if( Cmd_Argc() == 2 ) {
			// Positions count from 1 for the player and from 0 in the list; one past the end shows
			// just the last demo.
			first = atoi( Cmd_Argv( 1 ) ) - 1;
			if( first > list.count - 1 )
				first = list.count - 1;
		} else {
			// By default the end of the list is shown: of 50 demos, first is 20 and the player
			// sees positions 21 to 50.
			first = list.count - DEMOLIST_SHOWN > 0 ? list.count - DEMOLIST_SHOWN : 0;
		}
		if( first > 0 )
			SV_DemoList_Add( &reply, "...\n" );

		// One past the final demo shown; "..." before or after the lines tells that more exist on
		// that side.
		const int last = first + DEMOLIST_SHOWN < list.count ? first + DEMOLIST_SHOWN : list.count;
		for( int i = first; i < last; i++ )
			SV_DemoList_AddDemo( &reply, i + 1, SV_Demo_ListName( &list, i ) );
		if( last < list.count )
			SV_DemoList_Add( &reply, "...\n" );
	}
	SV_Demo_FreeList( &list );
	SV_DemoList_Send( &reply );
}

void SV_DemoGet_f( client_t *client ) {
	if( !client || client->state < CS_SPAWNED || Cmd_Argc() != 2 )
		return;

	demo_list_t list = SV_Demo_List();
	if( !list.count ) {
		SV_Demo_FreeList( &list );
		return;
	}

	const char *arg = Cmd_Argv( 1 );
	int index;
	// Dots count back from the end: of 50 demos, "." gives index 49, the last, and ".." gives 48.
	// Only the argument's length matters once it begins with a dot.
	if( arg[0] == '.' )
		index = list.count - (int)strlen( arg );
	else
		index = atoi( arg ) - 1;
	// Text that is no number parses as 0 and gives -1, which becomes the first demo; too large a
	// number becomes the last.
	if( index < 0 )
		index = 0;
	if( index > list.count - 1 )
		index = list.count - 1;

	const char *name = SV_Demo_ListName( &list, index );
	char escaped[DEMO_GAMECOMMAND_CHARS];
	char command[DEMO_GAMECOMMAND_CHARS];
	const int needed = SV_Demo_EscapeQuotes( name, strlen( name ), escaped, sizeof( escaped ) )
		? snprintf( command, sizeof( command ), "demoget \"%s/%s\"", SV_Demo_Folder(), escaped )
		: -1;
	// The name has been copied into command by now, so the list can go before the length check and
	// no return path leaks it.
	SV_Demo_FreeList( &list );
	// A cut path would name another file, so a command that does not fit is not sent at all.
	if( needed < 0 || (size_t)needed >= sizeof( command ) )
		return;
	SV_AddGameCommand( client, command );
}
