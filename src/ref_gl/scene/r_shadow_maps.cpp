// Shadow-map groups: casters that share a lighting origin share one depth image, rendered from
// above along the light; the main view's surfaces the group reaches are marked for the back end.
#include <cmath>

#include "ref_gl/scene/r_scene.h"

// Collects shadow casters into groups by lighting origin, renders one depth image per group and
// records which groups reach visible surfaces. The calls run in order: R_ClearShadowmaps,
// R_AddShadowCaster for each entity, R_CullShadowmapGroups, then R_DrawShadowmaps. Each group owns
// one bit, used alike in r_entShadowBits, r_shadowCullBits and the views' shadowBits. Groups live
// in a fixed array and the hash chains point into it, so array, count and hash belong together.
shadowgroup_t r_shadowGroups[MAX_SHADOWGROUPS];
int r_numShadowGroups;
shadowgroup_t *r_shadowGroups_hash[SHADOWGROUPS_HASH_SIZE];
uint32_t r_shadowCullBits;

static bool R_SceneHasWorld( void ) {
	return r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
}

void R_InitShadowmaps( void ) {
	r_numShadowGroups = 0;
	r_shadowCullBits = 0;
	memset( r_shadowGroups, 0, sizeof( r_shadowGroups ) );
	memset( r_shadowGroups_hash, 0, sizeof( r_shadowGroups_hash ) );
}

void R_InitShadows( void ) {
	R_InitPlanarShadows();
	R_InitShadowmaps();
}

void R_ShutdownShadows( void ) {
	r_planarShadowShader = nullptr;
}

void R_ClearShadowmaps( void ) {
	r_numShadowGroups = 0;
	// Returning here leaves old hash chains behind, but R_AddShadowCaster refuses casters under
	// the same test and so does not follow them.
	if( r_shadows->integer != 3 || !R_SceneHasWorld() )
		return;
	memset( r_shadowGroups, 0, sizeof( r_shadowGroups ) );
	memset( r_entShadowBits, 0, sizeof( r_entShadowBits ) );
	memset( r_shadowGroups_hash, 0, sizeof( r_shadowGroups_hash ) );
}

int R_ShadowGroupHashKey( const vec3_t origin ) {
	// Truncation toward zero; an origin beyond the range of int (the client game's numbers) goes
	// to bucket 0 rather than into an undefined conversion.
	const double k = 7.0 * origin[0] + 5.0 * origin[1] + 3.0 * origin[2];
	// The comparison is negated so that NaN, which fails every comparison, also ends in bucket 0.
	if( !( std::fabs( k ) < 2147483647.0 ) )
		return 0;
	// Masking keeps negative sums in range too: -3 & 7 is 5. The origin (1,2,3) sums to 26 and
	// goes to bucket 2.
	return (int)k & SHADOWGROUPS_HASH_MASK;
}

void R_ShadowGroupVisibleCorners( shadowgroup_t *group ) {
	for( int k = 0; k < 8; k++ ) {
		group->visCorners[k][0] = ( k & 1 ) ? group->visMins[0] : group->visMaxs[0];
		group->visCorners[k][1] = ( k & 2 ) ? group->visMins[1] : group->visMaxs[1];
		group->visCorners[k][2] = ( k & 4 ) ? group->visMins[2] : group->visMaxs[2];
	}
}

// Returns the group with exactly this origin or creates it. Null means the array is full, and the
// caster then gets no shadow map.
static shadowgroup_t *R_FindShadowGroup( const vec3_t origin ) {
	const int key = R_ShadowGroupHashKey( origin );
	for( shadowgroup_t *g = r_shadowGroups_hash[key]; g; g = g->hashNext )
		if( VectorCompare( g->origin, origin ) )
			return g;
	if( r_numShadowGroups >= MAX_SHADOWGROUPS )
		return nullptr;

	shadowgroup_t *g = &r_shadowGroups[r_numShadowGroups];
	memset( g, 0, sizeof( *g ) );
	// Group 0 gets 1 and group 3 gets 8, so a 32-bit mask allows at most 32 groups.
	g->bit = 1u << r_numShadowGroups;
	const bspleaf_t *leaf = Mod_PointInLeaf( origin, r_worldmodel );
	g->vis = Mod_ClusterPVS( leaf ? leaf->cluster : -1, r_worldmodel );
	VectorCopy( origin, g->origin );
	// Cleared bounds are inside out until the first point is added, which R_ShadowGroupHasCasters
	// relies on to spot a group without casters.
	ClearBounds( g->mins, g->maxs );
	g->hashNext = r_shadowGroups_hash[key];
	r_shadowGroups_hash[key] = g;
	r_numShadowGroups++;
	return g;
}

