// The shipped arena "foundry": four halls on the ground (the smelter in the middle, the furnace
// west behind a door, the forge east, the yard south) and a loft over the north side, reached by
// stairs from the furnace and the forge, by a jump pad in the smelter through a window, and by a
// teleporter in the yard. Rooms are boxes of open air; their floors, walls and ceilings are slabs
// around them with the other rooms cut out of them, then made disjoint so that no two faces lie
// on each other.
#include "map_writer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace mapwriter {

namespace {

constexpr int CONTENTS_SOLID = 1;
constexpr float kSlab = 16;

enum FoundryShader { FLOOR, WALL, METAL, HAZARD, GLOW, TRIGGER };

bool Overlap( const Vec3 &amin, const Vec3 &amax, const Vec3 &bmin, const Vec3 &bmax ) {
	for( int j = 0; j < 3; j++ )
		if( amin[j] >= bmax[j] || amax[j] <= bmin[j] )
			return false;
	return true;
}

// The pieces of a brush outside a box: up to six, split across x first, then y, then z, so that
// a wall keeps whole columns beside an opening and a lintel over it.
void Subtract( const Brush &a, const Vec3 &mn, const Vec3 &mx, std::vector<Brush> &out ) {
	if( !Overlap( a.mins, a.maxs, mn, mx ) ) {
		out.push_back( a );
		return;
	}
	Brush rest = a;
	for( int axis = 0; axis < 3; axis++ ) {
		if( rest.mins[axis] < mn[axis] ) {
			Brush piece = rest;
			piece.maxs[axis] = mn[axis];
			out.push_back( piece );
			rest.mins[axis] = mn[axis];
		}
		if( rest.maxs[axis] > mx[axis] ) {
			Brush piece = rest;
			piece.mins[axis] = mx[axis];
			out.push_back( piece );
			rest.maxs[axis] = mx[axis];
		}
	}
}

// A floor slab, a ceiling slab and four walls around the room, each reaching over the corners.
void Enclose( const FoundryRoom &room, std::vector<Brush> &solids ) {
	const Vec3 &mn = room.mins, &mx = room.maxs;
	const float x0 = mn[0] - kSlab, y0 = mn[1] - kSlab, x1 = mx[0] + kSlab, y1 = mx[1] + kSlab;
	solids.push_back( { { x0, y0, mn[2] - kSlab }, { x1, y1, mn[2] }, FLOOR } );
	solids.push_back( { { x0, y0, mx[2] }, { x1, y1, mx[2] + kSlab }, METAL } );
	solids.push_back( { { x0, y0, mn[2] }, { mn[0], y1, mx[2] }, WALL } );
	solids.push_back( { { mx[0], y0, mn[2] }, { x1, y1, mx[2] }, WALL } );
	solids.push_back( { { mn[0], y0, mn[2] }, { mx[0], mn[1], mx[2] }, WALL } );
	solids.push_back( { { mn[0], mx[1], mn[2] }, { mx[0], y1, mx[2] }, WALL } );
}

// Steps of 16 x 32 rising northwards from y0 across x0..x1 up to the height.
void Stairs( float x0, float x1, float y0, float top, std::vector<Brush> &solids ) {
	for( int i = 0; 16.0f * (float)( i + 1 ) <= top; i++ )
		solids.push_back( { { x0, y0 + 32.0f * (float)i, 0 }, { x1, y0 + 32.0f * (float)( i + 1 ), 16.0f * (float)( i + 1 ) }, FLOOR } );
}

std::string Entity( const std::string &classname, const std::string &keys ) {
	return "{\n\"classname\" \"" + classname + "\"\n" + keys + "}\n";
}

std::string Key( const char *key, const std::string &value ) {
	return std::string( "\"" ) + key + "\" \"" + value + "\"\n";
}

}  // namespace

std::vector<FoundryRoom> FoundryRooms() {
	return {
		{ "smelter", { -320, -320, 0 }, { 320, 320, 384 } },
		{ "furnace", { -960, -320, 0 }, { -448, 320, 320 } },
		{ "forge", { 448, -320, 0 }, { 960, 320, 320 } },
		{ "yard", { -320, -896, 0 }, { 320, -448, 288 } },
		{ "loft", { -640, 448, 192 }, { 640, 960, 448 } },
		// passages
		{ "door passage", { -448, -64, 0 }, { -320, 64, 128 } },
		{ "forge passage", { 320, -80, 0 }, { 448, 80, 144 } },
		{ "yard passage", { -80, -448, 0 }, { 80, -320, 144 } },
		{ "window", { -128, 320, 192 }, { 128, 448, 352 } },
		{ "west stairs", { -896, 320, 0 }, { -768, 704, 320 } },
		{ "west landing", { -896, 704, 192 }, { -640, 832, 320 } },
		{ "east stairs", { 768, 320, 0 }, { 896, 704, 320 } },
		{ "east landing", { 640, 704, 192 }, { 896, 832, 320 } },
	};
}

