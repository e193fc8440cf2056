// Triggers on the mover room: waits of multiple triggers (per player in races), counters, jump
// pads, hurt and kill volumes that may start off, gravity volumes and teleporters.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// Builds each case from brush models of the mover room. Effects are read as commands to client 1,
// as sound entities, or from the touched entity itself.
class TriggersTest : public MapEntitiesTest {
protected:
	// Counts all commands sent to the first client, so tests compare the number before and after a
	// step or start from a fresh level.
	size_t Prints() { return CommandsTo( 1 ).size(); }
	// The sound entities of that sound made so far, the last one first.
	static std::vector<const edict_t *> Sounds( int index ) {
		// Index 0 means no sound, and for it the list stays empty; a volume without noise
		// therefore never appears to have sounded.
		std::vector<const edict_t *> out;
		for( int i = game.numentities - 1; i > 0; i-- ) {
			const edict_t *e = &game.edicts[i];
			if( index && e->r.inuse && e->s.type == ET_SOUNDEVENT && e->s.sound == index )
				out.push_back( e );
		}
		return out;
	}
	// The middle of a brush volume, where its sounds come from.
	static void Centre( const edict_t *ent, vec3_t out ) {
		for( int i = 0; i < 3; i++ )
			out[i] = ent->s.origin[i] + 0.5f * ( ent->r.mins[i] + ent->r.maxs[i] );
	}
};

TEST_F( TriggersTest, AMultipleTriggerFiresOncePerWait ) {
	// the hurt volume's model serves as a plain trigger volume here
	StartWith( "{ \"classname\" \"trigger_multiple\" \"model\" \"*8\" \"wait\" \"1\" \"target\" \"say\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"in\" }" );
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	int fired[40];
	// Touches come every 50 ms. Entry 0 fires, entry 20 is exactly 1000 ms later and still
	// refused, and entry 21 at 1050 ms fires again.
	for( int i = 0; i < 40; i++ ) {
		Touch( player );
		fired[i] = (int)Prints();
		Frame();
	}
	EXPECT_EQ( fired[0], 1 );
	EXPECT_EQ( fired[19], 1 ) << "waits a second";
	EXPECT_EQ( fired[20], 1 ) << "the wait runs until its last millisecond";
	EXPECT_EQ( fired[21], 2 ) << "fires in the first frame after the wait";

	// a use fires it too, once its wait has passed, and only with an activator
	edict_t *trigger = Find( "trigger_multiple" );
	// Long enough for the wait of the last firing to run out. The frames alone do not touch the
	// volume for the player, so the count is still 2 afterwards.
	Frames( 21 );
	// The use without an activator must not start a new wait either, or the next use in the same
	// frame would be refused.
	trigger->use( trigger, nullptr, nullptr );
	EXPECT_EQ( Prints(), 2u );
	trigger->use( trigger, nullptr, player );
	EXPECT_EQ( Prints(), 3u );
}

TEST_F( TriggersTest, ATriggerAlwaysFiresItsTargetsShortlyAfterTheStart ) {
	StartWith( "{ \"classname\" \"trigger_always\" \"target\" \"say\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"go\" }" );
	const vec3_t at = { -300, 0, 24 };
	// The player joins before the frames run so that there is somebody to receive the print.
	// Nothing touches or uses the trigger; its own delay of less than ten frames sets it off.
	Player( at );
	Frames( 10 );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>{ "cp \"go\"" } );
}

