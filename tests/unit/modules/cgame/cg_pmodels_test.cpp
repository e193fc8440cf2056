// Player models: the animation configuration (the shipped one and refused rows), and which
// frames a player is drawn with as it stands, runs, crouches, flies, jumps and dies, on the
// shipped map's floor.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "support/fake_cgame_imports.h"
#include "support/game_collision_env.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

std::string ShippedFile( const char *path ) {
	std::ifstream in( std::string( ARDVEX_SOURCE_DIR ) + "/basezvr/" + path );
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

TEST( CgAnimationConfig, TheShippedModelsRowsGiveEveryAnimationItsFramesAndSpeed ) {
	const std::string text = ShippedFile( "models/players/zoruda/animation.cfg" );
	ASSERT_FALSE( text.empty() );
	FakeCgameImports fake;
	pmodel_animset_t set;
	ASSERT_TRUE( CG_ParseAnimationConfig( text.c_str(), &set, "animation.cfg" ) ) << fake.Printed();
	EXPECT_EQ( set.firstframe[LEGS_STAND_IDLE], 27 );
	EXPECT_EQ( set.lastframe[LEGS_STAND_IDLE], 30 );
	EXPECT_EQ( set.loopingframes[LEGS_STAND_IDLE], 4 );
	EXPECT_NEAR( set.frametime[LEGS_STAND_IDLE], 1000.0f / 6, 0.01f );
	EXPECT_EQ( set.firstframe[48], 204 ) << "the last rows are read too";
	EXPECT_EQ( set.firstframe[49], 144 );
}

TEST( CgAnimationConfig, RefusesRowsThatAreNotAFrameRange ) {
	struct Case {
		const char *what, *text;
	} cases[] = {
		{ "a row cut short", "0 7 0 15\n8 8 1" },
		{ "last before first", "5 3 0 10" },
		{ "more looping frames than frames", "0 7 9 10" },
		{ "no frames per second", "0 7 0 0" },
		{ "a word", "0 seven 0 10" },
		{ "a range of no frames", "5 4 0 10" },
		{ "nothing", "// only a comment\n" },
	};
	FakeCgameImports fake;
	for( const Case &c : cases ) {
		fake.printed.clear();
		pmodel_animset_t set;
		EXPECT_FALSE( CG_ParseAnimationConfig( c.text, &set, "bad.cfg" ) ) << c.what;
		EXPECT_NE( fake.Printed().find( "bad.cfg" ), std::string::npos ) << c.what << ": " << fake.Printed();
	}
	// a short file is taken, the numbers it does not reach stand on its first row
	pmodel_animset_t set;
	ASSERT_TRUE( CG_ParseAnimationConfig( "3 9 2 20 // one row", &set, "short.cfg" ) );
	EXPECT_EQ( set.firstframe[1], 3 );
	EXPECT_EQ( set.firstframe[30], 3 );
	EXPECT_EQ( set.lastframe[30], 3 );
	EXPECT_GT( set.frametime[30], 0.0f ) << "a frame time of 0 would divide by zero";

	// a row for every animation number and one more: the one more is not read
	std::string rows;
	for( int anim = 1; anim <= PMODEL_MAX_ANIMS; anim++ )
		rows += std::to_string( anim * 10 ) + " " + std::to_string( anim * 10 + 3 ) + " 1 10\n";
	struct {
		pmodel_animset_t set;
		int after[4];
	} guarded = {};
	ASSERT_TRUE( CG_ParseAnimationConfig( rows.c_str(), &guarded.set, "long.cfg" ) ) << fake.Printed();
	EXPECT_EQ( guarded.set.firstframe[PMODEL_MAX_ANIMS - 1], ( PMODEL_MAX_ANIMS - 1 ) * 10 );
	EXPECT_EQ( guarded.set.lastframe[0], 0 ) << "number 0 is no animation";
	EXPECT_EQ( guarded.after[0], 0 ) << "nothing is written past the table";
}

class CgPlayerAnimation : public ::testing::Test {
protected:
	void SetUp() override {
		cms_ = testsupport::NewShippedMapState( mapBytes_ );
		fake.cms = cms_;
		fake.files["models/players/zoruda/animation.cfg"] = ShippedFile( "models/players/zoruda/animation.cfg" );
		fake.configstrings[CS_MODELS + 1] = "$models/players/zoruda";
		fake.configstrings[CS_SKINFILES + 1] = "models/players/zoruda/default";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
		ASSERT_GE( cgc.pmodels[1], 0 ) << fake.Printed();
		set = &cgc.pmodelList[cgc.pmodels[1]].animSet;
	}
	void TearDown() override {
		exports->Shutdown();
		CM_Free( cms_ );
	}

	// Player 2 on the west hall's floor in two snapshots, moving with the velocity.
	entity_state_t Player( const vec3_t velocity, bool crouched, float height = 40 ) {
		entity_state_t s = {};
		s.number = 2;
		s.type = ET_PLAYER;
		s.modelindex = 1;
		s.skinNum = 1;
		s.weapon = WEAP_ROCKETLAUNCHER;
		s.solid = 2 | ( 3 << 5 ) | ( ( crouched ? 6 : 9 ) << 10 );
		VectorSet( s.origin, -384, -128, height );
		VectorCopy( velocity, s.origin2 );
		return s;
	}
	void Show( const entity_state_t &state, unsigned int frame, unsigned int time ) {
		snaps_.push_back( std::make_unique<FakeSnapshot>( frame, time ) );
		FakeSnapshot &s = *snaps_.back();
		s.snap.parsedEntities[s.snap.numEntities++] = state;
		exports->NewSnapshot( &s.snap, snaps_.size() > 1 ? &snaps_[snaps_.size() - 2]->snap : nullptr );
	}
	// The legs' frame drawn at that time.
	int LegsFrame( unsigned int time ) {
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, (int)time, time, 0, 0 );
		for( const entity_t &e : fake.entities )
			if( fake.ModelName( e.model ) == "models/players/zoruda/lower.md3" )
				return e.frame;
		return -1;
	}
	int TorsoFrame() const {
		for( const entity_t &e : fake.entities )
			if( fake.ModelName( e.model ) == "models/players/zoruda/upper.md3" )
				return e.frame;
		return -1;
	}
	bool InAnimation( int frame, int anim ) const {
		return frame >= set->firstframe[anim] && frame <= set->lastframe[anim];
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	const pmodel_animset_t *set = nullptr;
	std::vector<uint8_t> mapBytes_;
	cmodel_state_t *cms_ = nullptr;
	std::vector<std::unique_ptr<FakeSnapshot>> snaps_;
};

TEST_F( CgPlayerAnimation, TheLegsFollowHowThePlayerMoves ) {
	struct Case {
		const char *what;
		vec3_t velocity;
		bool crouched;
		float height;
		int anim;
	} cases[] = {
		{ "standing", { 0, 0, 0 }, false, 40, LEGS_STAND_IDLE },
		{ "running forward", { 300, 0, 0 }, false, 40, LEGS_RUN_FORWARD },
		{ "walking backward", { -150, 0, 0 }, false, 40, LEGS_WALK_BACK },
		{ "crouched and still", { 0, 0, 0 }, true, 40, LEGS_CROUCH_IDLE },
		{ "crouched and moving", { 0, 200, 0 }, true, 40, LEGS_CROUCH_WALK },
		{ "high in the air", { 300, 0, 0 }, false, 200, LEGS_JUMP_NEUTRAL },
	};
	unsigned int frame = 1, time = 1000;
	for( const Case &c : cases ) {
		memset( cg_entities, 0, sizeof( cg_entities ) );
		const entity_state_t state = Player( c.velocity, c.crouched, c.height );
		Show( state, frame++, time );
		Show( state, frame++, time + 50 );
		const int legs = LegsFrame( time + 50 );
		EXPECT_TRUE( InAnimation( legs, c.anim ) ) << c.what << ": frame " << legs;
		EXPECT_TRUE( InAnimation( TorsoFrame(), TORSO_HOLD_HEAVYWEAPON ) ) << c.what << ": the rocket launcher is heavy";
		time += 1000;
	}
}

TEST_F( CgPlayerAnimation, AJumpPlaysOverTheRunAndEndsBackInIt ) {
	const vec3_t run = { 300, 0, 0 };
	entity_state_t state = Player( run, false );
	Show( state, 1, 1000 );
	Show( state, 2, 1050 );
	ASSERT_TRUE( InAnimation( LegsFrame( 1050 ), LEGS_RUN_FORWARD ) );
	state.events[0] = EV_JUMP;
	Show( state, 3, 1100 );
	const int jumping = LegsFrame( 1110 );
	EXPECT_TRUE( InAnimation( jumping, 16 ) || InAnimation( jumping, 17 ) ) << "frame " << jumping;
	state.events[0] = 0;
	Show( state, 4, 1150 );
	EXPECT_TRUE( InAnimation( LegsFrame( 2000 ), LEGS_RUN_FORWARD ) ) << "the one-shot ended";
}

TEST_F( CgPlayerAnimation, ACorpseDiesIntoItsPose ) {
	entity_state_t body = Player( vec3_origin, false );
	body.number = 20;
	body.type = ET_CORPSE;
	body.solid = 0;
	body.frame = 4 | ( 4 << 6 );   // the second lying pose on both halves
	body.events[0] = EV_DIE;
	body.eventParms[0] = 1;
	Show( body, 1, 1000 );
	const int dying = LegsFrame( 1010 );
	EXPECT_TRUE( InAnimation( dying, 3 ) ) << "dying forwards, frame " << dying;
	body.events[0] = 0;
	Show( body, 2, 1050 );
	EXPECT_TRUE( InAnimation( LegsFrame( 3000 ), BOTH_DEAD2 ) ) << "then it lies in its pose";
}

// A player's parts stand at their tags and the weapon in his hand at the upper body's, the upper
// body leaning with half his view's pitch and the rest turning with it; the legs' and the upper
// body's frames are blended between the frames of their animations. The weapon keeps its own
// colours on a coloured suit, and a corpse holds none.
TEST_F( CgPlayerAnimation, APlayerHoldsHisWeaponAndTurnsAsOne ) {
	fake.configstrings[CS_PLAYERINFOS + 1] = "\\name\\Ann\\color\\10 200 30";
	orientation_t torsoTag = {};
	Matrix_Identity( (vec_t *)torsoTag.axis );
	VectorSet( torsoTag.origin, 4, 0, 20 );
	fake.tags["models/players/zoruda/lower.md3:tag_torso"] = torsoTag;
	entity_state_t state = Player( vec3_origin, false );
	state.angles[YAW] = 90;     // facing north
	state.angles[PITCH] = 40;   // looking down
	const vec3_t legsAngles = { 0, 90, 0 }, upperAngles = { 20, 90, 0 };
	vec3_t legsAxis[3], upperAxis[3];
	AnglesToAxis( legsAngles, (vec_t *)legsAxis );
	AnglesToAxis( upperAngles, (vec_t *)upperAxis );
	const vec3_t legsAt = { -384, -128, 40 }, upperAt = { -384, -124, 60 };   // the tag 4 ahead and 20 up
	const auto placed = [&]( const entity_t &e, const float *at, const vec3_t axis[3], const std::string &what ) {
		EXPECT_LT( Distance( e.origin, at ), 0.01f ) << what;
		for( int i = 0; i < 3; i++ )
			EXPECT_LT( Distance( e.axis[i], axis[i] ), 0.001f ) << what << ": axis " << i;
	};
	static const char *const files[PMODEL_PARTS] = { "models/players/zoruda/lower.md3",
		"models/players/zoruda/upper.md3", "models/players/zoruda/head.md3" };
	Show( state, 1, 1000 );
	bool blended[PMODEL_PARTS] = {};
	for( unsigned int time = 1000; time < 1400; time += 20 ) {
		Show( state, time / 20, time );
		LegsFrame( time );
		int parts[PMODEL_PARTS] = {}, weapons = 0;
		for( const entity_t &e : fake.entities ) {
			for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
				if( fake.ModelName( e.model ) != files[part] )
					continue;
				parts[part]++;
				blended[part] |= e.backlerp > 0.2f && e.backlerp < 0.8f;
				if( part == LOWER )
					placed( e, legsAt, legsAxis, files[part] );
				else
					placed( e, upperAt, upperAxis, files[part] );
			}
			if( e.model == cgm.weaponModels[WEAP_ROCKETLAUNCHER] ) {
				weapons++;
				placed( e, upperAt, upperAxis, "the weapon" );
				EXPECT_EQ( std::vector<int>( e.shaderRGBA, e.shaderRGBA + 4 ), ( std::vector<int>{ 255, 255, 255, 255 } ) );
			}
		}
		for( int part = LOWER; part < PMODEL_PARTS; part++ )
			ASSERT_EQ( parts[part], 1 ) << files[part] << " at " << time;
		ASSERT_EQ( weapons, 1 ) << time;
	}
	// the head has one frame
	EXPECT_TRUE( blended[LOWER] ) << "the legs are drawn between their frames";
	EXPECT_TRUE( blended[UPPER] ) << "the upper body is drawn between its frames";

	state.number = 20;
	state.type = ET_CORPSE;
	Show( state, 100, 2000 );
	LegsFrame( 2000 );
	for( const entity_t &e : fake.entities )
		EXPECT_NE( e.model, cgm.weaponModels[WEAP_ROCKETLAUNCHER] ) << "a corpse holds no weapon";
}

