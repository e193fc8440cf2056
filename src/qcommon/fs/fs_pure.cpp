// Pack and file checksums, pure marks on loaded packs, pack names, explicit pure packs, pack
// validation for downloads, the manifests of module packs and the commands fs_pakfile, fs_checksum.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "qcommon/cmd.h"
#include "qcommon/md5.h"
#include "gameshared/q_parse.h"

// Hashes the entry checksums in the order given, not the pack's bytes, so the same values in
// another order give another result. The name serves only the debug message.
unsigned FS_ChecksumPK3File( const char *filename, int numPakFiles, const uint32_t *checksums ) {
	Com_DPrintf( "Calculating checksum for file: %s\n", filename );
	md5_state_t state;
	md5_init( &state );
	for( int i = 0; i < numPakFiles; i++ ) {
		const uint32_t v = checksums[i];
		// The bytes are laid out lowest first by shifts, so the result doesn't depend on the
		// machine's byte order: 0x11223344 is fed as 44 33 22 11.
		const md5_byte_t le[4] = { (md5_byte_t)v, (md5_byte_t)( v >> 8 ), (md5_byte_t)( v >> 16 ), (md5_byte_t)( v >> 24 ) };
		md5_append( &state, le, 4 );
	}
	md5_byte_t digest[16];
	md5_finish( &state, digest );
	return md5_reduce( digest );
}

// Hashes the contents block by block. A return of 0 means the file couldn't be opened or fully
// read.
unsigned FS_ChecksumAbsoluteFile( const char *filename ) {
	Com_DPrintf( "Calculating checksum for file: %s\n", filename );
	md5_state_t state;
	md5_init( &state );
	int file;
	const int length = FS_FOpenAbsoluteFile( filename, &file, FS_READ );
	if( length < 0 || !file )
		return 0;

	// Static storage keeps the block off the stack, but all calls share it, so two must not run at
	// once.
	static uint8_t buffer[FS_MAX_BLOCK_SIZE];
	int total = 0, got;
	while( ( got = FS_Read( buffer, sizeof( buffer ), file ) ) > 0 ) {
		md5_append( &state, buffer, got );
		total += got;
	}
	FS_FCloseFile( file );

	md5_byte_t digest[16];
	md5_finish( &state, digest );
	// Fewer bytes than the opened length means a failed read, and a partial digest must not pass
	// for the file's. An empty file still gets the digest of no data.
	return total < length ? 0 : md5_reduce( digest );
}

bool FS_CheckPakExtension( const char *filename ) {
	const char *ext = filename ? FS_FileExtension( filename ) : "";
	if( !ext || ext[0] != '.' )
		return false;
	for( int i = 0; i < num_pak_extensions; i++ )
		if( !strcasecmp( ext + 1, pak_extensions[i] ) )
			return true;
	return false;
}

// Whole file names only: "a0.pk3" must not pick up ".../data0.pk3".
static bool FS_PathEndsWithName( const char *path, const char *name ) {
	const size_t plen = strlen( path ), nlen = strlen( name );
	if( !nlen || nlen > plen || strcmp( path + plen - nlen, name ) )
		return false;
	// For "x/data0.pk3" and "a0.pk3" the character before the match is 't', so it fails; for
	// "data0.pk3" it is the slash.
	return nlen == plen || path[plen - nlen - 1] == '/';
}

// Answers from the loaded packs alone, without touching the disk; the first match in search order
// wins, and 0 means none matched.
unsigned FS_PakChecksum( const char *filename ) {
	if( !filename )
		return 0;
	for( searchpath_t *s = fs_searchpaths; s; s = s->next )
		if( s->pack && FS_PathEndsWithName( s->pack->filename, filename ) )
			return s->pack->checksum;
	return 0;
}

// A pack name yields its pack checksum, so a pack that lies on disk but isn't loaded gives 0.
// Other files are hashed by content.
unsigned FS_ChecksumBaseFile( const char *filename ) {
	if( !filename || !COM_ValidateRelativeFilename( filename ) )
		return 0;
	if( FS_CheckPakExtension( filename ) )
		return FS_PakChecksum( filename );
	const char *fullname = FS_AbsoluteNameForBaseFile( filename );
	return fullname ? FS_ChecksumAbsoluteFile( fullname ) : 0;
}

// Loads the pack for the test only and frees it again, without entering it in the search list. The
// checksum is written only on success.
bool FS_IsPakValid( const char *filename, unsigned *checksum ) {
	const char *fullname = FS_AbsoluteNameForBaseFile( filename );
	if( !fullname )
		return false;
	pack_t *pack = FS_LoadPackFile( fullname, true );
	if( !pack )
		return false;
	if( checksum )
		*checksum = pack->checksum;
	FS_FreePakFile( pack );
	return true;
}

bool FS_PakHoldsFile( const char *pakname, const char *filename ) {
	const char *fullname = filename ? FS_AbsoluteNameForBaseFile( pakname ) : nullptr;
	if( !fullname )
		return false;
	pack_t *pack = FS_LoadPackFile( fullname, true );
	if( !pack )
		return false;
	const bool holds = FS_SearchPakForFile( pack, filename, -1, nullptr );
	FS_FreePakFile( pack );
	return holds;
}

// Marks only the first loaded pack with this checksum. Look-ups visit marked packs before
// everything else, so a mark changes which copy of a file is found.
bool FS_AddPurePak( unsigned checksum ) {
	for( searchpath_t *s = fs_searchpaths; s; s = s->next ) {
		if( s->pack && s->pack->checksum == checksum ) {
			s->pack->pure = true;
			return true;
		}
	}
	return false;
}

void FS_RemovePurePaks( void ) {
	for( searchpath_t *s = fs_searchpaths; s; s = s->next )
		if( s->pack )
			s->pack->pure = false;
}

