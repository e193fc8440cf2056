// Game types: the choice at the level start, the lists and votes, the item and damage rules of
// the record, and the generic game type's scoring and scoreboard.
#include "support/game_match_fixture.h"

using testsupport::GameMatchTest;

namespace {

class GametypeTest : public GameMatchTest {
protected:
	// Files must be there before a test starts its level, because the list of game types is built
	// during that start. The third name holds a space, which could not be passed on in a console
	// command.
	GametypeTest() { fake.files = { "dm.gt", "duel.gt", "bad name.gt" }; }
	// Compares the whole text including its newline, so an expected command has to be written
	// exactly as it is queued.
	bool Ran( const std::string &command ) const {
		for( const std::string &c : fake.commandText ) {
			if( c == command )
				return true;
		}
		return false;
	}
	// The value initialisation zeroes the remaining fields; the rules tested here get by with
	// type, tag and quantity.
	static itemdef_t Item( unsigned int type, int tag = 0, int quantity = 0 ) {
		itemdef_t item{};
		item.type = type;
		item.tag = tag;
		item.quantity = quantity;
		return item;
	}
};

// The scripts can't be loaded here, so the generic game type takes over. The name dm stays
// published while the variable g_gametype changes to "error", and the negative engine handle marks
// a game type that runs without a script.
TEST_F( GametypeTest, TheFirstLevelConfiguresItsGameTypeAndAFailedScriptLeavesTheGenericOne ) {
	StartWithPlayers( 0 );
	EXPECT_STREQ( fake.Cvar( "g_gametypes_list" )->string, "dm;duel;" );   // a name unfit for commands is left out
	EXPECT_TRUE( Printed( "ignoring game type with an invalid name 'bad name'" ) );
	EXPECT_TRUE( Ran( "exec configs/server/gametypes/dm.cfg silent\n" ) );
	EXPECT_TRUE( Ran( "vstr ui_startservercmd\n" ) );
	EXPECT_EQ( fake.configstrings[CS_GAMETYPENAME], "dm" );
	EXPECT_EQ( fake.configstrings[CS_GAMETYPETITLE], "Gametype failed to load" );
	EXPECT_STREQ( fake.Cvar( "g_gametype" )->string, "error" );
	EXPECT_EQ( fake.configstrings[CS_SCB_PLAYERTAB_TITLES], "Name Score Ping C R" );
	EXPECT_EQ( level.gametype.healthRespawn, 25 );
	EXPECT_LT( level.gametype.asEngineHandle, 0 );
}

TEST_F( GametypeTest, ALatchedGameTypeIsTakenOnlyWhenInstalled ) {
	StartWithPlayers( 0 );
	// The first start already queued the commands for dm; they are cleared so that only those of
	// the second start are examined.
	fake.commandText.clear();
	fake.LatchCvar( "g_gametype", "duel" );
	StartWithPlayers( 0 );
	EXPECT_TRUE( Ran( "exec configs/server/gametypes/duel.cfg silent\n" ) );
	EXPECT_EQ( fake.configstrings[CS_GAMETYPENAME], "duel" );

	// Two fallbacks follow each other. The unknown new name is ignored, which leaves the "error"
	// written after the failed script, and as that is not installed either, the default dm is
	// taken.
	fake.LatchCvar( "g_gametype", "nosuch" );
	StartWithPlayers( 0 );
	EXPECT_TRUE( Printed( "G_Gametype: Invalid new gametype, change ignored\n" ) );
	EXPECT_TRUE( Printed( "G_Gametype: Wrong value: 'error'. Setting up with default (dm)\n" ) );
	EXPECT_EQ( fake.configstrings[CS_GAMETYPENAME], "dm" );
}

// The list is never left empty. Names are matched without regard to case, and null is simply no
// game type.
TEST_F( GametypeTest, WithoutInstalledGameTypesTheListIsDm ) {
	fake.files.clear();
	StartWithPlayers( 0 );
	EXPECT_STREQ( fake.Cvar( "g_gametypes_list" )->string, "dm;" );
	EXPECT_TRUE( G_Gametype_Exists( "DM" ) );
	EXPECT_FALSE( G_Gametype_Exists( nullptr ) );
}

TEST_F( GametypeTest, VotableGameTypesAreTheListedWordsOrAllWhenNoneAreListed ) {
	StartWithPlayers( 0 );
	// Without a list even a game type that isn't installed counts as votable, so this function
	// doesn't answer whether it exists; G_Gametype_Exists does.
	EXPECT_TRUE( G_Gametype_IsVotable( "ctf" ) );
	// The words may be separated by more than one space, and "Duel" also allows "duel".
	fake.SetCvar( "g_votable_gametypes", "dm  Duel" );
	EXPECT_TRUE( G_Gametype_IsVotable( "duel" ) );
	EXPECT_TRUE( G_Gametype_IsVotable( "dm" ) );
	EXPECT_FALSE( G_Gametype_IsVotable( "ctf" ) );
	EXPECT_FALSE( G_Gametype_IsVotable( nullptr ) );
}

// Spawning, respawning, picking up and dropping are decided separately: armour taken out of the
// spawn mask can still respawn and be picked up.
TEST_F( GametypeTest, ItemRulesFollowTheMasksTheMatchStateAndInstagib ) {
	StartWithPlayers( 0 );
	const itemdef_t weapon = Item( IT_WEAPON, WEAP_ROCKETLAUNCHER ), armor = Item( IT_ARMOR, ARMOR_YA );
	level.gametype.spawnableItemsMask = IT_WEAPON;
	EXPECT_TRUE( G_Gametype_CanSpawnItem( &weapon ) );
	EXPECT_FALSE( G_Gametype_CanSpawnItem( &armor ) );
	EXPECT_FALSE( G_Gametype_CanSpawnItem( nullptr ) );
	EXPECT_TRUE( G_Gametype_CanPickUpItem( &armor ) );   // warm-up: what spawns or drops
	EXPECT_TRUE( G_Gametype_CanRespawnItem( &armor ) );
	EXPECT_TRUE( G_Gametype_CanDropItem( &weapon, false ) );

	G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	EXPECT_FALSE( G_Gametype_CanPickUpItem( &weapon ) );   // nothing during the countdown
	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
	EXPECT_FALSE( G_Gametype_CanDropItem( &weapon, false ) );
	// A true second argument lifts the restriction by match state, but the instagib rule below
	// holds even then.
	EXPECT_TRUE( G_Gametype_CanDropItem( &weapon, true ) );

	fake.SetCvar( "g_instagib", "1" );
	// A frame has to pass before the game goes by the new value.
	Frames( 1 );
	EXPECT_FALSE( G_Gametype_CanRespawnItem( &armor ) );
	EXPECT_FALSE( G_Gametype_CanDropItem( &weapon, true ) );
	// Back in warm-up the weapon could be picked up before, so only instagib can be the reason for
	// this refusal.
	G_Match_LaunchState( MATCH_STATE_WARMUP );
	EXPECT_FALSE( G_Gametype_CanPickUpItem( &weapon ) );
}

// Settings are in seconds and results in milliseconds: the 7 for weapons gives 7000. The -1 for
// health falls back to the record's 25, hence 25000, while mega and ultra health have times of
// their own. The result for null is -1.
TEST_F( GametypeTest, RespawnTimesComeFromTheCvarsOrTheRecord ) {
	StartWithPlayers( 0 );
	fake.SetCvar( "g_weapon_respawn", "7" );
	fake.SetCvar( "g_health_respawn", "-1" );   // not above 0: the record's
	struct Case {
		const char *what;
		itemdef_t item;
		int ms;
	} cases[] = {
		{ "ammo", Item( IT_AMMO, AMMO_ROCKETS ), 20000 },
		{ "a weapon with its cvar", Item( IT_WEAPON, WEAP_RIOTGUN ), 7000 },
		{ "mega health", Item( IT_HEALTH, HEALTH_MEGA ), 20000 },
		{ "ultra health", Item( IT_HEALTH, HEALTH_ULTRA ), 60000 },
		{ "other health", Item( IT_HEALTH, HEALTH_SMALL ), 25000 },
		{ "armour", Item( IT_ARMOR, ARMOR_GA ), 25000 },
		{ "a powerup", Item( IT_POWERUP, POWERUP_QUAD ), 90000 },
		{ "anything else by its quantity", Item( 0x10, 0, 3 ), 3000 },
	};
	for( const Case &c : cases )
		EXPECT_EQ( G_Gametype_RespawnTimeForItem( &c.item ), c.ms ) << c.what;
	EXPECT_EQ( G_Gametype_RespawnTimeForItem( nullptr ), -1 );
}

// The variable is off from the start, yet damage is allowed until the game becomes a team game.
// DAMAGE_NO_PROTECTION then overrides the variable.
TEST_F( GametypeTest, TeamDamageIsAllowedByItsCvarInTeamGamesOnly ) {
	StartWithPlayers( 0 );
	fake.SetCvar( "g_allow_teamdamage", "0" );
	EXPECT_TRUE( G_Gametype_CanTeamDamage( 0 ) );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	EXPECT_FALSE( G_Gametype_CanTeamDamage( 0 ) );
	EXPECT_TRUE( G_Gametype_CanTeamDamage( DAMAGE_NO_PROTECTION ) );
}

TEST_F( GametypeTest, TheGenericGameTypeScoresKillsAndSuicidesForTheTeam ) {
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	// The arguments begin with the victim's entity number, one above the player number: 2 is
	// player 1. The same text sent for client 1 is therefore a suicide.
	G_Gametype_ScoreEvent( &game.clients[0], "kill", "2 -1" );
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.score, 0 );   // only in play time
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	G_Gametype_ScoreEvent( &game.clients[0], "KILL", "2 -1" );
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.score, 1 );
	G_Gametype_ScoreEvent( &game.clients[1], "kill", "2 -1" );   // a suicide
	// The first entity is the world. The score goes from 1 to 0 by the suicide and to -1 by this
	// death, as both cost the team a point.
	G_Gametype_GENERIC_PlayerKilled( Player( 0 ), game.edicts, nullptr );   // killed by the world
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.score, -1 );
	G_Gametype_ScoreEvent( &game.clients[0], "", "2 -1" );   // no event: ignored
	EXPECT_EQ( teamlist[TEAM_PLAYERS].stats.score, -1 );
}

