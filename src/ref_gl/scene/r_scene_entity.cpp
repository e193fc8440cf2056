// Entity transforms, projection of points and boxes to the screen, fog lookups, the client
// game's custom colours, and the camera-facing quads of sprites, coronas and flares.
#include <cmath>

#include "ref_gl/scene/r_scene.h"

// Places entities in the world, projects points and boxes to the screen, and builds the
// camera-facing quads for sprites, coronas and flares. The transform functions write
// ri.objectMatrix and derive ri.modelviewMatrix from it, while the projection functions read the
// matrices and frustum of the current view. The quads all go through one static mesh, which every
// push overwrites before handing it to R_PushMesh. R_PushSpritePoly chooses the kind of quad from
// the mesh buffer's keys.
static uint8_t r_customColors[NUM_CUSTOMCOLORS][4];

// ---- transforms ----

static void R_LoadModelview( void ) {
	Matrix4_MultiplyFast( ri.worldviewMatrix, ri.objectMatrix, ri.modelviewMatrix );
	GL_CountState();
	qglLoadMatrixf( ri.modelviewMatrix );
}

// The object matrix is reset as well, so that code reading it later sees world space and not the
// previous entity's transform.
void R_LoadIdentity( void ) {
	Matrix4_Identity( ri.objectMatrix );
	Matrix4_Copy( ri.worldviewMatrix, ri.modelviewMatrix );
	GL_CountState();
	qglLoadMatrixf( ri.modelviewMatrix );
}

// Fills a column-major matrix: axis i becomes column i and the origin goes into elements 12 to 14.
// Scale multiplies only the axes, so with scale 2 the local point (1,0,0) lands at origin + 2 *
// axis[0].
void R_RotateForEntity( const entity_t *e ) {
	if( e == r_worldent ) {
		R_LoadIdentity();
		return;
	}
	float *m = ri.objectMatrix;
	const float s = e->scale;
	for( int i = 0; i < 3; i++ ) {
		for( int j = 0; j < 3; j++ )
			m[i * 4 + j] = s != 1.0f ? e->axis[i][j] * s : e->axis[i][j];
		m[i * 4 + 3] = 0;
		m[12 + i] = e->origin[i];
	}
	m[15] = 1;
	R_LoadModelview();
}

// Leaves out the entity's axis and scale, which suits vertices already turned and scaled in world
// directions, such as the unmerged quads of R_PushSprite.
void R_TranslateForEntity( const entity_t *e ) {
	if( e == r_worldent ) {
		R_LoadIdentity();
		return;
	}
	Matrix4_Identity( ri.objectMatrix );
	ri.objectMatrix[12] = e->origin[0];
	ri.objectMatrix[13] = e->origin[1];
	ri.objectMatrix[14] = e->origin[2];
	R_LoadModelview();
}

// A set bit in the corner number takes mins, so corner 0 is maxs and corner 7 is mins. With local
// set, the box is turned by the axis and moved to the origin; e->scale plays no part.
void R_TransformEntityBBox( const entity_t *e, const vec3_t mins, const vec3_t maxs, vec3_t corners[8],
	bool local ) {
	for( int i = 0; i < 8; i++ ) {
		vec3_t c;
		c[0] = ( i & 1 ) ? mins[0] : maxs[0];
		c[1] = ( i & 2 ) ? mins[1] : maxs[1];
		c[2] = ( i & 4 ) ? mins[2] : maxs[2];
		if( local && e != r_worldent ) {
			for( int j = 0; j < 3; j++ )
				corners[i][j] = c[0] * e->axis[0][j] + c[1] * e->axis[1][j] + c[2] * e->axis[2][j] + e->origin[j];
		} else {
			VectorCopy( c, corners[i] );
		}
	}
}

// ---- screen ----

void R_TransformToScreen_Vec3( const vec3_t in, vec3_t out ) {
	vec4_t p = { in[0], in[1], in[2], 1 }, c;
	Matrix4_Multiply_Vector( ri.worldviewProjectionMatrix, p, c );
	// With w at zero there is nothing to divide by and out is left untouched, so callers fill it
	// beforehand with a value they can accept.
	if( c[3] == 0 )
		return;
	out[0] = ri.refdef.width * ( c[0] / c[3] + 1 ) * 0.5f;
	out[1] = ri.refdef.height * ( c[1] / c[3] + 1 ) * 0.5f;
	out[2] = ( c[2] / c[3] + 1 ) * 0.5f;
}

