// Reader of "PACK" packs (pak): a flat directory of stored entries, with the folders implied by
// the entry names added as folder entries.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "unix/sys_fs.h"

#include <string>
#include <unordered_set>
#include <vector>

// Loads a pack in two stages, because the pack block has a fixed size that must be known before it
// is allocated. FS_ReadPakDirectory first collects the usable entries in a vector, and
// FS_PakImplicitFolders derives the folders from their names. FS_LoadPakFile then adds up the name
// lengths, allocates the block and fills it, files before folders. The packLoad_t object owns the
// lock, the stream and the pack until Keep, so an early return releases them.
constexpr int PAK_HEADER_SIZE = 12;
constexpr int PAK_ENTRY_SIZE = 64;
// The name is followed by two 32-bit numbers, offset and length: 56 + 4 + 4 gives the 64 bytes of
// an entry.
constexpr int PAK_NAME_SIZE = 56;

static uint32_t FS_PakGet32( const uint8_t *p ) {
	// Lowest byte first: 10 01 00 00 in hex reads as 0x110, or 272. The casts come before the
	// shifts because a byte of 128 or more shifted by 24 would overflow an int.
	return (uint32_t)p[0] | ( (uint32_t)p[1] << 8 ) | ( (uint32_t)p[2] << 16 ) | ( (uint32_t)p[3] << 24 );
}

struct pakEntry_t {
	std::string name;
	uint32_t offset, length;
};

// Reads the directory; false refuses the pack. Entries with bad names or data outside the file
// are dropped with a warning.
static bool FS_ReadPakDirectory( packLoad_t *load, std::vector<pakEntry_t> *files ) {
	uint8_t header[PAK_HEADER_SIZE];
	if( fread( header, 1, sizeof( header ), load->f ) != sizeof( header ) || memcmp( header, "PACK", 4 ) )
		return false;
	const uint32_t dirOffset = FS_PakGet32( header + 4 );
	// The header gives the size of the directory in bytes. A remainder is ignored, so 130 bytes
	// count as 2 entries.
	const uint32_t numEntries = FS_PakGet32( header + 8 ) / PAK_ENTRY_SIZE;
	if( !numEntries )
		return false;
	const long fileSizeLong = FS_StreamLength( load->f );
	if( fileSizeLong < 0 )
		return false;
	const uint64_t fileSize = (uint64_t)fileSizeLong;
	// The sum is taken in 64 bits so that it cannot wrap. In a file of 1000 bytes, a directory of
	// 2 entries at 900 would end at 1028 and is refused.
	if( (uint64_t)dirOffset + (uint64_t)numEntries * PAK_ENTRY_SIZE > fileSize ) {
		if( !load->silent )
			Com_Printf( "%s is not a valid pak file\n", load->path );
		return false;
	}
	if( fseek( load->f, (long)dirOffset, SEEK_SET ) != 0 )
		return false;

	const bool modulePack = FS_IsModulePack( load->path );
	for( uint32_t i = 0; i < numEntries; i++ ) {
		uint8_t raw[PAK_ENTRY_SIZE];
		if( fread( raw, 1, sizeof( raw ), load->f ) != sizeof( raw ) || !raw[0] )
			return false;
		pakEntry_t entry;
		// A name that fills all 56 bytes has no terminator, so the length is bounded by the field.
		entry.name.assign( (const char *)raw, strnlen( (const char *)raw, PAK_NAME_SIZE ) );
		entry.offset = FS_PakGet32( raw + PAK_NAME_SIZE );
		entry.length = FS_PakGet32( raw + PAK_NAME_SIZE + 4 );
		if( !FS_CheckPackEntryName( load->path, entry.name.c_str(), load->silent ) ||
			!FS_PackEntryFits( load->path, entry.name.c_str(), entry.offset, entry.length, fileSize, load->silent ) )
			continue;
		// Unlike a bad name, which costs only that entry, a module file in an ordinary pack
		// refuses the whole pack.
		if( !modulePack && FS_IsModuleFileName( entry.name.c_str() ) ) {
			if( !load->silent )
				Com_Printf( "%s is not module pack, but includes module file: %s\n", load->path, entry.name.c_str() );
			return false;
		}
		files->push_back( entry );
	}
	return true;
}

