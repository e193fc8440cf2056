// Tests of boxes, spheres and entities against the view's frustum and visible set, and the
// hardware occlusion queries of the occlusion pass.
#include "ref_gl/scene/r_scene.h"

// Decides what the current view can skip. The box and sphere tests compare bounds with the frustum
// planes in ri and with the world's visible set, and R_CullModel combines them for entities. The
// rest counts the samples that bounding boxes would draw: R_BeginOcclusionPass forgets the old
// queries, occluding surfaces gather in a batch, each new query draws that batch before its own
// box, and R_EndOcclusionPass draws what is left and submits the work. A query that was not issued
// reads as visible.
shader_s *r_occlusionShader;
static GLuint r_occlusionQueries[MAX_OCCLUSION_QUERIES];
// One bit per query number, set when the query is issued in the current pass. It stops a number
// from being used twice and tells readers whether there is a result to ask for.
static uint8_t r_queriesBits[MAX_OCCLUSION_QUERIES / 8];
// Shared by the occluder batches and the query boxes; its keys name the world entity and the
// occlusion shader.
static meshbuffer_t r_occluderMB;
static bool r_occludersQueued;
// The entity whose transform the queued occluders need, which may differ from ri.currententity by
// the time they are drawn.
static entity_t *r_occlusionEntity;

static bool R_CullIgnored( void ) {
	return r_nocull->integer != 0;
}

// True when the test culls against any frustum plane that the clip flags ask for.
template<typename Test> static bool R_CullByPlanes( unsigned int clipflags, Test culls ) {
	if( R_CullIgnored() )
		return false;
	// Bit i of clipflags selects plane i, so 0x5 tests planes 0 and 2, and 0 culls nothing.
	for( int i = 0; i < 6; i++ )
		if( ( clipflags & ( 1u << i ) ) && culls( ri.frustum[i] ) )
			return true;
	return false;
}

// If even the corner farthest along a plane's normal is behind it, the whole box is. A box outside
// the frustum but not wholly behind a single plane is kept.
bool R_CullBox( const vec3_t mins, const vec3_t maxs, unsigned int clipflags ) {
	return R_CullByPlanes( clipflags, [&]( const plane_t &p ) {
		// the corner farthest along the normal
		vec3_t corner;
		for( int j = 0; j < 3; j++ )
			corner[j] = ( p.signbits & ( 1 << j ) ) ? mins[j] : maxs[j];
		return DotProduct( p.normal, corner ) < p.dist;
	} );
}

// A sphere that just touches a plane from behind is culled, while a box in the same position is
// kept.
bool R_CullSphere( const vec3_t centre, float radius, unsigned int clipflags ) {
	return R_CullByPlanes( clipflags,
		[&]( const plane_t &p ) { return DotProduct( p.normal, centre ) - p.dist <= -radius; } );
}

static bool R_VisTestSkipped( void ) {
	return !r_worldmodel || ( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) || ( ri.params & PASS_NOVIS );
}

bool R_VisCullBox( const vec3_t mins, const vec3_t maxs ) {
	if( R_VisTestSkipped() )
		return false;
	vec3_t extmins, extmaxs;
	for( int i = 0; i < 3; i++ ) {
		// Four units of slack on each side keep bounds that lie right at the edge of a visible
		// area.
		extmins[i] = mins[i] - 4;
		extmaxs[i] = maxs[i] + 4;
	}
	return R_WorldVisCullBox( extmins, extmaxs );
}

bool R_VisCullSphere( const vec3_t centre, float radius ) {
	if( R_VisTestSkipped() )
		return false;
	return R_WorldVisCullSphere( centre, radius + 4 );
}

// Returns 0 to draw, 1 when the entity's flags or the frustum reject it, and 2 when the visible
// set does.
int R_CullModel( const entity_t *e, const vec3_t mins, const vec3_t maxs, float radius ) {
	// Weapon models skip the bounds tests: they are kept in the main view and rejected in
	// secondary passes.
	if( e->renderfx & ENTFX_WEAPONMODEL )
		return ( ri.params & PASS_SECONDARY_MASK ) ? 1 : 0;
	if( ( e->renderfx & ENTFX_VIEWERMODEL ) && !( ri.params & ( PASS_MIRROR | PASS_SHADOWMAP ) ) )
		return 1;
	// The outline reaches past the model, so the radius grows before both tests; a height of 2 at
	// scale 1 adds 3.46.
	if( e->outlineHeight )
		radius += e->outlineHeight * r_outlines_scale->value * 1.73f;
	if( R_CullSphere( e->origin, radius, ri.clipFlags ) )
		return 1;
	if( ( ri.params & PASS_PVSCULLENTITIES ) && R_VisCullSphere( e->origin, radius ) )
		return 2;
	return 0;
}

