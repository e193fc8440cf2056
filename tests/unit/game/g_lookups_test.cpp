// Lookups: players by number or name, map locations, sounds for the pure check and the
// fire-mode configstrings.
#include "support/game_test_fixture.h"

namespace {

// Checks the lookups that turn text, numbers or positions into players, location tags and
// published strings. Players and locations are not connected or spawned; their records are filled
// in by hand on a started level, and the lookups then search them. Results are compared by entity
// number, by tag, or by what reached the fake engine. Several checks build on the entries left by
// the lines before them, so their order matters.
class LookupsTest : public testsupport::GameModuleTest {
protected:
	void SetUp() override {
		// The game comes first: it makes the entity and client arrays that the level fills.
		StartGame();
		StartLevel();
	}
	void Join( int playerNum, const char *name ) {
		PLAYERENT( playerNum )->r.inuse = 1;
		Q_strncpyz( game.clients[playerNum].connState.name, name, MAX_NAME_BYTES );
	}
	void AddLocation( int num, const char *message, int style, float x ) {
		edict_t *ent = &game.edicts[num];
		ent->r.inuse = 1;
		ent->classname = "target_location";
		ent->message = message;
		ent->style = style;
		ent->s.origin[0] = x;
		// Raises the count of entities in use to take in the new record, 24 for number 23, so that
		// a search up to that count reaches it.
		if( game.numentities <= num )
			game.numentities = num + 1;
	}
};

TEST_F( LookupsTest, FindsPlayersByNumberOrByName ) {
	Join( 3, "^1Play^7er" );
	// A name made of digits, to tell a client number from a name that merely looks like one.
	Join( 5, "03" );
	struct PlayerCase { const char *text; int entity; };
	const PlayerCase cases[] = {
		{ "3", 4 },          // client 3 is entity 4
		{ "03", 6 },         // not how 3 prints: the name of client 5
		{ "player", 4 },     // without colours, ignoring case
		{ "^2PLAYER", 4 },
		{ "2", -1 },         // a free slot
		{ "-1", -1 },        // never a client number
		{ "8", -1 },
		{ "", -1 },
	};
	// ENTNUM gives -1 for null, so the rows with -1 stand for no player found.
	for( const PlayerCase &c : cases )
		EXPECT_EQ( ENTNUM( G_PlayerForText( c.text ) ), c.entity ) << c.text;
	EXPECT_EQ( G_PlayerForText( nullptr ), nullptr );
}

TEST_F( LookupsTest, MapLocationsTakeTagsUpToSixtyFour ) {
	EXPECT_EQ( level.numLocations, 1 );   // "someplace", registered at level start
	EXPECT_EQ( fake.configstrings[CS_LOCATIONS], "someplace" );
	EXPECT_EQ( G_RegisterMapLocationName( "Red Base" ), 1 );
	EXPECT_EQ( G_RegisterMapLocationName( "red base" ), 1 );
	EXPECT_EQ( G_MapLocationTAGForName( "RED BASE" ), 1 );
	EXPECT_EQ( G_MapLocationTAGForName( "nowhere" ), 0 );
	// 0 is both the first location's tag and the answer for an unknown name, so this name is taken
	// for new and gets a second entry.
	EXPECT_EQ( G_RegisterMapLocationName( "someplace" ), 2 );   // tag 0 is not a match
	EXPECT_EQ( G_RegisterMapLocationName( nullptr ), 0 );

	for( int i = 3; i < MAX_LOCATIONS; i++ )
		EXPECT_EQ( G_RegisterMapLocationName( va( "room %d", i ) ), i );
	// Tags 0 to 63 are now in use, and a full table answers 0 too.
	EXPECT_EQ( G_RegisterMapLocationName( "one too many" ), 0 );
	EXPECT_EQ( fake.configstrings[CS_LOCATIONS + 63], "room 63" );

	char name[MAX_CONFIGSTRING_CHARS];
	G_MapLocationNameForTAG( 1, name, sizeof( name ) );
	EXPECT_STREQ( name, "Red Base" );
	// A tag out of range falls back to the name of tag 0.
	G_MapLocationNameForTAG( 99, name, sizeof( name ) );
	EXPECT_STREQ( name, "someplace" );
}

TEST_F( LookupsTest, APointTakesTheTagOfTheNearestVisibleLocation ) {
	const vec3_t point = { 0, 0, 0 };
	EXPECT_EQ( G_MapLocationTAGForOrigin( point ), 0 );   // no locations
	AddLocation( 20, "near", 5, 100 );
	AddLocation( 21, "far", 6, 300 );
	EXPECT_EQ( G_MapLocationTAGForOrigin( point ), 5 );
	AddLocation( 22, "as near", 7, -100 );   // of equal distances the later wins
	EXPECT_EQ( G_MapLocationTAGForOrigin( point ), 7 );
	// The message is looked at after the nearest location is chosen, so this one at distance 10
	// hides the others instead of being passed over.
	AddLocation( 23, nullptr, 8, 10 );       // nearest, but without a message
	EXPECT_EQ( G_MapLocationTAGForOrigin( point ), 0 );
	fake.inPVS = false;
	EXPECT_EQ( G_MapLocationTAGForOrigin( point ), 0 );
}

TEST_F( LookupsTest, PublishesTheTimingsOfAFireMode ) {
	// Fields not set below stay zero, which is where the 0 between the refire time and the timeout
	// comes from.
	firedef_t firedef = {};
	firedef.ammoPerShot = 1;
	firedef.projectileCount = 20;
	firedef.activationTime = 50;
	firedef.dropTime = 50;
	firedef.refireTime = 900;
	firedef.timeout = 8192;
	firedef.speed = -1;
	firedef.spread = 160;
	firedef.fireMode = FIRE_MODE_WEAK;
	G_PrecacheWeapondef( WEAP_RIOTGUN, &firedef );
	EXPECT_EQ( fake.configstrings[1763], "1 20 50 50 900 0 8192 -1 160" );
	// The strong mode has a string of its own, 32 places after the weak one (1763 + 32 = 1795).
	firedef.fireMode = FIRE_MODE_STRONG;
	firedef.ammoPerShot = 2;
	G_PrecacheWeapondef( WEAP_RIOTGUN, &firedef );
	EXPECT_EQ( fake.configstrings[1795], "2 20 50 50 900 0 8192 -1 160" );
	// A null definition leaves the string published before as it was.
	G_PrecacheWeapondef( WEAP_RIOTGUN, nullptr );
	EXPECT_EQ( fake.configstrings[1795], "2 20 50 50 900 0 8192 -1 160" );
}

TEST_F( LookupsTest, PureSoundsSkipTheStarAndRefuseBadNames ) {
	G_PureSound( "*pain25_1.wav" );
	G_PureSound( "sounds/world/door.wav" );
	G_PureSound( "" );
	G_PureSound( nullptr );
	// Sixty-four characters are already too many, so this name is refused like the empty and the
	// null one.
	G_PureSound( std::string( 64, 's' ).c_str() );
	EXPECT_EQ( fake.pureSounds, ( std::vector<std::string>{ "pain25_1.wav", "sounds/world/door.wav" } ) );
}

}  // namespace
