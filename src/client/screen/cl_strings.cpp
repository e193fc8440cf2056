// Measuring and drawing colour-coded UTF-8 strings glyph by glyph as 2D quads of a font's sheet.
#include "client/cl_local.h"
#include "ref_gl/r_public.h"

#include <algorithm>

static mufont_t *SCR_FontOrDefault( mufont_t *font ) {
	return font ? font : cls.fontSystemSmall;
}

// The glyph that stands for c: the space as it is, any lacking code point as glyph 127.
static const muglyph_t *SCR_Glyph( const mufont_t *font, wchar_q c ) {
	if( c == ' ' )
		return &font->glyphs[' '];
	if( c >= font->numglyphs || !font->glyphs[c].height )
		return &font->glyphs[FONT_MISSING_GLYPH];
	return &font->glyphs[c];
}

// The colour with the red, green and blue of colour code index, and the alpha of base.
static void SCR_ColorForCode( const float *base, int index, vec4_t out ) {
	out[0] = color_table[index][0];
	out[1] = color_table[index][1];
	out[2] = color_table[index][2];
	out[3] = base[3];
}

size_t SCR_strHeight( mufont_t *font ) {
	font = SCR_FontOrDefault( font );
	return font ? (size_t)font->fontheight : 0;
}

// The next code point that takes room, with *start at its first byte: false at the end of the
// text or of its first line (the line feed is consumed). Colour codes on the way give color the
// RGB of their code and the alpha of base.
static bool SCR_NextChar( const char **s, const char **start, wchar_q *c, const float *base = nullptr,
	float *color = nullptr ) {
	int colorindex;
	for( ;; ) {
		*start = *s;
		const int kind = Q_GrabWCharFromColorString( s, c, &colorindex );
		if( kind == GRABCHAR_END )
			return false;
		if( kind == GRABCHAR_COLOR ) {
			if( color )
				SCR_ColorForCode( base, colorindex, color );
			continue;
		}
		if( *c == '\n' )
			return false;
		if( *c >= ' ' )
			return true;
	}
}

size_t SCR_strWidth( const char *str, mufont_t *font, size_t maxlen ) {
	font = SCR_FontOrDefault( font );
	if( !str || !font )
		return 0;
	const char *s = str, *start;
	size_t width = 0;
	wchar_q c;
	while( SCR_NextChar( &s, &start, &c ) && ( !maxlen || (size_t)( start - str ) < maxlen ) )
		width += SCR_Glyph( font, c )->width;
	return width;
}

size_t SCR_StrlenForWidth( const char *str, mufont_t *font, size_t maxwidth ) {
	font = SCR_FontOrDefault( font );
	if( !str || !font )
		return 0;
	const char *s = str, *start;
	size_t width = 0;
	wchar_q c;
	while( SCR_NextChar( &s, &start, &c ) ) {
		const size_t w = SCR_Glyph( font, c )->width;
		if( maxwidth && width + w > maxwidth ) {
			s = start;
			break;
		}
		width += w;
	}
	return (size_t)( s - str );
}

// Draws glyphs from x at glyph size until the end, a line feed (consumed) or the first glyph
// past the pixel limit (0 for none); the bytes consumed.
static size_t SCR_DrawRawString( int x, int y, const char *str, int maxwidth, mufont_t *font, const float *color ) {
	vec4_t scolor;
	Vector4Copy( color, scolor );
	const char *s = str, *start;
	int xoffset = 0;
	wchar_q c;
	while( SCR_NextChar( &s, &start, &c, color, scolor ) ) {
		const muglyph_t *g = SCR_Glyph( font, c );
		if( maxwidth && xoffset + g->width > maxwidth ) {
			s = start;
			break;
		}
		if( c != ' ' && g->height )
			R_DrawStretchPic( x + xoffset, y, g->width, g->height, g->s1, g->t1, g->s2, g->t2, scolor, font->shader );
		xoffset += g->width;
	}
	return (size_t)( s - str );
}

static int SCR_AlignX( int x, int align, int width ) {
	switch( align % 3 ) {
	case 1: return x - width / 2;
	case 2: return x - width;
	default: return x;
	}
}

static int SCR_AlignY( int y, int align, int height ) {
	switch( align / 3 ) {
	case 1: return y - height / 2;
	case 2: return y - height;
	default: return y;
	}
}

