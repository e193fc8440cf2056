// The "IBSP" 38 loader: file contents and surface flags turned into the system's bits, areas
// counted from 1, brushes of inline models gathered from their subtrees, compressed visibility
// rows, and every malformed field refused with the map and lump named.
#include <gmock/gmock.h>

#include "cm_test_state.h"

using namespace mapwriter;
using cmtest::State;
using ::testing::HasSubstr;

namespace {

// Each test describes a map as a MapSpec, lets WriteQ2Map turn it into file bytes, loads those
// bytes through cmtest::State and then checks the loaded state or what the CM_ queries answer. The
// conversions table feeds both ends of the first test: ConversionMap makes shader i and brush i
// from row i, and the test compares brush i with the same row. The refusal table at the end works
// the other way round, patching one field of a written room map and expecting a certain error.
struct ConversionCase {
	const char *what;
	// These are the raw bits as stored in the file; the next two fields hold what the loader must
	// make of them.
	int fileContents, fileFlags;
	int contents, sideFlags;
};

// Add new rows at the end, because the ladder row is also addressed by its index, 4. Flags are not
// simply translated bit by bit: 0x84 is 0x80 (nodraw) with 0x4 (sky), and the result has no
// SURF_NODRAW.
const ConversionCase conversions[] = {
	{ "a wall is solid", 0x1, 0, CONTENTS_SOLID, 0 },
	{ "a window is solid and translucent", 0x2, 0, CONTENTS_SOLID | CONTENTS_TRANSLUCENT, 0 },
	{ "liquids and clips keep their kind", 0x8 | 0x10 | 0x20 | 0x10000 | 0x20000, 0,
		CONTENTS_LAVA | CONTENTS_SLIME | CONTENTS_WATER | CONTENTS_PLAYERCLIP | CONTENTS_MONSTERCLIP, 0 },
	{ "portal, origin and translucent bits", 0x8000 | 0x1000000 | 0x10000000, 0,
		CONTENTS_AREAPORTAL | CONTENTS_ORIGIN | CONTENTS_TRANSLUCENT, 0 },
	{ "a ladder brush gives its sides the ladder flag, not contents", 0x1 | 0x20000000, 0, CONTENTS_SOLID, SURF_LADDER },
	{ "unlisted bits are dropped", 0x1 | 0x4 | 0x40, 0, CONTENTS_SOLID, 0 },
	{ "sky with nodraw is sky only", 0x1, 0x84, CONTENTS_SOLID, SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS | SURF_NODLIGHT },
	{ "nodraw alone", 0x1, 0x80, CONTENTS_SOLID, SURF_NODRAW },
	{ "warp and slick", 0x1, 0x8 | 0x2, CONTENTS_SOLID, SURF_NOMARKS | SURF_SLICK },
};

// One brush per case along x, in the world; the writer keeps the map description's order of world brushes.
MapSpec ConversionMap() {
	MapSpec m;
	float x = 0;
	for( const ConversionCase &c : conversions ) {
		// The shader goes in first, so that size() - 1 in the next line is its index.
		m.shaders.push_back( { "textures/test/case", 0, 0, c.fileContents, c.fileFlags } );
		m.brushes.push_back( { { x, 0, 0 }, { x + 16, 16, 16 }, (int)m.shaders.size() - 1 } );
		// Brushes are 16 wide and start 32 apart, so they never touch: brush 4 spans x 128 to 144.
		x += 32;
	}
	return m;
}

TEST( CmLoadQ2, ContentsAndSurfaceFlagsBecomeTheSystemsBits ) {
	State cms;
	std::vector<uint8_t> map = WriteQ2Map( ConversionMap() );
	// The ladder brush's first side has no texinfo: only the ladder flag of its brush remains.
	SetShort( map, FieldOffset( map, q2::LUMP_BRUSHSIDES, 4 * 6, 2 ), -1 );
	cms.Load( map );
	// An assertion, since the loop below indexes the brushes by case number.
	ASSERT_EQ( cms->numbrushes, (int)std::size( conversions ) );
	for( size_t i = 0; i < std::size( conversions ); i++ ) {
		const ConversionCase &c = conversions[i];
		SCOPED_TRACE( c.what );
		const cbrush_t &b = cms->brushes[i];
		EXPECT_EQ( b.contents, c.contents );
		// Side 1 is read because side 0 of the ladder brush has lost its texinfo.
		EXPECT_EQ( b.brushsides[1].surfFlags, c.sideFlags );
		// Contents belong to the brush in this family, so the shader entry must carry none.
		EXPECT_EQ( cms->shaderrefs[i].contents, 0 );
	}
	// With six sides per brush, side 4 * 6 = 24, patched above, is the first side of brush 4.
	EXPECT_EQ( cms->brushes[4].brushsides[0].surfFlags, SURF_LADDER );
	EXPECT_STREQ( CM_ShaderrefName( cms.get(), 0 ), "textures/test/case" ) << "names are kept as stored";
}

TEST( CmLoadQ2, AreasCountFromOneInTheFile ) {
	MapSpec spec = RoomMap();
	// Three slabs cut at x = -8 and x = 8; the huge outer bounds reach past the room on every
	// other side.
	spec.areas = {
		{ { -1e6f, -1e6f, -1e6f }, { -8, 1e6f, 1e6f } },
		{ { -8, -1e6f, -1e6f }, { 8, 1e6f, 1e6f } },  // the doorway
		{ { 8, -1e6f, -1e6f }, { 1e6f, 1e6f, 1e6f } },
	};
	State cms;
	cms.Load( WriteQ2Map( spec ) );
	EXPECT_EQ( CM_NumAreas( cms.get() ), 3 );
	// Expected areas start at 0, so the file's area 1 must come out as 0. The last point has z =
	// -8 and must give -1, no area.
	const struct { vec3_t p; int area; } cases[] = {
		{ { -256, 0, 64 }, 0 }, { { 0, 0, 64 }, 1 }, { { 256, 0, 64 }, 2 }, { { -256, 0, -8 }, -1 },
	};
	for( const auto &c : cases )
		EXPECT_EQ( CM_LeafArea( cms.get(), CM_PointLeafnum( cms.get(), c.p ) ), c.area ) << c.p[0] << " " << c.p[2];
}

// A model in this format names only a head node, not a brush range, so its brushes have to be
// collected from the leaves below that node. A brush lying in several leaves is met several times
// and must still be counted once.
TEST( CmLoadQ2, InlineModelsListEachBrushOfTheirSubtreeOnce ) {
	State cms;
	cms.Load( WriteQ2Map( StepRoomMap() ) );
	ASSERT_EQ( cms->numcmodels, 2 );
	EXPECT_EQ( cms->cmodels[1].numbrushes, 1 ) << "the door touches many leaves of its subtree";
	// The world owns every brush except the door's.
	EXPECT_EQ( cms->cmodels[0].numbrushes, (int)StepRoomMap().brushes.size() - 1 );
	for( int i = 0; i < cms->numbrushes; i++ )
		EXPECT_EQ( cms->brushes[i].checkcount, 0u ) << "traces start from clean stamps";
	// The door's box runs from x = 0 and up to z = 96; loading widens it by one unit each way.
	EXPECT_FLOAT_EQ( cms->cmodels[1].mins[0], -1 );
	EXPECT_FLOAT_EQ( cms->cmodels[1].maxs[2], 97 );
}

TEST( CmLoadQ2, VisibilityRowsExpandToTheMainFamilysRows ) {
	State q2, main;
	q2.Load( WriteQ2Map( RoomMap() ) );
	main.Load( WriteMap( RoomMap() ) );
	// Both sizes must agree before the loop, since memcmp reads the same number of bytes from both
	// states.
	ASSERT_EQ( CM_NumClusters( q2.get() ), CM_NumClusters( main.get() ) );
	ASSERT_EQ( CM_ClusterRowSize( q2.get() ), CM_ClusterRowSize( main.get() ) );
	for( int c = 0; c < CM_NumClusters( q2.get() ); c++ ) {
		EXPECT_EQ( 0, memcmp( CM_ClusterPVS( q2.get(), c ), CM_ClusterPVS( main.get(), c ),
			(size_t)CM_ClusterRowSize( q2.get() ) ) ) << "cluster " << c;
	}

	// The same room written without visibility data must load, with a null pointer and a size of 0
	// rather than an error.
	MapSpec blind = RoomMap();
	blind.withVisibility = false;
	State none;
	none.Load( WriteQ2Map( blind ) );
	EXPECT_EQ( CM_PVSData( none.get() ), nullptr );
	EXPECT_EQ( none->visdatasize, 0 );
}

using cmtest::BrokenMap;
using cmtest::SetField;
using cmtest::SetShortField;

// Columns are the case name, the patch, a part of the expected error and the lump it must name, -1
// for none. The setters take lump, element, byte offset and value. Values sit just past a limit
// where that matters: brush 11 is the last of 12 and has six sides, so a count of 7 overruns the
// side lump by one. A negative node child c means leaf -1 - c, so -1 is leaf 0.
const BrokenMap badMaps[] = {
	{ "cut inside the lump directory", []( auto &m ) { m.resize( 100 ); }, "too short for its header", -1 },
	{ "texinfo lump of odd size", []( auto &m ) { SetLump( m, q2::LUMP_TEXINFO, LumpOffset( m, q2::LUMP_TEXINFO ), 100 ); },
		"CMod_LoadTexinfo: funny lump size", q2::LUMP_TEXINFO },
	{ "no texinfo", []( auto &m ) { SetLump( m, q2::LUMP_TEXINFO, 0, 0 ); }, "Map with no textures", q2::LUMP_TEXINFO },
	{ "planes past the end of the file", []( auto &m ) { SetLump( m, q2::LUMP_PLANES, (int32_t)m.size() - 8, 20 ); },
		"lump runs past the end of the file", q2::LUMP_PLANES },
	{ "brush side plane out of range", []( auto &m ) { SetShortField( m, q2::LUMP_BRUSHSIDES, 0, 0, -1 ); },
		"bad plane number 65535", q2::LUMP_BRUSHSIDES },
	{ "brush side texinfo out of range", []( auto &m ) { SetShortField( m, q2::LUMP_BRUSHSIDES, 0, 2, 5 ); },
		"Bad brushside texinfo", q2::LUMP_BRUSHSIDES },
	{ "brush sides past the side lump", []( auto &m ) { SetField( m, q2::LUMP_BRUSHES, 11, 4, 7 ); },
		"bad side range in brush 11", q2::LUMP_BRUSHES },
	{ "leaf brush out of range", []( auto &m ) { SetShortField( m, q2::LUMP_LEAFBRUSHES, 0, 0, 12 ); },
		"bad brush number 12", q2::LUMP_LEAFBRUSHES },
	{ "leaf brushes past the list", []( auto &m ) { SetShortField( m, q2::LUMP_LEAFS, 0, 24, -1 ); },
		"bad leaf brush range in leaf 0", q2::LUMP_LEAFS },
	{ "leaf cluster below -1", []( auto &m ) { SetShortField( m, q2::LUMP_LEAFS, 0, 4, -2 ); },
		"bad cluster -2", q2::LUMP_LEAFS },
	{ "leaf cluster beyond the visibility rows", []( auto &m ) { SetShortField( m, q2::LUMP_LEAFS, 0, 4, 5000 ); },
		"bad cluster 5000", q2::LUMP_LEAFS },
	{ "leaf area too large for the portal matrix", []( auto &m ) { SetShortField( m, q2::LUMP_LEAFS, 0, 6, 2000 ); },
		"bad area 2000", q2::LUMP_LEAFS },
	{ "node plane out of range", []( auto &m ) { SetField( m, q2::LUMP_NODES, 0, 0, -3 ); },
		"bad plane number -3", q2::LUMP_NODES },
	{ "node child past the nodes", []( auto &m ) { SetField( m, q2::LUMP_NODES, 0, 4, 1 << 20 ); }, "bad child",
		q2::LUMP_NODES },
	{ "node child past the leaves", []( auto &m ) { SetField( m, q2::LUMP_NODES, 0, 8, -( 1 << 20 ) ); }, "bad child",
		q2::LUMP_NODES },
	{ "node that is its own child", []( auto &m ) { SetField( m, q2::LUMP_NODES, 1, 4, 1 ); }, "reached twice",
		q2::LUMP_NODES },
	{ "door node pointing back at the world's root", []( auto &m ) {
			// Byte 36 of model 1 holds the door's head node. Its first child becomes node 0, so
			// the world's root is reached from two trees.
			SetField( m, q2::LUMP_NODES, GetInt( m, FieldOffset( m, q2::LUMP_MODELS, 1, 36 ) ), 4, 0 ); },
		"reached twice", q2::LUMP_NODES },
	{ "node left out of every tree", []( auto &m ) { SetField( m, q2::LUMP_NODES, 0, 8, -1 ); }, "is not in the tree",
		q2::LUMP_NODES },
	{ "model head node out of range", []( auto &m ) { SetField( m, q2::LUMP_MODELS, 1, 36, 1 << 20 ); },
		"bad head node 1048576 in model 1", q2::LUMP_MODELS },
	{ "cluster count beyond the lump", []( auto &m ) { SetField( m, q2::LUMP_VISIBILITY, 0, 0, 1 << 20 ); },
		"bad cluster count", q2::LUMP_VISIBILITY },
	{ "negative cluster count", []( auto &m ) { SetField( m, q2::LUMP_VISIBILITY, 0, 0, -1 ); },
		"bad cluster count", q2::LUMP_VISIBILITY },
	{ "row offset past the lump", []( auto &m ) { SetField( m, q2::LUMP_VISIBILITY, 0, 4, 1 << 20 ); },
		"bad row offset 1048576", q2::LUMP_VISIBILITY },
	{ "negative row offset", []( auto &m ) { SetField( m, q2::LUMP_VISIBILITY, 0, 4, -4 ); },
		"bad row offset -4", q2::LUMP_VISIBILITY },
	{ "row running past the lump", []( auto &m ) {
			// The offset points at the lump's last byte, so it is in range itself and only
			// expanding the row can find the overrun.
			SetField( m, q2::LUMP_VISIBILITY, 0, 4, LumpLength( m, q2::LUMP_VISIBILITY ) - 1 ); },
		"runs past the lump", q2::LUMP_VISIBILITY },
};

TEST( CmLoadQ2, RefusesMalformedMaps ) {
	// The element numbers in the table fit this room map; changing RoomMap may move what they
	// point at.
	cmtest::ExpectEachRefused( badMaps, WriteQ2Map( RoomMap() ) );
}

} // namespace
