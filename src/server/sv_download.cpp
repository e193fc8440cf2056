// Files sent to clients: the checks of a "download" request, the offer or refusal, and the
// chunks the client asks for one by one with "nextdl".
#include "server/server.h"
#include "server/sv_ratelimit.h"

constexpr unsigned DOWNLOAD_OFFER_MSEC = 3600000;
constexpr unsigned DOWNLOAD_CHUNK_MSEC = 10000;
constexpr int DOWNLOAD_CHUNK_BYTES = 2608;

// The reply goes with the client's next message of the per-frame path, within its rate.
static void SV_SendInitDownload( client_t *client, const char *name, int size, unsigned checksum,
	bool fromServer, const char *url ) {
	SV_SendServerCommand( client, "initdownload \"%s\" %i %u %i \"%s\"", name, size, checksum,
		fromServer ? 1 : 0, url );
}

// Size and checksum of the files offered lately, by name and modification time: a client that
// asks again and again costs no new checksum of a large file.
struct sv_download_info_t {
	char name[MAX_QPATH];
	time_t mtime;
	int size;
	unsigned checksum;
};
constexpr int SV_DOWNLOAD_INFO_CACHE = 16;
static sv_download_info_t sv_downloadInfo[SV_DOWNLOAD_INFO_CACHE];
static int sv_downloadInfoNext;

// False when the size can not be read.
static bool SV_DownloadFileInfo( const char *name, int *size, unsigned *checksum ) {
	const time_t mtime = FS_BaseFileMTime( name );
	for( const sv_download_info_t &info : sv_downloadInfo ) {
		if( info.name[0] && mtime != -1 && info.mtime == mtime && !strcmp( info.name, name ) ) {
			*size = info.size;
			*checksum = info.checksum;
			return true;
		}
	}
	*size = FS_LoadBaseFile( name, NULL, NULL, 0 );
	if( *size < 0 )
		return false;
	*checksum = FS_ChecksumBaseFile( name );
	if( mtime != -1 && strlen( name ) < sizeof( sv_downloadInfo[0].name ) ) {
		sv_download_info_t *info = &sv_downloadInfo[sv_downloadInfoNext];
		sv_downloadInfoNext = ( sv_downloadInfoNext + 1 ) % SV_DOWNLOAD_INFO_CACHE;
		Q_strncpyz( info->name, name, sizeof( info->name ) );
		info->mtime = mtime;
		info->size = *size;
		info->checksum = *checksum;
	}
	return true;
}

void SV_DenyDownload( client_t *client, const char *reason ) {
	SV_SendInitDownload( client, "", -1, 0, false, reason ? reason : "" );
}

void SV_ClearDownload( client_t *client ) {
	if( client->download.file )
		FS_FCloseFile( client->download.file );
	if( client->download.name )
		Mem_Free( client->download.name );
	memset( &client->download, 0, sizeof( client->download ) );
}

bool SV_GameAllowDownload( client_t *client, const char *requestname, const char *uploadname ) {
	if( client->state < CS_SPAWNED )
		return false;
	return ge && ge->AllowDownload && ge->AllowDownload( client->edict, requestname, uploadname );
}

// Only what lies in the base or the current game folder may leave the server.
bool SV_IsInGameFolder( const char *name ) {
	const char *slash = strchr( name, '/' );
	if( !slash || !slash[1] )
		return false;
	const size_t len = (size_t)( slash - name );
	const char *folders[] = { FS_BaseGameDirectory(), FS_GameDirectory() };
	for( const char *folder : folders ) {
		if( folder && strlen( folder ) == len && !strncasecmp( name, folder, len ) )
			return true;
	}
	return false;
}

