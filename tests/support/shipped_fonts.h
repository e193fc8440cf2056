// The system fonts and the console background that the base folder ships (basezvr/fonts/,
// basezvr/gfx/ui/): the client's pixel font (client/screen/cl_font_glyphs.h) drawn into the glyph
// sheets of three sizes, with their ".afd" descriptions. The fixture tool writes them and the
// client's tests check that the committed files are its output.
#pragma once

#include <string>

#include "client/screen/cl_font_glyphs.h"
#include "support/image_writer.h"

namespace testsupport {

using PixelGlyph = scr_pixelglyph_t;
inline const auto &kPixelGlyphs = scr_pixelGlyphs;
constexpr int kPixelGlyphWidth = SCR_PIXELGLYPH_WIDTH, kPixelGlyphRows = SCR_PIXELGLYPH_ROWS;

inline bool PixelGlyphSet( const PixelGlyph &g, int x, int y ) {
	return SCR_PixelGlyphSet( g, x, y );
}

// One size of the font: pixels scaled, optionally doubled to the right (bold), placed in cells
// of a sheet of 16 columns from code point 32 on.
struct ShippedFont {
	const char *name;
	int scale;
	bool bold;
	int cellWidth, cellHeight, top; // the glyph starts top pixels below the cell's top
	int sheetWidth, sheetHeight;
};
inline const ShippedFont kShippedFonts[] = {
	{ "bitstream_10", 1, false, 6, 10, 0, 128, 64 },
	{ "bitstream_12", 1, true, 7, 12, 1, 128, 128 },
	{ "hemihead_22", 2, true, 12, 22, 2, 256, 256 },
};
constexpr int kFontSheetColumns = 16;

inline int FontCellX( const ShippedFont &f, int index ) {
	return index % kFontSheetColumns * f.cellWidth;
}
inline int FontCellY( const ShippedFont &f, int index ) {
	return index / kFontSheetColumns * f.cellHeight;
}

// The glyph sheet: white everywhere, the glyphs opaque and the rest transparent.
inline Bytes ShippedFontSheet( const ShippedFont &f ) {
	TgaPicture p;
	p.bits = 32;
	p.topDown = true;
	p.width = f.sheetWidth;
	p.height = f.sheetHeight;
	std::vector<bool> set( (size_t)p.width * p.height );
	int index = 0;
	for( const PixelGlyph &g : kPixelGlyphs ) {
		const int cx = FontCellX( f, index ), cy = FontCellY( f, index ) + f.top;
		index++;
		for( int y = 0; y < kPixelGlyphRows; y++ )
			for( int x = 0; x < kPixelGlyphWidth; x++ ) {
				if( !PixelGlyphSet( g, x, y ) )
					continue;
				for( int sy = 0; sy < f.scale; sy++ )
					for( int sx = 0; sx < f.scale + ( f.bold ? 1 : 0 ); sx++ )
						set[(size_t)( cy + y * f.scale + sy ) * p.width + cx + x * f.scale + sx] = true;
			}
	}
	for( bool s : set )
		p.pixels.insert( p.pixels.end(), { 255, 255, 255, (uint8_t)( s ? 255 : 0 ) } );
	return WriteTga( p );
}

// The description: the sheet's size, then one record of code point, x, y, width and height per
// glyph; every glyph is a whole cell, so the line height is the cell's.
inline std::string ShippedFontDescription( const ShippedFont &f ) {
	std::string afd = "// " + std::string( f.name ) + ": our own pixel font\n";
	afd += std::to_string( f.sheetWidth ) + " " + std::to_string( f.sheetHeight ) + "\n";
	int index = 0;
	for( const PixelGlyph &g : kPixelGlyphs ) {
		afd += std::to_string( (int)(unsigned char)g.c ) + " " + std::to_string( FontCellX( f, index ) ) + " " +
			std::to_string( FontCellY( f, index ) ) + " " + std::to_string( f.cellWidth ) + " " +
			std::to_string( f.cellHeight ) + "\n";
		index++;
	}
	return afd;
}

// The console background: a dark blue that lightens toward the bottom edge, with faint lines.
constexpr int kConsoleBackgroundSize = 64;
inline Bytes ShippedConsoleBackground() {
	TgaPicture p;
	p.topDown = true;
	p.width = p.height = kConsoleBackgroundSize;
	for( int y = 0; y < p.height; y++ )
		for( int x = 0; x < p.width; x++ ) {
			const int shade = y * 24 / p.height - ( y % 4 == 0 ? 4 : 0 );
			p.pixels.insert( p.pixels.end(), { (uint8_t)( 16 + shade ), (uint8_t)( 24 + shade ), (uint8_t)( 56 + shade * 2 ) } );
		}
	return WriteTga( p );
}
inline const char *const kConsoleBackgroundPath = "gfx/ui/console.tga";

}  // namespace testsupport
