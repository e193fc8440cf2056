// One view over the scene: frame and matrices, frustum and far clip, the entities of the scene,
// the sorted draw list, null-model axes and debug boxes.
#include <cmath>

#include "ref_gl/scene/r_scene.h"

// Renders a view from a refdef into the global `ri`, which nearly all the functions here read
// instead of taking arguments. R_RenderView saves the enclosing view, and R_RenderViewSteps then
// sets up the frame, gathers world and entities into the draw list, sorts it and draws it. The
// order matters: gathering widens the visible box, the far clip comes from that box, and so the
// final matrices are built after it. Entity visibility is worked out in a normal view and reused
// by shadow views, which do not cull again.
viewstate_t ri, prevRI;
// Copy of the view that ended last, nested or not, taken before ViewRestore puts the enclosing
// record back into `ri`.
viewstate_t r_finishedView;
// Counts views rather than screen frames: R_SetupFrame raises it for a portal view too, but not
// for a shadow view.
int r_framecount;
int r_viewcluster = -1, r_oldviewcluster = -1, r_viewarea;
// Floor and margin of R_FarClip: with these defaults a farthest corner at 1000 gives a far clip of
// 1064.
float r_farclip_min = 0, r_farclip_bias = 64;

// The GL switches a view changes, as last set through the two helpers below.
static bool r_clipPlaneOn;
// Starts true because GL itself starts with colour writes on. ViewRestore compares against this
// copy, so a direct qglColorMask call would leave it stale.
static bool r_colorWritesOn = true;

// Switches the plane on or off but does not define it: R_SetupGL gives GL the equation first.
void R_EnableClipPlane( bool on ) {
	r_clipPlaneOn = on;
	if( on )
		qglEnable( GL_CLIP_PLANE0 );
	else
		qglDisable( GL_CLIP_PLANE0 );
}

void R_EnableColorWrites( bool on ) {
	r_colorWritesOn = on;
	const GLboolean b = on ? GL_TRUE : GL_FALSE;
	qglColorMask( b, b, b, b );
}

// The pointers must lead into r_entities, since R_DrawEntities subtracts the array start to get
// the entity number back.
entity_t *r_bmodelentities[MAX_CATEGORY_ENTITIES];
int r_numbmodelentities;
entity_t *r_nullentities[MAX_CATEGORY_ENTITIES];
int r_numnullentities;
// One bit per entity number: entity 13 is bit 5 of byte 1. R_CullEntities writes the bits, and a
// shadow view reads what the last normal view left.
uint8_t r_entVisBits[MAX_ENTITIES / 8];
shader_s *r_outlineShader;

// Index 0 of a box holds its mins, index 1 its maxs.
vec3_t r_debug_bounds[MAX_DEBUG_BOUNDS][2];
int r_num_debug_bounds;

static bool R_SceneHasWorldModel( void ) {
	return r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
}

// ---- matrices ----

void R_SetupModelviewMatrix( const refdef_t *rd, mat4x4_t m ) {
	// rows of V are the view axes; C turns forward into -z, left into -x and up into +y
	mat4x4_t v, c = { 0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1 };
	Matrix4_Identity( v );
	for( int i = 0; i < 3; i++ ) {
		// Matrices are stored by column, so row r of column c sits at r + 4 * c: the z part of the
		// second axis goes to v[9].
		v[0 + 4 * i] = rd->viewaxis[0][i];
		v[1 + 4 * i] = rd->viewaxis[1][i];
		v[2 + 4 * i] = rd->viewaxis[2][i];
	}
	// Moves the view origin to zero. With the origin at x = 10 and forward along +x, v[12] is -10,
	// so a point at x = 15 lies 5 ahead and ends at eye z = -5.
	for( int row = 0; row < 3; row++ )
		v[12 + row] = -DotProduct( rd->vieworg, rd->viewaxis[row] );
	Matrix4_Multiply( c, v, m );
}

