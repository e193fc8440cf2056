// The image registry: the table of images with its hash chains and free list, lookup by cleaned
// name, creation from pixels in memory, release by registration sequence, the scratch buffers
// that all image loading shares, and the imagelist command.
#include <cctype>
#include <cmath>

#include "ref_gl/r_local.h"
#include "ref_gl/world/r_sky.h"

// Keeps renderer images in a fixed table whose free slots form a singly linked list and whose used
// slots sit in 64 circular hash chains. R_FindImage cleans a name into a key, searches its chain,
// and on a miss reads one file, or six for a cubemap, through R_ReadPicture, then passes the
// pixels to R_LoadPic and R_InitPic for transforms and upload. The path buffer, the scratch
// buffers and image_cur_hash are shared state, so one load must finish before another starts.
// R_InitImages has to run before a slot is taken, and R_FreeUnusedImages drops what the current
// registration did not touch.
mempool_t *r_texturesPool;

static image_t *free_images;
// Sentinels, not images: an empty chain is a head linked to itself, so linking and unlinking need
// no null tests.
static image_t images_hash_headnode[64];
// Hands the chain index from the caller to R_AllocPic. Outside a creation it holds IMAGE_NO_HASH
// (65), which R_InitPic recognises as "not hashed yet" because real indices end at 63.
static unsigned image_cur_hash = IMAGE_NO_HASH;

static uint8_t *r_imageBuffers[NUM_IMAGE_BUFFERS];
static size_t r_imageBufSize[NUM_IMAGE_BUFFERS];
static char *r_imagePathBuf;
static size_t r_sizeof_imagePathBuf;


// ---- scratch buffers ----

uint8_t *_R_PrepareImageBuffer( int index, size_t size ) {
	assert( index >= 0 && index < NUM_IMAGE_BUFFERS );
	// Growing frees the old block without copying it, so pointers from an earlier call with the
	// same index become invalid and the old pixels are lost.
	if( r_imageBufSize[index] < size ) {
		if( r_imageBuffers[index] )
			Mem_Free( r_imageBuffers[index] );
		r_imageBuffers[index] = (uint8_t *)Mem_Alloc( r_texturesPool, size );
		r_imageBufSize[index] = size;
	}
	memset( r_imageBuffers[index], 0xFF, size );
	return r_imageBuffers[index];
}

void R_FreeImageBuffers( void ) {
	for( int i = 0; i < NUM_IMAGE_BUFFERS; i++ ) {
		if( r_imageBuffers[i] )
			Mem_Free( r_imageBuffers[i] );
		r_imageBuffers[i] = nullptr;
		r_imageBufSize[i] = 0;
	}
}

// ---- slots ----

image_t *R_AllocPic( void ) {
	// Needs image_cur_hash in 0..63. Apart from the links, the slot's fields keep what the last
	// user left there, so the caller has to set them.
	if( !free_images )
		return nullptr;
	image_t *image = free_images;
	free_images = image->next;
	image_t *head = &images_hash_headnode[image_cur_hash];
	// New images go in right behind the head, which leaves the oldest at head->prev, where
	// R_FindLoadedImage starts.
	image->prev = head;
	image->next = head->next;
	head->next->prev = image;
	head->next = image;
	return image;
}

void R_TouchImage( image_t *image ) {
	// The framebuffer object is touched along with its image, once per registration; repeated
	// touches return here.
	if( !image || image->registrationSequence == r_front.registrationSequence )
		return;
	image->registrationSequence = r_front.registrationSequence;
	if( image->fbo )
		R_TouchFBObject( image->fbo );
}

