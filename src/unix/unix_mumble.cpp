// The Mumble link block over POSIX shared memory: mapped when Mumble has created it, written
// without a lock (Mumble reads it at its own pace).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gameshared/q_shared.h"
#include "unix/sys_mumble.h"

// Null while unlinked. The writers below return early on null, so the game may call them whether
// or not Mumble runs.
static mumble_linkedmem_t *lm;

// Wall-clock milliseconds, multiplied in 64 bits and then cut to 32, so the value wraps after
// about 49.7 days: 1000 s and 250000 us give 1000250.
uint32_t GetTickCount( void ) {
	timeval tv;
	gettimeofday( &tv, nullptr );
	return (uint32_t)( (uint64_t)tv.tv_sec * 1000u + (uint64_t)tv.tv_usec / 1000u );
}

// UTF-8 into a wide field, always terminated inside it.
static void mumble_widen( uint32_t *out, const char *text ) {
	int i = 0;
	const char *p = text;
	// The bound is tested before a character is decoded, which keeps the last element for the
	// terminator.
	for( wchar_q wc; i < MUMBLE_WIDE_CHARS - 1 && ( wc = Q_GrabWCharFromUtf8String( &p ) ) != 0; i++ )
		out[i] = wc;
	// Zeroing the whole rest also wipes the tail of a longer text written earlier.
	for( ; i < MUMBLE_WIDE_CHARS; i++ )
		out[i] = 0;
}

int mumble_link_object( const char *object, const char *name ) {
	// An existing link counts as success and keeps its object and name; the arguments are ignored.
	if( lm )
		return 0;
	// Without O_CREAT this fails until the object exists.
	const int fd = shm_open( object, O_RDWR, S_IRUSR | S_IWUSR );
	if( fd < 0 )
		return -1;
	// a smaller object would fault (SIGBUS) at the first write past its end
	struct stat st;
	if( fstat( fd, &st ) != 0 || st.st_size < (off_t)MUMBLE_LINK_SIZE ) {
		close( fd );
		return -1;
	}
	void *block = mmap( nullptr, MUMBLE_LINK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0 );
	// The mapping outlives its descriptor.
	close( fd );
	if( block == MAP_FAILED )
		return -1;
	lm = (mumble_linkedmem_t *)block;
	memset( lm, 0, sizeof( *lm ) );
	mumble_widen( lm->name, name );
	return 0;
}

int mumble_link( const char *name ) {
	char object[64];
	// One object per user: uid 1000 gives "/MumbleLink.1000".
	snprintf( object, sizeof( object ), "/MumbleLink.%d", (int)getuid() );
	return mumble_link_object( object, name );
}

void mumble_unlink( void ) {
	if( !lm )
		return;
	// Only this process's mapping goes; the shared object itself stays.
	munmap( lm, MUMBLE_LINK_SIZE );
	lm = nullptr;
}

bool mumble_islinked( void ) {
	return lm != nullptr;
}

mumble_linkedmem_t *mumble_block( void ) {
	return lm;
}

void mumble_update_coordinates2( const float fAvatarPosition[3], const float fAvatarFront[3],
	const float fAvatarTop[3], const float fCameraPosition[3], const float fCameraFront[3],
	const float fCameraTop[3] ) {
	if( !lm )
		return;
	memcpy( lm->fAvatarPosition, fAvatarPosition, sizeof( lm->fAvatarPosition ) );
	memcpy( lm->fAvatarFront, fAvatarFront, sizeof( lm->fAvatarFront ) );
	memcpy( lm->fAvatarTop, fAvatarTop, sizeof( lm->fAvatarTop ) );
	memcpy( lm->fCameraPosition, fCameraPosition, sizeof( lm->fCameraPosition ) );
	memcpy( lm->fCameraFront, fCameraFront, sizeof( lm->fCameraFront ) );
	memcpy( lm->fCameraTop, fCameraTop, sizeof( lm->fCameraTop ) );
	lm->uiVersion = 2;
	lm->uiTick = GetTickCount();
}

void mumble_update_coordinates( const float fPosition[3], const float fFront[3], const float fTop[3] ) {
	// Without a separate camera, the avatar's vectors serve for both.
	mumble_update_coordinates2( fPosition, fFront, fTop, fPosition, fFront, fTop );
}

void mumble_set_identity( const char *identity ) {
	if( lm )
		mumble_widen( lm->identity, identity );
}

void mumble_set_context( const unsigned char *context, size_t len ) {
	if( !lm )
		return;
	// Excess bytes are dropped. After a shorter context the old bytes remain behind it, so
	// context_len marks what counts.
	if( len > MUMBLE_CONTEXT_BYTES )
		len = MUMBLE_CONTEXT_BYTES;
	memcpy( lm->context, context, len );
	lm->context_len = (uint32_t)len;
}
