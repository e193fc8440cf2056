// The game's collision world over the test room: packed boxes, linking into areas, traces and
// contents over the world and entities, triggers and brush models.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

// The player's box, 32 units wide and 64 high, with its origin 24 above the feet. The expected
// numbers below derive from it: a box at x = -250 has its west face at -250 - 16 = -266.
const vec3_t kPlayerMins = { -16, -16, -24 }, kPlayerMaxs = { 16, 16, 40 };

// Runs every test in the room map. The entity string holds only the worldspawn, so the boxes that
// traces and queries meet are the ones a test spawns itself.
class ClipTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		LoadMap( mapwriter::RoomMap() );
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
};

TEST_F( ClipTest, BoxesArePackedForTheClientsPrediction ) {
	struct Case {
		const char *what;
		vec3_t mins, maxs;
		int solid, type, modelindex;
		uint32_t svflags;
		int packed;
	};
	// The packed numbers agree with steps of 8 units: the player box gives 16 / 8 = 2 in the low
	// five bits, 24 / 8 = 3 in the next five, and (40 + 32) / 8 = 9 above them. The thin and tall
	// box shows the limits: 4 / 8 and 0 / 8 are raised to 1, and (500 + 32) / 8 = 66 is cut to 63.
	const Case cases[] = {
		{ "player box", { -16, -16, -24 }, { 16, 16, 40 }, SOLID_YES, ET_PLAYER, 0, 0, ( 9 << 10 ) | ( 3 << 5 ) | 2 },
		{ "thin and tall box", { -4, -4, 0 }, { 4, 4, 500 }, SOLID_YES, ET_GENERIC, 0, 0, ( 63 << 10 ) | ( 1 << 5 ) | 1 },
		{ "not solid", { -16, -16, -24 }, { 16, 16, 40 }, SOLID_NOT, ET_GENERIC, 0, 0, 0 },
		{ "projectile", { -2, -2, -2 }, { 2, 2, 2 }, SOLID_YES, ET_ROCKET, 0, SVF_PROJECTILE, 0 },
		{ "box trigger", { -16, -16, -16 }, { 16, 16, 16 }, SOLID_TRIGGER, ET_GENERIC, 0, 0, 0 },
		{ "solid brush model", { 0, 0, 0 }, { 0, 0, 0 }, SOLID_YES, ET_GENERIC, 1, 0, SOLID_BMODEL },
		{ "brush trigger", { 0, 0, 0 }, { 0, 0, 0 }, SOLID_TRIGGER, ET_GENERIC, 1, 0, 0 },
		{ "brush push trigger", { 0, 0, 0 }, { 0, 0, 0 }, SOLID_TRIGGER, ET_PUSH_TRIGGER, 1, 0, SOLID_BMODEL },
	};
	for( const Case &c : cases ) {
		edict_t *e = G_Spawn();
		VectorCopy( c.mins, e->r.mins );
		VectorCopy( c.maxs, e->r.maxs );
		e->r.solid = c.solid;
		e->s.type = c.type;
		e->s.modelindex = c.modelindex;
		// Added to the flags G_Spawn left, not put in their place.
		e->r.svflags |= c.svflags;
		// The link computes s.solid, so every field it depends on must be set before this call.
		GClip_LinkEntity( e );
		EXPECT_EQ( e->s.solid, c.packed ) << c.what;
	}
}

TEST_F( ClipTest, LinkingFindsAreasClustersAndTheAbsoluteBox ) {
	const vec3_t west = { -256, 0, 40 }, doorway = { 0, 0, 40 };
	edict_t *a = SpawnBox( west, kPlayerMins, kPlayerMaxs );
	// A box within one area has -1 as its second area.
	EXPECT_EQ( a->r.areanum, 0 );
	EXPECT_EQ( a->r.areanum2, -1 );
	EXPECT_GT( a->r.num_clusters, 0 );
	// The absolute box is one unit wider than the real one on each side: -273 here, and 81 for the
	// top below.
	EXPECT_EQ( a->r.absmin[0], -256 - 16 - 1 );
	EXPECT_EQ( a->r.absmax[2], 40 + 40 + 1 );
	EXPECT_EQ( a->r.linkcount, 1 );
	EXPECT_EQ( a->s.origin2[0], -256 );   // the first link seeds the old origin

	edict_t *b = SpawnBox( doorway, kPlayerMins, kPlayerMaxs );
	// The doorway box touches both areas. Which of the two is stored first is left open, so the
	// smaller and the larger are compared.
	EXPECT_EQ( std::min( b->r.areanum, b->r.areanum2 ), 0 );
	EXPECT_EQ( std::max( b->r.areanum, b->r.areanum2 ), 1 );
	GClip_SetAreaPortalState( b, false );
	ASSERT_EQ( fake.portalStates.size(), 1u );
	EXPECT_FALSE( fake.portalStates[0].open );
	GClip_SetAreaPortalState( a, true );   // one area only: nothing to open
	EXPECT_EQ( fake.portalStates.size(), 1u );

	// a turned door is bounded by a cube of its radius
	edict_t *door = G_Spawn();
	// Solidity, origin and angles come before the model, because GClip_SetBrushModel links the
	// entity, and the link derives the absolute box and the packed solid from them.
	door->r.solid = SOLID_YES;
	VectorSet( door->s.origin, 100, 0, 0 );
	VectorSet( door->s.angles, 0, 90, 0 );
	GClip_SetBrushModel( door, "*1" );
	const float radius = RadiusFromBounds( door->r.mins, door->r.maxs );
	EXPECT_FLOAT_EQ( door->r.absmin[0], 100 - radius - 1 );
	EXPECT_FLOAT_EQ( door->r.absmax[2], radius + 1 );
	EXPECT_EQ( door->s.solid, SOLID_BMODEL );
}

