// Triggers on the mover room: waits of multiple triggers (per player in races), counters, jump
// pads, hurt and kill volumes that may start off, gravity volumes and teleporters.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

class TriggersTest : public MapEntitiesTest {
protected:
	// Each firing of the target_print sends the player one command, so the number of commands is
	// the number of firings.
	size_t Prints() { return CommandsTo( 1 ).size(); }
};

TEST_F( TriggersTest, AMultipleTriggerFiresOncePerWait ) {
	// the hurt volume's model serves as a plain trigger volume here
	StartWith( "{ \"classname\" \"trigger_multiple\" \"model\" \"*8\" \"wait\" \"1\" \"target\" \"say\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"in\" }" );
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	int fired[40];
	// The count is taken after the touch and before the frame runs, so fired[i] tells what had
	// happened once i frames had passed. Touching in each frame shows that touches during the wait
	// neither fire the trigger nor prolong the wait.
	for( int i = 0; i < 40; i++ ) {
		Touch( player );
		fired[i] = (int)Prints();
		Frame();
	}
	EXPECT_EQ( fired[0], 1 );
	EXPECT_EQ( fired[19], 1 ) << "waits a second";
	EXPECT_EQ( fired[20], 1 ) << "the wait runs until its last millisecond";
	EXPECT_EQ( fired[21], 2 ) << "fires in the first frame after the wait";
}

TEST_F( TriggersTest, InRacesEachPlayerHasAWaitOfHisOwn ) {
	StartWith( "{ \"classname\" \"trigger_multiple\" \"model\" \"*8\" \"wait\" \"5\" }"
		"{ \"classname\" \"trigger_multiple\" \"model\" \"*3\" \"wait\" \"5\" }" );
	// The race flag is set straight in the match stats after the map has started, so the same
	// triggers now follow the rule for races.
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_RACE;
	// Passing the previous entity to Find continues the search after it.
	edict_t *first = Find( "trigger_multiple" ), *second = Find( "trigger_multiple", first );
	edict_t *a = G_Spawn(), *b = G_Spawn();
	// False means that the trigger may fire, and the same call starts the wait: asking again for
	// the same player gives true. No frame runs in between, so none of the five-second waits can
	// end during the test.
	EXPECT_FALSE( G_TriggerWait( first, a ) );
	EXPECT_FALSE( G_TriggerWait( first, b ) ) << "another racer fires it too";
	EXPECT_TRUE( G_TriggerWait( first, a ) );
	EXPECT_FALSE( G_TriggerWait( second, a ) ) << "one racer fires two triggers";
	EXPECT_TRUE( G_TriggerWait( first, nullptr ) ) << "without an activator nothing fires";
}

TEST_F( TriggersTest, ACounterCountsDownToItsTargets ) {
	StartWith( "{ \"classname\" \"trigger_counter\" \"count\" \"3\" \"target\" \"say\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"done\" }" );
	const vec3_t at = { -300, 0, 24 };
	edict_t *player = Player( at );
	edict_t *counter = Find( "trigger_counter" );
	// The second argument is the entity that uses the counter and the third the activator; the
	// player given as the second does not stand in for a missing activator.
	counter->use( counter, player, nullptr );   // no activator: nothing counts
	EXPECT_EQ( counter->count, 3 );
	// Three uses give four commands. The count goes from 3 to 2, to 1 and to 0, and the last use
	// sends the completion text before it fires the target, so "done" comes last.
	const char *expected[] = { "cp \"2 more to go...\"", "cp \"1 more to go...\"", "cp \"Sequence completed!\"",
		"cp \"done\"" };
	for( int i = 0; i < 3; i++ )
		counter->use( counter, player, player );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>( std::begin( expected ), std::end( expected ) ) );
	// The counter is looked at after one more frame, because it need not be gone the moment its
	// last use returns.
	Frame();
	EXPECT_FALSE( counter->r.inuse ) << "a fired counter frees itself";
}

// Relays that use each other (here one relay feeding two that feed it back) stop at the use
// bound with one warning, and the level goes on.
TEST_F( TriggersTest, RelaysThatTargetEachOtherStopAtTheUseBound ) {
	// Relay a uses both relays named b, and each of them uses a again, so every second level
	// splits in two. If the bound ended just the innermost use, the remaining branches, up to
	// about 2^32 of them at depth 64, would still run and warn.
	StartWith( "{ \"classname\" \"trigger_always\" \"target\" \"a\" }"
		"{ \"classname\" \"trigger_relay\" \"targetname\" \"a\" \"target\" \"b\" }"
		"{ \"classname\" \"trigger_relay\" \"targetname\" \"b\" \"target\" \"a\" }"
		"{ \"classname\" \"trigger_relay\" \"targetname\" \"b\" \"target\" \"a\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"still here\" }" );
	Frames( 6 );   // the always trigger fires after its delay
	const std::string warning = "uses nested deeper than 64 at entity ";
	const size_t at = fake.printed.find( warning );
	ASSERT_NE( at, std::string::npos ) << fake.printed;
	EXPECT_NE( fake.printed.find( "(trigger_relay, targetname ", at ), std::string::npos ) << "names the entity";
	// Searching from one past the first hit finds a second warning if there is one.
	EXPECT_EQ( fake.printed.find( warning, at + 1 ), std::string::npos ) << "the whole chain stops at once";
	ASSERT_TRUE( Find( "trigger_relay" ) );

	const vec3_t here = { -300, 0, 24 };
	edict_t *player = Player( here );
	// Whatever stopped the chain must not outlast it: a use made after the chain has unwound has
	// to reach its target as usual.
	G_CallUse( Find( "target_print" ), nullptr, player );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>{ "cp \"still here\"" } ) << "later uses run again";
}

