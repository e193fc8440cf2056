// The game's client commands: the command table and its dispatch, chat with flood protection,
// voice chat, operator login, timeouts, player lists and statistics, suicide and positions.
#include "support/commands_fixture.h"

using testsupport::CommandsTest;

namespace {

class GameCommandsTest : public CommandsTest {
protected:
	// The chat lines sent to everybody.
	std::vector<std::string> Chat() const {
		// Target -1 is a command for everybody. rfind with position 0 tests only the start of the
		// text, so a line that merely contains "ch " further on is not taken for chat.
		std::vector<std::string> out;
		for( const auto &c : fake.gameCommands ) {
			if( c.first == -1 && c.second.rfind( "ch ", 0 ) == 0 )
				out.push_back( c.second );
		}
		return out;
	}
	// The table has no gaps: the first empty name ends it. The result is -1 for an unknown name,
	// which must not be passed on to G_GameCommand.
	static int CommandIndex( const char *name ) {
		for( int i = 0; i < MAX_GAMECOMMANDS && G_GameCommand( i )->name[0]; i++ ) {
			if( !strcmp( G_GameCommand( i )->name, name ) )
				return i;
		}
		return -1;
	}
};

// Forty-five commands are published at first, in places 0 to 44, which leaves 45 as the first free
// one. Adding a built-in command moves that boundary, so the numbers here and in the filling loop
// below have to change with it.
TEST_F( GameCommandsTest, TheTableIsPublishedAndScriptsMayTakeOverCommands ) {
	EXPECT_EQ( fake.configstrings[CS_GAMECOMMANDS], "cvarinfo" );
	EXPECT_EQ( fake.configstrings[CS_GAMECOMMANDS + 44], "awards" );
	EXPECT_EQ( fake.configstrings[CS_GAMECOMMANDS + 45], "" );

	// The null handler stands for a command answered by the game type's script. This name is one
	// that a script may not take over.
	G_AddCommand( "callvotevalidate", nullptr );
	EXPECT_NE( fake.printed.find( "WARNING: G_AddCommand: command name 'callvotevalidate' is write protected" ),
		std::string::npos );
	// A known name is replaced in its own place and uses up no new one, which is why gtcmd still
	// lands in place 45.
	G_AddCommand( "say", nullptr );
	EXPECT_EQ( G_GameCommand( CommandIndex( "say" ) )->handler, nullptr ) << "the script's now";
	G_AddCommand( "gtcmd", nullptr );
	EXPECT_EQ( fake.configstrings[CS_GAMECOMMANDS + 45], "gtcmd" ) << "published at once after the level start";

	Join( 0, "Ann" );
	// The unknown word is printed back literally, although it holds a format specifier.
	Type( 0, { "nosuch%s" } );
	EXPECT_TRUE( Told( 0, "Bad user command: nosuch%s" ) );

	// The loop takes the places from 46 to the last, so the next new name finds none and raises a
	// game error instead of being dropped silently.
	for( int i = 46; i < MAX_GAMECOMMANDS; i++ )
		G_AddCommand( ( "extra" + std::to_string( i ) ).c_str(), nullptr );
	EXPECT_NE( GameError( [] { G_AddCommand( "onemore", nullptr ); } ).find( "Couldn't find a free g_Commands spot" ),
		std::string::npos );
}

// A client that is connected but not yet spawned gets no answer at all, not even the complaint
// about an unknown command.
TEST_F( GameCommandsTest, CommandsOfClientsNotInTheGameAreIgnored ) {
	Join( 0, "Ann" );
	fake.clientStates[0] = CS_CONNECTED;
	Type( 0, { "nosuch" } );
	EXPECT_FALSE( Told( 0, "Bad user command" ) );
}

// Four lines are allowed in four seconds. The fifth, at 13999, comes 3999 ms after the first and
// locks the player until 23999. The remaining time is rounded up: 9499 ms left at 14500 is told as
// 10 seconds and 999 ms at 23000 as 1, while 24000 is past the lock.
TEST_F( GameCommandsTest, FloodProtectionSilencesTheFifthLineWithinFourSeconds ) {
	Join( 0, "Ann" );
	struct Step {
		int64_t at;
		bool refused;
		const char *told;
	};
	const Step steps[] = {
		{ 10000, false, nullptr }, { 10500, false, nullptr }, { 11000, false, nullptr }, { 13000, false, nullptr },
		{ 13999, true, "Flood protection: You can't talk for 10 seconds." },
		{ 14500, true, "You can't talk for 10 more seconds" },
		{ 23000, true, "You can't talk for 1 more seconds" },
		{ 24000, false, nullptr },
	};
	// Refused lines are typed as well and must not lengthen the lock: the attempts at 14500 and
	// 23000 leave its end where it was.
	for( const Step &s : steps ) {
		Forget();
		SetRealTime( s.at );
		Type( 0, { "say", "hello" } );
		EXPECT_EQ( Chat().empty(), s.refused ) << s.at;
		if( s.told ) {
			EXPECT_TRUE( Told( 0, s.told ) ) << s.at;
		}
	}

	// the window slides: four lines in any four seconds
	SetRealTime( 40000 );
	// At one line a second the fifth comes exactly 4000 ms after the first, which is just old
	// enough not to count. The same holds for 45000 against 41000, so steady talk at this pace is
	// not silenced.
	for( int64_t t : { 40000, 41000, 42000, 43000, 44000, 45000 } ) {
		SetRealTime( t );
		EXPECT_FALSE( CheckFlood( PLAYERENT( 0 ), false ) ) << t;
	}
}

// Values out of range are corrected when they are used, not when they are set: CheckFlood writes
// them back to the variables. The -5 becomes 10, the 99 is cut to 32 and the 0 becomes 4.
TEST_F( GameCommandsTest, FloodSettingsAreKeptInRangeAndTeamChatIsFreeByDefault ) {
	Join( 0, "Ann" );
	fake.SetCvar( "g_floodprotection_delay", "-5" );
	fake.SetCvar( "g_floodprotection_messages", "99" );
	fake.SetCvar( "g_floodprotection_seconds", "0" );
	CheckFlood( PLAYERENT( 0 ), false );
	EXPECT_STREQ( fake.Cvar( "g_floodprotection_delay" )->string, "10" );
	EXPECT_STREQ( fake.Cvar( "g_floodprotection_messages" )->string, "32" );
	EXPECT_STREQ( fake.Cvar( "g_floodprotection_seconds" )->string, "4" );

	// The second argument marks team chat. Forty lines at the same instant would exceed even the
	// 32 that open chat can be given.
	SetRealTime( 5000 );
	for( int i = 0; i < 40; i++ )
		EXPECT_FALSE( CheckFlood( PLAYERENT( 0 ), true ) ) << i;
}

// The words are joined with a space and one outer pair of quotes is removed, because the ch
// command puts its own quotes round the text.
TEST_F( GameCommandsTest, ChatDropsOuterQuotesCutsLongLinesAndHonoursMutes ) {
	Join( 0, "Ann" );
	Type( 0, { "say", "\"hi", "there\"" } );
	ASSERT_EQ( Chat().size(), 1u );
	EXPECT_EQ( Chat()[0], "ch 1 \"hi there\"" );

	Forget();
	// The clock jumps a minute before each line so that flood protection plays no part in the
	// result.
	SetRealTime( 60000 );
	// A long line is cut to its first 150 characters and still sent, not refused.
	Type( 0, { "say", std::string( 300, 'a' ) } );
	ASSERT_EQ( Chat().size(), 1u );
	EXPECT_EQ( Chat()[0], "ch 1 \"" + std::string( 150, 'a' ) + "\"" );

	Forget();
	SetRealTime( 120000 );
	Type( 0, { "say", "%s%n" } );
	ASSERT_EQ( Chat().size(), 1u );
	EXPECT_EQ( Chat()[0], "ch 1 \"%s%n\"" ) << "user text is never a format";

	Forget();
	SetRealTime( 180000 );
	Client( 0 )->connState.muted = MUTE_CHAT;
	Type( 0, { "say", "hello" } );
	EXPECT_TRUE( Chat().empty() );
}

// The second line comes 400 ms after the first and is dropped by the half-second pause between
// voice messages. By 20000 that pause is long over, so the answer there depends on the token
// alone.
TEST_F( GameCommandsTest, VoiceChatPlaysKnownTokensAndListsThemForOthers ) {
	Join( 0, "Ann" );
	SetRealTime( 10000 );
	Type( 0, { "vsay", "Thanks" } );
	ASSERT_EQ( Chat().size(), 1u );
	EXPECT_EQ( Chat()[0], "ch 1 \"(v) Thanks!\"" );
	Forget();
	SetRealTime( 10400 );
	Type( 0, { "vsay", "thanks" } );
	EXPECT_TRUE( Chat().empty() ) << "within half a second";

	Forget();
	SetRealTime( 20000 );
	// Nothing is played for an unknown token; the player gets the token back and then the list of
	// known ones, whose beginning and end are checked.
	Type( 0, { "vsay", "100%s" } );
	EXPECT_TRUE( Told( 0, "^3Unknown vsay token^7 '100%s'" ) ) << "printed literally, its quotes made safe";
	EXPECT_TRUE( Told( 0, "^3vsays:^7\nneedhealth needweapon" ) );
	EXPECT_TRUE( Told( 0, "gotoquad ok \n" ) );
}

// While no password is set the command is disabled and compares nothing.
TEST_F( GameCommandsTest, OperatorLoginIsExactAndSlowsDownGuessing ) {
	Join( 0, "Ann" );
	Type( 0, { "op", "secret" } );
	EXPECT_TRUE( Told( 0, "Operator is disabled in this server" ) );
	fake.SetCvar( "g_operator_password", "Secret" );
	// The flag marks the variable as a secret, and it has to be there after the value is set too.
	EXPECT_TRUE( fake.Cvar( "g_operator_password" )->flags & CVAR_CREDENTIAL );
	Type( 0, { "op" } );
	EXPECT_TRUE( Told( 0, "Usage: 'operator <password>' or 'op <password>'" ) );

	SetRealTime( 10000 );
	// Wrong case, a shortened password and one with a letter too many: neither a comparison that
	// ignores case nor one of the common beginning would refuse all three.
	for( const char *guess : { "secret", "Secre", "Secrets" } ) {
		Forget();
		Type( 0, { "op", guess } );
		EXPECT_TRUE( Told( 0, "Incorrect operator password." ) ) << guess;
	}
	EXPECT_FALSE( Client( 0 )->connState.isOperator );
	Forget();
	// After three wrong guesses the attempt is turned away before the password counts, so a
	// guesser learns nothing from the answer during the wait.
	Type( 0, { "operator", "Secret" } );
	EXPECT_TRUE( Told( 0, "Too many wrong operator passwords: wait 2 seconds." ) ) << "not even the right one";
	EXPECT_FALSE( Client( 0 )->connState.isOperator );

	Forget();
	// Exactly two seconds after the wrong guesses, which is already enough.
	SetRealTime( 12000 );
	Type( 0, { "operator", "Secret" } );
	EXPECT_TRUE( Client( 0 )->connState.isOperator );
	EXPECT_EQ( ToldAll( "Ann^7 is now a game operator" ), 1 );
	Type( 0, { "op", "Secret" } );
	EXPECT_EQ( ToldAll( "Ann^7 is now a game operator" ), 1 ) << "announced only the first time";
	// The password must appear neither in the server's console output nor in a command sent to a
	// client, after a successful login or a wrong guess. The guess "Secrets" contains it, so an
	// echoed guess would be found here as well.
	EXPECT_EQ( fake.printed.find( "Secret" ), std::string::npos );
	for( const auto &c : fake.gameCommands )
		EXPECT_EQ( c.second.find( "Secret" ), std::string::npos ) << c.second;
}

// Timeouts are counted for the team in a team game, and each team has its own allowance of two.
// Alpha's two successful calls use theirs up, while refused calls cost nothing.
TEST_F( GameCommandsTest, TimeoutsCountPerTeamAndOnlyTheCallerEndsThem ) {
	edict_t *a = Join( 0, "Ann" ), *b = Join( 1, "Bob" );
	a->s.team = TEAM_ALPHA;
	b->s.team = TEAM_BETA;
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	fake.SetCvar( "g_maxtimeouts", "2" );
	// Ends a timeout by hand by clearing both the pause flag and the two times. Used counts are
	// left alone, as the test is about them.
	auto endAll = [] {
		gs.gameState.stats[GAMESTATE_STAT_FLAGS] &= ~MATCHFLAG_PAUSED;
		level.timeout.time = level.timeout.endtime = 0;
	};

	Type( 0, { "timeout" } );
	EXPECT_TRUE( G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) );
	EXPECT_EQ( level.timeout.endtime - level.timeout.time, 180000 );
	// Refused while most of the three minutes is left, and not counted: otherwise alpha's next
	// timeout below would already be the third.
	Type( 0, { "timeout" } );
	EXPECT_TRUE( Told( 0, "Timeout already in progress" ) );
	Type( 1, { "timein" } );
	EXPECT_TRUE( Told( 1, "Your team didn't call this timeout." ) );
	// The caller's timein does not end the pause at once but cuts the rest to five seconds. A
	// second one finds the end already that near and is refused.
	Type( 0, { "timein" } );
	EXPECT_EQ( level.timeout.endtime - level.timeout.time, 5000 );
	Type( 0, { "timein" } );
	EXPECT_TRUE( Told( 0, "The timeout is about to end already." ) );
	// The flag is taken away for one command to reach the answer for a game that isn't paused,
	// then put back so that the shortened timeout is still there for the next step.
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] &= ~MATCHFLAG_PAUSED;
	Type( 0, { "timein" } );
	EXPECT_TRUE( Told( 0, "No timeout in progress." ) );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_PAUSED;

	// with 5 s left a new timeout restarts the three minutes and counts
	Type( 0, { "timeout" } );
	EXPECT_EQ( level.timeout.endtime - level.timeout.time, 180000 );
	endAll();
	// The third call for alpha, one more than g_maxtimeouts allows.
	Type( 0, { "timeout" } );
	EXPECT_TRUE( Told( 0, "Your team doesn't have any timeouts left" ) );
	Forget();
	Type( 1, { "timeout" } );
	EXPECT_TRUE( Told( 1, "Bob^7 called a timeout" ) ) << "the other team has its own";
}