TEST_F( ClipTest, BrushModelNamesSetIndexBoundsAndLinks ) {
	edict_t *e = G_Spawn();
	e->r.solid = SOLID_YES;
	// Model 0 is the world's own: the entity gets its bounds, but is not linked.
	GClip_SetBrushModel( e, "*0" );
	EXPECT_EQ( e->s.modelindex, 0 );
	EXPECT_EQ( e->r.linkcount, 0 );
	EXPECT_GE( e->r.maxs[0], 512 );

	GClip_SetBrushModel( e, "*1" );
	EXPECT_EQ( e->s.modelindex, 1 );
	EXPECT_NEAR( e->r.maxs[2], 96, 1 );
	EXPECT_EQ( e->r.linkcount, 1 );

	GClip_SetBrushModel( e, "models/objects/box.md3" );
	// A name without the star is looked up among the model configstrings. The link count stays at
	// 1, so this path does not link again.
	EXPECT_EQ( e->s.modelindex, fake.IndexOf( CS_MODELS, "models/objects/box.md3" ) );
	EXPECT_EQ( e->r.linkcount, 1 );

	// a map naming a model it does not have is refused, not trusted
	for( const char *name : { "*9", "*01", "*1x", "* 1", "*99999999999" } ) {
		// Set back to 1 before each name, so that a 0 afterwards can only come from the call. It
		// also exposes a lenient number parser, which would read "*01" and "*1x" as 1.
		e->s.modelindex = 1;
		GClip_SetBrushModel( e, name );
		EXPECT_EQ( e->s.modelindex, 0 ) << name;
	}
	e->classname = "func_door";
	EXPECT_NE( GameError( [&] { GClip_SetBrushModel( e, nullptr ); } )
		.find( "GClip_SetBrushModel: NULL model in 'func_door'" ), std::string::npos );
}

