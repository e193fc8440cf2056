// The connect screen of our interface layer against reference pictures made from the shipped
// fonts: the server and the attempt while connecting, the map while loading, the server's
// refusal, and the download's bar.
#include "support/ui_layer_env.h"
#include "gameshared/gamedefs/gs_enums.h"

namespace {

class ConnectGL : public UILayerGL {
protected:
	void SetUp() override {
		UILayerGL::SetUp();
		if( IsSkipped() )
			return;
		StartLayer();
		cls.servername = server_;
	}
	void TearDown() override {
		cls.servername = nullptr;
		UILayerGL::TearDown();
	}
	// The background and title every connect screen has, and a line centred from its top row.
	static Picture Screen() {
		Picture p;
		p.Fill( 0, 0, kW, kH, { 20, 26, 41 } );
		p.Fill( 0, 0, kW, kH / 6, { 31, 38, 61 } );
		p.Fill( 0, kH / 6, kW, 2, { 255, 158, 38 } );
		p.CentredText( kBig, kW / 2, kH / 12, "Ardvex", { 255, 255, 255 } );
		const std::string hint = "Press Escape to cancel";
		Line( p, kH - 6 - 12, hint, { 115, 120, 133 } );
		return p;
	}
	static void Line( Picture &p, int y, const std::string &text, Rgb c ) {
		p.Text( kMedium, kW / 2 - (int)text.size() * 7 / 2, y, text, c );
	}
	static constexpr Rgb kWhite = { 255, 255, 255 }, kGrey = { 179, 184, 194 }, kAccent = { 255, 158, 38 };
	static constexpr int kFirst = kH / 3, kNext = 18;   // rows of the medium font and 6 between

	char server_[32] = "127.0.0.1:44400";
};

TEST_F( ConnectGL, ConnectingShowsTheServerAndTheAttempt ) {
	SetState( CLSTATE_CONNECTING );
	cls.connect_count = 2;
	Picture p = Screen();
	Line( p, kFirst, "Connecting to 127.0.0.1:44400", kWhite );
	Line( p, kFirst + kNext, "Connection attempt 2", kGrey );
	EXPECT_LT( Differing( Frame(), p ), 0.005f );

	cls.rejected = true;
	Q_strncpyz( cls.rejectmessage, "Server is full", sizeof( cls.rejectmessage ) );
	Line( p, kFirst + 2 * kNext, "Refused: Server is full", kAccent );
	EXPECT_LT( Differing( Frame(), p ), 0.005f ) << "the refusal under them";
	cls.rejected = false;
}

TEST_F( ConnectGL, LoadingNamesTheMapAndADownloadShowsItsBar ) {
	SetState( CLSTATE_CONNECTED );
	Q_strncpyz( cl.configstrings[CS_MAPNAME], "foundry", sizeof( cl.configstrings[CS_MAPNAME] ) );
	Picture p = Screen();
	Line( p, kFirst, "Loading foundry", kWhite );
	Line( p, kFirst + kNext, "on 127.0.0.1:44400", kGrey );
	EXPECT_LT( Differing( Frame(), p ), 0.005f );

	// a quarter of a file over the game connection: the bar's left quarter is filled
	char name[] = "maps/other.bsp";
	cls.download.name = name;
	cls.download.filenum = 1;
	cls.download.percent = 0.25;
	std::vector<RefPixel> frame = Frame();
	cls.download.name = nullptr;
	cls.download.filenum = 0;
	Line( p, kFirst + 2 * kNext, "Downloading maps/other.bsp", kGrey );
	EXPECT_LT( Differing( frame, p, 0, 0, kW, kFirst + 3 * kNext ), 0.005f );
	// the bar: a quarter of the window from each side, under the file's line
	const int barY = kFirst + 3 * kNext + 8, barX = kW / 4, barW = kW / 2;
	const RefPixel filled = frame[(size_t)barY * kW + barX + barW / 8];
	const RefPixel empty = frame[(size_t)barY * kW + barX + barW * 3 / 4 + 10];
	EXPECT_TRUE( filled.r > 200 && filled.g > 120 && filled.b < 80 ) << "the accent colour";
	EXPECT_TRUE( empty.r < 60 && empty.g < 60 && empty.b < 60 ) << "the panel colour";
	EXPECT_TRUE( CentredTextAt( frame, barY, "25%  0 KB/s" ) );
	memset( cl.configstrings[CS_MAPNAME], 0, sizeof( cl.configstrings[CS_MAPNAME] ) );
}

}  // namespace