// The optional number is the slot to start from and is brought into range: 300 becomes the last
// slot and -3 the first. The total counts only the players listed from there on.
TEST_F( GameCommandsTest, PlayerListsStartWhereAskedAndStatsSkipSpectators ) {
	edict_t *ann = Join( 0, "Ann" );
	Join( 1, "Bob" )->s.team = TEAM_SPECTATOR;
	Client( 1 )->connState.isOperator = true;
	ann->s.team = TEAM_PLAYERS;

	Type( 0, { "players" } );
	EXPECT_TRUE( Told( 0, "num name\n--- ---------------\n  0 Ann\n  1 Bob op\n--- ---------------\n  2 players\n" ) );
	Forget();
	Type( 0, { "spectators", "300" } );
	EXPECT_TRUE( Told( 0, "  0 spectators\n" ) ) << "starts at the last slot";
	Forget();
	Type( 0, { "spectators", "-3" } );
	EXPECT_TRUE( Told( 0, "num name\n--- ---------------\n  1 Bob op\n--- ---------------\n  1 spectators\n" ) )
		<< "spectators only, from the first slot";

	// A spectator named outright is refused, whereas one who asks without a name gets the stats of
	// the player he follows.
	Type( 0, { "stats", "Bob" } );
	EXPECT_TRUE( Told( 0, "No stats for spectators" ) );
	Type( 0, { "stats", "a", "b" } );
	EXPECT_TRUE( Told( 0, "Usage: stats [player]" ) );
	Forget();
	Type( 0, { "stats" } );
	// CommandsTo takes the slot plus one, so 1 is Ann and 2 is Bob. The first number of the list
	// is the player it describes; the rest are zero since nothing has been fired.
	EXPECT_EQ( CommandsTo( 1 ).back(), "plstats 1 \"0 0 0 0 0 0 0 0 0 0 0 0 0 0\"" );
	// a spectator asks for the stats of whom he chases, in the last slot too; a chase that is
	// over leaves him his own
	edict_t *last = Join( gs.maxclients - 1, "Zed" );
	last->s.team = TEAM_PLAYERS;
	Client( 1 )->spawnState.chaseActive = true;
	// The target is stored as an entity number, which is one above the player number. The last
	// slot therefore tests the upper end of the accepted range, where a limit one too low would
	// lose it.
	Client( 1 )->spawnState.chaseTarget = ENTNUM( last );
	Type( 1, { "stats" } );
	EXPECT_EQ( CommandsTo( 2 ).back(), "plstats 1 \"" + std::to_string( PLAYERNUM( last ) ) + " 0 0 0 0 0 0 0 0 0 0 0 0 0\"" );
	// The old target is left in place on purpose; only the flag says whether a chase is going on.
	Client( 0 )->spawnState.chaseActive = false;
	Client( 0 )->spawnState.chaseTarget = ENTNUM( last );
	Type( 0, { "stats" } );
	EXPECT_EQ( CommandsTo( 1 ).back(), "plstats 1 \"0 0 0 0 0 0 0 0 0 0 0 0 0 0\"" );

	// a weapon that fired: shots, hits and strong shots, strong hits only where they differ
	Client( 0 )->levelState.stats.accuracyShots[AMMO_ROCKETS - AMMO_GUNBLADE] = 10;
	Client( 0 )->levelState.stats.accuracyHits[AMMO_ROCKETS - AMMO_GUNBLADE] = 4;
	EXPECT_STREQ( G_StatsMessage( ann ), "0 0 0 0 0 10 4 10 0 0 0 0 0 0 0 0" );
}

