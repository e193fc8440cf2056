// The BSP tree the map writers share: a region split on the faces of axis-aligned boxes.
#pragma once

#include <functional>
#include <vector>

#include "map_writer.h"

namespace mapwriter {

struct Box {
	Vec3 mins, maxs;
	int brush;  // index into the spec's brushes
};

inline bool Overlaps( const Vec3 &amins, const Vec3 &amaxs, const Vec3 &bmins, const Vec3 &bmaxs ) {
	for( int j = 0; j < 3; j++ ) {
		if( amins[j] > bmaxs[j] || amaxs[j] < bmins[j] )
			return false;
	}
	return true;
}

inline bool Inside( const Vec3 &mins, const Vec3 &maxs, const Box &b ) {
	for( int j = 0; j < 3; j++ ) {
		if( b.mins[j] > mins[j] || b.maxs[j] < maxs[j] )
			return false;
	}
	return true;
}

// Splits a region on the faces of the boxes inside it until no face crosses a region. Nodes are
// numbered before their children, so every subtree's nodes follow its head.
struct TreeBuilder {
	const std::vector<Box> &boxes;
	std::function<int( const Vec3 &, const Vec3 & )> leaf;    // a region's child value (negative)
	std::function<int()> reserveNode;
	std::function<void( int node, int plane, int front, int back, const Vec3 &, const Vec3 & )> fillNode;
	std::function<int( int axis, float dist )> addPlane;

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

	int Build( const Vec3 &mins, const Vec3 &maxs ) {
		int axis;
		float dist;
		if( !FindSplit( mins, maxs, &axis, &dist ) )
			return leaf( mins, maxs );
		const int node = reserveNode();
		const int plane = addPlane( axis, dist );
		Vec3 fmins = mins, bmaxs = maxs;
		fmins[axis] = dist;
		bmaxs[axis] = dist;
		const int front = Build( fmins, maxs );
		const int back = Build( mins, bmaxs );
		fillNode( node, plane, front, back, mins, maxs );
		return node;
	}
};

} // namespace mapwriter
