// Small maps of the two older families for tests, from the same specs as the main family: the
// "IBSP" 38 layout with its file bits, and the version-29 layout with clip hulls.
#include <stdexcept>
#include <strings.h>

#include "map_writer.h"
#include "map_writer_tree.h"

namespace mapwriter {

namespace {

// System contents bits and surface flags the writer turns into the older files' numbering.
enum : int {
	// The left-hand values match the renderer-side bits stored in Shader. Of those used in the
	// tables below, only SYS_TRANSLUCENT changes number on the way to the file.
	SYS_SOLID = 0x1, SYS_LAVA = 0x8, SYS_SLIME = 0x10, SYS_WATER = 0x20, SYS_AREAPORTAL = 0x8000,
	SYS_PLAYERCLIP = 0x10000, SYS_MONSTERCLIP = 0x20000, SYS_ORIGIN = 0x1000000, SYS_TRANSLUCENT = 0x20000000,
	SYS_SURF_SLICK = 0x2, SYS_SURF_SKY = 0x4, SYS_SURF_NODRAW = 0x80,
};

struct Bits {
	int from, to;
};
constexpr Bits q2Contents[] = {
	{ SYS_SOLID, 0x1 }, { SYS_LAVA, 0x8 }, { SYS_SLIME, 0x10 }, { SYS_WATER, 0x20 }, { SYS_AREAPORTAL, 0x8000 },
	{ SYS_PLAYERCLIP, 0x10000 }, { SYS_MONSTERCLIP, 0x20000 }, { SYS_ORIGIN, 0x1000000 },
	{ SYS_TRANSLUCENT, 0x10000000 },
};
constexpr Bits q2Flags[] = { { SYS_SURF_SLICK, 0x2 }, { SYS_SURF_SKY, 0x4 }, { SYS_SURF_NODRAW, 0x80 } };

// Bits without a row in the table are dropped. With q2Contents, 0x20000001 becomes 0x10000001:
// solid keeps its bit, translucent moves to 0x10000000.
template<size_t N>
int MapBits( int value, const Bits ( &table )[N] ) {
	int out = 0;
	for( const Bits &b : table ) {
		if( value & b.from )
			out |= b.to;
	}
	return out;
}

// A fileContents of zero or more is written as it stands, so a test can force 0; a negative one
// asks for the mapping from the system bits.
int Q2FileContents( const Shader &sh ) {
	return sh.fileContents >= 0 ? sh.fileContents : MapBits( sh.contents, q2Contents );
}

// Same rule as for the contents: zero is a valid override, negative means derive.
int Q2FileFlags( const Shader &sh ) {
	return sh.fileFlags >= 0 ? sh.fileFlags : MapBits( sh.surfFlags, q2Flags );
}

constexpr int Q1_EMPTY = -1, Q1_SOLID = -2;

// A non-zero leafContents wins, and 0 means derive. The tests run from solid down to water, so a
// shader with both lava and water bits gives -5. Bits not tested here, such as the clip bits,
// leave the leaf empty.
int Q1LeafContents( const Shader &sh ) {
	if( sh.leafContents )
		return sh.leafContents;
	if( sh.contents & SYS_SOLID )
		return Q1_SOLID;
	if( sh.contents & SYS_LAVA )
		return -5;
	if( sh.contents & SYS_SLIME )
		return -4;
	if( sh.contents & SYS_WATER )
		return -3;
	return Q1_EMPTY;
}

// Run-length compression of a visibility row: zero bytes become 0 and a count.
std::vector<uint8_t> CompressRow( const std::vector<uint8_t> &row ) {
	// The row 5 0 0 0 7 packs to 5 0 3 7. An empty row gives an empty result.
	std::vector<uint8_t> out;
	for( size_t i = 0; i < row.size(); ) {
		if( row[i] ) {
			out.push_back( row[i++] );
			continue;
		}
		size_t run = 0;
		// The count is a single byte, so a longer run is split: 300 zero bytes become 0 255 0 45.
		while( i < row.size() && !row[i] && run < 255 ) {
			i++;
			run++;
		}
		out.push_back( 0 );
		out.push_back( (uint8_t)run );
	}
	return out;
}

// A node of the drawing tree as the face cutter walks it.
struct NodeInfo {
	// A child of zero or more is an index into nodeInfo; a negative one is a leaf and ends the
	// walk.
	int axis = 0;
	float dist = 0;
	int front = -1, back = -1;
};

// A face of a drawable older map: an axis-aligned rectangle on a brush side, cut by the tree.
struct OldFace {
	// The box is flat: mins and maxs are equal on axis, and that shared value is the distance of
	// the face's plane.
	Vec3 mins, maxs;
	int axis, shader;
	bool positive;  // the side faces +axis
	int node;       // the node whose plane holds it, -1 none
};

// What both older writers share: planes, brushes sorted by model, trees and model bounds.
struct FamilyWriter {
	// Held by reference, so the MapSpec must outlive the writer.
	const MapSpec &spec;
	std::vector<uint8_t> planes, models;
	int numplanes = 0;
	int maxmodel = 0;
	// The distance is the world coordinate on the axis, with the sign of the normal already taken
	// out, so face positions can be compared with it directly.
	std::vector<std::pair<int, float>> planeInfo;  // axis and distance of each plane
	std::vector<NodeInfo> nodeInfo;                // of the drawing tree's nodes
	// world is set just for leaves that may list faces.
	struct LeafRegion { Vec3 mins, maxs; bool world; };
	std::vector<LeafRegion> leafRegions;           // by leaf number
	std::vector<OldFace> faces;
	std::vector<uint8_t> vertexes, edges, surfedges, faceLump, lighting, leaffaces;

