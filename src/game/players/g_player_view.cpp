// What a spawned player sees at each snapshot: zoom, the camera of the dead, liquids and
// drowning, damage and hit feedback, effects, sound and frame, and the delta angles.
#include "game/g_traps.h"

static int G_MatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}

// A full turn is 65536 steps, so 90 degrees gives 16384. The mask wraps what lies outside one
// turn: -90 gives -16384, which becomes 49152, the same as 270 degrees.
static int G_AngleToShort( float angle ) {
	return (int)( angle * 65536 / 360 ) & 65535;
}

// Folds one hit into the running direction and total that G_ClientDamageFeedback turns into an
// event at the end of the snapshot. The direction is a mean weighted by damage, so a heavy hit
// outweighs several light ones. A null basedir counts as a zero direction and pulls the mean
// toward zero.
void G_ClientAddDamageIndicatorImpact( game_client_t *client, int damage, const vec3_t basedir ) {
	// The pointer must lie inside the game.clients array, one entry per client slot. Refusing
	// damage below 1 also keeps the divisor of the weight above zero.
	if( damage < 1 || !client || client < game.clients || client >= game.clients + gs.maxclients )
		return;
	vec3_t dir = { 0, 0, 0 };
	if( basedir )
		VectorNormalize2( basedir, dir );
	// The share of this hit in the new total, which is why the total is raised only after the
	// loop. A first hit of 30 has weight 1 and sets the direction outright; a following hit of 10
	// has weight 10 / 40 = 0.25.
	const float weight = (float)damage / (float)( damage + client->indicatorDamage );
	for( int i = 0; i < 3; i++ )
		client->indicatorDir[i] += ( dir[i] - client->indicatorDir[i] ) * weight;
	client->indicatorDamage += damage;
}

// Turns what the player took and dealt since the last snapshot into player state events. It must
// run before G_ClientEndSnapFrame clears the indicator fields and before it calls
// G_ReleaseClientPSEvent.
void G_ClientDamageFeedback( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	const int damage = client->indicatorDamage;
	if( damage ) {
		const int byteDir = DirToByte( client->indicatorDir );
		// The top step is the default, so 61 and more keep it. The bounds are inclusive: 20 stays
		// in the lowest step and 21 moves to the next.
		int event = PSEV_DAMAGE_80;
		if( damage <= 20 )
			event = PSEV_DAMAGE_20;
		else if( damage <= 40 )
			event = PSEV_DAMAGE_40;
		else if( damage <= 60 )
			event = PSEV_DAMAGE_60;
		G_AddPlayerStateEvent( client, event, byteDir );
	}

	const float given = ent->snap.damageGiven, teamGiven = ent->snap.damageTeamGiven;
	if( !given && !teamGiven && !ent->snap.kill && !ent->snap.teamkill )
		return;
	int hit;
	// Harm to the team is tested first, so a team kill hides an enemy kill in the same snapshot.
	// Without a kill, 30 to the team against 10 to enemies gives 5, since 30 > 20; with a kill, it
	// takes more than 50 to the team. Among plain hits a lower number means more damage.
	if( ent->snap.teamkill || teamGiven > 50 || ( teamGiven > 2 * given && !ent->snap.kill ) )
		hit = 5;
	else if( ent->snap.kill )
		hit = 4;
	else if( given >= 75 )
		hit = 0;
	else if( given >= 45 )
		hit = 1;
	else if( given >= 20 )
		hit = 2;
	else
		hit = 3;
	G_AddPlayerStateEvent( client, PSEV_HIT, hit );
}

