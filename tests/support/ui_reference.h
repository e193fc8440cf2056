// Reference pictures of what our interface layer draws in a 320 x 240 window, made from the
// shipped pixel fonts and the layer's layout: fills, text as the fonts draw it, and comparisons of
// a frame read back from the window with them (the title band, the selected row, a line of text).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ref_window_env.h"
#include "support/shipped_fonts.h"

struct UIReference {
	static constexpr int kW = 320, kH = 240;

	struct Rgb {
		int r, g, b;
	};
	struct Picture {
		std::vector<Rgb> pixels = std::vector<Rgb>( (size_t)kW * kH, Rgb{ 0, 0, 0 } );
		void Fill( int x, int y, int w, int h, Rgb c ) {
			for( int yy = std::max( y, 0 ); yy < std::min( y + h, kH ); yy++ )
				for( int xx = std::max( x, 0 ); xx < std::min( x + w, kW ); xx++ )
					pixels[(size_t)yy * kW + xx] = c;
		}
		// The text as the shipped font draws it, its top-left corner at the point.
		void Text( int font, int x, int y, const std::string &text, Rgb c ) {
			const testsupport::ShippedFont &f = testsupport::kShippedFonts[font];
			for( size_t i = 0; i < text.size(); i++ ) {
				const testsupport::PixelGlyph *glyph = nullptr;
				for( const testsupport::PixelGlyph &g : testsupport::kPixelGlyphs )
					if( g.c == text[i] )
						glyph = &g;
				if( !glyph )
					continue;
				const int cx = x + (int)i * f.cellWidth;
				for( int gy = 0; gy < testsupport::kPixelGlyphRows; gy++ )
					for( int gx = 0; gx < testsupport::kPixelGlyphWidth; gx++ ) {
						if( !testsupport::PixelGlyphSet( *glyph, gx, gy ) )
							continue;
						Fill( cx + gx * f.scale, y + f.top + gy * f.scale, f.scale + ( f.bold ? 1 : 0 ), f.scale, c );
					}
			}
		}
		// Text centred on the point in both directions, as alignment 4 places it.
		void CentredText( int font, int cx, int cy, const std::string &text, Rgb c ) {
			const testsupport::ShippedFont &f = testsupport::kShippedFonts[font];
			Text( font, cx - (int)text.size() * f.cellWidth / 2, cy - f.cellHeight / 2, text, c );
		}
	};
	// The share of the frame's pixels (of the whole window, or of a rectangle of it) that differ
	// from the reference by more than the tolerance.
	static float Differing( const std::vector<RefPixel> &frame, const Picture &reference, int x = 0, int y = 0,
		int w = kW, int h = kH, int tolerance = 24 ) {
		int differing = 0;
		for( int yy = y; yy < y + h; yy++ )
			for( int xx = x; xx < x + w; xx++ ) {
				const RefPixel &got = frame[(size_t)yy * kW + xx];
				const Rgb &want = reference.pixels[(size_t)yy * kW + xx];
				if( abs( got.r - want.r ) > tolerance || abs( got.g - want.g ) > tolerance ||
					abs( got.b - want.b ) > tolerance )
					differing++;
			}
		return (float)differing / (float)( w * h );
	}

	// ---- what a page shows ----

	static constexpr int kSmall = 0, kMedium = 1, kBig = 2;
	// Rows of 20 pixels from y 52, in a column 294 wide from x 13 (no message lines above them).
	static constexpr int kRowTop = 52, kRowHeight = 20, kColumnX = 13, kColumnW = 294;
	static int RowY( int row ) { return kRowTop + kRowHeight * row; }
	static int RowCentre( int row ) { return RowY( row ) + kRowHeight / 2; }

	// Whether the title band shows the title.
	static bool TitleIs( const std::vector<RefPixel> &frame, const std::string &title ) {
		Picture p;
		p.Fill( 0, 0, kW, kH / 6, { 31, 38, 61 } );
		p.CentredText( kBig, kW / 2, kH / 12, title, { 255, 255, 255 } );
		return Differing( frame, p, 0, 0, kW, kH / 6 ) < 0.01f;
	}
	// The row whose highlight shows at the column's left edge, or -1.
	static int SelectedRow( const std::vector<RefPixel> &frame ) {
		for( int row = 0; RowY( row ) + kRowHeight < kH; row++ ) {
			const RefPixel &p = frame[(size_t)( RowY( row ) + 1 ) * kW + kColumnX + 2];
			if( abs( p.r - 51 ) < 8 && abs( p.g - 77 ) < 8 && abs( p.b - 128 ) < 8 )
				return row;
		}
		return -1;
	}
	// Whether the text stands in the medium font with its top-left corner at the point (only the
	// text's own cells are compared, in any colour brighter than the background).
	static bool TextAt( const std::vector<RefPixel> &frame, int x, int y, const std::string &text ) {
		Picture p;
		p.Text( kMedium, x, y, text, { 255, 255, 255 } );
		const testsupport::ShippedFont &f = testsupport::kShippedFonts[kMedium];
		int wrong = 0, all = 0;
		for( int yy = y; yy < y + f.cellHeight; yy++ )
			for( int xx = x; xx < std::min( x + (int)text.size() * f.cellWidth, kW ); xx++ ) {
				const RefPixel &got = frame[(size_t)yy * kW + xx];
				const bool lit = got.r + got.g + got.b > 3 * 100;
				wrong += lit != ( p.pixels[(size_t)yy * kW + xx].r == 255 );
				all++;
			}
		return all && wrong * 50 < all;
	}
	// The text centred on a row, as the action rows and the box lines place it.
	static bool CentredTextAt( const std::vector<RefPixel> &frame, int centreY, const std::string &text ) {
		return TextAt( frame, kW / 2 - (int)text.size() * 7 / 2, centreY - 6, text );
	}

};
