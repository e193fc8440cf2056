// The shipped map is what the map writer makes, and a game can use it: it loads, and its
// spawn points stand in open space above the floor.
#include <cstdio>
#include <string>

#include <gmock/gmock.h>

#include "cm_test_state.h"
#include "support/zip_writer.h"

using namespace mapwriter;

namespace {

TEST( CmShippedMap, CommittedFileEqualsTheWriterOutput ) {
	const std::string committed = testsupport::ReadFileBytes( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + SHIPPED_MAP_PATH );
	const std::vector<uint8_t> written = WriteMap( ShippedMap() );
	EXPECT_TRUE( committed == std::string( written.begin(), written.end() ) )
		<< "run make_fixture_maps " ARDVEX_SOURCE_DIR "/basezvr " ARDVEX_SOURCE_DIR "/tests/fuzz/seeds";
}

// The text of the key in one entity block, or "".
static std::string KeyOf( const std::string &block, const std::string &key ) {
	const std::string pattern = "\"" + key + "\" \"";
	const size_t at = block.find( pattern );
	if( at == std::string::npos )
		return "";
	const size_t start = at + pattern.size();
	return block.substr( start, block.find( '"', start ) - start );
}

TEST( CmShippedMap, SpawnPointsAndItemsStandInOpenSpace ) {
	cmtest::State cms;
	cms.Load( WriteMap( ShippedMap() ), "maps/halls.bsp" );
	const std::string ents = CM_EntityString( cms.get() );
	int spawns = 0, items = 0;
	for( size_t open = ents.find( '{' ); open != std::string::npos; open = ents.find( '{', open + 1 ) ) {
		const std::string block = ents.substr( open, ents.find( '}', open ) - open );
		const std::string classname = KeyOf( block, "classname" ), origin = KeyOf( block, "origin" );
		if( origin.empty() )
			continue;
		vec3_t org;
		ASSERT_EQ( sscanf( origin.c_str(), "%f %f %f", &org[0], &org[1], &org[2] ), 3 );
		const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 }, down = { org[0], org[1], org[2] - 64 };
		trace_t tr;
		CM_TransformedBoxTrace( cms.get(), &tr, org, org, mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		EXPECT_FALSE( tr.startsolid ) << block;
		if( classname == "target_push" )
			continue;   // a jump pad's aim point lies in the air
		CM_TransformedBoxTrace( cms.get(), &tr, org, down, mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		EXPECT_LT( tr.fraction, 1 ) << "a floor under " << block;
		spawns += classname == "info_player_deathmatch";
		items += !classname.compare( 0, 5, "item_" ) || !classname.compare( 0, 7, "weapon_" ) || !classname.compare( 0, 5, "ammo_" );
	}
	EXPECT_EQ( spawns, 4 );
	EXPECT_GE( items, 8 );
	EXPECT_NE( ents.find( "\"classname\" \"worldspawn\"" ), std::string::npos );
	for( const char *kind : { "func_door", "trigger_push", "trigger_teleport", "misc_teleporter_dest" } )
		EXPECT_NE( ents.find( std::string( "\"classname\" \"" ) + kind + "\"" ), std::string::npos ) << kind;
}

// The door, the jump pad and the teleporter are brush models of their own; the door fills the
// doorway, so the halls stay joined only through it.
TEST( CmShippedMap, DoorJumpPadAndTeleporterAreInlineModels ) {
	cmtest::State cms;
	cms.Load( WriteMap( ShippedMap() ), "maps/halls.bsp" );
	ASSERT_GE( CM_NumInlineModels( cms.get() ), 5 );
	vec3_t mins, maxs;
	CM_InlineModelBounds( cms.get(), CM_InlineModel( cms.get(), 2 ), mins, maxs );
	// model bounds carry one unit of margin
	EXPECT_EQ( mins[1], -65 );
	EXPECT_EQ( maxs[1], 65 );
	EXPECT_EQ( maxs[2], 129 );
	const vec3_t start = { -64, 0, 48 }, end = { 64, 0, 48 };
	trace_t tr;
	CM_TransformedBoxTrace( cms.get(), &tr, start, end, vec3_origin, vec3_origin, CM_InlineModel( cms.get(), 2 ),
		MASK_PLAYERSOLID, vec3_origin, vec3_origin );
	EXPECT_LT( tr.fraction, 1 ) << "the door blocks the doorway";
}

} // namespace
