// The pure list: the packs every client of this server must also have, with their checksums.
#include "server/server.h"

#include <strings.h>

// The game module's file, by the platform's module rule.
static const char *SV_GameModuleFilename( void ) {
	return LIB_PREFIX "game" LIB_SUFFIX;
}

void SV_AddPurePak( const char *pakname ) {
	// A pack already listed is skipped before its checksum is taken, so one named both as the
	// module's pack and in the explicit list appears once.
	if( !pakname || !pakname[0] || Com_FindPakInPureList( svs.purelist, pakname ) )
		return;
	Com_AddPakToPureList( &svs.purelist, pakname, FS_ChecksumBaseFile( pakname ), sv_mempool );
}

void SV_AddPureFile( const char *filename ) {
	if( !filename || !filename[0] )
		return;
	// A file that lies in no pack adds nothing and is no error here.
	const char *pakname = FS_PakNameForFile( filename );
	if( !pakname )
		return;
	Com_DPrintf( "Pure file: %s (%s)\n", pakname, filename );
	SV_AddPurePak( pakname );
}

static bool SV_IsValidModulePak( const char *name ) {
	const char *base = strrchr( name, '/' );
	// Only the part after the last slash has to begin with "modules", in either case; a name
	// without a slash is tested whole.
	base = base ? base + 1 : name;
	return !strncasecmp( base, "modules", 7 ) && FS_IsPakValid( name, NULL );
}

void SV_ReloadPureList( void ) {
	Com_FreePureList( &svs.purelist );

	if( sv_pure_forcemodulepk3->string[0] ) {
		if( SV_IsValidModulePak( sv_pure_forcemodulepk3->string ) ) {
			SV_AddPurePak( sv_pure_forcemodulepk3->string );
		} else {
			Com_Printf( "Warning: Invalid value for sv_pure_forcemodulepk3, disabling\n" );
			Cvar_ForceSet( "sv_pure_forcemodulepk3", "" );
		}
	}

	// A second test and not an else: a forced pack found invalid was disabled just above, and the
	// list then falls back to the pack that holds the game module.
	if( !sv_pure_forcemodulepk3->string[0] ) {
		const char *module = SV_GameModuleFilename();
		if( FS_PakNameForFile( module ) ) {
			SV_AddPureFile( module );
		} else if( sv_pure->integer ) {
			Com_Printf( "Warning: Game module not in pk3, disabling pure mode\n" );
			Com_Printf( "sv_pure_forcemodulepk3 can be used to force the pure system to use a different module\n" );
			Cvar_ForceSet( "sv_pure", "0" );
		}
	}

	char **paknames = NULL;
	const int numpaks = FS_GetExplicitPurePakList( &paknames );
	for( int i = 0; i < numpaks; i++ ) {
		SV_AddPurePak( paknames[i] );
		// The names and the array are this function's to free, each name only after it was added.
		Mem_Free( paknames[i] );
	}
	if( paknames )
		Mem_Free( paknames );
}

void SV_PureList_f( void ) {
	Com_Printf( "Pure files:\n" );
	for( const purelist_t *p = svs.purelist; p; p = p->next )
		Com_Printf( "- %s (%u)\n", p->filename, (unsigned)p->checksum );
}
