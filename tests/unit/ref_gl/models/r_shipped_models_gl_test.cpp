// The shipped models drawn by the real renderer in the shipped map: the player joined from its
// three parts by their tags, with a skin file and a weapon in the hand, stands as a figure taller
// than wide in the skin's colours; every weapon and item draws in front of the eye. With
// ARDVEX_SHOT_DIR set the pictures are written there as PNG files, to look at.
#include "ref_gl/r_local.h"
#include "support/ref_world_window_env.h"
#include "support/shipped_data.h"
#include "support/shipped_player.h"

namespace {

class ShippedModelsGL : public RefWorldWindow {
protected:
	void SetUp() override {
		RefWorldWindow::SetUp();
		if( IsSkipped() )
			return;
		PutShippedModelsAndPictures();
		StartShippedWorld();
	}

	// A model entity standing at the origin, turned by the yaw.
	static entity_t Placed( model_s *model, const vec3_t origin, float yaw ) {
		entity_t e{};
		e.model = model;
		e.scale = 1;
		Vector4Set( e.shaderRGBA, 255, 255, 255, 255 );
		VectorCopy( origin, e.origin );
		VectorCopy( origin, e.lightingOrigin );
		const float a = DEG2RAD( yaw );
		VectorSet( e.axis[0], cosf( a ), sinf( a ), 0 );
		VectorSet( e.axis[1], -sinf( a ), cosf( a ), 0 );
		VectorSet( e.axis[2], 0, 0, 1 );
		return e;
	}

	// Places a part at a tag of its parent.
	static entity_t AtTag( const entity_t &parent, model_s *model, const char *tag ) {
		orientation_t o;
		EXPECT_TRUE( R_LerpTag( &o, parent.model, parent.frame, parent.frame, 0, tag ) ) << tag;
		entity_t e = parent;
		e.model = model;
		for( int i = 0; i < 3; i++ ) {
			e.origin[i] = parent.origin[i] + o.origin[0] * parent.axis[0][i] + o.origin[1] * parent.axis[1][i] +
				o.origin[2] * parent.axis[2][i];
			for( int j = 0; j < 3; j++ )
				e.axis[j][i] = o.axis[j][0] * parent.axis[0][i] + o.axis[j][1] * parent.axis[1][i] + o.axis[j][2] * parent.axis[2][i];
		}
		return e;
	}

	// The player at the origin turned by the yaw, showing the frame of both halves.
	void AddPlayer( const vec3_t origin, float yaw, int lowerFrame, int upperFrame, const char *weapon,
		const char *skin = "models/players/zoruda/default", const uint8_t *color = nullptr ) {
		model_s *lower = R_RegisterModel( "models/players/zoruda/lower.md3" );
		model_s *upper = R_RegisterModel( "models/players/zoruda/upper.md3" );
		model_s *head = R_RegisterModel( "models/players/zoruda/head.md3" );
		ASSERT_TRUE( lower && upper && head );
		entity_t legs = Placed( lower, origin, yaw );
		legs.frame = legs.oldframe = lowerFrame;
		legs.customSkin = R_RegisterSkinFile( skin );
		ASSERT_NE( legs.customSkin, nullptr ) << skin;
		if( color )
			Vector4Set( legs.shaderRGBA, color[0], color[1], color[2], 255 );
		entity_t torso = AtTag( legs, upper, "tag_torso" );
		torso.frame = torso.oldframe = upperFrame;
		entity_t face = AtTag( torso, head, "tag_head" );
		face.frame = face.oldframe = 0;
		R_AddEntityToScene( &legs );
		R_AddEntityToScene( &torso );
		R_AddEntityToScene( &face );
		if( weapon ) {
			entity_t gun = AtTag( torso, R_RegisterModel( weapon ), "tag_weapon" );
			gun.customSkin = nullptr;
			gun.frame = gun.oldframe = 0;
			R_AddEntityToScene( &gun );
		}
	}

	void AddModel( const char *name, const vec3_t origin, float yaw ) {
		model_s *model = R_RegisterModel( name );
		ASSERT_NE( model, nullptr ) << name;
		entity_t e = Placed( model, origin, yaw );
		R_AddEntityToScene( &e );
	}

	// From the west hall's south side, looking north along x = -300.
	static refdef_t Ahead() {
		const vec3_t origin = { -300, -200, 40 }, forward = { 0, 1, 0 }, left = { -1, 0, 0 };
		return ViewFrom( origin, forward, left );
	}

	std::vector<RefPixel> Draw( const std::function<void()> &add, const char *shot ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		add();
		refdef_t rd = Ahead();
		R_RenderScene( &rd );
		std::vector<RefPixel> picture = ReadWindow();
		R_EndFrame();
		SaveShot( picture, shot );
		return picture;
	}

	// The first frames of standing still and of holding a heavy weapon.
	static void StandingFrames( int &stand, int &hold ) {
		stand = hold = -1;
		for( const testsupport::PlayerAnimation &a : testsupport::ShippedPlayerAnimations() ) {
			if( a.number == 7 )
				stand = a.first;
			if( a.number == 35 )
				hold = a.first;
		}
	}