// A player's shots leave the muzzle of the weapon in his hand where he is drawn, which flashes in
// the frame drawn as he fires and no longer a moment later.
TEST_F( CgPlayerAnimation, APlayersShotsLeaveTheMuzzleOfTheWeaponInHisHand ) {
	orientation_t flashTag = {};
	Matrix_Identity( (vec_t *)flashTag.axis );
	VectorSet( flashTag.origin, 30, 0, 0 );
	fake.tags[fake.ModelName( cgm.weaponModels[WEAP_ELECTROBOLT] ) + ":tag_flash"] = flashTag;
	entity_state_t state = Player( vec3_origin, false );
	state.weapon = WEAP_ELECTROBOLT;
	const vec3_t muzzle = { -354, -128, 40 };   // 30 ahead of him, facing east
	Show( state, 1, 1000 );
	Show( state, 2, 1050 );
	LegsFrame( 1050 );
	const auto flashes = [&] {
		int n = 0;
		for( const entity_t &e : fake.entities )
			n += e.rtype == ENTKIND_SPRITE && e.customShader == cgm.flash && Distance( e.origin, muzzle ) < 0.01f;
		return n;
	};
	EXPECT_EQ( flashes(), 0 ) << "before he fires";

	// he fires: his fire event, and the beam from his eye the server sends
	snaps_.push_back( std::make_unique<FakeSnapshot>( 3, 1100 ) );
	FakeSnapshot &shot = *snaps_.back();
	entity_state_t &firing = shot.snap.parsedEntities[shot.snap.numEntities++] = state;
	firing.events[0] = EV_FIREWEAPON;
	firing.eventParms[0] = WEAP_ELECTROBOLT;
	entity_state_t &beam = shot.Add( 40, ET_EVENT );
	VectorSet( beam.origin, -384, -128, 70 );
	VectorSet( beam.origin2, 1024, 0, 0 );
	beam.events[0] = EV_ELECTROTRAIL;
	beam.eventParms[0] = 2;
	exports->NewSnapshot( &shot.snap, &snaps_[snaps_.size() - 2]->snap );
	LegsFrame( 1050 );
	EXPECT_EQ( flashes(), 1 ) << "his muzzle flashes";
	bool fromMuzzle = false;
	for( const testsupport::FakeCgamePoly &p : fake.polyList ) {
		vec3_t start;
		for( int i = 0; i < 3; i++ )
			start[i] = ( p.verts[0][i] + p.verts[1][i] ) / 2;
		fromMuzzle |= p.shader == cgm.beamElectro && Distance( start, muzzle ) < 0.01f;
	}
	EXPECT_TRUE( fromMuzzle ) << "the beam leaves his weapon";
	LegsFrame( 1150 );
	EXPECT_EQ( flashes(), 0 ) << "the flash is gone a moment later";
}