// Every folder prefix of the names, once each, in the order first met.
static std::vector<std::string> FS_PakImplicitFolders( const std::vector<pakEntry_t> &files ) {
	std::vector<std::string> folders;
	std::unordered_set<std::string> seen;
	for( const pakEntry_t &entry : files ) {
		// A name ending with "/" is a folder entry itself: start below its own slash.
		const size_t last = entry.name.size() >= 2 ? entry.name.size() - 2 : 0;
		// "maps/a/x.bsp" gives "maps/a/" and then "maps/". The test for slash > 0 stops at a
		// leading slash, where slash - 1 would wrap around.
		for( size_t slash = entry.name.rfind( '/', last ); slash != std::string::npos && slash > 0;
			slash = entry.name.rfind( '/', slash - 1 ) ) {
			std::string folder = entry.name.substr( 0, slash + 1 );
			if( seen.insert( folder ).second )
				folders.push_back( folder );
		}
	}
	return folders;
}

static void FS_FillPakEntry( pack_t *pack, char **names, const std::string &name, uint32_t offset,
	uint32_t length, bool folder ) {
	packfile_t *file = &pack->files[pack->numFiles++];
	memcpy( *names, name.c_str(), name.size() + 1 );
	file->name = *names;
	*names += name.size() + 1;
	// The offset already points at the data and there is no local header, so the entry is marked
	// as checked from the start.
	file->flags = FS_PACKFILE_COHERENT;
	if( folder || name.back() == '/' )
		file->flags |= FS_PACKFILE_DIRECTORY;
	file->offset = offset;
	file->compressedSize = file->uncompressedSize = length;
	file->mtime = 0;
	FS_LinkPackFile( pack, file );
}

pack_t *FS_LoadPakFile( const char *packfilename, bool silent ) {
	packLoad_t load( packfilename, silent );

	// The lock is taken before the file is opened and stays with the pack after a successful load.
	load.lock = Sys_FS_LockFile( packfilename );
	if( !load.lock )
		return nullptr;
	load.f = fopen( packfilename, "rb" );
	if( !load.f )
		return nullptr;

	std::vector<pakEntry_t> files;
	if( !FS_ReadPakDirectory( &load, &files ) )
		return nullptr;
	fclose( load.f );
	// Cleared so that the destructor does not close the stream a second time.
	load.f = nullptr;

	const std::vector<std::string> folders = FS_PakImplicitFolders( files );
	// Each name needs one byte more for its terminator. This sum must cover exactly what
	// FS_FillPakEntry copies, since that function does not check for room.
	size_t namesSize = 0;
	for( const pakEntry_t &entry : files )
		namesSize += entry.name.size() + 1;
	for( const std::string &folder : folders )
		namesSize += folder.size() + 1;

	// The table is sized by the files alone. With 7 files and 5 folders, 12 entries share 8
	// buckets, which only makes the chains longer.
	load.pack = FS_AllocPack( packfilename, (int)( files.size() + folders.size() ), namesSize,
		FS_PackHashSize( (int)files.size() ) );
	pack_t *pack = load.pack;
	char *names = pack->names;
	std::vector<uint32_t> checksums;
	checksums.reserve( files.size() + 1 );
	const bool modulePack = FS_IsModulePack( packfilename );
	bool hasManifest = false;

	for( const pakEntry_t &entry : files ) {
		FS_FillPakEntry( pack, &names, entry.name, entry.offset, entry.length, false );
		// The directory holds no checksum for an entry, so the end position of its data is used.
		// Folders derived from names add nothing to the list.
		checksums.push_back( entry.offset + entry.length );
		if( modulePack && FS_IsManifestName( entry.name.c_str() ) && entry.length > 0 )
			hasManifest = true;
	}
	for( const std::string &folder : folders )
		FS_FillPakEntry( pack, &names, folder, 0, 0, true );

	checksums.push_back( FS_PACK_CHECKSUM_END );
	pack->checksum = FS_ChecksumPK3File( packfilename, (int)checksums.size(), checksums.data() );
	if( !pack->checksum )
		return load.Refuse( "Couldn't generate checksum for pk3 file: %s\n" );

	// This comes after the last refusal, because the destructor of packLoad_t frees the pack block
	// but not a manifest.
	if( hasManifest )
		FS_ReadPackManifest( pack );
	if( !silent )
		Com_Printf( "Added pak file %s (%i files)\n", pack->filename, (int)pack->numFiles );

	return load.Keep();
}
