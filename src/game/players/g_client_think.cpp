// One user command of a player (lag compensation, the shared movement, touches, the weapon
// step) and the per-frame step of every spawned client, the predicted-event hook of the shared
// code and the removal of idle players.
#include "game/g_traps.h"

// Holds the results of the latest Pmove. G_CopyMoveResults, G_TouchMoveEntities and
// G_ClientRaiseInstashield read it directly, so they belong after the move of the same command.
static pmove_t pm;   // one move at a time; cleared before each

// A time delta within -max..0; a limit of 0 or less turns lag compensation off.
static int G_ClampTimeDelta( int delta, int maxDelta ) {
	if( maxDelta <= 0 )
		return 0;
	// std::clamp needs a lower bound no greater than the upper one. A negative maxDelta would
	// break that, hence the early return above.
	return std::clamp( delta, -maxDelta, 0 );
}

// Half a snapshot and the nudge are added to the command's delta, the sum is clamped, and the
// result is averaged with the mean of recent deltas. With a half snapshot of 25, no nudge and a
// limit of 200, -100 gives d = -75. Earlier deltas of -80 and -90 have the mean -85, so -80 is
// returned.
int G_ClientTimeDelta( game_client_t *client, int timeDelta ) {
	const int maxDelta = g_antilag_maxtimedelta->integer;
	int d = timeDelta + (int)( game.snapFrameTime * 0.5 ) + g_antilag_timenudge->integer;
	d = G_ClampTimeDelta( d, maxDelta );

	int sum = 0, count = 0;
	const int head = client->connState.timeDeltasHead;
	// timeDeltasHead counts every delta stored so far, so the window is the last six or, early on,
	// fewer. Entries of zero are skipped and do not pull the mean towards no compensation.
	for( int i = std::max( head - 6, 0 ); i < head; i++ ) {
		const int raw = client->connState.timeDeltas[i % CLIENT_TIMEDELTAS];
		if( raw < 0 ) {
			sum += raw;
			count++;
		}
	}
	const int result = count ? (int)( ( sum / count + d ) * 0.5 ) : d;
	// The clamped d is stored and not the blended result, so the smoothing never feeds on its own
	// output.
	client->connState.timeDeltas[head % CLIENT_TIMEDELTAS] = d;
	client->connState.timeDeltasHead++;
	return result;
}

void ClientMakePlrkeys( game_client_t *client, const usercmd_t *ucmd ) {
	if( !client )
		return;
	uint8_t keys = 0;
	if( ucmd->forwardmove > 0 )
		keys |= KEYICON_FORWARD;
	if( ucmd->forwardmove < 0 )
		keys |= KEYICON_BACKWARD;
	if( ucmd->sidemove < 0 )
		keys |= KEYICON_LEFT;
	if( ucmd->sidemove > 0 )
		keys |= KEYICON_RIGHT;
	if( ucmd->buttons & BUTTON_ATTACK )
		keys |= KEYICON_FIRE;
	if( ucmd->upmove > 0 )
		keys |= KEYICON_JUMP;
	if( ucmd->upmove < 0 )
		keys |= KEYICON_CROUCH;
	if( ucmd->buttons & BUTTON_SPECIAL )
		keys |= KEYICON_SPECIAL;
	// The whole byte is replaced on each call, so a released key disappears with the next command.
	client->spawnState.plrkeys = keys;
}

static bool G_CommandIsActive( const usercmd_t *ucmd, const usercmd_t *last ) {
	// A held movement key or button counts on every command, while a view that stays still does
	// not. The busy-icon bit is masked out, since otherwise it alone would keep a player active.
	return ucmd->forwardmove || ucmd->sidemove || ucmd->upmove || ( ucmd->buttons & ~BUTTON_BUSYICON ) ||
		ucmd->angles[PITCH] != last->angles[PITCH] || ucmd->angles[YAW] != last->angles[YAW];
}

static int G_MatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}
static bool G_MatchFlag( int flag ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & flag ) != 0;
}

