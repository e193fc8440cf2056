// The shipped models, their skins and pictures: the committed files are what the generators make
// (and no stale file lies beside them), and every model loads through the renderer's loader with
// the frames and tags the client game relies on.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "ref_gl/models/r_model_alias.h"
#include "support/shipped_fonts.h"
#include "support/ref_model_env.h"
#include "support/shipped_data.h"
#include "support/shipped_player.h"

namespace {

using testsupport::ShippedFile;

std::vector<uint8_t> Committed( const std::string &path ) {
	std::ifstream in( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + path, std::ios::binary );
	return std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

std::map<std::string, testsupport::ShippedBytes> Generated() {
	return testsupport::ShippedModelAndPictureFiles();
}

TEST( ShippedModels, CommittedFilesAreWhatTheGeneratorsMakeAndNothingElseLiesThere ) {
	const auto files = Generated();
	for( const auto &f : files )
		EXPECT_TRUE( Committed( f.first ) == f.second ) << f.first << " differs; run make_shipped_data " ARDVEX_SOURCE_DIR "/basezvr";
	for( const char *folder : { "models", "gfx" } )
		for( const auto &entry : std::filesystem::recursive_directory_iterator( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + folder ) ) {
			if( !entry.is_regular_file() )
				continue;
			const std::string path = entry.path().string().substr( strlen( ARDVEX_SOURCE_DIR "/basezvr/" ) );
			if( path == testsupport::kConsoleBackgroundPath )
				continue;   // the fonts' generator makes it (and its test checks it)
			EXPECT_TRUE( files.count( path ) ) << path << " is no generator's";
		}
	for( const char *name : testsupport::kShippedModels )
		EXPECT_TRUE( files.count( name ) ) << name;
	for( const char *name : testsupport::kShippedSkinFiles )
		EXPECT_TRUE( files.count( name ) ) << name;
	for( auto list : { std::vector<const char *>( std::begin( testsupport::kShippedSprites ), std::end( testsupport::kShippedSprites ) ),
			 std::vector<const char *>( std::begin( testsupport::kShippedIcons ), std::end( testsupport::kShippedIcons ) ) } )
		for( const char *name : list )
			EXPECT_TRUE( files.count( std::string( name ) + ".tga" ) ) << name;
}

class ShippedModelLoads : public RefModels {
protected:
	const aliasmodel_t *Load( const std::string &name, const testsupport::ShippedBytes &bytes ) {
		const std::string error = LoadWith( Mod_LoadAliasMD3Model, name.c_str(), bytes );
		EXPECT_EQ( error, "" ) << name;
		return error.empty() ? (const aliasmodel_t *)mod_.extradata : nullptr;
	}
	static std::set<std::string> TagsOf( const aliasmodel_t *m ) {
		std::set<std::string> tags;
		for( int i = 0; i < m->numtags; i++ )
			tags.insert( m->tags[i].name );
		return tags;
	}
};

TEST_F( ShippedModelLoads, EveryModelLoadsWithTheFramesAndTagsTheClientGameUses ) {
	const auto files = Generated();
	const int playerFrames = testsupport::ShippedPlayerFrames();
	for( const char *name : testsupport::kShippedModels ) {
		SCOPED_TRACE( name );
		const std::string n = name;
		const aliasmodel_t *m = Load( n, files.at( n ) );
		ASSERT_NE( m, nullptr );
		ASSERT_GT( m->nummeshes, 0 );
		for( int i = 0; i < m->nummeshes; i++ ) {
			ASSERT_EQ( m->meshes[i].numskins, 1 );
			EXPECT_NE( m->meshes[i].skins[0].shader, nullptr );
		}
		// small enough to read at a glance and to hold in a hand: within the player's box or so
		EXPECT_LT( mod_.radius, 64 );
		std::set<std::string> wanted;
		int frames = 1;
		if( n.find( "/players/" ) != std::string::npos ) {
			if( n.find( "lower" ) != std::string::npos ) {
				wanted = { "tag_torso" };
				frames = playerFrames;
			} else if( n.find( "upper" ) != std::string::npos ) {
				wanted = { "tag_head", "tag_weapon" };
				frames = playerFrames;
			}
		} else if( n.find( "models/weapons/" ) == 0 ) {
			wanted = { "tag_flash" };
		}
		EXPECT_EQ( m->numframes, frames );
		EXPECT_EQ( TagsOf( m ), wanted );
	}
}

// The feet stand on the bottom of the player's box in the standing frame, and a corpse lies low.
TEST_F( ShippedModelLoads, ThePlayerStandsOnItsBoxFloorAndLiesLowWhenDead ) {
	const auto files = Generated();
	const aliasmodel_t *legs = Load( "models/players/zoruda/lower.md3", files.at( "models/players/zoruda/lower.md3" ) );
	ASSERT_NE( legs, nullptr );
	const auto &anims = testsupport::ShippedPlayerAnimations();
	const float boxFloor = -24;
	const aliasframe_t &stand = legs->frames[anims[7 - 1].first];
	EXPECT_NEAR( stand.mins[2], boxFloor, 0.5f );
	const aliasframe_t &dead = legs->frames[anims[2 - 1].first];
	EXPECT_LT( dead.maxs[2], 0 ) << "a lying body is below the origin";
	const aliasframe_t &crouch = legs->frames[anims[20 - 1].first];
	EXPECT_NEAR( crouch.mins[2], boxFloor, 0.5f );
	EXPECT_LT( crouch.maxs[2], stand.maxs[2] - 5 );
}

}  // namespace
