// Mouse motion into view angles: the averaging and extrapolation filters, acceleration, the
// client game's sensitivity scale; in the menu the motion drives the menu cursor instead.
#include "client/cl_local.h"

#include <cmath>

// Turns raw mouse counts into changes of cl.viewangles, or hands them to the menu. CL_MouseMove
// times the sample, filters it by m_filter, lets CL_MouseAcceleration work out the sensitivity,
// applies the client game's scale and turns the view. The rings, averages and timestamps of the
// filters live between calls in the statics below, and two dynvars change the ring length and
// decay while the client runs. CL_ResetMouseState has to run before the first CL_MouseMove, since
// it fetches the cvars read there.
constexpr int MOUSE_FILTER_MAX_SIZE = 32;

static cvar_t *sensitivity, *m_accel, *m_accelStyle, *m_accelOffset, *m_accelPow, *m_filter, *m_filterStrength;
static cvar_t *m_pitch, *m_yaw, *m_sensCap, *in_grabinconsole;

static unsigned int mouse_time, mouse_frame_time;
static int old_mouse_x, old_mouse_y;

// The extrapolation filter: rings of movement rates (counts per microsecond), buf_size of them
// in use. They are as long as the largest size allows, so that nothing is left to free when a
// dedicated server, which never starts input, ends.
static float buf_x[MOUSE_FILTER_MAX_SIZE], buf_y[MOUSE_FILTER_MAX_SIZE];
static int buf_size = 5;
static int buf_pos;
static float buf_decay = 0.5f;
static float prev_avg_x, prev_avg_y;
static uint64_t prev_micros;
static int64_t avg_micros;
static dynvar_t *m_filterBufferSize, *m_filterBufferDecay;

// Wipes the whole arrays rather than the part in use, so a longer ring cannot pick up old rates.
// Callers pass 1 to MOUSE_FILTER_MAX_SIZE, which keeps the modulo by buf_size defined and the
// indexes in bounds.
static void CL_ClearFilterRings( int size ) {
	memset( buf_x, 0, sizeof( buf_x ) );
	memset( buf_y, 0, sizeof( buf_y ) );
	buf_size = size;
	buf_pos = 0;
}

static void CL_WarnFilterUnused( const char *name ) {
	// Looked up by name because the m_filter pointer is null until CL_ResetMouseState has run, and
	// the dynvars are created separately.
	if( Cvar_Integer( "m_filter" ) != 2 )
		Com_Printf( "Warning: \"%s\" has no effect unless \"m_filter 2\" is set.\n", name );
}

static dynvar_get_status_t CL_GetFilterBufferSize_f( void **size ) {
	// Static because the caller receives a pointer to it; the next call overwrites the text.
	static char buf[16];
	Q_snprintfz( buf, sizeof( buf ), "%d", buf_size );
	*size = buf;
	return DYNVAR_GET_OK;
}

static dynvar_set_status_t CL_SetFilterBufferSize_f( void *size ) {
	// atoi gives 0 for text that is no number, so such input fails the range test as well.
	const int n = atoi( (const char *)size );
	if( n < 1 || n > MOUSE_FILTER_MAX_SIZE ) {
		Com_Printf( "\"m_filterBufferSize\" must be between \"%d\" and \"%d\".\n", 1, MOUSE_FILTER_MAX_SIZE );
		return DYNVAR_SET_INVALID;
	}
	CL_WarnFilterUnused( "m_filterBufferSize" );
	CL_ClearFilterRings( n );
	return DYNVAR_SET_OK;
}

static dynvar_get_status_t CL_GetFilterBufferDecay_f( void **decay ) {
	static char buf[32];
	Q_snprintfz( buf, sizeof( buf ), "%f", buf_decay );
	*decay = buf;
	return DYNVAR_GET_OK;
}

static dynvar_set_status_t CL_SetFilterBufferDecay_f( void *decay ) {
	const float d = (float)atof( (const char *)decay );
	// Written as a negation so that a NaN, for which both comparisons are false, is refused too.
	if( !( d >= 0.0f && d <= 1.0f ) ) {
		Com_Printf( "\"m_filterBufferDecay\" must be between \"%f\" and \"%f\".\n", 0.0f, 1.0f );
		return DYNVAR_SET_INVALID;
	}
	CL_WarnFilterUnused( "m_filterBufferDecay" );
	buf_decay = d;
	return DYNVAR_SET_OK;
}

