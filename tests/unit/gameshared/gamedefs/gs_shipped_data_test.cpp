// The shipped data against the shared tables: the player's animation configuration covers every
// animation number (the ones the shared choice and the corpses use as poses of their own), its
// skins dress every mesh, and everything the item table names is shipped.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "gameshared/gamedefs/gs_public.h"
#include "support/shipped_data.h"
#include "support/shipped_player.h"

namespace {

using testsupport::ShippedFile;

std::map<std::string, testsupport::ShippedBytes> Generated() {
	return testsupport::ShippedModelAndPictureFiles();
}

// animation.cfg: one row per number, whose numbers read back as the table.
TEST( ShippedPlayerAnimations, TheConfigurationCoversEveryNumberOfTheSharedTable ) {
	const auto &anims = testsupport::ShippedPlayerAnimations();
	ASSERT_EQ( (int)anims.size(), PMODEL_MAX_ANIMS - 1 );
	const int frames = testsupport::ShippedPlayerFrames();
	for( size_t i = 0; i < anims.size(); i++ ) {
		const testsupport::PlayerAnimation &a = anims[i];
		EXPECT_EQ( a.number, (int)i + 1 );
		EXPECT_GE( a.first, 0 );
		EXPECT_LE( a.first, a.last ) << a.name;
		EXPECT_LT( a.last, frames ) << a.name;
		EXPECT_LE( a.looping, a.last - a.first + 1 ) << a.name;
		EXPECT_GT( a.fps, 0 ) << a.name;
	}
	// the numbers the shared choice and the corpses use are poses of their own, looping
	const int base[] = { BOTH_DEAD1, BOTH_DEAD2, BOTH_DEAD3, LEGS_STAND_IDLE, LEGS_WALK_FORWARD, LEGS_WALK_BACK,
		LEGS_WALK_LEFT, LEGS_WALK_RIGHT, LEGS_RUN_FORWARD, LEGS_RUN_BACK, LEGS_RUN_LEFT, LEGS_RUN_RIGHT,
		LEGS_JUMP_NEUTRAL, LEGS_CROUCH_IDLE, LEGS_CROUCH_WALK, LEGS_SWIM_FORWARD, LEGS_SWIM_NEUTRAL,
		TORSO_HOLD_BLADE, TORSO_HOLD_PISTOL, TORSO_HOLD_LIGHTWEAPON, TORSO_HOLD_HEAVYWEAPON, TORSO_HOLD_AIMWEAPON,
		TORSO_SWIM };
	std::set<int> firsts;
	for( int n : base ) {
		const testsupport::PlayerAnimation &a = anims[(size_t)n - 1];
		EXPECT_GT( a.looping, 0 ) << a.name;
		EXPECT_TRUE( firsts.insert( a.first ).second ) << a.name << " shares its frames";
	}

	std::istringstream cfg( testsupport::ShippedPlayerAnimationConfig() );
	std::string line;
	size_t row = 0;
	while( std::getline( cfg, line ) ) {
		if( line.compare( 0, 2, "//" ) == 0 )
			continue;
		int first, last, looping, fps;
		ASSERT_EQ( sscanf( line.c_str(), "%d %d %d %d", &first, &last, &looping, &fps ), 4 ) << line;
		ASSERT_LT( row, anims.size() );
		EXPECT_EQ( first, anims[row].first );
		EXPECT_EQ( last, anims[row].last );
		EXPECT_EQ( looping, anims[row].looping );
		EXPECT_EQ( fps, anims[row].fps );
		row++;
	}
	EXPECT_EQ( row, anims.size() );
}

// Each skin file names a shader for each of the player's meshes, over a shipped picture.
TEST( ShippedPlayerSkins, EachSkinGivesEveryMeshAShippedPicture ) {
	const auto files = Generated();
	for( const char *name : testsupport::kShippedSkinFiles ) {
		const std::string text( files.at( name ).begin(), files.at( name ).end() );
		std::istringstream in( text );
		std::set<std::string> meshes;
		for( std::string pair; in >> pair; ) {
			const size_t comma = pair.find( ',' );
			ASSERT_NE( comma, std::string::npos ) << pair;
			meshes.insert( pair.substr( 0, comma ) );
			EXPECT_TRUE( files.count( pair.substr( comma + 1 ) + ".tga" ) ) << pair;
		}
		EXPECT_EQ( meshes, ( std::set<std::string>{ "legs", "torso", "head" } ) ) << name;
	}
}

// Every model, icon and sound that the item table names is shipped.
TEST( ShippedModels, EverythingTheItemTableNamesIsShipped ) {
	const auto files = Generated();
	std::set<std::string> sounds;
	for( const char *s : testsupport::kShippedSounds )
		sounds.insert( s );
	auto words = []( const char *list ) {
		std::vector<std::string> out;
		std::istringstream in( list ? list : "" );
		for( std::string w; in >> w; )
			out.push_back( w );
		return out;
	};
	for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		ASSERT_NE( item, nullptr );
		SCOPED_TRACE( item->classname );
		for( const char *model : { item->model, item->model2 } ) {
			if( model ) {
				EXPECT_TRUE( files.count( model ) ) << model;
			}
		}
		for( const std::string &model : words( item->precacheModels ) )
			EXPECT_TRUE( files.count( model ) ) << model;
		if( item->icon ) {
			EXPECT_TRUE( files.count( std::string( item->icon ) + ".tga" ) ) << item->icon;
		}
		if( item->pickupSound ) {
			EXPECT_TRUE( sounds.count( item->pickupSound ) ) << item->pickupSound;
		}
		for( const std::string &sound : words( item->precacheSounds ) )
			EXPECT_TRUE( sounds.count( sound ) ) << sound;
	}
}

}  // namespace
