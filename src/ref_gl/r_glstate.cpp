// The GL state cache: the state word of a pass, culling, polygon offset, bound buffers and
// vertex attributes reach GL only where they differ from what GL was last given.
#include "ref_gl/r_local.h"

// Most setters here compare the request with glState, return when nothing changes, and otherwise
// count the change, call GL and record the new value. Depth range, front face, scissor and
// viewport go to GL on every call. The cache holds only while GL state is changed through it: a
// direct GL call leaves glState stale, and a later request can then be skipped wrongly.
// GL_SetState handles the pass word group by group, with helpers for blending and the alpha test.
float gldepthmin, gldepthmax;
glcounters_t r_glcounters;

static GLenum GL_SourceFactor( glstatebits_t bits ) {
	switch( bits & GLSB_SRCBLEND_MASK ) {
		case GLSB_SRC_ZERO: return GL_ZERO;
		case GLSB_SRC_DST_COLOR: return GL_DST_COLOR;
		case GLSB_SRC_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
		case GLSB_SRC_SRC_ALPHA: return GL_SRC_ALPHA;
		case GLSB_SRC_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
		case GLSB_SRC_DST_ALPHA: return GL_DST_ALPHA;
		case GLSB_SRC_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
		// GLSB_SRC_ONE and a missing source factor both end here. With the GL_ZERO default of
		// GL_DestFactor, a word naming one factor still gives a complete pair.
		default: return GL_ONE;
	}
}

static GLenum GL_DestFactor( glstatebits_t bits ) {
	switch( bits & GLSB_DSTBLEND_MASK ) {
		case GLSB_DST_ONE: return GL_ONE;
		case GLSB_DST_SRC_COLOR: return GL_SRC_COLOR;
		case GLSB_DST_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
		case GLSB_DST_SRC_ALPHA: return GL_SRC_ALPHA;
		case GLSB_DST_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
		case GLSB_DST_DST_ALPHA: return GL_DST_ALPHA;
		case GLSB_DST_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
		default: return GL_ZERO;
	}
}

static void GL_ApplyBlend( glstatebits_t state ) {
	// Without either factor blending is off, even if GLSB_BLEND_TEXENV is set, and GL keeps its
	// old blend function.
	if( !( state & 0xff ) ) {
		qglDisable( GL_BLEND );
		return;
	}
	// The environment mode of the current unit is read at this moment, so it has to be set before
	// the state word.
	if( ( state & GLSB_BLEND_TEXENV ) && glState.currentEnvModes[glState.currentTMU] == GL_REPLACE )
		qglDisable( GL_BLEND );
	else
		qglEnable( GL_BLEND );
	qglBlendFunc( GL_SourceFactor( state ), GL_DestFactor( state ) );
}

static void GL_ApplyAlphaTest( glstatebits_t state, glstatebits_t previous ) {
	const glstatebits_t func = state & GLSB_ALPHAFUNC_MASK;
	if( !func ) {
		qglDisable( GL_ALPHA_TEST );
		return;
	}
	// The test is already on when the previous word had a function; going from GLSB_ALPHA_GT0 to
	// GLSB_ALPHA_GE128 changes only the comparison.
	if( !( previous & GLSB_ALPHAFUNC_MASK ) )
		qglEnable( GL_ALPHA_TEST );
	// GLSB_ALPHA_GE128 (0x600) contains the bits of both other functions, so the masked value is
	// compared whole. The 0.5 reference splits byte alpha between 127 (0.498) and 128 (0.502).
	if( func == GLSB_ALPHA_GT0 )
		qglAlphaFunc( GL_GREATER, 0 );
	else if( func == GLSB_ALPHA_LT128 )
		qglAlphaFunc( GL_LESS, 0.5f );
	else
		qglAlphaFunc( GL_GEQUAL, 0.5f );
}

void GL_SetState( glstatebits_t state ) {
	if( glState.in2DMode )
		state |= GLSB_NO_DEPTH_TEST;
	// GL neither tests nor writes depth while the depth test is off. Dropping both bits makes
	// equivalent words equal: 0x9000 becomes 0x8000.
	if( state & GLSB_NO_DEPTH_TEST )
		state &= ~( GLSB_DEPTH_WRITE | GLSB_DEPTH_EQUAL );

	// The exclusive or keeps a 1 for each differing bit, so a group needs work only where its mask
	// meets diff.
	const glstatebits_t diff = glState.state ^ state;
	if( !diff )
		return;
	// one change for each group of the word that differs
	static constexpr glstatebits_t groups[] = { 0x1ff, GLSB_ALPHAFUNC_MASK, GLSB_NO_COLOR_WRITE, GLSB_DEPTH_EQUAL,
		GLSB_DEPTH_WRITE, GLSB_NO_DEPTH_TEST, GLSB_POLYGON_OFFSET, GLSB_STENCIL_TEST };
	// Going from 0x1000 to 0x65 gives 0x1065, which touches the blend and depth write groups and
	// counts two changes.
	for( glstatebits_t g : groups )
		if( diff & g )
			GL_CountState();

	if( diff & 0x1ff )
		GL_ApplyBlend( state );
	if( diff & GLSB_ALPHAFUNC_MASK )
		GL_ApplyAlphaTest( state, glState.state );
	if( diff & GLSB_NO_COLOR_WRITE ) {
		if( state & GLSB_NO_COLOR_WRITE ) {
			// Flat shading takes the colour of a triangle, alpha included, from a single vertex.
			qglShadeModel( GL_FLAT );
			qglColorMask( GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE );
		} else {
			qglShadeModel( GL_SMOOTH );
			qglColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
		}
	}
	if( diff & GLSB_DEPTH_EQUAL )
		qglDepthFunc( ( state & GLSB_DEPTH_EQUAL ) ? GL_EQUAL : GL_LEQUAL );
	if( diff & GLSB_DEPTH_WRITE )
		qglDepthMask( ( state & GLSB_DEPTH_WRITE ) ? GL_TRUE : GL_FALSE );
	if( diff & GLSB_NO_DEPTH_TEST ) {
		if( state & GLSB_NO_DEPTH_TEST )
			qglDisable( GL_DEPTH_TEST );
		else
			qglEnable( GL_DEPTH_TEST );
	}
	if( diff & GLSB_POLYGON_OFFSET ) {
		if( state & GLSB_POLYGON_OFFSET )
			qglEnable( GL_POLYGON_OFFSET_FILL );
		else
			qglDisable( GL_POLYGON_OFFSET_FILL );
	}
	// Without a stencil buffer GL is left alone, though the bit is still recorded in the word.
	if( ( diff & GLSB_STENCIL_TEST ) && glState.stencilEnabled ) {
		if( state & GLSB_STENCIL_TEST )
			qglEnable( GL_STENCIL_TEST );
		else
			qglDisable( GL_STENCIL_TEST );
	}

	// Stored last, because the alpha test step needs the previous word, and stored as adjusted
	// above, not as the caller passed it.
	glState.state = state;
}