// God mode serves as the witness for kill: it survives a refused kill and is gone after a real
// one, which also shows that it doesn't protect against suicide.
TEST_F( GameCommandsTest, CheatsNeedTheServersLeaveAndKillWaitsAfterARespawn ) {
	edict_t *ann = Play( 0, "Ann" );
	Type( 0, { "god" } );
	EXPECT_TRUE( Told( 0, "Cheats are not enabled on this server." ) );
	fake.SetCvar( "sv_cheats", "1" );
	Type( 0, { "god" } );
	EXPECT_TRUE( ann->flags & FL_GODMODE );
	Type( 0, { "noclip" } );
	EXPECT_EQ( ann->moveType, MOVETYPE_NOCLIP );
	Type( 0, { "noclip" } );
	EXPECT_EQ( ann->moveType, MOVETYPE_PLAYER );
	const int held = Client( 0 )->ps.inventory[WEAP_ROCKETLAUNCHER];
	Type( 0, { "give", "weapons" } );
	EXPECT_EQ( Client( 0 )->ps.inventory[WEAP_ROCKETLAUNCHER], held + 1 ) << "a living player gets what he asks for";

	// One second short of the limit. The wait runs from the respawn, and at exactly 5000 ms the
	// command is accepted.
	level.time = Client( 0 )->spawnState.respawnTimeStamp + 4000;
	Type( 0, { "kill" } );
	EXPECT_TRUE( ann->flags & FL_GODMODE ) << "too early: nothing happens";
	EXPECT_TRUE( Told( 0, "You can't kill yourself in the first 5 seconds after a respawn." ) ) << "but the player is told why";
	level.time = Client( 0 )->spawnState.respawnTimeStamp + 5000;
	Type( 0, { "kill" } );
	EXPECT_FALSE( ann->flags & FL_GODMODE );
	EXPECT_LE( ann->health, 0 );
	EXPECT_EQ( meansOfDeath, MOD_SUICIDE );

	// a dead player gets nothing: health on a body would keep it from respawning
	const int rockets = Client( 0 )->ps.inventory[WEAP_ROCKETLAUNCHER];
	// The words cover giving everything, health, a whole group and one item by its full name, so
	// no branch may skip the check for a living player.
	for( const char *what : { "all", "health", "weapons", "rocket launcher" } ) {
		SCOPED_TRACE( what );
		Type( 0, { "give", what } );
		EXPECT_LE( ann->health, 0 );
		EXPECT_EQ( Client( 0 )->ps.inventory[WEAP_ROCKETLAUNCHER], rockets );
	}
	ann->health = 50;   // a body given health before, as the fault left it, is still a body
	// The refusal can't rest on health alone: the value is above 0 here, yet the player is still
	// dead.
	Type( 0, { "give", "weapons" } );
	EXPECT_EQ( Client( 0 )->ps.inventory[WEAP_ROCKETLAUNCHER], rockets );
}

