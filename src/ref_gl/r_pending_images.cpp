// Stand-ins for the image registry, the built-in textures and the cinematics until they are
// built: no image can be found or made, so shaders fall back to having none.
#include "ref_gl/r_shader.h"

image_t *r_whitetexture, *r_blacktexture, *r_greytexture, *r_blankbumptexture, *r_particletexture;

static void R_ImagesNotBuilt( const char *function ) {
	static bool warned;
	if( !warned )
		Com_Printf( "%s: the image registry is not built yet\n", function );
	warned = true;
}

image_t *R_FindImage( const char *name, const char *suffix, int flags, float bumpScale ) {
	R_ImagesNotBuilt( "R_FindImage" );
	return nullptr;
}

image_t *R_LoadPic( const char *name, uint8_t **pic, int width, int height, int flags, int samples ) {
	R_ImagesNotBuilt( "R_LoadPic" );
	return nullptr;
}

void R_FreeImage( image_t *image ) {}
void R_TouchImage( image_t *image ) {}

int R_StartCinematic( const char *name ) {
	static bool warned;
	if( !warned )
		Com_Printf( "R_StartCinematic: not built yet\n" );
	warned = true;
	return 0;
}
void R_FreeCinematic( int id ) {}
void R_TouchCinematic( int id ) {}
image_t *R_UploadCinematic( int id ) {
	return nullptr;
}