void R_FreeImage( image_t *image ) {
	qglDeleteTextures( 1, &image->texnum );
	// The pointer test in the loop condition skips the pass while there is no table of bindings.
	for( int i = 0; i < MAX_TEXTURE_UNITS && glState.currentTextures; i++ ) {
		// GL unbinds a deleted name and may hand it out again
		if( glState.currentTextures[i] == (int)image->texnum )
			glState.currentTextures[i] = -1;
	}
	// A null name is what marks a slot as free for the loops over the table, so it must be cleared
	// together with the release.
	Mem_Free( image->name );
	image->name = nullptr;
	image->texnum = 0;
	image->registrationSequence = 0;
	image->prev->next = image->next;
	image->next->prev = image->prev;
	image->next = free_images;
	image->prev = nullptr;
	free_images = image;
}

int R_NumImages( void ) {
	int count = 0;
	for( const image_t &image : images )
		count += image.name != nullptr;
	return count;
}

// ---- creation ----

image_t *R_InitPic( const char *name, uint8_t **pic, int width, int height, int depth, int flags, int samples ) {
	// R_FindImage has already hashed the same key; direct callers arrive with IMAGE_NO_HASH and
	// get their hash here.
	if( image_cur_hash > 63 )
		image_cur_hash = Com_HashKey( name, 64 );
	image_t *image = R_AllocPic();
	if( !image ) {
		// Reset before the error, because the lines below use image unchecked and so rely on
		// Com_Error not returning.
		image_cur_hash = IMAGE_NO_HASH;
		Com_Error( ERR_DROP, "R_InitPic: r_numImages == MAX_GLIMAGES" );
	}

	const size_t len = strlen( name ) + 1;
	image->name = (char *)Mem_Alloc( r_texturesPool, len );
	memcpy( image->name, name, len );
	image->extension[0] = '\0';
	image->width = width;
	image->height = height;
	// The 2D upload does not report a depth, so upload_depth is set here; R_ImageList_f skips
	// images where it is 0.
	image->depth = image->upload_depth = depth;
	image->flags = (imageflags_t)flags;
	image->samples = samples;
	image->fbo = 0;
	image->framenum = 0;
	image->bumpScale = 0;
	image->downloadedPixels = 0;
	image->registrationSequence = r_front.registrationSequence;

	qglGenTextures( 1, &image->texnum );
	// GL uploads go to the texture that is currently bound, so the new name must be bound first.
	GL_Bind( 0, image );
	if( depth == 1 )
		R_Upload32( pic, width, height, flags, &image->upload_width, &image->upload_height, &image->samples,
			samples, false );
	else
		R_Upload32_3D_Fast( pic, width, height, depth, flags, &image->upload_width, &image->upload_height,
			&image->upload_depth, &image->samples, false );

	if( flags & IT_FRAMEBUFFER ) {
		image->fbo = R_RegisterFBObject();
		if( image->fbo && !R_AttachTextureToFBOject( image->fbo, image, ( flags & IT_DEPTH ) != 0 ) ) {
			Com_Printf( "^3Warning: Error attaching texture to a FBO: %s\n", image->name );
			// The image stays usable as a plain texture when attaching fails; fbo 0 means it has
			// no framebuffer object.
			image->fbo = 0;
		}
	}

	image_cur_hash = IMAGE_NO_HASH;
	return image;
}

image_t *R_AllocNamedPic( const char *name ) {
	// The name is hashed and stored as given, without cleaning or a search for an existing image
	// of that name. Unlike R_InitPic, a full table yields null here instead of an error.
	image_cur_hash = Com_HashKey( name, 64 );
	image_t *image = R_AllocPic();
	image_cur_hash = IMAGE_NO_HASH;
	if( !image )
		return nullptr;
	const size_t len = strlen( name ) + 1;
	image->name = (char *)Mem_Alloc( r_texturesPool, len );
	memcpy( image->name, name, len );
	image->depth = image->upload_depth = 1;
	image->downloadedPixels = 0;
	image->registrationSequence = r_front.registrationSequence;
	qglGenTextures( 1, &image->texnum );
	return image;
}

