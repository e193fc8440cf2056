// Choosing and configuring the game type at every level start, its cvars and the rules record
// with its defaults, and the game's questions about items and team damage answered from it.
#include <cctype>
#include <string>
#include <strings.h>

#include "game/g_traps.h"

namespace gcvar {
// These pointers are null at first. G_Gametype_RegisterCvars fills g_allow_teamdamage among
// others, and G_Gametype_CanTeamDamage tests that pointer before reading it.
cvar_t *g_gametype, *g_postmatch_timelimit, *g_countdown_time, *g_scorelimit, *g_allow_teamdamage;
cvar_t *g_allow_bunny, *g_teams_maxplayers, *g_teams_allow_uneven, *sv_mm_debug_reportbots;
}  // namespace gcvar

// For the name dm these make progs/gametypes/dm.gt for the definition and
// configs/server/gametypes/dm.cfg for the configuration.
static constexpr const char GAMETYPES_PATH[] = "progs/gametypes";
static constexpr const char GAMETYPES_EXTENSION[] = ".gt";
static constexpr const char GAMETYPE_CONFIGS_PATH[] = "configs/server/gametypes/";

// Names are pasted into console commands and file paths, where a space, semicolon, quote or slash
// would change the meaning; "dm" passes, "a;b" and "../a" do not. The length limit lets a valid
// name fit a MAX_QPATH buffer with its terminator.
bool G_ValidGametypeName( const char *name ) {
	if( !name || !name[0] || strlen( name ) >= MAX_QPATH )
		return false;
	for( const char *p = name; *p; p++ ) {
		// The cast is needed because isalnum is undefined for the negative values a plain char can
		// hold.
		if( !isalnum( (unsigned char)*p ) && *p != '_' && *p != '-' )
			return false;
	}
	return true;
}

static bool G_Instagib( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_INSTAGIB ) != 0;
}

// Applied when the question is asked and not stored in the masks, so the answer follows the
// instagib flag as it stands at that moment.
static unsigned int G_WithoutInstagibItems( unsigned int mask ) {
	return G_Instagib() ? mask & ~(unsigned int)G_INSTAGIB_NEGATE_ITEMMASK : mask;
}

// The installed names that may stand in a command; others are left out with a warning.
void G_Gametype_GenerateGametypesList( void ) {
	// A null result skips the loop and ends in the default list below.
	char *scanned = G_AllocCreateNamesList( GAMETYPES_PATH, GAMETYPES_EXTENSION, ';' );
	std::string list;
	for( int i = 0; scanned; i++ ) {
		const char *name = G_ListNameForPosition( scanned, i, ';' );
		if( !name )
			break;
		if( !G_ValidGametypeName( name ) ) {
			G_Printf( "WARNING: G_Gametype: ignoring game type with an invalid name '%s'\n", name );
			continue;
		}
		list += name;
		list += ';';
	}
	if( scanned )
		G_Free( scanned );
	// Keeps at least dm in the list, so that the fallback of G_Gametype_Init names a listed type.
	if( list.empty() )
		list = "dm;";
	trap_Cvar_ForceSet( "g_gametypes_list", list.c_str() );
}

bool G_Gametype_Exists( const char *name ) {
	if( !name || !g_gametypes_list )
		return false;
	for( int i = 0;; i++ ) {
		const char *listed = G_ListNameForPosition( g_gametypes_list->string, i, ';' );
		if( !listed )
			return false;
		if( !strcasecmp( listed, name ) )
			return true;
	}
}

bool G_Gametype_IsVotable( const char *name ) {
	if( !name )
		return false;
	// An empty list means no restriction: whatever name is asked for may be voted.
	if( !g_votable_gametypes || !g_votable_gametypes->string[0] )
		return true;
	const char *ptr = g_votable_gametypes->string;
	for( ;; ) {
		// COM_Parse moves ptr along and makes it null at the end of the text. The names here are
		// parted by white space, not by semicolons as in g_gametypes_list.
		const char *token = COM_Parse( &ptr );
		if( !ptr || !token[0] )
			return false;
		if( !strcasecmp( token, name ) )
			return true;
	}
}

