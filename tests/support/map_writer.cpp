// Small main-family maps for tests: brushes, a BSP tree split on brush faces, leaves, clusters,
// areas, visibility rows, inline models, patches and the entity string, laid out as the file stores them.
#include "map_writer.h"
#include "map_writer_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mapwriter {

namespace {

// Turns a MapSpec into the bytes of a map file, edits such files in place, and supplies ready-made
// specs. Writer fills one byte vector per lump in a fixed order: shaders, brushes, faces, tree
// with leaves, models, visibility and drawing extras, which are then laid out behind the header.
// Later steps read the lists earlier ones leave, such as the sorted brush order, the face boxes
// and the leaf records. The editing functions find records through the header's lump entries. The
// room specs build on one another, so shader, brush and model numbers set in one are relied on by
// the next.
constexpr int CONTENTS_SOLID = 1;

// Good for one Write call, since the lumps and counters only grow. It keeps a reference to the
// spec, which must outlive it.
struct Writer {
	const MapSpec &spec;
	// True for any magic but "IBSP". It selects the larger vertex, face and brush side records,
	// and the light grid with a separate index array.
	bool rbsp;
	std::vector<uint8_t> planes, nodes, leafs, leaffaces, leafbrushes, models, brushes, brushsides,
		vertexes, faces, shaders, visibility, indexes, fogs, lighting, lightgrid, lightarray;
	int lightmapCursor = 0;
	int numplanes = 0;
	std::vector<int> order;          // brushes sorted by model
	std::vector<int> worldBrushes;   // indices into the sorted brush records
	std::vector<bool> cutBrush;      // by sorted brush record: whether it has sloped sides
	// One box per face, in the order of the face lump, so AddLeaf can look a face up by its
	// number. Code that adds a face must add its box too.
	std::vector<Vec3> faceMins, faceMaxs;
	int numfaces = 0;
	int numWorldFaces = 0;                        // the leaves list only these
	std::vector<std::pair<int, int>> modelFaces;  // first face and count of inline model m (index m - 1)
	// A cluster of -1 marks a leaf that is solid or was found to be outside; its area is then -1
	// as well.
	struct LeafInfo { Vec3 mins, maxs; int cluster, area; };
	std::vector<LeafInfo> leafInfo;

	explicit Writer( const MapSpec &s ) : spec( s ), rbsp( s.magic != "IBSP" ) {}

	static void PutZeros( std::vector<uint8_t> &b, size_t n ) { b.insert( b.end(), n, 0 ); }

	// Appends an axis-aligned plane and returns its number. Planes are not shared: equal ones get
	// separate records, so the number is simply the count so far.
	int AddPlane( int axis, float sign, float dist ) {
		for( int j = 0; j < 3; j++ )
			PutFloat( planes, j == axis ? sign : 0.0f );
		PutFloat( planes, dist );
		return numplanes++;
	}

	int AddPlane( const Vec3 &normal, float dist ) {
		for( float f : normal )
			PutFloat( planes, f );
		PutFloat( planes, dist );
		return numplanes++;
	}

	void WriteShaders() {
		for( const Shader &sh : spec.shaders ) {
			char name[64] = {};
			// The array starts zeroed and one byte is held back, so the name stays terminated;
			// anything past 63 characters is cut. With the two numbers the record is 72 bytes.
			strncpy( name, sh.name.c_str(), sizeof( name ) - 1 );
			shaders.insert( shaders.end(), name, name + 64 );
			PutInt( shaders, sh.surfFlags );
			PutInt( shaders, sh.contents );
		}
	}

	// Takes the brush's number in the spec, not its sorted one. The pointers lead into the spec's
	// own list.
	std::vector<const Cut *> CutsOf( int brush ) const {
		std::vector<const Cut *> cuts;
		for( const Cut &c : spec.cuts ) {
			if( c.brush == brush )
				cuts.push_back( &c );
		}
		return cuts;
	}

	// Brushes go out sorted by model so that each model's brushes are one run.
	void WriteBrushes() {
		for( size_t i = 0; i < spec.brushes.size(); i++ )
			order.push_back( (int)i );
		// A stable sort keeps the spec's order within a model. Model 0 comes first, and
		// WriteModels counts on that when it starts the world's brushes at 0.
		std::stable_sort( order.begin(), order.end(),
			[this]( int a, int b ) { return spec.brushes[a].model < spec.brushes[b].model; } );
		int side = 0;
		for( size_t k = 0; k < order.size(); k++ ) {
			const Brush &b = spec.brushes[order[k]];
			PutInt( brushes, side );
			const std::vector<const Cut *> cuts = CutsOf( order[k] );
			cutBrush.push_back( !cuts.empty() );
			PutInt( brushes, 6 + (int)cuts.size() );
			PutInt( brushes, b.shader );
			std::vector<int> sides;
			// A box gives two planes per axis with normals facing out. For x from -8 to 8 they are
			// (1,0,0) and (-1,0,0), both at distance 8, since the lower bound is negated along
			// with its normal.
			for( int axis = 0; axis < 3; axis++ ) {
				sides.push_back( AddPlane( axis, 1.0f, b.maxs[axis] ) );
				sides.push_back( AddPlane( axis, -1.0f, -b.mins[axis] ) );
			}
			// The sloped planes follow the six box planes, matching the side count of 6 plus cuts
			// written above.
			for( const Cut *c : cuts )
				sides.push_back( AddPlane( c->normal, c->dist ) );
			for( int p : sides ) {
				PutInt( brushsides, p );
				PutInt( brushsides, b.shader );
				// Brush sides of this layout have a third number, making them 12 bytes instead of
				// 8.
				if( rbsp )
					PutInt( brushsides, 0 );
			}
			side += (int)sides.size();
			if( !b.model )
				worldBrushes.push_back( (int)k );
		}
	}

	void PutVertex( const Vec3 &p ) {
		for( float f : p )
			PutFloat( vertexes, f );
		// Only the position's 12 bytes matter for maps that are not drawn; zeros fill the record
		// to its full 44 or 80 bytes.
		PutZeros( vertexes, ( rbsp ? 80 : 44 ) - 12 );
	}

	// A vertex with normal, texture and lightmap st and colour (every lightmap set the same).
	void PutDrawVertex( const Vec3 &p, const Vec3 &normal, float s, float t ) {
		for( float f : p )
			PutFloat( vertexes, f );
		// A texture repeats every 64 units, so a corner 128 units along gets the coordinate 2.
		PutFloat( vertexes, s / 64 );
		PutFloat( vertexes, t / 64 );
		// The larger layout has four lightmap coordinate pairs and four colours, for 12 + 8 + 32 +
		// 12 + 16 = 80 bytes. The smaller has one of each, for 44.
		for( int i = 0; i < ( rbsp ? 4 : 1 ); i++ ) {
			// Near corners are passed as 0 and far ones as a positive distance, so a quad spans
			// its whole lightmap whatever its size.
			PutFloat( vertexes, s > 0 ? 1.0f : 0.0f );
			PutFloat( vertexes, t > 0 ? 1.0f : 0.0f );
		}
		for( float f : normal )
			PutFloat( vertexes, f );
		for( int i = 0; i < ( rbsp ? 4 : 1 ); i++ )
			PutBytes( vertexes, spec.vertexColour, 4 );
	}

	// The lightmap of a face: by its centre, or the next of the cycle.
	int FaceLightmap( const Vec3 &centre ) {
		if( !spec.faceLightmap )
			return lightmapCursor++ % spec.lightmaps;
		// The second modulo brings negative answers into range: with 2 lightmaps, -1 first gives
		// -1, then 1.
		return ( ( spec.faceLightmap( centre ) % spec.lightmaps ) + spec.lightmaps ) % spec.lightmaps;
	}

