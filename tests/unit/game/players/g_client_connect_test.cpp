// A client's connection: admission and refusal, names, clans, settings, the player-info
// configstring, entering and leaving, and drops from inside the userinfo code.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

class ClientConnectTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
};

TEST_F( ClientConnectTest, RefusalsNameTheirReasonInTheUserinfo ) {
	struct Case {
		const char *what;
		std::string userinfo;
		const char *password;
		bool fakeClient;
		const char *rejtype, *rejmsg;
	};
	// Rejection type 1 marks the password cases and 0 the others. Userinfo() gives a string with a
	// valid address and socket, so the password rows get past the checks that the first three rows
	// fail.
	const Case cases[] = {
		{ "a broken info string", "\\ip\\1.2.3.4\\socket", "", false, "0", "Invalid userinfo" },
		{ "no address", "\\socket\\udp\\name\\a", "", false, "0", "Error: Server didn't provide client IP" },
		{ "no socket", "\\ip\\1.2.3.4\\name\\a", "", false, "0", "Error: Server didn't provide client socket" },
		{ "no password given", Userinfo(), "secret", false, "1", "Password required" },
		{ "an empty password", Userinfo( "\\password\\" ), "secret", false, "1", "Password required" },
		{ "a wrong password", Userinfo( "\\password\\Secret" ), "secret", false, "1", "Incorrect password" },
	};
	for( const Case &c : cases ) {
		// The password is set anew for each row; with an empty one no password is demanded, so the
		// first three rows fail for their own reasons.
		fake.SetCvar( "password", c.password );
		EXPECT_FALSE( Connect( 0, c.userinfo, c.fakeClient ) ) << c.what;
		EXPECT_EQ( Value( "rejtype" ), c.rejtype ) << c.what;
		EXPECT_EQ( Value( "rejflag" ), "0" ) << c.what;
		EXPECT_EQ( Value( "rejmsg" ), c.rejmsg ) << c.what;
		// All rows use slot 0, so a refusal that left the slot occupied would also disturb the
		// rows after it.
		EXPECT_FALSE( PLAYERENT( 0 )->r.inuse ) << c.what;
	}
	EXPECT_EQ( fake.printed.find( "connected" ), std::string::npos );
}

TEST_F( ClientConnectTest, ThePasswordAdmitsAndIsNeverKept ) {
	fake.SetCvar( "password", "secret" );
	ASSERT_TRUE( Connect( 0, Userinfo( "\\name\\Ann\\password\\secret" ) ) );
	EXPECT_EQ( Value( "password" ), "(none)" ) << "the engine keeps this buffer";
	// The two copies are treated differently: the engine's buffer has its password overwritten
	// with "(none)", while the module's own copy loses the key.
	EXPECT_EQ( Info_ValueForKey( Client( 0 )->connState.userinfo, "password" ), nullptr );
	EXPECT_EQ( fake.printed.find( "secret" ), std::string::npos );
	EXPECT_NE( fake.printed.find( "Ann^7 connected from 127.0.0.1:27950\n" ), std::string::npos );
	EXPECT_EQ( CommandsTo( -1 ).back(), "pr \"Ann^7 connected\n\"" );
	// bots are never asked
	EXPECT_TRUE( Connect( 1, Userinfo( "\\name\\Bot" ), true ) );
	// Being admitted is not yet being in the game: the client is a spectator and stays marked as
	// connecting until it begins.
	EXPECT_EQ( Client( 0 )->connState.team, TEAM_SPECTATOR );
	EXPECT_TRUE( Client( 0 )->connState.connecting );
	// The comparison is for equality, so a bot that has just connected carries these two flags and
	// no others.
	EXPECT_EQ( PLAYERENT( 1 )->r.svflags, (unsigned)( SVF_NOCLIENT | SVF_FAKECLIENT ) );
}

// A name that no longer fits the userinfo drops the client; during its connection that is the
// refusal, and nothing of it stays.
TEST_F( ClientConnectTest, ANameThatCannotBeStoredRefusesTheConnection ) {
	// The name is empty, and a name without printable characters is stored as "Player". The string
	// is filled up until too little room is left for those six characters.
	std::string userinfo = Userinfo( "\\name\\" );
	// Each filler key is named after the current length, which grows with every round, so no key
	// appears twice.
	while( userinfo.size() < MAX_INFO_STRING - 4 )
		userinfo += "\\k" + std::to_string( userinfo.size() ) + "\\v";
	userinfo.resize( MAX_INFO_STRING - 4 );
	// The cut may end on a separator, which would leave a key without a name, so trailing ones are
	// removed.
	while( userinfo.back() == '\\' )
		userinfo.pop_back();
	// The string must still be well formed, or the refusal would come from the check for broken
	// userinfo and not from the name.
	ASSERT_TRUE( Info_Validate( userinfo.c_str() ) );
	EXPECT_FALSE( Connect( 0, userinfo ) );
	EXPECT_EQ( Value( "rejmsg" ), "Error: Couldn't set userinfo (name)" );
	EXPECT_TRUE( fake.drops.empty() ) << "the engine is not asked to drop a client it has not admitted";
	EXPECT_FALSE( PLAYERENT( 0 )->r.inuse );
	EXPECT_EQ( Client( 0 )->connState.name[0], 0 );
	EXPECT_EQ( fake.printed.find( "connected" ), std::string::npos );
}