	explicit FamilyWriter( const MapSpec &s ) : spec( s ) {
		if( !s.patches.empty() )
			throw std::invalid_argument( "the older families have no patches" );
		for( const Brush &b : spec.brushes )
			maxmodel = std::max( maxmodel, b.model );
	}

	// Appends a 20-byte record without looking for an equal plane, and returns its index. A brush
	// side at x = -64 that faces -x comes in as sign -1, dist 64; the file gets normal -1 0 0, and
	// planeInfo keeps -64. Type 3 marks the negative normals as not axial, because the axial types
	// 0 to 2 imply a positive normal.
	int AddPlane( int axis, float sign, float dist ) {
		planeInfo.push_back( { axis, sign * dist } );
		for( int j = 0; j < 3; j++ )
			PutFloat( planes, j == axis ? sign : 0.0f );
		PutFloat( planes, dist );
		PutInt( planes, sign > 0 ? axis : 3 );
		return numplanes++;
	}

	// Keeps the order of the spec, and each Box carries its brush's index in spec.brushes, which
	// the leaf callbacks use to find the shader again.
	std::vector<Box> ModelBoxes( int model ) const {
		std::vector<Box> boxes;
		for( size_t i = 0; i < spec.brushes.size(); i++ ) {
			if( spec.brushes[i].model == model )
				boxes.push_back( { spec.brushes[i].mins, spec.brushes[i].maxs, (int)i } );
		}
		return boxes;
	}

	static void Bounds( const std::vector<Box> &boxes, Vec3 &mins, Vec3 &maxs ) {
		// No boxes leave a zero box. The first box replaces these zeros instead of being merged
		// with them; otherwise the bounds would always take in the origin.
		mins = maxs = { 0, 0, 0 };
		for( size_t i = 0; i < boxes.size(); i++ ) {
			for( int j = 0; j < 3; j++ ) {
				mins[j] = i ? std::min( mins[j], boxes[i].mins[j] ) : boxes[i].mins[j];
				maxs[j] = i ? std::max( maxs[j], boxes[i].maxs[j] ) : boxes[i].maxs[j];
			}
		}
	}

	// Node records of size bytes into out: the plane, the children (of childBytes), the bounds
	// as shorts and an empty face run.
	static void PutNode( std::vector<uint8_t> &out, size_t size, size_t childBytes, int node, int plane, int front,
		int back, const Vec3 &mins, const Vec3 &maxs ) {
		// Three record shapes come out of here: 28 bytes with int children, 24 bytes with short
		// children, and the 8-byte clip node. The record is copied over its slot, so out must
		// already reach past it.
		std::vector<uint8_t> rec;
		PutInt( rec, plane );
		for( int child : { front, back } ) {
			if( childBytes == 4 )
				PutInt( rec, child );
			else
				PutShort( rec, (int16_t)child );
		}
		// Plane and two short children already fill the 8 bytes of a clip node, which has no
		// bounds or face run.
		if( rec.size() < size ) {
			PutShortBox( rec, mins, maxs );
			PutShort( rec, 0 );
			PutShort( rec, 0 );
		}
		memcpy( out.data() + (size_t)node * size, rec.data(), size );
	}

	// A tree of the boxes over their region into out; returns the head's child value.
	int BuildTree( std::vector<uint8_t> &out, size_t size, size_t childBytes, const std::vector<Box> &boxes,
		std::function<int( const Vec3 &, const Vec3 & )> leaf, bool drawingTree = false ) {
		// The callbacks tie the generic builder to this writer's planes and to out. They capture
		// locals by reference, so the tree must not be used after this call.
		TreeBuilder tree{ boxes, std::move( leaf ), nullptr, nullptr, nullptr };
		tree.addPlane = [&]( int axis, float dist ) { return AddPlane( axis, 1.0f, dist ); };
		tree.fillNode = [&, drawingTree]( int node, int plane, int front, int back, const Vec3 &mins, const Vec3 &maxs ) {
			PutNode( out, size, childBytes, node, plane, front, back, mins, maxs );
			if( !drawingTree )
				return;
			// nodeInfo has the same index as the records in out; WriteFaceLumps relies on that
			// when it patches face runs into the nodes. Growing on demand makes the order in which
			// nodes are filled unimportant.
			if( (int)nodeInfo.size() <= node )
				nodeInfo.resize( node + 1 );
			nodeInfo[node] = { planeInfo[plane].first, planeInfo[plane].second, front, back };
		};
		return tree.BuildRecords( out, size );
	}

	void NoteLeaf( int leafnum, const Vec3 &mins, const Vec3 &maxs, bool world ) {
		// Skipped numbers are filled with regions that are not world. In the version-29 writer
		// this covers leaf 0, which is written without a call here and so ends up with an empty
		// face list.
		if( (int)leafRegions.size() <= leafnum )
			leafRegions.resize( leafnum + 1, { { 0, 0, 0 }, { 0, 0, 0 }, false } );
		leafRegions[leafnum] = { mins, maxs, world };
	}