TEST_F( GametypeTest, TheGenericLoadoutIsEveryWeaponInWarmupAndTheGunbladeInTheMatch ) {
	StartWithPlayers( 1 );
	Join( 0, TEAM_PLAYERS );
	edict_t *player = Player( 0 );
	game_client_t &client = game.clients[0];
	// Inventory and armour are cleared so that nothing from the previous loadout is mistaken for
	// the new one. The model and the solid state make the player a living one rather than a ghost,
	// and the team change is one from spectator to player.
	auto Respawn = [&]() {
		memset( client.ps.inventory, 0, sizeof( client.ps.inventory ) );
		client.spawnState.armor = 0;
		player->s.modelindex = 1;
		player->r.solid = SOLID_YES;
		G_Gametype_GENERIC_ClientRespawn( player, TEAM_SPECTATOR, TEAM_PLAYERS );
	};

	Respawn();
	// Every weapon in this range comes once and with full strong ammunition. The instagun lies
	// outside it and is checked apart.
	for( int weapon = WEAP_GUNBLADE; weapon <= WEAP_ELECTROBOLT; weapon++ ) {
		EXPECT_EQ( client.ps.inventory[weapon], 1 ) << weapon;
		EXPECT_EQ( client.ps.inventory[GS_GetWeaponDef( weapon )->firedef.ammoTag],
			GS_GetWeaponDef( weapon )->firedef.ammoMax ) << weapon;
	}
	EXPECT_EQ( client.ps.inventory[WEAP_INSTAGUN], 0 );
	EXPECT_EQ( client.spawnState.armor, GS_Armor_MaxCountForTag( ARMOR_YA ) );
	EXPECT_EQ( client.ps.stats[STAT_PENDING_WEAPON], WEAP_ROCKETLAUNCHER );

	// The countdown already uses the loadout of the match, so the reduced set is checked without
	// starting play time.
	G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	Respawn();
	EXPECT_EQ( client.ps.inventory[WEAP_ROCKETLAUNCHER], 0 );
	EXPECT_EQ( client.ps.inventory[AMMO_GUNBLADE], GS_GetWeaponDef( WEAP_GUNBLADE )->firedef.ammoMax );
	EXPECT_EQ( client.ps.stats[STAT_PENDING_WEAPON], WEAP_GUNBLADE );
	EXPECT_EQ( client.spawnState.armor, 0 );

	fake.SetCvar( "g_instagib", "1" );
	Frames( 1 );
	Respawn();
	EXPECT_EQ( client.ps.inventory[WEAP_INSTAGUN], 1 );
	EXPECT_EQ( client.ps.inventory[AMMO_INSTAS], 1 );
	EXPECT_EQ( client.ps.inventory[AMMO_WEAK_INSTAS], 1 );
	EXPECT_EQ( client.ps.inventory[WEAP_GUNBLADE], 0 );

	// a ghost gets nothing
	memset( client.ps.inventory, 0, sizeof( client.ps.inventory ) );
	// No model and not solid together make a ghost. The inventory is emptied first, since the
	// respawn before left an instagun in it.
	player->s.modelindex = 0;
	player->r.solid = SOLID_NOT;
	G_Gametype_GENERIC_ClientRespawn( player, TEAM_PLAYERS, TEAM_PLAYERS );
	EXPECT_EQ( client.ps.inventory[WEAP_INSTAGUN], 0 );
}