// The same drop while entering the game ends ClientBegin: the engine's disconnect has cleared
// the record, and nothing more is done with it.
TEST_F( ClientConnectTest, ADropWhileRespawningEndsTheRespawn ) {
	ASSERT_TRUE( Connect( 0, Userinfo( "\\name\\Ann" ) ) );
	fake.clientStates[0] = CS_SPAWNED;
	// The stored userinfo loses its address after the client was admitted. ClientBegin reads it
	// again, finds the address missing and drops the client halfway through.
	Q_strncpyz( Client( 0 )->connState.userinfo, "\\name\\Ann", MAX_INFO_STRING );   // no address any more
	ge->ClientBegin( PLAYERENT( 0 ) );
	ASSERT_EQ( fake.drops.size(), 1u );
	// The drop names entity 1, which is slot 0.
	EXPECT_EQ( fake.drops[0], ( std::pair<int, std::string>( 1, "Error: Server didn't provide client IP" ) ) );
	EXPECT_FALSE( PLAYERENT( 0 )->r.inuse );
	for( const std::string &c : CommandsTo( -1 ) )
		EXPECT_EQ( c.find( "entered the game" ), std::string::npos ) << c;
	EXPECT_EQ( CommandsTo( -1 ).back(), "pr \"Ann^7 disconnected (dropped^7)\n\"" );
}

TEST_F( ClientConnectTest, NamesAreCleanedLimitedAndMadeUnique ) {
	struct Case {
		const char *what;
		const char *name;
		bool fakeClient, tvClient;
		const char *stored;
	};
	// The limits count printable characters: of nineteen letters the first fifteen remain, and
	// with "^1" in front the stored text is seventeen characters long.
	const Case cases[] = {
		{ "colour codes only", "^1^2  ", false, false, "Player" },
		{ "a reserved prefix in any case", "[BoT]Killer", false, false, "Player" },
		{ "a bot keeps the prefix", "[bot]Killer", true, false, "[bot]Killer" },
		{ "high characters are dropped", "Ann\xc3\xa9", false, false, "Ann" },
		{ "at most 15 printable characters", "abcdefghijklmnopqrs", false, false, "abcdefghijklmno" },
		{ "colour codes do not count", "^1abcdefghijklmnopqrs", false, false, "^1abcdefghijklmno" },
		{ "a TV relay takes 25", "abcdefghijklmnopqrstuvwxyz", false, true, "abcdefghijklmnopqrstuvwxy" },
	};
	for( const Case &c : cases ) {
		ASSERT_TRUE( Connect( 7, Userinfo( std::string( "\\name\\" ) + c.name ), c.fakeClient, c.tvClient ) ) << c.what;
		EXPECT_STREQ( Client( 7 )->connState.name, c.stored ) << c.what;
		// The cleaned name is also written back into the buffer that the engine passed in.
		EXPECT_EQ( Value( "name" ), c.stored ) << c.what;
		// Leaving after each row frees the name. Two rows end up as "Player", and the second would
		// get a suffix if the first were still connected.
		ge->ClientDisconnect( PLAYERENT( 7 ), nullptr );
	}

	// colour codes and case do not make a name another; the search starts over after a suffix
	ASSERT_TRUE( Connect( 0, Userinfo( "\\name\\Zed" ) ) );
	ASSERT_TRUE( Connect( 1, Userinfo( "\\name\\^1zED" ) ) );
	// The suffix starts with ^7, which ends the player's own colour before the number.
	EXPECT_STREQ( Client( 1 )->connState.name, "^1zED^7(1)" );
	ASSERT_TRUE( Connect( 2, Userinfo( "\\name\\ZED" ) ) );
	// "ZED" equals "Zed" and gets (1), which equals the second player's name without its colours,
	// so the number moves on to (2).
	EXPECT_STREQ( Client( 2 )->connState.name, "ZED^7(2)" );

	// a full-length name is cut to make room for the suffix, its colour code included
	ASSERT_TRUE( Connect( 3, Userinfo( "\\name\\abcdefghijklmno" ) ) );
	ASSERT_TRUE( Connect( 4, Userinfo( "\\name\\abcdefghijklmno" ) ) );
	// The suffix "^7(1)" has five characters, so ten of the fifteen letters stay. Here the colour
	// code does count towards the fifteen.
	EXPECT_STREQ( Client( 4 )->connState.name, "abcdefghij^7(1)" );
	EXPECT_TRUE( Info_Validate( buffer ) );
}