	// A drawable face: lightmap by FaceLightmap, fog from its brush, the normal as third lightmap
	// vector, and for a patch its control grid's size.
	void PutDrawFace( int shader, int fog, int type, int firstvert, int numverts, int firstelem, int numelems,
		const Vec3 &origin, const Vec3 &vec0, const Vec3 &normal, const Vec3 &centre, int patchWidth = 0,
		int patchHeight = 0 ) {
		std::vector<uint8_t> rec;
		// Flares and maps without lightmaps get -1. The test also keeps FaceLightmap from dividing
		// by a count of zero.
		const int lm = spec.lightmaps && type != 4 ? FaceLightmap( centre ) : -1;
		for( int32_t v : { shader, fog, type, firstvert, numverts, firstelem, numelems } )
			PutInt( rec, v );
		if( rbsp ) {
			// Style 0 marks a slot in use and 255 an empty one, so only the first of the four
			// slots can carry a lightmap.
			const uint8_t lmStyles[4] = { (uint8_t)( lm >= 0 ? 0 : 255 ), 255, 255, 255 };
			const uint8_t vtStyles[4] = { 0, 255, 255, 255 };
			PutBytes( rec, lmStyles, 4 );
			PutBytes( rec, vtStyles, 4 );
			for( int32_t v : { lm, -1, -1, -1 } )
				PutInt( rec, v );
			// The zeros stand for lightmap positions and sizes. They bring this part to 92 bytes,
			// and the vectors and grid size below complete the 148.
			PutZeros( rec, 40 );
		} else {
			PutInt( rec, lm );
			PutZeros( rec, 16 );
		}
		// Four vectors take 48 bytes. The origin is repeated in the third place, and flares pass
		// their colour as vec0.
		for( const Vec3 *v : { &origin, &vec0, &origin, &normal } )
			for( float f : *v )
				PutFloat( rec, f );
		PutInt( rec, patchWidth );
		PutInt( rec, patchHeight );
		faces.insert( faces.end(), rec.begin(), rec.end() );
		numfaces++;
	}

	// The fog of a face: its brush's own, or the first fog reaching inside whose box holds the face.
	int FogOfFace( int brush, const Vec3 &fmins, const Vec3 &fmaxs ) const {
		// A fog's own brush is looked for among all fogs first, so it wins over an earlier fog
		// that merely surrounds the brush.
		for( size_t i = 0; i < spec.fogs.size(); i++ )
			if( spec.fogs[i].brush == brush )
				return (int)i;
		for( size_t i = 0; i < spec.fogs.size(); i++ ) {
			const Fog &f = spec.fogs[i];
			// Faces of inline models are left out of the search by position, and a fog without a
			// brush has no box to test.
			if( f.inside && f.brush >= 0 && !spec.brushes[brush].model &&
				Inside( fmins, fmaxs, spec.brushes[f.brush].mins, spec.brushes[f.brush].maxs ) )
				return (int)i;
		}
		return -1;
	}

	// Lightmap i: flat grey, or a pool of its tint brightest at the middle.
	void PutLightmap( int i, int size ) {
		if( spec.lightmapTints.empty() ) {
			// Each lightmap is 16 brighter than the one before: a level of 40 gives 40, then 56.
			// The cast wraps past 255.
			lighting.insert( lighting.end(), (size_t)size * size * 3, (uint8_t)( spec.lightmapLevel + 16 * i ) );
			return;
		}
		const std::array<uint8_t, 3> &tint = spec.lightmapTints[(size_t)i % spec.lightmapTints.size()];
		// Each lightmap starts from its own seed, so its noise is the same on every run and does
		// not depend on the others.
		uint32_t grain = 0x9e3779b9u * (uint32_t)( i + 1 );
		for( int y = 0; y < size; y++ ) {
			for( int x = 0; x < size; x++ ) {
				const float dx = ( x + 0.5f ) / size - 0.5f, dy = ( y + 0.5f ) / size - 0.5f;
				// The factor is close to 1 at the middle and falls with the squared distance. In a
				// corner the sum is about 0.5, the inner term goes below zero and is held at 0,
				// which leaves 0.35.
				const float f = 0.35f + 0.65f * std::max( 0.0f, 1.0f - 2.2f * ( dx * dx + dy * dy ) );
				for( uint8_t c : tint ) {
					long level = std::lround( c * f );
					if( spec.lightmapGrain > 0 ) {
						grain = grain * 1664525u + 1013904223u;
						// The upper bits give a shift from -grain to +grain: with a grain of 3 the
						// remainder is 0 to 6, and minus 3 that is -3 to 3.
						level += (long)( ( grain >> 16 ) % (uint32_t)( 2 * spec.lightmapGrain + 1 ) ) - spec.lightmapGrain;
					}
					// The noise can push a level out of the byte range, and without the clamp a
					// bright texel would wrap to dark.
					lighting.push_back( (uint8_t)std::clamp( level, 0L, 255L ) );
				}
			}
		}
	}

	void WriteDrawableExtras( const Vec3 &mins, const Vec3 &maxs ) {
		const int lmSize = rbsp && spec.magic == "FBSP" ? 512 : 128;
		for( int i = 0; i < spec.lightmaps; i++ )
			PutLightmap( i, lmSize );
		for( const Fog &f : spec.fogs ) {
			char name[64] = {};
			strncpy( name, f.shader.c_str(), sizeof( name ) - 1 );
			fogs.insert( fogs.end(), name, name + 64 );
			// The spec names a brush by its own order but the file by the sorted one, so the
			// number is translated. This needs the order WriteBrushes made. A brush that is not
			// found stays -1.
			int sorted = -1;
			for( size_t k = 0; k < order.size(); k++ )
				if( order[k] == f.brush )
					sorted = (int)k;
			PutInt( fogs, f.brush < 0 ? -1 : sorted );
			PutInt( fogs, f.visibleSide );
		}
		if( !spec.withLightGrid )
			return;
		int cells[3];
		const float size[3] = { 64, 64, 128 };
		for( int j = 0; j < 3; j++ ) {
			// The grid has points only on whole multiples of the cell size within the world. From
			// -528 to 528 in steps of 64 the ends become -512 and 512, giving 1024 / 64 + 1 = 17
			// points.
			const float lo = size[j] * std::ceil( mins[j] / size[j] ), hi = size[j] * std::floor( maxs[j] / size[j] );
			cells[j] = std::max( 0, (int)( ( hi - lo ) / size[j] ) ) + 1;
		}
		const int count = cells[0] * cells[1] * cells[2];
		for( int i = 0; i < count; i++ ) {
			// This layout holds a 30-byte record per point plus an array of 16-bit record numbers.
			// Here point i simply uses record i.
			if( rbsp ) {
				uint8_t rec[30] = {};
				memcpy( rec, spec.gridAmbient, 3 );
				memcpy( rec + 12, spec.gridDirected, 3 );
				rec[24] = 0;
				// Only the first of the four light styles is in use; 255 marks the others as
				// empty.
				rec[25] = rec[26] = rec[27] = 255;
				rec[28] = 0;
				rec[29] = 0;
				PutBytes( lightgrid, rec, 30 );
				PutShort( lightarray, (int16_t)i );
			} else {
				PutBytes( lightgrid, spec.gridAmbient, 3 );
				PutBytes( lightgrid, spec.gridDirected, 3 );
				const uint8_t dir[2] = { 0, 0 };
				PutBytes( lightgrid, dir, 2 );
			}
		}
	}