// Five kinds of volume carry the same team key, and each is touched by a player of three teams.
// Only the alpha player may cause an effect.
TEST_F( TriggersTest, AVolumeOfATeamReactsToThatTeamAlone ) {
	fake.SetCvar( "g_gravity", "850" );
	StartWith( "{ \"classname\" \"trigger_multiple\" \"model\" \"*8\" \"gameteam\" \"2\" \"target\" \"say\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"in\" }"
		"{ \"classname\" \"trigger_push\" \"model\" \"*3\" \"angle\" \"90\" \"gameteam\" \"2\" }"
		"{ \"classname\" \"trigger_hurt\" \"model\" \"*8\" \"dmg\" \"10\" \"gameteam\" \"2\" }"
		"{ \"classname\" \"trigger_gravity\" \"model\" \"*8\" \"gravity\" \"0.25\" \"gameteam\" \"2\" }"
		"{ \"classname\" \"trigger_teleport\" \"model\" \"*4\" \"target\" \"out\" \"gameteam\" \"2\" }"
		"{ \"classname\" \"misc_teleporter_dest\" \"targetname\" \"out\" \"origin\" \"-400 100 25\" }" );
	Frame();   // the jump pad's setup
	const vec3_t in = { 232, -168, 24 };
	struct Kind {
		const char *classname;
		// Tells whether the volume did its work, judged by the effect of its kind: a new command,
		// a push along +y, lost health, changed gravity or the exit's x position.
		bool ( *reacted )( const edict_t *player, size_t printsBefore, size_t printsNow );
	} const kinds[] = {
		{ "trigger_multiple", []( const edict_t *, size_t before, size_t now ) { return now > before; } },
		{ "trigger_push", []( const edict_t *p, size_t, size_t ) { return p->r.client->ps.pmove.velocity[1] > 0; } },
		{ "trigger_hurt", []( const edict_t *p, size_t, size_t ) { return p->health < 100; } },
		{ "trigger_gravity", []( const edict_t *p, size_t, size_t ) { return p->gravity == 0.25f; } },
		{ "trigger_teleport", []( const edict_t *p, size_t, size_t ) { return p->s.origin[0] == -400; } },
	};
	for( int team : { TEAM_BETA, TEAM_PLAYERS, TEAM_ALPHA } ) {
		for( const Kind &k : kinds ) {
			edict_t *trigger = Find( k.classname );
			ASSERT_TRUE( trigger ) << k.classname;
			EXPECT_EQ( trigger->s.team, TEAM_ALPHA ) << k.classname;
			edict_t *player = Player( in, team );
			// Gravity and velocity are set to known values, so that a change can only come from
			// the touch below.
			player->gravity = 1;
			VectorClear( player->r.client->ps.pmove.velocity );
			// Clears the wait left by an earlier touch. Otherwise a refusal could be due to the
			// wait and not to the team.
			trigger->timeStamp = 0;
			const size_t before = Prints();
			trigger->touch( trigger, player, nullptr, 0 );
			// Both directions are tested at once: alpha must get a reaction, and the other two
			// teams must get none.
			EXPECT_EQ( k.reacted( player, before, Prints() ), team == TEAM_ALPHA ) << k.classname << " team " << team;
		}
	}
}

// A key from 1 to 3 is taken as the team itself. 4 and -1 name no team and become 0, so the volume
// reacts to everybody.
TEST_F( TriggersTest, TeamKeysOutsideTheTeamsFilterNothing ) {
	const struct {
		const char *key;
		int team;
	} cases[] = { { "3", TEAM_BETA }, { "4", 0 }, { "-1", 0 }, { "1", TEAM_PLAYERS } };
	for( const auto &c : cases ) {
		StartWith( std::string( "{ \"classname\" \"trigger_multiple\" \"model\" \"*8\" \"gameteam\" \"" ) + c.key + "\" }" );
		EXPECT_EQ( Find( "trigger_multiple" )->s.team, c.team ) << c.key;
	}
}

