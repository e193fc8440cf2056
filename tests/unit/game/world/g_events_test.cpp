// Entity events, the player-state event queue and sound event entities.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

// Checks the ways the game tells clients that something happened: the two event slots on an
// entity, the queue behind a player state, and short-lived entities that carry a sound or effect.
// Most checks add events and then read the slots or the newest entity. Where nothing should be
// sent, the test compares the entity count before and after. That works because these tests free
// no records, so a new entity has to grow the array.
class EventsTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
	// The newest sound event entity.
	edict_t *LastSound() const {
		// Numbers grow with each spawn here, so the first match from the top is the newest. Index
		// 0, the world, is left out.
		for( int i = game.numentities - 1; i > 0; i-- ) {
			if( game.edicts[i].r.inuse && game.edicts[i].s.type == ET_SOUNDEVENT )
				return &game.edicts[i];
		}
		return nullptr;
	}
};

// Slots are filled in turn, 0 then 1. With 1, 2 and 3 all high, 3 lands on slot 0 again and leaves
// { 3, 2 }; a low 9 after that finds both slots high and is lost.
TEST_F( EventsTest, HighPriorityEventsAlternateAndLowOnesNeverDisplaceThem ) {
	struct Step {
		int event;
		bool high;
	};
	struct Case {
		const char *what;
		std::vector<Step> steps;
		int slot0, slot1;
	};
	const Case cases[] = {
		{ "three high: the third replaces the first", { { 1, true }, { 2, true }, { 3, true } }, 3, 2 },
		{ "low beside high in slot 0", { { 1, true }, { 9, false } }, 1, 9 },
		{ "low when both are high is dropped", { { 1, true }, { 2, true }, { 9, false } }, 1, 2 },
		{ "low beside high in slot 1", { { 1, true }, { 2, true }, { 3, true }, { 9, false } }, 3, 2 },
	};
	for( const Case &c : cases ) {
		edict_t *e = G_Spawn();
		for( const Step &s : c.steps )
			G_AddEvent( e, s.event, 300, s.high );
		EXPECT_EQ( e->s.events[0], c.slot0 ) << c.what;
		EXPECT_EQ( e->s.events[1], c.slot1 ) << c.what;
		// Parameters keep their low eight bits: 300 becomes 44.
		EXPECT_EQ( e->s.eventParms[0], 300 & 255 ) << c.what;
	}
	// only high-priority slots are kept: slot 1 high, slot 0 free for a low one
	edict_t *e = G_Spawn();
	// A count of 1 makes slot 1 next in turn. It holds a high event, so the low 9 has to move over
	// to slot 0.
	e->numEvents = 1;
	e->eventPriority[1] = true;
	e->s.events[1] = 5;
	G_AddEvent( e, 9, 0, false );
	EXPECT_EQ( e->s.events[0], 9 );
	EXPECT_EQ( e->s.events[1], 5 );
	G_AddEvent( game.edicts, 1, 0, true );   // never on the world
	EXPECT_EQ( game.edicts[0].s.events[0], 0 );
}

TEST_F( EventsTest, PlayerStateEventsTravelTwoPerSnapshot ) {
	game_client_t *client = &game.clients[0];
	// An event of 256 and a parameter of 256 are both out of range, so neither of these first two
	// calls queues anything. Event 200 is accepted but keeps only its low seven bits, 200 - 128 =
	// 72.
	G_AddPlayerStateEvent( client, 256, 0 );
	G_AddPlayerStateEvent( client, 1, 256 );
	G_AddPlayerStateEvent( client, 200, 7 );
	for( int ev = 2; ev <= 5; ev++ )
		G_AddPlayerStateEvent( client, ev, ev * 10 );

	// Five events are queued: 72, 2, 3, 4 and 5. Each release takes up to two, so the third has
	// one left and the fourth writes zeros over the old pair.
	const int expected[][2] = { { 72, 2 }, { 3, 4 }, { 5, 0 }, { 0, 0 } };
	for( const auto &pair : expected ) {
		G_ReleaseClientPSEvent( client );
		EXPECT_EQ( client->ps.event[0], pair[0] );
		EXPECT_EQ( client->ps.event[1], pair[1] );
	}
	// Slot 0 last held event 5 with parameter 50, so 0 shows that the parameter is cleared along
	// with the event.
	EXPECT_EQ( client->ps.eventparm[0], 0 );

	G_AddPlayerStateEvent( client, 4, 40 );
	G_ClearPlayerStateEvents( client );
	G_ReleaseClientPSEvent( client );
	EXPECT_EQ( client->ps.event[0], 0 );
}

