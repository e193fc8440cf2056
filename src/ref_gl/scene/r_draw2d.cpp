// 2D drawing over the whole window: pictures batched by shader and offset, quad lists, raw frames
// and the scissor region.
#include <cmath>

#include "ref_gl/scene/r_scene.h"

// Draws in window pixels, gathering quads into one back-end call while shader and offset stay the
// same. R_Set2DMode sets up the projection first. Pictures and quad lists then pass through
// R_DrawStretchBegin, which renders the pending batch if the new mesh cannot join it, and
// R_DrawStretchEnd, which pushes the mesh. Raw frames, scissor changes and leaving 2D mode render
// the batch first, so the drawing order holds.
static meshbuffer_t pic_mbuffer;
// Null means that no batch is pending.
static const shader_s *pic_mbuffer_shader;
// Applied as a matrix when the batch is rendered, so meshes with different offsets cannot share
// one.
static float pic_x_offset, pic_y_offset;

static vec4_t pic_xyz[4];
static vec4_t pic_normals[4] = { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } };
static vec2_t pic_st[4];
static byte_vec4_t pic_colors[4];
static mesh_t pic_mesh;

static mesh_t r_poly_mesh;

// The sine of a fraction of a turn, from a table of 4096 steps.
static float R_Draw2DSin( float turns ) {
	static float table[4096];
	static bool built;
	if( !built ) {
		for( int i = 0; i < 4096; i++ )
			table[i] = (float)sin( i * ( 2 * M_PI / 4096 ) );
		built = true;
	}
	// The mask wraps whole turns: 1.25 turns gives step 5120, which becomes 1024, a quarter turn
	// with sine 1. Callers get a cosine by adding 0.25.
	return table[(int)( turns * 4096 ) & 4095];
}

// Forgets the pending batch without drawing it; R_RenderPicMBuffer is the call that draws.
void R_ResetPicMBuffer( void ) {
	pic_mbuffer = meshbuffer_t{};
	pic_mbuffer_shader = nullptr;
	pic_x_offset = pic_y_offset = 0;
}

void R_RenderPicMBuffer( void ) {
	if( !pic_mbuffer_shader )
		return;
	const shader_s *s = pic_mbuffer_shader;
	// The low bits hold the shader's index in r_shaders, so the shader must be an element of that
	// array.
	pic_mbuffer.shaderkey = ( s->sort << SHADER_SORTKEY_SHIFT ) | (uint32_t)( s - r_shaders );
	const bool shifted = pic_x_offset != 0 || pic_y_offset != 0;
	if( shifted ) {
		mat4x4_t m;
		Matrix4_Identity( m );
		Matrix4_Translate2D( m, pic_x_offset, pic_y_offset );
		qglLoadMatrixf( m );
	}
	R_ShareViewWithBackend();
	R_RenderMeshBuffer( &pic_mbuffer, nullptr );
	// Later batches without an offset load no matrix and rely on finding the identity here.
	if( shifted ) {
		mat4x4_t m;
		Matrix4_Identity( m );
		qglLoadMatrixf( m );
	}
	R_ResetPicMBuffer();
}

void R_Set2DMode( bool enable ) {
	if( enable ) {
		// Enabling twice must not reach the reset below, which would drop pictures still waiting.
		if( glState.in2DMode )
			return;
		const int w = glState.width, h = glState.height;
		GL_Scissor( 0, 0, w, h );
		GL_Viewport( 0, 0, w, h );
		qglMatrixMode( GL_PROJECTION );
		qglLoadIdentity();
		// Bottom is h and top is 0, so y runs downwards from the window's top left corner, one
		// unit to a pixel.
		qglOrtho( 0, w, h, 0, -99999, 99999 );
		qglMatrixMode( GL_MODELVIEW );
		qglLoadIdentity();
		GL_Cull( 0 );
		GL_SetState( GLSB_NO_DEPTH_TEST );
		qglColor4f( 1, 1, 1, 1 );
		glState.in2DMode = true;
		ri.currententity = nullptr;
		ri.currentmodel = nullptr;
		ri.previousentity = nullptr;
		R_ResetPicMBuffer();
	} else {
		// Pictures still waiting are drawn while the 2D projection is in place.
		R_RenderPicMBuffer();
		glState.in2DMode = false;
	}
}

