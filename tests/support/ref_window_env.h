// The client's video start for renderer tests under a display (Xvfb with Mesa's software GL):
// real cvars, file system and pools, the window cvars as the client's video start leaves them,
// windows of at most 256 pixels, frames, and pixels read back before the swap.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <vector>

#include "client/client.h"
#include "ref_gl/r_local.h"
#include "support/console_fixture.h"

namespace testsupport {

// The driver's libraries stay mapped after the window closes, so that the leak checker can
// name them (its suppressions cover the driver and X, never our code).
inline void KeepGLDriverLoaded() {
	static bool kept;
	if( kept )
		return;
	kept = true;
	static const char *const libraries[] = { "libGL.so.1", "libGLX_mesa.so.0", "libXcursor.so.1",
		"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" };
	for( const char *library : libraries )
		dlopen( library, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE );
}

}  // namespace testsupport

struct RefPixel {
	int r, g, b, a;
};

class RefWindow : public ConsoleFixture {
protected:
	static constexpr int kWidth = 256, kHeight = 192;

	void SetUp() override {
		ConsoleFixture::SetUp();
		if( !getenv( "DISPLAY" ) )
			GTEST_SKIP() << "no display; the GL tests run under xvfb-run";
		testsupport::KeepGLDriverLoaded();
		StartFileSystem();
		PutGameFile( "scripts/base.shader", "base/plain\n{\n{\nmap base/plain\n}\n}\n" );
		// what the client's video start leaves: its cvars, windowed, no change pending
		VID_GetWindowCvars();
		Cvar_ForceSet( "vid_fullscreen", "0" );
		vid_fullscreen->modified = false;
		vid_multiscreen_head->modified = false;
	}
	void TearDown() override {
		StopVideo();
		ConsoleFixture::TearDown();
	}

	// Starts the renderer as the client's VID_Sys_Init does; the result of R_Init.
	int StartVideo( int width = kWidth, int height = kHeight, bool verbose = false ) {
		const int result = R_Init( nullptr, nullptr, nullptr, 0, 0, width, height, 0, 0, verbose );
		running_ = result == 0;
		return result;
	}
	void StopVideo() {
		if( running_ )
			R_Shutdown( false );
		running_ = false;
	}
	int RestartVideo() {
		const int width = glState.width, height = glState.height;
		StopVideo();
		return StartVideo( width, height );
	}

	// The GL errors pending since the last call, as one code (GL_NO_ERROR when none).
	static GLenum GLError() {
		GLenum first = GL_NO_ERROR;
		for( GLenum e; ( e = qglGetError() ) != GL_NO_ERROR; ) {
			if( first == GL_NO_ERROR )
				first = e;
		}
		return first;
	}

	// The frame bracket: the whole window is the view and the scissor.
	void BeginFrame() {
		GLimp_BeginFrame();
		GL_Viewport( 0, 0, glState.width, glState.height );
		GL_Scissor( 0, 0, glState.width, glState.height );
	}
	void EndFrame() { GLimp_EndFrame(); }

	// A pixel of the frame being drawn (the back buffer, before the swap), y from the top.
	static RefPixel ReadPixel( int x, int y ) {
		GLubyte p[4] = { 0, 0, 0, 0 };
		qglReadBuffer( GL_BACK );
		qglReadPixels( x, glState.height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p );
		return { p[0], p[1], p[2], p[3] };
	}
	// The whole window, row by row from the top.
	static std::vector<RefPixel> ReadWindow() {
		std::vector<RefPixel> all;
		for( int y = 0; y < kHeight; y++ )
			for( int x = 0; x < kWidth; x++ )
				all.push_back( ReadPixel( x, y ) );
		return all;
	}
	// A pixel of the bound frame buffer object, y from the bottom as GL counts.
	static RefPixel ReadTargetPixel( int x, int y ) {
		GLubyte p[4] = { 0, 0, 0, 0 };
		qglReadPixels( x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p );
		return { p[0], p[1], p[2], p[3] };
	}

	// True when the colour channels are within the tolerance of the analytic colour (0..1).
	static ::testing::AssertionResult ColourNear( RefPixel p, float r, float g, float b, int tolerance = 2 ) {
		const int want[3] = { (int)( r * 255 + 0.5f ), (int)( g * 255 + 0.5f ), (int)( b * 255 + 0.5f ) };
		const int got[3] = { p.r, p.g, p.b };
		for( int i = 0; i < 3; i++ ) {
			if( abs( got[i] - want[i] ) > tolerance ) {
				return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") is not ("
													 << want[0] << ", " << want[1] << ", " << want[2] << ")";
			}
		}
		return ::testing::AssertionSuccess();
	}

private:
	bool running_ = false;
};
