// The scene lists that the modules fill, the frame bracket with gamma, and the order of a scene.
#include <cmath>

#include "ref_gl/scene/r_scene.h"
#include "ref_gl/world/r_sky.h"

entity_t r_entities[MAX_ENTITIES];
entity_t *r_worldent = &r_entities[0];
// The count starts at one because slot 0 belongs to r_worldent, so at most 2047 entities can be
// added to a scene.
int r_numEntities = 1;
dlight_t r_dlights[MAX_DLIGHTS];
int r_numDlights;
poly_t r_polys[MAX_POLYS];
int r_numPolys;
lightstyle_t r_lightStyles[MAX_LIGHTSTYLES];
uint32_t r_entShadowBits[MAX_ENTITIES];

int c_brush_polys, c_world_leafs, c_world_verts, c_world_tris, c_world_vbos;
int r_world_node, r_draw_meshes, r_sort_meshes, r_add_entities, r_add_polys, r_mark_leaves;
uint64_t r_front_usec, r_back_usec;
char r_speeds_msg[1024];

// Only the counts go back, and the old records stay in the arrays until later adds overwrite them.
// Light styles are not touched and carry over from scene to scene.
void R_ClearScene( void ) {
	r_numEntities = 1;
	r_numDlights = 0;
	r_numPolys = 0;
	ri.previousentity = nullptr;
	ri.currententity = r_worldent;
	ri.currentmodel = r_worldmodel;
	R_ClearSkeletalCache();
}

// Takes a copy, so the outline change below never reaches the caller's entity. A null entity or a
// full list is ignored without an error.
void R_AddEntityToScene( const entity_t *ent ) {
	if( !ent || r_numEntities >= MAX_ENTITIES )
		return;
	entity_t *e = &r_entities[r_numEntities++];
	*e = *ent;
	// "not a number" compares false too
	if( !( r_outlines_scale->value > 0 ) )
		e->outlineHeight = 0;
}

void R_LightBounds( const vec3_t origin, float intensity, vec3_t mins, vec3_t maxs ) {
	for( int i = 0; i < 3; i++ ) {
		mins[i] = origin[i] - intensity;
		maxs[i] = origin[i] + intensity;
	}
}

void R_AddLightToScene( const vec3_t org, float intensity, float r, float g, float b,
	const shader_s *shader ) {
	if( r_numDlights >= MAX_DLIGHTS || intensity == 0 || ( r == 0 && g == 0 && b == 0 ) )
		return;
	dlight_t *dl = &r_dlights[r_numDlights++];
	VectorCopy( org, dl->origin );
	// The stored radius is half the given intensity, and the bounds below are built from that
	// half: 300 becomes 150, and the box reaches 150 units to each side of the origin.
	dl->intensity = intensity * 0.5f;
	VectorSet( dl->color, r, g, b );
	dl->shader = shader;
	if( r_lighting_grayscale->integer ) {
		// The weights add up to 1, so a grey light keeps its level; colour (1, 0.5, 0) gives 0.299
		// + 0.2935 = 0.5925 in all three channels. The clamp to 1 applies in this mode only, while
		// coloured lights may go above it.
		double grey = 0.299 * (double)r + 0.587 * (double)g + 0.114 * (double)b;
		grey = std::min( 1.0, std::max( 0.0, grey ) );
		VectorSet( dl->color, (float)grey, (float)grey, (float)grey );
	}
	R_LightBounds( dl->origin, dl->intensity, dl->mins, dl->maxs );
}

void R_AddPolyToScene( const poly_t *poly ) {
	if( !poly || !poly->shader || poly->numverts < 1 || r_numPolys >= MAX_POLYS )
		return;
	poly_t *p = &r_polys[r_numPolys++];
	*p = *poly;
	// Only the count in the stored copy is cut to the limit; the caller's poly keeps its own.
	p->numverts = std::min( p->numverts, MAX_POLY_VERTS );
}

// An index outside the table raises a drop error instead of being skipped as in the other add
// calls. Negative colours become 0, but there is no upper limit.
void R_AddLightStyleToScene( int style, float r, float g, float b ) {
	if( style < 0 || style >= MAX_LIGHTSTYLES )
		Com_Error( ERR_DROP, "R_AddLightStyleToScene: bad light style %i", style );
	lightstyle_t *ls = &r_lightStyles[style];
	ls->rgb[0] = std::max( 0.0f, r );
	ls->rgb[1] = std::max( 0.0f, g );
	ls->rgb[2] = std::max( 0.0f, b );
}