std::vector<FoundrySpawn> FoundrySpawns() {
	return {
		{ { -160, 0, 40 }, 0 }, { { 160, -96, 40 }, 180 },
		{ { -880, -240, 40 }, 45 }, { { -560, 240, 40 }, 270 },
		{ { 880, 240, 40 }, 225 }, { { 560, -240, 40 }, 90 },
		{ { -240, -800, 40 }, 90 }, { { 240, -560, 40 }, 180 },
		{ { -560, 880, 232 }, 0 }, { { 560, 560, 232 }, 180 },
	};
}

std::string FoundryMapEntities() {
	std::string e = Entity( "worldspawn", Key( "message", "Foundry" ) );
	for( const FoundrySpawn &s : FoundrySpawns() ) {
		char origin[64];
		snprintf( origin, sizeof( origin ), "%g %g %g", s.origin[0], s.origin[1], s.origin[2] );
		e += Entity( "info_player_deathmatch", Key( "origin", origin ) + Key( "angle", std::to_string( s.angle ) ) );
	}
	// the furnace's door opens upwards when someone comes near; the jump pad throws players
	// through the window onto the loft; the teleporter in the yard leads to the loft's east end
	e += Entity( "func_door", Key( "model", "*1" ) + Key( "angle", "-1" ) );
	e += Entity( "trigger_push", Key( "model", "*2" ) + Key( "target", "loftjump" ) );
	e += Entity( "target_push", Key( "targetname", "loftjump" ) + Key( "origin", "0 400 290" ) );
	e += Entity( "trigger_teleport", Key( "model", "*3" ) + Key( "target", "loftend" ) );
	e += Entity( "misc_teleporter_dest", Key( "targetname", "loftend" ) + Key( "origin", "560 880 217" ) + Key( "angle", "180" ) );
	static const char *const items[][2] = {
		// the smelter: the rocket launcher in the middle
		{ "weapon_rocketlauncher", "0 0 32" }, { "ammo_rocketlauncher", "-96 -192 32" }, { "ammo_rocketlauncher", "96 -192 32" },
		{ "item_armor_ya", "0 -256 32" }, { "item_health_small", "-256 -96 32" }, { "item_health_small", "256 -96 32" },
		{ "item_health_small", "-256 96 32" }, { "item_health_small", "256 96 32" },
		// the furnace: the lasergun, the mega health on its dais, the ammunition pack
		{ "weapon_lasergun", "-704 0 32" }, { "ammo_lasergun", "-704 -160 32" }, { "item_health_mega", "-912 0 48" },
		{ "item_health_medium", "-560 -240 32" }, { "item_health_medium", "-880 240 32" }, { "item_ammopack", "-640 240 32" },
		// the forge: the plasmagun, the riotgun, the green armour, the shell
		{ "weapon_plasmagun", "704 0 32" }, { "ammo_plasmagun", "704 160 32" }, { "weapon_riotgun", "880 -240 32" },
		{ "ammo_riotgun", "800 -256 32" }, { "item_armor_ga", "560 240 32" }, { "item_health_medium", "880 0 32" },
		{ "item_ardshell", "560 0 32" },
		// the yard: the grenade launcher, the machinegun, regeneration, shards
		{ "weapon_grenadelauncher", "-192 -560 32" }, { "ammo_grenadelauncher", "-256 -640 32" },
		{ "weapon_machinegun", "192 -800 32" }, { "ammo_machinegun", "256 -720 32" }, { "item_regen", "0 -560 32" },
		{ "item_armor_shard", "-96 -720 32" }, { "item_armor_shard", "0 -720 32" }, { "item_armor_shard", "96 -720 32" },
		{ "item_health_large", "256 -560 32" },
		// the loft: the electrobolt, the red armour, quad damage
		{ "weapon_electrobolt", "-448 704 224" }, { "ammo_electrobolt", "-448 880 224" }, { "item_armor_ra", "448 704 224" },
		{ "item_quad", "0 768 224" }, { "item_health_large", "0 912 224" }, { "item_health_medium", "-240 560 224" },
		// the stairs
		{ "item_armor_shard", "-832 488 128" }, { "item_armor_shard", "832 488 128" },
	};
	for( const auto &item : items )
		e += Entity( item[0], Key( "origin", item[1] ) );
	return e;
}

