// Small rules both hosts must apply alike: jump pad launches (predicted on the client), water
// levels and boxes from entity states, animation frames, obituary wording and match help texts.
#include "gameshared/gamedefs/gs_pmove_local.h"

namespace {

// Keeps the conversion from float to int in range.
constexpr int GS_MAX_FRAMES = 1 << 30;   // more frames than any animation runs

void GS_CopyMessage( char *out, const char *text ) {
	Q_strncpyz( out, text, GS_OBITUARY_MESSAGE_SIZE );
}

// Used when there is no attacker or the victim is the attacker. Unlisted causes read "died".
const char *GS_SelfObituary( int mod ) {
	switch( mod ) {
	case MOD_WATER: return "sank like a rock";
	case MOD_SLIME: return "melted";
	case MOD_LAVA: return "sacrificed to the lava god";
	case MOD_CRUSH: return "was squished";
	case MOD_FALLING: return "cratered";
	case MOD_SUICIDE: return "suicides";
	case MOD_EXPLOSIVE:
	case MOD_BARREL: return "blew up";
	case MOD_BOMB:
	case MOD_SPLASH:
	case MOD_TRIGGER_HURT: return "was in the wrong place";
	case MOD_EXIT: return "found a way out";
	default: return "died";
	}
}

// The attacker's name belongs between the two parts, as in "ate" NAME "'s rocket". Only the
// default leaves the second part empty.
void GS_KillObituary( int mod, const char **first, const char **second ) {
	*second = "";
	switch( mod ) {
	case MOD_GUNBLADE_W: *first = "was impaled by"; *second = "'s gunblade"; break;
	case MOD_GUNBLADE_S: *first = "could not hide from"; *second = "'s almighty gunblade"; break;
	case MOD_MACHINEGUN_W:
	case MOD_MACHINEGUN_S: *first = "was penetrated by"; *second = "'s machinegun"; break;
	case MOD_RIOTGUN_W:
	case MOD_RIOTGUN_S: *first = "was shred by"; *second = "'s riotgun"; break;
	case MOD_GRENADE_W:
	case MOD_GRENADE_S: *first = "was popped by"; *second = "'s grenade"; break;
	case MOD_ROCKET_W:
	case MOD_ROCKET_S: *first = "ate"; *second = "'s rocket"; break;
	case MOD_PLASMA_W:
	case MOD_PLASMA_S: *first = "was melted by"; *second = "'s plasmagun"; break;
	case MOD_ELECTROBOLT_W:
	case MOD_ELECTROBOLT_S: *first = "was bolted by"; *second = "'s electrobolt"; break;
	case MOD_INSTAGUN_W:
	case MOD_INSTAGUN_S: *first = "was instagibbed by"; *second = "'s instabeam"; break;
	case MOD_LASERGUN_W:
	case MOD_LASERGUN_S: *first = "was cut by"; *second = "'s lasergun"; break;
	case MOD_GRENADE_SPLASH_W:
	case MOD_GRENADE_SPLASH_S: *first = "didn't see"; *second = "'s grenade"; break;
	case MOD_ROCKET_SPLASH_W:
	case MOD_ROCKET_SPLASH_S: *first = "almost dodged"; *second = "'s rocket"; break;
	case MOD_PLASMA_SPLASH_W:
	case MOD_PLASMA_SPLASH_S: *first = "was melted by"; *second = "'s plasmagun"; break;
	case MOD_TELEFRAG: *first = "tried to invade"; *second = "'s personal space"; break;
	default: *first = "was killed by"; break;
	}
}

// GS_MatchMessageString indexes this by message number, so the order of the entries matters.
const char *const gs_matchMessages[] = {
	"",
	"'ESC' for in-game menu.\nYou are inside the challengers queue waiting for your turn to play.\n"
	"Use the in-game menu, or type 'spec' in the console to exit the queue.\n--\n"
	"Use the mouse buttons for switching spectator modes.",
	"'ESC' for in-game menu.\nUse the in-game menu or type 'join' in the console to enter the challengers queue.\n"
	"Only players in the queue will have a turn to play against the last winner.\n--\n"
	"Use the mouse buttons for switching spectator modes.",
	"'ESC' for in-game menu.\nMouse buttons for switching spectator modes.\n"
	"This message can be hidden by disabling 'help' in player setup menu.",
	"Set yourself READY to start the match!\nYou can use the in-game menu or type 'ready' in the console.",
	"Waiting for players.\n'ESC' for in-game menu.",
};

}  // namespace

// Launches a player from a jump pad. The pad's origin2 holds the launch velocity and replaces the
// player's own, so the speed of arrival does not change the flight.
void GS_TouchPushTrigger( player_state_t *playerState, const entity_state_t *pusher ) {
	pmove_state_t &pms = playerState->pmove;
	if( pms.pm_type != PM_NORMAL )
		return;
	// a pad whose launch could not be computed (a target below it) launches with nothing there
	for( int i = 0; i < 3; i++ )
		pms.velocity[i] = std::isfinite( pusher->origin2[i] ) ? pusher->origin2[i] : 0.0f;
	pms.pm_flags &= ~( PMF_WALLJUMPCOUNT | PMF_ON_GROUND );
	// Stays set until a jump, dash or wall jump clears it, among others.
	pms.pm_flags |= PMF_JUMPPAD_TIME;
	module_PredictedEvent( (int)playerState->POVnum, EV_JUMP_PAD, 0 );
}

