// The shipped pictures and shader scripts: HUD icons drawn from the item models themselves (a small
// shaded rendering with an outline; the ammunition box in its weapon's colour), the scoreboard's
// flags and tick, the effect sprites as patterns of texels, and the scripts that give the
// sprites, the glowing model parts and the simple items their blending.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "gameshared/gamedefs/gs_public.h"
#include "support/image_writer.h"
#include "support/shipped_parts.h"

namespace testsupport {

using namespace shippedkit;

namespace {

// All zeros means nothing drawn: Outline and Tga read a as coverage, so a drawn texel needs a
// above 0.
struct Rgba {
	float r = 0, g = 0, b = 0, a = 0;
};

// A square picture drawn four times finer than it is written.
class Canvas {
public:
	// The members are initialised in the order they are declared, so n_ must stand before px_, and
	// px_ before z_, which takes its size. A size of 32 gives 128 x 128 fine texels. Depth starts
	// at 1e9 so that the first triangle to reach a texel passes the depth test.
	explicit Canvas( int size, int fine = 4 ) : size_( size ), fine_( fine ), n_( size * fine ), px_( (size_t)n_ * n_ ), z_( px_.size(), 1e9f ) {}
	int Fine() const { return n_; }
	// Neither At nor Depth checks its range; callers clip x and y to 0..Fine() - 1 first.
	Rgba &At( int x, int y ) { return px_[(size_t)y * n_ + x]; }
	float &Depth( int x, int y ) { return z_[(size_t)y * n_ + x]; }

	// A dark rim of the width (in fine texels) around everything drawn so far.
	void Outline( int width ) {
		// The rim goes into a copy while the test reads px_. Written in place, new rim texels
		// would count as drawn and the rim would spread across the picture.
		std::vector<Rgba> out = px_;
		for( int y = 0; y < n_; y++ )
			for( int x = 0; x < n_; x++ ) {
				if( At( x, y ).a > 0 )
					continue;
				bool near = false;
				for( int dy = -width; dy <= width && !near; dy++ )
					for( int dx = -width; dx <= width && !near; dx++ ) {
						const int u = x + dx, v = y + dy;
						// The range tests come first so that At isn't reached outside the canvas.
						// The circle test rounds the rim at corners, where the square window alone
						// would make it wider.
						near = u >= 0 && v >= 0 && u < n_ && v < n_ && dx * dx + dy * dy <= width * width && At( u, v ).a > 0;
					}
				if( near )
					out[(size_t)y * n_ + x] = { 0.05f, 0.05f, 0.06f, 0.85f };
			}
		px_ = out;
	}

