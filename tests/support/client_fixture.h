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