static float R_PlaneDistance( const plane_t *p, const vec3_t v ) {
	// Types 0 to 2 are planes square to that axis, so the single coordinate replaces the dot
	// product.
	if( p->type < 3 )
		return v[p->type] - p->dist;
	return DotProduct( p->normal, v ) - p->dist;
}

// Projects the eight world-space corners and returns the rectangle around them. The outputs are
// written only when the result is true.
bool R_ScissorForBounds( vec3_t corners[8], int *scissorX, int *scissorY, int *scissorW, int *scissorH ) {
	float minx = 999999, miny = 999999, maxx = -999999, maxy = -999999;
	const float w = (float)ri.refdef.width, h = (float)ri.refdef.height;
	for( int i = 0; i < 8; i++ ) {
		vec3_t proj = { 0, 0, 0 };
		R_TransformToScreen_Vec3( corners[i], proj );
		if( proj[2] < 0 || proj[2] > 1 ) {
			// behind the eye: take the view edge on the corner's side
			proj[0] = R_PlaneDistance( &ri.frustum[1], corners[i] ) > R_PlaneDistance( &ri.frustum[0], corners[i] )
				? 0 : w;
			proj[1] = R_PlaneDistance( &ri.frustum[3], corners[i] ) > R_PlaneDistance( &ri.frustum[2], corners[i] )
				? 0 : h;
		}
		minx = std::min( minx, proj[0] );
		miny = std::min( miny, proj[1] );
		maxx = std::max( maxx, proj[0] );
		maxy = std::max( maxy, proj[1] );
	}
	// One pixel of margin on each side absorbs the truncation: 10.6 to 20.2 becomes 9 to 21. A box
	// wholly beyond an edge ends with x1 >= x2 and is refused.
	int x1 = (int)std::max( minx - 1, 0.0f ), x2 = (int)std::min( maxx + 1, w );
	if( x1 >= x2 )
		return false;
	// Here y counts upwards from the bottom, while the scissor's y counts from the top: in a view
	// 480 high, y2 = 400 gives 80.
	int y1 = (int)std::max( miny - 1, 0.0f ), y2 = (int)std::min( maxy + 1, h );
	if( y1 >= y2 )
		return false;
	*scissorX = x1;
	*scissorY = ri.refdef.height - y2;
	*scissorW = x2 - x1;
	*scissorH = y2 - y1;
	return true;
}

bool R_ScissorForEntity( const entity_t *e, const vec3_t mins, const vec3_t maxs, int *x, int *y, int *w, int *h ) {
	vec3_t corners[8];
	R_TransformEntityBBox( e, mins, maxs, corners, true );
	return R_ScissorForBounds( corners, x, y, w, h );
}

// Builds both matrices from the given refdef instead of reading ri, so it can project for a view
// that is not the current one. The result is in window pixels with y counted from the top.
void R_TransformVectorToScreen( const refdef_t *rd, const vec3_t in, vec2_t out ) {
	if( !rd || !in || !out )
		return;
	mat4x4_t p, m;
	R_SetupProjectionMatrix( rd, p );
	R_SetupModelviewMatrix( rd, m );
	vec4_t v = { in[0], in[1], in[2], 1 }, t, c;
	Matrix4_Multiply_Vector( m, v, t );
	Matrix4_Multiply_Vector( p, t, c );
	if( c[3] == 0 )
		return;
	out[0] = rd->x + rd->width * ( c[0] / c[3] + 1 ) * 0.5f;
	out[1] = glState.height - ( rd->y + rd->height * ( c[1] / c[3] + 1 ) * 0.5f );
}

// ---- fog ----

fog_s *R_FogForSphere( const vec3_t centre, float radius ) {
	if( !r_worldmodel || ( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) || ( ri.params & PASS_SHADOWMAP ) )
		return nullptr;
	return R_WorldFogForSphere( centre, radius );
}

// ---- custom colours ----

void R_InitCustomColors( void ) {
	memset( r_customColors, 255, sizeof( r_customColors ) );
}

void R_ShutdownCustomColors( void ) {
	memset( r_customColors, 255, sizeof( r_customColors ) );
}

void R_SetCustomColor( int num, int r, int g, int b ) {
	if( num < 0 || num >= NUM_CUSTOMCOLORS )
		return;
	// The casts keep the low eight bits and do not clamp, so 256 is stored as 0.
	r_customColors[num][0] = (uint8_t)r;
	r_customColors[num][1] = (uint8_t)g;
	r_customColors[num][2] = (uint8_t)b;
	r_customColors[num][3] = 255;
}

