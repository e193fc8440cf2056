// The message of the day: one copy of the text, taken from a cvar or a file at each map
// start, sent to a client that asks for it with "svmotd".
#include "server/server.h"

constexpr size_t MAX_MOTD_CHARS = 1024;

void SV_MOTD_SetMOTD( const char *motd ) {
	if( svs.motd ) {
		Mem_Free( svs.motd );
		svs.motd = NULL;
	}
	if( !motd || !motd[0] )
		return;

	const size_t len = std::min( strlen( motd ), MAX_MOTD_CHARS );
	svs.motd = (char *)Mem_Alloc( sv_mempool, len + 1 );
	size_t out = 0;
	for( size_t i = 0; i < len; i++ ) {
		if( motd[i] != '\r' )
			svs.motd[out++] = motd[i];
	}
	svs.motd[out] = '\0';
}

void SV_MOTD_LoadFromFile( void ) {
	char *buffer = NULL;
	const int length = FS_LoadFile( sv_MOTDFile->string, (void **)&buffer, NULL, 0 );
	if( length < 0 || !buffer ) {
		Com_Printf( "Couldn't load MOTD file: %s\n", sv_MOTDFile->string );
		Cvar_ForceSet( "sv_MOTDFile", "" );
		SV_MOTD_SetMOTD( "" );
		return;
	}

	// The text travels inside a quoted game command.
	if( strchr( buffer, '"' ) ) {
		Com_Printf( "Warning: MOTD file contains illegal characters.\n" );
		Cvar_ForceSet( "sv_MOTDFile", "" );
		SV_MOTD_SetMOTD( "" );
	} else {
		SV_MOTD_SetMOTD( buffer );
	}
	FS_FreeFile( buffer );
}

void SV_MOTD_Update( void ) {
	if( !sv_MOTD->integer )
		return;
	if( sv_MOTDString->string[0] )
		SV_MOTD_SetMOTD( sv_MOTDString->string );
	else if( sv_MOTDFile->string[0] )
		SV_MOTD_LoadFromFile();
	else
		SV_MOTD_SetMOTD( "" );
}

void SV_MOTD_Get_f( client_t *client ) {
	if( !sv_MOTD->integer || !svs.motd || !svs.motd[0] )
		return;
	const int flag = Cmd_Argc() > 1 ? 1 : 0;
	// A long message is cut so that the command keeps its line end and closing quote.
	char command[MAX_STRING_CHARS];
	const int room = (int)sizeof( command ) - (int)sizeof( "motd 0 \"\n\"" );
	Q_snprintfz( command, sizeof( command ), "motd %d \"%.*s\n\"", flag, room, svs.motd );
	SV_AddGameCommand( client, command );
}