void CL_InitInputDynvars( void ) {
	m_filterBufferSize = Dynvar_Create( "m_filterBufferSize", true, CL_GetFilterBufferSize_f, CL_SetFilterBufferSize_f );
	m_filterBufferDecay = Dynvar_Create( "m_filterBufferDecay", true, CL_GetFilterBufferDecay_f, CL_SetFilterBufferDecay_f );
	buf_decay = 0.5f;
	CL_ClearFilterRings( 5 );
}

void CL_ShutdownInputDynvars( void ) {
	if( m_filterBufferSize )
		Dynvar_Destroy( m_filterBufferSize );
	if( m_filterBufferDecay )
		Dynvar_Destroy( m_filterBufferDecay );
	// Clearing the pointers lets a repeated call pass without destroying anything twice.
	m_filterBufferSize = m_filterBufferDecay = nullptr;
}

void CL_ResetMouseState( void ) {
	sensitivity = Cvar_Get( "sensitivity", "3", CVAR_ARCHIVE );
	m_accel = Cvar_Get( "m_accel", "0", CVAR_ARCHIVE );
	m_accelStyle = Cvar_Get( "m_accelStyle", "0", CVAR_ARCHIVE );
	m_accelOffset = Cvar_Get( "m_accelOffset", "0", CVAR_ARCHIVE );
	m_accelPow = Cvar_Get( "m_accelPow", "2", CVAR_ARCHIVE );
	m_filter = Cvar_Get( "m_filter", "1", CVAR_ARCHIVE );
	m_filterStrength = Cvar_Get( "m_filterStrength", "0.5", CVAR_ARCHIVE );
	m_pitch = Cvar_Get( "m_pitch", "0.022", CVAR_ARCHIVE );
	m_yaw = Cvar_Get( "m_yaw", "0.022", CVAR_ARCHIVE );
	m_sensCap = Cvar_Get( "m_sensCap", "0", CVAR_ARCHIVE );
	in_grabinconsole = Cvar_Get( "in_grabinconsole", "0", CVAR_ARCHIVE );
	mouse_time = mouse_frame_time = 0;
	old_mouse_x = old_mouse_y = 0;
	prev_avg_x = prev_avg_y = 0;
	prev_micros = 0;
	avg_micros = 0;
}

// The change of the smoothed movement rate over one average sample interval.
static void CL_MouseExtrapolate( int mx, int my, float *extra_x, float *extra_y ) {
	const uint64_t now = Sys_Microseconds();
	// The first sample has no predecessor and is taken as 10 ms long; averaged with the initial 0
	// this gives an avg_micros of 5000.
	if( !prev_micros )
		prev_micros = now - 10000;
	avg_micros = ( (int64_t)( now - prev_micros ) + avg_micros ) / 2;
	// Samples within the same microsecond can bring the average to 0, so the divisor falls back to
	// 1.
	const float interval = avg_micros ? (float)avg_micros : 1.0f;

	buf_pos = ( buf_pos + 1 ) % buf_size;
	buf_x[buf_pos] = mx / interval;
	buf_y[buf_pos] = my / interval;

	float weight = 1.0f, sum_x = 0, sum_y = 0, weights = buf_size == 1 ? 1.0f : 0.0f;
	for( int i = 0; i < buf_size; i++ ) {
		// Counts back from the newest sample; adding buf_size keeps the index from going negative.
		// With five samples and a decay of 0.5 the weights are 1, 0.5, 0.25, 0.125 and 0.0625,
		// 1.9375 in all.
		const int j = ( buf_pos - i + buf_size ) % buf_size;
		sum_x += buf_x[j] * weight;
		sum_y += buf_y[j] * weight;
		weights += weight;
		weight *= buf_decay;
	}
	// A first move of 10 counts at avg_micros 5000 has the rate 0.002, which averages to about
	// 0.00103 over the otherwise empty ring of five and yields about 5.16 extra counts. At a
	// steady speed the average settles and the extra fades to 0.
	const float avg_x = sum_x / weights, avg_y = sum_y / weights;
	*extra_x = (float)avg_micros * ( avg_x - prev_avg_x );
	*extra_y = (float)avg_micros * ( avg_y - prev_avg_y );
	prev_avg_x = avg_x;
	prev_avg_y = avg_y;
	prev_micros = now;
}