bool R_CullSprite( const entity_t *e ) {
	if( e->radius <= 0 || e->scale <= 0 || !e->customShader )
		return true;
	vec3_t d;
	VectorSubtract( e->origin, ri.viewOrigin, d );
	return DotProduct( d, ri.viewAxis[0] ) < 0;
}

// ---- occlusion queries ----

int R_GetOcclusionQueryNum( int type, int key ) {
	// Each type owns a range: entities 0 to 2047, custom 2048 to 4095, shadow groups 4096 to 4127,
	// planar shadows 4128 to 4607. Keys wrap within their range, so entity keys 2 and 2050 share a
	// query.
	switch( type ) {
		case OQ_ENTITY:
			return ( r_occlusion_queries->integer & 1 ) ? key % 2048 : -1;
		case OQ_CUSTOM:
			return ( r_occlusion_queries->integer & 1 ) ? key % 2048 + 2048 : -1;
		case OQ_SHADOWGROUP:
			return ( r_occlusion_queries->integer & 2 ) ? key % 32 + 4096 : -1;
		case OQ_PLANARSHADOW:
			return key % 480 + 4128;
		default:
			return -1;
	}
}

bool R_OcclusionQueryIssued( int query ) {
	assert( query >= 0 && query < MAX_OCCLUSION_QUERIES );
	// Query 10 is bit 2 of byte 1.
	return ( r_queriesBits[query >> 3] & ( 1 << ( query & 7 ) ) ) != 0;
}

shader_s *R_OcclusionShader( void ) {
	return r_occlusionShader;
}

void R_InitOcclusionQueries( void ) {
	if( !r_occlusionShader )
		r_occlusionShader = R_LoadShader( "***r_occlusion***", SHADERTYPE_OCCLUSION, false, 0, -1, nullptr );
	if( !glConfig.ext.occlusion_query )
		return;
	qglGenQueriesARB( MAX_OCCLUSION_QUERIES, r_occlusionQueries );
	r_occluderMB = meshbuffer_t{};
	r_occluderMB.sortkey = (uint32_t)( r_worldent - r_entities ) << MB_ENTITY_SHIFT;
	r_occluderMB.shaderkey = (uint32_t)r_occlusionShader->sortkey;
}

void R_ShutdownOcclusionQueries( void ) {
	r_occlusionShader = nullptr;
	if( !glConfig.ext.occlusion_query )
		return;
	qglDeleteQueriesARB( MAX_OCCLUSION_QUERIES, r_occlusionQueries );
	r_occludersQueued = false;
}

void R_RenderOccludingSurfaces( void ) {
	if( !r_occludersQueued )
		return;
	// Cleared so that a second call before new surfaces arrive draws nothing.
	r_occludersQueued = false;
	R_RotateForEntity( r_occlusionEntity );
	R_BackendResetPassMask();
	R_ShareViewWithBackend();
	R_RenderMeshBuffer( &r_occluderMB, nullptr );
}

void R_BeginOcclusionPass( void ) {
	r_occludersQueued = false;
	r_occlusionEntity = r_worldent;
	memset( r_queriesBits, 0, sizeof( r_queriesBits ) );
	R_LoadIdentity();
	R_BackendResetPassMask();
	R_ClearSurfOcclusionQueryKeys();
	// Stays off until R_EndOcclusionPass turns it on again, so the two calls must be paired.
	qglDisable( GL_TEXTURE_2D );
}

void R_EndOcclusionPass( void ) {
	R_RenderOccludingSurfaces();
	R_SurfIssueOcclusionQueries();
	R_BackendResetPassMask();
	R_BackendResetCounters();
	// Finishing waits until the results are ready; flushing only submits the commands, so a reader
	// may have to poll.
	if( r_occlusion_queries_finish->integer )
		qglFinish();
	else
		qglFlush();
	qglEnable( GL_TEXTURE_2D );
}

static const int SHADER_CULL_BITS = SHADER_CULL_FRONT | SHADER_CULL_BACK;

