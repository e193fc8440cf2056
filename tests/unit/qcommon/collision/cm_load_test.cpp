// Loading main-family maps for collision: what a good map gives, and the malformed maps refused.
#include <functional>

#include <gmock/gmock.h>

#include "cm_test_state.h"

using namespace mapwriter;
using cmtest::State;
using ::testing::HasSubstr;

// MapSpec descriptions are written to bytes by WriteMap, loaded through cmtest::State and checked
// by way of the CM_ queries and the state's own fields. The first tests cover what good maps give
// under several headers, then come maps without visibility, the empty map, and loading a name that
// is already loaded. The last test runs the badMaps table: each row builds a map, breaks one thing
// in the written bytes and expects a certain error. Errors are raised as drops, which
// cmtest::DropErrorOf turns into text for matching.
TEST( CmLoad, RoomMapGivesModelsLeavesAreasAndEntities ) {
	MapSpec spec = RoomMap();
	spec.entities = ShippedMapEntities();
	State cms;
	cms.Load( WriteMap( spec ) );

	EXPECT_EQ( CM_NumInlineModels( cms.get() ), 2 );
	EXPECT_EQ( CM_NumAreas( cms.get() ), 2 );
	EXPECT_GT( CM_NumClusters( cms.get() ), 2 );
	EXPECT_STREQ( CM_ShaderrefName( cms.get(), 0 ), "textures/base/wall" );
	EXPECT_STREQ( CM_ShaderrefName( cms.get(), 4 ), "textures/base/door" );
	// The room has shaders 0 to 4. A number outside that range gives null here, while the model
	// and leaf queries below raise an error.
	EXPECT_EQ( CM_ShaderrefName( cms.get(), 5 ), nullptr );
	EXPECT_EQ( CM_ShaderrefName( cms.get(), -1 ), nullptr );

	// The entity string is the lump, its NUL counted.
	EXPECT_STREQ( CM_EntityString( cms.get() ), spec.entities.c_str() );
	EXPECT_EQ( CM_EntityStringLen( cms.get() ), (int)spec.entities.size() + 1 );

	// Models are one unit larger than the file says; the world's bounds are the first node's.
	vec3_t mins, maxs;
	// The door is stored as (0, -4, 0) to (64, 4, 96), so each minimum drops by 1 and each maximum
	// rises by 1.
	CM_InlineModelBounds( cms.get(), CM_InlineModel( cms.get(), 1 ), mins, maxs );
	EXPECT_EQ( mins[0], -1 ); EXPECT_EQ( mins[1], -5 ); EXPECT_EQ( mins[2], -1 );
	EXPECT_EQ( maxs[0], 65 ); EXPECT_EQ( maxs[1], 5 ); EXPECT_EQ( maxs[2], 97 );
	CM_InlineModelBounds( cms.get(), CM_InlineModel( cms.get(), 0 ), mins, maxs );
	EXPECT_EQ( mins[0], -592 ); EXPECT_EQ( maxs[2], 336 );

	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_InlineModel( cms.get(), 2 ); } ),
		HasSubstr( "CM_InlineModel: bad number 2 (2)" ) );
	// Leaves are numbered from 0, so numleafs is the first number that must be refused.
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_LeafCluster( cms.get(), cms->numleafs ); } ),
		HasSubstr( "CM_LeafCluster: bad number" ) );
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_LeafArea( cms.get(), -1 ); } ), HasSubstr( "CM_LeafArea: bad number" ) );
}

