// Clusters and visibility rows, merged visibility around a point, and areas joined by portals.
#include <gmock/gmock.h>

#include "cm_test_state.h"

using namespace mapwriter;
using cmtest::State;
using ::testing::HasSubstr;

namespace {

// Tests bit n of a row packed low bit first: n = 10 reads byte 1 (10 >> 3) and its bit 2 (10 & 7).
// Nothing checks n, so the caller keeps it below eight times the row's byte count.
bool Bit( const uint8_t *row, int n ) {
	return ( row[n >> 3] >> ( n & 7 ) ) & 1;
}

// Area of each cluster of the loaded map, from its leaves.
std::vector<int> ClusterAreas( cmodel_state_t *cms ) {
	// Starting at -2 keeps a cluster that no leaf names apart from the real areas 0 and 1.
	std::vector<int> areas( (size_t)CM_NumClusters( cms ), -2 );
	for( int i = 0; i < cms->numleafs; i++ ) {
		// A leaf with a negative cluster has no slot; cast to size_t, its number would index far
		// outside the vector. When several leaves share a cluster, the last one sets the area.
		if( cms->leafs[i].cluster >= 0 )
			areas[(size_t)cms->leafs[i].cluster] = cms->leafs[i].area;
	}
	return areas;
}

// A nonzero byte stands for itself, and a zero byte is followed by the length of a run of zeros.
// So 01 00 03 80 unpacks to 01, three zeros and 80, which fills the row of 5. The row size ends
// the output, not the input, so a run of 255 in a row of 4 has to stop after three zeros.
TEST( CmVis, DecompressVisTable ) {
	const struct {
		const char *what;
		std::vector<uint8_t> in;
		int rowsize;
		std::vector<uint8_t> out;
	} cases[] = {
		{ "a run of zeros between bytes", { 0x01, 0x00, 0x03, 0x80 }, 5, { 0x01, 0x00, 0x00, 0x00, 0x80 } },
		{ "a run longer than the row stops at its end", { 0x07, 0x00, 0xFF }, 4, { 0x07, 0x00, 0x00, 0x00 } },
		{ "a byte past the row is not written", { 0x01, 0x02, 0x03, 0x04 }, 3, { 0x01, 0x02, 0x03 } },
		{ "an empty run ends the row with zeros", { 0x05, 0x00, 0x00, 0x09 }, 4, { 0x05, 0x00, 0x00, 0x00 } },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		// The extra bytes hold 0xAA, a value none of the expected rows contains, so a write past
		// the row shows up in the first of them.
		std::vector<uint8_t> out( (size_t)c.rowsize + 4, 0xAA );
		CM_DecompressVis( c.in.data(), c.rowsize, out.data() );
		EXPECT_EQ( std::vector<uint8_t>( out.begin(), out.begin() + c.rowsize ), c.out );
		EXPECT_EQ( out[(size_t)c.rowsize], 0xAA ) << "nothing is written past the row";
	}
	// The row starts as zeros and the three bytes are ANDed, so the check passes only if the call
	// with no data set every bit of each byte.
	uint8_t row[3] = {};
	CM_DecompressVis( nullptr, 3, row );
	EXPECT_EQ( row[0] & row[1] & row[2], 0xFF );
}

TEST( CmVis, RowsOfTheRoom ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	const int n = CM_NumClusters( cms.get() );
	// Rounded up to whole bytes, then to whole 4-byte longs: 9 clusters would need 2 bytes and 1
	// long.
	EXPECT_EQ( CM_ClusterRowSize( cms.get() ), ( n + 7 ) / 8 );
	EXPECT_EQ( CM_ClusterRowLongs( cms.get() ), ( ( n + 7 ) / 8 + 3 ) / 4 );
	EXPECT_EQ( CM_ClusterPVS( cms.get(), -1 ), cms->nullrow );
	// Valid clusters run from 0 to n - 1, so n is the first one out of range. Like -1, it gets the
	// shared nullrow itself, which is why the pointers are compared and not the contents.
	EXPECT_EQ( CM_ClusterPVS( cms.get(), n ), cms->nullrow ) << "a cluster past the rows sees everything";

	const std::vector<int> areas = ClusterAreas( cms.get() );
	for( int a = 0; a < n; a++ ) {
		// Checks each ordered pair, a cluster with itself included: one sees the other exactly
		// when both lie in the same area.
		for( int b = 0; b < n; b++ )
			ASSERT_EQ( Bit( CM_ClusterPVS( cms.get(), a ), b ), areas[a] == areas[b] ) << a << " sees " << b;
	}
}

TEST( CmVis, MergedVisibilityAroundAPoint ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	const std::vector<int> areas = ClusterAreas( cms.get() );
	const int n = (int)areas.size();
	const struct { const char *what; vec3_t org; bool west, east; } cases[] = {
		{ "deep in the west hall", { -256, 0, 64 }, true, false },
		{ "deep in the east hall", { 256, 0, 64 }, false, true },
		{ "within 9 units of the doorway", { -12, 0, 64 }, true, true },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		// Sized in whole longs, not in row bytes, so a row of 2 bytes gets a buffer of 4. It
		// starts at zero so that each bit found later comes from the merge.
		std::vector<uint8_t> row( (size_t)CM_ClusterRowLongs( cms.get() ) * 4, 0 );
		CM_MergePVS( cms.get(), c.org, row.data() );
		bool west = false, east = false;
		for( int i = 0; i < n; i++ ) {
			// One visible cluster is enough to set a side's flag. Area 0 counts as west and any
			// other area as east, so the doorway case needs bits from both halls in one row.
			if( Bit( row.data(), i ) )
				( areas[i] == 0 ? west : east ) = true;
		}
		EXPECT_EQ( west, c.west );
		EXPECT_EQ( east, c.east );
	}
}

TEST( CmVis, MapWithoutVisibilitySeesEverything ) {
	MapSpec spec = RoomMap();
	spec.withVisibility = false;
	State cms;
	cms.Load( WriteMap( spec ) );
	// With no clusters, rounding up as in the test of the rows would give a size of 0. The full
	// size is expected instead: 16384 bytes, or 131072 bits, which is 4096 longs.
	EXPECT_EQ( CM_NumClusters( cms.get() ), 0 );
	EXPECT_EQ( CM_ClusterRowSize( cms.get() ), 16384 );
	EXPECT_EQ( CM_ClusterRowLongs( cms.get() ), 4096 );
	EXPECT_EQ( CM_ClusterPVS( cms.get(), 3 ), cms->nullrow );
	const int leaf = CM_PointLeafnum( cms.get(), vec3_origin );
	EXPECT_TRUE( CM_HeadnodeVisible( cms.get(), 0, cms->nullrow ) );
	// The leaf still has a cluster number although the map reports 0 clusters, so a cluster taken
	// from a leaf may be at or above CM_NumClusters.
	EXPECT_GE( CM_LeafCluster( cms.get(), leaf ), 0 );
}

TEST( CmVis, HeadnodeVisibleTestsTheClustersUnderANode ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	std::vector<uint8_t> none( (size_t)CM_ClusterRowSize( cms.get() ), 0 );
	EXPECT_FALSE( CM_HeadnodeVisible( cms.get(), 0, none.data() ) );
	const vec3_t p = { 256, 0, 64 };
	const int cluster = CM_LeafCluster( cms.get(), CM_PointLeafnum( cms.get(), p ) );
	// Sets a single cluster's bit in the layout that Bit reads: cluster 10 would put 0x04 into
	// byte 1. From here on the row is no longer empty, despite its name.
	none[(size_t)cluster >> 3] |= (uint8_t)( 1 << ( cluster & 7 ) );
	EXPECT_TRUE( CM_HeadnodeVisible( cms.get(), 0, none.data() ) );
	// The row now has a visible cluster, so the false result comes from the node number and not
	// from an empty row.
	EXPECT_FALSE( CM_HeadnodeVisible( cms.get(), cms->numnodes + 5, none.data() ) ) << "a node past the tree";
}

TEST( CmAreas, PortalsOpenAndCloseByCount ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	EXPECT_FALSE( CM_AreasConnected( cms.get(), 0, 1 ) );
	CM_SetAreaPortalState( cms.get(), 0, 1, true );
	// The swapped area numbers mean the same portal: the count goes to 1, then 2, and the close
	// below takes it back to 1, which is still open.
	CM_SetAreaPortalState( cms.get(), 1, 0, true );
	CM_SetAreaPortalState( cms.get(), 0, 1, false );
	EXPECT_TRUE( CM_AreasConnected( cms.get(), 0, 1 ) ) << "opened twice, closed once";
	CM_SetAreaPortalState( cms.get(), 0, 1, false );
	// The first of these closes brings the count to 0 and the second finds it there. If it fell to
	// -1, the next open would only bring it back to 0 and the areas would stay apart.
	CM_SetAreaPortalState( cms.get(), 0, 1, false );
	EXPECT_FALSE( CM_AreasConnected( cms.get(), 0, 1 ) );
	CM_SetAreaPortalState( cms.get(), 0, 1, true );
	EXPECT_TRUE( CM_AreasConnected( cms.get(), 0, 1 ) ) << "closing a closed portal left its count at 0";

	// A negative area number is accepted, unlike one that is too large, and reads as connected.
	EXPECT_TRUE( CM_AreasConnected( cms.get(), -1, 1 ) );
	CM_SetAreaPortalState( cms.get(), -1, 1, true );  // ignored
	CM_SetAreaPortalState( cms.get(), 1, 1, true );   // ignored
}

TEST( CmAreas, AreaNumbersFromTheGameAreRangeChecked ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	// The map has areas 0 and 1, so 2 is the first number refused. 70000 does not fit in 16 bits,
	// and it is refused for a close as well as for an open.
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_SetAreaPortalState( cms.get(), 0, 2, true ); } ), HasSubstr( "area >= numareas" ) );
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_SetAreaPortalState( cms.get(), 70000, 0, false ); } ), HasSubstr( "area >= numareas" ) );
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_AreasConnected( cms.get(), 0, 2 ); } ),
		HasSubstr( "CM_AreasConnected: area >= numareas" ) );
	uint8_t row[1] = {};
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_MergeAreaBits( cms.get(), row, 9 ); } ), HasSubstr( "area >= numareas" ) );
}