static int G_PlayerMoveType( const edict_t *ent ) {
	// Only these two move types can move, and only before the postmatch states and outside a
	// pause. The gib test comes first, so a gibbed entity gets PM_GIB even with MOVETYPE_NOCLIP.
	if( G_MatchState() < MATCH_STATE_POSTMATCH && !G_MatchFlag( MATCHFLAG_PAUSED ) &&
		( ent->moveType == MOVETYPE_PLAYER || ent->moveType == MOVETYPE_NOCLIP ) ) {
		if( ent->s.type == ET_GIB )
			return PM_GIB;
		return ent->moveType == MOVETYPE_NOCLIP ? PM_SPECTATOR : PM_NORMAL;
	}
	return PM_FREEZE;
}

static void G_CopyMoveResults( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	VectorCopy( client->ps.pmove.origin, ent->s.origin );
	VectorCopy( client->ps.pmove.velocity, ent->velocity );
	VectorCopy( client->ps.viewangles, ent->s.angles );
	ent->viewHeight = (int)client->ps.viewheight;
	VectorCopy( pm.mins, ent->r.mins );
	VectorCopy( pm.maxs, ent->r.maxs );
	ent->waterLevel = pm.waterLevel;
	ent->waterType = pm.waterType;
	if( pm.groundEntity == -1 ) {
		ent->groundEntity = nullptr;
	} else {
		// Runs after every move that ends on the ground, not just on landing.
		G_AwardResetPlayerComboStats( ent );
		ent->groundEntity = &game.edicts[pm.groundEntity];
		ent->groundEntityLinkCount = ent->groundEntity->r.linkcount;
	}
	// Linking comes last because it must see the new origin and box.
	GClip_LinkEntity( ent );
}

// Health and the powerup's count are spent per millisecond of the command, so more commands
// give no more health.
static void G_ClientRegenerate( edict_t *ent, int msec ) {
	int *regen = &ent->r.client->ps.inventory[POWERUP_REGEN];
	if( *regen <= 0 || ent->health >= 200 )
		return;
	// Ten points a second: a 16 ms command adds 0.16.
	ent->health += msec * 0.001f * 10;
	if( ent->health >= 199 )
		( *regen )--;
}

static void G_TouchMoveEntities( edict_t *ent ) {
	if( ent->moveType == MOVETYPE_NOCLIP )
		return;
	for( int i = 0; i < pm.numTouchEnts; i++ ) {
		const int num = pm.touchEnts[i];
		// The move may list an entity more than once, and only its first entry counts: 5, 9, 5
		// touches 5 and 9 once each.
		bool seen = false;
		for( int j = 0; j < i && !seen; j++ )
			seen = pm.touchEnts[j] == num;
		if( seen || num < 0 || num >= game.numentities )
			continue;
		edict_t *other = &game.edicts[num];
		G_CallTouch( other, ent, nullptr, 0 );
	}
}

static void G_ClientLatchButtons( edict_t *ent, const usercmd_t *ucmd ) {
	game_client_t *client = ent->r.client;
	// Buttons are only added to the latch here, so a short press survives later commands without
	// it. A dead player's presses count only once the minimum respawn delay has passed.
	if( G_IsDeadPlayer( ent ) ) {
		if( ent->deathTimeStamp + g_respawn_delay_min->integer <= level.time )
			client->spawnState.latchedButtons |= ucmd->buttons;
	} else if( client->ps.pmove.stats[PM_STAT_NOUSERCONTROL] <= 0 ) {
		client->spawnState.latchedButtons |= ucmd->buttons;
	}
}

static void G_ClientRaiseInstashield( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	// Crouching raises the shield, and only at full charge. The exact comparison with 100 works
	// because G_ChargeInstashield clamps to exactly that value.
	if( !G_MatchFlag( MATCHFLAG_INSTAGIB ) || !g_instashield->integer || client->ps.pmove.pm_type != PM_NORMAL ||
		pm.cmd.upmove >= 0 || client->spawnState.instashieldCharge != 100 || client->ps.inventory[POWERUP_SHELL] )
		return;
	client->ps.inventory[POWERUP_SHELL] = (int)client->spawnState.instashieldCharge;
	const itemdef_t *shell = GS_FindItemByTag( POWERUP_SHELL );
	if( shell && shell->pickupSound )
		G_Sound( ent, CHAN_AUTO, trap_SoundIndex( shell->pickupSound ), ATTN_NORM );
}

