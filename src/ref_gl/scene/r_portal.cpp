// Surfaces that show another view: mirrors, camera portals, reflection and refraction textures,
// the sky portal, and the six cube-map views of the environment shot.
#include "ref_gl/world/r_sky.h"

const meshbuffer_t *r_portal_mb;
entity_t *r_portal_ent;
shader_t *r_portal_shader;
// r_portal_plane is the plane in the world, turned with its entity; a zero normal means that
// nothing has been collected yet. r_original_portal_plane leaves the turn out and gives the key of
// the capture texture.
plane_t r_portal_plane, r_original_portal_plane;
vec3_t r_portal_mins, r_portal_maxs, r_portal_centre;
refdef_t r_lastWorldRefdef;

// The casts drop fractions: normal (0, 0, 1) with dist 64.5 gives 0_0_1_64. The text sits in a
// static buffer that the next call overwrites.
const char *R_PortalKeyForPlane( const plane_t *plane ) {
	static char key[80];
	Q_snprintfz( key, sizeof( key ), "%i_%i_%i_%i", (int)plane->normal[0], (int)plane->normal[1],
		(int)plane->normal[2], (int)plane->dist );
	return key;
}

// The eye's distance in front of the plane; the axial component for axial planes.
static float R_PlaneDiff( const vec3_t point, const plane_t *plane ) {
	const float d = plane->type < 3 ? point[plane->type] : DotProduct( point, plane->normal );
	return d - plane->dist;
}

static void R_SetPortalPlane( plane_t *plane, const vec3_t normal, float dist ) {
	VectorCopy( normal, plane->normal );
	plane->dist = dist;
	CategorizePlane( plane );
}

static void R_ResetPortalPlaneAndBounds( void ) {
	VectorClear( r_portal_plane.normal );
	r_portal_plane.dist = 0;
	ClearBounds( r_portal_mins, r_portal_maxs );
	VectorClear( r_portal_centre );
}

static void R_ResetPortalCollection( entity_t *ent ) {
	r_portal_ent = ent;
	r_portal_shader = nullptr;
	R_ResetPortalPlaneAndBounds();
}

static bool R_PortalFarther( const vec3_t centre ) {
	return DistanceSquared( ri.viewOrigin, centre ) > DistanceSquared( ri.viewOrigin, r_portal_centre );
}

// A point of the entity's model space in the world.
static void R_EntityPointToWorld( const entity_t *e, const vec3_t in, vec3_t out ) {
	const float s = e->scale;
	for( int i = 0; i < 3; i++ )
		out[i] = e->origin[i] + s * ( in[0] * e->axis[0][i] + in[1] * e->axis[1][i] + in[2] * e->axis[2][i] );
}