// Makes room for a mesh of the given size. Callers keep a single mesh within the array limits,
// since rendering the old batch frees no more than the whole arrays.
static void R_DrawStretchBegin( int numVerts, int numElems, const shader_s *shader, float xOffset, float yOffset ) {
	if( pic_mbuffer_shader == shader && r_backacc.vertCount + numVerts <= MAX_ARRAY_VERTS &&
		r_backacc.elemCount + numElems <= MAX_ARRAY_ELEMENTS && pic_x_offset == xOffset && pic_y_offset == yOffset )
		return;
	R_RenderPicMBuffer();
	pic_mbuffer_shader = shader;
	pic_x_offset = xOffset;
	pic_y_offset = yOffset;
}

// Needs R_DrawStretchBegin first, because it reads the batch's shader.
static void R_DrawStretchEnd( const mesh_t *mesh, const mesh_vbo_t *vbo, meshfeatures_t features ) {
	if( pic_mbuffer_shader->flags & SHADER_VIDEOMAP )
		R_UploadCinematicShader( pic_mbuffer_shader );
	R_PushMesh( mesh, vbo != nullptr, features | pic_mbuffer_shader->features );
	// The batch has room for one vertex buffer index, so such a mesh is drawn at once instead of
	// waiting for others.
	if( vbo ) {
		pic_mbuffer.vboIndex = vbo->index;
		R_RenderPicMBuffer();
	}
}

// Touching edges still draw.
static bool R_OutsideScissor( int x, int y, int w, int h ) {
	// The scissor is x, y, width and height. With one from 0 to 100 across, a picture starting at
	// 100 is still drawn and one at 101 is skipped.
	const int *s = glState.scissor;
	return s[0] + s[2] < x || x + w < s[0] || s[1] + s[3] < y || y + h < s[1];
}

void R_DrawRotatedStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	float angle, const float *color, const shader_s *shader ) {
	if( !shader || R_OutsideScissor( x, y, w, h ) )
		return;
	R_DrawStretchBegin( 4, 6, shader, 0, 0 );

	// Corners run round the rectangle from the top left, the order a triangle fan needs; four
	// vertices give two triangles, hence six elements.
	const float xs[4] = { (float)x, (float)( x + w ), (float)( x + w ), (float)x };
	const float ys[4] = { (float)y, (float)y, (float)( y + h ), (float)( y + h ) };
	const float ss[4] = { s1, s2, s2, s1 }, ts[4] = { t1, t1, t2, t2 };
	byte_vec4_t c;
	for( int i = 0; i < 4; i++ )
		c[i] = R_FloatToByte( color[i] );
	for( int i = 0; i < 4; i++ ) {
		Vector4Set( pic_xyz[i], xs[i], ys[i], 0, 1 );
		pic_st[i][0] = ss[i];
		pic_st[i][1] = ts[i];
		memcpy( pic_colors[i], c, 4 );
	}

	// Only the texture coordinates turn, about their centre at 0.5, 0.5. The rectangle itself
	// stays put, so the scissor test above still holds.
	angle = anglemod( angle );
	if( angle != 0 ) {
		float a = angle / 360.0f;
		float sn = R_Draw2DSin( a ), cs = R_Draw2DSin( a + 0.25f );
		for( int i = 0; i < 4; i++ ) {
			float s = pic_st[i][0] - 0.5f, t = pic_st[i][1] - 0.5f;
			// At 90 degrees the sine is 1 and the cosine about 0, so the corner at 0, 0 takes its
			// texture from 1, 0.
			pic_st[i][0] = s * cs - t * sn + 0.5f;
			pic_st[i][1] = s * sn + t * cs + 0.5f;
		}
	}

	pic_mesh.numVerts = 4;
	pic_mesh.xyzArray = pic_xyz;
	pic_mesh.normalsArray = pic_normals;
	pic_mesh.stArray = pic_st;
	pic_mesh.colorsArray[0] = pic_colors;
	pic_mesh.numElems = 6;
	pic_mesh.elems = nullptr;
	R_DrawStretchEnd( &pic_mesh, nullptr, MF_TRIFAN | MF_NOCULL );
}

