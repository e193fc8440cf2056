// The entities of the snapshots: their records across snapshots, where each is drawn between the
// last two (linear projectiles along their path), and what each type adds to the scene: players,
// items turning in place, projectiles with their lights and trails, lasers, movers and the rest.
#include "modules/cgame/cg_local.h"

cg_entity_t cg_entities[MAX_EDICTS];

constexpr float CG_ITEM_TURN_DEG_PER_MSEC = 0.1f;
constexpr float CG_ITEM_BOB_HEIGHT = 4.0f;
constexpr unsigned int CG_TRAIL_MSEC = 40;

const entity_state_t *CG_SnapshotEntity( int entNum ) {
	if( !cg.frame || entNum <= 0 || entNum >= MAX_EDICTS )
		return nullptr;
	const cg_entity_t *cent = &cg_entities[entNum];
	return cent->current.number == entNum && cent->serverFrame == cg.frame->serverFrame ? &cent->current : nullptr;
}

void CG_UpdateEntities( const snapshot_t *frame, const snapshot_t *oldFrame ) {
	for( int i = 0; i < CG_FrameEntityCount( frame ); i++ ) {
		const entity_state_t &state = frame->parsedEntities[i];
		const int num = state.number;
		if( num <= 0 || num >= MAX_EDICTS )
			continue;
		cg_entity_t *cent = &cg_entities[num];
		const bool wasThere = oldFrame && cent->current.number == num && cent->serverFrame == oldFrame->serverFrame;
		const bool same = wasThere && cent->current.type == state.type && cent->current.modelindex == state.modelindex;
		if( same && !state.teleported ) {
			cent->prev = cent->current;
			cent->interpolate = true;
		} else {
			cent->prev = state;
			cent->interpolate = false;
		}
		if( !same || ( state.teleported && state.type == ET_CORPSE ) ) {
			CG_ResetPlayerAnimation( cent );
			cent->flashUntil = 0;
			cent->muzzleTime = 0;
			cent->trailTime = frame->serverTime;
			VectorCopy( state.linearMove ? state.origin2 : state.origin, cent->trailOrigin );
		}
		cent->current = state;
		cent->serverFrame = frame->serverFrame;
	}
}

// Where a linear projectile is at the drawn time: it left origin2 at its time stamp.
static void CG_LinearProjectileOrigin( const entity_state_t *state, vec3_t origin ) {
	const float seconds = (float)(int)( cg.time - (unsigned int)state->linearProjectileTimeStamp ) * 0.001f;
	VectorMA( state->origin2, seconds > 0 ? seconds : 0, state->linearMoveVelocity, origin );
}

static void CG_InterpolateEntity( cg_entity_t *cent ) {
	const entity_state_t *cur = &cent->current, *prev = &cent->prev;
	if( cur->linearMove ) {
		CG_LinearProjectileOrigin( cur, cent->origin );
		VectorCopy( cur->angles, cent->angles );
		VectorCopy( cur->linearMoveVelocity, cent->velocity );
		return;
	}
	const float f = cent->interpolate ? cg.lerpFrac : 1.0f;
	for( int i = 0; i < 3; i++ ) {
		cent->origin[i] = prev->origin[i] + f * ( cur->origin[i] - prev->origin[i] );
		cent->angles[i] = LerpAngle( prev->angles[i], cur->angles[i], f );
	}
	if( cur->type == ET_PLAYER || cur->type == ET_CORPSE ) {
		// the game sends their velocity in origin2
		for( int i = 0; i < 3; i++ )
			cent->velocity[i] = prev->origin2[i] + f * ( cur->origin2[i] - prev->origin2[i] );
	} else if( cent->interpolate && cg.oldFrame && cg.frame->serverTime > cg.oldFrame->serverTime ) {
		const float seconds = (float)( cg.frame->serverTime - cg.oldFrame->serverTime ) * 0.001f;
		for( int i = 0; i < 3; i++ )
			cent->velocity[i] = ( cur->origin[i] - prev->origin[i] ) / seconds;
	} else {
		VectorClear( cent->velocity );
	}
}

