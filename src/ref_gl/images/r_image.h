// The renderer's images: the image record and its flags, texture units and filters, texture
// upload and pixel transforms, the image registry, the image file readers and palettes, and the
// built-in and render-target textures. Called by the shaders, the back end, the models, the world
// and the scene; the client reaches images only through shaders (r_public.h).
// Included by r_local.h, whose configuration and state word it uses: include r_local.h.
#pragma once

// ---- images and texture units ----

constexpr int MAX_GLIMAGES = 4096;

typedef uint32_t imageflags_t;

constexpr imageflags_t IT_CLAMP = 0x1;
constexpr imageflags_t IT_NOMIPMAP = 0x2;
constexpr imageflags_t IT_NOPICMIP = 0x4;
constexpr imageflags_t IT_SKY = 0x8;
constexpr imageflags_t IT_CUBEMAP = 0x10;
constexpr imageflags_t IT_HEIGHTMAP = 0x20;
constexpr imageflags_t IT_FLIPX = 0x40;
constexpr imageflags_t IT_FLIPY = 0x80;
constexpr imageflags_t IT_FLIPDIAGONAL = 0x100;
constexpr imageflags_t IT_NOCOMPRESS = 0x200;
constexpr imageflags_t IT_DEPTH = 0x400;
constexpr imageflags_t IT_NORMALMAP = 0x800;
constexpr imageflags_t IT_FRAMEBUFFER = 0x1000;
constexpr imageflags_t IT_NOFILTERING = 0x2000;
constexpr imageflags_t IT_WAL = 0x4000;
constexpr imageflags_t IT_MIPTEX = 0x8000;
constexpr imageflags_t IT_LUMA = 0x10000;
constexpr imageflags_t IT_LEFTHALF = 0x20000;
constexpr imageflags_t IT_RIGHTHALF = 0x40000;
constexpr imageflags_t IT_LUMINANCE = 0x80000;
constexpr imageflags_t IT_BGRA = 0x100000;

struct image_t {
	char *name;               // null for a free slot
	int registrationSequence;
	char extension[8];
	imageflags_t flags;
	GLuint texnum;            // 0 when free
	int width, height, depth;
	int upload_width, upload_height, upload_depth;
	int samples;
	int fbo;
	unsigned int framenum;
	float bumpScale;
	int64_t downloadedPixels;  // what its downloaded files held; 0 for the player's own files
	image_t *next, *prev;
};

extern image_t images[MAX_GLIMAGES];
extern image_t *r_notexture;

// The texture target an image is bound to.
GLenum R_TextureTarget( const image_t *image );

void GL_SelectTexture( int tmu );
void GL_TexEnv( GLenum mode );
void GL_Bind( int tmu, image_t *tex );
void GL_LoadTexMatrix( const mat4x4_t m );
void GL_LoadIdentityTexMatrix( void );
void GL_EnableTexGen( int coord, int mode );
void GL_SetTexCoordArrayMode( int mode );

extern int gl_filter_min, gl_filter_max, gl_filter_depth;
extern int gl_anisotropic_filter;

void R_TextureMode( const char *string );
void R_AnisotropicFilter( int value );

// ---- texture upload and pixel transforms ----

void R_Upload32( uint8_t **data, int width, int height, int flags, int *upload_width, int *upload_height,
	int *samples, int inSamples, bool subImage );
void R_Upload32_3D_Fast( uint8_t **data, int width, int height, int depth, int flags, int *upload_width,
	int *upload_height, int *upload_depth, int *samples, bool subImage );
int R_TextureFormat( int samples, bool noCompress );
void R_ResampleTexture( const uint8_t *in, int inwidth, int inheight, uint8_t *out, int outwidth, int outheight,
	int samples );
void R_MipMap( uint8_t *in, int width, int height, int samples );
void R_CutImage( const uint8_t *in, int inwidth, int inheight, uint8_t *out, int x, int y, int w, int h, int samples );
void R_FlipTexture( const uint8_t *in, uint8_t *out, int width, int height, int samples, bool flipx, bool flipy,
	bool flipdiagonal );
void R_SwapBlueRed( uint8_t *data, int width, int height, int samples );
int R_HeightmapToNormalmap( const uint8_t *in, uint8_t *out, int width, int height, float bumpScale, int samples );

// ---- image registry ----

