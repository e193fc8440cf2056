// The sky: a box of six 9 x 9 grids around the eye with cloud and box image coordinates, the
// projection of visible sky surfaces onto the box sides, and drawing the covered parts of the box
// at the far end of the depth range.
#include <cmath>

#include "ref_gl/world/r_sky.h"

// Drawing the sky takes three steps that share state within a view. R_ClearSky empties the covered
// rectangle of each box side in ri.skyMins and ri.skyMaxs, R_AddSkySurface then widens those
// rectangles by the triangles it projects, and R_DrawSky turns them into grid cells and draws only
// these. The element lists below belong to no single dome: the meshes of the created domes point
// into them, and R_SkyCoveredCells rewrites them, so it has to run before a dome's meshes are
// pushed.
elem_t r_skydome_elems[6][SKY_MAXELEMS];
meshbuffer_t r_skydome_mbuffer;
fog_t *r_skyfog;
const surface_t *r_warpface;
bool r_warpfacevis;

// The fog collected for one world must not reach the sky of the next.
static const model_t *r_skyfogworld;

// Compares world pointers, so it must run before r_skyfog is read or filled: R_SkyFogBits
// subtracts the current world's fog array from that pointer, which means nothing for a fog of
// another world.
static void R_ForgetSkyFogOfOldWorld( void ) {
	if( r_skyfogworld != r_worldmodel ) {
		r_skyfog = nullptr;
		r_skyfogworld = r_worldmodel;
	}
}

// Normals of six planes through the eye, lying diagonally between pairs of axes. The signs against
// them tell which axis dominates: (3, 1, 0) gives 4 on the first and 2 on the second, both
// positive, which means x is larger than |y|.
static const float skyclip[6][3] = {
	{ 1, 1, 0 }, { 1, -1, 0 }, { 0, -1, 1 }, { 0, 1, 1 }, { 1, 0, 1 }, { -1, 0, 1 }
};

// 1 = s, 2 = t, 3 = distance; negative: negated
static const int st_to_vec[6][3] = {
	{ 3, -1, 2 }, { -3, 1, 2 }, { 1, 3, 2 }, { -1, -3, 2 }, { -2, -1, 3 }, { 2, -1, -3 }
};

// 1 = x, 2 = y, 3 = z; negative: negated
static const int vec_to_st[6][3] = {
	{ -2, 3, 1 }, { 2, 3, -1 }, { 1, 3, 2 }, { -1, 3, -2 }, { -2, -1, 3 }, { -2, 1, -3 }
};

// Shader slot for each side. Sides 1 and 2 are exchanged: -x takes slot 2 and +y takes slot 1.
static const int skytexorder[6] = { 0, 2, 1, 3, 4, 5 };

// Codes count from 1 because a zero could not carry a sign: code -2 gives -v[1].
static float R_SkyComponent( const float *v, int code ) {
	return code < 0 ? -v[-code - 1] : v[code - 1];
}

// A signed reordering of (s, t, dist), so it is linear and also works on differences. On side 0,
// whose row is 3, -1, 2, the input (-1, -1, 1) becomes (1, 1, -1).
void MakeSkyVec( float s, float t, float dist, int side, vec3_t out ) {
	const float b[3] = { s, t, dist };
	for( int j = 0; j < 3; j++ )
		out[j] = R_SkyComponent( b, st_to_vec[side][j] );
}

// ---- the dome ----

void R_AddSkydomeToFarclip( const skydome_t *skydome ) {
	// A corner of the box is about 1.73 times skyHeight from the eye, so twice the height holds
	// the whole box. The minimum is only raised here, which lets the tallest dome win.
	const float d = skydome->skyHeight * 2;
	if( r_farclip_min < d )
		r_farclip_min = d;
}