// G_TriggerWait answers true while the activator still has to wait. A false answer also starts his
// wait, which is why the same question asked twice gives different results.
TEST_F( TriggersTest, InRacesEachPlayerHasAWaitOfHisOwn ) {
	StartWith( "{ \"classname\" \"trigger_multiple\" \"model\" \"*8\" \"wait\" \"5\" }"
		"{ \"classname\" \"trigger_multiple\" \"model\" \"*3\" \"wait\" \"5\" }" );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_RACE;
	edict_t *first = Find( "trigger_multiple" ), *second = Find( "trigger_multiple", first );
	// Two plain entities serve as racers; no time passes between the calls, so the waits of 5
	// seconds are all still running.
	edict_t *a = G_Spawn(), *b = G_Spawn();
	EXPECT_FALSE( G_TriggerWait( first, a ) );
	EXPECT_FALSE( G_TriggerWait( first, b ) ) << "another racer fires it too";
	EXPECT_TRUE( G_TriggerWait( first, a ) );
	// The wait belongs to the pair of trigger and racer: neither b on the first trigger nor a on
	// the second is held up by a's earlier firing.
	EXPECT_FALSE( G_TriggerWait( second, a ) ) << "one racer fires two triggers";
	EXPECT_TRUE( G_TriggerWait( first, nullptr ) ) << "without an activator nothing fires";
}

TEST_F( TriggersTest, ACounterCountsDownToItsTargets ) {
	StartWith( "{ \"classname\" \"trigger_counter\" \"count\" \"3\" \"target\" \"say\" \"noise_start\" \"sounds/tick\" "
		"\"noise_stop\" \"sounds/done\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"done\" }" );
	const vec3_t at = { -300, 0, 24 };
	edict_t *player = Player( at );
	edict_t *counter = Find( "trigger_counter" );
	// The player is passed as the other entity, the second argument, while the activator is null;
	// only the activator decides.
	counter->use( counter, player, nullptr );   // no activator: nothing counts
	EXPECT_EQ( counter->count, 3 );
	const char *expected[] = { "cp \"2 more to go...\"", "cp \"1 more to go...\"", "cp \"Sequence completed!\"",
		"cp \"done\"" };
	// Three uses give four messages, because the last one reports the end and also fires the
	// target, which prints its own text.
	for( int i = 0; i < 3; i++ )
		counter->use( counter, player, player );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>( std::begin( expected ), std::end( expected ) ) );
	EXPECT_EQ( Sounds( counter->moveinfo.sound_start ).size(), 2u ) << "a tick per count left";
	EXPECT_EQ( Sounds( counter->moveinfo.sound_end ).size(), 1u );
	// The counter is still there right after its last use, so its sound indexes can be read above;
	// it is gone after the next frame.
	Frame();
	EXPECT_FALSE( counter->r.inuse ) << "a fired counter frees itself";
}

// Relays that use each other (here one relay feeding two that feed it back) stop at the use
// bound with one warning, and the level goes on.
TEST_F( TriggersTest, RelaysThatTargetEachOtherStopAtTheUseBound ) {
	// Relay a uses both relays named b, and each of them uses a again, so every round doubles the
	// uses. If only the deepest use were dropped at a depth of 64, some 2 to the power of 32 calls
	// would still run.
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
	// A second warning would mean that other branches had gone on to the bound after the first one
	// reached it.
	EXPECT_EQ( fake.printed.find( warning, at + 1 ), std::string::npos ) << "the whole chain stops at once";
	ASSERT_TRUE( Find( "trigger_relay" ) );

	const vec3_t here = { -300, 0, 24 };
	edict_t *player = Player( here );
	// The bound applies to one chain only, so a use that starts afterwards must not find it still
	// in force.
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
	// The pads work out their launch in the first frame, so the target had to be moved to its new
	// height before this.
	Frame();
	EXPECT_NEAR( flat->s.origin2[1], 10000, 1e-2 ) << "speed 0 is 1000, times ten";
	EXPECT_NEAR( flat->s.origin2[0], 0, 1e-2 );
	EXPECT_EQ( flat->s.type, ET_PUSH_TRIGGER );
	EXPECT_TRUE( flat->r.svflags & SVF_TRANSMITORIGIN2 );
	// With half the gravity, 425, the rise of 256 takes sqrt( 256 / 425 ), about 0.776 s. Times
	// 850 that gives a launch speed of about 660, which is used up exactly at the target.
	EXPECT_NEAR( aimed->s.origin2[2], sqrt( 256.0 / 425.0 ) * 850, 1e-2 );
	// The target is straight above the middle of the volume, so no sideways speed is needed.
	EXPECT_NEAR( aimed->s.origin2[0], 0, 1e-2 );

	// a grenade leaves with a quarter more, a rocket not at all
	edict_t *grenade = G_Spawn(), *rocket = G_Spawn();
	grenade->moveType = MOVETYPE_BOUNCEGRENADE;
	rocket->moveType = MOVETYPE_LINEARPROJECTILE;
	flat->touch( flat, grenade, nullptr, 0 );
	// Without this the rocket could be refused for the pad's wait, and its unchanged velocity
	// would say nothing about its move type.
	flat->timeStamp = 0;
	flat->touch( flat, rocket, nullptr, 0 );
	// A quarter more than the pad's 10000.
	EXPECT_NEAR( grenade->velocity[1], 12500, 1e-1 );
	EXPECT_TRUE( VectorCompare( rocket->velocity, vec3_origin ) );

	// a pad waits 0.1 s between launches
	edict_t *again = G_Spawn();
	again->moveType = MOVETYPE_BOUNCEGRENADE;
	// Makes sure the pad's wait is running. All touches up to here happen at the same level time,
	// so the wait counts from this moment.
	flat->touch( flat, grenade, nullptr, 0 );
	Frame();
	flat->touch( flat, again, nullptr, 0 );
	EXPECT_TRUE( VectorCompare( again->velocity, vec3_origin ) ) << "50 ms later";
	// Three frames have now passed since the launch, 150 ms, which is beyond the wait of 100.
	Frames( 2 );
	flat->touch( flat, again, nullptr, 0 );
	EXPECT_NEAR( again->velocity[1], 12500, 1e-1 ) << "150 ms later";
}