// Takes the distance from the view origin to the farthest corner of the visible box. World and
// entities must have widened ri.visMins and ri.visMaxs before, or distant geometry is cut off.
float R_FarClip( void ) {
	if( !R_SceneHasWorldModel() )
		return 2048;
	float dist = 0;
	for( int i = 0; i < 8; i++ ) {
		vec3_t corner, d;
		// The bits of i pick the corner: i = 5 takes min x, max y and min z.
		corner[0] = ( i & 1 ) ? ri.visMins[0] : ri.visMaxs[0];
		corner[1] = ( i & 2 ) ? ri.visMins[1] : ri.visMaxs[1];
		corner[2] = ( i & 4 ) ? ri.visMins[2] : ri.visMaxs[2];
		VectorSubtract( corner, ri.viewOrigin, d );
		dist = std::max( dist, VectorLength( d ) );
	}
	float fogDist;
	if( R_GlobalFogDistance( &fogDist ) ) {
		// Fog nearer than the farthest corner pulls the far clip in. Otherwise bit 4 of the clip
		// flags, the index of the far plane in ri.frustum, is cleared.
		if( dist > fogDist )
			dist = fogDist;
		else
			ri.clipFlags &= ~16u;
	}
	return std::max( r_farclip_min, dist ) + r_farclip_bias;
}

void R_SetupProjectionMatrix( const refdef_t *rd, mat4x4_t m ) {
	// A shadow view brings its own ri.farClip, which must be set before this call.
	if( !( ri.params & PASS_SHADOWMAP ) )
		ri.farClip = ( rd->rdflags & SCENEFLAG_NOWORLDMODEL ) ? 2048 : R_FarClip();
	double zNear = 4, zFar = ri.farClip;
	// Dividing by 360 halves the angle and turns it into radians at once: a fov of 90 gives tan(45
	// degrees) = 1, so ymax is 4.
	double ymax = zNear * tan( rd->fov_y * M_PI / 360.0 ), ymin = -ymax;
	double xmax = zNear * tan( rd->fov_x * M_PI / 360.0 ), xmin = -xmax;
	// Both sides move by the same amount, so the width and m[0] stay as they were and just the
	// off-centre term m[8] changes.
	xmin -= 2 * glState.cameraSeparation / zNear;
	xmax -= 2 * glState.cameraSeparation / zNear;
	memset( m, 0, sizeof( mat4x4_t ) );
	m[0] = (float)( 2 * zNear / ( xmax - xmin ) );
	m[5] = (float)( 2 * zNear / ( ymax - ymin ) );
	m[8] = (float)( ( xmax + xmin ) / ( xmax - xmin ) );
	m[9] = (float)( ( ymax + ymin ) / ( ymax - ymin ) );
	// Together with m[14] this maps the near plane to depth -1 and the far plane to 1 after the
	// division by w, which m[11] makes equal to -z.
	m[10] = (float)( -( zFar + zNear ) / ( zFar - zNear ) );
	m[11] = -1;
	m[14] = (float)( -2 * zFar * zNear / ( zFar - zNear ) );
}

void R_SetupViewMatrices( void ) {
	refdef_t *rd = &ri.refdef;
	R_SetupModelviewMatrix( rd, ri.worldviewMatrix );
	// Comes before the projection is built, because that reads the field of view from the same
	// refdef.
	if( ri.params & PASS_SHADOWMAP )
		R_NarrowShadowmapFov();
	R_SetupProjectionMatrix( rd, ri.projectionMatrix );
	// Negating the x scale mirrors the picture, which also reverses the winding of triangles on
	// screen.
	if( ri.params & PASS_MIRROR )
		ri.projectionMatrix[0] = -ri.projectionMatrix[0];
	Matrix4_Multiply( ri.projectionMatrix, ri.worldviewMatrix, ri.worldviewProjectionMatrix );
}

void R_SetupFrame( void ) {
	VectorCopy( ri.refdef.vieworg, ri.viewOrigin );
	VectorCopy( ri.refdef.viewaxis[0], ri.viewAxis[0] );
	VectorCopy( ri.refdef.viewaxis[1], ri.viewAxis[1] );
	VectorCopy( ri.refdef.viewaxis[2], ri.viewAxis[2] );
	// A shadow view gets its origin and axes but leaves the frame count and the world's frame data
	// of the enclosing view alone.
	if( ri.params & PASS_SHADOWMAP )
		return;
	r_framecount++;
	// Tangent of half the horizontal field of view: 1 at 90 degrees, smaller when zoomed in.
	ri.lod_dist_scale_for_fov = tanf( ri.refdef.fov_x * 0.017453292519943295f * 0.5f );
	if( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL )
		return;
	R_SetupWorldFrame();
}