void CG_InterpolateEntities( void ) {
	for( int i = 0; i < CG_FrameEntityCount( cg.frame ); i++ ) {
		const int num = cg.frame->parsedEntities[i].number;
		if( num > 0 && num < MAX_EDICTS )
			CG_InterpolateEntity( &cg_entities[num] );
	}
	// the player's own entity is where the prediction puts it
	const int own = (int)cg.predictedPs.POVnum;
	if( CG_ViewingOwnPlayer() && own > 0 && own < MAX_EDICTS ) {
		vec3_t error;
		CG_PredictionErrorNow( error );
		VectorAdd( cg.predictedPs.pmove.origin, error, cg_entities[own].origin );
		VectorCopy( cg.predictedPs.pmove.velocity, cg_entities[own].velocity );
		VectorCopy( cg.predictedPs.viewangles, cg_entities[own].angles );
	}
}

bool CG_EntityOrigin( int entNum, vec3_t origin ) {
	if( !CG_SnapshotEntity( entNum ) )
		return false;
	VectorCopy( cg_entities[entNum].origin, origin );
	return true;
}

entity_t CG_ModelEntity( const cg_entity_t *cent, model_t *model ) {
	entity_t ent;
	memset( &ent, 0, sizeof( ent ) );
	ent.rtype = ENTKIND_MODEL;
	ent.model = model;
	ent.scale = 1.0f;
	Vector4Set( ent.shaderRGBA, 255, 255, 255, 255 );
	VectorCopy( cent->origin, ent.origin );
	VectorCopy( cent->origin, ent.origin2 );
	VectorCopy( cent->origin, ent.lightingOrigin );
	AnglesToAxis( cent->angles, (vec_t *)ent.axis );
	return ent;
}

// Map movers and the other plain models: brush models keep their angles, the rest their frame.
static void CG_AddGenericEntity( const cg_entity_t *cent ) {
	model_t *model = CG_ModelForIndex( cent->current.modelindex );
	if( !model )
		return;
	entity_t ent = CG_ModelEntity( cent, model );
	if( cent->current.solid != SOLID_BMODEL ) {
		ent.frame = cent->current.frame;
		ent.oldframe = cent->interpolate ? cent->prev.frame : ent.frame;
		ent.backlerp = 1.0f - cg.lerpFrac;
	}
	cgi.R_AddEntityToScene( &ent );
	if( model_t *second = CG_ModelForIndex( cent->current.modelindex2 ) ) {
		ent.model = second;
		cgi.R_AddEntityToScene( &ent );
	}
}

// Items turn in place and bob; an ammunition box shows its kind's icon on its plate.
static void CG_AddItem( const cg_entity_t *cent ) {
	model_t *model = CG_ModelForIndex( cent->current.modelindex );
	if( !model )
		return;
	const itemdef_t *item = GS_FindItemByTag( cent->current.skinNum );
	entity_t ent = CG_ModelEntity( cent, model );
	const vec3_t turn = { 0, anglemod( (float)( cg.time % 3600 ) * CG_ITEM_TURN_DEG_PER_MSEC ), 0 };
	AnglesToAxis( turn, (vec_t *)ent.axis );
	ent.origin[2] += CG_ITEM_BOB_HEIGHT * ( 1.0f + sinf( (float)( cg.time % 6283 ) * 0.002f ) );
	VectorCopy( ent.origin, ent.origin2 );
	ent.renderfx = ENTFX_MINLIGHT;
	cgi.R_AddEntityToScene( &ent );

	if( model_t *second = CG_ModelForIndex( cent->current.modelindex2 ) ) {
		ent.model = second;
		if( item && ( item->type & IT_AMMO ) )
			ent.customShader = cgm.itemIcons[item->tag];
		cgi.R_AddEntityToScene( &ent );
	}
}

struct cg_projectile_look_t {
	int type;
	float light;
	float color[4];
	shader_t *cg_media_t::*sprite;
	float spriteRadius;
	bool smoke;
};

static const cg_projectile_look_t cg_projectileLooks[] = {
	{ ET_ROCKET, 300.0f, { 1.0f, 0.6f, 0.2f, 1.0f }, &cg_media_t::flare, 10.0f, true },
	{ ET_PLASMA, 150.0f, { 0.3f, 1.0f, 0.4f, 1.0f }, &cg_media_t::flare, 12.0f, false },
	{ ET_GRENADE, 0.0f, { 1.0f, 1.0f, 1.0f, 0.6f }, nullptr, 0.0f, true },
	{ ET_BLASTER, 150.0f, { 1.0f, 0.9f, 0.3f, 1.0f }, &cg_media_t::flare, 12.0f, false },
	{ ET_ELECTRO_WEAK, 150.0f, { 0.4f, 0.6f, 1.0f, 1.0f }, &cg_media_t::flare, 12.0f, false },
};

