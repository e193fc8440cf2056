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
	// One event on an entity of the next snapshot; the sounds it started.
	std::vector<FakeCgameSound> Event( int entNum, int type, int ev, int parm ) {
		entity_state_t &s = Next().Add( entNum, type );
		VectorSet( s.origin, 10, 20, 30 );
		s.events[0] = ev;
		s.eventParms[0] = parm;
		Deliver();
		return fake.sounds;
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
};

TEST_F( CgEvents, EachEventPlaysItsSoundWhereItHappens ) {
	struct Case {
		const char *what;
		int entNum, type, ev, parm;
		const char *sound;
		FakeCgameSound::Kind kind;
	} cases[] = {
		{ "a rocket fired by another player", 2, ET_PLAYER, EV_FIREWEAPON, WEAP_ROCKETLAUNCHER,
		  "sounds/weapons/rocketlauncher_fire", FakeCgameSound::Relative },
		{ "the gunblade's strong blast", 2, ET_PLAYER, EV_FIREWEAPON, WEAP_GUNBLADE | FIREWEAPON_STRONG_BIT,
		  "sounds/weapons/gunblade_blast", FakeCgameSound::Relative },
		{ "the gunblade's slash", 2, ET_PLAYER, EV_FIREWEAPON, WEAP_GUNBLADE, "sounds/weapons/gunblade_slash",
		  FakeCgameSound::Relative },
		{ "a rocket explosion at its point", 40, ET_EVENT, EV_ROCKET_EXPLOSION, DIRECTION_BYTE_NONE,
		  "sounds/weapons/rocket_explosion", FakeCgameSound::Fixed },
		{ "a grenade explosion", 40, ET_EVENT, EV_GRENADE_EXPLOSION, 5, "sounds/weapons/grenade_explosion",
		  FakeCgameSound::Fixed },
		{ "a plasma hit", 40, ET_EVENT, EV_PLASMA_EXPLOSION, 5, "sounds/weapons/plasma_hit", FakeCgameSound::Fixed },
		{ "light pain", 2, ET_PLAYER, EV_PAIN, 3, "sounds/players/pain100", FakeCgameSound::Relative },
		{ "heavy pain", 2, ET_PLAYER, EV_PAIN, 0, "sounds/players/pain25", FakeCgameSound::Relative },
		{ "a death", 21, ET_CORPSE, EV_DIE, 2, "sounds/players/death", FakeCgameSound::Relative },
		{ "another player's jump", 2, ET_PLAYER, EV_JUMP, 0, "sounds/players/jump", FakeCgameSound::Relative },
		{ "a dash", 2, ET_PLAYER, EV_DASH, 1, "sounds/players/dash", FakeCgameSound::Relative },
		{ "a hard landing", 2, ET_PLAYER, EV_FALL, 5, "sounds/players/fall", FakeCgameSound::Relative },
		{ "a deadly fall", 2, ET_PLAYER, EV_FALL, 15, "sounds/players/falldeath", FakeCgameSound::Relative },
		{ "the blade striking a wall", 40, ET_EVENT, EV_BLADE_IMPACT, 0, "sounds/weapons/blade_hit",
		  FakeCgameSound::Fixed },
		{ "an item coming back", 41, ET_EVENT, EV_ITEM_RESPAWN, HEALTH_MEGA, "sounds/items/item_respawn",
		  FakeCgameSound::Fixed },
		{ "a teleport", 41, ET_EVENT, EV_PLAYER_TELEPORT_IN, 0, "sounds/world/teleport", FakeCgameSound::Fixed },
		{ "a door's own sound", 30, ET_GENERIC, EV_DOOR_START_MOVING, 5, "sounds/movers/door_start",
		  FakeCgameSound::Relative },
		{ "a weapon brought up", 2, ET_PLAYER, EV_WEAPONACTIVATE, WEAP_PLASMAGUN, "sounds/weapons/weapon_activate",
		  FakeCgameSound::Relative },
		{ "fire without ammunition", 2, ET_PLAYER, EV_NOAMMOCLICK, 0, "sounds/weapons/weapon_noammo",
		  FakeCgameSound::Relative },
		{ "a weapon put away", 2, ET_PLAYER, EV_WEAPONDROP, 0, "sounds/weapons/weapon_drop", FakeCgameSound::Relative },
		{ "a body torn apart", 21, ET_CORPSE, EV_GIB, 0, "sounds/misc/gib", FakeCgameSound::Relative },
		{ "a body blown apart", 42, ET_EVENT, EV_GIB_BURST, 60, "sounds/misc/gib", FakeCgameSound::Fixed },
	};
	for( const Case &c : cases ) {
		const std::vector<FakeCgameSound> sounds = Event( c.entNum, c.type, c.ev, c.parm );
		ASSERT_FALSE( sounds.empty() ) << c.what;
		EXPECT_EQ( sounds[0].name, c.sound ) << c.what;
		EXPECT_EQ( sounds[0].kind, c.kind ) << c.what;
		if( c.kind == FakeCgameSound::Relative ) {
			EXPECT_EQ( sounds[0].entNum, c.entNum ) << c.what;
		}
		if( c.kind == FakeCgameSound::Fixed ) {
			EXPECT_EQ( sounds[0].origin[1], 20 ) << c.what;
		}
	}
}

// The one-shot animations an event asks of a player model's legs and torso (0: that half keeps
// what it plays).
TEST_F( CgEvents, EachEventAsksItsOneShotAnimationOfTheLegsAndTorso ) {
	struct Case {
		const char *what;
		int type, ev, parm;
		int legs, torso;
	} cases[] = {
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
	} cases[] = {
		{ "a bullet into the wall", EV_FIRE_BULLET, WEAP_MACHINEGUN | FIREWEAPON_STRONG_BIT, 5, walls, east, 1 },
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
		shot.ownerNum = shooter;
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
		if( !c.struck ) {
			EXPECT_EQ( hits, 0 ) << c.what << ": nothing struck, nothing heard";
			EXPECT_TRUE( flares.empty() ) << c.what;
			continue;
		}
		EXPECT_EQ( hits, 1 ) << c.what;
		EXPECT_GE( flaresAt( hitAt ), 1 ) << c.what << ": heard where it struck";
		ASSERT_EQ( (int)flares.size(), c.struck ) << c.what;
		if( c.ev == EV_FIRE_BULLET ) {
			EXPECT_NEAR( flares[0][0], -8.0f, 0.5f ) << c.what << ": on the east wall";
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

}  // namespace
