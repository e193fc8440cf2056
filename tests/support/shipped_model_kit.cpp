// Primitives and the assembly of the shipped models; see shipped_model_kit.h.
#include "support/shipped_model_kit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/image_writer.h"

namespace shippedkit {

namespace {

constexpr float kPi = 3.14159265358979f;

float Rad( float degrees ) { return degrees * kPi / 180.0f; }

// Right-handed: x cross y gives z. Diamond depends on this for normals that point outward.
V3 Cross( V3 a, V3 b ) { return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] }; }
float Dot( V3 a, V3 b ) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A vector of no length has no direction; it becomes +z here rather than a division by zero that
// would put NaN into the file.
V3 Unit( V3 a ) {
	const float l = std::sqrt( Dot( a, a ) );
	return l > 0 ? Scale( a, 1.0f / l ) : V3{ 0, 0, 1 };
}

// The file's normal: latitude and longitude in 255ths of a turn.
std::pair<uint8_t, uint8_t> PackNormal( V3 n ) {
	// Latitude is the angle down from +z and longitude the angle from +x towards +y. For +x that
	// is a quarter turn, 63.75 rounded to 64, and 0; for +z both are 0.
	n = Unit( n );
	const float turn = 255.0f / ( 2.0f * kPi );
	// Rounding can leave a unit vector's z slightly above 1, where acos gives NaN, hence the
	// clamp.
	const float lat = std::acos( std::fmax( -1.0f, std::fmin( 1.0f, n[2] ) ) );
	float lng = std::atan2( n[1], n[0] );
	// atan2 answers between minus and plus half a turn, but the byte needs 0 to a full turn: -y
	// comes as -90 degrees and is stored as 270, or 191.
	if( lng < 0 )
		lng += 2.0f * kPi;
	// An angle just short of a full turn rounds to 255, which is the same direction as 0; the
	// remainder folds it back.
	const int a = (int)std::lround( lat * turn ) % 255, b = (int)std::lround( lng * turn ) % 255;
	return { (uint8_t)a, (uint8_t)b };
}

// Positions are stored as 16-bit counts of 1/64 unit: 1.5 becomes 96. The range is -512 to just
// under 512, and 512 itself, 32768, throws instead of wrapping round to the opposite side of the
// model.
int16_t Fixed( float units ) {
	const long v = std::lround( units * 64.0f );
	if( v < -32768 || v > 32767 )
		throw std::out_of_range( "model vertex beyond the file's range" );
	return (int16_t)v;
}

}  // namespace

// The axes keep their defaults, so this only shifts. In a product the right-hand frame acts first:
// Move * RotZ turns a shape in place and then moves it, while RotZ * Move swings it round the
// origin.
Frame Move( float x, float y, float z ) {
	Frame f;
	f.origin = { x, y, z };
	return f;
}

// Only the two axes that move are written; RotX( 90 ) takes +y to +z and +z to -y.
Frame RotX( float degrees ) {
	const float c = std::cos( Rad( degrees ) ), s = std::sin( Rad( degrees ) );
	Frame f;
	f.y = { 0, c, s };
	f.z = { 0, -s, c };
	return f;
}

Frame RotY( float degrees ) {
	const float c = std::cos( Rad( degrees ) ), s = std::sin( Rad( degrees ) );
	Frame f;
	f.x = { c, 0, -s };
	f.z = { s, 0, c };
	return f;
}

Frame RotZ( float degrees ) {
	const float c = std::cos( Rad( degrees ) ), s = std::sin( Rad( degrees ) );
	Frame f;
	f.x = { c, s, 0 };
	f.y = { -s, c, 0 };
	return f;
}

std::vector<uint8_t> PaletteTexture( const std::vector<Colour> &colours ) {
	// An empty list has to be refused because the unused cells below fall back on the first
	// colour.
	if( colours.empty() || colours.size() > (size_t)kPaletteCells )
		throw std::invalid_argument( "a palette holds 1 to 16 colours" );
	testsupport::TgaPicture p;
	p.width = p.height = 32;
	p.topDown = true;
	for( int y = 0; y < 32; y++ )
		for( int x = 0; x < 32; x++ ) {
			// Row times four plus column, the same numbering as MeshBuilder::Cell: the texel x =
			// 20, y = 9 lies in cell 1 * 4 + 2 = 6.
			const size_t cell = (size_t)( ( y / 8 ) * 4 + x / 8 );
			const Colour c = colours[cell < colours.size() ? cell : 0];
			p.pixels.insert( p.pixels.end(), { c.r, c.g, c.b } );
		}
	return testsupport::WriteTga( p );
}

