// Identifying map files by their header through the format tables.
#include <cstring>

#include <gtest/gtest.h>

#include "qcommon/collision/cm_local.h"

namespace {

// Checks which table row an eight-byte file header selects. Header builds both layouts, four magic
// bytes followed by a version, or a version alone padded with zeros, in the machine's byte order.
// The first test runs such headers through the collision table and compares both the returned
// descriptor and the map row written through the pointer; the second uses a small table of its own
// to show the order of matching.
struct Header {
	uint8_t bytes[8];
	Header( const char *magic, int32_t version ) {
		memcpy( bytes, magic, 4 );
		memcpy( bytes + 4, &version, 4 );
	}
	explicit Header( int32_t version ) {
		memcpy( bytes, &version, 4 );
		memset( bytes + 4, 0, 4 );
	}
};

TEST( MapFormats, CollisionTableRows ) {
	const struct {
		const char *what;
		Header header;
		const bspformat_t *row;
		int descriptor;  // row of cm_supportedformats, -1 none
	} cases[] = {
		{ "IBSP 46", Header( "IBSP", 46 ), &q3BSPFormats[1], 0 },
		{ "IBSP 47", Header( "IBSP", 47 ), &q3BSPFormats[1], 0 },
		{ "IBSP 38 belongs to the older family", Header( "IBSP", 38 ), &q2BSPFormats[0], 1 },
		{ "IBSP 45 is nothing", Header( "IBSP", 45 ), nullptr, -1 },
		{ "RBSP 1", Header( "RBSP", 1 ), &q3BSPFormats[2], 0 },
		{ "FBSP 1", Header( "FBSP", 1 ), &q3BSPFormats[0], 0 },
		{ "version 29 without magic", Header( 29 ), &q1BSPFormats[0], 2 },
		{ "version 30 without magic", Header( 30 ), nullptr, -1 },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		// Starts non-null, so the nullptr cases prove that a failed lookup clears it.
		const bspformat_t *row = &q3BSPFormats[0];
		const modelformat_t *d = Com_FindFormatDescriptor( cm_supportedformats, c.header.bytes, &row );
		EXPECT_EQ( row, c.row );
		EXPECT_EQ( d, c.descriptor < 0 ? nullptr : &cm_supportedformats[c.descriptor] );
	}
	EXPECT_EQ( q3BSPFormats[0].lightmapWidth, 512 );
	EXPECT_EQ( q3BSPFormats[0].flags, BSPFLAG_RBSP );
	EXPECT_EQ( q3BSPFormats[1].lightmapWidth, 128 );
	EXPECT_EQ( q3BSPFormats[1].flags, 0 );
	EXPECT_EQ( q3BSPFormats[2].flags, BSPFLAG_RBSP );
}

TEST( MapFormats, ModelRowsMatchBeforeMapRows ) {
	static void ( *const none )( void *, void *, void *, const bspformat_t * ) = nullptr;
	const modelformat_t table[] = {
		{ "IDP3", 4, nullptr, 4, none },
		{ "*", 4, q3BSPFormats, 0, none },
		{ nullptr, 0, nullptr, 0, none },
	};
	// 46 is a map version too, but the first row's four-byte name decides, before the "*" row is
	// tried.
	const Header model( "IDP3", 46 );
	const bspformat_t *row = &q2BSPFormats[0];
	EXPECT_EQ( Com_FindFormatDescriptor( table, model.bytes, &row ), &table[0] );
	EXPECT_EQ( row, &q2BSPFormats[0] ) << "the map-row pointer is not written";

	const Header map( "IBSP", 46 );
	EXPECT_EQ( Com_FindFormatDescriptor( table, map.bytes, &row ), &table[1] );
	// Magic and version must match together: version 1 exists for RBSP and FBSP, not for IBSP.
	EXPECT_EQ( Com_FindBSPFormat( q3BSPFormats, map.bytes, 1 ), nullptr );
}

} // namespace
