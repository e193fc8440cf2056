// The client's screen, console, keys and input in a real window under a display (Xvfb with
// Mesa's software GL): the shipped fonts and console background in the game folder, video
// started through the client's own mode code, frames read back just before their swap.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "ref_gl/r_local.h"
#include "support/client_fixture.h"
#include "support/ref_window_env.h"
#include "support/shipped_fonts.h"

// The renderer's 2D mode switch (ref_gl/r_scene.h, whose game definitions clash with the
// client's): leaving the mode draws the pictures still batched.
void R_Set2DMode( bool enable );

class ClientWindow : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		if( !getenv( "DISPLAY" ) )
			GTEST_SKIP() << "no display; the GL tests run under xvfb-run";
		testsupport::KeepGLDriverLoaded();
		StartFileSystem();
		PutGameFile( "scripts/base.shader", "base/plain\n{\n{\nmap base/plain\n}\n}\n" ); // the renderer wants one
		const std::string shipped = ARDVEX_SOURCE_DIR "/basezvr/";
		for( const testsupport::ShippedFont &f : testsupport::kShippedFonts )
			for( const char *ext : { ".tga", ".afd" } ) {
				const std::string name = std::string( "fonts/" ) + f.name + ext;
				PutGameFile( name, testsupport::ReadFileBytes( shipped + name ) );
			}
		PutGameFile( testsupport::kConsoleBackgroundPath,
			testsupport::ReadFileBytes( shipped + testsupport::kConsoleBackgroundPath ) );
		fakeclient::media = true;
	}
	void TearDown() override {
		if( started_ ) {
			CL_ShutdownInput();
			VID_Shutdown();
		}
		ClientFixture::TearDown();
	}

	// Starts video in the mode, windowed, then the screen and input as the client starts them.
	void Start( const char *mode = "0" ) {
		Cvar_Get( "vid_mode", mode, CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
		Cvar_Get( "vid_fullscreen", "0", CVAR_ARCHIVE );
		VID_Init();
		SCR_InitScreen();
		CL_InitDynvars();
		CL_InitInput();
		started_ = true;
	}

	// One redraw frame as the client frame runs it, the window read back before the swap.
	std::vector<RefPixel> Frame( int msec = 50 ) {
		CL_UserInputFrame();
		SCR_RunConsole( msec );
		frame_ = this;
		dynvar_t *updatescreen = Dynvar_Lookup( "updatescreen" );
		if( !updatescreen ) {
			SCR_UpdateScreen(); // creates it
			updatescreen = Dynvar_Lookup( "updatescreen" );
		}
		pixels_.clear();
		Dynvar_AddListener( updatescreen, ReadBack );
		SCR_UpdateScreen();
		Dynvar_RemoveListener( updatescreen, ReadBack );
		return pixels_;
	}

	// Presses and releases an SDL key, with the character it types.
	static void PushKey( int sym, int unicode ) {
		SDL_Event e = {};
		e.type = SDL_KEYDOWN;
		e.key.keysym.sym = (SDLKey)sym;
		e.key.keysym.unicode = (Uint16)unicode;
		SDL_PushEvent( &e );
		e.type = SDL_KEYUP;
		SDL_PushEvent( &e );
	}
	static void PushText( const char *text ) {
		for( const char *p = text; *p; p++ )
			PushKey( *p, *p );
	}

private:
	static void ReadBack( void * ) {
		R_Set2DMode( false ); // draws the pictures still batched
		const int w = glState.width, h = glState.height;
		std::vector<GLubyte> rows( (size_t)w * h * 4 );
		qglReadBuffer( GL_BACK );
		qglReadPixels( 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data() );
		frame_->pixels_.resize( (size_t)w * h );
		for( int y = 0; y < h; y++ )
			for( int x = 0; x < w; x++ ) {
				const GLubyte *p = &rows[( (size_t)( h - 1 - y ) * w + x ) * 4];
				frame_->pixels_[(size_t)y * w + x] = { p[0], p[1], p[2], p[3] };
			}
	}

	static inline ClientWindow *frame_;
	std::vector<RefPixel> pixels_;
	bool started_ = false;
};