TEST_F( EventsTest, SoundsArePlacedByTheirOwnerAndBroadcastWithoutOne ) {
	G_Sound( game.edicts, CHAN_AUTO, 5, ATTN_NORM );
	const edict_t *s = LastSound();
	ASSERT_NE( s, nullptr );
	EXPECT_TRUE( s->r.svflags & SVF_BROADCAST );
	EXPECT_TRUE( s->r.svflags & SVF_SOUNDCULL );
	EXPECT_FALSE( s->r.svflags & SVF_NOCLIENT );
	EXPECT_EQ( s->s.colorRGBA, 0 );
	EXPECT_EQ( s->s.sound, 5 );

	edict_t *door = G_Spawn();
	// A brush model's origin need not lie inside it, so its sound is placed at the middle of the
	// box: 100 + 64 / 2 = 132 in x and 96 / 2 = 48 in z.
	door->s.solid = SOLID_BMODEL;
	VectorSet( door->s.origin, 100, 0, 0 );
	VectorSet( door->r.mins, 0, -4, 0 );
	VectorSet( door->r.maxs, 64, 4, 96 );
	G_Sound( door, CHAN_VOICE, 6, ATTN_NORM );
	s = LastSound();
	EXPECT_EQ( s->s.origin[0], 132 );
	EXPECT_EQ( s->s.origin[2], 48 );
	EXPECT_EQ( s->s.ownerNum, door->s.number );
	EXPECT_EQ( s->s.colorRGBA, 14 );   // 0.875 * 16
	EXPECT_FALSE( s->r.svflags & SVF_BROADCAST );

	const vec3_t at = { 1, 2, 3 };
	G_PositionedSound( at, CHAN_AUTO, 7, ATTN_NORM );
	EXPECT_EQ( LastSound()->s.modelindex2, 128 );
	// A negative attenuation is stored as 0, yet the sound keeps its position and is not
	// broadcast.
	G_PositionedSound( at, CHAN_AUTO, 8, -1.0f );
	s = LastSound();
	EXPECT_EQ( s->s.colorRGBA, 0 );
	EXPECT_EQ( s->s.origin[2], 3 );
	EXPECT_FALSE( s->r.svflags & SVF_BROADCAST );

	G_LocalSound( door, CHAN_AUTO, 9 );
	EXPECT_TRUE( ( LastSound()->r.svflags & ( SVF_ONLYOWNER | SVF_BROADCAST ) ) == ( SVF_ONLYOWNER | SVF_BROADCAST ) );
	// Sound index 0 and an owner that is itself a sound event must both spawn nothing.
	const int count = game.numentities;
	G_Sound( door, CHAN_AUTO, 0, ATTN_NORM );
	G_Sound( LastSound(), CHAN_AUTO, 3, ATTN_NORM );   // an event entity carries none
	EXPECT_EQ( game.numentities, count );
}

TEST_F( EventsTest, TeleportEffectsOnlyForSolidPlayersInTheGame ) {
	edict_t *player = &game.edicts[1];
	// Client 0 owns entity 1, so its connection state is looked up at index 0.
	G_InitEdict( player );
	player->r.client = &game.clients[0];
	player->r.solid = SOLID_YES;
	fake.clientStates[0] = CS_CONNECTED;
	const int count = game.numentities;
	G_TeleportEffect( player, true );
	EXPECT_EQ( game.numentities, count );

	fake.clientStates[0] = CS_SPAWNED;
	player->r.solid = SOLID_NOT;
	G_RespawnEffect( player );
	EXPECT_EQ( game.numentities, count );

	player->r.solid = SOLID_YES;
	G_TeleportEffect( player, false );
	// The effect is a separate event entity, so it is found at the end of the array and points
	// back to the player through ownerNum.
	const edict_t *evt = &game.edicts[game.numentities - 1];
	EXPECT_EQ( evt->s.type, ET_EVENT );
	EXPECT_EQ( evt->s.events[0], EV_PLAYER_TELEPORT_OUT );
	EXPECT_EQ( evt->s.ownerNum, 1 );
}

}  // namespace