// RBSP and FBSP store wider faces and brush sides than IBSP. The same counts and a working patch
// under all four headers show that each layout is read with its own sizes.
TEST( CmLoad, EveryMainFamilyHeaderLoadsTheSameMap ) {
	const struct { const char *magic; int32_t version; } headers[] = {
		{ "IBSP", 46 }, { "IBSP", 47 }, { "RBSP", 1 }, { "FBSP", 1 },
	};
	for( const auto &h : headers ) {
		SCOPED_TRACE( h.magic );
		// The patch map is used because it has a face, which the face and vertex loading need to
		// be exercised.
		MapSpec spec = PatchMap();
		spec.magic = h.magic;
		spec.version = h.version;
		State cms;
		cms.Load( WriteMap( spec ) );
		EXPECT_EQ( cms->numcmodels, 2 );
		EXPECT_EQ( cms->numbrushes, 12 );
		EXPECT_GT( cms->faces[0].numfacets, 0 ) << "the patch became solid";
		// The flag separates the two layouts: strcmp is nonzero for RBSP and FBSP, which must have
		// it set, and zero for both IBSP versions, which must not.
		EXPECT_EQ( cms->bsp_format->flags & BSPFLAG_RBSP, strcmp( h.magic, "IBSP" ) ? BSPFLAG_RBSP : 0 );
		EXPECT_EQ( cms->verts, nullptr ) << "vertex positions are dropped after loading";
	}
}

TEST( CmLoad, PlanesGetTypeAndSignbits ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	// The writer gives each brush +x, -x, +y, -y, +z, -z planes in that order.
	const plane_t *p = cms->brushes[0].brushsides[0].plane;
	// The pointer leads into the shared plane array, so p[0] to p[5] are the six planes of brush
	// 0.
	EXPECT_EQ( p[0].type, PLANE_X );
	EXPECT_EQ( p[0].signbits, 0 );
	EXPECT_EQ( p[2].type, PLANE_Y );
	// Only normals along a positive axis get an axial type. Plane 5 faces -z, so it counts as
	// non-axial, and its negative third component sets bit 2: 1 << 2 = 4.
	EXPECT_EQ( p[5].type, PLANE_NONAXIAL );
	EXPECT_EQ( p[5].signbits, 4 );
}

// A flat face has no collision of its own, since brushes do that work. The map contains one, yet
// no leaf may list it.
TEST( CmLoad, LeavesDropFacesThatAreNotSolid ) {
	MapSpec spec = RoomMap();
	spec.withPlanarFace = true;
	State cms;
	cms.Load( WriteMap( spec ) );
	for( int i = 0; i < cms->numleafs; i++ )
		ASSERT_EQ( cms->leafs[i].nummarkfaces, 0 ) << "leaf " << i;
}

TEST( CmLoad, MapWithoutVisibilityHasNoRows ) {
	MapSpec spec = RoomMap();
	spec.withVisibility = false;
	State cms;
	cms.Load( WriteMap( spec ) );
	EXPECT_EQ( CM_PVSData( cms.get() ), nullptr );
}

TEST( CmLoad, EmptyNameGivesASafeEmptyMap ) {
	State cms;
	// A real map is loaded first, so the empty one has to replace it and not merely fill a fresh
	// state.
	cms.Load( WriteMap( RoomMap() ) );
	// Starts at 1 so that the 0 expected below must have been written by the call.
	unsigned checksum = 1;
	cmodel_t *world = CM_LoadMap( cms.get(), "", false, &checksum );
	EXPECT_EQ( checksum, 0u );
	EXPECT_EQ( world, &cms->cmodel_empty );
	// The empty map has a single leaf and counts two models, and model 1 resolves to the same
	// empty model as the world.
	EXPECT_EQ( cms->numleafs, 1 );
	EXPECT_EQ( CM_NumInlineModels( cms.get() ), 2 );
	EXPECT_EQ( CM_InlineModel( cms.get(), 1 ), world );

	// Every query answers without a map.
	const vec3_t p = { 10, 20, 30 }, box = { 8, 8, 8 }, nbox = { -8, -8, -8 };
	trace_t tr;
	// A null model stands for the world. With nothing to hit, the trace runs its full length and
	// the fraction stays 1.
	CM_TransformedBoxTrace( cms.get(), &tr, p, vec3_origin, nbox, box, nullptr, MASK_ALL, nullptr, nullptr );
	EXPECT_EQ( tr.fraction, 1 );
	EXPECT_EQ( CM_TransformedPointContents( cms.get(), p, nullptr, nullptr, nullptr ), 0 );
	EXPECT_EQ( CM_PointLeafnum( cms.get(), p ), 0 );
	// Cluster -1 means no cluster, yet asking for the row of cluster 0 must still give a readable
	// row with every bit set, so that everything counts as visible.
	EXPECT_EQ( CM_LeafCluster( cms.get(), 0 ), -1 );
	EXPECT_EQ( CM_ClusterPVS( cms.get(), 0 )[100], 0xFF );
	// The row starts zeroed and its last byte is checked, so a merge that stopped short would
	// show.
	uint8_t row[CM_NULLROW_BYTES] = {};
	CM_MergePVS( cms.get(), p, row );
	EXPECT_EQ( row[CM_NULLROW_BYTES - 1], 0xFF );
	EXPECT_TRUE( CM_AreasConnected( cms.get(), 0, 0 ) );
	// The box model does not depend on the map, so it must still give its six-sided brush.
	cmodel_t *boxmodel = CM_ModelForBBox( cms.get(), nbox, box );
	EXPECT_EQ( boxmodel->brushes[0]->numsides, 6 );
}