void G_Gametype_SetDefaults( void ) {
	gametype_descriptor_t &gt = level.gametype;
	// -1 stands for no script; G_Gametype_ScoreEvent sends events to the generic rules while the
	// handle is negative.
	gt.asEngineHandle = -1;
	// The four masks start as the very set that instagib removes, so with these defaults an
	// instagib game lets nothing respawn or drop.
	gt.spawnableItemsMask = gt.respawnableItemsMask = gt.dropableItemsMask = gt.pickableItemsMask =
		G_INSTAGIB_NEGATE_ITEMMASK;
	gt.isTeamBased = gt.isRace = gt.hasChallengersQueue = false;
	gt.maxPlayersPerTeam = 0;
	// Respawn times are in seconds; G_Gametype_RespawnTimeForItem turns them into milliseconds, 20
	// into 20000.
	gt.ammoRespawn = 20;
	gt.armorRespawn = 25;
	gt.weaponRespawn = 5;
	gt.healthRespawn = 15;
	gt.powerupRespawn = 90;
	gt.megahealthRespawn = 20;
	gt.ultrahealthRespawn = 40;
	gt.readyAnnouncementEnabled = gt.scoreAnnouncementEnabled = gt.countdownEnabled = false;
	gt.mathAbortDisabled = gt.shootingDisabled = gt.infiniteAmmo = false;
	gt.canForceModels = true;
	gt.canShowMinimap = false;
	gt.teamOnlyMinimap = true;
	gt.customDeadBodyCam = false;
	gt.spawnpointRadius = 64;
	gt.mmCompatible = false;
}

static void G_Gametype_RegisterCvars( void ) {
	// With CVAR_LATCH a new value waits in latched_string until G_Gametype_Init takes it up at a
	// level start. trap_Cvar_Get keeps the value of a cvar that already exists, so registering
	// again at each level does not reset it.
	g_gametype = trap_Cvar_Get( "g_gametype", "dm", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH );
	g_warmup_timelimit = trap_Cvar_Get( "g_warmup_timelimit", "5", CVAR_ARCHIVE );
	g_postmatch_timelimit = trap_Cvar_Get( "g_postmatch_timelimit", "4", CVAR_ARCHIVE );
	g_countdown_time = trap_Cvar_Get( "g_countdown_time", "5", CVAR_ARCHIVE );
	g_match_extendedtime = trap_Cvar_Get( "g_match_extendedtime", "2", CVAR_ARCHIVE );
	g_timelimit = trap_Cvar_Get( "g_timelimit", "10", CVAR_ARCHIVE );
	g_scorelimit = trap_Cvar_Get( "g_scorelimit", "0", CVAR_ARCHIVE );
	g_allow_falldamage = trap_Cvar_Get( "g_allow_falldamage", "1", CVAR_ARCHIVE );
	g_allow_selfdamage = trap_Cvar_Get( "g_allow_selfdamage", "1", CVAR_ARCHIVE );
	g_allow_teamdamage = trap_Cvar_Get( "g_allow_teamdamage", "1", CVAR_ARCHIVE );
	g_allow_bunny = trap_Cvar_Get( "g_allow_bunny", "1", CVAR_ARCHIVE | CVAR_READONLY );
	sv_mm_debug_reportbots = trap_Cvar_Get( "sv_mm_debug_reportbots", "0", CVAR_CHEAT );
}

// Runs the game type's server configuration file and the start-server command of the menu.
static void G_Gametype_ExecConfig( const char *name ) {
	// Comes before the name test, so the queue is set up even when the configuration is refused.
	G_InitChallengersQueue();
	if( !G_ValidGametypeName( name ) ) {
		G_Printf( "G_Gametype: not loading the configuration of an invalid name '%s'\n", name );
		return;
	}
	G_Printf( "loading %s%s.cfg\n", GAMETYPE_CONFIGS_PATH, name );
	trap_Cmd_ExecuteText( EXEC_NOW, va( "exec %s%s.cfg silent\n", GAMETYPE_CONFIGS_PATH, name ) );
	// The exec command puts the file's text into the command buffer; running the buffer here makes
	// its settings count before the game type is set up.
	trap_Cbuf_Execute();
	// Runs after the configuration file, so it can override what the file set.
	trap_Cmd_ExecuteText( EXEC_NOW, "vstr ui_startservercmd\n" );
	trap_Cbuf_Execute();
}

