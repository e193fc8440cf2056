// Writes small maps from axis-aligned brushes: of the main family ("IBSP" 46/47, "RBSP", "FBSP",
// with optional patches), of the "IBSP" 38 family and of the version-29 family with its clip
// hulls. Each has a BSP tree split on brush faces, leaves with clusters (and areas where the
// family has them), visibility rows, inline models and the entity string. Used by collision,
// server, game and renderer tests, and by the generator of the shipped map and the fuzz seeds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mapwriter {

using Vec3 = std::array<float, 3>;

struct Shader {
	std::string name;
	int surfFlags = 0;
	int contents = 0;
	// The "IBSP" 38 file's own contents bits and surface flags; -1 derives them from the above.
	int fileContents = -1;
	int fileFlags = -1;
	// The version-29 leaf contents value (-2 solid, -3 water...); 0 derives it from contents.
	int leafContents = 0;
	// Drawable older maps: the "IBSP" 38 animation successor (a shader index, -1 none), and the
	// version-29 embedded texture's side, its pixels' palette index, or no texture at all.
	int animNext = -1;
	int texSize = 64;
	uint8_t pixel = 16;
	bool absent = false;
};

struct Brush {
	Vec3 mins, maxs;
	int shader = 0;
	int model = 0;  // 0 the world (in the tree), n inline model n (listed by the model only)
};

// A sloped side of a brush after the six of its box (main family only): the brush keeps what lies
// behind the plane (normal . p <= dist); its box stays its bounds.
struct Cut {
	int brush;  // index into the map description's brushes
	Vec3 normal;
	float dist;
};

// A biquadratic patch: width x height control points (odd counts), row after row.
struct Patch {
	int shader = 0;
	int width = 3, height = 3;
	std::vector<Vec3> controls;
};

// A box of the world whose leaves (by their centre) belong to the area; leaves in no box have area -1.
struct Area {
	Vec3 mins, maxs;
};

// A fog volume over one world brush (index into the brushes); its faces carry its number.
struct Fog {
	std::string shader;
	int brush = -1;       // -1: no brush
	int visibleSide = -1; // index among the brush's sides
	bool inside = false;  // drawable faces of world brushes within the brush's box are in the fog too
};

// A flare face: position and colour.
struct Flare {
	int shader = 0;
	Vec3 origin, colour;
};

struct MapSpec {
	std::string magic = "IBSP";
	int32_t version = 46;
	std::vector<Shader> shaders;
	std::vector<Brush> brushes;
	std::vector<Patch> patches;   // all in the world
	std::vector<Area> areas;
	std::vector<Cut> cuts;
	bool visSameAreaOnly = false; // a cluster sees only the clusters of its own area (default: all)
	bool withVisibility = true;
	bool withPlanarFace = false;  // one extra face that is not a patch, listed by every leaf
	std::string entities;         // written with its terminating NUL
	int treeDepth = 0;            // halve regions this often instead of splitting on faces (main family)
	bool withBrushFaces = false;  // a drawable quad for each box side of each world brush (main family)
	bool entitiesLast = false;    // the entity lump after all others, as map compilers place it (main family)
	// Open leaves that no entity's origin reaches through open leaves are the outside of a sealed
	// map: they get no cluster and no area, as a compiler's outside fill leaves them (main family).
	bool sealed = false;
	// Drawable faces (main family, with withBrushFaces): two triangles per brush side with normal,
	// texture and lightmap coordinates and vertex colour; faces cycle through `lightmaps` lightmaps
	// (0: none) of the format's size, lightmap i filled with grey level lightmapLevel + 16 i.
	bool drawable = false;
	bool withModelFaces = false;  // drawable faces for the brushes of inline models too (after the world's)
	int lightmaps = 0;
	int lightmapLevel = 64;
	uint8_t vertexColour[4] = { 128, 128, 128, 255 };
	bool withLightGrid = false;   // one record per 64 x 64 x 128 cell of the world box
	// Older families with `drawable`: every world brush side cut by the tree into faces on its
	// nodes, one texture information record per shader and axis (s along the next axis, t along
	// the one after), and with `lightmaps` set a lightmap of grey level lightmapLevel + 16 j for
	// each of `lightStyles` styles (numbered 0, 1...) per face; without, no light.
	int lightStyles = 1;
	uint8_t gridAmbient[3] = { 32, 32, 32 }, gridDirected[3] = { 200, 100, 50 };
	std::vector<Fog> fogs;
	std::vector<Flare> flares;
	// Drawable main-family maps, each off by default:
	// - the lightmap of a face by its centre (taken modulo `lightmaps`) instead of the next one
	//   of the cycle;
	std::function<int( const Vec3 & )> faceLightmap;
	// - lightmap i is a pool of light of tint i (modulo their count), brightest at its middle,
	//   instead of a flat grey;
	std::vector<std::array<uint8_t, 3>> lightmapTints;
	// - each texel of a tinted lightmap off by up to this many levels either way, from a fixed
	//   pseudo-random sequence, as baked light is grainy (and packs no better than real maps do);
	int lightmapGrain = 0;
	// - whether a cluster whose leaf has the first box sees one whose leaf has the second (unset:
	//   every cluster, or those of its own area); leaves in solid have no cluster.
	std::function<bool( const Vec3 &, const Vec3 &, const Vec3 &, const Vec3 & )> clusterSees;
	// Drawable main-family maps give their patches normals, texture and lightmap coordinates,
	// vertex colours and a lightmap like brush faces (the texture spans 64 units per repeat).
};

