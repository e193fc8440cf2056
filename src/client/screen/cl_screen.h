// The screen, fonts and string drawing as the rest of the client sees them: the frame, the
// console slide, the loading plaque, the console media, the graphs, the font records and the
// playing cinematic.
#pragma once

#include "client/client.h"

struct shader_s;

// Alignment codes: horizontal = code % 3 (left, centre, right), vertical = code / 3 (top,
// middle, bottom).
enum {
	ALIGN_LEFT_TOP = 0,
	ALIGN_CENTER_TOP,
	ALIGN_RIGHT_TOP,
	ALIGN_LEFT_MIDDLE,
	ALIGN_CENTER_MIDDLE,
	ALIGN_RIGHT_MIDDLE,
	ALIGN_LEFT_BOTTOM,
	ALIGN_CENTER_BOTTOM,
	ALIGN_RIGHT_BOTTOM
};

// One glyph of a sheet; height 0 means the font lacks it.
struct muglyph_t {
	uint16_t x, y;
	uint8_t width, height;
	float s1, t1, s2, t2;
};

constexpr int FONT_MIN_GLYPHS = 128;
constexpr int FONT_MAX_CODEPOINT = 0x2200; // records at or above it are skipped
constexpr wchar_q FONT_MISSING_GLYPH = 127; // stands in for every code point a font lacks

struct mufont_t {
	char *name;
	char *shadername;
	int fontheight;
	float imagewidth, imageheight;
	shader_s *shader;
	mufont_t *next;
	unsigned int numglyphs;
	muglyph_t *glyphs;
};

// The font description as its parser leaves it, before a sheet is attached.
struct mufont_description_t {
	int imagewidth, imageheight;
	unsigned int numglyphs;
	muglyph_t *glyphs; // numglyphs entries from the fonts pool, or null
	int fontheight;
};
// Parses the text of a ".afd" file into desc (glyphs from pool); false for an invalid file, which
// leaves nothing allocated.
bool SCR_ParseFontDescription( const char *text, mempool_t *pool, mufont_description_t *desc );

// The console slide: the fraction covered now, the target, and the fraction of the last frame.
extern float scr_con_current, scr_conlines, scr_con_previous;

void SCR_InitScreen( void );
void SCR_UpdateScreen( void );
void SCR_RunConsole( int msec );
void SCR_DrawConsole( void );
void SCR_RenderView( float stereo_separation );
void SCR_DebugGraph( float value, float r, float g, float b );
void SCR_InitGraphCvars( void );
void SCR_DrawDebugGraph( void );
void CL_AddNetgraph( void );
void SCR_RegisterConsoleMedia( void );
void SCR_ShutDownConsoleMedia( void );
void SCR_InitFonts( void );
void SCR_ShutdownFonts( void );

void SCR_DrawClampString( int x, int y, const char *str, int xmin, int ymin, int xmax, int ymax, mufont_t *font,
	const float *color );
void SCR_DrawFillRect( int x, int y, int w, int h, const float *color );

// The playing cinematic; cleared as a whole when playback stops.
struct cl_cinematic_t {
	int handle;                     // the module's; 0 when none plays
	int width, height;              // of the last frame
	bool keepRatio;
	bool allowConsole;
	bool redraw;                    // the module says the frame changed
	bool paused;
	unsigned int startTime;         // raw-sample clock, ms
	unsigned int lastTime, curTime;
	unsigned int playTime;          // ms of unpaused playback
	uint8_t *pic;                   // owned by the module; null at the end of the file
	int aspectNumerator, aspectDenominator;
};

void CL_InitCinematics( void );
void CL_ShutdownCinematics( void );
void SCR_PlayCinematic( const char *name, int flags );
void SCR_RunCinematic( void );
bool SCR_DrawCinematic( void );
void SCR_PauseCinematic( void );
void SCR_StopCinematic( void );
void SCR_FinishCinematic( void );
bool SCR_AllowCinematicConsole( void );
// Where a w x h frame of the given pixel aspect goes in a W x H window: x, y, width, height.
void SCR_CinematicRect( int W, int H, int w, int h, int num, int den, bool keepRatio, int rect[4] );
