// Targets: explosions' splash and events, number displays, light ramps, locations, speakers,
// prints and cross-level flags.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// Uses the targets through their own use functions and reads the outcome from event entities,
// config strings or the commands sent to clients.
class TargetsTest : public MapEntitiesTest {
protected:
	// The newest event entity's event and parameter.
	std::pair<int, int> LastEvent() {
		// Goes from the highest entity number down and stops above the clients, so a player's own
		// events are never taken. Without an event entity the answer is 0, 0.
		for( int i = game.numentities - 1; i > gs.maxclients; i-- ) {
			const edict_t *e = &game.edicts[i];
			if( e->r.inuse && e->s.type == ET_EVENT )
				return { e->s.events[0], e->s.eventParms[0] };
		}
		return { 0, 0 };
	}
};

TEST_F( TargetsTest, ExplosionsTakeTheirSplashFromDamageAndRadius ) {
	StartWith( "{ \"classname\" \"target_explosion\" \"targetname\" \"a\" }"
		"{ \"classname\" \"target_explosion\" \"targetname\" \"b\" \"dmg\" \"50\" \"radius\" \"2048\" }" );
	// The first explosion has neither key and shows the defaults: damage 1 down to 0 and a radius
	// of 100. The second has both keys set.
	edict_t *small = Find( "target_explosion" ), *big = Find( "target_explosion", small );
	EXPECT_FLOAT_EQ( small->projectileMaxDamage, 1 );
	EXPECT_FLOAT_EQ( small->projectileMinDamage, 0 );
	EXPECT_EQ( small->projectileSplashRadius, 100 );
	EXPECT_EQ( small->projectileStun, 100 );
	EXPECT_EQ( big->projectileSplashRadius, 2048 );
	EXPECT_FLOAT_EQ( big->projectileMinDamage, 1 );

	small->use( small, nullptr, nullptr );
	// The parameter is the radius in steps of 8: 100 / 8 is 12.5, cut to 12.
	EXPECT_EQ( LastEvent(), std::make_pair( (int)EV_EXPLOSION1, 12 ) );
	big->use( big, nullptr, nullptr );
	// In steps of 8 a radius of 2048 would give 256, one more than a byte holds. The second event
	// counts in steps of 16 instead, which gives 128.
	EXPECT_EQ( LastEvent(), std::make_pair( (int)EV_EXPLOSION2, 128 ) );
	EXPECT_TRUE( small->r.inuse ) << "it can be used again";
}

// The style key is the event number. 300 is above 255, the largest value of a byte, so using that
// entity must not create anything.
TEST_F( TargetsTest, TempEntitiesMakeOnlyEventsAnEventByteCarries ) {
	StartWith( "{ \"classname\" \"target_temp_entity\" \"style\" \"" + std::to_string( EV_EXPLOSION1 ) + "\" }"
		"{ \"classname\" \"target_temp_entity\" \"style\" \"300\" }" );
	edict_t *good = Find( "target_temp_entity" ), *bad = Find( "target_temp_entity", good );
	good->use( good, nullptr, nullptr );
	EXPECT_EQ( LastEvent().first, EV_EXPLOSION1 );
	// The entity count shows that no event entity was made at all, not merely one with a different
	// number.
	const int before = game.numentities;
	bad->use( bad, nullptr, nullptr );
	EXPECT_EQ( game.numentities, before );
}

// Each wall of the team shows one character of the message, and its count key is the position of
// that character, starting from 1.
TEST_F( TargetsTest, ANumberDisplaySetsItsTeamsFramesFromItsMessage ) {
	std::string ents = "{ \"classname\" \"target_string\" \"targetname\" \"clock\" \"team\" \"digits\" \"message\" \"12:-5\" }";
	for( int i = 1; i <= 6; i++ )
		ents += "{ \"classname\" \"func_wall\" \"model\" \"*5\" \"team\" \"digits\" \"count\" \"" + std::to_string( i ) + "\" }";
	ents += "{ \"classname\" \"func_wall\" \"model\" \"*7\" \"team\" \"digits\" \"count\" \"-3\" }";
	StartWith( ents );
	edict_t *display = Find( "target_string" );
	display->use( display, nullptr, nullptr );
	// The message 12:-5 gives frames 1, 2, 11 for the colon, 10 for the minus and 5. Position 6
	// lies behind the text and -3 before it, so both get the blank frame 12.
	const int expected[] = { 1, 2, 11, 10, 5, 12, 12 };
	int i = 0;
	for( edict_t *wall = nullptr; ( wall = Find( "func_wall", wall ) ) != nullptr; i++ )
		EXPECT_EQ( wall->s.frame, expected[i] ) << "digit " << i;
	// Makes sure that the loop really visited all seven walls; it would pass just as well with
	// none found.
	EXPECT_EQ( i, 7 );
}