TEST_F( ClipTest, TracesMeetTheWorldAndTheEntitiesTheyDoNotPass ) {
	const vec3_t start = { -400, 0, 40 }, end = { -100, 0, 40 };
	trace_t tr;
	G_Trace( &tr, start, nullptr, nullptr, end, nullptr, MASK_SHOT );
	EXPECT_EQ( tr.fraction, 1.0f );
	EXPECT_EQ( tr.ent, -1 );

	// ignoring the world: nothing hit leaves the end position at zero
	G_Trace( &tr, start, nullptr, nullptr, end, game.edicts, MASK_SHOT );
	EXPECT_EQ( tr.fraction, 1.0f );
	EXPECT_EQ( tr.endpos[0], 0 );
	const vec3_t toWall = { -600, 0, 40 };
	// The end lies beyond the room's west wall, so a trace that met the world would stop on the
	// way.
	G_Trace( &tr, start, nullptr, nullptr, toWall, game.edicts, MASK_SHOT );
	EXPECT_EQ( tr.ent, -1 );   // the wall is the world's

	const vec3_t at = { -250, 0, 40 };
	edict_t *box = SpawnBox( at, kPlayerMins, kPlayerMaxs );
	G_Trace( &tr, start, nullptr, nullptr, end, nullptr, MASK_SHOT );
	EXPECT_EQ( tr.ent, ENTNUM( box ) );
	EXPECT_NEAR( tr.endpos[0], -266, 0.2f );

	// owner and owned pass each other; a passing trace ignores projectiles
	edict_t *rocket = SpawnBox( at, kPlayerMins, kPlayerMaxs, ET_ROCKET );
	edict_t *shooter = SpawnBox( start, kPlayerMins, kPlayerMaxs );
	// The box shares its place with the rocket, so it must be out of the way before the rocket is
	// tested.
	box->r.solid = SOLID_NOT;
	GClip_LinkEntity( box );
	rocket->r.owner = shooter;
	G_Trace( &tr, start, nullptr, nullptr, end, shooter, MASK_SHOT );
	EXPECT_EQ( tr.ent, -1 );
	// The same rule from the other side: the rocket's trace runs west into its owner at x = -400
	// and goes through.
	G_Trace( &tr, end, nullptr, nullptr, start, rocket, MASK_SHOT );
	EXPECT_EQ( tr.ent, -1 );
	// With the owner cleared, only the projectile flag can explain the miss that follows.
	rocket->r.owner = nullptr;
	rocket->r.svflags |= SVF_PROJECTILE;
	GClip_LinkEntity( rocket );
	G_Trace( &tr, end, nullptr, nullptr, start, shooter, MASK_SHOT );
	EXPECT_EQ( tr.ent, -1 ) << "a projectile blocked a trace that passes an entity";
	G_Trace( &tr, end, nullptr, nullptr, start, nullptr, MASK_SHOT );
	EXPECT_EQ( tr.ent, ENTNUM( rocket ) );

	// corpses block only traces that ask for them
	rocket->r.svflags = SVF_CORPSE;
	GClip_LinkEntity( rocket );
	G_Trace( &tr, end, nullptr, nullptr, start, nullptr, MASK_PLAYERSOLID );
	// The trace goes through the corpse at -250 and meets the shooter behind it at -400.
	EXPECT_EQ( tr.ent, ENTNUM( shooter ) );
	G_Trace( &tr, end, nullptr, nullptr, start, nullptr, MASK_PLAYERSOLID | CONTENTS_CORPSE );
	EXPECT_EQ( tr.ent, ENTNUM( rocket ) );

	// starting inside a wall ends at the world, entities untested
	const vec3_t inWall = { -520, 0, 40 }, stillInWall = { -515, 0, 40 };
	const vec3_t shooterMins = { -600, -600, -600 }, shooterMaxs = { 600, 600, 600 };
	VectorCopy( shooterMins, shooter->r.mins );   // an entity the trace would meet
	VectorCopy( shooterMaxs, shooter->r.maxs );
	// The shooter's box now spans x from -1000 to 200, around the whole trace. Had entities been
	// tested, the result could have named it instead of 0, the world.
	GClip_LinkEntity( shooter );
	G_Trace( &tr, inWall, nullptr, nullptr, stillInWall, nullptr, MASK_SHOT );
	EXPECT_EQ( tr.fraction, 0.0f );
	EXPECT_EQ( tr.ent, 0 );
}

TEST_F( ClipTest, PointContentsJoinTheWorldAndTheEntitiesThere ) {
	const vec3_t inPool = { 192, 0, 16 }, inRoom = { -250, 0, 40 };
	EXPECT_TRUE( G_PointContents( inPool ) & CONTENTS_WATER );
	EXPECT_EQ( G_PointContents( inRoom ), 0 );
	SpawnBox( inRoom, kPlayerMins, kPlayerMaxs, ET_PLAYER );
	EXPECT_NE( G_PointContents( inRoom ), 0 );
	int list[2];
	const vec3_t big = { 4096, 4096, 4096 }, nbig = { -4096, -4096, -4096 };
	SpawnBox( inRoom, kPlayerMins, kPlayerMaxs );
	SpawnBox( inRoom, kPlayerMins, kPlayerMaxs );
	// Three boxes overlap the query but the list holds two: the count stops at the limit and a
	// message is printed.
	EXPECT_EQ( GClip_AreaEdicts( nbig, big, list, 2, AREA_SOLID, 0 ), 2 );
	EXPECT_NE( fake.printed.find( "G_AreaEdicts: MAXCOUNT\n" ), std::string::npos );
}

// Shared by the tests below, so each sets it to zero before the call it measures.
static int g_touches;
static void CountTouch( edict_t *, edict_t *, plane_t *, int ) {
	g_touches++;
}