// Each word of give gives its own: health or ammunition to a count, one more of an item, and all
// of it at once.
TEST_F( GameCommandsTest, GiveGivesWhatIsNamed ) {
	edict_t *ann = Play( 0, "Ann" );
	fake.SetCvar( "sv_cheats", "1" );
	int *inventory = Client( 0 )->ps.inventory;
	// Health and ammunition are set to the count given, while a powerup is added to what is
	// already held.
	Type( 0, { "give", "health", "50" } );
	EXPECT_EQ( ann->health, 50 );
	Type( 0, { "give", "rockets", "30" } );
	EXPECT_EQ( inventory[AMMO_ROCKETS], 30 );
	const int quads = inventory[POWERUP_QUAD];
	Type( 0, { "give", "quad" } );
	EXPECT_EQ( inventory[POWERUP_QUAD], quads + 1 );

	// Both are emptied first so that whatever is found afterwards came from "give all" and not
	// from the loadout or the commands above.
	memset( Client( 0 )->ps.inventory, 0, sizeof( Client( 0 )->ps.inventory ) );
	Client( 0 )->spawnState.armor = 0;
	Type( 0, { "give", "all" } );
	EXPECT_GT( inventory[WEAP_ROCKETLAUNCHER], 0 );
	// Ammunition goes up to the most an item allows and armour to the red armour's maximum, but
	// only one of each powerup is given.
	EXPECT_EQ( inventory[AMMO_ROCKETS], GS_FindItemByTag( AMMO_ROCKETS )->inventoryMax );
	EXPECT_EQ( Client( 0 )->spawnState.armor, GS_Armor_MaxCountForTag( ARMOR_RA ) );
	EXPECT_EQ( inventory[POWERUP_QUAD], 1 );
}