static void R_SetPlane( plane_t *p, const vec3_t normal, float dist ) {
	VectorCopy( normal, p->normal );
	p->dist = dist;
	// The normals follow the view and need not lie on an axis, so the axial shortcuts must not be
	// used. The sign bits are derived from the normal, which is why it is copied first.
	p->type = PLANE_NONAXIAL;
	p->signbits = (int16_t)SignbitsForPlane( p );
}

void R_SetupFrustum( void ) {
	const float *f = ri.viewAxis[0], *l = ri.viewAxis[1], *u = ri.viewAxis[2];
	vec3_t minusLeft, n;
	VectorNegate( l, minusLeft );
	// Turning forward by 90 minus half the fov gives a normal that points into the view. At fov 90
	// that is 45 degrees, perpendicular to the edge on the other side.
	float ax = 90 - ri.refdef.fov_x / 2, ay = 90 - ri.refdef.fov_y / 2;

	RotatePointAroundVector( n, u, f, -ax );
	// The side planes pass through the view origin, so its dot product with the normal is the
	// plane distance.
	R_SetPlane( &ri.frustum[0], n, DotProduct( ri.viewOrigin, n ) );
	RotatePointAroundVector( n, u, f, ax );
	R_SetPlane( &ri.frustum[1], n, DotProduct( ri.viewOrigin, n ) );
	RotatePointAroundVector( n, minusLeft, f, ay );
	R_SetPlane( &ri.frustum[2], n, DotProduct( ri.viewOrigin, n ) );
	RotatePointAroundVector( n, minusLeft, f, -ay );
	R_SetPlane( &ri.frustum[3], n, DotProduct( ri.viewOrigin, n ) );

	vec3_t farPoint;
	// The far plane faces back to the viewer. Looking along +x from zero with a far clip of 1000,
	// the distance is -1000, and a point at x = 900 gives -900, which is inside.
	VectorNegate( f, n );
	VectorMA( ri.viewOrigin, ri.farClip, f, farPoint );
	R_SetPlane( &ri.frustum[4], n, DotProduct( farPoint, n ) );
}

void R_SetupGL( void ) {
	GL_Scissor( ri.scissor[0], ri.scissor[1], ri.scissor[2], ri.scissor[3] );
	GL_Viewport( ri.viewport[0], ri.viewport[1], ri.viewport[2], ri.viewport[3] );
	qglMatrixMode( GL_PROJECTION );
	qglLoadMatrixf( ri.projectionMatrix );
	qglMatrixMode( GL_MODELVIEW );
	qglLoadMatrixf( ri.worldviewMatrix );

	// GL transforms a clip plane by the modelview matrix current at the call, so the view matrix
	// has to be loaded before this. The distance is negated because GL keeps points where normal *
	// p + d is not negative.
	if( ri.params & PASS_CLIPPLANE ) {
		GLdouble clip[4] = { ri.clipPlane.normal[0], ri.clipPlane.normal[1], ri.clipPlane.normal[2],
			-ri.clipPlane.dist };
		qglClipPlane( GL_CLIP_PLANE0, clip );
		R_EnableClipPlane( true );
	}
	// Toggles the winding instead of setting it, so it needs the matching toggle in R_EndGL.
	if( ri.params & PASS_FLIPFRONTFACE )
		GL_FrontFace( !glState.frontFace );
	if( ri.params & PASS_SHADOWMAP ) {
		qglShadeModel( GL_FLAT );
		R_EnableColorWrites( false );
		// The clip plane of the enclosing view would otherwise cut casters out of the shadow map.
		if( prevRI.params & PASS_CLIPPLANE )
			R_EnableClipPlane( false );
	}
	GL_Cull( GL_FRONT );
	// Depth writes must be on before R_Clear, as glClear leaves the depth buffer untouched while
	// they are masked.
	GL_SetState( GLSB_DEPTH_WRITE );
}