bool R_AddShadowCaster( entity_t *e ) {
	if( r_shadows->integer != 3 || !R_SceneHasWorld() )
		return false;
	if( !glConfig.ext.GLSL || !glConfig.ext.depth_texture || !glConfig.ext.shadow )
		return false;
	// A lighting origin of exactly zero counts as not set.
	if( VectorCompare( e->lightingOrigin, vec3_origin ) )
		return false;
	shadowgroup_t *g = R_FindShadowGroup( e->lightingOrigin );
	if( !g )
		return false;

	vec3_t mins, maxs;
	if( e->model && e->model->type == MODTYPE_ALIAS )
		R_AliasModelBBox( e, mins, maxs );
	else
		R_SkeletalModelBBox( e, mins, maxs );
	// An empty box refuses the caster, though a group just created for it stays in the list with
	// its bounds still cleared.
	for( int i = 0; i < 3; i++ )
		if( mins[i] >= maxs[i] )
			return false;

	// The pointer difference is the entity number, so e must point into r_entities. Weapon models
	// get the bit but leave before they can enlarge the group's bounds.
	r_entShadowBits[e - r_entities] |= g->bit;
	if( e->renderfx & ENTFX_WEAPONMODEL )
		return true;

	vec3_t corners[8];
	R_TransformEntityBBox( e, mins, maxs, corners, true );
	for( const vec3_t &c : corners )
		AddPointToBounds( c, g->mins, g->maxs );
	vec3_t rmins, rmaxs;
	VectorSubtract( g->mins, g->origin, rmins );
	VectorSubtract( g->maxs, g->origin, rmaxs );
	const float r = RadiusFromBounds( rmins, rmaxs );
	const float margin = std::min( r_shadows_projection_distance->value, 256.0f );
	// The radius covers the whole group's bounds around its origin, and the distance only ever
	// grows. A radius of 40 at scale 1 with a margin of 64 gives 144.
	g->projDist = std::max( g->projDist, r * e->scale * 2 + margin );
	return true;
}

// Occlusion queries are in use for the current view (the same rule as the view's own pass).
static bool R_ShadowOcclusionQueries( void ) {
	return glConfig.ext.occlusion_query && r_occlusion_queries->integer && r_drawentities->integer &&
		!( ri.params & PASS_SECONDARY_MASK ) && R_SceneHasWorld() &&
		( r_occlusion_queries->integer != 2 || r_shadows->integer == 3 );
}

// Gives each group a box around its origin and marks those outside the view. R_DrawShadowmap later
// shrinks these boxes, so this must run first.
void R_CullShadowmapGroups( void ) {
	if( !R_SceneHasWorld() )
		return;
	r_shadowCullBits = 0;
	const bool queries = R_ShadowOcclusionQueries();
	for( int i = 0; i < r_numShadowGroups; i++ ) {
		shadowgroup_t *g = &r_shadowGroups[i];
		// A projection distance of 144 gives a half size of 126.
		const float half = g->projDist * 1.75f * 0.5f;
		bool eyeInside = true;
		for( int j = 0; j < 3; j++ ) {
			g->visMins[j] = g->origin[j] - half;
			g->visMaxs[j] = g->origin[j] + half;
			if( ri.viewOrigin[j] < g->visMins[j] || ri.viewOrigin[j] > g->visMaxs[j] )
				eyeInside = false;
		}
		// With the eye inside the box, the group is neither culled nor queried.
		if( eyeInside )
			continue;
		if( R_CullBox( g->visMins, g->visMaxs, ri.clipFlags ) ) {
			r_shadowCullBits |= g->bit;
			continue;
		}
		if( queries )
			R_IssueOcclusionQuery( R_GetOcclusionQueryNum( OQ_SHADOWGROUP, i ), r_worldent, g->visMins, g->visMaxs );
	}
}

bool R_EntityInShadowGroup( int entnum ) {
	const shadowgroup_t *g = (const shadowgroup_t *)ri.shadowGroup;
	return g && entnum >= 0 && entnum < MAX_ENTITIES && ( r_entShadowBits[entnum] & g->bit );
}

// While a group is drawn, prevRI holds the enclosing view, whose bits tell which groups already
// reached a visible surface. No group counts as done.
bool R_ShadowGroupDoneByEnclosingView( void ) {
	const shadowgroup_t *g = (const shadowgroup_t *)ri.shadowGroup;
	return !g || ( prevRI.shadowBits & g->bit );
}