// The main-family lump numbers and record sizes the writer uses (RBSP sizes for "RBSP"/"FBSP").
enum Lump : int {
	LUMP_ENTITIES = 0, LUMP_SHADERS = 1, LUMP_PLANES = 2, LUMP_NODES = 3, LUMP_LEAFS = 4,
	LUMP_LEAFFACES = 5, LUMP_LEAFBRUSHES = 6, LUMP_MODELS = 7, LUMP_BRUSHES = 8, LUMP_BRUSHSIDES = 9,
	LUMP_VERTEXES = 10, LUMP_INDEXES = 11, LUMP_FOGS = 12, LUMP_FACES = 13, LUMP_LIGHTING = 14,
	LUMP_LIGHTGRID = 15, LUMP_VISIBILITY = 16, LUMP_LIGHTARRAY = 17, NUM_LUMPS = 18,
};
int RecordSize( const std::vector<uint8_t> &map, int lump );

std::vector<uint8_t> WriteMap( const MapSpec &spec );
// The same MapSpec as an "IBSP" 38 map (no patches; inline models get their own subtrees) and as a
// version-29 map (hull 0 from the tree, hulls 1 and 2 from the solid brushes grown by their box).
std::vector<uint8_t> WriteQ2Map( const MapSpec &spec );
std::vector<uint8_t> WriteQ1Map( const MapSpec &spec );
// The ".lit" side file of a version-29 map: "QLIT", version 1, and for each byte of its lighting
// the RGB sample (byte x red, byte x green, byte x blue, each scale out of 255).
std::vector<uint8_t> WriteLitFile( const std::vector<uint8_t> &q1map, const uint8_t scale[3] );

// Lump numbers of the older families (the reading helpers below tell the families apart).
namespace q2 {
enum Lump : int {
	LUMP_ENTITIES = 0, LUMP_PLANES = 1, LUMP_VERTEXES = 2, LUMP_VISIBILITY = 3, LUMP_NODES = 4, LUMP_TEXINFO = 5,
	LUMP_FACES = 6, LUMP_LIGHTING = 7, LUMP_LEAFS = 8, LUMP_LEAFFACES = 9, LUMP_LEAFBRUSHES = 10, LUMP_EDGES = 11,
	LUMP_SURFEDGES = 12, LUMP_MODELS = 13, LUMP_BRUSHES = 14, LUMP_BRUSHSIDES = 15, NUM_LUMPS = 19,
};
}
namespace q1 {
enum Lump : int {
	LUMP_ENTITIES = 0, LUMP_PLANES = 1, LUMP_TEXTURES = 2, LUMP_VERTEXES = 3, LUMP_VISIBILITY = 4, LUMP_NODES = 5,
	LUMP_TEXINFO = 6, LUMP_FACES = 7, LUMP_LIGHTING = 8, LUMP_CLIPNODES = 9, LUMP_LEAFS = 10, LUMP_LEAFFACES = 11,
	LUMP_EDGES = 12, LUMP_SURFEDGES = 13, LUMP_MODELS = 14, NUM_LUMPS = 15,
};
}