TEST( CmAreas, AreaBitsOfThreeAreas ) {
	MapSpec spec = RoomMap();
	spec.areas = {
		{ { -1e6f, -1e6f, -1e6f }, { -256, 1e6f, 1e6f } },
		{ { -256, -1e6f, -1e6f }, { 0, 1e6f, 1e6f } },
		{ { 0, -1e6f, -1e6f }, { 1e6f, 1e6f, 1e6f } },
	};
	spec.brushes.push_back( { { -264, -256, 0 }, { -248, 256, 256 }, 0 } );  // a wall between areas 0 and 1
	State cms;
	cms.Load( WriteMap( spec ) );
	ASSERT_EQ( CM_NumAreas( cms.get() ), 3 );
	CM_SetAreaPortalState( cms.get(), 0, 1, true );

	uint8_t bits[3] = {};
	// Three areas need one byte per row, so three rows make the 3 bytes returned.
	EXPECT_EQ( CM_WriteAreaBits( cms.get(), bits ), 3 );
	// Row 0 and row 1 both hold bits 0 and 1 (0x03) because their portal is open; area 2 reaches
	// itself alone (0x04).
	EXPECT_EQ( bits[0], 0x03 );
	EXPECT_EQ( bits[1], 0x03 );
	EXPECT_EQ( bits[2], 0x04 );
	// Areas that reach each other share a flood number, and the next separate group gets the next
	// one.
	EXPECT_EQ( cms->areas[0].floodnum, 1 );
	EXPECT_EQ( cms->areas[1].floodnum, 1 );
	EXPECT_EQ( cms->areas[2].floodnum, 2 );

	// Read back into a fresh portal state, the same connections result.
	CM_SetAreaPortalState( cms.get(), 0, 1, false );
	// The portal was closed just before, so the connection found below can come only from the bits
	// read here.
	CM_ReadAreaBits( cms.get(), bits );
	EXPECT_TRUE( CM_AreasConnected( cms.get(), 0, 1 ) );
	EXPECT_FALSE( CM_AreasConnected( cms.get(), 1, 2 ) );

	// A one-sided matrix cannot be flooded consistently.
	const uint8_t oneSided[3] = { 0x01, 0x03, 0x04 };  // 1 reaches 0, 0 does not reach 1
	// The flood from 0 stays in 0. The flood from 1 then meets 0, which already carries another
	// flood's number, and that raises the error.
	EXPECT_THAT( cmtest::DropErrorOf( [&] { CM_ReadAreaBits( cms.get(), oneSided ); } ), HasSubstr( "FloodArea_r: reflooded" ) );
}

