// Pictures of the window: the screenshot command, AVI frame dumps and the TGA writer (the JPEG
// writer sits with the JPEG reader). Everything is written under the write folder's game folder.
#include <ctime>

#include "ref_gl/r_local.h"

// Reads window pixels back from GL and writes them as TGA or JPEG, as r_screenshot_jpeg selects.
// R_ScreenShot settles on a given or automatic name and allocates a buffer for one picture, while
// an AVI dump keeps a single buffer from R_BeginAviDemo to R_StopAviDemo. Both pass it to
// R_WriteScreenArea, sized for three bytes a pixel plus the TGA header. lastIndex carries the
// numbering from one screenshot to the next, so names already used need not be probed again.
r_lastview_t r_lastRefdef;

static int lastIndex;
// Null when no dump is running, which is what R_WriteAviFrame tests.
static uint8_t *r_aviBuffer;
static int r_aviWidth, r_aviHeight;

constexpr size_t TGA_HEADER_SIZE = 18;

// The caller leaves the first TGA_HEADER_SIZE bytes free and puts the pixels after them, so header
// and picture go out in one write. The buffer is changed in place: RGB pixels are swapped to BGR,
// the order TGA stores.
bool WriteTGA( const char *name, uint8_t *buffer, int width, int height, bool isBGR ) {
	int file;
	if( FS_FOpenFile( name, &file, FS_WRITE ) == -1 || !file ) {
		Com_Printf( "WriteTGA: Couldn't create %s\n", name );
		return false;
	}
	memset( buffer, 0, TGA_HEADER_SIZE );
	buffer[2] = 2;
	// Sizes are stored low byte first: a width of 1920 becomes 128 and 7, as 7 * 256 + 128 = 1920.
	buffer[12] = width & 255;
	buffer[13] = ( width >> 8 ) & 255;
	buffer[14] = height & 255;
	buffer[15] = ( height >> 8 ) & 255;
	buffer[16] = 24;
	const size_t pixelBytes = (size_t)width * height * 3;
	if( !isBGR )
		R_SwapBlueRed( buffer + TGA_HEADER_SIZE, width, height, 3 );
	const bool written = FS_Write( buffer, pixelBytes + TGA_HEADER_SIZE, file ) == (int)( pixelBytes + TGA_HEADER_SIZE );
	FS_FCloseFile( file );
	if( !written ) {
		Com_Printf( "WriteTGA: Couldn't create %s\n", name );
		return false;
	}
	return true;
}

static bool R_ScreenshotFileExists( const char *relative ) {
	// An absolute path limits the check to the folder that screenshots are written to.
	return FS_FOpenAbsoluteFile( va( "%s/%s/%s", FS_WriteDirectory(), FS_GameDirectory(), relative ), nullptr,
		FS_READ ) != -1;
}

// The local time through r_screenshot_fmtstr; a format whose result is no valid file name is reset.
static void R_FormatScreenshotTime( char *out, size_t size ) {
	const time_t now = time( nullptr );
	struct tm local;
	localtime_r( &now, &local );
	for( int attempt = 0; attempt < 2; attempt++ ) {
		// strftime returns 0 when the text is empty or does not fit, and the buffer's contents are
		// then undefined, so it is emptied by hand.
		if( !strftime( out, size, r_screenshot_fmtstr->string, &local ) )
			out[0] = '\0';
		if( COM_ValidateRelativeFilename( out ) )
			return;
		// The first failure puts the cvar back to its default and formats again; if that fails
		// too, the fixed prefix below is used.
		if( !attempt )
			Cvar_ForceSet( r_screenshot_fmtstr->name, r_screenshot_fmtstr->dvalue );
	}
	Q_strncpyz( out, "zvr_", size );
	Cvar_ForceSet( r_screenshot_fmtstr->name, "zvr_" );
}

// Chooses "screenshots/<time>.<ext>" or the first free numbered name; false when all are taken.
static bool R_AutomaticScreenshotName( char *relative, size_t size, const char *extension ) {
	char result[64];
	R_FormatScreenshotTime( result, sizeof( result ) );

	// A format with time fields gives text that differs from the format and is used as it is.
	// Plain text such as "zvr_" comes back unchanged and gets a number, as in zvr_00000.tga.
	if( result[0] && strcmp( result, r_screenshot_fmtstr->string ) ) {
		Q_snprintfz( relative, size, "screenshots/%s.%s", result, extension );
		if( !R_ScreenshotFileExists( relative ) )
			return true;
		// The stamped name is taken, for instance by a shot in the same second, so numbers are
		// appended to it from 0.
		lastIndex = 0;
	} else {
		// A new prefix or file type starts a new series of names, so counting begins again.
		if( r_screenshot_fmtstr->modified ) {
			lastIndex = 0;
			r_screenshot_fmtstr->modified = false;
		}
		if( r_screenshot_jpeg->modified ) {
			lastIndex = 0;
			r_screenshot_jpeg->modified = false;
		}
	}
	for( ; lastIndex < 100000; lastIndex++ ) {
		Q_snprintfz( relative, size, "screenshots/%s%05i.%s", result, lastIndex, extension );
		if( !R_ScreenshotFileExists( relative ) )
			break;
	}
	if( lastIndex == 100000 ) {
		Com_Printf( "Couldn't create a file\n" );
		return false;
	}
	// The chosen number is used up, so the next search starts behind it.
	lastIndex++;
	return true;
}

