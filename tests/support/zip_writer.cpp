// Builds ZIP and "PACK" archives in memory for tests, with zlib for deflate and CRC-32.
#include "support/zip_writer.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <zlib.h>

namespace testsupport {

// Assembles ZIP and "PACK" archives as strings of little-endian fields. The ZIP builder writes
// local headers and payloads straight to the output while it collects the matching central records
// in a second string, which it appends before the end record. The "PACK" builder reserves its
// header and patches it once the directory's place is known. Override fields replace single
// written values and leave the rest consistent, so a test can break one thing at a time.
static void Put16( std::string &out, uint32_t v ) {
	out.push_back( (char)( v & 0xff ) );
	out.push_back( (char)( ( v >> 8 ) & 0xff ) );
}

static void Put32( std::string &out, uint32_t v ) {
	Put16( out, v & 0xffff );
	Put16( out, v >> 16 );
}

static std::string RawDeflate( const std::string &in ) {
	z_stream zs{};
	// Negative window bits ask zlib for a bare deflate stream without its header and checksum,
	// which is what ZIP method 8 holds.
	deflateInit2( &zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY );
	// Sized from deflateBound so that the single Z_FINISH call below can complete the stream.
	std::string out( deflateBound( &zs, in.size() ) + 16, '\0' );
	zs.next_in = (Bytef *)in.data();
	zs.avail_in = (uInt)in.size();
	zs.next_out = (Bytef *)&out[0];
	zs.avail_out = (uInt)out.size();
	deflate( &zs, Z_FINISH );
	out.resize( zs.total_out );
	deflateEnd( &zs );
	return out;
}

// The reference points into the entries vector: set the fault fields before the next Add, which
// may move the entries.
ZipEntry &ZipArchive::Add( const std::string &name, const std::string &data, bool deflate ) {
	ZipEntry e;
	e.name = name;
	e.data = data;
	e.deflate = deflate;
	entries.push_back( e );
	return entries.back();
}

ZipEntry &ZipArchive::AddFolder( const std::string &name ) {
	// The name must not be empty, since back() needs a character.
	return Add( name.back() == '/' ? name : name + "/", "" );
}

std::string ZipArchive::Build() const {
	std::string out = prefix;
	std::string central;
	for( const ZipEntry &e : entries ) {
		const std::string stored = e.deflate ? RawDeflate( e.data ) : e.data;
		std::string payload = stored;
		// The XOR keeps the length, so sizes and CRC still describe the unscrambled data and the
		// contents alone are wrong.
		if( e.corruptData )
			for( size_t i = 0; i < payload.size(); i++ )
				payload[i] = (char)( payload[i] ^ 0x5a );
		// Taken over the uncompressed data. A negative override means none, so 0 can be forced
		// too.
		const uint32_t crc = e.crcOverride >= 0 ? (uint32_t)e.crcOverride
			: (uint32_t)crc32( 0, (const Bytef *)e.data.data(), (uInt)e.data.size() );
		const uint32_t method = e.methodOverride >= 0 ? (uint32_t)e.methodOverride : ( e.deflate ? 8 : 0 );
		const uint32_t csize = (uint32_t)stored.size();
		const uint32_t usize = e.uncompressedSizeOverride >= 0 ? (uint32_t)e.uncompressedSizeOverride
			: (uint32_t)e.data.size();
		// Offsets count from the end of the prefix: behind a 100-byte prefix the first entry still
		// gets 0.
		const uint32_t localOffset = (uint32_t)( out.size() - prefix.size() );

		Put32( out, 0x04034b50 );
		Put16( out, 20 );
		Put16( out, e.sizesFollowData ? 8 : 0 );
		Put16( out, method );
		Put32( out, e.dosTime );
		Put32( out, crc );
		// Both local sizes are one too high here, while the central record below keeps its own
		// values.
		Put32( out, e.localSizeMismatch ? csize + 1 : csize );
		Put32( out, e.localSizeMismatch ? usize + 1 : usize );
		Put16( out, (uint32_t)e.name.size() );
		Put16( out, 0 );
		out += e.name;
		out += payload;

		Put32( central, 0x02014b50 );
		Put16( central, 20 );
		Put16( central, 20 );
		Put16( central, e.sizesFollowData ? 8 : 0 );
		Put16( central, method );
		Put32( central, e.dosTime );
		Put32( central, crc );
		// This override touches the central record alone; the local header keeps the real
		// compressed size.
		Put32( central, e.compressedSizeOverride >= 0 ? (uint32_t)e.compressedSizeOverride : csize );
		Put32( central, usize );
		Put16( central, (uint32_t)e.name.size() );
		Put16( central, 0 );
		Put16( central, 0 );
		Put16( central, 0 );
		Put16( central, 0 );
		Put32( central, 0 );
		Put32( central, e.localOffsetOverride >= 0 ? (uint32_t)e.localOffsetOverride : localOffset );
		central += e.name;
	}
	// Must be taken before the directory is appended, as it marks where the directory starts.
	const uint32_t centralOffset = (uint32_t)( out.size() - prefix.size() );
	out += central;
	Put32( out, 0x06054b50 );
	Put16( out, diskNumber );
	Put16( out, diskNumber );
	Put16( out, (uint32_t)entries.size() );
	// The count before this one stays true, so an override makes the two disagree.
	Put16( out, totalEntriesOverride >= 0 ? (uint32_t)totalEntriesOverride : (uint32_t)entries.size() );
	Put32( out, (uint32_t)central.size() );
	Put32( out, centralOffset );
	Put16( out, (uint32_t)comment.size() );
	out += comment;
	return out;
}

bool ZipArchive::WriteTo( const std::string &path ) const {
	return WriteFileBytes( path, Build() );
}

PakEntry &PakArchive::Add( const std::string &name, const std::string &data ) {
	PakEntry e;
	e.name = name;
	e.data = data;
	entries.push_back( e );
	return entries.back();
}

std::string PakArchive::Build() const {
	std::string out = ident.substr( 0, 4 );
	// Leaves 8 zero bytes after the ident for the directory's offset and length; a shorter ident
	// is padded with zeros.
	out.resize( 12, '\0' );
	std::string dir;
	for( const PakEntry &e : entries ) {
		// Counted from the start of the file, header included. Entries of 5 and 3 bytes land at 12
		// and 17, and the directory at 20 with length 128.
		const uint32_t offset = (uint32_t)out.size();
		out += e.data;
		// A name of exactly 56 bytes fills its field and has no terminating zero.
		std::string name = e.name.substr( 0, 56 );
		name.resize( 56, '\0' );
		dir += name;
		Put32( dir, e.offsetOverride >= 0 ? (uint32_t)e.offsetOverride : offset );
		Put32( dir, e.lengthOverride >= 0 ? (uint32_t)e.lengthOverride : (uint32_t)e.data.size() );
	}
	const uint32_t dirOffset = (uint32_t)out.size();
	out += dir;
	std::string header;
	Put32( header, dirOffset );
	Put32( header, (uint32_t)dir.size() );
	out.replace( 4, 8, header );
	return out;
}

bool PakArchive::WriteTo( const std::string &path ) const {
	return WriteFileBytes( path, Build() );
}

bool WriteFileBytes( const std::string &path, const std::string &bytes ) {
	// Starting at 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b". Folders that already
	// exist are fine.
	for( size_t slash = path.find( '/', 1 ); slash != std::string::npos; slash = path.find( '/', slash + 1 ) ) {
		if( mkdir( path.substr( 0, slash ).c_str(), 0777 ) != 0 && errno != EEXIST )
			return false;
	}
	FILE *f = fopen( path.c_str(), "wb" );
	if( !f )
		return false;
	const bool ok = fwrite( bytes.data(), 1, bytes.size(), f ) == bytes.size();
	// fclose stands first so that the file is closed even after a short write, and a failed final
	// flush counts as failure.
	return fclose( f ) == 0 && ok;
}

std::string ReadFileBytes( const std::string &path ) {
	std::string bytes;
	FILE *f = fopen( path.c_str(), "rb" );
	if( !f )
		return bytes;
	char buf[4096];
	size_t n;
	while( ( n = fread( buf, 1, sizeof( buf ), f ) ) > 0 )
		bytes.append( buf, n );
	fclose( f );
	return bytes;
}

std::string NoiseBytes( size_t size, uint32_t seed ) {
	std::string noise( size, '\0' );
	uint32_t x = seed;
	for( char &c : noise ) {
		x = x * 1103515245u + 12345u;
		// The top byte is used because the low bits of this generator repeat quickly; the lowest
		// simply alternates.
		c = (char)( x >> 24 );
	}
	return noise;
}

}  // namespace testsupport
