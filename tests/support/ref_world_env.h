// A scene over the recording GL with a drawable map loaded as the world (the room of the map
// writer unless a test gives another), for the code that reads the world's surfaces and grid.
#pragma once

#include <string>
#include <vector>

#include "ref_gl/models/r_model.h"
#include "support/map_writer.h"
#include "support/ref_scene_env.h"

class RefWorld : public RefScene {
protected:
	void SetUp() override {
		RefScene::SetUp();
		R_BeginRegistration();
	}

	// Loads the map as the world; the drop message, or "" when it loaded.
	std::string LoadWorld( const mapwriter::MapSpec &spec, const char *name = "maps/w.bsp" ) {
		const std::vector<uint8_t> map = mapwriter::WriteMap( spec );
		PutGameFile( name, std::string( map.begin(), map.end() ) );
		try {
			R_RegisterWorldModel( name, nullptr );
		} catch( const ComDropError &e ) {
			return e.what();
		}
		return "";
	}
	std::string LoadRoom() { return LoadWorld( mapwriter::DrawableRoomMap() ); }
};