	// Cuts a brush side down the tree: a fragment stops at the node of its own plane or in a leaf.
	void CutFace( int child, OldFace f ) {
		// f is a copy that shrinks as the loop descends. A fragment that reaches a leaf keeps node
		// -1.
		const float d = f.mins[f.axis];
		while( child >= 0 ) {
			const NodeInfo &n = nodeInfo[child];
			if( n.axis == f.axis ) {
				// Exact comparison: the face stops at the first node on its plane, whichever way
				// it faces. The side is told by positive, not by the node.
				if( n.dist == d ) {
					f.node = child;
					break;
				}
				child = d > n.dist ? n.front : n.back;
				continue;
			}
			// Touching the plane counts as being on one side, so no fragment of zero width is
			// made.
			if( f.maxs[n.axis] <= n.dist ) {
				child = n.back;
			} else if( f.mins[n.axis] >= n.dist ) {
				child = n.front;
			} else {
				// The face spans the plane. With x from 0 to 64 and a node at x = 32, the part 0
				// to 32 goes down the back child by recursion while this loop carries on with 32
				// to 64 in front.
				OldFace back = f;
				back.maxs[n.axis] = n.dist;
				CutFace( n.back, back );
				f.mins[n.axis] = n.dist;
				child = n.front;
			}
		}
		faces.push_back( f );
	}

	void CutWorldFaces( int head ) {
		Vec3 rmins, rmaxs;
		Region( ModelBoxes( 0 ), rmins, rmaxs );
		// Faces are made from the world's brushes alone, six sides each, every side starting again
		// from the head.
		for( const Box &b : ModelBoxes( 0 ) ) {
			const Brush &brush = spec.brushes[b.brush];
			for( int axis = 0; axis < 3; axis++ ) {
				for( bool positive : { false, true } ) {
					OldFace f{ brush.mins, brush.maxs, axis, brush.shader, positive, -1 };
					// Flattens the brush box onto the side being made.
					f.mins[axis] = f.maxs[axis] = positive ? brush.maxs[axis] : brush.mins[axis];
					CutFace( head, f );
				}
			}
		}
		// A node's faces follow one another; faces of no node come last.
		std::stable_sort( faces.begin(), faces.end(), []( const OldFace &a, const OldFace &b ) {
			// As unsigned, -1 is the largest value, which puts the faces without a node at the
			// end.
			return (unsigned)a.node < (unsigned)b.node;
		} );
	}

	// Shader 2 on axis 1 is record 7. Both writers must put out three records per shader in axis
	// order for drawable maps, skipping none, or faces point at the wrong texture.
	static int TexinfoOf( int shader, int axis ) { return shader * 3 + axis; }