image_t *R_LoadPic( const char *name, uint8_t **pic, int width, int height, int flags, int samples ) {
	// Transforms redirect this local pointer, so the caller's pic array is left unchanged.
	uint8_t *face = pic[0];
	uint8_t **data = pic;
	if( flags & IT_MIPTEX ) {
		samples = LoadMipTex( &face, width, height, flags );
		data = &face;
	}
	// Cubemap faces are flipped one by one in R_FindCubemapImage, and an image without pixels has
	// nothing to transform.
	if( !( flags & IT_CUBEMAP ) && data[0] ) {
		if( flags & ( IT_LEFTHALF | IT_RIGHTHALF ) ) {
			// Both halves have the same width: 256 gives columns 0..127 and 128..255, while 65
			// gives 0..31 and 32..63 and drops the last column.
			const int half = width / 2;
			// The cut uses buffer 8 and the flip below buffer 9, so an image with both flags can
			// be flipped from its cut.
			uint8_t *cut = _R_PrepareImageBuffer( 8, (size_t)half * height * samples );
			R_CutImage( data[0], width, height, cut, ( flags & IT_LEFTHALF ) ? 0 : half, 0, half, height, samples );
			width = half;
			face = cut;
			data = &face;
		}
		if( flags & ( IT_FLIPX | IT_FLIPY | IT_FLIPDIAGONAL ) ) {
			uint8_t *flipped = _R_PrepareImageBuffer( 9, (size_t)width * height * samples );
			R_FlipTexture( data[0], flipped, width, height, samples, ( flags & IT_FLIPX ) != 0,
				( flags & IT_FLIPY ) != 0, ( flags & IT_FLIPDIAGONAL ) != 0 );
			// A diagonal flip exchanges rows and columns: 64x32 becomes 32x64, and the upload must
			// be told so.
			if( flags & IT_FLIPDIAGONAL )
				std::swap( width, height );
			face = flipped;
			data = &face;
		}
	}
	return R_InitPic( name, data, width, height, 1, flags, samples );
}

image_t *R_Load3DPic( const char *name, uint8_t **pic, int width, int height, int depth, int flags, int samples ) {
	return R_InitPic( name, pic, width, height, depth, flags, samples );
}

// ---- reading files ----

typedef int ( *imageReader_t )( const char *, uint8_t **, int *, int *, int *, int );

static imageReader_t R_ReaderForExtension( const char *extension ) {
	static const struct { const char *ext; imageReader_t reader; } readers[] = {
		{ ".jpg", LoadJPG }, { ".tga", LoadTGA }, { ".png", LoadPNG }, { ".pcx", LoadPCX }, { ".wal", LoadWAL },
	};
	for( const auto &r : readers )
		if( !strcasecmp( r.ext, extension ) )
			return r.reader;
	return nullptr;
}

// The pixels that pictures of downloaded files hold among the images of this registration: the
// others go at its end unless touched again.
static int64_t R_DownloadedPixelsInUse( void ) {
	int64_t total = 0;
	// The name test matters because a freed slot keeps its old downloadedPixels.
	for( const image_t &image : images )
		if( image.name && image.registrationSequence == r_front.registrationSequence )
			total += image.downloadedPixels;
	return total;
}

// A picture of the player's own files always fits; one of a downloaded file fits while the
// pictures of downloads in use, those read for the image being made (*pending) and it stay
// within their budget, and then joins *pending.
static bool R_DownloadedPictureFits( const char *path, int width, int height, int64_t *pending ) {
	if( !FS_IsDownloadedFile( path ) )
		return true;
	// Widened before multiplying so that large sides cannot overflow an int.
	const int64_t pixels = (int64_t)width * height;
	const int64_t inUse = R_DownloadedPixelsInUse() + *pending;
	// The budget is 8192 * 8192 = 67108864 pixels. Four downloaded 4096x4096 cube faces of
	// 16777216 each fill it exactly when nothing else is in use; the fifth is refused.
	if( inUse + pixels > MAX_DOWNLOADED_PIXELS ) {
		Com_DPrintf( "R_LoadImageFromDisk: %s is refused: %dx%d pixels, and the downloaded pictures in use hold "
			"%lld of at most %lld pixels in all\n", path, width, height, (long long)inUse,
			(long long)MAX_DOWNLOADED_PIXELS );
		return false;
	}
	*pending += pixels;
	return true;
}