TEST_F( TriggersTest, JumpPadsLaunchAndSoundForWalkingPlayersAlone ) {
	StartWith( "{ \"classname\" \"trigger_push\" \"model\" \"*3\" \"angle\" \"90\" }" );
	Frame();
	edict_t *pad = Find( "trigger_push" );
	ASSERT_NE( pad->moveinfo.sound_start, 0 );
	const vec3_t in = { 448, -128, 24 };
	edict_t *player = Player( in );
	pmove_state_t &pmove = player->r.client->ps.pmove;
	const struct {
		int pmType;
		bool launched;
	} cases[] = { { PM_NORMAL, true }, { PM_SPECTATOR, false }, { PM_GIB, false }, { PM_FREEZE, false } };
	// All cases use one player, so his velocity and the pad's wait are reset each time; only the
	// movement type differs.
	for( const auto &c : cases ) {
		pmove.pm_type = c.pmType;
		VectorClear( pmove.velocity );
		pad->timeStamp = 0;
		const size_t sounds = Sounds( pad->moveinfo.sound_start ).size();
		pad->touch( pad, player, nullptr, 0 );
		// A player is launched through his movement state, not through the entity's velocity as
		// the grenades are. Who is not launched must not make the pad sound either.
		EXPECT_EQ( pmove.velocity[1], c.launched ? pad->s.origin2[1] : 0 ) << c.pmType;
		EXPECT_EQ( Sounds( pad->moveinfo.sound_start ).size(), sounds + ( c.launched ? 1 : 0 ) ) << c.pmType;
	}
	// the sound comes from the middle of the volume
	vec3_t centre;
	Centre( pad, centre );
	EXPECT_TRUE( VectorCompare( Sounds( pad->moveinfo.sound_start )[0]->s.origin, centre ) );
}

