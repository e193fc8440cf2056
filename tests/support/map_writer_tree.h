// What the map writers share: the BSP tree (a region split on the faces of axis-aligned boxes),
// little-endian record fields, areas, visibility rows and the lump layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "map_writer.h"

namespace mapwriter {

constexpr float WORLD_MARGIN = 64;  // a tree's region reaches this far beyond its boxes

struct Box {
	Vec3 mins, maxs;
	int brush;  // index into the map description's brushes
};

inline void PutBytes( std::vector<uint8_t> &b, const void *p, size_t n ) {
	const uint8_t *u = static_cast<const uint8_t *>( p );
	b.insert( b.end(), u, u + n );
}
inline void PutInt( std::vector<uint8_t> &b, int32_t v ) { PutBytes( b, &v, 4 ); }
inline void PutShort( std::vector<uint8_t> &b, int16_t v ) { PutBytes( b, &v, 2 ); }
inline void PutFloat( std::vector<uint8_t> &b, float v ) { PutBytes( b, &v, 4 ); }
inline void PutName( std::vector<uint8_t> &b, const std::string &name, size_t size ) {
	std::vector<char> field( size, '\0' );
	memcpy( field.data(), name.data(), std::min( name.size(), size - 1 ) );
	PutBytes( b, field.data(), size );
}
inline void PutFloatBox( std::vector<uint8_t> &b, const Vec3 &mins, const Vec3 &maxs ) {
	for( float f : mins )
		PutFloat( b, f );
	for( float f : maxs )
		PutFloat( b, f );
}
// Bounds as the older families' shorts, clamped to their range.
inline void PutShortBox( std::vector<uint8_t> &b, const Vec3 &mins, const Vec3 &maxs ) {
	for( float f : mins )
		PutShort( b, (int16_t)std::max( -32768.0f, f ) );
	for( float f : maxs )
		PutShort( b, (int16_t)std::min( 32767.0f, f ) );
}

// The region a tree of the boxes splits: their bounds and a margin, and at least the margin
// around the origin.
inline void Region( const std::vector<Box> &boxes, Vec3 &mins, Vec3 &maxs ) {
	mins = { -WORLD_MARGIN, -WORLD_MARGIN, -WORLD_MARGIN };
	maxs = { WORLD_MARGIN, WORLD_MARGIN, WORLD_MARGIN };
	for( const Box &b : boxes ) {
		for( int j = 0; j < 3; j++ ) {
			mins[j] = std::min( mins[j], b.mins[j] - WORLD_MARGIN );
			maxs[j] = std::max( maxs[j], b.maxs[j] + WORLD_MARGIN );
		}
	}
}

// The area of a leaf by its centre; -1 in none.
inline int AreaOf( const MapSpec &spec, const Vec3 &mins, const Vec3 &maxs ) {
	Vec3 c;
	for( int j = 0; j < 3; j++ )
		c[j] = ( mins[j] + maxs[j] ) * 0.5f;
	for( size_t a = 0; a < spec.areas.size(); a++ ) {
		const Area &ar = spec.areas[a];
		if( c[0] >= ar.mins[0] && c[0] < ar.maxs[0] && c[1] >= ar.mins[1] && c[1] < ar.maxs[1] && c[2] >= ar.mins[2] &&
			c[2] < ar.maxs[2] )
			return (int)a;
	}
	return -1;
}

// A cluster's uncompressed visibility row: it sees all clusters, or those of its own area.
inline std::vector<uint8_t> VisRow( const MapSpec &spec, const std::vector<int> &clusterAreas, int cluster ) {
	std::vector<uint8_t> row( ( clusterAreas.size() + 7 ) / 8, 0 );
	for( size_t b = 0; b < clusterAreas.size(); b++ ) {
		if( !spec.visSameAreaOnly || clusterAreas[cluster] == clusterAreas[b] )
			row[b >> 3] |= (uint8_t)( 1 << ( b & 7 ) );
	}
	return row;
}

// The entity string with its terminating NUL; empty stays empty.
inline std::vector<uint8_t> EntityLump( const MapSpec &spec ) {
	std::vector<uint8_t> ents( spec.entities.begin(), spec.entities.end() );
	if( !ents.empty() )
		ents.push_back( 0 );
	return ents;
}

// The file: the head, a lump table right after it, then each lump (absent ones empty) at a
// 4-byte boundary, in lump order except that lastLump (when given) goes at the end.
inline std::vector<uint8_t> LayOutLumps( const std::vector<uint8_t> &head,
	const std::vector<const std::vector<uint8_t> *> &lumps, int lastLump = -1 ) {
	std::vector<uint8_t> out( head );
	const size_t entries = out.size();
	out.resize( entries + lumps.size() * 8, 0 );
	std::vector<size_t> order;
	for( size_t l = 0; l < lumps.size(); l++ ) {
		if( (int)l != lastLump )
			order.push_back( l );
	}
	if( lastLump >= 0 )
		order.push_back( (size_t)lastLump );
	for( size_t l : order ) {
		while( out.size() % 4 )
			out.push_back( 0 );
		const int32_t ofs = (int32_t)out.size();
		const int32_t len = lumps[l] ? (int32_t)lumps[l]->size() : 0;
		if( lumps[l] )
			out.insert( out.end(), lumps[l]->begin(), lumps[l]->end() );
		memcpy( out.data() + entries + l * 8, &ofs, 4 );
		memcpy( out.data() + entries + l * 8 + 4, &len, 4 );
	}
	return out;
}

inline bool Overlaps( const Vec3 &amins, const Vec3 &amaxs, const Vec3 &bmins, const Vec3 &bmaxs ) {
	for( int j = 0; j < 3; j++ ) {
		if( amins[j] > bmaxs[j] || amaxs[j] < bmins[j] )
			return false;
	}
	return true;
}

// Whether the box b holds the region.
inline bool Inside( const Vec3 &mins, const Vec3 &maxs, const Vec3 &bmins, const Vec3 &bmaxs ) {
	for( int j = 0; j < 3; j++ ) {
		if( bmins[j] > mins[j] || bmaxs[j] < maxs[j] )
			return false;
	}
	return true;
}
inline bool Inside( const Vec3 &mins, const Vec3 &maxs, const Box &b ) {
	return Inside( mins, maxs, b.mins, b.maxs );
}

// Splits a region on the faces of the boxes inside it until no face crosses a region. Nodes are
// numbered before their children, so every subtree's nodes follow its head.
struct TreeBuilder {
	const std::vector<Box> &boxes;
	std::function<int( const Vec3 &, const Vec3 & )> leaf;    // a region's child value (negative)
	std::function<int()> reserveNode;
	std::function<void( int node, int plane, int front, int back, const Vec3 &, const Vec3 & )> fillNode;
	std::function<int( int axis, float dist )> addPlane;
	// When positive, regions are halved across their longest side (on a whole unit) this many
	// times instead of being split on faces: leaves then hold several brushes, as in large maps.
	int gridDepth = 0;