const char *R_SpeedsMessage( char *out, size_t size ) {
	if( out )
		Q_strncpyz( out, r_speeds_msg, size );
	return out;
}

bool R_LerpTag( orientation_t *orient, const model_s *mod, int oldframe, int frame, float lerpfrac,
	const char *name ) {
	if( !orient )
		return false;
	// The identity orientation is written before the name and model are checked, so a caller with
	// a valid orient gets defined values even when either is missing and the result is false.
	VectorSet( orient->axis[0], 1, 0, 0 );
	VectorSet( orient->axis[1], 0, 1, 0 );
	VectorSet( orient->axis[2], 0, 0, 1 );
	VectorClear( orient->origin );
	if( !name || !mod )
		return false;
	return R_AliasModelLerpTag( orient, mod, oldframe, frame, lerpfrac, name );
}

// ---- gamma ----

void R_BuildGammaRamp( float gamma, int overbrightBits, uint16_t *ramp ) {
	double g = std::min( 3.0, std::max( 0.5, (double)gamma ) );
	double exponent = 1.0 / g;
	int o = std::max( 0, overbrightBits );
	// Dividing by 255.5 makes entry 255 come out at exactly 1 without overbright bits. Each
	// overbright bit doubles the step: with one bit and gamma 1, entry 127 gives 65407 and entry
	// 128 already passes the top and is clamped to 65535.
	double step = std::pow( 2.0, o ) / 255.5;
	for( int i = 0; i < 256; i++ ) {
		double v = std::trunc( std::pow( ( i + 0.5 ) * step, exponent ) * 65535 + 0.5 );
		ramp[i] = (uint16_t)std::min( 65535.0, std::max( 0.0, v ) );
	}
}

void R_UpdateHWGamma( void ) {
	if( !glState.hwGamma )
		return;
	uint16_t ramps[3 * 256];
	R_BuildGammaRamp( r_gamma->value, r_overbrightbits->integer, ramps );
	// The three channels lie one after another, 256 entries each, so the first block is copied
	// into the second and third.
	memcpy( ramps + 256, ramps, 256 * sizeof( uint16_t ) );
	memcpy( ramps + 512, ramps, 256 * sizeof( uint16_t ) );
	GLimp_SetGammaRamp( 256, ramps );
}

void R_UpdateSwapInterval( void ) {
	if( !r_swapinterval->modified )
		return;
	// Cleared even when the driver has no swap control, so a change is looked at once and not in
	// every frame.
	r_swapinterval->modified = false;
	if( qglSwapInterval )
		qglSwapInterval( r_swapinterval->integer );
}

// An orthographic unit square over the whole window for the full-screen triangles below.
static void R_BeginScreenCover( void ) {
	mat4x4_t m;
	Matrix4_Identity( m );
	// Scale 2 and offset -1 take 0..1 to the clip range -1..1 on both axes; vertices at depth 0
	// stay inside the depth range.
	m[0] = 2;
	m[5] = 2;
	m[10] = -2.0f / ( 99999 + 99999 );
	m[12] = -1;
	m[13] = -1;
	qglMatrixMode( GL_PROJECTION );
	qglLoadMatrixf( m );
	qglMatrixMode( GL_MODELVIEW );
	Matrix4_Identity( m );
	qglLoadMatrixf( m );
	GL_Cull( 0 );
	qglDisable( GL_TEXTURE_2D );
}

static void R_DrawScreenCover( void ) {
	GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
	// One oversized triangle covers the unit square without a diagonal seam: its long edge is x +
	// y = 5, and the farthest corner of the square, (1, 1), only reaches 2.
	qglBegin( GL_TRIANGLES );
	qglVertex2f( -5, -5 );
	qglVertex2f( 10, -5 );
	qglVertex2f( -5, 10 );
	qglEnd();
}

static void R_EndScreenCover( void ) {
	qglEnable( GL_TEXTURE_2D );
	qglColor4f( 1, 1, 1, 1 );
}

