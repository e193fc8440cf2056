// The events of each snapshot turned into what a player hears and sees: the sounds of shots,
// impacts, pain, deaths, pickups, jumps and movers placed in the world, the effects of shots and
// explosions, the player models' one-shot animations, and the player's own events (hits,
// damage, the announcer's lines, queued one after the other).
#include "modules/cgame/cg_local.h"

constexpr unsigned int CG_ANNOUNCER_GAP_MSEC = 1600;   // a queued line waits for the one before
constexpr int CG_ANNOUNCER_QUEUE = 8;

static struct {
	sfx_s *queue[CG_ANNOUNCER_QUEUE];
	int head, tail;
	unsigned int nextTime;    // real time
	int matchState;           // the match state the queued lines were said in
} cg_announcer;

bool CG_IsPredictedEvent( int ev ) {
	switch( ev ) {
	case EV_WEAPONACTIVATE:
	case EV_WEAPONDROP:
	case EV_NOAMMOCLICK:
	case EV_FIREWEAPON:
	case EV_SMOOTHREFIREWEAPON:
	case EV_DASH:
	case EV_WALLJUMP:
	case EV_WALLJUMP_FAILED:
	case EV_DOUBLEJUMP:
	case EV_JUMP:
	case EV_JUMP_PAD:
	case EV_FALL:
		return true;
	default:
		return false;
	}
}

void CG_StartSound( sfx_s *sfx, int entNum, int channel, float volume, float attenuation ) {
	if( !sfx )
		return;
	if( CG_ViewingOwnPlayer() && entNum == (int)cg.frame->playerState.POVnum )
		cgi.S_StartGlobalSound( sfx, channel, volume );
	else
		cgi.S_StartRelativeSound( sfx, entNum, channel, volume, attenuation );
}

// One-snapshot event entities are gone by the time a relative sound would look them up.
static void CG_EventSound( const entity_state_t *state, const vec3_t origin, sfx_s *sfx, int channel ) {
	if( !sfx )
		return;
	if( state->type >= ET_EVENT )
		cgi.S_StartFixedSound( sfx, origin, channel, 1.0f, ATTN_NORM );
	else
		CG_StartSound( sfx, state->number, channel, 1.0f, ATTN_NORM );
}

static void CG_SoundEvent( const entity_state_t *state ) {
	sfx_s *sfx = CG_SoundForIndex( state->sound );
	if( !sfx )
		return;
	const int channel = state->modelindex2 & ~CHAN_FIXED;
	const float attenuation = (float)state->colorRGBA / 16.0f;
	if( attenuation <= 0.0f ) {
		cgi.S_StartGlobalSound( sfx, channel, 1.0f );
	} else if( ( state->modelindex2 & CHAN_FIXED ) || state->ownerNum <= 0 || state->ownerNum >= MAX_EDICTS ) {
		cgi.S_StartFixedSound( sfx, state->origin, channel, 1.0f, attenuation );
	} else {
		CG_StartSound( sfx, state->ownerNum, channel, 1.0f, attenuation );
	}
}

static void CG_Announce( sfx_s *sfx, bool queued ) {
	if( !sfx )
		return;
	if( !queued || ( cg_announcer.head == cg_announcer.tail && cg.realTime >= cg_announcer.nextTime ) ) {
		cgi.S_StartGlobalSound( sfx, CHAN_AUTO, 1.0f );
		cg_announcer.nextTime = cg.realTime + CG_ANNOUNCER_GAP_MSEC;
		return;
	}
	if( cg_announcer.head - cg_announcer.tail < CG_ANNOUNCER_QUEUE )
		cg_announcer.queue[cg_announcer.head++ % CG_ANNOUNCER_QUEUE] = sfx;
}

// A line still waiting when the match state changes belongs to a state that is over: an
// aborted countdown's "get ready to fight" would be said after FIGHT!, since the countdown's
// seconds keep pushing the queue back. A new state drops what waits.
static void CG_AnnouncerMatchState( void ) {
	const int state = CG_MatchState();
	if( state != cg_announcer.matchState )
		cg_announcer.tail = cg_announcer.head;
	cg_announcer.matchState = state;
}