TEST_F( TriggersTest, AKillVolumeThatStartsOffHurtsOnlyOnceSwitchedOn ) {
	// Spawnflags 3 makes the volume start off and lets a use switch it on. The damage of 500 alone
	// sets flag 32, which the map text does not give.
	StartWith( "{ \"classname\" \"trigger_hurt\" \"model\" \"*8\" \"dmg\" \"500\" \"spawnflags\" \"3\" \"targetname\" \"pit\" }" );
	edict_t *hurt = Find( "trigger_hurt" );
	EXPECT_TRUE( hurt->spawnflags & 32 ) << "more than 300 damage counts as a kill volume";
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	hurt->touch( hurt, player, nullptr, 0 );
	EXPECT_EQ( Find( "hurt_delayer" ), nullptr ) << "off: the touch does nothing";
	EXPECT_EQ( player->takeDamage, DAMAGE_AIM );

	hurt->use( hurt, nullptr, nullptr );
	// Godmode is set to show that the kill of a kill volume ignores it.
	player->flags |= FL_GODMODE;
	Touch( player );
	edict_t *delayer = Find( "hurt_delayer" );
	ASSERT_TRUE( delayer );
	EXPECT_EQ( delayer->nextThink, level.time + kFrameMsec + 1 ) << "one snapshot time and a millisecond later";
	// With frames of 50 ms the kill comes after 51 ms and control is taken away for 76, so the
	// player cannot move again before he dies.
	EXPECT_EQ( player->r.client->ps.pmove.stats[PM_STAT_NOUSERCONTROL], kFrameMsec + 1 + 25 );
	EXPECT_EQ( player->takeDamage, DAMAGE_NO );
	EXPECT_EQ( player->painDebounceTime, level.time + kFrameMsec + 1 + 25 ) << "no pain sound over the fall sound";
	// Two frames are 100 ms, past the 51 at which the delayer thinks. It deals the kill and is
	// freed.
	Frames( 2 );
	EXPECT_FALSE( delayer->r.inuse );
	EXPECT_EQ( player->takeDamage, DAMAGE_YES ) << "the delayed kill went through";
	// The damage is worked out from the health, 100 + 41, so it leaves -41 whatever the health
	// was.
	EXPECT_EQ( player->health, 100 - 141 ) << "41 more than the health, through any protection";
	EXPECT_EQ( player->deadflag, 2 );
}

TEST_F( TriggersTest, AKillVolumeKillsABodyAtOnceAndSparesAPlayerWhoRespawned ) {
	StartWith( "{ \"classname\" \"trigger_hurt\" \"model\" \"*8\" \"spawnflags\" \"32\" }" );
	edict_t *hurt = Find( "trigger_hurt" );
	const vec3_t in = { 232, -168, 24 }, mins = { -8, -8, -8 }, maxs = { 8, 8, 8 };
	// A plain box has no client and so nobody to show the fall to; it takes its 30 + 41 damage
	// inside the touch itself.
	edict_t *body = SpawnBox( in, mins, maxs );
	body->takeDamage = DAMAGE_YES;
	body->health = 30;
	hurt->touch( hurt, body, nullptr, 0 );
	EXPECT_EQ( body->health, 30 - 71 ) << "no delay without a client";
	EXPECT_EQ( body->painDebounceTime, level.time + 25 );

	edict_t *player = Player( in );
	// The body's touch started the volume's wait, which would otherwise keep the player from being
	// touched at all.
	hurt->timeStamp = 0;
	hurt->touch( hurt, player, nullptr, 0 );
	// The delayer already exists at this point. The respawn time tells it that the player has
	// begun a new life since the touch, so it goes away without hurting him.
	player->r.client->spawnState.respawnTimeStamp = level.time;   // respawned before the kill
	player->takeDamage = DAMAGE_AIM;
	Frames( 2 );
	EXPECT_EQ( Find( "hurt_delayer" ), nullptr );
	EXPECT_EQ( player->health, 100 );
}