// R_LoadImageFromDisk, adding the pixels of a downloaded file to *downloaded.
static int R_ReadPicture( char *pathname, size_t pathname_size, uint8_t **pic, int *width, int *height, int *flags,
	int side, int64_t *downloaded ) {
	*pic = nullptr;
	int w = 0, h = 0;
	if( !width )
		width = &w;
	if( !height )
		height = &h;
	*width = *height = 0;

	const char *extension = FS_FirstExtension( pathname, const_cast<const char **>( IMAGE_EXTENSIONS ), NUM_IMAGE_EXTENSIONS );
	if( !extension )
		return 0;
	// The caller's path is rewritten to the file that was found, and R_FindImage and
	// R_FindCubemapImage later take the image's extension from it. The buffer needs room for the
	// new extension.
	COM_ReplaceExtension( pathname, extension, pathname_size );
	imageReader_t reader = R_ReaderForExtension( extension );
	if( !reader )
		return 0;

	int readerFlags = 0;
	const int samples = reader( pathname, pic, width, height, &readerFlags, side );
	if( !samples || !*pic )
		return 0;
	// Checked only after decoding, since the dimensions are not known earlier. A refused picture
	// looks like a missing one to the caller.
	if( !R_DownloadedPictureFits( pathname, *width, *height, downloaded ) ) {
		*pic = nullptr;
		return 0;
	}
	// Blue-first order survives only if GL accepts it and the caller has a flags variable to learn
	// of it; otherwise the pixels are swapped here.
	if( ( readerFlags & IT_BGRA ) && ( !glConfig.ext.bgra || !flags ) ) {
		R_SwapBlueRed( *pic, *width, *height, samples );
		readerFlags &= ~IT_BGRA;
	}
	if( flags )
		*flags |= readerFlags;
	return samples;
}

int R_LoadImageFromDisk( char *pathname, size_t pathname_size, uint8_t **pic, int *width, int *height, int *flags,
	int side ) {
	// Each call starts its own count and discards it, so the picture is tested against the budget
	// but recorded on no image.
	int64_t downloaded = 0;
	return R_ReadPicture( pathname, pathname_size, pic, width, height, flags, side, &downloaded );
}

// ---- lookup ----