// Reads the window's area into a buffer and writes it in the cvar's format.
static bool R_WriteScreenArea( const char *relative, uint8_t *buffer, int x, int y, int width, int height ) {
	if( r_screenshot_jpeg->integer ) {
		qglReadPixels( x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, buffer );
		return WriteJPG( relative, buffer, width, height, r_screenshot_jpeg_quality->integer );
	}
	// Reading in BGR order where GL offers it saves WriteTGA the swap.
	const bool bgr = glConfig.ext.bgra;
	qglReadPixels( x, y, width, height, bgr ? GL_BGR_EXT : GL_RGB, GL_UNSIGNED_BYTE, buffer + TGA_HEADER_SIZE );
	return WriteTGA( relative, buffer, width, height, bgr );
}

static bool R_IsImageFileName( const char *name ) {
	static const char *const imageExtensions[] = { ".tga", ".jpg", ".jpeg", ".png" };
	const char *extension = COM_FileExtension( name );
	for( const char *image : imageExtensions )
		if( extension && !strcasecmp( extension, image ) )
			return true;
	return false;
}

void R_ScreenShot( const char *name, bool silent ) {
	const char *extension = r_screenshot_jpeg->integer ? "jpg" : "tga";
	char relative[1024];
	// An empty name and "*" both ask for an automatic name.
	const bool named = name && name[0] && strcmp( name, "*" );
	if( named ) {
		Q_snprintfz( relative, sizeof( relative ), "screenshots/%s", name );
		COM_SanitizeFilePath( relative );
		if( !COM_ValidateRelativeFilename( relative ) ) {
			Com_Printf( "Invalid filename\n" );
			return;
		}
		// Added before the image check, so "shot" passes as "shot.tga" while "shot.cfg" is
		// refused.
		COM_DefaultExtension( relative, va( ".%s", extension ), sizeof( relative ) );
		// a screenshot is an image file, whatever name it was given: never a script, pack or module
		if( !R_IsImageFileName( relative ) ) {
			Com_Printf( "screenshot: %s is not an image file name (.tga, .jpg, .png)\n", relative );
			return;
		}
	} else if( !R_AutomaticScreenshotName( relative, sizeof( relative ), extension ) ) {
		return;
	}

	const int width = glState.width, height = glState.height;
	uint8_t *buffer = (uint8_t *)Mem_TempMalloc( (size_t)width * height * 3 + TGA_HEADER_SIZE );
	const bool written = R_WriteScreenArea( relative, buffer, 0, 0, width, height );
	Mem_Free( buffer );
	if( !written || silent )
		return;
	if( named )
		Com_Printf( "Wrote %s\n", relative );
	else
		Com_Printf( "Wrote %s/%s/%s\n", FS_WriteDirectory(), FS_GameDirectory(), relative );
}

void R_ScreenShot_f( void ) {
	// The word counts only as the second argument; "screenshot * silent" takes an automatically
	// named picture without a message.
	const bool silent = Cmd_Argc() >= 3 && !strcasecmp( Cmd_Argv( 2 ), "silent" );
	R_ScreenShot( Cmd_Argc() >= 2 ? Cmd_Argv( 1 ) : "", silent );
}

// ---- AVI frames ----

void R_BeginAviDemo( void ) {
	// Frees the buffer of a dump that is still running before a new one is allocated.
	R_StopAviDemo();
	r_aviWidth = glState.width;
	r_aviHeight = glState.height;
	r_aviBuffer = (uint8_t *)Mem_Alloc( r_texturesPool, (size_t)r_aviWidth * r_aviHeight * 3 + TGA_HEADER_SIZE );
}

void R_WriteAviFrame( int frame, bool scissor ) {
	if( !r_aviBuffer )
		return;
	int x = 0, y = 0, width = glState.width, height = glState.height;
	if( scissor ) {
		x = r_lastRefdef.x;
		width = r_lastRefdef.width;
		height = r_lastRefdef.height;
		// The view's y counts from the top, while glReadPixels counts from the bottom: in a window
		// 600 high, 400 rows at y 50 start at 600 - 400 - 50 = 150.
		y = glState.height - r_lastRefdef.height - r_lastRefdef.y;
	}
	// the buffer was sized for the window at the start of the dump
	width = std::clamp( width, 0, r_aviWidth );
	height = std::clamp( height, 0, r_aviHeight );
	if( !width || !height )
		return;

	char name[32];
	Q_snprintfz( name, sizeof( name ), "avi/avi%06i.%s", frame, r_screenshot_jpeg->integer ? "jpg" : "tga" );
	R_WriteScreenArea( name, r_aviBuffer, x, y, width, height );
}

// May be called with no dump running, as R_BeginAviDemo and R_Shutdown do.
void R_StopAviDemo( void ) {
	if( r_aviBuffer )
		Mem_Free( r_aviBuffer );
	r_aviBuffer = nullptr;
}