	// The short form of a face for maps that are not drawn. Everything but shader, fog, type,
	// vertices and patch size stays zero.
	void PutFace( int shader, int type, int firstvert, int numverts, int w, int h ) {
		std::vector<uint8_t> rec( rbsp ? 148 : 104, 0 );
		const int32_t fields[] = { shader, -1, type, firstvert, numverts };
		memcpy( rec.data(), fields, sizeof( fields ) );
		const int32_t cp[2] = { w, h };
		// The patch size is the record's last 8 bytes: 140 + 8 = 148, or 96 + 8 = 104.
		memcpy( rec.data() + ( rbsp ? 140 : 96 ), cp, sizeof( cp ) );
		faces.insert( faces.end(), rec.begin(), rec.end() );
		numfaces++;
	}

	// A control point of a drawable patch: the normal across the grid, texture coordinates by
	// distance along its rows and columns, lightmap coordinates spanning the lightmap.
	void PutPatchVertex( const Patch &p, int col, int row, const std::vector<float> &sAlong,
		const std::vector<float> &tAlong ) {
		// Clamping repeats the border points, so at an edge the differences below use the point
		// itself and its one neighbour instead of reading outside the grid.
		auto at = [&p]( int c, int r ) {
			return p.controls[(size_t)std::clamp( r, 0, p.height - 1 ) * p.width + std::clamp( c, 0, p.width - 1 )];
		};
		const Vec3 &c = at( col, row );
		Vec3 du, dv, n;
		for( int j = 0; j < 3; j++ ) {
			du[j] = at( col + 1, row )[j] - at( col - 1, row )[j];
			dv[j] = at( col, row + 1 )[j] - at( col, row - 1 )[j];
		}
		n = { du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0] };
		const float len = std::sqrt( n[0] * n[0] + n[1] * n[1] + n[2] * n[2] );
		// Coinciding control points give a cross product of zero length; such a point gets an
		// upward normal rather than a division by zero.
		n = len > 0 ? Vec3{ n[0] / len, n[1] / len, n[2] / len } : Vec3{ 0, 0, 1 };
		for( float f : c )
			PutFloat( vertexes, f );
		PutFloat( vertexes, sAlong[(size_t)col] / 64 );
		PutFloat( vertexes, tAlong[(size_t)row] / 64 );
		for( int i = 0; i < ( rbsp ? 4 : 1 ); i++ ) {
			// Spreads the grid evenly over the lightmap: three columns get 0, 0.5 and 1. A patch
			// needs at least two columns and two rows for this.
			PutFloat( vertexes, (float)col / (float)( p.width - 1 ) );
			PutFloat( vertexes, (float)row / (float)( p.height - 1 ) );
		}
		for( float f : n )
			PutFloat( vertexes, f );
		for( int i = 0; i < ( rbsp ? 4 : 1 ); i++ )
			PutBytes( vertexes, spec.vertexColour, 4 );
	}

	static float Distance( const Vec3 &a, const Vec3 &b ) {
		float d = 0;
		for( int j = 0; j < 3; j++ )
			d += ( a[j] - b[j] ) * ( a[j] - b[j] );
		return std::sqrt( d );
	}

	void PutDrawablePatch( const Patch &p, int vert, const Vec3 &mins, const Vec3 &maxs ) {
		std::vector<float> sAlong( (size_t)p.width, 0.0f ), tAlong( (size_t)p.height, 0.0f );
		// Distances add up along the first row and first column only, and the whole grid shares
		// them. PatchMap's first row measures 0, 64 and about 154.5, the last step being the slope
		// of 64 by 64 units.
		for( int c = 1; c < p.width; c++ )
			sAlong[(size_t)c] = sAlong[(size_t)c - 1] + Distance( p.controls[(size_t)c], p.controls[(size_t)c - 1] );
		for( int r = 1; r < p.height; r++ )
			tAlong[(size_t)r] = tAlong[(size_t)r - 1] +
				Distance( p.controls[(size_t)r * p.width], p.controls[(size_t)( r - 1 ) * p.width] );
		for( int r = 0; r < p.height; r++ )
			for( int c = 0; c < p.width; c++ )
				PutPatchVertex( p, c, r, sAlong, tAlong );
		Vec3 centre;
		for( int j = 0; j < 3; j++ )
			centre[j] = ( mins[j] + maxs[j] ) * 0.5f;
		// A patch is type 2 and has no triangle indexes, only its control points and the grid's
		// size.
		PutDrawFace( p.shader, -1, 2, vert, (int)p.controls.size(), 0, 0, mins, { 1, 0, 0 }, { 0, 0, 1 }, centre,
			p.width, p.height );
	}

	// Writes the faces in the order patches, world brushes, flares, the catch-all face and inline
	// models. The running vertex number gives each face its first vertex, so it must move on by as
	// many vertices as were put out.
	void WriteFaces() {
		int vert = 0;
		for( const Patch &p : spec.patches ) {
			// A wrong count would make the grid size disagree with the vertices, so it is refused
			// before anything of this patch is written.
			if( (int)p.controls.size() != p.width * p.height )
				throw std::invalid_argument( "patch control count" );
			Vec3 mins = p.controls[0], maxs = p.controls[0];
			for( const Vec3 &c : p.controls ) {
				for( int j = 0; j < 3; j++ ) {
					mins[j] = std::min( mins[j], c[j] );
					maxs[j] = std::max( maxs[j], c[j] );
				}
			}
			if( spec.drawable ) {
				PutDrawablePatch( p, vert, mins, maxs );
			} else {
				for( const Vec3 &c : p.controls )
					PutVertex( c );
				PutFace( p.shader, 2, vert, (int)p.controls.size(), p.width, p.height );
			}
			faceMins.push_back( mins );
			faceMaxs.push_back( maxs );
			vert += (int)p.controls.size();
		}
		if( spec.withBrushFaces ) {
			for( size_t bi = 0; bi < spec.brushes.size(); bi++ ) {
				const Brush &b = spec.brushes[bi];
				if( b.model )
					continue;
				for( int axis = 0; axis < 3; axis++ ) {
					if( spec.drawable ) {
						PutDrawableSides( b, (int)bi, axis, vert );
						continue;
					}
					// The other two axes in cyclic order: for axis 1 (y) they are 2 (z) and 0 (x).
					const int u = ( axis + 1 ) % 3, v = ( axis + 2 ) % 3;
					for( float d : { b.mins[axis], b.maxs[axis] } ) {
						Vec3 fmins = b.mins, fmaxs = b.maxs;
						// The box is flattened onto the side, so the face's bounds have no
						// thickness along this axis.
						fmins[axis] = fmaxs[axis] = d;
						// Bit 0 of the corner picks the end along u and bit 1 the end along v, so
						// the corners run in rows, not around the edge.
						for( int corner = 0; corner < 4; corner++ ) {
							Vec3 p = fmins;
							p[u] = ( corner & 1 ) ? b.maxs[u] : b.mins[u];
							p[v] = ( corner & 2 ) ? b.maxs[v] : b.mins[v];
							PutVertex( p );
						}
						PutFace( b.shader, 1, vert, 4, 0, 0 );
						faceMins.push_back( fmins );
						faceMaxs.push_back( fmaxs );
						vert += 4;
					}
				}
			}
		}
		for( const Flare &f : spec.flares ) {
			// A flare has no vertices; its place and colour travel in the vector fields, and its
			// box is a single point.
			PutDrawFace( f.shader, -1, 4, 0, 0, 0, 0, f.origin, f.colour, { 0, 0, 1 }, f.origin );
			faceMins.push_back( f.origin );
			faceMaxs.push_back( f.origin );
		}
		// A map gets at least one face even if nothing else made one. The huge box makes it reach
		// every leaf of an ordinary map.
		if( spec.withPlanarFace || !numfaces ) {
			PutVertex( { 0, 0, 0 } );
			PutFace( 0, 1, vert, 1, 0, 0 );
			faceMins.push_back( { -1e9f, -1e9f, -1e9f } );
			faceMaxs.push_back( { 1e9f, 1e9f, 1e9f } );
		}
		// The count is taken before the inline models add theirs, since their faces belong to no
		// leaf.
		numWorldFaces = numfaces;
		// drawable maps give their inline models faces too, after the world's
		int maxmodel = 0;
		for( const Brush &b : spec.brushes )
			maxmodel = std::max( maxmodel, b.model );
		for( int m = 1; m <= maxmodel; m++ ) {
			const int first = numfaces;
			if( ( spec.withBrushFaces || spec.withModelFaces ) && spec.drawable )
				for( size_t bi = 0; bi < spec.brushes.size(); bi++ )
					if( spec.brushes[bi].model == m )
						for( int axis = 0; axis < 3; axis++ )
							PutDrawableSides( spec.brushes[bi], (int)bi, axis, vert );
			// A model without faces gets an entry too, because WriteModels looks them up by model
			// number minus one.
			modelFaces.push_back( { first, numfaces - first } );
		}
	}