	// The vertexes, edges, surface edges, face records, lighting and leaf faces of the faces.
	// q1 selects the version-29 numbering: the flipped plane list and one byte of light a sample.
	void WriteFaceLumps( bool q1, std::vector<uint8_t> &nodes, size_t nodeSize, size_t nodeFacesAt,
		std::vector<uint8_t> &leafs ) {
		// The direction of an edge is the sign of its number in surfedges, and 0 has no sign.
		PutInt( edges, 0 );  // edge 0 can not be walked backwards: the files leave it unused
		for( int i = 0; i < 3; i++ )
			PutFloat( vertexes, 0 );
		// Numbering starts at 1 to step over the unused vertex and edge put in above.
		int numverts = 1, numedges = 1;
		for( size_t fi = 0; fi < faces.size(); fi++ ) {
			const OldFace &f = faces[fi];
			// The two axes that span the face, in cyclic order: a face on axis 2 has u = 0 and v =
			// 1. PutTexVecs uses the same order for s and t, which the light sample count below
			// depends on.
			const int u = ( f.axis + 1 ) % 3, v = ( f.axis + 2 ) % 3;
			// Clockwise seen from the front.
			static const int cw[2][4][2] = { { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } } };
			// Surface edges are 4 bytes each and a face adds four, so the second face starts at 4.
			const int firstedge = (int)surfedges.size() / 4;
			for( int k = 0; k < 4; k++ ) {
				Vec3 p = f.mins;
				p[u] = cw[f.positive][k][0] ? f.maxs[u] : f.mins[u];
				p[v] = cw[f.positive][k][1] ? f.maxs[v] : f.mins[v];
				for( float c : p )
					PutFloat( vertexes, c );
			}
			for( int k = 0; k < 4; k++ ) {
				// The modulo closes the loop: the last edge runs from the fourth vertex back to
				// the first.
				const int a = numverts + k, b = numverts + ( k + 1 ) % 4;
				// Every other edge is stored reversed and walked backwards.
				if( k & 1 ) {
					PutShort( edges, (int16_t)b );
					PutShort( edges, (int16_t)a );
					PutInt( surfedges, -numedges );
				} else {
					PutShort( edges, (int16_t)a );
					PutShort( edges, (int16_t)b );
					PutInt( surfedges, numedges );
				}
				numedges++;
			}
			numverts += 4;

			int planenum = -1;
			if( q1 ) {
				planenum = AddPlane( f.axis, 1.0f, f.mins[f.axis] );
			} else {
				// Planes of this layout come in pairs, an even index and its opposite at the next
				// odd one. With 13 planes so far, a filler takes 13 and the face gets 14 and 15.
				// Each face then adds two, so the count stays even and the filler is needed at
				// most once.
				if( numplanes & 1 )
					AddPlane( f.axis, 1.0f, 0 );
				planenum = AddPlane( f.axis, 1.0f, f.mins[f.axis] );
				AddPlane( f.axis, -1.0f, -f.mins[f.axis] );
			}
			const Shader &sh = spec.shaders[f.shader];
			const std::string base = sh.name.substr( sh.name.rfind( '/' ) == std::string::npos ? 0 : sh.name.rfind( '/' ) + 1 );
			const bool q1unlit = !strncasecmp( base.c_str(), "sky", 3 ) || base[0] == '*';
			// The version-29 layout has no surface flags, so there the texture name decides. In
			// the other one 0xC covers the sky flag 0x4 and bit 0x8; q2Flags has no row for 0x8,
			// so that bit can come only from fileFlags.
			const bool unlit = !spec.lightmaps || ( q1 ? q1unlit : ( Q2FileFlags( sh ) & 0xC ) != 0 );
			int32_t lightofs = -1;
			uint8_t styles[4] = { 255, 255, 255, 255 };
			if( !unlit ) {
				// One sample every 16 units, both ends included: 0 to 64 gives 5 samples, 8 to 40
				// rounds out to 0 to 48 and gives 4. World coordinates serve as texture
				// coordinates because PutTexVecs writes unit vectors with no offset.
				const float smin = std::floor( f.mins[u] / 16 ), smax = std::ceil( f.maxs[u] / 16 );
				const float tmin = std::floor( f.mins[v] / 16 ), tmax = std::ceil( f.maxs[v] / 16 );
				const size_t samples = (size_t)( smax - smin + 1 ) * (size_t)( tmax - tmin + 1 );
				lightofs = (int32_t)lighting.size();
				// Each style adds a whole block of samples behind the previous one, 16 levels
				// brighter, kept to a byte. Slots not reached stay 255, which marks them unused.
				for( int j = 0; j < spec.lightStyles && j < 4; j++ ) {
					styles[j] = (uint8_t)j;
					lighting.insert( lighting.end(), samples * ( q1 ? 1 : 3 ), (uint8_t)( spec.lightmapLevel + 16 * j ) );
				}
			}
			PutShort( faceLump, (int16_t)planenum );
			// The plane named in the record always has the positive normal, so a face looking the
			// other way sets the side to 1.
			PutShort( faceLump, f.positive ? 0 : 1 );
			PutInt( faceLump, firstedge );
			PutShort( faceLump, 4 );
			PutShort( faceLump, (int16_t)TexinfoOf( f.shader, f.axis ) );
			PutBytes( faceLump, styles, 4 );
			PutInt( faceLump, lightofs );
		}
		// Node face runs.
		for( size_t n = 0; n < nodeInfo.size(); n++ ) {
			// A run is just a first index and a count, which is right only because CutWorldFaces
			// sorted the faces by node. A node without faces gets 0 and 0.
			int first = -1, count = 0;
			for( size_t fi = 0; fi < faces.size(); fi++ ) {
				if( faces[fi].node != (int)n )
					continue;
				if( first < 0 )
					first = (int)fi;
				count++;
			}
			const int16_t run[2] = { (int16_t)std::max( first, 0 ), (int16_t)count };
			memcpy( nodes.data() + n * nodeSize + nodeFacesAt, run, 4 );
		}
		// Leaf face lists: the faces that touch a world leaf.
		for( size_t l = 0; l < leafRegions.size(); l++ ) {
			const LeafRegion &r = leafRegions[l];
			const int first = (int)leaffaces.size() / 2;
			// A face is flat and can lie right on a leaf's border, so it is grown by one unit each
			// way before the test. One face may be listed by several leaves. Leaves that are not
			// world skip the loop and get a count of 0.
			for( size_t fi = 0; r.world && fi < faces.size(); fi++ ) {
				Vec3 fmins = faces[fi].mins, fmaxs = faces[fi].maxs;
				for( int j = 0; j < 3; j++ ) {
					fmins[j] -= 1;
					fmaxs[j] += 1;
				}
				if( Overlaps( r.mins, r.maxs, fmins, fmaxs ) )
					PutShort( leaffaces, (int16_t)fi );
			}
			const int16_t run[2] = { (int16_t)first, (int16_t)( leaffaces.size() / 2 - first ) };
			// Both layouts use 28-byte leaves with the face run at byte 20, after 8 bytes of
			// fields and 12 of bounds, so one offset serves both.
			memcpy( leafs.data() + l * 28 + 20, run, 4 );
		}
	}

	// Texture information of every shader on every axis: s along the next axis, t the one after.
	void PutTexVecs( std::vector<uint8_t> &out, int axis ) const {
		// For axis 2, s runs along x and t along y. The fourth float of each row is the texture
		// offset, left at 0.
		for( int row = 0; row < 2; row++ ) {
			const int along = ( axis + 1 + row ) % 3;
			for( int j = 0; j < 3; j++ )
				PutFloat( out, j == along ? 1.0f : 0.0f );
			PutFloat( out, 0 );
		}
	}