static void CG_ProjectileTrail( cg_entity_t *cent ) {
	if( cg.time - cent->trailTime < CG_TRAIL_MSEC )
		return;
	if( Distance( cent->trailOrigin, cent->origin ) > 4.0f )
		CG_SmokePuff( cent->origin, 6.0f, 0.5f, 600 );
	cent->trailTime = cg.time;
	VectorCopy( cent->origin, cent->trailOrigin );
}

static void CG_AddProjectile( cg_entity_t *cent ) {
	const cg_projectile_look_t *look = nullptr;
	for( const cg_projectile_look_t &l : cg_projectileLooks )
		if( l.type == cent->current.type )
			look = &l;
	if( model_t *model = CG_ModelForIndex( cent->current.modelindex ) ) {
		entity_t ent = CG_ModelEntity( cent, model );
		if( VectorLengthSquared( cent->velocity ) > 1.0f ) {
			vec3_t angles;
			VecToAngles( cent->velocity, angles );
			AnglesToAxis( angles, (vec_t *)ent.axis );
		}
		cgi.R_AddEntityToScene( &ent );
	}
	if( !look )
		return;
	if( look->sprite )
		CG_ImpactFlare( cent->origin, cgm.*( look->sprite ), look->spriteRadius, look->color, 1 );
	if( look->light > 0 )
		CG_TimedLight( cent->origin, look->light, look->color, 1 );
	if( look->smoke )
		CG_ProjectileTrail( cent );
}

// A laser beam runs from its owner's muzzle, where that is drawn, to its far end.
static void CG_AddLaserBeam( const cg_entity_t *cent ) {
	vec3_t from;
	if( !CG_PlayerMuzzle( cent->current.ownerNum, from ) )
		VectorCopy( cent->origin, from );
	static const uint8_t yellow[4] = { 255, 230, 120, 255 };
	CG_AddBeamPoly( from, cent->current.origin2, 8.0f, cgm.beamLaser, yellow );
	static const float light[3] = { 1.0f, 0.9f, 0.4f };
	CG_TimedLight( cent->current.origin2, 100.0f, light, 1 );
}

static void CG_AddLoopSound( const cg_entity_t *cent ) {
	if( sfx_s *sfx = CG_SoundForIndex( cent->current.sound ) )
		cgi.S_AddLoopSound( sfx, cent->current.number, 1.0f, ATTN_NORM );
}

// The eye of a dead player stays where he fell, inside the corpse the game leaves there (its
// second model index names the player it was): it is not drawn while he is dead. Corpses of
// earlier deaths lie elsewhere and are drawn once he lives again.
static bool CG_IsViewersOwnBody( const cg_entity_t *cent, int viewer ) {
	if( cent->current.type != ET_CORPSE || cent->current.modelindex2 != viewer )
		return false;
	const int health = cg.predictedPs.stats[STAT_HEALTH];
	return health <= 0 && health != STAT_NOTSET;
}

void CG_AddEntities( void ) {
	const int viewer = (int)cg.predictedPs.POVnum;
	for( int i = 0; i < CG_FrameEntityCount( cg.frame ); i++ ) {
		const int num = cg.frame->parsedEntities[i].number;
		if( num <= 0 || num >= MAX_EDICTS )
			continue;
		cg_entity_t *cent = &cg_entities[num];
		const int type = cent->current.type;
		if( type >= ET_EVENT )
			continue;
		CG_AddLoopSound( cent );
		if( num == viewer || CG_IsViewersOwnBody( cent, viewer ) )
			continue;   // the eye is inside it
		switch( type ) {
		case ET_PLAYER:
		case ET_CORPSE:
			CG_AddPlayerEntity( cent );
			break;
		case ET_ITEM:
			CG_AddItem( cent );
			break;
		case ET_ROCKET:
		case ET_PLASMA:
		case ET_GRENADE:
		case ET_BLASTER:
		case ET_ELECTRO_WEAK:
			CG_AddProjectile( cent );
			break;
		case ET_LASERBEAM:
		case ET_CURVELASERBEAM:
			CG_AddLaserBeam( cent );
			break;
		case ET_GENERIC:
		case ET_GIB:
		case ET_SPRITE:
		case ET_FLAG_BASE:
			CG_AddGenericEntity( cent );
			break;
		default:
			break;   // triggers, portals, timers, icons and markers draw nothing here
		}
	}
}