TEST_F( ClipTest, TriggersAreTouchedByTheLivingAndItemsWithoutAShapeTest ) {
	const vec3_t at = { -250, 0, 40 };
	const vec3_t tmins = { -8, -8, -8 }, tmaxs = { 8, 8, 8 };
	edict_t *trigger = SpawnBox( at, tmins, tmaxs );
	trigger->r.solid = SOLID_TRIGGER;
	trigger->touch = CountTouch;
	GClip_LinkEntity( trigger );

	struct Case {
		const char *what;
		bool client;
		int team;
		float health;
		int touches;
	};
	// Health matters only for a client in a playing team: the dead player, at 0.4 - 1 = -0.6, is
	// turned away, while the spectator and the plain thing touch at zero.
	const Case cases[] = {
		{ "a living player", true, TEAM_PLAYERS, 100, 1 },
		{ "a dead player", true, TEAM_PLAYERS, 0.4f - 1, 0 },
		{ "a spectator with no health", true, TEAM_SPECTATOR, 0, 1 },
		{ "a thing with no health", false, TEAM_PLAYERS, 0, 1 },
	};
	for( const Case &c : cases ) {
		edict_t *mover = SpawnBox( at, kPlayerMins, kPlayerMaxs );
		mover->r.client = c.client ? &game.clients[0] : nullptr;
		mover->s.team = c.team;
		mover->health = c.health;
		g_touches = 0;
		GClip_TouchTriggers( mover );
		EXPECT_EQ( g_touches, c.touches ) << c.what;
		// Freed so that the next case has no earlier mover standing in the same place.
		G_FreeEdict( mover );
	}

	// half a unit beyond the trigger's widened box: only an item is touched on the query alone
	const vec3_t beside = { -250 + 8 + 16 + 1.5f, 0, 40 };
	// The mover's west face is at -224.5 - 16 = -240.5 and the trigger's widened east face at
	// -241. The mover's own absolute box reaches -241.5, so the area query still finds the trigger
	// although the shapes do not meet.
	edict_t *mover = SpawnBox( beside, kPlayerMins, kPlayerMaxs );
	g_touches = 0;
	GClip_TouchTriggers( mover );
	EXPECT_EQ( g_touches, 0 );
	trigger->item = reinterpret_cast<const itemdef_t *>( trigger );   // any item
	GClip_TouchTriggers( mover );
	EXPECT_EQ( g_touches, 1 );
}

TEST_F( ClipTest, PlayerMovesAreCopiedLinkedAndTouchTriggers ) {
	const vec3_t at = { -250, 0, 40 }, tmins = { -8, -8, -8 }, tmaxs = { 8, 8, 8 };
	edict_t *trigger = SpawnBox( at, tmins, tmaxs );
	trigger->r.solid = SOLID_TRIGGER;
	trigger->touch = CountTouch;
	GClip_LinkEntity( trigger );

	// Entity 1 belongs to client 0, as entity 0 is the world. POVnum below names the entity, not
	// the client.
	edict_t *player = &game.edicts[1];
	G_InitEdict( player );
	player->r.client = &game.clients[0];
	player->r.solid = SOLID_YES;
	player->s.team = TEAM_PLAYERS;
	player->health = 100;

	pmove_t pm = {};
	player_state_t ps = {};
	pm.playerState = &ps;
	ps.POVnum = 1;
	VectorCopy( at, ps.pmove.origin );
	ps.pmove.velocity[0] = 320;
	// The fraction shows that the height is cut to a whole number: 30.7 becomes 30, not 31.
	ps.viewheight = 30.7f;
	VectorCopy( kPlayerMins, pm.mins );
	VectorCopy( kPlayerMaxs, pm.maxs );
	// An entity number, which the call turns into a pointer: 0 becomes game.edicts, the world.
	pm.groundEntity = 0;
	pm.waterLevel = 1;
	g_touches = 0;
	G_PMoveTouchTriggers( &pm );
	EXPECT_EQ( g_touches, 1 );
	EXPECT_EQ( player->s.origin[0], -250 );
	EXPECT_EQ( player->velocity[0], 320 );
	EXPECT_EQ( player->viewHeight, 30 );
	EXPECT_EQ( player->groundEntity, game.edicts );
	EXPECT_EQ( player->waterLevel, 1 );
	EXPECT_EQ( player->r.linkcount, 1 );

	player->health = 0;   // the dead move nothing and touch nothing
	// A new origin, so that a copy made by mistake would show as -200 instead of -250.
	ps.pmove.origin[0] = -200;
	G_PMoveTouchTriggers( &pm );
	EXPECT_EQ( g_touches, 1 );
	EXPECT_EQ( player->s.origin[0], -250 );
	ps.POVnum = 0;   // not a player's entity
	// Alive again, so only the entity number can stop the move.
	player->health = 100;
	G_PMoveTouchTriggers( &pm );
	EXPECT_EQ( player->s.origin[0], -250 );
}

}  // namespace