	// Both sides of a brush across an axis, each a quad of two triangles facing out.
	void PutDrawableSides( const Brush &b, int brushIndex, int axis, int &vert ) {
		const int u = ( axis + 1 ) % 3, v = ( axis + 2 ) % 3;
		for( int side = 0; side < 2; side++ ) {
			const float d = side ? b.maxs[axis] : b.mins[axis];
			Vec3 fmins = b.mins, fmaxs = b.maxs, normal = { 0, 0, 0 };
			fmins[axis] = fmaxs[axis] = d;
			normal[axis] = side ? 1.0f : -1.0f;
			for( int corner = 0; corner < 4; corner++ ) {
				Vec3 p = fmins;
				p[u] = ( corner & 1 ) ? b.maxs[u] : b.mins[u];
				p[v] = ( corner & 2 ) ? b.maxs[v] : b.mins[v];
				// The texture coordinates are distances from the brush's lower corner, so they
				// start at 0 on each side and are not negative.
				PutDrawVertex( p, normal, p[u] - b.mins[u], p[v] - b.mins[v] );
			}
			// The lump is counted in bytes and an index takes 4, hence the division.
			const int firstelem = (int)indexes.size() / 4;
			// front faces wind clockwise seen from outside: the side along +axis turns the other way
			const int tri[2][6] = { { 0, 1, 2, 2, 1, 3 }, { 0, 2, 1, 1, 2, 3 } };
			// The indexes count from the face's own first vertex, so they stay between 0 and 3
			// wherever the face lies in the lump.
			for( int e : tri[side] )
				PutInt( indexes, e );
			Vec3 centre;
			for( int j = 0; j < 3; j++ )
				centre[j] = ( fmins[j] + fmaxs[j] ) * 0.5f;
			PutDrawFace( b.shader, FogOfFace( brushIndex, fmins, fmaxs ), 1, vert, 4, firstelem, 6, fmins, { 1, 0, 0 },
				normal, centre );
			faceMins.push_back( fmins );
			faceMaxs.push_back( fmaxs );
			vert += 4;
		}
	}

	const Brush &SortedBrush( int k ) const { return spec.brushes[order[k]]; }

	// Writes the leaf for a box of space with the brushes and faces reaching into it, and returns
	// its number. BuildTree calls it, so the world's brush list and the face boxes must be
	// complete by then.
	int AddLeaf( const Vec3 &mins, const Vec3 &maxs ) {
		// The sizes before adding anything are this leaf's starting positions; the counts are the
		// differences afterwards.
		const int firstbrush = (int)leafbrushes.size() / 4, firstface = (int)leaffaces.size() / 4;
		bool solid = false;
		for( int k : worldBrushes ) {
			const Brush &b = SortedBrush( k );
			if( !Overlaps( mins, maxs, b.mins, b.maxs ) )
				continue;
			PutInt( leafbrushes, k );
			// A leaf is solid only if one uncut brush with solid contents holds all of it. A brush
			// with sloped sides may leave part of its box open, so it does not count.
			if( !cutBrush[k] && Inside( mins, maxs, b.mins, b.maxs ) &&
				( spec.shaders[b.shader].contents & CONTENTS_SOLID ) )
				solid = true;
		}
		for( int f = 0; f < numWorldFaces; f++ ) {
			Vec3 fmins = faceMins[f], fmaxs = faceMaxs[f];
			for( int j = 0; j < 3; j++ ) {
				// Faces are flat and often lie exactly on a leaf's side. Growing the box by 1, so
				// that x = 512 becomes 511 to 513, lists them in the leaves they border.
				fmins[j] -= 1;
				fmaxs[j] += 1;
			}
			if( Overlaps( mins, maxs, fmins, fmaxs ) )
				PutInt( leaffaces, f );
		}
		// An open leaf's cluster is the number of open leaves before it, so clusters run from 0
		// without gaps in leaf order.
		const int cluster = solid ? -1 : (int)std::count_if( leafInfo.begin(), leafInfo.end(),
			[]( const LeafInfo &l ) { return l.cluster >= 0; } );
		const int area = solid ? -1 : AreaOf( spec, mins, maxs );
		leafInfo.push_back( { mins, maxs, cluster, area } );

		PutInt( leafs, cluster );
		PutInt( leafs, area );
		// Bounds are stored as whole numbers, and a fraction is cut towards zero.
		for( float f : mins )
			PutInt( leafs, (int32_t)f );
		for( float f : maxs )
			PutInt( leafs, (int32_t)f );
		PutInt( leafs, firstface );
		PutInt( leafs, (int)leaffaces.size() / 4 - firstface );
		PutInt( leafs, firstbrush );
		PutInt( leafs, (int)leafbrushes.size() / 4 - firstbrush );
		return (int)leafInfo.size() - 1;
	}

	// The origins the map's entities give, as the entity string writes them.
	std::vector<Vec3> EntityOrigins() const {
		std::vector<Vec3> origins;
		// The key and its value must be separated by exactly one blank to be found.
		const std::string key = "\"origin\" \"";
		for( size_t at = spec.entities.find( key ); at != std::string::npos; at = spec.entities.find( key, at + 1 ) ) {
			Vec3 o;
			// An origin without three readable numbers is skipped.
			if( sscanf( spec.entities.c_str() + at + key.size(), "%f %f %f", &o[0], &o[1], &o[2] ) == 3 )
				origins.push_back( o );
		}
		return origins;
	}

	// Leaves partition the region: two are neighbours when they share part of a side.
	static bool Touch( const LeafInfo &a, const LeafInfo &b ) {
		int touching = 0, overlapping = 0;
		for( int j = 0; j < 3; j++ ) {
			// Exact comparison works because neighbours take the shared side from the same split.
			if( a.maxs[j] == b.mins[j] || b.maxs[j] == a.mins[j] )
				touching++;
			else if( a.mins[j] < b.maxs[j] && b.mins[j] < a.maxs[j] )
				overlapping++;
		}
		// Sharing a side means meeting on one axis and overlapping on the other two. Leaves that
		// meet only at an edge or corner touch on two or three axes and do not count.
		return touching == 1 && overlapping == 2;
	}

