// The events of a snapshot and the sounds they start through the sound bridge: what plays, and
// where (at a fixed point, following an entity, or everywhere); the sound events of the game,
// the player's own events and the announcer's queue.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "support/fake_cgame_imports.h"
#include "support/game_collision_env.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeCgameSound;
using testsupport::FakeSnapshot;

class CgEvents : public ::testing::Test {
protected:
	void SetUp() override {
		fake.configstrings[CS_SOUNDS + 5] = "sounds/movers/door_start";
		fake.configstrings[CS_SOUNDS + 6] = "sounds/announcer/fight";
		fake.configstrings[CS_SOUNDS + 7] = "*burn1";
		fake.configstrings[CS_SOUNDS + 8] = "sounds/announcer/countdown/3_01";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
		// the player stands still on his own in the first snapshot
		Next();
		Deliver();
	}
	void TearDown() override { exports->Shutdown(); }

	FakeSnapshot &Next() {
		snaps_.push_back( std::make_unique<FakeSnapshot>( (unsigned int)snaps_.size() + 1, 1000 + 50 * (unsigned int)snaps_.size() ) );
		return *snaps_.back();
	}
	void Deliver() {
		fake.ClearRecords();
		exports->NewSnapshot( &snaps_.back()->snap, snaps_.size() > 1 ? &snaps_[snaps_.size() - 2]->snap : nullptr );
	}
	// An entity at 10 20 30 with one event.
	static entity_state_t EventState( int entNum, int type, int ev, int parm ) {
		entity_state_t s = {};
		s.number = entNum;
		s.type = type;
		VectorSet( s.origin, 10, 20, 30 );
		s.events[0] = ev;
		s.eventParms[0] = parm;
		return s;
	}
	// One event on an entity of the next snapshot; the sounds it started.
	std::vector<FakeCgameSound> Event( int entNum, int type, int ev, int parm ) {
		Next().Add( entNum, type ) = EventState( entNum, type, ev, parm );
		Deliver();
		return fake.sounds;
	}

	// The entity of the next snapshot with its event, drawn in a frame at once, long after the
	// effects of the last call are gone; what the frame drew.
	std::vector<entity_t> Drawn( const entity_state_t &state ) {
		realTime_ += 5000;
		const unsigned int serverTime = snaps_.back()->snap.serverTime;
		exports->RenderView( 0.016f, 0.016f, realTime_, serverTime, 0, 0 );
		Next().Add( state.number, state.type ) = state;
		Deliver();
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, realTime_, serverTime, 0, 0 );
		return fake.entities;
	}
	// The frame drawn that much later.
	std::vector<entity_t> Later( int msec ) {
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, realTime_ + msec, snaps_.back()->snap.serverTime, 0, 0 );
		return fake.entities;
	}
	// The sprites of the shader among the entities.
	static std::vector<entity_t> Sprites( const std::vector<entity_t> &entities, const shader_t *shader ) {
		std::vector<entity_t> out;
		for( const entity_t &e : entities )
			if( e.rtype == ENTKIND_SPRITE && e.customShader == shader )
				out.push_back( e );
		return out;
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
	int realTime_ = 1000;
};