// Works in place: vieworg goes in as the eye and comes out as the camera, and the pitch is
// rewritten. Both traces skip passent, so the body being watched doesn't block its own camera. The
// camera spot is worked out from the forward vector taken before the pitch changes.
void G_ProjectThirdPersonView( vec3_t vieworg, vec3_t viewangles, edict_t *passent ) {
	static const vec3_t mins = { -4, -4, -4 }, maxs = { 4, 4, 4 };
	const float thirdPersonDistance = 60;
	vec3_t forward, right, up;
	AngleVectors( viewangles, forward, right, up );

	vec3_t chasedest;
	VectorMA( vieworg, -thirdPersonDistance, forward, chasedest );
	chasedest[2] += 8;

	trace_t trace;
	vec3_t stop;
	// Finds the point the eye looks at, up to 512 units ahead, so that the pitch can be aimed at
	// it again.
	VectorMA( vieworg, 512, forward, stop );
	G_Trace( &trace, vieworg, mins, maxs, stop, passent, MASK_SOLID );
	const vec3_t focus = { trace.endpos[0], trace.endpos[1], trace.endpos[2] };
	vec3_t flat = { focus[0] - vieworg[0], focus[1] - vieworg[1], 0 };
	float dist = sqrtf( flat[0] * flat[0] + flat[1] * flat[1] );
	// Looking almost straight up or down leaves next to no flat distance. The floor of 1 keeps the
	// pitch just short of vertical: a focus 100 units above gives about -89.4 degrees.
	if( dist < 1 )
		dist = 1;
	viewangles[PITCH] = -RAD2DEG( atan2f( focus[2] - vieworg[2], dist ) );

	G_Trace( &trace, vieworg, mins, maxs, chasedest, passent, MASK_SOLID );
	// When a wall cuts the way back short, the camera is lifted in proportion to the distance
	// lost: a fraction of 0.25 lifts it by 24 units. The raised point may itself lie in something
	// solid, so a new trace from the eye decides where the camera ends.
	if( trace.fraction != 1.0f ) {
		vec3_t raised;
		VectorCopy( trace.endpos, raised );
		raised[2] += ( 1.0f - trace.fraction ) * 32;
		G_Trace( &trace, vieworg, mins, maxs, raised, passent, MASK_SOLID );
		VectorCopy( trace.endpos, chasedest );
	}
	VectorCopy( chasedest, vieworg );
}

// Puts a dead player's view behind the body left in the body queue, turned toward the killer while
// there is a clear line to him. With no body found, the view stays as it was.
void G_Client_DeadView( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	edict_t *body = nullptr;
	for( int i = 0; i < BODY_QUEUE_SIZE && !body; i++ ) {
		// Edict 0 is the world and the clients take 1 to maxclients, so the body queue starts at
		// maxclients + 1.
		edict_t *e = &game.edicts[gs.maxclients + 1 + i];
		if( e->r.inuse && e->s.modelindex && e->activator == ent && G_IsBodyQueueSlot( e ) )
			body = e;
	}
	if( !body )
		return;

	VectorCopy( body->s.origin, ent->s.origin );
	VectorCopy( ent->s.origin, ent->s.origin2 );
	ent->s.teleported = 1;
	client->ps.viewangles[ROLL] = 0;
	client->ps.viewangles[PITCH] = 0;

	// The first blocked line clears the body's enemy for good as far as this function goes: later
	// snapshots skip the turn, even if the killer steps back into sight.
	if( body->enemy && body->enemy != ent ) {
		trace_t trace;
		G_Trace( &trace, ent->s.origin, vec3_origin, vec3_origin, body->enemy->s.origin, body, MASK_OPAQUE );
		if( trace.fraction != 1.0f )
			body->enemy = nullptr;
		else
			client->ps.viewangles[YAW] = LookAtKillerYAW( ent, nullptr, body->enemy );
	}

	// The camera is projected from a copy, so ent->s.origin stays at the body. The angles are
	// passed directly, because the new pitch is wanted in the player state.
	vec3_t origin;
	VectorCopy( ent->s.origin, origin );
	G_ProjectThirdPersonView( origin, client->ps.viewangles, body );
	VectorCopy( client->ps.viewangles, ent->s.angles );
	VectorCopy( origin, client->ps.pmove.origin );
	VectorClear( client->ps.pmove.velocity );
	GS_SnapPosition( client->ps.pmove.origin, ent->r.mins, ent->r.maxs, ENTNUM( ent ), G_SolidMaskForEnt( ent ) );
}

// A client on the spectator team never counts as dead here, whatever its health; an entity without
// a client is judged by health alone.
static bool G_DeadForView( const edict_t *ent ) {
	return ( !ent->r.client || ent->s.team != TEAM_SPECTATOR ) && G_RoundedHealth( ent->health ) <= 0;
}

static void G_WorldSound( edict_t *ent, const char *name ) {
	G_Sound( ent, CHAN_AUTO, trap_SoundIndex( name ), ATTN_NORM );
}

