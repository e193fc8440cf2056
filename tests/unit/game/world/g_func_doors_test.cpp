// Plats, doors and buttons on the mover room: their timelines, triggers, area portals, teams,
// crushing and reversing, toggles and team filters.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// Drives doors, plats and buttons through their whole cycle on a map of brush models. A test
// spawns its entities from an entity string, starts them by a touch or by calling door_use, and
// then steps frames while watching moveinfo.state. A frame is 50 ms, so waits are checked as frame
// counts: 20 frames make a second. Some checks call the blocked or touch callback directly, which
// avoids arranging a real collision. One test goes through the game's own RunFrame so that the
// entity physics does the moving.
class DoorsTest : public MapEntitiesTest {
protected:
	void SetUp() override {
		MapEntitiesTest::SetUp();
		fake.SetCvar( "cm_mapHeader", "IBSP" );
		fake.SetCvar( "cm_mapVersion", "46" );
	}

	// Runs frames until the mover reaches the state; the frames it took, or -1 after `limit`.
	int FramesUntil( const edict_t *mover, int state, int limit = 200 ) {
		// The frame runs before the state is read, so the result is at least 1 and counts the
		// frame in which the state was reached.
		for( int n = 1; n <= limit; n++ ) {
			Frame();
			if( mover->moveinfo.state == state )
				return n;
		}
		return -1;
	}

	bool PortalOpen() const {
		// The last recorded change decides; before any change is recorded the portal counts as
		// closed.
		return !fake.portalStates.empty() && fake.portalStates.back().open;
	}

	static bool HasEvent( const edict_t *ent, int event ) {
		// Events alternate between two slots, so the wanted one may be in either.
		return ent->s.events[0] == event || ent->s.events[1] == event;
	}
};

TEST_F( DoorsTest, ADoorOpensFromItsTriggerStaysWhileTouchedAndClosesItsPortal ) {
	StartWith( "{ \"classname\" \"func_door\" \"model\" \"*2\" \"angle\" \"-1\" }" );
	edict_t *door = Find( "func_door" );
	ASSERT_TRUE( door );
	EXPECT_EQ( door->moveinfo.state, STATE_BOTTOM );
	// The default lip of 8 units stays behind, so the travel is the door's height less 8.
	EXPECT_FLOAT_EQ( door->moveinfo.distance, door->r.size[2] - 8 );
	// The trigger is not there right after spawning; the door makes it in its first frame.
	Frame();
	edict_t *trigger = Find( "door_trigger" );
	ASSERT_TRUE( trigger ) << "a door without a targetname spawns its trigger";
	// The trigger reaches 80 units beyond the door sideways but starts at the same floor height.
	EXPECT_FLOAT_EQ( trigger->r.mins[0], door->r.absmin[0] - 80 );
	EXPECT_FLOAT_EQ( trigger->r.maxs[1], door->r.absmax[1] + 80 );
	EXPECT_FLOAT_EQ( trigger->r.mins[2], door->r.absmin[2] );

	const vec3_t near = { -64, 0, 24 };
	edict_t *player = Player( near );
	Touch( player );
	EXPECT_EQ( door->moveinfo.state, STATE_UP );
	EXPECT_TRUE( HasEvent( door, EV_DOOR_START_MOVING ) );
	EXPECT_TRUE( PortalOpen() );

	// 600 units a second: 30 a frame, the last step shortened onto the end
	EXPECT_EQ( FramesUntil( door, STATE_TOP ), 6 );
	EXPECT_FLOAT_EQ( door->s.origin[2], door->moveinfo.distance );
	EXPECT_TRUE( HasEvent( door, EV_DOOR_HIT_TOP ) );

	// a touch a second later pushes the close two seconds away from then
	Frames( 20 );
	// The wait is two seconds, or 40 frames, and this touch restarts it. After 39 more frames the
	// door is still at the top, though by then 59 have passed since it arrived; the 40th starts
	// the close.
	Touch( player );
	Frames( 39 );
	EXPECT_EQ( door->moveinfo.state, STATE_TOP );
	Frame();
	EXPECT_EQ( door->moveinfo.state, STATE_DOWN );
	EXPECT_GT( FramesUntil( door, STATE_BOTTOM ), 0 );
	EXPECT_FLOAT_EQ( door->s.origin[2], 0 );
	// The portal opens as soon as the door starts up but closes only once it is fully down, so
	// nothing seen through a moving door disappears.
	EXPECT_FALSE( PortalOpen() );
}