// Adds one surface to the portal being collected. On 0 R_DrawPortals draws the collection now, on
// 1 it goes on scanning: the surfaces of a plain mirror merge their bounds and are drawn together
// after the scan. A null buffer empties the collection.
int R_AddPortalSurface( const meshbuffer_t *mb ) {
	if( !mb ) {
		r_portal_mb = nullptr;
		R_ResetPortalCollection( r_worldent );
		return 0;
	}

	entity_t *ent = &r_entities[MB_EntityNum( mb->sortkey )];
	if( !ent->model || mb->infokey <= 0 || !r_worldbrushmodel || mb->infokey > r_worldbrushmodel->numsurfaces )
		return 0;
	const surface_t *surf = &r_worldbrushmodel->surfaces[mb->infokey - 1];
	const mesh_t *mesh = surf->mesh;
	if( !mesh || !mesh->numVerts || mesh->numElems < 3 )
		return 0;
	for( int i = 0; i < std::min<int>( mesh->numElems, 4 ); i++ )
		if( mesh->elems[i] >= mesh->numVerts )
			return 0;
	shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];

	vec3_t v[3];
	for( int i = 0; i < 3; i++ )
		VectorCopy( mesh->xyzArray[mesh->elems[i]], v[i] );
	plane_t original;
	PlaneFromPoints( v, &original );
	// The mesh's plane is in model space, and moving it by the entity's origin changes dist alone:
	// normal (0, 0, 1), dist 16 and an origin at z 100 give 116.
	original.dist += DotProduct( ent->origin, original.normal );
	CategorizePlane( &original );

	// the world entity is never moved or turned
	const bool rotated = ent != r_worldent && !Matrix_Compare( &ent->axis[0][0], axis_identity );
	plane_t plane = original;
	if( shader->flags & SHADER_AUTOSPRITE ) {
		vec3_t centre = { 0, 0, 0 }, normal;
		const int n = std::min<int>( mesh->numElems, 4 );
		for( int i = 0; i < n; i++ )
			VectorAdd( centre, mesh->xyzArray[mesh->elems[i]], centre );
		VectorScale( centre, 1.0f / n, centre );
		VectorAdd( centre, ent->origin, centre );
		VectorNegate( ri.viewAxis[0], normal );
		R_SetPortalPlane( &plane, normal, DotProduct( centre, normal ) );
	} else if( rotated ) {
		vec3_t w[3];
		for( int i = 0; i < 3; i++ )
			R_EntityPointToWorld( ent, v[i], w[i] );
		PlaneFromPoints( w, &plane );
		CategorizePlane( &plane );
	}

	const float d = R_PlaneDiff( ri.viewOrigin, &plane );
	// SHADER_PORTAL_CAPTURE2 surfaces go on even from behind, because R_DrawPortalSurface can
	// still draw their refraction from there.
	if( d <= 0.01f && !( shader->flags & SHADER_PORTAL_CAPTURE2 ) )
		return 1; // behind the surface
	for( int i = 0; i < shader->numpasses; i++ ) {
		const colorgen_t &a = shader->passes[i].alphagen;
		// args[0] is the distance at which the portal is gone: with 256, an eye 300 away skips it.
		if( a.type == ALPHA_GEN_PORTAL && a.args && a.args[0] <= d )
			return 1; // faded out
	}

	// the surface queries of the world walk share the planar-shadow query numbers
	const bool queries = glConfig.ext.occlusion_query && r_occlusion_queries->integer && r_drawentities->integer &&
		!( ri.params & PASS_SECONDARY_MASK ) && r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) &&
		( r_occlusion_queries->integer != 2 || r_shadows->integer == 3 );
	if( queries && !R_GetOcclusionQueryResultBool( OQ_PLANARSHADOW, R_SurfOcclusionQueryKey( ent, surf ), true ) )
		return 1; // hidden

	vec3_t mins, maxs, centre;
	VectorAdd( ent->origin, surf->mins, mins );
	VectorAdd( ent->origin, surf->maxs, maxs );
	VectorAdd( mins, maxs, centre );
	VectorScale( centre, 0.5f, centre );

	int result = 1;
	// A capture fills a texture of its own, so it starts a fresh collection and returns 0 to be
	// drawn at once.
	if( shader->flags & SHADER_PORTAL_CAPTURE ) {
		R_ResetPortalCollection( ent );
		result = 0;
	}
	// A collection holds one shader and, further down, one exact plane. When a surface differs,
	// the portal nearer to the eye stays and the other is given up.
	if( r_portal_shader && shader != r_portal_shader ) {
		if( R_PortalFarther( centre ) )
			return 1;
		R_ResetPortalPlaneAndBounds();
	}
	r_portal_mb = mb;
	r_portal_shader = shader;

	// The bounds of a turned entity stay in model space, so r_portal_ent is kept with them for
	// R_ScissorForEntity. Such a surface is not merged with others.
	if( rotated ) {
		r_portal_ent = ent;
		r_portal_plane = plane;
		r_original_portal_plane = original;
		VectorCopy( surf->mins, r_portal_mins );
		VectorCopy( surf->maxs, r_portal_maxs );
		VectorAdd( r_portal_mins, r_portal_maxs, r_portal_centre );
		VectorScale( r_portal_centre, 0.5f, r_portal_centre );
		return 0;
	}

	const bool pending = !VectorCompare( r_portal_plane.normal, vec3_origin );
	if( pending && ( !VectorCompare( r_portal_plane.normal, plane.normal ) || r_portal_plane.dist != plane.dist ) ) {
		if( R_PortalFarther( centre ) )
			return 1;
		R_ResetPortalPlaneAndBounds();
	}
	if( VectorCompare( r_portal_plane.normal, vec3_origin ) ) {
		r_portal_plane = plane;
		r_original_portal_plane = original;
	}
	AddPointToBounds( mins, r_portal_mins, r_portal_maxs );
	AddPointToBounds( maxs, r_portal_mins, r_portal_maxs );
	VectorAdd( r_portal_mins, r_portal_maxs, r_portal_centre );
	VectorScale( r_portal_centre, 0.5f, r_portal_centre );
	return result;
}