// Brightens the finished picture by blending. Source times destination plus destination multiplies
// each pixel by 1 + colour, so a white pass doubles it and a grey pass of f - 1 multiplies it by
// f.
void R_ApplySoftwareGamma( void ) {
	if( !r_ignorehwgamma->integer )
		return;
	R_BeginScreenCover();
	GL_SetState( GLSB_NO_DEPTH_TEST | GLSB_SRC_DST_COLOR | GLSB_DST_ONE );
	int o = r_overbrightbits->integer;
	double f = r_gamma->value + ( o > 0 ? std::pow( 2.0, o ) * 0.5 : 0.5 );
	f = std::min( 5.0, std::max( 0.1, f ) );
	// Each pass takes a factor of up to 2 and halves what is left. With gamma 1 and two overbright
	// bits f is 3: a white pass doubles, then f is 1.5 and a grey of 0.5 gives the remaining 1.5.
	// A factor below about 1.01 draws nothing, so this path cannot darken.
	while( f >= 1.0099999904632568 ) {
		if( f >= 2 )
			qglColor4f( 1, 1, 1, 1 );
		else
			qglColor4f( (float)( f - 1 ), (float)( f - 1 ), (float)( f - 1 ), 1 );
		R_DrawScreenCover();
		f *= 0.5;
	}
	R_EndScreenCover();
}

// Reads the blend colour from ri.refdef, so it has to run after R_RenderScene has copied the
// scene's view there. An alpha under 0.01 is skipped as invisible.
void R_PolyBlend( void ) {
	if( !r_polyblend->integer || ri.refdef.blend[3] < 0.01f )
		return;
	R_BeginScreenCover();
	GL_SetState( GLSB_NO_DEPTH_TEST | GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA );
	qglColor4fv( ri.refdef.blend );
	R_DrawScreenCover();
	R_EndScreenCover();
}

// ---- the frame ----

static void R_ParseColorCvar( cvar_t *var, vec3_t out ) {
	// Components that the string lacks stay 0. Values are on a 0 to 255 scale: "255 128 0" gives
	// 1, about 0.502 and 0.
	vec3_t c = { 0, 0, 0 };
	sscanf( var->string, "%3f %3f %3f", &c[0], &c[1], &c[2] );
	for( int i = 0; i < 3; i++ )
		out[i] = std::min( 1.0f, std::max( 0.0f, std::floor( c[i] ) / 255.0f ) );
}

void R_BeginFrame( float cameraSeparation, int forceClear ) {
	glState.cameraSeparation = cameraSeparation;
	GLimp_BeginFrame();

	if( r_clear->integer || forceClear ) {
		// the map's environment colour comes with the map configuration; without a map it is black
		qglClearColor( 0, 0, 0, 1 );
		qglClear( GL_COLOR_BUFFER_BIT );
	}

	if( r_gamma->modified ) {
		r_gamma->modified = false;
		R_UpdateHWGamma();
	}

	// A change of either colour parses both again, and the colours must be in r_front before the
	// flat texture is built anew.
	if( r_wallcolor->modified || r_floorcolor->modified ) {
		R_ParseColorCvar( r_wallcolor, r_front.wallColor );
		R_ParseColorCvar( r_floorcolor, r_front.floorColor );
		R_InitDrawFlatTexture();
		r_wallcolor->modified = r_floorcolor->modified = false;
	}

	R_RunAllCinematics();
	R_Set2DMode( true );

	if( gl_drawbuffer->modified ) {
		gl_drawbuffer->modified = false;
		qglDrawBuffer( !strcasecmp( gl_drawbuffer->string, "GL_FRONT" ) ? GL_FRONT : GL_BACK );
	}

	if( r_texturemode->modified ) {
		R_TextureMode( r_texturemode->string );
		r_texturemode->modified = false;
	}
	if( r_texturefilter->modified ) {
		R_AnisotropicFilter( r_texturefilter->integer );
		r_texturefilter->modified = false;
	}

	if( r_outlines_scale->modified ) {
		if( r_outlines_scale->value < 0 )
			Cvar_ForceSet( "r_outlines_scale", "0" );
		else if( r_outlines_scale->value > 3 )
			Cvar_ForceSet( "r_outlines_scale", "3" );
		// Cleared after the clamp to 0..3, so a flag raised by the forced value does not bring
		// this block back in the next frame.
		r_outlines_scale->modified = false;
	}

	R_UpdateSwapInterval();
}