TEST_F( ClientConnectTest, ClansAndSettingsFollowTheirRules ) {
	ASSERT_TRUE( Connect( 0, Userinfo( "\\name\\A\\clan\\ &&my clan\\fov\\200\\zoomfov\\1\\handicap\\91\\hand\\5"
									   "\\color\\10 10 10\\cl_mm_session\\-4" ) ) );
	const game_client_t *c = Client( 0 );
	// The leading space and the ampersands go, the space inside becomes an underscore, and six
	// characters are kept.
	EXPECT_STREQ( c->connState.clan, "my_cla" );
	// A view angle out of range is moved to the nearest limit, 200 to 140 and the zoom from 1 to
	// 3, while the handicap of 91 is refused with a message and stays 0.
	EXPECT_EQ( c->connState.fov, 140 );
	EXPECT_EQ( c->connState.zoomFov, 3 );
	EXPECT_EQ( c->connState.handicap, 0 );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"Handicap must be defined in the [0-90] range.\n\"" );
	EXPECT_EQ( c->connState.hand, 5 );
	EXPECT_EQ( c->connState.color[0], 138 );   // too dark: brightened
	EXPECT_EQ( c->connState.color[3], 255 );
	EXPECT_EQ( c->connState.mmSession, -4 );

	ASSERT_TRUE( Connect( 1, Userinfo( "\\name\\B\\clan\\BotHunters" ) ) );
	// A clan that begins like the bots' own is emptied, not shortened.
	EXPECT_STREQ( Client( 1 )->connState.clan, "" );
	// This client's test string adds just a name and a clan, so these are the values used when no
	// settings are given.
	EXPECT_EQ( Client( 1 )->connState.fov, 100 );
	EXPECT_EQ( Client( 1 )->connState.zoomFov, 30 );
	EXPECT_EQ( Client( 1 )->connState.hand, 2 );
	ASSERT_TRUE( Connect( 2, Userinfo( "\\name\\C\\clan\\anything" ), true ) );
	// A bot's clan is BOT whatever its userinfo asks for.
	EXPECT_STREQ( Client( 2 )->connState.clan, "BOT" );

	// The whole string is compared, so it also shows what other players do not receive: neither
	// the clan nor the address is in it.
	EXPECT_EQ( fake.configstrings[CS_PLAYERINFOS + 1], "\\name\\B\\hand\\2\\fov\\100 30\\color\\255 255 255" );
}

TEST_F( ClientConnectTest, PlayerInfoIsCutToTheConfigstringLimit ) {
	// Nine letters with a colour code each take 27 characters but count as nine, so the name
	// passes its own limit while the player info outgrows the configstring.
	ASSERT_TRUE( Connect( 0, Userinfo( "\\name\\^1a^2b^3c^4d^5e^6f^7g^1h^2i" ) ) );
	const std::string &info = fake.configstrings[CS_PLAYERINFOS];
	// One character is kept back for the terminator.
	EXPECT_EQ( info.size(), (size_t)MAX_CONFIGSTRING_CHARS - 1 );
	EXPECT_EQ( info.rfind( "\\name\\^1a^2b", 0 ), 0u );
}