// Drops an infinity or NaN from powf, such as 0 raised to a negative power, which would otherwise
// stick in the accumulated view angles.
static float CL_Finite( float v ) {
	return std::isfinite( v ) ? v : 0.0f;
}

// The sensitivity after acceleration; x and y may grow by acceleration style 1.
static float CL_MouseAcceleration( int mx, int my, float *x, float *y ) {
	float sens = sensitivity->value;
	if( !m_accel->value )
		return sens;
	// CL_MouseMove keeps mouse_frame_time at 1 or more, so the divisions by t are defined.
	const float t = (float)mouse_frame_time;
	switch( m_accelStyle->integer ) {
	case 1: {
		const float offset = m_accelOffset->value;
		if( offset <= 0 )
			break; // the rate is measured against the offset: nothing to add without one
		// Works per axis on the raw counts: 8 counts in 2 ms with offset 2 and m_accel 2 give (4 /
		// 2) squared = 4, so x grows by 2 * 4 = 8 in its own direction. The returned sensitivity
		// stays the base one.
		const float ax = CL_Finite( powf( abs( mx ) / t / offset, m_accel->value ) );
		const float ay = CL_Finite( powf( abs( my ) / t / offset, m_accel->value ) );
		*x += copysignf( offset * ax, *x );
		*y += copysignf( offset * ay, *y );
		break;
	}
	case 2: {
		const float power = m_accelPow->value > 1 ? m_accelPow->value : 2;
		const float offset = m_accelOffset->value >= 0 ? m_accelOffset->value : 0;
		// Only speed beyond the offset counts, and the floor of 0 spares powf a negative rate. A
		// speed of 3 with offset 1, m_accel 0.5 and power 2 adds (2 * 0.5)^1 = 1.
		const float rate = std::max( sqrtf( *x * *x + *y * *y ) / t - offset, 0.0f );
		sens += CL_Finite( powf( rate * m_accel->value, power - 1 ) );
		if( m_sensCap->value > 0 && sens > m_sensCap->value )
			sens = m_sensCap->value;
		break;
	}
	default:
		// Linear in speed: x 3 and y 4 over 10 ms make 0.5 counts per ms, so an m_accel of 1
		// raises a sensitivity of 3 to 3.5.
		sens += sqrtf( *x * *x + *y * *y ) / t * m_accel->value;
		break;
	}
	return sens;
}

void CL_MouseMove( usercmd_t *cmd, int mx, int my ) {
	// The time is taken before the early returns, so motion in the menu does not lengthen the
	// first interval back in the game. A clock that has not advanced counts as 1 ms.
	const unsigned int previous = mouse_time;
	mouse_time = Sys_Milliseconds();
	mouse_frame_time = previous < mouse_time ? mouse_time - previous : 1;

	if( cls.key_dest == KEYDEST_MENU ) {
		CL_UIModule_MouseMove( mx, my );
		return;
	}
	if( cls.key_dest == KEYDEST_CONSOLE && !in_grabinconsole->integer )
		return;
	if( cls.state < CLSTATE_ACTIVE )
		return;

	float x, y;
	if( m_filter->integer == 2 ) {
		float ex, ey;
		CL_MouseExtrapolate( mx, my, &ex, &ey );
		x = mx + ex * m_filterStrength->value;
		y = my + ey * m_filterStrength->value;
	} else if( m_filter->integer == 1 ) {
		// The mean of this sample and the last: 10 counts after 4 give 7.
		x = ( mx + old_mouse_x ) * 0.5f;
		y = ( my + old_mouse_y ) * 0.5f;
	} else {
		x = (float)mx;
		y = (float)my;
	}
	// Raw counts are kept whichever filter is set, so the averaging does not feed on its own
	// output.
	old_mouse_x = mx;
	old_mouse_y = my;

	float sens = CL_MouseAcceleration( mx, my, &x, &y );
	// The client game is given the base sensitivity, not the accelerated one; its answer
	// multiplies the latter.
	sens *= CL_GameModule_SetSensitivityScale( sensitivity->value );

	x *= sens;
	y *= sens;
	if( !x && !y )
		return;
	// With sensitivity 3, no acceleration, a scale of 1 and m_yaw 0.022, 10 filtered counts turn
	// the view by 10 * 3 * 0.022 = 0.66 degrees.
	cl.viewangles[YAW] -= m_yaw->value * x;
	cl.viewangles[PITCH] += m_pitch->value * y;
}