static void Gen_BoxSide( skydome_t *skydome, int side ) {
	mesh_t *mesh = &skydome->meshes[side];
	vec3_t orig, drow, dcol;
	// One corner of the side and the steps to the next row and column. The steps are differences,
	// hence distance 0; eight steps of 0.25 lead from -1 to 1.
	MakeSkyVec( -1, -1, 1, side, orig );
	MakeSkyVec( 0, 0.25f, 0, side, drow );
	MakeSkyVec( 0.25f, 0, 0, side, dcol );

	vec3_t row;
	VectorCopy( orig, row );
	for( int r = 0; r < SKY_GRIDSIZE; r++ ) {
		vec3_t p;
		VectorCopy( row, p );
		for( int c = 0; c < SKY_GRIDSIZE; c++ ) {
			const int v = r * SKY_GRIDSIZE + c;
			VectorScale( p, skydome->skyHeight, mesh->xyzArray[v] );
			mesh->xyzArray[v][3] = 0;
			Vector4Set( mesh->normalsArray[v], 0, 0, 0, 0 );

			vec3_t w;
			VectorCopy( p, w );
			// Only the copy is normalized; p has to stay on the flat side because the next column
			// is reached by adding dcol to it.
			VectorNormalize( w );
			// distance along w from an eye 9 units above the centre of a sphere of radius 10 to it
			const double k = std::sqrt( 81.0 * ( (double)w[2] * w[2] - 1.0 ) + 100.0 ) - 9.0 * w[2];
			// The bottom has no array for cloud coordinates, so side 5 must not be written here.
			if( side < 5 ) {
				vec2_t &st = skydome->sphereStCoords[side][v];
				// Straight up, k is 10 - 9 = 1 and both coordinates are 0.5. Towards +x on the
				// horizon k is the root of 19, about 4.36, which gives (1 - 0.545) / 2, about
				// 0.23. Below the horizon k grows further and the clamp holds the result in 0 to
				// 1.
				st[0] = ( std::clamp( (float)( -w[0] * k * 0.125 ), -1.0f, 1.0f ) + 1 ) * 0.5f;
				st[1] = ( std::clamp( (float)( -w[1] * k * 0.125 ), -1.0f, 1.0f ) + 1 ) * 0.5f;
			}
			// The image's second coordinate runs against the rows: row 0 gets 1 and row 8 gets 0.
			skydome->linearStCoords[side][v][0] = c * 0.125f;
			skydome->linearStCoords[side][v][1] = 1 - r * 0.125f;
			VectorAdd( p, dcol, p );
		}
		VectorAdd( row, drow, row );
	}
}

static void Gen_Box( skydome_t *skydome ) {
	for( int side = 0; side < 6; side++ )
		Gen_BoxSide( skydome, side );
}

skydome_s *R_CreateSkydome( float skyheight, shader_s **farboxShaders, shader_s **nearboxShaders ) {
	// Everything lives in one block: the struct, six meshes, then the vertex arrays side by side.
	// This sum has to match the carving below, with cloud coordinates counted for five sides only.
	const size_t perSide = sizeof( mesh_t ) + SKY_NUMVERTS * ( sizeof( vec4_t ) * 2 + sizeof( vec2_t ) );
	const size_t size = sizeof( skydome_t ) + 6 * perSide + 5 * SKY_NUMVERTS * sizeof( vec2_t );
	uint8_t *buffer = static_cast<uint8_t *>( Mem_Alloc( r_shadersmempool, size ) );
	memset( buffer, 0, size );

	skydome_t *skydome = reinterpret_cast<skydome_t *>( buffer );
	buffer += sizeof( skydome_t );
	skydome->skyHeight = skyheight;
	for( int i = 0; i < 6; i++ ) {
		// A missing shader array leaves six null slots, and R_DrawSky looks at slot 0 to decide
		// whether there is such a box.
		skydome->farboxShaders[i] = farboxShaders ? farboxShaders[i] : nullptr;
		skydome->nearboxShaders[i] = nearboxShaders ? nearboxShaders[i] : nullptr;
	}

	skydome->meshes = reinterpret_cast<mesh_t *>( buffer );
	buffer += 6 * sizeof( mesh_t );
	for( int side = 0; side < 6; side++ ) {
		mesh_t *mesh = &skydome->meshes[side];
		mesh->numVerts = SKY_NUMVERTS;
		mesh->xyzArray = reinterpret_cast<vec4_t *>( buffer );
		buffer += SKY_NUMVERTS * sizeof( vec4_t );
		mesh->normalsArray = reinterpret_cast<vec4_t *>( buffer );
		buffer += SKY_NUMVERTS * sizeof( vec4_t );
		if( side < 5 ) {
			skydome->sphereStCoords[side] = reinterpret_cast<vec2_t *>( buffer );
			buffer += SKY_NUMVERTS * sizeof( vec2_t );
		}
		skydome->linearStCoords[side] = reinterpret_cast<vec2_t *>( buffer );
		buffer += SKY_NUMVERTS * sizeof( vec2_t );
		// The meshes borrow the shared element table; the count set here is only the upper limit,
		// 8 * 8 * 6 = 384, and is replaced before a side is drawn.
		mesh->elems = r_skydome_elems[side];
		mesh->numElems = SKY_MAXELEMS;
	}

	// Writes through the array pointers set in the loop above, so it cannot come earlier.
	Gen_Box( skydome );
	R_AddSkydomeToFarclip( skydome );
	return skydome;
}

