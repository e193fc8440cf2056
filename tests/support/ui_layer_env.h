// Our user-interface layer loaded through the client's bridge in a real window (Xvfb with Mesa's
// software GL): the shipped fonts and two maps in the game folder, keys and the console started,
// the commands the layer issues recorded instead of run, and frames read back before their swap
// to compare with reference pictures (support/ui_reference.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "qcommon/maplist.h"
#include "support/ref_window_env.h"
#include "support/shipped_fonts.h"
#include "support/ui_reference.h"

// The renderer's 2D mode switch (ref_gl/r_scene.h, whose game definitions clash with the
// client's): leaving the mode draws the pictures still batched.
void R_Set2DMode( bool enable );

class UILayerGL : public RefWindow, public UIReference {
protected:
	void SetUp() override {
		RefWindow::SetUp();
		if( IsSkipped() )
			return;
		PutGameFile( "ui_x86_64.so",
			testsupport::ReadFileBytes( std::string( ARDVEX_STAGE_DIR ) + "/basezvr/ui_x86_64.so" ) );
		const std::string shipped = ARDVEX_SOURCE_DIR "/basezvr/";
		for( const testsupport::ShippedFont &f : testsupport::kShippedFonts )
			for( const char *ext : { ".tga", ".afd" } ) {
				const std::string name = std::string( "fonts/" ) + f.name + ext;
				PutGameFile( name, testsupport::ReadFileBytes( shipped + name ) );
			}
		for( const char *map : { "maps/foundry.bsp", "maps/halls.bsp" } )
			PutGameFile( map, "not read by the list" );
		PutGameFile( "progs/gametypes/dm.gt", "dm.as;\n" );
		PutGameFile( "progs/gametypes/tdm.gt", "tdm.as;\n" );
		ML_Init();
		Key_Init();
		Con_Init();
		for( const char *name : kRecorded )
			Cmd_AddCommand( name, Record );
		recorded().clear();
		ASSERT_EQ( StartVideo( kW, kH ), 0 );
		memset( &cls, 0, sizeof( cls ) );
		viddef.width = kW;
		viddef.height = kH;
		SCR_RegisterConsoleMedia();
		started_ = true;
	}
	void TearDown() override {
		if( started_ ) {
			CL_UIModule_Shutdown();
			SCR_ShutDownConsoleMedia();
			for( const char *name : kRecorded )
				Cmd_RemoveCommand( name );
			Con_Shutdown();
			Key_Shutdown();
			ML_Shutdown();
		}
		memset( &cls, 0, sizeof( cls ) );
		RefWindow::TearDown();
	}

	// The layer started disconnected, its menu up, as the client leaves it after start-up.
	void StartLayer( int clientState = CLSTATE_DISCONNECTED ) {
		SetState( clientState );
		CL_UIModule_Init();
		Cmd_ExecuteString( "menu_force 1" );
		CL_UIModule_MouseMove( kW / 2, kH / 2 );   // the window's first report: where the pointer is
		Frame();
	}
	static void SetState( int clientState ) {
		cls.state = (clstate_t)clientState;
		Com_SetClientState( clientState );
	}

	// One frame of the layer in the current state, read back before the swap; under draws what the
	// client draws before the layer (the match's view and heads-up display).
	std::vector<RefPixel> Frame( const std::function<void()> &under = nullptr ) {
		R_BeginFrame( 0, 1 );
		if( under )
			under();
		const bool disconnected = cls.state <= CLSTATE_DISCONNECTED;
		if( cls.state > CLSTATE_DISCONNECTED && cls.state < CLSTATE_ACTIVE )
			CL_UIModule_UpdateConnectScreen( true );
		else
			CL_UIModule_Refresh( disconnected, true );
		R_Set2DMode( false );
		std::vector<RefPixel> frame;
		frame.reserve( (size_t)kW * kH );
		std::vector<GLubyte> rows( (size_t)kW * kH * 4 );
		qglReadBuffer( GL_BACK );
		qglReadPixels( 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data() );
		for( int y = 0; y < kH; y++ )
			for( int x = 0; x < kW; x++ ) {
				const GLubyte *p = &rows[( (size_t)( kH - 1 - y ) * kW + x ) * 4];
				frame.push_back( { p[0], p[1], p[2], p[3] } );
			}
		R_EndFrame();
		return frame;
	}

	// A key pressed and released as the key router hands it over in the menu, then a frame.
	void Key( int key ) {
		CL_UIModule_Keydown( key );
		CL_UIModule_Keyup( key );
		Frame();
	}
	void Keys( std::initializer_list<int> keys ) {
		for( int key : keys )
			Key( key );
	}
	void Type( const char *text ) {
		for( const char *p = text; *p; p++ ) {
			CL_UIModule_Keydown( *p );
			CL_UIModule_CharEvent( *p );
			CL_UIModule_Keyup( *p );
		}
		Frame();
	}
	// The cursor moved by the mouse to a window position (it starts at the centre), then a frame.
	void MoveTo( int x, int y ) {
		CL_UIModule_MouseMove( x - mouseX_, y - mouseY_ );
		mouseX_ = x;
		mouseY_ = y;
		Frame();
	}
	// A raw movement, which the layer keeps inside the window; where it leaves the cursor is the
	// fixture's to learn again with MoveTo's next start.
	void MoveBy( int dx, int dy, int x, int y ) {
		CL_UIModule_MouseMove( dx, dy );
		mouseX_ = x;
		mouseY_ = y;
		Frame();
	}
	void Click( int x, int y ) {
		MoveTo( x, y );
		Key( K_MOUSE1 );
	}

	// The commands the layer appended, as run by the command buffer, since the last call.
	static std::vector<std::string> Commands() {
		Cbuf_Execute();
		std::vector<std::string> out;
		out.swap( recorded() );
		return out;
	}
	static std::string Run( const std::string &line ) {
		PrintCapture capture;
		Cmd_ExecuteString( line.c_str() );
		return capture.Text();
	}

private:
	static constexpr const char *kRecorded[] = { "map", "connect", "reconnect", "disconnect", "quit", "vid_restart",
		"pingserver", "requestservers", "cmd" };
	static std::vector<std::string> &recorded() {
		static std::vector<std::string> lines;
		return lines;
	}
	static void Record( void ) {
		recorded().push_back( Cmd_Args()[0] ? std::string( Cmd_Argv( 0 ) ) + " " + Cmd_Args() : Cmd_Argv( 0 ) );
	}

	bool started_ = false;
	int mouseX_ = kW / 2, mouseY_ = kH / 2;
};