void R_EndFrame( void ) {
	R_Set2DMode( false );
	R_BackendCleanUpTextureUnits();
	// Runs after all drawing of the frame and before GLimp_EndFrame, so the brightening covers the
	// 2D elements as well as the scene.
	R_ApplySoftwareGamma();
	R_FreeImageBuffers();
	GLimp_EndFrame();
}

// ---- the scene ----

// The whole world without culling, with colour writes as asked.
static void R_RenderWholeWorld( const refdef_t *fd, bool colourWrites ) {
	// put back on every way out, a drop error from the view included
	struct Saved {
		// The initialisers run at the declaration of saved, so they catch the values before the
		// overrides below it.
		unsigned int params = ri.params, clipFlags = ri.clipFlags;
		~Saved() {
			R_EnableColorWrites( true );
			ri.params = params;
			ri.clipFlags = clipFlags;
		}
	} saved;
	ri.params = ( ri.params | PASS_NOVIS ) & ~PASS_FACEPLANECULL;
	ri.clipFlags = 0;
	R_EnableColorWrites( colourWrites );
	R_RenderView( fd );
	// Forgets the cluster of this unculled view, so that it is not taken for the previous cluster
	// of a normal view.
	r_oldviewcluster = r_viewcluster = -1;
}

// The result becomes the new warmupPending: a scene without the world leaves the warm-up pending,
// and the first one with the world does it and ends the wait.
bool R_WarmUp( const refdef_t *fd ) {
	if( fd->rdflags & SCENEFLAG_NOWORLDMODEL )
		return true;
	R_RenderWholeWorld( fd, false );
	return false;
}

// Set while the programs of a newly registered map are built: the scene then draws its whole
// world, as the warm-up does, with colour writes on.
static bool r_warmingPrograms;

void R_WarmUpPrograms( void ) {
	if( !r_worldmodel || !r_worldbrushmodel || !glConfig.ext.GLSL )
		return;
	// one pixel in the corner of the back buffer, which the next frame draws over
	refdef_t rd{};
	rd.width = rd.height = 1;
	rd.fov_x = rd.fov_y = 90;
	for( int i = 0; i < 3; i++ ) {
		rd.vieworg[i] = ( r_worldmodel->mins[i] + r_worldmodel->maxs[i] ) / 2;
		rd.viewaxis[i][i] = 1;
	}
	rd.rdflags = SCENEFLAG_NOFOVADJUST;
	// R_AddLightToScene halves this, so the light at the centre still reaches twice the model's
	// radius: 1000 gives 4000, stored as 2000. The minimum of 1 keeps the intensity from being 0,
	// which would drop the light.
	const float reach = std::max( r_worldmodel->radius, 1.0f ) * 4;

	// the scene as the client left it comes back afterwards
	const int entities = r_numEntities, polys = r_numPolys, lights = r_numDlights;
	// The passes below overwrite at most the first five light slots. They add no entities or
	// polys, so for those lists the counts alone are enough to bring the scene back.
	dlight_t savedLights[5];
	memcpy( savedLights, r_dlights, sizeof( savedLights ) );
	const refdef_t lastWorld = r_lastWorldRefdef;
	const r_lastview_t last = r_lastRefdef;
	const bool pending = glState.warmupPending, in2D = glState.in2DMode;
	struct Restore {
		int entities, polys, lights;
		const dlight_t *saved;
		~Restore() {
			r_warmingPrograms = false;
			r_numEntities = entities;
			r_numPolys = polys;
			r_numDlights = lights;
			memcpy( r_dlights, saved, 5 * sizeof( dlight_t ) );
		}
	} restore{ entities, polys, lights, savedLights };

	// no dynamic light, one, and five: the variants for none, up to four and up to eight lights;
	// the first scene's own depth warm-up waits for the client's first scene
	r_warmingPrograms = true;
	glState.warmupPending = false;
	for( int count : { 0, 1, 5 } ) {
		R_ClearScene();
		for( int l = 0; l < count; l++ )
			R_AddLightToScene( rd.vieworg, reach, 1, 1, 1, nullptr );
		R_RenderScene( &rd );
	}
	// R_RenderScene records each world view as the last one, so the one-pixel views must be
	// replaced by the real values.
	r_lastWorldRefdef = lastWorld;
	r_lastRefdef = last;
	glState.warmupPending = pending;
	R_Set2DMode( in2D );  // the scene leaves 2D mode on, as it would inside a frame
}