void R_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	const float *color, const shader_s *shader ) {
	R_DrawRotatedStretchPic( x, y, w, h, s1, t1, s2, t2, 0, color, shader );
}

void R_DrawStretchPoly( const poly_s *poly, float x_offset, float y_offset ) {
	if( !poly || !poly->shader )
		return;
	// only whole quads are drawn; trailing vertices would index past the chunk
	const int numverts = poly->numverts - poly->numverts % 4;
	// Long lists go out in chunks that fit the back end's arrays. MAX_ARRAY_VERTS has to be a
	// multiple of 4, or a quad would be split between two chunks.
	for( int e = 0; e < numverts; e += (int)MAX_ARRAY_VERTS ) {
		int c = std::min( numverts - e, (int)MAX_ARRAY_VERTS );
		// Each quad of 4 vertices needs 6 elements, so 8 vertices need 12.
		R_DrawStretchBegin( c, c * 3 / 2, poly->shader, x_offset, y_offset );
		r_poly_mesh = mesh_t{};
		r_poly_mesh.numVerts = (uint16_t)c;
		r_poly_mesh.xyzArray = inVertsArray;
		r_poly_mesh.normalsArray = inNormalsArray;
		r_poly_mesh.stArray = poly->stcoords + e;
		r_poly_mesh.colorsArray[0] = poly->colors + e;
		// Positions and normals are widened to four components, with w 1 and 0. Texture
		// coordinates and colours are used in place, starting at the chunk's first vertex.
		for( int i = 0; i < c; i++ ) {
			Vector4Set( inVertsArray[i], poly->verts[e + i][0], poly->verts[e + i][1], poly->verts[e + i][2], 1 );
			Vector4Set( inNormalsArray[i], poly->normal[0], poly->normal[1], poly->normal[2], 0 );
		}
		R_DrawStretchEnd( &r_poly_mesh, nullptr, poly->shader->features | MF_QUAD | MF_NOCULL );
	}
}

void R_DrawStretchRaw( int x, int y, int w, int h, int cols, int rows, const uint8_t *data ) {
	if( R_OutsideScissor( x, y, w, h ) )
		return;
	// pictures queued before the frame stay under it
	R_RenderPicMBuffer();

	GL_Cull( 0 );
	GL_Bind( 0, r_cintexture );
	uint8_t *pixels = const_cast<uint8_t *>( data );
	int samples = 3;
	// A frame of the same size as the last one can replace the texture's contents; the size stored
	// below lets the next frame make this check.
	const bool sub = cols == r_cintexture->width && rows == r_cintexture->height;
	R_Upload32( &pixels, cols, rows, IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP | IT_NOCOMPRESS, nullptr, nullptr,
		&samples, 4, sub );
	r_cintexture->width = cols;
	r_cintexture->height = rows;

	GL_UseProgram( 0 );  // immediate mode is fixed-function drawing
	qglBegin( GL_QUADS );
	qglTexCoord2f( 0, 0 );
	qglVertex2f( (float)x, (float)y );
	qglTexCoord2f( 1, 0 );
	qglVertex2f( (float)( x + w ), (float)y );
	qglTexCoord2f( 1, 1 );
	qglVertex2f( (float)( x + w ), (float)( y + h ) );
	qglTexCoord2f( 0, 1 );
	qglVertex2f( (float)x, (float)( y + h ) );
	qglEnd();
}

void R_SetScissorRegion( int x, int y, int w, int h ) {
	// Waiting pictures were meant for the old region, so they are drawn before it changes.
	R_RenderPicMBuffer();
	// Any negative value selects the whole window, while a zero width or height is passed on as an
	// empty region.
	if( x < 0 || y < 0 || w < 0 || h < 0 )
		GL_Scissor( 0, 0, glState.width, glState.height );
	else
		GL_Scissor( x, y, w, h );
}
