// The user command being filled and sent: button bits, key turning and movement, the fold's
// milliseconds, the command rate, completing a command and the move message the server reads.
#include "support/client_fixture.h"
#include "support/sv_move_reader.h"

namespace {

// Fills user commands in a ring the fixture owns and checks their bits, movement, timing and the
// bytes sent. Folding adds input to the open command at cls.ucmd_head; completing stamps that
// command with cl.server_time and moves the head on. CL_WriteUcmdsToMessage then packs completed
// commands, with ucmd_sent and ucmd_acknowledged deciding how many go. Input must be folded before
// the command is completed to land in it. The tests work on the globals cl, cls and the button
// structs, which SetUp prepares.
class InputCommands : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		CL_InitDynvars();
		CL_InitInput();
		// The buttons are globals, so a key held in an earlier test would otherwise still count
		// here.
		for( input_button_t *b : { &in_forward, &in_back, &in_left, &in_right, &in_attack, &in_speed, &in_strafe,
				 &in_use, &in_zoom, &in_special, &in_klook, &in_moveleft, &in_moveright, &in_up, &in_down } )
			memset( b, 0, sizeof( *b ) );
		cl.cmds = cmds_;
		cl.cmd_time = cmdTime_;
		cls.state = CLSTATE_ACTIVE;
	}
	void TearDown() override {
		// The arrays are members of the fixture while cl outlives it, so the pointers must go
		// before the object does.
		cl.cmds = nullptr;
		cl.cmd_time = nullptr;
		CL_ShutdownInput();
		ClientFixture::TearDown();
	}
	// Folds input as the frame does after frame time advanced by ms.
	static usercmd_t &Fold( int ms ) {
		sys_frame_time += ms;
		// With input_refreshed still set, CL_UpdateCommandInput would skip the fold.
		cl.input_refreshed = false;
		CL_UpdateCommandInput();
		// A fold leaves the head where it is, so folds without a completion between them return
		// the same command and add up in it.
		return cl.cmds[cls.ucmd_head & CL_CMD_MASK];
	}
	// Completes commands with the server time at the given stamps (a second is always due).
	static void Complete( std::initializer_list<unsigned> stamps ) {
		for( unsigned stamp : stamps ) {
			cl.server_time = stamp;
			CL_NewUserCommand( 1000 );
		}
	}

	usercmd_t cmds_[CL_CMD_BACKUP] = {};
	int cmdTime_[CL_CMD_BACKUP] = {};
};

TEST_F( InputCommands, ButtonBitsFollowTheButtonsAndTheDestination ) {
	struct Case {
		const char *what, *lines;
		int run;
		keydest_t dest;
		int keysHeld;
		uint8_t buttons;
	};
	// +speed inverts cl_run: the walk bit is expected when cl_run is 1 with +speed or 0 without
	// it.
	static const Case cases[] = {
		{ "nothing: walking off with cl_run 1", "", 1, KEYDEST_GAME, 0, 0 },
		{ "+speed with cl_run 1 walks", "+speed 1 5\n", 1, KEYDEST_GAME, 0, BUTTON_WALK },
		{ "cl_run 0 walks unless +speed", "", 0, KEYDEST_GAME, 0, BUTTON_WALK },
		{ "cl_run 0 with +speed runs", "+speed 1 5\n", 0, KEYDEST_GAME, 0, 0 },
		{ "attack, use, zoom, special", "+attack 1 5\n+use 2 5\n+zoom 3 5\n+special 4 5\n", 1, KEYDEST_GAME, 0,
			BUTTON_ATTACK | BUTTON_USE | BUTTON_ZOOM | BUTTON_SPECIAL },
		{ "the console has the keys", "", 1, KEYDEST_CONSOLE, 0, BUTTON_BUSYICON },
		{ "a key held in the game", "", 1, KEYDEST_GAME, 1, BUTTON_ANY },
		{ "a key held in the menu", "", 1, KEYDEST_MENU, 1, BUTTON_BUSYICON },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Run( c.lines );
		Cvar_SetValue( "cl_run", (float)c.run );
		cls.key_dest = c.dest;
		anykeydown = c.keysHeld;
		uint8_t buttons = 0;
		CL_AddButtonBits( &buttons );
		EXPECT_EQ( buttons, c.buttons );
		Run( "-speed\n-attack\n-use\n-zoom\n-special\n" );
		// A release typed without a key leaves the released bit, 4, in the state, so the states
		// are zeroed before the next row.
		for( input_button_t *b : { &in_attack, &in_use, &in_zoom, &in_special, &in_speed } )
			b->state = 0;
	}
	anykeydown = 0;
}

// Press and release both come before the fold, so the held bit is already gone; the impulse bit 2
// is what carries the tap into the command.
TEST_F( InputCommands, ATapShorterThanACommandStillReachesIt ) {
	Run( "+attack 200 1000\n-attack 200 1001\n" );
	usercmd_t &cmd = Fold( 1 );
	EXPECT_TRUE( cmd.buttons & BUTTON_ATTACK );
	EXPECT_EQ( in_attack.state & 2, 0 ) << "the impulse is used up";
}

