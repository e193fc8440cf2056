// Feeds arbitrary bytes to the pack readers as a ZIP and as a PACK archive, then opens, reads
// and seeks every entry that was accepted. The first input byte picks the reader.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "qcommon/fs/fs_local.h"
#include "qcommon/qcommon.h"
#include "support/process_runner.h"

static std::string FuzzPackPath( bool zip ) {
	static std::string base;
	if( base.empty() ) {
		static testsupport::TempDir tree( "ardvex-fs-fuzz" );
		base = tree.Path();
		Memory_Init();
		fs_mempool = Mem_AllocPool( nullptr, "Filesystem" );
	}
	return base + ( zip ? "/fuzz.pk3" : "/fuzz.pak" );
}

static void FuzzReadEntries( pack_t *pack ) {
	static uint8_t buf[8192];
	for( int i = 0; i < pack->numFiles; i++ ) {
		int f;
		if( _FS_FOpenPakFile( pack->files[i].name, pack, &f ) < 0 || !f )
			continue;
		while( FS_Read( buf, sizeof( buf ), f ) > 0 ) {}
		FS_Seek( f, 3, FS_SEEK_SET );
		FS_Read( buf, 100, f );
		FS_Seek( f, -1, FS_SEEK_END );
		FS_Read( buf, 100, f );
		FS_FCloseFile( f );
	}
}

// Refused archives print why; a fuzz run has no use for the lines.
static void FuzzDiscard( int, const char *, const void * ) {}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	if( !size )
		return 0;
	const bool zip = !( data[0] & 1 );
	const std::string path = FuzzPackPath( zip );
	FILE *f = fopen( path.c_str(), "wb" );
	if( !f )
		return 0;
	fwrite( data + 1, 1, size - 1, f );
	fclose( f );

	static char quiet[1024];
	Com_BeginRedirect( 1, quiet, sizeof( quiet ), FuzzDiscard, nullptr );
	FS_ResetHandles();
	pack_t *pack = FS_LoadPackFile( path.c_str(), true );
	if( pack ) {
		FuzzReadEntries( pack );
		FS_FreePakFile( pack );
	}
	Com_EndRedirect();
	unlink( path.c_str() );
	return 0;
}