// The view's scissor is where the current scissor and the view rectangle overlap.
void R_IntersectScissor( const int *scissor, const refdef_t *fd, int *out ) {
	int x0 = std::max( scissor[0], fd->x ), y0 = std::max( scissor[1], fd->y );
	int x1 = std::min( scissor[0] + scissor[2], fd->x + fd->width );
	int y1 = std::min( scissor[1] + scissor[3], fd->y + fd->height );
	out[0] = x0;
	out[1] = y0;
	// Rectangles that do not meet give a size of 0, never a negative one. A scissor of 0, 0, 640,
	// 480 and a view at 600, 400 of 100 by 100 give 600, 400, 40, 80.
	out[2] = std::max( 0, x1 - x0 );
	out[3] = std::max( 0, y1 - y0 );
}

void R_RenderScene( const refdef_t *fd ) {
	R_Set2DMode( false );
	if( r_norefresh->integer )
		return;

	R_BackendStartFrame();
	// Scenes without the world, such as a model shown in a menu, do not replace the last world
	// view.
	if( !( fd->rdflags & SCENEFLAG_NOWORLDMODEL ) ) {
		r_lastRefdef.x = fd->x;
		r_lastRefdef.y = fd->y;
		r_lastRefdef.width = fd->width;
		r_lastRefdef.height = fd->height;
		VectorCopy( fd->vieworg, r_lastRefdef.vieworg );
		r_lastWorldRefdef = *fd;
	}

	c_brush_polys = c_world_leafs = c_world_verts = c_world_tris = c_world_vbos = 0;
	r_world_node = r_draw_meshes = r_sort_meshes = r_add_entities = r_add_polys = r_mark_leaves = 0;
	r_front_usec = r_back_usec = 0;

	// Works on a copy, so the field of view adjustment below leaves the caller's refdef as it was.
	ri.refdef = *fd;
	refdef_t *rd = &ri.refdef;
	ri.params = PASS_SKYDRAWN;
	ri.farClip = 0;
	ri.clipFlags = 15;
	float fogDist;
	if( r_worldmodel && !( fd->rdflags & SCENEFLAG_NOWORLDMODEL ) && R_GlobalFogDistance( &fogDist ) ) {
		ri.farClip = std::max( r_farclip_min, fogDist ) + r_farclip_bias;
		// The extra clip bit is set only together with a far clip distance; without global fog
		// farClip stays 0 and just the four low bits are used.
		ri.clipFlags |= 16;
	}

	r_currentlist = &r_worldlist;
	ri.meshlist = r_currentlist;
	ri.shadowBits = 0;
	ri.shadowGroup = nullptr;

	if( glState.wideScreen && !( rd->rdflags & SCENEFLAG_NOFOVADJUST ) )
		AdjustFov( &rd->fov_x, &rd->fov_y, glState.width, glState.height, false );

	R_IntersectScissor( glState.scissor, rd, ri.scissor );
	ri.viewport[0] = rd->x;
	ri.viewport[1] = rd->y;
	ri.viewport[2] = rd->width;
	ri.viewport[3] = rd->height;

	VectorCopy( rd->vieworg, ri.pvsOrigin );
	VectorCopy( rd->vieworg, ri.lodOrigin );

	if( gl_finish->integer && !( rd->rdflags & SCENEFLAG_NOWORLDMODEL ) )
		qglFinish();

	R_ClearShadowmaps();
	R_ClearDebugBounds();
	R_CategorizeEntities();

	if( glState.warmupPending )
		glState.warmupPending = R_WarmUp( rd );

	if( r_warmingPrograms )
		R_RenderWholeWorld( rd, true );
	else
		R_RenderView( rd );

	R_RenderDebugSurface();
	R_DrawDebugBounds();
	// Bloom comes before the screen blend, so the blend colour also tints the glow.
	R_BloomBlend( rd );
	R_PolyBlend();
	R_BackendEndFrame();
	R_Set2DMode( true );
}