std::vector<uint8_t> PaletteMask( const std::vector<int> &cells ) {
	testsupport::TgaPicture p;
	p.bits = 32;
	p.width = p.height = 32;
	p.topDown = true;
	for( int y = 0; y < 32; y++ )
		for( int x = 0; x < 32; x++ ) {
			const int cell = ( y / 8 ) * 4 + x / 8;
			// Numbers outside 0 to 15 match no texel, and an empty list gives a wholly clear
			// picture. The colour follows the alpha, so clear cells are black as well.
			const uint8_t v = std::find( cells.begin(), cells.end(), cell ) != cells.end() ? 255 : 0;
			p.pixels.insert( p.pixels.end(), { v, v, v, v } );
		}
	return testsupport::WriteTga( p );
}

// Vertices are never merged: each call appends one and returns its index, which stays valid as
// more are added. Normals may come in at any length.
int MeshBuilder::Put( V3 p, V3 n, std::array<float, 2> st ) {
	vertices.push_back( { p, Unit( n ), st } );
	return (int)vertices.size() - 1;
}

std::array<float, 2> MeshBuilder::Cell( int colour ) const {
	if( colour < 0 || colour >= kPaletteCells )
		throw std::invalid_argument( "palette cell out of range" );
	// The middle of the cell keeps four texels to each edge, so a filtered lookup at full size
	// does not mix in a neighbour. Colour 6 is column 2, row 1, giving 20 / 32 = 0.625 and 12 / 32
	// = 0.375.
	return { ( ( colour % 4 ) * 8 + 4 ) / 32.0f, ( ( colour / 4 ) * 8 + 4 ) / 32.0f };
}

// Model triangles run clockwise seen from outside, like the map's faces.
void MeshBuilder::Triangle( int a, int b, int c ) {
	// Callers pass corners counter-clockwise seen from outside, and the swap makes them clockwise.
	// All triangles go through here, so this is the one place that sets the file's winding.
	triangles.push_back( { a, c, b } );
}

void MeshBuilder::Quad( V3 a, V3 b, V3 c, V3 d, V3 normal, int colour ) {
	const auto st = Cell( colour );
	const int i = Put( a, normal, st ), j = Put( b, normal, st ), k = Put( c, normal, st ), l = Put( d, normal, st );
	// The quad is split along a to c. Its corners share one normal and one palette point, which
	// keeps the face flat and of one colour.
	Triangle( i, j, k );
	Triangle( i, k, l );
}

void MeshBuilder::Box( const Frame &f, V3 mn, V3 mx, int colour ) {
	// Each flag picks the high or low end of an axis. Neighbouring faces need different normals,
	// so corners are repeated: 24 vertices and 12 triangles. Keep mins below maxs, as swapping one
	// axis turns the faces inside out.
	auto P = [&]( int ix, int iy, int iz ) { return f.Point( { ix ? mx[0] : mn[0], iy ? mx[1] : mn[1], iz ? mx[2] : mn[2] } ); };
	Quad( P( 1, 0, 0 ), P( 1, 1, 0 ), P( 1, 1, 1 ), P( 1, 0, 1 ), f.x, colour );             // +x
	Quad( P( 0, 1, 0 ), P( 0, 0, 0 ), P( 0, 0, 1 ), P( 0, 1, 1 ), Scale( f.x, -1 ), colour ); // -x
	Quad( P( 1, 1, 0 ), P( 0, 1, 0 ), P( 0, 1, 1 ), P( 1, 1, 1 ), f.y, colour );             // +y
	Quad( P( 0, 0, 0 ), P( 1, 0, 0 ), P( 1, 0, 1 ), P( 0, 0, 1 ), Scale( f.y, -1 ), colour ); // -y
	Quad( P( 0, 0, 1 ), P( 1, 0, 1 ), P( 1, 1, 1 ), P( 0, 1, 1 ), f.z, colour );             // +z
	Quad( P( 0, 1, 0 ), P( 1, 1, 0 ), P( 1, 0, 0 ), P( 0, 0, 0 ), Scale( f.z, -1 ), colour ); // -z
}