void SCR_DrawString( int x, int y, int align, const char *str, mufont_t *font, const float *color ) {
	font = SCR_FontOrDefault( font );
	if( !str || !font )
		return;
	const int width = (int)SCR_strWidth( str, font, 0 );
	if( !width )
		return;
	x = SCR_AlignX( x, align, width );
	y = SCR_AlignY( y, align, font->fontheight );
	if( y <= -font->fontheight || y >= viddef.height || x <= -width || x >= viddef.width )
		return;
	SCR_DrawRawString( x, y, str, 0, font, color );
}

size_t SCR_DrawStringWidth( int x, int y, int align, const char *str, size_t maxwidth, mufont_t *font,
	const float *color ) {
	font = SCR_FontOrDefault( font );
	int limit = (int)maxwidth;
	if( limit < 0 )
		limit = 0;
	if( !str || !font )
		return 0;
	int width = (int)SCR_strWidth( str, font, 0 );
	if( !width )
		return 0;
	if( limit && width > limit )
		width = limit;
	x = SCR_AlignX( x, align, width );
	y = SCR_AlignY( y, align, font->fontheight );
	return SCR_DrawRawString( x, y, str, limit, font, color );
}

void SCR_DrawRawChar( int x, int y, wchar_t num, mufont_t *font, const float *color ) {
	font = SCR_FontOrDefault( font );
	if( num <= ' ' || !font )
		return;
	const muglyph_t *g = SCR_Glyph( font, (wchar_q)num );
	if( y <= -font->fontheight )
		return;
	R_DrawStretchPic( x, y, g->width, font->fontheight, g->s1, g->t1, g->s2, g->t2, color, font->shader );
}

// Draws one glyph cut to the rectangle, its texture rectangle moved by the pixels cut.
static void SCR_DrawClampChar( int x, int y, wchar_q c, int xmin, int ymin, int xmax, int ymax, mufont_t *font,
	const float *color ) {
	if( c <= ' ' )
		return;
	const muglyph_t *g = SCR_Glyph( font, c );
	if( y + font->fontheight <= ymin || y >= ymax || x + g->width <= xmin || x >= xmax )
		return;
	int w = g->width, h = font->fontheight;
	float s1 = g->s1, t1 = g->t1, s2 = g->s2, t2 = g->t2;
	if( x < xmin ) {
		const int cut = xmin - x;
		s1 += cut / font->imagewidth;
		w -= cut;
		x = xmin;
	}
	if( x + w > xmax ) {
		const int cut = x + w - xmax;
		s2 -= cut / font->imagewidth;
		w -= cut;
	}
	if( y < ymin ) {
		const int cut = ymin - y;
		t1 += cut / font->imageheight;
		h -= cut;
		y = ymin;
	}
	// the quad as already cut: after a cut at the top the glyph's own height would overstate it
	if( y + h > ymax ) {
		const int cut = y + h - ymax;
		t2 -= cut / font->imageheight;
		h -= cut;
	}
	if( w <= 0 || h <= 0 )
		return;
	R_DrawStretchPic( x, y, w, h, s1, t1, s2, t2, color, font->shader );
}

void SCR_DrawClampString( int x, int y, const char *str, int xmin, int ymin, int xmax, int ymax, mufont_t *font,
	const float *color ) {
	font = SCR_FontOrDefault( font );
	if( !str || !font )
		return;
	xmin = std::max( xmin, 0 );
	ymin = std::max( ymin, 0 );
	xmax = std::min( xmax, viddef.width );
	ymax = std::min( ymax, viddef.height );
	if( xmax <= xmin || ymax <= ymin || x > xmax || y > ymax )
		return;

	vec4_t scolor;
	Vector4Copy( color, scolor );
	const char *s = str, *start;
	wchar_q c;
	while( SCR_NextChar( &s, &start, &c, color, scolor ) ) {
		SCR_DrawClampChar( x, y, c, xmin, ymin, xmax, ymax, font, scolor );
		x += SCR_Glyph( font, c )->width;
		if( x > xmax )
			break;
	}
}

void SCR_DrawFillRect( int x, int y, int w, int h, const float *color ) {
	R_DrawStretchPic( x, y, w, h, 0, 0, 1, 1, color, cls.whiteShader );
}