TEST( CmAreas, NoAreasConnectsEverything ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	cmtest::NoAreas().integer = 1;
	// No portal was opened, so without the setting these two areas would be apart.
	EXPECT_TRUE( CM_AreasConnected( cms.get(), 0, 1 ) );
	uint8_t bits[2] = {};
	EXPECT_EQ( CM_WriteAreaBits( cms.get(), bits ), 2 );
	EXPECT_EQ( bits[0] & bits[1], 0xFF );
}

TEST( CmAreas, MergeVisSetsFillsOnlyTheRowsGiven ) {
	State cms;
	cms.Load( WriteMap( RoomMap() ) );
	const vec3_t west = { -256, 0, 64 };
	std::vector<uint8_t> pvs( (size_t)CM_ClusterRowLongs( cms.get() ) * 4, 0 );
	// Either buffer may be null, which leaves that half of the work out.
	EXPECT_EQ( CM_MergeVisSets( cms.get(), west, pvs.data(), nullptr ), 1 );
	EXPECT_NE( std::count( pvs.begin(), pvs.end(), 0 ), (long)pvs.size() );

	uint8_t areabits[1] = {};
	EXPECT_EQ( CM_MergeVisSets( cms.get(), west, nullptr, areabits ), 1 );
	EXPECT_EQ( areabits[0], 0x01 );
	CM_SetAreaPortalState( cms.get(), 0, 1, true );
	// The buffer still holds 0x01 from the call before, so what this call has to add is bit 1 for
	// the newly connected area.
	CM_MergeVisSets( cms.get(), west, nullptr, areabits );
	EXPECT_EQ( areabits[0], 0x03 );
}

} // namespace