// Takes a GL face name, or 0 to switch culling off.
void GL_Cull( int cull ) {
	if( glState.faceCull == cull )
		return;
	GL_CountState();
	if( !cull ) {
		qglDisable( GL_CULL_FACE );
	} else {
		qglEnable( GL_CULL_FACE );
		qglCullFace( cull );
	}
	glState.faceCull = cull;
}

// Sets only the amounts; GLSB_POLYGON_OFFSET in the state word switches the offset on.
void GL_PolygonOffset( float factor, float units ) {
	if( glState.polygonOffset[0] == factor && glState.polygonOffset[1] == units )
		return;
	GL_CountState();
	qglPolygonOffset( factor, units );
	glState.polygonOffset[0] = factor;
	glState.polygonOffset[1] = units;
}

void GL_DepthRange( float depthmin, float depthmax ) {
	GL_CountState();
	// The globals keep the clamped values, so they match what GL was given.
	gldepthmin = std::clamp( depthmin, 0.0f, 1.0f );
	gldepthmax = std::clamp( depthmax, 0.0f, 1.0f );
	qglDepthRange( gldepthmin, gldepthmax );
}

void GL_FrontFace( int front ) {
	GL_CountState();
	qglFrontFace( front ? GL_CW : GL_CCW );
	glState.frontFace = front;
}

// Targets other than the array and element array buffers are ignored.
void GL_BindBuffer( GLenum target, GLuint buffer ) {
	if( !glConfig.ext.vertex_buffer_object )
		return;
	GLuint *cached;
	if( target == GL_ARRAY_BUFFER_ARB )
		cached = &glState.currentArrayVBO;
	else if( target == GL_ELEMENT_ARRAY_BUFFER_ARB )
		cached = &glState.currentElemArrayVBO;
	else
		return;
	if( *cached == buffer )
		return;
	GL_CountState();
	qglBindBufferARB( target, buffer );
	*cached = buffer;
}

void GL_EnableVertexAttrib( int index, bool enable ) {
	assert( index >= 0 && index < 32 );
	// The mask has one bit per attribute, hence the limit of 32; index 3 uses bit 0x8.
	const uint32_t bit = 1u << index;
	if( ( ( glState.vertexAttribEnabled & bit ) != 0 ) == enable )
		return;
	GL_CountState();
	if( enable ) {
		qglEnableVertexAttribArrayARB( index );
		glState.vertexAttribEnabled |= bit;
	} else {
		qglDisableVertexAttribArrayARB( index );
		glState.vertexAttribEnabled &= ~bit;
	}
}

void GL_UseProgram( GLuint object ) {
	// If the entry point is not loaded, currentProgram keeps its value.
	if( glState.currentProgram == object || !qglUseProgramObjectARB )
		return;
	GL_CountState();
	qglUseProgramObjectARB( (GLhandleARB)object );
	glState.currentProgram = object;
}

void GL_Scissor( int x, int y, int w, int h ) {
	GL_CountState();
	// Callers count y from the top and GL from the bottom: with height 600, y 10 and h 100, GL
	// gets 490. The cache keeps the caller's y.
	qglScissor( x, glState.height - h - y, w, h );
	glState.scissor[0] = x;
	glState.scissor[1] = y;
	glState.scissor[2] = w;
	glState.scissor[3] = h;
}

void GL_Viewport( int x, int y, int w, int h ) {
	GL_CountState();
	qglViewport( x, glState.height - h - y, w, h );
}

// Expects each factor already masked out of the word, since it compares for equality. Factors
// using destination alpha do not count.
bool GL_IsAlphaBlending( glstatebits_t blendsrc, glstatebits_t blenddst ) {
	return blendsrc == GLSB_SRC_SRC_ALPHA || blendsrc == GLSB_SRC_ONE_MINUS_SRC_ALPHA ||
		blenddst == GLSB_DST_SRC_ALPHA || blenddst == GLSB_DST_ONE_MINUS_SRC_ALPHA;
}
