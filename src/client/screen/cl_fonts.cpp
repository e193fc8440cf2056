// Bitmap fonts: the ".afd" description beside a TGA glyph sheet, loaded once into the "Fonts"
// pool and found again by name; the three system fonts of the console media, and the built-in
// font that stands in for a small font that cannot be loaded.
#include "client/cl_local.h"
#include "client/screen/cl_font_glyphs.h"
#include "ref_gl/r_public.h"

#include <algorithm>
#include <string>
#include <strings.h>

static mempool_t *gs_fontsPool;
static mufont_t *gs_muFonts;

static cvar_t *con_fontSystemSmall, *con_fontSystemMedium, *con_fontSystemBig;

// The next token as a decimal integer; false at the end of the text.
static bool SCR_NextNumber( const char **data, int *value ) {
	const char *token = COM_ParseExt2( data, true, true );
	if( !token[0] && !*data )
		return false;
	*value = atoi( token );
	return true;
}

struct font_record_t {
	int code, x, y, width, height;
};

// One glyph record of five numbers; a cut record reads its missing numbers as 0. False when
// the list has ended (the end of the text or a code point below 1).
static bool SCR_NextRecord( const char **data, font_record_t *r ) {
	*r = {};
	if( !SCR_NextNumber( data, &r->code ) || r->code < 1 )
		return false;
	int *fields[] = { &r->x, &r->y, &r->width, &r->height };
	for( int *f : fields ) {
		if( !SCR_NextNumber( data, f ) )
			break;
	}
	return true;
}

static bool SCR_RecordUsed( const font_record_t &r ) {
	return r.code >= 32 && r.code < FONT_MAX_CODEPOINT;
}

bool SCR_ParseFontDescription( const char *text, mempool_t *pool, mufont_description_t *desc ) {
	*desc = {};
	const char *data = text;
	if( !SCR_NextNumber( &data, &desc->imagewidth ) || !SCR_NextNumber( &data, &desc->imageheight ) )
		return false;
	// a sheet without a side would put every glyph at an infinite texture coordinate
	if( desc->imagewidth <= 0 || desc->imageheight <= 0 )
		return false;
	const char *records = data;

	int highest = 0;
	font_record_t r;
	while( SCR_NextRecord( &data, &r ) ) {
		if( SCR_RecordUsed( r ) )
			highest = std::max( highest, r.code );
	}
	desc->numglyphs = (unsigned int)std::max( FONT_MIN_GLYPHS, highest + 1 );
	muglyph_t *glyphs = (muglyph_t *)Mem_Alloc( pool, desc->numglyphs * sizeof( muglyph_t ) );

	const float w = (float)desc->imagewidth, h = (float)desc->imageheight;
	data = records;
	while( SCR_NextRecord( &data, &r ) ) {
		if( !SCR_RecordUsed( r ) )
			continue;
		muglyph_t *g = &glyphs[r.code];
		g->x = (uint16_t)r.x;
		g->y = (uint16_t)r.y;
		g->width = (uint8_t)r.width;
		g->height = (uint8_t)r.height;
		g->s1 = g->x / w;
		g->t1 = g->y / h;
		g->s2 = ( g->x + g->width ) / w;
		g->t2 = ( g->y + g->height ) / h;
	}

	glyphs[' '].width = glyphs['-'].width;
	desc->fontheight = glyphs['a'].height;
	if( !glyphs[FONT_MISSING_GLYPH].height )
		glyphs[FONT_MISSING_GLYPH] = glyphs['?'];
	// the line height is the height of "a": without it every row count would divide by zero
	if( desc->fontheight <= 0 ) {
		Mem_Free( glyphs );
		*desc = {};
		return false;
	}
	desc->glyphs = glyphs;
	return true;
}

// The name up to its extension: the last "." after the last "/".
static void SCR_FontBaseName( const char *name, char *out, size_t size ) {
	Q_strncpyz( out, name, size );
	COM_StripExtension( out );
}

static mufont_t *SCR_FindFont( const char *basename ) {
	for( mufont_t *font = gs_muFonts; font; font = font->next ) {
		if( !strcasecmp( font->name, basename ) )
			return font;
	}
	return nullptr;
}