void CG_AnnouncerFrame( void ) {
	if( cg_announcer.head == cg_announcer.tail || cg.realTime < cg_announcer.nextTime )
		return;
	cgi.S_StartGlobalSound( cg_announcer.queue[cg_announcer.tail++ % CG_ANNOUNCER_QUEUE], CHAN_AUTO, 1.0f );
	cg_announcer.nextTime = cg.realTime + CG_ANNOUNCER_GAP_MSEC;
}

// The upper body's attack animation follows how the weapon is held.
static int CG_AttackAnimation( int weapon ) {
	pmodel_anims_t anims;
	memset( &anims, 0, sizeof( anims ) );
	GS_SetBaseAnimUpper( &anims, weapon );
	return anims.anim[UPPER] + ( 37 - TORSO_HOLD_BLADE );
}

static sfx_s *CG_FireSound( int weapon, bool strong ) {
	static const int sounds[WEAP_TOTAL] = { -1, SND_GUNBLADE_SLASH, SND_MACHINEGUN, SND_RIOTGUN,
		SND_GRENADELAUNCHER, SND_ROCKETLAUNCHER, SND_PLASMAGUN, -1, SND_ELECTROBOLT, SND_INSTAGUN };
	if( weapon == WEAP_GUNBLADE && strong )
		return cgm.sounds[SND_GUNBLADE_BLAST];
	if( weapon <= WEAP_NONE || weapon >= WEAP_TOTAL || sounds[weapon] < 0 )
		return nullptr;
	return cgm.sounds[sounds[weapon]];
}

static void CG_FireWeaponEvent( const entity_state_t *state, int parm, bool refire ) {
	const int weapon = parm & ~FIREWEAPON_STRONG_BIT;
	const int num = state->number;
	if( !refire ) {
		CG_StartSound( CG_FireSound( weapon, ( parm & FIREWEAPON_STRONG_BIT ) != 0 ), num, CHAN_MUZZLEFLASH, 1.0f,
			ATTN_NORM );
		if( state->effects & EF_QUAD )
			CG_StartSound( cgm.sounds[SND_QUAD_FIRE], num, CHAN_AUTO, 1.0f, ATTN_NORM );
	}
	if( num > 0 && num < MAX_EDICTS )
		cg_entities[num].flashUntil = cg.realTime + 60;
	CG_PlayerEventAnimation( num, 0, CG_AttackAnimation( weapon ) );
	if( CG_ViewingOwnPlayer() && num == (int)cg.frame->playerState.POVnum )
		CG_ViewWeaponFired();
}

// Where a shot starts for drawing: the shooter's muzzle when it is drawn, else the shot's origin.
static void CG_ShotStart( int owner, const vec3_t origin, vec3_t start ) {
	if( !CG_PlayerMuzzle( owner, start ) )
		VectorCopy( origin, start );
}

// Draws where a bullet or pellet struck; false when it struck nothing that shows (the open, the sky).
static bool CG_BulletImpact( const trace_t *trace, const vec3_t from ) {
	if( trace->fraction >= 1.0f || ( trace->surfFlags & SURF_NOIMPACT ) )
		return false;
	CG_Sparks( trace->endpos, trace->plane.normal, 3 );
	static const float white[4] = { 1.0f, 0.9f, 0.7f, 0.8f };
	CG_ImpactFlare( trace->endpos, cgm.spark, 4.0f, white, 150 );
	static const float tracer[4] = { 1.0f, 0.9f, 0.6f, 0.35f };
	CG_Beam( from, trace->endpos, cgm.beamLaser, 1.5f, tracer, 60 );
	return true;
}