void ClientThink( edict_t *ent, usercmd_t *ucmd, int timeDelta ) {
	game_client_t *client = ent->r.client;
	const int entNum = ENTNUM( ent );
	client->ps.POVnum = entNum;
	client->ps.playerNum = entNum - 1;

	const int maxDelta = g_antilag_maxtimedelta->integer;
	if( ent->r.svflags & SVF_FAKECLIENT )
		client->connState.timeDelta = 0;
	else
		client->connState.timeDelta = G_ClientTimeDelta( client, timeDelta );
	// The ring may hold deltas stored under a larger limit. After the limit is lowered or set to
	// 0, the blend could still exceed it without this second clamp.
	client->connState.timeDelta = G_ClampTimeDelta( client->connState.timeDelta, maxDelta );

	// Must come before the next assignment, which overwrites the previous command it compares
	// with.
	if( G_CommandIsActive( ucmd, &client->connState.ucmd ) )
		G_Client_UpdateActivity( client );
	client->connState.ucmd = *ucmd;

	if( G_MatchState() == MATCH_STATE_WAITEXIT && ( ucmd->buttons & BUTTON_ATTACK ) &&
		(uint64_t)( gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] + 2000 ) < (uint64_t)game.serverTime )
		level.exitNow = true;

	// The entity is the authority between commands. Changes made outside the move, such as the
	// velocity added by G_KnockBackPush, enter the player state here.
	VectorCopy( ent->s.origin, client->ps.pmove.origin );
	VectorCopy( ent->velocity, client->ps.pmove.velocity );
	client->ps.pmove.gravity = (int)g_gravity->value;
	VectorCopy( ent->s.angles, client->ps.viewangles );
	client->ps.pmove.pm_type = G_PlayerMoveType( ent );

	memset( &pm, 0, sizeof( pm ) );
	pm.playerState = &client->ps;
	pm.cmd = *ucmd;
	// Any difference from the state the last move left, even a changed stat such as
	// PM_STAT_KNOCKBACK, sets snapInitial. That is why oldPmove is saved straight after Pmove.
	pm.snapInitial = memcmp( &client->connState.oldPmove, &client->ps.pmove, sizeof( pmove_state_t ) ) != 0;
	Pmove( &pm );
	client->connState.oldPmove = client->ps.pmove;

	G_CopyMoveResults( ent );
	GS_AddLaserbeamPoint( &client->spawnState.trail, &client->ps, ucmd->serverTime );
	G_ClientRegenerate( ent, ucmd->msec );
	G_TouchMoveEntities( ent );

	// Runs after the results are copied back, so a shot raised through G_PredictedEvent finds the
	// entity at its new place.
	ent->s.weapon = GS_ThinkPlayerWeapon( &client->ps, ucmd->buttons, ucmd->msec, client->connState.timeDelta );

	const int zoomtime = client->ps.pmove.stats[PM_STAT_ZOOMTIME];
	const int fov = client->connState.fov;
	// Zoom time runs over 60 steps: with fov 100, zoomFov 40 and zoomtime 30 the view is 100 - 60
	// * 30 / 60 = 70.
	client->ps.fov = zoomtime ? fov - ( fov - client->connState.zoomFov ) * zoomtime / 60.0f : fov;

	G_ClientLatchButtons( ent, ucmd );
	G_ClientRaiseInstashield( ent );
	ClientMakePlrkeys( client, ucmd );
}