// Projects the casters' box with the current field of view and trims the angle to fit, so that
// more of the depth image falls on the casters.
void R_NarrowShadowmapFov( void ) {
	const shadowgroup_t *g = (const shadowgroup_t *)ri.shadowGroup;
	if( !g )
		return;
	refdef_t *rd = &ri.refdef;
	float minx = 999999, miny = 999999, maxx = -999999, maxy = -999999;
	for( int k = 0; k < 8; k++ ) {
		const vec3_t c = { ( k & 1 ) ? g->mins[0] : g->maxs[0], ( k & 2 ) ? g->mins[1] : g->maxs[1],
			( k & 4 ) ? g->mins[2] : g->maxs[2] };
		// These start values come out as 0,0 below, so a corner that cannot be projected holds the
		// margin below zero and prevents narrowing.
		vec2_t s = { (float)rd->x, (float)( glState.height - rd->y ) };
		R_TransformVectorToScreen( rd, c, s );
		// Relative to the view rectangle: the screen position counts from the window's top and
		// from the view's own x, and the view may be a texture smaller than the window.
		const float x = s[0] - rd->x, y = ( glState.height - s[1] ) - rd->y;
		minx = std::min( minx, x );
		maxx = std::max( maxx, x );
		miny = std::min( miny, y );
		maxy = std::max( maxy, y );
	}
	// The smaller of the two side margins is used because the view stays centred on its axis. In a
	// 256-wide view, a box from 65 to 191 leaves 64 each side, and atan(0.5) doubled gives about
	// 53 degrees. A box spilling over the edge gives a negative margin and a wider angle.
	const int bx = std::min( (int)( minx - 1 ), rd->width - (int)( maxx + 1 ) );
	const int by = std::min( (int)( miny - 1 ), rd->height - (int)( maxy + 1 ) );
	rd->fov_x = (float)( std::atan( (double)( rd->width - 2 * bx ) / rd->width ) * 360.0 / M_PI );
	rd->fov_y = (float)( std::atan( (double)( rd->height - 2 * by ) / rd->height ) * 360.0 / M_PI );
}

void R_SetupShadowmapView( shadowgroup_t *group, refdef_t *rd ) {
	vec3_t d = { 0, 0, 1 };
	vec4_t colour = { 0, 0, 0, 1 };
	R_LightForOrigin( group->origin, d, colour, nullptr, group->projDist * 0.5f );
	// The direction is reversed to point away from the light, and the extra -0.5 tilts it
	// downwards: a level light (1,0,0) gives (-1,0,-0.5) before normalizing.
	vec3_t dir = { -d[0], -d[1], -d[2] - 0.5f };
	VectorNormalizeFast( dir );
	VectorCopy( dir, group->lightDir );
	Vector4Set( group->lightAmbient, colour[0], colour[1], colour[2], 1 );

	mat3_t axis;
	NormalVectorToAxis( dir, axis );
	VectorCopy( &axis[0], rd->viewaxis[0] );
	VectorNegate( &axis[3], rd->viewaxis[1] );
	VectorCopy( &axis[6], rd->viewaxis[2] );
	// The eye sits half the projection distance back and the far clip is the full distance, so a
	// distance of 144 reaches 72 units past the origin.
	VectorMA( group->origin, -group->projDist * 0.5f, dir, rd->vieworg );
}

namespace {
// Puts back the frame buffer object and the view records whatever way the group's view ends.
struct ShadowmapRestore {
	viewstate_t saved;
	int fbo;
	ShadowmapRestore() : saved( prevRI ), fbo( R_ActiveFBObject() ) { prevRI = ri; }
	~ShadowmapRestore() {
		if( R_ActiveFBObject() != fbo )
			R_UseFBObject( fbo );
		// The bits gathered while drawing sit in prevRI, so they are merged into the saved record
		// before that is overwritten. Copying prevRI to ri passes them to the enclosing view as
		// well.
		saved.shadowBits |= prevRI.shadowBits;
		ri = prevRI;
		prevRI = saved;
		r_currentlist = ri.meshlist;
	}
};
} // namespace

// A group whose casters were all refused or are weapon models has nothing to project.
static bool R_ShadowGroupHasCasters( const shadowgroup_t *g ) {
	return g->projDist > 0 && g->mins[0] <= g->maxs[0] && g->mins[1] <= g->maxs[1] && g->mins[2] <= g->maxs[2];
}

// Without frame buffer objects the depth image is copied from the screen: only what lies in the window.
static void R_CopyShadowmapFromScreen( image_t *image, const refdef_t *rd ) {
	const int x = std::max( rd->x, 0 ), y = std::max( rd->y, 0 );
	const int w = std::min( rd->width, glState.width - x ), h = std::min( rd->height, glState.height - y );
	if( w <= 0 || h <= 0 )
		return;
	GL_Bind( 0, image );
	qglCopyTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, x, y, w, h );
}

