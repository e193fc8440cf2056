// Font description files from outside (a downloaded pack can carry them): the file is
// registered as a font the way the screen does, and strings are measured and drawn with it,
// also as the console font of a dropped console.
// Input: the bytes of fonts/fuzz.afd.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/console_core.h"
#include "support/fake_client.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace {

struct FontFuzzEnv {
	testsupport::TempDir tree{ "ardvex-font-fuzz" };

	FontFuzzEnv() {
		setenv( "HOME", ( tree.Path() + "/home" ).c_str(), 1 );
		setenv( "XDG_DATA_HOME", ( tree.Path() + "/xdg" ).c_str(), 1 );
		testsupport::StartConsoleCore();
		Cvar_Get( "fs_basepath", ( tree.Path() + "/install" ).c_str(), CVAR_NOSET );
		std::string plain = "64 64\n";
		for( int c = 32; c < 127; c++ )
			plain += std::to_string( c ) + " 0 0 4 6\n";
		Put( "fonts/bitstream_10.afd", plain );
		FS_Init();
		Con_Init();
		cls.state = CLSTATE_DISCONNECTED;
		viddef.width = 320;
		viddef.height = 240;
	}
	bool Put( const std::string &name, const std::string &bytes ) {
		return testsupport::WriteFileBytes( tree.Path() + "/install/basezvr/" + name, bytes );
	}
};

const char *const kTexts[] = { "plain", "^1colour^^caret^", "line\nfeed", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 wide",
	"\x7f\x01\x1f tabs\t", "" };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static FontFuzzEnv *env = new FontFuzzEnv();
	if( size > ( 1 << 16 ) )
		return 0;
	if( !env->Put( "fonts/fuzz.afd", std::string( (const char *)data, size ) ) )
		return 0;
	fakeclient::Reset();
	SCR_RegisterConsoleMedia();
	mufont_t *font = SCR_RegisterFont( "fuzz" );
	if( font ) {
		if( font->fontheight <= 0 || font->imagewidth <= 0 || font->imageheight <= 0 || font->numglyphs < 128 )
			abort();
		for( const char *text : kTexts ) {
			const size_t width = SCR_strWidth( text, font, 0 );
			if( SCR_StrlenForWidth( text, font, width ) > strlen( text ) )
				abort();
			SCR_DrawString( 10, 10, ALIGN_CENTER_MIDDLE, text, font, colorWhite );
			SCR_DrawStringWidth( 0, 0, ALIGN_RIGHT_BOTTOM, text, 30, font, colorWhite );
			SCR_DrawClampString( -3, -3, text, 0, 0, 20, 5, font, colorWhite );
			SCR_DrawRawChar( 0, 0, 0x2100, font, colorWhite );
		}
		// the font as the console's: the row count divides by its height
		cls.fontSystemSmall = font;
		Con_Print( kTexts[1] );
		Con_DrawConsole( 1.0f );
		Con_DrawNotify();
	}
	SCR_ShutDownConsoleMedia();
	return 0;
}