// ---- nested views ----

void R_MirrorView( const plane_t *plane, const vec3_t origin, const vec3_t axis[3], vec3_t outOrigin,
	vec3_t outAxis[3] ) {
	// Twice the distance, back through the plane: an eye 10 in front moves -20 along the normal
	// and ends 10 behind.
	const float d = -2 * ( DotProduct( origin, plane->normal ) - plane->dist );
	VectorMA( origin, d, plane->normal, outOrigin );
	for( int i = 0; i < 3; i++ ) {
		vec3_t a;
		VectorMA( axis[i], -2 * DotProduct( axis[i], plane->normal ), plane->normal, a );
		VectorNormalize( a );
		VectorCopy( a, outAxis[i] );
	}
	// Reflection leaves the axes left-handed, and inverting one makes them right-handed again.
	// Looking straight into a plane across x, forward (1, 0, 0) becomes (-1, 0, 0), the second
	// axis (0, 1, 0) becomes (0, -1, 0), and up stays.
	VectorInverse( outAxis[1] );
}

void R_CameraPortalView( const plane_t *plane, const entity_t *ent, const vec3_t origin, const vec3_t axis[3],
	vec3_t outOrigin, vec3_t outAxis[3] ) {
	// A is a frame looking into the surface, B one along the camera's direction, which is packed
	// in ent->frame. Rows are axes, so a matrix turns world vectors into its frame and the
	// transpose turns them back.
	mat3_t A, B, At, Bt, V, E, tmp, out;
	vec3_t inward, dir, rel, r1;
	VectorNegate( plane->normal, inward );
	NormalVectorToAxis( inward, A );
	ByteToDir( ent->frame, dir );
	NormalVectorToAxis( dir, B );
	Matrix_Transpose( A, At );
	Matrix_Transpose( B, Bt );
	Matrix_Copy( &ent->axis[0][0], E );
	Matrix_Copy( &axis[0][0], V );

	// The eye's offset from the portal entity is carried over to the camera's frame and set down
	// at origin2: an eye exactly at ent->origin lands on origin2.
	VectorSubtract( origin, ent->origin, rel );
	Matrix_TransformVector( A, rel, r1 );
	Matrix_TransformVector( Bt, r1, outOrigin );
	VectorAdd( outOrigin, ent->origin2, outOrigin );

	Matrix_Multiply( E, V, tmp );
	Matrix_Multiply( tmp, At, out );
	Matrix_Multiply( out, B, tmp );
	for( int i = 0; i < 3; i++ )
		VectorCopy( &tmp[i * 3], outAxis[i] );
}

namespace {
// What a nested view takes from the enclosing one and gives back.
struct NestedView {
	int viewcluster = r_viewcluster, viewarea = r_viewarea;
	viewstate_t savedPrev;
	// Keeps ri in prevRI and the older prevRI in this object, which lets views nest. There is no
	// destructor, so a path that leaves the nested view must call Restore.
	NestedView() {
		ri.previousentity = nullptr;
		savedPrev = prevRI;
		prevRI = ri;
	}
	void Restore( bool keptViewCluster ) {
		if( !keptViewCluster )
			r_oldviewcluster = -1;
		r_viewcluster = viewcluster;
		r_viewarea = viewarea;
		ri = prevRI;
		prevRI = savedPrev;
		// the nested view filled its own list; the enclosing view draws and adds to its own
		r_currentlist = ri.meshlist;
	}
};
} // namespace

