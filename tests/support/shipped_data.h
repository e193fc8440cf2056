// The shipped models, skins, pictures, shader scripts and sounds below basezvr/, by name, and the
// generators that make each file. The fixture tool make_shipped_data writes them all; the tests
// walk these lists (every model loads, every sound is PCM, every committed file is what its
// generator makes).
//
// Conventions the client game relies on:
// - A player model "$models/players/<name>" is three "IDP3" parts in that folder: lower.md3 (legs,
//   tag "tag_torso"), upper.md3 (body and arms, drawn at "tag_torso"; tags "tag_head" and
//   "tag_weapon") and head.md3 (drawn at "tag_head", one frame), with animation.cfg (one row per
//   animation number 1..49: first frame, last frame, looping frames, frames per second; the lower
//   and upper parts share the frame numbering) and skins "<name>/<skin>.skin" naming a shader for
//   each mesh ("legs", "torso", "head"). Only "zoruda" ships; its skins are default to default5,
//   and "color", whose suit wears the entity's colour (scripts/models.shader).
// - A weapon "models/weapons/<dir>/<name>.md3" (the item table's world model, also drawn at a
//   player's "tag_weapon") has its muzzle at "tag_flash"; its view model, for "#<dir>/<name>.md3",
//   is "<name>_view.md3" beside it, drawn in the view's frame (x forward, y left, z up from the
//   eye), also with "tag_flash".
// - The ammunition box is one model for every kind; its icon model ammobox_icon.md3 is a flat
//   plate with texture coordinates 0..1 across it, to be drawn with the item's icon as its shader.
// - Effect sprites are shaders of scripts/effects.shader; "gfx/simpleitems/..." shaders show the
//   item's icon picture.
// - Sounds are 16-bit mono PCM WAV files at 22050 Hz. The game's "*name" player sounds are
//   "sounds/players/<name>.wav"; event sounds the tables do not name are listed below.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// ---- models ----

inline const char *const kShippedModels[] = {
	"models/players/zoruda/lower.md3",
	"models/players/zoruda/upper.md3",
	"models/players/zoruda/head.md3",

	"models/weapons/gunblade/gunblade.md3",
	"models/weapons/gunblade/gunblade_view.md3",
	"models/weapons/machinegun/machinegun.md3",
	"models/weapons/machinegun/machinegun_view.md3",
	"models/weapons/riotgun/riotgun.md3",
	"models/weapons/riotgun/riotgun_view.md3",
	"models/weapons/glauncher/glauncher.md3",
	"models/weapons/glauncher/glauncher_view.md3",
	"models/weapons/rlauncher/rlauncher.md3",
	"models/weapons/rlauncher/rlauncher_view.md3",
	"models/weapons/plasmagun/plasmagun.md3",
	"models/weapons/plasmagun/plasmagun_view.md3",
	"models/weapons/lasergun/lasergun.md3",
	"models/weapons/lasergun/lasergun_view.md3",
	"models/weapons/electrobolt/electrobolt.md3",
	"models/weapons/electrobolt/electrobolt_view.md3",
	"models/weapons/instagun/instagun.md3",
	"models/weapons/instagun/instagun_view.md3",

	"models/objects/projectile/gunblade/proj_gunbladeblast.md3",
	"models/objects/projectile/glauncher/grenadeweak.md3",
	"models/objects/projectile/glauncher/grenadestrong.md3",
	"models/objects/projectile/rlauncher/rocket_weak.md3",
	"models/objects/projectile/rlauncher/rocket_strong.md3",
	"models/objects/projectile/plasmagun/proj_plasmagun.md3",
	"models/objects/projectile/electrobolt/proj_electrobolt.md3",
	"models/objects/gibs/gib1/gib1.md3",

	"models/items/ammo/ammobox/ammobox.md3",
	"models/items/ammo/ammobox/ammobox_icon.md3",
	"models/items/ammo/pack/pack.md3",
	"models/items/armor/ga/ga.md3",
	"models/items/armor/ya/ya.md3",
	"models/items/armor/ra/ra.md3",
	"models/items/armor/shard/shard.md3",
	"models/items/health/small/small_health.md3",
	"models/items/health/medium/medium_health.md3",
	"models/items/health/large/large_health.md3",
	"models/items/health/mega/mega_health.md3",
	"models/items/health/ultra/ultra_health.md3",
	"models/powerups/instant/quad.md3",
	"models/powerups/instant/quad_light.md3",
	"models/powerups/instant/ardshell_belt.md3",
	"models/powerups/instant/ardshell_sphere.md3",
	"models/powerups/instant/regen.md3",
};

// The player model's animation configuration and skin files (each skin's picture is the .tga of
// the same name).
inline const char *const kShippedPlayerConfig = "models/players/zoruda/animation.cfg";
inline const char *const kShippedSkinFiles[] = {
	"models/players/zoruda/default.skin",
	"models/players/zoruda/default2.skin",
	"models/players/zoruda/default3.skin",
	"models/players/zoruda/default4.skin",
	"models/players/zoruda/default5.skin",
	"models/players/zoruda/color.skin",
};