// The game's own frames: the entity physics carries the door and the team's pushes.
TEST_F( DoorsTest, TheGamesFramesCarryADoorOpenAndShut ) {
	StartWith( "{ \"classname\" \"func_door\" \"model\" \"*2\" \"angle\" \"-1\" \"targetname\" \"d\" }" );
	edict_t *door = Find( "func_door" );
	unsigned int serverTime = 0;
	auto run = [&]( int frames ) {
		for( int i = 0; i < frames; i++ )
			ge->RunFrame( kFrameMsec, serverTime += kFrameMsec );
	};
	// Two frames let the door finish its start-up thinks before it is used.
	run( 2 );
	door_use( door, nullptr, nullptr );
	// The climb takes 6 frames, so 8 leave a little slack. The later 40 + 8 covers the two-second
	// wait and the way down, again with slack.
	run( 8 );
	EXPECT_EQ( door->moveinfo.state, STATE_TOP );
	EXPECT_FLOAT_EQ( door->s.origin[2], door->moveinfo.distance );
	run( 40 + 8 );
	EXPECT_EQ( door->moveinfo.state, STATE_BOTTOM );
	EXPECT_FLOAT_EQ( door->s.origin[2], 0 );
}

TEST_F( DoorsTest, ADoorTeamArrivesTogetherAndSharesOneTrigger ) {
	StartWith( "{ \"classname\" \"func_door\" \"model\" \"*2\" \"angle\" \"-1\" \"team\" \"pair\" \"speed\" \"100\" }"
		"{ \"classname\" \"func_door\" \"model\" \"*5\" \"angle\" \"-1\" \"team\" \"pair\" \"speed\" \"100\" }" );
	edict_t *tall = Find( "func_door" ), *low = Find( "func_door", tall );
	ASSERT_TRUE( tall && low );
	ASSERT_EQ( low->teammaster, tall );
	Frame();
	EXPECT_FLOAT_EQ( low->moveinfo.speed, 100 ) << "the shorter travel at the master's speed";
	// Speed is scaled by travel so that both parts need the same time: a part going 1.5 times as
	// far as the shorter one moves at 150 instead of 100.
	EXPECT_FLOAT_EQ( tall->moveinfo.speed, 100 * tall->moveinfo.distance / low->moveinfo.distance );
	edict_t *trigger = Find( "door_trigger" );
	ASSERT_TRUE( trigger );
	EXPECT_EQ( Find( "door_trigger", trigger ), nullptr );
	EXPECT_FLOAT_EQ( trigger->r.maxs[0], low->r.absmax[0] + 80 ) << "the union of the team's boxes";
	EXPECT_FLOAT_EQ( trigger->r.mins[0], tall->r.absmin[0] - 80 );

	// Only the master is used; it must start the other part as well.
	door_use( tall, nullptr, nullptr );
	const int frames = FramesUntil( tall, STATE_TOP );
	EXPECT_GT( frames, 0 );
	EXPECT_EQ( low->moveinfo.state, STATE_TOP ) << "both parts arrive in the same frame";
}

