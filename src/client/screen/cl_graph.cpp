// The debug graph: a ring of coloured samples (frame times, the net graph) drawn as bars
// across the bottom of the screen.
#include "client/cl_local.h"

#include <algorithm>
#include <cmath>

constexpr int GRAPH_SAMPLES = 1024;
constexpr int GRAPH_MASK = GRAPH_SAMPLES - 1;
constexpr float NETGRAPH_SAMPLE = 30.0f; // the height of a dropped or suppressed packet's bar

struct graphsamp_t {
	float value;
	vec4_t color;
};

static graphsamp_t values[GRAPH_SAMPLES];
static int current;

static cvar_t *timegraph, *graphheight, *graphscale, *graphshift;

void SCR_InitGraphCvars( void ) {
	timegraph = Cvar_Get( "timegraph", "0", 0 );
	graphheight = Cvar_Get( "graphheight", "32", 0 );
	graphscale = Cvar_Get( "graphscale", "1", 0 );
	graphshift = Cvar_Get( "graphshift", "0", 0 );
}

void SCR_DebugGraph( float value, float r, float g, float b ) {
	graphsamp_t &s = values[current];
	s.value = value;
	s.color[0] = r;
	s.color[1] = g;
	s.color[2] = b;
	s.color[3] = 1.0f;
	current = ( current + 1 ) & GRAPH_MASK;
}

// More samples than the ring holds would only overwrite each other.
static void SCR_DebugGraphRepeated( int count, float value, float r, float g, float b ) {
	for( int i = 0, n = std::min( count, GRAPH_SAMPLES ); i < n; i++ )
		SCR_DebugGraph( value, r, g, b );
}

void CL_AddNetgraph( void ) {
	if( timegraph && timegraph->integer )
		return;
	SCR_DebugGraphRepeated( cls.netchan.dropped, NETGRAPH_SAMPLE, 0.655f, 0.231f, 0.169f );
	SCR_DebugGraphRepeated( cl.suppress_count, NETGRAPH_SAMPLE, 0.0f, 1.0f, 0.0f );
	float ping = 0;
	if( cl.cmd_time )
		ping = (float)( (int)cls.realtime - cl.cmd_time[cls.ucmd_acknowledged & CL_CMD_MASK] ) / 30.0f;
	SCR_DebugGraph( std::min( ping, 30.0f ), 1.0f, 0.75f, 0.06f );
}

void SCR_DrawDebugGraph( void ) {
	const int h = std::max( graphheight->integer, 1 );
	const int w = viddef.width;
	SCR_DrawFillRect( 0, viddef.height - h, w, h, colorBlack );
	for( int a = 0; a < w; a++ ) {
		const graphsamp_t &s = values[( current - 1 - a ) & GRAPH_MASK];
		float v = graphshift->integer + graphscale->integer * s.value;
		if( !std::isfinite( v ) )
			continue;
		if( v < 0 )
			v += h * std::ceil( -v / h );
		const int bar = (int)std::fmod( v, (float)h );
		SCR_DrawFillRect( w - 1 - a, viddef.height - bar, 1, bar, s.color );
	}
}
