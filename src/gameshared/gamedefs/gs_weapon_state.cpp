// The weapon state machine that every player carries in his player state. It never makes a shot
// itself: each step goes out as a predicted event, so the client game can run the same code.
#include "gameshared/gamedefs/gs_weapons.h"

// Steps a weapon through dropping, activating, firing, refire delay and empty clicks, with the
// state and its single timer, STAT_WEAPON_TIME, kept in the player state. GS_ThinkPlayerWeapon
// runs once per command: it counts the timer down and then tests the states in a fixed order, so
// one call can pass through several of them, while a state with time left returns early. The
// helpers add time, send events and book the shot, and GS_CheckBladeAutoAttack decides when the
// gunblade strikes without a button. The names below follow the order of weapon_state_t.
const char *const gs_weaponStateNames[WEAPON_STATE_TOTAL] = {
	"WEAPON_STATE_READY",
	"WEAPON_STATE_ACTIVATING",
	"WEAPON_STATE_DROPPING",
	"WEAPON_STATE_POWERING",
	"WEAPON_STATE_COOLDOWN",
	"WEAPON_STATE_FIRING",
	"WEAPON_STATE_RELOADING",
	"WEAPON_STATE_NOAMMOCLICK",
	"WEAPON_STATE_REFIRE",
	"WEAPON_STATE_REFIRESTRONG",
};

constexpr int NOAMMOCLICK_TIME = 100;   // ms between the first and the second empty click
constexpr int RELOAD_TIME = 50;         // ms after the second empty click

// Clients are entities 1 to maxclients, so the world (0) and a trace that hit nothing (-1) both
// fail.
static bool GS_IsClientEntity( int entNum ) {
	return entNum >= 1 && entNum <= gs.maxclients;
}

static int GS_MatchFlags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

// Looks along the aim from the eye and answers true only for a player who can take damage and, in
// a team-based match, is not on the shooter's team.
bool GS_CheckBladeAutoAttack( const player_state_t *playerState, int timeDelta ) {
	const int self = (int)playerState->POVnum;
	if( !GS_IsClientEntity( self ) )
		return false;
	if( !( playerState->pmove.stats[PM_STAT_FEATURES] & PMFEAT_GUNBLADEAUTOATTACK ) )
		return false;

	vec3_t start, forward, end;
	VectorCopy( playerState->pmove.origin, start );
	start[2] += playerState->viewheight;
	AngleVectors( playerState->viewangles, forward, nullptr, nullptr );
	// For this mode the timeout column serves as the reach: 64 units.
	VectorMA( start, (float)GS_GetWeaponDef( WEAP_GUNBLADE )->firedefWeak.timeout, forward, end );

	trace_t trace;
	module_Trace( &trace, start, vec3_origin, vec3_origin, end, self, CONTENTS_BODY, timeDelta );
	if( !GS_IsClientEntity( trace.ent ) )
		return false;

	// The state is read with a time delta of 0, while the trace above used the caller's timeDelta.
	const entity_state_t *target = module_GetEntityState( trace.ent, 0 );
	if( !target || !( target->effects & EF_TAKEDAMAGE ) || target->type != ET_PLAYER )
		return false;
	if( GS_MatchFlags() & MATCHFLAG_TEAM_BASED ) {
		const entity_state_t *shooter = module_GetEntityState( self, 0 );
		if( shooter && shooter->team == target->team )
			return false;
	}
	return true;
}

static void GS_WeaponEvent( const player_state_t *playerState, int ev, int parm ) {
	module_PredictedEvent( (int)playerState->POVnum, ev, parm );
}

// Adds instead of setting, so an overshoot shortens the next delay: a timer at -5 plus a refire
// time of 75 gives 70.
static void GS_AddWeaponTime( player_state_t *playerState, int msecs ) {
	playerState->stats[STAT_WEAPON_TIME] = (int16_t)( playerState->stats[STAT_WEAPON_TIME] + msecs );
}

// Clears the pending weapon together with the current one, so no switch is waiting when normal
// movement returns.
static void GS_ResetWeaponState( player_state_t *playerState ) {
	playerState->weaponState = WEAPON_STATE_READY;
	playerState->stats[STAT_WEAPON] = WEAP_NONE;
	playerState->stats[STAT_PENDING_WEAPON] = WEAP_NONE;
	playerState->stats[STAT_WEAPON_TIME] = 0;
}