	// Floods from the entities' leaves through open ones; what stays dry is outside, and the
	// clusters are numbered again over what is inside.
	void SealOutside() {
		const size_t n = leafInfo.size();
		std::vector<bool> inside( n, false );
		std::vector<size_t> queue;
		for( const Vec3 &o : EntityOrigins() ) {
			for( size_t i = 0; i < n; i++ ) {
				const LeafInfo &l = leafInfo[i];
				// Only open leaves not yet reached are seeded. The bounds are inclusive, so an
				// origin on a shared side seeds the leaves on both sides. Without any origin the
				// whole map counts as outside.
				bool in = l.cluster >= 0 && !inside[i];
				for( int j = 0; j < 3 && in; j++ )
					in = o[j] >= l.mins[j] && o[j] <= l.maxs[j];
				if( in ) {
					inside[i] = true;
					queue.push_back( i );
				}
			}
		}
		while( !queue.empty() ) {
			const size_t a = queue.back();
			queue.pop_back();
			for( size_t b = 0; b < n; b++ ) {
				// Solid leaves have a negative cluster and stop the flood; marking a leaf when it
				// is queued keeps it from being queued twice.
				if( !inside[b] && leafInfo[b].cluster >= 0 && Touch( leafInfo[a], leafInfo[b] ) ) {
					inside[b] = true;
					queue.push_back( b );
				}
			}
		}
		int cluster = 0;
		for( size_t i = 0; i < n; i++ ) {
			LeafInfo &l = leafInfo[i];
			if( l.cluster < 0 )
				continue;
			// Renumbering closes the gaps: if clusters 0, 1 and 2 exist and 1 stayed dry, they
			// become 0, -1 and 1.
			l.cluster = inside[i] ? cluster++ : -1;
			if( !inside[i] )
				l.area = -1;
			// The leaf records were already written by AddLeaf, so their first two numbers,
			// cluster and area, are patched in place. A record is 48 bytes.
			memcpy( leafs.data() + i * 48, &l.cluster, 4 );
			memcpy( leafs.data() + i * 48 + 4, &l.area, 4 );
		}
	}

	std::vector<Box> WorldBoxes() const {
		std::vector<Box> boxes;
		for( int k : worldBrushes )
			boxes.push_back( { SortedBrush( k ).mins, SortedBrush( k ).maxs, k } );
		// Boxes carry the sorted brush number, the one the leaf and brush lumps use.
		return boxes;
	}

	// Splits the world's region on the faces of its brushes.
	void BuildTree() {
		const std::vector<Box> boxes = WorldBoxes();
		TreeBuilder tree{ boxes, nullptr, nullptr, nullptr, nullptr };
		tree.gridDepth = spec.treeDepth;
		// A child that is a leaf is stored as -1 minus its number, so leaf 0 is -1 and leaf 3 is
		// -4, and cannot be mistaken for a node.
		tree.leaf = [this]( const Vec3 &lmins, const Vec3 &lmaxs ) { return -1 - AddLeaf( lmins, lmaxs ); };
		// Split planes go behind the brushes' planes in the same lump and share their numbering.
		tree.addPlane = [this]( int axis, float dist ) { return AddPlane( axis, 1.0f, dist ); };
		tree.fillNode = [this]( int node, int plane, int front, int back, const Vec3 &nmins, const Vec3 &nmaxs ) {
			int32_t rec[9] = { plane, front, back };
			for( int j = 0; j < 3; j++ ) {
				rec[3 + j] = (int32_t)nmins[j];
				rec[6 + j] = (int32_t)nmaxs[j];
			}
			// Copies into the node's place by number, so the vector must already reach past that
			// record.
			memcpy( nodes.data() + (size_t)node * 36, rec, sizeof( rec ) );
		};
		tree.BuildRecords( nodes, 36 );
	}

	void PutModel( const Vec3 &mins, const Vec3 &maxs, int firstface, int numfaces_, int firstbrush, int numbrushes ) {
		PutFloatBox( models, mins, maxs );
		PutInt( models, firstface );
		PutInt( models, numfaces_ );
		PutInt( models, firstbrush );
		PutInt( models, numbrushes );
	}

	void WriteModels( const Vec3 &worldMins, const Vec3 &worldMaxs ) {
		// The world is model 0 and takes the first brushes and faces, as the sorting and the order
		// of WriteFaces ensure.
		PutModel( worldMins, worldMaxs, 0, numWorldFaces, 0, (int)worldBrushes.size() );
		int maxmodel = 0;
		for( const Brush &b : spec.brushes )
			maxmodel = std::max( maxmodel, b.model );
		// A record's place is its model number, so a number no brush uses still gets an empty
		// record to keep the later ones in place.
		for( int m = 1; m <= maxmodel; m++ ) {
			int first = -1, count = 0;
			Vec3 mins = { 0, 0, 0 }, maxs = { 0, 0, 0 };
			for( size_t k = 0; k < order.size(); k++ ) {
				const Brush &b = SortedBrush( (int)k );
				if( b.model != m )
					continue;
				// The bounds start from the first brush found. Starting from zero would stretch
				// the box to the map's origin.
				if( first < 0 ) {
					first = (int)k;
					mins = b.mins;
					maxs = b.maxs;
				}
				count++;
				for( int j = 0; j < 3; j++ ) {
					mins[j] = std::min( mins[j], b.mins[j] );
					maxs[j] = std::max( maxs[j], b.maxs[j] );
				}
			}
			const std::pair<int, int> faces = modelFaces[(size_t)m - 1];
			// Without faces or brushes the starting number is written as 0 rather than -1.
			PutModel( mins, maxs, faces.second ? faces.first : 0, faces.second, first < 0 ? 0 : first, count );
		}
	}

	void WriteVisibility() {
		if( !spec.withVisibility )
			return;
		// Open leaves are collected in leaf order, which is also cluster order, so a position in
		// these lists is a cluster number.
		std::vector<int> clusterAreas;
		for( const LeafInfo &l : leafInfo ) {
			if( l.cluster >= 0 )
				clusterAreas.push_back( l.area );
		}
		const int n = (int)clusterAreas.size();
		PutInt( visibility, n );
		// Bytes per row, one bit per cluster rounded up: 9 clusters need 2.
		PutInt( visibility, ( n + 7 ) / 8 );
		std::vector<const LeafInfo *> clusterLeaf;
		for( const LeafInfo &l : leafInfo ) {
			if( l.cluster >= 0 )
				clusterLeaf.push_back( &l );
		}
		for( int c = 0; c < n; c++ ) {
			std::vector<uint8_t> row = VisRow( spec, clusterAreas, c );
			if( spec.clusterSees ) {
				for( int b = 0; b < n; b++ ) {
					const LeafInfo &from = *clusterLeaf[(size_t)c], &to = *clusterLeaf[(size_t)b];
					// The callback can only take sight away from what VisRow allowed, and a
					// cluster's view of itself is not put to it. Cluster 10 is bit 2 of byte 1.
					if( b != c && !spec.clusterSees( from.mins, from.maxs, to.mins, to.maxs ) )
						row[(size_t)b >> 3] &= (uint8_t)~( 1 << ( b & 7 ) );
				}
			}
			visibility.insert( visibility.end(), row.begin(), row.end() );
		}
	}