TEST_F( InputCommands, KeysTurnAndMoveByTheTimeTheyWereHeld ) {
	Run( "+right 1 0\n+forward 2 0\n" ); // typed: 100 ms before the frame time
	usercmd_t &cmd = Fold( 100 );
	EXPECT_EQ( cmd.msec, 100 );
	// The key counts for the whole 100 ms fold: 0.1 s at 140 degrees a second, negative to the
	// right.
	EXPECT_FLOAT_EQ( cl.viewangles[YAW], -0.1f * 140 );
	EXPECT_EQ( cmd.forwardmove, 100 );
	EXPECT_FLOAT_EQ( cmd.forwardfrac, 1.0f );
	// -14 degrees is -2548.6 in 65536ths of a turn, cut to -2548; masked to 62988, it reads as
	// -2548 again in 16 bits.
	EXPECT_EQ( cmd.angles[YAW], (int16_t)( (int)( -14.0f * 65536 / 360 ) & 65535 ) );

	Run( "+strafe 3 0\n" );
	cl.viewangles[YAW] = 0;
	// This is the same command as cmd, now 200 ms long, while sideways movement came only from the
	// second 100 ms.
	usercmd_t &strafed = Fold( 100 );
	EXPECT_EQ( cl.viewangles[YAW], 0 ) << "+strafe turns turning into sideways movement";
	EXPECT_EQ( strafed.sidemove, 100 );
	EXPECT_FLOAT_EQ( strafed.sidefrac, 100 / 200.0f ) << "over the command's 200 ms";

	Run( "-strafe\n+klook 4 0\n" );
	cl.viewangles[PITCH] = 0;
	Fold( 100 );
	EXPECT_FLOAT_EQ( cl.viewangles[PITCH], -0.1f * 150 ) << "+klook pitches with forward";
	// The total is still the 200 from the first two folds. A fold of 0 ms just fetches the
	// command.
	EXPECT_EQ( Fold( 0 ).forwardmove, 200 ) << "and does not move";
}

TEST_F( InputCommands, AStallWrapsTheMilliseconds ) {
	// The command's milliseconds are kept in 8 bits: 300 - 256 = 44.
	EXPECT_EQ( Fold( 300 ).msec, 44 );
	// Fold would clear this flag, so the update is called directly to show that it then adds
	// nothing.
	cl.input_refreshed = true;
	sys_frame_time += 50;
	CL_UpdateCommandInput();
	EXPECT_EQ( cl.cmds[0].msec, 44 ) << "once per frame";
}

TEST_F( InputCommands, TheCommandRateCarriesItsFractionAndItsOvershoot ) {
	// 62 a second: 16 ms with 0.129 carried each time, so the eighth time asks for 17
	for( int i = 0; i < 7; i++ )
		EXPECT_TRUE( CL_NextUserCommandTimeReached( 16 ) ) << i;
	EXPECT_FALSE( CL_NextUserCommandTimeReached( 16 ) );
	EXPECT_TRUE( CL_NextUserCommandTimeReached( 1 ) ) << "17 gathered, 1 over";
	// 14 ms and the one left over make 15, still short of 16; one more reaches it.
	EXPECT_FALSE( CL_NextUserCommandTimeReached( 14 ) );
	EXPECT_TRUE( CL_NextUserCommandTimeReached( 1 ) ) << "the millisecond over shortens the next interval";

	cls.state = CLSTATE_CONNECTED; // 10 a second before the game
	// At 10 a second the interval is 100 ms, so 99 is refused and the next millisecond completes
	// it.
	EXPECT_FALSE( CL_NextUserCommandTimeReached( 99 ) );
	EXPECT_TRUE( CL_NextUserCommandTimeReached( 1 ) );
	EXPECT_TRUE( CL_NextUserCommandTimeReached( 100 ) );
	cls.demo.playing = true;
	EXPECT_TRUE( CL_NextUserCommandTimeReached( 1 ) ) << "every millisecond during a demo";
	cls.demo.playing = false;
	Cvar_ForceSet( "cl_ucmdFPS", "0" );
	cls.state = CLSTATE_ACTIVE;
	// The result is not checked; the call only has to return.
	CL_NextUserCommandTimeReached( 1 ); // no division by zero
}

