// Our user-interface layer through the bridge with the renderer running on Mesa's software GL:
// its menu commands, and the disconnected and connect screens it draws over the whole window.
#include "client/cl_local.h"
#include "support/print_capture.h"
#include "support/ref_window_env.h"
#include "support/zip_writer.h"

// The renderer's scene header cannot stand beside the client's (their limits share names): the
// one call the test needs from it.
void R_Set2DMode( bool enable );

namespace {

class OurInterfaceLayerGL : public RefWindow {
protected:
	void SetUp() override {
		RefWindow::SetUp();
		if( IsSkipped() )
			return;
		PutGameFile( "ui_x86_64.so",
			testsupport::ReadFileBytes( std::string( ARDVEX_STAGE_DIR ) + "/basezvr/ui_x86_64.so" ) );
		ASSERT_EQ( StartVideo(), 0 );
		memset( &cls, 0, sizeof( cls ) );
		viddef.width = kWidth;
		viddef.height = kHeight;
		CL_UIModule_Init();
	}
	void TearDown() override {
		if( !IsSkipped() )
			CL_UIModule_Shutdown();
		memset( &cls, 0, sizeof( cls ) );
		RefWindow::TearDown();
	}
	// One frame of the interface in the given client state; a pixel of the background, left of
	// what the menu and the connect screen write.
	static RefPixel Frame( int clientState ) {
		Com_SetClientState( clientState );
		R_BeginFrame( 0, 1 );
		CL_UIModule_Refresh( true, false );
		R_Set2DMode( false );  // hands the batched pictures to the back end
		const RefPixel background = ReadPixel( 4, kHeight * 2 / 3 );
		R_EndFrame();
		return background;
	}
	static std::string Run( const char *line ) {
		PrintCapture capture;
		Cmd_ExecuteString( line );
		return capture.Text();
	}
};

TEST_F( OurInterfaceLayerGL, MenuCommandsAndTheScreensItDraws ) {
	for( const char *command : { "menu_force", "menu_open", "menu_msgbox", "menu_close" } )
		EXPECT_TRUE( Cmd_Exists( command ) ) << command;
	EXPECT_EQ( Run( "menu_open nosuch" ), "menu_open: no menu named \"nosuch\"\n" );

	// the disconnected screen only while the menu is up; the connect screen always
	const float background[3] = { 0.08f, 0.1f, 0.16f };
	Run( "menu_force 1" );
	EXPECT_TRUE( ColourNear( Frame( CLSTATE_DISCONNECTED ), background[0], background[1], background[2] ) );
	Run( "menu_force 0" );
	EXPECT_TRUE( ColourNear( Frame( CLSTATE_DISCONNECTED ), 0, 0, 0 ) ) << "the window's clear colour";
	char server[] = "127.0.0.1:44400";
	cls.servername = server;
	CL_UIModule_UpdateConnectScreen( true );
	EXPECT_TRUE( ColourNear( Frame( CLSTATE_CONNECTING ), background[0], background[1], background[2] ) );
	cls.servername = nullptr;
	Run( "menu_msgbox Server is full" );
	Run( "menu_close" );
	EXPECT_TRUE( ColourNear( Frame( CLSTATE_DISCONNECTED ), 0, 0, 0 ) );

	CL_UIModule_Shutdown();
	EXPECT_FALSE( Cmd_Exists( "menu_force" ) ) << "the commands go with the module";
}

}  // namespace
