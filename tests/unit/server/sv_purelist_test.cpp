// The pure list: the packs a map, its shaders, the game's models and sounds, and the game
// module lie in, registered only while a map loads.
#include <gtest/gtest.h>

#include "support/map_writer.h"
#include "support/print_capture.h"
#include "support/sv_unit_env.h"
#include "support/zip_writer.h"

using testsupport::SvUnitEnv;
using testsupport::ZipArchive;

namespace {

// Each pair is a path inside the archive and the contents stored there.
void WritePack( const std::string &path, const std::vector<std::pair<std::string, std::string>> &files ) {
	ZipArchive zip;
	for( const auto &f : files )
		zip.Add( f.first, f.second );
	zip.WriteTo( path );
}

// Only the map has to be real, since CM_LoadMap parses it. The other files hold a few placeholder
// letters, because these tests ask only which pack a file lies in. Images, sounds and models are
// spread over separate packs, so a pack's name in the list tells what was registered.
void WriteInstall( const std::string &install ) {
	const std::vector<uint8_t> map = mapwriter::WriteMap( mapwriter::RoomMap() );
	const std::string base = install + "/basezvr/";
	WritePack( base + "maps.pk3", { { "maps/test.bsp", std::string( map.begin(), map.end() ) },
		{ "textures/base/wall.tga", "tga" } } );
	WritePack( base + "art.pk3", { { "textures/base/door.png", "png" } } );
	WritePack( base + "snd.pk3", { { "sounds/hit.wav", "wav" } } );
	WritePack( base + "models.pk3", { { "models/a.md3", "md3" }, { "models/b.md3", "md3" } } );
}

// The packs of the pure list by their file names, sorted.
std::vector<std::string> PureNames() {
	std::vector<std::string> names;
	for( const purelist_t *p = svs.purelist; p; p = p->next )
		names.push_back( COM_FileBase( p->filename ) );
	// Sorting frees the comparisons from the list's order. Duplicates are kept, so a pack
	// registered twice would show.
	std::sort( names.begin(), names.end() );
	return names;
}

class SvPureList : public ::testing::Test {
protected:
	SvUnitEnv env{ WriteInstall };
	game_imports_t gi;

	// Puts the server in the middle of a map load: the collision model supplies the world's
	// shaders, the configstring names the map file, and the loading state lets the imports
	// register packs.
	void SetUp() override {
		SV_FillGameImports( &gi );
		CM_Init();
		svs.cms = CM_New( nullptr );
		unsigned checksum;
		CM_LoadMap( svs.cms, "maps/test.bsp", false, &checksum );
		Q_strncpyz( sv.configstrings[CS_WORLDMODEL], "maps/test.bsp", sizeof( sv.configstrings[0] ) );
		sv.state = SERVERSTATE_LOADING;
	}
	// The list and the collision model hang on the global svs and would outlive the fixture. The
	// model is freed before the collision module shuts down.
	void TearDown() override {
		Com_FreePureList( &svs.purelist );
		CM_Free( svs.cms );
		svs.cms = nullptr;
		CM_Shutdown();
	}
};

}  // namespace

TEST_F( SvPureList, TheWorldAddsTheMapAndItsShaderImages ) {
	// An inline model other than "*0" is a part of the map and adds no pack of its own.
	gi.PureModel( "*3" );
	EXPECT_TRUE( PureNames().empty() );
	gi.PureModel( "*0" );
	// maps.pk3 holds the map and the wall image, art.pk3 the door image that another of the map's
	// shaders needs.
	EXPECT_EQ( PureNames(), ( std::vector<std::string>{ "art.pk3", "maps.pk3" } ) );
	gi.PureModel( "*0" );
	EXPECT_EQ( PureNames().size(), 2u );   // each pack once
}

TEST_F( SvPureList, ModelsAndSoundsOnlyWhileLoading ) {
	// The sound is named without its extension and still found as hit.wav. The missing sound, the
	// empty name and the 64-character name add nothing.
	gi.PureSound( "sounds/hit" );
	gi.PureSound( "sounds/missing" );
	gi.PureModel( "models/a.md3" );
	gi.PureModel( "" );
	gi.PureModel( std::string( 64, 'm' ).c_str() );
	EXPECT_EQ( PureNames(), ( std::vector<std::string>{ "models.pk3", "snd.pk3" } ) );

	Com_FreePureList( &svs.purelist );
	sv.state = SERVERSTATE_RUNNING;
	// models.pk3 does hold this model, so only the running state keeps the list empty.
	gi.PureModel( "models/b.md3" );
	EXPECT_TRUE( PureNames().empty() );
}

TEST_F( SvPureList, APureServerWithoutItsModuleInAPackIsNotPure ) {
	Cvar_ForceSet( "sv_pure", "1" );
	// art.pk3 exists but holds no game module, so the forced value is cleared. No other pack has
	// the module either, which then turns sv_pure off: two warnings, two cvars changed.
	Cvar_ForceSet( "sv_pure_forcemodulepk3", "art.pk3" );
	PrintCapture capture;
	SV_ReloadPureList();
	const std::string text = capture.Text();
	EXPECT_NE( text.find( "Warning: Invalid value for sv_pure_forcemodulepk3, disabling" ), std::string::npos );
	EXPECT_NE( text.find( "Warning: Game module not in pk3, disabling pure mode" ), std::string::npos );
	EXPECT_STREQ( Cvar_String( "sv_pure" ), "0" );
	EXPECT_STREQ( Cvar_String( "sv_pure_forcemodulepk3" ), "" );
}
