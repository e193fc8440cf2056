// Reader of ZIP packs (pk3, pk2): the end record, the central directory, local header checks.
// Everything read here comes from outside: every count, size and offset is checked against the file.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "unix/sys_fs.h"

#include <vector>

// Loads a ZIP pack from its end: the end record gives the central directory, which is then walked
// twice. The first pass tests each record and adds up the name lengths, so that the pack can be
// allocated in one block; the second reads the names into it and fills the entries. Local headers
// are not read while loading. FS_PK3CheckFileCoherency compares them when an entry is first
// opened, and then moves the offset from the header to the data.
constexpr uint32_t ZIP_END_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP_CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t ZIP_LOCAL_SIGNATURE = 0x04034b50;
// The last field used, the directory offset, ends at byte 20, so the comment length behind it is
// not read.
constexpr int ZIP_END_SIZE = 20;
constexpr int ZIP_CENTRAL_SIZE = 46;
constexpr int ZIP_LOCAL_SIZE = 30;
// The comment length is a 16-bit field, which limits how far the end record can lie from the end
// of the file.
constexpr uint32_t ZIP_MAX_COMMENT = 0xffff;
// Deflate cannot expand more than 1032 to 1; a larger claim is a lie about the size.
constexpr uint64_t ZIP_MAX_INFLATE_RATIO = 1032;

static uint32_t FS_Get16( const uint8_t *p ) {
	return (uint32_t)p[0] | ( (uint32_t)p[1] << 8 );
}

// Puts together two little-endian halves, so the result does not depend on the byte order or
// alignment of the platform.
static uint32_t FS_Get32( const uint8_t *p ) {
	return FS_Get16( p ) | ( FS_Get16( p + 2 ) << 16 );
}

// Unpacks bit fields: seconds in steps of two, months from 1, years from 1980. 0x502163C5 is
// 2020-01-01 12:30:10, with the year stored as 40 and the seconds as 5. mktime takes the result as
// local time, here without daylight saving.
time_t FS_DosTimeToUnixtime( uint32_t dostime ) {
	struct tm t {};
	t.tm_sec = (int)( dostime & 0x1f ) * 2;
	t.tm_min = (int)( ( dostime >> 5 ) & 0x3f );
	t.tm_hour = (int)( ( dostime >> 11 ) & 0x1f );
	t.tm_mday = (int)( ( dostime >> 16 ) & 0x1f );
	t.tm_mon = (int)( ( dostime >> 21 ) & 0x0f ) - 1;
	t.tm_year = (int)( ( dostime >> 25 ) & 0x7f ) + 80;
	t.tm_isdst = 0;
	return mktime( &t );
}

// Position of the end record, searched backwards over the last 64 KB; 0 when there is none.
static uint64_t FS_PK3SearchCentralDir( FILE *f, uint64_t fileSize ) {
	// The 4 extra bytes make neighbouring blocks overlap, so a signature that crosses a block
	// border is still seen whole. In a file of 5000 bytes the first read starts at 3972 and the
	// second covers 2948 to 3975.
	uint8_t buf[1024 + 4];
	const uint64_t maxBack = fileSize < ZIP_MAX_COMMENT ? fileSize : ZIP_MAX_COMMENT;
	uint64_t back = 4;

	while( back < maxBack ) {
		back = back + 1024 > maxBack ? maxBack : back + 1024;
		const uint64_t readPos = fileSize - back;
		const size_t readSize = back < sizeof( buf ) ? (size_t)back : sizeof( buf );
		if( fseek( f, (long)readPos, SEEK_SET ) != 0 || fread( buf, 1, readSize, f ) != readSize )
			return 0;
		// Going down from the last place where 4 bytes fit means that the signature nearest the
		// end of the file wins.
		for( size_t i = readSize - 4 + 1; i-- > 0; ) {
			if( FS_Get32( buf + i ) == ZIP_END_SIGNATURE )
				return readPos + i;
		}
	}
	return 0;
}

// On success file->offset changes from the local header to the data, so this must not run again
// for the same entry. On failure the entry is left as it was.
bool FS_PK3CheckFileCoherency( FILE *f, packfile_t *file, uint64_t fileSize ) {
	uint8_t local[ZIP_LOCAL_SIZE + 1];
	if( fseek( f, (long)file->offset, SEEK_SET ) != 0 || fread( local, 1, sizeof( local ), f ) != sizeof( local ) )
		return false;
	if( FS_Get32( local ) != ZIP_LOCAL_SIGNATURE )
		return false;
	const uint32_t method = FS_Get16( local + 8 );
	// The method must be stored or deflated and agree with the central directory, since the flag
	// decides how the data will be read.
	if( ( method == 8 ) != ( ( file->flags & FS_PACKFILE_DEFLATED ) != 0 ) || ( method != 0 && method != 8 ) )
		return false;
	// Bit 3 of the flags says that the sizes follow the data instead of standing in this header,
	// so they can only be compared when it is clear.
	if( !( FS_Get16( local + 6 ) & 8 ) ) {
		if( FS_Get32( local + 18 ) != file->compressedSize || FS_Get32( local + 22 ) != file->uncompressedSize )
			return false;
	}
	// The lengths of the name and the extra field are taken from the local header, because the
	// extra field may differ from the central one. A header at 100 with a 9-byte name and no extra
	// field puts the data at 139.
	const uint64_t dataStart = (uint64_t)file->offset + ZIP_LOCAL_SIZE + FS_Get16( local + 26 ) + FS_Get16( local + 28 );
	const uint64_t dataLength = ( file->flags & FS_PACKFILE_DEFLATED ) ? file->compressedSize : file->uncompressedSize;
	if( dataStart > fileSize || dataLength > fileSize - dataStart )
		return false;
	file->offset = (uint32_t)dataStart;
	return true;
}