// A shot of the current fire mode: the event, the refire delay and the ammunition spent.
static void GS_FireShot( player_state_t *playerState, const firedef_t *firedef, bool refire ) {
	const bool strong = firedef->fireMode == FIRE_MODE_STRONG;
	// The mode travels in bit 0x80 above the weapon number, so the receiver needs no second
	// parameter: weapon 3 fired strong is sent as 0x83.
	const int parm = playerState->stats[STAT_WEAPON] | ( strong ? FIREWEAPON_STRONG_BIT : 0 );

	GS_AddWeaponTime( playerState, firedef->refireTime );
	playerState->weaponState = strong ? WEAPON_STATE_REFIRESTRONG : WEAPON_STATE_REFIRE;
	// The smooth event needs both a repeat in the same mode and a smoothRefire mode, which only
	// the Lasergun rows set; a beam's first shot is therefore an ordinary one.
	GS_WeaponEvent( playerState, refire && firedef->smoothRefire ? EV_SMOOTHREFIREWEAPON : EV_FIREWEAPON, parm );

	// Infinite ammunition only skips the payment. The check before firing still applies, so the
	// player must hold enough for one shot.
	if( !( GS_MatchFlags() & MATCHFLAG_INFINITE_AMMO ) && firedef->ammoTag && firedef->ammoPerShot )
		playerState->inventory[firedef->ammoTag] -= firedef->ammoPerShot;
}

