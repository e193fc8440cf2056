// The shipped map is what the map writer makes, and a game can use it: it loads, and its
// spawn points stand in open space above the floor.
#include <array>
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

// The spawn points and items of a map's entities that stand in open space with a floor under them.
struct Placed {
	int spawns = 0, items = 0;
};
static Placed CheckPlacements( cmodel_state_t *cms ) {
	Placed placed;
	const std::string ents = CM_EntityString( cms );
	for( size_t open = ents.find( '{' ); open != std::string::npos; open = ents.find( '{', open + 1 ) ) {
		const std::string block = ents.substr( open, ents.find( '}', open ) - open );
		const std::string classname = KeyOf( block, "classname" ), origin = KeyOf( block, "origin" );
		if( origin.empty() )
			continue;
		vec3_t org;
		EXPECT_EQ( sscanf( origin.c_str(), "%f %f %f", &org[0], &org[1], &org[2] ), 3 ) << block;
		const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 }, down = { org[0], org[1], org[2] - 64 };
		trace_t tr;
		CM_TransformedBoxTrace( cms, &tr, org, org, mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		EXPECT_FALSE( tr.startsolid ) << block;
		// the server sends nothing that stands in no area, and to a viewer in no cluster only himself
		EXPECT_GE( CM_LeafArea( cms, CM_PointLeafnum( cms, org ) ), 0 ) << block;
		EXPECT_GE( CM_LeafCluster( cms, CM_PointLeafnum( cms, org ) ), 0 ) << block;
		if( classname == "target_push" )
			continue;   // a jump pad's aim point lies in the air
		CM_TransformedBoxTrace( cms, &tr, org, down, mins, maxs, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
		EXPECT_LT( tr.fraction, 1 ) << "a floor under " << block;
		placed.spawns += classname == "info_player_deathmatch";
		placed.items += !classname.compare( 0, 5, "item_" ) || !classname.compare( 0, 7, "weapon_" ) || !classname.compare( 0, 5, "ammo_" );
	}
	EXPECT_NE( ents.find( "\"classname\" \"worldspawn\"" ), std::string::npos );
	for( const char *kind : { "func_door", "trigger_push", "trigger_teleport", "misc_teleporter_dest" } )
		EXPECT_NE( ents.find( std::string( "\"classname\" \"" ) + kind + "\"" ), std::string::npos ) << kind;
	return placed;
}

TEST( CmShippedMap, SpawnPointsAndItemsStandInOpenSpace ) {
	cmtest::State cms;
	cms.Load( WriteMap( ShippedMap() ), "maps/halls.bsp" );
	const Placed placed = CheckPlacements( cms.get() );
	EXPECT_EQ( placed.spawns, 4 );
	EXPECT_GE( placed.items, 8 );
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

// ---- the arena ----

TEST( CmFoundryMap, CommittedFileEqualsTheWriterOutput ) {
	const std::string committed = testsupport::ReadFileBytes( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + FOUNDRY_MAP_PATH );
	const std::vector<uint8_t> written = WriteMap( FoundryMap() );
	EXPECT_TRUE( committed == std::string( written.begin(), written.end() ) )
		<< "run make_fixture_maps " ARDVEX_SOURCE_DIR "/basezvr " ARDVEX_SOURCE_DIR "/tests/fuzz/seeds";
}

// A spawn point in every room, every kind of item, each standing clear with a floor under it.
TEST( CmFoundryMap, EveryRoomHasASpawnPointAndEveryKindOfItemStandsInOpenSpace ) {
	cmtest::State cms;
	cms.Load( WriteMap( FoundryMap() ), FOUNDRY_MAP_PATH );
	const Placed placed = CheckPlacements( cms.get() );
	EXPECT_GE( placed.spawns, 8 );
	const std::string ents = CM_EntityString( cms.get() );
	for( const FoundryRoom &room : FoundryRooms() ) {
		if( room.maxs[0] - room.mins[0] < 400 || room.maxs[1] - room.mins[1] < 400 )
			continue;   // passages and stairs
		int inside = 0;
		for( size_t at = ents.find( "info_player_deathmatch" ); at != std::string::npos; at = ents.find( "info_player_deathmatch", at + 1 ) ) {
			const std::string block = ents.substr( at, ents.find( '}', at ) - at );
			vec3_t o;
			ASSERT_EQ( sscanf( KeyOf( block, "origin" ).c_str(), "%f %f %f", &o[0], &o[1], &o[2] ), 3 );
			inside += o[0] > room.mins[0] && o[0] < room.maxs[0] && o[1] > room.mins[1] && o[1] < room.maxs[1] &&
				o[2] > room.mins[2] && o[2] < room.maxs[2];
		}
		EXPECT_GE( inside, 1 ) << room.name;
	}
	for( const char *kind : { "weapon_", "ammo_", "item_armor_", "item_health_", "item_quad", "item_regen", "item_ardshell",
			 "item_ammopack" } )
		EXPECT_NE( ents.find( std::string( "\"" ) + kind ), std::string::npos ) << kind;
}

// The loft lies above the halls, and the door, the jump pad and the teleporter are brush models.
TEST( CmFoundryMap, TheLoftIsAboveTheGroundAndTheMoversAreInlineModels ) {
	cmtest::State cms;
	cms.Load( WriteMap( FoundryMap() ), FOUNDRY_MAP_PATH );
	ASSERT_EQ( CM_NumInlineModels( cms.get() ), 4 );
	trace_t tr;
	const vec3_t loft = { 0, 700, 260 }, below = { 0, 700, 0 };
	CM_TransformedBoxTrace( cms.get(), &tr, loft, below, vec3_origin, vec3_origin, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
	EXPECT_NEAR( tr.endpos[2], 192, 0.5f ) << "the loft's floor";
	// the door fills its passage
	const vec3_t west = { -440, 0, 48 }, east = { -330, 0, 48 };
	CM_TransformedBoxTrace( cms.get(), &tr, west, east, vec3_origin, vec3_origin, CM_InlineModel( cms.get(), 1 ),
		MASK_PLAYERSOLID, vec3_origin, vec3_origin );
	EXPECT_LT( tr.fraction, 1 ) << "the door blocks its passage";
	CM_TransformedBoxTrace( cms.get(), &tr, west, east, vec3_origin, vec3_origin, nullptr, MASK_PLAYERSOLID, nullptr, nullptr );
	EXPECT_EQ( tr.fraction, 1 ) << "the world leaves the passage open";
	for( int model : { 2, 3 } ) {
		vec3_t mins, maxs;
		CM_InlineModelBounds( cms.get(), CM_InlineModel( cms.get(), model ), mins, maxs );
		EXPECT_LT( maxs[2] - mins[2], 80 ) << model;
	}
}

// ---- both maps ----

// A spectator who flies through a wall is outside the map: the void around the rooms is in no
// cluster, as a compiled map's outside is, so that the view is cleared there and not left to
// smear; the rooms keep theirs.
TEST( CmShippedMaps, TheVoidAroundTheRoomsIsInNoCluster ) {
	const struct {
		const char *path;
		MapSpec spec;
		std::vector<std::array<float, 3>> voids, rooms;
	} maps[] = {
		{ SHIPPED_MAP_PATH, ShippedMap(), { { 0, 0, 3000 }, { 2000, 0, 64 }, { 0, 320, 64 }, { 0, 0, -40 } },
			{ { -256, 0, 64 }, { 256, 0, 64 }, { 0, 0, 64 } } },
		{ FOUNDRY_MAP_PATH, FoundryMap(), { { 0, 0, 3000 }, { 5000, 0, 64 }, { -640, -640, 64 }, { 0, 400, 64 } },
			{ { 0, 0, 64 }, { -700, 0, 64 }, { 0, -640, 64 }, { 0, 700, 260 }, { 0, 384, 300 } } },
	};
	for( const auto &m : maps ) {
		SCOPED_TRACE( m.path );
		cmtest::State cms;
		cms.Load( WriteMap( m.spec ), m.path );
		for( const auto &p : m.voids ) {
			const vec3_t point = { p[0], p[1], p[2] };
			EXPECT_EQ( CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), point ) ), -1 )
				<< p[0] << " " << p[1] << " " << p[2];
		}
		for( const auto &p : m.rooms ) {
			const vec3_t point = { p[0], p[1], p[2] };
			EXPECT_GE( CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), point ) ), 0 )
				<< p[0] << " " << p[1] << " " << p[2];
		}
	}
}

} // namespace
