// How brush movers travel: a straight or angular move towards a destination, re-aimed every
// frame and shortened on its last frame so that it lands exactly; the movers' sounds.
#include "game/g_traps.h"

void G_DevPrintf( const char *format, ... ) {
	if( !developer->integer )
		return;
	char text[1024];
	va_list args;
	va_start( args, format );
	Q_vsnprintfz( text, sizeof( text ), format, args );
	va_end( args );
	G_Printf( "%s", text );
}

static float G_FrameSeconds( void ) {
	return game.frametime * 0.001f;
}

float G_MoverSpeed( float speed, float fallback ) {
	// a mover with no positive finite speed would never arrive
	if( !( speed > 0 ) || !std::isfinite( speed ) )
		return fallback;
	return speed;
}

int64_t G_LevelTimeAfter( float seconds ) {
	return (int64_t)( (float)level.time + seconds * 1000.0f );
}

// A straight and an angular move run the same steps on different vectors: the position, the
// destination and the velocity of the one or the other.
struct moverAxis_t {
	vec_t *at;
	const vec_t *dest;
	vec_t *velocity;
};

static moverAxis_t G_MoverAxis( edict_t *ent, bool angular ) {
	if( angular )
		return { ent->s.angles, ent->moveinfo.destangles, ent->avelocity };
	return { ent->s.origin, ent->moveinfo.dest, ent->velocity };
}

static void G_ThinkNextFrame( edict_t *ent, edict_think_f think ) {
	ent->think = think;
	ent->nextThink = level.time + 1;
}

// The last step: the velocity that covers the rest of the way in one frame. Without a frame
// time there is no such velocity, and the mover is put on its destination.
static bool G_MoverFinalStep( edict_t *ent, bool angular ) {
	const moverAxis_t a = G_MoverAxis( ent, angular );
	const float seconds = G_FrameSeconds();
	vec3_t move;
	VectorSubtract( a.dest, a.at, move );
	const float remaining = VectorNormalize( move );
	if( seconds > 0 && remaining > ent->moveinfo.speed * seconds )
		return false;
	VectorScale( move, seconds > 0 ? remaining / seconds : 0, a.velocity );
	if( seconds <= 0 )
		VectorCopy( a.dest, a.at );
	return true;
}

static void G_MoverAim( edict_t *ent, bool angular ) {
	const moverAxis_t a = G_MoverAxis( ent, angular );
	vec3_t dir;
	VectorSubtract( a.dest, a.at, dir );
	VectorNormalize( dir );
	VectorScale( dir, ent->moveinfo.speed, a.velocity );
}

static bool G_MoverArrived( edict_t *ent, bool angular ) {
	const moverAxis_t a = G_MoverAxis( ent, angular );
	vec3_t dir;
	VectorSubtract( a.dest, a.at, dir );
	return VectorNormalize( dir ) == 0;
}

// One frame of a move: the final step with the arrival next frame, or full speed and the same
// step again next frame.
static void G_MoverStep( edict_t *ent, bool angular, edict_think_f done, edict_think_f watch ) {
	if( G_MoverFinalStep( ent, angular ) ) {
		G_ThinkNextFrame( ent, done );
		return;
	}
	G_MoverAim( ent, angular );
	G_ThinkNextFrame( ent, watch );
}

static bool G_MoverStartsNow( const edict_t *ent ) {
	if( level.current_entity == ent )
		return true;
	return ( ent->flags & FL_TEAMSLAVE ) && ent->teammaster && level.current_entity == ent->teammaster;
}

// Starts a move from the mover's own think at once, from anything else one frame later.
static void G_MoverStart( edict_t *ent, void ( *endfunc )( edict_t * ), edict_think_f begin ) {
	ent->moveinfo.endfunc = endfunc;
	ent->moveinfo.speed = G_MoverSpeed( ent->moveinfo.speed, G_MOVER_FALLBACK_SPEED );
	if( G_MoverStartsNow( ent ) )
		begin( ent );
	else
		G_ThinkNextFrame( ent, begin );
}