	// A model record's bounds and origin: the world's region, or its brushes' bounds.
	void PutModelBounds( int model, const std::vector<Box> &boxes ) {
		// Bounds and origin take 36 bytes, and the fixed offsets used in both Write methods to
		// patch the world's face range count on that.
		Vec3 mins, maxs;
		if( model == 0 )
			Region( boxes, mins, maxs );
		else
			Bounds( boxes, mins, maxs );
		PutFloatBox( models, mins, maxs );
		for( int j = 0; j < 3; j++ )
			PutFloat( models, 0 );
	}
};

struct Q2Writer : FamilyWriter {
	std::vector<uint8_t> texinfo, nodes, leafs, leafbrushes, brushes, brushsides, visibility;
	std::vector<int> brushIndex;      // spec brush -> written brush
	std::vector<int> clusterAreas;    // per cluster, its area (for the rows)

	using FamilyWriter::FamilyWriter;

	void WriteTexinfo() {
		for( const Shader &sh : spec.shaders ) {
			// A map that is not drawable gets one record per shader, so the shader index is the
			// texinfo index; WriteBrushes makes the same choice for its sides.
			for( int axis = 0; axis < ( spec.drawable ? 3 : 1 ); axis++ ) {
				if( spec.drawable ) {
					PutTexVecs( texinfo, axis );
				} else {
					for( int i = 0; i < 8; i++ )
						PutFloat( texinfo, 0 );
				}
				PutInt( texinfo, Q2FileFlags( sh ) );
				PutInt( texinfo, 0 );
				// The file names textures without the folder the renderer adds.
				const bool prefixed = spec.drawable && sh.name.compare( 0, 9, "textures/" ) == 0;
				PutName( texinfo, prefixed ? sh.name.substr( 9 ) : sh.name, 32 );
				// The chain stays on the same axis, so the next frame has the same texture
				// vectors. -1 ends it.
				PutInt( texinfo, spec.drawable && sh.animNext >= 0 ? TexinfoOf( sh.animNext, axis ) : -1 );
			}
		}
	}

	void WriteBrushes() {
		// The file needs each model's brushes together while the spec may mix them. Brushes of
		// models 1, 0, 1 are written in the order 1, 0, 2, which gives brushIndex 1, 0, 2.
		brushIndex.assign( spec.brushes.size(), -1 );
		int written = 0;
		for( int m = 0; m <= maxmodel; m++ ) {
			for( const Box &box : ModelBoxes( m ) ) {
				const Brush &b = spec.brushes[box.brush];
				PutInt( brushes, written * 6 );
				PutInt( brushes, 6 );
				PutInt( brushes, Q2FileContents( spec.shaders[b.shader] ) );
				for( int axis = 0; axis < 3; axis++ ) {
					// Normals point out of the box, so the lower side is stored with its distance
					// negated. A braced list is evaluated left to right, which keeps the upper
					// side first.
					for( int p : { AddPlane( axis, 1.0f, b.maxs[axis] ), AddPlane( axis, -1.0f, -b.mins[axis] ) } ) {
						PutShort( brushsides, (int16_t)p );
						PutShort( brushsides, (int16_t)( spec.drawable ? TexinfoOf( b.shader, axis ) : b.shader ) );
					}
				}
				brushIndex[box.brush] = written++;
			}
		}
	}

	int AddLeaf( const std::vector<Box> &boxes, const Vec3 &mins, const Vec3 &maxs, bool world ) {
		// Leaf brushes are 2 bytes each. Their values come from brushIndex, so WriteBrushes must
		// have run.
		const int first = (int)leafbrushes.size() / 2;
		int contents = 0;
		bool solid = false;
		for( const Box &b : boxes ) {
			if( !Overlaps( mins, maxs, b.mins, b.maxs ) )
				continue;
			PutShort( leafbrushes, (int16_t)brushIndex[b.brush] );
			const Shader &sh = spec.shaders[spec.brushes[b.brush].shader];
			contents |= Q2FileContents( sh );
			// Any overlapping brush adds its contents, but the leaf counts as solid only when one
			// solid brush holds the whole region. The test uses the system contents, not a
			// fileContents override.
			if( Inside( mins, maxs, b ) && ( sh.contents & SYS_SOLID ) )
				solid = true;
		}
		int cluster = -1, area = 0;
		// Solid leaves and those of other models get cluster -1 and area 0. Areas in the file
		// therefore start at 1, one above what AreaOf returns.
		if( world && !solid ) {
			cluster = (int)clusterAreas.size();
			const int a = AreaOf( spec, mins, maxs );
			clusterAreas.push_back( a );
			area = a + 1;
		}
		PutInt( leafs, contents );
		PutShort( leafs, (int16_t)cluster );
		PutShort( leafs, (int16_t)area );
		PutShortBox( leafs, mins, maxs );
		PutShort( leafs, 0 );
		PutShort( leafs, 0 );
		PutShort( leafs, (int16_t)first );
		PutShort( leafs, (int16_t)( leafbrushes.size() / 2 - first ) );
		NoteLeaf( (int)leafs.size() / 28 - 1, mins, maxs, world && !solid );
		// Children name leaves as -1 minus the number, so leaf 0 is -1 and leaf 3 is -4, and a
		// node index can not be mistaken for a leaf.
		return -1 - ( (int)leafs.size() / 28 - 1 );
	}

