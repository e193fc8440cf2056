// The version-29 loader: texture names, leaf clusters with and without visibility, one area,
// four hulls per model, and every malformed field refused with the map and lump named.
#include <gmock/gmock.h>

#include "cm_test_state.h"

using namespace mapwriter;
using cmtest::State;
using ::testing::HasSubstr;

namespace {

// Loads maps written in the version-29 format and checks what the loader builds from them, then
// checks that damaged ones are refused. The first tests read shader references, leaf clusters,
// areas and hulls out of the State, reloading it with a changed map along the way. The table of
// bad maps edits a written room by lump, record and field offset, and ExpectEachRefused takes it
// together with a room map that loads without error undamaged.
TEST( CmLoadQ1, TextureNamesBecomeShaderReferences ) {
	MapSpec spec = RoomMap();
	spec.shaders = {
		{ "textures/base/wall", 0, CONTENTS_SOLID },
		{ "textures/liquids/*water1", 0, CONTENTS_WATER },
		{ "textures/sky/SKY4.tga", 0, 0 },
		{ "textures/sky/sKyblue", 0, CONTENTS_SOLID },
		{ "", 0, CONTENTS_SOLID },
	};
	// The brushes still hold indices into the shader list just replaced; 0 is valid in the new
	// one.
	for( Brush &b : spec.brushes )
		b.shader = 0;
	std::vector<uint8_t> map = WriteQ1Map( spec );
	State cms;
	cms.Load( map );
	// Names keep only the last path part, without its extension, and a nameless texture is
	// numbered by its index. The sky flag goes by a leading "sky" in either case, as SKY4 and
	// sKyblue show.
	const struct { const char *name; int flags; } expected[] = {
		{ "textures/wall", 0 },
		{ "textures/*water1", 8 },
		{ "textures/SKY4", SURF_SKY },
		{ "textures/sKyblue", SURF_SKY },
		{ "textures/unnamed4", 0 },
	};
	ASSERT_EQ( cms->numshaderrefs, (int)std::size( expected ) );
	for( int i = 0; i < cms->numshaderrefs; i++ ) {
		EXPECT_STREQ( CM_ShaderrefName( cms.get(), i ), expected[i].name );
		EXPECT_EQ( cms->shaderrefs[i].flags, expected[i].flags ) << expected[i].name;
		// Contents come from leaf values in this family, so even the solid shaders carry none.
		EXPECT_EQ( cms->shaderrefs[i].contents, 0 );
	}

	// A texture without data is unnamed too.
	SetInt( map, (size_t)LumpOffset( map, q1::LUMP_TEXTURES ) + 4, -1 );
	cms.Load( map );
	EXPECT_STREQ( CM_ShaderrefName( cms.get(), 0 ), "textures/unnamed0" );
}

TEST( CmLoadQ1, LeavesGetClustersFromTheirVisibilityRows ) {
	State cms;
	cms.Load( WriteQ1Map( RoomMap() ) );
	EXPECT_EQ( cms->leafs[0].cluster, -1 ) << "leaf 0 is the outside";
	const int visleafs = CM_NumClusters( cms.get() );
	ASSERT_GT( visleafs, 2 );
	// Vis leaves are counted without leaf 0, so leaf i owns cluster i - 1.
	for( int i = 1; i <= visleafs; i++ )
		EXPECT_EQ( cms->leafs[i].cluster, i - 1 );
	for( int i = visleafs + 1; i < cms->numleafs; i++ )
		EXPECT_EQ( cms->leafs[i].cluster, -1 ) << "the door's leaves are no vis leaves";
	EXPECT_EQ( CM_NumAreas( cms.get() ), 1 );
	const vec3_t west = { -256, 0, 64 };
	EXPECT_EQ( CM_LeafArea( cms.get(), CM_PointLeafnum( cms.get(), west ) ), 0 );
	EXPECT_EQ( cms->numhulls, 4 );
	EXPECT_FLOAT_EQ( cms->cmodels[1].maxs[2], 97 ) << "bounds grow by one unit";

	MapSpec blind = RoomMap();
	blind.withVisibility = false;
	cms.Load( WriteQ1Map( blind ) );
	// Cluster numbers do not depend on visibility data: leaf 1 still gets cluster 0 and the door's
	// last leaf still gets none.
	EXPECT_EQ( CM_PVSData( cms.get() ), nullptr );
	EXPECT_EQ( cms->leafs[0].cluster, -1 );
	EXPECT_EQ( cms->leafs[1].cluster, 0 );
	EXPECT_EQ( cms->leafs[cms->numleafs - 1].cluster, -1 );
}

using cmtest::BrokenMap;
using cmtest::SetField;
using cmtest::SetShortField;

// A model record holds four hull heads from byte 36, so hull 2 is at 44. Hull 0's head is a BSP
// node, the later ones are clip nodes.
int32_t DoorHead( const std::vector<uint8_t> &m, int hull ) {
	return GetInt( m, FieldOffset( m, q1::LUMP_MODELS, 1, 36 + 4 * hull ) );
}

// Each row names a damage, does it, and gives the error text and the lump blamed, -1 when the
// header itself fails. Nodes and clip nodes store the plane at byte 0 and the children as shorts
// at 4 and 6; a negative node child n is leaf -1 - n, so -30000 asks for leaf 29999. The value 1
// << 20 lies far past the room's counts and comes back in the text as 1048576.
const BrokenMap badMaps[] = {
	{ "cut inside the lump directory", []( auto &m ) { m.resize( 100 ); }, "too short for its header", -1 },
	{ "planes of odd size", []( auto &m ) { SetLump( m, q1::LUMP_PLANES, LumpOffset( m, q1::LUMP_PLANES ), 30 ); },
		"CMod_LoadPlanes: funny lump size", q1::LUMP_PLANES },
	{ "no textures", []( auto &m ) { SetInt( m, (size_t)LumpOffset( m, q1::LUMP_TEXTURES ), 0 ); },
		"Map has no miptex", q1::LUMP_TEXTURES },
	{ "texture lump without its count", []( auto &m ) { SetLump( m, q1::LUMP_TEXTURES, 0, 0 ); }, "Map has no miptex",
		q1::LUMP_TEXTURES },
	{ "more textures than offsets", []( auto &m ) { SetInt( m, (size_t)LumpOffset( m, q1::LUMP_TEXTURES ), 1 << 20 ); },
		"bad texture count", q1::LUMP_TEXTURES },
	{ "texture past the lump", []( auto &m ) { SetInt( m, (size_t)LumpOffset( m, q1::LUMP_TEXTURES ) + 4, 1 << 20 ); },
		"bad offset 1048576 of texture 0", q1::LUMP_TEXTURES },
	{ "leaf contents that would name a node", []( auto &m ) { SetField( m, q1::LUMP_LEAFS, 3, 0, 5 ); },
		"bad contents 5 in leaf 3", q1::LUMP_LEAFS },
	{ "no leaves", []( auto &m ) { SetLump( m, q1::LUMP_LEAFS, 0, 0 ); }, "Map with no leafs", q1::LUMP_LEAFS },
	{ "node plane out of range", []( auto &m ) { SetField( m, q1::LUMP_NODES, 0, 0, 1 << 20 ); },
		"bad plane number 1048576", q1::LUMP_NODES },
	{ "node child past the leaves", []( auto &m ) { SetShortField( m, q1::LUMP_NODES, 0, 6, -30000 ); }, "bad child",
		q1::LUMP_NODES },
	{ "node child past the nodes", []( auto &m ) { SetShortField( m, q1::LUMP_NODES, 0, 4, 30000 ); }, "bad child",
		q1::LUMP_NODES },
	{ "node that is its own child", []( auto &m ) { SetShortField( m, q1::LUMP_NODES, 1, 4, 1 ); }, "reached twice",
		q1::LUMP_NODES },
	{ "node left out of every tree", []( auto &m ) { SetShortField( m, q1::LUMP_NODES, 0, 6, -1 ); },
		"is not in the tree", q1::LUMP_NODES },
	{ "clip nodes of odd size",
		[]( auto &m ) { SetLump( m, q1::LUMP_CLIPNODES, LumpOffset( m, q1::LUMP_CLIPNODES ), 12 ); },
		"CM_LoadClipnodes: funny lump size", q1::LUMP_CLIPNODES },
	{ "no clip nodes", []( auto &m ) { SetLump( m, q1::LUMP_CLIPNODES, 0, 0 ); }, "Map with no clipnodes",
		q1::LUMP_CLIPNODES },
	{ "clip node plane out of range", []( auto &m ) { SetField( m, q1::LUMP_CLIPNODES, 2, 0, -1 ); },
		"bad plane number -1", q1::LUMP_CLIPNODES },
	{ "clip node child past the clip nodes", []( auto &m ) { SetShortField( m, q1::LUMP_CLIPNODES, 0, 4, 30000 ); },
		"CM_LoadClipnodes: bad child 30000", q1::LUMP_CLIPNODES },
	{ "clip node that is its own child", []( auto &m ) { SetShortField( m, q1::LUMP_CLIPNODES, 1, 4, 1 ); },
		"reached twice", q1::LUMP_CLIPNODES },
	{ "hull 2 of the door walking into the world's hull 1", []( auto &m ) {
			// Clip node 0 starts the world's hull 1, so entering it from the door's hull 2 as well
			// counts as a second visit.
			SetShortField( m, q1::LUMP_CLIPNODES, DoorHead( m, 2 ), 4, 0 ); },
		"reached twice", q1::LUMP_CLIPNODES },
	{ "model head node out of range", []( auto &m ) { SetField( m, q1::LUMP_MODELS, 1, 36, 1 << 20 ); },
		"bad head node 1048576 in model 1", q1::LUMP_MODELS },
	{ "model head node that is a leaf", []( auto &m ) { SetField( m, q1::LUMP_MODELS, 0, 36, -1 ); },
		"bad head node -1 in model 0", q1::LUMP_MODELS },
	{ "model clip node out of range", []( auto &m ) { SetField( m, q1::LUMP_MODELS, 1, 44, 1 << 20 ); },
		"bad clip node 1048576 in model 1", q1::LUMP_MODELS },
	{ "models of odd size", []( auto &m ) { SetLump( m, q1::LUMP_MODELS, LumpOffset( m, q1::LUMP_MODELS ), 100 ); },
		"CMod_LoadSubmodels: funny lump size", q1::LUMP_MODELS },
	{ "more vis leaves than leaves", []( auto &m ) { SetField( m, q1::LUMP_MODELS, 0, 52, 1 << 20 ); },
		"bad vis leaf count 1048576", q1::LUMP_MODELS },
	{ "visibility offset past the lump", []( auto &m ) { SetField( m, q1::LUMP_LEAFS, 1, 4, 1 << 20 ); },
		"bad row offset 1048576", q1::LUMP_VISIBILITY },
	{ "visibility row running past the lump", []( auto &m ) {
			// The offset is the lump's last byte, so it is in range itself and the failure comes
			// while the row is unpacked.
			SetField( m, q1::LUMP_LEAFS, 1, 4, LumpLength( m, q1::LUMP_VISIBILITY ) - 1 ); },
		"runs past the lump", q1::LUMP_VISIBILITY },
};

TEST( CmLoadQ1, RefusesMalformedMaps ) {
	cmtest::ExpectEachRefused( badMaps, WriteQ1Map( RoomMap() ) );
}

} // namespace