// The last slot stays null, so the list marks its own end. A full list answers true, which makes
// the caller skip the picture. Otherwise count receives the first free slot.
static bool R_CapturedAlready( image_t **captures, const image_t *texture, int *count ) {
	int n = 0;
	for( ; n < MAX_PORTAL_CAPTURES - 1 && captures[n]; n++ )
		if( captures[n] == texture )
			return true;
	*count = n;
	return n >= MAX_PORTAL_CAPTURES - 1;
}

// Draws the collected portal. captureId 0 draws it in place, 1 makes a reflection texture and 2 a
// refraction texture, while captures lists the textures already taken during this R_DrawPortals
// call. A nonzero result ends the caller's scan.
int R_DrawPortalSurface( image_t **captures ) {
	shader_t *shader = r_portal_shader;
	if( !shader )
		return 0;
	bool reflect = true, refract = true;
	int captureId = 0;
	if( shader->flags & SHADER_PORTAL_CAPTURE ) {
		captureId = 1;
		for( int i = 0; i < shader->numpasses; i++ ) {
			const shaderpass_t &p = shader->passes[i];
			// The first distortion pass decides. A constant alpha of 1 needs the reflection alone,
			// 0 the refraction alone, and any other value leaves both on.
			if( p.program_type != GLSL_PROGRAM_TYPE_DISTORTION )
				continue;
			if( p.alphagen.type == ALPHA_GEN_CONST && p.alphagen.args ) {
				if( p.alphagen.args[0] == 1 )
					refract = false; // opaque reflection
				else if( p.alphagen.args[0] == 0 )
					reflect = false;
			}
			break;
		}
	}

	ri.portalPlane = r_original_portal_plane;
	const float d = R_PlaneDiff( ri.viewOrigin, &r_portal_plane );
	if( ( ( ri.params & PASS_FACEPLANECULL ) && d <= 0.01f ) || !reflect ) {
		if( !( ( shader->flags & SHADER_PORTAL_CAPTURE2 ) && refract ) ) {
			R_AddPortalSurface( nullptr );
			return 0;
		}
		captureId = 2;
		if( d < 0 ) {
			vec3_t n;
			VectorNegate( r_portal_plane.normal, n );
			R_SetPortalPlane( &r_portal_plane, n, -r_portal_plane.dist );
		}
	}

	int x, y, w, h;
	if( ri.params & PASS_NOVIS ) {
		x = y = 0;
		w = ri.refdef.width;
		h = ri.refdef.height;
	} else if( !R_ScissorForEntity( r_portal_ent, r_portal_mins, r_portal_maxs, &x, &y, &w, &h ) ) {
		R_AddPortalSurface( nullptr );
		return 0;
	}

	// Of the portal entities within 64 units of the plane, the one nearest to the portal's centre
	// is taken. Without one, a plain portal draws nothing, while a capture acts as a mirror.
	entity_t *best = nullptr;
	float bestDist = 100000000;
	for( int i = 1; i < r_numEntities; i++ ) {
		entity_t *e = &r_entities[i];
		if( e->rtype != ENTKIND_PORTALSURFACE )
			continue;
		const float pd = R_PlaneDiff( e->origin, &r_portal_plane );
		if( pd < -64 || pd > 64 )
			continue;
		const float dist = DistanceSquared( e->origin, r_portal_centre );
		if( dist < bestDist ) {
			best = e;
			bestDist = dist;
		}
	}
	bool mirror = true;
	if( !best ) {
		if( !captureId ) {
			R_AddPortalSurface( nullptr );
			return 0;
		}
	} else {
		// An entity whose two origins agree has no camera elsewhere and means a mirror. Changing
		// rtype takes it out of later searches, so it serves one portal.
		mirror = VectorCompare( best->origin, best->origin2 );
		best->rtype = -1;
	}

	const plane_t surfacePlane = r_portal_plane;
	bool refracted = false;
	// Runs once, or twice when the shader needs both reflection and refraction. Each turn has its
	// own NestedView, and the refraction starts from surfacePlane because an earlier turn may have
	// changed r_portal_plane.
	for( ;; ) {
		NestedView nested;
		refdef_t rd = ri.refdef;
		vec3_t origin, axis[3];
		unsigned int params;
		if( captureId == 2 ) {
			vec3_t n;
			VectorNegate( surfacePlane.normal, n );
			// Clips away the eye's side but keeps one unit in front of the surface. For a surface
			// at z 64 seen from above, normal (0, 0, -1) and dist -65 keep what lies at z 65 or
			// lower.
			R_SetPortalPlane( &r_portal_plane, n, -surfacePlane.dist - 1 );
			VectorCopy( ri.viewOrigin, origin );
			for( int i = 0; i < 3; i++ )
				VectorCopy( ri.viewAxis[i], axis[i] );
			params = PASS_PORTAL;
			if( best && !mirror )
				params |= PASS_PVSCULLENTITIES;
			if( r_viewcluster != -1 )
				params |= PASS_KEEPVIEWCLUSTER;
			refracted = true;
		} else if( mirror ) {
			R_MirrorView( &r_portal_plane, ri.viewOrigin, ri.viewAxis, origin, axis );
			params = PASS_MIRROR | PASS_FLIPFRONTFACE;
			if( r_viewcluster != -1 )
				params |= PASS_KEEPVIEWCLUSTER;
		} else {
			R_CameraPortalView( &r_portal_plane, best, ri.viewOrigin, ri.viewAxis, origin, axis );
			// The clip plane now passes through the camera and faces along its view, so what lies
			// behind the camera is cut. lodOrigin and pvsOrigin move to the camera too, and
			// Restore brings the old ones back.
			R_SetPortalPlane( &r_portal_plane, axis[0], DotProduct( axis[0], best->origin2 ) );
			params = PASS_PORTAL | PASS_PVSCULLENTITIES;
			VectorCopy( best->origin2, ri.lodOrigin );
			VectorCopy( best->origin2, ri.pvsOrigin );
			if( best->renderfx & ENTFX_NOSHADOW )
				params |= PASS_NOENTITIES;
		}

		rd.rdflags &= ~( SCENEFLAG_UNDERWATER | SCENEFLAG_CROSSINGWATER );
		ri.shadowGroup = nullptr;
		ri.meshlist = &r_portallist;
		ri.params = params | PASS_CLIPPLANE;
		ri.clipPlane = r_portal_plane;
		// Bit 0x20 of clipFlags is 1 << 5 and stands for frustum[5], so the plane and the flag
		// must be set together.
		ri.frustum[5] = r_portal_plane;
		ri.clipFlags |= 0x20;

		image_t *texture = nullptr;
		bool render = true;
		if( !captureId ) {
			ri.scissor[0] = ri.refdef.x + x;
			ri.scissor[1] = ri.refdef.y + y;
			ri.scissor[2] = w;
			ri.scissor[3] = h;
		} else {
			const char *key = R_PortalKeyForPlane( &r_original_portal_plane );
			const int slot = R_FindPortalTextureSlot( key, captureId );
			// Slots count from 1, and 0 means that none was found. The enclosing view has to be
			// restored before leaving.
			if( !slot ) {
				nested.Restore( ( ri.params & PASS_KEEPVIEWCLUSTER ) != 0 );
				return 1;
			}
			R_InitPortalTexture( &r_portaltextures[slot - 1], key, captureId, r_lastRefdef.width,
				r_lastRefdef.height, ( shader->flags & SHADER_NO_FILTERING ) ? IT_NOFILTERING : 0 );
			texture = r_portaltextures[slot - 1];
			int count = 0;
			if( !texture || R_CapturedAlready( captures, texture, &count ) ) {
				render = false;
				texture = nullptr;
			} else {
				captures[count] = texture;
				rd.width = texture->upload_width;
				rd.height = texture->upload_height;
				if( texture->fbo ) {
					rd.x = rd.y = 0;
				} else {
					// the picture is drawn in the window and copied from there: keep it inside
					rd.width = std::max( 1, std::min( rd.width, glState.width - rd.x ) );
					rd.height = std::max( 1, std::min( rd.height, glState.height - rd.y ) );
				}
				ri.scissor[0] = ri.viewport[0] = rd.x;
				ri.scissor[1] = ri.viewport[1] = glState.height - rd.height - rd.y;
				ri.scissor[2] = ri.viewport[2] = rd.width;
				ri.scissor[3] = ri.viewport[3] = rd.height;
			}
		}

		if( render ) {
			VectorCopy( origin, rd.vieworg );
			for( int i = 0; i < 3; i++ )
				VectorCopy( axis[i], rd.viewaxis[i] );
			if( texture && texture->fbo )
				R_UseFBObject( texture->fbo );
			R_RenderView( &rd );
		}
		// The flag belongs to the nested view: it is read as the argument, before Restore puts the
		// old ri back.
		nested.Restore( ( ri.params & PASS_KEEPVIEWCLUSTER ) != 0 );

		if( texture ) {
			GL_Cull( 0 );
			GL_SetState( GLSB_NO_DEPTH_TEST );
			qglColor4f( 1, 1, 1, 1 );
			if( texture->fbo ) {
				R_UseFBObject( 0 );
			} else {
				GL_Bind( 0, texture );
				qglCopyTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, rd.x, rd.y, rd.width, rd.height );
			}
			texture->framenum = (unsigned int)r_framecount;
		}

		if( refract && !refracted && ( shader->flags & SHADER_PORTAL_CAPTURE2 ) ) {
			captureId = 2;
			continue;
		}
		break;
	}

	R_AddPortalSurface( nullptr );
	return ( shader->flags & ( SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 ) ) ? 0 : 1;
}