// Undoes R_SetupGL by the same flags, so ri.params and prevRI.params must not change between the
// two calls. A step that returns early skips this and relies on ViewRestore.
void R_EndGL( void ) {
	if( ri.params & PASS_SHADOWMAP ) {
		R_EnableColorWrites( true );
		qglShadeModel( GL_SMOOTH );
		if( prevRI.params & PASS_CLIPPLANE )
			R_EnableClipPlane( true );
	}
	if( ri.params & PASS_FLIPFRONTFACE )
		GL_FrontFace( !glState.frontFace );
	if( ri.params & PASS_CLIPPLANE )
		R_EnableClipPlane( false );
}

void R_Clear( int bitMask ) {
	int bits = GL_DEPTH_BUFFER_BIT;
	const int rdflags = ri.refdef.rdflags;
	if( !( rdflags & SCENEFLAG_NOWORLDMODEL ) && ( r_fastsky->integer || r_viewcluster == -1 ) )
		bits |= GL_COLOR_BUFFER_BIT;
	else if( R_ActiveFBObject() && !( rdflags & SCENEFLAG_SKYPORTAL ) )
		bits |= GL_COLOR_BUFFER_BIT;
	if( glState.stencilEnabled )
		bits |= GL_STENCIL_BUFFER_BIT;
	// The mask can take buffers away but not add any: the complement of colour and stencil leaves
	// depth alone.
	bits &= bitMask;

	if( bits & GL_STENCIL_BUFFER_BIT )
		qglClearStencil( 128 );
	if( bits & GL_COLOR_BUFFER_BIT ) {
		uint8_t c[3] = { 0, 0, 0 };
		R_WorldClearColor( c );
		qglClearColor( c[0] * ( 1.0f / 255 ), c[1] * ( 1.0f / 255 ), c[2] * ( 1.0f / 255 ), 1 );
	}
	qglClear( bits );
	GL_DepthRange( 0, 1 );
}

// ---- entities ----

static void R_MakeCurrent( entity_t *e ) {
	ri.previousentity = ri.currententity;
	ri.currententity = e;
}

// Entity 0 is skipped, as in the other entity loops. With r_drawentities off both counts stay 0,
// so the lists are empty rather than stale.
void R_CategorizeEntities( void ) {
	r_numbmodelentities = 0;
	r_numnullentities = 0;
	if( !r_drawentities->integer )
		return;
	for( int i = 1; i < r_numEntities; i++ ) {
		entity_t *e = &r_entities[i];
		R_MakeCurrent( e );
		if( e->rtype != ENTKIND_MODEL )
			continue;
		if( !e->model ) {
			// Entities past the limit are dropped without a message.
			if( r_numnullentities < MAX_CATEGORY_ENTITIES )
				r_nullentities[r_numnullentities++] = e;
			continue;
		}
		R_CategorizeModelEntity( e );
	}
}

static bool R_EntityVisible( int num ) {
	return ( r_entVisBits[num >> 3] & ( 1 << ( num & 7 ) ) ) != 0;
}

void R_CullEntities( void ) {
	memset( r_entVisBits, 0, sizeof( r_entVisBits ) );
	if( !r_drawentities->integer )
		return;
	for( int i = 1; i < r_numEntities; i++ ) {
		entity_t *e = &r_entities[i];
		R_MakeCurrent( e );
		// Hidden is the starting point, so an entity that is neither a sprite nor a model with a
		// model pointer never gets its bit.
		bool culled = true;
		if( e->rtype == ENTKIND_SPRITE ) {
			culled = R_CullSprite( e );
			// A sprite drawn without depth test widens the visible box, so the far clip reaches
			// it: at x = 3000 with radius 50 the box grows to 3050.
			if( !culled && ( e->customShader->flags & SHADER_NO_DEPTH_TEST ) ) {
				float r = e->radius * e->scale;
				for( int j = 0; j < 3; j++ ) {
					ri.visMins[j] = std::min( ri.visMins[j], e->origin[j] - r );
					ri.visMaxs[j] = std::max( ri.visMaxs[j], e->origin[j] + r );
				}
			}
		} else if( e->rtype == ENTKIND_MODEL && e->model ) {
			culled = R_CullModelEntity( e );
		}
		if( !culled )
			r_entVisBits[i >> 3] |= (uint8_t)( 1 << ( i & 7 ) );
	}
}

