// The renderer's benchmark arena: a grid of rooms joined by corridors (mapwriter::BenchArenaMap),
// its shaders of the kinds the shipped scripts use, their images and the path of views.
#include "support/bench_arena.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "support/map_writer.h"

namespace {

using mapwriter::Vec3;

// The grid: kRooms x kRooms cells of kCell units, each a room of 2 kRoom across and kHeight high,
// joined to its neighbours by corridors kDoor wide and kDoorHeight high.
constexpr int kRooms = 6;
constexpr float kCell = 640, kRoom = 224, kHeight = 320, kDoor = 64, kDoorHeight = 160;
constexpr float kWest = -kRooms * kCell / 2;

float CellCentre( int i ) {
	return kWest + kCell * ( (float)i + 0.5f );
}

enum class Kind {
	Base,      // lightmap, then the texture filtered by it
	BaseFirst, // the texture, then the lightmap filtering it
	Vertex,    // the texture under the vertex colours
	Glow,      // lightmapped base and an additive glow pulsing on a wave
	Decal,     // a blended picture with a polygon offset
	Scroll,    // lightmapped base scrolling
	Water,     // blended, turbulent and scrolling, both sides
	Wave,      // water whose vertices move on a wave
	Chrome,    // lightmapped base and an additive environment map
	Grate,     // alpha-tested, both sides
	Sky,
	Fog,
};

struct ArenaShader {
	std::string name;
	Kind kind;
	int image;
	int surfFlags, contents;
};

constexpr int CONTENTS_SOLID = 0x1, CONTENTS_WATER = 0x20, CONTENTS_FOG = 0x40;
constexpr int SURF_SKY = 0x4, SURF_NOIMPACT = 0x10, SURF_NONSOLID = 0x4000;
constexpr int kBaseImages = 24;

// The kinds with how many shaders of each; the base kinds make up most of a real map.
struct KindCount {
	Kind kind;
	const char *prefix;
	int count;
};
constexpr KindCount kKinds[] = {
	{ Kind::Base, "floor", 12 }, { Kind::Base, "wall", 18 }, { Kind::BaseFirst, "ceiling", 8 },
	{ Kind::Base, "pillar", 8 }, { Kind::Vertex, "trim", 6 }, { Kind::BaseFirst, "crate", 8 },
	{ Kind::Base, "vault", 6 }, { Kind::Glow, "panel", 10 }, { Kind::Decal, "decal", 8 },
	{ Kind::Scroll, "belt", 6 }, { Kind::Water, "water", 3 }, { Kind::Wave, "swell", 2 },
	{ Kind::Chrome, "pipe", 6 }, { Kind::Grate, "grate", 4 }, { Kind::Sky, "sky", 2 }, { Kind::Fog, "fog", 2 },
};

const std::vector<ArenaShader> &ArenaShaders() {
	static const std::vector<ArenaShader> shaders = [] {
		std::vector<ArenaShader> all;
		int image = 0;
		for( const KindCount &k : kKinds ) {
			for( int i = 0; i < k.count; i++ ) {
				ArenaShader s{ std::string( k.kind == Kind::Fog ? "fogs/bench_" : "textures/bench/" ) + k.prefix +
						std::to_string( i ),
					k.kind, image++ % kBaseImages, 0, CONTENTS_SOLID };
				if( k.kind == Kind::Water || k.kind == Kind::Wave ) {
					s.surfFlags = SURF_NONSOLID;
					s.contents = CONTENTS_WATER;
				} else if( k.kind == Kind::Fog ) {
					s.surfFlags = SURF_NONSOLID;
					s.contents = CONTENTS_FOG;
				} else if( k.kind == Kind::Sky ) {
					s.surfFlags = SURF_SKY | SURF_NOIMPACT;
				} else if( k.kind == Kind::Decal || k.kind == Kind::Grate ) {
					s.surfFlags = SURF_NONSOLID;
					s.contents = 0;
				}
				all.push_back( s );
			}
		}
		return all;
	}();
	return shaders;
}

// The index of shader n (modulo their count) of the kind named by its prefix.
int ShaderOf( const char *prefix, int n ) {
	int first = 0;
	for( const KindCount &k : kKinds ) {
		if( std::string( k.prefix ) == prefix )
			return first + ( ( n % k.count ) + k.count ) % k.count;
		first += k.count;
	}
	return 0;
}

std::string Image( int n ) {
	return "textures/bench/img" + std::to_string( n );
}

std::string ShaderText( const ArenaShader &s, int index ) {
	const std::string base = Image( s.image );
	const std::string lightmap = "\t{\n\t\tmap $lightmap\n\t}\n";
	const std::string filtered = "\t{\n\t\tmap " + base + "\n\t\tblendfunc filter\n" +
		( index % 3 == 1 ? "\t\ttcmod scale 2 2\n" : "" ) + "\t}\n";
	std::string body;
	switch( s.kind ) {
	case Kind::Base:
		body = lightmap + filtered;
		break;
	case Kind::BaseFirst:
		body = "\t{\n\t\tmap " + base + "\n\t}\n\t{\n\t\tmap $lightmap\n\t\tblendfunc filter\n\t}\n";
		break;
	case Kind::Vertex:
		body = "\t{\n\t\tmap " + base + "\n\t\trgbgen vertex\n\t}\n";
		break;
	case Kind::Glow:
		body = lightmap + filtered + "\t{\n\t\tmap textures/bench/glow" + std::to_string( index % 2 ) +
			"\n\t\tblendfunc add\n\t\trgbgen wave sin 0.75 0.25 " + std::to_string( ( index % 4 ) * 0.25f ) +
			" 0.5\n\t}\n";
		break;
	case Kind::Decal:
		body = "\tpolygonoffset\n\t{\n\t\tmap textures/bench/decal" + std::to_string( index % 3 ) +
			"\n\t\tblendfunc blend\n\t}\n";
		break;
	case Kind::Scroll:
		body = lightmap + "\t{\n\t\tmap " + base + "\n\t\tblendfunc filter\n\t\ttcmod scroll 0 0.25\n\t}\n";
		break;
	case Kind::Water:
		body = "\tsort additive\n\tcull none\n\t{\n\t\tmap textures/bench/water\n\t\tblendfunc blend\n"
			   "\t\talphagen const 0.6\n\t\ttcmod turb 0 0.05 0 0.2\n\t\ttcmod scroll 0.02 0.01\n\t}\n";
		break;
	case Kind::Wave:
		body = "\tsort additive\n\tcull none\n\tdeformvertexes wave 64 sin 0 2 0 0.5\n\t{\n"
			   "\t\tmap textures/bench/water\n\t\tblendfunc add\n\t\ttcmod turb 0 0.05 0 0.2\n\t}\n";
		break;
	case Kind::Chrome:
		body = lightmap + filtered +
			"\t{\n\t\tmap textures/bench/env\n\t\ttcgen environment\n\t\tblendfunc add\n\t}\n";
		break;
	case Kind::Grate:
		body = "\tcull none\n\t{\n\t\tmap textures/bench/grate\n\t\talphafunc ge128\n\t\tdepthwrite\n\t}\n"
			   "\t{\n\t\tmap $lightmap\n\t\tblendfunc filter\n\t\tdepthfunc equal\n\t}\n";
		break;
	case Kind::Sky:
		body = "\tskyparms env/benchsky 512 -\n";
		break;
	case Kind::Fog:
		body = index % 2 ? "\tfogparms ( 0.35 0.3 0.25 ) 900\n" : "\tfogparms ( 0.3 0.33 0.38 ) 1400\n";
		break;
	}
	return s.name + "\n{\n" + body + "}\n\n";
}

// ---- images ----

uint32_t Hash( int a, int b, int c ) {
	uint32_t h = (uint32_t)a * 73856093u ^ (uint32_t)b * 19349663u ^ (uint32_t)c * 83492791u;
	h ^= h >> 13;
	h *= 0x5bd1e995u;
	return h ^ ( h >> 15 );
}

struct Rgb {
	int r, g, b;
};

Rgb Scaled( Rgb c, int d ) {
	return { std::clamp( c.r + d, 0, 255 ), std::clamp( c.g + d, 0, 255 ), std::clamp( c.b + d, 0, 255 ) };
}

// Base image n: one of six patterns in one of four colours.
Rgb BaseTexel( int n, int x, int y ) {
	static const Rgb colours[] = { { 176, 150, 120 }, { 120, 136, 156 }, { 150, 150, 140 }, { 160, 110, 90 } };
	const Rgb c = colours[n % 4];
	const int grain = (int)( Hash( n, x, y ) % 17 ) - 8;
	switch( ( n / 4 ) % 6 ) {
	case 0: {  // bricks
		const int row = y / 16, bx = x + ( row & 1 ) * 16;
		if( y % 16 < 2 || bx % 32 < 2 )
			return Scaled( c, -70 );
		return Scaled( c, grain + (int)( Hash( n, bx / 32, row ) % 25 ) - 12 );
	}
	case 1:  // tiles
		if( x % 32 == 0 || y % 32 == 0 )
			return Scaled( c, -60 );
		return Scaled( c, grain + ( ( ( x / 32 + y / 32 ) & 1 ) ? -20 : 10 ) );
	case 2: {  // plates with rivets
		const int px = x % 64, py = y % 64;
		const int dx = px % 56 - 4, dy = py % 56 - 4;
		if( px < 2 || py < 2 )
			return Scaled( c, -80 );
		if( dx * dx + dy * dy < 5 )
			return Scaled( c, 50 );
		return Scaled( c, grain / 2 + ( py < 32 ? 8 : -8 ) );
	}
	case 3:  // stone
		return Scaled( c, grain * 2 + (int)( Hash( n, x / 8, y / 8 ) % 31 ) - 15 );
	case 4:  // stripes
		return Scaled( c, ( ( x + y ) / 12 ) % 2 ? 20 : -20 );
	default:  // grid
		return Scaled( c, ( x % 16 < 2 || y % 16 < 2 ) ? 40 : grain );
	}
}

testsupport::Bytes Tga( int size, bool alpha, const std::function<std::array<uint8_t, 4>( int, int )> &texel ) {
	testsupport::TgaPicture p;
	p.width = p.height = size;
	p.bits = alpha ? 32 : 24;
	p.topDown = true;
	for( int y = 0; y < size; y++ )
		for( int x = 0; x < size; x++ ) {
			const std::array<uint8_t, 4> t = texel( x, y );
			p.pixels.insert( p.pixels.end(), t.begin(), t.begin() + ( alpha ? 4 : 3 ) );
		}
	return testsupport::WriteTga( p );
}

std::array<uint8_t, 4> Opaque( Rgb c ) {
	return { (uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, 255 };
}

float Radial( int x, int y, int size ) {
	const float dx = ( x + 0.5f ) / size - 0.5f, dy = ( y + 0.5f ) / size - 0.5f;
	return std::clamp( 1.0f - 4.0f * ( dx * dx + dy * dy ), 0.0f, 1.0f );
}

// ---- the map ----

struct ArenaBuilder {
	mapwriter::MapSpec m;
	uint32_t seed = 7;

	int Next( int lo, int hi ) {
		seed = seed * 1664525u + 1013904223u;
		return lo + (int)( ( seed >> 8 ) % (uint32_t)( hi - lo + 1 ) );
	}
	void Box( float x0, float y0, float z0, float x1, float y1, float z1, int shader ) {
		m.brushes.push_back( { { x0, y0, z0 }, { x1, y1, z1 }, shader } );
	}
	void Patch( int shader, int width, int height, const std::vector<Vec3> &controls ) {
		mapwriter::Patch p;
		p.shader = shader;
		p.width = width;
		p.height = height;
		p.controls = controls;
		m.patches.push_back( p );
	}

	// A pillar from floor to ceiling.
	void Pillar( float x, float y, float half, int shader ) {
		Box( x - half, y - half, 0, x + half, y + half, kHeight, shader );
	}

	// The walls between cell (i, j) and its east and north neighbours (or the arena's edge), and
	// the solid corner between them; corridors run through the middle of each shared wall.
	void Walls( int i, int j, int wall, int belt ) {
		const float cx = CellCentre( i ), cy = CellCentre( j ), far = kCell - kRoom;
		if( i + 1 < kRooms ) {
			Box( cx + kRoom, cy - kRoom, 0, cx + far, cy - kDoor, kHeight, wall );
			Box( cx + kRoom, cy + kDoor, 0, cx + far, cy + kRoom, kHeight, wall );
			Box( cx + kRoom, cy - kDoor, kDoorHeight, cx + far, cy + kDoor, kHeight, belt );
		} else {
			Box( cx + kRoom, cy - kCell / 2, 0, cx + kCell / 2 + 16, cy + kCell / 2, kHeight, wall );
		}
		if( j + 1 < kRooms ) {
			Box( cx - kRoom, cy + kRoom, 0, cx - kDoor, cy + far, kHeight, wall );
			Box( cx + kDoor, cy + kRoom, 0, cx + kRoom, cy + far, kHeight, wall );
			Box( cx - kDoor, cy + kRoom, kDoorHeight, cx + kDoor, cy + far, kHeight, belt );
		} else {
			Box( cx - kCell / 2, cy + kRoom, 0, cx + kCell / 2, cy + kCell / 2 + 16, kHeight, wall );
		}
		if( i + 1 < kRooms && j + 1 < kRooms )
			Box( cx + kRoom, cy + kRoom, 0, cx + far, cy + far, kHeight, wall );
		if( i == 0 )
			Box( cx - kCell / 2 - 16, cy - kCell / 2, 0, cx - kRoom, cy + kCell / 2, kHeight, wall );
		if( j == 0 )
			Box( cx - kCell / 2, cy - kCell / 2 - 16, 0, cx + kCell / 2, cy - kRoom, kHeight, wall );
	}

	// A vault under the corridor's lintel, along x (east corridor) or y (north corridor).
	void Vault( float cx, float cy, bool alongX, int shader ) {
		std::vector<Vec3> controls;
		const float a0 = kRoom, a1 = kCell - kRoom;
		for( int row = 0; row < 3; row++ ) {
			const float a = a0 + ( a1 - a0 ) * (float)row * 0.5f;
			for( int col = 0; col < 5; col++ ) {
				const float t = (float)col / 4.0f, across = -kDoor + 2 * kDoor * t;
				const float z = kDoorHeight - 36 + 34 * ( 1 - ( 2 * t - 1 ) * ( 2 * t - 1 ) );
				controls.push_back( alongX ? Vec3{ cx + a, cy - across, z } : Vec3{ cx + across, cy + a, z } );
			}
		}
		Patch( shader, 5, 3, controls );
	}

	// A half pipe along a wall at height z: the wall at y = wallY, bulging towards the room by r.
	void Pipe( float x0, float x1, float wallY, float dir, float z, float r, int shader ) {
		std::vector<Vec3> controls;
		const float profile[5][2] = { { 0, -r }, { r, -r }, { r, 0 }, { r, r }, { 0, r } };
		for( int row = 0; row < 3; row++ ) {
			const float x = x0 + ( x1 - x0 ) * (float)row * 0.5f;
			for( const auto &p : profile )
				controls.push_back( { x, wallY + dir * p[0], z + p[1] } );
		}
		Patch( shader, 5, 3, controls );
	}

	void Room( int i, int j ) {
		const int k = j * kRooms + i;
		const float cx = CellCentre( i ), cy = CellCentre( j );
		const int wall = ShaderOf( "wall", k ), trim = ShaderOf( "trim", k );
		Box( cx - kCell / 2, cy - kCell / 2, -16, cx + kCell / 2, cy + kCell / 2, 0, ShaderOf( "floor", k ) );
		const int ceiling = k % 7 == 3 ? ShaderOf( "sky", k ) : ShaderOf( "ceiling", k );
		Box( cx - kCell / 2, cy - kCell / 2, kHeight, cx + kCell / 2, cy + kCell / 2, kHeight + 16, ceiling );
		Walls( i, j, wall, ShaderOf( "belt", k ) );

		for( int sx : { -1, 1 } )
			for( int sy : { -1, 1 } )
				Pillar( cx + sx * 150.0f, cy + sy * 150.0f, 20, ShaderOf( "pillar", k + ( sx > 0 ) ) );
		// skirting along the four walls, broken where a corridor may open
		for( float side : { -1.0f, 1.0f } ) {
			for( float s : { -1.0f, 1.0f } ) {
				// the ones along y stop short of the corners, so no two tops overlap
				const float a0 = s < 0 ? -kRoom : kDoor, a1 = s < 0 ? -kDoor : kRoom;
				const float w0 = side < 0 ? -kRoom : kRoom - 8, w1 = side < 0 ? -kRoom + 8 : kRoom;
				Box( cx + a0, cy + w0, 0, cx + a1, cy + w1, 24, trim );
				Box( cx + w0, cy + ( s < 0 ? a0 + 8 : a0 ), 0, cx + w1, cy + ( s < 0 ? a1 : a1 - 8 ), 24, trim );
			}
		}
		// crates in four places off the middle lines, some carrying a smaller one
		for( int sx : { -1, 1 } )
			for( int sy : { -1, 1 } ) {
				const float s = (float)Next( 14, 24 ), x = cx + sx * 190.0f, y = cy + sy * 100.0f;
				const int crate = ShaderOf( "crate", k + sx + 2 * sy );
				Box( x - s, y - s, 0, x + s, y + s, 2 * s, crate );
				if( Next( 0, 2 ) == 0 )
					Box( x - s + 6, y - s + 6, 2 * s, x + s - 6, y + s - 6, 4 * s - 12, crate );
			}
		// a step by the north wall
		if( k % 3 == 0 )
			Box( cx + 70, cy + 176, 0, cx + 126, cy + 216, 48, ShaderOf( "floor", k + 5 ) );
		// glowing panels on the north and south walls
		const int panel = ShaderOf( "panel", k );
		Box( cx - 160, cy + kRoom - 4, 192, cx - 96, cy + kRoom, 240, panel );
		Box( cx + 96, cy - kRoom, 176, cx + 160, cy - kRoom + 4, 224, panel );
		// decals a unit off the west wall, a grate in front of a vent in the east wall
		const int decal = ShaderOf( "decal", k );
		Box( cx - kRoom, cy - 200, 64, cx - kRoom + 1, cy - 136, 128, decal );
		Box( cx - kRoom, cy + 120, 140, cx - kRoom + 1, cy + 200, 220, ShaderOf( "decal", k + 3 ) );
		Box( cx + kRoom - 3, cy + 120, 40, cx + kRoom - 1, cy + 184, 104, ShaderOf( "grate", k ) );
		// a pool in some rooms, swelling in others
		if( k % 5 == 1 )
			Box( cx - 120, cy - 200, 1, cx - 40, cy - 120, 8, ShaderOf( "water", k ) );
		else if( k % 11 == 4 )
			Box( cx + 40, cy + 90, 1, cx + 120, cy + 170, 8, ShaderOf( "swell", k ) );

		if( i + 1 < kRooms )
			Vault( cx, cy, true, ShaderOf( "vault", k ) );
		if( j + 1 < kRooms )
			Vault( cx, cy, false, ShaderOf( "vault", k + 1 ) );
		Pipe( cx - kRoom + 24, cx - 80, cy + kRoom, -1, 272, 12, ShaderOf( "pipe", k ) );
		Pipe( cx + 80, cx + kRoom - 24, cy - kRoom, 1, 256, 10, ShaderOf( "pipe", k + 1 ) );
	}

	// Two cells on the path are full of fog: the faces wholly inside a cell are fogged.
	void Fogs() {
		const int rooms[2] = { 2 * kRooms + 3, 4 * kRooms + 1 };
		for( int f = 0; f < 2; f++ ) {
			const float cx = CellCentre( rooms[f] % kRooms ), cy = CellCentre( rooms[f] / kRooms );
			const int brush = (int)m.brushes.size();
			Box( cx - kCell / 2, cy - kCell / 2, -1, cx + kCell / 2, cy + kCell / 2, kHeight + 1, ShaderOf( "fog", f ) );
			m.fogs.push_back( { ArenaShaders()[(size_t)ShaderOf( "fog", f )].name, brush, 4, true } );
		}
	}
};

// The cell a coordinate falls in, clamped to the grid.
int CellOf( float v ) {
	return std::clamp( (int)std::floor( ( v - kWest ) / kCell ), 0, kRooms - 1 );
}

}  // namespace

namespace mapwriter {

MapSpec BenchArenaMap() {
	ArenaBuilder b;
	for( const ArenaShader &s : ArenaShaders() )
		b.m.shaders.push_back( { s.name, s.surfFlags, s.contents } );
	for( int j = 0; j < kRooms; j++ )
		for( int i = 0; i < kRooms; i++ )
			b.Room( i, j );
	b.Fogs();
	MapSpec &m = b.m;
	m.treeDepth = 10;
	m.withBrushFaces = true;
	m.drawable = true;
	m.entitiesLast = true;
	m.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Benchmark Arena\"\n}\n";
	m.lightmaps = kRooms * kRooms;
	m.faceLightmap = []( const Vec3 &c ) { return CellOf( c[1] ) * kRooms + CellOf( c[0] ); };
	m.lightmapTints = { { 60, 54, 44 }, { 44, 50, 60 }, { 56, 56, 56 }, { 60, 46, 40 }, { 46, 58, 48 },
		{ 52, 48, 60 }, { 58, 58, 46 }, { 40, 52, 58 }, { 54, 50, 50 } };
	// A room sees the rooms of its row and column (through the lined-up corridors) and its
	// neighbours; a leaf across a wall belongs to the rooms on both sides.
	m.clusterSees = []( const Vec3 &amins, const Vec3 &amaxs, const Vec3 &bmins, const Vec3 &bmaxs ) {
		for( int ai = CellOf( amins[0] ); ai <= CellOf( amaxs[0] ); ai++ )
			for( int aj = CellOf( amins[1] ); aj <= CellOf( amaxs[1] ); aj++ )
				for( int bi = CellOf( bmins[0] ); bi <= CellOf( bmaxs[0] ); bi++ )
					for( int bj = CellOf( bmins[1] ); bj <= CellOf( bmaxs[1] ); bj++ )
						if( ai == bi || aj == bj || ( std::abs( ai - bi ) <= 1 && std::abs( aj - bj ) <= 1 ) )
							return true;
		return false;
	};
	return m;
}

}  // namespace mapwriter

namespace testsupport {

const std::vector<std::string> &ArenaShaderNames() {
	static const std::vector<std::string> names = [] {
		std::vector<std::string> n;
		for( const ArenaShader &s : ArenaShaders() )
			n.push_back( s.name );
		return n;
	}();
	return names;
}

std::string ArenaShaderScript() {
	std::string script = "// The benchmark arena's shaders, written by the test support code.\n\n";
	const std::vector<ArenaShader> &all = ArenaShaders();
	for( size_t i = 0; i < all.size(); i++ )
		script += ShaderText( all[i], (int)i );
	return script;
}

std::vector<std::pair<std::string, Bytes>> ArenaTextureFiles() {
	constexpr int kSize = 128;
	std::vector<std::pair<std::string, Bytes>> files;
	for( int n = 0; n < kBaseImages; n++ )
		files.push_back( { Image( n ) + ".tga",
			Tga( kSize, false, [n]( int x, int y ) { return Opaque( BaseTexel( n, x, y ) ); } ) } );
	for( int n = 0; n < 2; n++ )
		files.push_back( { "textures/bench/glow" + std::to_string( n ) + ".tga", Tga( 64, false, [n]( int x, int y ) {
			const float f = Radial( x, y, 64 );
			return Opaque( { (int)( 255 * f ), (int)( ( n ? 160 : 230 ) * f ), (int)( ( n ? 255 : 150 ) * f ) } );
		} ) } );
	for( int n = 0; n < 3; n++ )
		files.push_back( { "textures/bench/decal" + std::to_string( n ) + ".tga", Tga( 64, true, [n]( int x, int y ) {
			const float f = Radial( x, y, 64 );
			const bool stripe = ( ( x + y + n * 8 ) / 8 ) % 2 == 0;
			return std::array<uint8_t, 4>{ (uint8_t)( stripe ? 230 : 30 ), (uint8_t)( stripe ? 190 - n * 40 : 30 ),
				(uint8_t)( 20 + n * 60 ), (uint8_t)( f > 0.2f ? 220 : (int)( f * 1000 ) ) };
		} ) } );
	files.push_back( { "textures/bench/grate.tga", Tga( 64, true, []( int x, int y ) {
		const bool bar = x % 16 < 4 || y % 16 < 4;
		return std::array<uint8_t, 4>{ 90, 96, 100, (uint8_t)( bar ? 255 : 0 ) };
	} ) } );
	files.push_back( { "textures/bench/water.tga", Tga( 64, false, []( int x, int y ) {
		const int d = (int)( Hash( 99, x / 4, y / 4 ) % 40 );
		return Opaque( { 20 + d / 2, 70 + d, 110 + d } );
	} ) } );
	files.push_back( { "textures/bench/env.tga", Tga( 64, false, []( int x, int y ) {
		const float f = Radial( x, y, 64 );
		return Opaque( { (int)( 40 + 120 * f ), (int)( 40 + 130 * f ), (int)( 60 + 150 * f ) } );
	} ) } );
	static const char *const sides[] = { "rt", "bk", "lf", "ft", "up", "dn" };
	for( int s = 0; s < 6; s++ )
		files.push_back( { std::string( "env/benchsky_" ) + sides[s] + ".tga", Tga( 64, false, [s]( int x, int y ) {
			const int up = s == 4 ? 60 : s == 5 ? -40 : 40 - y;
			return Opaque( { 90 + up / 2 + (int)( Hash( s, x / 8, y / 8 ) % 9 ), 120 + up / 2, 170 + up / 3 } );
		} ) } );
	return files;
}

std::vector<ArenaView> ArenaPath( int count ) {
	// room centres row by row, east along even rows and west along odd ones
	std::vector<std::array<float, 2>> corners;
	for( int j = 0; j < kRooms; j++ ) {
		const float y = CellCentre( j );
		corners.push_back( { CellCentre( j % 2 ? kRooms - 1 : 0 ), y } );
		corners.push_back( { CellCentre( j % 2 ? 0 : kRooms - 1 ), y } );
	}
	std::vector<float> along( 1, 0.0f );
	for( size_t c = 1; c < corners.size(); c++ )
		along.push_back( along.back() + std::hypot( corners[c][0] - corners[c - 1][0], corners[c][1] - corners[c - 1][1] ) );
	std::vector<ArenaView> views;
	for( int v = 0; v < count; v++ ) {
		const float d = along.back() * ( (float)v + 0.5f ) / (float)count;
		size_t c = 1;
		while( c + 1 < corners.size() && along[c] < d )
			c++;
		const float t = ( d - along[c - 1] ) / ( along[c] - along[c - 1] );
		const float dx = corners[c][0] - corners[c - 1][0], dy = corners[c][1] - corners[c - 1][1];
		const float sway = 0.5f * std::sin( (float)v * 0.7f );
		const float heading = std::atan2( dy, dx ) + sway;
		views.push_back( { { corners[c - 1][0] + dx * t, corners[c - 1][1] + dy * t, 56 },
			{ std::cos( heading ), std::sin( heading ), 0 } } );
	}
	return views;
}

}  // namespace testsupport
