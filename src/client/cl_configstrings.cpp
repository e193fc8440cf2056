// The server commands that carry state: configstrings, multi-view, cvar queries and "precache".
#include "client/cl_local.h"

constexpr size_t CL_CVARINFO_CHARS = 1024;

void CL_ClearConfigstrings( void ) {
	memset( cl.configstrings, 0, sizeof( cl.configstrings ) );
}

static int CL_CountQuotes( const char *s ) {
	int count = 0;
	for( ; *s; s++ )
		count += *s == '"';
	return count;
}

void CL_UpdateConfigString( int idx, const char *s ) {
	if( !s || !s[0] )
		return;   // the previous text stays
	if( cl_debug_serverCmd->integer && ( cls.state >= CLSTATE_ACTIVE || cls.demo.playing ) )
		Com_Printf( "CL_ParseConfigstringCommand(%i): \"%s\"\n", idx, s );
	if( idx < 0 || idx >= MAX_CONFIGSTRINGS )
		Com_Error( ERR_DROP, "configstring > MAX_CONFIGSTRINGS" );

	char text[MAX_CONFIGSTRING_CHARS];
	if( strlen( s ) >= sizeof( text ) ) {
		Com_Printf( "%sWARNING:%s Configstring %i overflowed\n", S_COLOR_YELLOW, S_COLOR_WHITE, idx );
		Com_Printf( "%s%s\n", S_COLOR_WHITE, s );
	}
	Q_strncpyz( text, s, sizeof( text ) );
	if( CL_CountQuotes( text ) & 1 ) {
		Com_Printf( "%sWARNING:%s Invalid Configstring (%i): %s\n", S_COLOR_YELLOW, S_COLOR_WHITE, idx, text );
		return;
	}
	Q_strncpyz( cl.configstrings[idx], text, sizeof( cl.configstrings[idx] ) );
	CL_GameModule_ConfigString( idx, cl.configstrings[idx] );
}

void CL_ParseConfigstringCommand( void ) {
	const int argc = Cmd_Argc();
	if( argc < 3 )
		return;
	// the tokens go: a configstring update may run commands that tokenize again
	struct pair_t {
		int index;
		char text[MAX_CONFIGSTRING_CHARS * 2];
	};
	static pair_t pairs[MAX_STRING_TOKENS / 2];
	int count = 0;
	for( int i = 1; i + 1 < argc && count < (int)( sizeof( pairs ) / sizeof( pairs[0] ) ); i += 2, count++ ) {
		pairs[count].index = atoi( Cmd_Argv( i ) );
		Q_strncpyz( pairs[count].text, Cmd_Argv( i + 1 ), sizeof( pairs[count].text ) );
	}
	for( int i = 0; i < count; i++ )
		CL_UpdateConfigString( pairs[i].index, pairs[i].text );
}

void CL_Multiview_f( void ) {
	cls.mv = atoi( Cmd_Argv( 1 ) ) != 0;
	Com_Printf( "multiview: %i\n", cls.mv ? 1 : 0 );
}

// Neither a secret nor where the player's files are (a path names the player's home folder,
// and so the login) nor the player's matchmaking login is a server's business.
static bool CL_CvarHidden( const char *name ) {
	if( Cvar_IsSecretName( name ) || !strcasecmp( name, "cl_mm_user" ) )
		return true;
	const size_t len = strlen( name );
	return !strncasecmp( name, "fs_", 3 ) && len >= 7 && !strcasecmp( name + len - 4, "path" );
}

void CL_CvarInfoRequest_f( void ) {
	if( cls.demo.playing )
		return;

	static const char prefix[] = "cvarinfo \"";
	const char *name = Cmd_Argv( 1 );
	char answer[CL_CVARINFO_CHARS];
	if( strlen( name ) + strlen( prefix ) + 2 >= CL_CVARINFO_CHARS - 1 ) {
		CL_AddReliableCommand( "cvarinfo \"invalid\"" );
		return;
	}
	Q_snprintfz( answer, sizeof( answer ), "%s%s\" ", prefix, name );

	// A server learns nothing of a hidden one: not even that it is set.
	const char *value = CL_CvarHidden( name ) ? "" : Cvar_String( name );
	if( !value || !value[0] )
		value = "not found";

	if( strlen( value ) + strlen( answer ) + 2 >= CL_CVARINFO_CHARS - 1 ) {
		if( strlen( answer ) + 11 > CL_CVARINFO_CHARS - 2 ) {
			CL_AddReliableCommand( "cvarinfo \"invalid\"" );
			return;
		}
		Q_strncatz( answer, "\"too long\"", sizeof( answer ) );
	} else {
		Q_strncatz( answer, va( "\"%s\"", value ), sizeof( answer ) );
	}
	CL_AddReliableCommand( answer );
}

// A precache while a map is loaded or its chain runs comes from a confused (or hostile) server.
static bool CL_PrecacheRunsAlready( void ) {
	return cl.cms || ( cls.download.requestname && cls.download.requestnext );
}

void CL_Precache_f( void ) {
	const bool demoJump = cls.demo.playing && cls.demo.play_jump;
	if( !demoJump && CL_PrecacheRunsAlready() ) {
		Com_DPrintf( "CL_Precache_f: ignored, the map is loaded or being precached\n" );
		return;
	}
	const int spawncount = atoi( Cmd_Argv( 1 ) );

	FS_RemovePurePaks();

	if( cls.demo.playing ) {
		if( demoJump ) {
			CL_GameModule_Reset();
		} else {
			CL_LoadMap( cl.configstrings[CS_WORLDMODEL] );
			CL_GameModule_Init();
		}
		// the load adds no game time to the next frame
		cls.demo.play_ignore_next_frametime = true;
		return;
	}

	CL_BeginPrecache( spawncount );
}