// Other players' feet sound as they walk or run, a step at a time; a player standing still makes
// none.
TEST_F( CgPlayerAnimation, APlayersFeetSoundAsHeWalksOrRuns ) {
	struct Case {
		const char *what;
		vec3_t velocity;
		int fewest, most;   // steps in a second
	} cases[] = {
		{ "running", { 300, 0, 0 }, 2, 4 },
		{ "walking", { 150, 0, 0 }, 2, 3 },
		{ "standing", { 0, 0, 0 }, 0, 0 },
	};
	unsigned int frame = 1, time = 1000;
	for( const Case &c : cases ) {
		memset( cg_entities, 0, sizeof( cg_entities ) );
		const entity_state_t state = Player( c.velocity, false );
		int steps = 0;
		for( int i = 0; i < 20; i++, time += 50 ) {
			Show( state, frame++, time );
			for( const unsigned int at : { time, time + 25 } ) {
				LegsFrame( at );
				for( const testsupport::FakeCgameSound &sound : fake.sounds )
					steps += sound.entNum == 2 && sound.name.rfind( "sounds/players/footstep", 0 ) == 0;
			}
		}
		EXPECT_GE( steps, c.fewest ) << c.what;
		EXPECT_LE( steps, c.most ) << c.what;
		time += 1000;
	}
}