// Reading and patching a written map, for tests that break one field on purpose.
int32_t LumpOffset( const std::vector<uint8_t> &map, int lump );
int32_t LumpLength( const std::vector<uint8_t> &map, int lump );
void SetLump( std::vector<uint8_t> &map, int lump, int32_t offset, int32_t length );
int32_t GetInt( const std::vector<uint8_t> &map, size_t offset );
void SetInt( std::vector<uint8_t> &map, size_t offset, int32_t value );
void SetShort( std::vector<uint8_t> &map, size_t offset, int16_t value );
// Byte offset of a field of record `index` of a lump.
size_t FieldOffset( const std::vector<uint8_t> &map, int lump, int index, int field );

// The test room: two halls (areas 0 and 1, x below and above 0) joined by a doorway with an
// area-portal brush, a water pool in the east hall, and inline model 1, a door slab of
// (0,-4,0)-(64,4,96) in its own frame. Interior: x -512..512, y -256..256, z 0..256.
MapSpec RoomMap();
// The room with a solid 3 x 3 patch in the west hall: a ramp over x -448..-320, y -64..64 whose
// height is 64 t² along x (t from 0 to 1), so z is 16 at x -384 and 64 at x -320.
MapSpec PatchMap();
// The room with a step of 16 units in the east hall: x 128..256, y 160..256, z 0..16.
MapSpec StepRoomMap();

// A large generated arena (main family): about 1,200 brushes, half of them with sloped sides,
// arches and pipes of patches, 512 leaves from a halved grid, drawable brush faces; about 2 MB.
// Interior: x and y -2048..2048, z 0..1024. The same seed gives the same map.
MapSpec ArenaMap( uint32_t seed = 1 );

// The room with three more inline models: 2 a door slab filling the doorway (-12,-64,0)-(12,64,128),
// 3 a jump pad trigger (-320,-32,0)-(-256,32,8) and 4 a teleporter trigger (416,-160,0)-(480,-96,64),
// both triggers of the shader "common/trigger" (the last one).
MapSpec HallsRoomMap();
// The halls with the movers the game's tests use: 5 a plat (256,128,0)-(320,192,64), 6 a button
// (-200,248,48)-(-184,256,64) in the north wall, 7 a train (-200,-200,64)-(-168,-168,96) and
// 8 a hurt volume trigger (200,-200,0)-(264,-136,64), each at its place in the world.
MapSpec MoverRoomMap();

// Entities of the shipped map: a worldspawn with a message, four deathmatch spawn points, the
// door between the halls, a jump pad, a teleporter, weapons, ammunition, health and armour.
std::string ShippedMapEntities();
// The shipped map basezvr/maps/halls.bsp: the halls with those entities.
MapSpec ShippedMap();
// A drawable arena for the renderer's benchmark and its reference pictures (main family): a grid
// of rooms joined by corridors, several thousand faces, curved patches, a hundred and more
// shaders of the kinds the shipped scripts use, pools of lightmap light, fog, sky and water; its
// visibility lets a room see its row, its column and its neighbours. Its script, images and path
// of views are in support/bench_arena.h.
MapSpec BenchArenaMap();
// The room drawable: faces with indices, two lightmaps, a light grid and a flare.
MapSpec DrawableRoomMap( const std::string &magic = "IBSP", int32_t version = 46 );
// The room drawable as an older map (WriteQ2Map or WriteQ1Map): lit faces, a warping pool, a sky
// ceiling, and on the south wall three animation frames (shaders 6..8; version 29: "+0anim",
// "+1anim", "+2anim" and a "+aanim" that is no frame), a full-bright texture (version 29, pixels
// of index 240) on the north wall and an unnamed one on the lintel.
MapSpec OlderRoomMap( bool q1 );
constexpr const char *SHIPPED_MAP_PATH = "maps/halls.bsp";

// The shipped arena basezvr/maps/foundry.bsp (map_writer_foundry.cpp): its rooms and passages as
// boxes of open air (floor at mins[2]), then the map with its entities.
struct FoundryRoom {
	const char *name;
	Vec3 mins, maxs;
};
std::vector<FoundryRoom> FoundryRooms();
// Its spawn points, two in each hall and in the loft: where they stand and the yaw they face.
struct FoundrySpawn {
	Vec3 origin;
	int angle;
};
std::vector<FoundrySpawn> FoundrySpawns();
std::string FoundryMapEntities();
MapSpec FoundryMap();
constexpr const char *FOUNDRY_MAP_PATH = "maps/foundry.bsp";

} // namespace mapwriter