static void G_ChargeInstashield( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( !G_MatchFlag( MATCHFLAG_INSTAGIB ) || !g_instashield->integer || ent->s.team < TEAM_PLAYERS ||
		ent->s.team > TEAM_BETA )
		return;
	float *charge = &client->spawnState.instashieldCharge;
	// An empty charge fills at 20 a second, in five seconds. With the shell up it drains at 60 a
	// second, so a full one lasts about 1.7 seconds.
	if( client->ps.inventory[POWERUP_SHELL] <= 0 ) {
		*charge = std::clamp( *charge + game.frametime * 0.001f * 20, 0.0f, 100.0f );
		return;
	}
	*charge = std::clamp( *charge - game.frametime * 0.001f * 60, 0.0f, 100.0f );
	if( *charge == 0 )
		client->ps.inventory[POWERUP_SHELL] = 0;
}

void G_ClientThink( edict_t *ent ) {
	if( !ent || !ent->r.client || trap_GetClientState( PLAYERNUM( ent ) ) != CS_SPAWNED )
		return;
	// ClientThink sets this too, but only when a command is run.
	ent->r.client->ps.POVnum = ENTNUM( ent );
	G_ChargeInstashield( ent );
	// The bot thinks before its commands are executed below.
	if( ( ent->r.svflags & SVF_FAKECLIENT ) && !ent->think && ent->ai.type == AI_TYPE_BOT )
		AI_Think( ent );
	trap_ExecuteClientThinks( PLAYERNUM( ent ) );
}

void G_PredictedEvent( int entNum, int ev, int parm ) {
	if( entNum < 0 || entNum >= game.numentities )
		return;
	edict_t *ent = &game.edicts[entNum];
	switch( ev ) {
	case EV_WEAPONACTIVATE:
		ent->s.weapon = parm;
		break;
	case EV_FIREWEAPON:
		G_FireWeapon( ent, parm );
		break;
	case EV_SMOOTHREFIREWEAPON:
		G_FireWeapon( ent, parm );
		// Returns without G_AddEvent: the shot is fired but no event is sent, unlike
		// EV_FIREWEAPON.
		return;
	case EV_FALL:
		if( parm ) {
			const vec3_t upDir = { 0, 0, 1 };
			// parm is the damage, with the world as inflictor and attacker. A fall with parm 0
			// hurts nobody but still sends its event.
			G_Damage( ent, game.edicts, game.edicts, vec3_origin, upDir, ent->s.origin, (float)parm, 0, 0, 0, MOD_FALLING );
		}
		break;
	default:
		break;
	}
	G_AddEvent( ent, ev, parm, true );
}

void G_Client_InactivityRemove( edict_t *ent ) {
	if( !ent || !ent->r.client || trap_GetClientState( PLAYERNUM( ent ) ) < CS_SPAWNED )
		return;
	game_client_t *client = ent->r.client;
	// A changed limit is corrected once: 0 or less becomes 0, which turns removal off, and 5
	// becomes 15.
	if( g_inactivity_maxtime->modified ) {
		if( g_inactivity_maxtime->value <= 0.0f )
			trap_Cvar_ForceSet( "g_inactivity_maxtime", "0.0" );
		else if( g_inactivity_maxtime->value < 15.0f )
			trap_Cvar_ForceSet( "g_inactivity_maxtime", "15.0" );
		g_inactivity_maxtime->modified = false;
	}
	const float maxtime = g_inactivity_maxtime->value;
	// A lastActivity of 0 also means no removal. With a limit of 15 and activity at 100000, the
	// player goes once level.time passes 115000.
	if( !maxtime || G_MatchState() != MATCH_STATE_PLAYTIME || !client->levelState.lastActivity ||
		client->levelState.lastActivity + maxtime * 1000 >= level.time )
		return;
	if( client->connState.team < TEAM_PLAYERS || client->connState.team > TEAM_BETA )
		return;
	G_Teams_SetTeam( ent, TEAM_SPECTATOR );
	client->connState.queueTimeStamp = 0;
	G_PrintMsg( nullptr, "%s%s has been moved to spectator after %.1f seconds of inactivity\n",
		client->connState.name, S_COLOR_YELLOW, maxtime );
}