// The base file to send for a request, or the refusal reason.
static const char *SV_DownloadSource( bool pakRequest, const char *name, const char **reason ) {
	if( FS_CheckPakExtension( name ) ) {
		if( !pakRequest ) {
			*reason = "Pak file requested as a non pak file";
			return NULL;
		}
		if( !SV_IsInGameFolder( name ) || FS_LoadBaseFile( name, NULL, NULL, 0 ) < 0 ) {
			*reason = "File not found";
			return NULL;
		}
		return name;
	}

	if( FS_LoadFile( name, NULL, NULL, 0 ) < 0 ) {
		*reason = "File not found";
		return NULL;
	}
	const char *source = pakRequest ? FS_PakNameForFile( name ) : FS_BaseNameForFile( name );
	if( !source || !source[0] ) {
		*reason = pakRequest ? "File not available in pack" : "File only available in pack";
		return NULL;
	}
	if( !SV_IsInGameFolder( source ) ) {
		*reason = "File not found";
		return NULL;
	}
	return source;
}

// A model or a sound of the configstrings, which a joining client's precache asks for; a sound
// named without extension is asked for with one.
static bool SV_IsConfigstringMedia( const char *name ) {
	if( SV_FindIndex( name, CS_MODELS, MAX_MODELS, false ) || SV_FindIndex( name, CS_SOUNDS, MAX_SOUNDS, false ) )
		return true;
	const char *extension = COM_FileExtension( name );
	for( int i = 0; extension && i < NUM_SOUND_EXTENSIONS; i++ ) {
		if( strcasecmp( extension, SOUND_EXTENSIONS[i] ) )
			continue;
		char stem[MAX_QPATH];
		Q_strncpyz( stem, name, sizeof( stem ) );
		COM_StripExtension( stem );
		return SV_FindIndex( stem, CS_SOUNDS, MAX_SOUNDS, false ) != 0;
	}
	return false;
}

// Packs and server demos are all a server offers; anything else is refused whatever the game says.
// A joining client gets, without the game asked, the packs of the pure list and the pack that
// holds a model or a sound this map uses.
static bool SV_MayOffer( client_t *client, const char *requestname, const char *uploadname ) {
	const bool pak = FS_CheckPakExtension( uploadname );
	if( pak && client->state < CS_SPAWNED &&
		( Com_FindPakInPureList( svs.purelist, uploadname ) || SV_IsConfigstringMedia( requestname ) ) )
		return true;
	if( !pak && !SV_IsDemoDownloadRequest( requestname ) )
		return false;
	return SV_GameAllowDownload( client, requestname, uploadname );
}

void SV_BeginDownload_f( client_t *client ) {
	// One transfer at a time: a client can not make the server open file after file.
	if( client->download.file ) {
		SV_DenyDownload( client, "A download is already in progress" );
		return;
	}
	if( !sv_uploads->integer || ( !sv_uploads_from_server->integer && !sv_uploads_baseurl->string[0] ) ) {
		SV_DenyDownload( client, "Downloading is not allowed on this server" );
		return;
	}

	const bool pakRequest = atoi( Cmd_Argv( 1 ) ) != 0;
	char requestname[MAX_QPATH];
	const char *arg = Cmd_Argv( 2 );
	if( !arg[0] || strlen( arg ) >= sizeof( requestname ) || !COM_ValidateRelativeFilename( arg ) ) {
		SV_DenyDownload( client, "Invalid filename" );
		return;
	}
	Q_strncpyz( requestname, arg, sizeof( requestname ) );

	const char *reason = NULL;
	const char *source = SV_DownloadSource( pakRequest, requestname, &reason );
	if( !source ) {
		SV_DenyDownload( client, reason );
		return;
	}
	char uploadname[MAX_QPATH];
	if( strlen( source ) >= sizeof( uploadname ) ) {
		SV_DenyDownload( client, "Invalid filename" );
		return;
	}
	Q_strncpyz( uploadname, source, sizeof( uploadname ) );

	if( !SV_MayOffer( client, requestname, uploadname ) ) {
		SV_DenyDownload( client, "Downloading of this file is not allowed" );
		return;
	}

	SV_ClearDownload( client );
	int size;
	unsigned checksum;
	if( !SV_DownloadFileInfo( uploadname, &size, &checksum ) ) {
		Com_Printf( "Error getting size of %s for uploading\n", uploadname );
		SV_DenyDownload( client, "Error getting file size" );
		return;
	}
	client->download.size = size;
	client->download.timeout = svs.realtime + DOWNLOAD_OFFER_MSEC;
	client->download.name = ZoneCopyString( uploadname );
	Com_Printf( "Offering %s to %s\n", uploadname, client->name );

	const char *url = "";
	if( FS_CheckPakExtension( uploadname ) && sv_uploads_baseurl->string[0] )
		url = sv_uploads_baseurl->string;
	else if( SV_IsDemoDownloadRequest( requestname ) && sv_uploads_demos_baseurl->string[0] )
		url = sv_uploads_demos_baseurl->string;

	SV_SendInitDownload( client, uploadname, size, checksum, sv_uploads_from_server->integer != 0, url );
}