// Cleans `name` + `suffix` into the path buffer: the key name, with the requested extension kept
// after its terminator at `*extension`. False for names too short or not relative paths.
static bool R_CleanImageName( const char *name, const char *suffix, const char **extension, size_t *keyLength ) {
	const size_t nameLen = strlen( name ), suffixLen = suffix ? strlen( suffix ) : 0;
	// Five more bytes hold a dot, a three-letter extension and the terminator. The size is rounded
	// up to a multiple of 64: a need of 30 allocates 64, and 70 allocates 128.
	const size_t needed = nameLen + suffixLen + 5;
	if( r_sizeof_imagePathBuf < needed ) {
		// name must not point into this buffer, because it is freed before name is read.
		if( r_imagePathBuf )
			Mem_Free( r_imagePathBuf );
		r_sizeof_imagePathBuf = ( needed + 63 ) & ~(size_t)63;
		r_imagePathBuf = (char *)Mem_Alloc( r_texturesPool, r_sizeof_imagePathBuf );
	}

	if( name[0] == '/' || name[0] == '\\' )
		name++;
	size_t len = 0;
	const char *lastDot = nullptr, *lastSlash = nullptr;
	for( const char *p = name; *p; p++ ) {
		const char c = *p == '\\' ? '/' : (char)tolower( (unsigned char)*p );
		if( c == '.' )
			lastDot = p;
		if( c == '/' )
			lastSlash = p;
		r_imagePathBuf[len++] = c;
	}
	r_imagePathBuf[len] = '\0';
	// The length is taken before the suffix is added and includes the extension, so "a.tga" just
	// passes.
	if( len < 5 )
		return false;

	// Static so that the returned pointer outlives the call; the next call overwrites it.
	static char requestedExtension[64];
	requestedExtension[0] = '\0';
	// A dot inside a directory name is not an extension: "maps/v1.2/rock" is kept whole.
	if( lastDot && ( !lastSlash || lastDot > lastSlash ) ) {
		const size_t at = (size_t)( lastDot - name );
		Q_strncpyz( requestedExtension, r_imagePathBuf + at, sizeof( requestedExtension ) );
		len = at;
	}
	// The suffix takes the place of the extension: "Textures\Wall.TGA" with "_norm" gives the key
	// "textures/wall_norm" and the extension ".tga".
	for( size_t i = 0; i < suffixLen; i++ )
		r_imagePathBuf[len++] = (char)tolower( (unsigned char)suffix[i] );
	r_imagePathBuf[len] = '\0';
	*extension = requestedExtension;
	*keyLength = len;
	// Names come from shader scripts, maps and models: a URL, an absolute path or ".." is no image.
	return COM_ValidateRelativeFilename( r_imagePathBuf );
}

static image_t *R_FindLoadedImage( const char *key, unsigned hash, int flags, float bumpScale ) {
	image_t *head = &images_hash_headnode[hash];
	// Walks from the oldest image to the newest. Keys carry no extension, so requests for
	// "wall.tga" and "wall.jpg" share one image.
	for( image_t *image = head->prev; image != head; image = image->prev ) {
		// The image may have more flags than requested but not fewer. A request for 0x3 accepts an
		// image with 0x7 and passes over one with 0x1, which leads to a second image under the
		// same key.
		if( ( image->flags & (imageflags_t)flags ) != (imageflags_t)flags )
			continue;
		// The scale is baked into the generated normals, so another scale needs its own image.
		if( ( flags & IT_HEIGHTMAP ) && image->bumpScale != bumpScale )
			continue;
		if( !strcmp( image->name, key ) )
			return image;
	}
	return nullptr;
}

static void R_SetImageExtension( image_t *image, const char *path ) {
	const char *ext = COM_FileExtension( path );
	Q_snprintfz( image->extension, sizeof( image->extension ), "%s", ext ? ext : "" );
}

// One face of a naming scheme: the file name suffix and the flips that bring its pixels into
// cubemap orientation.
struct cubeface_t {
	const char *suffix;
	int flags;
};

// Schemes are tried in this order. The order of faces within a row is also the order in which they
// are passed to the upload.
static const cubeface_t cubemapSides[2][6] = {
	{ { "px", 0 }, { "nx", 0 }, { "py", 0 }, { "ny", 0 }, { "pz", 0 }, { "nz", 0 } },
	{ { "rt", IT_FLIPDIAGONAL }, { "lf", IT_FLIPX | IT_FLIPY | IT_FLIPDIAGONAL }, { "bk", IT_FLIPY },
		{ "ft", IT_FLIPX }, { "up", IT_FLIPDIAGONAL }, { "dn", IT_FLIPDIAGONAL } },
};