// The scoreboard shows on "svscore 1" and goes on "svscore 0"; a bare one turns it over.
TEST_F( GameCommandsTest, TheScoreCommandShowsAndHidesTheBoard ) {
	Join( 0, "Ann" );
	// A reference, so each check reads the value as the command just before left it.
	int &shown = Client( 0 )->levelState.showscores;
	Type( 0, { "svscore", "1" } );
	EXPECT_TRUE( shown );
	Type( 0, { "svscore", "0" } );
	EXPECT_FALSE( shown );
	// The board was hidden by the command before, so turning it over shows it.
	Type( 0, { "svscore" } );
	EXPECT_TRUE( shown );
}

// A coin toss can be won and lost whichever side is called.
TEST_F( GameCommandsTest, ACoinTossIsWonAndLostOnEitherSide ) {
	Join( 0, "Ann" );
	// Sixty-four tosses at one moment would run into flood protection; 0 messages switches it off.
	fake.SetCvar( "g_floodprotection_messages", "0" );
	for( const char *side : { "heads", "tails" } ) {
		int won = 0, lost = 0;
		// The result is random, so the test only asks that both outcomes occur. With a fair coin
		// the chance of one of them being absent in 64 tosses is 1 in 2 to the 64th, too small to
		// matter.
		for( int i = 0; i < 64; i++ ) {
			Forget();
			Type( 0, { "cointoss", side } );
			won += ToldAll( "tossed a coin and ^2won!" );
			lost += ToldAll( "tossed a coin and ^1lost!" );
		}
		EXPECT_GT( won, 0 ) << side;
		EXPECT_GT( lost, 0 ) << side;
	}
}

