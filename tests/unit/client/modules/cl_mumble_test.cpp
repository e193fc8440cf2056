// The Mumble link on a shared object of the test's own: the block's size check, the transform of
// the listener's vectors, identity and context, and the cvar that switches it off.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "client/cl_local.h"
#include "support/console_fixture.h"
#include "support/print_capture.h"
#include "unix/sys_mumble.h"

namespace {

// Plays both ends of the Mumble link. CreateObject makes a shared memory object and a view of it,
// mumble_link_object attaches the client's code to the same object by name, and CL_Mumble_Update
// then writes what the tests read back through view_. The object has to exist before linking, and
// cl_mumble has to be nonzero before an update writes. TearDown removes both ends, so each test
// starts unlinked.
class MumbleLink : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		// The process id keeps test processes that run side by side apart: CreateObject opens with
		// O_EXCL and would fail on a name already in use.
		object_ = "/ardvex_mumble_test." + std::to_string( getpid() );
		CL_Mumble_Init();
	}
	void TearDown() override {
		mumble_unlink();
		if( view_ )
			munmap( view_, MUMBLE_LINK_SIZE );
		// This removes just the name. In a test that never called CreateObject there is no such
		// name, and the failed call is ignored.
		shm_unlink( object_.c_str() );
		ConsoleFixture::TearDown();
	}
	// Creates the object as Mumble would, of the size given, and maps a view of it for the test.
	void CreateObject( size_t size ) {
		const int fd = shm_open( object_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600 );
		ASSERT_GE( fd, 0 );
		// A new object has no length until this call, and the bytes it gains read as zero. The
		// tests count on that when they expect uiVersion to be 0 before the first write.
		ASSERT_EQ( ftruncate( fd, (off_t)size ), 0 );
		// Touching pages wholly past an object's end raises SIGBUS, so a smaller object gets no
		// view and view_ stays null.
		if( size >= MUMBLE_LINK_SIZE )
			view_ = (mumble_linkedmem_t *)mmap( nullptr, MUMBLE_LINK_SIZE, PROT_READ, MAP_SHARED, fd, 0 );
		// A mapping outlives the descriptor it was made from.
		close( fd );
	}
	// Stops at the first zero or at the field's end, so a field without a terminator is not
	// overrun; it would come back MUMBLE_WIDE_CHARS long.
	static std::u32string Wide( const uint32_t *field ) {
		std::u32string s;
		for( int i = 0; i < MUMBLE_WIDE_CHARS && field[i]; i++ )
			s.push_back( (char32_t)field[i] );
		return s;
	}
	std::string object_;
	mumble_linkedmem_t *view_ = nullptr;
};

TEST_F( MumbleLink, AnObjectSmallerThanTheBlockIsNotMapped ) {
	CreateObject( 100 );
	EXPECT_EQ( mumble_link_object( object_.c_str(), "Ardvex" ), -1 );
	EXPECT_FALSE( mumble_islinked() );
	EXPECT_EQ( mumble_link_object( "/ardvex_mumble_test.missing", "Ardvex" ), -1 );
}