TEST_F( GametypeTest, ChecksumsCoverEachGameTypeAndItsPlainlyNamedSections ) {
	fake.files = { "dm.gt", "duel.gt" };
	// Sections are split at semicolons and trimmed, and ".as" is added where it is missing, so "
	// rules" becomes rules.as. The names with a space or a quote are left out because each name
	// goes into a console command; the quit after the quote is just another section and becomes
	// quit.as.
	fake.readableFiles["progs/gametypes/dm.gt"] = "main.as;\n rules;\nbad name.as;x\"; quit;";
	StartWithPlayers( 0 );
	fake.SetCvar( "fs_game", "basezvr" );
	fake.commandText.clear();
	G_ChecksumGametypes_f();
	EXPECT_EQ( fake.commandText, ( std::vector<std::string>{
		"fs_checksum basezvr/progs/gametypes/dm.gt\n",
		"fs_checksum basezvr/progs/gametypes/main.as\n",
		"fs_checksum basezvr/progs/gametypes/rules.as\n",
		"fs_checksum basezvr/progs/gametypes/quit.as\n",
		"fs_checksum basezvr/progs/gametypes/duel.gt\n",
	} ) );
	// The duel file is listed but has no text to read: it still gets a checksum of its own, with a
	// warning and no sections.
	EXPECT_TRUE( Printed( "WARNING: Couldn't find progs/gametypes/duel.gt\n" ) );
	EXPECT_GT( fake.cbufExecutions, 0 );
}