// Settles the name first, then runs the configuration if the type changed, sets the defaults and
// lets the script, or else the generic rules, alter them. The list must be built before the first
// G_Gametype_Exists, which searches it.
void G_Gametype_Init( void ) {
	G_Match_ForgetReports();
	g_gametypes_list = trap_Cvar_Get( "g_gametypes_list", "", CVAR_ARCHIVE | CVAR_NOSET );
	G_Gametype_GenerateGametypesList();
	g_votable_gametypes = trap_Cvar_Get( "g_votable_gametypes", "", CVAR_ARCHIVE );

	// the first level of the module's life always configures its game type
	bool changed = game.levelSpawnCount <= 1;
	G_Gametype_RegisterCvars();

	if( g_gametype->latched_string ) {
		if( G_Gametype_Exists( g_gametype->latched_string ) ) {
			char name[MAX_QPATH];
			// Copied first because setting the cvar can free the string that was passed to it.
			Q_strncpyz( name, g_gametype->latched_string, sizeof( name ) );
			g_gametype = trap_Cvar_ForceSet( "g_gametype", name );
			changed = true;
		} else {
			G_Printf( "G_Gametype: Invalid new gametype, change ignored\n" );
			char current[MAX_QPATH];
			// Setting the present value again drops the refused one, which would otherwise still
			// be pending at the next level.
			Q_strncpyz( current, g_gametype->string, sizeof( current ) );
			g_gametype = trap_Cvar_ForceSet( "g_gametype", current );
		}
	}
	// Checked even when nothing was latched, since the list was just rebuilt from the files. It
	// also catches the "error" that G_Gametype_GENERIC_Init stores after a failed script, unless a
	// type of that name is listed.
	if( !G_Gametype_Exists( g_gametype->string ) ) {
		G_Printf( "G_Gametype: Wrong value: '%s'. Setting up with default (dm)\n", g_gametype->string );
		g_gametype = trap_Cvar_ForceSet( "g_gametype", "dm" );
		changed = true;
	}

	G_Printf( "-------------------------------------\n" );
	G_Printf( "Initalizing '%s' gametype\n", g_gametype->string );

	char name[MAX_QPATH];
	// The configuration run next may change the cvar, so the rest of the setup works with this
	// copy.
	Q_strncpyz( name, g_gametype->string, sizeof( name ) );
	if( changed )
		G_Gametype_ExecConfig( name );

	GS_SetGametypeName( name );
	G_CheckCvars();
	// Must come before the script is loaded, or it would wipe what the script sets.
	G_Gametype_SetDefaults();

	if( !G_asLoadGametypeScript( name ) )
		G_Gametype_GENERIC_Init();

	trap_ConfigString( CS_GAMETYPENAME, gs.gametypeName );
	G_CheckCvars();
	if( changed )
		G_TransferRatings();
}

void G_ChecksumGametypes_f( void ) {
	if( !level.canSpawnEntities ) {
		G_Printf( "The level is being reinitialized, retry in a second\n" );
		return;
	}
	const char *gamedir = trap_Cvar_String( "fs_game" );
	for( int i = 0; g_gametypes_list; i++ ) {
		char name[MAX_QPATH];
		const char *listed = G_ListNameForPosition( g_gametypes_list->string, i, ';' );
		if( !listed )
			break;
		Q_strncpyz( name, listed, sizeof( name ) );
		if( !G_ValidGametypeName( name ) )
			continue;
		trap_Cmd_ExecuteText( EXEC_APPEND, va( "fs_checksum %s/%s/%s%s\n", gamedir, GAMETYPES_PATH, name,
			GAMETYPES_EXTENSION ) );

		char filename[MAX_QPATH];
		Q_snprintfz( filename, sizeof( filename ), "%s/%s%s", GAMETYPES_PATH, name, GAMETYPES_EXTENSION );
		Q_strlwr( filename );
		int file;
		const int length = trap_FS_FOpenFile( filename, &file, FS_READ );
		if( length < 0 ) {
			G_Printf( "WARNING: Couldn't find %s\n", filename );
			continue;
		}
		if( !length ) {
			trap_FS_FCloseFile( file );
			continue;
		}
		std::string text( (size_t)length, '\0' );
		const int got = trap_FS_Read( &text[0], (size_t)length, file );
		trap_FS_FCloseFile( file );
		// Cut to what was really read; a failed read leaves an empty text and so no sections.
		text.resize( got > 0 ? (size_t)got : 0 );

		// The file lists script sections ended by semicolons. From "dm.as;\nshared.as;" come the
		// names dm and shared.
		size_t start = 0;
		while( start < text.size() ) {
			size_t end = text.find( ';', start );
			if( end == std::string::npos )
				end = text.size();
			std::string section = text.substr( start, end - start );
			start = end + 1;
			const size_t first = section.find_first_not_of( "\n \r" );
			if( first == std::string::npos )
				continue;
			section.erase( 0, first );
			// Erasing from the last dot also removes spaces or a newline behind the extension;
			// ".as" is put back when the command is built.
			const size_t dot = section.rfind( '.' );
			if( dot != std::string::npos )
				section.erase( dot );
			// a section name from the file enters the command only when it is a plain name
			if( !G_ValidGametypeName( section.c_str() ) ) {
				G_Printf( "WARNING: %s: ignoring an invalid section name\n", filename );
				continue;
			}
			trap_Cmd_ExecuteText( EXEC_APPEND, va( "fs_checksum %s/%s/%s%s\n", gamedir, GAMETYPES_PATH,
				section.c_str(), ".as" ) );
		}
	}
	// The checksum commands were only appended to the buffer; this runs them together, in the
	// order they were queued.
	trap_Cbuf_Execute();
}

