// The test cinematics module: frames are made on demand and kept until the next read.
#include "support/fake_cinematics.h"

#include <strings.h>

#include "client/client.h"

namespace fakecin {

namespace {

struct Video {
	std::vector<Frame> frames;
	size_t next = 0;
	bool due = false;
	std::vector<uint8_t> pixels;
};

std::map<std::string, std::vector<Frame>> catalogue;
std::map<int, Video> open;
int opens, nextHandle = 1;

int Open( const char *name, unsigned int, int ) {
	for( const auto &entry : catalogue ) {
		if( !strcasecmp( entry.first.c_str(), name ) ) {
			opens++;
			Video v;
			v.frames = entry.second;
			v.due = true;
			open[nextHandle] = v;
			return nextHandle++;
		}
	}
	return 0;
}

bool NeedNextFrame( int handle, unsigned int ) {
	auto it = open.find( handle );
	return it != open.end() && it->second.due && it->second.next < it->second.frames.size();
}

uint8_t *ReadNextFrame( int handle, int *width, int *height, int *, int *, bool *redraw ) {
	Video &v = open.at( handle );
	const Frame &f = v.frames[v.next++];
	v.due = false;
	v.pixels.clear();
	for( int i = 0; i < f.width * f.height; i++ )
		v.pixels.insert( v.pixels.end(), { f.r, f.g, f.b, 255 } );
	*width = f.width;
	*height = f.height;
	*redraw = true;
	return v.pixels.data();
}

void Close( int handle ) {
	open.erase( handle );
}

const cin_module_t module = { Open, NeedNextFrame, ReadNextFrame, Close };

}  // namespace

void Install( const std::map<std::string, std::vector<Frame>> &videos ) {
	catalogue = videos;
	open.clear();
	opens = 0;
	CIN_SetModule( &module );
}

void Remove() {
	CIN_SetModule( nullptr );
	catalogue.clear();
}

int Opens() { return opens; }
int OpenNow() { return (int)open.size(); }

void Advance() {
	for( auto &entry : open )
		entry.second.due = true;
}

}  // namespace fakecin