TEST_F( MumbleLink, UpdatesFollowTheListenerInMumblesAxes ) {
	CreateObject( MUMBLE_LINK_SIZE );
	ASSERT_NE( view_, nullptr );
	ASSERT_EQ( mumble_link_object( object_.c_str(), "Ardvex" ), 0 );
	EXPECT_EQ( Wide( view_->name ), U"Ardvex" );
	Cvar_ForceSet( "cl_mumble", "1" );
	NET_StringToAddress( "127.0.0.1:44400", &cls.serveraddress );

	const vec3_t origin = { 100, 200, 300 }, forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
	CL_Mumble_Update( origin, forward, right, up, "Pl\xc3\xa4yer" );
	// The expected values for the input above: each coordinate times 0.0254, so 100 gives 2.54,
	// and the up vector 0,0,1 arrives as 0,1,0.
	const float position[3] = { 2.54f, 5.08f, 7.62f }, front[3] = { 1, 0, 0 }, top[3] = { 0, 1, 0 };
	for( int i = 0; i < 3; i++ ) {
		// The scaled position is compared with a tolerance, the directions exactly. Avatar and
		// camera get the same vectors.
		EXPECT_NEAR( view_->fAvatarPosition[i], position[i], 1e-4 ) << i;
		EXPECT_NEAR( view_->fCameraPosition[i], position[i], 1e-4 ) << i;
		EXPECT_EQ( view_->fAvatarFront[i], front[i] ) << i;
		EXPECT_EQ( view_->fCameraFront[i], front[i] ) << i;
		EXPECT_EQ( view_->fAvatarTop[i], top[i] ) << i;
		EXPECT_EQ( view_->fCameraTop[i], top[i] ) << i;
	}
	EXPECT_EQ( view_->uiVersion, 2u );
	EXPECT_NE( view_->uiTick, 0u );
	// The two UTF-8 bytes c3 a4 must arrive as the one character U+00E4, so the name has to be
	// decoded, not widened byte by byte.
	EXPECT_EQ( Wide( view_->identity ), U"Pl\u00e4yer" );
	const std::string address = NET_AddressToString( &cls.serveraddress );
	// The length counts the closing zero.
	EXPECT_EQ( view_->context_len, address.size() + 1 );
	EXPECT_EQ( std::string( (const char *)view_->context ), address );

	// a long identity ends inside its field
	CL_Mumble_Update( origin, forward, right, up, std::string( 300, 'x' ).c_str() );
	EXPECT_EQ( Wide( view_->identity ).size(), (size_t)MUMBLE_WIDE_CHARS - 1 );
	EXPECT_EQ( view_->identity[MUMBLE_WIDE_CHARS - 1], 0u );
	CL_Mumble_Update( origin, forward, right, up, "short" );
	EXPECT_EQ( Wide( view_->identity ), U"short" ) << "nothing of the longer one is left";

	// 2 also prints each update
	Cvar_ForceSet( "cl_mumble", "2" );
	PrintCapture capture;
	CL_Mumble_Update( origin, forward, right, up, "p" );
	// rfind with a start of 0 matches at the beginning or not at all, so this checks the prefix of
	// the printed text.
	EXPECT_EQ( capture.Text().rfind( "MumbleUpdate:\n2.540000, 5.080000, 7.620000\n1.000000", 0 ), 0u ) << capture.Text();
}

TEST_F( MumbleLink, NothingIsWrittenWhenSwitchedOffOrWithoutIdentity ) {
	CreateObject( MUMBLE_LINK_SIZE );
	ASSERT_EQ( mumble_link_object( object_.c_str(), "Ardvex" ), 0 );
	const vec3_t origin = { 100, 200, 300 }, forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
	CL_Mumble_Update( origin, forward, right, up, "player" );
	EXPECT_EQ( view_->uiVersion, 0u ) << "cl_mumble is 0";
	Cvar_ForceSet( "cl_mumble", "1" );
	CL_Mumble_Update( origin, forward, right, up, nullptr );
	EXPECT_EQ( view_->uiVersion, 0u ) << "no identity";
	// The same input now writes, with no sound module loaded, which also shows that the two
	// updates before it were held back by the cvar and the null identity.
	CL_SoundModule_Update( origin, origin, forward, right, up, "player", false );
	EXPECT_EQ( view_->uiVersion, 2u ) << "the sound update feeds the link even without a sound module";
}

TEST_F( MumbleLink, LinkingAndUnlinkingFollowTheCvar ) {
	PrintCapture capture;
	CL_Mumble_Link();
	CL_Mumble_Unlink();
	EXPECT_EQ( capture.Text(), "" ) << "cl_mumble is 0";
	Cvar_ForceSet( "cl_mumble", "1" );
	const std::string real = "/dev/shm/MumbleLink." + std::to_string( getuid() );
	// With a real Mumble the link would succeed and the message below would not appear. The check
	// of the switched-off case has already run by then.
	if( access( real.c_str(), F_OK ) == 0 )
		GTEST_SKIP() << "a Mumble of this user runs";
	PrintCapture second;
	CL_Mumble_Link();
	EXPECT_EQ( second.Text(), "Mumble: Linking to Mumble application failed\n" );
	EXPECT_FALSE( mumble_islinked() );
}

}  // namespace