TEST( CmLoad, RefusesAMapNameTooLongForTheState ) {
	State cms;
	unsigned checksum;
	// The name is 5 + 60 + 4 = 69 characters long. It must be refused for its length, before any
	// question of whether the file exists.
	const std::string name = "maps/" + std::string( 60, 'x' ) + ".bsp";
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_LoadMap( cms.get(), name.c_str(), false, &checksum ); } ),
		HasSubstr( "map name too long" ) );
}

// The third argument of CM_LoadMap tells a client load (true) from a server load (false). Both
// return the world already in memory when the name matches, but only the server load resets the
// portals.
TEST( CmLoad, ServerReloadOfTheSameMapKeepsItAndClosesThePortals ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ), "maps/room.bsp" );
	cmodel_t *world = cms->cmodels;
	// Opened first, so that the later checks can tell a kept portal from a closed one.
	CM_SetAreaPortalState( cms.get(), 0, 1, true );
	ASSERT_TRUE( CM_AreasConnected( cms.get(), 0, 1 ) );

	// Reusing a map must still fill in the caller's checksum, hence the start value 0.
	unsigned checksum = 0;
	EXPECT_EQ( CM_LoadMap( cms.get(), "maps/room.bsp", true, &checksum ), world );
	EXPECT_EQ( checksum, cms->checksum );
	EXPECT_TRUE( CM_AreasConnected( cms.get(), 0, 1 ) ) << "a client reload leaves the portals";
	EXPECT_TRUE( CM_ClientLoad( cms.get() ) );

	EXPECT_EQ( CM_LoadMap( cms.get(), "maps/room.bsp", false, &checksum ), world );
	EXPECT_FALSE( CM_AreasConnected( cms.get(), 0, 1 ) ) << "a server reload closes every portal";
	// The client flag follows the latest call, even when no map was read.
	EXPECT_FALSE( CM_ClientLoad( cms.get() ) );
}

// One field of a good map broken per case; each must be refused naming the map and the lump.
struct BadMap {
	const char *what;
	// Builds the map to break; a function, so that each case can pick the room, the patch map or
	// the RBSP layout.
	std::function<MapSpec()> spec;
	// Edits the finished file bytes in place, after all lumps have their final offsets.
	std::function<void( std::vector<uint8_t> & )> breakIt;
	// Matched as part of the error text, so a row may give just the words that tell its case
	// apart.
	const char *error;
	int lump;  // -1 when the error concerns the whole file
};

using cmtest::SetField;

// The room with wide brush sides of 12 bytes. The case that uses it sets the side lump to 8 * 7 =
// 56 bytes, which seven narrow sides would fill but 12 does not divide.
static MapSpec RbspRoom() {
	MapSpec s = RoomMap();
	s.magic = "RBSP";
	s.version = 1;
	return s;
}