void Move_Done( edict_t *ent ) {
	VectorClear( ent->velocity );
	if( ent->moveinfo.endfunc )
		ent->moveinfo.endfunc( ent );
	G_CallStop( ent );
}

bool Move_AdjustFinalStep( edict_t *ent ) {
	return G_MoverFinalStep( ent, false );
}

void Move_Watch( edict_t *ent ) {
	if( G_MoverArrived( ent, false ) )
		Move_Done( ent );
	else
		G_MoverStep( ent, false, Move_Done, Move_Watch );
}

void Move_Begin( edict_t *ent ) {
	G_MoverStep( ent, false, Move_Done, Move_Watch );
}

void Move_Calc( edict_t *ent, const vec3_t dest, void ( *endfunc )( edict_t * ) ) {
	VectorClear( ent->velocity );
	VectorCopy( dest, ent->moveinfo.dest );
	G_MoverStart( ent, endfunc, Move_Begin );
}

void AngleMove_Done( edict_t *ent ) {
	VectorClear( ent->avelocity );
	if( ent->moveinfo.endfunc )
		ent->moveinfo.endfunc( ent );
}

bool AngleMove_AdjustFinalStep( edict_t *ent ) {
	return G_MoverFinalStep( ent, true );
}

void AngleMove_Watch( edict_t *ent ) {
	if( G_MoverArrived( ent, true ) )
		AngleMove_Done( ent );
	else
		G_MoverStep( ent, true, AngleMove_Done, AngleMove_Watch );
}

void AngleMove_Begin( edict_t *ent ) {
	G_MoverStep( ent, true, AngleMove_Done, AngleMove_Watch );
}

void AngleMove_Calc( edict_t *ent, const vec3_t destangles, void ( *endfunc )( edict_t * ) ) {
	VectorClear( ent->avelocity );
	VectorCopy( destangles, ent->moveinfo.destangles );
	G_MoverStart( ent, endfunc, AngleMove_Begin );
}

static int G_MoverSoundFromKey( const char *key, const char *defaultPath ) {
	if( !key || !strcasecmp( key, "default" ) )
		return defaultPath ? trap_SoundIndex( defaultPath ) : 0;
	if( !strcasecmp( key, "silent" ) )
		return 0;
	G_PureSound( key );
	return trap_SoundIndex( key );
}

void G_AssignMoverSounds( edict_t *ent, const char *startSound, const char *moveSound, const char *stopSound ) {
	ent->moveinfo.sound_middle = G_MoverSoundFromKey( st.noise, moveSound );
	ent->moveinfo.sound_start = G_MoverSoundFromKey( st.noise_start, startSound );
	ent->moveinfo.sound_end = G_MoverSoundFromKey( st.noise_stop, stopSound );
}

void G_MoverStartSound( edict_t *ent, int event, bool loop ) {
	if( ent->flags & FL_TEAMSLAVE )
		return;
	if( ent->moveinfo.sound_start )
		G_AddEvent( ent, event, ent->moveinfo.sound_start, true );
	if( loop )
		ent->s.sound = ent->moveinfo.sound_middle;
}

void G_MoverStopSound( edict_t *ent, int event ) {
	if( ent->flags & FL_TEAMSLAVE )
		return;
	if( ent->moveinfo.sound_end )
		G_AddEvent( ent, event, ent->moveinfo.sound_end, true );
	ent->s.sound = 0;
}

// Bodies in the queue and items that must stay are killed but keep their record.
static bool G_ObstacleMayExplode( const edict_t *other ) {
	if( !other->r.inuse || other->r.client )
		return false;
	// the dead-body ring: the eight entities right after the client slots, found again by number
	const int num = ENTNUM( other );
	if( num > gs.maxclients && num <= gs.maxclients + 8 )
		return false;
	if( other->item && !( other->spawnflags & SPAWNFLAG_ITEM_DROPPED ) )
		return false;
	return true;
}

void G_CrushObstacle( edict_t *mover, edict_t *other ) {
	G_Damage( other, mover, mover, vec3_origin, vec3_origin, other->s.origin, 100000, 1, 0, 0, MOD_CRUSH );
	if( G_ObstacleMayExplode( other ) )
		BecomeExplosion1( other );
}
