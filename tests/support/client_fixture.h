// The client's screen, keys, console and input started as the client starts them, over the
// console machinery, with the other client areas and the renderer as recording stand-ins
// (support/fake_client.h). The client records start zeroed and disconnected.
#pragma once

#include <cstring>
#include <string>

#include "support/console_fixture.h"
#include "support/fake_client.h"

class ClientFixture : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		fakeclient::Reset();
		memset( &cls, 0, sizeof( cls ) );
		memset( &cl, 0, sizeof( cl ) );
		cls.state = CLSTATE_DISCONNECTED;
		cls.key_dest = KEYDEST_GAME;
		viddef.width = 640;
		viddef.height = 480;
		sys_frame_time = 1000;
		Key_Init();
		Con_Init();
	}
	// A font of 8 x 10 glyphs for the printable ASCII range on a 128 x 64 sheet ("a" is 10 high),
	// as a description file's text.
	static std::string TestFontDescription() {
		std::string afd = "128 64\n";
		for( int c = 32; c < 127; c++ ) {
			const int i = c - 32;
			afd += std::to_string( c ) + " " + std::to_string( i % 16 * 8 ) + " " + std::to_string( i / 16 * 10 ) + " 8 10\n";
		}
		return afd;
	}
	// Starts the console media over the file system with the test font as the console font.
	void StartConsoleMedia() {
		StartFileSystem();
		PutGameFile( "fonts/bitstream_10.afd", TestFontDescription() );
		SCR_RegisterConsoleMedia();
		cls.media_initialized = true;
	}

	void TearDown() override {
		Con_Shutdown();
		Key_Shutdown();
		if( cls.media_initialized ) {
			SCR_ShutDownConsoleMedia();
			cls.media_initialized = false;
		}
		ConsoleFixture::TearDown();
	}
};