TEST_F( TargetsTest, ALightRampRunsItsLettersOverItsTimeAndBack ) {
	// Of the three ramps the first runs from a to z in one second and may toggle, the second has
	// no speed, and the third starts and ends on the same letter and is rejected with a warning.
	StartWith( "{ \"classname\" \"light\" \"targetname\" \"lamp\" \"style\" \"40\" }"
		"{ \"classname\" \"target_lightramp\" \"target\" \"lamp\" \"message\" \"az\" \"speed\" \"1\" \"spawnflags\" \"1\" }"
		"{ \"classname\" \"target_lightramp\" \"target\" \"lamp\" \"message\" \"ma\" }"
		"{ \"classname\" \"target_lightramp\" \"target\" \"lamp\" \"message\" \"aa\" }" );
	EXPECT_NE( fake.printed.find( "target_lightramp has bad ramp (aa)" ), std::string::npos );
	edict_t *ramp = Find( "target_lightramp" ), *instant = Find( "target_lightramp", ramp );
	ASSERT_TRUE( ramp && instant );
	// Before any ramp is used the lamp's style stands at m, so the a seen after the first use
	// comes from the ramp.
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 40], "m" );
	ramp->use( ramp, nullptr, nullptr );
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 40], "a" );
	// Ten frames of 50 ms are half the ramp's second. Halfway from a to z lies around m, and the
	// bounds leave room for rounding and for the frame the ramp starts in.
	Frames( 10 );
	const char half = fake.configstrings[CS_LIGHTS + 40][0];
	EXPECT_GT( half, 'h' );
	EXPECT_LT( half, 's' );
	// With these, 22 frames or 1.1 seconds have passed, a little more than the ramp needs, so it
	// must have ended on its last letter.
	Frames( 12 );
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 40], "z" );
	EXPECT_EQ( ramp->nextThink, 0 ) << "the ramp stops after its time";
	// The second use swaps the ends: the ramp now starts at z, which is why the style does not
	// change at once.
	ramp->use( ramp, nullptr, nullptr );
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 40], "z" ) << "a toggle ramp runs back";
	Frames( 22 );
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 40], "a" );

	// no speed: the whole change in one step, never a division by zero
	instant->use( instant, nullptr, nullptr );
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 40], "a" );
	// A step worked out by dividing by a speed of zero would be infinite or not a number here.
	EXPECT_TRUE( std::isfinite( instant->moveinfo.movedir[2] ) );
}

// Style 400 is too high, 31 is just below the first switchable one, and 50 is in range but its
// light has no name to be used by.
TEST_F( TargetsTest, LightStylesOutOfRangeAreNeverWritten ) {
	StartWith( "{ \"classname\" \"light\" \"targetname\" \"far\" \"style\" \"400\" }"
		"{ \"classname\" \"light\" \"targetname\" \"low\" \"style\" \"31\" }"
		"{ \"classname\" \"light\" \"style\" \"50\" }" );
	edict_t *far = Find( "light" ), *low = Find( "light", far );
	ASSERT_TRUE( far && low );
	EXPECT_EQ( Find( "light", low ), nullptr ) << "a light without a targetname is freed";
	// The light does have a use function, so the range has to be checked when the style is
	// written, and the call must leave the config string alone.
	far->use( far, nullptr, nullptr );
	EXPECT_EQ( low->use, nullptr ) << "a style below 32 does not switch";
	// style 400 would land past the light styles, among the item names
	EXPECT_NE( fake.configstrings[CS_LIGHTS + 400], "a" );
}