// The part of a central record with fixed length. The name, extra field and comment follow it in
// the stream, in that order.
struct zipCentralRecord_t {
	uint32_t method, dostime, crc, compressedSize, uncompressedSize, nameLen, extraLen, commentLen, localOffset;
};

// Leaves the stream at the name. An unknown method or an empty name returns false, on which the
// loader refuses the whole pack.
static bool FS_ReadCentralRecord( FILE *f, zipCentralRecord_t *rec ) {
	uint8_t raw[ZIP_CENTRAL_SIZE];
	if( fread( raw, 1, sizeof( raw ), f ) != sizeof( raw ) || FS_Get32( raw ) != ZIP_CENTRAL_SIGNATURE )
		return false;
	rec->method = FS_Get16( raw + 10 );
	rec->dostime = FS_Get32( raw + 12 );
	rec->crc = FS_Get32( raw + 16 );
	rec->compressedSize = FS_Get32( raw + 20 );
	rec->uncompressedSize = FS_Get32( raw + 24 );
	rec->nameLen = FS_Get16( raw + 28 );
	rec->extraLen = FS_Get16( raw + 30 );
	rec->commentLen = FS_Get16( raw + 32 );
	rec->localOffset = FS_Get32( raw + 42 );
	return ( rec->method == 0 || rec->method == 8 ) && rec->nameLen != 0;
}

// The first pass skips the name as well; the second has already read it and passes false. Seeking
// past the end can succeed, so a cut-off directory shows at the next read.
static bool FS_SkipRecordTail( FILE *f, const zipCentralRecord_t *rec, bool withName ) {
	const long skip = (long)rec->extraLen + (long)rec->commentLen + ( withName ? (long)rec->nameLen : 0 );
	return fseek( f, skip, SEEK_CUR ) == 0;
}

// Skips (with a warning) entries that could not be read safely; refuses nothing by itself.
static bool FS_AcceptZipEntry( const char *path, const char *name, const zipCentralRecord_t *rec,
	uint64_t shift, uint64_t fileSize, bool silent ) {
	if( !FS_CheckPackEntryName( path, name, silent ) )
		return false;
	// The two sizes of a stored entry should agree; the larger one is tested, so neither can reach
	// past the end of the file.
	const uint64_t dataLength = rec->method == 8 ? rec->compressedSize
		: ( rec->compressedSize > rec->uncompressedSize ? rec->compressedSize : rec->uncompressedSize );
	if( !FS_PackEntryFits( path, name, rec->localOffset + shift, ZIP_LOCAL_SIZE + dataLength, fileSize, silent ) )
		return false;
	// 100 compressed bytes may claim at most 100 * 1032 + 1024 = 104224 bytes. The ratio is a
	// 64-bit constant, so the product does not wrap.
	if( rec->uncompressedSize > (uint32_t)INT32_MAX ||
		( rec->method == 8 && rec->uncompressedSize > rec->compressedSize * ZIP_MAX_INFLATE_RATIO + 1024 ) ) {
		if( !silent )
			Com_Printf( "^3WARNING: %s has an entry with an impossible size: %s\n", path, name );
		return false;
	}
	return true;
}