TEST_F( TriggersTest, JumpPadsLaunchAlongTheirAnglesOrOntoTheirTargets ) {
	fake.SetCvar( "g_gravity", "850" );
	StartWith( "{ \"classname\" \"trigger_push\" \"model\" \"*3\" \"angle\" \"90\" }"
		"{ \"classname\" \"trigger_push\" \"model\" \"*8\" \"target\" \"up\" }"
		"{ \"classname\" \"target_push\" \"targetname\" \"up\" \"origin\" \"232 -168 0\" }" );
	edict_t *flat = Find( "trigger_push" ), *aimed = Find( "trigger_push", flat );
	edict_t *target = Find( "target_push" );
	// the aim point 256 above the volume's centre
	target->s.origin[2] = 0.5f * ( aimed->r.absmin[2] + aimed->r.absmax[2] ) + 256;
	// The aimed pad works out its launch speed in this frame and not while spawning, so the target
	// moved just above still counts.
	Frame();
	// Angle 90 points along +y, so the full push is in the second component and the first stays at
	// zero.
	EXPECT_NEAR( flat->s.origin2[1], 10000, 1e-2 ) << "speed 0 is 1000, times ten";
	EXPECT_NEAR( flat->s.origin2[0], 0, 1e-2 );
	EXPECT_EQ( flat->s.type, ET_PUSH_TRIGGER );
	EXPECT_TRUE( flat->r.svflags & SVF_TRANSMITORIGIN2 );
	// The speed is what it takes to rise 256 units against a gravity of 850. The climb lasts
	// sqrt(256 / 425), about 0.776 seconds, with 425 being half the gravity, and multiplied by 850
	// that is about 660 units per second.
	EXPECT_NEAR( aimed->s.origin2[2], sqrt( 256.0 / 425.0 ) * 850, 1e-2 );
	EXPECT_NEAR( aimed->s.origin2[0], 0, 1e-2 );

	// a grenade leaves with a quarter more, a rocket not at all
	edict_t *grenade = G_Spawn(), *rocket = G_Spawn();
	grenade->moveType = MOVETYPE_BOUNCEGRENADE;
	rocket->moveType = MOVETYPE_LINEARPROJECTILE;
	flat->touch( flat, grenade, nullptr, 0 );
	// The pad waits after a launch. Clearing its time stamp makes it ready again, or the rocket's
	// zero velocity could be the work of the wait and not of its move type.
	flat->timeStamp = 0;
	flat->touch( flat, rocket, nullptr, 0 );
	// A quarter more than the pad's 10000 is 12500.
	EXPECT_NEAR( grenade->velocity[1], 12500, 1e-1 );
	EXPECT_TRUE( VectorCompare( rocket->velocity, vec3_origin ) );
}

TEST_F( TriggersTest, AKillVolumeThatStartsOffHurtsOnlyOnceSwitchedOn ) {
	StartWith( "{ \"classname\" \"trigger_hurt\" \"model\" \"*8\" \"dmg\" \"500\" \"spawnflags\" \"3\" \"targetname\" \"pit\" }" );
	edict_t *hurt = Find( "trigger_hurt" );
	// The map sets spawnflags 3, which is 1 and 2, so bit 32 was added while spawning because 500
	// is above the limit of 300.
	EXPECT_TRUE( hurt->spawnflags & 32 ) << "more than 300 damage counts as a kill volume";
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	// The touch function is called directly, so its own check for being off has to hold the damage
	// back.
	hurt->touch( hurt, player, nullptr, 0 );
	EXPECT_EQ( Find( "hurt_delayer" ), nullptr ) << "off: the touch does nothing";
	EXPECT_EQ( player->takeDamage, DAMAGE_AIM );

	hurt->use( hurt, nullptr, nullptr );
	Touch( player );
	// The switched-on volume does not kill within the touch: it leaves a helper entity behind that
	// does so when its think time comes.
	edict_t *delayer = Find( "hurt_delayer" );
	ASSERT_TRUE( delayer );
	EXPECT_EQ( delayer->nextThink, level.time + kFrameMsec + 1 ) << "one snapshot time and a millisecond later";
	// The player loses control for the whole delay plus 25 milliseconds, so it cannot move again
	// before the kill arrives.
	EXPECT_EQ( player->r.client->ps.pmove.stats[PM_STAT_NOUSERCONTROL], kFrameMsec + 1 + 25 );
	// While the kill is pending the player takes no damage.
	EXPECT_EQ( player->takeDamage, DAMAGE_NO );
	// One frame ends a millisecond short of the helper's think time, so the kill needs a second
	// one.
	Frames( 2 );
	EXPECT_FALSE( delayer->r.inuse );
	EXPECT_EQ( player->takeDamage, DAMAGE_YES ) << "the delayed kill went through";
}