TEST_F( TriggersTest, HurtVolumesDealTheirDamageOncePerWait ) {
	// touched every 50 ms frame for half a second
	const struct {
		const char *what, *keys;
		int health;
	} cases[] = {
		{ "no damage given: 5 every 0.1 s", "", 100 - 4 * 5 },
		{ "10 once a second", "\"dmg\" \"10\" \"wait\" \"1\"", 100 - 10 },
		{ "spawnflags 16: every 0.1 s whatever the wait", "\"dmg\" \"10\" \"wait\" \"1\" \"spawnflags\" \"16\"", 100 - 4 * 10 },
	};
	for( const auto &c : cases ) {
		StartWith( std::string( "{ \"classname\" \"trigger_hurt\" \"model\" \"*8\" " ) + c.keys + " }" );
		edict_t *hurt = Find( "trigger_hurt" );
		const vec3_t in = { 232, -168, 24 };
		edict_t *player = Player( in );
		// The touches fall at 0, 50, up to 450 ms. A wait of 0.1 s still refuses at exactly 100
		// ms, so hits land at 0, 150, 300 and 450: four times the damage. A wait of one second
		// allows only the first.
		for( int i = 0; i < 10; i++ ) {
			hurt->touch( hurt, player, nullptr, 0 );
			Frame();
		}
		EXPECT_EQ( player->health, c.health ) << c.what;
	}
}

TEST_F( TriggersTest, AHurtVolumeSoundsOnlyInOddSeconds ) {
	StartWith( "{ \"classname\" \"trigger_hurt\" \"model\" \"*8\" \"noise\" \"sounds/ouch\" \"dmg\" \"1\" }"
		"{ \"classname\" \"trigger_hurt\" \"model\" \"*3\" \"noise\" \"sounds/ouch\" \"dmg\" \"1\" \"spawnflags\" \"4\" }" );
	edict_t *loud = Find( "trigger_hurt" ), *silent = Find( "trigger_hurt", loud );
	ASSERT_NE( loud->noiseIndex, 0 );
	// Spawnflags 4 drops the noise although the key is given, so the index stays 0.
	EXPECT_EQ( silent->noiseIndex, 0 );
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	// the level starts at 10 s
	const struct {
		int frames;   // to run before the touch
		bool sound;
	} cases[] = { { 0, false }, { 19, false }, { 1, true }, { 19, true }, { 1, false } };
	// The frame counts add up: the touches come at 10.0, 10.95, 11.0, 11.95 and 12.0 seconds. Only
	// 11.0 and 11.95 lie in an odd second, so both edges of it are covered.
	for( const auto &c : cases ) {
		Frames( c.frames );
		// Both waits are cleared, because some touches are only 50 ms apart and a refused touch
		// would make no sound in any second.
		loud->timeStamp = silent->timeStamp = 0;
		player->health = 100;
		const size_t before = Sounds( loud->noiseIndex ).size();
		loud->touch( loud, player, nullptr, 0 );
		// Both volumes name the same noise, so a sound made by the silent one would show up in the
		// count as well.
		silent->touch( silent, player, nullptr, 0 );
		EXPECT_EQ( Sounds( loud->noiseIndex ).size(), before + ( c.sound ? 1 : 0 ) ) << level.time;
	}
}

TEST_F( TriggersTest, AGravityVolumeSetsTheGravityOfWhatTouchesIt ) {
	StartWith( "{ \"classname\" \"trigger_gravity\" \"model\" \"*8\" \"gravity\" \"0.25\" }"
		"{ \"classname\" \"trigger_gravity\" \"model\" \"*3\" }" );
	EXPECT_NE( fake.printed.find( "trigger_gravity without gravity set at" ), std::string::npos );
	edict_t *volume = Find( "trigger_gravity" );
	ASSERT_TRUE( volume );
	// The volume without a gravity key warned when it spawned and was removed, which leaves a
	// single one.
	EXPECT_EQ( Find( "trigger_gravity", volume ), nullptr );
	const vec3_t in = { 232, -168, 24 };
	edict_t *player = Player( in );
	Touch( player );
	EXPECT_FLOAT_EQ( player->gravity, 0.25f );
}

