// The player's console commands of the client game: +scores and -scores, next and previous
// weapon, and the game's own commands, whose names the game publishes in configstrings: each
// becomes a console command without a function, which the engine forwards to the server.
#include "modules/cgame/cg_local.h"

static char cg_gameCommands[MAX_GAMECOMMANDS][MAX_CONFIGSTRING_CHARS];

static void CG_ScoresDown( void ) {
	cg.scoresHeld = true;
}

static void CG_ScoresUp( void ) {
	cg.scoresHeld = false;
}

// The weapon asked for last and the pending weapon then: steps taken before the server has
// answered go on from the one asked; once the pending weapon changes (this answer, or a weapon
// chosen another way, by its number) they start from the pending one again.
static int cg_weaponAsked, cg_weaponPendingWhenAsked;

// Next or previous weapon: the shared step over the weapons the player holds, passing over those
// without ammunition for a shot (the server would not take them in hand); the choice goes to the
// server as the game's "use" command.
static void CG_WeaponStep( int step ) {
	if( !cg.frame || cg.demoPlaying || !CG_ViewingOwnPlayer() )
		return;
	player_state_t ps = cg.frame->playerState;
	const int pending = ps.stats[STAT_PENDING_WEAPON];
	int from = pending == cg_weaponPendingWhenAsked ? cg_weaponAsked : WEAP_NONE;
	for( int tries = 0; tries < WEAP_TOTAL; tries++ ) {
		const itemdef_t *item = GS_Cmd_UseWeaponStep_f( &ps, step, from );
		if( !item || item->tag == from )
			return;
		if( GS_CheckAmmoInWeapon( &ps, item->tag ) ) {
			cg_weaponAsked = item->tag;
			cg_weaponPendingWhenAsked = pending;
			cgi.Cbuf_ExecuteText( EXEC_APPEND, va( "use %i\n", item->tag ) );
			return;
		}
		from = item->tag;
	}
}

static void CG_WeaponNext( void ) {
	CG_WeaponStep( 1 );
}

static void CG_WeaponPrev( void ) {
	CG_WeaponStep( -1 );
}

// Another slot may publish the same name: the command stays while one of them holds it.
static bool CG_GameCommandHeld( const char *name, int except ) {
	for( int i = 0; i < MAX_GAMECOMMANDS; i++ ) {
		if( i != except && !strcmp( cg_gameCommands[i], name ) )
			return true;
	}
	return false;
}

void CG_RegisterGameCommand( int index ) {
	if( index < 0 || index >= MAX_GAMECOMMANDS )
		return;
	char name[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( CS_GAMECOMMANDS + index, name, sizeof( name ) );
	char *slot = cg_gameCommands[index];
	if( !strcmp( slot, name ) )
		return;
	if( slot[0] && !CG_GameCommandHeld( slot, index ) )
		cgi.Cmd_RemoveCommand( slot );
	Q_strncpyz( slot, name, MAX_CONFIGSTRING_CHARS );
	if( name[0] && !CG_GameCommandHeld( name, index ) )
		cgi.Cmd_AddCommand( name, nullptr );
}

void CG_InitCommands( void ) {
	memset( cg_gameCommands, 0, sizeof( cg_gameCommands ) );
	cgi.Cmd_AddCommand( "+scores", CG_ScoresDown );
	cgi.Cmd_AddCommand( "-scores", CG_ScoresUp );
	cgi.Cmd_AddCommand( "weapnext", CG_WeaponNext );
	cgi.Cmd_AddCommand( "weapprev", CG_WeaponPrev );
	cg_weaponAsked = cg_weaponPendingWhenAsked = WEAP_NONE;
	for( int i = 0; i < MAX_GAMECOMMANDS; i++ )
		CG_RegisterGameCommand( i );
}

void CG_ShutdownCommands( void ) {
	cgi.Cmd_RemoveCommand( "+scores" );
	cgi.Cmd_RemoveCommand( "-scores" );
	cgi.Cmd_RemoveCommand( "weapnext" );
	cgi.Cmd_RemoveCommand( "weapprev" );
	for( int i = 0; i < MAX_GAMECOMMANDS; i++ ) {
		if( cg_gameCommands[i][0] && !CG_GameCommandHeld( cg_gameCommands[i], i ) )
			cgi.Cmd_RemoveCommand( cg_gameCommands[i] );
		cg_gameCommands[i][0] = 0;
	}
}