	// Runs the steps in the order their shared lists need: the tree reads what brushes and faces
	// left behind, and the models use the face ranges.
	std::vector<uint8_t> Write() {
		if( spec.magic.size() != 4 )
			throw std::invalid_argument( "map magic" );
		WriteShaders();
		WriteBrushes();
		WriteFaces();
		Vec3 mins, maxs;
		Region( WorldBoxes(), mins, maxs );
		BuildTree();
		// Must follow the tree, which makes the leaves, and precede the visibility, whose rows are
		// built from the final cluster numbers.
		if( spec.sealed )
			SealOutside();
		WriteModels( mins, maxs );
		WriteVisibility();
		if( spec.drawable )
			WriteDrawableExtras( mins, maxs );

		const std::vector<uint8_t> ents = EntityLump( spec );
		std::vector<const std::vector<uint8_t> *> lumps( NUM_LUMPS, nullptr );
		lumps[LUMP_ENTITIES] = &ents;
		lumps[LUMP_SHADERS] = &shaders;
		lumps[LUMP_PLANES] = &planes;
		lumps[LUMP_NODES] = &nodes;
		lumps[LUMP_LEAFS] = &leafs;
		lumps[LUMP_LEAFFACES] = &leaffaces;
		lumps[LUMP_LEAFBRUSHES] = &leafbrushes;
		lumps[LUMP_MODELS] = &models;
		lumps[LUMP_BRUSHES] = &brushes;
		lumps[LUMP_BRUSHSIDES] = &brushsides;
		lumps[LUMP_VERTEXES] = &vertexes;
		lumps[LUMP_FACES] = &faces;
		lumps[LUMP_VISIBILITY] = &visibility;
		// These lumps are handed over for drawable maps only; for others their entries stay null.
		if( spec.drawable ) {
			lumps[LUMP_INDEXES] = &indexes;
			lumps[LUMP_FOGS] = &fogs;
			lumps[LUMP_LIGHTING] = &lighting;
			lumps[LUMP_LIGHTGRID] = &lightgrid;
			lumps[LUMP_LIGHTARRAY] = &lightarray;
		}

		std::vector<uint8_t> head;
		PutBytes( head, spec.magic.data(), 4 );
		PutInt( head, spec.version );
		// The entity lump can be named as the one to go last.
		return LayOutLumps( head, lumps, spec.entitiesLast ? LUMP_ENTITIES : -1 );
	}
};

} // namespace

std::vector<uint8_t> WriteMap( const MapSpec &spec ) {
	Writer w( spec );
	return w.Write();
}

// Copying avoids reading an int from an unaligned address. The offset is not checked, so the
// caller must keep it at least 4 bytes before the end; the same holds for SetInt, and 2 bytes for
// SetShort.
int32_t GetInt( const std::vector<uint8_t> &map, size_t offset ) {
	int32_t v;
	memcpy( &v, map.data() + offset, 4 );
	return v;
}

void SetInt( std::vector<uint8_t> &map, size_t offset, int32_t value ) {
	memcpy( map.data() + offset, &value, 4 );
}

void SetShort( std::vector<uint8_t> &map, size_t offset, int16_t value ) {
	memcpy( map.data() + offset, &value, 2 );
}

// The version-29 header has no magic: its lump entries start right after the version.
static bool IsQ1Map( const std::vector<uint8_t> &map ) {
	return GetInt( map, 0 ) == 29;
}

static bool IsQ2Map( const std::vector<uint8_t> &map ) {
	// The magic is shared with the main family, so the version has to decide.
	return !memcmp( map.data(), "IBSP", 4 ) && GetInt( map, 4 ) == 38;
}

static size_t LumpEntry( const std::vector<uint8_t> &map, int lump ) {
	// An entry is an offset and a length of 4 bytes each. Lump 2 is at 8 + 16 = 24, or at 20 when
	// the header has no magic.
	return ( IsQ1Map( map ) ? 4 : 8 ) + (size_t)lump * 8;
}

int32_t LumpOffset( const std::vector<uint8_t> &map, int lump ) {
	return GetInt( map, LumpEntry( map, lump ) );
}

int32_t LumpLength( const std::vector<uint8_t> &map, int lump ) {
	return GetInt( map, LumpEntry( map, lump ) + 4 );
}

// Changes only the header's entry. The lump's bytes stay where they are, and the new range is not
// checked against the file.
void SetLump( std::vector<uint8_t> &map, int lump, int32_t offset, int32_t length ) {
	SetInt( map, LumpEntry( map, lump ), offset );
	SetInt( map, LumpEntry( map, lump ) + 4, length );
}

// Bytes per record of a lump. The same number names different lumps in the three families, so the
// family is settled first. Lumps without fixed records count as single bytes.
int RecordSize( const std::vector<uint8_t> &map, int lump ) {
	if( IsQ1Map( map ) ) {
		switch( lump ) {
			case q1::LUMP_PLANES: return 20;
			case q1::LUMP_NODES: return 24;
			case q1::LUMP_CLIPNODES: return 8;
			case q1::LUMP_LEAFS: return 28;
			case q1::LUMP_MODELS: return 64;
			case q1::LUMP_VERTEXES: return 12;
			case q1::LUMP_TEXINFO: return 40;
			case q1::LUMP_FACES: return 20;
			case q1::LUMP_LEAFFACES: return 2;
			case q1::LUMP_EDGES: case q1::LUMP_SURFEDGES: return 4;
			default: return 1;
		}
	}
	if( IsQ2Map( map ) ) {
		switch( lump ) {
			case q2::LUMP_PLANES: return 20;
			case q2::LUMP_NODES: case q2::LUMP_LEAFS: return 28;
			case q2::LUMP_TEXINFO: return 76;
			case q2::LUMP_LEAFBRUSHES: return 2;
			case q2::LUMP_MODELS: return 48;
			case q2::LUMP_BRUSHES: return 12;
			case q2::LUMP_BRUSHSIDES: return 4;
			case q2::LUMP_VERTEXES: return 12;
			case q2::LUMP_FACES: return 20;
			case q2::LUMP_LEAFFACES: return 2;
			case q2::LUMP_EDGES: case q2::LUMP_SURFEDGES: return 4;
			default: return 1;
		}
	}
	const bool rbsp = memcmp( map.data(), "IBSP", 4 ) != 0;
	switch( lump ) {
		case LUMP_SHADERS: return 72;
		case LUMP_PLANES: return 16;
		case LUMP_NODES: return 36;
		case LUMP_LEAFS: return 48;
		case LUMP_LEAFFACES: case LUMP_LEAFBRUSHES: return 4;
		case LUMP_MODELS: return 40;
		case LUMP_BRUSHES: return 12;
		case LUMP_BRUSHSIDES: return rbsp ? 12 : 8;
		case LUMP_VERTEXES: return rbsp ? 80 : 44;
		case LUMP_FACES: return rbsp ? 148 : 104;
		default: return 1;
	}
}

size_t FieldOffset( const std::vector<uint8_t> &map, int lump, int index, int field ) {
	// The field is a byte offset within the record, not a field's number. The shader of brush 2 in
	// a main-family map is at the lump's offset + 2 * 12 + 8.
	return (size_t)LumpOffset( map, lump ) + (size_t)index * (size_t)RecordSize( map, lump ) + (size_t)field;
}

// Two halls side by side, parted at x = 0 by a wall with a doorway. Other specs change or add to
// its shaders and brushes by number, so new entries belong at the end.
MapSpec RoomMap() {
	MapSpec m;
	m.shaders = {
		{ "textures/base/wall", 0, CONTENTS_SOLID },
		{ "textures/base/water", 0x4000 /* nonsolid */, 0x20 /* water */ },
		{ "common/areaportal", 0x80 | 0x4000, 0x8000 /* area portal */ },
		{ "textures/base/curve", 0x1000 /* metal steps */, CONTENTS_SOLID },
		{ "textures/base/door", 0, CONTENTS_SOLID },
	};
	// Each brush gives its bounds, its shader's place in the list above and, if not the world, its
	// inline model.
	m.brushes = {
		{ { -528, -272, -16 }, { 528, 272, 0 }, 0 },       // floor
		{ { -528, -272, 256 }, { 528, 272, 272 }, 0 },     // ceiling
		{ { -528, -272, 0 }, { -512, 272, 256 }, 0 },      // west wall
		{ { 512, -272, 0 }, { 528, 272, 256 }, 0 },        // east wall
		{ { -512, -272, 0 }, { 512, -256, 256 }, 0 },      // south wall
		{ { -512, 256, 0 }, { 512, 272, 256 }, 0 },        // north wall
		{ { -8, -256, 0 }, { 8, -64, 256 }, 0 },           // divider, south of the doorway
		{ { -8, 64, 0 }, { 8, 256, 256 }, 0 },             // divider, north of the doorway
		{ { -8, -64, 128 }, { 8, 64, 256 }, 0 },           // lintel over the doorway
		{ { -8, -64, 0 }, { 8, 64, 128 }, 2 },             // the doorway's area portal
		{ { 128, -128, 0 }, { 256, 128, 32 }, 1 },         // water pool
		{ { 0, -4, 0 }, { 64, 4, 96 }, 4, 1 },             // inline model 1: a door slab
	};
	// The areas meet at x = 0, in the middle of the divider and of the area portal in its doorway.
	m.areas = {
		{ { -1e6f, -1e6f, -1e6f }, { 0, 1e6f, 1e6f } },
		{ { 0, -1e6f, -1e6f }, { 1e6f, 1e6f, 1e6f } },
	};
	m.visSameAreaOnly = true;
	return m;
}

