// Feeds arbitrary bytes to the demo reader as a demo file: its metadata with buffers of two
// sizes, then every record until the end or the drop error that ends playback.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "qcommon/net/demo.h"
#include "qcommon/fs/fs_local.h"
#include "qcommon/qcommon.h"
#include "support/process_runner.h"

static std::string FuzzDemoPath( void ) {
	static std::string path;
	if( path.empty() ) {
		static testsupport::TempDir tree( "ardvex-demo-fuzz" );
		path = tree.Path() + "/fuzz.ad15";
		Memory_Init();
		fs_mempool = Mem_AllocPool( nullptr, "Filesystem" );
	}
	return path;
}

// Refusals print why; a fuzz run has no use for the lines.
static void FuzzDiscard( int, const char *, const void * ) {}

static void FuzzReadDemo( int file ) {
	static char meta[SNAP_MAX_DEMO_META_DATA_SIZE];
	char small[7];
	SNAP_ReadDemoMetaData( file, small, sizeof( small ) );
	SNAP_ReadDemoMetaData( file, meta, sizeof( meta ) );
	FS_Seek( file, 0, FS_SEEK_SET );

	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	try {
		while( SNAP_ReadDemoMessage( file, &msg ) != -1 ) {}
	} catch( const ComDropError & ) {
	}
	// A reader with a smaller buffer than the records.
	FS_Seek( file, 0, FS_SEEK_SET );
	MSG_Init( &msg, data, 64 );
	try {
		while( SNAP_ReadDemoMessage( file, &msg ) != -1 ) {}
	} catch( const ComDropError & ) {
	}
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	const std::string path = FuzzDemoPath();
	FILE *f = fopen( path.c_str(), "wb" );
	if( !f )
		return 0;
	fwrite( data, 1, size, f );
	fclose( f );

	static char quiet[1024];
	Com_BeginRedirect( 1, quiet, sizeof( quiet ), FuzzDiscard, nullptr );
	FS_ResetHandles();
	int file = 0;
	if( FS_FOpenAbsoluteFile( path.c_str(), &file, FS_READ ) != -1 && file ) {
		FuzzReadDemo( file );
		FS_FCloseFile( file );
	}
	Com_EndRedirect();
	unlink( path.c_str() );
	return 0;
}
