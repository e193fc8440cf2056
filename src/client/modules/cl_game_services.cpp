// The client's services behind the client game's import table: configstrings, user commands,
// collision on the client's own map, the world model's visibility and the listener update.
#include "client/cl_local.h"
#include "client/modules/cl_modules_local.h"
#include "ref_gl/r_public.h"

void CL_GameModule_GetConfigString( int i, char *str, int size ) {
	if( i < 0 || i >= MAX_CONFIGSTRINGS ) {
		Com_DPrintf( S_COLOR_RED "CL_GameModule_GetConfigString: i > MAX_CONFIGSTRINGS" );
		return;
	}
	if( !str || size <= 0 ) {
		Com_DPrintf( S_COLOR_RED "CL_GameModule_GetConfigString: NULL string" );
		return;
	}
	Q_strncpyz( str, cl.configstrings[i], (size_t)size );
}

// The names of the module's commands. The game's commands, which the server names, become
// commands of the client game, and commands win over aliases and variables: a server must never
// take over "quit", the player's aliases or variables, or a secret's name ("rcon_password
// hunter2" would be forwarded to it) that way.
constexpr int CL_GAMEMODULE_MAX_COMMANDS = 128;
static char cl_gameModuleCommands[CL_GAMEMODULE_MAX_COMMANDS][MAX_CONFIGSTRING_CHARS];

static char *CL_GameModule_FindCommand( const char *name ) {
	for( char *slot : cl_gameModuleCommands ) {
		if( slot[0] && !strcasecmp( slot, name ) )
			return slot;
	}
	return nullptr;
}

void CL_GameModule_AddCommand( const char *name, xcommand_t function ) {
	if( !name || !name[0] )
		return;
	if( !CL_GameModule_FindCommand( name ) ) {
		if( Cmd_NameInUse( name ) || Cvar_IsSecretName( name ) ) {
			Com_DPrintf( "The client game's command \"%s\" is refused: the name is the client's already\n", name );
			return;
		}
		char *slot = nullptr;
		for( char *free : cl_gameModuleCommands ) {
			if( !free[0] ) {
				slot = free;
				break;
			}
		}
		if( !slot || strlen( name ) >= MAX_CONFIGSTRING_CHARS ) {
			Com_Printf( "The client game's command \"%s\" is refused: no room for it\n", name );
			return;
		}
		Q_strncpyz( slot, name, MAX_CONFIGSTRING_CHARS );
	}
	Cmd_AddCommand( name, function );
}

void CL_GameModule_RemoveCommand( const char *name ) {
	char *slot = name ? CL_GameModule_FindCommand( name ) : nullptr;
	if( !slot ) {
		Com_DPrintf( "The client game removes a command it has not added: %s\n", name ? name : "" );
		return;
	}
	Cmd_RemoveCommand( slot );
	slot[0] = 0;
}

void CL_GameModule_RemoveAllCommands( void ) {
	for( char *slot : cl_gameModuleCommands ) {
		if( slot[0] )
			Cmd_RemoveCommand( slot );
		slot[0] = 0;
	}
}

void CL_GameModule_NET_GetUserCmd( int frame, usercmd_t *cmd ) {
	if( !cmd )
		return;
	*cmd = cl.cmds[frame < 0 ? 0 : ( frame & CL_CMD_MASK )];
}

int CL_GameModule_NET_GetCurrentUserCmdNum( void ) {
	return cls.ucmd_head;
}

void CL_GameModule_NET_GetCurrentState( int *incomingAcknowledged, int *outgoingSequence, int *outgoingSent ) {
	if( incomingAcknowledged )
		*incomingAcknowledged = cls.ucmd_acknowledged;
	if( outgoingSequence )
		*outgoingSequence = cls.ucmd_head;
	if( outgoingSent )
		*outgoingSent = cls.ucmd_sent;
}

void CL_GameModule_RefreshMouseAngles( void ) {
	CL_UpdateCommandInput();
}

void CL_GameModule_R_RegisterWorldModel( const char *name ) {
	if( !CL_MediaNameAllowed( name, "map" ) )
		return;
	// the renderer reads the two counts and the rows exactly as the collision model keeps them
	const dvis_t *vis = cl.cms ? reinterpret_cast<const dvis_t *>( CM_PVSData( cl.cms ) ) : nullptr;
	R_RegisterWorldModel( name, vis );
}

int CL_GameModule_CM_NumInlineModels( void ) {
	return CM_NumInlineModels( cl.cms );
}

cmodel_t *CL_GameModule_CM_InlineModel( int num ) {
	return CM_InlineModel( cl.cms, num );
}

cmodel_t *CL_GameModule_CM_ModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return CM_ModelForBBox( cl.cms, mins, maxs );
}

cmodel_t *CL_GameModule_CM_OctagonModelForBBox( const vec3_t mins, const vec3_t maxs ) {
	return CM_OctagonModelForBBox( cl.cms, mins, maxs );
}

void CL_GameModule_CM_TransformedBoxTrace( trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
	CM_TransformedBoxTrace( cl.cms, tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
}

int CL_GameModule_CM_TransformedPointContents( const vec3_t p, cmodel_t *cmodel, const vec3_t origin,
	const vec3_t angles ) {
	return CM_TransformedPointContents( cl.cms, p, cmodel, origin, angles );
}

void CL_GameModule_CM_RoundUpToHullSize( vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	CM_RoundUpToHullSize( cl.cms, mins, maxs, cmodel );
}

void CL_GameModule_CM_InlineModelBounds( cmodel_t *cmodel, vec3_t mins, vec3_t maxs ) {
	CM_InlineModelBounds( cl.cms, cmodel, mins, maxs );
}

// Audio goes into an AVI dump only while a playing demo is being dumped with sound.
static bool CL_GameModule_AviAudio( void ) {
	return cls.demo.avi && cls.state == CLSTATE_ACTIVE && cls.demo.playing && !cls.demo.play_jump &&
		cls.demo.avi_audio;
}

void CL_GameModule_SoundUpdate( const vec3_t origin, const vec3_t velocity, const vec3_t forward,
	const vec3_t right, const vec3_t up, const char *identity ) {
	CL_SoundModule_Update( origin, velocity, forward, right, up, identity, CL_GameModule_AviAudio() );
}