MapSpec PatchMap() {
	MapSpec m = RoomMap();
	Patch p;
	p.shader = 3;
	// Three equal rows make a sheet that is level for 64 units and then bends up to a height of
	// 64. The nine points must match the patch's default grid size.
	for( float y : { -64.0f, 0.0f, 64.0f } ) {
		p.controls.push_back( { -448, y, 0 } );
		p.controls.push_back( { -384, y, 0 } );
		p.controls.push_back( { -320, y, 64 } );
	}
	m.patches.push_back( p );
	return m;
}

MapSpec StepRoomMap() {
	MapSpec m = RoomMap();
	m.shaders.push_back( { "textures/base/step", 0, CONTENTS_SOLID } );
	// A block 16 units high against the north wall, using the shader just added.
	m.brushes.push_back( { { 128, 160, 0 }, { 256, 256, 16 }, (int)m.shaders.size() - 1 } );
	return m;
}

MapSpec HallsRoomMap() {
	MapSpec m = RoomMap();
	m.shaders.push_back( { "common/trigger", 0x80 | 0x4000 /* nodraw, nonsolid */, 0x40000000 /* trigger */ } );
	// The trigger shader is the last one, number 5. MoverRoomMap finds it the same way, so a
	// shader added after it here would change what that map's hurt volume is made of.
	const int trigger = (int)m.shaders.size() - 1;
	// The door reaches 4 units past the portal on both sides, from -12 to 12 against -8 to 8. Its
	// model number is what an entity names as "*2".
	m.brushes.push_back( { { -12, -64, 0 }, { 12, 64, 128 }, 4, 2 } );             // the doorway's door, past its portal
	m.brushes.push_back( { { -320, -32, 0 }, { -256, 32, 8 }, trigger, 3 } );       // a jump pad
	m.brushes.push_back( { { 416, -160, 0 }, { 480, -96, 64 }, trigger, 4 } );      // a teleporter
	return m;
}

MapSpec MoverRoomMap() {
	MapSpec m = HallsRoomMap();
	const int trigger = (int)m.shaders.size() - 1;
	m.brushes.push_back( { { 256, 128, 0 }, { 320, 192, 64 }, 4, 5 } );            // a plat
	m.brushes.push_back( { { -200, 248, 48 }, { -184, 256, 64 }, 4, 6 } );         // a button in the north wall
	m.brushes.push_back( { { -200, -200, 64 }, { -168, -168, 96 }, 4, 7 } );       // a train
	m.brushes.push_back( { { 200, -200, 0 }, { 264, -136, 64 }, trigger, 8 } );    // a hurt volume
	return m;
}

MapSpec ArenaMap( uint32_t seed ) {
	MapSpec m;
	m.shaders = {
		{ "textures/arena/wall", 0, CONTENTS_SOLID },
		{ "textures/arena/floor", 0x1000 /* metal steps */, CONTENTS_SOLID },
		{ "textures/arena/crate", 0, CONTENTS_SOLID },
		{ "textures/arena/water", 0x4000 /* nonsolid */, 0x20 /* water */ },
		{ "textures/arena/clip", 0x80 | 0x4000, 0x10000 /* player clip */ },
		{ "textures/arena/curve", 0, CONTENTS_SOLID },
	};
	auto next = [&seed]( float lo, float hi ) {
		// The seed is the function's own copy and wraps at 32 bits, so one seed repeats the same
		// sequence. The next line makes the upper 24 bits a fraction below 1 and scales it to the
		// range.
		seed = seed * 1664525u + 1013904223u;
		return lo + ( hi - lo ) * (float)( seed >> 8 ) / (float)( 1u << 24 );
	};
	auto whole = [&next]( float lo, float hi ) { return std::floor( next( lo, hi ) ); };
	constexpr float H = 2048, TOP = 1024;
	m.brushes = {
		{ { -H - 16, -H - 16, -16 }, { H + 16, H + 16, 0 }, 1 },
		{ { -H - 16, -H - 16, TOP }, { H + 16, H + 16, TOP + 16 }, 0 },
		{ { -H - 16, -H, 0 }, { -H, H, TOP }, 0 },
		{ { H, -H, 0 }, { H + 16, H, TOP }, 0 },
		{ { -H - 16, -H - 16, 0 }, { H + 16, -H, TOP }, 0 },
		{ { -H - 16, H, 0 }, { H + 16, H + 16, TOP }, 0 },
	};
	const float r = 1.0f / std::sqrt( 2.0f );
	for( int i = 0; i < 1200; i++ ) {
		Brush b;
		std::vector<std::pair<Vec3, float>> cuts;
		const float x = whole( -H + 64, H - 192 ), y = whole( -H + 64, H - 192 );
		// The six kinds take turns, which gives 200 brushes of each.
		const int kind = i % 6;
		if( kind == 0 || kind == 1 ) {          // crates, some stacked
			const float s = whole( 24, 96 ), z = kind ? whole( 0, 256 ) : 0;
			b = { { x, y, z }, { x + s, y + s, z + s }, 2 };
		} else if( kind == 2 ) {                // pillars cut to eight sides
			const float s = whole( 32, 96 ), h = whole( 128, TOP );
			b = { { x, y, 0 }, { x + s, y + s, h }, 0 };
			const float c = s * 0.3f;
			// Each plane cuts one upright edge of the box. With a side of 40, c is 12, so the cut
			// meets both neighbouring sides 12 units from the corner.
			cuts = { { { r, r, 0 }, ( x + s + y + s - c ) * r }, { { -r, r, 0 }, ( -x + y + s - c ) * r },
				{ { r, -r, 0 }, ( x + s - y - c ) * r }, { { -r, -r, 0 }, ( -x - y - c ) * r } };
		} else if( kind == 3 ) {                // ramps: a box cut by a slope
			const float w = whole( 64, 192 ), l = whole( 96, 256 ), h = whole( 32, 128 );
			b = { { x, y, 0 }, { x + l, y + w, h }, 1 };
			const float n = std::sqrt( h * h + l * l );
			// The plane passes through height 0 at x and height h at x + l: putting z = h there
			// gives -h * (x + l) + l * h = -h * x.
			cuts = { { { -h / n, 0, l / n }, -h * x / n } };
		} else if( kind == 4 ) {                // platforms, some under a clip brush or over water
			const float w = whole( 96, 320 ), l = whole( 96, 320 ), z = whole( 64, 512 );
			// Platforms are the numbers 4, 10, 16, 22 and so on. 4 divides by 4 and gets the clip
			// shader, 10 divides by 5 and gets water, and 22 does neither and gets the floor
			// shader.
			b = { { x, y, z }, { x + l, y + w, z + 16 }, i % 4 == 0 ? 4 : ( i % 5 == 0 ? 3 : 1 ) };
		} else {                                // wedges leaning on walls
			const float s = whole( 48, 160 ), h = whole( 64, 384 );
			b = { { x, y, 0 }, { x + s, y + s, h }, 0 };
			const float n = std::sqrt( h * h + s * s );
			// The first plane falls from height h at y to 0 at y + s. The second cuts off the
			// upright edge at low x and high y.
			cuts = { { { 0, h / n, s / n }, ( h * ( y + s ) ) / n }, { { -r, r, 0 }, ( -x + y + s * 0.5f ) * r } };
		}
		for( const auto &c : cuts )
			m.cuts.push_back( { (int)m.brushes.size(), c.first, c.second } );
		m.brushes.push_back( b );
	}
	for( int i = 0; i < 64; i++ ) {   // arches over the floor and pipes along it
		Patch p;
		p.shader = 5;
		p.width = 5;
		p.height = 3;
		const float x = whole( -H + 128, H - 384 ), y = whole( -H + 128, H - 384 ), len = whole( 128, 256 );
		const float span = whole( 64, 192 ), rise = whole( 32, 256 );
		for( int row = 0; row < 3; row++ ) {
			for( int col = 0; col < 5; col++ ) {
				const float t = (float)col / 4.0f;
				// Odd patches are parabolas with heights 0, 0.75, 1, 0.75 and 0 times the rise;
				// even ones are low ridges of 16, 24, 32, 24 and 16.
				const float h = ( i & 1 ) ? rise * ( 1 - ( 2 * t - 1 ) * ( 2 * t - 1 ) ) : 16 + 32 * ( t < 0.5f ? t : 1 - t );
				p.controls.push_back( { x + span * t, y + len * (float)row * 0.5f, h } );
			}
		}
		m.patches.push_back( p );
	}
	m.treeDepth = 9;
	m.withBrushFaces = true;
	m.entitiesLast = true;
	m.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Generated Arena\"\n}\n";
	// The spawn points hang at 1000, just under the ceiling at 1024, and may be above any of the
	// brushes.
	for( int i = 0; i < 16; i++ ) {
		m.entities += "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"" +
			std::to_string( (int)whole( -H + 64, H - 64 ) ) + " " + std::to_string( (int)whole( -H + 64, H - 64 ) ) +
			" 1000\"\n}\n";
	}
	return m;
}