// Asked twice in a view, to begin the pass in R_RenderViewSteps and to end it in R_DrawEntities.
// Both calls must get the same answer, so what it reads must not change in between.
static bool R_OcclusionPassWanted( void ) {
	return glConfig.ext.occlusion_query && r_occlusion_queries->integer && r_drawentities->integer &&
		!( ri.params & PASS_SECONDARY_MASK ) && R_SceneHasWorldModel() &&
		( r_occlusion_queries->integer != 2 || r_shadows->integer == 3 );
}

static void R_DrawRegularEntities( void ) {
	const bool shadowView = ( ri.params & PASS_SHADOWMAP ) != 0;
	for( int i = 1; i < r_numEntities; i++ ) {
		entity_t *e = &r_entities[i];
		R_MakeCurrent( e );
		// A shadow view takes casters of its group even when the enclosing view does not see them.
		// In a normal view the visibility bit alone decides.
		bool take = shadowView ? !( e->renderfx & ENTFX_NOSHADOW ) &&
			( R_EntityInShadowGroup( i ) || R_EntityVisible( i ) ) : R_EntityVisible( i );
		if( !take )
			continue;
		if( e->rtype == ENTKIND_SPRITE ) {
			if( !shadowView )
				R_AddSpritePolyToList( e );
		} else if( e->rtype == ENTKIND_MODEL && e->model ) {
			ri.currentmodel = e->model;
			R_AddModelEntityToList( e );
		}
	}
}

void R_DrawEntities( void ) {
	if( !r_drawentities->integer || ( ri.params & PASS_NOENTITIES ) )
		return;
	const bool shadowView = ( ri.params & PASS_SHADOWMAP ) != 0;
	// Culling runs before the shadow maps are drawn, since shadow views test the bits it sets.
	if( !shadowView ) {
		R_CullEntities();
		R_CullShadowmapGroups();
	}
	// Brush models join the list before the occlusion pass is ended, the other entities after it.
	for( int i = 0; i < r_numbmodelentities; i++ ) {
		entity_t *e = r_bmodelentities[i];
		if( !R_EntityVisible( (int)( e - r_entities ) ) )
			continue;
		R_MakeCurrent( e );
		ri.currentmodel = e->model;
		R_AddBrushModelToList( e );
	}
	if( R_OcclusionPassWanted() )
		R_EndOcclusionPass();
	// An environment map gets brush models but neither shadow maps nor the remaining entities.
	if( ri.params & PASS_ENVMAP )
		return;
	if( shadowView ) {
		if( !( ri.params & PASS_SHADOWWORLDVISIBLE ) || R_ShadowGroupDoneByEnclosingView() )
			return;
	} else {
		R_DrawShadowmaps();
	}
	R_DrawRegularEntities();
}

// In the entity's own space: its transform is loaded.
void R_DrawNullModel( void ) {
	GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
	qglBegin( GL_LINES );
	qglColor4f( 1, 0, 0, 0.5f );
	qglVertex3f( 0, 0, 0 );
	qglVertex3f( 15, 0, 0 );
	qglColor4f( 0, 1, 0, 0.5f );
	qglVertex3f( 0, 0, 0 );
	qglVertex3f( 0, -15, 0 );
	qglColor4f( 0, 0, 1, 0.5f );
	qglVertex3f( 0, 0, 0 );
	qglVertex3f( 0, 0, 15 );
	qglEnd();
}