// A switch with 16 ms commands and 50 ms each way: the request sets the timer to 50, which runs
// 34, 18, 2, -14. The weapon then changes and the timer becomes 36, running 20, 4, -12, so the new
// weapon is ready, and can fire, in the eighth command.
int GS_ThinkPlayerWeapon( player_state_t *playerState, int buttons, int msecs, int timeDelta ) {
	int16_t *stats = playerState->stats;
	assert( playerState->stats[STAT_PENDING_WEAPON] >= 0 && playerState->stats[STAT_PENDING_WEAPON] < WEAP_TOTAL );

	// Returns before the timer is touched, so delays stand still during a pause.
	if( GS_MatchFlags() & MATCHFLAG_PAUSED )
		return stats[STAT_WEAPON];
	if( playerState->pmove.pm_type != PM_NORMAL ) {
		GS_ResetWeaponState( playerState );
		return WEAP_NONE;
	}
	// Only the buttons are dropped; timers and weapon switches go on.
	if( playerState->pmove.stats[PM_STAT_NOUSERCONTROL] > 0 )
		buttons = 0;
	if( !msecs )
		return stats[STAT_WEAPON];

	// The overshoot below 0 carries into the next delay, so held fire repeats exactly.
	if( stats[STAT_WEAPON_TIME] > 0 )
		stats[STAT_WEAPON_TIME] = (int16_t)( stats[STAT_WEAPON_TIME] - msecs );
	else
		stats[STAT_WEAPON_TIME] = 0;

	// Chosen anew in each call from the ammunition held, so a weapon falls to its weak mode once
	// its strong shots run out.
	const firedef_t *firedef = GS_FiredefForPlayerState( playerState, stats[STAT_WEAPON] );
	bool refire = false;

	if( playerState->weaponState == WEAPON_STATE_REFIRE || playerState->weaponState == WEAPON_STATE_REFIRESTRONG ) {
		if( stats[STAT_WEAPON_TIME] > 0 )
			return stats[STAT_WEAPON];
		const int lastMode = playerState->weaponState == WEAPON_STATE_REFIRESTRONG ? FIRE_MODE_STRONG : FIRE_MODE_WEAK;
		// The mode must match the last shot's: going from strong to weak as ammunition runs out
		// starts a new shot, not a smooth repeat.
		refire = lastMode == firedef->fireMode;
		playerState->weaponState = WEAPON_STATE_READY;
	}

	if( playerState->weaponState == WEAPON_STATE_RELOADING ) {
		if( stats[STAT_WEAPON_TIME] > 0 )
			return stats[STAT_WEAPON];
		playerState->weaponState = WEAPON_STATE_READY;
	}

	if( playerState->weaponState == WEAPON_STATE_NOAMMOCLICK ) {
		if( stats[STAT_WEAPON_TIME] > 0 )
			return stats[STAT_WEAPON];
		// Without a new request the state stays NOAMMOCLICK, which is how the attack branch below
		// tells a second empty click from the first.
		if( stats[STAT_PENDING_WEAPON] != stats[STAT_WEAPON] )
			playerState->weaponState = WEAPON_STATE_READY;
	}

	// A weapon still coming up goes down at once, its remaining activation time included.
	if( stats[STAT_PENDING_WEAPON] != stats[STAT_WEAPON] &&
		( playerState->weaponState == WEAPON_STATE_READY || playerState->weaponState == WEAPON_STATE_ACTIVATING ) ) {
		playerState->weaponState = WEAPON_STATE_DROPPING;
		// The drop time goes on top of what is left: 30 ms of activation remaining makes 80 ms
		// until the weapon changes.
		GS_AddWeaponTime( playerState, firedef->dropTime );
		if( firedef->dropTime )
			GS_WeaponEvent( playerState, EV_WEAPONDROP, 0 );
	}

	if( playerState->weaponState == WEAPON_STATE_DROPPING ) {
		if( stats[STAT_WEAPON_TIME] > 0 )
			return stats[STAT_WEAPON];
		stats[STAT_WEAPON] = stats[STAT_PENDING_WEAPON];
		// Must be read again: the activation time, and a shot later in this same call, belong to
		// the new weapon.
		firedef = GS_FiredefForPlayerState( playerState, stats[STAT_WEAPON] );
		playerState->weaponState = WEAPON_STATE_ACTIVATING;
		GS_AddWeaponTime( playerState, firedef->activationTime );
		GS_WeaponEvent( playerState, EV_WEAPONACTIVATE, stats[STAT_WEAPON] );
	}

	if( playerState->weaponState == WEAPON_STATE_ACTIVATING ) {
		if( stats[STAT_WEAPON_TIME] > 0 )
			return stats[STAT_WEAPON];
		playerState->weaponState = WEAPON_STATE_READY;
	}

	if( playerState->weaponState == WEAPON_STATE_READY || playerState->weaponState == WEAPON_STATE_NOAMMOCLICK ) {
		if( stats[STAT_WEAPON_TIME] > 0 )
			return stats[STAT_WEAPON];
		// Placed after the switching steps, so weapons can still be changed while shooting is off.
		if( GS_MatchFlags() & MATCHFLAG_NO_SHOOTING )
			return stats[STAT_WEAPON];

		if( buttons & BUTTON_ATTACK ) {
			if( GS_CheckAmmoInWeapon( playerState, stats[STAT_WEAPON] ) ) {
				playerState->weaponState = WEAPON_STATE_FIRING;
			} else if( playerState->weaponState == WEAPON_STATE_NOAMMOCLICK ) {
				// the second empty click: a request for another weapon made meanwhile stands
				playerState->weaponState = WEAPON_STATE_RELOADING;
				GS_AddWeaponTime( playerState, RELOAD_TIME );
				// The new choice only becomes pending here; the drop starts in a later call, once
				// RELOADING has run out and the state is READY again.
				if( stats[STAT_PENDING_WEAPON] == stats[STAT_WEAPON] )
					stats[STAT_PENDING_WEAPON] = (int16_t)GS_SelectBestWeapon( playerState );
			} else {
				playerState->weaponState = WEAPON_STATE_NOAMMOCLICK;
				GS_AddWeaponTime( playerState, NOAMMOCLICK_TIME );
				GS_WeaponEvent( playerState, EV_NOAMMOCLICK, 0 );
				return stats[STAT_WEAPON];
			}
		} else if( stats[STAT_WEAPON] == WEAP_GUNBLADE && playerState->pmove.stats[PM_STAT_NOUSERCONTROL] <= 0 &&
			playerState->pmove.stats[PM_STAT_NOAUTOATTACK] <= 0 && GS_CheckBladeAutoAttack( playerState, timeDelta ) ) {
			// Forces the weak mode, because firedef is the strong one while strong ammunition is
			// held. The weak row costs 0 per shot, so an automatic strike spends nothing.
			firedef = &GS_GetWeaponDef( WEAP_GUNBLADE )->firedefWeak;
			playerState->weaponState = WEAPON_STATE_FIRING;
		}
	}

	// FIRING is set only a few lines above, and GS_FireShot turns it into a refire state, so it
	// does not outlast the call.
	if( playerState->weaponState == WEAPON_STATE_FIRING )
		GS_FireShot( playerState, firedef, refire );

	return stats[STAT_WEAPON];
}
