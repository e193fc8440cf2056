// A scripted client in the real game module on the shipped map: it connects, enters the game,
// moves with user commands and sees its own player state move in the snapshots it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gameshared/gamedefs/gs_public.h"
#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_frame_reader.h"
#include "support/sv_test_client.h"

TEST( GamePlayers, AClientEntersTheShippedMapAndMovesInItsSnapshots ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, { "+set", "password", "letmein" } ),
		testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();

	testsupport::SvTestClient client;
	EXPECT_NE( client.Connect( port, "\\name\\Tester\\rate\\25000" ).find( "Password required" ), std::string::npos );
	ASSERT_EQ( client.Connect( port, "\\name\\Tester\\rate\\25000\\password\\letmein" ).rfind( "client_connect", 0 ), 0u );
	testsupport::SvOwnStates own( client );
	const std::vector<player_state_t> &states = own.states;
	ASSERT_TRUE( client.Handshake() );
	ASSERT_TRUE( proc.WaitForOutput( "entered the game", 5000 ) ) << proc.Stdout();
	const unsigned self = (unsigned)client.ServerData().playernum + 1;

	// a spectator flies: forward commands carry it along its view
	for( int i = 0; i < 40; i++ ) {
		client.SendMoves( 3 );
		client.Pump( 50 );
	}
	client.Pump( 300 );
	EXPECT_EQ( own.fault, "" );
	ASSERT_GE( states.size(), 10u );
	const player_state_t &first = states.front(), &last = states.back();
	EXPECT_EQ( last.POVnum, self );
	EXPECT_EQ( last.playerNum, self - 1 );
	EXPECT_EQ( last.pmove.pm_type, PM_SPECTATOR );
	EXPECT_EQ( last.stats[STAT_HEALTH], STAT_NOTSET );
	EXPECT_GT( Distance( first.pmove.origin, last.pmove.origin ), 100 ) << "the commands moved the player";
	EXPECT_TRUE( proc.Running() );

	testsupport::ExpectCleanQuit( proc );
	EXPECT_EQ( proc.Stdout().find( "letmein" ), std::string::npos ) << "the password is never printed";
}

namespace {

// One player of the duel: its client, the last usable frame it read and the game commands that
// came with its frames.
struct Duelist {
	testsupport::SvTestClient client;
	player_state_t state = {};
	game_state_t gameState = {};
	std::vector<entity_state_t> entities;
	std::vector<std::string> gameCommands;
	std::string fault;
	testsupport::SvFrameReader reader;

	explicit Duelist( const char *address )
		: client( address ),
		  reader(
			  client,
			  [this]( const snapshot_t *frame ) {
				  if( !frame->valid || frame->numplayers != 1 )
					  return;
				  state = frame->playerState;
				  gameState = frame->gameState;
				  entities.assign( frame->parsedEntities, frame->parsedEntities + frame->numEntities );
				  for( int i = 0; i < frame->numgamecommands; i++ )
					  gameCommands.push_back( frame->gamecommandsData + frame->gamecommands[i].commandOffset );
			  },
			  [this]( const std::string &error ) { fault = error; } ) {}

	int EntNum() const { return client.ServerData().playernum + 1; }
	bool InPlay() const {
		return gameState.stats[GAMESTATE_STAT_MATCHSTATE] == MATCH_STATE_PLAYTIME && state.pmove.pm_type == PM_NORMAL &&
			   state.stats[STAT_HEALTH] > 0;
	}
	bool Saw( const std::string &command ) const {
		return std::find( gameCommands.begin(), gameCommands.end(), command ) != gameCommands.end();
	}
};

int16_t AngleToShort( float degrees ) {
	return (int16_t)( (int)lrintf( degrees * 65536.0f / 360.0f ) & 65535 );
}

// A command that turns the view to the given angles: the server adds the delta angles of the
// player state to what the command carries.
usercmd_t Aimed( const player_state_t &ps, float pitch, float yaw, uint8_t buttons ) {
	usercmd_t cmd = {};
	cmd.buttons = buttons;
	cmd.angles[PITCH] = (int16_t)( AngleToShort( pitch ) - ps.pmove.delta_angles[PITCH] );
	cmd.angles[YAW] = (int16_t)( AngleToShort( yaw ) - ps.pmove.delta_angles[YAW] );
	return cmd;
}

}  // namespace