// A player model is loaded once however many model indexes name it; past the layer's table of
// models, a new one is drawn as the shipped model.
TEST_F( CgPlayerAnimation, AModelIsLoadedOnceAndModelsPastTheTableAreTheShippedOne ) {
	const int shipped = cgc.pmodels[1];
	fake.configstrings[CS_MODELS + 2] = "$models/players/zoruda";
	exports->ConfigString( CS_MODELS + 2, "" );
	EXPECT_EQ( cgc.pmodels[2], shipped );
	EXPECT_EQ( cgc.numPmodels, 1 );
	const std::string config = fake.files["models/players/zoruda/animation.cfg"];
	for( int i = 0; i < CG_MAX_PMODELS; i++ ) {
		const std::string name = "model" + std::to_string( i );
		fake.files["models/players/" + name + "/animation.cfg"] = config;
		fake.configstrings[CS_MODELS + 3 + i] = "$models/players/" + name;
		exports->ConfigString( CS_MODELS + 3 + i, "" );
	}
	EXPECT_EQ( cgc.numPmodels, CG_MAX_PMODELS );
	for( int i = 0; i < CG_MAX_PMODELS - 1; i++ )
		EXPECT_EQ( cgc.pmodels[3 + i], i + 1 ) << i;
	EXPECT_EQ( cgc.pmodels[3 + CG_MAX_PMODELS - 1], shipped ) << "one past the table";
}