// Brings the faces of a set to one byte order and one bytes-per-pixel value: the upload takes one
// of each for all six. Faces move between their decode and flip buffers as needed.
static int R_UnifyCubeFaces( uint8_t **faces, int *samples, int *faceFlags, int size ) {
	bool anyRGB = false;
	int maxSamples = 3;
	for( int i = 0; i < 6; i++ ) {
		anyRGB |= !( faceFlags[i] & IT_BGRA );
		maxSamples = std::max( maxSamples, samples[i] );
	}
	const size_t count = (size_t)size * size;
	for( int i = 0; i < 6; i++ ) {
		// Blue-first faces are swapped only when at least one face is red-first; a set that is
		// entirely blue-first stays as it is.
		if( anyRGB && ( faceFlags[i] & IT_BGRA ) ) {
			R_SwapBlueRed( faces[i], size, size, samples[i] );
			faceFlags[i] &= ~IT_BGRA;
		}
		if( samples[i] < maxSamples ) {
			// The face lies either in decode buffer i or in flip buffer 9 + i. Taking the other
			// one keeps the source intact while it is expanded.
			const int other = faces[i] == r_imageBuffers[i] ? 9 + i : i;
			// The buffer arrives filled with 0xFF, so copying three of every four bytes leaves
			// alpha opaque.
			uint8_t *out = _R_PrepareImageBuffer( other, count * 4 );
			for( size_t p = 0; p < count; p++ )
				memcpy( out + p * 4, faces[i] + p * 3, 3 );
			faces[i] = out;
			samples[i] = 4;
		}
	}
	return maxSamples;
}

static image_t *R_FindCubemapImage( const char *key, size_t keyLength, const char *extension, int flags ) {
	for( const auto &set : cubemapSides ) {
		uint8_t *faces[6] = {};
		int samples[6] = {}, faceFlags[6] = {};
		int size = 0;
		// Counted anew for each scheme, so faces read for an incomplete set are not charged to the
		// next.
		int64_t downloaded = 0;
		bool complete = true;
		for( int i = 0; i < 6 && complete; i++ ) {
			// Rewrites everything after the key on each pass, since R_ReadPicture may have changed
			// the extension: "env/sky" becomes "env/sky_px.tga", then "env/sky_nx.tga".
			Q_snprintfz( r_imagePathBuf + keyLength, r_sizeof_imagePathBuf - keyLength, "_%s%s", set[i].suffix, extension );
			int w, h;
			faceFlags[i] = flags;
			samples[i] = R_ReadPicture( r_imagePathBuf, r_sizeof_imagePathBuf, &faces[i], &w, &h, &faceFlags[i], i,
				&downloaded );
			if( !samples[i] ) {
				complete = false;
			} else if( w != h ) {
				Com_Printf( "Not square cubemap image %s\n", r_imagePathBuf );
				complete = false;
			} else if( i && w != size ) {
				Com_Printf( "Different cubemap image size: %s\n", r_imagePathBuf );
				complete = false;
			} else {
				size = w;
				if( set[i].flags ) {
					// The face is known to be square here, so a diagonal flip leaves its
					// dimensions unchanged.
					uint8_t *out = _R_PrepareImageBuffer( 9 + i, (size_t)w * h * samples[i] );
					R_FlipTexture( faces[i], out, w, h, samples[i], ( set[i].flags & IT_FLIPX ) != 0,
						( set[i].flags & IT_FLIPY ) != 0, ( set[i].flags & IT_FLIPDIAGONAL ) != 0 );
					faces[i] = out;
				}
			}
		}
		if( !complete )
			continue;

		int imageFlags = flags;
		const int faceSamples = R_UnifyCubeFaces( faces, samples, faceFlags, size );
		for( int i = 0; i < 6; i++ )
			imageFlags |= faceFlags[i] & ~IT_BGRA;
		// After unifying, all six faces agree on the byte order, so the first one speaks for the
		// set.
		imageFlags |= faceFlags[0] & IT_BGRA;
		char foundPath[1024];
		// Saved before the buffer is cut back to the bare key. The image must be stored under that
		// key, or the next R_FindImage would not find it.
		Q_strncpyz( foundPath, r_imagePathBuf, sizeof( foundPath ) );
		r_imagePathBuf[keyLength] = '\0';
		image_t *image = R_LoadPic( r_imagePathBuf, faces, size, size, imageFlags, faceSamples );
		image->downloadedPixels = downloaded;
		R_SetImageExtension( image, foundPath );
		return image;
	}
	return nullptr;
}