void MeshBuilder::Tube( const Frame &f, float r0, float r1, float z0, float z1, int sides, int colour, bool caps ) {
	// The ends must differ in z, because the slope divides by their distance. A cone from radius
	// 1.6 to 0 over z = 4 to 8 has slope 0.4: its normals rise 0.4 for each 1 outward.
	const auto st = Cell( colour );
	// the side's normal leans by the cone's slope
	const float slope = ( r0 - r1 ) / ( z1 - z0 );
	std::vector<int> bottom, top;
	for( int i = 0; i < sides; i++ ) {
		const float a = 2.0f * kPi * (float)i / (float)sides, c = std::cos( a ), s = std::sin( a );
		const V3 n = f.Dir( { c, s, slope } );
		bottom.push_back( Put( f.Point( { r0 * c, r0 * s, z0 } ), n, st ) );
		top.push_back( Put( f.Point( { r1 * c, r1 * s, z1 } ), n, st ) );
	}
	for( int i = 0; i < sides; i++ ) {
		// The last side joins back to vertex 0. Neighbouring sides share vertices, so the shading
		// runs smoothly round the tube.
		const int j = ( i + 1 ) % sides;
		Triangle( bottom[i], bottom[j], top[j] );
		Triangle( bottom[i], top[j], top[i] );
	}
	if( !caps )
		return;
	for( int end = 0; end < 2; end++ ) {
		const float z = end ? z1 : z0, r = end ? r1 : r0;
		// A pointed end needs no cap. A radius that reaches 0 in only some frames therefore
		// changes the vertex count, which WriteModel rejects.
		if( r <= 0 )
			continue;
		const V3 n = end ? f.z : Scale( f.z, -1 );
		// The caps get vertices of their own, since those of the side carry sloping normals and
		// would round off the edge.
		const int centre = Put( f.Point( { 0, 0, z } ), n, st );
		std::vector<int> ring;
		for( int i = 0; i < sides; i++ ) {
			const float a = 2.0f * kPi * (float)i / (float)sides;
			ring.push_back( Put( f.Point( { r * std::cos( a ), r * std::sin( a ), z } ), n, st ) );
		}
		for( int i = 0; i < sides; i++ ) {
			const int j = ( i + 1 ) % sides;
			// The two caps face opposite ways, so the lower one runs round in reverse to stay
			// counter-clockwise from outside.
			if( end )
				Triangle( centre, ring[i], ring[j] );
			else
				Triangle( centre, ring[j], ring[i] );
		}
	}
}

void MeshBuilder::Sphere( const Frame &f, float radius, int rings, int segments, int colour ) {
	const auto st = Cell( colour );
	std::vector<std::vector<int>> grid;
	for( int r = 0; r <= rings; r++ ) {
		// Rows climb from the south pole to the north, one more than rings. Each pole is a row of
		// coinciding points, so half the triangles beside it have no area; 8 rings of 12 make 108
		// vertices.
		const float lat = kPi * (float)r / (float)rings - kPi / 2;
		std::vector<int> row;
		for( int s = 0; s < segments; s++ ) {
			const float lng = 2.0f * kPi * (float)s / (float)segments;
			const V3 n = { std::cos( lat ) * std::cos( lng ), std::cos( lat ) * std::sin( lng ), std::sin( lat ) };
			row.push_back( Put( f.Point( Scale( n, radius ) ), f.Dir( n ), st ) );
		}
		grid.push_back( row );
	}
	for( int r = 0; r < rings; r++ )
		for( int s = 0; s < segments; s++ ) {
			const int t = ( s + 1 ) % segments;
			Triangle( grid[r][s], grid[r][t], grid[r + 1][t] );
			Triangle( grid[r][s], grid[r + 1][t], grid[r + 1][s] );
		}
}

void MeshBuilder::Diamond( const Frame &f, float radius, float below, float above, int sides, int colour ) {
	const auto st = Cell( colour );
	// Each face has three vertices of its own and one normal, which gives the facets hard edges.
	// Four sides make 8 faces and 24 vertices.
	for( int i = 0; i < sides; i++ ) {
		const float a0 = 2.0f * kPi * (float)i / (float)sides, a1 = 2.0f * kPi * (float)( i + 1 ) / (float)sides;
		const V3 p0 = f.Point( { radius * std::cos( a0 ), radius * std::sin( a0 ), 0 } );
		const V3 p1 = f.Point( { radius * std::cos( a1 ), radius * std::sin( a1 ), 0 } );
		for( float apex : { above, below } ) {
			const V3 tip = f.Point( { 0, 0, apex } );
			V3 n = Unit( Cross( Sub( p1, p0 ), Sub( tip, p0 ) ) );
			// The sign of the apex decides which way a face is wound, so above must be greater
			// than 0 and below at most 0. A below of exactly 0 gives a flat base facing down.
			const bool up = apex > 0;
			if( !up )
				n = Unit( Cross( Sub( tip, p0 ), Sub( p1, p0 ) ) );
			const int a = Put( p0, n, st ), b = Put( p1, n, st ), c = Put( tip, n, st );
			if( up )
				Triangle( a, b, c );
			else
				Triangle( b, a, c );
		}
	}
}

