// The shipped map (or another of the game folder) registered for drawing in a window, with its
// collision map's visibility rows, for the world's tests and benchmarks under a display.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qcommon/collision/collision.h"
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"
#include "support/image_writer.h"
#include "support/ref_window_env.h"
#include "support/ref_world_view.h"
#include "support/shipped_textures.h"

class RefWorldWindow : public RefWindow {
protected:
	static std::string ShippedFile( const char *name ) {
		std::ifstream in( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + name, std::ios::binary );
		return std::string( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
	}

	// Starts the renderer at the size given and registers maps/halls.bsp as the world, with the
	// shipped shader script and textures.
	void StartShippedWorld( int width = kWidth, int height = kHeight ) {
		StartShippedMap( "maps/halls.bsp", width, height );
	}
	// The same with another of the shipped maps.
	void StartShippedMap( const char *map, int width = kWidth, int height = kHeight ) {
		PutGameFile( map, ShippedFile( map ) );
		PutGameFile( "scripts/ardvex.shader", ShippedFile( "scripts/ardvex.shader" ) );
		for( const testsupport::ShippedTexture &texture : testsupport::kShippedTextures )
			PutGameFile( texture.path, ShippedFile( texture.path ) );
		StartWorld( map, width, height );
	}
	// Starts the renderer at the size given and registers the map of the game folder as the world.
	void StartWorld( const char *map, int width, int height ) {
		ASSERT_EQ( StartVideo( width, height ), 0 );
		CM_Init();
		cms_ = CM_New( nullptr );
		unsigned checksum;
		CM_LoadMap( cms_, map, true, &checksum );
		R_BeginRegistration();
		R_RegisterWorldModel( map, reinterpret_cast<const dvis_t *>( CM_PVSData( cms_ ) ) );
		R_EndRegistration();
		ASSERT_NE( r_worldmodel, nullptr );
	}
	void TearDown() override {
		if( cms_ )
			qglFinish();  // the driver's threads idle before the window closes
		StopVideo();
		if( cms_ ) {
			CM_Free( cms_ );
			CM_Shutdown();
			cms_ = nullptr;
		}
		RefWindow::TearDown();
	}

	// With ARDVEX_SHOT_DIR set, writes the picture there as <name>.png, to look at.
	static void SaveShot( const std::vector<RefPixel> &picture, const std::string &name, int width = kWidth,
		int height = kHeight ) {
		const char *dir = getenv( "ARDVEX_SHOT_DIR" );
		if( !dir )
			return;
		testsupport::PngPicture png;
		png.width = width;
		png.height = height;
		png.colorType = 2;
		for( const RefPixel &p : picture )
			png.pixels.insert( png.pixels.end(), { (uint8_t)p.r, (uint8_t)p.g, (uint8_t)p.b } );
		const testsupport::Bytes bytes = testsupport::WritePng( png );
		std::ofstream( std::string( dir ) + "/" + name + ".png", std::ios::binary )
			.write( (const char *)bytes.data(), (std::streamsize)bytes.size() );
	}

	static refdef_t ViewFrom( const vec3_t origin, const vec3_t forward, const vec3_t left, int width = kWidth,
		int height = kHeight ) {
		return testsupport::WorldViewFrom( origin, forward, left, width, height );
	}

	cmodel_state_t *cms_ = nullptr;
};