TEST_F( TargetsTest, LocationsCarryTheirColourCode ) {
	StartWith( "{ \"classname\" \"target_location\" \"message\" \"Bridge\" \"count\" \"3\" \"origin\" \"0 0 64\" }"
		"{ \"classname\" \"target_location\" \"message\" \"Pit\" \"count\" \"12\" }" );
	edict_t *bridge = Find( "target_location" ), *pit = Find( "target_location", bridge );
	char name[64];
	// The tag under which a location's name is stored is kept in its style field.
	G_MapLocationNameForTAG( bridge->style, name, sizeof( name ) );
	EXPECT_STREQ( name, "^3Bridge" );
	G_MapLocationNameForTAG( pit->style, name, sizeof( name ) );
	EXPECT_STREQ( name, "Pit" );
	// A count of 12 is limited to 7, and 7 puts no colour code before the name, unlike the 3 of
	// the bridge.
	EXPECT_EQ( pit->count, 7 );
}

// Spawnflags 1 starts the loop switched on. Each use then flips two things together: the sound
// index and whether clients are sent the entity at all.
TEST_F( TargetsTest, ALoopedSpeakerIsHeardFromTheStartAndToggles ) {
	StartWith( "{ \"classname\" \"target_speaker\" \"noise\" \"sounds/world/hum\" \"spawnflags\" \"1\" }"
		"{ \"classname\" \"target_speaker\" }" );
	EXPECT_NE( fake.printed.find( "target_speaker with no noise set at" ), std::string::npos );
	edict_t *speaker = Find( "target_speaker" );
	EXPECT_EQ( speaker->s.sound, fake.IndexOf( CS_SOUNDS, "sounds/world/hum" ) );
	EXPECT_FALSE( speaker->r.svflags & SVF_NOCLIENT );
	speaker->use( speaker, nullptr, nullptr );
	// Switched off, the speaker has no sound and is hidden from clients. The index is not lost,
	// since the next use brings it back.
	EXPECT_EQ( speaker->s.sound, 0 );
	EXPECT_TRUE( speaker->r.svflags & SVF_NOCLIENT );
	speaker->use( speaker, nullptr, nullptr );
	EXPECT_NE( speaker->s.sound, 0 );
}

TEST_F( TargetsTest, PrintsGoToTheActivatorOrEveryone ) {
	// A printf-style function would take %s and %n as conversions and read arguments that are not
	// there, so this message shows whether the text is passed on as plain data.
	StartWith( "{ \"classname\" \"target_print\" \"message\" \"%s%n\" \"spawnflags\" \"4\" }"
		"{ \"classname\" \"target_print\" }" );
	edict_t *print = Find( "target_print" );
	EXPECT_EQ( Find( "target_print", print ), nullptr ) << "without a message it is freed";
	const vec3_t at = { 0, 0, 24 };
	edict_t *player = Player( at );
	print->use( print, nullptr, player );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>{ "cp \"%s%n\"" } ) << "the message is text, never a format";
	print->use( print, nullptr, nullptr );
	// The only client already had the message once as the activator; the use without one reaches
	// him as part of everybody.
	EXPECT_EQ( CommandsTo( 1 ).size(), 2u ) << "without an activator every client";
}

// Spawnflags are the bits to set or to wait for. The trigger sets 5, that is 4 and 1: the target
// asking for 4 is satisfied, the one asking for 6 gets only 4 of it.
TEST_F( TargetsTest, CrossLevelTargetsFireOnlyWhenAllTheirFlagsAreSet ) {
	// The flags live in game and not in level, so they outlast a level start and are cleared by
	// hand first.
	game.crossLevelFlags = 0;
	StartWith( "{ \"classname\" \"target_crosslevel_trigger\" \"spawnflags\" \"5\" \"targetname\" \"set\" }"
		"{ \"classname\" \"target_crosslevel_target\" \"spawnflags\" \"4\" \"delay\" \"0.5\" }"
		"{ \"classname\" \"target_crosslevel_target\" \"spawnflags\" \"6\" \"delay\" \"0.5\" }" );
	edict_t *set = Find( "target_crosslevel_trigger" );
	// The trigger is used before any frame runs, so the flags are in place when the targets look
	// at them after their delay. Nothing uses the targets themselves.
	set->use( set, nullptr, nullptr );
	EXPECT_EQ( game.crossLevelFlags, 5 );
	EXPECT_FALSE( set->r.inuse );
	edict_t *four = Find( "target_crosslevel_target" ), *six = Find( "target_crosslevel_target", four );
	Frames( 10 );
	EXPECT_FALSE( four->r.inuse ) << "fired and freed";
	EXPECT_TRUE( six->r.inuse ) << "bit 2 is missing";
}

}  // namespace