// An out-of-range number gives -1, which is also what an entry of four 255 bytes packs to, so
// callers cannot tell the two apart.
int R_GetCustomColor( int num ) {
	if( num < 0 || num >= NUM_CUSTOMCOLORS )
		return -1;
	int32_t packed;
	memcpy( &packed, r_customColors[num], 4 );
	return packed;
}

// ---- sprites, coronas, flares ----

static vec4_t spr_xyz[4];
static vec4_t spr_normals[4] = { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } };
// Matches the vertex order of R_PushSprite: lower left, upper left, upper right, lower right.
static vec2_t spr_st[4] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } };
static byte_vec4_t spr_color[4];
static mesh_t spr_mesh;

const mesh_t *R_SpriteMesh( void ) {
	return &spr_mesh;
}

static void R_SpriteMeshArrays( void ) {
	spr_mesh.numVerts = 4;
	spr_mesh.xyzArray = spr_xyz;
	spr_mesh.normalsArray = spr_normals;
	spr_mesh.stArray = spr_st;
	spr_mesh.colorsArray[0] = spr_color;
	spr_mesh.numElems = 6;
	spr_mesh.elems = nullptr; // drawn as a fan
}

void R_AddSpritePolyToList( entity_t *e ) {
	vec3_t v;
	VectorSubtract( e->origin, ri.viewOrigin, v );
	float d = DotProduct( v, ri.viewAxis[0] );
	// Only the centre is tested, so a sprite is dropped once its origin reaches the plane through
	// the eye, whatever its radius.
	if( d <= 0 )
		return;
	fog_s *fog = R_FogForSphere( e->origin, e->radius );
	meshbuffer_t *mb = R_AddMeshToList( MB_SPRITE, fog, e->customShader, -1, nullptr, 0, 0 );
	if( mb )
		mb->shaderkey |= R_PackDistance( d + 1 ) << MB_DISTANCE_SHIFT;
}

static const shader_s *R_BufferShader( const meshbuffer_t *mb ) {
	return &r_shaders[MB_ShaderNum( mb->shaderkey )];
}

static void R_SpriteColor( const uint8_t *c ) {
	for( int i = 0; i < 4; i++ )
		memcpy( spr_color[i], c, 4 );
}

// Returns true when the vertices stay relative to the entity's origin, so the modelview must
// supply the translation. False means they are in world space.
bool R_PushSprite( const meshbuffer_t *mb, float rotation, float a, float b, float c, float d ) {
	const entity_t *e = ri.currententity;
	vec3_t left, up;
	if( rotation ) {
		RotatePointAroundVector( left, ri.viewAxis[0], ri.viewAxis[1], rotation );
		CrossProduct( ri.viewAxis[0], left, up );
	} else {
		VectorCopy( ri.viewAxis[1], left );
		VectorCopy( ri.viewAxis[2], up );
	}
	if( ri.params & PASS_MIRROR )
		VectorInverse( left );

	// For radius 8, R_PushSpritePoly passes -8, 8, 8, -8, which puts vertex 0 at 8 left and 8
	// down.
	const float ls[4] = { b, b, a, a }, us[4] = { d, c, c, d };
	for( int i = 0; i < 4; i++ ) {
		for( int j = 0; j < 3; j++ )
			spr_xyz[i][j] = ls[i] * left[j] + us[i] * up[j];
		// Scaling happens while the vertices are still offsets, so the quad grows about its
		// centre.
		if( e->scale != 1.0f )
			VectorScale( spr_xyz[i], e->scale, spr_xyz[i] );
		spr_xyz[i][3] = 1;
	}

	const shader_s *shader = R_BufferShader( mb );
	if( shader->features & MF_COLORS )
		R_SpriteColor( e->shaderRGBA );

	R_SpriteMeshArrays();
	if( !( shader->flags & SHADER_ENTITY_MERGABLE ) ) {
		R_PushMesh( &spr_mesh, false, shader->features | MF_TRIFAN | MF_NOCULL | MF_NONBATCHED );
		return true;
	}
	// Merged quads share one modelview, so the origin has to be in the vertices themselves.
	for( int i = 0; i < 4; i++ )
		VectorAdd( spr_xyz[i], e->origin, spr_xyz[i] );
	R_PushMesh( &spr_mesh, false, shader->features | MF_TRIFAN | MF_NOCULL );
	return false;
}

static void R_QuadAround( const vec3_t origin, float r ) {
	vec3_t left, up;
	VectorCopy( ri.viewAxis[1], left );
	if( ri.params & PASS_MIRROR )
		VectorInverse( left );
	VectorCopy( ri.viewAxis[2], up );
	const float us[4] = { -r, r, r, -r }, ls[4] = { -r, -r, r, r };
	for( int i = 0; i < 4; i++ ) {
		for( int j = 0; j < 3; j++ )
			spr_xyz[i][j] = origin[j] + us[i] * up[j] + ls[i] * left[j];
		spr_xyz[i][3] = 1;
	}
}

