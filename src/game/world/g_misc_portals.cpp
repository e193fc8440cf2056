// Entities only the clients draw: portal surfaces and their cameras, the sky portal and
// particle emitters.
#include "game/g_traps.h"

// Fills in the entity state from which clients draw portals, the sky portal and particles. A
// portal surface with a target first finds its camera, encodes the view into spare state fields
// and then copies the camera's origin every frame; one without a target starts copying its own
// origin at once. Links to other entities are resolved in a later think, not in the spawn
// function, because the target may not have spawned yet.
static void misc_portal_surface_think( edict_t *ent ) {
	edict_t *camera = ent->r.owner;
	if( camera && camera->r.inuse )
		VectorCopy( camera->s.origin, ent->s.origin2 );
	else
		VectorCopy( ent->s.origin, ent->s.origin2 );   // a mirror, or a camera gone
	ent->nextThink = level.time + 1;
}

// Runs once as the surface's think. On success it stores the camera in r.owner, where the
// per-frame think reads it; without a camera the surface is freed.
static void locateCamera( edict_t *ent ) {
	edict_t *owner = G_PickTarget( ent->target );
	if( !owner ) {
		G_Printf( "Couldn't find target for %s\n", ent->classname );
		G_FreeEdict( ent );
		return;
	}
	// Flag 1 wins when the camera has both flags set.
	if( owner->spawnflags & 1 )
		ent->s.modelindex2 = 25;
	else if( owner->spawnflags & 2 )
		ent->s.modelindex2 = 75;
	if( owner->spawnflags & 4 )
		ent->s.effects &= ~1;
	else
		ent->s.effects |= 1;
	if( owner->speed )
		ent->s.effects |= 0x10;
	ent->r.owner = owner;
	ent->think = misc_portal_surface_think;
	ent->nextThink = level.time + 1;

	vec3_t dir;
	// A camera with a target of its own looks towards that entity, otherwise along its angles.
	edict_t *target = owner->target ? G_PickTarget( owner->target ) : nullptr;
	if( target ) {
		VectorSubtract( target->s.origin, owner->s.origin, dir );
		VectorNormalize( dir );
	} else {
		G_SetMovedir( owner->s.angles, dir );
	}
	ent->s.skinNum = DirToByte( dir );
	ent->s.frame = owner->count;
}

void SP_misc_portal_surface( edict_t *ent ) {
	VectorClear( ent->r.mins );
	VectorClear( ent->r.maxs );
	GClip_LinkEntity( ent );
	ent->s.type = ET_PORTALSURFACE;
	ent->s.modelindex = 1;
	ent->r.svflags = SVF_PORTAL | SVF_TRANSMITORIGIN2;
	if( ent->target ) {
		ent->think = locateCamera;
		ent->nextThink = level.time + 1000;
	} else {
		ent->think = misc_portal_surface_think;
		ent->nextThink = level.time + 1;
	}
}

void SP_misc_portal_camera( edict_t *ent ) {
	VectorClear( ent->r.mins );
	VectorClear( ent->r.maxs );
	GClip_LinkEntity( ent );
	ent->r.svflags = SVF_NOCLIENT;
	// Degrees become 256ths of a turn, so a roll of 90 is stored as 64; locateCamera hands it on
	// in s.frame.
	ent->count = (int)( st.roll / 360.0f * 256.0f );
	if( st.noents )
		ent->speed = 1;
}

void SP_skyportal( edict_t *ent ) {
	ent->r.svflags = SVF_NOCLIENT;
	trap_ConfigString( CS_SKYBOX, va( "%.3f %.3f %.3f %.1f %.1f %d %.1f %.1f %.1f", ent->s.origin[0], ent->s.origin[1],
		ent->s.origin[2], st.fov, st.scale, st.noents, ent->s.angles[0], ent->s.angles[1], ent->s.angles[2] ) );
}

static void SP_misc_particles_use( edict_t *ent, edict_t *other, edict_t *activator ) {
	ent->r.svflags ^= SVF_NOCLIENT;
}

// Aims the emitter at its target, if it has one; the cleared think makes this a single run.
static void SP_misc_particles_finish( edict_t *ent ) {
	edict_t *target = ent->target ? G_PickTarget( ent->target ) : nullptr;
	if( target ) {
		vec3_t dir;
		VectorSubtract( target->s.origin, ent->s.origin, dir );
		VecToAngles( dir, ent->s.angles );
	}
	ent->think = nullptr;
}

void SP_misc_particles( edict_t *ent ) {
	ent->r.svflags &= ~SVF_NOCLIENT;
	ent->r.svflags |= SVF_BROADCAST;
	ent->r.solid = SOLID_NOT;
	ent->s.type = ET_PARTICLES;
	if( st.noise ) {
		ent->s.sound = trap_SoundIndex( st.noise );
		G_PureSound( st.noise );
	}
	ent->s.team = ( st.gameteam == TEAM_ALPHA || st.gameteam == TEAM_BETA ) ? st.gameteam : 0;
	// The mask keeps the low byte and does not clamp: a speed of 300 becomes 44. Zero or less
	// leaves the field untouched.
	if( ent->speed > 0 )
		ent->particlesSpeed = (int)ent->speed & 255;
	if( ent->count > 0 )
		ent->particlesFrequency = ent->count & 255;
	ent->particlesShaderIndex = trap_ImageIndex( st.shaderName ? st.shaderName : "particle" );
	ent->particlesSize = st.size & 255;
	if( !ent->particlesSize )
		ent->particlesSize = 16;
	ent->particlesTime = (int)ent->delay;
	if( !ent->particlesTime )
		ent->particlesTime = 4;
	ent->particlesSpherical = ( ent->spawnflags & 1 ) != 0;
	ent->particlesBounce = ( ent->spawnflags & 2 ) != 0;
	ent->particlesGravity = ( ent->spawnflags & 4 ) != 0;
	ent->particlesExpandEffect = ( ent->spawnflags & 16 ) != 0;
	ent->particlesShrinkEffect = ( ent->spawnflags & 32 ) != 0;
	// Red goes into the low byte, then green and blue: a colour of 1, 0.5, 0 gives 255, 127, 0 and
	// so 0x7FFF. A packed value of 0 is replaced by white.
	if( ent->spawnflags & 8 ) {
		const int r = (int)( ent->color[0] * 255 ) & 255, g = (int)( ent->color[1] * 255 ) & 255;
		const int b = (int)( ent->color[2] * 255 ) & 255;
		ent->s.light = r | ( g << 8 ) | ( b << 16 );
		if( !ent->s.light )
			ent->s.light = 0xFFFFFF;
	}
	// Starts hidden; the first use then flips the bit and shows it.
	if( ent->spawnflags & 64 )
		ent->r.svflags |= SVF_NOCLIENT;
	if( st.radius > 0 ) {
		const int spread = (int)st.radius;
		ent->particlesSpread = spread > 255 ? 255 : spread;
	}
	ent->think = SP_misc_particles_finish;
	ent->nextThink = level.time + 1;
	ent->use = SP_misc_particles_use;
	GClip_LinkEntity( ent );
}