// The models "*2", "*3" and "*4" are the door, jump pad and teleporter of HallsRoomMap, so the
// numbers must agree. The origins also decide which leaves SealOutside keeps.
std::string ShippedMapEntities() {
	std::string e = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Twin Halls\"\n}\n"
		"{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-384 -128 40\"\n\"angle\" \"0\"\n}\n"
		"{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"-384 128 40\"\n\"angle\" \"0\"\n}\n"
		"{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"384 -128 40\"\n\"angle\" \"180\"\n}\n"
		"{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"384 128 40\"\n\"angle\" \"180\"\n}\n"
		// the door between the halls opens upwards when someone comes near
		"{\n\"classname\" \"func_door\"\n\"model\" \"*2\"\n\"angle\" \"-1\"\n}\n"
		// a jump pad in the west hall throws players towards its west wall
		"{\n\"classname\" \"trigger_push\"\n\"model\" \"*3\"\n\"target\" \"westjump\"\n}\n"
		"{\n\"classname\" \"target_push\"\n\"targetname\" \"westjump\"\n\"origin\" \"-448 0 160\"\n}\n"
		// a teleporter in the east hall leads to the west hall's north-west corner
		"{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*4\"\n\"target\" \"westcorner\"\n}\n"
		"{\n\"classname\" \"misc_teleporter_dest\"\n\"targetname\" \"westcorner\"\n\"origin\" \"-448 192 25\"\n\"angle\" \"0\"\n}\n";
	// weapons, ammunition, health and armour in both halls
	static const char *const items[][2] = {
		{ "weapon_rocketlauncher", "-192 -192 32" }, { "ammo_rocketlauncher", "-160 -192 32" },
		{ "weapon_plasmagun", "192 192 32" }, { "ammo_plasmagun", "160 192 32" },
		{ "weapon_riotgun", "-192 192 32" }, { "ammo_riotgun", "-160 192 32" },
		{ "item_health_medium", "-448 -192 32" }, { "item_health_medium", "448 192 32" },
		{ "item_health_small", "-96 0 32" }, { "item_health_small", "96 0 32" },
		{ "item_armor_ya", "320 -32 32" }, { "item_armor_shard", "-320 96 32" },
	};
	for( const auto &item : items )
		e += std::string( "{\n\"classname\" \"" ) + item[0] + "\"\n\"origin\" \"" + item[1] + "\"\n}\n";
	return e;
}

MapSpec ShippedMap() {
	MapSpec m = HallsRoomMap();
	// each hall sees the other through the doorway: the door's area portal hides it while closed
	m.visSameAreaOnly = false;
	m.entities = ShippedMapEntities();
	// Sealing depends on the entity string set above: its origins are where the flood starts.
	m.sealed = true;
	m.withBrushFaces = true;
	m.drawable = true;
	m.lightmaps = 2;
	m.lightmapLevel = 40;
	m.withLightGrid = true;
	return m;
}

MapSpec DrawableRoomMap( const std::string &magic, int32_t version ) {
	MapSpec m = RoomMap();
	m.magic = magic;
	m.version = version;
	m.withBrushFaces = true;
	m.drawable = true;
	m.lightmaps = 2;
	m.withLightGrid = true;
	// The flare hangs in the middle of the doorway, at the lintel's lower edge.
	m.flares.push_back( { 0, { 0, 0, 128 }, { 1, 0.5f, 0 } } );
	return m;
}

MapSpec OlderRoomMap( bool q1 ) {
	MapSpec m = RoomMap();
	m.drawable = true;
	m.lightmaps = 1;
	m.entities = "{\n\"classname\" \"worldspawn\"\n\"sky\" \"unit2_\"\n}\n";
	// The reference points into the shader list, so it must be done with before the additions
	// below, which can move the list.
	Shader &water = m.shaders[1];
	if( q1 )
		water.name = "textures/*water";
	else
		water.fileFlags = 0x8;  // warp
	Shader sky{ q1 ? "textures/sky1" : "textures/base/sky", 0, CONTENTS_SOLID };
	if( !q1 )
		sky.fileFlags = 0x4;
	m.shaders.push_back( sky );  // 5
	const char *frames[] = { "+0anim", "+1anim", "+2anim" };
	for( int i = 0; i < 3; i++ ) {
		Shader frame{ std::string( "textures/" ) + ( q1 ? frames[i] : "base/anim" + std::to_string( i ) ), 0, CONTENTS_SOLID };
		// The frames form a ring by shader number: 6 leads to 7, 7 to 8 and 8 back to 6. This
		// holds only while the sky shader before them is number 5.
		frame.animNext = 6 + ( i + 1 ) % 3;
		m.shaders.push_back( frame );  // 6, 7, 8
	}
	Shader glow{ "textures/glow", 0, CONTENTS_SOLID };
	glow.pixel = 240;
	m.shaders.push_back( glow );  // 9
	m.shaders.push_back( { q1 ? "" : "textures/base/lintel", 0, CONTENTS_SOLID } );  // 10
	m.shaders.push_back( { "textures/+aanim", 0, CONTENTS_SOLID } );  // 11, used by no brush
	// The brushes are picked by their place in RoomMap's list, so a change of order there would
	// put these shaders on the wrong walls.
	m.brushes[1].shader = 5;   // ceiling
	m.brushes[4].shader = 6;   // south wall
	m.brushes[5].shader = 9;   // north wall
	m.brushes[8].shader = 10;  // lintel
	return m;
}

} // namespace mapwriter