// The meshes and coordinate arrays go with the one block. The shaders are only referred to and are
// not released.
void R_FreeSkydome( skydome_s *skydome ) {
	if( skydome )
		Mem_Free( skydome );
}

void R_TouchSkydome( skydome_s *skydome ) {
	if( !skydome )
		return;
	for( int i = 0; i < 6; i++ ) {
		if( skydome->farboxShaders[i] )
			R_TouchShader( skydome->farboxShaders[i] );
		if( skydome->nearboxShaders[i] )
			R_TouchShader( skydome->nearboxShaders[i] );
	}
	R_AddSkydomeToFarclip( skydome );
}

// ---- projecting sky surfaces onto the box ----

void R_ClearSky( void ) {
	R_ForgetSkyFogOfOldWorld();
	r_skyfog = nullptr;
	for( int i = 0; i < 6; i++ ) {
		// The ranges start inside out, so the first projected vertex sets both ends, and an
		// untouched side fails the minimum-below-maximum test in R_SkyCoveredCells.
		ri.skyMins[0][i] = ri.skyMins[1][i] = 9999999;
		ri.skyMaxs[0][i] = ri.skyMaxs[1][i] = -9999999;
	}
}

// Expects a polygon already clipped to a single side. The sum of the vertices points the same way
// as their average, and its largest component picks the side: (5, -7, 2) gives side 3, -y. Ties
// fall to up or down.
static void DrawSkyPolygon( int nump, const vec3_t *vecs ) {
	vec3_t v = { 0, 0, 0 };
	for( int i = 0; i < nump; i++ )
		VectorAdd( vecs[i], v, v );
	const float av[3] = { std::fabs( v[0] ), std::fabs( v[1] ), std::fabs( v[2] ) };
	int axis;
	if( av[0] > av[1] && av[0] > av[2] )
		axis = v[0] < 0 ? 1 : 0;
	else if( av[1] > av[2] && av[1] > av[0] )
		axis = v[1] < 0 ? 3 : 2;
	else
		axis = v[2] < 0 ? 5 : 4;

	// The first sky surface that has a fog decides it for the sky; later ones do not replace it.
	if( !r_skyfog && r_warpface )
		r_skyfog = r_warpface->fog;
	r_warpfacevis = true;

	for( int i = 0; i < nump; i++ ) {
		// Distance along the side's axis. Vertices at or near the eye are left out, since the
		// division below would give huge or undefined coordinates.
		const float dv = R_SkyComponent( vecs[i], vec_to_st[axis][2] );
		if( dv < 0.001f )
			continue;
		// Undoes MakeSkyVec: on side 0 the vertex (10, -5, 2) has dv 10, so s = 0.5 and t = 0.2.
		const float s = R_SkyComponent( vecs[i], vec_to_st[axis][0] ) / dv;
		const float t = R_SkyComponent( vecs[i], vec_to_st[axis][1] ) / dv;
		ri.skyMins[0][axis] = std::min( ri.skyMins[0][axis], s );
		ri.skyMins[1][axis] = std::min( ri.skyMins[1][axis], t );
		ri.skyMaxs[0][axis] = std::max( ri.skyMaxs[0][axis], s );
		ri.skyMaxs[1][axis] = std::max( ri.skyMaxs[1][axis], t );
	}
}