// Scratch buffers shared by all image loading: 0..5 decoded faces, 6 resampled levels, 7 column
// tables and JPEG rows, 8 half cuts, 9 flips and normal maps, 9..14 flipped cube faces.
constexpr int NUM_IMAGE_BUFFERS = 15;
// Image files are outside input: no side may exceed this.
constexpr int MAX_IMAGE_SIDE = 8192;
// The pixels that pictures of downloaded files may hold in all among the images of one
// registration (256 MiB as RGBA, one picture of the largest side): the client game registers every
// picture a server names at once. The player's own files do not count.
constexpr int64_t MAX_DOWNLOADED_PIXELS = (int64_t)MAX_IMAGE_SIDE * MAX_IMAGE_SIDE;
constexpr int IMAGE_NO_HASH = 65;

extern mempool_t *r_texturesPool;

image_t *R_FindImage( const char *name, const char *suffix, int flags, float bumpScale );
image_t *R_LoadPic( const char *name, uint8_t **pic, int width, int height, int flags, int samples );
image_t *R_Load3DPic( const char *name, uint8_t **pic, int width, int height, int depth, int flags, int samples );
image_t *R_InitPic( const char *name, uint8_t **pic, int width, int height, int depth, int flags, int samples );
int R_LoadImageFromDisk( char *pathname, size_t pathname_size, uint8_t **pic, int *width, int *height, int *flags,
	int side );
image_t *R_AllocPic( void );
// A slot with a name and a GL texture name, depth 1, nothing uploaded; null when the table is full.
image_t *R_AllocNamedPic( const char *name );
void R_FreeImage( image_t *image );
void R_TouchImage( image_t *image );
void R_FreeImageBuffers( void );
// Grows scratch buffer `index` to at least `size` bytes (never shrinks it) and fills those bytes with 0xFF.
uint8_t *_R_PrepareImageBuffer( int index, size_t size );
// Number of named images in the table.
int R_NumImages( void );

// ---- image file readers and palettes ----

int LoadJPG( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side );
int LoadTGA( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side );
int LoadPNG( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side );
int LoadPCX( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side );
int LoadWAL( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side );
// The readers' decoding of a file held in memory; `name` only names it in messages. `spare` is free
// room after the file's bytes that a reader may use for rows (may be null).
typedef int ( *imageDecoder_t )( const char *name, const uint8_t *data, size_t size, uint8_t *spare,
	size_t spareSize, uint8_t **pic, int *width, int *height, int *flags, int side );
int R_DecodeJPG( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side );
int R_DecodeTGA( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side );
int R_DecodePNG( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side );
int R_DecodePCX( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side );
int R_DecodeWAL( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side );
// Reads the whole file (into a stack buffer when it fits) and decodes it; 0 when missing or bad.
int R_ReadImageFile( const char *name, imageDecoder_t decode, uint8_t **pic, int *width, int *height, int *flags,
	int side );

extern uint8_t pcx_pal[768];
extern const uint8_t *const r_builtinQ1Palette; // 256 entries of red, green, blue
uint32_t *R_GetPalette( int flags );
uint32_t *R_GetQ1Palette( void );
uint32_t *R_GetQ2Palette( void );
void R_FreePalette( void );
int LoadMipTex( uint8_t **pic, int width, int height, int flags );
int R_MiptexHasFullbrights( const uint8_t *pixels, int width, int height );

// ---- built-in, render-target and draw-flat textures ----

constexpr int MAX_PORTAL_TEXTURES = 512;
constexpr int MAX_SHADOWGROUPS = 32;

extern image_t *r_whitetexture, *r_blacktexture, *r_greytexture, *r_blankbumptexture;
extern image_t *r_dlighttexture, *r_particletexture, *r_fogtexture, *r_coronatexture;
extern image_t *r_cintexture, *r_drawflattexture;
// The scene's render targets; the entry after the last portal slot stays null.
extern image_t *r_portaltextures[MAX_PORTAL_TEXTURES + 1];
extern image_t *r_shadowmapTextures[MAX_SHADOWGROUPS];

void R_InitBuiltinTextures( void );
void R_InitCinematicTexture( void );
void R_InitDrawFlatTexture( void );
void R_TouchBuiltinTextures( void );
void R_ReleaseBuiltinTextures( void );
int R_FindPortalTextureSlot( const char *key, int id );
void R_InitPortalTexture( image_t **slot, const char *key, int id, int viewportWidth, int viewportHeight,
	int flags );
void R_InitShadowmapTexture( image_t **slot, int id, int viewportWidth, int viewportHeight, int flags );
void R_InitScreenTexture( image_t **texture, const char *name, const char *key, int id, int viewportWidth,
	int viewportHeight, int size, int flags, int samples, bool fitView );