TEST_F( TriggersTest, AGravityVolumeSetsTheGravityOfWhatTouchesIt ) {
	StartWith( "{ \"classname\" \"trigger_gravity\" \"model\" \"*8\" \"gravity\" \"0.25\" }"
		"{ \"classname\" \"trigger_gravity\" \"model\" \"*3\" }" );
	EXPECT_NE( fake.printed.find( "trigger_gravity without gravity set at" ), std::string::npos );
	edict_t *volume = Find( "trigger_gravity" );
	ASSERT_TRUE( volume );
	// The volume without a gravity value is removed after its warning, which leaves one in the
	// map.
	EXPECT_EQ( Find( "trigger_gravity", volume ), nullptr );
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	Touch( player );
	EXPECT_FLOAT_EQ( player->gravity, 0.25f );
}

TEST_F( TriggersTest, TeleportersKeepTheSpeedAlongTheExitAndRefuseWhomTheyMust ) {
	StartWith( "{ \"classname\" \"trigger_teleport\" \"model\" \"*4\" \"target\" \"out\" }"
		"{ \"classname\" \"misc_teleporter_dest\" \"targetname\" \"out\" \"origin\" \"-400 100 25\" \"angle\" \"90\" }"
		"{ \"classname\" \"trigger_teleport\" \"model\" \"*3\" }" );
	EXPECT_NE( fake.printed.find( "teleporter without a target." ), std::string::npos );
	edict_t *teleporter = Find( "trigger_teleport" );
	edict_t *dest = Find( "misc_teleporter_dest" );
	const vec3_t in = { 448, -128, 24 };
	edict_t *player = Player( in );
	game_client_t *client = player->r.client;

	struct Refused {
		const char *what;
		int pmType;
		int matchState;
	} refused[] = {
		{ "a gibbed player", PM_GIB, MATCH_STATE_WARMUP },
		{ "during the countdown", PM_NORMAL, MATCH_STATE_COUNTDOWN },
	};
	// Each row breaks one condition: the gibbed player stands in warmup, and the countdown row has
	// a normal player. An x of 448 is the place where the player started, so it shows that no
	// teleport happened.
	for( const Refused &r : refused ) {
		client->ps.pmove.pm_type = r.pmType;
		gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = r.matchState;
		teleporter->touch( teleporter, player, nullptr, 0 );
		EXPECT_FLOAT_EQ( player->s.origin[0], 448 ) << r.what;
	}

	// The loop leaves the countdown set, so both the move type and the match state have to be put
	// right before a teleport can succeed.
	client->ps.pmove.pm_type = PM_NORMAL;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	// The horizontal speed is 400 and the full speed 500, because of the 300 upwards. The expected
	// 400 along the exit shows that the vertical part is dropped before the speed is measured.
	VectorSet( client->ps.pmove.velocity, 400, 0, 300 );
	teleporter->touch( teleporter, player, nullptr, 0 );
	// The position is kept twice, in the entity and in the player's movement state, and both have
	// to arrive at the destination.
	EXPECT_TRUE( VectorCompare( player->s.origin, dest->s.origin ) );
	EXPECT_TRUE( VectorCompare( client->ps.pmove.origin, dest->s.origin ) );
	EXPECT_NEAR( client->ps.pmove.velocity[1], 400, 400 * 0.002 ) << "the horizontal speed along the exit";
	EXPECT_NEAR( client->ps.pmove.velocity[0], 0, 1 );
	EXPECT_NEAR( client->ps.pmove.velocity[2], 0, 1e-3 ) << "the vertical speed is lost";
	EXPECT_FLOAT_EQ( client->ps.viewangles[YAW], 90 );
	EXPECT_TRUE( client->ps.pmove.pm_flags & PMF_TIME_TELEPORT );
	EXPECT_EQ( player->s.teleported, 1 );
}

TEST_F( TriggersTest, TeleporterDestinationsSnapOntoTheGridInFreeSpace ) {
	StartWith( "{ \"classname\" \"info_teleport_destination\" \"origin\" \"-400.03 100 10\" }" );
	edict_t *dest = Find( "info_teleport_destination" );
	// A height that is whole after multiplying by 16 lies on a grid of sixteenths of a unit.
	EXPECT_FLOAT_EQ( dest->s.origin[2] * 16, roundf( dest->s.origin[2] * 16 ) );
	// The map gives a height of 10, and 16 more makes 26, which is above the 24 demanded here.
	EXPECT_GE( dest->s.origin[2], 24 ) << "raised by 16 and out of the floor";
}

}  // namespace
