// Services of the bots and items that the commands call, whose own code is not built yet.
// Each says it is missing and does nothing; none claims a success.
#include "game/g_traps.h"

static void G_CommandsNotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
}

// bots
void Cmd_ShowPLinks_f( edict_t *ent ) { G_CommandsNotBuilt( "showclosestnode: navigation tools" ); }
void Cmd_deleteClosestNode_f( edict_t *ent ) { G_CommandsNotBuilt( "deleteclosestnode: navigation tools" ); }
void AI_Cheat_NoTarget( edict_t *ent ) { G_CommandsNotBuilt( "botnotarget: bot tools" ); }
void AIDebug_ToogleBotDebug( void ) { G_CommandsNotBuilt( "botdebug: bot tools" ); }
void AITools_InitEditnodes( void ) { G_CommandsNotBuilt( "editnodes: navigation tools" ); }
void AITools_InitMakenodes( void ) { G_CommandsNotBuilt( "makenodes: navigation tools" ); }
void Cmd_SaveNodes_f( void ) { G_CommandsNotBuilt( "savenodes: navigation tools" ); }
void AITools_AddNode_Cmd( void ) { G_CommandsNotBuilt( "addnode: navigation tools" ); }
void AITools_AddBotRoamNode_Cmd( void ) { G_CommandsNotBuilt( "addbotroam: navigation tools" ); }

// items
void G_UseItem( edict_t *ent, const itemdef_t *item ) { G_CommandsNotBuilt( "G_UseItem: items" ); }