TEST_F( DoorsTest, BlockedDoorsCrushWhatMayGoAndReverseForPlayers ) {
	// eight markers take the numbers right after the clients, where the dead-body ring lives
	std::string markers;
	for( int i = 0; i < 8; i++ )
		markers += "{ \"classname\" \"info_notnull\" }";
	StartWith( markers + "{ \"classname\" \"func_door\" \"model\" \"*2\" \"angle\" \"-1\" \"targetname\" \"d\" }"
		"{ \"classname\" \"func_door\" \"model\" \"*5\" \"angle\" \"-1\" \"targetname\" \"c\" \"spawnflags\" \"4\" }" );
	edict_t *door = Find( "func_door" ), *crusher = Find( "func_door", door );
	ASSERT_TRUE( door && crusher );

	struct Obstacle {
		const char *what;
		edict_t *ent;
		bool explodes;
	};
	edict_t *thing = G_Spawn();
	// A medium health item with the item type set passes as one placed by the map, which a door
	// must not destroy.
	edict_t *item = G_Spawn();
	item->item = GS_FindItemByTag( HEALTH_MEDIUM );
	item->s.type = ET_ITEM;
	// This is number 9, held by the first marker. The record is an ordinary info_notnull, so its
	// number is what puts it in the body queue.
	edict_t *body = &game.edicts[gs.maxclients + 1];
	const Obstacle obstacles[] = {
		{ "an ordinary entity becomes an explosion", thing, true },
		{ "a map item survives", item, false },
		{ "a body-queue slot survives", body, false },
	};
	for( const Obstacle &o : obstacles ) {
		// The type is noted before the call because blowing up turns the entity into an event in
		// place.
		const int type = o.ent->s.type;
		door->moveinfo.blocked( door, o.ent );
		EXPECT_EQ( o.ent->s.type == ET_EVENT, o.explodes ) << o.what;
		if( !o.explodes ) {
			EXPECT_EQ( o.ent->s.type, type ) << o.what;
		}
	}
	edict_t *gone = G_Spawn();
	// The pointer still reaches the freed record, so the callback has to notice that it is no
	// longer in use.
	G_FreeEdict( gone );
	door->moveinfo.blocked( door, gone );
	EXPECT_NE( gone->s.type, ET_EVENT ) << "a freed obstacle is left alone";

	// a player under a closing door sends it back up, unless it is a crusher
	const vec3_t under = { -64, 0, 24 };
	edict_t *player = Player( under );
	for( edict_t *d : { door, crusher } ) {
		door_use( d, player, player );
		FramesUntil( d, STATE_TOP );
		// Without this the door would stay at the top for its two-second wait; a think due one
		// millisecond on runs in the next frame.
		d->nextThink = level.time + 1;   // close now
		Frame();
		ASSERT_EQ( d->moveinfo.state, STATE_DOWN );
		// The plain door turns back up. The crusher, with spawnflag 4, keeps coming down on the
		// same player.
		d->moveinfo.blocked( d, player );
		EXPECT_EQ( d->moveinfo.state, d == door ? STATE_UP : STATE_DOWN );
	}
}

TEST_F( DoorsTest, AToggleDoorReversesOnEachUse ) {
	StartWith( "{ \"classname\" \"func_door\" \"model\" \"*2\" \"angle\" \"-1\" \"targetname\" \"t\" \"spawnflags\" \"32\" }" );
	edict_t *door = Find( "func_door" );
	door_use( door, nullptr, nullptr );
	// Two frames are well short of the 6-frame climb, so the next use meets the door halfway and
	// has to turn it round at once instead of waiting for the top.
	Frames( 2 );
	EXPECT_EQ( door->moveinfo.state, STATE_UP );
	door_use( door, nullptr, nullptr );
	EXPECT_EQ( door->moveinfo.state, STATE_DOWN );
	Frame();
	door_use( door, nullptr, nullptr );
	EXPECT_EQ( door->moveinfo.state, STATE_UP );
	EXPECT_GT( FramesUntil( door, STATE_TOP ), 0 );
	// That is five seconds, more than twice the wait after which an ordinary door closes.
	Frames( 100 );
	EXPECT_EQ( door->moveinfo.state, STATE_TOP ) << "a toggle door does not close by itself";
}

TEST_F( DoorsTest, ATeamDoorOpensOnlyForItsTeam ) {
	StartWith( "{ \"classname\" \"func_door\" \"model\" \"*2\" \"angle\" \"-1\" \"gameteam\" \"2\" }" );
	edict_t *door = Find( "func_door" );
	Frame();
	const vec3_t near = { -64, 0, 24 };
	edict_t *player = Player( near, TEAM_BETA );
	Touch( player );
	EXPECT_EQ( door->moveinfo.state, STATE_BOTTOM );
	// The second touch comes 1.05 seconds after the refused one, which must have left the door at
	// the bottom.
	Frames( 21 );
	player->s.team = TEAM_ALPHA;
	Touch( player );
	EXPECT_EQ( door->moveinfo.state, STATE_UP );
}