// Most rows fail one particular check, so keep the rest of the map valid or an earlier check may
// answer first. A negative child c means leaf -1 - c: INT32_MIN becomes leaf 2147483647, which
// fits an int, while negating it first would overflow. Setting node 0's second child to -1 points
// it at leaf 0, and the nodes once below it belong to no tree. The patch is 3 x 3, so starting at
// vertex 5 needs vertices up to 13 where 9 exist.
static const BadMap badMaps[] = {
	{ "shorter than a header", RoomMap, []( auto &m ) { m.resize( 6 ); }, "unknown fileid for maps/bad.bsp", -1 },
	{ "unknown version", RoomMap, []( auto &m ) { SetInt( m, 4, 45 ); }, "unknown fileid for maps/bad.bsp", -1 },
	{ "cut inside the lump directory", RoomMap, []( auto &m ) { m.resize( 100 ); }, "too short for its header", -1 },
	{ "shader lump of odd size", RoomMap, []( auto &m ) { SetLump( m, LUMP_SHADERS, LumpOffset( m, LUMP_SHADERS ), 100 ); },
		"CMod_LoadSurfaces: funny lump size", LUMP_SHADERS },
	{ "no shaders", RoomMap, []( auto &m ) { SetLump( m, LUMP_SHADERS, 0, 0 ); },
		"CMod_LoadSurfaces: map with no shaders", LUMP_SHADERS },
	{ "planes past the end of the file", RoomMap, []( auto &m ) { SetLump( m, LUMP_PLANES, (int32_t)m.size() - 8, 16 ); },
		"lump runs past the end of the file", LUMP_PLANES },
	{ "negative lump length", RoomMap, []( auto &m ) { SetLump( m, LUMP_NODES, 200, -36 ); },
		"lump runs past the end of the file", LUMP_NODES },
	{ "huge lump offset", RoomMap, []( auto &m ) { SetLump( m, LUMP_BRUSHES, 0x7fffff00, 12 ); },
		"lump runs past the end of the file", LUMP_BRUSHES },
	{ "plane that is not a number", RoomMap, []( auto &m ) { SetField( m, LUMP_PLANES, 3, 12, 0x7fc00000 ); },
		"CMod_LoadPlanes: bad plane 3", LUMP_PLANES },
	{ "brush side plane out of range", RoomMap, []( auto &m ) { SetField( m, LUMP_BRUSHSIDES, 2, 0, 100000 ); },
		"bad plane number 100000", LUMP_BRUSHSIDES },
	{ "brush side shader out of range", RoomMap, []( auto &m ) { SetField( m, LUMP_BRUSHSIDES, 0, 4, 5 ); },
		"Bad brushside texinfo", LUMP_BRUSHSIDES },
	{ "negative brush side shader", RoomMap, []( auto &m ) { SetField( m, LUMP_BRUSHSIDES, 0, 4, -1 ); },
		"Bad brushside texinfo", LUMP_BRUSHSIDES },
	{ "RBSP brush sides of the narrow size", RbspRoom,
		[]( auto &m ) { SetLump( m, LUMP_BRUSHSIDES, LumpOffset( m, LUMP_BRUSHSIDES ), 8 * 7 ); },
		"CMod_LoadBrushSides_RBSP: funny lump size", LUMP_BRUSHSIDES },
	{ "brush sides past the side lump", RoomMap, []( auto &m ) { SetField( m, LUMP_BRUSHES, 11, 4, 7 ); },
		"bad side range in brush 11", LUMP_BRUSHES },
	{ "negative brush side count", RoomMap, []( auto &m ) { SetField( m, LUMP_BRUSHES, 0, 4, -6 ); },
		"bad side range in brush 0", LUMP_BRUSHES },
	{ "brush shader out of range", RoomMap, []( auto &m ) { SetField( m, LUMP_BRUSHES, 1, 8, 99 ); },
		"bad shader number 99", LUMP_BRUSHES },
	{ "leaf brush out of range", RoomMap, []( auto &m ) { SetField( m, LUMP_LEAFBRUSHES, 0, 0, 12 ); },
		"bad brush number 12", LUMP_LEAFBRUSHES },
	{ "leaf face out of range", PatchMap, []( auto &m ) { SetField( m, LUMP_LEAFFACES, 0, 0, 1 ); },
		"CMod_LoadMarkFaces: bad surface number", LUMP_LEAFFACES },
	{ "leaf brushes past the list", RoomMap, []( auto &m ) { SetField( m, LUMP_LEAFS, 0, 44, 1 << 20 ); },
		"bad leaf brush range in leaf 0", LUMP_LEAFS },
	{ "leaf faces before the list", PatchMap, []( auto &m ) { SetField( m, LUMP_LEAFS, 1, 32, -1 ); },
		"bad leaf face range in leaf 1", LUMP_LEAFS },
	{ "leaf cluster beyond the visibility rows", RoomMap, []( auto &m ) { SetField( m, LUMP_LEAFS, 0, 0, 5000 ); },
		"bad cluster 5000", LUMP_LEAFS },
	{ "leaf cluster below -1", RoomMap, []( auto &m ) { SetField( m, LUMP_LEAFS, 0, 0, -2 ); }, "bad cluster -2", LUMP_LEAFS },
	{ "leaf area too large for the portal matrix", RoomMap, []( auto &m ) { SetField( m, LUMP_LEAFS, 0, 4, 1 << 24 ); },
		"bad area", LUMP_LEAFS },
	{ "node plane out of range", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 0, 0, -3 ); },
		"bad plane number -3", LUMP_NODES },
	{ "node child past the nodes", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 0, 4, 1 << 20 ); },
		"bad child", LUMP_NODES },
	{ "node child past the leaves", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 0, 8, -( 1 << 20 ) ); },
		"bad child", LUMP_NODES },
	{ "node child of the lowest int", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 0, 8, INT32_MIN ); },
		"bad child", LUMP_NODES },
	{ "node that is its own child", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 1, 4, 1 ); },
		"reached twice", LUMP_NODES },
	{ "node pointing back at the root", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 2, 8, 0 ); },
		"reached twice", LUMP_NODES },
	{ "node left out of the tree", RoomMap, []( auto &m ) { SetField( m, LUMP_NODES, 0, 8, -1 ); },
		"is not in the tree", LUMP_NODES },
	{ "model brushes past the brush lump", RoomMap, []( auto &m ) { SetField( m, LUMP_MODELS, 1, 36, 2 ); },
		"bad face or brush range in model 1", LUMP_MODELS },
	{ "model faces past the face lump", RoomMap, []( auto &m ) { SetField( m, LUMP_MODELS, 0, 24, 1 ); },
		"bad face or brush range in model 0", LUMP_MODELS },
	{ "visibility rows longer than the lump", RoomMap, []( auto &m ) { SetField( m, LUMP_VISIBILITY, 0, 0, 1 << 20 ); },
		"bad cluster count", LUMP_VISIBILITY },
	{ "visibility rows too narrow for the clusters", RoomMap, []( auto &m ) { SetField( m, LUMP_VISIBILITY, 0, 4, 0 ); },
		"bad cluster count", LUMP_VISIBILITY },
	{ "visibility lump shorter than its counts", RoomMap,
		[]( auto &m ) { SetLump( m, LUMP_VISIBILITY, LumpOffset( m, LUMP_VISIBILITY ), 4 ); },
		"CMod_LoadVisibility: funny lump size", LUMP_VISIBILITY },
	{ "patch vertices past the vertex lump", PatchMap, []( auto &m ) { SetField( m, LUMP_FACES, 0, 12, 5 ); },
		"patch vertices run past the vertex lump", LUMP_FACES },
	{ "patch of even width", PatchMap, []( auto &m ) { SetField( m, LUMP_FACES, 0, 96, 2 ); },
		"bad patch size 2 x 3", LUMP_FACES },
	{ "patch wider than the cap", PatchMap, []( auto &m ) { SetField( m, LUMP_FACES, 0, 96, 1001 ); },
		"bad patch size 1001 x 3", LUMP_FACES },
};

TEST( CmLoad, RefusesMalformedMaps ) {
	for( const BadMap &bad : badMaps ) {
		SCOPED_TRACE( bad.what );
		// Written anew for each case, because the patch changes the bytes and must not carry over
		// to the next row.
		std::vector<uint8_t> bytes = WriteMap( bad.spec() );
		// After the patch, the helper gets a good room map as well, to load into the same state
		// once the broken one has been refused.
		bad.breakIt( bytes );
		// The state is left clearable and takes a good map afterwards.
		cmtest::ExpectLoadRefused( bytes, bad.error, bad.lump, WriteMap( RoomMap() ) );
	}
}