// Draws this view's portals, opaque ones first, and then the sky portal. Mirror, portal and shadow
// passes skip the first part, so a mirror seen in a mirror does not start another view.
void R_DrawPortals( void ) {
	if( r_viewcluster == -1 )
		return;

	meshlist_t *list = ri.meshlist;
	if( !( ri.params & ( PASS_MIRROR | PASS_PORTAL | PASS_SHADOWMAP ) ) &&
		( list->num_portal_opaque_meshes || list->num_portal_translucent_meshes ) ) {
		image_t *captures[MAX_PORTAL_CAPTURES] = {};
		R_AddPortalSurface( nullptr );
		bool stop = false;
		const struct {
			int num, portals;
			const meshsortrec_t *recs;
			const meshbuffer_t *buffers;
		} halves[2] = {
			{ list->num_opaque_meshes, list->num_portal_opaque_meshes, list->sort_opaque, list->meshbuffer_opaque },
			{ list->num_translucent_meshes, list->num_portal_translucent_meshes, list->sort_translucent,
				list->meshbuffer_translucent },
		};
		for( const auto &half : halves ) {
			int remaining = half.portals;
			for( int i = 0; i < half.num && remaining > 0 && !stop; i++ ) {
				const meshbuffer_t *mb = &half.buffers[half.recs[i].index];
				const shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];
				if( !( shader->flags & SHADER_PORTAL ) )
					continue;
				remaining--;
				if( r_fastsky->integer && !( shader->flags & ( SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 ) ) )
					continue;
				if( !R_AddPortalSurface( mb ) && R_DrawPortalSurface( captures ) )
					stop = true;
			}
		}
		// Draws a portal that was still waiting for surfaces to merge; with an empty collection it
		// returns at once.
		R_DrawPortalSurface( captures );
	}

	if( ( ri.refdef.rdflags & SCENEFLAG_SKYPORTAL ) && !( ri.params & PASS_SKYDRAWN ) && !r_fastsky->integer ) {
		for( int i = 0; i < list->num_opaque_meshes; i++ ) {
			const meshbuffer_t *mb = &list->meshbuffer_opaque[list->sort_opaque[i].index];
			shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];
			// Relies on the opaque list being ordered by shader sort: past SHADER_SORT_SKY no sky
			// can follow.
			if( shader->sort > SHADER_SORT_SKY )
				break;
			if( ( shader->flags & SHADER_SKY ) && R_DrawSky( shader ) ) {
				ri.params |= PASS_SKYDRAWN;
				break;
			}
		}
	}
}