	int BuildModelTree( int model ) {
		const std::vector<Box> boxes = ModelBoxes( model );
		const int head = BuildTree( nodes, 28, 4, boxes,
			[&]( const Vec3 &mins, const Vec3 &maxs ) { return AddLeaf( boxes, mins, maxs, model == 0 ); },
			model == 0 );
		// A negative head is a leaf: the tree has no node.
		if( head < 0 )
			throw std::invalid_argument( "a model needs a brush to split on" );
		PutModelBounds( model, boxes );
		PutInt( models, head );
		// The face range stays empty here; Write fills in the world's once the faces exist.
		PutInt( models, 0 );
		PutInt( models, 0 );
		return head;
	}

	void WriteVisibility() {
		if( !spec.withVisibility )
			return;
		const int n = (int)clusterAreas.size();
		PutInt( visibility, n );
		std::vector<uint8_t> rows;
		// The lump holds the count, then two offsets per cluster, then the rows, with offsets
		// measured from the start of the lump. With two clusters the rows begin at 20.
		const size_t rowsStart = 4 + (size_t)n * 8;
		for( int c = 0; c < n; c++ ) {
			const int32_t ofs = (int32_t)( rowsStart + rows.size() );
			PutInt( visibility, ofs );
			// The second offset is for the set of clusters that can be heard; it shares the row of
			// the visible set.
			PutInt( visibility, ofs );
			const std::vector<uint8_t> packed = CompressRow( VisRow( spec, clusterAreas, c ) );
			rows.insert( rows.end(), packed.begin(), packed.end() );
		}
		visibility.insert( visibility.end(), rows.begin(), rows.end() );
	}

	// The order matters: leaves need brushIndex, visibility rows need the areas of all clusters,
	// and face cutting needs the finished world tree. The world is built first, since
	// CutWorldFaces is given 0 as its head node.
	std::vector<uint8_t> Write() {
		WriteTexinfo();
		WriteBrushes();
		for( int m = 0; m <= maxmodel; m++ )
			BuildModelTree( m );
		WriteVisibility();
		if( spec.drawable ) {
			CutWorldFaces( 0 );
			WriteFaceLumps( false, nodes, 28, 24, leafs );
			const int32_t range[2] = { 0, (int32_t)faces.size() };
			// Byte 40 of the first model record: 24 of bounds, 12 of origin and 4 of head node
			// come before the face range.
			memcpy( models.data() + 40, range, 8 );
		}
		const std::vector<uint8_t> ents = EntityLump( spec );
		std::vector<const std::vector<uint8_t> *> lumps( q2::NUM_LUMPS, nullptr );
		lumps[q2::LUMP_ENTITIES] = &ents;
		lumps[q2::LUMP_PLANES] = &planes;
		lumps[q2::LUMP_VISIBILITY] = &visibility;
		lumps[q2::LUMP_NODES] = &nodes;
		lumps[q2::LUMP_TEXINFO] = &texinfo;
		lumps[q2::LUMP_LEAFS] = &leafs;
		lumps[q2::LUMP_LEAFBRUSHES] = &leafbrushes;
		lumps[q2::LUMP_MODELS] = &models;
		lumps[q2::LUMP_BRUSHES] = &brushes;
		lumps[q2::LUMP_BRUSHSIDES] = &brushsides;
		if( spec.drawable ) {
			lumps[q2::LUMP_VERTEXES] = &vertexes;
			lumps[q2::LUMP_FACES] = &faceLump;
			lumps[q2::LUMP_LIGHTING] = &lighting;
			lumps[q2::LUMP_LEAFFACES] = &leaffaces;
			lumps[q2::LUMP_EDGES] = &edges;
			lumps[q2::LUMP_SURFEDGES] = &surfedges;
		}
		std::vector<uint8_t> head;
		PutBytes( head, "IBSP", 4 );
		PutInt( head, 38 );
		return LayOutLumps( head, lumps );
	}
};

// Box sizes of clip hulls 1 and 2.
const Vec3 hullMins[3] = { { 0, 0, 0 }, { -16, -16, -24 }, { -32, -32, -24 } };
// Entry 0 is a placeholder that lets the hull number be the index.
const Vec3 hullMaxs[3] = { { 0, 0, 0 }, { 16, 16, 32 }, { 32, 32, 64 } };

struct Q1Writer : FamilyWriter {
	std::vector<uint8_t> textures, nodes, clipnodes, leafs, visibility;
	// One entry per world leaf that is not solid. Leaf 0 is written first and the world's leaves
	// follow, so entry n belongs to leaf n + 1.
	std::vector<int> clusterAreas;

	using FamilyWriter::FamilyWriter;

	std::vector<uint8_t> texinfo;