TEST_F( CgEvents, EachEventPlaysItsSoundWhereItHappens ) {
	struct Case {
		const char *what;
		int entNum, type, ev, parm;
		const char *sound;
		FakeCgameSound::Kind kind;
		float volume;
	} cases[] = {
		{ "a rocket fired by another player", 2, ET_PLAYER, EV_FIREWEAPON, WEAP_ROCKETLAUNCHER,
		  "sounds/weapons/rocketlauncher_fire", FakeCgameSound::Relative, 1.0f },
		{ "the gunblade's strong blast", 2, ET_PLAYER, EV_FIREWEAPON, WEAP_GUNBLADE | FIREWEAPON_STRONG_BIT,
		  "sounds/weapons/gunblade_blast", FakeCgameSound::Relative, 1.0f },
		{ "the gunblade's slash", 2, ET_PLAYER, EV_FIREWEAPON, WEAP_GUNBLADE, "sounds/weapons/gunblade_slash",
		  FakeCgameSound::Relative, 1.0f },
		{ "a rocket explosion at its point", 40, ET_EVENT, EV_ROCKET_EXPLOSION, DIRECTION_BYTE_NONE,
		  "sounds/weapons/rocket_explosion", FakeCgameSound::Fixed, 1.0f },
		{ "a grenade explosion", 40, ET_EVENT, EV_GRENADE_EXPLOSION, 5, "sounds/weapons/grenade_explosion",
		  FakeCgameSound::Fixed, 1.0f },
		{ "a map's explosion", 40, ET_EVENT, EV_EXPLOSION1, 12, "sounds/weapons/rocket_explosion",
		  FakeCgameSound::Fixed, 1.0f },
		{ "a plasma hit", 40, ET_EVENT, EV_PLASMA_EXPLOSION, 5, "sounds/weapons/plasma_hit", FakeCgameSound::Fixed,
		  1.0f },
		{ "a bolt hit", 40, ET_EVENT, EV_BOLT_EXPLOSION, 5, "sounds/weapons/bolt_hit", FakeCgameSound::Fixed, 1.0f },
		{ "an instagun hit", 40, ET_EVENT, EV_INSTA_EXPLOSION, 5, "sounds/weapons/insta_hit", FakeCgameSound::Fixed,
		  1.0f },
		{ "a gunblade blast striking", 40, ET_EVENT, EV_GUNBLADEBLAST_IMPACT, 5, "sounds/weapons/gunblade_blast_hit",
		  FakeCgameSound::Fixed, 1.0f },
		{ "light pain", 2, ET_PLAYER, EV_PAIN, 3, "sounds/players/pain100", FakeCgameSound::Relative, 1.0f },
		{ "heavy pain", 2, ET_PLAYER, EV_PAIN, 0, "sounds/players/pain25", FakeCgameSound::Relative, 1.0f },
		{ "pain under the shell", 2, ET_PLAYER, EV_PAIN, 4, "sounds/players/pain100", FakeCgameSound::Relative, 0.5f },
		{ "pain of a degree the game never sends", 2, ET_PLAYER, EV_PAIN, 5, "sounds/players/pain25",
		  FakeCgameSound::Relative, 1.0f },
		{ "a gasp for air", 2, ET_PLAYER, EV_GASP, 0, "sounds/players/gasp", FakeCgameSound::Relative, 1.0f },
		{ "a grenade bouncing", 50, ET_GRENADE, EV_GRENADE_BOUNCE, 0, "sounds/weapons/grenade_bounce",
		  FakeCgameSound::Relative, 1.0f },
		{ "a death", 21, ET_CORPSE, EV_DIE, 2, "sounds/players/death", FakeCgameSound::Relative, 1.0f },
		{ "another player's jump", 2, ET_PLAYER, EV_JUMP, 0, "sounds/players/jump", FakeCgameSound::Relative, 1.0f },
		{ "a dash", 2, ET_PLAYER, EV_DASH, 1, "sounds/players/dash", FakeCgameSound::Relative, 1.0f },
		{ "a soft landing", 2, ET_PLAYER, EV_FALL, 0, "sounds/players/fall", FakeCgameSound::Relative, 0.5f },
		{ "a hard landing", 2, ET_PLAYER, EV_FALL, 5, "sounds/players/fall", FakeCgameSound::Relative, 1.0f },
		{ "a deadly fall", 2, ET_PLAYER, EV_FALL, 15, "sounds/players/falldeath", FakeCgameSound::Relative, 1.0f },
		{ "the blade striking a wall", 40, ET_EVENT, EV_BLADE_IMPACT, 0, "sounds/weapons/blade_hit",
		  FakeCgameSound::Fixed, 1.0f },
		{ "an item coming back", 41, ET_EVENT, EV_ITEM_RESPAWN, HEALTH_MEGA, "sounds/items/item_respawn",
		  FakeCgameSound::Fixed, 1.0f },
		{ "a teleport", 41, ET_EVENT, EV_PLAYER_TELEPORT_IN, 0, "sounds/world/teleport", FakeCgameSound::Fixed, 1.0f },
		{ "a respawn", 41, ET_EVENT, EV_PLAYER_RESPAWN, 0, "sounds/world/respawn", FakeCgameSound::Fixed, 1.0f },
		{ "a door's own sound", 30, ET_GENERIC, EV_DOOR_START_MOVING, 5, "sounds/movers/door_start",
		  FakeCgameSound::Relative, 1.0f },
		{ "a weapon brought up", 2, ET_PLAYER, EV_WEAPONACTIVATE, WEAP_PLASMAGUN, "sounds/weapons/weapon_activate",
		  FakeCgameSound::Relative, 1.0f },
		{ "fire without ammunition", 2, ET_PLAYER, EV_NOAMMOCLICK, 0, "sounds/weapons/weapon_noammo",
		  FakeCgameSound::Relative, 1.0f },
		{ "a weapon put away", 2, ET_PLAYER, EV_WEAPONDROP, 0, "sounds/weapons/weapon_drop", FakeCgameSound::Relative,
		  1.0f },
		{ "a body torn apart", 21, ET_CORPSE, EV_GIB, 0, "sounds/misc/gib", FakeCgameSound::Relative, 1.0f },
		{ "a body blown apart", 42, ET_EVENT, EV_GIB_BURST, 60, "sounds/misc/gib", FakeCgameSound::Fixed, 1.0f },
	};
	for( const Case &c : cases ) {
		const std::vector<FakeCgameSound> sounds = Event( c.entNum, c.type, c.ev, c.parm );
		ASSERT_FALSE( sounds.empty() ) << c.what;
		EXPECT_EQ( sounds[0].name, c.sound ) << c.what;
		EXPECT_EQ( sounds[0].kind, c.kind ) << c.what;
		EXPECT_EQ( sounds[0].volume, c.volume ) << c.what;
		if( c.kind == FakeCgameSound::Relative ) {
			EXPECT_EQ( sounds[0].entNum, c.entNum ) << c.what;
		}
		if( c.kind == FakeCgameSound::Fixed ) {
			EXPECT_EQ( sounds[0].origin[1], 20 ) << c.what;
		}
	}
}