void R_AddOccludingSurface( const mesh_t *mesh, bool hasVBO, const shader_s *shader ) {
	if( r_backacc.vertCount + mesh->numVerts > MAX_ARRAY_VERTS ||
		r_backacc.elemCount + mesh->numElems > MAX_ARRAY_ELEMENTS ||
		( shader->flags & SHADER_CULL_BITS ) != ( r_occlusionShader->flags & SHADER_CULL_BITS ) ||
		ri.currententity != r_occlusionEntity ) {
		R_RenderOccludingSurfaces();
		// The cull bits belong to the shared shader, so they change only after the old batch has
		// been drawn with the old ones.
		r_occlusionShader->flags = ( r_occlusionShader->flags & ~SHADER_CULL_BITS ) | ( shader->flags & SHADER_CULL_BITS );
		r_occlusionEntity = ri.currententity;
	}
	R_PushMesh( mesh, hasVBO, MF_NOCOLORWRITE );
	r_occludersQueued = true;
}

// Two triangles per box face, using the corner numbers of R_IssueOcclusionQuery. The windings are
// mixed: 0 1 2 and 1 2 3 turn opposite ways.
static const elem_t r_occlusionElems[36] = { 0, 1, 2, 1, 2, 3, 7, 5, 6, 5, 6, 4, 4, 0, 6, 0, 6, 2,
	3, 7, 1, 7, 1, 5, 0, 1, 4, 1, 4, 5, 7, 6, 3, 6, 3, 2 };

// Returns the query number if a query was issued, or -1 if the number is negative or already taken
// in this pass.
int R_IssueOcclusionQuery( int query, entity_t *e, const vec3_t mins, const vec3_t maxs ) {
	if( query < 0 || R_OcclusionQueryIssued( query ) )
		return -1;
	r_queriesBits[query >> 3] |= (uint8_t)( 1 << ( query & 7 ) );
	// Occluders must be drawn before the query begins, or their own samples would be counted in
	// it.
	R_RenderOccludingSurfaces();
	// With front or back culling left on, the mixed windings would lose some of the box's
	// triangles.
	r_occlusionShader->flags &= ~SHADER_CULL_BITS;

	qglBeginQueryARB( GL_SAMPLES_PASSED_ARB, r_occlusionQueries[query] );

	static vec4_t xyz[8];
	static elem_t elems[36];
	for( int i = 0; i < 8; i++ ) {
		// A set bit picks the minimum on its axis, so corner 5 is minimum x, maximum y and minimum
		// z.
		xyz[i][0] = ( i & 1 ) ? mins[0] : maxs[0];
		xyz[i][1] = ( i & 2 ) ? mins[1] : maxs[1];
		xyz[i][2] = ( i & 4 ) ? mins[2] : maxs[2];
		xyz[i][3] = 1;
	}
	memcpy( elems, r_occlusionElems, sizeof( elems ) );
	mesh_t box{};
	box.numVerts = 8;
	box.xyzArray = xyz;
	box.numElems = 36;
	box.elems = elems;

	R_RotateForEntity( e );
	R_BackendSetPassMask( 0x1efff );
	R_PushMesh( &box, false, MF_NONBATCHED | MF_NOCULL );
	R_ShareViewWithBackend();
	// The box has to be rendered here, not just pushed, for its samples to fall between the begin
	// and end calls.
	R_RenderMeshBuffer( &r_occluderMB, nullptr );

	qglEndQueryARB( GL_SAMPLES_PASSED_ARB );
	return query;
}

unsigned int R_GetOcclusionQueryResult( int query, bool wait ) {
	if( query < 0 || !R_OcclusionQueryIssued( query ) )
		return 1;
	GLuint id = r_occlusionQueries[query];
	GLint available = 0;
	qglGetQueryObjectivARB( id, GL_QUERY_RESULT_AVAILABLE_ARB, &available );
	// Polling is bounded, so a slow driver cannot hang the frame; without wait the result is
	// checked once.
	for( int n = 0; !available && wait && n < 10000; n++ )
		qglGetQueryObjectivARB( id, GL_QUERY_RESULT_AVAILABLE_ARB, &available );
	// a result the driver still has not given counts as visible: hiding what may be seen is worse
	if( !available )
		return 1;
	GLuint samples = 0;
	qglGetQueryObjectuivARB( id, GL_QUERY_RESULT_ARB, &samples );
	return samples;
}

// Only a finished query with zero samples gives false; disabled types and unissued queries count
// as visible.
bool R_GetOcclusionQueryResultBool( int type, int key, bool wait ) {
	int query = R_GetOcclusionQueryNum( type, key );
	if( query < 0 || !R_OcclusionQueryIssued( query ) )
		return true;
	return R_GetOcclusionQueryResult( query, wait ) != 0;
}