void R_DrawNullEntities( void ) {
	if( !r_numnullentities )
		return;
	qglDisable( GL_TEXTURE_2D );
	GL_SetState( GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA );
	// A mirror shows the viewer's own model and hides the weapon model; a direct view does the
	// reverse.
	const int hidden = ( ri.params & PASS_MIRROR ) ? ENTFX_WEAPONMODEL : ENTFX_VIEWERMODEL;
	for( int i = 0; i < r_numnullentities; i++ ) {
		entity_t *e = r_nullentities[i];
		if( e->renderfx & hidden )
			continue;
		R_MakeCurrent( e );
		R_RotateForEntity( e );
		R_DrawNullModel();
	}
	// The loop leaves the last entity's transform loaded, which would displace whatever is drawn
	// next.
	R_LoadIdentity();
	qglEnable( GL_TEXTURE_2D );
}

// ---- outlines ----

void R_InitOutlines( void ) {
	r_outlineShader = R_LoadShader( "celloutline/default", SHADERTYPE_OUTLINE, false, 0, -1, nullptr );
}

// Drops the pointer alone; the shader stays in the shader table, which frees it.
void R_ShutdownOutlines( void ) {
	r_outlineShader = nullptr;
}

void R_AddModelMeshOutline( unsigned int modhandle, const fog_s *fog, int meshnum ) {
	// The mesh number is stored as a negative key: mesh 0 becomes -1 and mesh 2 becomes -3, so
	// mesh 0 does not collapse into plain 0.
	meshbuffer_t *mb = R_AddMeshToList( MB_MODEL, fog, r_outlineShader, -( meshnum + 1 ), nullptr, 0, 0 );
	if( mb )
		mb->dlightbits = modhandle;
}

// ---- debug boxes ----

void R_AddDebugBounds( const vec3_t mins, const vec3_t maxs ) {
	// A full list ignores further boxes. Drawing does not empty it; R_ClearDebugBounds does.
	if( r_num_debug_bounds >= MAX_DEBUG_BOUNDS )
		return;
	VectorCopy( mins, r_debug_bounds[r_num_debug_bounds][0] );
	VectorCopy( maxs, r_debug_bounds[r_num_debug_bounds][1] );
	r_num_debug_bounds++;
}

void R_ClearDebugBounds( void ) {
	r_num_debug_bounds = 0;
}

void R_DrawDebugBounds( void ) {
	if( !r_num_debug_bounds )
		return;
	R_BackendBeginTriangleOutlines();
	for( int i = 0; i < r_num_debug_bounds; i++ ) {
		GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
		qglBegin( GL_TRIANGLE_STRIP );
		// The bits of j choose min or max per axis: j = 0 is the maxs corner, j = 3 has min x, min
		// y and max z.
		for( int j = 0; j < 8; j++ ) {
			vec3_t c;
			for( int k = 0; k < 3; k++ )
				c[k] = ( j & ( 1 << k ) ) ? r_debug_bounds[i][0][k] : r_debug_bounds[i][1][k];
			qglVertex3fv( c );
		}
		qglEnd();
	}
	R_BackendEndTriangleOutlines();
}

// ---- the view ----

namespace {
// Whatever way a view ends, the enclosing view's records and the GL state it changed come back.
struct ViewRestore {
	viewstate_t savedRI, savedPrevRI;
	bool clipPlane, colorWrites;
	int frontFace;
	ViewRestore()
		: savedRI( ri ), savedPrevRI( prevRI ), clipPlane( r_clipPlaneOn ), colorWrites( r_colorWritesOn ),
		  frontFace( glState.frontFace ) {}
	~ViewRestore() {
		ri = savedRI;
		prevRI = savedPrevRI;
		// the enclosing view goes on adding to its own draw list
		r_currentlist = ri.meshlist;
		// GL is called just for switches that differ from the values saved at the start.
		if( r_colorWritesOn != colorWrites )
			R_EnableColorWrites( colorWrites );
		if( r_clipPlaneOn != clipPlane )
			R_EnableClipPlane( clipPlane );
		if( glState.frontFace != frontFace )
			GL_FrontFace( frontFace );
	}
};
} // namespace