image_t *R_FindImage( const char *name, const char *suffix, int flags, float bumpScale ) {
	if( !name || !name[0] )
		return nullptr;

	const char *extension;
	size_t keyLength;
	if( !R_CleanImageName( name, suffix, &extension, &keyLength ) )
		return nullptr;

	// Stays set through the load so that R_InitPic links a new image into the chain searched here.
	image_cur_hash = Com_HashKey( r_imagePathBuf, 64 );
	if( image_t *image = R_FindLoadedImage( r_imagePathBuf, image_cur_hash, flags, bumpScale ) ) {
		image_cur_hash = IMAGE_NO_HASH;
		R_TouchImage( image );
		return image;
	}

	image_t *image = nullptr;
	if( flags & IT_CUBEMAP ) {
		image = R_FindCubemapImage( r_imagePathBuf, keyLength, extension, flags );
	} else {
		// Writes the extension over the key's terminator; keyLength is what allows the key to be
		// restored afterwards.
		Q_strncpyz( r_imagePathBuf + keyLength, extension, r_sizeof_imagePathBuf - keyLength );
		uint8_t *pic;
		int width, height, imageFlags = flags;
		int64_t downloaded = 0;
		int samples = R_ReadPicture( r_imagePathBuf, r_sizeof_imagePathBuf, &pic, &width, &height, &imageFlags, 0,
			&downloaded );
		if( samples ) {
			char foundPath[1024];
			Q_strncpyz( foundPath, r_imagePathBuf, sizeof( foundPath ) );
			if( flags & IT_HEIGHTMAP ) {
				uint8_t *normals = _R_PrepareImageBuffer( 9, (size_t)width * height * 4 );
				samples = R_HeightmapToNormalmap( pic, normals, width, height, bumpScale, samples );
				pic = normals;
				// The generated normals replace the file's pixels, so the byte order of the file
				// no longer applies.
				imageFlags &= ~IT_BGRA;
			}
			r_imagePathBuf[keyLength] = '\0';
			image = R_LoadPic( r_imagePathBuf, &pic, width, height, imageFlags, samples );
			// Set after R_LoadPic because R_InitPic zeroes both bumpScale and downloadedPixels.
			image->bumpScale = bumpScale;
			image->downloadedPixels = downloaded;
			R_SetImageExtension( image, foundPath );
		}
	}
	// A failed load leaves no entry behind, so asking for the same name again searches the files
	// again.
	image_cur_hash = IMAGE_NO_HASH;
	return image;
}

// ---- listing ----

void R_ImageList_f( void ) {
	Com_Printf( "------------------\n" );
	double texels = 0, bytes = 0, depthTexels = 0;
	int numImages = 0, numDepth = 0;
	for( const image_t &image : images ) {
		// Passes over free slots and images that have a texture name but no upload yet.
		if( !image.texnum || !image.upload_width || !image.upload_height || !image.upload_depth )
			continue;
		double t = (double)image.upload_width * image.upload_height * image.upload_depth;
		// A full mip chain adds about a third, 1 + 1/4 + 1/16 and so on: 256x256 is 65536 texels,
		// counted as 87381.
		if( !( image.flags & ( IT_NOFILTERING | IT_DEPTH | IT_NOMIPMAP ) ) )
			t = std::floor( t / 0.75 );
		if( image.flags & IT_CUBEMAP )
			t *= 6;
		numImages++;
		if( image.flags & IT_DEPTH ) {
			Com_Printf( " %4i %4i %4i: %s\n", image.upload_width, image.upload_height, image.upload_depth,
				image.name );
			depthTexels += t;
			numDepth++;
			continue;
		}
		// An estimate from the flags, not from the format GL chose: one byte per texel for
		// luminance, otherwise four. The 87381 texels above come to 349524 bytes, or 341.3 KB.
		const double b = (double)(int64_t)( t * ( ( image.flags & IT_LUMINANCE ) ? 1 : 4 ) );
		const char *depth = image.upload_depth > 1 ? va( " %4i", image.upload_depth ) : "";
		Com_Printf( " %4i %4i%s: %s%s%s %.1f KB\n", image.upload_width, image.upload_height, depth, image.name,
			image.extension, ( image.flags & ( IT_NOFILTERING | IT_NOMIPMAP ) ) ? "" : " (mip)", b / 1024.0 );
		texels += t;
		bytes += b;
	}
	Com_Printf( "Total texels count (counting mipmaps, approx): %.0f\n", texels );
	Com_Printf( "%i RGBA images, totalling %.3f megabytes\n", numImages, bytes / 1048576.0 );
	if( numDepth )
		Com_Printf( "%i depth images, totalling %.0f texels\n", numDepth, depthTexels );
}