	// Embedded textures with their pixels; an absent one has offset -1.
	void WriteDrawableTextures() {
		const int n = (int)spec.shaders.size();
		PutInt( textures, n );
		// Offsets count from the start of the lump, past the count and the offset table. Two
		// textures of size 16 start at 12 and 308, as each takes 40 bytes of header and 256 of
		// pixels.
		size_t at = 4 + 4 * (size_t)n;
		std::vector<uint8_t> body;
		for( const Shader &sh : spec.shaders ) {
			if( sh.absent ) {
				PutInt( textures, -1 );
				continue;
			}
			PutInt( textures, (int32_t)( at + body.size() ) );
			const size_t slash = sh.name.rfind( '/' );
			PutName( body, slash == std::string::npos ? sh.name : sh.name.substr( slash + 1 ), 16 );
			PutInt( body, sh.texSize );
			PutInt( body, sh.texSize );
			// All four mip offsets point just past the 40-byte header, so the levels share one
			// block of pixels. That works because the block has a single colour and the smaller
			// levels need less of it.
			for( int i = 0; i < 4; i++ )
				PutInt( body, 40 );
			body.insert( body.end(), (size_t)sh.texSize * sh.texSize, sh.pixel );
		}
		textures.insert( textures.end(), body.begin(), body.end() );
		// Absent textures get their records too, which keeps the numbering of TexinfoOf.
		for( size_t s = 0; s < spec.shaders.size(); s++ ) {
			for( int axis = 0; axis < 3; axis++ ) {
				PutTexVecs( texinfo, axis );
				PutInt( texinfo, (int32_t)s );
				PutInt( texinfo, 0 );
			}
		}
	}

	void WriteTextures() {
		if( spec.drawable ) {
			WriteDrawableTextures();
			return;
		}
		PutInt( textures, (int)spec.shaders.size() );
		// Headers without pixels, 40 bytes each: with three shaders they start at 16, 56 and 96.
		// Size and mip offsets are zero.
		const int32_t first = 4 + 4 * (int32_t)spec.shaders.size();
		for( size_t i = 0; i < spec.shaders.size(); i++ )
			PutInt( textures, first + 40 * (int32_t)i );
		for( const Shader &sh : spec.shaders ) {
			const size_t slash = sh.name.rfind( '/' );
			PutName( textures, slash == std::string::npos ? sh.name : sh.name.substr( slash + 1 ), 16 );
			for( int i = 0; i < 6; i++ )
				PutInt( textures, 0 );
		}
	}

	void PutLeaf( int contents, int visofs, const Vec3 &mins, const Vec3 &maxs ) {
		PutInt( leafs, contents );
		PutInt( leafs, visofs );
		PutShortBox( leafs, mins, maxs );
		PutShort( leafs, 0 );
		PutShort( leafs, 0 );
		PutInt( leafs, 0 );
	}

	// The contents of the boxes holding the region: solid over everything, then the lowest value.
	int RegionContents( const std::vector<Box> &boxes, const Vec3 &mins, const Vec3 &maxs ) const {
		// Only boxes that hold the whole region count. Inside both water (-3) and lava (-5) the
		// result is -5.
		int contents = Q1_EMPTY;
		for( const Box &b : boxes ) {
			if( !Inside( mins, maxs, b ) )
				continue;
			const int c = Q1LeafContents( spec.shaders[spec.brushes[b.brush].shader] );
			if( c == Q1_SOLID )
				return Q1_SOLID;
			if( c < contents )
				contents = c;
		}
		return contents;
	}

	// Solid regions share leaf 0, the outside; the world's other leaves are its vis leaves.
	int AddLeaf( const std::vector<Box> &boxes, const Vec3 &mins, const Vec3 &maxs, bool world ) {
		const int contents = RegionContents( boxes, mins, maxs );
		// Child value -1 is leaf 0, which Write puts out before any model.
		if( contents == Q1_SOLID )
			return -1;
		int visofs = -1;
		if( world ) {
			visofs = (int)clusterAreas.size();  // the vis leaf number for now; made an offset later
			clusterAreas.push_back( AreaOf( spec, mins, maxs ) );
		}
		PutLeaf( contents, visofs, mins, maxs );
		NoteLeaf( (int)leafs.size() / 28 - 1, mins, maxs, world );
		return -1 - ( (int)leafs.size() / 28 - 1 );
	}

	// The solid brushes of a model grown by a hull's box: a point outside them keeps the box clear.
	std::vector<Box> GrownBoxes( int model, int hull ) const {
		std::vector<Box> grown;
		for( const Box &b : ModelBoxes( model ) ) {
			if( Q1LeafContents( spec.shaders[spec.brushes[b.brush].shader] ) != Q1_SOLID )
				continue;
			Box g = b;
			for( int j = 0; j < 3; j++ ) {
				// The box reaches up from its origin by hullMaxs, so the brush grows down by that
				// much, and up by the depth below the origin. In hull 1 a brush with z from 0 to
				// 64 becomes -32 to 88.
				g.mins[j] -= hullMaxs[hull][j];
				g.maxs[j] -= hullMins[hull][j];
			}
			grown.push_back( g );
		}
		return grown;
	}