// Renders one group's depth image. Every early return leaves the group's bit unset in the
// enclosing view.
static void R_DrawShadowmap( int num, refdef_t *rd, int width, int height ) {
	shadowgroup_t *g = &r_shadowGroups[num];
	ri.farClip = g->projDist;
	ri.clipFlags |= 16;
	ri.shadowBits = 0;
	ri.meshlist = &r_shadowlist;
	ri.shadowGroup = g;
	ri.params = ( prevRI.params & PASS_PVSCULLENTITIES ) | PASS_KEEPVIEWCLUSTER | PASS_SHADOWMAP | PASS_FLIPFRONTFACE;

	R_InitShadowmapTexture( &r_shadowmapTextures[num], num, width, height, 0 );
	image_t *image = r_shadowmapTextures[num];
	if( !image || !image->upload_width || !image->upload_height )
		return;
	g->depthTexture = image;
	const int enclosingFBO = R_ActiveFBObject();
	if( image->fbo && !R_UseFBObject( image->fbo ) ) {
		R_UseFBObject( enclosingFBO );
		return;
	}

	if( image->fbo )
		rd->x = rd->y = 0;
	rd->width = image->upload_width;
	rd->height = image->upload_height;
	// The starting angle of 90 degrees has a half-angle tangent of 1, which the horizontal
	// arctangent in R_NarrowShadowmapFov counts on.
	rd->fov_x = 90;
	rd->fov_y = CalcFov( 90, (float)rd->width, (float)rd->height );
	// The refdef counts y from the top and GL from the bottom: a 256-high image at y 0 in a height
	// of 600 starts at 344.
	const int rect[4] = { rd->x, glState.height - rd->height - rd->y, rd->width, rd->height };
	memcpy( ri.viewport, rect, sizeof( rect ) );
	memcpy( ri.scissor, rect, sizeof( rect ) );
	R_SetupShadowmapView( g, rd );
	// the world walk grows this box by the receivers it marks
	ClearBounds( ri.visMins, ri.visMaxs );

	R_RenderView( rd );
	if( image->fbo )
		R_UseFBObject( enclosingFBO );

	const viewstate_t *done = &r_finishedView;
	// Without this flag no visible world surface was reached, so the group is not marked for
	// projection.
	if( !( done->params & PASS_SHADOWWORLDVISIBLE ) )
		return;
	for( int j = 0; j < 3; j++ ) {
		// Intersects the box from R_CullShadowmapGroups with the receivers' bounds, so it can only
		// shrink.
		g->visMins[j] = std::max( g->visMins[j], done->visMins[j] );
		g->visMaxs[j] = std::min( g->visMaxs[j], done->visMaxs[j] );
	}
	R_ShadowGroupVisibleCorners( g );
	if( !( prevRI.shadowBits & g->bit ) ) {
		prevRI.shadowBits |= g->bit;
		if( !image->fbo )
			R_CopyShadowmapFromScreen( image, rd );
	}
	// Taken from the finished view, so it matches the projection the depth image was really drawn
	// with.
	Matrix4_Copy( done->worldviewProjectionMatrix, g->textureMatrix );
}

void R_DrawShadowmaps( void ) {
	if( !r_numShadowGroups )
		return;
	const int width = r_lastRefdef.width, height = r_lastRefdef.height;
	// Cleared before ShadowmapRestore copies ri, so the null is still there after the restore.
	ri.previousentity = nullptr;
	ShadowmapRestore restore;
	refdef_t rd = ri.refdef;
	rd.rdflags &= ~SCENEFLAG_SKYPORTAL;
	// The factor turns degrees into radians. Taking the enclosing view's angle, where 90 degrees
	// gives 1, keeps the light's own field of view out of the detail scale.
	ri.lod_dist_scale_for_fov = tanf( prevRI.refdef.fov_x * 0.017453292519943295f * 0.5f );
	const bool queries = R_ShadowOcclusionQueries();

	for( int i = 0; i < r_numShadowGroups; i++ ) {
		const shadowgroup_t *g = &r_shadowGroups[i];
		if( ( r_shadowCullBits & g->bit ) || !R_ShadowGroupHasCasters( g ) )
			continue;
		// The index must be the one R_CullShadowmapGroups used when it issued the query.
		if( queries && !R_GetOcclusionQueryResultBool( OQ_SHADOWGROUP, i, true ) )
			continue;
		R_DrawShadowmap( i, &rd, width, height );
	}
}