MapSpec FoundryMap() {
	MapSpec m;
	m.shaders = {
		{ "textures/ardvex/floor", 0, CONTENTS_SOLID },
		{ "textures/ardvex/wall", 0, CONTENTS_SOLID },
		{ "textures/ardvex/metal", 0x1000 /* metal steps */, CONTENTS_SOLID },
		{ "textures/ardvex/hazard", 0x1000, CONTENTS_SOLID },
		{ "textures/ardvex/glow", 0, CONTENTS_SOLID },
		{ "common/trigger", 0x80 | 0x4000 /* nodraw, nonsolid */, 0x40000000 /* trigger */ },
	};
	const std::vector<FoundryRoom> rooms = FoundryRooms();
	std::vector<Brush> solids;
	for( const FoundryRoom &room : rooms )
		Enclose( room, solids );
	for( const FoundryRoom &room : rooms ) {
		std::vector<Brush> cut;
		for( const Brush &b : solids )
			Subtract( b, room.mins, room.maxs, cut );
		solids.swap( cut );
	}
	// the furniture of the rooms
	Stairs( -896, -768, 320, 192, solids );
	Stairs( 768, 896, 320, 192, solids );
	for( float x : { -224.0f, 160.0f } )
		for( float y : { -224.0f, 160.0f } )
			solids.push_back( { { x, y, 0 }, { x + 64, y + 64, 384 }, METAL } );                 // smelter pillars
	solids.push_back( { { -960, -64, 0 }, { -864, 64, 16 }, METAL } );                         // the furnace's dais
	solids.push_back( { { 624, -240, 0 }, { 688, -176, 64 }, METAL } );                        // forge crates
	solids.push_back( { { 800, 112, 0 }, { 880, 192, 48 }, METAL } );
	solids.push_back( { { -128, -680, 0 }, { 128, -664, 48 }, WALL } );                        // the yard's low wall
	solids.push_back( { { -32, 192, 0 }, { 32, 256, 4 }, HAZARD } );                           // the jump pad
	solids.push_back( { { -40, -872, 0 }, { 40, -792, 4 }, GLOW } );                           // the teleporter's plate
	for( float y : { -160.0f, 96.0f } ) {                                                      // light panels
		solids.push_back( { { -320, y, 256 }, { -316, y + 64, 288 }, GLOW } );
		solids.push_back( { { 316, y, 256 }, { 320, y + 64, 288 }, GLOW } );
	}
	solids.push_back( { { -64, 956, 320 }, { 64, 960, 352 }, GLOW } );
	solids.push_back( { { -64, -896, 200 }, { 64, -892, 232 }, GLOW } );

	// disjoint: each brush loses what the ones before it hold
	std::vector<Brush> disjoint;
	for( const Brush &b : solids ) {
		std::vector<Brush> pieces = { b };
		for( const Brush &d : disjoint ) {
			std::vector<Brush> next;
			for( const Brush &p : pieces )
				Subtract( p, d.mins, d.maxs, next );
			pieces.swap( next );
		}
		disjoint.insert( disjoint.end(), pieces.begin(), pieces.end() );
	}
	m.brushes = disjoint;
	// inline models: 1 the door in its passage, 2 the jump pad's trigger, 3 the teleporter's trigger
	m.brushes.push_back( { { -392, -64, 0 }, { -376, 64, 128 }, METAL, 1 } );
	m.brushes.push_back( { { -32, 192, 4 }, { 32, 256, 20 }, TRIGGER, 2 } );
	m.brushes.push_back( { { -32, -864, 4 }, { 32, -800, 68 }, TRIGGER, 3 } );
	// one area over everything: the server sends nothing that stands in no area, and the door
	// closes no part of the map off (the stairs join the furnace to the rest)
	m.areas = { { { -1e6f, -1e6f, -1e6f }, { 1e6f, 1e6f, 1e6f } } };
	m.entities = FoundryMapEntities();
	m.sealed = true;
	m.withBrushFaces = true;
	m.drawable = true;
	m.withModelFaces = true;
	m.lightmaps = 2;
	m.lightmapLevel = 40;
	m.withLightGrid = true;
	return m;
}

}  // namespace mapwriter
