// The generators behind shipped_data.h, one per family of files; used only by the shipped-data
// sources in this folder.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/shipped_data.h"
#include "support/shipped_model_kit.h"

namespace testsupport {

std::vector<ShippedFile> ShippedPlayerFiles();  // the three parts, animation.cfg, skins
std::string ShippedPlayerShaders();             // the colour skin's shader, for scripts/models.shader

// A single-frame model of a solid mesh "body" and, when glow is given, an additive mesh "glow",
// both coloured from the palette texture "<texture>.tga" (the glow through the shader
// "<texture>_glow" of scripts/models.shader); tags at fixed places.
struct StillModel {
	std::string path, texture;
	std::function<void( shippedkit::MeshBuilder & )> body, glow;
	std::vector<std::pair<std::string, shippedkit::Frame>> tags;
};
struct ModelTexture {
	std::string texture;  // without ".tga"
	std::vector<shippedkit::Colour> colours;
};

std::vector<StillModel> ShippedWeaponModels();  // world and view models
std::vector<ModelTexture> ShippedWeaponTextures();
std::vector<StillModel> ShippedItemModels();    // items, power-ups, projectiles, the gib
std::vector<ModelTexture> ShippedItemTextures();

// The textures whose glow shader some model uses.
std::vector<std::string> ShippedGlowTextures();

}  // namespace testsupport