// ---- pictures and shader scripts ----

// Effect sprites and the crosshair: shaders of scripts/effects.shader, each over the picture of
// the same name.
inline const char *const kShippedSprites[] = {
	"gfx/effects/explosion",    // fireball, additive
	"gfx/effects/smoke",        // grey puff, blended: trails and the smoke of explosions
	"gfx/effects/flare",        // round glow, additive: plasma, rockets, lights
	"gfx/effects/spark",        // star, additive: bullet and blade impacts
	"gfx/effects/blood",        // red splash, blended
	"gfx/effects/ring",         // thin ring, additive: teleports, respawns, shock waves
	"gfx/effects/flash",        // muzzle flash, additive
	"gfx/effects/shadow",       // soft dark disc, blended: blob shadows
	"gfx/effects/beam_electro", // beam textures along s, additive
	"gfx/effects/beam_laser",
	"gfx/effects/beam_insta",
	"gfx/hud/crosshair",
};

// HUD icons: the item table's icons and the scoreboard's, each a picture of its own.
inline const char *const kShippedIcons[] = {
	"gfx/hud/icons/weapon/gunblade", "gfx/hud/icons/weapon/machinegun", "gfx/hud/icons/weapon/riot",
	"gfx/hud/icons/weapon/grenade", "gfx/hud/icons/weapon/rocket", "gfx/hud/icons/weapon/plasma",
	"gfx/hud/icons/weapon/laser", "gfx/hud/icons/weapon/electro", "gfx/hud/icons/weapon/instagun",
	"gfx/hud/icons/ammo/gunbladeammo", "gfx/hud/icons/ammo/bulletsammo", "gfx/hud/icons/ammo/riotammo",
	"gfx/hud/icons/ammo/grenadeammo", "gfx/hud/icons/ammo/rocketammo", "gfx/hud/icons/ammo/plasmaammo",
	"gfx/hud/icons/ammo/laserammo", "gfx/hud/icons/ammo/electroammo", "gfx/hud/icons/ammo/instaammo",
	"gfx/hud/icons/ammo/pack",
	"gfx/hud/icons/armor/ga", "gfx/hud/icons/armor/ya", "gfx/hud/icons/armor/ra", "gfx/hud/icons/armor/shard",
	"gfx/hud/icons/health/5", "gfx/hud/icons/health/25", "gfx/hud/icons/health/50", "gfx/hud/icons/health/100",
	"gfx/hud/icons/health/100ultra",
	"gfx/hud/icons/powerup/quad", "gfx/hud/icons/powerup/ardshell", "gfx/hud/icons/powerup/regen",
	"gfx/hud/icons/flags/iconflag_alpha", "gfx/hud/icons/flags/iconflag_beta", "gfx/hud/icons/vsay/yes",
};

// Shader scripts made from the tables above: the glowing parts of models, the effect sprites and
// the simple items.
inline const char *const kShippedScripts[] = {
	"scripts/models.shader",
	"scripts/effects.shader",
};

// ---- sounds (".wav" below basezvr/) ----