// Bullets and pellets fly where the server's seeded spread sent them.
static void CG_BulletEvent( const entity_state_t *state, int seed, bool riotgun ) {
	const int weapon = state->weapon & 0x7F & ~FIREWEAPON_STRONG_BIT;
	const weapondef_t *def = GS_GetWeaponDef( weapon > WEAP_NONE && weapon < WEAP_TOTAL ? weapon : WEAP_MACHINEGUN );
	const firedef_t *firedef = ( state->weapon & FIREWEAPON_STRONG_BIT ) ? &def->firedef : &def->firedefWeak;
	vec3_t dir, from;
	VectorNormalize2( state->origin2, dir );
	CG_ShotStart( state->ownerNum, state->origin, from );
	trace_t trace;
	// one hit sound for the shot, where the last of its impacts is drawn
	bool struck = false;
	vec3_t heardAt = { 0, 0, 0 };
	auto impact = [&]() {
		if( CG_BulletImpact( &trace, from ) ) {
			struck = true;
			VectorCopy( trace.endpos, heardAt );
		}
	};
	if( riotgun ) {
		for( int i = 0; i < firedef->projectileCount; i++ ) {
			const double angle = (double)seed + i;
			const float r = (float)( i * firedef->spread * cos( angle ) );
			const float u = (float)( i * firedef->spread * sin( angle ) );
			vec3_t pelletDir;
			VectorCopy( dir, pelletDir );
			GS_TraceBullet( &trace, state->origin, pelletDir, r, u, firedef->timeout, state->ownerNum, 0 );
			impact();
		}
	} else {
		int localSeed = seed;
		const double alpha = M_PI * ( ( Q_rand( &localSeed ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
		const double s = fabs( ( Q_rand( &localSeed ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
		const float r = (float)( cos( alpha ) * firedef->spread * s );
		const float u = (float)( sin( alpha ) * firedef->spread * s );
		GS_TraceBullet( &trace, state->origin, dir, r, u, firedef->timeout, state->ownerNum, 0 );
		impact();
	}
	if( struck )
		cgi.S_StartFixedSound( cgm.sounds[SND_BULLET_HIT], heardAt, CHAN_AUTO, 0.7f, ATTN_NORM );
}

// Electrobolt and instagun beams run from the shooter along the aim to what stops them.
static void CG_BeamTrail( const entity_state_t *state, int owner, bool insta ) {
	vec3_t dir, end, from;
	VectorNormalize2( state->origin2, dir );
	const weapondef_t *def = GS_GetWeaponDef( insta ? WEAP_INSTAGUN : WEAP_ELECTROBOLT );
	VectorMA( state->origin, (float)def->firedef.timeout, dir, end );
	trace_t trace;
	CG_Trace( &trace, state->origin, vec3_origin, vec3_origin, end, owner, MASK_SOLID );
	CG_ShotStart( owner, state->origin, from );
	static const float electro[4] = { 0.5f, 0.7f, 1.0f, 1.0f }, purple[4] = { 0.8f, 0.4f, 1.0f, 1.0f };
	CG_Beam( from, trace.endpos, insta ? cgm.beamInsta : cgm.beamElectro, 10.0f, insta ? purple : electro, 500 );
}

int CG_PredictedShot( const player_state_t *ps, int parm ) {
	const int weapon = parm & ~FIREWEAPON_STRONG_BIT;
	if( weapon != WEAP_ELECTROBOLT && weapon != WEAP_INSTAGUN )
		return 0;   // bullets scatter by the seed of the command's final time stamp: the server's event draws them
	// the shot leaves the eye after the command's move, along its view, as the server fires it
	entity_state_t shot;
	memset( &shot, 0, sizeof( shot ) );
	shot.type = ET_EVENT;
	VectorCopy( ps->pmove.origin, shot.origin );
	shot.origin[2] += ps->viewheight;
	AngleVectors( ps->viewangles, shot.origin2, nullptr, nullptr );
	CG_BeamTrail( &shot, (int)ps->POVnum, weapon == WEAP_INSTAGUN );
	return weapon == WEAP_INSTAGUN ? EV_INSTATRAIL : EV_ELECTROTRAIL;
}

// Of the snapshot's events, those the prediction played already: the player's own movement and
// weapon events, and the beams of his shots.
static bool CG_AlreadyPredicted( const entity_state_t *state, int ev, int parm, int own, int executed ) {
	const bool ownEvent = state->number == own && CG_IsPredictedEvent( ev );
	const bool ownBeam = ( ev == EV_ELECTROTRAIL || ev == EV_INSTATRAIL ) && parm == own && state->type >= ET_EVENT;
	return ( ownEvent || ownBeam ) && CG_PredictedEventHeard( ev, executed );
}

static void CG_ImpactLight( const vec3_t origin, const float color[4], float radius, sfx_s *sfx ) {
	CG_ImpactFlare( origin, cgm.flare, radius, color, 300 );
	CG_TimedLight( origin, radius * 12.0f, color, 250 );
	cgi.S_StartFixedSound( sfx, origin, CHAN_AUTO, 1.0f, ATTN_NORM );
}

static void CG_ExplosionEvent( const entity_state_t *state, const vec3_t origin, int parm, float radius,
	sfx_s *sfx ) {
	vec3_t normal;
	ByteToDir( parm, normal );
	static const float fire[3] = { 1.0f, 0.7f, 0.3f };
	CG_Explosion( origin, normal, radius > 32.0f ? radius : 32.0f, fire );
	cgi.S_StartFixedSound( sfx, origin, CHAN_AUTO, 1.0f, ATTN_NORM );
}

static void CG_PainEvent( const entity_state_t *state, int parm ) {
	static const int pains[5] = { SND_PAIN25, SND_PAIN50, SND_PAIN75, SND_PAIN100, SND_PAIN100 };
	CG_StartSound( cgm.sounds[pains[parm >= 0 && parm < 5 ? parm : 0]], state->number, CHAN_PAIN,
		parm == 4 ? 0.5f : 1.0f, ATTN_NORM );
	static const int anims[3] = { 44, 45, 47 };
	CG_PlayerEventAnimation( state->number, 0, anims[( cg.time / 100 ) % 3] );
}

// The events that only make a sound and maybe an animation.
static bool CG_SimpleEvent( const entity_state_t *state, int ev, int parm ) {
	const int num = state->number;
	switch( ev ) {
	case EV_WEAPONACTIVATE:
		CG_StartSound( cgm.sounds[SND_WEAPON_ACTIVATE], num, CHAN_AUTO, 1.0f, ATTN_NORM );
		CG_PlayerEventAnimation( num, 0, 43 );
		return true;
	case EV_WEAPONDROP:
		CG_StartSound( cgm.sounds[SND_WEAPON_DROP], num, CHAN_AUTO, 1.0f, ATTN_NORM );
		CG_PlayerEventAnimation( num, 0, 42 );
		return true;
	case EV_NOAMMOCLICK:
		CG_StartSound( cgm.sounds[SND_NOAMMO], num, CHAN_ITEM, 1.0f, ATTN_NORM );
		return true;
	case EV_DASH:
		CG_StartSound( cgm.sounds[SND_DASH], num, CHAN_BODY, 1.0f, ATTN_NORM );
		CG_PlayerEventAnimation( num, 24, 0 );
		return true;
	case EV_WALLJUMP:
	case EV_WALLJUMP_FAILED:
		CG_StartSound( cgm.sounds[SND_WALLJUMP], num, CHAN_BODY, 1.0f, ATTN_NORM );
		CG_PlayerEventAnimation( num, 25, 0 );
		return true;
	case EV_JUMP:
	case EV_DOUBLEJUMP:
		CG_StartSound( cgm.sounds[SND_JUMP], num, CHAN_BODY, 1.0f, ATTN_NORM );
		CG_PlayerEventAnimation( num, ( cg.time / 500 ) & 1 ? 16 : 17, 0 );
		return true;
	case EV_JUMP_PAD:
		CG_PlayerEventAnimation( num, LEGS_JUMP_NEUTRAL, 0 );   // the pad sounds itself
		return true;
	case EV_FALL:
		CG_StartSound( cgm.sounds[parm >= 15 ? SND_FALLDEATH : SND_FALL], num, CHAN_BODY, parm ? 1.0f : 0.5f,
			ATTN_NORM );
		CG_PlayerEventAnimation( num, 19, 0 );
		return true;
	case EV_PAIN:
		CG_PainEvent( state, parm );
		return true;
	case EV_DIE:
		CG_StartSound( cgm.sounds[SND_DEATH], num, CHAN_PAIN, 1.0f, ATTN_NORM );
		CG_PlayerEventAnimation( num, 2 * ( parm % 3 ) + 1, 2 * ( parm % 3 ) + 1 );
		return true;
	case EV_GASP:
		CG_StartSound( cgm.sounds[SND_GASP], num, CHAN_VOICE, 1.0f, ATTN_NORM );
		return true;
	case EV_PLAT_HIT_TOP:
	case EV_PLAT_HIT_BOTTOM:
	case EV_PLAT_START_MOVING:
	case EV_DOOR_HIT_TOP:
	case EV_DOOR_HIT_BOTTOM:
	case EV_DOOR_START_MOVING:
	case EV_BUTTON_FIRE:
	case EV_TRAIN_STOP:
	case EV_TRAIN_START:
		CG_StartSound( CG_SoundForIndex( parm ), num, CHAN_AUTO, 1.0f, ATTN_NORM );
		return true;
	default:
		return false;
	}
}

void CG_EntityEvent( const entity_state_t *state, int ev, int parm, bool predicted ) {
	if( CG_SimpleEvent( state, ev, parm ) )
		return;

	vec3_t origin, normal;
	const int num = state->number;
	if( state->type >= ET_EVENT || num <= 0 || num >= MAX_EDICTS )
		VectorCopy( state->origin, origin );
	else
		VectorCopy( cg_entities[num].origin, origin );
	ByteToDir( parm, normal );
	static const float green[4] = { 0.3f, 1.0f, 0.4f, 1.0f }, blue[4] = { 0.4f, 0.6f, 1.0f, 1.0f };
	static const float purple[4] = { 0.8f, 0.4f, 1.0f, 1.0f }, yellow[4] = { 1.0f, 0.9f, 0.4f, 1.0f };
	static const float red[4] = { 0.8f, 0.0f, 0.0f, 1.0f }, white[4] = { 1, 1, 1, 1 };

	switch( ev ) {
	case EV_FIREWEAPON:
	case EV_SMOOTHREFIREWEAPON:
		CG_FireWeaponEvent( state, parm, ev == EV_SMOOTHREFIREWEAPON );
		break;
	case EV_ELECTROTRAIL:
	case EV_INSTATRAIL:
		CG_BeamTrail( state, parm, ev == EV_INSTATRAIL );
		break;
	case EV_FIRE_RIOTGUN:
	case EV_FIRE_BULLET:
		CG_BulletEvent( state, parm, ev == EV_FIRE_RIOTGUN );
		break;
	case EV_ITEM_RESPAWN:
		CG_ImpactFlare( origin, cgm.ring, 24.0f, white, 400 );
		CG_EventSound( state, origin, cgm.sounds[SND_ITEM_RESPAWN], CHAN_AUTO );
		break;
	case EV_GIB:
		CG_Gibs( origin, 6 );
		CG_EventSound( state, origin, cgm.sounds[SND_GIB], CHAN_AUTO );
		break;
	case EV_GIB_BURST:
		CG_Gibs( origin, std::clamp( parm / 10 + 2, 2, 8 ) );
		CG_EventSound( state, origin, cgm.sounds[SND_GIB], CHAN_AUTO );
		break;
	case EV_PLAYER_RESPAWN:
	case EV_PLAYER_TELEPORT_IN:
	case EV_PLAYER_TELEPORT_OUT:
		CG_ImpactFlare( origin, cgm.ring, 40.0f, ev == EV_PLAYER_RESPAWN ? white : blue, 500 );
		CG_EventSound( state, origin, cgm.sounds[ev == EV_PLAYER_RESPAWN ? SND_RESPAWN : SND_TELEPORT], CHAN_AUTO );
		break;
	case EV_BLOOD:
		CG_ImpactFlare( origin, cgm.blood, 6.0f + (float)std::min( state->counterNum, 120 ) / 8.0f, red, 400 );
		break;
	case EV_SPARKS:
	case EV_LASER_SPARKS:
		CG_Sparks( origin, normal, 4 );
		break;
	case EV_BLADE_IMPACT:
		VectorNormalize2( state->origin2, normal );
		CG_Sparks( origin, normal, 5 );
		CG_EventSound( state, origin, cgm.sounds[SND_BLADE_HIT], CHAN_AUTO );
		break;
	case EV_GUNBLADEBLAST_IMPACT:
		CG_ImpactLight( origin, yellow, 16.0f + state->weapon * 2.0f, cgm.sounds[SND_BLAST_HIT] );
		break;
	case EV_GRENADE_BOUNCE:
		CG_StartSound( cgm.sounds[SND_GRENADE_BOUNCE], num, CHAN_AUTO, 1.0f, ATTN_NORM );
		break;
	case EV_GRENADE_EXPLOSION:
		CG_ExplosionEvent( state, origin, parm, state->weapon * 8.0f, cgm.sounds[SND_GRENADE_EXPLOSION] );
		break;
	case EV_ROCKET_EXPLOSION:
		CG_ExplosionEvent( state, origin, parm, state->weapon * 8.0f, cgm.sounds[SND_ROCKET_EXPLOSION] );
		break;
	case EV_EXPLOSION1:
	case EV_EXPLOSION2:
		CG_ExplosionEvent( state, origin, DIRECTION_BYTE_NONE, parm * ( ev == EV_EXPLOSION1 ? 8.0f : 16.0f ),
			cgm.sounds[SND_ROCKET_EXPLOSION] );
		break;
	case EV_PLASMA_EXPLOSION:
		CG_ImpactLight( origin, green, 14.0f, cgm.sounds[SND_PLASMA_HIT] );
		break;
	case EV_BOLT_EXPLOSION:
		CG_ImpactLight( origin, blue, 18.0f, cgm.sounds[SND_BOLT_HIT] );
		break;
	case EV_INSTA_EXPLOSION:
		CG_ImpactLight( origin, purple, 18.0f, cgm.sounds[SND_INSTA_HIT] );
		break;
	default:
		break;   // voice lines and the bot tools' debug lines show nothing here
	}
}

void CG_FireEntityEvents( const snapshot_t *frame ) {
	// Whether an event of the player's own was played already is a matter of the commands that
	// raised it, not of this snapshot: the one bringing a predicted shot may show the player
	// killed by it or frozen, and predict nothing more.
	const int own = (int)cg.playerNum + 1;
	const int executed = (int)frame->ucmdExecuted;
	for( int i = 0; i < CG_FrameEntityCount( frame ); i++ ) {
		const entity_state_t *state = &frame->parsedEntities[i];
		if( state->number <= 0 || state->number >= MAX_EDICTS )
			continue;
		if( state->type == ET_SOUNDEVENT ) {
			CG_SoundEvent( state );
			continue;
		}
		const entity_state_t *current = &cg_entities[state->number].current;
		for( int k = 0; k < MAX_ENTITY_EVENTS; k++ ) {
			const int ev = state->events[k];
			if( !ev || CG_AlreadyPredicted( state, ev, state->eventParms[k], own, executed ) )
				continue;
			CG_EntityEvent( current, ev, state->eventParms[k], false );
		}
	}
	CG_PredictedEventsHeardThrough( executed );
}

// The player's own events: hits he made, damage he took, pickups and the announcer.
void CG_FirePlayerStateEvents( const player_state_t *ps ) {
	CG_AnnouncerMatchState();
	for( int k = 0; k < MAX_PS_EVENTS; k++ ) {
		const int ev = ps->event[k], parm = ps->eventparm[k];
		switch( ev ) {
		case PSEV_HIT:
			cgi.S_StartGlobalSound( cgm.sounds[SND_HIT], CHAN_AUTO, 0.6f + 0.08f * std::min( parm, 5 ) );
			break;
		case PSEV_PICKUP:
			break;   // the item's own pickup sound comes from the game
		case PSEV_DAMAGE_20:
		case PSEV_DAMAGE_40:
		case PSEV_DAMAGE_60:
		case PSEV_DAMAGE_80:
			CG_DamageIndicator( parm, ( ev - PSEV_DAMAGE_20 + 1 ) * 20 );
			break;
		case PSEV_ANNOUNCER:
		case PSEV_ANNOUNCER_QUEUED:
			CG_Announce( CG_SoundForIndex( parm ), ev == PSEV_ANNOUNCER_QUEUED );
			break;
		default:
			break;
		}
	}
}