// Judges the copy that a look-up finds first; a loose file is not pure, even if its name also
// exists in a pack.
bool FS_IsPureFile( const char *filename ) {
	searchpath_t *search = FS_SearchPathForFile( filename );
	return search && search->pack && search->pack->pure;
}

// The game folder and the file name: the text after the next-to-last slash.
const char *FS_PakNameForPath( pack_t *pack ) {
	const char *path = pack->filename;
	const char *last = strrchr( path, '/' );
	if( !last )
		return path;
	// Walks back from the last slash to the start of the folder name: "/home/base/data0.pk3" gives
	// "base/data0.pk3". The result points into the pack's own name and lasts only as long as the
	// pack.
	const char *prev = last;
	while( prev > path && prev[-1] != '/' )
		prev--;
	// With no folder above the game folder, as in "base/data0.pk3" or "/base/data0.pk3", the whole
	// path is returned.
	if( prev == path || prev - 1 == path )
		return path;
	return prev;
}

const char *FS_PakNameForFile( const char *filename ) {
	searchpath_t *search = FS_SearchPathForFile( filename );
	return search && search->pack ? FS_PakNameForPath( search->pack ) : nullptr;
}

// The name must end in the mark, whatever its case: "data0pure.PK3" matches for "pk3", "data0.pk3"
// doesn't.
static bool FS_IsExplicitPurePakOfExtension( const char *path, const char *extension ) {
	char mark[16];
	snprintf( mark, sizeof( mark ), "pure.%s", extension );
	const size_t plen = strlen( path ), mlen = strlen( mark );
	return plen >= mlen && !strcasecmp( path + plen - mlen, mark );
}

// Both passes use the same test and order, so the count and the filled array agree. A downloaded
// pack is data only: its name makes it no part of the installation a server requires.
static int FS_ExplicitPurePaks( char **out ) {
	int count = 0;
	// Extensions form the outer loop, so the list is grouped by extension and keeps search order
	// only within each group.
	for( int i = 0; i < num_pak_extensions; i++ ) {
		for( searchpath_t *s = fs_searchpaths; s; s = s->next ) {
			if( !s->pack || s->downloaded || !FS_IsExplicitPurePakOfExtension( s->pack->filename, pak_extensions[i] ) )
				continue;
			if( out )
				out[count] = ZoneCopyString( FS_PakNameForPath( s->pack ) );
			count++;
		}
	}
	return count;
}

// The first pass sizes the array and the second fills it, so the search list must not change
// between them. The array and each copied name pass to the caller; with no match the array stays
// null.
int FS_GetExplicitPurePakList( char ***paknames ) {
	*paknames = nullptr;
	const int count = FS_ExplicitPurePaks( nullptr );
	if( !count )
		return 0;
	*paknames = (char **)Mem_ZoneMalloc( sizeof( char * ) * (size_t)count );
	return FS_ExplicitPurePaks( *paknames );
}

// A manifest fills a short info string; a deflated entry may claim up to a thousand times its
// stored size, so a small pack must not make every start inflate gigabytes for it.
constexpr int FS_MAX_MANIFEST_SIZE = 0x10000;

// Sets the pack's manifest only after a complete read; every early return leaves the field as it
// was.
void FS_ReadPackManifest( pack_t *pack ) {
	int file;
	const int length = _FS_FOpenPakFile( "manifest.txt", pack, &file );
	if( length < 0 || !file )
		return;
	if( length > FS_MAX_MANIFEST_SIZE ) {
		Com_Printf( "^3WARNING: %s has a manifest of %i bytes, ignored\n", pack->filename, length );
		FS_FCloseFile( file );
		return;
	}
	char *manifest = (char *)Mem_Alloc( fs_mempool, (size_t)length + 1 );
	const int got = FS_Read( manifest, (size_t)length, file );
	FS_FCloseFile( file );
	if( got != length ) {
		Mem_Free( manifest );
		return;
	}
	COM_Compress( manifest );
	pack->manifest = manifest;
}

// The text belongs to the pack and must not be kept after the pack is freed.
const char *FS_FileManifest( const char *filename ) {
	searchpath_t *search = FS_SearchPathForFile( filename );
	return search && search->pack ? search->pack->manifest : nullptr;
}

static void FS_PakFile_f( void ) {
	const char *pakname = Cmd_Argc() >= 2 ? FS_PakNameForFile( Cmd_Argv( 1 ) ) : nullptr;
	if( pakname )
		Com_Printf( "Pakfile: %s\n", pakname );
	else
		Com_Printf( "Pakfile: File is not loaded from pak file.\n" );
}

static void FS_Checksum_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "Usage: %s <path>\n", Cmd_Argv( 0 ) );
		return;
	}
	const char *name = Cmd_Argv( 1 );
	if( !FS_FileExtension( name )[0] ) {
		Com_Printf( "No file extension provided\n" );
		return;
	}
	// Checked here as well because the checksum call returns 0 for a bad name too, which would
	// then be reported as not found.
	if( !COM_ValidateRelativeFilename( name ) ) {
		Com_Printf( "Invalid filename\n" );
		return;
	}
	const unsigned checksum = FS_ChecksumBaseFile( name );
	if( checksum )
		Com_Printf( "%u %s\n", checksum, name );
	else
		Com_Printf( "%s not found\n", name );
}

void FS_InitPureCommands( void ) {
	Cmd_AddCommand( "fs_pakfile", FS_PakFile_f );
	Cmd_AddCommand( "fs_checksum", FS_Checksum_f );
}

void FS_ShutdownPureCommands( void ) {
	Cmd_RemoveCommand( "fs_pakfile" );
	Cmd_RemoveCommand( "fs_checksum" );
}