	void WriteModel( int model ) {
		const std::vector<Box> boxes = ModelBoxes( model );
		// The fourth head is not built and stays 0.
		int heads[4] = {};
		heads[0] = BuildTree( nodes, 24, 2, boxes, [&]( const Vec3 &mins, const Vec3 &maxs ) {
			return AddLeaf( boxes, mins, maxs, model == 0 );
		}, model == 0 );
		for( int hull = 1; hull < 3; hull++ ) {
			const std::vector<Box> grown = GrownBoxes( model, hull );
			// Clip nodes have no leaf records: a negative child is the contents value itself. All
			// models and both hulls append to the same clipnodes.
			heads[hull] = BuildTree( clipnodes, 8, 2, grown, [&]( const Vec3 &mins, const Vec3 &maxs ) {
				return RegionContents( grown, mins, maxs ) == Q1_SOLID ? Q1_SOLID : Q1_EMPTY;
			} );
		}
		if( heads[0] < 0 )
			throw std::invalid_argument( "a model needs a brush to split on" );
		PutModelBounds( model, boxes );
		for( int h : heads )
			PutInt( models, h );
		// Read after the world tree is built, as AddLeaf fills clusterAreas on the way.
		PutInt( models, model == 0 ? (int)clusterAreas.size() : 0 );
		PutInt( models, 0 );
		PutInt( models, 0 );
	}

	// Turns the vis leaf numbers kept in the leaves into row offsets.
	void WriteVisibility() {
		// Runs once, after all trees, because each row needs the complete clusterAreas and the
		// field at byte 4 is overwritten. Leaf 0 and the leaves of other models hold -1 and keep
		// it; without visibility the world's leaves get 0.
		for( size_t i = 0; i < leafs.size() / 28; i++ ) {
			int32_t visleaf;
			memcpy( &visleaf, leafs.data() + i * 28 + 4, 4 );
			int32_t ofs = -1;
			if( visleaf >= 0 && spec.withVisibility ) {
				ofs = (int32_t)visibility.size();
				const std::vector<uint8_t> packed = CompressRow( VisRow( spec, clusterAreas, visleaf ) );
				visibility.insert( visibility.end(), packed.begin(), packed.end() );
			} else if( visleaf >= 0 ) {
				ofs = 0;
			}
			memcpy( leafs.data() + i * 28 + 4, &ofs, 4 );
		}
	}

	std::vector<uint8_t> Write() {
		WriteTextures();
		// Must come before any model, since AddLeaf returns -1 for solid regions and counts on
		// this leaf being number 0.
		PutLeaf( Q1_SOLID, -1, { 0, 0, 0 }, { 0, 0, 0 } );
		for( int m = 0; m <= maxmodel; m++ )
			WriteModel( m );
		WriteVisibility();
		if( spec.drawable ) {
			CutWorldFaces( 0 );
			WriteFaceLumps( true, nodes, 24, 20, leafs );
			const int32_t range[2] = { 0, (int32_t)faces.size() };
			// Byte 56 of the first model record: 36 of bounds and origin, 16 for four heads and 4
			// for the leaf count come first.
			memcpy( models.data() + 56, range, 8 );
		}
		const std::vector<uint8_t> ents = EntityLump( spec );
		std::vector<const std::vector<uint8_t> *> lumps( q1::NUM_LUMPS, nullptr );
		lumps[q1::LUMP_ENTITIES] = &ents;
		lumps[q1::LUMP_PLANES] = &planes;
		lumps[q1::LUMP_TEXTURES] = &textures;
		lumps[q1::LUMP_VISIBILITY] = &visibility;
		lumps[q1::LUMP_NODES] = &nodes;
		lumps[q1::LUMP_CLIPNODES] = &clipnodes;
		lumps[q1::LUMP_LEAFS] = &leafs;
		lumps[q1::LUMP_MODELS] = &models;
		if( spec.drawable ) {
			lumps[q1::LUMP_VERTEXES] = &vertexes;
			lumps[q1::LUMP_TEXINFO] = &texinfo;
			lumps[q1::LUMP_FACES] = &faceLump;
			lumps[q1::LUMP_LIGHTING] = &lighting;
			lumps[q1::LUMP_LEAFFACES] = &leaffaces;
			lumps[q1::LUMP_EDGES] = &edges;
			lumps[q1::LUMP_SURFEDGES] = &surfedges;
		}
		std::vector<uint8_t> head;
		// This layout opens with the version number and has no magic before it.
		PutInt( head, 29 );
		return LayOutLumps( head, lumps );
	}
};

} // namespace

std::vector<uint8_t> WriteQ2Map( const MapSpec &spec ) {
	Q2Writer w( spec );
	return w.Write();
}

std::vector<uint8_t> WriteQ1Map( const MapSpec &spec ) {
	Q1Writer w( spec );
	return w.Write();
}

std::vector<uint8_t> WriteLitFile( const std::vector<uint8_t> &q1map, const uint8_t scale[3] ) {
	std::vector<uint8_t> out;
	PutBytes( out, "QLIT", 4 );
	PutInt( out, 1 );
	const int32_t ofs = LumpOffset( q1map, q1::LUMP_LIGHTING ), len = LumpLength( q1map, q1::LUMP_LIGHTING );
	// Each light byte becomes three colour bytes in the same order, so the sample at offset k is
	// found at 8 + 3k, after the header. A scale of 255 keeps the level; level 128 with scale 128
	// gives 64.
	for( int32_t i = 0; i < len; i++ )
		for( int c = 0; c < 3; c++ )
			out.push_back( (uint8_t)( q1map[ofs + i] * scale[c] / 255 ) );
	return out;
}

} // namespace mapwriter
