// What the client's recording stand-ins (fake_client.cpp, fake_client_renderer.cpp) share: the
// recorded calls and the scripted results.
#include "support/fake_client.h"

#include <map>
#include <memory>

namespace fakeclient {

bool captureCommands;
bool media;
std::string commands;
const char *clipboard;
std::string copied;
float sensitivityScale = 1.0f;
std::set<std::string> missingPics;
std::map<std::string, std::vector<uint8_t>> rawPics;
std::deque<int> initResults, setModeResults;
int screenWidth, screenHeight;

// A static inside the function is built on first use, so recording works even from another file's
// static initialiser.
std::vector<std::string> &Calls() {
	static std::vector<std::string> calls;
	return calls;
}

// Matches by leading text, not by whole word: "CL_UIModule_Key" finds both Keydown and Keyup
// lines, and an empty prefix finds all calls.
std::vector<std::string> CallsOf( const std::string &prefix ) {
	std::vector<std::string> out;
	for( const std::string &c : Calls() )
		if( !c.compare( 0, prefix.size(), prefix ) )
			out.push_back( c );
	return out;
}

std::vector<Pic> &Pics() {
	static std::vector<Pic> pics;
	return pics;
}

const shader_s *ShaderFor( const std::string &name ) {
	// Each name owns one heap byte whose address serves as its handle: unique, stable and only to
	// be compared, never read as a shader. Reset leaves this map alone, so handles stay the same
	// from test to test.
	static std::map<std::string, std::unique_ptr<char>> shaders;
	std::unique_ptr<char> &s = shaders[name];
	if( !s )
		s.reset( new char );
	return (const shader_s *)s.get();
}

void Reset() {
	Calls().clear();
	Pics().clear();
	captureCommands = false;
	media = false;
	commands.clear();
	clipboard = nullptr;
	copied.clear();
	sensitivityScale = 1.0f;
	missingPics.clear();
	rawPics.clear();
	initResults.clear();
	setModeResults.clear();
	screenWidth = screenHeight = 0;
}

void Record( const std::string &line ) {
	Calls().push_back( line );
}

// With 2 and 0 queued, three calls answer 2, 0 and 0.
int Next( std::deque<int> &results ) {
	if( results.empty() )
		return 0;
	const int r = results.front();
	results.pop_front();
	return r;
}

}  // namespace fakeclient