//
// Items and damage
//
int G_Gametype_CanPickUpItem( const itemdef_t *item ) {
	// Returns the matching type bits, nonzero when pickup is allowed. The generic rules set this
	// mask to 0 during countdown and after the match, which refuses every item.
	return item ? (int)( item->type & level.gametype.pickableItemsMask ) : 0;
}

bool G_Gametype_CanSpawnItem( const itemdef_t *item ) {
	return item && ( item->type & level.gametype.spawnableItemsMask ) != 0;
}

bool G_Gametype_CanRespawnItem( const itemdef_t *item ) {
	return item && ( item->type & G_WithoutInstagibItems( level.gametype.respawnableItemsMask ) ) != 0;
}

int G_Gametype_CanDropItem( const itemdef_t *item, bool ignoreMatchState ) {
	if( !item )
		return 0;
	if( !ignoreMatchState && gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] > MATCH_STATE_PLAYTIME )
		return 0;
	return (int)( item->type & G_WithoutInstagibItems( level.gametype.dropableItemsMask ) );
}

bool G_Gametype_CanTeamDamage( int damageFlags ) {
	// This flag goes before the team rules, so such damage passes even between teammates with team
	// damage turned off.
	if( damageFlags & DAMAGE_NO_PROTECTION )
		return true;
	if( !( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) )
		return true;
	return g_allow_teamdamage && g_allow_teamdamage->integer != 0;
}

// An override counts only above 0; null, 0 or a negative value leaves the game type's seconds.
// With 15 from the game type, an override of 5 gives 5000 and one of 0 gives 15000.
static int G_RespawnSeconds( const cvar_t *override, int seconds ) {
	return ( override && override->integer > 0 ? override->integer : seconds ) * 1000;
}

int G_Gametype_RespawnTimeForItem( const itemdef_t *item ) {
	if( !item )
		return -1;
	const gametype_descriptor_t &gt = level.gametype;
	if( item->type & IT_AMMO )
		return G_RespawnSeconds( g_ammo_respawn, gt.ammoRespawn );
	if( item->type & IT_WEAPON )
		return G_RespawnSeconds( g_weapon_respawn, gt.weaponRespawn );
	// Mega and ultra health are tested by tag before IT_HEALTH because they are health items too
	// and would otherwise get the ordinary time. Neither they nor powerups have an override here.
	if( item->tag == HEALTH_MEGA )
		return gt.megahealthRespawn * 1000;
	if( item->tag == HEALTH_ULTRA )
		return gt.ultrahealthRespawn * 1000;
	if( item->type & IT_HEALTH )
		return G_RespawnSeconds( g_health_respawn, gt.healthRespawn );
	if( item->type & IT_ARMOR )
		return G_RespawnSeconds( g_armor_respawn, gt.armorRespawn );
	if( item->type & IT_POWERUP )
		return gt.powerupRespawn * 1000;
	return item->quantity * 1000;
}

int G_Gametype_DroppedItemTimeout( const itemdef_t *item ) {
	return 29;
}

void G_Gametype_ScoreEvent( game_client_t *client, const char *scoreEvent, const char *scoreEventArgs ) {
	if( !scoreEvent || !scoreEvent[0] )
		return;
	// A null scoreEventArgs is passed on as it is; the generic handler drops such an event itself.
	if( level.gametype.asEngineHandle >= 0 )
		G_asCallScoreEventScript( client, scoreEvent, scoreEventArgs );
	else
		G_Gametype_GENERIC_ScoreEvent( client, scoreEvent, scoreEventArgs );
}