// Clamping comes before the cast because converting an out-of-range float to a byte is undefined.
// Fractions are cut off, so 127.5 gives 127.
static uint8_t R_ClampToByte( float v ) {
	return (uint8_t)std::min( 255.0f, std::max( 0.0f, v ) );
}

void R_PushCorona( const meshbuffer_t *mb ) {
	// Coronas use negative keys: -1 is light 0, -2 is light 1.
	const int num = -1 - mb->infokey;
	if( num < 0 || num >= std::min( r_numDlights, MAX_DLIGHTS ) )
		return;
	const dlight_t *light = &r_dlights[num];
	R_QuadAround( light->origin, light->intensity );
	float s = std::min( 1.0f, std::max( 0.0f, r_coronascale->value ) ) * 255;
	uint8_t c[4] = { R_ClampToByte( light->color[0] * s ), R_ClampToByte( light->color[1] * s ),
		R_ClampToByte( light->color[2] * s ), 255 };
	R_SpriteColor( c );
	R_SpriteMeshArrays();
	R_PushMesh( &spr_mesh, false, R_BufferShader( mb )->features | MF_TRIFAN | MF_NOCULL );
}

void R_PushFlareSurf( const meshbuffer_t *mb ) {
	const brushmodel_t *world = r_worldbrushmodel;
	// Flare keys start at 1, so key 1 is surface 0.
	const int num = mb->infokey - 1;
	if( !world || num < 0 || num >= world->numsurfaces )
		return;
	const surface_t *surf = &world->surfaces[num];
	const float r = r_flaresize->value;

	// a flare keeps its origin in mins and its colour in maxs
	vec3_t origin;
	const entity_t *e = ri.currententity;
	if( ri.currentmodel != r_worldmodel && e ) {
		for( int i = 0; i < 3; i++ )
			origin[i] = DotProduct( e->axis[i], surf->mins ) + e->origin[i];
	} else {
		VectorCopy( surf->mins, origin );
	}

	// off-screen flares (and points the projection cannot place) are not drawn
	vec3_t screen = { -1e30f, -1e30f, 0 };
	R_TransformToScreen_Vec3( origin, screen );
	const refdef_t &rd = ri.refdef;
	if( screen[0] < rd.x || screen[0] > rd.x + rd.width || screen[1] < rd.y || screen[1] > rd.y + rd.height )
		return;

	R_QuadAround( origin, r );
	vec3_t v;
	VectorSubtract( ri.viewOrigin, origin, v );
	VectorNormalize( v );
	const float d = DotProduct( v, ri.viewAxis[0] );
	// Squaring drops the sign of d and makes the flare brightest when looked at directly. With a
	// fade value of 2, d = -1 gives 127.5 and d = -0.5 gives about 31.9; a fade value of 0 gives
	// black.
	const float f = r_flarefade->value != 0.0f ? d * d * 255.0f / r_flarefade->value : 0.0f;
	uint8_t c[4] = { R_ClampToByte( surf->maxs[0] * f ), R_ClampToByte( surf->maxs[1] * f ),
		R_ClampToByte( surf->maxs[2] * f ), 255 };
	R_SpriteColor( c );
	R_SpriteMeshArrays();
	R_PushMesh( &spr_mesh, false, R_BufferShader( mb )->features | MF_TRIFAN | MF_NOCULL );
}

// The corona test comes first because the kind decides how infokey is read. Coronas and flares are
// built in world space, hence false; only R_PushSprite can return true.
bool R_PushSpritePoly( const meshbuffer_t *mb ) {
	if( MB_Kind( mb->sortkey ) == MB_CORONA ) {
		R_PushCorona( mb );
		return false;
	}
	if( mb->infokey > 0 ) {
		R_PushFlareSurf( mb );
		return false;
	}
	const entity_t *e = ri.currententity;
	return R_PushSprite( mb, e->rotation, -e->radius, e->radius, e->radius, -e->radius );
}

// Uses the counts of the last quad pushed, which are zero before the first one. Filling the arrays
// exactly to their limit is not an overflow.
bool R_SpriteOverflow( void ) {
	return r_backacc.vertCount + spr_mesh.numVerts > MAX_ARRAY_VERTS ||
		r_backacc.elemCount + spr_mesh.numElems > MAX_ARRAY_ELEMENTS;
}