inline const char *const kShippedSounds[] = {
	// the announcer's lines (numbered ones in two voices)
	"sounds/announcer/fight",
	"sounds/announcer/pleasereadyup", "sounds/announcer/readyupalready",
	"sounds/announcer/callvote/vote_called01", "sounds/announcer/callvote/vote_called02",
	"sounds/announcer/callvote/vote_failed01", "sounds/announcer/callvote/vote_failed02",
	"sounds/announcer/callvote/vote_passed01", "sounds/announcer/callvote/vote_passed02",
	"sounds/announcer/callvote/vote_now",
	"sounds/announcer/countdown/get_ready_to_fight01", "sounds/announcer/countdown/get_ready_to_fight02",
	"sounds/announcer/countdown/ready01", "sounds/announcer/countdown/ready02",
	"sounds/announcer/countdown/3_01", "sounds/announcer/countdown/3_02",
	"sounds/announcer/countdown/2_01", "sounds/announcer/countdown/2_02",
	"sounds/announcer/countdown/1_01", "sounds/announcer/countdown/1_02",
	"sounds/announcer/countdown/fight01", "sounds/announcer/countdown/fight02",
	"sounds/announcer/overtime/going_to_overtime", "sounds/announcer/overtime/overtime",
	"sounds/announcer/overtime/suddendeath01", "sounds/announcer/overtime/suddendeath02",
	"sounds/announcer/postmatch/game_over01", "sounds/announcer/postmatch/game_over02",
	"sounds/announcer/score/taken_lead01", "sounds/announcer/score/taken_lead02",
	"sounds/announcer/score/tied_lead01", "sounds/announcer/score/tied_lead02",
	"sounds/announcer/score/lost_lead01", "sounds/announcer/score/lost_lead02",
	"sounds/announcer/score/team_tied_lead01", "sounds/announcer/score/team_tied_lead02",
	"sounds/announcer/score/team_lost_lead01", "sounds/announcer/score/team_lost_lead02",
	"sounds/announcer/timeout/timeout01", "sounds/announcer/timeout/timeout02",
	"sounds/announcer/timeout/timein01", "sounds/announcer/timeout/timein02",
	"sounds/announcer/timeout/matchresumed01", "sounds/announcer/timeout/matchresumed02",

	// pickups and power-ups (the item table's)
	"sounds/items/weapon_pickup", "sounds/items/ammo_pickup",
	"sounds/items/armor_shard", "sounds/items/armor_green", "sounds/items/armor_yellow", "sounds/items/armor_red",
	"sounds/items/health_5", "sounds/items/health_25", "sounds/items/health_50", "sounds/items/megahealth",
	"sounds/items/quad_pickup", "sounds/items/quad_fire", "sounds/items/quad_spawn",
	"sounds/items/shell_pickup", "sounds/items/shell_spawn",
	"sounds/items/regen_pickup", "sounds/items/regen_spawn",
	"sounds/items/item_respawn",           // an item comes back (EV_ITEM_RESPAWN)

	// weapons: the tables' loops and the events' shots and impacts
	"sounds/weapons/weapon_noammo",
	"sounds/weapons/rocket_fly_weak", "sounds/weapons/rocket_fly_strong",
	"sounds/weapons/plasmagun_weak_fly", "sounds/weapons/plasmagun_strong_fly",
	"sounds/weapons/laser_weak_hum", "sounds/weapons/laser_strong_hum",
	"sounds/weapons/laser_weak_quad_hum", "sounds/weapons/laser_strong_quad_hum",
	"sounds/weapons/laser_weak_stop", "sounds/weapons/laser_strong_stop",
	"sounds/weapons/weapon_activate",      // EV_WEAPONACTIVATE
	"sounds/weapons/weapon_drop",          // EV_WEAPONDROP
	"sounds/weapons/gunblade_slash",       // EV_FIREWEAPON, gunblade weak
	"sounds/weapons/gunblade_blast",       // gunblade strong
	"sounds/weapons/machinegun_fire", "sounds/weapons/riotgun_fire", "sounds/weapons/grenadelauncher_fire",
	"sounds/weapons/rocketlauncher_fire", "sounds/weapons/plasmagun_fire", "sounds/weapons/electrobolt_fire",
	"sounds/weapons/instagun_fire",
	"sounds/weapons/blade_hit",            // EV_BLADE_IMPACT
	"sounds/weapons/bullet_hit",           // EV_FIRE_BULLET and EV_FIRE_RIOTGUN impacts
	"sounds/weapons/gunblade_blast_hit",   // EV_GUNBLADEBLAST_IMPACT
	"sounds/weapons/grenade_bounce",       // EV_GRENADE_BOUNCE
	"sounds/weapons/grenade_explosion", "sounds/weapons/rocket_explosion",
	"sounds/weapons/plasma_hit", "sounds/weapons/bolt_hit", "sounds/weapons/insta_hit",

	// players: the game's "*" sounds and the movement and damage events
	"sounds/players/burn1", "sounds/players/burn2", "sounds/players/falldeath",
	"sounds/players/jump", "sounds/players/dash", "sounds/players/walljump",
	"sounds/players/fall",                 // EV_FALL
	"sounds/players/pain25", "sounds/players/pain50", "sounds/players/pain75", "sounds/players/pain100",
	"sounds/players/death",                // EV_DIE
	"sounds/players/gasp",                 // EV_GASP
	"sounds/players/footstep1", "sounds/players/footstep2", "sounds/players/footstep3",
	"sounds/players/footstep4",

	// the world, movers and the rest
	"sounds/world/jumppad", "sounds/world/water_in", "sounds/world/water_out", "sounds/world/underwater",
	"sounds/world/lava_in", "sounds/world/lava_out",
	"sounds/world/teleport",               // EV_PLAYER_TELEPORT_IN and _OUT
	"sounds/world/respawn",                // EV_PLAYER_RESPAWN
	"sounds/movers/door_start", "sounds/movers/door_stop", "sounds/movers/elevator_move", "sounds/movers/button",
	"sounds/misc/hit_water", "sounds/misc/talk",
	"sounds/misc/hit",                     // PSEV_HIT: the shooter's hit confirmation
	"sounds/misc/gib",                     // EV_GIB
};

// ---- generators ----

typedef std::vector<uint8_t> ShippedBytes;

struct ShippedFile {
	std::string path;  // below the base folder
	ShippedBytes bytes;
};

// Every file of the lists above (models, skins and their pictures, the animation configuration,
// pictures, scripts, sounds), made by its generator.
std::vector<ShippedFile> ShippedDataFiles();

// One kind at a time, for the tests.
std::vector<ShippedFile> ShippedSoundFiles();
std::vector<std::string> ShippedLoopSounds();     // the sounds made to loop, without ".wav"
std::vector<ShippedFile> ShippedModelFiles();     // models, model textures, skins, animation.cfg
std::vector<ShippedFile> ShippedPictureFiles();   // sprites, icons and the shader scripts
// The models' and pictures' files by path.
std::map<std::string, ShippedBytes> ShippedModelAndPictureFiles();

}  // namespace testsupport