	// The written texels: averages of the fine ones, colour weighted by coverage.
	Bytes Tga( bool alpha ) const {
		TgaPicture p;
		p.type = alpha ? 10 : 2;
		p.bits = alpha ? 32 : 24;
		p.width = p.height = size_;
		p.topDown = true;
		for( int y = 0; y < size_; y++ )
			for( int x = 0; x < size_; x++ ) {
				Rgba sum;
				for( int v = 0; v < fine_; v++ )
					for( int u = 0; u < fine_; u++ ) {
						const Rgba &c = px_[(size_t)( y * fine_ + v ) * n_ + x * fine_ + u];
						// Weighting by alpha keeps empty texels from darkening the edges. With 4
						// of 16 fine texels pure red and the rest empty, sum.r and sum.a are both
						// 4: the colour comes out as full red and the alpha as 0.25, written as
						// 64.
						sum.r += c.r * c.a;
						sum.g += c.g * c.a;
						sum.b += c.b * c.a;
						sum.a += c.a;
					}
				const float cover = sum.a / (float)( fine_ * fine_ );
				auto byte = []( float v ) { return (uint8_t)std::lround( std::clamp( v, 0.0f, 1.0f ) * 255.0f ); };
				// A texel with no coverage has nothing to divide by; weight 0 makes it black and
				// fully transparent.
				const float w = sum.a > 0 ? 1.0f / sum.a : 0;
				if( alpha )
					p.pixels.insert( p.pixels.end(), { byte( sum.r * w ), byte( sum.g * w ), byte( sum.b * w ), byte( cover ) } );
				else
					p.pixels.insert( p.pixels.end(), { byte( sum.r / 16 ), byte( sum.g / 16 ), byte( sum.b / 16 ) } );
			}
		return WriteTga( p );
	}

private:
	int size_, fine_, n_;
	std::vector<Rgba> px_;
	std::vector<float> z_;
};

float Dot( V3 a, V3 b ) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The model's solid mesh seen from the view frame's -x (its y to the left of the picture, z up),
// fitted into the picture with a margin and lit from above the viewer's left.
Bytes RenderIcon( const std::function<void( MeshBuilder & )> &body, const std::vector<Colour> &palette, const Frame &view ) {
	// Projects the vertices onto the view axes, fits their bounds into the canvas, then fills the
	// triangles one by one against a depth buffer. The body must have some extent across the view,
	// as the scale divides by it.
	MeshBuilder b;
	body( b );
	Canvas c( 32 );
	const int n = c.Fine();
	std::vector<V3> proj;
	// The bounds start inside out so that the first vertex sets both ends.
	float lo[2] = { 1e9f, 1e9f }, hi[2] = { -1e9f, -1e9f };
	for( const auto &v : b.vertices ) {
		const V3 p = { Dot( v.position, view.y ), Dot( v.position, view.z ), Dot( v.position, view.x ) };
		proj.push_back( p );
		for( int k = 0; k < 2; k++ ) {
			lo[k] = std::min( lo[k], p[k] );
			hi[k] = std::max( hi[k], p[k] );
		}
	}
	// 10 fine texels, which leaves room for the rim of 4 that Outline adds outside the drawing.
	const float margin = 2.5f * 4;
	// One scale for both axes keeps the model's proportions. The longer side fills 128 - 20 = 108
	// fine texels and the shorter one is centred through cx and cy.
	const float scale = ( (float)n - 2 * margin ) / std::max( hi[0] - lo[0], hi[1] - lo[1] );
	const float cx = ( lo[0] + hi[0] ) / 2, cy = ( lo[1] + hi[1] ) / 2;
	const V3 light = { 0.35f, 0.45f, 0.82f };  // in view axes: towards the viewer, left and up
	for( const auto &t : b.triangles ) {
		float sx[3], sy[3], sz[3];
		for( int k = 0; k < 3; k++ ) {
			const V3 &p = proj[(size_t)t[k]];
			sx[k] = (float)n / 2 - ( p[0] - cx ) * scale;  // view y runs to the left
			// Picture rows run downwards while view z runs up, hence the minus.
			sy[k] = (float)n / 2 - ( p[1] - cy ) * scale;
			sz[k] = -p[2];
		}
		// Shading is flat: the first corner's normal and texture coordinates stand for the whole
		// triangle, so a triangle must lie within one palette cell.
		const auto &v0 = b.vertices[(size_t)t[0]];
		const V3 normal = { -Dot( v0.normal, view.x ), Dot( v0.normal, view.y ), Dot( v0.normal, view.z ) };
		// Faces turned away from the light keep 0.45 of their colour; one facing it straight on
		// gets about 1, as the light vector is close to unit length.
		const float lit = 0.45f + 0.55f * std::max( 0.0f, Dot( normal, light ) );
		// The palette is a grid of 4 x 4 cells counted row by row: st (0.375, 0.125) is column 1,
		// row 0, so cell 1, and st (0.125, 0.375) is cell 4. Cells past the end take the last
		// colour, so the palette must hold at least one.
		const int cell = (int)( v0.st[1] * 4 ) * 4 + (int)( v0.st[0] * 4 );
		const Colour col = palette[std::min( (size_t)cell, palette.size() - 1 )];
		// Twice the signed area. Triangles seen edge-on are skipped, since the weights below
		// divide by it.
		const float area = ( sx[1] - sx[0] ) * ( sy[2] - sy[0] ) - ( sx[2] - sx[0] ) * ( sy[1] - sy[0] );
		if( std::fabs( area ) < 1e-6f )
			continue;
		// The box around the triangle is clipped to the canvas because At and Depth do no
		// checking.
		const int x0 = std::max( 0, (int)std::floor( std::min( { sx[0], sx[1], sx[2] } ) ) );
		const int x1 = std::min( n - 1, (int)std::ceil( std::max( { sx[0], sx[1], sx[2] } ) ) );
		const int y0 = std::max( 0, (int)std::floor( std::min( { sy[0], sy[1], sy[2] } ) ) );
		const int y1 = std::min( n - 1, (int)std::ceil( std::max( { sy[0], sy[1], sy[2] } ) ) );
		for( int y = y0; y <= y1; y++ )
			for( int x = x0; x <= x1; x++ ) {
				const float px = (float)x + 0.5f, py = (float)y + 0.5f;
				// Each weight is the part of the area opposite its corner. Dividing by the signed
				// area makes the weights positive inside for both windings, so triangles are not
				// dropped for facing either way.
				const float w0 = ( ( sx[1] - px ) * ( sy[2] - py ) - ( sx[2] - px ) * ( sy[1] - py ) ) / area;
				const float w1 = ( ( sx[2] - px ) * ( sy[0] - py ) - ( sx[0] - px ) * ( sy[2] - py ) ) / area;
				const float w2 = 1 - w0 - w1;
				// A weight of exactly 0 still counts as inside, so neighbouring triangles leave no
				// gap along a shared edge.
				if( w0 < 0 || w1 < 0 || w2 < 0 )
					continue;
				const float z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
				if( z >= c.Depth( x, y ) )
					continue;
				c.Depth( x, y ) = z;
				c.At( x, y ) = { col.r / 255.0f * lit, col.g / 255.0f * lit, col.b / 255.0f * lit, 1 };
			}
	}
	// 4 fine texels make a rim one written texel wide.
	c.Outline( 4 );
	return c.Tga( true );
}

// ---- the icons ----

Colour TokenColour( const char *token ) {
	// The keys are the characters that may follow '^' in a colour token.
	static const std::map<char, Colour> colours = {
		{ '1', { 215, 45, 40 } }, { '2', { 70, 200, 80 } }, { '3', { 235, 210, 50 } }, { '4', { 60, 110, 230 } },
		{ '5', { 60, 210, 230 } }, { '6', { 220, 60, 200 } }, { '7', { 230, 230, 235 } }, { '8', { 230, 120, 40 } },
		{ '9', { 140, 142, 148 } },
	};
	// A null token, one without '^' and one with an unlisted character all give light grey. For
	// "^" alone, token[1] is the terminating zero, which matches no key.
	if( !token || token[0] != '^' || !colours.count( token[1] ) )
		return { 200, 200, 200 };
	return colours.at( token[1] );
}

// The result points into the given vector and holds only while that vector lives; null when no
// model has the path.
const StillModel *FindModel( const std::vector<StillModel> &models, const std::string &path ) {
	for( const StillModel &m : models )
		if( m.path == path )
			return &m;
	return nullptr;
}

// Returns a copy, which IconFiles may recolour without touching the texture's own palette. An
// unknown texture throws, so a misspelt name stops the run.
std::vector<Colour> PaletteOf( const std::string &texture ) {
	for( auto textures : { ShippedWeaponTextures, ShippedItemTextures } )
		for( const ModelTexture &t : textures() )
			if( t.texture == texture )
				return t.colours;
	throw std::invalid_argument( "no texture " + texture );
}

// A flag on its pole.
Bytes FlagIcon( Colour cloth ) {
	Canvas c( 32 );
	const int n = c.Fine();
	for( int y = 0; y < n; y++ )
		for( int x = 0; x < n; x++ ) {
			const float u = (float)x / (float)n, v = (float)y / (float)n;
			if( u > 0.2f && u < 0.27f && v > 0.1f && v < 0.92f )
				c.At( x, y ) = { 0.8f, 0.8f, 0.82f, 1 };
			// Both edges of the cloth shift by the same wave, at most 0.03, so its height stays
			// 0.43 all along.
			const float wave = 0.03f * std::sin( u * 12 );
			if( u >= 0.27f && u < 0.85f && v > 0.12f + wave && v < 0.55f + wave )
				c.At( x, y ) = { cloth.r / 255.0f, cloth.g / 255.0f, cloth.b / 255.0f, 1 };
		}
	c.Outline( 4 );
	return c.Tga( true );
}

// A tick.
Bytes YesIcon() {
	Canvas c( 32 );
	const int n = c.Fine();
	// True when the point lies within r of the segment from a to b. Clamping t to 0..1 measures
	// from the nearer end beyond the segment, which rounds the stroke's ends. The two ends must
	// differ, as their squared distance is a divisor.
	auto nearSegment = []( float px, float py, float ax, float ay, float bx, float by, float r ) {
		const float dx = bx - ax, dy = by - ay;
		const float t = std::clamp( ( ( px - ax ) * dx + ( py - ay ) * dy ) / ( dx * dx + dy * dy ), 0.0f, 1.0f );
		const float ex = ax + t * dx - px, ey = ay + t * dy - py;
		return ex * ex + ey * ey < r * r;
	};
	for( int y = 0; y < n; y++ )
		for( int x = 0; x < n; x++ ) {
			const float u = (float)x / (float)n, v = (float)y / (float)n;
			// The strokes share the point (0.42, 0.78), where their round ends join into a clean
			// corner.
			if( nearSegment( u, v, 0.2f, 0.55f, 0.42f, 0.78f, 0.08f ) || nearSegment( u, v, 0.42f, 0.78f, 0.82f, 0.22f, 0.08f ) )
				c.At( x, y ) = { 0.3f, 0.9f, 0.35f, 1 };
		}
	c.Outline( 4 );
	return c.Tga( true );
}

std::vector<ShippedFile> IconFiles() {
	// Kept for the whole function because FindModel returns pointers into these vectors.
	const std::vector<StillModel> weapons = ShippedWeaponModels(), items = ShippedItemModels();
	const Frame side = RotZ( 90 ) * RotX( -12 );          // weapons from their right, a little from above
	const Frame turned = RotZ( 30 ) * RotY( 18 );         // items turned towards the viewer
	std::map<std::string, Bytes> icons;
	// Draws one icon per name: the first item that has both an icon and a model decides the
	// picture, and later items with the same icon are skipped. An item whose model isn't among the
	// shipped ones throws.
	for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		if( !item || !item->icon || !item->model || icons.count( item->icon ) )
			continue;
		const bool weapon = ( item->type & IT_WEAPON ) != 0;
		const StillModel *m = FindModel( weapon ? weapons : items, item->model );
		if( !m )
			throw std::invalid_argument( std::string( "no shipped model " ) + item->model );
		std::vector<Colour> palette = PaletteOf( m->texture );
		// Cell 0 carries the box's main colour, so changing it is enough. Models with "pack" in
		// their path keep their own palette.
		if( item->type & IT_AMMO && !strstr( item->model, "pack" ) )
			palette[0] = TokenColour( item->colorToken );   // the box in its weapon's colour
		// Only the solid body is drawn; a model's glow mesh leaves no trace in its icon.
		icons[item->icon] = RenderIcon( m->body, palette, weapon ? side : turned );
	}
	// These three have no model to render. Being set after the loop, they replace a picture of the
	// same name.
	icons["gfx/hud/icons/flags/iconflag_alpha"] = FlagIcon( { 220, 60, 50 } );
	icons["gfx/hud/icons/flags/iconflag_beta"] = FlagIcon( { 60, 110, 230 } );
	icons["gfx/hud/icons/vsay/yes"] = YesIcon();
	std::vector<ShippedFile> files;
	// kShippedIcons decides which icons are written and in what order. A listed name without a
	// picture throws, while a picture that isn't listed is dropped.
	for( const char *name : kShippedIcons ) {
		if( !icons.count( name ) )
			throw std::invalid_argument( std::string( "no icon drawn for " ) + name );
		files.push_back( { std::string( name ) + ".tga", icons[name] } );
	}
	return files;
}

// ---- the sprites ----

// A picture of 64 x 64 from a function of u and v (-1..1 across, 0 the middle).
Bytes Sprite( bool alpha, const std::function<Rgba( float u, float v )> &texel, int width = 64, int height = 64 ) {
	// The function is sampled at texel centres, so 64 texels run from -0.984 to 0.984 and u is
	// never exactly 0 or 1. The first row is the top, at v near -1. Values above 1 are clamped,
	// which lets the sprites below add up brightness freely.
	TgaPicture p;
	p.type = alpha ? 10 : 2;
	p.bits = alpha ? 32 : 24;
	p.width = width;
	p.height = height;
	p.topDown = true;
	auto byte = []( float v ) { return (uint8_t)std::lround( std::clamp( v, 0.0f, 1.0f ) * 255.0f ); };
	for( int y = 0; y < height; y++ )
		for( int x = 0; x < width; x++ ) {
			const Rgba c = texel( ( (float)x + 0.5f ) / (float)width * 2 - 1, ( (float)y + 0.5f ) / (float)height * 2 - 1 );
			p.pixels.insert( p.pixels.end(), { byte( c.r ), byte( c.g ), byte( c.b ) } );
			if( alpha )
				p.pixels.push_back( byte( c.a ) );
		}
	return WriteTga( p );
}

// A smooth fixed noise of a point, for lumpy sprites.
float Lumps( float u, float v, float scale, uint32_t seed ) {
	// Unsigned arithmetic wraps by definition, so the same corner and seed give the same value in
	// each run. The low 16 bits become 0..1.
	auto hash = [seed]( int x, int y ) {
		uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
		h = ( h ^ ( h >> 13 ) ) * 1274126177u;
		return (float)( ( h ^ ( h >> 16 ) ) & 0xffff ) / 65535.0f;
	};
	// The picture spans 2 * scale cells: a scale of 3 gives 6 lumps across.
	const float x = ( u + 1 ) * scale, y = ( v + 1 ) * scale;
	const int ix = (int)std::floor( x ), iy = (int)std::floor( y );
	const float fx = x - (float)ix, fy = y - (float)iy;
	// The smoothed weights have no slope at the cell borders, which hides the grid; fx 0.25
	// becomes about 0.156.
	const float sx = fx * fx * ( 3 - 2 * fx ), sy = fy * fy * ( 3 - 2 * fy );
	const float a = hash( ix, iy ) + ( hash( ix + 1, iy ) - hash( ix, iy ) ) * sx;
	const float b = hash( ix, iy + 1 ) + ( hash( ix + 1, iy + 1 ) - hash( ix, iy + 1 ) ) * sx;
	return a + ( b - a ) * sy;
}

float Radius( float u, float v ) { return std::sqrt( u * u + v * v ); }

std::vector<ShippedFile> SpriteFiles() {
	std::map<std::string, Bytes> s;
	s["gfx/effects/explosion"] = Sprite( false, []( float u, float v ) {
		// The noise shifts the radius by up to 0.125 either way, which makes the edge ragged. The
		// powers of f let blue fade before green and green before red: f 0.5 gives (1, 0.4, 0.15),
		// an orange. Outside it is black, which adds nothing when blended with "add".
		const float r = Radius( u, v ) + 0.25f * ( Lumps( u, v, 3, 1 ) - 0.5f );
		const float f = std::clamp( 1 - r, 0.0f, 1.0f );
		return Rgba{ std::min( 1.0f, f * 2.2f ), f * f * 1.6f, f * f * f * 1.2f, 1 }; } );
	s["gfx/effects/smoke"] = Sprite( true, []( float u, float v ) {
		// One noise bends the outline and a second, finer one with its own seed varies the grey
		// between 0.45 and 0.7, so shade and shape don't follow each other.
		const float r = Radius( u, v ) + 0.3f * ( Lumps( u, v, 2.5f, 2 ) - 0.5f );
		const float g = 0.45f + 0.25f * Lumps( u, v, 5, 3 );
		return Rgba{ g, g, g, std::clamp( 1 - r, 0.0f, 1.0f ) * 0.8f }; } );
	s["gfx/effects/flare"] = Sprite( false, []( float u, float v ) {
		const float f = std::exp( -Radius( u, v ) * Radius( u, v ) * 5 );
		return Rgba{ f, f, f, 1 }; } );
	s["gfx/effects/spark"] = Sprite( false, []( float u, float v ) {
		// The larger of two thin streaks, one upright and one level. Each falls off fast across
		// itself (20) and slowly along itself (2.5).
		const float star = std::max( std::exp( -std::fabs( u ) * 20 ) * std::exp( -std::fabs( v ) * 2.5f ),
			std::exp( -std::fabs( v ) * 20 ) * std::exp( -std::fabs( u ) * 2.5f ) );
		const float f = std::min( 1.0f, star + std::exp( -Radius( u, v ) * 6 ) );
		return Rgba{ f, f * 0.95f, f * 0.8f, 1 }; } );
	s["gfx/effects/blood"] = Sprite( true, []( float u, float v ) {
		// A hard edge, unlike the smoke. The noise moves it between radius 0.525 and 0.975, so the
		// blot stays inside the picture.
		const float r = Radius( u, v ) + 0.45f * ( Lumps( u, v, 3, 4 ) - 0.5f );
		return Rgba{ 0.55f, 0.03f, 0.03f, r < 0.75f ? 0.9f : 0.0f }; } );
	s["gfx/effects/ring"] = Sprite( false, []( float u, float v ) {
		// Brightest at radius 0.8; 0.05 away from it about 0.37 is left, and at the picture's edge
		// practically nothing.
		const float d = Radius( u, v ) - 0.8f;
		const float f = std::exp( -d * d * 400 );
		return Rgba{ f, f, f, 1 }; } );
	s["gfx/effects/flash"] = Sprite( false, []( float u, float v ) {
		const float a = std::atan2( v, u ), r = Radius( u, v );
		// Seven rays. The factor must be a whole number, or a seam would show where atan2 jumps
		// from pi to -pi. The rays reach out to radius 1 and the gaps between them to 0.55.
		const float rays = 0.55f + 0.45f * std::cos( a * 7 );
		const float f = std::clamp( ( 1 - r / ( 0.5f + 0.5f * rays ) ) * 1.5f, 0.0f, 1.0f );
		return Rgba{ f, f * 0.8f, f * 0.35f, 1 }; } );
	s["gfx/effects/shadow"] = Sprite( true, []( float u, float v ) {
		const float f = std::clamp( 1 - Radius( u, v ), 0.0f, 1.0f );
		return Rgba{ 0, 0, 0, f * f * 0.7f }; } );
	const struct { const char *name; Rgba core; } beams[] = {
		{ "gfx/effects/beam_electro", { 0.45f, 0.85f, 1.0f, 1 } },
		{ "gfx/effects/beam_laser", { 1.0f, 0.85f, 0.3f, 1 } },
		{ "gfx/effects/beam_insta", { 0.75f, 0.45f, 1.0f, 1 } },
	};
	for( const auto &beam : beams ) {
		const Rgba core = beam.core;
		s[beam.name] = Sprite( false, [core]( float u, float v ) {
			// u runs over four whole waves from edge to edge, so the ends match when the texture
			// repeats along a beam. The narrower "hot" term adds the same to each channel and
			// turns the middle white.
			const float glow = std::exp( -v * v * 12 ) * ( 0.8f + 0.2f * std::sin( u * 3.14159f * 4 ) );
			const float hot = std::exp( -v * v * 120 );
			return Rgba{ core.r * glow + hot, core.g * glow + hot, core.b * glow + hot, 1 }; }, 64, 16 );
	}
	s["gfx/hud/crosshair"] = Sprite( true, []( float u, float v ) {
		const float au = std::fabs( u ), av = std::fabs( v );
		// Sampled at 32 texels, an arm is 2 wide and 10 long. The rim covers the arms as well, so
		// arm must be tested first; the middle stays clear.
		const bool arm = ( au < 0.09f && av > 0.25f && av < 0.85f ) || ( av < 0.09f && au > 0.25f && au < 0.85f );
		const bool rim = ( au < 0.2f && av > 0.15f && av < 0.95f ) || ( av < 0.2f && au > 0.15f && au < 0.95f );
		if( arm )
			return Rgba{ 1, 1, 1, 1 };
		return rim ? Rgba{ 0, 0, 0, 0.7f } : Rgba{ 0, 0, 0, 0 }; }, 32, 32 );
	std::vector<ShippedFile> files;
	// at() throws for a listed sprite that has no picture above.
	for( const char *name : kShippedSprites )
		files.push_back( { std::string( name ) + ".tga", s.at( name ) } );
	return files;
}

// ---- the scripts ----

std::string ModelsScript() {
	std::string out = "// The glowing parts of the shipped models: their own palette colours, added to the scene and\n"
		"// pulsing a little. Then the player's colour skin: the suit in the colour the client game\n"
		"// gives the model (the entity's colour), through the mask's opaque part.\n"
		"// Made by make_shipped_data from tests/support/shipped_*.cpp.\n";
	// The shader's name must match the one WriteStillModel gives the glow mesh, texture plus
	// "_glow". The wave has base 0.55 and amplitude 0.15, so the brightness swings between 0.40
	// and 0.70.
	for( const std::string &texture : ShippedGlowTextures() )
		out += "\n" + texture + "_glow\n{\n\tcull none\n\tsort additive\n\t{\n\t\tmap " + texture +
			"\n\t\tblendfunc add\n\t\trgbgen wave sin 0.55 0.15 0 0.8\n\t}\n}\n";
	return out + ShippedPlayerShaders();
}

std::string EffectsScript() {
	std::string out = "// The effect sprites, the crosshair and the simple items of the shipped game. Sprites take\n"
		"// their colour and opacity from the vertices the client game gives them.\n"
		"// Made by make_shipped_data from tests/support/shipped_pictures.cpp.\n";
	// The sprites drawn with an alpha channel in SpriteFiles, apart from the crosshair, which has
	// its own shader below. The rest are opaque pictures on black and must be added. A new sprite
	// with alpha belongs in this list too.
	const std::set<std::string> blends = { "gfx/effects/smoke", "gfx/effects/blood", "gfx/effects/shadow" };
	for( const char *name : kShippedSprites ) {
		const std::string n = name;
		if( n == "gfx/hud/crosshair" ) {
			out += "\n" + n + "\n{\n\tnomipmaps\n\tnopicmip\n\t{\n\t\tclampmap " + n +
				"\n\t\tblendfunc blend\n\t\trgbgen vertex\n\t\talphagen vertex\n\t}\n}\n";
			continue;
		}
		const bool blended = blends.count( n ) != 0;
		// beams repeat along their length
		const char *map = n.find( "beam_" ) != std::string::npos ? "map" : "clampmap";
		out += "\n" + n + "\n{\n\tnopicmip\n\tcull none\n\tsort additive\n\t{\n\t\t" + map + " " + n +
			"\n\t\tblendfunc " + ( blended ? "blend" : "add" ) + "\n\t\trgbgen vertex\n\t\talphagen vertex\n\t}\n}\n";
	}
	for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		// Skips items without a separate simple icon and names that already have a shader. The
		// line breaks on both sides make the search match a whole name line, so neither a longer
		// name nor a "map" line counts.
		if( !item || !item->simpleIcon || !item->icon || !strcmp( item->simpleIcon, item->icon ) ||
			out.find( std::string( "\n" ) + item->simpleIcon + "\n" ) != std::string::npos )
			continue;
		// The simple item shows the HUD icon's picture, blended by the alpha that RenderIcon
		// wrote.
		out += std::string( "\n" ) + item->simpleIcon + "\n{\n\tnopicmip\n\tcull none\n\t{\n\t\tclampmap " + item->icon +
			"\n\t\tblendfunc blend\n\t\trgbgen identity\n\t\talphagen identity\n\t}\n}\n";
	}
	return out;
}

}  // namespace

std::vector<ShippedFile> ShippedPictureFiles() {
	std::vector<ShippedFile> files = IconFiles();
	const std::vector<ShippedFile> sprites = SpriteFiles();
	files.insert( files.end(), sprites.begin(), sprites.end() );
	const std::string models = ModelsScript(), effects = EffectsScript();
	// kShippedScripts must list the models script first and the effects script second.
	files.push_back( { kShippedScripts[0], ShippedBytes( models.begin(), models.end() ) } );
	files.push_back( { kShippedScripts[1], ShippedBytes( effects.begin(), effects.end() ) } );
	return files;
}

}  // namespace testsupport
