// Our user-interface layer loaded through the client's bridge in a real window (Xvfb with Mesa's
// software GL): the shipped fonts and two maps in the game folder, keys and the console started,
// the commands the layer issues recorded instead of run, frames read back before their swap, and
// a reference picture drawn from the same fonts to compare them with.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "qcommon/maplist.h"
#include "support/ref_window_env.h"
#include "support/shipped_fonts.h"

// The renderer's 2D mode switch (ref_gl/r_scene.h, whose game definitions clash with the
// client's): leaving the mode draws the pictures still batched.
void R_Set2DMode( bool enable );

class UILayerGL : public RefWindow {
protected:
	static constexpr int kW = 320, kH = 240;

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

	// One frame of the layer in the current state, read back before the swap.
	std::vector<RefPixel> Frame() {
		R_BeginFrame( 0, 1 );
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

	// ---- the reference picture ----

	struct Rgb {
		int r, g, b;
	};
	static Rgb ToRgb( const float *c ) {
		return { (int)( c[0] * 255 + 0.5f ), (int)( c[1] * 255 + 0.5f ), (int)( c[2] * 255 + 0.5f ) };
	}
	struct Picture {
		std::vector<Rgb> pixels = std::vector<Rgb>( (size_t)kW * kH, Rgb{ 0, 0, 0 } );
		void Fill( int x, int y, int w, int h, Rgb c ) {
			for( int yy = std::max( y, 0 ); yy < std::min( y + h, kH ); yy++ )
				for( int xx = std::max( x, 0 ); xx < std::min( x + w, kW ); xx++ )
					pixels[(size_t)yy * kW + xx] = c;
		}
		// The text as the shipped font draws it, its top-left corner at the point.
		void Text( int font, int x, int y, const std::string &text, Rgb c ) {
			const testsupport::ShippedFont &f = testsupport::kShippedFonts[font];
			for( size_t i = 0; i < text.size(); i++ ) {
				const testsupport::PixelGlyph *glyph = nullptr;
				for( const testsupport::PixelGlyph &g : testsupport::kPixelGlyphs )
					if( g.c == text[i] )
						glyph = &g;
				if( !glyph )
					continue;
				const int cx = x + (int)i * f.cellWidth;
				for( int gy = 0; gy < testsupport::kPixelGlyphRows; gy++ )
					for( int gx = 0; gx < testsupport::kPixelGlyphWidth; gx++ ) {
						if( !testsupport::PixelGlyphSet( *glyph, gx, gy ) )
							continue;
						Fill( cx + gx * f.scale, y + f.top + gy * f.scale, f.scale + ( f.bold ? 1 : 0 ), f.scale, c );
					}
			}
		}
		// Text centred on the point in both directions, as alignment 4 places it.
		void CentredText( int font, int cx, int cy, const std::string &text, Rgb c ) {
			const testsupport::ShippedFont &f = testsupport::kShippedFonts[font];
			Text( font, cx - (int)text.size() * f.cellWidth / 2, cy - f.cellHeight / 2, text, c );
		}
	};
	// The share of the frame's pixels (of the whole window, or of a rectangle of it) that differ
	// from the reference by more than the tolerance.
	static float Differing( const std::vector<RefPixel> &frame, const Picture &reference, int x = 0, int y = 0,
		int w = kW, int h = kH, int tolerance = 24 ) {
		int differing = 0;
		for( int yy = y; yy < y + h; yy++ )
			for( int xx = x; xx < x + w; xx++ ) {
				const RefPixel &got = frame[(size_t)yy * kW + xx];
				const Rgb &want = reference.pixels[(size_t)yy * kW + xx];
				if( abs( got.r - want.r ) > tolerance || abs( got.g - want.g ) > tolerance ||
					abs( got.b - want.b ) > tolerance )
					differing++;
			}
		return (float)differing / (float)( w * h );
	}

	// ---- what a page shows, at 320 x 240 ----

	static constexpr int kSmall = 0, kMedium = 1, kBig = 2;
	// Rows of 20 pixels from y 52, in a column 294 wide from x 13 (no message lines above them).
	static constexpr int kRowTop = 52, kRowHeight = 20, kColumnX = 13, kColumnW = 294;
	static int RowY( int row ) { return kRowTop + kRowHeight * row; }
	static int RowCentre( int row ) { return RowY( row ) + kRowHeight / 2; }

	// Whether the title band shows the title.
	static bool TitleIs( const std::vector<RefPixel> &frame, const std::string &title ) {
		Picture p;
		p.Fill( 0, 0, kW, kH / 6, { 31, 38, 61 } );
		p.CentredText( kBig, kW / 2, kH / 12, title, { 255, 255, 255 } );
		return Differing( frame, p, 0, 0, kW, kH / 6 ) < 0.01f;
	}
	// The row whose highlight shows at the column's left edge, or -1.
	static int SelectedRow( const std::vector<RefPixel> &frame ) {
		for( int row = 0; RowY( row ) + kRowHeight < kH; row++ ) {
			const RefPixel &p = frame[(size_t)( RowY( row ) + 1 ) * kW + kColumnX + 2];
			if( abs( p.r - 51 ) < 8 && abs( p.g - 77 ) < 8 && abs( p.b - 128 ) < 8 )
				return row;
		}
		return -1;
	}
	// Whether the text stands in the medium font with its top-left corner at the point (only the
	// text's own cells are compared, in any colour brighter than the background).
	static bool TextAt( const std::vector<RefPixel> &frame, int x, int y, const std::string &text ) {
		Picture p;
		p.Text( kMedium, x, y, text, { 255, 255, 255 } );
		const testsupport::ShippedFont &f = testsupport::kShippedFonts[kMedium];
		int wrong = 0, all = 0;
		for( int yy = y; yy < y + f.cellHeight; yy++ )
			for( int xx = x; xx < std::min( x + (int)text.size() * f.cellWidth, kW ); xx++ ) {
				const RefPixel &got = frame[(size_t)yy * kW + xx];
				const bool lit = got.r + got.g + got.b > 3 * 100;
				wrong += lit != ( p.pixels[(size_t)yy * kW + xx].r == 255 );
				all++;
			}
		return all && wrong * 50 < all;
	}
	// The text centred on a row, as the action rows and the box lines place it.
	static bool CentredTextAt( const std::vector<RefPixel> &frame, int centreY, const std::string &text ) {
		return TextAt( frame, kW / 2 - (int)text.size() * 7 / 2, centreY - 6, text );
	}

private:
	static constexpr const char *kRecorded[] = { "map", "connect", "reconnect", "disconnect", "quit", "vid_restart",
		"pingserver", "requestservers" };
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
