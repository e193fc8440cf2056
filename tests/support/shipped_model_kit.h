// The building kit of the shipped models: frames of reference, solid primitives (boxes, cylinders
// and cones, spheres, double pyramids, rings) coloured from a small palette texture, and the
// assembly of meshes over frames into an "IDP3" file with its tags.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/model_writer.h"

namespace shippedkit {

using V3 = std::array<float, 3>;

inline V3 Add( V3 a, V3 b ) { return { a[0] + b[0], a[1] + b[1], a[2] + b[2] }; }
inline V3 Sub( V3 a, V3 b ) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }
inline V3 Scale( V3 a, float s ) { return { a[0] * s, a[1] * s, a[2] * s }; }

// A frame of reference: the images of the unit axes and of the origin.
struct Frame {
	V3 x{ 1, 0, 0 }, y{ 0, 1, 0 }, z{ 0, 0, 1 }, origin{ 0, 0, 0 };
	V3 Point( V3 p ) const { return Add( origin, Dir( p ) ); }
	V3 Dir( V3 d ) const { return Add( Add( Scale( x, d[0] ), Scale( y, d[1] ) ), Scale( z, d[2] ) ); }
	// This frame followed by a frame given in it.
	Frame operator*( const Frame &inner ) const { return { Dir( inner.x ), Dir( inner.y ), Dir( inner.z ), Point( inner.origin ) }; }
};
Frame Move( float x, float y, float z );
// Turns in degrees, right-handed about each axis: RotY( 90 ) takes +x to -z, RotZ( 90 ) +x to +y.
Frame RotX( float degrees );
Frame RotY( float degrees );
Frame RotZ( float degrees );

struct Colour {
	uint8_t r, g, b;
};

// A model texture: 4 x 4 cells of 8 x 8 texels, one flat colour each; meshes point their
// texture coordinates at the middle of a cell.
constexpr int kPaletteCells = 16;
std::vector<uint8_t> PaletteTexture( const std::vector<Colour> &colours );
// A palette-sized picture with alpha: opaque white in the cells listed, clear elsewhere.
std::vector<uint8_t> PaletteMask( const std::vector<int> &cells );

// The geometry of one mesh in one frame. Faces are wound the way the renderer's models face out.
class MeshBuilder {
public:
	void Box( const Frame &f, V3 mins, V3 maxs, int colour );
	// A cylinder (r0 == r1) or cone along the frame's z from z0 (radius r0) to z1 (radius r1).
	void Tube( const Frame &f, float r0, float r1, float z0, float z1, int sides, int colour, bool caps = true );
	void Sphere( const Frame &f, float radius, int rings, int segments, int colour );
	// Two pyramids base to base on the z = 0 ring of the radius: apexes at z = below and z = above.
	void Diamond( const Frame &f, float radius, float below, float above, int sides, int colour );
	// A ring in the frame's xy plane: radius to the middle of the tube, tube radius.
	void Ring( const Frame &f, float radius, float tube, int segments, int sides, int colour );
	// A flat square of the size in the frame's yz plane facing +x and -x, texture 0..1 across it.
	void Plate( const Frame &f, float size );

	struct Vertex {
		V3 position, normal;
		std::array<float, 2> st;
	};
	std::vector<Vertex> vertices;
	std::vector<std::array<int32_t, 3>> triangles;

private:
	int Put( V3 p, V3 n, std::array<float, 2> st );
	std::array<float, 2> Cell( int colour ) const;
	// A quad a b c d running counter-clockwise seen from the side it faces.
	void Quad( V3 a, V3 b, V3 c, V3 d, V3 normal, int colour );
	void Triangle( int a, int b, int c );
};

struct MeshSpec {
	std::string name;   // also the key of skin files
	std::string skin;   // the shader named in the file
	std::function<void( MeshBuilder &, int frame )> build;
};

struct TagSpec {
	std::string name;
	std::function<Frame( int frame )> at;
};

struct ModelSpec {
	int frames = 1;
	std::vector<MeshSpec> meshes;
	std::vector<TagSpec> tags;
};

// The file; every frame of a mesh must make the same vertices and triangles.
std::vector<uint8_t> WriteModel( const ModelSpec &spec );

}  // namespace shippedkit