// ---- the sky portal ----

void R_SkyPortalOrigin( const skyportal_t *skyportal, const vec3_t worldCentre, const vec3_t viewOrigin, vec3_t out ) {
	// Scale 0 means a fixed eye. Otherwise the eye follows the view's offset from the map's
	// centre: scale 0.0625 and a view 160 past the centre along x put it 10 past the portal's
	// vieworg.
	if( !skyportal->scale ) {
		VectorCopy( skyportal->vieworg, out );
		return;
	}
	vec3_t offset;
	VectorSubtract( worldCentre, viewOrigin, offset );
	VectorMA( skyportal->vieworg, -skyportal->scale, offset, out );
}

bool R_DrawSkyPortal( const skyportal_t *skyportal, const vec3_t mins, const vec3_t maxs ) {
	int x, y, w, h;
	if( !R_ScissorForEntity( r_worldent, mins, maxs, &x, &y, &w, &h ) )
		return false;

	NestedView nested;
	refdef_t rd = ri.refdef;
	// The sky is seen from another place, so the enclosing view's cluster cannot be kept.
	// pvsOrigin takes the portal's own vieworg, without the scaled shift that the eye gets below.
	ri.params = ( ri.params | PASS_SKYPORTAL ) & ~PASS_KEEPVIEWCLUSTER;
	VectorCopy( skyportal->vieworg, ri.pvsOrigin );
	// 15 sets the four lowest bits and so drops 0x20, the clip plane of an enclosing portal.
	ri.clipFlags = 15;
	ri.shadowGroup = nullptr;
	ri.meshlist = &r_skyportallist;
	if( skyportal->noEnts )
		ri.params |= PASS_NOENTITIES;

	vec3_t centre = { 0, 0, 0 };
	if( r_worldmodel ) {
		VectorAdd( r_worldmodel->mins, r_worldmodel->maxs, centre );
		VectorScale( centre, 0.5f, centre );
	}
	R_SkyPortalOrigin( skyportal, centre, ri.viewOrigin, rd.vieworg );

	if( !VectorCompare( skyportal->viewanglesOffset, vec3_origin ) ) {
		mat3_t axis;
		vec3_t angles;
		Matrix_Copy( &ri.viewAxis[0][0], axis );
		VectorInverse( &axis[3] );
		Matrix_EulerAngles( axis, angles );
		VectorAdd( angles, skyportal->viewanglesOffset, angles );
		AnglesToAxis( angles, axis );
		for( int i = 0; i < 3; i++ )
			VectorCopy( &axis[i * 3], rd.viewaxis[i] );
	}

	// With SCENEFLAG_SKYPORTAL cleared, the nested view's R_DrawPortals does not start the sky
	// portal again.
	rd.rdflags &= ~( SCENEFLAG_UNDERWATER | SCENEFLAG_SKYPORTAL | SCENEFLAG_CROSSINGWATER );
	if( skyportal->fov ) {
		rd.fov_x = skyportal->fov;
		rd.fov_y = CalcFov( rd.fov_x, (float)rd.width, (float)rd.height );
		if( glState.wideScreen && !( rd.rdflags & SCENEFLAG_NOFOVADJUST ) )
			AdjustFov( &rd.fov_x, &rd.fov_y, glState.width, glState.height, false );
	}

	R_RenderView( &rd );
	nested.Restore( false );
	return true;
}