// The one-shot animations an event asks of a player model's legs and torso (0: that half keeps
// what it plays); pain takes the torso's three pains in turn as the drawn time goes.
TEST_F( CgEvents, EachEventAsksItsOneShotAnimationOfTheLegsAndTorso ) {
	struct Case {
		const char *what;
		int type, ev, parm;
		int legs, torso;
		unsigned int time = 0;
	} cases[] = {
		{ "pain", ET_PLAYER, EV_PAIN, 1, 0, 44, 900 },
		{ "pain a tenth of a second later", ET_PLAYER, EV_PAIN, 1, 0, 45, 1000 },
		{ "pain another tenth later", ET_PLAYER, EV_PAIN, 1, 0, 47, 1100 },
		{ "the first death", ET_CORPSE, EV_DIE, 0, 1, 1 },
		{ "the second death", ET_CORPSE, EV_DIE, 1, 3, 3 },
		{ "the third death", ET_CORPSE, EV_DIE, 2, 5, 5 },
		{ "the deaths go round", ET_CORPSE, EV_DIE, 4, 3, 3 },
		{ "a weapon put away", ET_PLAYER, EV_WEAPONDROP, 0, 0, 42 },
		{ "a weapon brought up", ET_PLAYER, EV_WEAPONACTIVATE, WEAP_PLASMAGUN, 0, 43 },
		{ "a rocket fired: the heavy weapon's attack", ET_PLAYER, EV_FIREWEAPON, WEAP_ROCKETLAUNCHER, 0, 40 },
		{ "a slash: the blade's attack", ET_PLAYER, EV_FIREWEAPON, WEAP_GUNBLADE, 0, 37 },
		{ "a dash", ET_PLAYER, EV_DASH, 0, 24, 0 },
		{ "a wall jump", ET_PLAYER, EV_WALLJUMP, 0, 25, 0 },
		{ "a landing", ET_PLAYER, EV_FALL, 5, 19, 0 },
		{ "a jump pad", ET_PLAYER, EV_JUMP_PAD, 0, LEGS_JUMP_NEUTRAL, 0 },
	};
	for( const Case &c : cases ) {
		memset( &cg_entities[2].anim, 0, sizeof( cg_entities[2].anim ) );
		cg.time = c.time;
		Event( 2, c.type, c.ev, c.parm );
		EXPECT_EQ( cg_entities[2].anim.buffer[EVENT_CHANNEL][LOWER], c.legs ) << c.what;
		EXPECT_EQ( cg_entities[2].anim.buffer[EVENT_CHANNEL][UPPER], c.torso ) << c.what;
	}
}

