// A recording GL: every qgl pointer leads to a fake that counts and records its call, and a
// driver profile decides the strings, limits and entry points the fake driver offers.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ref_gl/qgl.h"

namespace fakegl {

struct Call {
	std::string name;           // the GL name, "glEnable"
	std::vector<double> args;   // numbers as given; pointers are 0
	std::vector<uint8_t> data;  // bytes handed to buffer uploads
};

inline bool operator==( const Call &a, const Call &b ) {
	return a.name == b.name && a.args == b.args && a.data == b.data;
}
inline std::ostream &operator<<( std::ostream &os, const Call &c ) {
	os << c.name << "(";
	for( size_t i = 0; i < c.args.size(); i++ )
		os << ( i ? ", " : "" ) << c.args[i];
	return os << ")";
}

struct Profile {
	std::string vendor = "Recorder";
	std::string renderer = "Fake GL";
	std::string version = "2.1";
	std::string extensions;
	std::string glslVersion = "1.20";
	std::map<GLenum, int> integers;  // answers of glGetIntegerv; 0 for the rest
	std::set<std::string> missing;   // entry points whose lookup gives null
	bool bufferOutOfMemory = false;  // glGetError reports GL_OUT_OF_MEMORY after glBufferDataARB
	GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE_EXT;
};

// A driver with every extension of the renderer's table and generous limits.
Profile FullProfile();

// Makes the profile current and binds the qgl pointers to the fakes; false when a core
// function is missing (as QGL_Init reports it).
bool Install( const Profile &profile );

std::vector<Call> &Calls();
void ClearCalls();
// Off, the fakes answer as ever but keep no record (nor the bytes handed to them): for the
// fuzz targets, which start the renderer for every input and never read the record.
void SetRecording( bool on );
size_t Count( const std::string &name );
std::vector<Call> CallsOf( const std::string &name );
// The location the fake driver gives a uniform of this name (the same in every program).
int UniformLocation( const std::string &name );
// The names of the calls recorded so far, in order.
std::vector<std::string> Names();

}  // namespace fakegl