// ---- cube-map views ----

void R_DrawCubemapView( const vec3_t origin, const vec3_t angles, int size ) {
	// Works on a copy, so r_lastWorldRefdef itself keeps its size, angles and time.
	refdef_t rd = r_lastWorldRefdef;
	rd.time = 0;
	rd.x = rd.y = 0;
	rd.width = rd.height = size;
	rd.fov_x = rd.fov_y = 90;
	// a cube side must keep its 90 degrees on a wide window too
	rd.rdflags |= SCENEFLAG_NOFOVADJUST;
	VectorCopy( origin, rd.vieworg );
	mat3_t axis;
	AnglesToAxis( angles, axis );
	for( int i = 0; i < 3; i++ )
		VectorCopy( &axis[i * 3], rd.viewaxis[i] );
	// The scene's polys and lights are dropped and not put back afterwards.
	r_numPolys = 0;
	r_numDlights = 0;
	R_RenderScene( &rd );
	r_viewcluster = r_oldviewcluster = -1;
}

void R_EnvShot_f( void ) {
	static const struct {
		const char *suffix;
		vec3_t angles;
		int flags;
	} cubemapShots[6] = {
		{ "px", { 0, 0, 0 }, IT_FLIPX | IT_FLIPY | IT_FLIPDIAGONAL },
		{ "nx", { 0, 180, 0 }, IT_FLIPDIAGONAL },
		{ "py", { 0, 90, 0 }, IT_FLIPY },
		{ "ny", { 0, 270, 0 }, IT_FLIPX },
		{ "pz", { -90, 180, 0 }, IT_FLIPDIAGONAL },
		{ "nz", { 90, 180, 0 }, IT_FLIPDIAGONAL },
	};
	constexpr size_t header = 18;

	if( !r_worldmodel )
		return;
	if( Cmd_Argc() != 3 ) {
		Com_Printf( "usage: envshot <name> <size>\n" );
		return;
	}
	// The views are drawn in the window and read back from it, so a side cannot exceed either
	// dimension. The loop below then rounds down to a power of two: 300 becomes 256.
	int size = std::min( { atoi( Cmd_Argv( 2 ) ), glState.width, glState.height } );
	if( size < 1 )
		return;
	int p = 1;
	while( p * 2 <= size )
		p *= 2;
	size = p;

	// the name comes from the console: it stays a plain relative file under env/
	char names[6][1024];
	// The six names are settled before the first view is drawn, so a refused one leaves no partial
	// set behind.
	for( int i = 0; i < 6; i++ ) {
		Q_snprintfz( names[i], sizeof( names[i] ), "env/%s_%s", Cmd_Argv( 1 ), cubemapShots[i].suffix );
		COM_SanitizeFilePath( names[i] );
		if( !COM_ValidateRelativeFilename( names[i] ) || strncmp( names[i], "env/", 4 ) ) {
			Com_Printf( "Invalid filename\n" );
			return;
		}
		COM_DefaultExtension( names[i], ".tga", sizeof( names[i] ) );
	}

	const size_t picture = (size_t)size * size * 3;
	// Holds the picture as read, then room for the 18-byte TGA header, then the flipped picture.
	// WriteTGA gets the address where the header room begins. Size 256 needs 2 * 196608 + 18 =
	// 393234 bytes.
	uint8_t *buffer = static_cast<uint8_t *>( Mem_TempMalloc( picture * 2 + header ) );
	ri.refdef.rdflags |= SCENEFLAG_BLOOM;
	for( int i = 0; i < 6; i++ ) {
		R_DrawCubemapView( r_lastRefdef.vieworg, cubemapShots[i].angles, size );
		const bool bgr = glConfig.ext.bgra;
		// The view sits at the top left of the window, but GL counts rows from the bottom: height
		// 720 and size 256 read from row 464.
		qglReadPixels( 0, glState.height - size, size, size, bgr ? GL_BGR_EXT : GL_RGB, GL_UNSIGNED_BYTE, buffer );
		const int f = cubemapShots[i].flags;
		R_FlipTexture( buffer, buffer + picture + header, size, size, 3, ( f & IT_FLIPX ) != 0, ( f & IT_FLIPY ) != 0,
			( f & IT_FLIPDIAGONAL ) != 0 );
		if( WriteTGA( names[i], buffer + picture, size, size, bgr ) )
			Com_Printf( "Wrote envshot %s\n", names[i] );
	}
	ri.refdef.rdflags &= ~SCENEFLAG_BLOOM;
	Mem_Free( buffer );
}