// Opens the offered file on the first chunk; false (download ended) when it is gone or changed.
static bool SV_OpenDownload( client_t *client ) {
	if( client->download.file )
		return true;
	Com_Printf( "Starting server upload of %s to %s\n", client->download.name, client->name );
	int file = 0;
	const int size = FS_FOpenBaseFile( client->download.name, &file, FS_READ );
	// A file that changed since the offer would reach the client under the wrong size and checksum.
	if( !file || size != client->download.size ) {
		Com_Printf( "Error loading %s for uploading\n", client->download.name );
		if( file )
			FS_FCloseFile( file );
		SV_ClearDownload( client );
		return false;
	}
	client->download.file = file;
	return true;
}

// Bad chunk requests are a peer's doing: each kind is said at most once a second.
static sv_printthrottle_t sv_nextdlNoneThrottle, sv_nextdlNameThrottle, sv_nextdlOffsetThrottle;

void SV_NextDownload_f( client_t *client ) {
	if( !client->download.name ) {
		SV_ThrottledPrint( &sv_nextdlNoneThrottle, false, "nextdl message for client with no download active, from: %s",
			client->name );
		return;
	}
	if( strcasecmp( client->download.name, Cmd_Argv( 1 ) ) ) {
		SV_ThrottledPrint( &sv_nextdlNameThrottle, false, "nextdl message for wrong filename, from: %s", client->name );
		return;
	}

	// Read wide so that a huge number cannot wrap into a valid offset.
	const long long offset = strtoll( Cmd_Argv( 2 ), NULL, 10 );
	if( offset > client->download.size ) {
		SV_ThrottledPrint( &sv_nextdlOffsetThrottle, false, "nextdl message with too big offset, from: %s", client->name );
		return;
	}
	if( offset < 0 ) {
		Com_Printf( offset == -1 ? "Upload of %s to %s%s completed\n" : "Upload of %s to %s%s failed\n",
			client->download.name, client->name, S_COLOR_WHITE );
		SV_ClearDownload( client );
		return;
	}

	if( !SV_OpenDownload( client ) )
		return;
	// The chunk goes with the client's next message; a later request replaces this one.
	client->download.chunkPending = true;
	client->download.chunkOffset = (int)offset;
	client->download.timeout = svs.realtime + DOWNLOAD_CHUNK_MSEC;
}

bool SV_WriteDownloadChunk( client_t *client, msg_t *msg ) {
	if( !client->download.chunkPending || !client->download.file )
		return true;
	client->download.chunkPending = false;

	const int start = client->download.chunkOffset;
	const int length = std::min( client->download.size - start, DOWNLOAD_CHUNK_BYTES );
	uint8_t data[DOWNLOAD_CHUNK_BYTES];
	if( length > 0 && ( FS_Seek( client->download.file, start, FS_SEEK_SET ) != 0 ||
		FS_Read( data, (size_t)length, client->download.file ) != length ) ) {
		Com_Printf( "Error loading %s for uploading\n", client->download.name );
		SV_ClearDownload( client );
		return false;
	}
	MSG_WriteByte( msg, svc_download );
	MSG_WriteString( msg, client->download.name );
	MSG_WriteLong( msg, start );
	MSG_WriteLong( msg, length );
	if( length > 0 )
		MSG_WriteData( msg, data, (size_t)length );
	return true;
}