// A model's animation file is its own, however long the one read before it; a model without
// one is drawn as the shipped model, and the console says why.
TEST_F( CgPlayerAnimation, AModelsAnimationsAreItsFilesOwn ) {
	fake.files["models/players/short/animation.cfg"] = "3 9 2 20 // one row";
	fake.configstrings[CS_MODELS + 2] = "$models/players/short";
	exports->ConfigString( CS_MODELS + 2, "" );
	ASSERT_GE( cgc.pmodels[2], 0 );
	ASSERT_NE( cgc.pmodels[2], cgc.pmodels[1] ) << fake.Printed();
	const pmodel_animset_t &own = cgc.pmodelList[cgc.pmodels[2]].animSet;
	EXPECT_EQ( own.firstframe[1], 3 );
	EXPECT_EQ( own.firstframe[LEGS_STAND_IDLE], 3 ) << "the numbers its one row does not reach stand on it";

	fake.printed.clear();
	fake.configstrings[CS_MODELS + 3] = "$models/players/bare";
	exports->ConfigString( CS_MODELS + 3, "" );
	EXPECT_EQ( cgc.pmodels[3], cgc.pmodels[1] );
	EXPECT_NE( fake.Printed().find( "Player model bare has no models/players/bare/animation.cfg" ), std::string::npos )
		<< fake.Printed();
}