// The first door has a targetname and the second has health, so each is opened by other means and
// gets no trigger. Only the third is plain, which is why a single trigger exists and its owner is
// the third match.
TEST_F( DoorsTest, RotatingDoorsTurnOntoTheirAnglesAndSpawnTriggersOnlyWhenPlain ) {
	StartWith( "{ \"classname\" \"func_door_rotating\" \"model\" \"*5\" \"targetname\" \"r\" \"distance\" \"90\" }"
		"{ \"classname\" \"func_door_rotating\" \"model\" \"*7\" \"health\" \"10\" }"
		"{ \"classname\" \"func_door_rotating\" \"model\" \"*6\" }" );
	Frame();
	edict_t *trigger = Find( "door_trigger" );
	ASSERT_TRUE( trigger );
	EXPECT_EQ( Find( "door_trigger", trigger ), nullptr );
	EXPECT_EQ( trigger->r.owner, Find( "func_door_rotating", Find( "func_door_rotating", Find( "func_door_rotating" ) ) ) );

	edict_t *door = Find( "func_door_rotating" );
	door_use( door, nullptr, nullptr );
	EXPECT_GT( FramesUntil( door, STATE_TOP ), 0 );
	EXPECT_FLOAT_EQ( door->s.angles[YAW], 90 );
	// A rotating door changes only its angles; the origin must not drift.
	EXPECT_TRUE( VectorCompare( door->s.origin, vec3_origin ) );
}

TEST_F( DoorsTest, APlatRisesForARiderAndComesDownAfterTheLastTouch ) {
	StartWith( "{ \"classname\" \"func_plat\" \"model\" \"*5\" }" );
	edict_t *plat = Find( "func_plat" );
	ASSERT_TRUE( plat );
	EXPECT_EQ( plat->moveinfo.state, STATE_BOTTOM );
	const float travel = plat->r.size[2] - 8;
	// The raised position is the one built in the map, with origin 0, so the lowered plat sits at
	// minus its travel.
	EXPECT_FLOAT_EQ( plat->s.origin[2], -travel ) << "without a targetname it starts lowered";

	edict_t *trigger = Find( "plat_trigger" );
	ASSERT_TRUE( trigger );
	// The trigger is drawn in by 25 units on each side, so brushing the plat's edge does not call
	// it.
	EXPECT_FLOAT_EQ( trigger->r.maxs[0] - trigger->r.mins[0], plat->r.size[0] - 50 );
	EXPECT_FLOAT_EQ( trigger->r.maxs[2], plat->r.maxs[2] + 8 );
	// The height of travel + 8 makes the trigger reach from 8 above the raised surface down to the
	// lowered one, so it catches a rider at either end.
	EXPECT_FLOAT_EQ( trigger->r.mins[2], trigger->r.maxs[2] - ( travel + 8 ) );

	const vec3_t on = { 288, 160, 32 };
	edict_t *player = Player( on );
	Touch( player );
	EXPECT_EQ( plat->moveinfo.state, STATE_UP );
	EXPECT_GT( FramesUntil( plat, STATE_TOP ), 0 );
	EXPECT_FLOAT_EQ( plat->s.origin[2], 0 );
	// Each touch at the top puts the descent off by another second, so a plat with a rider stays
	// up beyond its usual three seconds.
	for( int i = 0; i < 80; i++ ) {   // four seconds of riding
		Touch( player );
		Frame();
	}
	EXPECT_EQ( plat->moveinfo.state, STATE_TOP );
	Frames( 18 );   // the loop ran one frame after the last touch
	EXPECT_EQ( plat->moveinfo.state, STATE_TOP );
	// One frame from the loop, 18 above and this one make 20, exactly a second.
	Frame();
	EXPECT_EQ( plat->moveinfo.state, STATE_DOWN ) << "one second after the last touch";

	// untouched, it goes down three seconds after reaching the top
	EXPECT_GT( FramesUntil( plat, STATE_BOTTOM ), 0 );
	Touch( player );
	FramesUntil( plat, STATE_TOP );
	EXPECT_EQ( FramesUntil( plat, STATE_DOWN ), 60 );
}