class CrowdedGametypeTest : public GametypeTest {
protected:
	// The client count is read when the level starts, so it has to be set in the constructor,
	// before the test body runs.
	CrowdedGametypeTest() { fake.configstrings[CS_MAXCLIENTS] = "128"; }
};

TEST_F( CrowdedGametypeTest, TheScoreboardListsEvenVeryLowScoresAndStopsBeforeItsTextOverflows ) {
	StartWithPlayers( 128 );
	// Long entries for a full server: 128 of at least 19 characters make over 2400, far more than
	// the 1016 allowed, so the list must be cut. A ping of 5000 is shown as 999.
	for( int i = 0; i < 128; i++ ) {
		game.clients[i].connState.team = TEAM_PLAYERS;
		Player( i )->s.team = TEAM_PLAYERS;
		game.clients[i].levelState.stats.score = -100000 - i;
		game.clients[i].ping = 5000;
	}
	// The teams were set by hand above, so the member list from which the board is built has to be
	// renewed.
	G_Teams_UpdateMembersList();
	ASSERT_EQ( gs.maxclients, 128 );
	ASSERT_EQ( teamlist[TEAM_PLAYERS].numplayers, 128 );
	const std::string board = G_Gametype_GENERIC_ScoreboardMessage();
	EXPECT_EQ( board.compare( 0, 9, "&t 1 0 0 " ), 0 );
	EXPECT_LT( board.size(), 1016u );
	// The lower bound makes sure the list is filled close to the limit and not cut short early.
	// The final space shows that the last entry is whole.
	EXPECT_GT( board.size(), 900u );
	EXPECT_EQ( board.compare( 9, 19, "&p 0 -100000 999 0 " ), 0 ) << board.substr( 0, 40 );
	EXPECT_EQ( board.back(), ' ' );
}

}  // namespace