// Hurts a submerged player once the air is gone, then again after each wait of 1000 ms. The damage
// grows by 2 each time up to 15. G_PlayerWorldEffects resets it to 2 out of the water, so the hits
// run 4, 6, 8 and so on to 14, then 15.
static void G_PlayerDrowns( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( ent->airTimeout >= level.time || client->spawnState.nextDrownTime >= level.time )
		return;
	if( ent->r.client && ent->s.team != TEAM_SPECTATOR && G_RoundedHealth( ent->health ) <= 0 )
		return;
	client->spawnState.nextDrownTime = level.time + 1000;
	client->spawnState.drownDamage = std::min( client->spawnState.drownDamage + 2, 15 );
	// The gasp is picked before the damage is dealt: 1 if the player will have health left after
	// this hit, 2 if it would bring him to zero or below.
	G_AddEvent( ent, EV_GASP, G_RoundedHealth( ent->health ) - client->spawnState.drownDamage > 0 ? 1 : 2, true );
	ent->painDebounceTime = level.time;
	G_Damage( ent, game.edicts, game.edicts, vec3_origin, vec3_origin, ent->s.origin, (float)client->spawnState.drownDamage,
		0, 0, DAMAGE_NO_ARMOR, MOD_WATER );
}

// Compares the liquid around the player with that of the last snapshot to play entry and exit
// sounds, gasps and damage. Noclip refills the air and returns before the old values are saved, so
// the first snapshot after it compares with the state from before noclip.
void G_PlayerWorldEffects( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( ent->moveType == MOVETYPE_NOCLIP ) {
		ent->airTimeout = level.time + 12000;
		return;
	}
	const int waterlevel = ent->waterLevel, watertype = ent->waterType;
	const int oldWaterlevel = client->spawnState.oldWaterLevel, oldWatertype = client->spawnState.oldWaterType;
	client->spawnState.oldWaterLevel = waterlevel;
	client->spawnState.oldWaterType = watertype;

	if( !oldWaterlevel && waterlevel ) {
		G_WorldSound( ent, ( watertype & CONTENTS_LAVA ) ? "sounds/world/lava_in" : "sounds/world/water_in" );
		ent->flags |= FL_INWATER;
	} else if( oldWaterlevel && !waterlevel ) {
		// The exit sound goes by the old liquid type, since the current one no longer describes
		// the liquid just left.
		G_WorldSound( ent, ( oldWatertype & CONTENTS_LAVA ) ? "sounds/world/lava_out" : "sounds/world/water_out" );
		ent->flags &= ~FL_INWATER;
	}

	// The air limit is 12 seconds past the last snapshot with the head out. If it has passed, the
	// player surfaces with gasp 1; if over a second of it is used up, with gasp 2; a shorter dive
	// is silent. This must come before the limit is refilled below.
	if( oldWaterlevel == 3 && waterlevel != 3 ) {
		if( ent->airTimeout < level.time )
			G_AddEvent( ent, EV_GASP, 1, true );
		else if( ent->airTimeout < level.time + 11000 )
			G_AddEvent( ent, EV_GASP, 2, true );
	}

	if( waterlevel == 3 ) {
		G_PlayerDrowns( ent );
	} else {
		ent->airTimeout = level.time + 12000;
		client->spawnState.drownDamage = 2;
	}

	if( waterlevel && ( watertype & ( CONTENTS_LAVA | CONTENTS_SLIME ) ) ) {
		const bool lava = ( watertype & CONTENTS_LAVA ) != 0;
		// The rate is per second and grows with depth: full depth in lava is 3 * 30 = 90 a second,
		// which over a 50 ms snapshot makes 4.5.
		const float damage = waterlevel * ( lava ? 30 : 10 ) * game.snapFrameTime / 1000.0f;
		G_Damage( ent, game.edicts, game.edicts, vec3_origin, vec3_origin, ent->s.origin, damage, 0, 0, 0,
			lava ? MOD_LAVA : MOD_SLIME );
	}
}

static void G_AddPowerupEffect( edict_t *ent, int tag, int effect, int expiring ) {
	const int left = ent->r.client->ps.inventory[tag];
	if( left <= 0 )
		return;
	ent->s.effects |= effect;
	// The expiring effect is added to the normal one for the last counts, 5 down to 1.
	if( left < 6 )
		ent->s.effects |= expiring;
}