	// The box of the pixels that differ from the empty view.
	struct Changed {
		int count = 0, x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
	};
	static Changed Difference( const std::vector<RefPixel> &empty, const std::vector<RefPixel> &drawn, int fromX = 0,
		int toX = kWidth ) {
		Changed c;
		for( int y = 0; y < kHeight; y++ )
			for( int x = fromX; x < toX; x++ ) {
				const RefPixel a = empty[y * kWidth + x], b = drawn[y * kWidth + x];
				if( abs( a.r - b.r ) + abs( a.g - b.g ) + abs( a.b - b.b ) < 24 )
					continue;
				c.count++;
				c.x0 = std::min( c.x0, x );
				c.x1 = std::max( c.x1, x );
				c.y0 = std::min( c.y0, y );
				c.y1 = std::max( c.y1, y );
			}
		return c;
	}
};

TEST_F( ShippedModelsGL, ThePlayerStandsAsAFigureInItsSkinsColours ) {
	const std::vector<RefPixel> empty = Draw( [] {}, "empty" );
	int stand, hold;
	StandingFrames( stand, hold );
	const vec3_t at = { -300, -80, 24 };
	const std::vector<RefPixel> drawn = Draw( [&] {
		AddPlayer( at, -60, stand, hold, "models/weapons/rlauncher/rlauncher.md3" ); }, "player" );
	const Changed c = Difference( empty, drawn );
	ASSERT_GT( c.count, 600 );
	EXPECT_GT( c.y1 - c.y0, ( c.x1 - c.x0 ) * 6 / 5 ) << "taller than wide";
	// the skin's blue suit and orange armour show
	int blue = 0, orange = 0;
	for( int y = c.y0; y <= c.y1; y++ )
		for( int x = c.x0; x <= c.x1; x++ ) {
			const RefPixel p = drawn[y * kWidth + x];
			blue += p.b > p.r + 25 && p.b > p.g;
			orange += p.r > p.b + 60 && p.g > p.b;
		}
	EXPECT_GT( blue, 40 );
	EXPECT_GT( orange, 10 );

	// a pose of every kind draws (the corpse lies lower and wider than it stands)
	const std::vector<RefPixel> dead = Draw( [&] { AddPlayer( at, -60, 8, 8, nullptr ); }, "dead" );
	const Changed d = Difference( empty, dead );
	ASSERT_GT( d.count, 200 );
	EXPECT_GT( d.y0, c.y0 + 10 );
	const int frames = testsupport::ShippedPlayerFrames();
	for( int f : { 40, 66, 100, 110, 160, frames - 1 } )
		Draw( [&] { AddPlayer( at, -60, f, f, "models/weapons/plasmagun/plasmagun.md3" ); }, ( "frame" + std::to_string( f ) ).c_str() );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// The colour skin's suit is drawn in the entity's colour, lit as the other skins are.
TEST_F( ShippedModelsGL, TheColourSkinsSuitWearsTheEntitysColour ) {
	const std::vector<RefPixel> empty = Draw( [] {}, "empty" );
	int stand, hold;
	StandingFrames( stand, hold );
	const vec3_t at = { -300, -80, 24 };
	struct Case {
		const char *what;
		uint8_t color[3];
		std::function<bool( const RefPixel & )> shows;
	} cases[] = {
		{ "green", { 40, 220, 60 }, []( const RefPixel &p ) { return p.g > p.r + 40 && p.g > p.b + 40; } },
		{ "magenta", { 230, 40, 220 }, []( const RefPixel &p ) { return p.r > p.g + 40 && p.b > p.g + 40; } },
	};
	for( const Case &c : cases ) {
		const std::vector<RefPixel> drawn = Draw( [&] {
			AddPlayer( at, -60, stand, hold, nullptr, "models/players/zoruda/color", c.color ); }, c.what );
		const Changed d = Difference( empty, drawn );
		ASSERT_GT( d.count, 600 ) << c.what;
		int shown = 0, blue = 0;
		for( int y = d.y0; y <= d.y1; y++ )
			for( int x = d.x0; x <= d.x1; x++ ) {
				const RefPixel p = drawn[y * kWidth + x];
				shown += c.shows( p );
				blue += p.b > p.r + 25 && p.b > p.g + 25;
			}
		EXPECT_GT( shown, d.count / 4 ) << c.what << ": the suit wears the colour";
		EXPECT_LT( blue, d.count / 20 ) << c.what << ": nothing of the default skin's blue suit";
	}
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// Every shipped model draws something where it stands, one at a time in front of the eye.
TEST_F( ShippedModelsGL, EveryModelDrawsInFrontOfTheEye ) {
	const std::vector<RefPixel> empty = Draw( [] {}, "empty" );
	for( const char *name : testsupport::kShippedModels ) {
		const std::string n = name;
		const bool view = n.find( "_view" ) != std::string::npos;
		const bool big = n.find( "players" ) != std::string::npos;
		const vec3_t at = { -300, view ? -200.0f : ( big ? -100.0f : -150.0f ), 40 };
		std::string shot = n.substr( n.rfind( '/' ) + 1 );
		shot.resize( shot.size() - 4 );
		const std::vector<RefPixel> drawn = Draw( [&] { AddModel( name, at, view ? 90.0f : -60.0f ); }, shot.c_str() );
		EXPECT_GT( Difference( empty, drawn ).count, 40 ) << name;
	}
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// The sprites' and simple items' shaders come from the shipped scripts, each over its picture.
TEST_F( ShippedModelsGL, EverySpriteShaderDrawsItsPicture ) {
	std::vector<std::string> names( std::begin( testsupport::kShippedSprites ), std::end( testsupport::kShippedSprites ) );
	for( const char *simple : { "gfx/simpleitems/weapon/rocket", "gfx/simpleitems/health/100", "gfx/simpleitems/powerup/quad" } )
		names.push_back( simple );
	for( const std::string &name : names ) {
		shader_s *s = R_RegisterShader( name.c_str() );
		ASSERT_NE( s, nullptr ) << name;
		EXPECT_EQ( s->type, SHADERTYPE_SCRIPT ) << name << " has no script";
		ASSERT_GE( s->numpasses, 1 ) << name;
		EXPECT_NE( s->passes[0].images[0], r_notexture ) << name << " lacks its picture";
	}
}

}  // namespace