pack_t *FS_LoadPK3File( const char *packfilename, bool silent ) {
	packLoad_t load( packfilename, silent );

	load.lock = Sys_FS_LockFile( packfilename );
	if( !load.lock )
		return load.Refuse( "Error locking PK3 file: %s\n" );
	load.f = fopen( packfilename, "rb" );
	if( !load.f )
		return load.Refuse( "Error opening PK3 file: %s\n" );
	const long sizeLong = FS_StreamLength( load.f );
	if( sizeLong < 0 )
		return load.Refuse( "Error seeking PK3 file: %s\n" );
	const uint64_t fileSize = (uint64_t)sizeLong;
	const uint64_t endPos = FS_PK3SearchCentralDir( load.f, fileSize );
	if( !endPos )
		return load.Refuse( "No central directory found for PK3 file: %s\n" );
	if( fseek( load.f, (long)endPos, SEEK_SET ) != 0 )
		return load.Refuse( "Error seeking PK3 file: %s\n" );
	uint8_t end[ZIP_END_SIZE];
	if( fread( end, 1, sizeof( end ), load.f ) != sizeof( end ) )
		return load.Refuse( "Error reading PK3 file: %s\n" );

	const uint32_t numEntries = FS_Get16( end + 8 );
	const uint64_t centralSize = FS_Get32( end + 12 ), centralOffset = FS_Get32( end + 16 );
	// Only archives in one part are taken: both disk numbers are zero and the two entry counts
	// agree. The directory must also end at or before the end record, or the subtraction below
	// would wrap.
	if( FS_Get16( end + 4 ) != 0 || FS_Get16( end + 6 ) != 0 || numEntries == 0 ||
		FS_Get16( end + 10 ) != numEntries || endPos < centralOffset + centralSize )
		return load.Refuse( "%s is not a valid pk3 file\n" );
	// Bytes put in front of the archive move everything by the same amount. With the end record at
	// 1500, a directory offset of 900 and a size of 500, the shift is 100, and it is added to each
	// stored offset.
	const uint64_t shift = endPos - centralOffset - centralSize;

	// First pass: every record must be readable before anything is allocated.
	if( fseek( load.f, (long)( centralOffset + shift ), SEEK_SET ) != 0 )
		return load.Refuse( "%s is not a valid pk3 file\n" );
	size_t namesSize = 0;
	for( uint32_t i = 0; i < numEntries; i++ ) {
		zipCentralRecord_t rec;
		if( !FS_ReadCentralRecord( load.f, &rec ) || !FS_SkipRecordTail( load.f, &rec, true ) )
			return load.Refuse( "%s is not a valid pk3 file\n" );
		// The extra byte is for the terminator. Names of entries dropped later are counted too, so
		// the area can be larger than needed.
		namesSize += rec.nameLen + 1;
	}

	// There is room for every record; dropped entries leave unused places at the end of the array.
	load.pack = FS_AllocPack( packfilename, (int)numEntries, namesSize, FS_PackHashSize( (int)numEntries ) );
	pack_t *pack = load.pack;
	const bool modulePack = FS_IsModulePack( packfilename );
	std::vector<uint32_t> checksums;
	checksums.reserve( numEntries + 1 );
	uint32_t manifestLength = 0;
	char *names = pack->names;

	// Second pass: fill the entries.
	if( fseek( load.f, (long)( centralOffset + shift ), SEEK_SET ) != 0 )
		return load.Refuse( "%s is not a valid pk3 file\n" );
	for( uint32_t i = 0; i < numEntries; i++ ) {
		zipCentralRecord_t rec;
		// The file may have changed since the first pass: never write past the names area.
		if( !FS_ReadCentralRecord( load.f, &rec ) || (size_t)( names - pack->names ) + rec.nameLen + 1 > namesSize ||
			fread( names, 1, rec.nameLen, load.f ) != rec.nameLen ||
			!FS_SkipRecordTail( load.f, &rec, false ) )
			return load.Refuse( "%s is not a valid pk3 file\n" );
		names[rec.nameLen] = '\0';
		// After a refusal neither names nor numFiles moves on, so the next record overwrites this
		// name.
		if( !FS_AcceptZipEntry( packfilename, names, &rec, shift, fileSize, silent ) )
			continue;

		packfile_t *file = &pack->files[pack->numFiles];
		file->name = names;
		file->compressedSize = rec.compressedSize;
		file->uncompressedSize = rec.uncompressedSize;
		// This is still the position of the local header; the first open turns it into the start
		// of the data.
		file->offset = (uint32_t)( rec.localOffset + shift );
		file->mtime = FS_DosTimeToUnixtime( rec.dostime );
		file->flags = rec.method == 8 ? FS_PACKFILE_DEFLATED : 0;
		// A name with a zero byte inside is shorter than rec.nameLen, so the string length is used
		// from here on. It is at least 1, because FS_AcceptZipEntry refuses empty names, and the
		// index below depends on that.
		const size_t nameLen = strlen( names );
		if( names[nameLen - 1] == '/' )
			file->flags |= FS_PACKFILE_DIRECTORY;

		if( modulePack ) {
			if( FS_IsManifestName( names ) && !( file->flags & FS_PACKFILE_DIRECTORY ) )
				manifestLength = rec.uncompressedSize;
		} else if( FS_IsModuleFileName( names ) ) {
			if( !silent )
				Com_Printf( "%s is not module pack, but includes module file: %s\n", packfilename, names );
			return nullptr;
		}
		FS_LinkPackFile( pack, file );
		// Only accepted entries count, in directory order, so the pack checksum is built from the
		// stored CRC values without reading the file data.
		checksums.push_back( rec.crc );
		pack->numFiles++;
		names += nameLen + 1;
	}
	fclose( load.f );
	load.f = nullptr;

	checksums.push_back( FS_PACK_CHECKSUM_END );
	pack->checksum = FS_ChecksumPK3File( packfilename, (int)checksums.size(), checksums.data() );
	if( !pack->checksum )
		return load.Refuse( "Couldn't generate checksum for pk3 file: %s\n" );

	// An empty manifest counts as none. Reading it comes after the last refusal, as the packLoad_t
	// destructor does not free a manifest.
	if( manifestLength > 0 )
		FS_ReadPackManifest( pack );
	if( !silent )
		Com_Printf( "Added pk3 file %s (%i files)\n", pack->filename, (int)pack->numFiles );

	return load.Keep();
}