void MeshBuilder::Ring( const Frame &f, float radius, float tube, int segments, int sides, int colour ) {
	const auto st = Cell( colour );
	std::vector<std::vector<int>> grid;
	for( int s = 0; s < segments; s++ ) {
		const float a = 2.0f * kPi * (float)s / (float)segments;
		const V3 out = { std::cos( a ), std::sin( a ), 0 };
		std::vector<int> row;
		for( int k = 0; k < sides; k++ ) {
			const float b = 2.0f * kPi * (float)k / (float)sides;
			// The tube's section is a circle spanned by the outward direction and the frame's z.
			// At k = 0 it points away from the centre, half way round towards it, so the ring
			// reaches from radius - tube to radius + tube.
			const V3 n = Add( Scale( out, std::cos( b ) ), { 0, 0, std::sin( b ) } );
			row.push_back( Put( f.Point( Add( Scale( out, radius ), Scale( n, tube ) ) ), f.Dir( n ), st ) );
		}
		grid.push_back( row );
	}
	for( int s = 0; s < segments; s++ )
		for( int k = 0; k < sides; k++ ) {
			// Both directions wrap, closing the ring and its tube without repeated vertices: 20
			// segments of 6 sides need 120.
			const int t = ( s + 1 ) % segments, l = ( k + 1 ) % sides;
			Triangle( grid[s][k], grid[t][k], grid[t][l] );
			Triangle( grid[s][k], grid[t][l], grid[s][l] );
		}
}

void MeshBuilder::Plate( const Frame &f, float size ) {
	// Size is the full edge, so 10 reaches from -5 to 5. Each side gets its own four vertices, as
	// a vertex holds a single normal.
	const float h = size / 2;
	for( int side = 0; side < 2; side++ ) {
		const V3 n = side ? Scale( f.x, -1 ) : f.x;
		// texture s runs across (towards -y seen from +x), t down
		const float ys[4] = { h, -h, -h, h }, zs[4] = { h, h, -h, -h };
		const float ss[4] = { 0, 1, 1, 0 }, ts[4] = { 0, 0, 1, 1 };
		int v[4];
		for( int i = 0; i < 4; i++ )
			v[i] = Put( f.Point( { 0, ys[i], zs[i] } ), n, { side ? 1 - ss[i] : ss[i], ts[i] } );
		if( side ) {
			Triangle( v[0], v[1], v[2] );
			Triangle( v[0], v[2], v[3] );
		} else {
			Triangle( v[0], v[3], v[2] );
			Triangle( v[0], v[2], v[1] );
		}
	}
}

// Tags and meshes are sampled by calling their builders once per frame, in order from 0. Any
// exception from a builder or from Fixed leaves without a file.
std::vector<uint8_t> WriteModel( const ModelSpec &spec ) {
	modelwriter::Md3Model m;
	for( int f = 0; f < spec.frames; f++ ) {
		m.frameOrigins.push_back( { 0, 0, 0 } );
		std::vector<modelwriter::Md3Tag> tags;
		for( const TagSpec &t : spec.tags ) {
			const Frame at = t.at( f );
			modelwriter::Md3Tag tag;
			tag.name = t.name;
			tag.origin = at.origin;
			// Tag axes are brought to unit length, so a scaled frame loses its scale here. They
			// are stored axis after axis: the z component of y lands at index 1 * 3 + 2 = 5.
			const V3 axes[3] = { Unit( at.x ), Unit( at.y ), Unit( at.z ) };
			for( int a = 0; a < 3; a++ )
				for( int k = 0; k < 3; k++ )
					tag.axis[a * 3 + k] = axes[a][k];
			tags.push_back( tag );
		}
		m.tags.push_back( tags );
	}
	// The loop has added an empty list for each frame; without tags the writer gets no lists at
	// all.
	if( spec.tags.empty() )
		m.tags.clear();
	for( const MeshSpec &ms : spec.meshes ) {
		modelwriter::Md3Mesh mesh;
		mesh.name = ms.name;
		mesh.skins = { ms.skin };
		for( int f = 0; f < spec.frames; f++ ) {
			MeshBuilder b;
			ms.build( b, f );
			// The format keeps triangles and texture coordinates once per mesh and only positions
			// and normals per frame. Frame 0 supplies the shared part, and later frames must match
			// its vertex count and triangles, or the stored indices would join the wrong points.
			if( !f ) {
				mesh.triangles = b.triangles;
				for( const auto &v : b.vertices )
					mesh.st.push_back( v.st );
			} else if( b.vertices.size() != mesh.st.size() || b.triangles != mesh.triangles ) {
				throw std::logic_error( "mesh " + ms.name + " changes its shape between frames" );
			}
			std::vector<modelwriter::Md3Vertex> frame;
			for( const auto &v : b.vertices ) {
				const auto n = PackNormal( v.normal );
				frame.push_back( { Fixed( v.position[0] ), Fixed( v.position[1] ), Fixed( v.position[2] ), n.first, n.second } );
			}
			mesh.frames.push_back( frame );
		}
		m.meshes.push_back( mesh );
	}
	return modelwriter::WriteMd3( m );
}

}  // namespace shippedkit
