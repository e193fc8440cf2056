// Stand-ins for what the client's screen, keys, console, input and video code call in other
// client areas (state, module bridges, sound, cinematics) and, for tests without a display, in
// the renderer. The client tests are linked with those functions wrapped (fake_client.cmake), so
// every call lands here: recorded as one line each, with behaviour the tests can script.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/cl_local.h"

namespace fakeclient {

// "CL_UIModule_Keydown 27", "CL_SetKeyDest 1", "R_Init 640x480 fs0" ... in call order.
std::vector<std::string> &Calls();
// The calls whose line starts with prefix.
std::vector<std::string> CallsOf( const std::string &prefix );

// While capture is on, text for the command buffer is collected in commands instead of being
// buffered (and EXEC_NOW text instead of being run).
extern bool captureCommands;
extern std::string commands;

// With media on, the media start and end load and free the console media as the client
// state's do; otherwise they are only recorded.
extern bool media;

// What CL_GetClipboardData hands out (null: nothing to paste) and what the console copied.
extern const char *clipboard;
extern std::string copied;
// The client game's sensitivity scale.
extern float sensitivityScale;

// A recorded 2D picture.
struct Pic {
	int x, y, w, h;
	float s1, t1, s2, t2;
	float color[4];
	const shader_s *shader;
};
std::vector<Pic> &Pics();
// The shader handle the fake renderer gives a picture name (the same one each time).
const shader_s *ShaderFor( const std::string &name );
// Picture names that do not register.
extern std::set<std::string> missingPics;
// The RGBA pixels of each picture made in memory (R_RegisterRawPic), by name.
extern std::map<std::string, std::vector<uint8_t>> rawPics;

// Results the fake renderer's start and mode change give, in turn; 0 once they run out.
extern std::deque<int> initResults, setModeResults;
// The screen size VID_GetScreenSize reports; false when width is 0.
extern int screenWidth, screenHeight;

// Forgets every call and script above.
void Reset();

// For the stand-ins themselves: one recorded call; the next scripted result (0 when none is left).
void Record( const std::string &line );
int Next( std::deque<int> &results );

}  // namespace fakeclient

// A stand-in that only records its call (and its one argument).
#define FAKE_RECORD_0( fn, symbol, line ) \
	void Fake_##fn( void ) __asm__( symbol ); \
	void Fake_##fn( void ) { Record( line ); }
#define FAKE_RECORD_1( fn, symbol, type, line ) \
	void Fake_##fn( type a ) __asm__( symbol ); \
	void Fake_##fn( type a ) { Record( std::string( line " " ) + std::to_string( a ) ); }