static mufont_t *SCR_NewFont( const char *basename, const char *shadername, shader_s *shader,
	const mufont_description_t &desc ) {
	mufont_t *font = (mufont_t *)Mem_Alloc( gs_fontsPool, sizeof( mufont_t ) );
	font->name = (char *)Mem_Alloc( gs_fontsPool, strlen( basename ) + 1 );
	strcpy( font->name, basename );
	font->shadername = (char *)Mem_Alloc( gs_fontsPool, strlen( shadername ) + 1 );
	strcpy( font->shadername, shadername );
	font->fontheight = desc.fontheight;
	font->imagewidth = (float)desc.imagewidth;
	font->imageheight = (float)desc.imageheight;
	font->shader = shader;
	font->numglyphs = desc.numglyphs;
	font->glyphs = desc.glyphs;
	font->next = gs_muFonts;
	gs_muFonts = font;
	return font;
}

// The fonts are what the client needs to start: never a downloaded copy (FS_NeverDownloaded).
static mufont_t *SCR_LoadFont( const char *basename ) {
	char shadername[MAX_QPATH], filename[MAX_QPATH];
	Q_snprintfz( shadername, sizeof( shadername ), "fonts/%s.tga", basename );
	Q_snprintfz( filename, sizeof( filename ), "fonts/%s.afd", basename );

	shader_s *shader = R_RegisterPic( shadername );
	if( !shader )
		return nullptr;

	void *buffer = nullptr;
	const int length = FS_LoadFile( filename, &buffer, nullptr, 0 );
	if( length <= 0 || !buffer ) {
		if( buffer )
			FS_FreeFile( buffer );
		return nullptr;
	}
	mufont_description_t desc;
	const bool parsed = SCR_ParseFontDescription( (const char *)buffer, gs_fontsPool, &desc );
	FS_FreeFile( buffer );
	if( !parsed )
		return nullptr;
	return SCR_NewFont( basename, shadername, shader, desc );
}

// ---- the built-in font: the pixel glyphs in cells of 6 x 10 on a sheet made in memory ----

constexpr char SCR_BUILTIN_FONT_SHEET[] = "$builtinfont";
constexpr int SCR_BUILTIN_CELL_W = 6, SCR_BUILTIN_CELL_H = 10, SCR_BUILTIN_COLUMNS = 16;
constexpr int SCR_BUILTIN_SHEET_W = 128, SCR_BUILTIN_SHEET_H = 64;
static_assert( SCR_BUILTIN_COLUMNS * SCR_BUILTIN_CELL_W <= SCR_BUILTIN_SHEET_W, "the cells fit the sheet's width" );
static_assert( ( SCR_NUM_PIXELGLYPHS + SCR_BUILTIN_COLUMNS - 1 ) / SCR_BUILTIN_COLUMNS * SCR_BUILTIN_CELL_H <=
	SCR_BUILTIN_SHEET_H, "the rows fit the sheet's height" );

// White everywhere, the glyphs opaque and the rest transparent; registered again with every
// registration sequence, as a file's sheet is.
static shader_s *SCR_RegisterBuiltinFontSheet( void ) {
	const size_t size = (size_t)SCR_BUILTIN_SHEET_W * SCR_BUILTIN_SHEET_H * 4;
	uint8_t *pixels = (uint8_t *)Mem_TempMalloc( size );
	for( size_t i = 0; i < size; i += 4 )
		pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
	for( int index = 0; index < SCR_NUM_PIXELGLYPHS; index++ ) {
		const int cx = index % SCR_BUILTIN_COLUMNS * SCR_BUILTIN_CELL_W;
		const int cy = index / SCR_BUILTIN_COLUMNS * SCR_BUILTIN_CELL_H;
		for( int y = 0; y < SCR_PIXELGLYPH_ROWS; y++ )
			for( int x = 0; x < SCR_PIXELGLYPH_WIDTH; x++ )
				if( SCR_PixelGlyphSet( scr_pixelGlyphs[index], x, y ) )
					pixels[( (size_t)( cy + y ) * SCR_BUILTIN_SHEET_W + cx + x ) * 4 + 3] = 255;
	}
	shader_s *shader = R_RegisterRawPic( SCR_BUILTIN_FONT_SHEET, SCR_BUILTIN_SHEET_W, SCR_BUILTIN_SHEET_H, pixels );
	Mem_Free( pixels );
	return shader;
}