// Two scripted clients join a match on the shipped map, get ready, and one shoots the other with
// the instagun, aiming from the positions their snapshots carry, until the obituary and the
// killer's score reach both of them.
TEST( GamePlayers, TwoClientsJoinAndOneShootsTheOtherUntilTheObituaryAndScoreArrive ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN,
		testsupport::StagedServerArgs( ARDVEX_BIN, port, { "+set", "g_instagib", "1", "+set", "g_countdown_time", "1", "+set", "sv_cheats", "1" } ),
		testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();

	Duelist shooter( "127.0.0.1" ), target( "127.0.0.2" );
	ASSERT_EQ( shooter.client.Connect( port, "\\name\\Shooter\\rate\\25000", 4501 ).rfind( "client_connect", 0 ), 0u );
	ASSERT_TRUE( shooter.client.Handshake() ) << proc.Stdout();
	ASSERT_EQ( target.client.Connect( port, "\\name\\Target\\rate\\25000", 4502 ).rfind( "client_connect", 0 ), 0u );
	ASSERT_TRUE( target.client.Handshake() ) << proc.Stdout();
	for( Duelist *d : { &shooter, &target } )
		ASSERT_TRUE( d->client.SendCommands( { "join", "ready" } ) );

	const usercmd_t idle = {};
	auto turn = [&]( const usercmd_t &shooterCmd ) {
		shooter.client.SendMoves( 2, shooterCmd );
		target.client.SendMoves( 2, idle );
		shooter.client.Pump( 25 );
		target.client.Pump( 25 );
	};

	// warm-up, both ready, the countdown, and both spawned into play
	for( int i = 0; i < 2400 && !( shooter.InPlay() && target.InPlay() ); i++ )
		turn( idle );
	ASSERT_TRUE( shooter.InPlay() && target.InPlay() )
		<< "match state " << shooter.gameState.stats[GAMESTATE_STAT_MATCHSTATE] << ", movement types "
		<< shooter.state.pmove.pm_type << " " << target.state.pmove.pm_type << ", health " << shooter.state.stats[STAT_HEALTH]
		<< " " << target.state.stats[STAT_HEALTH] << "\n"
		<< proc.Stdout();
	EXPECT_EQ( shooter.state.stats[STAT_SCORE], 0 );
	// Random spawn points may lie in different halls, with the closed door between them: both are
	// put on one line in the west hall (clear of its jump pad), facing each other.
	ASSERT_TRUE( shooter.client.SendCommands( { "position set -420 -128 40 0 0" } ) );
	ASSERT_TRUE( target.client.SendCommands( { "position set -150 -128 40 0 180" } ) );
	for( int i = 0; i < 20; i++ )
		turn( idle );

	const std::string obituary =
		"obry " + std::to_string( target.EntNum() ) + " " + std::to_string( shooter.EntNum() ) + " " + std::to_string( MOD_INSTAGUN_S );
	// Each turns to the other along the line between their eyes, as their own frames place them,
	// and walks that way, so that spawn points out of sight still meet; the shooter holds attack.
	auto aimAt = []( const Duelist &from, const Duelist &to, uint8_t buttons ) {
		vec3_t eye, dir;
		VectorCopy( from.state.pmove.origin, eye );
		eye[2] += from.state.viewheight;
		VectorSubtract( to.state.pmove.origin, eye, dir );
		const float yaw = atan2f( dir[1], dir[0] ) * 180.0f / (float)M_PI;
		const float pitch = -atan2f( dir[2], sqrtf( dir[0] * dir[0] + dir[1] * dir[1] ) ) * 180.0f / (float)M_PI;
		usercmd_t cmd = Aimed( from.state, pitch, yaw, buttons );
		cmd.forwardfrac = 1.0f;
		return cmd;
	};
	for( int i = 0; i < 2400 && !( shooter.Saw( obituary ) && target.Saw( obituary ) && shooter.state.stats[STAT_SCORE] == 1 ); i++ ) {
		shooter.client.SendMoves( 2, aimAt( shooter, target, BUTTON_ATTACK ) );
		target.client.SendMoves( 2, target.Saw( obituary ) ? idle : aimAt( target, shooter, 0 ) );
		shooter.client.Pump( 25 );
		target.client.Pump( 25 );
	}
	EXPECT_EQ( shooter.fault, "" );
	EXPECT_EQ( target.fault, "" );
	EXPECT_TRUE( shooter.Saw( obituary ) ) << "shooter at " << shooter.state.pmove.origin[0] << " " << shooter.state.pmove.origin[1] << " "
		<< shooter.state.pmove.origin[2] << ", target at " << target.state.pmove.origin[0] << " " << target.state.pmove.origin[1] << " "
		<< target.state.pmove.origin[2] << ", weapon " << shooter.state.stats[STAT_WEAPON] << ", view " << shooter.state.viewangles[0] << " " << shooter.state.viewangles[1] << "\n"
		<< proc.Stdout();
	EXPECT_TRUE( target.Saw( obituary ) ) << proc.Stdout();
	EXPECT_EQ( shooter.state.stats[STAT_SCORE], 1 ) << "the kill counts for the shooter";
	EXPECT_LE( target.state.stats[STAT_SCORE], 0 );
	EXPECT_TRUE( proc.Running() );
	testsupport::ExpectCleanQuit( proc );
}
