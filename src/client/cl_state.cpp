// The connection state with the entry actions of each state, and where key events go.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

clstate_t CL_GetClientState( void ) {
	return cls.state;
}

void CL_SetClientState( clstate_t state ) {
	cls.state = state;
	Com_SetClientState( state );

	switch( state ) {
	case CLSTATE_DISCONNECTED:
		Con_Close();
		Cbuf_ExecuteText( EXEC_NOW, "menu_force 1\n" );
		CL_SetKeyDest( KEYDEST_MENU );
		break;
	case CLSTATE_GETTICKET:
	case CLSTATE_CONNECTING:
		Con_Close();
		CL_UIModule_ForceMenuOff();
		CL_SetKeyDest( KEYDEST_GAME );
		break;
	case CLSTATE_CONNECTED:
		Con_Close();
		Cvar_FixCheatVars();
		break;
	case CLSTATE_ACTIVE:
	case CLSTATE_CINEMATIC:
		R_EndRegistration();
		CL_SoundModule_EndRegistration();
		Con_Close();
		CL_UIModule_ForceMenuOff();
		CL_SetKeyDest( KEYDEST_GAME );
		// asks the server for its message of the day; a relay has none of its own
		if( !cls.sv_tv )
			CL_AddReliableCommand( "svmotd 1" );
		CL_SoundModule_Clear();
		break;
	default:
		break;
	}
}

static bool CL_ValidKeyDest( keydest_t key_dest ) {
	return (int)key_dest >= KEYDEST_GAME && (int)key_dest <= KEYDEST_DELEGATE;
}

keydest_t CL_GetKeyDest( void ) {
	return cls.key_dest;
}

void CL_SetKeyDest( keydest_t key_dest ) {
	if( !CL_ValidKeyDest( key_dest ) )
		Com_Error( ERR_DROP, "CL_SetKeyDest: invalid key_dest" );
	if( cls.key_dest == key_dest )
		return;
	// held keys are released where they were pressed
	Key_ClearStates();
	cls.key_dest = key_dest;
	Con_SetMessageModeCvar();
}

void CL_SetOldKeyDest( keydest_t key_dest ) {
	if( !CL_ValidKeyDest( key_dest ) )
		Com_Error( ERR_DROP, "CL_SetKeyDest: invalid key_dest" );
	cls.old_key_dest = key_dest;
}

void CL_ResetServerCount( void ) {
	cl.servercount = -1;
}