TEST_F( InputCommands, CompletedCommandsCarryTheServerTimeAndQuantisedFractions ) {
	// Completing quantises to 127 steps: 0.5 * 127 = 63.5 is cut to 63, so the fraction comes back
	// as 63 / 127.
	cl.cmds[0].forwardfrac = 0.5f;
	Complete( { 1000 } );
	EXPECT_EQ( cls.ucmd_head, 1 );
	EXPECT_EQ( cl.cmd_num, 0 );
	EXPECT_EQ( cl.cmds[0].serverTimeStamp, 1000u );
	EXPECT_EQ( cl.cmds[0].msec, 20 ) << "the first command of a connection";
	EXPECT_FLOAT_EQ( cl.cmds[0].forwardfrac, 63 / 127.0f );
	// The milliseconds come from the difference of server times, at least 1: 1000 - 1000 gives 1,
	// and 1016 - 1000 gives 16.
	Complete( { 1000, 1016 } );
	EXPECT_EQ( cl.cmds[1].msec, 1 ) << "the same server time";
	EXPECT_EQ( cl.cmds[2].msec, 16 );
	EXPECT_EQ( cl.cmds[3].serverTimeStamp, 0u ) << "the next command starts empty";

	cls.state = CLSTATE_CONNECTED;
	CL_NewUserCommand( 1000 );
	EXPECT_EQ( cls.ucmd_head, 3 ) << "commands complete only in the game";
}

TEST_F( InputCommands, TheServerReadsTheMoveMessage ) {
	Complete( { 500 } ); // command 0 counts as acknowledged from the start
	// The angle is set before the fold because the fold writes the view angles into the command.
	cl.viewangles[YAW] = 90;
	Run( "+attack 1 0\n" );
	Fold( 16 );
	Complete( { 516 } );
	Fold( 16 );
	Complete( { 532 } );
	cl.received_snap_num = 77;
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	CL_WriteUcmdsToMessage( &msg );
	EXPECT_EQ( cls.ucmd_sent, 3 );

	const testsupport::ServerMoveRead read = testsupport::ReadClientMessageWithServer( data, msg.cursize, 1, 2 );
	EXPECT_EQ( read.lastframe, 77 );
	EXPECT_EQ( read.received, 2u );
	ASSERT_EQ( read.cmds.size(), 2u );
	EXPECT_EQ( read.cmds[0].serverTimeStamp, 516u );
	EXPECT_EQ( read.cmds[0].buttons & BUTTON_ATTACK, BUTTON_ATTACK );
	// 90 degrees is a quarter turn: 65536 / 4 = 16384.
	EXPECT_EQ( read.cmds[0].angles[YAW], 16384 );
	EXPECT_EQ( read.cmds[1].serverTimeStamp, 532u );
	EXPECT_EQ( read.cmds[1].buttons & BUTTON_ATTACK, BUTTON_ATTACK ) << "still held";
}

TEST_F( InputCommands, AfterAStallOnlyTheNewestThreeGo ) {
	// Completes commands 0 to 69, which leaves the head at 70.
	for( unsigned i = 0; i < 70; i++ )
		Complete( { 1000 + 16 * i } );
	cls.ucmd_sent = 69;
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	CL_WriteUcmdsToMessage( &msg );
	EXPECT_EQ( data[9], 3 ) << "the count byte after the opcode and two longs";
	const testsupport::ServerMoveRead read = testsupport::ReadClientMessageWithServer( data, msg.cursize, 67, 69 );
	EXPECT_EQ( read.received, 69u );
	// Three commands ending at 69 start at 67, stamped 1000 + 16 * 67 = 2072.
	EXPECT_EQ( read.cmds[0].serverTimeStamp, 1000u + 16 * 67 );
	EXPECT_EQ( read.cmds[2].serverTimeStamp, 1000u + 16 * 69 );
}

TEST_F( InputCommands, UnacknowledgedCommandsAreResent ) {
	// Five completions make commands 0 to 4 and put the head at 5.
	Complete( { 100, 116, 132, 148, 164 } );
	cls.ucmd_acknowledged = 3;
	cls.ucmd_sent = 2; // the acknowledgement is ahead of what was sent: resend some
	Cvar_Set( "cl_ucmdMaxResend", "40" );
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	CL_WriteUcmdsToMessage( &msg );
	EXPECT_EQ( Cvar_Integer( "cl_ucmdMaxResend" ), 32 ) << "corrected in place";
	EXPECT_EQ( data[9], 1 ) << "from 4 to 5: resending is only for a gap";

	// The write above moved ucmd_sent up to the head, so it is set back to open a gap again.
	cls.ucmd_sent = 0;
	cls.ucmd_acknowledged = 2;
	Cvar_Set( "cl_ucmdMaxResend", "2" );
	MSG_Init( &msg, data, sizeof( data ) );
	CL_WriteUcmdsToMessage( &msg );
	EXPECT_EQ( data[9], 2 + 2 ) << "3 and 4 and two more before";

	cls.demo.playing = true;
	// The buffer is emptied first, so a size of 0 shows that this call wrote nothing.
	MSG_Init( &msg, data, sizeof( data ) );
	CL_WriteUcmdsToMessage( &msg );
	EXPECT_EQ( msg.cursize, 0u ) << "nothing while a demo plays";
}

}  // namespace
