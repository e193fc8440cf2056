// Writers of small pack files for tests: ZIP archives (stored and deflated entries, a comment,
// leading data, deliberate faults) and "PACK" archives. Everything is built in memory first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ZipEntry {
	std::string name;           // path inside the archive; a folder ends with "/"
	std::string data;
	bool deflate = false;
	uint32_t dosTime = 0x5a210000;   // 2025-01-01 00:00:00 as MS-DOS date (high) and time (low)

	// Deliberate faults, for tests of the reader.
	int methodOverride = -1;         // written as the method in both headers when >= 0
	bool localSizeMismatch = false;  // local header's sizes disagree with the central directory
	bool sizesFollowData = false;    // general purpose bit 3 set in the local header
	int64_t localOffsetOverride = -1;     // central directory's local header offset
	int64_t compressedSizeOverride = -1;  // central directory's compressed size
	int64_t uncompressedSizeOverride = -1;  // both headers' uncompressed size
	int64_t crcOverride = -1;
	bool corruptData = false;        // deflated stream bytes scrambled after compression
};

struct ZipArchive {
	std::vector<ZipEntry> entries;
	std::string prefix;              // bytes before the archive (a self-extractor's stub)
	std::string comment;             // archive comment after the end record
	uint16_t diskNumber = 0;         // non-zero makes a split archive
	int totalEntriesOverride = -1;   // end record's total count

	ZipEntry &Add( const std::string &name, const std::string &data, bool deflate = false );
	ZipEntry &AddFolder( const std::string &name );

	std::string Build() const;
	bool WriteTo( const std::string &path ) const;
};

struct PakEntry {
	std::string name;                // at most 56 bytes; longer names are cut
	std::string data;
	int64_t offsetOverride = -1;
	int64_t lengthOverride = -1;
};

struct PakArchive {
	std::vector<PakEntry> entries;
	std::string ident = "PACK";

	PakEntry &Add( const std::string &name, const std::string &data );

	std::string Build() const;
	bool WriteTo( const std::string &path ) const;
};

// Writes bytes to a path, creating its folders; true on success.
bool WriteFileBytes( const std::string &path, const std::string &bytes );
// Whole file as bytes; empty when it does not open.
std::string ReadFileBytes( const std::string &path );

// Bytes that do not compress away, the same for the same seed: pack contents whose size is real.
std::string NoiseBytes( size_t size, uint32_t seed );

}  // namespace testsupport