// The built-in font's description in the ".afd" form, read by the same parser as a file.
static std::string SCR_BuiltinFontDescription( void ) {
	std::string afd = std::to_string( SCR_BUILTIN_SHEET_W ) + " " + std::to_string( SCR_BUILTIN_SHEET_H ) + "\n";
	for( int index = 0; index < SCR_NUM_PIXELGLYPHS; index++ ) {
		afd += std::to_string( (int)(unsigned char)scr_pixelGlyphs[index].c ) + " " +
			std::to_string( index % SCR_BUILTIN_COLUMNS * SCR_BUILTIN_CELL_W ) + " " +
			std::to_string( index / SCR_BUILTIN_COLUMNS * SCR_BUILTIN_CELL_H ) + " " +
			std::to_string( SCR_BUILTIN_CELL_W ) + " " + std::to_string( SCR_BUILTIN_CELL_H ) + "\n";
	}
	return afd;
}

// The built-in font under the name the modules ask for, so that they find it as the small font.
static mufont_t *SCR_LoadBuiltinFont( const char *basename ) {
	shader_s *shader = SCR_RegisterBuiltinFontSheet();
	mufont_description_t desc;
	if( !shader || !SCR_ParseFontDescription( SCR_BuiltinFontDescription().c_str(), gs_fontsPool, &desc ) )
		return nullptr;
	return SCR_NewFont( basename, SCR_BUILTIN_FONT_SHEET, shader, desc );
}

mufont_t *SCR_RegisterFont( const char *name ) {
	if( !name || !name[0] || !gs_fontsPool )
		return nullptr;
	char basename[MAX_QPATH];
	SCR_FontBaseName( name, basename, sizeof( basename ) );
	if( mufont_t *font = SCR_FindFont( basename ) ) {
		// the sheet survives a new registration sequence
		if( !strcmp( font->shadername, SCR_BUILTIN_FONT_SHEET ) )
			SCR_RegisterBuiltinFontSheet();
		else
			R_RegisterPic( font->shadername );
		return font;
	}
	return SCR_LoadFont( basename );
}

static void SCR_FreeFont( mufont_t *font ) {
	Mem_Free( font->glyphs );
	Mem_Free( font->shadername );
	Mem_Free( font->name );
	Mem_Free( font );
}

static mufont_t *SCR_RegisterSystemFont( cvar_t *var, const char *fallback ) {
	mufont_t *font = SCR_RegisterFont( var->string );
	return font ? font : SCR_RegisterFont( fallback );
}

void SCR_InitFonts( void ) {
	con_fontSystemSmall = Cvar_Get( "con_fontSystemSmall", "bitstream_10", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	con_fontSystemMedium = Cvar_Get( "con_fontSystemMedium", "bitstream_12", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	con_fontSystemBig = Cvar_Get( "con_fontSystemBig", "hemihead_22", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	if( !gs_fontsPool )
		gs_fontsPool = Mem_AllocPool( nullptr, "Fonts" );

	cls.fontSystemSmall = SCR_RegisterSystemFont( con_fontSystemSmall, "bitstream_10" );
	if( !cls.fontSystemSmall ) {
		// a damaged or missing font file must not keep the client from starting
		const char *name = con_fontSystemSmall->string[0] ? con_fontSystemSmall->string : "bitstream_10";
		Com_Printf( S_COLOR_YELLOW "WARNING: Couldn't load the font \"%s\" nor \"%s\": using the built-in font\n",
			name, "bitstream_10" );
		char basename[MAX_QPATH];
		SCR_FontBaseName( name, basename, sizeof( basename ) );
		cls.fontSystemSmall = SCR_LoadBuiltinFont( basename );
	}
	if( !cls.fontSystemSmall )
		Com_Error( ERR_FATAL, "Couldn't load default font \"%s\"", "bitstream_10" );
	cls.fontSystemMedium = SCR_RegisterSystemFont( con_fontSystemMedium, "bitstream_12" );
	cls.fontSystemBig = SCR_RegisterSystemFont( con_fontSystemBig, "hemihead_22" );
}

void SCR_ShutdownFonts( void ) {
	while( mufont_t *font = gs_muFonts ) {
		gs_muFonts = font->next;
		SCR_FreeFont( font );
	}
	cls.fontSystemSmall = cls.fontSystemMedium = cls.fontSystemBig = nullptr;
	if( gs_fontsPool )
		Mem_FreePool( &gs_fontsPool );
}