TEST_F( TriggersTest, TeleportersKeepTheSpeedAlongTheExitAndRefuseWhomTheyMust ) {
	StartWith( "{ \"classname\" \"trigger_teleport\" \"model\" \"*4\" \"target\" \"out\" \"noise\" \"sounds/tele\" "
		"\"origin\" \"8 0 0\" }"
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
		int spawnflags;
	} refused[] = {
		{ "a gibbed player", PM_GIB, MATCH_STATE_WARMUP, 0 },
		{ "during the countdown", PM_NORMAL, MATCH_STATE_COUNTDOWN, 0 },
		{ "a player at a spectators' teleporter", PM_NORMAL, MATCH_STATE_PLAYTIME, 1 },
	};
	// Each case sets all three conditions, and the player must still be at x 448 after the touch.
	for( const Refused &r : refused ) {
		client->ps.pmove.pm_type = r.pmType;
		gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = r.matchState;
		teleporter->spawnflags = r.spawnflags;
		teleporter->touch( teleporter, player, nullptr, 0 );
		EXPECT_FLOAT_EQ( player->s.origin[0], 448 ) << r.what;
	}
	EXPECT_TRUE( Sounds( teleporter->noiseIndex ).empty() );

	// a spectator passes the spectators' teleporter, heard at its middle
	client->ps.pmove.pm_type = PM_SPECTATOR;
	// The last refused case left spawnflags 1 and the match in play, so the movement type is all
	// that has changed between refusal and passage.
	teleporter->touch( teleporter, player, nullptr, 0 );
	EXPECT_TRUE( VectorCompare( player->s.origin, dest->s.origin ) );
	ASSERT_EQ( Sounds( teleporter->noiseIndex ).size(), 1u );
	vec3_t centre;
	// The teleporter has an origin of 8 0 0, so a middle taken from its bounds alone would be 8
	// units off.
	Centre( teleporter, centre );
	EXPECT_TRUE( VectorCompare( Sounds( teleporter->noiseIndex )[0]->s.origin, centre ) );

	// whoever stands at the exit dies
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	// A box of a player's size is placed exactly on the exit, so the arriving player overlaps it.
	edict_t *standing = SpawnBox( dest->s.origin, mins, maxs );
	standing->takeDamage = DAMAGE_YES;
	standing->health = 50;
	teleporter->spawnflags = 0;
	client->ps.pmove.pm_type = PM_NORMAL;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	// The horizontal speed is 400. With the vertical 300 included it would be 500, so the 400
	// expected along the exit's yaw of 90 shows that only the horizontal part is carried over.
	VectorSet( client->ps.pmove.velocity, 400, 0, 300 );
	teleporter->touch( teleporter, player, nullptr, 0 );
	EXPECT_TRUE( VectorCompare( player->s.origin, dest->s.origin ) );
	// The movement code keeps its own origin; had it stayed behind, the next move would start from
	// the old place.
	EXPECT_TRUE( VectorCompare( client->ps.pmove.origin, dest->s.origin ) );
	EXPECT_NEAR( client->ps.pmove.velocity[1], 400, 400 * 0.002 ) << "the horizontal speed along the exit";
	EXPECT_NEAR( client->ps.pmove.velocity[0], 0, 1 );
	EXPECT_NEAR( client->ps.pmove.velocity[2], 0, 1e-3 ) << "the vertical speed is lost";
	EXPECT_FLOAT_EQ( client->ps.viewangles[YAW], 90 );
	EXPECT_TRUE( client->ps.pmove.pm_flags & PMF_TIME_TELEPORT );
	EXPECT_EQ( player->s.teleported, 1 );
	EXPECT_EQ( standing->deadflag, 2 ) << "telefragged";
	EXPECT_LE( standing->health, 0 );
}

TEST_F( TriggersTest, TeleporterDestinationsSnapOntoTheGridInFreeSpace ) {
	StartWith( "{ \"classname\" \"info_teleport_destination\" \"origin\" \"-400.03 100 10\" }" );
	edict_t *dest = Find( "info_teleport_destination" );
	// Times 16 the height is a whole number, so it lies on a grid of 1/16 unit.
	EXPECT_FLOAT_EQ( dest->s.origin[2] * 16, roundf( dest->s.origin[2] * 16 ) );
	// The height of 10 becomes 26 when raised by 16. A player's box reaches 24 below its origin,
	// so anything lower than 24 would put it into the floor.
	EXPECT_GE( dest->s.origin[2], 24 ) << "raised by 16 and out of the floor";
}

}  // namespace