static void R_RenderViewSteps( const refdef_t *fd ) {
	const bool shadowView = ( ri.params & PASS_SHADOWMAP ) != 0;
	// The caller must have filled in ri.params and ri.meshlist; the lines below add flags and
	// clear none.
	ri.refdef = *fd;
	if( fd->rdflags & SCENEFLAG_PVSCULLENTITIES ||
		( ( fd->rdflags & SCENEFLAG_SKYPORTAL ) && !fd->skyportal.noEnts ) )
		ri.params |= PASS_PVSCULLENTITIES;
	if( r_novis->integer )
		ri.params |= PASS_NOVIS;
	if( r_faceplanecull->integer )
		ri.params |= PASS_FACEPLANECULL;
	if( r_lightmap->integer )
		ri.params |= PASS_LIGHTMAPONLY;
	if( r_drawflat->integer )
		ri.params |= PASS_DRAWFLAT;

	R_ClearMeshList( ri.meshlist );
	r_currentlist = ri.meshlist;

	if( !r_worldmodel && !( fd->rdflags & SCENEFLAG_NOWORLDMODEL ) )
		Com_Error( ERR_DROP, "R_RenderView: NULL worldmodel" );

	uint64_t usec = r_speeds->integer ? Sys_Microseconds() : 0;

	R_SetupFrame();

	// Has to follow the refdef copy and the params above, as the test reads both.
	const bool occlusion = !shadowView && R_OcclusionPassWanted();
	if( shadowView ) {
		R_SetupViewMatrices();
	} else if( occlusion ) {
		R_SetupViewMatrices();
		R_SetupGL();
		// The occlusion pass needs a fresh depth buffer but leaves colour and stencil alone.
		R_Clear( ~( GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT ) );
		R_BeginOcclusionPass();
	}

	R_SetupFrustum();

	int msec = r_speeds->integer ? Sys_Milliseconds() : 0;
	R_MarkLeaves();
	if( r_speeds->integer )
		r_mark_leaves += Sys_Milliseconds() - msec;

	R_DrawWorld();

	if( !shadowView ) {
		R_DrawCoronas();
		msec = r_speeds->integer ? Sys_Milliseconds() : 0;
		R_AddPolysToList();
		if( r_speeds->integer )
			r_add_polys += Sys_Milliseconds() - msec;
	}

	msec = r_speeds->integer ? Sys_Milliseconds() : 0;
	R_DrawEntities();
	if( r_speeds->integer )
		r_add_entities += Sys_Milliseconds() - msec;

	if( shadowView ) {
		// The same test as in R_DrawEntities: without regular entities the list of a shadow view
		// has nothing to draw, and GL was not touched yet.
		if( !( ri.params & PASS_SHADOWWORLDVISIBLE ) || R_ShadowGroupDoneByEnclosingView() )
			return;
	} else {
		// Built after world and entities because both can widen the box that R_FarClip measures.
		// Matrices from before the occlusion pass are replaced here.
		R_SetupViewMatrices();
	}

	msec = r_speeds->integer ? Sys_Milliseconds() : 0;
	R_SortMeshes();
	if( r_speeds->integer ) {
		r_sort_meshes += Sys_Milliseconds() - msec;
		r_front_usec += Sys_Microseconds() - usec;
	}

	// Comes before R_SetupGL and R_Clear, so that the matrices and buffers of this view are set up
	// after any portal drawing.
	R_DrawPortals();

	if( r_portalonly->integer && !( ri.params & ( PASS_MIRROR | PASS_PORTAL ) ) )
		return;

	usec = r_speeds->integer ? Sys_Microseconds() : 0;
	R_SetupGL();
	// A shadow view clears depth alone and keeps the colour and stencil already in the buffer.
	R_Clear( shadowView ? ~( GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT ) : ~0 );

	msec = r_speeds->integer ? Sys_Milliseconds() : 0;
	R_DrawMeshes();
	if( r_speeds->integer )
		r_draw_meshes += Sys_Milliseconds() - msec;

	R_BackendCleanUpTextureUnits();
	R_DrawTriangleOutlines( r_showtris->integer != 0, false );

	R_DrawNullEntities();
	R_EndGL();
	if( r_speeds->integer )
		r_back_usec += Sys_Microseconds() - usec;
}

void R_RenderView( const refdef_t *fd ) {
	ViewRestore restore;
	R_RenderViewSteps( fd );
	// Must stay before the end of the scope, where the destructor of `restore` overwrites `ri`.
	r_finishedView = ri;
}