	bool FindSplit( const Vec3 &mins, const Vec3 &maxs, int *axis, float *dist ) const {
		for( const Box &b : boxes ) {
			if( !Overlaps( mins, maxs, b.mins, b.maxs ) )
				continue;
			for( int j = 0; j < 3; j++ ) {
				for( float d : { b.mins[j], b.maxs[j] } ) {
					if( d > mins[j] && d < maxs[j] ) {
						*axis = j;
						*dist = d;
						return true;
					}
				}
			}
		}
		return false;
	}

	bool GridSplit( const Vec3 &mins, const Vec3 &maxs, int depth, int *axis, float *dist ) const {
		if( depth >= gridDepth )
			return false;
		*axis = 0;
		for( int j = 1; j < 3; j++ ) {
			if( maxs[j] - mins[j] > maxs[*axis] - mins[*axis] )
				*axis = j;
		}
		*dist = std::floor( ( mins[*axis] + maxs[*axis] ) * 0.5f );
		return *dist > mins[*axis] && *dist < maxs[*axis];
	}

	int Build( const Vec3 &mins, const Vec3 &maxs, int depth = 0 ) {
		int axis;
		float dist;
		if( gridDepth > 0 ? !GridSplit( mins, maxs, depth, &axis, &dist ) : !FindSplit( mins, maxs, &axis, &dist ) )
			return leaf( mins, maxs );
		const int node = reserveNode();
		const int plane = addPlane( axis, dist );
		Vec3 fmins = mins, bmaxs = maxs;
		fmins[axis] = dist;
		bmaxs[axis] = dist;
		const int front = Build( fmins, maxs, depth + 1 );
		const int back = Build( mins, bmaxs, depth + 1 );
		fillNode( node, plane, front, back, mins, maxs );
		return node;
	}

	// Builds over the boxes' region, appending nodes of recordSize bytes to out (fillNode
	// writes them); returns the head's child value.
	int BuildRecords( std::vector<uint8_t> &out, size_t recordSize ) {
		reserveNode = [&out, recordSize] {
			out.resize( out.size() + recordSize, 0 );
			return (int)( out.size() / recordSize ) - 1;
		};
		Vec3 mins, maxs;
		Region( boxes, mins, maxs );
		return Build( mins, maxs );
	}
};

} // namespace mapwriter