// Of the effects handled here only the stun flag is also cleared; the others are just added.
void G_SetClientEffects( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( G_DeadForView( ent ) || G_MatchState() >= MATCH_STATE_POSTMATCH )
		return;
	G_AddPowerupEffect( ent, POWERUP_QUAD, EF_QUAD, EF_EXPIRING_QUAD );
	G_AddPowerupEffect( ent, POWERUP_SHELL, EF_SHELL, EF_EXPIRING_SHELL );
	G_AddPowerupEffect( ent, POWERUP_REGEN, EF_REGEN, EF_EXPIRING_REGEN );
	const firedef_t *firedef = GS_FiredefForPlayerState( &client->ps, ent->s.weapon );
	if( firedef && firedef->fireMode == FIRE_MODE_STRONG )
		ent->s.effects |= EF_STRONG_WEAPON;
	if( client->ps.pmove.stats[PM_STAT_STUN] )
		ent->s.effects |= EF_PLAYER_STUNNED;
	else
		ent->s.effects &= ~EF_PLAYER_STUNNED;
	if( ent->flags & FL_GODMODE )
		ent->s.effects |= EF_GODMODE;
	if( client->spawnState.latchedButtons & BUTTON_BUSYICON )
		ent->s.effects |= EF_BUSYICON;
}

void G_SetClientSound( edict_t *ent ) {
	if( ent->waterLevel == 3 && ( ent->waterType & ( CONTENTS_WATER | CONTENTS_SLIME | CONTENTS_LAVA ) ) )
		ent->s.sound = trap_SoundIndex( "sounds/world/underwater" );
	else if( ent->waterLevel != 3 )
		ent->s.sound = 0;
}

void G_SetClientFrame( edict_t *ent ) {
	if( ent->s.type == ET_PLAYER )
		ent->s.frame = 0;
}

// Last step for a client before the snapshot goes out. The dead view comes early because it sets
// the view angles that the delta angles below depend on, and the feedback must queue its events
// before they are released. After the match only the stats are kept up.
void G_ClientEndSnapFrame( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( trap_GetClientState( PLAYERNUM( ent ) ) != CS_SPAWNED )
		return;

	const int zoomtime = client->ps.pmove.stats[PM_STAT_ZOOMTIME];
	const int fov = client->connState.fov;
	// A zoom time of 60 is fully zoomed in. With fov 100, zoomFov 40 and a zoom time of 30, the
	// result is 100 - 60 * 30 / 60 = 70.
	client->ps.fov = zoomtime ? fov - ( fov - client->connState.zoomFov ) * zoomtime / 60.0f : fov;

	if( G_MatchState() < MATCH_STATE_POSTMATCH ) {
		if( G_DeadForView( ent ) && !level.gametype.customDeadBodyCam )
			G_Client_DeadView( ent );
		G_PlayerWorldEffects( ent );
		G_ClientDamageFeedback( ent );
		G_SetClientStats( ent );
		G_SetClientEffects( ent );
		G_SetClientSound( ent );
		G_SetClientFrame( ent );
		client->ps.plrkeys = client->spawnState.plrkeys;
	} else {
		G_SetClientStats( ent );
	}
	// Cleared after the match too, so no damage is carried into a later snapshot.
	client->indicatorDamage = 0;
	VectorClear( client->indicatorDir );

	G_ReleaseClientPSEvent( client );

	// The delta is what must be added to the angles of the last command to get the view set by the
	// server. The cast wraps it to 16 bits: 100 - 65000 = -64900 becomes 636, the same turn.
	for( int i = 0; i < 3; i++ )
		client->ps.pmove.delta_angles[i] =
			(int16_t)( G_AngleToShort( client->ps.viewangles[i] ) - client->connState.ucmd.angles[i] );

	// For a visible or solid entity origin2 carries the velocity, which replaces the origin that
	// G_Client_DeadView may have stored there.
	if( ent->s.modelindex || ent->r.solid ) {
		ent->r.svflags |= SVF_TRANSMITORIGIN2;
		VectorCopy( ent->velocity, ent->s.origin2 );
	} else {
		ent->r.svflags &= ~SVF_TRANSMITORIGIN2;
	}
}