// Samples three heights from the feet up and stops at the first dry one. For a standing player,
// with mins z of -24, they lie at -23, 3 and 25 from the origin.
int GS_WaterLevel( const entity_state_t *state, const vec3_t mins, const vec3_t maxs ) {
	vec3_t point;
	VectorCopy( state->origin, point );
	point[2] += mins[2] + 1;
	if( !( module_PointContents( point, 0 ) & MASK_WATER ) )
		return 0;
	point[2] += 26;
	if( !( module_PointContents( point, 0 ) & MASK_WATER ) )
		return 1;
	point[2] += 22;
	if( !( module_PointContents( point, 0 ) & MASK_WATER ) )
		return 2;
	return 3;
}

void GS_BBoxForEntityState( const entity_state_t *state, vec3_t mins, vec3_t maxs ) {
	// A brush model's solid value is a marker, not a packed box, and must not reach the decoding
	// below.
	if( state->solid == SOLID_BMODEL )
		module_Error( "GS_BBoxForEntityState: called for a brush model\n" );
	// Bits 0-4 hold the half-width, 5-9 the depth below the origin and 10-15 the height above it,
	// in steps of 8; the height is stored 32 too high so that it can be negative. The value 9314
	// unpacks to 2, 3 and 9, which is the standing player box: 16 wide each way, 24 down, 40 up.
	const int x = 8 * ( state->solid & 31 );
	const int zd = 8 * ( ( state->solid >> 5 ) & 31 );
	const int zu = 8 * ( ( state->solid >> 10 ) & 63 ) - 32;
	VectorSet( mins, -x, -x, -zd );
	VectorSet( maxs, x, x, zu );
}

// Any value above 0 gives at least 1, so a sliver of health does not show as 0. Negative fractions
// go up to 0: -0.5 gives 0, while 99.5 gives 100.
int GS_RoundedHealth( float value ) {
	if( value < 1.0f )
		return (int)ceilf( value );
	return (int)floorf( value + 0.5f );
}

float GS_FrameForTime( int *frame, unsigned int curTime, unsigned int startTimeStamp, float frametime,
	int firstframe, int lastframe, int loopingframes, bool forceLoop ) {
	// Also keeps the unsigned subtraction below from wrapping when the start lies in the future.
	if( curTime <= startTimeStamp ) {
		*frame = firstframe;
		return 0;
	}
	// A single-frame animation holds its frame and does not end, whatever the loop settings.
	if( firstframe == lastframe ) {
		*frame = firstframe;
		return 1;
	}

	const unsigned int runningTime = curTime - startTimeStamp;
	const float frames = (float)( (double)runningTime / (double)frametime );
	// a frame time of 0 or less runs past every frame at once
	const int n = frames >= 0 && frames < GS_MAX_FRAMES ? (int)frames : GS_MAX_FRAMES;
	// At the frame cap this can be huge, infinite or not a number, hence the check that follows.
	float fraction = frames - n;
	if( !std::isfinite( fraction ) || fraction < 0 || fraction >= 1 )
		fraction = 0;
	// 64 bits, because the capped count plus the first frame, and the loop arithmetic below, could
	// overflow an int.
	int64_t current = (int64_t)firstframe + n;

	if( current > lastframe ) {
		// A forced loop without loop frames of its own repeats all but the first frame: 10..19
		// plays once, then 11..19 repeats.
		if( forceLoop && !loopingframes )
			loopingframes = lastframe - firstframe;
		if( loopingframes <= 0 ) {
			*frame = -1;
			return fraction;
		}
		// Back by whole loops into the last loopingframes frames, so that the loop shows
		// last - loopingframes + 1 .. last and never a frame outside the animation.
		const int64_t loops = ( current - lastframe + loopingframes - 1 ) / loopingframes;
		// With frames 10..19, 4 looping, 50 ms each and 620 ms run, n is 12 and current 22. One
		// loop back gives 18, inside the loop 16..19.
		current -= (int64_t)loopingframes * loops;
		// A loop of one frame is a held pose, so the fraction stays at 1 instead of restarting
		// with each frame time.
		if( loopingframes == 1 )
			fraction = 1;
	}
	*frame = (int)current;
	return fraction;
}

// Null counts as an empty name, and a longer one is cut to 63 characters plus the terminator.
void GS_SetGametypeName( const char *name ) {
	Q_strncpyz( gs.gametypeName, name ? name : "", sizeof( gs.gametypeName ) );
}

// Both buffers must hold GS_OBITUARY_MESSAGE_SIZE bytes. For a death without another attacker,
// message2 stays empty and message is the whole phrase.
void GS_Obituary( const void *victim, int gender, const void *attacker, int mod, char *message, char *message2 ) {
	message[0] = message2[0] = 0;
	if( !attacker || attacker == victim ) {
		GS_CopyMessage( message, GS_SelfObituary( mod ) );
		return;
	}
	const char *first, *second;
	GS_KillObituary( mod, &first, &second );
	GS_CopyMessage( message, first );
	GS_CopyMessage( message2, second );
}

// Any number outside the table gives an empty string, so callers get no null.
const char *GS_MatchMessageString( int mm ) {
	if( mm < 0 || mm >= (int)( sizeof( gs_matchMessages ) / sizeof( gs_matchMessages[0] ) ) )
		return "";
	return gs_matchMessages[mm];
}
