// The shipped models and their textures, skins and animation configuration, assembled from the
// player, weapon and item generators.
#include <algorithm>

#include "support/shipped_parts.h"

namespace testsupport {

using namespace shippedkit;

// Takes a still model to file bytes. Both mesh builders and the tag functions ignore the frame
// number they are given, and a model without a glow gets no mesh for it.
ShippedBytes WriteStillModel( const StillModel &model ) {
	ModelSpec spec;
	if( model.body )
		spec.meshes.push_back( { "body", model.texture, [model]( MeshBuilder &b, int ) { model.body( b ); } } );
	if( model.glow )
		spec.meshes.push_back( { "glow", model.texture + "_glow", [model]( MeshBuilder &b, int ) { model.glow( b ); } } );
	for( const auto &tag : model.tags ) {
		const Frame at = tag.second;
		spec.tags.push_back( { tag.first, [at]( int ) { return at; } } );
	}
	return WriteModel( spec );
}

// Collects the textures in the order first met, weapons before items. Models that share a texture
// add it once, so ModelsScript writes a single glow shader for it.
std::vector<std::string> ShippedGlowTextures() {
	std::vector<std::string> glows;
	for( auto models : { ShippedWeaponModels, ShippedItemModels } )
		for( const StillModel &m : models() )
			if( m.glow && std::find( glows.begin(), glows.end(), m.texture ) == glows.end() )
				glows.push_back( m.texture );
	return glows;
}

// Player files come first, then the still models, then their palette textures.
std::vector<ShippedFile> ShippedModelFiles() {
	std::vector<ShippedFile> files = ShippedPlayerFiles();
	for( auto models : { ShippedWeaponModels, ShippedItemModels } )
		for( const StillModel &m : models() )
			files.push_back( { m.path, WriteStillModel( m ) } );
	for( auto textures : { ShippedWeaponTextures, ShippedItemTextures } )
		for( const ModelTexture &t : textures() )
			files.push_back( { t.texture + ".tga", PaletteTexture( t.colours ) } );
	return files;
}

}  // namespace testsupport