// Call with stage 0. Each stage handles one plane of skyclip and passes the pieces to the next; at
// stage 6 a piece lies within one side and is projected.
void ClipSkyPolygon( int nump, vec3_t *vecs, int stage ) {
	if( nump > SKY_MAX_CLIP_VERTS )
		Com_Error( ERR_DROP, "ClipSkyPolygon: MAX_CLIP_VERTS" );
	if( stage == 6 ) {
		DrawSkyPolygon( nump, vecs );
		return;
	}

	enum { SIDE_FRONT, SIDE_BACK, SIDE_ON };
	float dists[SKY_MAX_CLIP_VERTS];
	int sides[SKY_MAX_CLIP_VERTS];
	bool front = false, back = false;
	const float *norm = skyclip[stage];
	for( int i = 0; i < nump; i++ ) {
		// The planes go through the eye, so the dot product alone tells the side. The normals are
		// about 1.41 long, which makes the 0.1 margin about 0.07 units.
		const float d = DotProduct( vecs[i], norm );
		if( d > 0.1f ) {
			front = true;
			sides[i] = SIDE_FRONT;
		} else if( d < -0.1f ) {
			back = true;
			sides[i] = SIDE_BACK;
		} else {
			sides[i] = SIDE_ON;
		}
		dists[i] = d;
	}
	if( !front || !back ) {
		ClipSkyPolygon( nump, vecs, stage + 1 );
		return;
	}

	// a convex polygon split by one plane gains at most one vertex on each side
	vec3_t newv[2][SKY_MAX_CLIP_VERTS + 2];
	int newc[2] = { 0, 0 };
	for( int i = 0; i < nump; i++ ) {
		const int n = ( i + 1 ) % nump;
		switch( sides[i] ) {
			case SIDE_FRONT:
				VectorCopy( vecs[i], newv[0][newc[0]++] );
				break;
			case SIDE_BACK:
				VectorCopy( vecs[i], newv[1][newc[1]++] );
				break;
			// A vertex on the plane belongs to both halves and so needs no intersection point.
			default:
				VectorCopy( vecs[i], newv[0][newc[0]++] );
				VectorCopy( vecs[i], newv[1][newc[1]++] );
				break;
		}
		if( sides[i] == SIDE_ON || sides[n] == SIDE_ON || sides[n] == sides[i] )
			continue;
		// Only an edge from front to back gets here, so the divisor is at least 0.2. Distances 3
		// and -1 give 3 / 4 = 0.75 of the way to the next vertex.
		const float d = dists[i] / ( dists[i] - dists[n] );
		for( int j = 0; j < 3; j++ )
			newv[0][newc[0]][j] = vecs[i][j] + d * ( vecs[n][j] - vecs[i][j] );
		VectorCopy( newv[0][newc[0]], newv[1][newc[1]] );
		newc[0]++;
		newc[1]++;
	}
	ClipSkyPolygon( newc[0], newv[0], stage + 1 );
	ClipSkyPolygon( newc[1], newv[1], stage + 1 );
}

bool R_AddSkySurface( const surface_t *surf ) {
	R_ForgetSkyFogOfOldWorld();
	r_warpface = surf;
	r_warpfacevis = false;
	const mesh_t *mesh = surf ? surf->mesh : nullptr;
	if( !mesh )
		return false;
	for( int i = 0; i + 2 < mesh->numElems; i += 3 ) {
		vec3_t verts[4];
		bool valid = true;
		for( int j = 0; j < 3; j++ ) {
			const elem_t e = mesh->elems[i + j];
			// One bad index drops its triangle only; the rest of the mesh is still projected.
			if( e >= mesh->numVerts ) {
				valid = false;
				break;
			}
			VectorSubtract( mesh->xyzArray[e], ri.viewOrigin, verts[j] );
		}
		if( valid )
			ClipSkyPolygon( 3, verts, 0 );
	}
	return r_warpfacevis;
}

// ---- drawing ----

