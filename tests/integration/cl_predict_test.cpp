// The client's prediction over a slow link: the staged program's client and listen server run in
// this process (in a child, so that the program's end does not end the test), the client's
// sequenced packets held back 100 ms each way. A key pressed through SDL moves the view in the
// frame it goes down, and while the player runs and jumps for two seconds (a way clear of the map's
// door, jump pad and teleporter) the prediction of every command the server acknowledged was within
// a unit of where the server put the player, and at rest the two stand within a unit.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "support/print_capture.h"
#include "support/process_runner.h"
#include "support/server_peek.h"

namespace {

constexpr unsigned int kDelayMsec = 100;
constexpr unsigned int kJoinMsec = 60000;
// The game's numbers (its header clashes with the client's): the health statistic and the
// walking movement type.
constexpr int kStatHealth = 1;
constexpr int kPmNormal = 0;

bool failed;

void Fail( const std::string &why ) {
	fprintf( stderr, "FAILED: %s\n", why.c_str() );
	failed = true;
}

// One frame of the program's loop, at least a millisecond after the one before.
void Frame( void ) {
	static unsigned int last;
	unsigned int now = Sys_Milliseconds();
	while( now == last ) {
		Sys_Sleep( 1 );
		now = Sys_Milliseconds();
	}
	Qcommon_Frame( last ? now - last : 1 );
	last = now;
}

// Frames until the condition holds or the time runs out; whether it held.
template <typename F>
bool FramesUntil( F condition, unsigned int msec ) {
	const unsigned int start = Sys_Milliseconds();
	while( !condition() ) {
		if( Sys_Milliseconds() - start > msec )
			return false;
		Frame();
		Sys_Sleep( 5 );
	}
	return true;
}

void FramesFor( unsigned int msec ) {
	FramesUntil( [] { return false; }, msec );
}

const player_state_t *PlayerState( void ) {
	if( cls.state != CLSTATE_ACTIVE || cl.current_snap_num <= 0 )
		return nullptr;
	return &cl.snapshots[cl.current_snap_num & SNAP_UPDATE_MASK].playerState;
}

// Where the client game draws the player: its own entity is the predicted one.
bool PredictedOrigin( vec3_t origin ) {
	const player_state_t *ps = PlayerState();
	if( !ps )
		return false;
	vec3_t velocity;
	CL_GameModule_GetEntitySpatilization( (int)ps->POVnum, origin, velocity );
	return true;
}

void PushKey( SDLKey key, bool down ) {
	SDL_Event e = {};
	e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
	e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
	e.key.keysym.sym = key;
	SDL_PushEvent( &e );
}

// The halls: the west hall and the east hall, each 504 by 512 units inside the walls, with the
// things that move a player by themselves, which no prediction can know ahead (the door, the jump
// pad, the teleporter), kept at a distance: a player's reach and a margin, or only the reach for
// one the player starts beside.
struct Box {
	float mins[2], maxs[2];
	float margin;
	bool Inside( float x, float y, float grow ) const {
		return x > mins[0] - grow && x < maxs[0] + grow && y > mins[1] - grow && y < maxs[1] + grow;
	}
};
const Box kHazards[] = {
	{ { -12, -64 }, { 12, 64 }, 96 },       // the door opens when someone comes near
	{ { -320, -32 }, { -256, 32 }, 40 },    // the jump pad
	{ { 416, -160 }, { 480, -96 }, 40 },    // the teleporter
};
constexpr float kReach = 20;

// The way to run from the start that stays clear longest before its hall's wall, in degrees of yaw;
// how far it goes in *length.
float ClearYaw( const vec3_t start, float *length ) {
	const Box hall = start[0] < 0 ? Box{ { -512, -256 }, { -8, 256 }, 0 } : Box{ { 8, -256 }, { 512, 256 }, 0 };
	float grow[std::size( kHazards )];
	for( size_t h = 0; h < std::size( kHazards ); h++ )
		grow[h] = kHazards[h].Inside( start[0], start[1], kHazards[h].margin ) ? kReach : kHazards[h].margin;
	// one the player starts on has done its work (a teleporter's exit, say)
	bool on[std::size( kHazards )];
	for( size_t h = 0; h < std::size( kHazards ); h++ )
		on[h] = kHazards[h].Inside( start[0], start[1], kReach );
	float bestYaw = 0;
	*length = 0;
	for( int i = 0; i < 32; i++ ) {
		const float yaw = (float)i * 11.25f, c = cosf( DEG2RAD( yaw ) ), s = sinf( DEG2RAD( yaw ) );
		float run = 0;
		for( ; run < 700; run += 4 ) {
			const float x = start[0] + c * run, y = start[1] + s * run;
			if( !hall.Inside( x, y, -16 ) )
				break;
			bool hazard = false;
			for( size_t h = 0; h < std::size( kHazards ); h++ )
				hazard |= !on[h] && kHazards[h].Inside( x, y, grow[h] );
			if( hazard ) {
				run = 0;   // a way that ends in a hazard is no way at all
				break;
			}
		}
		if( run > *length ) {
			*length = run;
			bestYaw = yaw;
		}
	}
	return bestYaw;
}

float Largest( const std::string &printed, const char *prefix, int *count ) {
	float largest = 0;
	*count = 0;
	for( size_t at = printed.find( prefix ); at != std::string::npos; at = printed.find( prefix, at + 1 ) ) {
		const size_t colon = printed.find( ':', at );
		const float miss = colon == std::string::npos ? 0.0f : (float)atof( printed.c_str() + colon + 1 );
		largest = std::max( largest, miss );
		( *count )++;
	}
	return largest;
}

[[noreturn]] void RunOverASlowLink( const std::string &home ) {
	setenv( "HOME", home.c_str(), 1 );
	setenv( "XDG_DATA_HOME", ( home + "/.local/share" ).c_str(), 1 );
	setenv( "SDL_VIDEODRIVER", "x11", 0 );
	// the listen server on ports of its own: beside a running game, 44400 is taken
	const std::string listenPort = std::to_string( testsupport::FreeUdpPort() );
	std::vector<std::string> args = { "ardvex", "+set", "fs_basepath", ARDVEX_STAGE_DIR, "+set", "vid_mode", "3",
		"+set", "vid_fullscreen", "0", "+set", "sv_public", "0", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1",
		"+set", "sv_port", listenPort, "+set", "sv_port6", listenPort,
		"+set", "masterservers", "", "+set", "s_module", "0", "+set", "cl_maxfps", "1000", "+set", "g_numbots", "0",
		"+set", "cg_showMiss", "1", "+set", "sensitivity", "0", "+map", "halls" };
	std::vector<char *> argv;
	for( std::string &a : args )
		argv.push_back( a.data() );
	argv.push_back( nullptr );
	Qcommon_Init( (int)args.size(), argv.data() );
	Cbuf_AddText( "bind w +forward\n" );

	if( !FramesUntil( [] { return PlayerState() != nullptr; }, kJoinMsec ) ) {
		Fail( "the client never became active" );
		_exit( 1 );
	}
	Cbuf_AddText( "join\n" );   // a game command the client game forwards
	if( !FramesUntil( [] {
			const player_state_t *ps = PlayerState();
			return ps && ps->stats[kStatHealth] > 0 && ps->pmove.pm_type == kPmNormal;
		}, kJoinMsec ) ) {
		Fail( "the player never spawned" );
		_exit( 1 );
	}
	CL_SetTestPacketDelay( kDelayMsec );
	FramesFor( 1500 );   // the clocks settle to the slow link, the player stands still

	// facing a way clear of what moves a player by itself
	vec3_t before, after;
	PredictedOrigin( before );
	float clear = 0;
	const float yaw = ClearYaw( before, &clear );
	if( clear < 150 ) {
		Fail( std::string( "no clear way to run from " ) + vtos( before ) );
		_exit( 1 );
	}
	cl.viewangles[YAW] = yaw - (float)PlayerState()->pmove.delta_angles[YAW] * ( 360.0f / 65536 );
	FramesFor( 300 );
	PredictedOrigin( before );

	// the key goes down: the very next frame draws the player moved
	PushKey( SDLK_w, true );
	Frame();
	PredictedOrigin( after );
	if( Distance( before, after ) < 0.01f )
		Fail( "the view did not move in the frame the key went down" );

	// two seconds of running and jumping, the misses the client game reports
	PrintCapture capture;
	const unsigned int start = Sys_Milliseconds();
	while( Sys_Milliseconds() - start < 2000 ) {
		const unsigned int t = Sys_Milliseconds() - start;
		Cbuf_AddText( ( t / 400 ) % 2 ? "+moveup\n" : "-moveup\n" );
		Frame();
		Sys_Sleep( 5 );
	}
	PushKey( SDLK_w, false );
	Cbuf_AddText( "-moveup\n" );
	// the player comes to rest where the server has him
	std::string trail;
	vec3_t predicted = { 0, 0, 0 }, server = { 0, 0, 0 }, last = { 1e9f, 0, 0 };
	bool atRest = false;
	int stillSamples = 0;
	const unsigned int rest = Sys_Milliseconds();
	for( unsigned int next = 0; !atRest && Sys_Milliseconds() - rest < 4000; ) {
		Frame();
		Sys_Sleep( 5 );
		if( Sys_Milliseconds() - rest < next )
			continue;
		next += 100;
		PredictedOrigin( predicted );
		if( !testsupport::ServerPlayerOrigin( 0, server ) )
			Fail( "the server has no player" );
		trail += std::string( vtos( predicted ) ) + " / " + vtos( server ) + "\n";
		stillSamples = Distance( server, last ) < 0.01f ? stillSamples + 1 : 0;
		VectorCopy( server, last );
		atRest = stillSamples >= 3;
	}
	int misses = 0;
	const float largest = Largest( capture.Text(), "prediction miss", &misses );
	if( largest >= 1.0f )
		Fail( "a prediction missed the server by " + std::to_string( largest ) + " units:\n" + capture.Text() );
	if( atRest && Distance( predicted, server ) >= 1.0f )
		Fail( "at rest " + std::to_string( Distance( predicted, server ) ) +
			" units from the server's player; predicted / server:\n" + trail );
	if( Distance( before, predicted ) < 100.0f )
		Fail( "the player hardly moved: " + std::to_string( Distance( before, predicted ) ) );
	// on both streams: the test's output shows the figures, the death test reads stderr
	for( FILE *stream : { stdout, stderr } ) {
		fprintf( stream, "moved %.1f units from %s at yaw %.2f%s; %i misses over 0.1 units, the largest %.3f units\n",
			Distance( before, predicted ), vtos( before ), yaw, atRest ? "" : " (never at rest)", misses, largest );
		fflush( stream );
	}
	_exit( failed ? 1 : 0 );
}

TEST( ClientPrediction, OverASlowLinkTheViewMovesAtOnceAndFollowsTheServer ) {
	if( !getenv( "DISPLAY" ) )
		GTEST_SKIP() << "no display; the GL tests run under xvfb-run";
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	testsupport::TempDir home( "ardvex-predict" );
	EXPECT_EXIT( RunOverASlowLink( home.Path() ), ::testing::ExitedWithCode( 0 ), "moved" );
}

}  // namespace
