// The BSP format lists of the three map families and the lookups that identify a file by its header.
#include "qcommon/mapformats.h"

// Identifies a file by comparing its header with table rows in order; the first match wins.
// Com_FindFormatDescriptor compares magics directly, but a '*' row passes the header's version to
// Com_FindBSPFormat, which searches that row's BSP formats. Tables end at a null magic, version
// lists at 0.
const int32_t mod_IBSPQ1Versions[] = { 29, 0 };
const int32_t mod_IBSPQ2Versions[] = { 38, 0 };
const int32_t mod_IBSPQ3Versions[] = { 46, 47, 0 };
const int32_t mod_RBSPQ3Versions[] = { 1, 0 };
const int32_t mod_FBSPQ3Versions[] = { 1, 0 };

const bspformat_t q1BSPFormats[] = {
	{ "", mod_IBSPQ1Versions, 0, 0, 0, 0 },
	{ nullptr, nullptr, 0, 0, 0, 0 },
};

const bspformat_t q2BSPFormats[] = {
	{ "IBSP", mod_IBSPQ2Versions, 0, 0, 0, 0 },
	{ nullptr, nullptr, 0, 0, 0, 0 },
};

const bspformat_t q3BSPFormats[] = {
	{ "FBSP", mod_FBSPQ3Versions, 512, 512, BSPFLAG_RBSP, 0 },
	{ "IBSP", mod_IBSPQ3Versions, 128, 128, 0, 0 },
	{ "RBSP", mod_RBSPQ3Versions, 128, 128, BSPFLAG_RBSP, 0 },
	{ nullptr, nullptr, 0, 0, 0, 0 },
};

// Since 0 ends the list, version 0 never matches.
static bool Com_VersionListed( const int32_t *versions, int32_t version ) {
	for( ; *versions; versions++ ) {
		if( *versions == version )
			return true;
	}
	return false;
}

const bspformat_t *Com_FindBSPFormat( const bspformat_t *formats, const void *header, int32_t version ) {
	for( const bspformat_t *row = formats; row->magic; row++ ) {
		const size_t len = strlen( row->magic );
		// A zero-length magic skips the comparison, leaving the version to decide alone.
		if( len && memcmp( header, row->magic, len ) )
			continue;
		if( Com_VersionListed( row->versions, version ) )
			return row;
	}
	return nullptr;
}

// Only '*' rows write *bspFormat; a plain match leaves the caller's value, or null from an earlier
// '*' row.
const modelformat_t *Com_FindFormatDescriptor( const modelformat_t *formats, const void *header,
	const bspformat_t **bspFormat ) {
	const uint8_t *bytes = static_cast<const uint8_t *>( header );
	for( const modelformat_t *row = formats; row->magic; row++ ) {
		if( row->magic[0] == '*' ) {
			int32_t version;
			// The header must hold magicLength + 4 readable bytes; memcpy avoids an unaligned
			// read.
			memcpy( &version, bytes + row->magicLength, sizeof( version ) );  // little-endian host
			*bspFormat = Com_FindBSPFormat( row->bspFormats, header, version );
			if( *bspFormat )
				return row;
			continue;
		}
		if( !memcmp( bytes, row->magic, (size_t)row->magicLength ) )
			return row;
	}
	return nullptr;
}