// The suit tells players apart: in a game without teams each wears the colour of his player
// info, in a team game his team's; a player without a colour keeps the skin the game gave him. A
// corpse wears its player's colour.
TEST_F( CgPlayerAnimation, APlayerWearsHisOwnColourAndInATeamGameHisTeams ) {
	const char *const colored = "\\name\\Ann\\color\\10 200 30";
	struct Case {
		const char *what;
		int number, owner;   // the entity, and the player entity of a corpse (0: a player)
		const char *info;    // of the player
		bool teams;
		int team;
		const char *skin;
		uint8_t color[3];
		int slots = 8;       // of the server
	} cases[] = {
		{ "the last player of the most slots a server has", 256, 0, colored, false, TEAM_PLAYERS,
		  "models/players/zoruda/color", { 10, 200, 30 }, 256 },
		{ "his own colour", 2, 0, colored, false, TEAM_PLAYERS, "models/players/zoruda/color", { 10, 200, 30 } },
		{ "the first team", 2, 0, colored, true, TEAM_ALPHA, "models/players/zoruda/color", { 220, 50, 40 } },
		{ "the second team", 2, 0, colored, true, TEAM_BETA, "models/players/zoruda/color", { 40, 90, 230 } },
		{ "no colour", 2, 0, "\\name\\Ann", false, TEAM_PLAYERS, "models/players/zoruda/default", { 255, 255, 255 } },
		{ "the first slot's corpse", 20, 1, colored, false, TEAM_PLAYERS, "models/players/zoruda/color", { 10, 200, 30 } },
		{ "the last slot's corpse", 20, 8, colored, false, TEAM_PLAYERS, "models/players/zoruda/color", { 10, 200, 30 } },
		{ "a corpse of no slot", 20, 9, colored, false, TEAM_PLAYERS, "models/players/zoruda/default", { 255, 255, 255 } },
	};
	unsigned int frame = 1, time = 1000;
	for( const Case &c : cases ) {
		memset( cg_entities, 0, sizeof( cg_entities ) );
		const int owner = c.owner ? c.owner : c.number;
		fake.configstrings[CS_MAXCLIENTS] = std::to_string( c.slots );
		exports->ConfigString( CS_MAXCLIENTS, "" );
		for( int slot = 0; slot < 10; slot++ )
			fake.configstrings[CS_PLAYERINFOS + slot] = "\\name\\Other";
		fake.configstrings[CS_PLAYERINFOS + owner - 1] = c.info;
		entity_state_t state = Player( vec3_origin, false );
		state.number = c.number;
		state.team = c.team;
		if( c.owner ) {
			state.type = ET_CORPSE;
			state.modelindex2 = c.owner;
		}
		for( int i = 0; i < 2; i++ ) {
			snaps_.push_back( std::make_unique<FakeSnapshot>( frame++, time ) );
			FakeSnapshot &snap = *snaps_.back();
			snap.snap.gameState.stats[GAMESTATE_STAT_FLAGS] = c.teams ? MATCHFLAG_TEAM_BASED : 0;
			snap.snap.playerState.stats[STAT_HEALTH] = 100;   // the viewer lives: his earlier corpses show
			snap.snap.parsedEntities[snap.snap.numEntities++] = state;
			exports->NewSnapshot( &snap.snap, snaps_.size() > 1 ? &snaps_[snaps_.size() - 2]->snap : nullptr );
			time += 50;
		}
		LegsFrame( time );
		int parts = 0;
		for( const entity_t &e : fake.entities ) {
			if( fake.ModelName( e.model ).rfind( "models/players/zoruda/", 0 ) != 0 )
				continue;
			parts++;
			EXPECT_EQ( fake.NameOf( e.customSkin ), c.skin ) << c.what;
			EXPECT_EQ( std::vector<int>( e.shaderRGBA, e.shaderRGBA + 4 ),
				( std::vector<int>{ c.color[0], c.color[1], c.color[2], 255 } ) ) << c.what;
		}
		EXPECT_GE( parts, 2 ) << c.what;
		time += 1000;
	}
}

}  // namespace