// Commands are spaced by the clock because position has a half-second pause of its own. Each step
// that should work is therefore a second after the one before.
TEST_F( GameCommandsTest, PositionsAreSavedLoadedAndSetWhereThePlayerFits ) {
	edict_t *ann = Play( 0, "Ann" );
	// The command is limited to warm-up and spectators, so the match state decides whether a
	// player may use it; the last step turns it to play time.
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WARMUP;
	SetRealTime( 1000 );
	Type( 0, { "position", "load" } );
	EXPECT_TRUE( Told( 0, "No position saved." ) );
	SetRealTime( 2000 );
	ann->r.client->ps.pmove.pm_flags = 0;   // long after the respawn's teleport
	// Copied, since the command below overwrites the origin and the departure effect is looked for
	// at the old place.
	const vec3_t from = { ann->s.origin[0], ann->s.origin[1], ann->s.origin[2] };
	// The numbers are the three coordinates, then pitch and yaw.
	Type( 0, { "position", "set", "100", "200", "300", "10", "90" } );
	EXPECT_TRUE( Told( 0, "Position set." ) );
	EXPECT_EQ( ann->s.origin[0], 100 );
	EXPECT_EQ( ann->s.origin[2], 300 );
	EXPECT_EQ( ann->oldState.origin[0], 100 ) << "no sweep across the map on the clients";
	EXPECT_EQ( ann->r.client->ps.viewangles[YAW], 90 );
	EXPECT_TRUE( ann->r.client->ps.pmove.pm_flags & PMF_TIME_TELEPORT );
	// the flash of leaving where he stood, and of arriving
	auto eventAt = []( int event, const vec3_t at ) {
		for( int i = 0; i < game.numentities; i++ ) {
			const edict_t *e = &game.edicts[i];
			if( e->r.inuse && e->s.type >= ET_EVENT && e->s.events[0] == event && VectorCompare( e->s.origin, at ) )
				return true;
		}
		return false;
	};
	EXPECT_TRUE( eventAt( EV_PLAYER_TELEPORT_OUT, from ) );
	EXPECT_TRUE( eventAt( EV_PLAYER_TELEPORT_IN, ann->s.origin ) );
	Forget();
	// Only 100 ms after the position was set: saving shares its pause with setting.
	SetRealTime( 2100 );
	Type( 0, { "position", "save" } );
	EXPECT_FALSE( Told( 0, "Position saved." ) ) << "within half a second";

	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	SetRealTime( 3000 );
	Type( 0, { "position", "save" } );
	EXPECT_TRUE( Told( 0, "Position command is only available in warmup and in spectator mode." ) );
}

}  // namespace