// Bullets and pellets are drawn where the server's shot sends them, a spark flaring where each
// strikes, and one hit sound where the shot strikes something; into the open, or into the sky
// (which takes no impact), nothing is drawn or heard.
TEST_F( CgEvents, ShotsStrikeWhereTheServerSendsThemAndSoundOnlyWhereTheyHit ) {
	const vec3_t start = { -384, -128, 54 }, east = { 1, 0, 0 }, up = { 0, 0, 1 };   // the west hall, facing its east wall
	const int shooter = 2;
	const weapondef_t *riotgun = GS_GetWeaponDef( WEAP_RIOTGUN );
	const int pellets = riotgun->firedef.projectileCount;
	// pellet i of the server's spiral flies i x spread units off the aim at the shot's range,
	// turned seed + i radians about it
	auto pellet = [&]( trace_t *trace, const float *aim, int weapon, int seed, int i ) {
		const firedef_t *fire = ( weapon & FIREWEAPON_STRONG_BIT ) ? &riotgun->firedef : &riotgun->firedefWeak;
		const double angle = (double)seed + i;
		vec3_t dir;
		VectorCopy( aim, dir );
		GS_TraceBullet( trace, start, dir, (float)( i * fire->spread * cos( angle ) ),
			(float)( i * fire->spread * sin( angle ) ), fire->timeout, shooter, 0 );
	};
	// the server's bullet flies off the aim by the seed's two draws: a turn about the aim and a
	// share of the spread
	auto bullet = [&]( trace_t *trace, const float *aim, int weapon, int seed ) {
		const weapondef_t *machinegun = GS_GetWeaponDef( WEAP_MACHINEGUN );
		const firedef_t *fire = ( weapon & FIREWEAPON_STRONG_BIT ) ? &machinegun->firedef : &machinegun->firedefWeak;
		int draws = seed;
		const double alpha = M_PI * ( ( Q_rand( &draws ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
		const double share = fabs( ( Q_rand( &draws ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
		vec3_t dir;
		VectorCopy( aim, dir );
		GS_TraceBullet( trace, start, dir, (float)( cos( alpha ) * fire->spread * share ),
			(float)( sin( alpha ) * fire->spread * share ), fire->timeout, shooter, 0 );
	};
	std::vector<uint8_t> wallBytes, skyBytes;
	cmodel_state_t *walls = testsupport::NewShippedMapState( wallBytes );
	// the halls with the sky over the west hall, and a patch of sky on its east wall where the
	// last strong pellet of seed 3 strikes
	fake.cms = walls;
	trace_t last;
	pellet( &last, east, WEAP_RIOTGUN | FIREWEAPON_STRONG_BIT, 3, pellets - 1 );
	ASSERT_LT( last.fraction, 1.0f );
	mapwriter::MapSpec skyMap = mapwriter::ShippedMap();
	skyMap.shaders.push_back( { "textures/base/sky", SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS, CONTENTS_SOLID } );
	const int sky = (int)skyMap.shaders.size() - 1;
	skyMap.brushes.push_back( { { -512, -256, 240 }, { -8, 256, 256 }, sky } );
	skyMap.brushes.push_back(
		{ { -12, last.endpos[1] - 2, last.endpos[2] - 2 }, { -8, last.endpos[1] + 2, last.endpos[2] + 2 }, sky } );
	cmodel_state_t *open = testsupport::NewMapState( skyMap, skyBytes );

	struct Case {
		const char *what;
		int ev, weapon, seed;
		cmodel_state_t *map;
		const float *aim;
		int struck;   // bullets or pellets that strike something a spark shows on
		int owner = shooter;
	} cases[] = {
		{ "a bullet into the wall", EV_FIRE_BULLET, WEAP_MACHINEGUN | FIREWEAPON_STRONG_BIT, 5, walls, east, 1 },
		{ "a bullet of an owner numbered below the entities (a hostile server's)", EV_FIRE_BULLET,
		  WEAP_MACHINEGUN | FIREWEAPON_STRONG_BIT, 5, walls, east, 1, -5 },
		{ "a bullet into the open", EV_FIRE_BULLET, WEAP_MACHINEGUN, 5, nullptr, east, 0 },
		{ "a bullet into the sky", EV_FIRE_BULLET, WEAP_MACHINEGUN, 5, open, up, 0 },
		{ "strong pellets into the wall", EV_FIRE_RIOTGUN, WEAP_RIOTGUN | FIREWEAPON_STRONG_BIT, 3, walls, east, pellets },
		{ "weak pellets into the wall", EV_FIRE_RIOTGUN, WEAP_RIOTGUN, 200, walls, east,
		  riotgun->firedefWeak.projectileCount },
		{ "pellets into the open", EV_FIRE_RIOTGUN, WEAP_RIOTGUN | FIREWEAPON_STRONG_BIT, 3, nullptr, east, 0 },
		{ "pellets into the sky", EV_FIRE_RIOTGUN, WEAP_RIOTGUN | FIREWEAPON_STRONG_BIT, 3, open, up, 0 },
		{ "pellets into the wall, the last into its patch of sky", EV_FIRE_RIOTGUN, WEAP_RIOTGUN | FIREWEAPON_STRONG_BIT,
		  3, open, east, pellets - 1 },
	};
	int realTime = 1000;
	for( const Case &c : cases ) {
		fake.cms = c.map;
		entity_state_t &shot = Next().Add( 40, ET_EVENT );
		VectorCopy( start, shot.origin );
		VectorScale( c.aim, 4096, shot.origin2 );
		shot.ownerNum = c.owner;
		shot.weapon = c.weapon;
		shot.events[0] = c.ev;
		shot.eventParms[0] = c.seed;
		// the shot comes between two frames drawn at once; the sparks of one case are gone before the next
		const unsigned int serverTime = snaps_.back()->snap.serverTime;
		exports->RenderView( 0.016f, 0.016f, realTime, serverTime, 0, 0 );
		Deliver();
		const std::vector<FakeCgameSound> heard = fake.sounds;
		exports->RenderView( 0.016f, 0.016f, realTime, serverTime, 0, 0 );
		realTime += 1000;

		std::vector<std::array<float, 3>> flares;
		for( const entity_t &e : fake.entities )
			if( e.rtype == ENTKIND_SPRITE && e.customShader == cgm.spark && e.radius == 4.0f )
				flares.push_back( { e.origin[0], e.origin[1], e.origin[2] } );
		int hits = 0;
		vec3_t hitAt = { 0, 0, 0 };
		for( const FakeCgameSound &sound : heard ) {
			if( sound.name != "sounds/weapons/bullet_hit" )
				continue;
			hits++;
			VectorCopy( sound.origin, hitAt );
		}
		auto flaresAt = [&]( const vec3_t point ) {
			int n = 0;
			for( const std::array<float, 3> &f : flares )
				n += Distance( f.data(), point ) < 0.01f;
			return n;
		};
		// the tracers, from where the shot left (the shooter's weapon is not in sight) to what each
		// bullet or pellet struck
		int tracers = 0;
		for( const testsupport::FakeCgamePoly &p : fake.polyList ) {
			if( p.shader != cgm.beamLaser )
				continue;
			tracers++;
			vec3_t from, to;
			for( int i = 0; i < 3; i++ ) {
				from[i] = ( p.verts[0][i] + p.verts[1][i] ) / 2;
				to[i] = ( p.verts[2][i] + p.verts[3][i] ) / 2;
			}
			EXPECT_LT( Distance( from, start ), 0.01f ) << c.what;
			EXPECT_GE( flaresAt( to ), 1 ) << c.what << ": a tracer to where it struck";
		}
		if( !c.struck ) {
			EXPECT_EQ( hits, 0 ) << c.what << ": nothing struck, nothing heard";
			EXPECT_TRUE( flares.empty() ) << c.what;
			EXPECT_EQ( tracers, 0 ) << c.what;
			continue;
		}
		EXPECT_EQ( hits, 1 ) << c.what;
		EXPECT_GE( flaresAt( hitAt ), 1 ) << c.what << ": heard where it struck";
		ASSERT_EQ( (int)flares.size(), c.struck ) << c.what;
		EXPECT_EQ( tracers, c.struck ) << c.what;
		if( c.ev == EV_FIRE_BULLET ) {
			EXPECT_NEAR( flares[0][0], -8.0f, 0.5f ) << c.what << ": on the east wall";
			trace_t trace;
			bullet( &trace, c.aim, c.weapon, c.seed );
			EXPECT_GE( flaresAt( trace.endpos ), 1 ) << c.what << ": where the server's bullet struck, "
								 << trace.endpos[1] << " " << trace.endpos[2];
			continue;
		}
		for( int i = 0; i < c.struck; i++ ) {
			trace_t trace;
			pellet( &trace, c.aim, c.weapon, c.seed, i );
			EXPECT_GE( flaresAt( trace.endpos ), 1 ) << c.what << ": pellet " << i << " at " << trace.endpos[0] << " "
								 << trace.endpos[1] << " " << trace.endpos[2];
		}
	}
	fake.cms = nullptr;
	CM_Free( open );
	CM_Free( walls );
}

// The weapon before the eye is kicked back by its own player's shots: the player's, or in a chase
// view the chased player's; another player's shot leaves it still.
TEST_F( CgEvents, AShotKicksTheWeaponBeforeTheEyeOnlyWhenItIsThatPlayersOwn ) {
	struct Case {
		const char *what;
		unsigned int povnum;
		int pmType, shooter;
		bool kicked;
	} cases[] = {
		{ "the player's own shot", 1, PM_NORMAL, 1, true },
		{ "another player's shot", 1, PM_NORMAL, 2, false },
		{ "the chased player's shot", 3, PM_CHASECAM, 3, true },
		{ "a shot of another than the chased player", 3, PM_CHASECAM, 2, false },
	};
	int realTime = 10000;
	for( const Case &c : cases ) {
		FakeSnapshot &s = Next();
		player_state_t &ps = s.snap.playerState;
		ps.POVnum = c.povnum;
		ps.pmove.pm_type = c.pmType;
		ps.pmove.pm_flags = PMF_NO_PREDICTION;
		ps.stats[STAT_TEAM] = ps.stats[STAT_REALTEAM] = TEAM_PLAYERS;
		ps.stats[STAT_HEALTH] = 100;
		ps.stats[STAT_WEAPON] = WEAP_MACHINEGUN;
		ps.inventory[WEAP_MACHINEGUN] = 1;
		entity_state_t &shooter = s.Add( c.shooter, ET_PLAYER );
		shooter.weapon = WEAP_MACHINEGUN;
		shooter.events[0] = EV_FIREWEAPON;
		shooter.eventParms[0] = WEAP_MACHINEGUN;
		// the shot comes between two frames drawn at once, long after the last case's
		realTime += 1000;
		exports->RenderView( 0.016f, 0.016f, realTime, s.snap.serverTime, 0, 0 );
		Deliver();
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, realTime, s.snap.serverTime, 0, 0 );
		const entity_t *gun = nullptr;
		for( const entity_t &e : fake.entities )
			if( e.renderfx & ENTFX_WEAPONMODEL )
				gun = &e;
		ASSERT_NE( gun, nullptr ) << c.what;
		// a standing player's weapon sits at the eye; a shot puts it a few units back
		EXPECT_EQ( Distance( gun->origin, fake.lastView.vieworg ) > 1.0f, c.kicked ) << c.what;
	}
}

// Each effect stands where its event happened, in the frame drawn at once: gibs from a body (one
// that falls into a slot of the body queue drawn elsewhere before too), rings where a player or
// an item appears, blood and sparks where a hit lands, the flash of each impact and the fire of
// each explosion.
TEST_F( CgEvents, EachEffectShowsWhereItsEventHappened ) {
	struct Case {
		const char *what;
		int entNum, type, ev, parm;
		shader_t *cg_media_t::*sprite;   // null: gibs
		bool drawnElsewhere;             // the entity's slot was drawn at another place the frame before
		std::array<int, 3> rgb;          // of the sprite; 0 0 0 not looked at
	} cases[] = {
		{ "gibs from a body", 21, ET_CORPSE, EV_GIB, 0, nullptr, false, {} },
		{ "gibs from a body falling into a slot", 21, ET_GIB, EV_GIB, 0, nullptr, true, {} },
		{ "a burst of gibs", 42, ET_EVENT, EV_GIB_BURST, 60, nullptr, false, {} },
		{ "the ring of an item first seen as it comes back", 41, ET_ITEM, EV_ITEM_RESPAWN, HEALTH_MEGA,
		  &cg_media_t::ring, false, {} },
		{ "the ring of a respawn", 43, ET_EVENT, EV_PLAYER_RESPAWN, 0, &cg_media_t::ring, false, { 255, 255, 255 } },
		{ "the ring of a teleport", 43, ET_EVENT, EV_PLAYER_TELEPORT_IN, 0, &cg_media_t::ring, false,
		  { 102, 153, 255 } },
		{ "blood where a player is hit", 44, ET_EVENT, EV_BLOOD, 5, &cg_media_t::blood, false, {} },
		{ "sparks where a door is hit", 44, ET_EVENT, EV_SPARKS, 5, &cg_media_t::spark, false, {} },
		{ "sparks where a map's laser strikes", 44, ET_EVENT, EV_LASER_SPARKS, 5, &cg_media_t::spark, false, {} },
		{ "the flash of a plasma hit", 45, ET_EVENT, EV_PLASMA_EXPLOSION, 5, &cg_media_t::flare, false, {} },
		{ "the flash of a bolt hit", 45, ET_EVENT, EV_BOLT_EXPLOSION, 5, &cg_media_t::flare, false, {} },
		{ "the flash of an instagun hit", 45, ET_EVENT, EV_INSTA_EXPLOSION, 5, &cg_media_t::flare, false, {} },
		{ "the flash of a gunblade blast", 45, ET_EVENT, EV_GUNBLADEBLAST_IMPACT, 5, &cg_media_t::flare, false, {} },
		{ "the fire of a map's explosion", 46, ET_EVENT, EV_EXPLOSION1, 12, &cg_media_t::explosion, false, {} },
		{ "the fire of a rocket", 46, ET_EVENT, EV_ROCKET_EXPLOSION, DIRECTION_BYTE_NONE, &cg_media_t::explosion,
		  false, {} },
	};
	const vec3_t at = { 10, 20, 30 };
	for( const Case &c : cases ) {
		if( c.drawnElsewhere ) {
			entity_state_t &before = Next().Add( c.entNum, ET_CORPSE );
			VectorSet( before.origin, 500, 500, 40 );
			Deliver();
			exports->RenderView( 0.016f, 0.016f, realTime_, snaps_.back()->snap.serverTime, 0, 0 );
		}
		entity_state_t state = EventState( c.entNum, c.type, c.ev, c.parm );
		state.counterNum = 30;
		const std::vector<entity_t> drawn = Drawn( state );
		std::vector<entity_t> effects;
		if( c.sprite ) {
			effects = Sprites( drawn, cgm.*c.sprite );
		} else {
			for( const entity_t &e : drawn )
				if( e.rtype == ENTKIND_MODEL && e.model == cgm.gib )
					effects.push_back( e );
		}
		ASSERT_FALSE( effects.empty() ) << c.what;
		for( const entity_t &e : effects )
			EXPECT_LT( Distance( e.origin, at ), 0.01f ) << c.what << ": at " << e.origin[0] << " " << e.origin[1] << " "
								      << e.origin[2];
		if( c.rgb[0] ) {
			EXPECT_EQ( ( std::array<int, 3>{ effects[0].shaderRGBA[0], effects[0].shaderRGBA[1],
						 effects[0].shaderRGBA[2] } ),
				c.rgb ) << c.what;
		}
	}
}

// An effect's size follows its event: a heavier hit bleeds more, an explosion is as large as its
// radius, whichever event names it (a map's two explosions count their radius in steps of 8 and
// 16, a rocket's in steps of 8), and a gunblade blast flashes the larger the larger its radius.
TEST_F( CgEvents, AnEffectsSizeFollowsItsEvent ) {
	auto radius = [&]( int ev, int parm, int counter, int weapon, const shader_t *sprite ) {
		entity_state_t state = EventState( 46, ET_EVENT, ev, parm );
		state.counterNum = counter;
		state.weapon = weapon;
		const std::vector<entity_t> drawn = Sprites( Drawn( state ), sprite );
		return drawn.empty() ? 0.0f : drawn[0].radius;
	};
	const float scratch = radius( EV_BLOOD, 5, 2, 0, cgm.blood ), wound = radius( EV_BLOOD, 5, 120, 0, cgm.blood );
	EXPECT_GT( scratch, 0.0f ) << "a scratch bleeds";
	EXPECT_GT( wound, scratch * 2 ) << "a heavy hit bleeds much more";

	const float rocket = radius( EV_ROCKET_EXPLOSION, DIRECTION_BYTE_NONE, 0, 12, cgm.explosion );
	EXPECT_GT( rocket, 0.0f );
	EXPECT_FLOAT_EQ( radius( EV_EXPLOSION1, 12, 0, 0, cgm.explosion ), rocket ) << "a map's explosion of 96 units";
	EXPECT_FLOAT_EQ( radius( EV_EXPLOSION2, 6, 0, 0, cgm.explosion ), rocket ) << "a map's larger kind of 96 units";
	EXPECT_GT( radius( EV_EXPLOSION2, 12, 0, 0, cgm.explosion ), rocket * 1.5f ) << "of 192 units";
	EXPECT_FLOAT_EQ( radius( EV_GRENADE_EXPLOSION, DIRECTION_BYTE_NONE, 0, 12, cgm.explosion ), rocket )
		<< "a grenade's of 96 units";

	const float smallBlast = radius( EV_GUNBLADEBLAST_IMPACT, 5, 0, 4, cgm.flare );
	EXPECT_GT( smallBlast, 0.0f ) << "a gunblade blast of 32 units";
	EXPECT_GT( radius( EV_GUNBLADEBLAST_IMPACT, 5, 0, 16, cgm.flare ), smallBlast * 1.5f ) << "of 128 units";
}

// The rings where players appear fade out and are gone within a second.
TEST_F( CgEvents, RespawnRingsFadeOut ) {
	for( const int ev : { EV_PLAYER_RESPAWN, EV_ITEM_RESPAWN } ) {
		const std::vector<entity_t> first = Sprites( Drawn( EventState( 43, ET_EVENT, ev, 0 ) ), cgm.ring );
		ASSERT_EQ( first.size(), 1u ) << ev;
		EXPECT_EQ( first[0].shaderRGBA[3], 255 ) << ev;
		const std::vector<entity_t> fading = Sprites( Later( 200 ), cgm.ring );
		ASSERT_EQ( fading.size(), 1u ) << ev;
		EXPECT_LT( fading[0].shaderRGBA[3], 220 ) << ev;
		EXPECT_GT( fading[0].shaderRGBA[3], 60 ) << ev;
		EXPECT_TRUE( Sprites( Later( 1000 ), cgm.ring ).empty() ) << ev;
	}
}

// Sparks fly off the surface they strike: a blade's along the wall's normal in its second origin,
// however its parameter reads, a hit's and a map laser's along the normal of their parameter
// (the walls face west and east in turn).
TEST_F( CgEvents, SparksFlyOffTheSurfaceTheyStrike ) {
	vec3_t east = { 1, 0, 0 }, west = { -1, 0, 0 };
	struct Case {
		const char *what;
		int ev, parm;
		bool normalInOrigin2;
		float facing;   // +1 east, -1 west
	} cases[] = {
		{ "the blade", EV_BLADE_IMPACT, DirToByte( east ), true, -1 },
		{ "a hit on a door", EV_SPARKS, DirToByte( east ), false, 1 },
		{ "a map's laser", EV_LASER_SPARKS, DirToByte( west ), false, -1 },
	};
	for( const Case &c : cases ) {
		entity_state_t state = EventState( 40, ET_EVENT, c.ev, c.parm );
		if( c.normalInOrigin2 )
			VectorScale( west, 1024, state.origin2 );
		ASSERT_FALSE( Sprites( Drawn( state ), cgm.spark ).empty() ) << c.what;
		const std::vector<entity_t> sparks = Sprites( Later( 100 ), cgm.spark );
		ASSERT_FALSE( sparks.empty() ) << c.what;
		for( const entity_t &spark : sparks )
			EXPECT_GT( ( spark.origin[0] - 10.0f ) * c.facing, 0.0f ) << c.what << ": thrown off the wall";
	}
}

TEST_F( CgEvents, TheGamesSoundEventsPlayByTheirAttenuationAndChannel ) {
	struct Case {
		const char *what;
		int sound, channel, attenuation16, owner;
		const char *name;
		FakeCgameSound::Kind kind;
	} cases[] = {
		{ "heard everywhere", 6, CHAN_AUTO, 0, 0, "sounds/announcer/fight", FakeCgameSound::Global },
		{ "from its owner", 7, CHAN_AUTO, 14, 3, "sounds/players/burn1", FakeCgameSound::Relative },
		{ "at a fixed point", 5, CHAN_AUTO | CHAN_FIXED, 14, 0, "sounds/movers/door_start", FakeCgameSound::Fixed },
	};
	for( const Case &c : cases ) {
		entity_state_t &s = Next().Add( 50, ET_SOUNDEVENT );
		s.sound = c.sound;
		s.modelindex2 = c.channel;
		s.colorRGBA = c.attenuation16;
		s.ownerNum = c.owner;
		Deliver();
		ASSERT_EQ( fake.sounds.size(), 1u ) << c.what;
		EXPECT_EQ( fake.sounds[0].name, c.name ) << c.what;
		EXPECT_EQ( fake.sounds[0].kind, c.kind ) << c.what;
	}
}

TEST_F( CgEvents, ThePlayersOwnEventsThePredictionNeverRanPlayFromTheSnapshot ) {
	// entity 1 is the player's own: the prediction ran none of his commands (as after a respawn),
	// so the snapshot's events are the only ones; those it ran are tested with the prediction
	EXPECT_EQ( Event( 1, ET_PLAYER, EV_JUMP, 0 ).size(), 1u );
	EXPECT_EQ( Event( 1, ET_PLAYER, EV_WEAPONACTIVATE, WEAP_GUNBLADE ).size(), 1u );
	EXPECT_EQ( Event( 1, ET_PLAYER, EV_PAIN, 1 ).size(), 1u ) << "pain is never predicted";
	cgi.Cvar_Set( "cg_predict", "0" );
	cg_predict->integer = 0;
	EXPECT_EQ( Event( 1, ET_PLAYER, EV_JUMP, 0 ).size(), 1u ) << "without prediction the snapshot's event plays";
	const std::vector<FakeCgameSound> own = Event( 1, ET_PLAYER, EV_FIREWEAPON, WEAP_MACHINEGUN );
	ASSERT_EQ( own.size(), 1u );
	EXPECT_EQ( own[0].kind, FakeCgameSound::Global ) << "the player's own sounds play at the ear";
}

TEST_F( CgEvents, AnnouncerLinesQueueOneAfterTheOther ) {
	FakeSnapshot &s = Next();
	s.snap.playerState.event[0] = PSEV_ANNOUNCER_QUEUED;
	s.snap.playerState.eventparm[0] = 8;
	s.snap.playerState.event[1] = PSEV_ANNOUNCER_QUEUED;
	s.snap.playerState.eventparm[1] = 6;
	Deliver();
	ASSERT_EQ( fake.sounds.size(), 1u ) << "the first line plays at once";
	EXPECT_EQ( fake.sounds[0].name, "sounds/announcer/countdown/3_01" );
	fake.ClearRecords();
	exports->RenderView( 0.016f, 0.016f, 500, 1100, 0, 0 );
	EXPECT_EQ( fake.SoundsNamed( "sounds/announcer/fight" ), 0 ) << "the second waits for the first";
	exports->RenderView( 0.016f, 0.016f, 2500, 1100, 0, 0 );
	EXPECT_EQ( fake.SoundsNamed( "sounds/announcer/fight" ), 1 );
	exports->RenderView( 0.016f, 0.016f, 5000, 1100, 0, 0 );
	EXPECT_EQ( fake.SoundsNamed( "sounds/announcer/fight" ), 1 ) << "and plays once";
}

// Lines queued together play one at a time, a gap apart; the queue holds eight that wait and
// drops what comes beyond them, never one that waits; a new connection starts with none waiting.
TEST_F( CgEvents, QueuedLinesPlayAGapApartAndAFullQueueKeepsWhatWaits ) {
	constexpr int three = 8, fight = 6;
	for( int k = 0; k < 5; k++ ) {   // ten lines: three, fight, three, fight...
		FakeSnapshot &s = Next();
		for( int e = 0; e < 2; e++ ) {
			s.snap.playerState.event[e] = PSEV_ANNOUNCER_QUEUED;
			s.snap.playerState.eventparm[e] = e == 0 ? three : fight;
		}
		Deliver();
	}
	std::vector<std::string> played;
	for( unsigned int time = 1000; time <= 20000; time += 100 ) {
		fake.ClearRecords();
		exports->RenderView( 0.1f, 0.1f, (int)time, 1300, 0, 0 );
		for( const FakeCgameSound &sound : fake.sounds )
			played.push_back( std::to_string( time ) + " " + sound.name );
	}
	// the first played as it came (at real time 0); the last fight found the queue full
	const std::vector<std::string> expected = { "1600 sounds/announcer/fight", "3200 sounds/announcer/countdown/3_01",
		"4800 sounds/announcer/fight", "6400 sounds/announcer/countdown/3_01", "8000 sounds/announcer/fight",
		"9600 sounds/announcer/countdown/3_01", "11200 sounds/announcer/fight", "12800 sounds/announcer/countdown/3_01" };
	EXPECT_EQ( played, expected );

	FakeSnapshot &s = Next();
	s.snap.playerState.event[0] = PSEV_ANNOUNCER_QUEUED;
	s.snap.playerState.eventparm[0] = three;
	s.snap.playerState.event[1] = PSEV_ANNOUNCER_QUEUED;
	s.snap.playerState.eventparm[1] = fight;
	Deliver();
	exports->Shutdown();
	testsupport::FakeCgameInit( fake );
	fake.ClearRecords();
	exports->RenderView( 0.1f, 0.1f, 60000, 1400, 0, 0 );
	EXPECT_TRUE( fake.sounds.empty() ) << "a line of the last connection waited";
}

// The countdown's lines as the client starts them: the seconds when they come, and nothing a
// match state that has ended left waiting. An aborted countdown's "get ready" was held back by
// the seconds said after the restart and played after FIGHT!.
TEST_F( CgEvents, TheCountdownsLinesPlayInTheirTimeAndNoneOfAnEndedState ) {
	const char *const lines[] = { "sounds/announcer/countdown/get_ready_to_fight01", "sounds/announcer/pleasereadyup",
		"sounds/announcer/countdown/2_01", "sounds/announcer/countdown/1_01" };
	for( int i = 0; i < 4; i++ ) {
		fake.configstrings[CS_SOUNDS + 9 + i] = lines[i];
		exports->ConfigString( CS_SOUNDS + 9 + i, lines[i] );
	}
	const int getReady = 9, readyUp = 10, three = 8, two = 11, one = 12, fight = 6;
	const struct {
		unsigned int time;   // real time
		int state, ev, sound;
	} steps[] = {
		{ 100, MATCH_STATE_COUNTDOWN, PSEV_ANNOUNCER_QUEUED, getReady },
		{ 600, MATCH_STATE_WARMUP, PSEV_ANNOUNCER_QUEUED, readyUp },   // aborted
		{ 1000, MATCH_STATE_COUNTDOWN, PSEV_ANNOUNCER_QUEUED, getReady },   // and started again
		{ 1200, MATCH_STATE_COUNTDOWN, 0, 0 },   // a snapshot of the same state keeps what waits
		{ 3000, MATCH_STATE_COUNTDOWN, PSEV_ANNOUNCER, three },
		{ 4000, MATCH_STATE_COUNTDOWN, PSEV_ANNOUNCER, two },
		{ 5000, MATCH_STATE_COUNTDOWN, PSEV_ANNOUNCER, one },
		{ 6000, MATCH_STATE_PLAYTIME, PSEV_ANNOUNCER, fight },
	};
	std::vector<std::string> played;
	const auto note = [&]( unsigned int time ) {
		for( const FakeCgameSound &sound : fake.sounds )
			played.push_back( std::to_string( time ) + " " + sound.name );
	};
	// the module's queue outlives a test: its clock starts past what earlier runs left
	static unsigned int runs = 0;
	const unsigned int start = ++runs * 1000000;
	size_t next = 0;
	for( unsigned int time = 0; time <= 10000; time += 50 ) {
		fake.ClearRecords();
		exports->RenderView( 0.05f, 0.05f, (int)( start + time ), 1000 + time, 0, 0 );
		note( time );
		if( next < std::size( steps ) && steps[next].time == time ) {
			FakeSnapshot &s = Next();
			s.snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = steps[next].state;
			s.snap.playerState.event[0] = steps[next].ev;
			s.snap.playerState.eventparm[0] = steps[next].sound;
			Deliver();
			note( time );
			next++;
		}
	}
	EXPECT_EQ( played, ( std::vector<std::string>{ "100 sounds/announcer/countdown/get_ready_to_fight01",
						   "1700 sounds/announcer/countdown/get_ready_to_fight01", "3000 sounds/announcer/countdown/3_01",
						   "4000 sounds/announcer/countdown/2_01", "5000 sounds/announcer/countdown/1_01",
						   "6000 sounds/announcer/fight" } ) );
}

TEST_F( CgEvents, DamageShowsFromTheSideItCameFrom ) {
	FakeSnapshot &s = Next();
	const vec3_t fromTheLeft = { 0, -1, 0 };   // the damage travels to the right: it came from the left
	s.snap.playerState.event[0] = PSEV_DAMAGE_60;
	s.snap.playerState.eventparm[0] = DirToByte( fromTheLeft );
	Deliver();
	int lit = -1;
	for( int i = 0; i < 8; i++ )
		if( cg.damageDir[i] > 0 )
			lit = i;
	EXPECT_EQ( lit, 6 ) << "the sector at 270 degrees, on the left of the crosshair";
}

// The screen flashes red as the player is hurt, the more the heavier the damage, up to its last
// step.
TEST_F( CgEvents, HeavierDamageFlashesTheScreenRedder ) {
	const vec3_t ahead = { 1, 0, 0 };
	float last = 0.0f;
	for( const int ev : { PSEV_DAMAGE_20, PSEV_DAMAGE_40, PSEV_DAMAGE_60, PSEV_DAMAGE_80 } ) {
		realTime_ += 5000;
		exports->RenderView( 0.016f, 0.016f, realTime_, snaps_.back()->snap.serverTime, 0, 0 );
		FakeSnapshot &s = Next();
		s.snap.playerState.event[0] = ev;
		s.snap.playerState.eventparm[0] = DirToByte( ahead );
		Deliver();
		exports->RenderView( 0.016f, 0.016f, realTime_, s.snap.serverTime, 0, 0 );
		EXPECT_EQ( fake.lastView.blend[0], 1.0f ) << ev;
		EXPECT_GT( fake.lastView.blend[3], last + 0.01f ) << ev;
		last = fake.lastView.blend[3];
	}
	EXPECT_LT( last, 0.5f ) << "the match stays in sight";
}

}  // namespace
