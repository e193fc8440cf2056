// Pieces the back end's tests and benchmarks share: a plain pass, one lightmap shared with the
// back end's view, a quad in window pixels and a projection of them.
#pragma once

#include "ref_gl/backend/r_backend.h"
#include "ref_gl/r_local.h"

namespace testsupport {

// A pass of one image with identity colours, unless the generators are given.
inline shaderpass_t PlainPass( unsigned int flags, image_t *image, int tcgen = TC_GEN_BASE, int rgbgen = RGB_GEN_IDENTITY,
	int alphagen = ALPHA_GEN_IDENTITY ) {
	static shaderfunc_t noFunc;
	shaderpass_t p{};
	p.flags = flags;
	p.rgbgen.type = (uint16_t)rgbgen;
	p.rgbgen.func = &noFunc;
	p.alphagen.type = (uint16_t)alphagen;
	p.alphagen.func = &noFunc;
	p.tcgen = (uint16_t)tcgen;
	p.images[0] = image;
	return p;
}

// The back end's view of a world with one super light style (style 0 on lightmap 0, the image),
// every light style white.
inline void ShareOneLightmap( image_t *lightmap ) {
	static superlightstyle_t style{ 0, { 0, -1, -1, -1 }, { 0, 255, 255, 255 }, { 0, 255, 255, 255 }, {} };
	static image_t *lightmaps[1];
	lightmaps[0] = lightmap;
	memset( &r_backView, 0, sizeof( r_backView ) );
	r_backView.worldModel = true;
	r_backView.superLightStyles = &style;
	r_backView.numSuperLightStyles = 1;
	r_backView.lightmapImages = lightmaps;
	r_backView.numLightmapImages = 1;
	for( auto &c : r_lightStyles )
		VectorSet( c.rgb, 1, 1, 1 );
}

// A white quad from the window's top left corner, w x h pixels, with its vertex buffer.
struct CornerQuad {
	vec4_t xyz[4];
	vec2_t st[4] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	byte_vec4_t colors[4];
	elem_t elems[6] = { 0, 1, 2, 0, 2, 3 };
	mesh_t mesh{};
	CornerQuad( float w, float h ) {
		Vector4Set( xyz[0], 0, 0, 0, 1 );
		Vector4Set( xyz[1], w, 0, 0, 1 );
		Vector4Set( xyz[2], w, h, 0, 1 );
		Vector4Set( xyz[3], 0, h, 0, 1 );
		memset( colors, 255, sizeof( colors ) );
		mesh.numVerts = 4;
		mesh.xyzArray = xyz;
		mesh.stArray = st;
		mesh.colorsArray[0] = colors;
		mesh.numElems = 6;
		mesh.elems = elems;
	}
	mesh_vbo_t *Upload( meshfeatures_t features ) {
		mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 4, 6, features, VBO_TAG_MODEL );
		if( vbo ) {
			R_UploadVBOVertexData( vbo, 0, &mesh );
			R_UploadVBOElemData( vbo, 0, 0, &mesh );
		}
		return vbo;
	}
};

// Window pixels from the top left corner, as 2D drawing sees them.
inline void LoadWindowProjection() {
	qglMatrixMode( GL_PROJECTION );
	qglLoadIdentity();
	qglOrtho( 0, glState.width, glState.height, 0, -99999, 99999 );
	qglMatrixMode( GL_MODELVIEW );
	qglLoadIdentity();
}

}  // namespace testsupport
