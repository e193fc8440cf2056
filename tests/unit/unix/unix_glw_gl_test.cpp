// The GL window's fullscreen mode set on a display of its own: from the moment it decides that
// the pointer is free until SDL's own grab, no other client of the display can take the
// pointer (SDL would wait for as long as that client holds it), and the mode is had.
#include "support/ref_window_env.h"
#include "support/private_display.h"
#include "unix/unix_sdl_local.h"

#include <dlfcn.h>

// after the project's headers: the X headers define words such as None and Status
#include <X11/Xlib.h>

namespace {

// Another client of the display, as a second program's window would be.
class OtherClient {
public:
	explicit OtherClient( const std::string &display ) {
		x11_ = dlopen( "libX11.so.6", RTLD_NOW );
		if( !x11_ )
			return;
		open_ = (decltype( &XOpenDisplay ))dlsym( x11_, "XOpenDisplay" );
		close_ = (decltype( &XCloseDisplay ))dlsym( x11_, "XCloseDisplay" );
		root_ = (decltype( &XDefaultRootWindow ))dlsym( x11_, "XDefaultRootWindow" );
		grab_ = (decltype( &XGrabPointer ))dlsym( x11_, "XGrabPointer" );
		ungrab_ = (decltype( &XUngrabPointer ))dlsym( x11_, "XUngrabPointer" );
		sync_ = (decltype( &XSync ))dlsym( x11_, "XSync" );
		display_ = open_( display.c_str() );
	}
	~OtherClient() {
		if( display_ )
			close_( display_ );
		if( x11_ )
			dlclose( x11_ );
	}
	bool Connected() const { return display_ != nullptr; }
	// Tries to take the pointer and gives it back at once; the grab's result.
	int TryGrab() {
		const int result = grab_( display_, root_( display_ ), False, 0, GrabModeAsync, GrabModeAsync, None, None,
			CurrentTime );
		if( result == GrabSuccess ) {
			ungrab_( display_, CurrentTime );
			sync_( display_, False );
		}
		return result;
	}

private:
	void *x11_ = nullptr;
	Display *display_ = nullptr;
	decltype( &XOpenDisplay ) open_ = nullptr;
	decltype( &XCloseDisplay ) close_ = nullptr;
	decltype( &XDefaultRootWindow ) root_ = nullptr;
	decltype( &XGrabPointer ) grab_ = nullptr;
	decltype( &XUngrabPointer ) ungrab_ = nullptr;
	decltype( &XSync ) sync_ = nullptr;
};

OtherClient *other;
int otherGrabBeforeSDL = -1;
decltype( &SDL_SetVideoMode ) realSetVideoMode;

// SDL's mode set, with the other client's try in the moment before it.
SDL_Surface *SetVideoModeAfterAnotherClientsTry( int width, int height, int bpp, Uint32 flags ) {
	if( flags & SDL_FULLSCREEN )
		otherGrabBeforeSDL = other->TryGrab();
	return realSetVideoMode( width, height, bpp, flags );
}

class UnixWindowGL : public RefWindow {
protected:
	void SetUp() override {
		RefWindow::SetUp();
		if( IsSkipped() )
			return;
		ASSERT_FALSE( display_.Name().empty() ) << "no Xvfb";
		// the window opens on this display, where no other test's window can hold the pointer
		setenv( "DISPLAY", display_.Name().c_str(), 1 );
	}

	testsupport::PrivateDisplay display_;
};

TEST_F( UnixWindowGL, NoOtherClientTakesThePointerBetweenTheFullscreenCheckAndSDLsGrab ) {
	ASSERT_EQ( StartVideo(), 0 );
	OtherClient client( display_.Name() );
	ASSERT_TRUE( client.Connected() );
	other = &client;
	sys_sdl_t *sdl = const_cast<sys_sdl_t *>( Sys_SDLLoaded() );
	ASSERT_NE( sdl, nullptr );
	realSetVideoMode = sdl->SetVideoMode;
	sdl->SetVideoMode = SetVideoModeAfterAnotherClientsTry;

	const int result = R_SetMode( 0, 0, kWidth, kHeight, 1, 0 );
	sdl->SetVideoMode = realSetVideoMode;
	EXPECT_EQ( otherGrabBeforeSDL, AlreadyGrabbed ) << "another client could take the pointer before SDL's grab";
	EXPECT_EQ( result, 0 );
	EXPECT_TRUE( SDL_GetVideoSurface()->flags & SDL_FULLSCREEN ) << "the fullscreen mode was had";
	EXPECT_EQ( client.TryGrab(), AlreadyGrabbed ) << "the fullscreen window keeps the pointer";
	other = nullptr;
}

}  // namespace