TEST_F( ClientConnectTest, SkinsFallBackToTheDefaultPlayer ) {
	struct Case {
		const char *what, *model, *skin, *modelPath, *skinPath;
	};
	// Model and skin stand or fall together: "bigvic" is usable by itself, but with a bad or
	// missing skin the default player's model is taken too.
	const Case cases[] = {
		{ "a usable pair", "bigvic", "red", "$models/players/bigvic", "models/players/bigvic/red" },
		{ "an invisible skin", "bigvic", "my_invisibility", "$models/players/zoruda", "models/players/zoruda/default" },
		{ "a model with a folder", "a/b", "red", "$models/players/zoruda", "models/players/zoruda/default" },
		{ "no skin", "bigvic", "", "$models/players/zoruda", "models/players/zoruda/default" },
	};
	edict_t *ent = Play( 0, "Ann" );
	for( const Case &c : cases ) {
		char userinfo[MAX_INFO_STRING];
		Q_snprintfz( userinfo, sizeof( userinfo ), "\\model\\%s\\skin\\%s", c.model, c.skin );
		G_Client_AssignTeamSkin( ent, userinfo );
		EXPECT_EQ( ent->s.modelindex, fake.IndexOf( CS_MODELS, c.modelPath ) ) << c.what;
		EXPECT_EQ( ent->s.skinNum, fake.IndexOf( CS_SKINFILES, c.skinPath ) ) << c.what;
		// Without this check the comparison above would also pass if both sides were zero.
		EXPECT_NE( ent->s.skinNum, 0 ) << c.what;
	}
	ent->s.team = TEAM_ALPHA;   // a team's own skin wins
	G_Client_AssignTeamSkin( ent, (char *)"\\model\\bigvic\\skin\\red" );
	// The model asked for is kept and the skin "red" gives way to the team's "default".
	EXPECT_EQ( ent->s.skinNum, fake.IndexOf( CS_SKINFILES, "models/players/bigvic/default" ) );
}

TEST_F( ClientConnectTest, EnteringAndLeavingTheGame ) {
	edict_t *ent = Join( 0, "Ann" );
	EXPECT_EQ( CommandsTo( -1 ).back(), "pr \"Ann^7 entered the game\n\"" );
	EXPECT_FALSE( Client( 0 )->connState.connecting );
	// A client who enters without a team is a spectator, so it flies through walls and nothing
	// collides with it.
	EXPECT_EQ( ent->moveType, MOVETYPE_NOCLIP );
	EXPECT_EQ( ent->r.solid, SOLID_NOT );
	EXPECT_TRUE( ent->r.svflags & SVF_NOCLIENT ) << "a spectator is never sent";
	EXPECT_EQ( fake.configstrings[CS_PLAYERINFOS].rfind( "\\name\\Ann", 0 ), 0u );

	ge->ClientDisconnect( ent, nullptr );
	EXPECT_EQ( CommandsTo( -1 ).back(), "pr \"Ann^7 disconnected\n\"" );
	EXPECT_FALSE( ent->r.inuse );
	// The emptied configstring is how the other clients learn that the slot has no player.
	EXPECT_EQ( fake.configstrings[CS_PLAYERINFOS], "" );
	EXPECT_EQ( Client( 0 )->ps.playerNum, 0u );

	// The number of commands sent so far is noted, so that a second disconnect can be shown to
	// send nothing, its reason included.
	const size_t sent = fake.gameCommands.size();
	ge->ClientDisconnect( ent, "again" );   // not in use: nothing
	EXPECT_EQ( fake.gameCommands.size(), sent );

	// The game holds memory while it runs, so it has to be stopped before the blocks are counted.
	StopGame();
	EXPECT_EQ( fake.LiveBlocks(), 0u ) << "the game gives back all it took";
}

TEST_F( ClientConnectTest, AMovementStyleChangeWaitsTenSeconds ) {
	edict_t *ent = Join( 0, "Ann" );
	char userinfo[MAX_INFO_STRING];
	// The userinfo is handed over in a writable buffer, because the name code writes into it.
	Q_strncpyz( userinfo, Userinfo( "\\name\\Ann\\cg_oldMovement\\1" ).c_str(), sizeof( userinfo ) );
	ge->ClientUserinfoChanged( ent, userinfo );
	// The new style is latched and not yet in force; the latched value is what makes the next
	// request a repeated one.
	EXPECT_EQ( Client( 0 )->connState.movestyle, 0 );
	EXPECT_EQ( Client( 0 )->connState.movestyleLatched, 1 );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"Movement style will change in 10 seconds.\n\"" );
	// The same request again gets the second message and does not start another ten seconds.
	ge->ClientUserinfoChanged( ent, userinfo );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"A movement style change is already in progress. Please wait.\n\"" );

	edict_t *switcher = nullptr;
	// The delayed change is carried by an entity known by its think function. The search starts
	// behind the world and the player entities, which take the numbers 0 to maxclients.
	for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
		if( game.edicts[i].think == think_MoveTypeSwitcher )
			switcher = &game.edicts[i];
	}
	ASSERT_NE( switcher, nullptr );
	EXPECT_EQ( switcher->nextThink, level.time + 10000 );
	// The think function is called directly to avoid running ten seconds of frames; its due time
	// was checked just before.
	think_MoveTypeSwitcher( switcher );
	EXPECT_EQ( Client( 0 )->connState.movestyle, 1 );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"Your movement style has been updated to 1\n\"" );
	EXPECT_FALSE( switcher->r.inuse );
}

}  // namespace