bool R_SkyCoveredCells( const skydome_t *skydome, int *numElems, vec3_t mins, vec3_t maxs ) {
	bool covered = false;
	ClearBounds( mins, maxs );
	for( int side = 0; side < 6; side++ ) {
		numElems[side] = 0;
		// A side without width or height counts as not covered, as does one that no polygon
		// reached.
		if( ri.skyMins[0][side] >= ri.skyMaxs[0][side] || ri.skyMins[1][side] >= ri.skyMaxs[1][side] )
			continue;
		// The low end rounds down and the high end takes one more cell, so partly covered cells
		// are drawn whole: a range of -0.3 to 0.3 gives 2.8 and 5.2, that is cells 2 to 5.
		auto cell = []( float v ) { return std::clamp( (int)( ( v + 1 ) * 0.5f * 8 ), 0, 8 ); };
		const int smin = cell( ri.skyMins[0][side] ), tmin = cell( ri.skyMins[1][side] );
		const int smax = std::min( (int)( ( ri.skyMaxs[0][side] + 1 ) * 0.5f * 8 ) + 1, 8 );
		const int tmax = std::min( (int)( ( ri.skyMaxs[1][side] + 1 ) * 0.5f * 8 ) + 1, 8 );
		elem_t *elem = r_skydome_elems[side];
		int n = 0;
		for( int t = tmin; t < tmax; t++ ) {
			for( int s = smin; s < smax; s++ ) {
				const elem_t a = (elem_t)( t * SKY_GRIDSIZE + s );
				elem[n++] = a;
				elem[n++] = a + SKY_GRIDSIZE;
				elem[n++] = a + 1;
				elem[n++] = a + 1;
				elem[n++] = a + SKY_GRIDSIZE;
				elem[n++] = a + SKY_GRIDSIZE + 1;
			}
		}
		numElems[side] = n;
		if( !n )
			continue;
		covered = true;
		if( skydome ) {
			// Two opposite corners suffice because the covered block is a flat rectangle. The
			// points are relative to the eye until R_DrawSky adds the view origin.
			AddPointToBounds( skydome->meshes[side].xyzArray[tmin * SKY_GRIDSIZE + smin], mins, maxs );
			AddPointToBounds( skydome->meshes[side].xyzArray[tmax * SKY_GRIDSIZE + smax], mins, maxs );
		}
	}
	return covered;
}

static uint32_t R_SkyFogBits( void ) {
	if( !r_skyfog || !r_worldbrushmodel || !r_worldbrushmodel->fogs )
		return 0;
	const ptrdiff_t n = r_skyfog - r_worldbrushmodel->fogs;
	if( n < 0 || n >= r_worldbrushmodel->numfogs )
		return 0;
	// One is added so that zero can stand for no fog.
	return (uint32_t)( n + 1 ) << MB_FOG_SHIFT;
}

static void R_SkyMeshBuffer( const shader_t *shader, int numElems ) {
	r_skydome_mbuffer = meshbuffer_t{};
	r_skydome_mbuffer.shaderkey = (uint32_t)shader->sortkey;
	r_skydome_mbuffer.sortkey = R_SkyFogBits();
	r_skydome_mbuffer.dlightbits = 0;
	r_skydome_mbuffer.numVerts = SKY_NUMVERTS;
	r_skydome_mbuffer.numElems = (uint32_t)numElems;
}

static void R_DrawSkySide( skydome_t *skydome, int side, shader_t *shader, int features, const int *numElems ) {
	if( !shader || !numElems[side] )
		return;
	mesh_t *mesh = &skydome->meshes[side];
	mesh->numElems = (uint16_t)numElems[side];
	mesh->stArray = skydome->linearStCoords[side];
	R_SkyMeshBuffer( shader, numElems[side] );
	if( R_PushMesh( mesh, false, (meshfeatures_t)features ) ) {
		R_ShareViewWithBackend();
		R_RenderMeshBuffer( &r_skydome_mbuffer, nullptr );
	}
}

static void R_DrawSkyBox( skydome_t *skydome, shader_t **shaders, const int *numElems ) {
	// The first shader's features serve for the whole box, so slot 0 must be set; a null in
	// another slot only leaves out its side.
	const int features = shaders[0]->features;
	for( int side = 0; side < 6; side++ )
		R_DrawSkySide( skydome, side, shaders[skytexorder[side]], features, numElems );
}

static void R_DrawBlackBottom( skydome_t *skydome, const int *numElems ) {
	shader_t *shader = R_OcclusionShader();
	if( !shader || !shader->numpasses )
		return;
	// This shader comes from R_OcclusionShader and is not the sky's own, so depth writing is off
	// for this one draw and on again afterwards.
	shader->flags &= ~SHADER_DEPTHWRITE;
	shader->passes[0].flags &= ~GLSB_DEPTH_WRITE;
	R_DrawSkySide( skydome, 5, shader, shader->features, numElems );
	shader->flags |= SHADER_DEPTHWRITE;
	shader->passes[0].flags |= GLSB_DEPTH_WRITE;
}