TEST_F( DoorsTest, PlatTriggersOverNarrowPlatsAreOneUnitWide ) {
	// This plat is too narrow for the usual 50-unit inset, which would leave no width, so the
	// trigger becomes one unit wide starting at the middle. Spawnflag 1 keeps it 8 units high
	// instead of following the travel.
	StartWith( "{ \"classname\" \"func_plat\" \"model\" \"*7\" \"spawnflags\" \"1\" }" );
	edict_t *plat = Find( "func_plat" ), *trigger = Find( "plat_trigger" );
	ASSERT_TRUE( plat && trigger );
	for( int axis = 0; axis < 2; axis++ ) {
		EXPECT_FLOAT_EQ( trigger->r.maxs[axis] - trigger->r.mins[axis], 1 ) << axis;
		EXPECT_FLOAT_EQ( trigger->r.mins[axis], ( plat->r.mins[axis] + plat->r.maxs[axis] ) * 0.5f ) << axis;
	}
	EXPECT_FLOAT_EQ( trigger->r.maxs[2] - trigger->r.mins[2], 8 ) << "a low trigger";
}

TEST_F( DoorsTest, AButtonFiresOnArrivalReturnsAndFiresAgainWhenTouchedOnItsWayBack ) {
	StartWith( "{ \"classname\" \"func_button\" \"model\" \"*6\" \"angle\" \"90\" \"target\" \"say\" }"
		"{ \"classname\" \"target_print\" \"targetname\" \"say\" \"message\" \"pressed\" }" );
	edict_t *button = Find( "func_button" );
	ASSERT_TRUE( button );
	const vec3_t at = { -192, 224, 40 };
	edict_t *player = Player( at );
	// Counts the commands sent to the player, which here come from the target_print; the total
	// builds up, so a second press gives 2.
	auto presses = [&] { return CommandsTo( 1 ).size(); };

	button->touch( button, player, nullptr, 0 );
	EXPECT_EQ( button->moveinfo.state, STATE_UP );
	EXPECT_TRUE( HasEvent( button, EV_BUTTON_FIRE ) );
	button->touch( button, player, nullptr, 0 );   // going out: nothing more
	// The target fires when the button arrives, not when it is touched, so the count is read only
	// after these 4 frames.
	EXPECT_EQ( FramesUntil( button, STATE_TOP ), 4 );
	EXPECT_EQ( presses(), 1u );
	EXPECT_EQ( button->s.frame, 1 );
	EXPECT_FLOAT_EQ( button->s.origin[1], button->r.size[1] - 4 );
	button->touch( button, player, nullptr, 0 );   // pressed: nothing
	EXPECT_EQ( presses(), 1u );

	// The button stays pressed for three seconds, 60 frames, and shows its normal frame again as
	// soon as it starts back.
	EXPECT_EQ( FramesUntil( button, STATE_DOWN ), 60 );
	EXPECT_EQ( button->s.frame, 0 );
	button->touch( button, player, nullptr, 0 );
	EXPECT_EQ( button->moveinfo.state, STATE_UP ) << "touched on its way back it fires again at once";
	FramesUntil( button, STATE_TOP );
	EXPECT_EQ( presses(), 2u );
}

// The test goes by the use callback and not by the classname, so func_water counts as a door
// because it shares door_use, while a plat has its own. A null entity is simply not a door.
TEST_F( DoorsTest, DoorsAreTheEntitiesUsedByTheDoorUse ) {
	StartWith( "{ \"classname\" \"func_door\" \"model\" \"*2\" }{ \"classname\" \"func_water\" \"model\" \"*5\" }"
		"{ \"classname\" \"func_plat\" \"model\" \"*7\" }" );
	EXPECT_TRUE( G_EntIsADoor( Find( "func_door" ) ) );
	EXPECT_TRUE( G_EntIsADoor( Find( "func_water" ) ) );
	EXPECT_FALSE( G_EntIsADoor( Find( "func_plat" ) ) );
	EXPECT_FALSE( G_EntIsADoor( nullptr ) );
}

}  // namespace