// ---- start, end of registration, shutdown ----

void R_InitImages( void ) {
	// GL by default expects rows padded to four bytes, but rows here are packed: five RGB pixels
	// take 15 bytes, not 16.
	qglPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	qglPixelStorei( GL_PACK_ALIGNMENT, 1 );
	r_texturesPool = Mem_AllocPool( nullptr, "Textures" );
	image_cur_hash = IMAGE_NO_HASH;
	r_imagePathBuf = nullptr;
	r_sizeof_imagePathBuf = 0;

	memset( images, 0, sizeof( images ) );
	// Chains the slots in table order; the last one's next stays null from the memset and ends the
	// list.
	free_images = images;
	for( int i = 0; i < MAX_GLIMAGES - 1; i++ )
		images[i].next = &images[i + 1];
	// Heads must point to themselves before the first R_AllocPic, which writes through head->next.
	// The texture setup below already takes slots.
	for( image_t &head : images_hash_headnode )
		head.next = head.prev = &head;

	R_InitCinematicTexture();
	R_InitBuiltinTextures();
	R_InitDrawFlatTexture();
	R_InitBloomTextures();
}

void R_FreeUnusedImages( void ) {
	// Built-in and bloom textures are stamped first, or the sweep would free them. Other images
	// still wanted must have been touched by their users before this call.
	R_TouchBuiltinTextures();
	R_TouchBloomTextures();
	for( image_t &image : images ) {
		if( image.name && image.registrationSequence != r_front.registrationSequence )
			R_FreeImage( &image );
	}
	// A released image can still be read here because slots live in a static table and R_FreeImage
	// zeroes their sequence. The pointer has to go before the slot is reused for another image.
	for( image_t *&slot : r_portaltextures )
		if( slot && slot->registrationSequence != r_front.registrationSequence )
			slot = nullptr;
	for( image_t *&slot : r_shadowmapTextures )
		if( slot && slot->registrationSequence != r_front.registrationSequence )
			slot = nullptr;
}

void R_ShutdownImages( void ) {
	// Makes a second call, or one without R_InitImages, do nothing.
	if( !r_texturesPool )
		return;
	R_ReleaseBuiltinTextures();
	// Needs a live GL context for deleting the textures, and has to precede Mem_FreePool because
	// the names are allocated from that pool.
	for( image_t &image : images )
		if( image.name )
			R_FreeImage( &image );
	R_FreeImageBuffers();
	if( r_imagePathBuf )
		Mem_Free( r_imagePathBuf );
	r_imagePathBuf = nullptr;
	R_FreePalette();
	Mem_FreePool( &r_texturesPool );
	r_texturesPool = nullptr;
	memset( r_portaltextures, 0, sizeof( r_portaltextures ) );
	memset( r_shadowmapTextures, 0, sizeof( r_shadowmapTextures ) );
	r_sizeof_imagePathBuf = 0;
}