bool R_DrawSky( shader_t *shader ) {
	if( !shader )
		return false;
	const int index = (int)( shader - r_shaders );
	if( index < 0 || index >= MAX_SHADERS )
		return false;
	skydome_t *skydome = r_skydomes[index];
	if( !skydome )
		return false;

	int numElems[6];
	vec3_t mins, maxs;
	if( !R_SkyCoveredCells( skydome, numElems, mins, maxs ) )
		return false;
	VectorAdd( mins, ri.viewOrigin, mins );
	VectorAdd( maxs, ri.viewOrigin, maxs );

	// Leaves before any matrix, entity or depth state has been changed, so there is nothing to
	// restore on this path.
	if( ri.refdef.rdflags & SCENEFLAG_SKYPORTAL )
		return R_DrawSkyPortal( &ri.refdef.skyportal, mins, maxs );

	R_ForgetSkyFogOfOldWorld();
	const float depthmin = gldepthmin, depthmax = gldepthmax;
	GL_DepthRange( 1, 1 );

	mat4x4_t savedModelview, centred;
	Matrix4_Copy( ri.modelviewMatrix, savedModelview );
	Matrix4_Copy( ri.worldviewMatrix, ri.modelviewMatrix );
	Matrix4_Copy( ri.worldviewMatrix, centred );
	// Elements 12 to 14 hold the translation. Without them the box turns with the view but stays
	// centred on the eye.
	centred[12] = centred[13] = centred[14] = 0;
	centred[15] = 1;
	qglLoadMatrixf( centred );
	// the back end reads the model-view of the view for its programs: give it the centred one
	Matrix4_Copy( centred, ri.modelviewMatrix );

	entity_t *savedCurrent = ri.currententity, *savedPrevious = ri.previousentity;
	model_t *savedModel = ri.currentmodel;
	if( ri.currententity != r_worldent ) {
		ri.previousentity = ri.currententity;
		ri.currententity = r_worldent;
		ri.currentmodel = r_worldent->model;
	}

	// The box stands around the eye and not where the sky surfaces are, so a clip plane could cut
	// pieces out of it.
	const bool clipPlane = ( ri.params & PASS_CLIPPLANE ) != 0;
	if( clipPlane )
		R_EnableClipPlane( false );

	if( !r_skyfog && r_worldbrushmodel && r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) )
		r_skyfog = r_worldbrushmodel->globalfog;

	if( skydome->farboxShaders[0] )
		R_DrawSkyBox( skydome, skydome->farboxShaders, numElems );
	else
		R_DrawBlackBottom( skydome, numElems );

	if( shader->numpasses ) {
		bool pushed = false;
		R_SkyMeshBuffer( shader, 0 );
		// The sides are pushed one after another and rendered by one call, with the element counts
		// summed. The loop ends before the bottom, which has no cloud coordinates.
		for( int side = 0; side < 5; side++ ) {
			if( !numElems[side] )
				continue;
			mesh_t *mesh = &skydome->meshes[side];
			mesh->numElems = (uint16_t)numElems[side];
			mesh->stArray = skydome->sphereStCoords[side];
			if( R_PushMesh( mesh, false, (meshfeatures_t)shader->features ) )
				pushed = true;
			r_skydome_mbuffer.numElems += (uint32_t)numElems[side];
		}
		if( pushed ) {
			R_ShareViewWithBackend();
			R_RenderMeshBuffer( &r_skydome_mbuffer, nullptr );
		}
	}

	// Drawn last, so that it lies over the clouds.
	if( skydome->nearboxShaders[0] )
		R_DrawSkyBox( skydome, skydome->nearboxShaders, numElems );

	if( clipPlane )
		R_EnableClipPlane( true );
	GL_DepthRange( depthmin, depthmax );
	ri.currententity = savedCurrent;
	ri.previousentity = savedPrevious;
	ri.currentmodel = savedModel;
	Matrix4_Copy( savedModelview, ri.modelviewMatrix );
	qglLoadMatrixf( ri.worldviewMatrix );
	r_skyfog = nullptr;
	return true;
}
